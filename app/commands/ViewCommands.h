#pragma once
// The view commands as one group: zoom and fit of the timeline, the
// program's scale, which view shows (arrange, mix, live, score), the help
// card and the gesture map, agent mode, the lane families folded or
// unfolded together, the row density reset, and the piano roll and track
// deletion on a track (the command's argument, else the selection's). The
// group decides which track a command means and tells the window the rest
// through a small interface it implements.

#include "CommandTable.h"

#include <song/SongStore.h>


namespace veskdaw
{

class ViewCommands
{
public:
    // What the view commands need of the window.
    class Window
    {
    public:
        virtual ~Window() = default;
        // One zoom step about the middle of what shows (1 in, -1 out); the
        // whole song fitted to the canvas.
        virtual void zoom (int direction) = 0;
        virtual void fit() = 0;
        virtual double uiScale() = 0;
        virtual void setUiScale (double) = 0;
        // 0 arrange, 1 mix, 2 live, 3 score.
        virtual int currentView() = 0;
        virtual void setView (int) = 0;
        virtual bool helpShown() = 0;
        virtual void setHelp (bool) = 0;
        virtual bool agentMode() = 0;
        virtual void setAgentMode (bool) = 0;
        virtual void foldAll (bool fold) = 0;
        // A row density step (0: the default density).
        virtual void rowDensity (int step) = 0;
        // The lane selection's primary track (-1: none).
        virtual int primaryTrack() = 0;
        virtual void openRoll (int track) = 0;
        virtual void deleteTrack (int track) = 0;
        virtual void status (const juce::String&) = 0;
    };

    ViewCommands (const SongStore&, Window&);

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
                        void (Window::*action) (int));

    const SongStore& store;
    Window& window;
};

} // namespace veskdaw
