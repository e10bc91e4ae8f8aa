/*
 * Binds command ids to closures that call the window through its interface. Each closure asks for
 * the window's state when the command runs, so toggles and steps work from what holds at that
 * moment. Track verbs go through bindTrackVerb, which checks the track against the store first,
 * and commands that pick a view turn agent mode off before they do so.
 */
#include "ViewCommands.h"

namespace veskdaw
{

ViewCommands::ViewCommands (const SongStore& s, Window& w) : store (s), window (w) {}

int ViewCommands::commandTrack (const juce::var& arg) const
{
    // Only a numeric argument names a track, with fractions cut off; anything else, such as text
    // or no argument, falls back to the selection.
    if (arg.isInt() || arg.isInt64() || arg.isDouble())
        return (int) arg;
    return window.primaryTrack();
}

void ViewCommands::bindTrackVerb (CommandTable& c, const juce::String& id, const juce::String& refusal,
                                  void (Window::*action) (int))
{
    // The closure holds this, so the group must still exist whenever the table runs the command.
    // The member pointer lets one range check serve each track verb.
    c.bindArg (id, [this, refusal, action] (const juce::var& arg) {
        const int t = commandTrack (arg);
        // Catches both -1 for no selection and a number beyond the song: with 4 tracks, only 0 to
        // 3 reach the action.
        if (t < 0 || t >= (int) store.song.tracks.size())
            window.status (refusal);
        else
            (window.*action) (t);
    });
}

void ViewCommands::leaveAgentMode()
{
    // The test keeps the window from being told to leave a mode it is not in.
    if (window.agentMode())
        window.setAgentMode (false);
}

void ViewCommands::showView (int view)
{
    leaveAgentMode();
    window.setView (view);
}

void ViewCommands::bindCommands (CommandTable& c)
{
    // Views and the timeline.
    c.bind ("view.zoomIn", [this] { window.zoom (1); });
    c.bind ("view.zoomIn2", [this] { window.zoom (1); });
    c.bind ("view.zoomOut", [this] { window.zoom (-1); });
    c.bind ("view.fit", [this] { window.fit(); });
    // Steps from the scale in force, so 1.0 becomes 1.1. No range is applied here before the
    // window gets the value.
    c.bind ("view.uiScaleUp", [this] { window.setUiScale (window.uiScale() + 0.1); });
    c.bind ("view.uiScaleDown", [this] { window.setUiScale (window.uiScale() - 0.1); });
    c.bind ("view.uiScaleReset", [this] { window.setUiScale (1.0); });
    c.bindArg ("view.uiScale", [this] (const juce::var& scale) { window.setUiScale ((double) scale); });
    // A view key or menu item leaves the chat-first stage first, so the view
    // it names shows alone rather than under the stage's rails and cords.
    c.bind ("view.arrange", [this] { showView (0); });
    c.bind ("view.mix", [this] { showView (1); });
    c.bind ("view.live", [this] { showView (2); });
    // Works as a toggle: a second press, with score already showing, goes back to arrange. The
    // current view is asked only after agent mode is off.
    c.bind ("view.score", [this] {
        leaveAgentMode();
        window.setView (window.currentView() == 3 ? 0 : 3);
    });
    c.bind ("view.flipLive", [this] {
        leaveAgentMode();
        window.setView (window.currentView() == 2 ? 0 : 2);
    });
    // The help commands only open the card; the gesture map command below also closes it.
    c.bind ("view.help", [this] { window.setHelp (true); });
    c.bind ("view.help2", [this] { window.setHelp (true); });
    c.bind ("view.gestureMap", [this] { window.setHelp (! window.helpShown()); });

    // The lanes' view and their track verbs.
    bindTrackVerb (c, "edit.openRoll", "select a track first - then the piano roll opens on it", &Window::openRoll);
    bindTrackVerb (c, "edit.deleteTrack", "select a track first - then it can be deleted", &Window::deleteTrack);
    c.bind ("view.agentMode", [this] { window.setAgentMode (! window.agentMode()); });
    c.bind ("view.foldAll", [this] { window.foldAll (true); });
    c.bind ("view.unfoldAll", [this] { window.foldAll (false); });
    c.bind ("view.resetDensity", [this] {
        window.rowDensity (0);
        window.status ("row density reset");
    });
    c.bind ("view.rowsShorter", [this] { window.rowDensity (-1); });
    c.bind ("view.rowsTaller", [this] { window.rowDensity (1); });
}

} // namespace veskdaw
