#pragma once
// The view commands as one group: zoom and fit of the timeline, the
// program's scale, which view shows (arrange, mix, live, score), the help
// card and the gesture map, agent mode, the lane families folded or
// unfolded together, the row density reset, and the piano roll and track
// deletion on a track (the command's argument, else the selection's). The
// group decides which track a command means and tells the window the rest
// through its host.

#include "CommandTable.h"

#include <song/SongStore.h>

#include <functional>

namespace veskdaw
{

class ViewCommands
{
public:
    struct Host
    {
        // One zoom step about the middle of what shows (1 in, -1 out); the
        // whole song fitted to the canvas.
        std::function<void (int direction)> zoom;
        std::function<void()> fit;
        std::function<double()> uiScale;
        std::function<void (double)> setUiScale;
        // 0 arrange, 1 mix, 2 live, 3 score.
        std::function<int()> currentView;
        std::function<void (int)> setView;
        std::function<bool()> helpShown;
        std::function<void (bool)> setHelp;
        std::function<bool()> agentMode;
        std::function<void (bool)> setAgentMode;
        std::function<void (bool fold)> foldAll;
        // A row density step (0: the default density).
        std::function<void (int step)> rowDensity;
        // The lane selection's primary track (-1: none).
        std::function<int()> primaryTrack;
        std::function<void (int track)> openRoll, deleteTrack;
        std::function<void (const juce::String&)> status;
    };

    ViewCommands (const SongStore&, Host);

    void bindCommands (CommandTable&);

    // The track a command's argument names: a number, else the selection's
    // primary track (-1: none).
    int commandTrack (const juce::var& arg) const;

private:
    // Agent mode off (when on), then the view.
    void leaveAgentMode();
    void showView (int view);
    // A command on the track its argument names: `action` on a track of the
    // song, else `refusal` on the status line.
    void bindTrackVerb (CommandTable&, const juce::String& id, const juce::String& refusal,
                        const std::function<void (int)>& action);

    const SongStore& store;
    Host host;
};

} // namespace veskdaw
