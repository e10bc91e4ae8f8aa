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
// the diagnostic host (MainComponentSelfTest.cpp), the
// command bindings (MainComponentCommands.cpp). The command table with the
// keyboard map, the global keys and the menu bar's model, the song's file and
// history commands, the view commands, the MIDI input and controllers and
// the track popup menus are groups of app/commands (CommandDock,
// SongCommands, ViewCommands, MidiDock, TrackMenus), the transport and the
// top bar's controls groups of app/topbar (TransportDock, TopBarDock), that
// own their widgets and state;
// MainComponentCommands.cpp, MainComponentTransport.cpp, MainComponentMidi.cpp,
// MainComponentTopBar.cpp and MainComponentMenus.cpp wire them; the
// producer's commands are a group of app/conversation (AgentCommands).
// The mixer, the effect rack, the plug-in faces, the agent stage's veil, the
// engine room and the score view are panel groups in their own folders
// (mix/MixerDock, rack/RackDock, faces/FaceDock, faces/StageDock,
// engineroom/EngineRoomDock, score/page/ScoreDock) that own their widgets;
// MainComponentMix/Rack/Faces/EngineRoom.cpp wire them.
// Panel groups own their widgets and state: the jam dock (app/jam), the tune
// dock (app/tune), the voice and time machine docks (app/conversation), the
// live dock (app/arrange), the hear and record docks (shell/HearDock,
// shell/RecordDock). The groups that hold the song session read the song,
// the playhead and seeks and reach the status line through it; their hosts
// keep what is the window's.
// The diagnostic host: the snapshot mode's host (the self-tests, the ghost
// run and its census, the rigs, the capture run's probes and the view
// staging) is diagnostics/WindowChecks, which reaches the window through the
// parts and hooks filled in MainComponentSelfTest.cpp; the runs named here
// forward there. The analysis jobs are live/SongAnalysis
// (MainComponentAnalysis.cpp).
// Panel groups own their widgets and gestures: the arrangement view (the
// lanes, ruler, scroll bars, group bars, ghost glass and the folds and row
// scale kept per song; tests read them through `getArrangement()`) and the
// lane edit dock (app/arrange), the roll dock (app/pianoroll, which runs its
// edits through the song session); they are wired in
// MainComponentArrange/Edits/Roll.cpp, and `songChanged` hands each group
// the song session's change bits.
// The producer road is one panel group (shell/ProducerRoad): it owns the
// prompt box, Send, the proposal deck, the producer's rails, pickers and dock,
// and wires them, the narration, the conversation column
// (veskdaw::ConversationDock), the take's note cards (veskdaw::TakeCards),
// voice mode, the time machine and the prompt's palette to the sessions;
// windows/RoadWindow.cpp fills its host.
// The library group (loops/LibraryGroup) owns the library, drop, loop lab and
// connector docks and fills their hosts from the sessions; the window's own
// host is in windows/LibraryWindows.cpp.
// The window adapters (the hosts above), which implement the docks' Window
// interfaces by forwarding here, are nested types defined in shell/windows/;
// the hub holds each in a veskdaw::WindowAdapter made by its file's factory.

#include "shell/PlaceholderPanel.h"

#include <mix/MixerDock.h>
#include <rack/RackDock.h>

#include "shell/ShellLayout.h"
#include "shell/UiTickPlan.h"
#include "shell/windows/WindowAdapter.h"

#include <map>
#include <set>
#include <arrange/ArrangementView.h>
#include <edits/BlockEdits.h>
#include <edits/EditRunner.h>
#include "shell/HearDock.h"
#include "shell/ProducerRoad.h"
#include "shell/RecordDock.h"
#include <arrange/LaneEditDock.h>
#include <edits/LaneSelection.h>
#include <edits/TrackEdits.h>
#include <arrange/LaneModel.h>
#include <arrange/LiveDock.h>
#include <arrange/Ruler.h>
#include <arrange/TrackLane.h>
#include <conversation/AgentCommands.h>
#include <conversation/ConversationDock.h>
#include <pianoroll/TakeCards.h>
#include <arrange/GhostGlass.h>
#include <arrange/LaneGroups.h>
#include <pianoroll/PianoRollEditor.h>
#include <pianoroll/RollDock.h>
#include <commands/CommandDock.h>
#include <commands/CommandTable.h>
#include <commands/FocusRing.h>
#include <commands/FrameTick.h>
#include <commands/IdlePrep.h>
#include <score/page/ScoreDock.h>
#include <commands/look/IconButton.h>
#include <commands/Keymap.h>
#include <commands/MenuModel.h>
#include <commands/midi/MidiDock.h>
#include <commands/PointerPoll.h>
#include <commands/PluginScanJob.h>
#include <commands/TrackMenus.h>
#include <commands/look/RClickButton.h>
#include <commands/SongCommands.h>
#include <commands/PromptPalette.h>
#include <topbar/TopBar.h>
#include <topbar/TopBarDock.h>
#include <topbar/TransportDock.h>
#include <commands/TransportText.h>
#include <commands/look/VeskLookAndFeel.h>
#include <commands/MainView.h>
#include <commands/ViewCommands.h>
#include <commands/StatusLine.h>
#include <commands/ViewSwitch.h>
#include <commands/WindowName.h>
#include <conversation/ChatPanel.h>
#include <engine/bridge/TransportBridges.h>
#include <engine/live/LinkSession.h>
#include <diagnostics/LiveStaging.h>
#include <diagnostics/WindowChecks.h>
#include <faces/FaceDock.h>
#include <faces/StageDock.h>
#include <jam/JamDock.h>
#include <tune/TuneDock.h>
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
#include <live/SongAnalysis.h>
#include <song/PayloadRoot.h>
#include <loops/LibraryGroup.h>
#include <song/SongStore.h>
#include <session/EngineWatch.h>
#include <session/ProducerSession.h>
#include <session/SessionLaneEdits.h>
#include <session/SongSession.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace engine { class Engine; }
namespace veskdaw { struct AskContext; class CheckLog; class CardRoll; struct CordEnds; }

class MainComponent : public juce::Component,
                      public juce::DragAndDropContainer,
                      public juce::DragAndDropTarget,
                      public juce::FileDragAndDropTarget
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
    void appendActivity (const juce::String& line) { road.activity (line); }
    // Level 0 the status line, 1 the status line with "! ", 2 and above an
    // error card plus an "[error] " line.
    void narrate (int level, const juce::String& message, const juce::String& actionLabel = {},
                  std::function<void()> action = {})
    {
        road.narrate (level, message, actionLabel, std::move (action));
    }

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
    // The producer road (shell/ProducerRoad): ask, events, the take and its verdict.
    void sendPrompt() { road.sendPrompt(); }
    void pollEvents() { producerSession.poll(); }
    bool isAgentBusy() const noexcept { return runState.busy(); }
    // KEEP (true) or PASS (false) of the pending take.
    void decideProposal (bool keep) { road.decide (keep); }
    bool isTakePending() const noexcept { return review->take().takePending; }
    const veskdaw::Song& getTake() const noexcept { return review->take().takeSong; }
    veskdaw::TakeReview& getReview() noexcept { return *review; }
    const veskdaw::ProposalDeck& getDeck() const noexcept { return deck; }
    // Puts text into the prompt box as typing would (the palette follows).
    void setPromptText (const juce::String& t) { road.setPromptText (t); }

    // The producer's rails and cords (veskdaw::ProducerRails) and pickers
    // (veskdaw::PickerDock), the road's. Receipts become rail cards;
    // candidates.json becomes a chip row.
    void pollReceipts() { rails.pollReceipts(); }
    void pollCandidates() { rails.pollCandidates(); }
    veskdaw::PatchField& getPatchField() noexcept { return rails.field; }
    // The producer road's widgets: the rails, the pickers, the dock, the prompt.
    veskdaw::ProducerRoad& getRoad() noexcept { return road; }
    // The agent stage: the conversation in the middle between the two rails,
    // the arrangement out of sight.
    void setAgentMode (bool on);
    bool isAgentMode() const noexcept { return agentMode; }
    void setModelChoice (const juce::String& id, bool announce) { pickers.setModelChoice (id, announce); }
    void promptForKey() { pickers.promptForKey(); }

    // The command palette over the prompt box ("/" and words).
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
    // input's track, the rails' selection cards, the block menu, the ask's
    // context and the inline ask (Cmd+Enter) about selected notes.
    void wireSelection();
    void followSelection();
    void showInlineAsk();
    bool isInlineAskOpen() const noexcept { return inlineAsk.isOpen(); }
    void addSelectionContext (veskdaw::AskContext&) const;
    juce::StringArray selectionChips() const;

    // Stored conversations, the context tray and the song's attachments
    // (veskdaw::ConversationDock, wired by the producer road).
    void refreshContextChips() { conversationDock.refreshChips(); }
    void attachFilesToChat (const juce::StringArray& paths) { conversationDock.attachFiles (paths); }
    veskdaw::ConversationDock& getConversations() noexcept { return conversationDock; }

    // Lane groups and the ghost glass: family runs of 13 lanes or more fold
    // under a bar; the glass marks the lanes a take changes.
    void syncGroupBars() { arrangement.syncGroupBars(); }
    void refoldGate() { arrangement.refoldGate(); }
    void refreshGhostGlass() { arrangement.refreshGhostGlass(); }
    void updateGhostBanner() { arrangement.setGhostMode (review != nullptr ? review->ghostMode() : 0); }
    TrackLane* getLane (int i) const { return i >= 0 && i < (int) lanes.size() ? lanes[(size_t) i].get() : nullptr; }

    // 0 arrange, 1 mix, 2 live, 3 score.
    void setView (int view);
    int currentView() const noexcept;
    // The score view: its panel group (app/score/page/ScoreDock), wired in
    // windows/ScoreWindow.cpp.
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
    const veskdaw::ShellLayout::Result& getLayout() const noexcept { return layout; }
    // Shows the focus ring on a component as a keyboard focus change would.
    void showFocusRingOn (juce::Component& c) { focusRing.showOn (c); }

    // Transport: the transport dock's (MainComponentTransport.cpp fills its
    // host): play (bringing a stale Edit up to date first) or stop, the
    // metronome and the loop into the live Edit, Ableton Link on or off (the
    // dock listens to the live Edit's Link session).
    veskdaw::TransportDock& getTransportDock() noexcept { return transportDock; }
    void togglePlay() { transportDock.togglePlay(); }
    void stopPlayback() { transportDock.stopPlayback(); }
    bool isPlaying() const { return transportDock.isPlaying(); }
    void applyClick() { transportDock.applyClick(); }
    void applyLoop() { transportDock.applyLoop(); }
    void undo() { songSession.undo(); }
    void redo() { songSession.redo(); }
    void setLinkOn (bool on) { transportDock.setLinkOn (on); }
    // The whole program's scale, 0.75..1.75, kept as a preference.
    void setUiScale (double);
    // The song the engine plays: the pending take while auditioned, else the song.
    const veskdaw::Song& shownSong() const;
    double timeAtQuarter (double q) const;
    double quarterAtTime (double seconds) const;

    // The command table, filled once: every command's id, label, key and what
    // it does here (each group binds its own; MainComponentCommands.cpp calls
    // them and binds what is the window's). The command dock
    // (app/commands) owns the table, the keyboard map with its dialect, the
    // global keys and the menu bar's model; keys, palette, menus, controllers
    // and the global keys all run its commands.
    veskdaw::CommandDock& getCommandDock() noexcept { return commandDock; }
    // The arrangement: lanes, lane heights and the lane stack's wheels.
    ArrangementView& getArrangement() noexcept { return arrangement; }
    const veskdaw::CommandTable& getCommands() const noexcept { return commands; }
    // Runs a command; when it cannot run, its reason goes on the status line.
    bool runCommand (const juce::String& id, const juce::var& arg = {}) { return commandDock.run (id, arg); }
    // Zooms the timeline one step about the middle of what shows.
    void zoomTimelineOrRoll (int direction);
    void setDialect (const juce::String& name) { commandDock.setDialect (name); }
    bool keyPressed (const juce::KeyPress&) override;

    // The live view (MainComponentLive.cpp): the live dock owns the clip grid
    // and the scene pads; the MIDI dock's pads launch its scenes.
    veskdaw::LiveDock& getLiveDock() noexcept { return liveDock; }
    // The grid's producer point into an ask's context.
    void addLiveContext (veskdaw::AskContext& ctx) const { liveDock.addContext (ctx); }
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

    // The snapshot mode's host, the window's side of the diagnostic runs
    // (diagnostics/WindowChecks, made in MainComponentSelfTest.cpp); the
    // named views, runs and rigs forward there.
    veskdaw::WindowChecks& windowChecks();
    void snapSetView (const juce::String& view) { windowChecks().snapSetView (view); }
    void snapPushErrors() { windowChecks().snapPushErrors(); }
    void snapshotFaces (const juce::File& folder) { windowChecks().snapshotFaces (folder); }
    void keyboardSelfTest (const juce::File& folder) { windowChecks().keyboardSelfTest (folder); }
    void handsSelfTest (const juce::File& fixtures) { windowChecks().handsSelfTest (fixtures); }
    void rigPlayBench (bool play, const juce::String& state) { windowChecks().rigPlayBench (play, state); }
    void rigChronicle (const juce::String& name) { windowChecks().rigChronicle (name); }
    void ghostE2EStage (int stage) { windowChecks().ghostE2EStage (stage); }
    void rigBlindStage (int stage) { windowChecks().rigBlindStage (stage); }
    int rigVoicePump (int counter) { return windowChecks().rigVoicePump (counter); }
    juce::String rigVoiceDump() { return windowChecks().rigVoiceDump(); }
    void rigJamStrip() { windowChecks().rigJamStrip(); }
    juce::String rigJamStripDump() { return windowChecks().rigJamStripDump(); }
    void rigJamLiveBegin() { windowChecks().rigJamLiveBegin(); }
    juce::String rigJamState() { return windowChecks().rigJamState(); }
    void rigJamLivePump() { windowChecks().rigJamLivePump(); }
    void rigRecAudioArm() { windowChecks().rigRecAudioArm(); }
    void rigRecAudioStop() { windowChecks().rigRecAudioStop(); }
    void rigPunchPlay() { windowChecks().rigPunchPlay(); }
    veskdaw::SidecarSupervisor& getSidecar() noexcept { return *sidecar; }

    // The library group (MainComponentLibrary.cpp): loops/LibraryGroup owns
    // the library dock (the Files and Sounds rails, the song box and its
    // picker, the preset and preview jobs with the preview player), the loop
    // lab (the loop session: cards, auditions of a loop song in place of the
    // song, placements, the crate; the dock of its buttons, chips and cards),
    // the drop dock (the veil, the routes of files dropped from the desktop
    // and their conversions, the canvas's drops and the files a drag out of
    // the window offers) and the connector dock.
    veskdaw::LibraryDock& getLibrary() noexcept { return libraryGroup->library; }
    // Plays a file once through the preview player; false when it cannot.
    bool playPreview (const juce::File& f) { return libraryGroup != nullptr && getLibrary().playPreview (f); }
    // A rail item or a preset dropped on a track's lane.
    void railDropOnTrack (int track, const juce::String& shelf, const juce::String& id, double beat = 0.0)
    {
        getLibrary().dropOnTrack (track, shelf, id, beat);
    }
    bool filesRailOn() const { return libraryGroup != nullptr && libraryGroup->library.panels.filesOn(); }
    bool soundsRailOn() const { return libraryGroup != nullptr && libraryGroup->library.panels.soundsOn(); }
    bool songPickerOpen() const { return libraryGroup != nullptr && libraryGroup->library.panels.picker() != nullptr; }
    void addBrowserContext (veskdaw::AskContext&) const;
    void addBrowserChip (juce::StringArray& chips) const;

    veskdaw::LoopLab& getLoopLab() noexcept { return libraryGroup->lab; }
    void showCrate() { getLoopLab().showCrate(); }
    // The "Lab" toggle: prompts ask for loop variations while it is on.
    bool loopLabOn() const { return libraryGroup != nullptr && libraryGroup->lab.labOn(); }

    veskdaw::DropDock& getDrops() noexcept { return libraryGroup->drops; }
    bool isInterestedInFileDrag (const juce::StringArray& files) override { return ! files.isEmpty(); }
    void fileDragEnter (const juce::StringArray& files, int x, int y) override { getDrops().enter (files, { x, y }); }
    void fileDragMove (const juce::StringArray& files, int x, int y) override
    {
        getDrops().thresholdHover (files, { x, y });
    }
    void fileDragExit (const juce::StringArray&) override { getDrops().leave(); }
    void filesDropped (const juce::StringArray& files, int x, int y) override { getDrops().drop (files, { x, y }); }
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& d,
                                               juce::StringArray& files, bool& canMoveFiles) override
    {
        return getDrops().dragOut (d.description.toString(), files, canMoveFiles);
    }
    // The empty arrangement area ("the canvas") as a target of the rails'
    // drags: a sound becomes a new track, a preset a new track with it.
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& d) override
    {
        return ! isRollShown() && currentView() == 0 && veskdaw::DropDock::takesItem (d.description.toString());
    }
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& d) override
    {
        getDrops().dropItem (d.description.toString(), d.localPosition);
    }

    // The menus' state: the command dock's model reads it (MainComponentMenus.cpp
    // fills in the window's part).
    veskdaw::MenuState menuState() const { return commandDock.menuState(); }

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
    veskdaw::PluginScanJob& getPluginScan() noexcept { return pluginScan; }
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

    // Arrangement edits (MainComponentEdits.cpp): every hand edit of the song
    // runs through the one edit runner; the lane edit dock turns the lanes'
    // gestures, menus and keys into song-session edits.
    veskdaw::LaneSelection& getLaneSelection() noexcept { return laneSel; }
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
        libraryGroup->addTrack (railSection, itemId, beat);
    }
    void sectionCommand (const juce::String& command, int index) { songSession.sectionCommand (command, index); }
    // Text that is no number keeps the current value.
    static double parseNumeric (juce::String text, double current) { return veskdaw::parseNumeric (text, current).value_or (current); }
    void handReceipt (const juce::String& tool, const juce::StringArray& tracks, const juce::String& summary)
    {
        songSession.handReceipt (tool, tracks, summary);
    }
    // The lane snap grid in beats (0: off) from the "Grid snap" choice 1..6.
    double laneSnapBeats() const { return ::laneSnapBeats (gridChoice); }

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    //==========================================================================
    // Voice mode and the time machine, wired by the producer road: the voice
    // dock (the microphone and the word ledger) and the time machine dock.
    veskdaw::VoiceDock& getVoiceDock() noexcept { return voice; }
    veskdaw::TimeMachineDock& getTimeMachine() noexcept { return timeMachine; }
    juce::String getPromptText() const { return promptBox.getText(); }
    void setHistoryOpen (bool on) { timeMachine.setOpen (on); }
    // A lane's history button: the pane open on the versions that touched it.
    void openHistoryForLane (const juce::String& lane) { timeMachine.openForLane (lane); }
    // The listening strip (the hear dock): the current song's master or mix
    // when one lies beside it, else a fresh render (none in the snapshot
    // mode); a click on it moves the transport.
    void hearStripShowSong() { hearDock.showSong(); }
    veskdaw::HearDock& getHearDock() noexcept { return hearDock; }
    veskdaw::HearStrip& getHearStrip() noexcept { return hearStrip; }
    juce::Button& getRecButton() noexcept { return recBtn; }

private:
    void setStatus (const juce::String& text) { statusLine.set (text); }
    // A view's message does not outlive the view: a change of view empties the line.
    void statusFollowsView();
    void wireStore();
    void firstChatLines();
    void setUpAudio();
    void loadStartingSong();
    void wireTransport();
    void wireProducer();
    TakeView takeView() const { return review != nullptr ? takeViewOf (review->take()) : TakeView(); }
    void wireLive();
    // The roll dock's hooks (its place in the window is resized's).
    void wireRoll();
    // Plug-in faces: the panel group (app/faces/FaceDock) owns the windows;
    // what it needs of the window and the lane's "Face: " items are in
    // MainComponentFaces.cpp.
    void wireLaneFace (TrackLane&, const LaneSpec&);
    // The agent-mode stage behind the panels (faces/StageDock): placed,
    // dressed and fed the song's facts by every layout; faded here, settled
    // and fed on every UI tick.
    void tickStageVeil (bool fadeStep);
public:
    // A face window for plugin n of song track `track` (-1 the instrument,
    // n >= 0 the n-th insert); "no plugin there to open" when there is none.
    void openFace (int track, int n) { faceDock.open (track, n); }
    // Every face window destroyed (before the plugins they show can go); the
    // shown ones open again where they were once the new Edit stands.
    void closeFaceWindows() { faceDock.closeAll(); }
    int faceWindowCount() const noexcept { return faceDock.shelf.size(); }
    faces::FaceWindow* faceWindowAt (int i) const { return faceDock.shelf.window (i); }

    // The analysis jobs (live/SongAnalysis, wired in MainComponentAnalysis.cpp):
    // the master check and auto-master behind the effect rack's actions, the
    // ruler's energy curve and chord vote, started on every song load.
    veskdaw::SongAnalysis& getAnalysis() noexcept { return *analysis; }
    void runMasterCheck() { analysis->masterJobs().runMasterCheck(); }
    void runAutoMaster() { analysis->masterJobs().runAutoMaster(); }
    // The verdict and busy flags the rack shows; onMasterJobsChanged (set by
    // the rack's wiring) is called whenever they change.
    const veskdaw::MasterJobs& getMasterJobs() const noexcept { return analysis->masterJobs(); }
    std::function<void()> onMasterJobsChanged;
    veskdaw::mix::MixerPanel& getMixer() noexcept { return mixerView; }
    // The views' tabs under the top bar.
    const ViewSwitch& getViewSwitch() const noexcept { return viewSwitch; }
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
    // The song session's one change signal: the panels take the new state.
    void songChanged (int changes);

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
    // The command dock and the hub's handles on its table, keyboard map and
    // global keys (undo, redo and save from anywhere, ahead of the text editors).
    struct CommandWindow;
    veskdaw::WindowAdapter<veskdaw::CommandDock::Window> commandWindow { makeCommandWindow() };
    decltype (commandWindow) makeCommandWindow();
    veskdaw::CommandDock commandDock { commandWindow, commandKeys() };
    veskdaw::CommandState commandKeys();
    void bindCommands (veskdaw::CommandTable&);
    void fillMenuState (veskdaw::MenuState&) const;
    veskdaw::CommandTable& commands { commandDock.table };
    Keymap& keymap { commandDock.keymap };
    juce::KeyListener& globalKeys { commandDock.globalKeys() };
    VeskLookAndFeel lookAndFeel;

    // Engine and document. The song session owns the engine updater (and the
    // live Edit), the song store, the edit runner and the take review; it goes
    // before the engine. The names below are the hub's handles on its parts.
    std::unique_ptr<engine::Engine> engine;
    // Where its status and narration lines go (windows/SessionWindow.cpp).
    struct SessionWindow;
    veskdaw::WindowAdapter<veskdaw::SongSession::Lines> sessionWindow { makeSessionWindow() };
    decltype (sessionWindow) makeSessionWindow();
    veskdaw::SongSession songSession { sessionWindow };
    std::unique_ptr<veskdaw::EngineUpdater>& updater { songSession.updater };
    veskdaw::SongStore& store { songSession.store };
    veskdaw::EditRunner& editRunner { songSession.edits };
    std::unique_ptr<veskdaw::TakeReview>& review { songSession.review };
    // The open face windows; declared after the song session so that they go
    // before the Edit whose plugins they show.
    struct FaceWindow;
    veskdaw::WindowAdapter<faces::FaceDock::Window> faceWindow { makeFaceWindow() };
    decltype (faceWindow) makeFaceWindow();
    faces::FaceDock faceDock { songSession, faceWindow };
    faces::StageDock stageDock { songSession };
    faces::StageVeil& stageVeil { stageDock.veil };

    // The producer's process; what it tells the window comes through sidecarWindow.
    struct SidecarWindow;
    veskdaw::WindowAdapter<veskdaw::SidecarSupervisor::Window> sidecarWindow { makeSidecarWindow() };
    decltype (sidecarWindow) makeSidecarWindow();
    std::unique_ptr<veskdaw::SidecarSupervisor> sidecar;

    // The producer road: the producer session owns the request writer, the
    // event reader and the run state.
    veskdaw::ProducerSession producerSession { songSession, {} };
    std::unique_ptr<veskdaw::RequestWriter>& requestWriter { producerSession.requestWriter };
    veskdaw::RunState& runState { producerSession.runState };
    const juce::File &ipcDir { producerSession.exchange }, &receiptsFile { producerSession.receiptsFile };

    // Panels and controls.
    // The top bar (app/topbar/TopBar) owns the transport dock and the top
    // bar dock and places their widgets. The transport dock owns its
    // buttons, display, tempo label, loop region and metronome settings; the
    // names below are the hub's handles on them. The docks take the song
    // session; what they and the Rec button's dock need of the window comes
    // through topBarWindow (windows/TopBarWindow.cpp).
    struct TopBarWindow;
    veskdaw::WindowAdapter<veskdaw::TransportDock::Window, veskdaw::TopBarDock::Window, veskdaw::RecordDock::Window>
        topBarWindow { makeTopBarWindow() };
    decltype (topBarWindow) makeTopBarWindow();
    veskdaw::TopBar topBarGroup { songSession, topBarWindow, topBarWindow };
    veskdaw::TransportDock& transportDock { topBarGroup.transport };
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
    veskdaw::RecordDock recording { songSession, transportDock, topBarWindow };
    IconButton& recBtn { recording.recBtn };
    veskdaw::TakeRecorder& recorder { recording.recorder };
    void wireRecord();
    veskdaw::HearDock hearDock { songSession };
    veskdaw::HearStrip& hearStrip { hearDock.strip };
    struct MenusWindow;
    veskdaw::WindowAdapter<veskdaw::TrackMenus::Window> menusWindow { makeMenusWindow() };
    decltype (menusWindow) makeMenusWindow();
    veskdaw::TrackMenus trackMenus { menusWindow, commands };
    juce::TextButton& addTrackBtn { trackMenus.addTrackBtn };
    // The song's file and history commands and the view commands (app/commands).
    struct SongWindow;
    veskdaw::WindowAdapter<veskdaw::SongCommands::Window> songWindow { makeSongWindow() };
    decltype (songWindow) makeSongWindow();
    veskdaw::SongCommands songCommands { store, songWindow };
    struct ViewWindow;
    veskdaw::WindowAdapter<veskdaw::ViewCommands::Window> viewWindow { makeViewWindow() };
    decltype (viewWindow) makeViewWindow();
    veskdaw::ViewCommands viewCommands { store, viewWindow };
    // The producer's commands (app/conversation).
    struct AgentWindow;
    veskdaw::WindowAdapter<veskdaw::AgentCommands::Window> agentWindow { makeAgentWindow() };
    decltype (agentWindow) makeAgentWindow();
    veskdaw::AgentCommands agentCommands { producerSession, songSession, agentWindow };
    // The status line (with the quiet logger); statusText its text.
    veskdaw::StatusLine statusLine;
    const juce::String& statusText { statusLine.text() };
    veskdaw::MainView mainView;
    veskdaw::ChatPanel chat;
    veskdaw::PlaceholderPanel lanesView { "Arrangement" };
    // What the mixer needs of the window (windows/MixWindow.cpp).
    struct MixWindow;
    veskdaw::WindowAdapter<veskdaw::mix::MixerDock::Window> mixWindow { makeMixWindow() };
    decltype (mixWindow) makeMixWindow();
    veskdaw::mix::MixerDock mixDock { songSession, mixWindow };
    veskdaw::mix::MixerPanel& mixerView { mixDock.panel };
    // Score view: the page's panel group. It takes the song session; what it
    // needs of the window comes through scoreWindow (windows/ScoreWindow.cpp).
    struct ScoreWindow;
    veskdaw::WindowAdapter<veskdaw::ScoreDock::Window> scoreWindow { makeScoreWindow() };
    decltype (scoreWindow) makeScoreWindow();
    veskdaw::ScoreDock scoreDock { songSession, scoreWindow };
    // Live view: the dock and the hub's handles on its grid and pads. The
    // dock takes the song session; what it needs of the window comes through
    // liveWindow (windows/LiveWindow.cpp).
    struct LiveWindow;
    veskdaw::WindowAdapter<veskdaw::LiveDock::Window> liveWindow { makeLiveWindow() };
    decltype (liveWindow) makeLiveWindow();
    veskdaw::LiveDock liveDock { songSession, liveWindow };
    LiveGrid& liveGrid { liveDock.grid };
    veskdaw::PadGrid& padGrid { liveDock.pads };
    // The producer road owns the prompt box, Send, the deck, the rails, the
    // pickers and the dock; the names below are the hub's handles on them.
    // What it, the conversation's group, voice mode, the time machine and
    // the take's note cards need of the window comes through roadWindow
    // (windows/RoadWindow.cpp).
    struct RoadWindow;
    veskdaw::WindowAdapter<veskdaw::ProducerRoad::Window, veskdaw::ConversationDock::Window, veskdaw::VoiceDock::Window,
                           veskdaw::TimeMachineDock::Window, veskdaw::TakeCards::Window>
        roadWindow { makeRoadWindow() };
    decltype (roadWindow) makeRoadWindow();
    veskdaw::ProducerRoad road { songSession, producerSession,
                                 { chat, errorStack, conversationDock, voice, timeMachine, takeCards, palette }, roadWindow };
    veskdaw::PromptBox& promptBox { road.promptBox };
    PromptPalette palette { keymap };
    juce::TextButton& sendBtn { road.sendBtn };
    // The deck owns its badge, buttons and items bar; the hub reads them for
    // the layout and the probes through these names.
    veskdaw::ProposalDeck& deck { road.deck };
    veskdaw::SurgicalBadge& badge { deck.getBadge() };
    veskdaw::PropItemsBar& propItems { deck.getItemsBar() };
    veskdaw::ErrorStack errorStack;

    // The producer's rails with their cords, and its pickers. The names
    // below are the other wiring files' handles on their widgets.
    veskdaw::ProducerRails& rails { road.rails };
    veskdaw::ActionRail &railLeft { rails.left }, &railRight { rails.right };
    veskdaw::PatchField& patchField { rails.field };
    veskdaw::PickerDock& pickers { road.pickers };
    juce::ComboBox &modelBox { pickers.modelBox }, &genreBox { pickers.genreBox };
    std::unique_ptr<veskdaw::GenrePicker>& genrePick { pickers.genrePick };
    bool agentMode = false;

    // The arrangement owns the lanes, the ruler, the scroll bars, the group
    // bars, the ghost glass and the timeline's view; the names below are the
    // hub's handles on them. The view and the lane edit dock take the song
    // session; what they need of the window comes through arrangeWindow
    // (windows/ArrangeWindow.cpp).
    struct ArrangeWindow;
    veskdaw::WindowAdapter<ArrangementView::Window, LaneEditDock::Window> arrangeWindow { makeArrangeWindow() };
    decltype (arrangeWindow) makeArrangeWindow();
    ArrangementView arrangement { *this, songSession, arrangeWindow };
    void wireArrangement();
    Ruler& ruler { arrangement.ruler };
    std::vector<std::unique_ptr<TrackLane>>& lanes { arrangement.lanes };
    juce::ScrollBar &hScroll { arrangement.hScroll }, &vScroll { arrangement.vScroll };
    std::vector<LaneGroup>& groups { arrangement.groups };
    std::vector<std::unique_ptr<GroupBar>>& groupBars { arrangement.groupBars };
    float& rowScale { arrangement.rowScale };
    GhostGlass& ghostGlass { arrangement.ghostGlass };
    double &viewStart { arrangement.viewStart }, &pxPerBeat { arrangement.pxPerBeat };
    // The analysis jobs and their tool processes: after the ruler they fill,
    // so they (and their children) go first; what they tell the window comes
    // through analysisWindow (windows/AnalysisWindow.cpp), which outlives them.
    struct AnalysisWindow;
    veskdaw::WindowAdapter<veskdaw::ToolWindow> analysisWindow { makeAnalysisWindow() };
    decltype (analysisWindow) makeAnalysisWindow();
    std::unique_ptr<veskdaw::SongAnalysis> analysis;
    // The diagnostic host's side of the window (MainComponentSelfTest.cpp),
    // made on first use; what only the window runs comes through
    // checksWindow (windows/ChecksWindow.h).
    struct ChecksWindow;
    veskdaw::WindowAdapter<veskdaw::WindowChecks::Window> checksWindow { makeChecksWindow() };
    decltype (checksWindow) makeChecksWindow();
    std::unique_ptr<veskdaw::WindowChecks> checks;
    // The take's note cards in the chat.
    veskdaw::TakeCards takeCards { songSession, roadWindow };
    // The inline ask and the selection last followed.
    veskdaw::InlineAsk inlineAsk;
    veskdaw::TrackPickWatch pickWatch;
    // Conversations and trays.
    veskdaw::ConversationDock conversationDock { songSession, producerSession, chat, promptBox, roadWindow };
    juce::StringArray automaticContextChips() const;
    // A lane group's mute or solo, through the song session's mix path.
    void setGroupFlag (int first, int count, bool on, bool solo);
    // The piano roll's dock (the roll, its back button and the take copy it
    // shows): after the song store, so it goes before the songs it points at.
    // What the roll needs of the window (windows/RollWindow.cpp).
    struct RollWindow;
    veskdaw::WindowAdapter<RollDock::Window> rollWindow { makeRollWindow() };
    decltype (rollWindow) makeRollWindow();
    RollDock rollDock { *this, songSession, rollWindow };
    PianoRollEditor& roll { rollDock.roll };
    ViewSwitch viewSwitch;
    juce::MenuBarComponent menuBar;
    veskdaw::context::Opener opener;
    veskdaw::ShellLayout::Result layout;

    // Arrangement edits: the session's hooks and the lane edit dock's.
    void wireEditRunner();

    // The strip meters on the live Edit's level meters (the lanes' too;
    // MainComponentMix.cpp).
    void attachMeters();
    void detachMeters();
    veskdaw::mix::MixMeters& mixMeters { mixDock.meters };
    // The rack's panel group and what it needs of the window
    // (windows/RackWindow.cpp).
    struct RackWindow;
    veskdaw::WindowAdapter<veskdaw::rack::RackDock::Window> rackWindow { makeRackWindow() };
    decltype (rackWindow) makeRackWindow();
    veskdaw::rack::RackDock rack { songSession, rackWindow };
    veskdaw::rack::FxRackPanel& rackPanel { rack.panel };
    void wireRack();
    veskdaw::LaneSelection& laneSel { songSession.selection };
    veskdaw::BlockClipboard& blockClip { songSession.clipboard };
    // The lanes' edit gestures, ending in song-session edits.
    veskdaw::SessionLaneEdits sessionLaneEdits { songSession };
    LaneEditDock laneEdits { *this, arrangement, songSession, sessionLaneEdits, arrangeWindow };
    // Voice mode and the time machine: last, so they go first at teardown
    // (the recorder and the speech server with them).
    veskdaw::TimeMachineDock timeMachine { songSession, veskdaw::veskdawRoot(), roadWindow };
    veskdaw::HistoryPanel& historyPanel { timeMachine.panel };
    veskdaw::VoiceDock voice { songSession, promptBox, roadWindow };
    veskdaw::VoiceMicButton& micBtn { voice.micBtn };
    // MIDI input and controllers (MainComponentMidi.cpp): the dock's hands go
    // before the engine whose ports they hold (members are destroyed in reverse).
    struct MidiWindow;
    veskdaw::WindowAdapter<veskdaw::MidiDock::Window> midiWindow { makeMidiWindow() };
    decltype (midiWindow) makeMidiWindow();
    veskdaw::MidiDock midiDock { midiWindow };
    veskdaw::MidiDock::PartHooks& midiParts { midiDock.parts };

    // The engine room (shown on the agent stage) and the song navigator with
    // its statistics label: one panel group (app/engineroom/EngineRoomDock)
    // whose window is roomWindow (windows/RoomWindow.cpp).
    struct RoomWindow;
    veskdaw::WindowAdapter<veskdaw::EngineRoomDock::Window> roomWindow { makeRoomWindow() };
    decltype (roomWindow) makeRoomWindow();
    veskdaw::EngineRoomDock engineRoom { songSession, roomWindow };
    void layoutEngineRoom();
    void prepareEngineRoom (const veskdaw::ShellLayout::Result&);
public:
    // Builds the navigator's model from the shown song and the view, handed
    // over only when it differs; the statistics label beside it.
    void navRefresh() { engineRoom.refreshNavigator(); }
    void refreshNavStats() { engineRoom.refreshStats(); }
    veskdaw::EngineRoomDock& getEngineRoom() noexcept { return engineRoom; }
private:

    // What the drops need of the window (windows/LibraryWindows.cpp).
    struct DropWindow;
    veskdaw::WindowAdapter<veskdaw::DropDock::Window> dropWindow { makeDropWindow() };
    decltype (dropWindow) makeDropWindow();
    // What the library group needs of the window (windows/LibraryWindows.cpp).
    struct LibraryWindow;
    veskdaw::WindowAdapter<veskdaw::LibraryGroup::Window> libraryWindow { makeLibraryWindow() };
    decltype (libraryWindow) makeLibraryWindow();
    // The library group; dropped before the engine.
    std::unique_ptr<veskdaw::LibraryGroup> libraryGroup;
    void wireLibrary();
    // The common stop's part: a loop audition gives the song's Edit back.
    void loopsAfterStop()
    {
        if (libraryGroup != nullptr)
            libraryGroup->lab.afterStop();
    }
    // The connectors' jobs: the import's progress and the ends of the jobs.
    void tickConnect();
    bool isExportRunning() const { return libraryGroup != nullptr && libraryGroup->connect.exportRunning(); }
    bool isConnectorRunning() const { return libraryGroup != nullptr && libraryGroup->connect.connectorRunning(); }
    void connectorPick (const juce::String& id) { libraryGroup->connect.pick (id); }
public:
    void exportVia (const juce::String& tool, const juce::String& extension, const juce::String& mode)
    {
        libraryGroup->connect.exportVia (tool, extension, mode);
    }
    void exportMidiFile() { connectorPick ("out_midi"); }
    void startExport() { libraryGroup->connect.startExport(); }
private:

    // Jam mode (MainComponentJam.cpp): the jam dock owns the band's controls,
    // strip, session, phrase player and processes; dropped before the engine
    // whose device the player uses. What it asks the window comes through jamWindow.
    struct JamWindow;
    veskdaw::WindowAdapter<veskdaw::JamDock::Window> jamWindow { makeJamWindow() };
    decltype (jamWindow) makeJamWindow();
    std::unique_ptr<veskdaw::JamDock> jamDock;
    void wireJam();
public:
    veskdaw::JamDock& getJamDock() noexcept { return *jamDock; }
    void toggleJam() { jamDock->toggle(); }
    bool isJamRunning() const { return jamDock->getSession().isRunning(); }
    // The tune lab (MainComponentTune.cpp): the tune dock owns the panel
    // docked under the lanes, the pass over a track's audio clip and the live
    // retune switch; what it asks the window comes through tuneWindow.
    struct TuneWindow;
    veskdaw::WindowAdapter<veskdaw::tune::TuneDock::Window> tuneWindow { makeTuneWindow() };
    decltype (tuneWindow) makeTuneWindow();
    std::unique_ptr<veskdaw::tune::TuneDock> tuneDock;
    void wireTune();
public:
    veskdaw::tune::TuneDock& getTuneDock() noexcept { return *tuneDock; }
    void openTuneLab() { tuneDock->open(); }
    bool isTuneLabShown() const noexcept { return tuneDock != nullptr && tuneDock->isShown(); }
private:
    // The top bar (MainComponentTopBar.cpp): the top bar dock's host (the
    // swing slider, the row-density buttons, the Agent toggle, the grid box,
    // "+ NEW" and the save chip); the logo glow, the "OUT" meter, the
    // analysis chip and the stage veil's fade.
public:
    veskdaw::TopBarDock& getTopBar() noexcept { return topBar; }
    veskdaw::TopBar& getTopBarGroup() noexcept { return topBarGroup; }
    float getVeilLevel() const noexcept { return veilLevel; }
    const veskdaw::MasterMeterFeed& getMasterMeter() const noexcept { return masterFeed; }
    // Agent mode switches the veil at once instead of fading it (the snapshot mode's pictures).
    void setInstantVeil (bool instant) noexcept { instantVeil = instant; }
    // The sync check waits while this holds (see veskdaw::syncCheckBusy).
    bool syncBusy() const;
private:
    // The top bar dock owns its controls and the grid choice; the names below
    // are the hub's handles on them.
    veskdaw::TopBarDock& topBar { topBarGroup.controls };
    juce::Slider& swingSlider { topBar.swingSlider };
    juce::TextButton& agentBtn { topBar.agentBtn };
    int &gridChoice { topBar.gridChoice }, &lastGridChoice { topBar.lastGridChoice };
    float glowPhase = 0.0f, veilLevel = 0.0f;
    bool instantVeil = false;
    veskdaw::MasterMeterFeed masterFeed;
    std::function<void (float&, float&)> masterReader;
    std::unique_ptr<veskdaw::EarsPoll> earsPoll;
    void wireTopBar();
    void tickTopBar (const veskdaw::UiTickDuties&);
    void stepRowDensity (int step);
    // A new song made current by "file.new" (its first take, when asked for).
    void newSongMade();
    void startupSwitches();
    veskdaw::AskDock& askDock { road.askDock };

    // The plug-in rescan's child job; what it needs of the window comes
    // through pluginScanWindow (windows/CommandWindows.cpp).
    struct PluginScanWindow;
    veskdaw::WindowAdapter<veskdaw::PluginScanJob::Window> pluginScanWindow { makePluginScanWindow() };
    decltype (pluginScanWindow) makePluginScanWindow();
    veskdaw::PluginScanJob pluginScan { pluginScanWindow };

    // The hidden views' caches made in idle time after start and after each
    // change of the song (veskdaw::IdlePrep; the steps in
    // MainComponentPrepare.cpp, from the layout input last used).
    struct PrepWindow final : veskdaw::IdlePrep::Host
    {
        explicit PrepWindow (MainComponent& w) : hub (w) {}
        bool busy() override { return hub.hubMoving(); }
        void after (int ms, std::function<void()> fn) override { hub.later (ms, std::move (fn)); }
        MainComponent& hub;
    } prepWindow { *this };
    veskdaw::IdlePrep idlePrep { prepWindow };
    veskdaw::ShellLayout::Input layoutIn;
    void wirePrepare();

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
