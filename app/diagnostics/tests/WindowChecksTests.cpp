// The snapshot mode's view staging on the window's side: which of the
// window's steps each named view runs, in order, and the agent view's
// demonstration take, which shows only in that view; the capture run's
// probes on the window's real parts (the note toggle, the reorder, the
// import's status line, the loop lab, the time machine, the song box).

#include "diagnostics/WindowChecks.h"

#include <arrange/ArrangementView.h>
#include <arrange/LaneEditDock.h>
#include <commands/FocusRing.h>
#include <commands/look/IconButton.h>
#include <commands/Keymap.h>
#include <commands/midi/MidiDock.h>
#include <commands/PromptPalette.h>
#include <topbar/TransportDock.h>
#include <commands/ViewSwitch.h>
#include <conversation/ChatPanel.h>
#include <conversation/InlineAsk.h>
#include <conversation/PromptBox.h>
#include <conversation/TimeMachineDock.h>
#include <conversation/VoiceDock.h>
#include <faces/FaceDock.h>
#include <jam/JamDock.h>
#include <live/TakeRecorder.h>
#include <loops/LibraryGroup.h>
#include <pianoroll/PianoRollEditor.h>
#include <producer/PickerDock.h>
#include <producer/ProducerRails.h>
#include <producer/ProposalDeck.h>
#include <producer/TakeFlow.h>
#include <browser/tests/DropWindowFake.h>
#include <producer/tests/RailsFake.h>
#include <producer/tests/TakeFakes.h>
#include <score/page/ScorePage.h>
#include <session/ProducerSession.h>
#include <session/SessionLaneEdits.h>
#include <session/SongSession.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// Accepts each drag and does nothing with the drop. It stands for the window both as the component
// that holds the panels and as a drop target.
struct Canvas : juce::Component, juce::DragAndDropTarget
{
    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDropped (const SourceDetails&) override {}
};

struct Keys : juce::KeyListener
{
    // Returning false leaves the key unhandled, so this listener takes no key away from the
    // panels.
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
};

// A window of real panels around a song session; every window step the
// staging takes is written down.
struct Rig
{
    // Declared first, so JUCE is running before the components below are built and shuts down only
    // after they are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    // Only a unique path at this point. The constructor body turns it into a folder, which then
    // serves as the songs folder of the library and the time machine.
    juce::TemporaryFile songs { "windowchecks" };
    Canvas window;
    Keys keys;
    veskdaw::testing::RecordedTake takeSide; // the take review's requests and window
    // The session's status line is the window's label (status, below).
    struct StatusLabel final : SongSession::Lines
    {
        // Holds the rig by reference because the label is declared much further down and does not
        // exist yet. The session must send no status before the rig's members are built, nor while
        // they are being torn down.
        explicit StatusLabel (Rig& r) : rig (r) {}
        void status (const juce::String& t) override { rig.status.setText (t, juce::dontSendNotification); }
        void activity (const juce::String&) override {}
        Rig& rig;
    } statusLabel { *this };
    SongSession session { statusLabel };
    // One object answers for two panels: the arrangement and the lane dock are both given it, so
    // they see the same window.
    struct ArrangeWindow final : ArrangementView::Window, LaneEditDock::Window
    {
        void wireLane (TrackLane&, const LaneSpec&) override {}
        void layOut() override {}
        void viewMoved (double, double) override {}
        bool lanesInFront() override { return true; }
        void groupFlag (int, int, bool, bool) override {}
        void mixFlag (int, int, bool, bool) override {}
        int mixFlags (int, int) override { return 0; }
        void mixGain (int, int, double) override {}
        void mixPan (int, double) override {}
        ArrangementView::KeptView loadView (const juce::String&) override { return {}; }
        void keepView (const juce::String&, const ArrangementView::KeptView&) override {}
        // Drops the function instead of keeping it, so work the arrangement puts off never runs in
        // these tests.
        void later (int, std::function<void()>) override {}
        void panesLaid (const std::vector<juce::Rectangle<int>>&) override {}
        double snapBeats() override { return 0.0; }
        std::pair<double, double> loopRegion() override { return { -1.0, -1.0 }; }
        void setLoop (double, double) override {}
        void openTrackRack (int) override {}
        void openBusRack (int) override {}
        void showHistory (const juce::String&) override {}
        bool renameTrack (int, const juce::String&) override { return false; }
        void railDrop (int, const juce::String&, const juce::String&, double) override {}
        void rebuildLanes() override {}
    } arrangeWindow;
    // Members are built in the order they are declared. The window, the session and the panel's
    // own window must therefore stand above the panel that refers to them, and moving one below it
    // would hand out a reference to an object not yet built.
    ArrangementView arrangement { window, session, arrangeWindow };
    PianoRollEditor roll;
    PromptBox prompt;
    ChatPanel chat;
    ProposalDeck deck;
    Keymap keymap;
    juce::ComboBox modelBox;
    // Plain components take the place of these panels, since the staging only needs something to
    // refer to here; what it does to them goes through the logged steps.
    juce::Component veil, mixer, liveGrid, pads, history;
    IconButton play { "Play", 0 };
    juce::ToggleButton seed;
    ViewSwitch views;
    // Left without a path, so neither names a file on the disk.
    juce::File exchange, receipts;
    ProducerSession producer { session, {} };
    veskdaw::testing::RailsWindowFake railsWindow;
    ProducerRails rails { railsWindow };
    TakeFlow flow;
    struct VoiceWindow final : VoiceDock::Window
    {
        bool loopLabOn() override { return false; }
        void promptChanged() override {}
    } voiceWindow;
    VoiceDock voice { session, prompt, voiceWindow };
    // Lane edits go through this target into the same session the tests look at.
    SessionLaneEdits laneTarget { session };
    LaneEditDock laneEdits { window, arrangement, session, laneTarget, arrangeWindow };
    PromptPalette palette { keymap };
    struct PickerWindow final : PickerDock::Window
    {
        void status (const juce::String&) override {}
        void activity (const juce::String&) override {}
        void error (const juce::String&) override {}
        void relaunchProducer() override {}
        void saveGenre (const juce::String&, const juce::String&) override {}
        std::pair<juce::String, juce::String> loadGenre() override { return {}; }
    } pickerWindow;
    PickerDock pickers { pickerWindow };
    InlineAsk inlineAsk;
    struct TransportWindow final : TransportDock::Window
    {
        void stirred() override {}
        void refreshTransportLabels() override {}
        void transportStopped() override {}
        // Reports that no command ran, so a panel cannot act through the transport's window.
        bool runCommand (const juce::String&, const juce::var&) override { return false; }
        void savePref (const juce::String&, const juce::var&) override {}
    } transportWindow;
    TransportDock transport { session, transportWindow };
    int gridChoice = 0;
    // The ring gets a callback that does nothing.
    FocusRing focusRing { window, [] {} };
    // The MIDI dock's window: no engine, the session's song, nothing said.
    struct MidiWindow final : MidiDock::Window
    {
        explicit MidiWindow (SongSession& s) : session (s) {}
        engine::Engine* engine() override { return nullptr; }
        engine::Edit* edit() override { return nullptr; }
        // Returns the song in the session's store itself, so changes a test makes to the tracks
        // are seen here at once.
        const Song& song() override { return session.store.song; }
        // No track is the primary one.
        int primaryTrack() override { return -1; }
        void status (const juce::String&) override {}
        void info (const juce::String&) override {}
        void pill (const juce::String&, const juce::StringArray&) override {}
        void activity (const juce::String&) override {}
        bool followTempo (double) override { return false; }
        void clockStartStop (bool) override {}
        bool learnBinding (MidiLearn&, int) override { return false; }
        bool forgetBinding (int) override { return false; }
        bool forgetAllBindings() override { return false; }
        bool runCommand (const juce::String&, const juce::var&) override { return false; }
        SongSession& session;
    } midiWindow { session };
    MidiDock midi { midiWindow };
    // The jam dock's window: no device, nothing said, saved or merged.
    struct JamWindow final : JamDock::Window
    {
        juce::String producerGenre() override { return {}; }
        juce::AudioDeviceManager* device() override { return nullptr; }
        void pill (const juce::String&, const juce::StringArray&) override {}
        void relayout() override {}
        void mergeTake (const juce::String&) override {}
        void saveGenre (const juce::String&) override {}
        void saveVibe (const juce::String&) override {}
        void saveGain (double) override {}
    } jamWindow;
    JamDock jam { session, jamWindow, "house", "chill", 0.8, {}, {} };
    struct FaceWindow final : faces::FaceDock::Window
    {
        void later (int, std::function<void()>) override {}
        juce::Point<int> screenPosition() override { return {}; }
    } faceWindow;
    faces::FaceDock faceDock { session, faceWindow };
    // The status line as the window has it: a label titled "Status".
    juce::Label status;
    // The drops' window: nothing is dropped here.
    droptest::DropWindowFake dropWindow;
    // The library's window: nothing plays, exports or joins here.
    struct LibraryWindow final : LibraryGroup::Window
    {
        void error (const juce::String&) override {}
        // Runs the function at once, unlike the other windows of this rig, which drop it. Work the
        // library puts off is thus done when its call returns, and the lab test needs no message
        // loop.
        void later (int, std::function<void()> fn) override { fn(); }
        void relayout() override {}
        void selectTrack (int) override {}
        void pointedChanged() override {}
        bool openSong (const juce::File&) override { return false; }
        void merged() override {}
        void stopPlayback() override {}
        void loopPlaying() override {}
        void showLiveGrid() override {}
        void labChanged (bool) override {}
        void exported (const juce::File&, const juce::String&) override {}
    } libraryWindow;
    // The library gets the same temporary folder for both of its folders, and no object for the
    // pointer before them.
    LibraryGroup library { session, producer, nullptr, songs.getFile(), songs.getFile(), libraryWindow, dropWindow };
    ScorePage score;
    IconButton rec { "Rec", 1 };
    TakeRecorder recorder;
    // The time machine's window: no Edit plays here, nothing lays out.
    struct TimeWindow final : TimeMachineDock::Window
    {
        // Dropped, so what the time machine puts off does not run after a probe has returned.
        void later (int, std::function<void()>) override {}
        void paneToggled() override {}
        void play() override {}
        void stopPlayback() override {}
        void songReplaced() override {}
    } timeWindow;
    // Looks for versions under the temporary folder. The last test makes a git repository there,
    // and until then there is no history to find.
    TimeMachineDock timeMachine { session, songs.getFile(), timeWindow };
    // The log the view tests compare: one entry per window step, in the order they were called.
    juce::StringArray steps;
    // The agent mode as the window holds it. It is kept for real, not just logged, because the
    // staging asks for it again through agentMode.
    bool agent = false;
    // The window's own steps, each written down as it runs; the producer,
    // the songs and the error cards are not reached here.
    struct ChecksWindow final : WindowChecks::Window
    {
        explicit ChecksWindow (Rig& r) : rig (r) {}
        void say (const juce::String& s) { rig.steps.add (s); }
        // Writes a switch as its name and 0 or 1, so bay (false) becomes "bay:0".
        void flag (const juce::String& s, bool on) { say (s + ":" + juce::String ((int) on)); }
        void rebuildLanes() override { say ("lanes"); }
        // The suffix separates a forced opening from a plain one: track 1 opened by force reads
        // "open:1:forced".
        void openRoll (int t, bool force) override { say ("open:" + juce::String (t) + (force ? ":forced" : "")); }
        void openTakeRoll (int t) override { say ("openTake:" + juce::String (t)); }
        void closeRoll() override { say ("closeRoll"); }
        // With no ghost to show, the roll has only the song's own notes.
        const TrackDiff* rollGhost() override { return nullptr; }
        bool agentMode() const override { return rig.agent; }
        // Stores the mode before logging it, so a question from the staging right after this call
        // gets the new value.
        void setAgentMode (bool on) override { rig.agent = on, flag ("agent", on); }
        void rollProp (int, const juce::String&) override { say ("rollProp"); }
        void showInlineAsk() override { say ("inlineAsk"); }
        void dialect (const juce::String& d) override { say ("dialect:" + d); }
        void promptText (const juce::String& t) override { say ("prompt:" + t); }
        void keep() override { say ("keep"); }
        void loadSong (const juce::File& f) override { say ("load:" + f.getFileName()); }
        void narrate (int, const juce::String& t, const juce::String&, std::function<void()>) override { say ("narrate:" + t); }
        void hideRoll() override { say ("hide"); }
        void browser (const juce::String& v) override { say ("browser:" + v); }
        void bay (bool on) override { flag ("bay", on); }
        void closeRack() override { say ("closeRack"); }
        void history() override { say ("history"); }
        void closeHistory() override { say ("closeHistory"); }
        void setView (int v) override { say ("view:" + juce::String (v)); }
        // Stays 0 whatever setView was given. The tests judge a view change by its "view:" entry
        // and cannot read it back here.
        int view() override { return 0; }
        void live() override { say ("live"); }
        void mix() override { say ("mix"); }
        void rack (bool on) override { flag ("rack", on); }
        // The census flag picks the word, so the log tells a staged view ("tune:0") from a timed
        // switch ("tune-quiet:0"), although both call the same step.
        void tune (bool on, bool census) override { flag (census ? "tune" : "tune-quiet", on); }
        // The amount is written as a short number: 0 and 1 for the closed and full veil, 0.35 for
        // the morph view.
        void veil (float v) override { say ("veil:" + juce::String (v)); }
        void layout() override { say ("layout"); }
        void engineRoom() override { say ("room"); }
        void navigator() override { say ("nav"); }
        void showHelp (bool on) override { flag ("help", on); }
        // An empty area, since no lanes are laid out in this window.
        juce::Rectangle<int> lanesViewport() override { return {}; }
        void openHistory() override { say ("openHistory"); }
        juce::Rectangle<int> viewRegion (const juce::String&) override { return {}; }
        void ask (const juce::String& t) override { say ("ask:" + t); }
        void send() override { say ("send"); }
        ProducerRunState producerState() override { return {}; }
        Rig& rig;
    } checksWindow { *this };
    // Declared last, so it is destroyed before the panels it works on.
    std::unique_ptr<WindowChecks> checks;

    Rig()
    {
        // The folder has to exist before the review is given it, because takes are written there
        // as files.
        songs.getFile().createDirectory();
        // Creates the session's review, which the tests reach through session.review; it must be
        // made before a view is staged. The recorder is passed twice because it plays two parts,
        // the requests and the window.
        session.makeReview (songs.getFile(), takeSide, takeSide);
        session.store.song.tracks.resize (3);
        // Track 1 is the only one with a note. That is why the roll view is expected to open track
        // 1, and it gives the demonstration take something to copy.
        session.store.song.tracks[1].notes.push_back ({ 0.0, 1.0, 60, 0.8, 1.0 });

        // Built in the body, when the panels, the session and the songs folder are ready. The
        // parts are given by position, and mixer, liveGrid, pads and history are all plain
        // components, so swapping two of them would still compile.
        checks = std::make_unique<WindowChecks> (
            WindowChecks::Parts { window, window, keys, session, arrangement, roll, prompt, chat, deck, keymap, modelBox, veil,
                                  seed, views, mixer, liveGrid, pads, history, play, exchange, receipts, producer, rails, flow, voice,
                                  laneEdits, palette, pickers, inlineAsk, nullptr, transport, gridChoice, focusRing, midi, jam,
                                  faceDock, library, score, rec, recorder, timeMachine },
            checksWindow);
    }

    // Clears the log first, so the returned text holds the steps of this call alone, joined by
    // spaces. Agent mode and the take are not reset and carry over from one call to the next.
    juce::String stage (const juce::String& view, bool keepAgent = false)
    {
        steps.clear();
        checks->stageView (view, keepAgent);
        return steps.joinIntoString (" ");
    }
};
} // namespace

TEST (WindowChecks, EachViewRunsItsOwnStepsInOrder)
{
    struct Case { const char* view; bool keepAgent, agentBefore; const char* steps; };
    // A row reads from left to right: "mix" names the browser view, closes the bay and the rack,
    // sets view 1, shows the mixer, and ends with agent, veil, tune and layout. Two rows leave
    // that pattern: history stops after opening its panel, and rack_master has no closeRack
    // because it opens the rack instead.
    const Case cases[] {
        { "mix", false, false, "browser:mix bay:0 closeRack view:1 mix agent:0 veil:0 tune:0 layout" },
        { "live", false, false, "browser:live bay:0 closeRack view:2 live agent:0 veil:0 tune:0 layout" },
        { "score", false, false, "browser:score bay:0 closeRack view:3 agent:0 veil:0 tune:0 layout" },
        { "history", false, false, "browser:history bay:0 closeRack history" },
        { "bay", false, false, "browser:bay bay:1 closeRack closeHistory view:0 agent:0 veil:0 tune:0 layout" },
        { "rack_master", false, false, "browser:rackmaster bay:0 closeHistory view:0 rack:1 agent:0 veil:0 tune:0 layout" },
        { "tune", false, false, "browser:tune bay:0 closeRack closeHistory view:0 agent:0 veil:0 tune:1 layout" },
        { "arrange", false, false, "browser:arrange bay:0 closeRack view:0 agent:0 veil:0 tune:0 layout nav" },
        { "roll", false, false, "browser:roll bay:0 closeRack view:0 open:1:forced agent:0 veil:0 tune:0 layout" },
        { "agent", false, false, "browser:agent bay:0 closeRack view:0 agent:1 veil:1 tune:0 layout room" },
        // The time machine closes only for the panels that take its place;
        // kept agent mode stays on over the other views, but not the morph.
        { "score", true, true, "browser:score bay:0 closeRack view:3 agent:1 veil:1 tune:0 layout" },
        { "morph", true, true, "browser:morph bay:0 closeRack view:0 agent:0 veil:0.35 tune:0 layout" },
        { "mix", false, true, "browser:mix bay:0 closeRack view:1 mix agent:0 veil:0 tune:0 layout" },
    };
    for (const auto& c : cases)
    {
        // A fresh rig for each row, so a take or an agent mode left by one view cannot change the
        // steps of the next.
        Rig rig;
        // Set directly and not through setAgentMode, so that it leaves no entry in the log.
        rig.agent = c.agentBefore;
        EXPECT_EQ (rig.stage (c.view, c.keepAgent), c.steps) << c.view;
    }
}

TEST (WindowChecks, TheDemonstrationTakeShowsOnlyInTheAgentView)
{
    Rig rig;
    rig.stage ("agent");
    EXPECT_TRUE (rig.session.review->take().ghostShown) << "a take streams in to show";
    // Staging the agent view a second time has to leave a take on show, not switch it off.
    rig.stage ("agent");
    EXPECT_TRUE (rig.session.review->take().ghostShown);
    rig.stage ("arrange");
    EXPECT_FALSE (rig.session.review->take().ghostShown) << "the planted take goes with the agent view";

    // A song without tracks has nothing to show.
    rig.session.store.song.tracks.clear();
    rig.stage ("agent");
    EXPECT_FALSE (rig.session.review->take().ghostShown);
}

// The paint bench's two halves: the take comes and goes with the staging,
// before the clock; the timed switch runs the view's steps without the
// census steps (the room's and the navigator's lines, the lab's rows laid
// out offscreen).
TEST (WindowChecks, ATimedSwitchFindsItsContentStagedAndPrintsNoCensus)
{
    Rig rig;
    // Unlike the streamed ghost of the full staging, this leaves a complete take pending, with its
    // file already written.
    rig.checks->snapStageContent ("agent");
    EXPECT_TRUE (rig.session.review->take().takePending) << "arrived whole in the view before";
    // The path is fetched while the take is there, so that its removal can be checked later, when
    // the take is gone.
    const auto file = rig.session.review->takeFile (".json");
    EXPECT_TRUE (file.existsAsFile());
    // Cleared after the content is staged, so the comparison covers only what the timed switch
    // does.
    rig.steps.clear();
    rig.checks->snapSwitchView ("agent");
    // The same steps as the agent row of the first test, but with "tune-quiet" for "tune" and
    // without "room" at the end.
    EXPECT_EQ (rig.steps.joinIntoString (" "), "browser:agent bay:0 closeRack view:0 agent:1 veil:1 tune-quiet:0 layout");
    // Staging another view's content is what removes the take, before the switch itself. The time
    // for clearing it thus stays out of the switch being measured.
    rig.checks->snapStageContent ("tune");
    EXPECT_FALSE (rig.session.review->take().takePending) << "the take leaves before the next switch";
    EXPECT_FALSE (file.exists()) << "with its file";
    rig.steps.clear();
    rig.checks->snapSwitchView ("tune");
    EXPECT_EQ (rig.steps.joinIntoString (" "), "browser:tune bay:0 closeRack closeHistory view:0 agent:0 veil:0 tune-quiet:1 layout");
    rig.steps.clear();
    rig.checks->snapSwitchView ("arrange");
    // Without the "nav" that ends the full staging of this view.
    EXPECT_EQ (rig.steps.joinIntoString (" "), "browser:arrange bay:0 closeRack view:0 agent:0 veil:0 tune-quiet:0 layout");
}

TEST (WindowChecks, TheNoteToggleProbeTogglesThePickedNoteOffAndOnAgain)
{
    Rig rig;
    EXPECT_EQ (rig.checks->snapNoteToggle().line(), "NOTETOGGLE empty");
    // Picks note 0 of track 1, the only note in the rig's song.
    rig.session.selection.toggleNote (rig.session.store.song, 1, 0);
    // The three counts follow the selection through the probe: one note picked, none after the
    // first toggle, and one again after the second.
    EXPECT_EQ (rig.checks->snapNoteToggle().line(), "NOTETOGGLE before=1 after=0 back=1 lane=1 note=0");
    EXPECT_EQ (rig.session.selection.noteCount(), 1) << "the probe leaves the selection as it found it";
}

TEST (WindowChecks, AReorderMovesATrackWithoutAnUndoPointOrReportsNothingMoved)
{
    Rig rig;
    // Names at both ends of the three tracks make a move visible; the track between them keeps its
    // default name.
    rig.session.store.song.tracks[0].name = "a";
    rig.session.store.song.tracks[2].name = "c";
    // `to` is the slot the track is dropped into (0 to the track count).
    EXPECT_FALSE (rig.checks->snapReorder (5, 0));
    // Slot 1 lies just before track 1 and slot 2 just after it, so both drops leave the track
    // where it is and report false.
    EXPECT_FALSE (rig.checks->snapReorder (1, 1));
    EXPECT_FALSE (rig.checks->snapReorder (1, 2));
    // Slot 3 lies behind the last of three tracks. Taking track 0 out moves the others down by
    // one, so "a" ends at index 2.
    EXPECT_TRUE (rig.checks->snapReorder (0, 3));
    EXPECT_EQ (rig.session.store.song.tracks[2].name, "a");
    // The move is there in the song, yet the history has nothing to undo.
    EXPECT_FALSE (rig.session.store.history.canUndo());
}

TEST (WindowChecks, TheImportShowsItsJobAndProgressOnTheStatusLine)
{
    Rig rig;
    EXPECT_EQ (rig.checks->snapImportDock ("hands.wav", "SEPARATING STEMS", 0.47f, 83).text, "")
        << "a window without a status line shows nothing";

    // The probe looks for the label by this title among the window's components, so both the title
    // and the adding below are needed before it finds a status line.
    rig.status.setTitle ("Status");
    rig.window.addAndMakeVisible (rig.status);
    rig.status.setBounds (0, 0, 600, 20);
    const auto shown = rig.checks->snapImportDock ("hands.wav", "SEPARATING STEMS", 0.47f, 83);
    // The 83 seconds become 1:23 and the fraction 0.47 becomes 47%, with the file name at the end.
    EXPECT_EQ (shown.text, "SEPARATING STEMS  1:23  47%  hands.wav");
    // Whole means that the label has room for the full text, which is a separate question from
    // what the text says.
    EXPECT_TRUE (shown.whole);

    // Two lines where one is too short, as the window's status line wraps.
    rig.status.setBounds (0, 0, 150, 2 * (int) rig.status.getFont().getHeight() + 6);
    // The label is 150 wide and two font heights plus 6 tall, so the same text fits only when it
    // is broken over two lines.
    EXPECT_TRUE (rig.checks->snapImportDock ("hands.wav", "SEPARATING STEMS", 0.47f, 83).whole);
    // Too small for the line: shown, but cut off.
    rig.status.setBounds (0, 0, 60, 20);
    // At 60 by 20 the text is still set on the label, but the probe reports that it does not fit.
    EXPECT_FALSE (rig.checks->snapImportDock ("hands.wav", "SEPARATING STEMS", 0.47f, 83).whole);
    // A hidden label counts as no status line: the probe returns empty text although the label
    // still has its title and place.
    rig.status.setVisible (false);
    EXPECT_EQ (rig.checks->snapImportDock ("hands.wav", "SEPARATING STEMS", 0.47f, 83).text, "");
}

TEST (WindowChecks, TheLabTheTimeMachineAndTheSongBoxProbes)
{
    Rig rig;
    // The window gets a real size before the library is added, so the lab's cards have an area to
    // be laid out in.
    rig.window.setSize (1200, 800);
    rig.library.addTo (rig.window);
    // Four demonstration loops, one card each, the second lit.
    EXPECT_EQ (rig.checks->snapLab(), 4);
    // The second staging must replace the first one's loops; adding to them would give eight.
    EXPECT_EQ (rig.checks->snapLab(), 4) << "staged again, still four cards";
    // Counts on the buttons themselves instead of trusting the probe's number. The text filter
    // leaves out buttons in the dock that are not loop cards.
    int lit = 0, cards = 0;
    for (auto* card : rig.library.lab.dock.cards)
        if (LoopSession::isLoopCard (card->getButtonText()))
        {
            ++cards;
            lit += card->getToggleState() ? 1 : 0;
        }
    EXPECT_EQ (cards, 4);
    EXPECT_EQ (lit, 1);

    // A songs folder without history has no version to stage.
    EXPECT_FALSE (rig.checks->snapPreviewHistory ("0123abcd"));
    // A failed preview must not leave a pending take behind.
    EXPECT_FALSE (rig.session.review->take().takePending);
    // With a commit of the song, that version becomes the pending take.
    const auto root = rig.songs.getFile();
    // The songs lie in a folder below the root, which is also the path added to git further down.
    root.getChildFile ("songs").createDirectory();
    root.getChildFile ("songs/demo.json")
        .replaceWithText (R"({"version": 1, "bpm": 120, "lengthBars": 4, "tracks": [{"name": "keys", "source": {"kind": "synth"},
                             "notes": [{"start": 0, "len": 1, "pitch": 60, "vel": 0.8}]}]})");
    // Runs git inside the temporary folder and returns its trimmed output, or an empty string if
    // it cannot start or exits with an error. The name and mail are passed with each call, so the
    // commit works on a machine where git has no user set up.
    auto git = [&root] (const juce::StringArray& args) {
        juce::ChildProcess p;
        juce::StringArray argv { "git", "-C", root.getFullPathName(), "-c", "user.name=t", "-c", "user.email=t@t" };
        argv.addArray (args);
        if (! p.start (argv))
            return juce::String();
        const auto out = p.readAllProcessOutput().trim();
        return p.getExitCode() == 0 ? out : juce::String();
    };
    git ({ "init", "-q" });
    git ({ "add", "songs" });
    git ({ "commit", "-qm", "start" });
    // Also shows whether the calls before it worked, as their results are not looked at: without a
    // commit there is no HEAD to resolve, and the empty result fails the length check.
    const auto sha = git ({ "rev-parse", "HEAD" });
    ASSERT_EQ (sha.length(), 40) << "git makes the history";
    // The store has to name the song whose file was committed, because the version is looked up
    // for the current song.
    rig.session.store.songName = "demo";
    EXPECT_TRUE (rig.checks->snapPreviewHistory (sha));
    EXPECT_TRUE (rig.session.review->take().takePending);

    // Both openings of the song box report 1 and both latches read 0, so the first opening leaves
    // nothing set that would block the second.
    EXPECT_EQ (rig.checks->snapSongPickReopen(), "SONGPICK first=1 latch1=0 second=1 latch2=0");
}
