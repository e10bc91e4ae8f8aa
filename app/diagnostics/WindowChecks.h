#pragma once
// The window's side of the snapshot mode's runs: the snapshot mode's host
// (SnapshotHost) and the keyboard, hands, ghost-run and capture-run hosts
// served from the window's panels and its song session: the staging of the
// named views, the self-tests, the ghost run's stages and census, the play
// bench, the chat, voice, jam, recording and tempo-link rigs, the producer
// run and the error cards (the rigs' bodies in WindowRigs.cpp). The window
// hands over its parts once, with the few operations only it runs (the
// Window); the keyboard test's scratch song and the agent view's
// demonstration take are kept here.

#include "diagnostics/ChatRigs.h"
#include "diagnostics/GhostCensus.h"
#include "diagnostics/GhostRun.h"
#include "diagnostics/HandsSelfTest.h"
#include "diagnostics/KeyboardSelfTest.h"
#include "diagnostics/SnapshotHost.h"
#include "diagnostics/SnapshotVoiceRig.h"

#include <commands/PopupMenus.h>

#include <edits/LaneSelection.h>
#include <song/UndoHistory.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

class ArrangementView;
class IconButton;
class Keymap;
class LaneEditDock;
class PianoRollEditor;
class PromptPalette;
class ViewSwitch;
struct TrackDiff;

namespace faces
{
class FaceDock;
}

namespace veskdaw
{

class ChatPanel;
class FocusRing;
class InlineAsk;
class JamDock;
class LibraryGroup;
class MidiDock;
class ModelChoice;
class PickerDock;
class ProducerRails;
class ProducerSession;
class PromptBox;
class ProposalDeck;
class ScorePage;
class SongSession;
class TakeFlow;
class TakeRecorder;
class TimeMachineDock;
class TransportDock;
class VoiceDock;

class WindowChecks : public SnapshotHost, public KeyboardCheckHost, public HandsCheckHost, public GhostRunHost, public CaptureRunHost,
                     public ChatRig::Window
{
public:
    struct Parts
    {
        juce::Component& window;        // the drags' source; the stacking of its children
        juce::DragAndDropTarget& canvas; // the window's own drop target
        juce::KeyListener& promptKeys;  // what a key typed into the focused prompt reaches first
        SongSession& session;
        ArrangementView& arrangement;
        PianoRollEditor& roll;
        PromptBox& prompt;
        ChatPanel& chat;
        ProposalDeck& deck;
        Keymap& keymap;
        const juce::ComboBox& modelBox;
        const juce::Component& veil;
        juce::Button& seed;
        ViewSwitch& views;
        const juce::Component &mixer, &liveGrid, &pads, &history;
        IconButton& play;
        const juce::File &exchange, &receipts; // the producer's exchange folder; the hand receipts
        // What the ghost run's census reads: the last request, the action
        // rails' cards and the chat's note cards.
        ProducerSession& producer;
        ProducerRails& rails;
        const TakeFlow& flow;
        VoiceDock& voice; // the voice rig's microphone, ledger and counters
        // The lanes' selection gestures and the hand edits that do more than
        // the song session's edit (status lines, the loop, the playhead).
        LaneEditDock& laneEdits;
        // The command checks' reach: the prompt's palette, the model picker,
        // the inline ask.
        const PromptPalette& palette;
        PickerDock& pickers;
        InlineAsk& inlineAsk;
        // What the rigs drive: the engine (null without one), the transport
        // (play, the metronome, the loop, Link), the lanes' grid snap choice
        // (the hand edits hold it with the loop), the focus ring, the MIDI
        // dock's controller actions, the jam dock, the face windows, the
        // library group (the drops, the song picker), the score page, the
        // Rec button and its take recorder.
        engine::Engine* engine;
        TransportDock& transport;
        int& gridChoice;
        FocusRing& focusRing;
        MidiDock& midi;
        JamDock& jam;
        faces::FaceDock& faces;
        LibraryGroup& library;
        ScorePage& score;
        juce::Button& rec;
        const TakeRecorder& recorder;
        // The time machine (a version staged as the pending take).
        TimeMachineDock& timeMachine;
    };

    // What only the window itself runs: its own steps, which the checks
    // reach through it.
    class Window
    {
    public:
        virtual ~Window() = default;
        virtual void rebuildLanes() = 0;
        // The roll opened on a song track (forced or not), on a take-only
        // track, and closed; the take's difference on the open roll's track.
        virtual void openRoll (int track, bool force) = 0;
        virtual void openTakeRoll (int track) = 0;
        virtual void closeRoll() = 0;
        virtual const TrackDiff* rollGhost() = 0;
        virtual bool agentMode() const = 0;
        virtual void setAgentMode (bool) = 0;
        virtual void rollProp (int kind, const juce::String& text) = 0;
        virtual void showInlineAsk() = 0;
        // The command checks' reach.
        virtual void dialect (const juce::String&) = 0;
        virtual void promptText (const juce::String&) = 0;
        // The ghost run's KEEP.
        virtual void keep() = 0;
        // The chat rigs: a song switched to as the song box switches.
        virtual void loadSong (const juce::File&) = 0;
        // A line reported as real errors are (with an action's label).
        virtual void narrate (int level, const juce::String& text, const juce::String& actionLabel, std::function<void()> action) = 0;
        // The views' own steps: the roll hidden, the browser's and the
        // connector bay's views, the rack closed, the time machine shown or
        // closed, the view switch (0 arrange, 1 mix, 2 live, 3 score), the
        // live, mix, rack and tune views' staging, the veil's level, a
        // relayout, the engine room and the navigator.
        virtual void hideRoll() = 0;
        virtual void browser (const juce::String& view) = 0;
        virtual void bay (bool open) = 0;
        virtual void closeRack() = 0;
        virtual void history() = 0;
        virtual void closeHistory() = 0;
        virtual void setView (int) = 0;
        virtual int view() = 0;
        virtual void live() = 0;
        virtual void mix() = 0;
        virtual void rack (bool master) = 0;
        // census: the lab's rows laid out and its "[tune]" line printed
        virtual void tune (bool open, bool census) = 0;
        virtual void veil (float level) = 0;
        virtual void layout() = 0;
        virtual void engineRoom() = 0;
        virtual void navigator() = 0;
        // The capture run's: the help overlay, the lanes' viewport of the
        // last layout, the time machine opened as its button opens it.
        virtual void showHelp (bool) = 0;
        virtual juce::Rectangle<int> lanesViewport() = 0;
        virtual void openHistory() = 0;
        // The snapshot mode's: a view's own region of the last layout; the
        // producer run's ask, Send (Stop while a request runs) and state.
        virtual juce::Rectangle<int> viewRegion (const juce::String& view) = 0;
        virtual void ask (const juce::String&) = 0;
        virtual void send() = 0;
        virtual ProducerRunState producerState() = 0;
    };

    // `window` outlives the checks.
    WindowChecks (Parts, Window& window);

    // Puts the window into one of the snapshot mode's named views;
    // keepAgent keeps agent mode (and its veil) on over the other views;
    // census prints the engine room's and the navigator's lines.
    void stageView (const juce::String& view, bool keepAgent, bool census = true);

    // The snapshot mode's host. The views (agent mode kept when
    // VESKDAW_SNAP_AGENTMODE is set), the keyboard and hands self-tests
    // (check lines on standard output, problems on standard error), one
    // stage of the ghost run (with its cards line when VESKDAW_SNAP_CARDS is
    // set), the play bench, the chronicle and blind-round rigs, four error
    // cards, the voice rig (VESKDAW_VOICE_FEED played into the voice take).
    juce::Component& snapshotRoot() override { return parts.window; }
    void snapSetView (const juce::String& view) override;
    void snapStageContent (const juce::String& view) override;
    void snapSwitchView (const juce::String& view) override;
    juce::Rectangle<int> snapViewRegion (const juce::String& view) override { return window.viewRegion (view); }
    void snapPushErrors() override;
    void snapFocusRing() override;
    void snapDropVeil() override;
    void snapshotFaces (const juce::File& folder) override;
    void keyboardSelfTest (const juce::File& folder) override;
    void handsSelfTest (const juce::File& fixtures) override;
    void rigPlayBench (bool play, const juce::String& state) override;
    void rigChronicle (const juce::String& name) override;
    void rigBlindStage (int stage) override;
    void ghostE2EStage (int stage) override;
    void rigVoiceClick() override;
    int rigVoicePump (int counter) override;
    juce::String rigVoiceDump() const override;
    // The jam rigs (WindowRigs.cpp).
    void rigJamStrip() override;
    juce::String rigJamStripDump() const override;
    void rigJamLiveBegin() override;
    juce::String rigJamState() const override;
    void rigJamLivePump() override;
    int rigJamPhrases() const override;
    bool rigJamRunning() const override;
    void rigJamVibe (const juce::String& vibe) override;
    void rigJamToggle() override;
    void rigHwAction (const juce::String& action, float value) override;
    // The tempo-link, recording and punch play rigs (WindowRigs.cpp).
    engine::Engine* snapEngine() override { return parts.engine; }
    engine::Edit* snapEdit() override;
    double snapSongBpm() const override;
    bool snapPlaying() const override;
    void snapTogglePlay() override;
    void snapLinkOn() override;
    void rigRecAudioArm() override;
    void rigRecAudioStop() override;
    void rigPunchPlay() override;
    // The producer run, the score's print and the song picker (WindowRigs.cpp).
    void snapAsk (const juce::String& text) override { window.ask (text); }
    void snapStop() override;
    void snapKeep() override { window.keep(); }
    ProducerRunState snapProducerState() override { return window.producerState(); }
    bool snapScorePdf (const juce::File& file) override;
    void snapOpenSongPicker (const std::optional<juce::String>& filter) override;
    CaptureRunHost& captureRun() override { return *this; }
    // The chat rigs' song switch, as the song box makes it.
    void loadSong (const juce::File& f) override { window.loadSong (f); }

    // The shared window.
    Song& testSong() override;
    LaneSelection* testSelection() override;
    void testRebuildLanes() override { window.rebuildLanes(); }
    void testOpenRoll (int track) override { window.openRoll (track, false); }
    void testCloseRoll() override { window.closeRoll(); }
    void testBlockMove (double dBeats, int dLanes, bool clone) override;
    void testUndo() override;
    bool testAgentMode() const override { return window.agentMode(); }
    void testSetAgentMode (bool on) override { window.setAgentMode (on); }

    // The keyboard test.
    void keysUseScratch() override;
    void keysRestore() override;
    bool keysArrange (const juce::KeyPress&) override;
    bool keysPrompt (const juce::KeyPress&) override;
    void keysUndoPoint() override;
    void keysClearUndo() override;
    void keysClearSelection() override;
    int keysSelectedTracks() const override;
    int keysSelectedNotes (int track) const override;
    void keysHoldAutosave() override;
    bool keysDropOnLane (const juce::String& description, juce::Point<int> at) override;
    void keysDropOnCanvas (const juce::String& description, juce::Point<int> belowRuler) override;
    bool keysRoll (const juce::KeyPress&) override;
    void keysSetBlock (int track, const std::vector<int>& notes) override;
    int keysClipboardNotes() const override;
    Click keysClick() const override;
    void keysApplyClick (const Click& c) override;
    EngineClick keysEngineClick() const override;
    void keysClipPick (int track, int clip, bool toggle) override;
    void keysMarquee (juce::Rectangle<int> r) override;
    void keysSelectAll() override;
    void keysPushClipViews() override;
    void keysEditClipsGroup (int track, const std::vector<int>& clips, double beats) override;
    juce::Rectangle<int> keysFirstLaneBounds() const override;
    bool keysFirstLaneMixed() const override;
    bool keysModelAboveVeil() const override;
    bool keysSeed() const override;
    void keysSetSeed (bool on) override;

    // The hands test, with its roll and command checks.
    SongSession& handsSession() override { return parts.session; }
    juce::File handsReceiptsFile() const override { return parts.receipts; }
    std::function<void()> handsHoldState() override;
    void handsSelectNotes (int track) override;
    void handsBlockDelete() override;
    void handsBlockTranspose (int semitones) override;
    void handsBlockCopy() override;
    void handsBlockPaste() override;
    void handsDuplicateTrack (int track) override;
    void handsMoveTrack (int from, int to) override;
    void handsDeleteTrack (int track) override;
    void handsEditClip (int track, int clip, int kind, double value) override;
    void handsSection (const juce::String& command, int index) override;
    void handsInsertBars (double atBeat, double lenBeats) override;
    void handsDeleteBars (double atBeat, double lenBeats) override;
    bool handsDragOut (const juce::String& description, juce::StringArray& files) override;
    void handsDropFile (const juce::File& f, int lane, double beat) override;
    bool handsDropsBusy() const override;
    void handsStopDrops() override;
    double handsRulerBeats() const override;
    bool handsPickView (int segment) override;
    bool handsOtherViewShown() const override;
    void handsShowInlineAsk() override { window.showInlineAsk(); }
    void handsCloseInlineAsk() override;
    std::pair<bool, bool> handsInlineAsk() const override;
    PianoRollEditor& handsRoll() override { return parts.roll; }
    void handsRollProp (int kind, const juce::String& text) override { window.rollProp (kind, text); }
    PromptBox& handsPromptBox() override { return parts.prompt; }
    ChatPanel& handsChat() override { return parts.chat; }
    Keymap& checkKeymap() override { return parts.keymap; }
    int checkGridChoice() const override { return parts.gridChoice; }
    void checkDialect (const juce::String& name) override { window.dialect (name); }
    void checkPromptText (const juce::String& text) override { window.promptText (text); }
    int checkPaletteRows() const override;
    int checkPaletteHits() const override;
    const ModelChoice* checkModels() const override;
    void checkSetModel (const juce::String& id) override;
    int checkModelItem() const override { return parts.modelBox.getSelectedId(); }
    const juce::Component* checkPromptInput() const override;

    // The default capture run's staging steps and probes.
    ShownZoom snapZoom (double startBeat, double pixelsPerBeat) override;
    void snapShowHelp (bool shown) override { window.showHelp (shown); }
    bool snapTrackColour (int track, const juce::String& colour) override;
    void snapRowDensity (float density) override;
    void snapScrollLanes (double fraction) override;
    juce::String snapF4History() override;
    juce::String snapOverflowCensus() override;
    juce::String snapLaneCensus() override;
    void snapAuditionOn() override;
    juce::String snapDeckLayout() override;
    void snapDeckEars (double peakDb, int clipCount, double lufs) override;
    juce::String snapManyDump() const override;
    void snapFoldAllGroups (bool folded) override;
    bool snapEditAutomation (int track, int autoLane, int point, double beat, double value) override;
    int snapAlive() override;
    void snapPromptText (const juce::String& text) override;
    int snapMarquee (juce::Rectangle<int> area) override;
    NoteToggle snapNoteToggle() override;
    bool snapReorder (int from, int to) override;
    int snapRailFilter (const juce::String& text) override;
    // The status line is the window's label titled "Status".
    StatusShown snapImportDock (const juce::String& file, const juce::String& stage, float progress,
                                int elapsedSeconds) override;
    int snapLab() override;
    bool snapPreviewHistory (const juce::String& version) override;
    juce::String snapSongPickReopen() override;

    // The ghost run.
    juce::File ghostSongsDir() const override;
    juce::File ghostIpcDir() const override { return parts.exchange; }
    juce::String ghostSongName() const override;
    juce::File ghostSongFile() const override;
    juce::String ghostFirstTrack() const override;
    void ghostPoll() override;
    void ghostOpenRoll (int track, bool takeTrack) override;
    void ghostCloseRoll() override { window.closeRoll(); }
    void ghostKeep() override { window.keep(); }
    void ghostPass() override;
    bool ghostPassArmed() const override;
    void ghostPassNote (const juce::String& text) override;
    void ghostPassPreset (int index) override;
    void ghostChatPass() override;
    juce::String ghostCensus (int stage) const override;
    juce::String ghostCardsLine (int stage) const override;
    bool ghostAgentMode() const override { return window.agentMode(); }
    void ghostSetAgentMode (bool on) override;

private:
    Parts parts;
    Window& window;
    // The song as loaded while the keyboard test runs on its scratch file.
    struct Scratch
    {
        juce::File file, scratch;
        juce::String name, text;
        UndoHistory history;
    } scratch;
    // The voice rig's progress through its feed.
    VoiceFeed voiceFeed;
    // The agent view's demonstration take streams in as a ghost.
    bool takePlanted = false;
    void plantTake();
    void arriveTake();
    void clearTake();
    juce::File takeFile;   // the arrived take's file, deleted with the take
    void stageRoll();
    void scrollRoll (bool bottom);
};

} // namespace veskdaw
