// MainComponent: the diagnostic host's side (diagnostics/WindowChecks) made
// over the window's panels, with the few operations only the window runs.

#include "MainComponent.h"

#include <diagnostics/HistoryStaging.h>
#include <diagnostics/TuneStaging.h>
#include <song/PrintLine.h>

veskdaw::WindowChecks& MainComponent::windowChecks()
{
    if (checks != nullptr)
        return *checks;
    veskdaw::WindowChecks::Hooks h;
    h.rebuildLanes = [this] { rebuildLanes(); };
    h.openRoll = [this] (int track, bool force) { openRoll (track, force); };
    h.openTakeRoll = [this] (int track) { openGhostRoll (track); };
    h.closeRoll = [this] { closeRoll(); };
    h.rollGhost = [this] { return rollGhostPtr(); };
    h.agentMode = [this] { return agentMode; };
    h.setAgentMode = [this] (bool on) { setAgentMode (on); };
    h.rollProp = [this] (int kind, const juce::String& text) { rollDock.commitProp (kind, text); };
    h.showInlineAsk = [this] { showInlineAsk(); };
    h.dialect = [this] (const juce::String& name) { setDialect (name); };
    h.promptText = [this] (const juce::String& text) { setPromptText (text); };
    h.keep = [this] { decideProposal (true); };
    h.loadSong = [this] (const juce::File& f) { loadSong (f); };
    h.narrate = [this] (int level, const juce::String& t, const juce::String& label, std::function<void()> action) {
        narrate (level, t, label, std::move (action));
    };
    h.hideRoll = [this] { showRoll (false); };
    h.browser = [this] (const juce::String& view) { getLibrary().snapView (view); };
    h.bay = [this] (bool open) { libraryGroup->connect.snapBay (open); };
    h.closeRack = [this] { closeRack(); };
    h.history = [this] {
        // The "history" view: the pane open with its rows and statistics in.
        // The captures run synchronously on the message thread, so the pane
        // is filled here directly: the log, then the statistics (up to 60 s).
        setView (0);
        timeMachine.loadNow (60000);
        resized();
        veskdaw::printLine (veskdaw::historyLine (historyPanel, store.songName));
    };
    h.closeHistory = [this] {
        if (timeMachine.isOpen() && historyPanel.onClose)
            historyPanel.onClose();
    };
    h.setView = [this] (int view) { setView (view); };
    h.view = [this] { return currentView(); };
    h.live = [this] { veskdaw::stageLiveView (liveGrid, store.song); };
    h.mix = [this] { veskdaw::printLine (mixDock.snapView()); };
    h.rack = [this] (bool master) {
        // the rack alone under the lanes
        setHistoryOpen (false);
        veskdaw::printLine (rack.snapView (master));
    };
    h.veil = [this] (float level) { veilLevel = level; };
    h.tune = [this] (bool open) { veskdaw::stageTuneView (*tuneDock, songSession, open); };
    h.layout = [this] { resized(); };
    // The room and the navigator rendered once, each with its census line.
    h.engineRoom = [this] { layoutEngineRoom(), veskdaw::printLine (engineRoom.snapRoom()); };
    h.navigator = [this] { veskdaw::printLine (engineRoom.snapNavigator()); };
    h.showHelp = [this] (bool shown) { helpShown = shown, repaint(); };
    h.lanesViewport = [this] { return layout.arrangement.lanesViewport; };
    h.openHistory = [this] { setHistoryOpen (true); };
    h.viewRegion = [this] (const juce::String& view) {
        return veskdaw::ShellLayout::viewRegion (layout, view, roll.getBounds(), historyPanel.getBounds());
    };
    h.ask = [this] (const juce::String& text) { road.ask (text); };
    h.send = [this] { sendPrompt(); };
    h.producerState = [this] { return road.runState(); };
    checks = std::make_unique<veskdaw::WindowChecks> (
        veskdaw::WindowChecks::Parts { *this, *this, globalKeys, songSession, arrangement, roll, promptBox, chat, deck, keymap, modelBox,
                                       stageVeil, askDock.seedBtn, viewSwitch, mixerView, liveGrid, padGrid, historyPanel, playBtn, ipcDir, receiptsFile,
                                       producerSession, rails, takeCards.flow, voice, laneEdits, palette, pickers, inlineAsk,
                                       engine.get(), transportDock, gridChoice, focusRing, midiDock, *jamDock, faceDock, *libraryGroup,
                                       scoreDock.page, recBtn, recorder, timeMachine },
        std::move (h));
    return *checks;
}
