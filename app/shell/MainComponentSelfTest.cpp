// MainComponent: the check hosts of the keyboard and hands self-tests and of
// the ghost run (diagnostics/WindowChecks) made over the window's panels,
// the ghost run's census line, and the play bench of the snapshot mode.

#include "MainComponent.h"

#include <diagnostics/CheckLog.h>
#include <engine/model/Edit.h>

#include <cstdio>
#include <cstdlib>

namespace
{
void printLine (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}

void reportLine (const juce::String& problem)
{
    std::fprintf (stderr, "%s\n", problem.toRawUTF8());
}
} // namespace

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
    h.clipPick = [this] (int track, int clip, bool toggle) { laneEdits.clipPick (track, clip, toggle); };
    h.marquee = [this] (juce::Rectangle<int> r) { laneEdits.applyMarquee (r); };
    h.selectAll = [this] { laneEdits.selectAll(); };
    h.copyBlock = [this] { blockCopy(); };
    h.pasteBlock = [this] { blockPaste(); };
    h.selectNotes = [this] (int track) { selectNotesOnTrack (track); };
    h.duplicateTrack = [this] (int track) { duplicateTrack (track); };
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
    h.closeInlineAsk = [this] { inlineAsk.close(); };
    h.inlineAsk = [this] { return std::pair<bool, bool> { inlineAsk.isOpen(), inlineAsk.isVisible() }; };
    h.gridChoice = [this] { return gridChoice; };
    h.paletteRows = [this] { return palette.drop.isVisible() ? palette.drop.getNumRows() : -1; };
    h.paletteHits = [this] { return (int) palette.hits().size(); };
    h.dialect = [this] (const juce::String& name) { setDialect (name); };
    h.promptText = [this] (const juce::String& text) { setPromptText (text); };
    h.model = [this] (const juce::String& id) { setModelChoice (id, false); };
    h.models = [this] { return pickers.modelChoice.get(); };
    h.poll = [this] { pollEvents(), pollReceipts(); };
    h.keep = [this] { decideProposal (true); };
    h.census = [this] (int stage) { return ghostE2EDump (stage); };
    h.cardsLine = [this] (int stage) { return ghostCardsLine (stage); };
    h.hideRoll = [this] { showRoll (false); };
    h.browser = [this] (const juce::String& view) { getLibrary().snapView (view); };
    h.bay = [this] (bool open) { libraryGroup->connect.snapBay (open); };
    h.closeRack = [this] { closeRack(); };
    h.history = [this] { snapHistoryView(); };
    h.closeHistory = [this] {
        if (timeMachine.isOpen() && historyPanel.onClose)
            historyPanel.onClose();
    };
    h.setView = [this] (int view) { setView (view); };
    h.live = [this] { snapLiveView(); };
    h.mix = [this] { snapMixView(); };
    h.rack = [this] (bool master) { snapRackView (master); };
    h.veil = [this] (float level) { veilLevel = level; };
    h.tune = [this] (bool open) { snapTuneView (open); };
    h.layout = [this] { resized(); };
    h.engineRoom = [this] { snapEngineRoom(); };
    h.navigator = [this] { snapNavigator(); };
    h.showHelp = [this] (bool shown) { helpShown = shown, repaint(); };
    h.rowDensity = [this] (float density) { rowScale = density, resized(); };
    h.lanesViewport = [this] { return layout.lanesViewport; };
    h.openHistory = [this] { setHistoryOpen (true); };
    h.refreshGlass = [this] { refreshGhostGlass(); };
    checks = std::make_unique<veskdaw::WindowChecks> (
        veskdaw::WindowChecks::Parts { *this, *this, globalKeys, songSession, arrangement, roll, promptBox, chat, deck, keymap, modelBox,
                                       stageVeil, askDock.seedBtn, viewSwitch, mixerView, liveGrid, historyPanel, playBtn, ipcDir, receiptsFile },
        std::move (h));
    return *checks;
}

void MainComponent::keyboardSelfTest (const juce::File& folder)
{
    veskdaw::runKeyboardSelfTest (windowChecks(), folder, printLine, reportLine);
}

void MainComponent::handsSelfTest (const juce::File& fixtures)
{
    veskdaw::runHandsSelfTest (windowChecks(), fixtures, printLine, reportLine);
}

void MainComponent::ghostE2EStage (int stage)
{
    const bool cards = std::getenv ("VESKDAW_SNAP_CARDS") != nullptr;
    veskdaw::runGhostStage (windowChecks(), stage, cards, printLine);
}

juce::String MainComponent::ghostE2EDump (int stage) const
{
    const bool keepInDeck = keepBtn.getParentComponent() == &deck && deck.getLocalBounds().contains (keepBtn.getBounds());
    const veskdaw::GhostCensusParts parts { review->take(), store.song, arrangement, chat, deck, keepInDeck, keepBtn.isVisible(),
                                            auditionBtn.isVisible(), propItems.isVisible(), agentMode,
                                            veskdaw::rollCensus (roll, rollGhostPtr()), ghostFlowCensus(),
                                            ghostRailCensus(), requestWriter->lastId(), ipcDir };
    return veskdaw::ghostCensusLine (parts, stage);
}

void MainComponent::rigPlayBench (bool play, const juce::String& state)
{
    if (getEdit() == nullptr)
        return;
    if (play && state == "agent")
        setAgentMode (true);
    else if (play && state == "roll")
        openRoll (1, true);
    if (isPlaying() != play)
        togglePlay();
}
