// MainComponent: the commands of the lanes' view and their track verbs that the
// menu bar, the palette and the keys share: the piano roll and track deletion
// on a track (the selection's when no track is named), agent-first mode, the
// lane families folded or unfolded together, and the row density reset.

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
    c.bind ("view.foldAll", [this] { foldAllFamilies (true); });
    c.bind ("view.unfoldAll", [this] { foldAllFamilies (false); });
    c.bind ("view.resetDensity", [this] {
        stepRowDensity (0);
        setStatus ("row density reset");
    });
}

void MainComponent::foldAllFamilies (bool folded)
{
    if (groups.empty())
    {
        setStatus ("no lane families to fold in this song");
        return;
    }
    for (const auto& group : groups)
    {
        if (folded)
            foldedGroups.insert (group.key);
        else
            foldedGroups.erase (group.key);
    }
    saveViewState();
    syncGroupBars();
    resized();
    refreshGhostGlass();
}

int MainComponent::numFoldedFamilies() const
{
    int n = 0;
    for (const auto& group : groups)
        n += foldedGroups.count (group.key) > 0 ? 1 : 0;
    return n;
}
