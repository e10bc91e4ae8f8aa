// MainComponent: the menu bar. What the menus hold is MenuModel's; this file
// hands it the window's state and carries out the chosen entry.

#include "MainComponent.h"

#include <commands/PopupMenus.h>
#include <song/PayloadRoot.h>
#include <song/SongPaths.h>

#include <engine/model/Edit.h>
#include <engine/live/LinkSession.h>

namespace
{
// The hub operations the menus may call that this window carries out.
const juce::StringArray& wiredMenuOps()
{
    static const juce::StringArray ops { "newSong", "loadSong", "saveNow", "revealFile", "quit", "undo", "redo",
                                         "toggleLoop", "setView", "showHelp", "zoomTimelineOrRoll", "setUiScale",
                                         "requestStop", "decideProposal", "requestReject", "toggleAudition",
                                         "restartSidecar", "toggleMock", "setDialect", "toggleLink",
                                         "rebuildEngine", "showAbout" };
    return ops;
}
} // namespace

juce::StringArray MainComponent::getMenuBarNames()
{
    return veskdaw::menuBarNames();
}

veskdaw::MenuState MainComponent::menuState() const
{
    veskdaw::MenuState st;
    st.wiredOps = wiredMenuOps();
    st.currentSongName = store.songName;
    st.songFiles = veskdaw::listSongFiles (veskdaw::songsDir());
    st.canUndo = store.history.canUndo();
    st.canRedo = store.history.canRedo();
    st.numTracks = (int) store.song.tracks.size();
    st.takePending = review != nullptr && review->take().takePending;
    st.auditionTake = review != nullptr && review->take().auditionTake;
    st.loopStart = loopRange.valid() ? loopRange.start : -1.0;
    st.loopEnd = loopRange.valid() ? loopRange.end : -1.0;
    st.loopOn = loopBtn.getToggleState();
    st.mixerShowing = currentView() == 1;
    st.liveShowing = currentView() == 2;
    st.helpShown = helpShown;
    st.uiScale = uiScale;
    st.agentBusy = runState.busy();
    st.mockMode = sidecar != nullptr && sidecar->mockMode();
    st.dialect = currentDialect();
    st.linkOn = linkOn;
    st.editExists = getEdit() != nullptr;
    st.linkPeers = getEdit() != nullptr ? getEdit()->getAbletonLink().getNumPeers() : 0;
    return st;
}

juce::PopupMenu MainComponent::getMenuForIndex (int index, const juce::String&)
{
    juce::Component::SafePointer<MainComponent> self (this);
    return veskdaw::toPopupMenu (veskdaw::buildMenu (index, menuState()).items, [self] (const veskdaw::MenuEntry& e) {
        if (self != nullptr)
            self->runMenuAction (e);
    });
}

void MainComponent::newSong()
{
    const auto file = store.freshSongFile ("new_song");
    if (file == juce::File() || ! file.replaceWithText (veskdaw::newSongTemplateJson()))
    {
        narrate (2, "could not write a new song into " + veskdaw::songsDir().getFullPathName());
        return;
    }
    loadSong (file);
    appendActivity ("[ui] new song: " + store.songName);
}

void MainComponent::runMenuAction (const veskdaw::MenuEntry& e)
{
    const auto& a = e.action;
    if (a == "file.new")
        newSong();
    else if (a == "file.open")
    {
        const juce::File f (e.arg.toString());
        if (veskdaw::isSongFileIn (veskdaw::songsDir(), f))
            loadSong (f);
    }
    else if (a == "file.save")
    {
        saveNow();
        setStatus ("saved " + store.songName);
    }
    else if (a == "file.revealSongs" || a == "file.revealRoot")
        opener.open (veskdaw::veskdawRoot().getChildFile (e.arg.toString()));
    else if (a == "file.quit")
        juce::JUCEApplicationBase::quit();
    else if (a == "edit.undo")
        undo();
    else if (a == "edit.redo")
        redo();
    else if (a == "edit.loop")
        loopBtn.triggerClick();
    else if (a == "view.arrange" || a == "view.mixer" || a == "view.live")
        setView ((int) e.arg);
    else if (a == "view.help")
    {
        helpShown = true;
        repaint();
    }
    else if (a == "view.zoomIn" || a == "view.zoomOut")
        handleWheel (viewStart + 0.5 * laneCanvasWidth() / juce::jmax (1e-9, lanes.empty() ? 1.0 : lanes.front()->effPpb()),
                     (double) (int) e.arg, true);
    else if (a == "view.uiScale")
        setUiScale ((double) e.arg);
    else if (a == "agent.stop")
        sendPrompt();   // while a run works, Send asks the producer to stop
    else if (a == "agent.keep")
        decideProposal (true);
    else if (a == "agent.pass")
        review->requestReject();
    else if (a == "agent.audition")
        review->toggleAudition();
    else if (a == "agent.restart")
        sidecar->restart();
    else if (a == "agent.mock")
        sidecar->toggleMock();
    else if (a == "settings.dialect")
        setDialect (e.arg.toString());
    else if (a == "settings.link")
    {
        setLinkOn (! linkOn);
        appendActivity (veskdaw::linkActivityText (linkOn));
    }
    else if (a == "settings.rebuildEngine")
    {
        rebuildEngine (store.song);
        setStatus ("engine rebuilt from the song");
    }
    else if (a == "settings.about")
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "VESK DAW",
                                                veskdaw::aboutBoxText ("0.3.0"));
}
