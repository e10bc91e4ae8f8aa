#include "SessionFixture.h"

#include <arrange/LaneEdits.h>
#include <arrange/LiveGrid.h>

#include <engine/model/Edit.h>
#include <engine/processors/BuiltinPlugins.h>

using namespace veskdaw;
using sessiontest::SessionRig;

namespace
{
enum class State { idle, streaming, liveListen, pending, audition, verdictInFlight };
enum class Op { noteEdit, fader, groupMute, gridSlot, rulerTempo, addTrack };

const char* nameOf (State s)
{
    static const char* names[] = { "idle", "streaming", "live listen", "pending", "audition", "verdict in flight" };
    return names[(int) s];
}

const char* nameOf (Op o)
{
    static const char* names[] = { "note edit", "fader", "group mute", "live-grid slot", "ruler tempo", "add track" };
    return names[(int) o];
}

void enter (SessionRig& r, State s)
{
    auto& review = r.review();
    switch (s)
    {
        case State::idle:
            break;
        case State::streaming:
            review.onGhost (sessiontest::takeSong());
            break;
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
        case State::verdictInFlight:
            r.propose();
            review.decideProposal (true, {});
            ASSERT_TRUE (review.take().decisionInFlight);
            break;
    }
}

// Runs the gesture the way its panel reaches the session.
void perform (SessionRig& r, Op op, LiveGrid& grid)
{
    auto& s = r.session;
    switch (op)
    {
        case Op::noteEdit:
            s.edits.run (EditKind::view, [] (Song& song, Touch& t) { return toggleCell (song, t, 1, 5.0); });
            break;
        case Op::fader:
            s.mix ({ MixMove::What::gain, 0, -1, -9.0 });
            break;
        case Op::groupMute:
            s.mixGroup (0, 2, true, false);
            break;
        case Op::gridSlot:
            grid.seedSlot (2, 1);
            break;
        case Op::rulerTempo:
            s.mapEdit ([] (Song& song) {
                song.tempoMap = { { 4.0, 140.0, 0.0 } };
                song.bpm = 128.0;
            });
            break;
        case Op::addTrack:
        {
            SongTrack t;
            t.name = "Strings";
            s.addTrack (t);
            break;
        }
    }
}
} // namespace

// Every hand edit asks the one rule. While the lanes show the take (live
// listen, audition) and while a verdict is on its way, nothing edits the song;
// a take that waits refuses what KEEP would silently discard, but the mix
// stays in the user's hands.
TEST (SongSession, EditPermissionByReviewStateAndGesture)
{
    const Op ops[] = { Op::noteEdit, Op::fader, Op::groupMute, Op::gridSlot, Op::rulerTempo, Op::addTrack };
    struct Row { State state; bool allowed[6]; const char* refusal; };
    const Row rows[] = {
        { State::idle,            { true, true, true, true, true, true }, "" },
        { State::streaming,       { true, true, true, true, true, true }, "" },
        { State::liveListen,      { false, false, false, false, false, false }, SongSession::takePreview },
        { State::pending,         { false, true, true, false, false, false }, SongSession::resolveFirst },
        { State::audition,        { false, false, false, false, false, false }, SongSession::takePreview },
        { State::verdictInFlight, { false, false, false, false, false, false }, SongSession::resolveFirst },
    };
    for (const auto& row : rows)
        for (int i = 0; i < 6; ++i)
        {
            const auto op = ops[i];
            SCOPED_TRACE (juce::String (nameOf (row.state)) + " x " + nameOf (op));
            SessionRig r;
            LiveGrid grid;
            grid.song = &r.session.store.song;
            grid.onEditAllowed = [&r] { return r.session.gridEditAllowed(); };
            grid.onBeforeSlotsEdit = [&r] { r.session.beforeGridEdit(); };
            grid.onSlotsEdited = [&r] { r.session.gridEdited(); };
            enter (r, row.state);
            if (HasFatalFailure())
                return;
            const auto songBefore = r.songText();
            const auto fileBefore = r.songFile().loadFileAsString();
            r.statuses.clear();

            perform (r, op, grid);

            if (row.allowed[i])
            {
                EXPECT_NE (r.songText(), songBefore);
                EXPECT_FALSE (r.statuses.contains (SongSession::resolveFirst));
                EXPECT_FALSE (r.statuses.contains (SongSession::takePreview));
            }
            else
            {
                EXPECT_EQ (r.songText(), songBefore);
                EXPECT_EQ (r.songFile().loadFileAsString(), fileBefore);
                EXPECT_TRUE (r.statuses.contains (row.refusal)) << r.statuses.joinIntoString (" | ");
            }
        }
}

TEST (SongSession, AFaderMoveGoesStraightToTheEngineWithNoUndoStep)
{
    SessionRig r;
    auto& s = r.session;
    const auto* edit = s.edit();
    ASSERT_NE (edit, nullptr);
    const auto tracks = engine::getAudioTracks (*edit);
    ASSERT_EQ (tracks.size(), 4u); // three tracks and the bus
    const auto undoDepth = s.store.history.undoStack.size();

    ASSERT_TRUE (s.mix ({ MixMove::What::gain, 1, -1, -7.5 }));
    ASSERT_TRUE (s.mix ({ MixMove::What::pan, 1, -1, 0.25 }));
    ASSERT_TRUE (s.mix ({ MixMove::What::gain, 3, -1, -1.5 })); // the bus fader
    ASSERT_TRUE (s.mix ({ MixMove::What::send, 0, 0, -20.0 }));

    EXPECT_EQ (s.edit(), edit) << "no rebuild";
    EXPECT_FLOAT_EQ (tracks[1]->getVolumePlugin()->getVolumeDb(), -7.5f);
    EXPECT_FLOAT_EQ (tracks[1]->getVolumePlugin()->getPan(), 0.25f);
    EXPECT_FLOAT_EQ (tracks[3]->getVolumePlugin()->getVolumeDb(), -1.5f);
    float sendDb = 0.0f;
    for (auto* p : tracks[0]->getPluginList())
        if (auto* send = dynamic_cast<engine::AuxSendPlugin*> (p))
            sendDb = send->getGainDb();
    EXPECT_FLOAT_EQ (sendDb, -20.0f);

    // The song and the engine's record of it agree field by field: a delta now has nothing to do.
    EXPECT_EQ (s.store.song.tracks[1].gainDb, -7.5);
    EXPECT_EQ (s.store.song.buses[0].gainDb, -1.5);
    EXPECT_EQ (s.store.song.tracks[0].sends[0].gainDb, -20.0);
    EXPECT_EQ (songToJsonText (s.updater->getEngineSong()), r.songText());
    EXPECT_FALSE (s.engineStale);

    EXPECT_EQ (s.store.history.undoStack.size(), undoDepth);
    EXPECT_EQ (s.store.autosaveCountdown, SongStore::kAutosaveTicks);
    EXPECT_NE (r.changes & SongSession::mixChanged, 0);
}

TEST (SongSession, MuteIsStoredAndSoloIsNot)
{
    SessionRig r;
    auto& s = r.session;
    const auto tracks = engine::getAudioTracks (*s.edit());

    ASSERT_TRUE (s.mix ({ MixMove::What::mute, 2, -1, 1.0 }));
    EXPECT_TRUE (s.store.song.tracks[2].muted);
    EXPECT_TRUE (tracks[2]->isMuted (false));
    EXPECT_EQ (s.updater->mutedTracks, std::set<int> ({ 2 }));

    s.store.autosaveCountdown = -1;
    ASSERT_TRUE (s.mix ({ MixMove::What::solo, 0, -1, 1.0 }));
    ASSERT_TRUE (s.mix ({ MixMove::What::mute, 3, -1, 1.0 })); // a bus: the engine only
    EXPECT_EQ (s.store.autosaveCountdown, -1) << "solo and a bus mute leave the song alone";
    EXPECT_EQ (s.updater->soloTracks, std::set<int> ({ 0 }));
    EXPECT_TRUE (tracks[0]->isSolo (false));

    // Solo is no part of the song: it is never refused, even while the lanes show the take.
    r.propose();
    r.review().toggleAudition();
    EXPECT_TRUE (s.mix ({ MixMove::What::solo, 0, -1, 0.0 }));
    EXPECT_FALSE (s.mix ({ MixMove::What::mute, 0, -1, 1.0 }));
}

TEST (SongSession, TypedTempoIsAnUndoStepAndClockTempoIsNot)
{
    SessionRig r;
    auto& s = r.session;
    const auto depth = s.store.history.undoStack.size();

    EXPECT_FALSE (s.typeTempo (300.0));
    EXPECT_FALSE (s.typeTempo (39.0));
    EXPECT_EQ (s.store.history.undoStack.size(), depth);
    ASSERT_TRUE (s.typeTempo (96.0));
    EXPECT_EQ (s.store.history.undoStack.size(), depth + 1);
    EXPECT_EQ (s.store.song.bpm, 96.0);
    EXPECT_EQ (s.updater->getEngineSong().bpm, 96.0);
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
    Song onDisk;
    ASSERT_TRUE (parseSong (r.songFile(), onDisk));
    ASSERT_EQ (onDisk.tracks.size(), 4u);
    EXPECT_EQ (onDisk.tracks.back().name, "Strings");
    EXPECT_EQ (s.updater->getEngineSong().tracks.size(), 4u);
    EXPECT_TRUE (r.lines.contains ("[ui] track added: Strings"));
    EXPECT_NE (r.changes & SongSession::lanesRebuilt, 0);
    s.store.undo();
    EXPECT_EQ (s.store.song.tracks.size(), 3u);
}

TEST (SongSession, SwingIsOneSavedUndoStepThatTheEnginePlays)
{
    SessionRig r;
    auto& s = r.session;
    const auto depth = s.store.history.undoStack.size();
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
    EXPECT_DOUBLE_EQ (s.store.song.swing.amount, 0.5);

    // While a take waits for its verdict, KEEP would lose the change: refused.
    r.propose();
    EXPECT_FALSE (s.setSwing (0.6));
    EXPECT_DOUBLE_EQ (s.store.song.swing.amount, 0.5);
}
