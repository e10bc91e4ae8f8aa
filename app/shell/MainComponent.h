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
// (MainComponent.cpp), the UI tick (MainComponentTick.cpp), layout and
// painting (MainComponentLayout.cpp), narration and conversation wiring
// (MainComponentChat.cpp), the transport (MainComponentTransport.cpp), the
// diagnostic host (MainComponentSnapshot.cpp), the menu bar and popup menus
// (MainComponentMenus.cpp), MIDI input and controllers (MainComponentMidi.cpp).
// Panel groups own their widgets and the hub fills their hosts: the
// producer's rails and pickers (veskdaw::ProducerRails, veskdaw::PickerDock:
// MainComponentRail.cpp), its dock (veskdaw::AskDock: MainComponentDock.cpp),
// the conversation column (veskdaw::ConversationDock:
// MainComponentConversation.cpp), the take's note cards (veskdaw::TakeCards:
// MainComponentCards.cpp) and the prompt's palette (PromptPalette).

#include "shell/PlaceholderPanel.h"

#include <mix/MixerPanel.h>
#include <rack/FxRackPanel.h>

#include "song/PipeDrain.h"
#include "shell/ShellLayout.h"
#include "shell/UiTickPlan.h"
#include "shell/SaveChip.h"

#include <map>
#include <set>
#include <arrange/ArrangementView.h>
#include <arrange/BlockEdits.h>
#include <arrange/EditRunner.h>
#include <live/TakeRecorder.h>
#include "shell/HearStrip.h"
#include <arrange/LaneBinding.h>
#include <arrange/LaneSelection.h>
#include <arrange/TrackEdits.h>
#include <arrange/LaneModel.h>
#include <arrange/LiveGrid.h>
#include <arrange/ScenePads.h>
#include <arrange/Ruler.h>
#include <arrange/TimelineMap.h>
#include <arrange/TrackLane.h>
#include <conversation/ConversationDock.h>
#include <pianoroll/TakeCards.h>
#include <arrange/GhostGlass.h>
#include <arrange/LaneGroups.h>
#include <pianoroll/PianoRollEditor.h>
#include <commands/CommandTable.h>
#include <commands/FrameTick.h>
#include <score/page/ScorePage.h>
#include <commands/IconButton.h>
#include <commands/Keymap.h>
#include <commands/MenuModel.h>
#include <commands/MidiInputHands.h>
#include <commands/PointerPoll.h>
#include <commands/PopupMenus.h>
#include <commands/RClickButton.h>
#include <commands/PromptPalette.h>
#include <commands/TransportLCD.h>
#include <commands/TransportText.h>
#include <commands/VeskLookAndFeel.h>
#include <commands/ViewSwitch.h>
#include <conversation/ChatPanel.h>
#include <engine/bridge/TransportBridges.h>
#include <engine/live/LinkSession.h>
#include <diagnostics/GhostCensus.h>
#include <diagnostics/GhostRun.h>
#include <diagnostics/HandsRollChecks.h>
#include <diagnostics/HandsSelfTest.h>
#include <diagnostics/KeyboardSelfTest.h>
#include <diagnostics/SnapshotHost.h>
#include <faces/FaceShelf.h>
#include <faces/StageVeil.h>
#include <diagnostics/SnapshotVoiceRig.h>
#include <conversation/ErrorStack.h>
#include <conversation/PromptBox.h>
#include <conversation/SongHistory.h>
#include <conversation/TimeMachinePanel.h>
#include <conversation/VoiceMicButton.h>
#include <conversation/WordLedger.h>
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
#include <live/MasterJobs.h>
#include <live/RulerJobs.h>
#include <song/Subprocess.h>
#include <browser/DropVeil.h>
#include <browser/FileDrops.h>
#include <song/SongStore.h>
#include <session/ProducerSession.h>
#include <session/SongSession.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace engine { class Engine; }
namespace veskdaw { struct AskContext; struct ChatRigHost; class CheckLog; class CardRoll; class FactoryPort; class Navigator; struct CordEnds; }

class MainComponent : public juce::Component,
                      public juce::DragAndDropContainer,
                      public juce::DragAndDropTarget,
                      public juce::FileDragAndDropTarget,
                      public veskdaw::SnapshotHost,
                      private veskdaw::HandsCheckHost,
                      private veskdaw::KeyboardCheckHost,
                      private veskdaw::GhostRunHost,
                      public juce::MenuBarModel,
                      private juce::FocusChangeListener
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
    static juce::String loadUiPrefString (const juce::String& key, const juce::String& fallback = {});
    static bool loadUiPrefBool (const juce::String& key, bool fallback);
    static double loadUiPrefDouble (const juce::String& key, double fallback);
    static void saveUiPrefString (const juce::String& key, const juce::String& value);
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
    veskdaw::CommandCheckHost& commandCheckHost() noexcept { return *this; }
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
    void applyViewport();
    void handleWheel (double anchorBeat, double delta, bool zoom);
    int getNumLanes() const noexcept { return (int) lanes.size(); }

    // What follows the selection (MainComponentSelection.cpp): the MIDI
    // input's track, the rails' selection cards, the block menu, the pads,
    // the ask's context and the inline ask (Cmd+Enter) about selected notes.
    void wireSelection();
    void followSelection();
    int selectedNoteCount() const;
    juce::Point<int> selectionAnchor() const;
    void showInlineAsk();
    void closeInlineAsk();
    bool isInlineAskOpen() const noexcept { return inlineAskOpen; }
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
    void syncGroupBars();
    void refoldGate();
    void refreshGhostGlass();
    void updateGhostBanner();
    const std::vector<LaneGroup>& getGroups() const noexcept { return groups; }
    GroupBar* getGroupBar (int i) const { return i >= 0 && i < (int) groupBars.size() ? groupBars[(size_t) i].get() : nullptr; }
    const GhostGlass& getGhostGlass() const noexcept { return ghostGlass; }
    float getRowScale() const noexcept { return rowScale; }
    TrackLane* getLane (int i) const { return i >= 0 && i < (int) lanes.size() ? lanes[(size_t) i].get() : nullptr; }

    // 0 arrange, 1 mix, 2 live, 3 score.
    void setView (int view);
    int currentView() const noexcept;
    // The score view (MainComponentScore.cpp).
    void showScore (bool show);
    void scoreGhostSync();
    veskdaw::ScorePage& getScorePage() noexcept { return scorePage; }
    void refreshTransportLabels();
    void refreshTitle();
    void refreshFocusRing();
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
    const juce::String& getStatusText() const noexcept { return statusText; }
    juce::String getBpmText() const { return bpmLabel.getText(); }
    const veskdaw::TakeFlow& getTakeFlow() const noexcept { return takeCards.flow; }
    const juce::File& getIpcDir() const noexcept { return ipcDir; }
    int getUiTickCount() const noexcept { return tickPlan.count(); }
    bool isFocusRingShown() const noexcept { return focusRingShown; }
    bool isHelpShown() const noexcept { return helpShown; }
    const veskdaw::ShellLayout::Result& getLayout() const noexcept { return layout; }
    juce::Rectangle<int> getFocusRingBounds() const noexcept { return focusRingBounds; }
    // Shows the focus ring on a component as a keyboard focus change would.
    void showFocusRingOn (juce::Component&);

    // Transport: play (bringing a stale Edit up to date first) or stop.
    void togglePlay();
    void stopPlayback();
    bool isPlaying() const;
    // The metronome settings into the live Edit.
    void applyClick();
    // The loop switch and region into the live Edit's transport.
    void applyLoop();
    void undo();
    void redo();
    // Ableton Link session sync on or off.
    void setLinkOn (bool);
    bool isLinkOn() const noexcept { return linkOn; }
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
    // Lane heights and the lane stack's wheels (the arrangement's, forwarded):
    // a lane's own height by its edge (double-click forgets it), kept in the
    // user's lane_heights.json; the row-scale wheel over the headers, the
    // plain wheel scrolls the stack; revealLane brings one lane into view.
    void wireLaneHeights (TrackLane&);
    void setLaneHeight (const TrackLane*, int px);
    void saveLaneHeights();
    void scrollLaneStack (double delta);
    void revealLane (int laneIndex);
    int storedLaneHeight (int laneIndex) const;
    const std::map<juce::String, int>& getLaneHeights() const noexcept { return laneHeights; }
    static juce::File laneHeightsFile();
    // The lanes' view commands (MainComponentViewCommands.cpp).
    void bindViewCommands();
    int commandTrack (const juce::var& arg) const;
    void foldAllFamilies (bool folded);
    int numFoldedFamilies() const;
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

    // The live view: the clip grid and the scene pads (MainComponentLive.cpp).
    LiveGrid& getLiveGrid() noexcept { return liveGrid; }
    veskdaw::PadGrid& getPadGrid() noexcept { return padGrid; }
    // A browser-rail item dropped on a grid cell.
    void gridDrop (int track, int scene, const juce::String& section, const juce::String& id);
    // The keyboard self-test's checks of the grid's edge scroll and the pad pages.
    // The grid's producer point into an ask's context.
    void addLiveContext (veskdaw::AskContext&) const;
    // The snapshot mode's live view: a cell drawn playing, demonstration follow actions.
    void snapLiveView();
    void snapMixView();
    void snapRackView (bool master);
    // VESKDAW_TEST_CAPTURE: lands four launches through the grid, prints the
    // song's length and asks the application to quit. False when not asked.
    bool runCaptureTestIfAsked();
    //==========================================================================
    // The piano roll, shown in place of the lanes for one track
    // (MainComponentRoll.cpp).
    void openRoll (int track, bool force);
    void openGhostRoll (int index);
    void showRoll (bool show);
    void closeRoll();
    const TrackDiff* rollGhostPtr() const;
    void refreshRollDrops();
    void refreshGhostRollCopy();
    bool isRollShown() const noexcept { return roll.isVisible(); }
    PianoRollEditor& getRoll() noexcept { return roll; }
    juce::TextButton& getRollBackButton() noexcept { return rollBackBtn; }

    // The diagnostic host.
    juce::Component& snapshotRoot() override { return *this; }
    void snapSetView (const juce::String& view) override;
    bool snapScorePdf (const juce::File& file) override { return scoreExportPdf (file); }
    void snapPushErrors() override;
    void snapFocusRing() override;
    void snapDropVeil() override;
    // One face picture and "[face] " line per VESKDAW_SNAP_FACES item (MainComponentFaces.cpp).
    void snapshotFaces (const juce::File& folder) override;
    // "roll": the roll on the first track with notes, a beat range of 4..12
    // and the playhead at 6; "rolltop" / "rollbot" scroll it.
    void snapRollView();
    void snapRollScroll (bool bottom);
    juce::Rectangle<int> snapViewRegion (const juce::String& view) override;
    // The agent view's demonstration take, streamed as a ghost when no take is there.
    void snapPlantTake();
    bool snapTakePlanted = false;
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

    // The browser (MainComponentBrowser.cpp): the Files and Sounds rails, the
    // preset and preview jobs with the preview player, the song picker.
    void populateBrowser();
    void applyPresetToTrack (int track, const juce::String& plugin, const juce::String& preset);
    void addPresetAsNewTrack (const juce::String& plugin, const juce::String& preset);
    void auditionPreset (const juce::String& plugin, const juce::String& preset);
    // Plays a file once through the preview player; false when it cannot.
    bool playPreview (const juce::File&);
    // A rail item or a preset dropped on a track's lane.
    // A crate loop lands at the start of the bar under the beat.
    void railDropOnTrack (int track, const juce::String& shelf, const juce::String& id, double beat = 0.0);

    // Loops (MainComponentLoops.cpp): the loop lab's cards, auditions of a
    // loop song in place of the song, its placements and the loop crate. The
    // logic is the loop session's; these forward and light the buttons.
    void auditionLoop (int index);
    void auditionCrateFile (const juce::File&);
    void placeLoopFromFile (const juce::File&);
    void loopToSlots (const juce::File&);
    // True when notes landed.
    bool placeLoopIntoTrack (int lane, const juce::File&, double beat);
    void buildLoopCards();
    void placeLoop();
    void dismissLoops();
    void keepInCrate (int index);
    void showCrate();
    juce::File crateDir() const;
    // The "Lab" toggle: prompts ask for loop variations while it is on.
    bool loopLabOn() const;
    void toggleLoopLab();
    // The loop cards as shown (texts, lit), and card k's button (null past the last).
    juce::StringArray loopCardTexts() const;
    juce::Button* loopCard (int k) const;
    bool loopAuditioning() const;

    // Files dropped from the desktop, their background conversion and landing,
    // and drags out of the window (MainComponentDrops.cpp).
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&, juce::StringArray& files,
                                               bool& canMoveFiles) override;
    void thresholdHover (int x, int y);
    void showDropVeil (const juce::StringArray& paths);
    void routeDroppedFile (const juce::File& file, int lane, double beat);
    // The empty arrangement area ("the canvas") as a target of the rails'
    // drags: a sound becomes a new track, a preset a new track with it.
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&) override;
    void beginDropTranscode (const juce::File& file, int lane, double beat);
    void pollDropJobs();
    bool hasDropJobs() const noexcept { return dropJobs != nullptr && ! dropJobs->empty(); }
    void landDroppedAudio (const juce::File& source, const juce::File& file, int lane, double beat);
    void landDroppedMidi (const juce::File& file, int lane, double beat);
    void landDroppedJson (const juce::File& file, int lane, double beat);
    void landDroppedDsp (const juce::File& file, int lane);
    // The connector hook: projects and scores go to the connector jobs.
    veskdaw::DropVeil& getDropVeil() noexcept { return dropVeil; }
    void openSongPicker();
    void closeSongPicker();
    bool filesRailOn() const;
    bool soundsRailOn() const;
    bool songPickerOpen() const;
    // The Files (files) or Sounds toggle flipped as a click would; onlyOn
    // leaves a toggle that is on as it is.
    void browserToggle (bool files, bool onlyOn);
    void addBrowserContext (veskdaw::AskContext&) const;
    void addBrowserChip (juce::StringArray& chips) const;
    // "sounds", "songpick"; any other view closes the picker.
    void snapBrowserView (const juce::String& view);

    // The default capture run's staging steps and probes (MainComponentSnapProbes.cpp).
    void snapZoom (double startBeat, double pixelsPerBeat) override;
    void snapShowHelp (bool shown) override;
    bool snapTrackColour (int track, const juce::String& colour) override;
    void snapRowDensity (float density) override;
    void snapScrollLanes (double fraction) override;
    juce::String snapOverflowCensus() override;
    juce::String snapF4History() override;
    juce::String snapLaneCensus() override;
    void snapAuditionOn() override;
    juce::String snapDeckLayout() override;
    void snapDeckEars (double peakDb, int clipCount, double lufs) override;
    juce::String snapManyDump() const override;
    void snapFoldAllGroups (bool folded) override;
    bool snapEditAutomation (int track, int autoLane, int point, double beat, double value) override;
    void snapAlive() override;
    void snapPromptText (const juce::String& text) override;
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
    // Popup menus (MainComponentMenus.cpp): the add-track menu, the new-track
    // well's menus, a track's sound menu and the lane block menu (both
    // embedded by the lane's context menu), the metronome options.
    void addTrackMenu();
    // Adds the track the add-track menu's maker makes (ids as in
    // veskdaw::AddTrackMenu); false for an id it does not hold.
    bool addTrackFromMenu (const veskdaw::AddTrackMenu&, int id);
    veskdaw::AddTrackMenu addTrackMenuData() const;
    juce::PopupMenu buildSoundMenu (int trackIndex);
    juce::PopupMenu buildBlockMenu();
    std::vector<veskdaw::MenuEntry> soundMenuEntries (int trackIndex) const;
    void clickOptionsMenu();
    std::vector<veskdaw::MenuEntry> clickOptionsEntries() const;
    void mouseDown (const juce::MouseEvent&) override;
    // A rail item as the track's sound: "INSTRUMENTS" (faust), "KITS"
    // (sample) or "VST3"; returns false (with a status line) when refused.
    bool assignSourceToTrack (int index, const juce::String& railSection, const juce::String& itemId);
    // The plug-in rescan as a child job; the known list is reloaded when it ends.
    bool rescanPlugins();
    void showAudioSettings();
    bool isPluginScanRunning() { return pluginScan.isRunning(); }
    // Installed by the lane selection and the block clipboard when they are
    // built: the block menu's counts (its items run the block commands).
    struct BlockMenuHooks
    {
        std::function<int()> selectedNotes, clipboardNotes;
    } blockHooks;
    // The "+ Track" button and the metronome button's right-click.
    void wirePopupMenus();
    // Every lane of a track gets its sound and block menus and its rename.
    void wireLaneMenus (TrackLane&, int trackIndex);
    // The lane selection's primary track (-1: none), installed by the lane
    // selection; the menus' track items and the MIDI input follow it.
    std::function<int()> primaryTrackHook;

    //==========================================================================
    // MIDI input, hardware controllers, MIDI learn, the scene pads and the
    // tempo-link rigs (MainComponentMidi.cpp).
    void startMidiHands();
    void stopMidiHands();
    // Every 60th tick: ports that came or went.
    void checkMidiHotplug();
    void applyHwAction (const juce::String& action, float value);
    void applyCcMessage (int number, float value);
    void rebuildCcMap();
    void applyPadNote (int note);
    void lightPads();
    void openPadOutput();
    // MIDI learn of a track's "volume" or "pan"; Escape cancels.
    void armMidiLearn (int track, const juce::String& param);
    bool cancelMidiLearn();
    int midiLearnTrack() const noexcept { return midiLearn.track(); }
    int numCcBindings() const noexcept { return (int) ccBindings.list.size(); }
    // Renames a song track; its MIDI bindings follow. Refused (status line,
    // nothing changed) for an empty name, "master" or a name taken.
    bool renameTrack (int index, const juce::String& name);
    // Live MIDI input (every engine MIDI input, monitored) into a song track's
    // instrument; returns the track's name, empty when nothing was routed.
    juce::String routeMidiInputs (int songTrack);
    // The engine parameter of a song track ("master": the master chain)
    // whose name contains the text, ignoring case; null without an Edit.
    engine::AutomatableParameter* findParamOnTrack (const juce::String& track, const juce::String& param) const;
    veskdaw::MidiInputHands* getMidiHands() noexcept { return midiHands.get(); }
    // What the followed MIDI clock does: the song's tempo (one decimal) into
    // the live Edit; the transport started from 0 or stopped.
    void followClockTempo (double bpm);
    void followClockStartStop (bool start);
    // Installed by the parts that own these when they are built; an action
    // whose hook is missing says so on the status line.
    struct MidiPartHooks
    {
        std::function<int()> currentScene, numScenes;  // the live grid
        std::function<void (int)> launchScene;
        std::function<bool (int)> scenePlaying;
        std::function<void()> stopAllClips;
        std::function<void()> toggleRecord, toggleJam, nextVibe;
        std::function<void (int note, float velocity)> jamNote;
    } midiParts;

    // The hands self-test's checks of the keymap, the number entry, the
    // palette and the dialects (MainComponentCommandChecks.cpp), one group
    // per place in the run: the overlay key (after the drops and block
    // edits; snapChoice reads the snap selector's entry), number entry and
    // palette matches, the palette drop-down, the dialects (the last three).
    // What the keyboard self-test reads and drives (MainComponentSelfTest.cpp).
    void keysUseScratch() override;
    void keysRestore() override;
    veskdaw::Song& keysSong() override;
    bool keysArrange (const juce::KeyPress&) override;
    bool keysPrompt (const juce::KeyPress&) override;
    void keysUndoPoint() override;
    void keysClearUndo() override;
    void keysClearSelection() override;
    int keysSelectedTracks() const override;
    int keysSelectedNotes (int track) const override;
    void keysHoldAutosave() override;
    void keysLiveChecks (veskdaw::CheckLog&) override;
    void keysRebuildLanes() override;
    bool keysDropOnLane (const juce::String& description, juce::Point<int> at) override;
    void keysDropOnCanvas (const juce::String& description, juce::Point<int> belowRuler) override;
    bool keysRoll (const juce::KeyPress&) override;
    void keysOpenRoll (int track) override;
    void keysCloseRoll() override;
    void keysSetBlock (int track, const std::vector<int>& notes) override;
    int keysClipboardNotes() const override;
    veskdaw::KeyboardCheckHost::Click keysClick() const override;
    void keysApplyClick (const veskdaw::KeyboardCheckHost::Click&) override;
    veskdaw::KeyboardCheckHost::EngineClick keysEngineClick() const override;
    // The self-tests' later groups (MainComponentCheckHooks.cpp).
    const veskdaw::LaneSelection* keysLaneSelection() const override { return &laneSel; }
    void keysClipPick (int track, int clip, bool toggle) override { clipPick (track, clip, toggle); }
    void keysMarquee (juce::Rectangle<int> r) override { applyMarquee (r); }
    void keysSelectAll() override { selectAllTracks(); }
    void keysPushClipViews() override { pushClipViews(); }
    void keysEditClipsGroup (int track, const std::vector<int>& clips, double beats) override;
    void keysBlockMove (double beats) override { commitBlockMove (beats, 0, false); }
    void keysUndo() override { undo(); }
    juce::Rectangle<int> keysFirstLaneBounds() const override;
    bool keysFirstLaneMixed() const override;
    bool keysAgentMode() const override { return agentMode; }
    void keysSetAgentMode (bool on) override { setAgentMode (on); }
    bool keysModelAboveVeil() const override;
    bool keysSeed() const override;
    void keysSetSeed (bool on) override;
    veskdaw::Song& handsSong() override { return store.song; }
    PianoRollEditor& handsRoll() override { return roll; }
    void handsOpenRoll (int track) override { openRoll (track, false); }
    void handsCloseRoll() override { closeRoll(); }
    void handsRollProp (int kind, const juce::String& text) override { commitRollProp (kind, text); }
    void handsUndo() override { undo(); }
    veskdaw::PromptBox& handsPromptBox() override { return promptBox; }
    veskdaw::ChatPanel& handsChat() override { return chat; }
    const veskdaw::ModelChoice* checkModels() const override { return pickers.modelChoice.get(); }
    void checkSetModel (const juce::String& id) override { setModelChoice (id, false); }
    int checkModelItem() const override { return modelBox.getSelectedId(); }
    const juce::Component* checkPromptInput() const override;
    struct KeysScratch
    {
        juce::File file, scratch;
        juce::String name, text;
        veskdaw::UndoHistory history;
    } keysScratch;
    // What the hands self-test's command checks read and drive.
    Keymap& checkKeymap() override { return keymap; }
    int checkGridChoice() const override { return gridChoice; }
    void checkDialect (const juce::String& name) override { setDialect (name); }
    void checkPromptText (const juce::String& text) override { setPromptText (text); }
    int checkPaletteRows() const override { return palette.drop.isVisible() ? palette.drop.getNumRows() : -1; }
    int checkPaletteHits() const override { return (int) palette.hits().size(); }
    // What the hands self-test reads and drives (MainComponentSelfTest.cpp).
    veskdaw::SongSession& handsSession() override { return songSession; }
    juce::File handsReceiptsFile() const override { return receiptsFile; }
    veskdaw::LaneSelection& handsSelection() override { return laneSel; }
    void handsRebuildLanes() override { rebuildLanes(); }
    std::function<void()> handsHoldState() override;
    void handsSelectNotes (int track) override { selectNotesOnTrack (track); }
    void handsBlockMove (double dBeats, int dLanes, bool clone) override { commitBlockMove (dBeats, dLanes, clone); }
    void handsBlockDelete() override { blockDelete(); }
    void handsBlockTranspose (int semitones) override { blockTranspose (semitones); }
    void handsBlockCopy() override { blockCopy(); }
    void handsBlockPaste() override { blockPaste(); }
    void handsDuplicateTrack (int track) override { duplicateTrack (track); }
    void handsMoveTrack (int from, int to) override { moveTrack (from, to, true); }
    void handsDeleteTrack (int track) override { deleteTrack (track); }
    void handsEditClip (int track, int clip, int kind, double value) override { editClip (track, clip, kind, value); }
    void handsSection (const juce::String& command, int index) override { sectionCommand (command, index); }
    void handsInsertBars (double atBeat, double lenBeats) override { insertBars (atBeat, lenBeats, -1.0, {}); }
    void handsDeleteBars (double atBeat, double lenBeats) override { deleteBars (atBeat, lenBeats); }
    bool handsDragOut (const juce::String& description, juce::StringArray& files) override;
    void handsDropFile (const juce::File& file, int lane, double beat) override { routeDroppedFile (file, lane, beat); }
    bool handsDropsBusy() const override { return hasDropJobs(); }
    void handsStopDrops() override { dropJobs.reset(); }
    double handsRulerBeats() const override { return ruler.totalBeats; }
    bool handsAgentMode() const override { return agentMode; }
    void handsSetAgentMode (bool on) override { setAgentMode (on); }
    bool handsPickView (int segment) override;
    bool handsOtherViewShown() const override { return mixerView.isVisible() || liveGrid.isVisible(); }
    void handsShowInlineAsk() override { showInlineAsk(); }
    void handsCloseInlineAsk() override;
    std::pair<bool, bool> handsInlineAsk() const override { return { inlineAskOpen, inlineAsk.isVisible() }; }

    // What the tempo-link rigs of the snapshot mode drive.
    engine::Engine* snapEngine() override { return engine.get(); }
    engine::Edit* snapEdit() override { return getEdit(); }
    double snapSongBpm() const override { return store.song.bpm; }
    bool snapPlaying() const override { return isPlaying(); }
    void snapTogglePlay() override { togglePlay(); }
    void snapLinkOn() override { setLinkOn (true); } // every live Edit has the tempo listener
    // Arrangement edits (MainComponentEdits.cpp): every hand edit of the song
    // runs through the one edit runner; the lanes' gestures, menus and keys
    // reach these operations.
    veskdaw::EditRunner& getEditRunner() noexcept { return editRunner; }
    veskdaw::LaneSelection& getLaneSelection() noexcept { return laneSel; }
    const veskdaw::BlockClipboard& getBlockClipboard() const noexcept { return blockClip; }
    void selectTrack (int track, bool toggle);
    void laneMarquee (const juce::MouseEvent&, int phase);
    void applyMarquee (juce::Rectangle<int>);
    void toggleLaneNote (int track, int note);
    void clipPick (int track, int clip, bool toggle);
    void selectNotesOnTrack (int track);
    void selectAllTracks();
    void clearLaneSelection();
    void pushClipViews();
    void announceLaneSelection();
    void loopSelection();
    void laneBlockDrag (const juce::MouseEvent&, int phase);
    void commitBlockMove (double dBeats, int dLanes, bool clone);
    void blockCopy();
    void blockDelete();
    void blockPaste();
    void blockRepeatRight();
    void blockTranspose (int semitones);
    void toggleCell (int track, double beat);
    void editClip (int track, int clip, int kind, double value);
    void editClipsGroup (int track, std::vector<int> clips, double deltaBeats, bool clone);
    void autoEdit (int track, TrackLane* lane, int automationLane, int point, double beat, double value, int mode);
    void laneReorder (const juce::MouseEvent&, int phase);
    void moveTrack (int from, int to, bool withUndo);
    void deleteTrack (int index);
    void duplicateTrack (int index);
    void deleteBus (int busIndex);
    void addTrackWithSource (const juce::String& railSection, const juce::String& itemId, double beat);
    void sectionCommand (const juce::String& command, int index);
    void insertBars (double atBeat, double lenBeats, double sourceBeat, const juce::String& newSectionName);
    void deleteBars (double atBeat, double lenBeats);
    void syncRulerSections();
    static double parseNumeric (juce::String text, double current);
    void handReceipt (const juce::String& tool, const juce::StringArray& tracks, const juce::String& summary);
    // The lane snap grid in beats (0: off) from the "Grid snap" choice 1..6.
    double laneSnapBeats() const;

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    //==========================================================================
    // Voice mode and the time machine (MainComponentVoice.cpp).
    void voicePaint();
    void voiceLedgerReset();
    juce::String rigVoiceCounters() const;
    veskdaw::VoiceMicButton& getMicButton() noexcept { return micBtn; }
    const veskdaw::WordLedger& getLedger() const noexcept { return ledger; }
    juce::String getPromptText() const { return promptBox.getText(); }
    void setHistoryOpen (bool on);
    // A lane's history button: the pane open on the versions that touched it.
    void openHistoryForLane (const juce::String& lane);
    bool isHistoryOpen() const noexcept { return historyOpen; }
    void loadHistory();
    void startHistoryStats();
    void pollHistoryStats();
    // Stages one version as the pending take (refused while a producer's take waits).
    void previewHistory (const juce::String& sha, const juce::String& path);
    void exitHistoryPreview();
    // KEEP of a staged version: the song store makes it the working state.
    // False when no version is staged.
    bool restoreHistoryVersion();
    veskdaw::HistoryPanel& getHistoryPanel() noexcept { return historyPanel; }
    // The voice rig of the snapshot mode.
    void rigVoiceClick() override { micBtn.triggerClick(); }
    int rigVoicePump (int counter) override;
    // The "history" view of the captures: the pane open with its rows and
    // statistics in (waits up to 15 s, for captures only).
    void snapHistoryView();
    juce::String rigVoiceDump() const override;
    veskdaw::SongHistory& getSongHistory() noexcept { return *songHistory; }
    // The listening strip (MainComponentHear.cpp): the current song's master
    // or mix when one lies beside it, else a fresh render (none in the
    // snapshot mode); a click on it moves the transport.
    void hearStripShowSong();
    void hearSeek (double fraction);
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
    struct QuietLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };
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
    struct ModalitySpy : juce::MouseListener
    {
        explicit ModalitySpy (MainComponent& o) : owner (o) {}
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override { owner.stirred(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { owner.stirred(); }
        MainComponent& owner;
    };

    void globalFocusChanged (juce::Component*) override;

    void setStatus (const juce::String&);
    // A view's message does not outlive the view: a change of view empties the line.
    void statusFollowsView();
    int statusView = 0;
    void wireStore();
    void firstChatLines();
    void setUpAudio();
    void openExchangeFolder();
    void loadStartingSong();
    void touchHeartbeat();
    void wireTransport();
    void wireLinkButton();
    void tapTempo();
    void bpmEdited();
    void positionTyped (const juce::String&);
    void attachLink (engine::Edit&);
    void wireProducer();
    TakeView takeView() const;
    void wireLaneMix (TrackLane&, const LaneSpec&);
    void wireRuler();
    void wireLive();
    // The piano roll's hooks, its lane entry and its place in the window.
    void wireRoll();
    void wireLaneRoll (TrackLane&, const LaneSpec&);
    // Plug-in faces (MainComponentFaces.cpp): the lane's "Face: " items, the
    // window around a face, the faces shown before a rebuild opened again.
    void wireLaneFace (TrackLane&, const LaneSpec&);
    void finishFaceWindow (std::unique_ptr<juce::Component> content, engine::Plugin* plugin, faces::FaceSpot spot,
                           const juce::String& title, const juce::String& kindLabel, const juce::String& owner,
                           juce::Colour colour, std::optional<juce::Point<int>> position = std::nullopt);
    void reopenFaces (std::vector<faces::FaceShelf::Reopen> shown);
    // The plugin at a face's spot in the live Edit, or none (a bus's or the
    // master's chain only while the engine plays the song's own chain).
    engine::Plugin* facePluginAt (faces::FaceSpot spot) const;
    // The owner name and accent colour of a face at that spot.
    std::pair<juce::String, juce::Colour> faceOwner (faces::FaceSpot spot) const;
    // The agent-mode stage behind the panels: placed, dressed and fed the
    // song's facts by every layout.
    void layoutStageVeil();
    // The veil's fade step, opaque flag and song facts, on every UI tick.
    bool feedStageVeil();
    void tickStageVeil (bool fadeStep);
    // Writes the song's facts and the section under the playhead into the
    // veil; true when any of them changed.
    faces::StageVeil stageVeil;
public:
    // A face window for plugin n of song track `track` (-1 the instrument,
    // n >= 0 the n-th insert); "no plugin there to open" when there is none.
    void openFace (int track, int n);
    engine::Plugin* nthFacePlugin (int track, int n) const;
    // A face for any plugin of the live Edit (bus and master effects; the
    // effect rack's module double-click), with the caller's owner and colour;
    // with a spot in the song, its knobs write that chain entry's params.
    void spawnFaceWindow (engine::Plugin* plugin, const juce::String& owner, juce::Colour colour,
                          faces::FaceSpot spot = {});
    // Every face window destroyed (before the plugins they show can go); the
    // shown ones open again where they were once the new Edit stands.
    void closeFaceWindows();
    int faceWindowCount() const noexcept { return faceShelf.size(); }
    faces::FaceWindow* faceWindowAt (int i) const { return faceShelf.window (i); }
private:
    // A typed property text applied to the roll's selected notes.
    void commitRollProp (int kind, const juce::String& text);
    void layoutRoll();
    // The roll follows the pending take (ghosts, drops, the take copy).
    void rollFollowTake();
    int diffIndexForRoll() const;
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
    // The effect rack (MainComponentRack.cpp): opened on a chain by the lane
    // menu, the lanes' fx chips, the mixer's insert chips and strip tops and
    // the edit menu; every chain edit and knob gesture is one undo step.
    veskdaw::rack::FxRackPanel& getRack() noexcept { return rackPanel; }
    bool isRackShown() const noexcept { return rackShown; }
    void openRack (veskdaw::rack::Target);
    // A mixer strip's rack: a track index, -1 the master, -2 - k bus k.
    void openRackOfStrip (int code);
    void closeRack();
    // The mixer's strips as the ends of the action rails' patch cords (in the
    // patch field), while the mixer shows; left unset otherwise.
    void mixerCordEnds (veskdaw::CordEnds&);
    const veskdaw::mix::MixMeters& getMixMeters() const noexcept { return mixMeters; }
private:
    void wireAnalysis();
    double laneCanvasWidth() const;
    void wireTakeReview();
    void applyReviewControls();
    void wireProducerEvents();
    void setAgentBusy (bool);
    // The song session's one change signal: the panels take the new state.
    void songChanged (int changes);
    void wireVoice();
    void voiceAfterLedger();
    void layoutVoice();
    void tickVoice();
    juce::StringArray historyLanes() const;
    void stageHistoryVersion (const juce::String& sha, const juce::String& song, const juce::String& content,
                              const juce::String& error);
    void wireRails();
    void wirePickers();
    void layoutRails();

    //==========================================================================
    // Members, in the order they are made; destroyed in reverse, so the
    // panels go before the song, the Edit before the engine, and every drain
    // thread before the process it reads.
    bool perfOn = false, earsProbe = false, mockProducer = false;
    double uiScale = 1.0;
    veskdaw::UiTickPlan tickPlan;
    veskdaw::FrameTick::Subscription frameTick;
    veskdaw::PointerPoll pointerPoll;
    juce::uint32 stirredMs = 0;
    veskdaw::StallGuard stallGuard;
    veskdaw::TickTimer tickTimer;
    veskdaw::TapTempo tapTimes;
    veskdaw::LoopRegion loopRange;
    bool clickOn = false, clickRecOnly = false, clickBars = true;
    int clickCountIn = 0;
    float clickGain = 0.6f;
    bool linkOn = false;
    bool helpShown = false;
    juce::String lastTitle, statusText;

    // Focus ring.
    juce::uint32 lastMouseDownMs = 0;
    bool focusRingShown = false;
    juce::WeakReference<juce::Component> focusTarget;
    juce::Rectangle<int> focusRingBounds;
    QuietLogger quietLogger;
    ModalitySpy modalitySpy { *this };
    GlobalKeys globalKeys { *this };
    veskdaw::CommandTable commands; // before the keymap, whose actions run its commands
    Keymap keymap;
    VeskLookAndFeel lookAndFeel;

    // Exchange folder.
    juce::File ipcDir, eventsFile, receiptsFile, earsTapFile;
    juce::int64 eventsOffset = 0, receiptsOffset = 0, earsLastSize = 0;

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
    faces::FaceShelf faceShelf;

    // Child processes and their output drains: each drain is declared after
    // the process it reads, so it stops first at teardown.
    std::unique_ptr<veskdaw::SidecarSupervisor> sidecar;
    veskdaw::Subprocess bridgeProc, exportProc, presetProc, jamProc, jamEarProc;
    veskdaw::PipeDrain bridgeDrain, exportDrain, presetDrain, jamDrain, jamEarDrain;

    // The producer road: the producer session owns the request writer, the
    // event reader and the run state.
    veskdaw::ProducerSession producerSession { songSession, {} };
    std::unique_ptr<veskdaw::RequestWriter>& requestWriter { producerSession.requestWriter };
    std::unique_ptr<veskdaw::EventReader>& eventReader { producerSession.eventReader };
    veskdaw::RunState& runState { producerSession.runState };
    juce::String& lastPrompt { producerSession.lastPrompt };

    // Panels and controls.
    IconButton playBtn { "Play", 0 }, loopBtn { "Loop", 2 }, undoBtn { "Undo", 3 }, redoBtn { "Redo", 4 };
    // Recording (MainComponentRecord.cpp): the Rec button arms the selected
    // lane's inputs; switching it off harvests the take into the song.
    IconButton recBtn { "Rec", 1 };
    veskdaw::TakeRecorder recorder;
    void wireRecord();
    void setRecordArmed (bool armed);
    void harvestRecording();
    // Auto punch-out and the end of the song while recording (the UI tick).
    void recordTick (double beat);
    veskdaw::HearStrip hearStrip;
    juce::int64 hearTakeWritten = 0;   // the shown take render's write time (0: the song is shown)
    void wireHear();
    void hearTick (double beat, bool playing);
    juce::TextButton tapBtn { "TAP" }, linkBtn { "LINK" };
    veskdaw::RClickButton clickBtn { "CLK" };
    juce::TextButton addTrackBtn { "+ Track" };
    TransportLCD lcd;
    juce::Label status, bpmLabel;
    juce::TextButton mixBtn { "Mix" }, liveBtn { "Live" };
    veskdaw::ChatPanel chat;
    veskdaw::PlaceholderPanel lanesView { "Arrangement" };
    veskdaw::mix::MixerPanel mixerView;
    // Score view: the page, whether it shows, and the hub's side of its edits.
    veskdaw::ScorePage scorePage;
    bool scoreShown = false;
    juce::String scoreTakeSeen;
    void wireScore();
    void scoreBeginEdit();
    void scoreEndEdit();
    void scoreTick();
    void scoreExport (const juce::String& kind);
    bool scoreExportPdf (const juce::File& file);
    // Live view.
    LiveGrid liveGrid;
    veskdaw::PadGrid padGrid;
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
    // The drop veil, the conversion jobs of dropped audio and their 150 ms clock
    // (declared after the jobs so that it stops first).
    veskdaw::DropVeil dropVeil;
    std::unique_ptr<veskdaw::drops::DropTranscoder> dropJobs;
    std::unique_ptr<juce::Timer> dropClock;
    bool fileDragging = false;
    juce::Point<int> fileDragPoint;
    // The analysis jobs and their tool processes: after the ruler they fill,
    // so they (and their children) go first.
    std::unique_ptr<veskdaw::MasterJobs> masterJobs;
    std::unique_ptr<veskdaw::RulerJobs> rulerJobs;
    // The ghost run's readings of the roll, the note cards and the rails.
    using GhostRollCensus = veskdaw::GhostRollCensus;
    using GhostFlowCensus = veskdaw::GhostFlowCensus;
    using GhostRailCensus = veskdaw::GhostRailCensus;
    GhostRollCensus ghostRollCensus() const;
    GhostFlowCensus ghostFlowCensus() const;
    GhostRailCensus ghostRailCensus() const;
    juce::String ghostCardsLine (int stage) const override;
    // What the ghost run reads and presses (MainComponentGhostRun.cpp).
    juce::File ghostSongsDir() const override;
    juce::File ghostIpcDir() const override;
    juce::String ghostSongName() const override;
    juce::File ghostSongFile() const override;
    juce::String ghostFirstTrack() const override;
    void ghostPoll() override;
    void ghostOpenRoll (int track, bool takeTrack) override;
    void ghostCloseRoll() override;
    void ghostKeep() override;
    void ghostPass() override;
    bool ghostPassArmed() const override;
    void ghostPassNote (const juce::String& text) override;
    void ghostPassPreset (int index) override;
    void ghostChatPass() override;
    juce::String ghostCensus (int stage) const override;
    void ghostStageRoll (int track, bool readOnly);
    void ghostStageCloseRoll();
    // The take's note cards in the chat.
    veskdaw::TakeCards takeCards;
    void wireCards();
    void refreshChatFlow();
    // The inline ask and the selection last followed.
    juce::TextEditor inlineAsk;
    bool inlineAskOpen = false;
    std::set<int> lastSeenTracks;
    int lastSeenPrimary = -1;
    // Conversations and trays.
    veskdaw::ConversationDock conversationDock { chat, promptBox };
    void wireConversation();
    juce::StringArray automaticContextChips() const;
    // Lane groups and glass: the arrangement's; the song whose folds are loaded.
    juce::String viewStateSong;
    const TrackDiff* laneDiff (int laneIndex) const;
    void setGroupFlag (int first, int count, bool on, bool solo);
    void loadViewState();
    void saveViewState() const;
    // The piano roll: after the song store, so it goes before the songs it
    // points at; the take copy it shows read-only lives as long as it.
    veskdaw::Song ghostRollSong;
    PianoRollEditor roll;
    juce::TextButton rollBackBtn { "< Back" };
    // The roll on a live track turned read-only because a take arrived: KEEP
    // would discard its edits. It turns editable again when the take goes.
    bool rollHeldByTake = false;
    SettleWave settleWave;
    ViewSwitch viewSwitch;
    juce::MenuBarComponent menuBar;
    veskdaw::context::Opener opener;
    veskdaw::ShellLayout::Result layout;

    // Arrangement edits.
    void wireEditRunner();
    bool editKeyPressed (const juce::KeyPress&);
    void wireLaneEdits (TrackLane&, const LaneSpec&);
    void editsBeforeLaneRebuild();
    void syncLaneNotes();
    void paintEditOverlays (juce::Graphics&);
    void patchEngineNow();
    veskdaw::MixMarks mixMarks() const;
    void setMixMarks (const veskdaw::MixMarks&);

    // The mixer (MainComponentMix.cpp): one hub function per gesture, and the
    // strip meters on the live Edit's level meters (the lanes' too).
    void wireMixer();
    void attachMeters();
    void detachMeters();
    void mixTrackGain (int track, double db);
    void mixTrackPan (int track, double pan);
    void mixBusGain (int bus, double db);
    void mixMasterGain (double db);
    bool mixMove (veskdaw::MixMove::What, int engineTrack, double value);
    // Mute or solo of a strip (track i, or -2 - k for bus k) set to `on`.
    void mixSetFlag (int code, bool on, bool solo);
    int mixFlags (int code) const;
    void mixSendLevel (int track, int bus, double db);
    void mixSendEnd();
    void mixAddBus (const juce::String& kind);
    void mixRename (int track);
    TrackLane* mixLane (int code) const;
    veskdaw::mix::MixMeters mixMeters;
    // The rack's side of the hub.
    void wireRack();
    bool rackChainEdit (const veskdaw::rack::ChainEdit&);
    bool rackKnob (int entry, const juce::String& key, float songValue);
    void rackKnobEnd();
    engine::Plugin* rackPluginAt (int entry) const;
    void rackJobsChanged();
    juce::StringArray rackFaustFx() const;
    juce::StringArray rackVst3Inserts() const;
    juce::StringArray rackClapInserts() const;
    veskdaw::rack::FxRackPanel rackPanel;
    bool rackShown = false;
    veskdaw::LaneSelection& laneSel { songSession.selection };
    veskdaw::BlockClipboard& blockClip { songSession.clipboard };
    bool blockDragActive = false, marqueeActive = false;
    juce::Point<int> blockDragFrom, blockDragTo, marqueeFrom, marqueeTo;
    int reorderFrom = -1, reorderSlot = -1;
    int gridChoice = 5; // "Grid snap": 1 slip, 2 bar, 3 quarter, 4 eighth, 5 16th, 6 32nd
    int lastGridChoice = 5; // the grid G flips back to from SLIP
    // Voice mode and the time machine: last, so they go first at teardown
    // (the recorder and the speech server with them).
    veskdaw::WordLedger ledger;
    std::unique_ptr<veskdaw::SongHistory> songHistory;
    bool historyOpen = false, historyAll = false;
    int historyLoadSeq = 0, historyLoadedSeq = 0;
    juce::String statsSong, historyLaneFilter;
    veskdaw::VoiceFeed voiceFeed;
    juce::TextButton historyBtn { "History" };
    veskdaw::HistoryPanel historyPanel;
    veskdaw::VoiceMicButton micBtn;
    // MIDI input and controllers. The hands go before the engine whose
    // ports they hold (members are destroyed in reverse).
    std::unique_ptr<veskdaw::MidiInputHands> midiHands;
    veskdaw::MidiLearn midiLearn;
    veskdaw::CcBindings<engine::AutomatableParameter> ccBindings;
    std::unique_ptr<engine::MidiOutputPort> padOutput;
    const engine::Edit* midiRoutedEdit = nullptr;
    void reportProfileErrors (const juce::StringArray&);
    void playedNote (int note, float velocity);
    // The controllers' scene steps and faders.
    void stepScene (int delta);
    static void setParamFromHardware (engine::AutomatableParameter*, double value);

    // The engine room (shown on the agent stage) and the song navigator with
    // its statistics label (MainComponentEngineRoom.cpp).
    struct EngineRoomParts;
    struct EngineRoomPartsDeleter { void operator() (EngineRoomParts*) const; };
    std::unique_ptr<EngineRoomParts, EngineRoomPartsDeleter> engineRoomParts;
    void wireEngineRoom();
    void layoutEngineRoom();
    void tickEngineRoom (bool navDue);
    void navFollowViewport (double start, double span);
    void engineRoomCordEnds (veskdaw::CordEnds&) const;
    void snapEngineRoom();
    void snapNavigator();
public:
    // Builds the navigator's model from the shown song and the view, handed
    // over only when it differs; the statistics label beside it.
    void navRefresh();
    void refreshNavStats();
    veskdaw::FactoryPort& getFactoryPort() noexcept;
    veskdaw::Navigator& getNavigator() noexcept;
    juce::String getNavStatsText() const;
private:

    // The browser's panels and jobs; dropped before the engine.
    struct BrowserParts;
    struct BrowserPartsDeleter { void operator() (BrowserParts*) const; };
    std::unique_ptr<BrowserParts, BrowserPartsDeleter> browserParts;
    void wireBrowser();
    void dropBrowser();
    void layoutBrowser();

    // The loop lab's buttons and the loop session; dropped before the engine.
    struct LoopParts;
    struct LoopPartsDeleter { void operator() (LoopParts*) const; };
    std::unique_ptr<LoopParts, LoopPartsDeleter> loopParts;
    void wireLoops();
    void dropLoops();
    void loopLayoutInput (veskdaw::ShellLayout::Input&) const;
    void layoutLoops();
    void lightLoopCards();
    // The common stop's part: a loop audition gives the song's Edit back.
    void loopsAfterStop();
    // A prompt sent while the loop lab is on.
    void sendLoopAsk (const veskdaw::PromptAsk&);

    // The connectors (MainComponentConnect.cpp): the bay, the connector jobs
    // (imports and bridge exports, one at a time) and the master export.
    struct ConnectParts;
    struct ConnectPartsDeleter { void operator() (ConnectParts*) const; };
    std::unique_ptr<ConnectParts, ConnectPartsDeleter> connectParts;
    void wireConnect();
    void dropConnect();
    void layoutConnect();
    void tickConnect();
    bool isExportRunning() const;    // the master export
    bool isConnectorRunning() const; // an import or bridge export
    void connectorPick (const juce::String& id);
    void launchImport (const juce::File& file, const juce::String& tool, bool earInstruments, bool merge);
public:
    void openConnectorBay();
    void snapConnectorBay (bool open);
    bool runBridge (const juce::StringArray& argv, const juce::String& label, const juce::File& expectedSong,
                    const juce::File& expectedOutput, bool reloadPlugins, bool merge);
    void chooseAndImport (const juce::String& title, const juce::String& patterns, const juce::String& tool,
                          const juce::String& songSuffix);
    void importDroppedProject (const juce::File& file, const juce::String& tool);
    void importMidiViaChooser();
    void exportVia (const juce::String& tool, const juce::String& extension, const juce::String& mode);
    void exportMidiFile();
    void startExport();
    void mergeImportedSession (const juce::File& songFile);
private:

    // Jam mode (MainComponentJam.cpp): the band's scheduler run by the jam
    // session, the phrase player, the jam strip and the jam controls of the
    // live view; dropped before the engine whose device the player uses.
    struct JamParts;
    struct JamPartsDeleter { void operator() (JamParts*) const; };
    std::unique_ptr<JamParts, JamPartsDeleter> jamParts;
    void wireJam();
    void tickJam (bool pollFeed);
    void layoutJam();
    void jamLayoutInput (veskdaw::ShellLayout::Input&) const;
public:
    void toggleJam();
    void pollJamFeed();
    void appendJamHumanNote (int pitch, float velocity);
    bool keepJamTake (const juce::File& song);
    bool isJamRunning() const;
    // The jam rigs of the snapshot mode.
    void rigJamStrip() override;
    juce::String rigJamStripDump() const override;
    void rigJamLiveBegin() override;
    juce::String rigJamState() const override;
    void rigJamLivePump() override;
    int rigJamPhrases() const override;
    bool rigJamRunning() const override { return isJamRunning(); }
    void rigJamVibe (const juce::String& vibe) override;
    void rigJamToggle() override { toggleJam(); }
    void rigHwAction (const juce::String& action, float value) override { applyHwAction (action, value); }
    // The tune lab (MainComponentTune.cpp): the panel docked under the lanes,
    // the pass over a track's audio clip and the live retune switch.
    struct TuneParts;
    struct TunePartsDeleter { void operator() (TuneParts*) const; };
    std::unique_ptr<TuneParts, TunePartsDeleter> tuneParts;
    void wireTune();
    void dropTune();
    void layoutTune();
    void tickTune();
    void tuneJobChanged();
public:
    void openTuneLab();
    bool isTuneLabShown() const noexcept;
    void refreshTuneTarget();
    void runTune (const juce::String& style, float strength, bool wetEars, const juce::String& guideTrack, bool regionOnly);
    void setLiveTune (bool on, float amount, float retuneMs);
    // The snapshot run's fixture report, shown as if a pass had left it.
    void showTuneReportForSnapshot (const juce::var& report);
    void snapTuneView (bool open);
private:
    // The top bar's own controls and feeds (MainComponentTopBar.cpp): the
    // swing slider, the row-density buttons, the Agent toggle, the grid box,
    // the save chip and "+ NEW"; the logo glow, the "OUT" meter, the analysis
    // chip and the stage veil's fade.
public:
    juce::Slider& getSwingSlider() noexcept { return swingSlider; }
    juce::ComboBox& getGridBox() noexcept { return gridBox; }
    juce::Button& getAgentButton() noexcept { return agentBtn; }
    juce::Button& getNewSongButton() noexcept { return newSongBtn; }
    juce::Button& getRowsButton (int step) noexcept { return step < 0 ? rowsLessBtn : step > 0 ? rowsMoreBtn : rowsFitBtn; }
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
    juce::Slider swingSlider;
    juce::TextButton rowsLessBtn { "-" }, rowsFitBtn { "=" }, rowsMoreBtn { "+" };
    juce::TextButton agentBtn { "Agent" }, newSongBtn { "+ NEW" };
    juce::ComboBox gridBox;
    veskdaw::SaveChip saveChip;
    float glowPhase = 0.0f, veilLevel = 0.0f;
    bool instantVeil = false;
    veskdaw::MasterMeterFeed masterFeed;
    std::function<void (float&, float&)> masterReader;
    std::unique_ptr<veskdaw::EarsPoll> earsPoll;
    void wireTopBar();
    void layoutTopBar();
    void tickTopBar (const veskdaw::UiTickDuties&);
    void commitSwing();
    void stepRowDensity (int step);
    void setGridChoice (int id);
    void startupSwitches();
    veskdaw::AskDock askDock;
    void wireDock();
    void layoutDock();

    // The plug-in rescan's child job.
    veskdaw::Subprocess pluginScan;
    veskdaw::PipeDrain pluginScanDrain;
    void collectPluginScan();

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
