/*
 * Checks the session by its effects: a test builds a fresh rig, makes a gesture, and then compares
 * the song in the store, the song file, the engine's copy, the undo stacks and the status lines.
 * The table test at the top crosses the states of a take review with the hand gestures and asks
 * which of them may change the song. The tests after it follow single gestures through saving,
 * undo and the live Edit, and several end by offering a take and expecting a refusal. Order
 * matters in them: history and marks are set up before a take is proposed, because a waiting take
 * refuses most edits.
 */
#include "SessionFixture.h"

#include <edits/LaneEdits.h>
#include <arrange/LiveGrid.h>

#include <engine/model/Edit.h>
#include <engine/processors/BuiltinPlugins.h>

using namespace veskdaw;
using sessiontest::SessionRig;

namespace
{
// The values index the name table in nameOf, so a new state needs its name at the same position
// there and a row of its own in the permission table.
enum class State { idle, streaming, liveListen, pending, audition, verdictInFlight };
// The order is shared with the names in nameOf and with the columns of the permission table, which
// the loop reaches by casting an int back to Op. Inserting a gesture in the middle shifts all the
// later columns.
enum class Op { noteEdit, fader, groupMute, gridSlot, rulerTempo, addTrack, masterFader, sendDrag, returnBus, importJoin, learnBinding, dropMidi, pluginTrack, trackMove, blockPaste, undo, redo };
// Has to equal the number of Op values. It sizes the rows and bounds the loop, so a gesture added
// without raising it would not be run at all.
constexpr int opCount = 17;

const char* nameOf (State s)
{
    // Listed in the order of State; the lookup has no bounds check.
    static const char* names[] = { "idle", "streaming", "live listen", "pending", "audition", "verdict in flight" };
    return names[(int) s];
}

const char* nameOf (Op o)
{
    // Listed in the order of Op. The text shows up in the trace of a failing table cell, so a
    // swapped pair would send the reader to the wrong gesture.
    static const char* names[] = { "note edit",   "fader",        "group mute", "live-grid slot", "ruler tempo",
                                   "add track",   "master fader", "send drag",  "return bus",     "import join",
                                   "MIDI learn",  "MIDI drop",    "plug-in track", "track move", "block paste",
                                   "undo",        "redo" };
    return names[(int) o];
}

// Takes an idle review to the wanted state by the calls a take would cause. The ASSERTs here
// return from this function alone, so the caller has to look at HasFatalFailure before it goes on.
void enter (SessionRig& r, State s)
{
    auto& review = r.review();
    switch (s)
    {
        // A fresh rig is already idle: no take has been shown to its review.
        case State::idle:
            break;
        // A ghost without the audition toggle leaves the lanes on the song, which is why the table
        // still allows edits here.
        case State::streaming:
            review.onGhost (sessiontest::takeSong());
            break;
        // The same ghost as in streaming; the toggle is what puts the take in the lanes and turns
        // the permissions around.
        case State::liveListen:
            review.onGhost (sessiontest::takeSong());
            review.toggleAudition();
            ASSERT_TRUE (review.take().liveListen);
            break;
        case State::pending:
            r.propose();
            break;
        case State::audition:
            r.propose();
            review.toggleAudition();
            ASSERT_TRUE (review.take().auditionTake);
            break;
        // The decision is sent but not answered here, so the review stays between the verdict and
        // its result while the gesture runs.
        case State::verdictInFlight:
            r.propose();
            review.decideProposal (true, {});
            ASSERT_TRUE (review.take().decisionInFlight);
            break;
    }
}

// One step to undo and one to redo: two tempo edits, the second undone.
void prepareHistory (SessionRig& r)
{
    // Leaves the song at 111 bpm with the demo's tempo one undo away and 112 one redo away, so
    // that both directions change the song's text. It has to run before the review state is
    // entered, since undo is refused once a take is pending.
    ASSERT_TRUE (r.session.typeTempo (111.0));
    ASSERT_TRUE (r.session.typeTempo (112.0));
    ASSERT_TRUE (r.session.undo());
    ASSERT_TRUE (r.session.store.history.canUndo());
    ASSERT_TRUE (r.session.store.history.canRedo());
}

// Runs the gesture the way its panel reaches the session.
void perform (SessionRig& r, Op op, LiveGrid& grid)
{
    // An allowed gesture is recognised by a changed song text, so the arguments must differ from
    // what the demo song already holds. A gesture that happened to set the present value would
    // fail its allowed cells.
    auto& s = r.session;
    switch (op)
    {
        case Op::noteEdit:
            // The bass has notes at beats 0 and 2, so beat 5 is free and the toggle adds a note.
            s.toggleCell (1, 5.0);
            break;
        case Op::fader:
            // The fields are the kind of move, the track, the send index (-1 when the move is not
            // about a send) and the value.
            s.mix ({ MixMove::What::gain, 0, -1, -9.0 });
            break;
        case Op::groupMute:
            s.mixGroup (0, 2, true, false);
            break;
        case Op::gridSlot:
            grid.seedSlot (2, 1);
            break;
        case Op::rulerTempo:
            // One tempo point, plus 128 as the tempo the song starts with; a zero there would keep
            // the song's own.
            s.setTempoMap ({ { 4.0, 140.0, 0.0 } }, 128.0);
            break;
        case Op::addTrack:
        {
            SongTrack t;
            t.name = "Strings";
            s.addTrack (t);
            break;
        }
        case Op::masterFader:
            s.mixMaster (-6.0);
            break;
        case Op::sendDrag:
            // The demo's send stands at -12 dB, so both steps are real changes; sendEnd closes the
            // drag and makes it one step.
            s.sendStep (0, 0, -18.0);
            s.sendStep (0, 0, -16.0);
            s.sendEnd();
            break;
        case Op::returnBus:
            s.addReturnBus ("delay");
            break;
        case Op::importJoin:
        {
            // The imported track needs a note, because a track without content is left behind and
            // the song would not change. Its name clashes with the demo's first track on purpose
            // or not, the join still adds a lane.
            Song imported;
            imported.bpm = 100.0;
            SongTrack t;
            t.name = "Drums";
            t.notes = { sessiontest::note (0, 36) };
            imported.tracks.push_back (t);
            s.mergeImport (imported);
            break;
        }
        case Op::learnBinding:
        {
            // Learning takes two parts: a target is armed first, then a controller number arrives
            // and is bound to it.
            MidiLearn learn;
            learn.arm (1, "volume");
            s.learnBinding (learn, 7);
            break;
        }
        case Op::dropMidi:
            s.dropMidi ("riff.mid", { sessiontest::note (1, 64) }, 2, 0.0);
            break;
        case Op::pluginTrack:
            s.addPluginTrack ("Surge XT", "Warm Pad");
            break;
        case Op::trackMove:
            s.moveTrack (0, 3);
            break;
        case Op::blockPaste:
        {
            // A block copied before the gesture (copying changes no song).
            Song shown = sessiontest::demoSong();
            // The selection maps a track index to note indices: both notes of the bass, at beats 0
            // and 2.
            LaneSelection picked;
            picked.notes[1] = { 0, 1 };
            BlockClipboard clip;
            // Only the text is handed on. The session's own clipboard stays out of it, so the
            // paste has to read the block from the text.
            const auto text = blockCopy (shown, picked, clip).text;
            bool viewReset = false;
            // The block goes in at beat 4 on a grid of one beat, so its two notes land at 4 and 6.
            s.pasteBlock (text, 4.0, 1.0, viewReset);
            break;
        }
        // The history holds a step each way before the review state was
        // entered (prepareHistory).
        case Op::undo:
            s.undo();
            break;
        case Op::redo:
            s.redo();
            break;
    }
}
} // namespace

// Every hand edit asks the one rule. While the lanes show the take (live
// listen, audition) and while a verdict is on its way, nothing edits the song;
// a take that waits refuses what KEEP would silently discard, but the mix
// stays in the user's hands.
TEST (SongSession, EditPermissionByReviewStateAndGesture)
{
    // Columns: note edit, fader, group mute, live-grid slot, ruler tempo, add
    // track, master fader, send drag, return bus, import join, MIDI learn,
    // MIDI drop, plug-in track, track move, block paste, undo, redo.
    struct Row { State state; bool allowed[opCount]; const char* refusal; };
    // One-letter names keep the rows narrow enough to be read as a grid; the capital makes the
    // allowed cells stand out.
    constexpr bool Y = true, n = false;
    // The pending row is the mixed one: fader, group mute and master fader pass, the rest is
    // refused. The first two rows refuse nothing, so their refusal text stays empty and is not
    // looked at.
    const Row rows[] = {
        { State::idle,            { Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y }, "" },
        { State::streaming,       { Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y }, "" },
        { State::liveListen,      { n, n, n, n, n, n, n, n, n, n, n, n, n, n, n, n, n }, SongSession::takePreview },
        { State::pending,         { n, Y, Y, n, n, n, Y, n, n, n, n, n, n, n, n, n, n }, SongSession::resolveFirst },
        { State::audition,        { n, n, n, n, n, n, n, n, n, n, n, n, n, n, n, n, n }, SongSession::takePreview },
        { State::verdictInFlight, { n, n, n, n, n, n, n, n, n, n, n, n, n, n, n, n, n }, SongSession::resolveFirst },
    };
    // Six states by seventeen gestures gives 102 cells. Each cell gets its own rig, so an edit or
    // a refusal in one cannot colour the next.
    for (const auto& row : rows)
        for (int i = 0; i < opCount; ++i)
        {
            const auto op = (Op) i;
            // Names the cell, such as "pending x fader", in the message of a failure below;
            // without it a failure in the shared lines would not tell which cell it came from.
            SCOPED_TRACE (juce::String (nameOf (row.state)) + " x " + nameOf (op));
            SessionRig r;
            LiveGrid grid (r.session);
            // The grid is pointed at the song in the store itself, not at a copy, so that it works
            // on the song whose text is compared.
            grid.song = &r.session.store.song;
            prepareHistory (r);
            enter (r, row.state);
            // A state that was not reached makes the remaining comparisons meaningless, so the
            // whole test stops here.
            if (HasFatalFailure())
                return;
            // Taken after the history and the state are prepared, so the tempo edits of
            // prepareHistory do not count as the gesture's change.
            const auto songBefore = r.songText();
            const auto fileBefore = r.songFile().loadFileAsString();
            // Drops the lines of the preparation; a refusal found afterwards was said by this
            // gesture.
            r.statuses.clear();

            perform (r, op, grid);

            if (row.allowed[i])
            {
                // Looking for both refusals also catches a gesture that changes the song and still
                // tells the user it was refused.
                EXPECT_NE (r.songText(), songBefore);
                EXPECT_FALSE (r.statuses.contains (SongSession::resolveFirst));
                EXPECT_FALSE (r.statuses.contains (SongSession::takePreview));
            }
            else
            {
                // A refusal has to hold in memory and on disk, and it has to give the reason that
                // belongs to this state, not just some reason.
                EXPECT_EQ (r.songText(), songBefore);
                EXPECT_EQ (r.songFile().loadFileAsString(), fileBefore);
                EXPECT_TRUE (r.statuses.contains (row.refusal)) << r.statuses.joinIntoString (" | ");
            }
        }
}

// Mix moves change the live Edit in place. The tracks are fetched before the moves and read after
// them, so the checks would look at the wrong objects if a move swapped the Edit; the pointer
// comparison rules that out first.
TEST (SongSession, AFaderMoveGoesStraightToTheEngineWithNoUndoStep)
{
    SessionRig r;
    auto& s = r.session;
    const auto* edit = s.edit();
    ASSERT_NE (edit, nullptr);
    // The engine lists the song's tracks first and the buses after them, so with three tracks the
    // bus is index 3. The mix moves use the same numbering.
    const auto tracks = engine::getAudioTracks (*edit);
    ASSERT_EQ (tracks.size(), 4u); // three tracks and the bus
    // The depth is compared, not assumed to be zero, so the test does not depend on what loading
    // the song leaves in the history.
    const auto undoDepth = s.store.history.undoStack.size();

    ASSERT_TRUE (s.mix ({ MixMove::What::gain, 1, -1, -7.5 }));
    ASSERT_TRUE (s.mix ({ MixMove::What::pan, 1, -1, 0.25 }));
    ASSERT_TRUE (s.mix ({ MixMove::What::gain, 3, -1, -1.5 })); // the bus fader
    ASSERT_TRUE (s.mix ({ MixMove::What::send, 0, 0, -20.0 }));

    EXPECT_EQ (s.edit(), edit) << "no rebuild";
    EXPECT_FLOAT_EQ (tracks[1]->getVolumePlugin()->getVolumeDb(), -7.5f);
    EXPECT_FLOAT_EQ (tracks[1]->getVolumePlugin()->getPan(), 0.25f);
    EXPECT_FLOAT_EQ (tracks[3]->getVolumePlugin()->getVolumeDb(), -1.5f);
    // Starts at a level other than the expected one, so a track without a send plug-in fails the
    // check instead of passing it.
    float sendDb = 0.0f;
    for (auto* p : tracks[0]->getPluginList())
        if (auto* send = dynamic_cast<engine::AuxSendPlugin*> (p))
            sendDb = send->getGainDb();
    EXPECT_FLOAT_EQ (sendDb, -20.0f);

    // The song and the engine's record of it agree field by field: a delta now has nothing to do.
    EXPECT_EQ (s.store.song.tracks[1].gainDb, -7.5);
    // Engine index 3 comes back as bus 0 in the song: the three tracks are subtracted.
    EXPECT_EQ (s.store.song.buses[0].gainDb, -1.5);
    EXPECT_EQ (s.store.song.tracks[0].sends[0].gainDb, -20.0);
    EXPECT_EQ (songToJsonText (s.updater->getEngineSong()), r.songText());
    EXPECT_FALSE (s.engineStale);

    EXPECT_EQ (s.store.history.undoStack.size(), undoDepth);
    // A full countdown means the autosave has been armed and has not ticked yet: the move waits
    // for the autosave instead of being written at once.
    EXPECT_EQ (s.store.autosaveCountdown, SongStore::kAutosaveTicks);
    // The rig collects the change flags by OR, so a test asks for its bit and leaves others, set
    // earlier or along the way, out of account.
    EXPECT_NE (r.changes & SongSession::mixChanged, 0);
}

// Mute is followed into three places, the song, the engine's track and the updater's set, while
// solo must show up in the last two alone.
TEST (SongSession, MuteIsStoredAndSoloIsNot)
{
    SessionRig r;
    auto& s = r.session;
    const auto tracks = engine::getAudioTracks (*s.edit());

    ASSERT_TRUE (s.mix ({ MixMove::What::mute, 2, -1, 1.0 }));
    EXPECT_TRUE (s.store.song.tracks[2].muted);
    EXPECT_TRUE (tracks[2]->isMuted (false));
    EXPECT_EQ (s.updater->mutedTracks, std::set<int> ({ 2 }));

    // Puts the countdown back to its resting value after the mute armed it; otherwise the check
    // below could not tell whether solo armed it again.
    s.store.autosaveCountdown = -1;
    ASSERT_TRUE (s.mix ({ MixMove::What::solo, 0, -1, 1.0 }));
    // Index 3 is the bus, right after the three tracks.
    ASSERT_TRUE (s.mix ({ MixMove::What::mute, 3, -1, 1.0 })); // a bus: the engine only
    EXPECT_EQ (s.store.autosaveCountdown, -1) << "solo and a bus mute leave the song alone";
    EXPECT_EQ (s.updater->soloTracks, std::set<int> ({ 0 }));
    EXPECT_TRUE (tracks[0]->isSolo (false));

    // Solo is no part of the song: it is never refused, even while the lanes show the take.
    r.propose();
    // In an audition the two moves part ways: solo off still passes, while a mute would change the
    // stored song and is refused.
    r.review().toggleAudition();
    EXPECT_TRUE (s.mix ({ MixMove::What::solo, 0, -1, 0.0 }));
    EXPECT_FALSE (s.mix ({ MixMove::What::mute, 0, -1, 1.0 }));
}

// Both roads end in the same song field and the same engine tempo. They differ in the history: a
// typed tempo adds a step, a followed one leaves the depth where it was and just arms the
// autosave.
TEST (SongSession, TypedTempoIsAnUndoStepAndClockTempoIsNot)
{
    SessionRig r;
    auto& s = r.session;
    const auto depth = s.store.history.undoStack.size();

    // One value above and one below the accepted range. Neither may leave an undo step behind, so
    // the depth is checked before the valid tempo is typed.
    EXPECT_FALSE (s.typeTempo (300.0));
    EXPECT_FALSE (s.typeTempo (39.0));
    EXPECT_EQ (s.store.history.undoStack.size(), depth);
    ASSERT_TRUE (s.typeTempo (96.0));
    EXPECT_EQ (s.store.history.undoStack.size(), depth + 1);
    EXPECT_EQ (s.store.song.bpm, 96.0);
    EXPECT_EQ (s.updater->getEngineSong().bpm, 96.0);
    // The tempo is read from the live sequence too, because the updater's song alone would not
    // show that the Edit took it over.
    EXPECT_NEAR (s.edit()->getTempoSequence().getTempo (0).getBpm(), 96.0, 1e-6);

    ASSERT_TRUE (s.followTempo (131.0));
    EXPECT_EQ (s.store.history.undoStack.size(), depth + 1);
    EXPECT_EQ (s.store.song.bpm, 131.0);
    EXPECT_NEAR (s.edit()->getTempoSequence().getTempo (0).getBpm(), 131.0, 1e-6);
    EXPECT_EQ (s.store.autosaveCountdown, SongStore::kAutosaveTicks);
    EXPECT_NE (r.changes & SongSession::transportChanged, 0);
}

TEST (SongSession, AnAddedTrackIsSavedPlayedAndNarrated)
{
    SessionRig r;
    auto& s = r.session;
    SongTrack t;
    t.name = "Strings";
    ASSERT_TRUE (s.addTrack (t));
    // The file is parsed back instead of comparing the store with itself, which proves that the
    // save happened inside addTrack.
    Song onDisk;
    ASSERT_TRUE (parseSong (r.songFile(), onDisk));
    ASSERT_EQ (onDisk.tracks.size(), 4u);
    EXPECT_EQ (onDisk.tracks.back().name, "Strings");
    EXPECT_EQ (s.updater->getEngineSong().tracks.size(), 4u);
    EXPECT_TRUE (r.lines.contains ("[ui] track added: Strings"));
    EXPECT_NE (r.changes & SongSession::lanesRebuilt, 0);
    // Undone directly in the store, past the session's permission rule; what is checked is that
    // the addition was recorded as one step.
    s.store.undo();
    EXPECT_EQ (s.store.song.tracks.size(), 3u);
}

TEST (SongSession, AViewsEditInPlaceIsOneSavedStepThatTheEnginePlays)
{
    SessionRig r;
    auto& s = r.session;
    // Kept to show by comparison that a change reporting false leaves the same Edit in place.
    const auto* editBefore = s.edit();
    const auto fileBefore = r.songFile().loadFileAsString();

    // a change that does nothing is neither saved nor played
    EXPECT_FALSE (s.editSong (EditKind::structure, [] (Song&) { return false; }, true));
    EXPECT_EQ (r.songFile().loadFileAsString(), fileBefore);
    EXPECT_EQ (s.edit(), editBefore);

    // a live-grid edit: the song before it is the undo step, the file is
    // written and the engine rebuilt with the new slots
    const auto songBefore = r.songText();
    const auto depth = s.store.history.undoStack.size();
    // The edit function reports by its return value whether it changed the song; seedSlot hands
    // that answer on. Track 0, slot 0 is then looked for in the file and in the engine's song.
    ASSERT_TRUE (s.editSong (EditKind::structure, [] (Song& song) { return livegrid::seedSlot (song, 0, 0); }, true));
    EXPECT_EQ (s.store.history.undoStack.size(), depth + 1);
    Song onDisk;
    ASSERT_TRUE (parseSong (r.songFile(), onDisk));
    EXPECT_TRUE (onDisk.tracks[0].slots[0].present);
    EXPECT_TRUE (s.updater->getEngineSong().tracks[0].slots[0].present);
    EXPECT_NE (r.changes & SongSession::lanesRebuilt, 0);
    ASSERT_TRUE (s.undo());
    EXPECT_EQ (r.songText(), songBefore);

    // the one rule: while a take waits the change never runs
    r.propose();
    // The lambda sets the flag and reports a change in one expression, so a call that slipped
    // through would show in the flag and in the result.
    bool ran = false;
    EXPECT_FALSE (s.editSong (EditKind::structure, [&ran] (Song&) { return ran = true; }));
    EXPECT_FALSE (ran);
    EXPECT_TRUE (r.statuses.contains (SongSession::resolveFirst));
}

TEST (SongSession, AViewsDragIsOneUndoStepAutosavedAtItsEnd)
{
    SessionRig r;
    auto& s = r.session;
    // Song text and file text are kept apart here because a drag treats them differently: the song
    // moves with each step, while the file must stay as it is until the autosave.
    const auto depth = s.store.history.undoStack.size();
    const auto songBefore = r.songText();
    const auto fileBefore = r.songFile().loadFileAsString();
    // Moves the first drum note by a quarter beat and claims a change. Two steps take it from 0 to
    // 0.5, and one undo has to bring it back to 0.
    const auto nudge = [] (Song& song) {
        song.tracks[0].notes[0].start += 0.25;
        return true;
    };
    // The last argument marks the first step of a drag. The snapshot for undo belongs to that
    // step, and the later ones join it.
    ASSERT_TRUE (s.editSongStep (EditKind::view, nudge, true));
    ASSERT_TRUE (s.editSongStep (EditKind::view, nudge, false));
    EXPECT_EQ (s.store.history.undoStack.size(), depth + 1) << "one snapshot for the drag";
    EXPECT_FALSE (s.engineStale) << "the follow-up waits for the drag's end";
    // Ending the drag is what marks the engine as behind the song; doing so at each step would
    // start the follow-up work while the hand is still moving.
    ASSERT_TRUE (s.endSongEdit());
    EXPECT_TRUE (s.engineStale);
    EXPECT_EQ (r.songFile().loadFileAsString(), fileBefore) << "a view edit is autosaved, not saved at once";
    EXPECT_FALSE (s.endSongEdit()) << "nothing left open";
    ASSERT_TRUE (s.undo());
    EXPECT_EQ (r.songText(), songBefore);

    // while a take waits the first step is refused and nothing runs
    r.propose();
    bool ran = false;
    // Neither a first nor a later step may run its change, and as no drag was opened, ending one
    // reports nothing.
    EXPECT_FALSE (s.editSongStep (EditKind::view, [&ran] (Song&) { return ran = true; }, true));
    EXPECT_FALSE (s.editSongStep (EditKind::view, [&ran] (Song&) { return ran = true; }, false));
    EXPECT_FALSE (ran);
    EXPECT_FALSE (s.endSongEdit());
}

// An edit through the view's road that leaves the song's text as it was
// (the change says so, or says it did something and did not) is no undo
// step: the undo and redo stacks, the dirty flag, the engine and the file
// stay as they were; so is a drag whose steps changed nothing, and a drag
// that ends where it began takes back the step it took (the redo stack its
// first change emptied stays empty).
TEST (SongSession, AnEditThatChangesNothingLeavesNoTrace)
{
    // Builds an edit that shifts the first drum note by a chosen amount. The amounts used are
    // exact in binary, so 0.25 forward and 0.25 back gives the very same number and the same song
    // text.
    const auto nudge = [] (double by) {
        return [by] (Song& song) {
            song.tracks[0].notes[0].start += by;
            return true;
        };
    };
    // Claims a change although the song stays equal. An edit that took the return value at its
    // word would record an empty undo step here.
    const auto same = [] (Song& song) {
        song.bpm = song.bpm;
        return true;
    };
    // A way of changing nothing, with what it does to the redo stack.
    struct Case
    {
        const char* name;
        std::function<void (SongSession&)> run;
        // False where a step did change the song for a moment: that first real change empties the
        // redo stack, and returning to the start does not fill it again.
        bool redoKept;
    };
    const Case cases[] = {
        { "a view edit that says it did nothing",
          [] (SongSession& s) { EXPECT_FALSE (s.editSong (EditKind::view, [] (Song&) { return false; })); }, true },
        { "a view edit that did nothing",
          [&] (SongSession& s) { EXPECT_FALSE (s.editSong (EditKind::view, same)); }, true },
        { "a structure edit that did nothing",
          [&] (SongSession& s) { EXPECT_FALSE (s.editSong (EditKind::structure, same, true)); }, true },
        { "a drag whose steps did nothing",
          [&] (SongSession& s) {
              // While the drag runs, the result echoes what the change said about itself, true for
              // this one and false for the next. The comparison with the song before the drag
              // shows in the result of endSongEdit.
              EXPECT_TRUE (s.editSongStep (EditKind::view, same, true));
              EXPECT_FALSE (s.editSongStep (EditKind::view, [] (Song&) { return false; }, false));
              EXPECT_TRUE (s.editSongStep (EditKind::view, same, false));
              EXPECT_FALSE (s.endSongEdit());
          }, true },
        { "a drag that ends where it began",
          [&] (SongSession& s) {
              // The first step is a real change and takes an undo step; the second cancels it, so
              // ending the drag has to remove that step again.
              EXPECT_TRUE (s.editSongStep (EditKind::view, nudge (0.25), true));
              EXPECT_TRUE (s.editSongStep (EditKind::view, nudge (-0.25), false));
              EXPECT_FALSE (s.endSongEdit());
          }, false },
        { "a drag back where it began, ended by the next drag that does nothing",
          [&] (SongSession& s) {
              EXPECT_TRUE (s.editSongStep (EditKind::view, nudge (0.5), true));
              EXPECT_TRUE (s.editSongStep (EditKind::view, nudge (-0.5), false));
              // Marked as a first step while the earlier drag is still open, so it closes that
              // one, which ended where it began, and opens a new one. Neither of the two may leave
              // an undo step.
              EXPECT_TRUE (s.editSongStep (EditKind::view, same, true));
              EXPECT_FALSE (s.endSongEdit());
          }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SessionRig r;
        auto& s = r.session;
        // one step to redo, nothing waiting to be saved
        ASSERT_TRUE (s.editSong (EditKind::block, nudge (1.0)));
        // Undoing the prepared edit gives the redo stack its single entry, which the cases below
        // either keep or lose.
        ASSERT_TRUE (s.undo());
        ASSERT_EQ (s.store.history.redoStack.size(), 1u);
        // Brings the autosave to rest, so a countdown other than -1 afterwards was started by the
        // case itself.
        ASSERT_TRUE (s.saveNow());
        // Reset by hand together with the change flags: the preparing edit and its undo may have
        // set them, and just the case's own marks are of interest.
        s.engineStale = false;
        r.changes = 0;
        const auto depth = s.store.history.undoStack.size();
        const auto songBefore = r.songText();
        // The version of the file is compared and not its text, since writing the same text again
        // would go unnoticed in a text comparison.
        const auto fileBefore = fileVersionOf (r.songFile());

        c.run (s);
        EXPECT_FALSE (s.edits.inGesture());
        EXPECT_EQ (r.songText(), songBefore);
        EXPECT_EQ (s.store.history.undoStack.size(), depth);
        // One entry where nothing ever changed, none where a step made a real change first.
        EXPECT_EQ (s.store.history.redoStack.size(), c.redoKept ? 1u : 0u);
        EXPECT_EQ (s.store.autosaveCountdown, -1) << "marked as waiting to be saved";
        EXPECT_FALSE (s.engineStale);
        EXPECT_EQ (r.changes & SongSession::lanesRebuilt, 0);
        EXPECT_TRUE (fileVersionOf (r.songFile()) == fileBefore) << "the song file was written";
    }

    // A drag whose first steps do nothing: its one undo step is the song
    // from before the drag, not from before its first real change.
    SessionRig r;
    // A fresh rig, because this drag does change the song and expects the opposite: one step in
    // the history and an armed autosave.
    auto& s = r.session;
    const auto depth = s.store.history.undoStack.size();
    const auto songBefore = r.songText();
    ASSERT_TRUE (s.editSongStep (EditKind::view, same, true));
    ASSERT_TRUE (s.editSongStep (EditKind::view, nudge (0.25), false));
    ASSERT_TRUE (s.editSongStep (EditKind::view, nudge (0.25), false));
    // The note went from 0 to 0.5 in two of the three steps; the undo below has to cover both of
    // them at once.
    ASSERT_TRUE (s.endSongEdit());
    EXPECT_EQ (s.store.history.undoStack.size(), depth + 1);
    EXPECT_GE (s.store.autosaveCountdown, 0);
    ASSERT_TRUE (s.undo());
    EXPECT_EQ (r.songText(), songBefore);
}

// Swing goes to the file and the engine at once, unlike the tempo and the faders above, which wait
// for the autosave.
TEST (SongSession, SwingIsOneSavedUndoStepThatTheEnginePlays)
{
    SessionRig r;
    auto& s = r.session;
    const auto depth = s.store.history.undoStack.size();
    // Both calls must fail before the depth is measured again, so the single step counted below
    // belongs to 0.56.
    EXPECT_FALSE (s.setSwing (0.7));  // out of the slider's range
    EXPECT_FALSE (s.setSwing (0.45));
    ASSERT_TRUE (s.setSwing (0.56));
    EXPECT_EQ (s.store.history.undoStack.size(), depth + 1);
    Song onDisk;
    ASSERT_TRUE (parseSong (r.songFile(), onDisk));
    EXPECT_DOUBLE_EQ (onDisk.swing.amount, 0.56);
    EXPECT_DOUBLE_EQ (s.updater->getEngineSong().swing.amount, 0.56);
    EXPECT_TRUE (r.lines.contains ("[ui] swing -> 0.560"));
    s.store.undo();
    // 0.5 is the swing of a song that sets none, as the demo does not.
    EXPECT_DOUBLE_EQ (s.store.song.swing.amount, 0.5);

    // While a take waits for its verdict, KEEP would lose the change: refused.
    r.propose();
    EXPECT_FALSE (s.setSwing (0.6));
    EXPECT_DOUBLE_EQ (s.store.song.swing.amount, 0.5);
}

// The master has its own call, as it is neither a track nor a bus in the mix numbering, but keeps
// the same rules as the other faders: same Edit, no undo step, autosave armed.
TEST (SongSession, TheMasterFaderMovesTheMasterVolumeWithNoRebuildAndNoUndoStep)
{
    SessionRig r;
    auto& s = r.session;
    const auto* edit = s.edit();
    ASSERT_NE (edit, nullptr);
    const auto depth = s.store.history.undoStack.size();

    ASSERT_TRUE (s.mixMaster (-4.5));
    EXPECT_EQ (s.edit(), edit) << "no rebuild";
    EXPECT_FLOAT_EQ (edit->getMasterVolumePlugin()->getVolumeDb(), -4.5f);
    EXPECT_EQ (s.store.song.masterGainDb, -4.5);
    // Comparing the whole text also shows that no other field of the engine's copy drifted from
    // the song.
    EXPECT_EQ (songToJsonText (s.updater->getEngineSong()), r.songText()) << "the engine's record follows the field";
    EXPECT_FALSE (s.engineStale);
    EXPECT_EQ (s.store.history.undoStack.size(), depth);
    EXPECT_EQ (s.store.autosaveCountdown, SongStore::kAutosaveTicks);
}

// Two refused steps come first, a bus that does not exist and a level that is already set. The
// drag that follows must still count as exactly one undo step.
TEST (SongSession, ASendDragIsOneSavedUndoStepAndAReturnBusIsPlayedAtOnce)
{
    SessionRig r;
    auto& s = r.session;
    const auto depth = s.store.history.undoStack.size();

    EXPECT_FALSE (s.sendStep (0, 3, -6.0)) << "no such bus";
    EXPECT_FALSE (s.sendStep (0, 0, -12.0)) << "the same level changes nothing";
    for (double db : { -11.0, -9.0, -6.0 })
        EXPECT_TRUE (s.sendStep (0, 0, db));
    // Closes the drag; the file is read back right after it, so the save has to be done by the
    // time this returns.
    s.sendEnd();
    EXPECT_EQ (s.store.history.undoStack.size(), depth + 1);
    Song onDisk;
    ASSERT_TRUE (parseSong (r.songFile(), onDisk));
    EXPECT_EQ (onDisk.tracks[0].sends[0].gainDb, -6.0);
    EXPECT_EQ (s.updater->getEngineSong().tracks[0].sends[0].gainDb, -6.0);
    // Back to -12, the level before the first of the three steps, and not to -9, the level before
    // the last.
    s.store.undo();
    EXPECT_EQ (s.store.song.tracks[0].sends[0].gainDb, -12.0);

    // The id of the new bus comes from the session; an empty one would mean that no bus was added.
    const auto id = s.addReturnBus ("delay");
    ASSERT_TRUE (id.isNotEmpty());
    ASSERT_EQ (s.store.song.buses.size(), 2u);
    EXPECT_EQ (s.store.song.buses[1].id, id);
    EXPECT_EQ (engine::getAudioTracks (*s.edit()).size(), 5u) << "three tracks and two buses";
    ASSERT_TRUE (parseSong (r.songFile(), onDisk));
    EXPECT_EQ (onDisk.buses.size(), 2u);
    EXPECT_TRUE (r.lines.contains ("[ui] return bus: " + id));
}

// The result counts the lanes that joined, not the tracks offered: three come in, one has no
// notes, so two join and the song grows from three to five.
TEST (SongSession, AnImportedSessionJoinsAsOneSavedStepWithClashingNamesNumbered)
{
    SessionRig r;
    auto& s = r.session;
    const auto depth = s.store.history.undoStack.size();
    Song imported;
    imported.bpm = 90.0;
    for (auto name : { "Bass", "Empty", "Vox" })
    {
        SongTrack t;
        t.name = name;
        // The track named Empty stays without notes and is the one to be left out.
        if (juce::String (name) != "Empty")
            t.notes = { sessiontest::note (0, 50) };
        imported.tracks.push_back (t);
    }

    EXPECT_EQ (s.mergeImport (imported), 2) << "a track with nothing on it stays behind";
    EXPECT_EQ (s.store.history.undoStack.size(), depth + 1);
    Song onDisk;
    ASSERT_TRUE (parseSong (r.songFile(), onDisk));
    ASSERT_EQ (onDisk.tracks.size(), 5u);
    // The song already has a Bass, so the newcomer is renamed and the old lane keeps its name; Vox
    // clashes with nothing and stays as it is.
    EXPECT_EQ (onDisk.tracks[3].name, "Bass_2");
    EXPECT_EQ (onDisk.tracks[4].name, "Vox");
    EXPECT_EQ (s.updater->getEngineSong().tracks.size(), 5u);
    EXPECT_TRUE (r.statuses.contains ("2 imported lanes joined demo"));
    EXPECT_NE (r.changes & SongSession::lanesRebuilt, 0);

    // Nothing to join: no undo step, the song untouched.
    const auto before = r.songText();
    Song empty;
    // A single default track with no content is a different case from a song with no tracks:
    // something is offered, but nothing in it is worth a lane.
    empty.tracks.resize (1);
    EXPECT_EQ (s.mergeImport (empty), 0);
    EXPECT_EQ (r.songText(), before);
    EXPECT_EQ (s.store.history.undoStack.size(), depth + 1);
}

TEST (SongSession, PlayBringsTheWaitingEditsIntoTheEngineButNotIntoAnAuditionedTake)
{
    SessionRig r;
    auto& s = r.session;
    EXPECT_FALSE (s.catchUpEngine()) << "nothing waits";

    // Goes through the editor underneath, with a view edit, which leaves the engine behind the
    // song. This is the state that playing has to repair.
    ASSERT_TRUE (s.edits.run (EditKind::view, [] (Song& song, Touch& t) { return toggleCell (song, t, 1, 5.0); }));
    ASSERT_TRUE (s.engineStale);
    ASSERT_NE (songToJsonText (s.updater->getEngineSong()), r.songText());
    EXPECT_TRUE (s.catchUpEngine());
    EXPECT_FALSE (s.engineStale);
    EXPECT_EQ (songToJsonText (s.updater->getEngineSong()), r.songText());

    r.propose();
    r.review().toggleAudition();
    ASSERT_TRUE (r.review().take().auditionTake);
    // The track count tells which song the engine holds: four in the take, three in the user's
    // song.
    ASSERT_EQ (s.updater->getEngineSong().tracks.size(), 4u);
    // Set by hand, because no edit is allowed during an audition that could set it. The flag has
    // to survive, so that the waiting edits are not forgotten once the audition is over.
    s.engineStale = true;
    EXPECT_FALSE (s.catchUpEngine()) << "the engine plays the take";
    EXPECT_EQ (s.updater->getEngineSong().tracks.size(), 4u);
    EXPECT_TRUE (s.engineStale);
}

// A binding needs an armed target and then a controller number. Success saves the binding and
// disarms; a refusal leaves both the song and the armed target alone.
TEST (SongSession, ControllerBindingsAreSavedUndoStepsThatWaitForTheVerdict)
{
    SessionRig r;
    auto& s = r.session;
    const auto depth = s.store.history.undoStack.size();
    MidiLearn learn;
    EXPECT_FALSE (s.learnBinding (learn, 7)) << "nothing armed";

    learn.arm (1, "pan");
    ASSERT_TRUE (s.learnBinding (learn, 10));
    // A track of -1 stands for nothing armed.
    EXPECT_EQ (learn.track(), -1) << "learning disarms";
    EXPECT_TRUE (r.statuses.contains ("learned: CC10 -> Bass.pan"));
    Song onDisk;
    ASSERT_TRUE (parseSong (r.songFile(), onDisk));
    ASSERT_EQ (onDisk.midiMap.size(), 1u);
    EXPECT_EQ (onDisk.midiMap[0].cc, 10);
    // The binding is stored with the track's name, not with the index 1 that was armed.
    EXPECT_EQ (onDisk.midiMap[0].track, "Bass");
    EXPECT_EQ (s.store.history.undoStack.size(), depth + 1);

    // While a take waits, KEEP would drop the binding: refused, and the learn stays armed.
    r.propose();
    // Arming touches no song and is therefore possible while the take waits; the refusal comes
    // when the binding would be written.
    learn.arm (2, "volume");
    const auto before = r.songText();
    EXPECT_FALSE (s.learnBinding (learn, 11));
    EXPECT_FALSE (s.forgetAllBindings());
    EXPECT_EQ (r.songText(), before);
    EXPECT_EQ (learn.track(), 2);
}

TEST (SongSession, ForgettingBindingsSkipsAStaleIndex)
{
    SessionRig r;
    auto& s = r.session;
    MidiLearn learn;
    // Two controllers on the same target: the second does not replace the first, which gives the
    // list indices 0 and 1.
    for (int cc : { 7, 8 })
    {
        learn.arm (0, "volume");
        ASSERT_TRUE (s.learnBinding (learn, cc));
    }
    // Index 2 is one past the end of the two bindings, as a menu opened before a removal could
    // still hold it.
    EXPECT_FALSE (s.forgetBinding (2)) << "the menu's index is gone";
    ASSERT_TRUE (s.forgetBinding (0));
    ASSERT_EQ (s.store.song.midiMap.size(), 1u);
    // Removing index 0 took CC 7, so CC 8 is the one left.
    EXPECT_EQ (s.store.song.midiMap[0].cc, 8);
    ASSERT_TRUE (s.forgetAllBindings());
    Song onDisk;
    ASSERT_TRUE (parseSong (r.songFile(), onDisk));
    EXPECT_TRUE (onDisk.midiMap.empty());
    // Forgetting all is a step of its own: its undo brings back the one binding that was left, not
    // the two from the start.
    s.store.undo();
    EXPECT_EQ (s.store.song.midiMap.size(), 1u);
}

TEST (SongSession, DroppedFilesLandAsSavedStepsWithAHandReceipt)
{
    SessionRig r;
    auto& s = r.session;
    // Points the receipts at the rig's scratch folder. It has to be set before the drops, which
    // write their receipts there.
    s.receiptsFile = r.songFile().getSiblingFile ("receipts.jsonl");

    const auto midi = s.dropMidi ("riff.mid", { sessiontest::note (1, 64), sessiontest::note (2, 65) }, 1, 0.0);
    ASSERT_TRUE (midi.has_value());
    EXPECT_EQ (midi->track, 1);
    // The bass already had notes 0 and 1, so the two dropped ones take the next indices.
    EXPECT_EQ (midi->appended, (std::vector<int> { 2, 3 }));
    // A file without notes yields no result; the note count of four further down shows that it
    // added nothing.
    EXPECT_FALSE (s.dropMidi ("empty.mid", {}, 1, 0.0).has_value());

    // A track of -1 asks for a new lane, which is named after the file without its extension. Beat
    // 4 is the start of the second bar in four-four, hence "bar 2" in the status line.
    const auto audio = s.dropAudio ("break.wav", "songs/media/break_1.wav", 2.0, -1, 4.0);
    ASSERT_TRUE (audio.has_value());
    EXPECT_TRUE (audio->newTrack);
    Song onDisk;
    ASSERT_TRUE (parseSong (r.songFile(), onDisk));
    ASSERT_EQ (onDisk.tracks.size(), 4u);
    EXPECT_EQ (onDisk.tracks[1].notes.size(), 4u);
    EXPECT_EQ (onDisk.tracks[3].name, "break");
    ASSERT_EQ (onDisk.tracks[3].audioClips.size(), 1u);
    juce::StringArray lines;
    s.receiptsFile.readLines (lines);
    // The trailing line break would otherwise count as one more, empty line.
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 2) << "one line per receipt in the producer's file";
    EXPECT_TRUE (lines[0].contains ("hand.drop_midi") && lines[0].contains ("track:Bass:")) << lines[0];
    EXPECT_TRUE (lines[1].contains ("hand.drop_audio") && lines[1].contains ("track:break:")) << lines[1];
    EXPECT_TRUE (r.statuses.contains ("THE THRESHOLD: break.wav -> break at bar 2"));
}

TEST (SongSession, APresetLandsOnItsTrackOrOnANewPluginTrack)
{
    SessionRig r;
    auto& s = r.session;
    // The answer is filled in by hand, so no plug-in has to be loaded for the test.
    PresetAnswer a;
    a.ok = true;
    a.preset = "Warm Pad";
    const auto before = r.songText();
    // The song has three tracks, so index 7 is out of range, as it can be when a track is deleted
    // while the preset is loading.
    EXPECT_FALSE (s.applyPreset (7, "Surge XT", "Warm Pad", a)) << "the track went meanwhile";
    EXPECT_EQ (r.songText(), before);

    ASSERT_TRUE (s.applyPreset (2, "Surge XT", "Warm Pad", a));
    EXPECT_EQ (s.store.song.tracks[2].source.id, "Surge XT");
    EXPECT_TRUE (r.statuses.contains ("Keys now plays 'Warm Pad' - hit space"));

    // The new lane goes to the end, index 3. Its name is cut to 24 characters, which leaves "A
    // preset with a very lon".
    const int index = s.addPluginTrack ("Surge XT", "A preset with a very long name indeed");
    ASSERT_EQ (index, 3);
    const auto& t = s.store.song.tracks[3];
    EXPECT_EQ (t.name, "A preset with a very lon");
    EXPECT_EQ (t.source.kind, "vst3");
    EXPECT_EQ (t.notes.size(), 1u) << "one note to hear it by";
    Song onDisk;
    ASSERT_TRUE (parseSong (r.songFile(), onDisk));
    EXPECT_EQ (onDisk.tracks.size(), 4u);
}

TEST (SongSession, NoSaveWritesTheSongFileWhileAVerdictIsOnItsWay)
{
    SessionRig r;
    auto& s = r.session;
    // Written straight into the store, past undo and permission, because what matters here is what
    // saveNow writes.
    s.store.song.bpm = 101.0;
    ASSERT_TRUE (s.saveNow());
    Song saved;
    ASSERT_TRUE (parseSong (r.songFile(), saved));
    EXPECT_EQ (saved.bpm, 101.0);

    r.propose();
    r.review().decideProposal (true, {});
    ASSERT_TRUE (r.review().take().decisionInFlight);
    const auto onDisk = r.songFile().loadFileAsString();
    // Differs from the tempo on disk, so a save that got through would change the file and be
    // seen.
    s.store.song.bpm = 77.0; // what the window holds is not what the producer writes
    EXPECT_FALSE (s.saveNow());
    EXPECT_EQ (r.songFile().loadFileAsString(), onDisk);
}

// KEEP's verdict is on its way: the producer is about to replace the song
// file. Neither an undo nor the autosave may write it meanwhile, and the
// history stays as it was for after the verdict.
TEST (SongSession, UndoAndAutosaveLeaveTheSongFileAloneWhileAVerdictIsOnItsWay)
{
    SessionRig r;
    auto& s = r.session;
    // Two edits give the history something to undo; they come before the take, which would refuse
    // them.
    ASSERT_TRUE (s.typeTempo (120.0));
    ASSERT_TRUE (s.setSwing (0.6));
    r.propose();
    r.review().decideProposal (true, {});
    ASSERT_TRUE (r.review().take().decisionInFlight);
    const auto onDisk = r.songFile().loadFileAsString();
    const auto held = r.songText();

    EXPECT_FALSE (s.undo());
    EXPECT_FALSE (s.redo());
    // Armed by hand, as no edit could do it in this state.
    s.store.armAutosave();
    // Twice the length of the countdown, so an autosave that merely started late would still be
    // caught.
    for (int i = 0; i < 2 * SongStore::kAutosaveTicks; ++i)
        EXPECT_FALSE (s.tickAutosave());

    EXPECT_EQ (r.songFile().loadFileAsString(), onDisk);
    EXPECT_EQ (r.songText(), held);
    // The refused undo must not use up its step either.
    EXPECT_TRUE (s.store.history.canUndo());
    EXPECT_TRUE (r.statuses.contains (SongSession::resolveFirst));
}

TEST (SongSession, TrackMovesCarryTheirMarksAndTheDiagnosticMoveLeavesNoStep)
{
    SessionRig r;
    auto& s = r.session;
    // Mute and solo sit on different tracks, so a move that carried one mark and forgot the other
    // would show.
    ASSERT_TRUE (s.mix ({ MixMove::What::mute, 0, -1, 1.0 }));
    ASSERT_TRUE (s.mix ({ MixMove::What::solo, 1, -1, 1.0 }));
    s.selection.selectTrack (0, false);
    const auto undoDepth = s.store.history.undoStack.size();

    // The target is a gap between lanes, counted before the track is taken out: gap 3 lies after
    // the last of the three, and Drums ends at index 2. The mute goes from 0 to 2 with it, while
    // Bass and its solo move up from 1 to 0.
    ASSERT_TRUE (s.moveTrack (0, 3)); // Drums to the end
    EXPECT_EQ (s.store.song.tracks[2].name, "Drums");
    EXPECT_EQ (s.updater->mutedTracks, std::set<int> ({ 2 }));
    EXPECT_EQ (s.updater->soloTracks, std::set<int> ({ 0 }));
    EXPECT_EQ (s.selection.primary, 2);
    EXPECT_EQ (s.store.history.undoStack.size(), undoDepth + 1);
    const auto saved = r.songFile().loadFileAsString();
    EXPECT_EQ (saved, r.songText());

    r.changes = 0;
    // With false as the last argument the move still changes song, marks and engine, but skips the
    // undo step and the save.
    ASSERT_TRUE (s.moveTrack (2, 0, false));
    EXPECT_EQ (s.store.song.tracks[0].name, "Drums");
    EXPECT_EQ (s.updater->mutedTracks, std::set<int> ({ 0 }));
    EXPECT_EQ (s.store.history.undoStack.size(), undoDepth + 1) << "no undo step";
    EXPECT_EQ (r.songFile().loadFileAsString(), saved) << "not saved";
    EXPECT_NE (r.changes & SongSession::lanesRebuilt, 0);
    EXPECT_EQ (songToJsonText (s.updater->getEngineSong()), r.songText()) << "the engine plays the moved song";

    // A copy comes in right below its source; the marks below it move down.
    ASSERT_TRUE (s.duplicateTrack (0));
    EXPECT_EQ (s.store.song.tracks.size(), 4u);
    // The source keeps its place and its mute. Bass was at index 1, and the copy that took that
    // place pushed its solo to 2.
    EXPECT_EQ (s.updater->mutedTracks.count (0), 1u);
    EXPECT_EQ (s.updater->soloTracks, std::set<int> ({ 2 }));
    ASSERT_TRUE (s.deleteTrack (0));
    // Deleting the first lane moves the soloed one up again, from 2 to 1.
    EXPECT_EQ (s.updater->soloTracks, std::set<int> ({ 1 }));
    EXPECT_FALSE (s.moveTrack (5, 0)) << "no such track";
}

TEST (SongSession, ABlockCopiedAsTextPastesOnTheGridAsOneStep)
{
    SessionRig r;
    auto& s = r.session;
    s.selection.notes[1] = { 0, 1 }; // the bass notes at beats 0 and 2
    // The two -1 values stand for no loop region, so the picked notes decide what is copied.
    const auto text = s.copyBlock (-1.0, -1.0);
    ASSERT_TRUE (text.isNotEmpty());
    EXPECT_FALSE (r.statuses.isEmpty());
    const auto before = r.songText();
    const auto undoDepth = s.store.history.undoStack.size();

    // Starts as true, so the false expected below has to be written by the paste.
    bool viewReset = true;
    // 5.4 is snapped on a grid of one beat. The block keeps its inner distances: the notes from
    // beats 0 and 2 land on 5 and 7.
    ASSERT_TRUE (s.pasteBlock (text, 5.4, 1.0, viewReset)); // lands on beat 5
    EXPECT_FALSE (viewReset);
    const auto& bass = s.store.song.tracks[1].notes;
    ASSERT_EQ (bass.size(), 4u);
    EXPECT_DOUBLE_EQ (bass[2].start, 5.0);
    EXPECT_DOUBLE_EQ (bass[3].start, 7.0);
    EXPECT_EQ (s.selection.notes.at (1), std::set<unsigned> ({ 2, 3 })) << "the pasted notes are the new block";
    EXPECT_EQ (s.store.history.undoStack.size(), undoDepth + 1);
    EXPECT_EQ (r.songFile().loadFileAsString(), r.songText()) << "saved at once";

    // Text that is no block leaves the block clipboard as it was.
    ASSERT_TRUE (s.pasteBlock ("just words", 0.0, 1.0, viewReset));
    // The held block of two notes went in once more, four plus two.
    EXPECT_EQ (s.store.song.tracks[1].notes.size(), 6u);

    // Two pastes, two undo steps.
    s.store.undo();
    s.store.undo();
    EXPECT_EQ (r.songText(), before);

    // Nothing picked: nothing copied, the clipboard stays.
    s.selection.notes.clear();
    EXPECT_TRUE (s.copyBlock (-1.0, -1.0).isEmpty());
    EXPECT_FALSE (s.clipboard.empty());
}

TEST (SongSession, RulerMapsAndRegionEditsOfTheLaneMenu)
{
    SessionRig r;
    auto& s = r.session;
    SongSection verse, intro;
    verse.name = "verse";
    verse.startBar = 4;
    intro.name = "intro";
    intro.startBar = 0;
    // Handed over with bar 4 before bar 0, so the order checked below is the session's work.
    ASSERT_TRUE (s.setSections ({ verse, intro }));
    ASSERT_EQ (s.store.song.sections.size(), 2u);
    EXPECT_EQ (s.store.song.sections[0].name, "intro") << "kept in bar order";
    EXPECT_NE (r.changes & SongSession::transportChanged, 0);

    const double bpm = s.store.song.bpm;
    // The map gets its point at 8 while the tempo at the start of the song is left to the song.
    ASSERT_TRUE (s.setTempoMap ({ { 8.0, 90.0, 0.0 } }, 0.0));
    EXPECT_EQ (s.store.song.bpm, bpm) << "no first tempo given: the song's stays";
    EXPECT_EQ (s.store.song.tempoMap.size(), 1u);

    // The region edits need a loop region; without one the song stays and the status says why.
    const auto before = r.songText();
    r.statuses.clear();
    // First no region at all, then one whose start and end are the same; both count as missing and
    // each says so in one status line.
    EXPECT_FALSE (s.clearRegion (0, -1.0, -1.0));
    EXPECT_FALSE (s.duplicateRegion (0, 4.0, 4.0));
    EXPECT_EQ (r.songText(), before);
    EXPECT_EQ (r.statuses.size(), 2);
    ASSERT_TRUE (s.duplicateRegion (0, 0.0, 4.0)); // the drum notes at 0 and 2 again at 4 and 6
    EXPECT_EQ (s.store.song.tracks[0].notes.size(), 4u);
    // Takes out the original notes at 0 and 2; the copies at 4 and 6 lie outside the region and
    // stay, the end of the region not being part of it.
    ASSERT_TRUE (s.clearRegion (0, 0.0, 4.0));
    ASSERT_EQ (s.store.song.tracks[0].notes.size(), 2u);
    EXPECT_DOUBLE_EQ (s.store.song.tracks[0].notes[0].start, 4.0);

    // While a take waits the maps stay.
    r.propose();
    EXPECT_FALSE (s.setMeterMap ({ { 2, 3, 4 } }));
    EXPECT_TRUE (s.store.song.meterMap.empty());
}

// The playhead in the shown song's quarter beats, as the panels read and
// move it: through the live Edit's transport seconds, and nothing without one.
TEST (SongSession, ThePlayheadMovesInQuarterBeatsOfTheShownSong)
{
    // A session without an engine has no Edit to ask, so the position falls back to -1 or to the
    // value the caller passes in.
    veskdaw::testing::RecordedLines said;
    SongSession bare { said };
    EXPECT_EQ (bare.playheadBeat(), -1.0);
    EXPECT_EQ (bare.playheadBeat (-5.0), -5.0);
    EXPECT_FALSE (bare.seek (4.0));
    EXPECT_FALSE (bare.isPlaying());

    SessionRig r;
    auto& s = r.session;
    // Set before the rebuild, so that the new Edit is built at 90 bpm. A quarter then lasts 60 /
    // 90 seconds, and six of them take 4.0.
    s.store.song.bpm = 90.0;
    s.rebuildEngine (s.store.song);
    ASSERT_NE (s.edit(), nullptr);
    ASSERT_TRUE (s.seek (6.0));
    EXPECT_NEAR (s.edit()->getTransport().getPosition(), 4.0, 1e-6) << "six quarters at 90 bpm";
    // The way back from seconds to beats has to undo the way there, or the playhead would drift
    // from the place that was asked for.
    EXPECT_NEAR (s.playheadBeat(), 6.0, 1e-6);
    EXPECT_FALSE (s.isPlaying());
}

// Undo in the middle of a gesture replaces the song under it: the gesture
// ends there, and ending it later saves nothing over the restored song.
TEST (SongSession, UndoInTheMiddleOfAGestureEndsIt)
{
    SessionRig r;
    auto& s = r.session;
    // The value from before the gesture, which the undo has to restore and the late end must not
    // overwrite.
    const double bpm = s.store.song.bpm;
    // One step without an end, so the gesture is still open when the undo comes.
    ASSERT_TRUE (s.edits.step (EditKind::view, [] (Song& song, Touch& touch) {
        touch(); // the undo snapshot, before the change
        song.bpm += 7.0;
        return EditOutcome {};
    }));
    ASSERT_TRUE (s.edits.inGesture());
    ASSERT_TRUE (s.undo());
    EXPECT_FALSE (s.edits.inGesture());
    // A true result here would mean that the follow-up ran for a change that the undo had already
    // taken back.
    EXPECT_FALSE (s.edits.end()) << "no follow-up for an abandoned gesture";
    EXPECT_EQ (s.store.song.bpm, bpm);
}
