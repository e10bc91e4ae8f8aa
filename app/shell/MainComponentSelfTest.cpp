// MainComponent: the diagnostic host's side (diagnostics/WindowChecks) made
// over the window's panels, with the few operations only the window runs.

#include "MainComponent.h"

#include <diagnostics/HistoryStaging.h>
#include <song/PrintLine.h>

veskdaw::WindowChecks& MainComponent::windowChecks()
{
    if (checks != nullptr)
        return *checks;
    using Click = veskdaw::KeyboardCheckHost::Click;
    veskdaw::WindowChecks::Hooks h;
    h.rebuildLanes = [this] { rebuildLanes(); };
    h.openRoll = [this] (int track, bool force) { openRoll (track, force); };
    h.openTakeRoll = [this] (int track) { openGhostRoll (track); };
    h.closeRoll = [this] { closeRoll(); };
    h.rollGhost = [this] { return rollGhostPtr(); };
    h.agentMode = [this] { return agentMode; };
    h.setAgentMode = [this] (bool on) { setAgentMode (on); };
    h.rollProp = [this] (int kind, const juce::String& text) { rollDock.commitProp (kind, text); };
    h.click = [this] { return Click { clickOn, clickCountIn, clickGain, clickRecOnly, clickBars }; };
    h.applyClick = [this] (const Click& c) {
        clickOn = c.on, clickCountIn = c.countInBars, clickGain = c.gain, clickRecOnly = c.recordOnly, clickBars = c.emphasiseBars;
        applyClick();
    };
    h.holdView = [this] { return std::function<void()> ([this, loop = loopRange, grid = gridChoice] { gridChoice = grid, loopRange = loop; }); };
    h.dragOut = [this] (const juce::String& description, juce::StringArray& files) {
        bool canMove = true;
        return shouldDropFilesWhenDraggedExternally ({ description, this, { 0, 0 } }, files, canMove);
    };
    h.dropFile = [this] (const juce::File& f, int lane, double beat) { getDrops().routeDroppedFile (f, lane, beat); };
    h.dropsBusy = [this] { return getDrops().busy(); };
    h.stopDrops = [this] { getDrops().stopJobs(); };
    h.showInlineAsk = [this] { showInlineAsk(); };
    h.gridChoice = [this] { return gridChoice; };
    h.dialect = [this] (const juce::String& name) { setDialect (name); };
    h.promptText = [this] (const juce::String& text) { setPromptText (text); };
    h.poll = [this] { pollEvents(), pollReceipts(); };
    h.keep = [this] { decideProposal (true); };
    h.pollEvents = [this] { pollEvents(); };
    h.loadSong = [this] (const juce::File& f) { loadSong (f); };
    h.playing = [this] { return isPlaying(); };
    h.togglePlay = [this] { togglePlay(); };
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
    h.live = [this] { veskdaw::stageLiveView (liveGrid, store.song); };
    h.mix = [this] { veskdaw::printLine (mixDock.snapView()); };
    h.rack = [this] (bool master) {
        // the rack alone under the lanes
        setHistoryOpen (false);
        veskdaw::printLine (rack.snapView (master));
    };
    h.veil = [this] (float level) { veilLevel = level; };
    h.tune = [this] (bool open) { snapTuneView (open); };
    h.layout = [this] { resized(); };
    h.engineRoom = [this] { snapEngineRoom(); };
    h.navigator = [this] { snapNavigator(); };
    h.showHelp = [this] (bool shown) { helpShown = shown, repaint(); };
    h.rowDensity = [this] (float density) { rowScale = density, resized(); };
    h.lanesViewport = [this] { return layout.arrangement.lanesViewport; };
    h.openHistory = [this] { setHistoryOpen (true); };
    h.refreshGlass = [this] { refreshGhostGlass(); };
    checks = std::make_unique<veskdaw::WindowChecks> (
        veskdaw::WindowChecks::Parts { *this, *this, globalKeys, songSession, arrangement, roll, promptBox, chat, deck, keymap, modelBox,
                                       stageVeil, askDock.seedBtn, viewSwitch, mixerView, liveGrid, historyPanel, playBtn, ipcDir, receiptsFile,
                                       producerSession, rails, takeCards.flow, voice, laneEdits, palette, pickers, inlineAsk },
        std::move (h));
    return *checks;
}
