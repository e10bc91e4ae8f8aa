// The model builder: measures, staves, voices, note elements and ties.

#include "ScoreTestUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

using namespace score;
using namespace scoretest;

// Builds small hand-written songs, runs each through buildModel and compares chosen parts of the
// returned model with expected notation. The checks go from the measure grid to staves and clefs,
// then to voices, ties, tuplets and drum placement. Element starts and lengths are in beats
// counted from the start of their measure, and a head's src.note is the index of the input note it
// came from, so expectations can follow a note through sorting, splitting and voice assignment.
// Size checks use ASSERT where later lines index into the same container, because EXPECT would
// carry on and read out of range.
TEST (ScoreBuild, MeasureCount)
{
    struct Case { double lengthBars; double noteEnd; int measures; };
    const Case cases[] = {
        { 4, 26, 7 },      // a note ending at beat 26 in 4/4
        { 4, 16, 4 },      // ending on the bar line adds nothing
        { 2.3, 1, 3 },     // a fractional length rounds up
        { 0, 1, 1 },       // at least one measure
        { 10000, 1, 512 }, // held at 512
        { 4, 1e9, 512 },   // so is a note far away
    };
    for (const auto& c : cases)
    {
        // The note starts one beat before noteEnd and lasts one beat, so it ends exactly there. An
        // end at 26 needs 26 / 4 = 6.5 bars, hence 7 measures although the song asks for 4.
        auto s = song ({ track ("Piano", { { c.noteEnd - 1, 1, 60 } }) }, c.lengthBars);
        EXPECT_EQ (buildModel (s, {}).measureCount, c.measures) << c.lengthBars << " " << c.noteEnd;
    }
}

TEST (ScoreBuild, MeasuresFollowMeterChanges)
{
    auto s = song ({ track ("Piano", { { 0, 1, 60 } }), track ("Strings", { { 0, 1, 72 } }) }, 5);
    // Each entry is a zero-based bar, then the meter. The entry for bar 4 repeats 7/8 on purpose:
    // a change to the same meter must not show the meter again.
    s.meterMap = { { 0, 4, 4 }, { 2, 6, 8 }, { 3, 7, 8 }, { 4, 7, 8 } };
    const auto m = buildModel (s, {});

    ASSERT_EQ (m.measureCount, 5);
    ASSERT_EQ (m.staves.size(), 2u);
    struct Want { double start, length; int num, den; bool show; std::vector<double> groups; };
    // A length is num * 4 / den beats, so 7/8 gives 3.5, and each start is the sum of the lengths
    // before it: 8 + 3 = 11, then 11 + 3.5 = 14.5. The groups are beat groups that add up to the
    // length, 7/8 being split 3 + 2 + 2 eighths.
    const Want want[] = {
        { 0, 4, 4, 4, true, { 1, 1, 1, 1 } },  { 4, 4, 4, 4, false, { 1, 1, 1, 1 } },
        { 8, 3, 6, 8, true, { 1.5, 1.5 } },    { 11, 3.5, 7, 8, true, { 1.5, 1, 1 } },
        { 14.5, 3.5, 7, 8, false, { 1.5, 1, 1 } },
    };
    // Both staves are held to the same table, since the measure grid belongs to the song and not
    // to the notes of one staff.
    for (const auto& staff : m.staves)
    {
        ASSERT_EQ (staff.measures.size(), 5u);
        for (size_t i = 0; i < 5; ++i)
        {
            const auto& g = staff.measures[i];
            EXPECT_DOUBLE_EQ (g.start, want[i].start) << i;
            EXPECT_DOUBLE_EQ (g.length, want[i].length) << i;
            EXPECT_EQ (g.num, want[i].num) << i;
            EXPECT_EQ (g.den, want[i].den) << i;
            EXPECT_EQ (g.showMeter, want[i].show) << i;
            EXPECT_EQ (g.groups, want[i].groups) << i;
        }
    }
    // An empty 7/8 measure rests in one glyph; an empty 6/8 measure too.
    for (int i : { 2, 3 })
    {
        const auto& v0 = m.staves[0].measures[(size_t) i].voices[0];
        ASSERT_EQ (v0.size(), 1u);
        EXPECT_TRUE (v0[0].fullMeasure);
        // The whole-rest value is expected for 3 and for 3.5 beats alike, so the written type does
        // not tell the length of a full-measure rest.
        EXPECT_EQ (v0[0].val.type, 1);
    }
}

TEST (ScoreBuild, StavesAndDrumMerging)
{
    // The order fixes the track indices used below: Kick 0, Lead 1, Snare 2, Empty 3, and the
    // audio track appended as 4.
    auto s = song ({ track ("Kick", { { 0, 1, 36 } }), track ("Lead", { { 0, 1, 72 } }),
                     track ("Snare", { { 1, 1, 38 } }), track ("Empty", {}) });
    // This track does hold a note, so only its source kind can keep it off the score; the Empty
    // track covers the other reason for getting no staff.
    veskdaw::SongTrack audio = track ("Vox take", { { 0, 1, 60 } });
    audio.source.kind = "audio";
    s.tracks.push_back (audio);

    Options merged;
    merged.mergeDrums = true;
    const auto a = buildModel (s, merged);
    ASSERT_EQ (a.staves.size(), 2u);
    EXPECT_EQ (a.staves[0].name, "Lead");
    // A pitched staff names its one track here and leaves the list empty. The merged drum staff
    // does the reverse, with -1 here and its members in the list.
    EXPECT_EQ (a.staves[0].track, 1);
    EXPECT_TRUE (a.staves[0].tracks.empty());
    EXPECT_EQ (a.staves[1].name, "DRUMS");
    EXPECT_EQ (a.staves[1].track, -1);
    // The indices refer to the song's tracks, not to the staves, so the pitched track between the
    // two drums leaves a hole.
    EXPECT_EQ (a.staves[1].tracks, (std::vector<int> { 0, 2 }));
    EXPECT_EQ (a.staves[1].clef, clefPercussion);
    EXPECT_TRUE (a.staves[1].drums);

    const auto b = buildModel (s, {});
    ASSERT_EQ (b.staves.size(), 3u);
    EXPECT_EQ (b.staves[0].name, "Kick");
    // Even unmerged, a drum staff fills the list, with its own index alone, so a list that isn't
    // empty does not mean that drums were merged.
    EXPECT_EQ (b.staves[0].tracks, std::vector<int> { 0 });
    EXPECT_TRUE (b.staves[0].drums);
    EXPECT_EQ (b.staves[1].name, "Lead");
    EXPECT_EQ (b.staves[2].name, "Snare");
    EXPECT_EQ (b.staves[2].clef, clefPercussion);
}

TEST (ScoreBuild, SongWithoutNotesKeepsItsMarks)
{
    auto s = song ({ track ("Empty", {}) }, 3);
    s.key = "D minor";
    s.bpm = 96;
    s.chords.push_back ({ 2, 0, 0, "Gm" });
    const auto m = buildModel (s, Options());
    EXPECT_TRUE (m.staves.empty());
    EXPECT_EQ (m.measureCount, 3);
    // D minor has one flat, and flats count as negative fifths.
    EXPECT_EQ (m.key.fifths, -1);
    ASSERT_EQ (m.tempos.size(), 1u);
    EXPECT_EQ (m.tempos[0].bpm, 96);
    ASSERT_EQ (m.chords.size(), 1u);
    // The chord is entered with 2 and lands in measure 1, because the model numbers its measures
    // from zero.
    EXPECT_EQ (m.chords[0].measure, 1);
    EXPECT_DOUBLE_EQ (m.grid, 0.25);
}

TEST (ScoreBuild, ClefByUpperMedian)
{
    // With an even count the upper of the two middle pitches decides: 40, 50, 60, 70 gives 60 and
    // so treble, where the lower one, 50, would give bass. The two single notes pin the limit
    // between 54 and 55.
    struct Case { std::initializer_list<N> notes; int clef; };
    const Case cases[] = {
        { { { 0, 1, 40 }, { 1, 1, 50 }, { 2, 1, 60 }, { 3, 1, 70 } }, clefTreble },
        { { { 0, 1, 40 }, { 1, 1, 50 }, { 2, 1, 54 } }, clefBass },
        { { { 0, 1, 55 } }, clefTreble },
        { { { 0, 1, 54 } }, clefBass },
    };
    for (const auto& c : cases)
        EXPECT_EQ (piano (c.notes).staves[0].clef, c.clef);
}

TEST (ScoreBuild, ChordsAndVoices)
{
    // Three notes together: one chord of three heads.
    {
        // The pitches are given out of order to show that heads are sorted from low to high.
        const auto m = piano ({ { 0, 1, 64 }, { 0, 1, 60 }, { 0, 1, 67 } });
        const auto v0 = notesOf (m.staves[0].measures[0]);
        ASSERT_EQ (v0.size(), 1u);
        ASSERT_EQ (v0[0].heads.size(), 3u);
        // Positions count staff steps from the bottom line, E4 in treble clef, so pitches 60, 64
        // and 67 sit at -2, 0 and 2.
        EXPECT_EQ (v0[0].heads[0].pos, -2);
        EXPECT_EQ (v0[0].heads[1].pos, 0);
        EXPECT_EQ (v0[0].heads[2].pos, 2);
        // The lowest head is pitch 60, which was the second note given. Its source index survives
        // the sorting.
        EXPECT_EQ (v0[0].heads[0].src.note, 1);
        EXPECT_TRUE (notesOf (m.staves[0].measures[0], 1).empty());
    }
    // A note entering while a long note sounds goes to voice 1.
    {
        const auto m = piano ({ { 0, 4, 72 }, { 1, 1, 60 } });
        const auto& meas = m.staves[0].measures[0];
        const auto v0 = notesOf (meas, 0), v1 = notesOf (meas, 1);
        ASSERT_EQ (v0.size(), 1u);
        EXPECT_DOUBLE_EQ (v0[0].dur, 4);
        ASSERT_EQ (v1.size(), 1u);
        EXPECT_DOUBLE_EQ (v1[0].start, 1);
        EXPECT_EQ (v1[0].heads[0].src.note, 1);
        EXPECT_EQ (v1[0].voice, 1);
        // Voice 1 rests only between its notes: here none.
        EXPECT_EQ (meas.voices[1].size(), 1u);
        // Two voices: stems by voice.
        EXPECT_TRUE (v0[0].stemUp);
        EXPECT_FALSE (v1[0].stemUp);
    }
    // A third overlapping line cuts voice 0 short.
    {
        // At beat 2 both voices are busy until beat 4, so the newcomer takes over voice 0 and the
        // first note shrinks from 4 beats to 2. Voice 1 keeps its note.
        const auto m = piano ({ { 0, 4, 72 }, { 1, 3, 60 }, { 2, 1, 67 } });
        const auto v0 = notesOf (m.staves[0].measures[0], 0);
        ASSERT_EQ (v0.size(), 2u);
        EXPECT_DOUBLE_EQ (v0[0].start, 0);
        EXPECT_DOUBLE_EQ (v0[0].dur, 2);
        EXPECT_EQ (v0[1].heads[0].src.note, 2);
        EXPECT_EQ (notesOf (m.staves[0].measures[0], 1).size(), 1u);
    }
}

TEST (ScoreBuild, TiesInsideAndAcrossMeasures)
{
    // 1.75 beats from 0.75: sixteenth, quarter, eighth, tied.
    {
        const auto m = piano ({ { 0.75, 1.75, 60 } });
        const auto v = notesOf (m.staves[0].measures[0]);
        ASSERT_EQ (v.size(), 3u);
        // The note runs from 0.75 to 2.5 and is cut at the beats: 0.25 up to beat 1, a full beat
        // up to 2, then 0.5.
        const int types[] = { 16, 4, 8 };
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ (v[i].val.type, types[i]);
            EXPECT_EQ (v[i].tieFromPrev, i > 0);
            EXPECT_EQ (v[i].tieToNext, i < 2);
        }
    }
    // Over the bar line: a half tied into the next measure.
    {
        // The note ends at beat 6, so the bar line at 4 cuts it into two beats on each side.
        const auto m = piano ({ { 2, 4, 60 } });
        const auto a = notesOf (m.staves[0].measures[0]);
        const auto b = notesOf (m.staves[0].measures[1]);
        ASSERT_EQ (a.size(), 1u);
        ASSERT_EQ (b.size(), 1u);
        EXPECT_EQ (a[0].val.type, 2);
        EXPECT_TRUE (a[0].tieToNext);
        EXPECT_FALSE (a[0].tieFromPrev);
        EXPECT_EQ (b[0].val.type, 2);
        EXPECT_TRUE (b[0].tieFromPrev);
        EXPECT_FALSE (b[0].tieToNext);
    }
}

TEST (ScoreBuild, TripletBeatsInAutoMode)
{
    // Beat 0 holds thirds and beat 1 holds sixteenths, so a single measure shows whether the
    // choice is made for each beat separately.
    const std::initializer_list<N> notes { { 0, 1.0 / 3, 60 }, { 1.0 / 3, 1.0 / 3, 62 }, { 2.0 / 3, 1.0 / 3, 64 },
                                           { 1, 0.25, 65 },    { 1.25, 0.25, 67 } };
    {
        // A grid of 0.0 selects auto mode, where triplets may be written.
        const auto m = piano (notes, 0.0);
        const auto& meas = m.staves[0].measures[0];
        const auto v = notesOf (meas);
        ASSERT_EQ (v.size(), 5u);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_NEAR (v[i].start, i / 3.0, 1e-9);
            // Triplet notes keep the type of their plain value: an eighth of 0.5 beats times 2/3
            // lasts a third of a beat.
            EXPECT_EQ (v[i].val.type, 8);
            EXPECT_TRUE (v[i].val.triplet);
        }
        EXPECT_FALSE (v[3].val.triplet); // beat 1 stays straight
        EXPECT_EQ (v[3].val.type, 16);
        // The triplet is beamed alone: the triplet flag breaks a run.
        ASSERT_GE (meas.beams.size(), 1u);
        EXPECT_EQ (meas.beams[0].elements.size(), 3u);
        EXPECT_EQ (m.grid, 0.25);
    }
    {
        // A display grid of 0.5 rounds to eighths and never writes triplets.
        const auto m = piano (notes, 0.5);
        for (const auto& e : notesOf (m.staves[0].measures[0]))
        {
            EXPECT_FALSE (e.val.triplet);
            EXPECT_NEAR (std::fmod (e.start, 0.5), 0.0, 1e-9);
        }
        EXPECT_EQ (m.grid, 0.5);
    }
    {
        // Slightly late sixteenths stay sixteenths.
        const auto m = piano ({ { 0.01, 0.25, 60 }, { 0.26, 0.25, 62 }, { 0.51, 0.25, 64 }, { 0.76, 0.25, 65 } }, 0.0);
        for (const auto& e : notesOf (m.staves[0].measures[0]))
            EXPECT_FALSE (e.val.triplet);
    }
}

TEST (ScoreBuild, TupletsAreWrittenInPlaceAndGrouped)
{
    // Thirds, two thirds and sixths of a beat: the lengths of an eighth, a quarter and a sixteenth
    // under a 2/3 ratio.
    const double t = 1.0 / 3, q = 2.0 / 3, x = 1.0 / 6;
    struct Case
    {
        const char* what;
        std::vector<N> notes;
        std::vector<double> starts;   // of the measure's note elements, in order
        double len;                   // of each of them
        int type;
        int number;
        bool bracket;
    };
    const Case cases[] = {
        // A quarter-note triplet over beats 3 and 4 after two quarters: the
        // middle note crosses the beat line as one quarter of the triplet.
        { "quarter triplet", { { 0, 1, 60 }, { 1, 1, 62 }, { 2, q, 61 }, { 2 + q, q, 65 }, { 2 + 2 * q, q, 67 } },
          { 2, 2 + q, 2 + 2 * q }, q, 4, 3, true },
        // Six notes in one beat: sixteenths of a sextuplet, beamed, no clusters.
        { "sextuplet", { { 0, x, 60 }, { x, x, 62 }, { 2 * x, x, 64 }, { 3 * x, x, 65 }, { 4 * x, x, 67 }, { 5 * x, x, 69 } },
          { 0, x, 2 * x, 3 * x, 4 * x, 5 * x }, x, 16, 6, false },
        // Eighth triplets: the number rides on their beam.
        { "eighth triplet", { { 1, t, 60 }, { 1 + t, t, 62 }, { 1 + 2 * t, t, 64 } }, { 1, 1 + t, 1 + 2 * t }, t, 8, 3, false },
    };
    for (const auto& c : cases)
    {
        auto s = song ({ track ("Piano", {}) });
        s.tracks[0] = track ("Piano", {});
        for (const auto& n : c.notes)
            s.tracks[0].notes.push_back ({ n.start, n.len, n.pitch, n.vel, 1 });
        Options o;
        o.grid = 0.0;
        const auto m = buildModel (s, o);
        const auto& meas = m.staves[0].measures[0];
        // Keeps only the elements flagged as triplets, so the two plain quarters ahead of the
        // quarter triplet don't shift the indices.
        std::vector<Element> tupletNotes;
        for (const auto& e : notesOf (meas))
            if (e.val.triplet)
                tupletNotes.push_back (e);
        ASSERT_EQ (tupletNotes.size(), c.starts.size()) << c.what;
        for (size_t i = 0; i < c.starts.size(); ++i)
        {
            const auto& e = tupletNotes[i];
            EXPECT_NEAR (e.start, c.starts[i], 1e-6) << c.what << " " << i;
            EXPECT_NEAR (e.dur, c.len, 1e-6) << c.what << " " << i;
            EXPECT_EQ (e.val.type, c.type) << c.what << " " << i;
            // One head each proves that no two notes were rounded onto the same start and merged
            // into a chord.
            EXPECT_EQ (e.heads.size(), 1u) << c.what << " " << i;
            // For the quarter triplet, the middle note runs from 2.667 to 3.333; a split at beat 3
            // would show up here as a tie.
            EXPECT_FALSE (e.tieToNext) << c.what << " " << i;
        }
        ASSERT_EQ (meas.tuplets.size(), 1u) << c.what;
        const auto& tu = meas.tuplets[0];
        EXPECT_EQ (tu.number, c.number) << c.what;
        // Only the quarter triplet expects a bracket, as quarters have no beam for the number to
        // sit on.
        EXPECT_EQ (tu.bracket, c.bracket) << c.what;
        // Both first and last are inclusive indices into the voice, hence the + 1.
        EXPECT_EQ (tu.last - tu.first + 1, (int) c.starts.size()) << c.what;
        // The indices count all elements of the voice, not only the triplets, so first must lead
        // back to the element where the tuplet starts.
        EXPECT_NEAR (meas.voices[(size_t) tu.voice][(size_t) tu.first].start, c.starts.front(), 1e-6) << c.what;
    }

    // Straight sixteenths and a lone note a third into a beat make no tuplet.
    for (const auto& notes : { std::vector<N> { { 0, 0.25, 60 }, { 0.25, 0.25, 62 }, { 0.5, 0.25, 64 }, { 0.75, 0.25, 65 } },
                               std::vector<N> { { 1.33, 0.5, 60 } } })
    {
        auto s = song ({ track ("Piano", {}) });
        for (const auto& n : notes)
            s.tracks[0].notes.push_back ({ n.start, n.len, n.pitch, n.vel, 1 });
        Options o;
        o.grid = 0.0;
        const auto m = buildModel (s, o);
        EXPECT_TRUE (m.staves[0].measures[0].tuplets.empty());
        for (const auto& e : notesOf (m.staves[0].measures[0]))
            EXPECT_FALSE (e.val.triplet);
    }
}

TEST (ScoreBuild, NotesAtTheSongEndAreDropped)
{
    // The second note ends at 16.9, just past four 4/4 bars, which calls for a fifth measure.
    const auto m = piano ({ { 0, 1, 60 }, { 15.9, 1, 62 } });
    ASSERT_EQ (m.measureCount, 5); // the note's end grows the song
    auto s = song ({ track ("Piano", { { 0, 1, 60 } }) }, 1);
    // On a quarter-beat grid 3.9 is 15.6 steps and rounds to 16, which is beat 4. The raw end,
    // 3.95, still lies inside the bar, so the song does not grow and the note has no measure to go
    // to.
    s.tracks[0].notes.push_back ({ 3.9, 0.05, 62, 0.8, 1 }); // quantizes to beat 4, the song end
    const auto one = buildModel (s, {});
    ASSERT_EQ (one.measureCount, 1);
    EXPECT_EQ (notesOf (one.staves[0].measures[0]).size(), 1u);
}

TEST (ScoreBuild, DrumStaffPlacesByRole)
{
    auto s = song ({ track ("Kick", { { 0, 1, 36 }, { 1, 1, 36 } }), track ("Hat", { { 0, 0.1, 42 }, { 0.5, 2, 42 } }),
                     track ("Snare", { { 1, 1, 38 } }) });
    Options o;
    o.mergeDrums = true;
    o.grid = 0.25;
    const auto m = buildModel (s, o);
    ASSERT_EQ (m.staves.size(), 1u);
    const auto& meas = m.staves[0].measures[0];
    // Voice 0 carries everything but the kick: hats at 0 and 0.5, then the snare at 1. The kicks
    // go to voice 1 with stems down.
    const auto hats = notesOf (meas, 0);
    const auto kicks = notesOf (meas, 1);
    ASSERT_EQ (kicks.size(), 2u);
    EXPECT_EQ (kicks[0].heads[0].pos, 1);
    EXPECT_FALSE (kicks[0].stemUp);
    // Drum notes last one grid step.
    ASSERT_EQ (hats.size(), 3u);
    // This hat was given 2 beats; kept at that length it would run over the snare at beat 1.
    EXPECT_DOUBLE_EQ (hats[1].dur, 0.25);
    EXPECT_EQ (hats[0].heads[0].pos, 9);
    EXPECT_EQ (hats[0].heads[0].kind, headCross);
    EXPECT_EQ (hats[0].heads[0].alter, 0);
    EXPECT_TRUE (hats[0].stemUp);
    // The kick on the same beat must not join the snare's chord, because it belongs to the other
    // voice.
    ASSERT_EQ (hats[2].heads.size(), 1u);
    EXPECT_EQ (hats[2].heads[0].pos, 5);
}

TEST (ScoreBuild, DrumNotesAreWrittenByTheirOwnDrum)
{
    // One unsplit lane whose voice says kick: each note is still written by
    // its General MIDI drum; a pitch off the kit is written as the lane's role.
    struct Case { int pitch; int pos; int head; int voice; };
    const Case cases[] = {
        { 36, 1, headNormal, 1 },  { 38, 5, headNormal, 0 },        { 42, 9, headCross, 0 },
        { 46, 9, headCircledCross, 0 }, { 44, -1, headCross, 0 },   { 49, 11, headCross, 0 },
        { 51, 8, headCross, 0 },   { 50, 8, headNormal, 0 },        { 48, 7, headNormal, 0 },
        { 47, 6, headNormal, 0 },  { 45, 4, headNormal, 0 },        { 43, 3, headNormal, 0 },
        { 41, 2, headNormal, 0 },  { 81, 10, headCircledCross, 0 }, { 100, 1, headNormal, 1 },
    };
    auto lane = track ("Beat", {});
    lane.source.id = "kick_808";
    double beat = 0;
    for (const auto& c : cases)
    {
        veskdaw::SongNote n;
        // Giving each pitch a beat of its own keeps the notes from merging into chords; the 15
        // cases fit the 16 beats of the song.
        n.start = beat++;
        n.len = 0.25;
        n.pitch = c.pitch;
        lane.notes.push_back (n);
    }
    auto s = song ({ lane }, 4);
    Options o;
    o.grid = 0.25;
    const auto m = buildModel (s, o);
    ASSERT_EQ (m.staves.size(), 1u);
    ASSERT_TRUE (m.staves[0].drums);

    // Keyed by pitch, which works because no pitch occurs twice in the table. The head's source
    // index leads back to the lane's note.
    std::map<int, std::tuple<int, int, int>> written; // pitch: pos, head, voice
    for (const auto& meas : m.staves[0].measures)
        for (int v = 0; v < 2; ++v)
            for (const auto& e : notesOf (meas, v))
                for (const auto& h : e.heads)
                    written[lane.notes[(size_t) h.src.note].pitch] = { h.pos, h.kind, v };
    for (const auto& c : cases)
    {
        // Must come before the lookup below, since operator[] would quietly insert an all-zero
        // entry for a pitch that was never written.
        ASSERT_EQ (written.count (c.pitch), 1u) << c.pitch;
        EXPECT_EQ (written[c.pitch], std::make_tuple (c.pos, c.head, c.voice)) << c.pitch;
    }

    // A lane named for its drum keeps that drum for notes off the kit.
    auto open = track ("Hi Hat Open", { { 0, 0.25, 100 } });
    // Copies the measure on purpose: the model is a temporary, and a reference into it would
    // dangle after this statement. Pitch 100 was written as a kick above; here the track's name
    // makes it an open hat.
    const auto h = buildModel (song ({ open }), o).staves[0].measures[0];
    ASSERT_EQ (notesOf (h).size(), 1u);
    EXPECT_EQ (notesOf (h)[0].heads[0].kind, headCircledCross);
}
