/*
 * Checks how picks in the lane view behave: tracks, notes and clips picked by hand, by marquee or
 * by select-all, and what is then derived from them. The picks live in one LaneSelection, whose
 * track set, primary and active flag sit beside per-track sets of note and clip indices. Calls
 * that need the song take it as an argument, so a selection can hold indices that the song lacks.
 * Later cases feed the same state to status lines, a loop range, tray chips, the ask's context and
 * a change watcher.
 */
#include "EditFixture.h"
#include "edits/LaneSelection.h"
#include "producer/AskContext.h"

#include <gtest/gtest.h>

using namespace veskdaw;
using edits::note;

TEST (LaneSelection, TrackPicks)
{
    LaneSelection s;
    // The second argument chooses between replacing the picks (false) and toggling one track among
    // them (true). Here 2 is picked alone, 4 joins and becomes primary, and toggling 4 off hands
    // the primary back to 2.
    s.selectTrack (2, false);
    s.selectTrack (4, true);
    EXPECT_EQ (s.primary, 4);
    s.selectTrack (4, true);
    EXPECT_EQ (s.primary, 2);
    s.selectTrack (2, true);
    EXPECT_FALSE (s.active) << "toggling the last pick off";
    EXPECT_EQ (s.primary, 2);
    EXPECT_TRUE (s.lit (2)) << "the primary stays lit";
}

TEST (LaneSelection, NotesClipsAndTheLine)
{
    Song song = edits::song (2);
    song.tracks[0].notes = { note (0, 60), note (1, 62) };
    LaneSelection s;
    s.toggleNote (song, 0, 1);
    s.toggleNote (song, 0, 5); // outside: ignored
    s.clipPick (1, 0, true);
    s.clipPick (1, 1, true);
    // The track count covers lanes holding notes or clips: note 1 on track 0 and clips 0 and 1 on
    // track 1 make two tracks. Note 5 was refused because track 0 has two notes.
    EXPECT_EQ (s.announce(), "1 note + 2 clips selected on 2 tracks - the agent sees them (esc clears)");
    s.toggleNote (song, 0, 1);
    EXPECT_EQ (s.notes.count (0), 0u) << "an emptied set leaves no entry";
    EXPECT_EQ (s.announce(), "2 clips selected on 1 track - the agent sees them (esc clears)");
    s.toggleNote (song, 0, 0);
    // A plain pick replaces the whole block, so clips 0 and 1 go as well as the note toggled just
    // above. Clip 3 is accepted although track 1 has no clips, since clipPick gets no song to
    // check against.
    s.clipPick (1, 3, false);
    EXPECT_TRUE (s.notes.empty()) << "a plain clip pick drops the notes";
    EXPECT_EQ (s.clips, (std::map<int, std::set<int>> { { 1, { 3 } } }));
    // The return value tells whether there was something to clear, hence true and then false.
    EXPECT_TRUE (s.clearBlock());
    EXPECT_FALSE (s.clearBlock());
    EXPECT_EQ (s.announce(), "");
}

TEST (LaneSelection, MarqueeSpans)
{
    Song song = edits::song (2);
    song.tracks[0].notes = { note (1, 60, 0.0), note (4, 120), note (9, 30) };
    song.tracks[1].audioClips = { edits::clip ("a.wav", 3, 2), edits::clip ("b.wav", 8, 0) };
    LaneSelection s;
    s.notes[1] = { 0 };
    // Spans are track, then two beats in either order: 5.0 to 1.04 reads as 1.04 to 5.0. The
    // zero-length note at beat 1 is still caught, so a note has a small minimum width here. On
    // track 1 the clip covering beats 3 to 5 overlaps 4.5 to 5.0. Track 7 is not in the song and
    // is skipped, and the earlier pick on track 1 is replaced.
    s.applyMarquee (song, { { 0, 5.0, 1.04 }, { 1, 4.5, 5.0 }, { 7, 0, 99 } });
    EXPECT_EQ (s.notes, (std::map<int, std::set<unsigned>> { { 0, { 0, 1 } } }));
    EXPECT_EQ (s.clips, (std::map<int, std::set<int>> { { 1, { 0 } } }));
    s.applyMarquee (song, {});
    EXPECT_TRUE (s.blockEmpty());
}

TEST (LaneSelection, SelectAllAndOneLane)
{
    Song song = edits::song (2);
    song.tracks[0].notes = { note (0, 60), note (1, 62) };
    LaneSelection s;
    EXPECT_EQ (s.selectAll (song), "selected ALL: 2 tracks, 2 notes - drag a lit note to carry it all (esc clears)");
    EXPECT_EQ (s.primary, 1);
    EXPECT_EQ (s.selectNotesOnTrack (song, 0), "2 notes selected on A - drag a lit note to carry THE BLOCK (esc clears)");
    // Picking the notes of one lane also narrows the track picks from both tracks to that lane.
    EXPECT_EQ (s.tracks, std::set<int> { 0 });
    EXPECT_EQ (s.selectNotesOnTrack (song, 5), "");
    EXPECT_EQ (LaneSelection().selectAll (Song()), "");
}

TEST (LaneSelection, LoopOfNotes)
{
    Song song = edits::song (1);
    song.lengthBars = 3.5;
    song.tracks[0].notes = { note (4.5, 60, 1.0), note (10, 62, 2.0) };
    LaneSelection s;
    EXPECT_FALSE (s.loopOfNotes (song).has_value());
    s.notes[0] = { 0, 1 };
    auto r = s.loopOfNotes (song);
    ASSERT_TRUE (r.has_value());
    // The range widens to whole bars: the first note starts at 4.5, so the loop starts at 4, and
    // the last ends at 10 + 2 = 12, already a bar line. The status counts bars from 1, so beats 4
    // to 12 read as bars 2-3.
    EXPECT_DOUBLE_EQ (r->start, 4.0);
    EXPECT_DOUBLE_EQ (r->end, 12.0);
    EXPECT_EQ (r->status, "loop -> the selection (bars 2-3)");
    song.tracks[0].notes[1].len = 6.0; // past the song end: cut there
    // The note now ends at 16, but 3.5 bars of four beats end the song at 14.
    EXPECT_DOUBLE_EQ (s.loopOfNotes (song)->end, 14.0);
}

// The context tray's chips: the open roll first, then the picked notes, then
// the picked tracks; indices outside the song never name a track.
TEST (LaneSelection, ChipsFollowTheRollThenNotesThenTracks)
{
    Song song = edits::song (5);
    for (int i = 0; i < 5; ++i)
        song.tracks[(size_t) i].name = "T" + juce::String (i);

    // This selection holds three notes on two tracks, which give one chip per track. The copy
    // below adds 1 + 3 notes on two more tracks, and its 7 notes on 4 tracks fold into a single
    // chip.
    LaneSelection notes;
    notes.notes[0] = { 0, 1 };
    notes.notes[3] = { 4 };
    LaneSelection many = notes;
    many.notes[1] = { 0 };
    many.notes[2] = { 0, 1, 2 };
    LaneSelection tracks;
    tracks.selectTrack (1, false);
    tracks.selectTrack (4, true);
    tracks.selectTrack (9, true);  // gone with a deleted track
    tracks.primary = 1;
    LaneSelection idle;
    // Writing the set directly bypasses selectTrack, so the active flag stays off and no chip
    // appears.
    idle.tracks = { 2 };            // picked but inactive

    struct Case { const char* what; const LaneSelection* sel; int rollTrack, rollPicked; juce::StringArray chips; };
    const Case cases[] = {
        { "roll with notes",     &notes,  2, 3,  { "notes#2|T2 : 3 notes" } },
        { "roll without notes",  &notes,  4, 0,  { "track#4|T4" } },
        { "roll off the song",   &notes,  7, 3,  { "notes#0|T0 : 2 notes", "notes#3|T3 : 1 notes" } },
        { "over three tracks",   &many,  -1, 0,  { "notes|7 notes / 4 tracks" } },
        { "tracks, primary first", &tracks, -1, 0, { "track#1|T1", "track#4|T4" } },
        { "nothing active",      &idle,  -1, 0,  {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.sel->chips (song, c.rollTrack, c.rollPicked), c.chips);
    }
    EXPECT_EQ (many.noteCount(), 7);
    EXPECT_EQ (idle.noteCount(), 0);
}

// The ask's context takes the picked notes by track and the picked tracks;
// what was in it already stays.
TEST (LaneSelection, ContextTakesNotesAndTracks)
{
    LaneSelection s;
    s.notes = { { 0, { 1u, 3u } }, { 2, { 0u } } };
    s.selectTrack (2, false);
    s.selectTrack (0, true);
    AskContext ctx;
    ctx.laneNotes[0] = { 7 };
    ctx.rollTrack = 4;
    s.addContext (ctx);
    // Track 0 ends up with the union of 7 and the picked 1 and 3. The selection holds unsigned
    // note indices and the context holds int, so they are converted on the way.
    EXPECT_EQ (ctx.laneNotes, (std::map<int, std::set<int>> { { 0, { 1, 3, 7 } }, { 2, { 0 } } }));
    EXPECT_TRUE (ctx.trackSelectionOn);
    EXPECT_EQ (ctx.selectedTracks, (std::set<int> { 0, 2 }));
    EXPECT_EQ (ctx.rollTrack, 4);
}

// A follower hears of each change of the picked tracks or the primary once.
TEST (LaneSelection, WatchSeesEachPickChangeOnce)
{
    LaneSelection s;
    // The watch remembers what it last saw, so asking is also what marks a change as seen; a
    // second call without a new pick answers false.
    TrackPickWatch watch;
    EXPECT_FALSE (watch.changed (s)) << "nothing picked is where a follower starts";
    s.selectTrack (1, false);
    EXPECT_TRUE (watch.changed (s));
    EXPECT_FALSE (watch.changed (s));
    s.selectTrack (3, true);
    EXPECT_TRUE (watch.changed (s)) << "a second pick";
    s.selectTrack (3, true);
    EXPECT_TRUE (watch.changed (s)) << "the primary falls back";
    s.notes[1].insert (0u);
    EXPECT_FALSE (watch.changed (s)) << "picked notes are not the follower's";
}
