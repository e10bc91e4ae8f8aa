// MainComponent: the commands of the lanes' view and their track verbs that the
// menu bar, the palette and the keys share: the piano roll and track deletion
// on a track (the selection's when no track is named), agent-first mode, the
// lane families folded or unfolded together (the arrangement's), and the row
// density reset.

#include "MainComponent.h"

int MainComponent::commandTrack (const juce::var& arg) const
{
    if (arg.isInt() || arg.isInt64() || arg.isDouble())
        return (int) arg;
    return primaryTrackHook ? primaryTrackHook() : -1;
}

void MainComponent::bindViewCommands()
{
    auto& c = commands;
    c.bindArg ("edit.openRoll", [this] (const juce::var& arg) {
        const int t = commandTrack (arg);
        if (t < 0 || t >= (int) store.song.tracks.size())
        {
            setStatus ("select a track first - then the piano roll opens on it");
            return;
        }
        openRoll (t, false);
    });
    c.bindArg ("edit.deleteTrack", [this] (const juce::var& arg) {
        const int t = commandTrack (arg);
        if (t < 0 || t >= (int) store.song.tracks.size())
        {
            setStatus ("select a track first - then it can be deleted");
            return;
        }
        deleteTrack (t);
    });
    c.bind ("view.agentMode", [this] { setAgentMode (! agentMode); });
    c.bind ("view.foldAll", [this] { arrangement.foldAll (true); });
    c.bind ("view.unfoldAll", [this] { arrangement.foldAll (false); });
    c.bind ("view.resetDensity", [this] {
        stepRowDensity (0);
        setStatus ("row density reset");
    });
}
