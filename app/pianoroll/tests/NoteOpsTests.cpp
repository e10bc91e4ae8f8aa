/*
 * Runs the note operations on small hand-built note lists and checks what they leave behind. Each
 * test builds a Roll, hands its target to an operation, then reads the notes, selection and focus
 * back from the Roll, since the operations write through the target. The direct operations come
 * first. The later tests check that menu items and operation names turn into the right OpsAction,
 * and that runOpsAction carries such an action to its operation and reports the outcome. An empty
 * selection generally stands for the whole list, so many tests never set one.
 */
#include "pianoroll/NoteOps.h"

#include <gtest/gtest.h>

#include <set>

using namespace veskdaw;
using namespace veskdaw::noteops;

namespace
{
// The arguments are not in field order: SongNote is filled by position as start, length, pitch,
// velocity, chance. Reordering the struct's fields would silently change the notes in these tests.
SongNote note (double start, int pitch, double len = 1.0, double vel = 0.8)
{
    return { start, len, pitch, vel, 1.0 };
}

// One track's notes with a roll's selection and focus.
struct Roll
{
    // These three must be declared before target, because members are initialised in declaration
    // order and target's initialiser uses them.
    std::vector<SongNote> notes;
    Selection selection;
    int focus = -1;
    Song song;
    // Stays tied to this Roll's own vector, selection and focus, so an edit through target shows
    // up in them. A copied Roll would still have a target tied to the one it was copied from.
    NoteTarget target { notes, selection, focus };

    // The length is given in bars: the default 4 bars make 16 beats, and 1.0 makes a 4-beat song.
    // The target needs both the beat count and the song pointer, as the spine stamp looks up the
    // song's chords.
    explicit Roll (std::vector<SongNote> n, double bars = 4.0) : notes (std::move (n))
    {
        song.lengthBars = bars;
        target.totalBeats = song.totalBeats();
        target.song = &song;
    }
};

std::vector<double> starts (const std::vector<SongNote>& n)
{
    std::vector<double> out;
    for (const auto& x : n)
        out.push_back (x.start);
    return out;
}
std::vector<int> pitches (const std::vector<SongNote>& n)
{
    std::vector<int> out;
    for (const auto& x : n)
        out.push_back (x.pitch);
    return out;
}
} // namespace

TEST (NoteOps, SelectionOrAllAndStacks)
{
    Roll r ({ note (0, 60), note (0.0005, 64), note (0.5, 67), note (0, 72) });
    // An empty selection yields every index. A given one comes back in ascending order, whatever
    // order it was written in.
    EXPECT_EQ (selOrAll (r.notes, {}), (std::vector<unsigned> { 0, 1, 2, 3 }));
    EXPECT_EQ (selOrAll (r.notes, { 3, 1, 9 }), (std::vector<unsigned> { 1, 3 })); // stale 9 skipped
    const auto stacks = selStacks (r.notes, {});
    ASSERT_EQ (stacks.size(), 2u);
    // Starts 0 and 0.0005 count as one stack, while 0.5 opens a new one. Inside the stack the
    // indices ascend and do not follow the starts, or 3 would come before 1.
    EXPECT_EQ (stacks[0].indices, (std::vector<unsigned> { 0, 1, 3 }));
    EXPECT_EQ (stacks[1].indices, (std::vector<unsigned> { 2 }));
}

TEST (NoteOps, QuantizeMovesStartsTowardsTheGrid)
{
    // The new start is start + strength x (nearest grid line - start). For 2.6 at 0.75 on whole
    // beats that is 2.6 + 0.75 x 0.4 = 2.9. 1.125 lies midway between two quarter lines and goes
    // up to 1.25. 15.99 would round to 16, the song's end, so it is held 0.05 before it.
    const struct { double start, strength, grid, out; } cases[] = {
        { 1.125, 1.0, 0.25, 1.25 }, { 0.1, 1.0, 0.25, 0.0 }, { 1.125, 0.5, 0.25, 1.1875 },
        { 1.3, 1.0, 0.0, 1.25 },    // no grid: quarter beats
        { 2.6, 0.75, 1.0, 2.9 },    { 15.99, 1.0, 0.25, 15.95 }, // the end holds the start
    };
    for (const auto& c : cases)
    {
        Roll r ({ note (c.start, 60, 0.5) });
        r.target.gridBeats = c.grid;
        EXPECT_TRUE (quantize (r.target, c.strength));
        EXPECT_NEAR (r.notes[0].start, c.out, 1e-9) << c.start << " at " << c.strength;
        // Only the start moves. Even the note held at 15.95 keeps its half beat, although it then
        // reaches past beat 16.
        EXPECT_EQ (r.notes[0].len, 0.5);
    }

    Roll sel ({ note (0.1, 60), note (0.1, 62) });
    sel.selection = { 1 };
    quantize (sel.target, 1.0);
    EXPECT_EQ (starts (sel.notes), (std::vector<double> { 0.1, 0.0 })); // only the selection

    Roll none ({});
    // An empty list still counts as done here, whereas mirror, retrograde, stretch and repeatRight
    // return false for one.
    EXPECT_TRUE (quantize (none.target, 1.0)); // no early exit
}

TEST (NoteOps, HumanizeIsReproducibleAndBounded)
{
    // The values sit on the limits on purpose: a start at 0 cannot move earlier, and velocities
    // 1.0 and 0.05 are already at the ends of the allowed range.
    const std::vector<SongNote> base { note (0, 60), note (1, 62), note (2.5, 64, 0.5, 1.0), note (3, 65, 1, 0.05) };
    Roll a (base), b (base);
    EXPECT_TRUE (humanize (a.target));
    EXPECT_TRUE (humanize (b.target));
    bool moved = false;
    for (size_t i = 0; i < base.size(); ++i)
    {
        EXPECT_EQ (a.notes[i].start, b.notes[i].start);
        EXPECT_EQ (a.notes[i].vel, b.notes[i].vel);
        // A start may shift by at most 0.03 beat and a velocity by at most 8 percent. The 1e-12
        // only absorbs floating-point error.
        EXPECT_LE (std::abs (a.notes[i].start - base[i].start), 0.03 + 1e-12);
        EXPECT_GE (a.notes[i].start, 0.0);
        EXPECT_GE (a.notes[i].vel, 0.05);
        EXPECT_LE (a.notes[i].vel, 1.0);
        EXPECT_LE (std::abs (a.notes[i].vel / base[i].vel - 1.0), 0.08 + 1e-12);
        // All the bounds above would also hold if humanize did nothing, so at least one note has
        // to differ from its base.
        moved = moved || a.notes[i].start != base[i].start || a.notes[i].vel != base[i].vel;
    }
    EXPECT_TRUE (moved);

    // undo and run again: the same values; other notes: another result
    a.notes = base;
    humanize (a.target);
    EXPECT_EQ (starts (a.notes), starts (b.notes));
    auto other = base;
    // Only a pitch changes, yet the starts must come out different: the variation depends on the
    // notes' content, not just on their number or timing.
    other[0].pitch = 61;
    Roll c (other);
    humanize (c.target);
    EXPECT_NE (starts (c.notes), starts (b.notes));
}

TEST (NoteOps, LegatoMirrorRetrogradeStretch)
{
    {   // the chord C-E-G then a note at 2: two chord notes 0.05, one reaches 2, the last keeps its length
        // The later note is stored first, so legato has to go by time, not by index. Each note is
        // stretched to the next start; between notes of the same chord that gap is 0, which
        // becomes the minimum length 0.05.
        Roll r ({ note (2, 72, 0.5), note (0, 60), note (0, 64), note (0, 67) });
        EXPECT_TRUE (legato (r.target));
        // A multiset, because it is left open which of the three chord notes is the one that
        // reaches beat 2.
        std::multiset<double> lens;
        for (size_t i = 1; i < 4; ++i)
            lens.insert (r.notes[i].len);
        EXPECT_EQ (lens, (std::multiset<double> { 0.05, 0.05, 2.0 }));
        EXPECT_EQ (r.notes[0].len, 0.5);
        Roll one ({ note (0, 60) });
        EXPECT_TRUE (legato (one.target));
    }
    {
        Roll r ({ note (0, 60), note (1, 64), note (2, 67) });
        EXPECT_TRUE (mirror (r.target));
        // Pitches are reflected within their own range: new pitch = lowest + highest - old. With
        // 60 + 67 = 127, 64 becomes 63 and the two outer notes swap. A single note is its own
        // mirror image.
        EXPECT_EQ (pitches (r.notes), (std::vector<int> { 67, 63, 60 }));
        Roll one ({ note (0, 50) });
        mirror (one.target);
        EXPECT_EQ (one.notes[0].pitch, 50);
        Roll none ({});
        EXPECT_FALSE (mirror (none.target));
    }
    {
        Roll r ({ note (0, 60, 1), note (2, 62, 0.5) });
        EXPECT_TRUE (retrograde (r.target));
        // Each note's old end gives its new start, counted back from the end of the span. The span
        // is 0 to 2.5, so the first note gets 2.5 - 1 = 1.5 and the second 2.5 - 2.5 = 0.
        EXPECT_EQ (starts (r.notes), (std::vector<double> { 1.5, 0.0 }));
        Roll none ({});
        EXPECT_FALSE (retrograde (none.target));
    }
    {   // x2 in a 4-beat song: the second note is held at the end
        // Starts scale about the earliest one and lengths scale too. Beat 3 would go to 6, so it
        // is held at 3.95, and its doubled length is cut to the 0.05 left before beat 4.
        Roll r ({ note (0, 60), note (3, 62) }, 1.0);
        EXPECT_TRUE (stretch (r.target, 2.0));
        EXPECT_EQ (r.notes[0].start, 0.0);
        EXPECT_EQ (r.notes[0].len, 2.0);
        EXPECT_NEAR (r.notes[1].start, 3.95, 1e-12);
        EXPECT_NEAR (r.notes[1].len, 0.05, 1e-12);
        // The anchor is beat 1, not 0: 3 becomes 1 + 2 x 0.5 = 2. The length 0.06 would halve to
        // 0.03 and is raised to 0.05.
        Roll half ({ note (1, 60, 0.06), note (3, 62) });
        stretch (half.target, 0.5);
        EXPECT_EQ (starts (half.notes), (std::vector<double> { 1.0, 2.0 }));
        EXPECT_EQ (half.notes[0].len, 0.05);
        EXPECT_EQ (half.notes[1].len, 0.5);
        Roll none ({});
        EXPECT_FALSE (stretch (none.target, 2.0));
    }
}

TEST (NoteOps, VelocityRampsInTimeOrder)
{
    Roll one ({ note (0, 60) });
    // One note gives no ramp, so the call reports false and leaves the velocity alone.
    EXPECT_FALSE (velRamp (one.target, true));
    EXPECT_EQ (one.notes[0].vel, 0.8);

    Roll r ({ note (2, 60), note (0, 62), note (1, 64) });
    // In time order the notes are 1, 2, 0, and the ramp runs from 0.4 to 1.0 along that order,
    // with 0.7 in the middle.
    EXPECT_TRUE (velRamp (r.target, true));
    EXPECT_NEAR (r.notes[1].vel, 0.4, 1e-12);
    EXPECT_NEAR (r.notes[2].vel, 0.7, 1e-12);
    EXPECT_NEAR (r.notes[0].vel, 1.0, 1e-12);
    // The falling ramp overwrites the rising one. The old velocities are not scaled, so the ends
    // are again exactly 1.0 and 0.4.
    velRamp (r.target, false);
    EXPECT_NEAR (r.notes[1].vel, 1.0, 1e-12);
    EXPECT_NEAR (r.notes[0].vel, 0.4, 1e-12);
}

TEST (NoteOps, StrumSpreadsChords)
{
    // 15 ms at 120 bpm is 0.03 beat a step
    Roll r ({ note (1, 67), note (1, 60), note (1, 64), note (3, 50) });
    // Upwards means the lowest pitch stays put and each higher one starts a step later. A delayed
    // note loses as much length as it was shifted, so its end stays at beat 2: 1.03 + 0.97.
    EXPECT_TRUE (strum (r.target, 15, true));
    EXPECT_DOUBLE_EQ (r.notes[1].start, 1.0);
    EXPECT_NEAR (r.notes[2].start, 1.03, 1e-12);
    EXPECT_NEAR (r.notes[0].start, 1.06, 1e-12);
    EXPECT_NEAR (r.notes[2].len, 0.97, 1e-12);
    EXPECT_NEAR (r.notes[0].len, 0.94, 1e-12);
    EXPECT_EQ (r.notes[3].start, 3.0); // a single note is no chord

    Roll down ({ note (0, 60, 0.05), note (0, 64, 0.05) });
    // At 60 bpm a beat lasts one second, so 35 ms is 0.035 beat.
    down.target.bpm = 60;
    EXPECT_TRUE (strum (down.target, 35, false));
    EXPECT_NEAR (down.notes[0].start, 0.035, 1e-12); // the lower note comes second
    // Shortening by the delay would leave 0.015, so the minimum length 0.05 applies and this note
    // ends later than before.
    EXPECT_EQ (down.notes[0].len, 0.05);

    Roll single ({ note (0, 60), note (1, 62) });
    EXPECT_FALSE (strum (single.target, 15, true));
    EXPECT_EQ (starts (single.notes), (std::vector<double> { 0, 1 }));
}

TEST (NoteOps, ArpeggiateReplacesChordsWithGridNotes)
{
    // One grid note is made per quarter beat of the chord's single beat, and the pattern wraps
    // round when it runs out of pitches. Up-down does not repeat its turning points: 60, 64, 67,
    // 64.
    const struct { int mode; std::vector<int> out; } cases[] = {
        { arpUp, { 60, 64, 67, 60 } }, { arpDown, { 67, 64, 60, 67 } }, { arpUpDown, { 60, 64, 67, 64 } },
    };
    for (const auto& c : cases)
    {
        // The lengths and velocities differ on purpose. The 0.5-beat note does not shorten the
        // pattern, which fills the whole beat, and the mean velocity is (0.6 + 1.0 + 0.8) / 3 =
        // 0.8.
        Roll r ({ note (8, 40), note (0, 67, 1, 0.6), note (0, 60, 0.5, 1.0), note (0, 64, 1, 0.8) });
        EXPECT_TRUE (arpeggiate (r.target, c.mode));
        ASSERT_EQ (r.notes.size(), 5u);
        EXPECT_EQ (r.notes[0].pitch, 40); // untouched, keeps its index
        const std::vector<SongNote> made (r.notes.begin() + 1, r.notes.end());
        EXPECT_EQ (pitches (made), c.out);
        EXPECT_EQ (starts (made), (std::vector<double> { 0, 0.25, 0.5, 0.75 }));
        for (const auto& n : made)
        {
            EXPECT_EQ (n.len, 0.25);
            EXPECT_NEAR (n.vel, 0.8, 1e-12); // the chord's mean
        }
        // The chord's notes are removed and the new ones appended. The selection is then rebuilt
        // to hold just the new notes, with the focus on the last of them.
        EXPECT_EQ (r.selection, (Selection { 1, 2, 3, 4 }));
        EXPECT_EQ (r.focus, 4);
    }

    Roll two ({ note (0, 64, 1.2), note (0, 60, 1.2) });
    two.target.gridBeats = 0.5;
    arpeggiate (two.target, arpUpDown); // two pitches: ascending
    EXPECT_EQ (pitches (two.notes), (std::vector<int> { 60, 64, 60 }));
    // 1.2 beats at a grid of 0.5 give steps at 0, 0.5 and 1.0. The last one is cut to the 0.2 that
    // remains of the chord.
    EXPECT_NEAR (two.notes[2].len, 0.2, 1e-12);

    Roll none ({ note (0, 60), note (1, 62) });
    EXPECT_FALSE (arpeggiate (none.target, arpUp));
    EXPECT_EQ (none.notes.size(), 2u);
}

TEST (NoteOps, RepeatRightByWholeGridSteps)
{
    Roll r ({ note (0, 60, 0.6), note (0.5, 62, 0.6) });
    EXPECT_TRUE (repeatRight (r.target));
    ASSERT_EQ (r.notes.size(), 4u);
    EXPECT_EQ (starts (r.notes), (std::vector<double> { 0, 0.5, 1.25, 1.75 })); // span 1.1 -> 1.25
    EXPECT_EQ (r.selection, (Selection { 2, 3 }));

    // The selection spans 0 to 1.6, which rounds up to 1.75. The unselected third note is not
    // copied, and the focus on it survives.
    Roll end ({ note (0, 60, 0.5), note (1, 62, 0.6), note (0, 70) }, 0.5); // a 2-beat song
    end.selection = { 0, 1 };
    end.focus = 2;
    repeatRight (end.target); // shift 1.75: the second copy would start at 2.75
    EXPECT_EQ (starts (end.notes), (std::vector<double> { 0, 1, 0, 1.75 }));
    EXPECT_EQ (end.selection, (Selection { 3 }));
    EXPECT_EQ (end.focus, 2);

    // The copy would start at beat 2, exactly at the song's end, and is dropped. The result is
    // still true although nothing was added.
    Roll gone ({ note (1, 60, 1) }, 0.5);
    EXPECT_TRUE (repeatRight (gone.target));
    EXPECT_EQ (gone.notes.size(), 1u);
    EXPECT_TRUE (gone.selection.empty());

    Roll none ({});
    EXPECT_FALSE (repeatRight (none.target));
}

TEST (NoteOps, KnifeCutsInsideTheNote)
{
    // The note runs from beat 0 to 1. 0.4 snaps to 0.5 on the quarter grid; 0.9 on whole beats
    // would snap to 1, where there is nothing to cut off.
    const struct { double beat, grid; bool cut; double at; } cases[] = {
        { 0.4, 0.25, true, 0.5 },  // snapped
        { 0.9, 1.0, true, 0.9 },   // the snap lands on the end: the raw beat
        { 0.01, 0.0, false, 0 },   // too close to the start
        { 0.99, 0.0, false, 0 },
        { 0.3, 0.0, true, 0.3 },
    };
    for (const auto& c : cases)
    {
        // The note to cut is not at index 0, and its velocity and chance differ from the helper's
        // defaults, so a right half built from defaults would fail the checks below.
        Roll r ({ note (5, 50), { 0, 1, 60, 0.7, 0.5 } });
        r.target.gridBeats = c.grid;
        EXPECT_EQ (splitNoteAt (r.target, 1, c.beat), c.cut) << c.beat;
        if (! c.cut)
        {
            EXPECT_EQ (r.notes.size(), 2u);
            EXPECT_DOUBLE_EQ (r.notes[1].len, 1.0);
            continue;
        }
        ASSERT_EQ (r.notes.size(), 3u);
        // The left half is shortened in place and keeps its index. The right half is appended, so
        // indices held elsewhere stay valid.
        EXPECT_DOUBLE_EQ (r.notes[1].len, c.at);
        EXPECT_DOUBLE_EQ (r.notes[2].start, c.at);
        EXPECT_DOUBLE_EQ (r.notes[2].len, 1.0 - c.at);
        EXPECT_EQ (r.notes[2].pitch, 60);
        EXPECT_EQ (r.notes[2].vel, 0.7);
        EXPECT_EQ (r.notes[2].chance, 0.5);
        EXPECT_EQ (r.selection, (Selection { 1, 2 }));
        EXPECT_EQ (r.focus, 1);
    }
    Roll r ({ note (0, 60) });
    EXPECT_FALSE (splitNoteAt (r.target, 4, 0.5)); // stale index
}

TEST (NoteOps, ChordStampsAddTones)
{
    // Tones are listed without the placed note, as stampAt returns only how many it added. Mode 3
    // on pitch 60 adds 4, 7 and 10 semitones.
    const struct { int mode; std::vector<int> tones; } cases[] = {
        { 0, {} }, { 1, { 64, 67 } }, { 2, { 63, 67 } }, { 3, { 64, 67, 70 } }, { 4, { 63, 67, 70 } },
        { 5, { 64, 67, 71 } }, { 6, { 62, 67 } }, { 7, { 65, 67 } }, { 8, { 64, 67, 74 } },
    };
    for (const auto& c : cases)
    {
        Roll r ({ note (2, 60, 0.5) });
        r.selection = { 0 };
        EXPECT_EQ (stampAt (r.target, c.mode, 2, 0.5, 60), (int) c.tones.size()) << c.mode;
        const std::vector<SongNote> added (r.notes.begin() + 1, r.notes.end());
        EXPECT_EQ (pitches (added), c.tones);
        EXPECT_EQ (r.selection.size(), c.tones.size() + 1);
        for (const auto& n : added)
            EXPECT_TRUE (n.start == 2 && n.len == 0.5 && n.vel == 0.8 && n.chance == 1.0);
    }

    // a tone already sounding there is not doubled; tones go through the snap
    Roll r ({ note (2, 60), note (2.00005, 64) });
    // 64 is skipped because the existing note lies only 0.00005 beat away. 67 is turned into 68 by
    // the snap, so one tone is added in all.
    r.target.snapPitch = [] (int p, double) { return p == 67 ? 68 : p; };
    EXPECT_EQ (stampAt (r.target, 1, 2, 1, 60), 1);
    EXPECT_EQ (r.notes.back().pitch, 68);

    // spine: the chord in force voiced below the placed pitch, the root as bass
    Roll s ({});
    // Each chord holds its bar counted from 1, its root and a mask with one bit per pitch class
    // from C. 0x091 sets bits 0, 4 and 7 (C, E, G); 0x211 sets 0, 4 and 9 (C, E, A).
    s.song.chords = { { 1, 0, 0x091, "C" }, { 2, 9, 0x211, "Am" } };
    EXPECT_EQ (stampAt (s.target, 9, 0, 1, 72), 3);
    EXPECT_EQ (pitches (s.notes), (std::vector<int> { 60, 67, 64 }));
    // Emptied between calls so that tones from the last stamp neither count as already sounding
    // nor show up in the next comparison.
    s.notes.clear();
    EXPECT_EQ (stampAt (s.target, 9, 4, 1, 72), 3); // bar 2: A minor
    EXPECT_EQ (pitches (s.notes), (std::vector<int> { 57, 64, 60 })); // the root is the bass alone
    s.notes.clear();
    // No C fits far enough below pitch 5, so the bass is left out. E at 4 is the one chord tone
    // that still fits; C at 0 is not used as an upper tone.
    EXPECT_EQ (stampAt (s.target, 9, 0, 1, 5), 1); // too low for a bass
    EXPECT_EQ (pitches (s.notes), (std::vector<int> { 4 }));
    Roll bare ({});
    EXPECT_EQ (stampAt (bare.target, 9, 0, 1, 72), 0);
    EXPECT_TRUE (bare.notes.empty());
}

TEST (NoteOps, SelectionOperations)
{
    Roll r ({ note (0, 60), note (1, 62), note (2, 60), note (0, 60), note (0.5, 60), note (2, 60, 1.00001) });
    selectSamePitch (r.target, 60, false, -1, -1);
    EXPECT_EQ (r.selection, (Selection { 0, 2, 3, 4, 5 }));
    EXPECT_EQ (r.focus, 0);
    // The end of the range is exclusive: the notes at beat 2 stay out, while the one at exactly
    // 0.5 is in.
    selectSamePitch (r.target, 60, true, 0.5, 2); // start in [0.5, 2)
    EXPECT_EQ (r.selection, (Selection { 4 }));
    EXPECT_EQ (r.focus, 4);
    selectSamePitch (r.target, 99, false, -1, -1);
    EXPECT_TRUE (r.selection.empty());
    EXPECT_EQ (r.focus, -1);

    selectStacked (r.target); // same pitch, start and length: 0 and 3; 2 and 5 (length within 1e-4)
    EXPECT_EQ (r.selection, (Selection { 0, 2, 3, 5 }));
    invertSelection (r.target);
    EXPECT_EQ (r.selection, (Selection { 1, 4 }));
    // The focus moves to the lowest index of the new selection, as it does after selectSamePitch.
    EXPECT_EQ (r.focus, 1);
    EXPECT_EQ (pitches (r.notes), (std::vector<int> { 60, 62, 60, 60, 60, 60 })); // the notes untouched
}

TEST (NoteOps, OpsMenuItemsAndActions)
{
    std::vector<OpsAction> ran;
    // Records the chosen action instead of running it, so the menu can be tested without any
    // notes.
    auto run = [&] (OpsAction a) { ran.push_back (a); };

    auto texts = [] (const juce::PopupMenu& m)
    {
        juce::StringArray out;
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            if (! it.getItem().isSeparator)
                out.add (it.getItem().text);
        return out;
    };
    // The true makes the iterator go into submenus. The returned pointer refers to an item owned
    // by the menu, so it must not be used after that menu is gone.
    auto find = [] (const juce::PopupMenu& m, const juce::String& text) -> const juce::PopupMenu::Item*
    {
        for (juce::PopupMenu::MenuItemIterator it (m, true); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();
        return nullptr;
    };

    // The three values are the current stamp mode, whether the song has chords, and the clicked
    // pitch. They tick "7" for mode 3, disable the spine entry and supply 64 to the same-pitch
    // entry, which disappears for pitch -1.
    const auto menu = buildOpsMenu ({ 3, false, 64 }, run);
    EXPECT_EQ (texts (menu), juce::StringArray ({ "Quantize to grid", "Humanize (H)", "Legato (ctrl+L)", "Mirror pitch", "Retrograde",
                                                  "Stretch x2", "Stretch /2", "Velocity ramp up", "Velocity ramp down",
                                                  "Strum / Arp", "Repeat right (ctrl+B)", "Select same pitch (dbl-click)",
                                                  "Select stacked notes", "Invert selection (ctrl+I)",
                                                  "Chord stamp (rides click + brush)" }));
    EXPECT_FALSE (texts (buildOpsMenu ({ 0, false, -1 }, run)).contains ("Select same pitch (dbl-click)"));

    const auto* stamps = find (menu, "Chord stamp (rides click + brush)");
    ASSERT_NE (stamps, nullptr);
    ASSERT_NE (stamps->subMenu, nullptr);
    EXPECT_EQ (texts (*stamps->subMenu).size(), stampModeCount);
    const auto* seven = find (menu, "7");
    const auto* spine = find (menu, "spine (chord track, voiced)");
    ASSERT_TRUE (seven != nullptr && spine != nullptr);
    EXPECT_TRUE (seven->isTicked);
    EXPECT_FALSE (spine->isEnabled); // no chords
    EXPECT_TRUE (find (buildOpsMenu ({ 0, true, -1 }, run), "spine (chord track, voiced)")->isEnabled);

    const struct { const char* text; OpsAction::Kind kind; double value; bool flag; } items[] = {
        { "50% (shift+Q)", OpsAction::quantize, 0.5, false }, { "Stretch /2", OpsAction::stretch, 0.5, false },
        { "Strum down 35ms", OpsAction::strum, 35, false },   { "Arp up-down @ grid", OpsAction::arp, arpUpDown, false },
        { "Velocity ramp up", OpsAction::velRamp, 0, true },   { "Select same pitch (dbl-click)", OpsAction::selectSamePitch, 64, false },
        { "spine (chord track, voiced)", OpsAction::stamp, 9, false },
    };
    for (const auto& i : items)
    {
        const auto* item = find (menu, i.text);
        ASSERT_TRUE (item != nullptr && item->action) << i.text;
        ran.clear();
        // Calling the action directly bypasses the menu's enabled state, so even the disabled
        // spine entry can be checked for its value 9.
        item->action();
        ASSERT_EQ (ran.size(), 1u);
        EXPECT_EQ (ran[0].kind, i.kind) << i.text;
        EXPECT_EQ (ran[0].value, i.value) << i.text;
        EXPECT_EQ (ran[0].flag, i.flag) << i.text;
    }
}

TEST (NoteOps, MenuActionsReachTheirOperations)
{
    const std::vector<SongNote> chord { note (0.1, 60), note (0.1, 64), note (2, 67) };
    // Stretch by 0.5 works from the earliest start: 0.1 + 1.9 x 0.5 = 1.05. Inverting and stamping
    // leave the notes alone and differ only in the outcome they report.
    const struct { OpsAction action; OpsOutcome outcome; std::vector<double> starts; std::vector<int> pitches; } cases[] = {
        { { OpsAction::quantize, 1.0 }, OpsOutcome::edited, { 0, 0, 2 }, { 60, 64, 67 } },
        { { OpsAction::mirror }, OpsOutcome::edited, { 0.1, 0.1, 2 }, { 67, 63, 60 } },
        { { OpsAction::strum, 15, true }, OpsOutcome::edited, { 0.1, 0.13, 2 }, { 60, 64, 67 } },
        { { OpsAction::velRamp, 0, true }, OpsOutcome::edited, { 0.1, 0.1, 2 }, { 60, 64, 67 } },
        { { OpsAction::stretch, 0.5 }, OpsOutcome::edited, { 0.1, 0.1, 1.05 }, { 60, 64, 67 } },
        { { OpsAction::invertSelection }, OpsOutcome::selection, { 0.1, 0.1, 2 }, { 60, 64, 67 } },
        { { OpsAction::stamp, 4 }, OpsOutcome::stamp, { 0.1, 0.1, 2 }, { 60, 64, 67 } },
    };
    for (const auto& c : cases)
    {
        Roll r (chord);
        int stamp = 0;
        EXPECT_EQ (runOpsAction (r.target, c.action, stamp), c.outcome) << (int) c.action.kind;
        for (size_t i = 0; i < chord.size(); ++i)
            EXPECT_NEAR (r.notes[i].start, c.starts[i], 1e-12) << (int) c.action.kind;
        EXPECT_EQ (pitches (r.notes), c.pitches) << (int) c.action.kind;
        // The last argument is an output that only the stamp action writes. The other actions must
        // leave it at 0.
        EXPECT_EQ (stamp, c.action.kind == OpsAction::stamp ? 4 : 0);
        if (c.action.kind == OpsAction::invertSelection)
        {
            // Nothing was selected before, so inverting selects all the notes.
            EXPECT_EQ (r.selection, (Selection { 0, 1, 2 }));
        }
    }
    Roll single ({ note (0, 60) });
    int stamp = 0;
    // An operation that returns false, as velRamp does for a single note, is reported as nothing
    // and not as edited.
    EXPECT_EQ (runOpsAction (single.target, { OpsAction::velRamp, 0, true }, stamp), OpsOutcome::nothing);
}

// The roll's key and double-click operation names.
TEST (NoteOps, OperationNamesAsActions)
{
    juce::DynamicObject::Ptr args = new juce::DynamicObject();
    args->setProperty ("strength", 0.5);
    args->setProperty ("pitch", 64);
    const juce::var withArgs (args.get());
    struct Case { const char* op; juce::var args; OpsAction::Kind kind; double value; };
    // Without its property, quantize falls back to full strength 1.0 and select_same_pitch to
    // pitch -1. Names are matched by exact case, and stretch is not accepted as a name although it
    // exists as an action kind.
    const Case cases[] = {
        { "quantize", withArgs, OpsAction::quantize, 0.5 },
        { "quantize", {}, OpsAction::quantize, 1.0 },
        { "select_same_pitch", withArgs, OpsAction::selectSamePitch, 64.0 },
        { "select_same_pitch", {}, OpsAction::selectSamePitch, -1.0 },
        { "humanize", {}, OpsAction::humanize, 0.0 },
        { "legato", {}, OpsAction::legato, 0.0 },
        { "mirror", {}, OpsAction::mirror, 0.0 },
        { "retrograde", {}, OpsAction::retrograde, 0.0 },
        { "repeat_right", {}, OpsAction::repeatRight, 0.0 },
        { "select_stacked", {}, OpsAction::selectStacked, 0.0 },
        { "invert_selection", {}, OpsAction::invertSelection, 0.0 },
        { "stretch", withArgs, OpsAction::none, 0.0 },
        { "Legato", {}, OpsAction::none, 0.0 },
        { "", {}, OpsAction::none, 0.0 },
    };
    for (const auto& c : cases)
    {
        const auto a = actionOfName (c.op, c.args);
        EXPECT_EQ (a.kind, c.kind) << c.op;
        EXPECT_DOUBLE_EQ (a.value, c.value) << c.op;
    }
}
