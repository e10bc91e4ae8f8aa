#include "ViewCommands.h"

namespace veskdaw
{

ViewCommands::ViewCommands (const SongStore& s, Host h) : store (s), host (std::move (h)) {}

int ViewCommands::commandTrack (const juce::var& arg) const
{
    if (arg.isInt() || arg.isInt64() || arg.isDouble())
        return (int) arg;
    return host.primaryTrack ? host.primaryTrack() : -1;
}

void ViewCommands::bindTrackVerb (CommandTable& c, const juce::String& id, const juce::String& refusal,
                                  const std::function<void (int)>& action)
{
    c.bindArg (id, [this, refusal, &action] (const juce::var& arg) {
        const int t = commandTrack (arg);
        if (t < 0 || t >= (int) store.song.tracks.size())
            host.status (refusal);
        else
            action (t);
    });
}

void ViewCommands::leaveAgentMode()
{
    if (host.agentMode && host.agentMode())
        host.setAgentMode (false);
}

void ViewCommands::showView (int view)
{
    leaveAgentMode();
    host.setView (view);
}

void ViewCommands::bindCommands (CommandTable& c)
{
    // Views and the timeline.
    c.bind ("view.zoomIn", [this] { host.zoom (1); });
    c.bind ("view.zoomIn2", [this] { host.zoom (1); });
    c.bind ("view.zoomOut", [this] { host.zoom (-1); });
    c.bind ("view.fit", [this] { host.fit(); });
    c.bind ("view.uiScaleUp", [this] { host.setUiScale (host.uiScale() + 0.1); });
    c.bind ("view.uiScaleDown", [this] { host.setUiScale (host.uiScale() - 0.1); });
    c.bind ("view.uiScaleReset", [this] { host.setUiScale (1.0); });
    c.bindArg ("view.uiScale", [this] (const juce::var& scale) { host.setUiScale ((double) scale); });
    // A view key or menu item leaves the chat-first stage first, so the view
    // it names shows alone rather than under the stage's rails and cords.
    c.bind ("view.arrange", [this] { showView (0); });
    c.bind ("view.mix", [this] { showView (1); });
    c.bind ("view.live", [this] { showView (2); });
    c.bind ("view.score", [this] {
        leaveAgentMode();
        host.setView (host.currentView() == 3 ? 0 : 3);
    });
    c.bind ("view.flipLive", [this] {
        leaveAgentMode();
        host.setView (host.currentView() == 2 ? 0 : 2);
    });
    c.bind ("view.help", [this] { host.setHelp (true); });
    c.bind ("view.help2", [this] { host.setHelp (true); });
    c.bind ("view.gestureMap", [this] { host.setHelp (! host.helpShown()); });

    // The lanes' view and their track verbs.
    bindTrackVerb (c, "edit.openRoll", "select a track first - then the piano roll opens on it", host.openRoll);
    bindTrackVerb (c, "edit.deleteTrack", "select a track first - then it can be deleted", host.deleteTrack);
    c.bind ("view.agentMode", [this] { host.setAgentMode (! host.agentMode()); });
    c.bind ("view.foldAll", [this] { host.foldAll (true); });
    c.bind ("view.unfoldAll", [this] { host.foldAll (false); });
    c.bind ("view.resetDensity", [this] {
        host.rowDensity (0);
        host.status ("row density reset");
    });
    c.bind ("view.rowsShorter", [this] { host.rowDensity (-1); });
    c.bind ("view.rowsTaller", [this] { host.rowDensity (1); });
}

} // namespace veskdaw
