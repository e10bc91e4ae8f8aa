#pragma once
// The main window's component and the program's hub. It owns the engine, the
// song session (the live Edit, the song store, the edit runner and the take
// review: every change to the song), the producer session (asks, events,
// verdicts), every panel and every child process, installs the panels'
// callbacks and forwards its named operations to the sessions and the other
// window-free logic classes; the song session's one change signal
// (`songChanged`) pushes the new state into the panels. It decides nothing
// itself: deciding code lives in those classes.
//
// Its source is split by concern: construction and teardown
// (MainComponent.cpp: the start-up audio device is veskdaw::AudioStart's,
// the exchange folder's files and heartbeat the producer session's, a
// song's load the song session's, the status line veskdaw::StatusLine's,
// the title bar's name veskdaw::WindowName's),
// the UI tick (MainComponentTick.cpp: the playhead's lanes, ruler and
// auto-scroll are ArrangementView::tickPlayhead's, the stall and audio
// output checks veskdaw::EngineWatch's),
// layout and painting (MainComponentLayout.cpp: which main view shows is
// veskdaw::MainView's, the keyboard focus ring veskdaw::FocusRing's),
// narration and conversation wiring
// (MainComponentChat.cpp), the diagnostic host (MainComponentSnapshot.cpp), the
// menu bar (MainComponentMenus.cpp). The transport, the MIDI input and
// controllers, the top bar's controls and the track popup menus are groups of
// app/commands (TransportDock, MidiDock, TopBarDock, TrackMenus) that own
// their widgets; MainComponentTransport.cpp, MainComponentMidi.cpp,
// MainComponentTopBar.cpp and MainComponentMenus.cpp fill in their hosts.
// The mixer, the effect rack, the plug-in faces, the engine room and the
// score view are panel groups in their own folders (mix/MixerDock,
// rack/RackDock, faces/FaceDock, engineroom/EngineRoomDock,
// score/page/ScoreDock) that own their widgets; their hosts are filled in
// MainComponentMix/Rack/Faces/EngineRoom/Score.cpp.
// Panel groups own their widgets and state: the jam dock (app/jam), the tune
// dock (app/tune), the voice and time machine docks (app/conversation), the
// live dock (app/arrange), the hear and record docks (shell/HearDock,
// shell/RecordDock).
// The self-tests, the ghost run, the capture run's probes and the view
// staging reach the window through diagnostics/WindowChecks, wired in
// MainComponentSelfTest.cpp.
// Panel groups own their widgets and gestures: the arrangement view and the
// lane edit dock (app/arrange), the roll dock (app/pianoroll).
// Panel groups own their widgets and the hub fills their hosts: the
// producer's rails and pickers (veskdaw::ProducerRails, veskdaw::PickerDock:
// MainComponentRail.cpp), its dock (veskdaw::AskDock: MainComponentDock.cpp),
// the conversation column (veskdaw::ConversationDock:
// MainComponentConversation.cpp), the take's note cards (veskdaw::TakeCards:
// MainComponentCards.cpp) and the prompt's palette (PromptPalette).

#include "shell/PlaceholderPanel.h"

#include <mix/MixerDock.h>
#include <rack/RackDock.h>

#include "song/PipeDrain.h"
#include "shell/ShellLayout.h"
#include "shell/UiTickPlan.h"
#include "shell/SaveChip.h"

#include <map>
#include <set>
#include <arrange/ArrangementView.h>
#include <arrange/BlockEdits.h>
#include <arrange/EditRunner.h>
#include "shell/HearDock.h"
#include "shell/RecordDock.h"
#include <arrange/LaneBinding.h>
#include <arrange/LaneEditDock.h>
#include <arrange/LaneSelection.h>
#include <arrange/TrackEdits.h>
#include <arrange/LaneModel.h>
#include <arrange/LiveDock.h>
#include <arrange/Ruler.h>
#include <arrange/TimelineMap.h>
#include <arrange/TrackLane.h>
#include <conversation/ConversationDock.h>
#include <pianoroll/TakeCards.h>
#include <arrange/GhostGlass.h>
#include <arrange/LaneGroups.h>
#include <pianoroll/PianoRollEditor.h>
#include <pianoroll/RollDock.h>
#include <commands/CommandTable.h>
#include <commands/FocusRing.h>
#include <commands/FrameTick.h>
#include <score/page/ScoreDock.h>
#include <commands/IconButton.h>
#include <commands/Keymap.h>
#include <commands/MenuModel.h>
#include <commands/MidiDock.h>
#include <commands/PointerPoll.h>
#include <commands/PluginScanJob.h>
#include <commands/PopupMenus.h>
#include <commands/TrackMenus.h>
#include <commands/RClickButton.h>
#include <commands/PromptPalette.h>
#include <commands/TopBarDock.h>
#include <commands/TransportDock.h>
#include <commands/TransportText.h>
#include <commands/VeskLookAndFeel.h>
#include <commands/MainView.h>
#include <commands/StatusLine.h>
#include <commands/ViewSwitch.h>
#include <commands/WindowName.h>
#include <conversation/ChatPanel.h>
#include <engine/bridge/TransportBridges.h>
#include <engine/live/LinkSession.h>
#include <diagnostics/GhostCensus.h>
#include <diagnostics/JamStaging.h>
#include <diagnostics/LiveStaging.h>
#include <diagnostics/WindowChecks.h>
#include <diagnostics/SnapshotHost.h>
#include <faces/FaceDock.h>
#include <faces/StageVeil.h>
#include <jam/JamDock.h>
#include <tune/TuneDock.h>
#include <diagnostics/SnapshotVoiceRig.h>
#include <conversation/ErrorStack.h>
#include <conversation/InlineAsk.h>
#include <conversation/PromptBox.h>
#include <conversation/TimeMachineDock.h>
#include <conversation/VoiceDock.h>
#include <engine/bridge/EngineUpdater.h>
#include <engine/plugins/EarsPoll.h>
#include <producer/AskDock.h>
#include <producer/EventReader.h>
#include <producer/PickerDock.h>
#include <producer/ProducerRails.h>
#include <producer/PropItemsBar.h>
#include <producer/ProposalDeck.h>
#include <producer/SurgicalBadge.h>
#include <producer/TakeReview.h>
#include <producer/RequestWriter.h>
#include <producer/SidecarSupervisor.h>
#include <engineroom/EngineRoomDock.h>
#include <live/MasterJobs.h>
#include <live/RulerJobs.h>
#include <song/Subprocess.h>
#include <song/PayloadRoot.h>
#include <browser/ConnectorDock.h>
#include <browser/DropDock.h>
#include <browser/LibraryDock.h>
#include <loops/LoopLab.h>
#include <song/SongStore.h>
#include <session/EngineWatch.h>
#include <session/ProducerSession.h>
#include <session/SessionLaneEdits.h>
#include <session/SongSession.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace engine { class Engine; }
namespace veskdaw { struct AskContext; struct ChatRigHost; class CheckLog; class CardRoll; struct CordEnds; }

class MainComponent : public juce::Component,
                      public juce::DragAndDropContainer,
                      public juce::DragAndDropTarget,
                      public juce::FileDragAndDropTarget,
                      public veskdaw::SnapshotHost,
                      public juce::MenuBarModel
{
public:
    MainComponent();
    ~MainComponent() override;

    //==========================================================================
    // Services every subsystem leans on.
    // Runs fn on the message thread after ms milliseconds when this component
    // still exists.
    void later (int ms, std::function<void()> fn);
    // One narration line, routed by its prefix into the chat.
    void appendActivity (const juce::String& line);
    // Level 0 the status line, 1 the status line with "! ", 2 and above an
    // error card plus an "[error] " line.
    void narrate (int level, const juce::String& message, const juce::String& actionLabel = {},
                  std::function<void()> action = {});

    // The UI preferences (~/.config/veskdaw/ui.json), opened on every call.
    static bool loadUiPrefBool (const juce::String& key, bool fallback);
    static void saveUiPrefBool (const juce::String& key, bool value);
    static void saveUiPrefDouble (const juce::String& key, double value);

    //==========================================================================
    // Document and engine.
    bool loadSong (const juce::File&);
    bool saveNow();
    void snapshot();
    void rebuildEngine (const veskdaw::Song&);
    bool applyEngineDelta (const veskdaw::Song&, bool allowTrackCountChange);
    bool swapEngine (const veskdaw::Song&, bool allowTrackCountChange);
    void rebuildLanes();

    //==========================================================================
    // The producer road: ask, events, the take and its verdict.
    void sendPrompt();
    void pollEvents();
    bool isAgentBusy() const noexcept { return runState.busy(); }
    // KEEP (true) or PASS (false) of the pending take.
    void decideProposal (bool keep);
    bool isTakePending() const noexcept { return review->take().takePending; }
    const veskdaw::Song& getTake() const noexcept { return review->take().takeSong; }
    veskdaw::TakeReview& getReview() noexcept { return *review; }
    // The command checks of the hands self-test run on this window.
    veskdaw::CommandCheckHost& commandCheckHost() noexcept { return windowChecks(); }
    const veskdaw::ProposalDeck& getDeck() const noexcept { return deck; }
    // Puts text into the prompt box as typing would (the palette follows).
    void setPromptText (const juce::String& t)
    {
        promptBox.setText (t);
        refreshPalette();
    }

    // The producer's rails and cords (veskdaw::ProducerRails) and pickers
    // (veskdaw::PickerDock), wired in MainComponentRail.cpp. Receipts become
    // rail cards; candidates.json becomes a chip row.
    void pollReceipts() { rails.pollReceipts(); }
    void pollCandidates() { rails.pollCandidates(); }
    // The selection cards: the hub calls this when the track selection or
    // the mixer's master/bus selection changes.
    void railSelectionChanged (const std::vector<int>& tracks, bool masterOrBus) { rails.selectionChanged (tracks, masterOrBus); }
    veskdaw::ActionRail& getRail (bool left) noexcept { return left ? rails.left : rails.right; }
    veskdaw::PatchField& getPatchField() noexcept { return rails.field; }
    veskdaw::PickerDock& getPickers() noexcept { return pickers; }
    const veskdaw::ModelChoice& getModelChoice() const noexcept { return *pickers.modelChoice; }
    // The agent stage: the conversation in the middle between the two rails,
    // the arrangement out of sight.
    void setAgentMode (bool on);
    bool isAgentMode() const noexcept { return agentMode; }
    void setModelChoice (const juce::String& id, bool announce) { pickers.setModelChoice (id, announce); }
    void promptForKey() { pickers.promptForKey(); }

    // The command palette over the prompt box ("/" and words).
    void refreshPalette() { palette.refresh(); }
    void runPalette (int index) { palette.run (index); }
    const std::vector<const KeymapAction*>& getPaletteHits() const noexcept { return palette.hits(); }
    const PaletteDrop& getPaletteDrop() const noexcept { return palette.drop; }
    TransportLCD& getTransportLcd() noexcept { return lcd; }

    // The timeline: the lanes' shared view start and zoom, pushed to the
    // lanes and the ruler; the wheel zooms about a beat or scrolls.
    void applyViewport() { arrangement.applyViewport(); }
    void handleWheel (double anchorBeat, double delta, bool zoom) { arrangement.handleWheel (anchorBeat, delta, zoom); }
    int getNumLanes() const noexcept { return (int) lanes.size(); }

    // What follows the selection (MainComponentSelection.cpp): the MIDI
    // input's track, the rails' selection cards, the block menu, the pads,
    // the ask's context and the inline ask (Cmd+Enter) about selected notes.
    void wireSelection();
    void followSelection();
    int selectedNoteCount() const;
    juce::Point<int> selectionAnchor() const;
    void showInlineAsk();
    bool isInlineAskOpen() const noexcept { return inlineAsk.isOpen(); }
    void addSelectionContext (veskdaw::AskContext&) const;
    juce::StringArray selectionChips() const;

    // Stored conversations, the context tray and the song's attachments
    // (veskdaw::ConversationDock, wired in MainComponentConversation.cpp).
    void refreshContextChips() { conversationDock.refreshChips(); }
    void attachFilesToChat (const juce::StringArray& paths) { conversationDock.attachFiles (paths); }
    veskdaw::ConversationDock& getConversations() noexcept { return conversationDock; }

    // Lane groups and the ghost glass: family runs of 13 lanes or more fold
    // under a bar; the glass marks the lanes a take changes.
    void rebuildGroups();
    void syncGroupBars() { arrangement.syncGroupBars(); }
    void refoldGate() { arrangement.refoldGate(); }
    void refreshGhostGlass() { arrangement.refreshGhostGlass(); }
    void updateGhostBanner() { arrangement.setGhostMode (review != nullptr ? review->ghostMode() : 0); }
    const std::vector<LaneGroup>& getGroups() const noexcept { return groups; }
    GroupBar* getGroupBar (int i) const { return i >= 0 && i < (int) groupBars.size() ? groupBars[(size_t) i].get() : nullptr; }
    const GhostGlass& getGhostGlass() const noexcept { return ghostGlass; }
    float getRowScale() const noexcept { return rowScale; }
    TrackLane* getLane (int i) const { return i >= 0 && i < (int) lanes.size() ? lanes[(size_t) i].get() : nullptr; }

    // 0 arrange, 1 mix, 2 live, 3 score.
    void setView (int view);
    int currentView() const noexcept;
    // The score view: its panel group (app/score/page/ScoreDock), wired in
    // MainComponentScore.cpp.
    void showScore (bool show) { scoreDock.show (show); }
    veskdaw::ScorePage& getScorePage() noexcept { return scoreDock.page; }
    void refreshTransportLabels();
    void refreshTitle();
    // One UI tick standing for this many frames of the shared frame tick
    // (MainComponentTick.cpp: every frame while something here moves, on
    // the watch beat otherwise; benchmarks and tests call it too).
    void tick (int frames = 1);
    // Whether the hub needs frames now: playback, recording, a producer run,
    // a ghost or take audition, a job, a falling meter, a veil fade, or the
    // moments after an input or a change.
    bool hubMoving() const;
    // An input or a change: frames for the animations it may start.
    void stirred();
    // Joins the shared frame tick (the last step of construction).
    void startTick();

    //==========================================================================
    // Read access for the diagnostic modes and tests.
    veskdaw::SongStore& getStore() noexcept { return store; }
    engine::Engine& getEngine() noexcept { return *engine; }
    engine::Edit* getEdit() const noexcept { return updater ? updater->getEdit() : nullptr; }
    veskdaw::ChatPanel& getChat() noexcept { return chat; }
    veskdaw::ErrorStack& getErrorStack() noexcept { return errorStack; }
    const juce::String& getStatusText() const noexcept { return statusLine.text(); }
    juce::String getBpmText() const { return bpmLabel.getText(); }
    const veskdaw::TakeFlow& getTakeFlow() const noexcept { return takeCards.flow; }
    const juce::File& getIpcDir() const noexcept { return ipcDir; }
    int getUiTickCount() const noexcept { return tickPlan.count(); }
    bool isHelpShown() const noexcept { return helpShown; }
    const veskdaw::ShellLayout::Result& getLayout() const noexcept { return layout; }
    // Shows the focus ring on a component as a keyboard focus change would.
    void showFocusRingOn (juce::Component& c) { focusRing.showOn (c); }

    // Transport: the transport dock's (MainComponentTransport.cpp fills its
    // host): play (bringing a stale Edit up to date first) or stop, the
    // metronome and the loop into the live Edit, Ableton Link on or off.
    veskdaw::TransportDock& getTransportDock() noexcept { return transportDock; }
    void togglePlay() { transportDock.togglePlay(); }
    void stopPlayback() { transportDock.stopPlayback(); }
    bool isPlaying() const { return transportDock.isPlaying(); }
    void applyClick() { transportDock.applyClick(); }
    void applyLoop() { transportDock.applyLoop(); }
    void undo();
    void redo();
    void setLinkOn (bool on) { transportDock.setLinkOn (on); }
    bool isLinkOn() const noexcept { return transportDock.linkOn; }
    // The whole program's scale, 0.75..1.75, kept as a preference.
    void setUiScale (double);
    // The song the engine plays: the pending take while auditioned, else the song.
    const veskdaw::Song& shownSong() const;
    double timeAtQuarter (double q) const;
    double quarterAtTime (double seconds) const;

    // The command table, filled once: every command's id, label, key and what
    // it does here (MainComponentCommands.cpp). Keys, palette, menus,
    // controllers and the global keys all run its commands.
    void buildCommands();
    // The arrangement: lanes, lane heights and the lane stack's wheels.
    ArrangementView& getArrangement() noexcept { return arrangement; }
    // The lanes' view commands (MainComponentViewCommands.cpp).
    void bindViewCommands();
    int commandTrack (const juce::var& arg) const;
    const veskdaw::CommandTable& getCommands() const noexcept { return commands; }
    // Runs a command; when it cannot run, its reason goes on the status line.
    bool runCommand (const juce::String& id, const juce::var& arg = {});
    // Zooms the timeline one step about the middle of what shows.
    void zoomTimelineOrRoll (int direction);
    // The keyboard map: the table's keyboard actions, the dialect, the user's overlay.
    void buildKeymap();
    juce::String currentDialect() const;
    void setDialect (const juce::String& name);
    const Keymap& getKeymap() const noexcept { return keymap; }
    bool keyPressed (const juce::KeyPress&) override;

    // The live view (MainComponentLive.cpp): the live dock owns the clip grid
    // and the scene pads.
    veskdaw::LiveDock& getLiveDock() noexcept { return liveDock; }
    LiveGrid& getLiveGrid() noexcept { return liveGrid; }
    veskdaw::PadGrid& getPadGrid() noexcept { return padGrid; }
    // The grid's producer point into an ask's context.
    void addLiveContext (veskdaw::AskContext& ctx) const { liveDock.addContext (ctx); }
    // The snapshot mode's live view: a cell drawn playing, demonstration follow actions.
    void snapLiveView() { veskdaw::stageLiveView (liveGrid, store.song); }
    void snapMixView();
    void snapRackView (bool master);
    // VESKDAW_TEST_CAPTURE: lands four launches through the grid, prints the
    // song's length and asks the application to quit. False when not asked.
    bool runCaptureTestIfAsked();
    //==========================================================================
    // The piano roll, shown in place of the lanes for one track (the roll
    // dock's; its wiring in MainComponentRoll.cpp).
    void openRoll (int track, bool force) { rollDock.open (track, force); }
    void openGhostRoll (int index) { rollDock.openTakeTrack (index); }
    void showRoll (bool show) { rollDock.show (show); }
    void closeRoll() { rollDock.close(); }
    const TrackDiff* rollGhostPtr() const { return rollDock.ghostDiff(); }
    bool isRollShown() const noexcept { return roll.isVisible(); }
    PianoRollEditor& getRoll() noexcept { return roll; }
    juce::TextButton& getRollBackButton() noexcept { return rollDock.backButton; }

    // The diagnostic host.
    juce::Component& snapshotRoot() override { return *this; }
    void snapSetView (const juce::String& view) override;
    bool snapScorePdf (const juce::File& file) override { return scoreDock.page.exportPdf (file); }
    void snapPushErrors() override;
    void snapFocusRing() override;
    void snapDropVeil() override { drops->snapVeil(); }
    // One face picture and "[face] " line per VESKDAW_SNAP_FACES item (MainComponentFaces.cpp).
    void snapshotFaces (const juce::File& folder) override;
    juce::Rectangle<int> snapViewRegion (const juce::String& view) override;
    void keyboardSelfTest (const juce::File& folder) override;
    void handsSelfTest (const juce::File& fixtures) override;
    void rigPlayBench (bool play, const juce::String& state) override;
    void rigChronicle (const juce::String& name) override;
    // The ghost run: one stage of it, and its census text.
    void ghostE2EStage (int stage) override;
    juce::String ghostE2EDump (int stage) const;
    void rigBlindStage (int stage) override;
    // What the chat rigs (diagnostics/ChatRigs) reach.
    veskdaw::ChatRigHost chatRigHost();
    // The producer run (MainComponentRail.cpp).
    void snapAsk (const juce::String& text) override;
    void snapStop() override;
    void snapKeep() override;
    veskdaw::ProducerRunState snapProducerState() override;
    veskdaw::SidecarSupervisor& getSidecar() noexcept { return *sidecar; }

    // The library (MainComponentBrowser.cpp): browser/LibraryDock owns the
    // Files and Sounds rails, the song box and its picker, the preset and
    // preview jobs with the preview player.
    veskdaw::LibraryDock& getLibrary() noexcept { return *library; }
    // Plays a file once through the preview player; false when it cannot.
    bool playPreview (const juce::File& f) { return library != nullptr && library->playPreview (f); }
    // A rail item or a preset dropped on a track's lane.
    void railDropOnTrack (int track, const juce::String& shelf, const juce::String& id, double beat = 0.0)
    {
        library->dropOnTrack (track, shelf, id, beat);
    }
    bool filesRailOn() const { return library != nullptr && library->panels.filesOn(); }
    bool soundsRailOn() const { return library != nullptr && library->panels.soundsOn(); }
    bool songPickerOpen() const { return library != nullptr && library->panels.picker() != nullptr; }
    // The Files (files) or Sounds toggle flipped as a click would; onlyOn
    // leaves a toggle that is on as it is.
    void browserToggle (bool files, bool onlyOn) { library->panels.toggle (files, onlyOn); }
    void addBrowserContext (veskdaw::AskContext&) const;
    void addBrowserChip (juce::StringArray& chips) const;

    // Loops (MainComponentLoops.cpp): loops/LoopLab owns the loop session
    // (cards, auditions of a loop song in place of the song, placements, the
    // crate) and the dock of its buttons, chips and cards.
    veskdaw::LoopLab& getLoopLab() noexcept { return *loopLab; }
    void showCrate() { loopLab->showCrate(); }
    // The "Lab" toggle: prompts ask for loop variations while it is on.
    bool loopLabOn() const { return loopLab != nullptr && loopLab->labOn(); }
    void toggleLoopLab() { loopLab->toggleLab(); }

    // Drops (MainComponentDrops.cpp): browser/DropDock owns the veil, the
    // routes of files dropped from the desktop and their conversions, the
    // canvas's drops and the files a drag out of the window offers; the
    // window finds the lane under the pointer and lands what it decides.
    veskdaw::DropDock& getDrops() noexcept { return *drops; }
    bool isInterestedInFileDrag (const juce::StringArray& files) override { return ! files.isEmpty(); }
    void fileDragEnter (const juce::StringArray& files, int x, int y) override { drops->enter (files, { x, y }); }
    void fileDragMove (const juce::StringArray& files, int x, int y) override
    {
        drops->thresholdHover (files, { x, y });
    }
    void fileDragExit (const juce::StringArray&) override { drops->leave(); }
    void filesDropped (const juce::StringArray& files, int x, int y) override { drops->drop (files, { x, y }); }
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& d,
                                               juce::StringArray& files, bool& canMoveFiles) override
    {
        return drops->dragOut (d.description.toString(), files, canMoveFiles);
    }
    // The empty arrangement area ("the canvas") as a target of the rails'
    // drags: a sound becomes a new track, a preset a new track with it.
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& d) override
    {
        return ! isRollShown() && currentView() == 0 && veskdaw::DropDock::takesItem (d.description.toString());
    }
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& d) override
    {
        drops->dropItem (d.description.toString(), d.localPosition);
    }

    // The default capture run's staging steps and probes (diagnostics/WindowChecks).
    veskdaw::CaptureRunHost& captureRun() override { return windowChecks(); }
    void snapOpenSongPicker (const std::optional<juce::String>& filter) override;

    // The menu bar: six menus built afresh from the window's state each time
    // they open; items whose part is not built show disabled with the reason.
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int index, const juce::String& name) override;
    void menuItemSelected (int, int) override {}
    veskdaw::MenuState menuState() const;
    // A chosen item: its command with its argument.
    void runMenuAction (const veskdaw::MenuEntry& e) { runCommand (e.action, e.arg); }
    // A new song from the starter template, made current.
    void newSong();

    //==========================================================================
    // Popup menus: the track menus' group (the add-track menu, the new-track
    // well's menus, a track's sound menu and the lane block menu);
    // MainComponentMenus.cpp fills its host.
    veskdaw::TrackMenus& getTrackMenus() noexcept { return trackMenus; }
    void mouseDown (const juce::MouseEvent&) override;
    // A rail item as the track's sound: "INSTRUMENTS" (faust), "KITS"
    // (sample) or "VST3"; returns false (with a status line) when refused.
    bool assignSourceToTrack (int index, const juce::String& railSection, const juce::String& itemId)
    {
        return songSession.assignSource (index, railSection, itemId);
    }
    // The plug-in rescan as a child job; the known list is reloaded when it ends.
    bool rescanPlugins() { return pluginScan.start(); }
    bool isPluginScanRunning() { return pluginScan.isRunning(); }
    // Every lane of a track gets its sound and block menus and its rename.
    void wireLaneMenus (TrackLane&, int trackIndex);
    // The lane selection's primary track (-1: none), installed by the lane
    // selection; the menus' track items and the MIDI input follow it.
    std::function<int()> primaryTrackHook;

    //==========================================================================
    // MIDI input, hardware controllers, MIDI learn and the scene pads: the
    // MIDI dock's (MainComponentMidi.cpp fills its host).
    veskdaw::MidiDock& getMidiDock() noexcept { return midiDock; }
    // Renames a song track; its MIDI bindings follow. Refused (status line,
    // nothing changed) for an empty name, "master" or a name taken.
    bool renameTrack (int index, const juce::String& name);

    // What the tempo-link rigs of the snapshot mode drive.
    engine::Engine* snapEngine() override { return engine.get(); }
    engine::Edit* snapEdit() override { return getEdit(); }
    double snapSongBpm() const override { return store.song.bpm; }
    bool snapPlaying() const override { return isPlaying(); }
    void snapTogglePlay() override { togglePlay(); }
    void snapLinkOn() override { setLinkOn (true); } // every live Edit has the tempo listener
    // Arrangement edits (MainComponentEdits.cpp): every hand edit of the song
    // runs through the one edit runner; the lane edit dock turns the lanes'
    // gestures, menus and keys into song-session edits.
    veskdaw::EditRunner& getEditRunner() noexcept { return editRunner; }
    veskdaw::LaneSelection& getLaneSelection() noexcept { return laneSel; }
    const veskdaw::BlockClipboard& getBlockClipboard() const noexcept { return blockClip; }
    void selectTrack (int track, bool toggle) { laneEdits.selectTrack (track, toggle); }
    void selectNotesOnTrack (int track) { laneEdits.selectNotesOnTrack (track); }
    void loopSelection() { laneEdits.loopSelection(); }
    void commitBlockMove (double dBeats, int dLanes, bool clone) { songSession.moveBlock (dBeats, dLanes, clone); }
    void blockCopy() { laneEdits.copyBlock(); }
    void blockDelete() { songSession.deleteBlock(); }
    void blockPaste() { laneEdits.pasteBlock(); }
    void blockRepeatRight() { laneEdits.repeatBlockRight(); }
    void blockTranspose (int semitones) { songSession.transposeBlock (semitones); }
    void toggleCell (int track, double beat) { songSession.toggleCell (track, beat); }
    void deleteTrack (int index) { songSession.deleteTrack (index); }
    void duplicateTrack (int index) { laneEdits.duplicateTrack (index); }
    void deleteBus (int busIndex) { songSession.deleteBus (busIndex); }
    void addTrackWithSource (const juce::String& railSection, const juce::String& itemId, double beat)
    {
        if (songSession.addTrackWithSource (railSection, itemId, beat))
            selectTrack ((int) store.song.tracks.size() - 1, false);
    }
    void sectionCommand (const juce::String& command, int index) { songSession.sectionCommand (command, index); }
    // Text that is no number keeps the current value.
    static double parseNumeric (juce::String text, double current) { return veskdaw::parseNumeric (text, current).value_or (current); }
    void handReceipt (const juce::String& tool, const juce::StringArray& tracks, const juce::String& summary);
    // The lane snap grid in beats (0: off) from the "Grid snap" choice 1..6.
    double laneSnapBeats() const { return ::laneSnapBeats (gridChoice); }

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    //==========================================================================
    // Voice mode and the time machine (MainComponentVoice.cpp): the voice
    // dock (the microphone and the word ledger) and the time machine dock.
    veskdaw::VoiceDock& getVoiceDock() noexcept { return voice; }
    veskdaw::TimeMachineDock& getTimeMachine() noexcept { return timeMachine; }
    juce::String getPromptText() const { return promptBox.getText(); }
    void setHistoryOpen (bool on) { timeMachine.setOpen (on); }
    // A lane's history button: the pane open on the versions that touched it.
    void openHistoryForLane (const juce::String& lane) { timeMachine.openForLane (lane); }
    // The voice rig of the snapshot mode.
    void rigVoiceClick() override { micBtn.triggerClick(); }
    int rigVoicePump (int counter) override;
    // The "history" view of the captures: the pane open with its rows and
    // statistics in (waits up to 60 s, for captures only).
    void snapHistoryView();
    juce::String rigVoiceDump() const override;
    // The listening strip (MainComponentHear.cpp, the hear dock): the current
    // song's master or mix when one lies beside it, else a fresh render
    // (none in the snapshot mode); a click on it moves the transport.
    void hearStripShowSong() { hearDock.showSong(); }
    veskdaw::HearDock& getHearDock() noexcept { return hearDock; }
    veskdaw::HearStrip& getHearStrip() noexcept { return hearStrip; }
    // The audio recording rig of the snapshot mode.
    void rigRecAudioArm() override;
    void rigRecAudioStop() override;
    // The punch play rig: the phrase player measured with no device.
    void rigPunchPlay() override;
    veskdaw::TakeRecorder& getRecorder() noexcept { return recorder; }
    juce::Button& getRecButton() noexcept { return recBtn; }

private:
    //==========================================================================
    // Undo, redo and save from anywhere, ahead of the text editors.
    struct GlobalKeys : juce::KeyListener
    {
        explicit GlobalKeys (MainComponent& o) : owner (o) {}
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;
        MainComponent& owner;
    };
    // The Ableton Link listener of the live Edit.
    struct LinkListener : engine::AbletonLink::Listener, veskdaw::LinkHost
    {
        explicit LinkListener (MainComponent& o) : owner (o), bridge (*this) {}
        void linkRequestedTempoChange (double bpm) override { bridge.linkRequestedTempoChange (bpm); }
        void linkRequestedStartStopChange (bool p) override { bridge.linkRequestedStartStopChange (p); }
        void linkConnectionChanged() override { bridge.linkConnectionChanged(); }
        void linkRequestedPositionChange (double d) override { bridge.linkRequestedPositionChange (d); }
        engine::Edit* liveEdit() override { return owner.getEdit(); }
        bool followTempo (double bpm) override { return owner.songSession.followTempo (bpm); }
        void showStatus (const juce::String& t) override { owner.setStatus (t); }
        void setPlayButtonText (const juce::String& t) override { owner.playBtn.setButtonText (t); }
        void stopPlayback() override { owner.stopPlayback(); }
        int linkPeerCount() override;
        MainComponent& owner;
        veskdaw::LinkBridge bridge;
    };
    void setStatus (const juce::String& text) { statusLine.set (text); }
    // A view's message does not outlive the view: a change of view empties the line.
    void statusFollowsView();
    void wireStore();
    void firstChatLines();
    void setUpAudio();
    void loadStartingSong();
    void wireTransport();
    veskdaw::TransportDock::Host transportHost();
    void wireProducer();
    TakeView takeView() const { return review != nullptr ? takeViewOf (review->take()) : TakeView(); }
    void wireLive();
    // The roll dock's hooks, the roll's lane entry and its place in the window.
    void wireRoll();
    void wireLaneRoll (TrackLane&, const LaneSpec&);
    // Plug-in faces: the panel group (app/faces/FaceDock) owns the windows;
    // its host and the lane's "Face: " items are in MainComponentFaces.cpp.
    void wireLaneFace (TrackLane&, const LaneSpec&);
    faces::FaceDock::Host faceHost();
    // The agent-mode stage behind the panels: placed, dressed and fed the
    // song's facts by every layout; faded, settled and fed on every UI tick.
    void layoutStageVeil();
    void tickStageVeil (bool fadeStep);
    // The playhead's quarter beat for the veil's section (lowest with no Edit).
    double veilBeat() const;
    faces::StageVeil stageVeil;
public:
    // A face window for plugin n of song track `track` (-1 the instrument,
    // n >= 0 the n-th insert); "no plugin there to open" when there is none.
    void openFace (int track, int n) { faceDock.open (track, n); }
    // Every face window destroyed (before the plugins they show can go); the
    // shown ones open again where they were once the new Edit stands.
    void closeFaceWindows() { faceDock.closeAll(); }
    int faceWindowCount() const noexcept { return faceDock.shelf.size(); }
    faces::FaceWindow* faceWindowAt (int i) const { return faceDock.shelf.window (i); }
private:
    void layoutRoll();
public:
    Ruler& getRuler() noexcept { return ruler; }

    // The analysis jobs (MainComponentAnalysis.cpp): the master check and
    // auto-master behind the effect rack's actions, the ruler's energy curve
    // and chord vote, started on every song load.
    void runMasterCheck();
    void runAutoMaster();
    void refreshEnergy (const juce::String& song);
    void refreshChords();
    void startSongAnalysis();
    // The verdict and busy flags the rack shows; onMasterJobsChanged (set by
    // the rack's wiring) is called whenever they change.
    const veskdaw::MasterJobs& getMasterJobs() const noexcept { return *masterJobs; }
    std::function<void()> onMasterJobsChanged;
    veskdaw::mix::MixerPanel& getMixer() noexcept { return mixerView; }
    // The effect rack: its panel group (app/rack/RackDock), opened on a chain
    // by the lane menu, the lanes' fx chips, the mixer's insert chips and
    // strip tops and the edit menu; its host is filled in MainComponentRack.cpp.
    veskdaw::rack::FxRackPanel& getRack() noexcept { return rackPanel; }
    bool isRackShown() const noexcept { return rack.shown; }
    void openRack (veskdaw::rack::Target t) { rack.open (t); }
    void closeRack() { rack.close(); }
    // The mixer's strips as the ends of the action rails' patch cords (in the
    // patch field), while the mixer shows; left unset otherwise.
    void mixerCordEnds (veskdaw::CordEnds& ends) { mixDock.cordEnds (ends, patchField); }
    const veskdaw::mix::MixMeters& getMixMeters() const noexcept { return mixMeters; }
private:
    void wireAnalysis();
    double laneCanvasWidth() const { return arrangement.canvasWidth(); }
    void wireTakeReview();
    void applyReviewControls();
    void wireProducerEvents();
    void setAgentBusy (bool);
    // The song session's one change signal: the panels take the new state.
    void songChanged (int changes);
    void wireVoice();
    void wireRails();
    void wirePickers();
    void layoutRails();

    //==========================================================================
    // Members, in the order they are made; destroyed in reverse, so the
    // panels go before the song, the Edit before the engine, and every drain
    // thread before the process it reads.
    double uiScale = 1.0;
    veskdaw::UiTickPlan tickPlan;
    veskdaw::FrameTick::Subscription frameTick;
    veskdaw::PointerPoll pointerPoll;
    juce::uint32 stirredMs = 0;
    veskdaw::EngineWatch engineWatch;
    veskdaw::TickTimer tickTimer;
    bool helpShown = false;
    veskdaw::WindowName windowName;

    // The keyboard focus ring; every press inside the window stirs the tick.
    veskdaw::FocusRing focusRing { *this, [this] { stirred(); } };
    GlobalKeys globalKeys { *this };
    veskdaw::CommandTable commands; // before the keymap, whose actions run its commands
    Keymap keymap;
    VeskLookAndFeel lookAndFeel;

    // Engine and document. The song session owns the engine updater (and the
    // live Edit), the song store, the edit runner and the take review; it goes
    // before the engine. The names below are the hub's handles on its parts.
    std::unique_ptr<engine::Engine> engine;
    LinkListener linkListener { *this };
    veskdaw::SongSession songSession;
    std::unique_ptr<veskdaw::EngineUpdater>& updater { songSession.updater };
    veskdaw::SongStore& store { songSession.store };
    veskdaw::EditRunner& editRunner { songSession.edits };
    std::unique_ptr<veskdaw::TakeReview>& review { songSession.review };
    bool& engineStale { songSession.engineStale };
    // The open face windows; declared after the song session so that they go
    // before the Edit whose plugins they show.
    faces::FaceDock faceDock { songSession, faceHost() };

    // Child processes and their output drains: each drain is declared after
    // the process it reads, so it stops first at teardown.
    std::unique_ptr<veskdaw::SidecarSupervisor> sidecar;
    veskdaw::Subprocess bridgeProc, exportProc, presetProc;
    veskdaw::PipeDrain bridgeDrain, exportDrain, presetDrain;

    // The producer road: the producer session owns the request writer, the
    // event reader and the run state.
    veskdaw::ProducerSession producerSession { songSession, {} };
    std::unique_ptr<veskdaw::RequestWriter>& requestWriter { producerSession.requestWriter };
    std::unique_ptr<veskdaw::EventReader>& eventReader { producerSession.eventReader };
    veskdaw::RunState& runState { producerSession.runState };
    juce::String& lastPrompt { producerSession.lastPrompt };
    const juce::File &ipcDir { producerSession.exchange }, &receiptsFile { producerSession.receiptsFile };

    // Panels and controls.
    // The transport dock owns its buttons, display, tempo label, loop region
    // and metronome settings; the names below are the hub's handles on them.
    veskdaw::TransportDock transportDock { transportHost() };
    IconButton &playBtn { transportDock.playBtn }, &loopBtn { transportDock.loopBtn };
    TransportLCD& lcd { transportDock.lcd };
    juce::Label& bpmLabel { transportDock.bpmLabel };
    veskdaw::LoopRegion& loopRange { transportDock.loopRange };
    bool &clickOn { transportDock.clickOn }, &clickRecOnly { transportDock.click.recOnly }, &clickBars { transportDock.click.bars };
    int& clickCountIn { transportDock.click.countIn };
    float& clickGain { transportDock.click.gain };
    // Recording (MainComponentRecord.cpp): the record dock's Rec button arms
    // the selected lane's inputs; switching it off harvests the take into the
    // song. The names below are the hub's handles on its parts.
    veskdaw::RecordDock recording { songSession };
    IconButton& recBtn { recording.recBtn };
    veskdaw::TakeRecorder& recorder { recording.recorder };
    void wireRecord();
    veskdaw::HearDock hearDock;
    veskdaw::HearStrip& hearStrip { hearDock.strip };
    void wireHear();
    void hearTick (double beat, bool playing);
    veskdaw::TrackMenus trackMenus { trackMenusHost(), commands };
    juce::TextButton& addTrackBtn { trackMenus.addTrackBtn };
    veskdaw::TrackMenus::Host trackMenusHost();
    // The status line (with the quiet logger); statusText its text.
    veskdaw::StatusLine statusLine;
    const juce::String& statusText { statusLine.text() };
    veskdaw::MainView mainView;
    veskdaw::ChatPanel chat;
    veskdaw::PlaceholderPanel lanesView { "Arrangement" };
    veskdaw::mix::MixerDock mixDock { store.song, mixerHost() };
    veskdaw::mix::MixerPanel& mixerView { mixDock.panel };
    // Score view: the page's panel group, its host and the page's callbacks.
    veskdaw::ScoreDock::Host scoreHost();
    veskdaw::ScoreDock scoreDock { store.song, scoreHost() };
    veskdaw::ScorePage& scorePage { scoreDock.page };
    void wireScore();
    // Live view: the dock and the hub's handles on its grid and pads.
    veskdaw::LiveDock liveDock { store.song };
    LiveGrid& liveGrid { liveDock.grid };
    veskdaw::PadGrid& padGrid { liveDock.pads };
    veskdaw::PromptBox promptBox;
    PromptPalette palette { keymap };
    juce::TextButton sendBtn { "Send" };
    // The deck owns its badge, buttons and items bar; the hub reads them for
    // the layout and the probes through these names.
    veskdaw::ProposalDeck deck;
    veskdaw::SurgicalBadge& badge { deck.getBadge() };
    juce::TextButton &keepBtn { deck.getKeepButton() }, &passBtn { deck.getPassButton() },
        &auditionBtn { deck.getAuditionButton() }, &explainBtn { deck.getExplainButton() };
    veskdaw::PropItemsBar& propItems { deck.getItemsBar() };
    veskdaw::ErrorStack errorStack;

    // The producer's rails with their cords, and its pickers. The names
    // below are the other wiring files' handles on their widgets.
    veskdaw::ProducerRails rails;
    veskdaw::ActionRail &railLeft { rails.left }, &railRight { rails.right };
    veskdaw::PatchField& patchField { rails.field };
    veskdaw::PickerDock pickers;
    juce::ComboBox &modelBox { pickers.modelBox }, &genreBox { pickers.genreBox };
    std::unique_ptr<veskdaw::GenrePicker>& genrePick { pickers.genrePick };
    bool agentMode = false;

    // The arrangement owns the lanes, the ruler, the scroll bars, the group
    // bars, the ghost glass and the timeline's view; the names below are the
    // hub's handles on them.
    ArrangementView arrangement { *this };
    void wireArrangement();
    Ruler& ruler { arrangement.ruler };
    std::vector<std::unique_ptr<TrackLane>>& lanes { arrangement.lanes };
    juce::ScrollBar &hScroll { arrangement.hScroll }, &vScroll { arrangement.vScroll };
    std::vector<LaneGroup>& groups { arrangement.groups };
    std::vector<std::unique_ptr<GroupBar>>& groupBars { arrangement.groupBars };
    std::set<juce::String>& foldedGroups { arrangement.foldedGroups };
    float& rowScale { arrangement.rowScale };
    std::map<juce::String, int>& laneHeights { arrangement.laneHeights };
    GhostGlass& ghostGlass { arrangement.ghostGlass };
    double &viewStart { arrangement.viewStart }, &pxPerBeat { arrangement.pxPerBeat };
    std::vector<veskdaw::SongTrack>& takeOnlyTracks { arrangement.takeOnlyTracks };
    // The drops: the veil, the conversion jobs of dropped audio and their clock.
    std::unique_ptr<veskdaw::DropDock> drops;
    // The analysis jobs and their tool processes: after the ruler they fill,
    // so they (and their children) go first.
    std::unique_ptr<veskdaw::MasterJobs> masterJobs;
    std::unique_ptr<veskdaw::RulerJobs> rulerJobs;
    // The ghost run's readings of the note cards and the rails; the check
    // hosts of the self-tests and the ghost run (MainComponentSelfTest.cpp).
    using GhostFlowCensus = veskdaw::GhostFlowCensus;
    using GhostRailCensus = veskdaw::GhostRailCensus;
    GhostFlowCensus ghostFlowCensus() const;
    GhostRailCensus ghostRailCensus() const;
    juce::String ghostCardsLine (int stage) const;
    veskdaw::WindowChecks& windowChecks();
    std::unique_ptr<veskdaw::WindowChecks> checks;
    // The take's note cards in the chat.
    veskdaw::TakeCards takeCards;
    void wireCards();
    void refreshChatFlow();
    // The inline ask and the selection last followed.
    veskdaw::InlineAsk inlineAsk;
    std::set<int> lastSeenTracks;
    int lastSeenPrimary = -1;
    // Conversations and trays.
    veskdaw::ConversationDock conversationDock { chat, promptBox };
    void wireConversation();
    juce::StringArray automaticContextChips() const;
    // Lane groups and glass: the arrangement's; the song whose folds are loaded.
    juce::String viewStateSong;
    void setGroupFlag (int first, int count, bool on, bool solo);
    void loadViewState();
    void saveViewState() const;
    // The piano roll's dock (the roll, its back button and the take copy it
    // shows): after the song store, so it goes before the songs it points at.
    RollDock rollDock { *this, store, editRunner, review };
    PianoRollEditor& roll { rollDock.roll };
    SettleWave settleWave;
    ViewSwitch viewSwitch;
    juce::MenuBarComponent menuBar;
    veskdaw::context::Opener opener;
    veskdaw::ShellLayout::Result layout;

    // Arrangement edits: the session's hooks and the lane edit dock's.
    void wireEditRunner();
    veskdaw::MixMarks mixMarks() const { return songSession.mixMarks(); }
    void setMixMarks (const veskdaw::MixMarks& m) { songSession.setMixMarks (m); }

    // The mixer's host (MainComponentMix.cpp), the lanes' controls that
    // follow its moves, and the strip meters on the live Edit's level meters
    // (the lanes' too).
    veskdaw::mix::MixerDock::Host mixerHost();
    void attachMeters();
    void detachMeters();
    void mixTrackGain (int track, double db) { mixDock.trackGain (track, db); }
    void mixTrackPan (int track, double pan) { mixDock.trackPan (track, pan); }
    void mixBusGain (int bus, double db) { mixDock.busGain (bus, db); }
    // Mute or solo of a strip (track i, or -2 - k for bus k) set to `on`.
    void mixSetFlag (int code, bool on, bool solo) { mixDock.setFlag (code, on, solo); }
    int mixFlags (int code) const { return mixDock.flags (code); }
    veskdaw::mix::MixMeters& mixMeters { mixDock.meters };
    // The rack's panel group and its host.
    veskdaw::rack::RackDock::Host rackHost();
    veskdaw::rack::RackDock rack { songSession, rackHost() };
    veskdaw::rack::FxRackPanel& rackPanel { rack.panel };
    void wireRack();
    veskdaw::LaneSelection& laneSel { songSession.selection };
    veskdaw::BlockClipboard& blockClip { songSession.clipboard };
    // The lanes' edit gestures, ending in song-session edits.
    veskdaw::SessionLaneEdits sessionLaneEdits { songSession };
    LaneEditDock laneEdits { *this, arrangement, laneSel, sessionLaneEdits };
    // Voice mode and the time machine: last, so they go first at teardown
    // (the recorder and the speech server with them).
    veskdaw::VoiceFeed voiceFeed;
    veskdaw::TimeMachineDock timeMachine { songSession, veskdaw::veskdawRoot() };
    veskdaw::HistoryPanel& historyPanel { timeMachine.panel };
    veskdaw::VoiceDock voice { promptBox };
    veskdaw::VoiceMicButton& micBtn { voice.micBtn };
    // MIDI input and controllers (MainComponentMidi.cpp): the dock's hands go
    // before the engine whose ports they hold (members are destroyed in reverse).
    veskdaw::MidiDock midiDock { midiHost() };
    veskdaw::MidiDock::PartHooks& midiParts { midiDock.parts };
    veskdaw::MidiDock::Host midiHost();

    // The engine room (shown on the agent stage) and the song navigator with
    // its statistics label: one panel group (app/engineroom/EngineRoomDock)
    // whose host is filled in MainComponentEngineRoom.cpp.
    veskdaw::EngineRoomDock::Host engineRoomHost();
    veskdaw::EngineRoomDock engineRoom { songSession, engineRoomHost() };
    void layoutEngineRoom();
    void tickEngineRoom (bool navDue) { engineRoom.tick (navDue); }
    void navFollowViewport (double start, double span) { engineRoom.followViewport (start, span); }
    void engineRoomCordEnds (veskdaw::CordEnds& ends) const { engineRoom.cordEnds (ends, patchField); }
    void snapEngineRoom();
    void snapNavigator();
public:
    // Builds the navigator's model from the shown song and the view, handed
    // over only when it differs; the statistics label beside it.
    void navRefresh() { engineRoom.refreshNavigator(); }
    void refreshNavStats() { engineRoom.refreshStats(); }
    veskdaw::EngineRoomDock& getEngineRoom() noexcept { return engineRoom; }
private:

    // The library's panels and jobs; dropped before the engine.
    std::unique_ptr<veskdaw::LibraryDock> library;
    void wireBrowser();
    void layoutBrowser();
    void wireDrops();

    // The loop lab; dropped before the engine.
    std::unique_ptr<veskdaw::LoopLab> loopLab;
    void wireLoops();
    void loopLayoutInput (veskdaw::ShellLayout::Input&) const;
    void layoutLoops();
    // The common stop's part: a loop audition gives the song's Edit back.
    void loopsAfterStop()
    {
        if (loopLab != nullptr)
            loopLab->afterStop();
    }
    // A prompt sent while the loop lab is on.
    void sendLoopAsk (const veskdaw::PromptAsk&);

    // The connectors (MainComponentConnect.cpp): browser/ConnectorDock owns
    // the Connect and Export buttons, the bay, the connector jobs (imports
    // and bridge exports, one at a time) and the master export.
    std::unique_ptr<veskdaw::ConnectorDock> connectDock;
    void wireConnect();
    void layoutConnect();
    void tickConnect();
    bool isExportRunning() const { return connectDock != nullptr && connectDock->exportRunning(); }
    bool isConnectorRunning() const { return connectDock != nullptr && connectDock->connectorRunning(); }
    void connectorPick (const juce::String& id) { connectDock->pick (id); }
public:
    void exportVia (const juce::String& tool, const juce::String& extension, const juce::String& mode)
    {
        connectDock->exportVia (tool, extension, mode);
    }
    void exportMidiFile() { connectorPick ("out_midi"); }
    void startExport() { connectDock->startExport(); }
private:

    // Jam mode (MainComponentJam.cpp): the jam dock owns the band's controls,
    // strip, session, phrase player and processes; dropped before the engine
    // whose device the player uses.
    std::unique_ptr<veskdaw::JamDock> jamDock;
    void wireJam();
    void layoutJam();
public:
    veskdaw::JamDock& getJamDock() noexcept { return *jamDock; }
    void toggleJam() { jamDock->toggle(); }
    bool isJamRunning() const { return jamDock->getSession().isRunning(); }
    // The jam rigs of the snapshot mode.
    void rigJamStrip() override;
    juce::String rigJamStripDump() const override;
    void rigJamLiveBegin() override;
    juce::String rigJamState() const override
    {
        return veskdaw::jamStateLine (jamDock->jamBtn.getButtonText(), jamDock->getSession(), jamDock->strip);
    }
    void rigJamLivePump() override;
    int rigJamPhrases() const override { return (int) jamDock->getSession().phrases().size(); }
    bool rigJamRunning() const override { return isJamRunning(); }
    void rigJamVibe (const juce::String& vibe) override { veskdaw::pickItem (jamDock->vibeBox, vibe); }
    void rigJamToggle() override { toggleJam(); }
    void rigHwAction (const juce::String& action, float value) override { midiDock.applyHwAction (action, value); }
    // The tune lab (MainComponentTune.cpp): the tune dock owns the panel
    // docked under the lanes, the pass over a track's audio clip and the live
    // retune switch.
    std::unique_ptr<veskdaw::tune::TuneDock> tuneDock;
    void wireTune();
public:
    veskdaw::tune::TuneDock& getTuneDock() noexcept { return *tuneDock; }
    void openTuneLab() { tuneDock->open(); }
    bool isTuneLabShown() const noexcept { return tuneDock != nullptr && tuneDock->isShown(); }
    void snapTuneView (bool open);
private:
    // The top bar (MainComponentTopBar.cpp): the top bar dock (the swing
    // slider, the row-density buttons, the Agent toggle, the grid box and
    // "+ NEW") and the save chip; the logo glow, the "OUT" meter, the analysis
    // chip and the stage veil's fade.
public:
    juce::Slider& getSwingSlider() noexcept { return topBar.swingSlider; }
    juce::ComboBox& getGridBox() noexcept { return topBar.gridBox; }
    juce::Button& getAgentButton() noexcept { return topBar.agentBtn; }
    juce::Button& getNewSongButton() noexcept { return topBar.newSongBtn; }
    juce::Button& getRowsButton (int step) noexcept { return topBar.rowsButton (step); }
    veskdaw::SaveChip& getSaveChip() noexcept { return saveChip; }
    juce::Button& getLoopButton() noexcept { return loopBtn; }
    float getVeilLevel() const noexcept { return veilLevel; }
    const veskdaw::MasterMeterFeed& getMasterMeter() const noexcept { return masterFeed; }
    // Agent mode switches the veil at once instead of fading it (the snapshot mode's pictures).
    void setInstantVeil (bool instant) noexcept { instantVeil = instant; }
    double getViewStart() const noexcept { return viewStart; }
    double getPxPerBeat() const noexcept { return pxPerBeat; }
    double getLaneCanvasWidth() const { return laneCanvasWidth(); }
    // The sync check waits while this holds (see veskdaw::syncCheckBusy).
    bool syncBusy() const;
    // The producer dock (veskdaw::AskDock, wired in MainComponentDock.cpp):
    // the verb and colour chips, Restyle, FINISH, MAKE, HUM and SEED.
    veskdaw::AskDock& getAskDock() noexcept { return askDock; }
private:
    // The top bar dock owns its controls and the grid choice; the names below
    // are the hub's handles on them.
    veskdaw::TopBarDock topBar { topBarHost() };
    veskdaw::TopBarDock::Host topBarHost();
    juce::Slider& swingSlider { topBar.swingSlider };
    juce::TextButton& agentBtn { topBar.agentBtn };
    int &gridChoice { topBar.gridChoice }, &lastGridChoice { topBar.lastGridChoice };
    veskdaw::SaveChip saveChip;
    float glowPhase = 0.0f, veilLevel = 0.0f;
    bool instantVeil = false;
    veskdaw::MasterMeterFeed masterFeed;
    std::function<void (float&, float&)> masterReader;
    std::unique_ptr<veskdaw::EarsPoll> earsPoll;
    void wireTopBar();
    void layoutTopBar();
    void tickTopBar (const veskdaw::UiTickDuties&);
    void stepRowDensity (int step);
    void startupSwitches();
    veskdaw::AskDock askDock;
    void wireDock();
    void layoutDock();

    // The plug-in rescan's child job.
    veskdaw::PluginScanJob pluginScan { pluginScanHost() };
    veskdaw::PluginScanJob::Host pluginScanHost();

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
