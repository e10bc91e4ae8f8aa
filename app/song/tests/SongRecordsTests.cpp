// Song records: defaults, the meter-map conversions and note keys.

#include "song/Song.h"

#include <gtest/gtest.h>

using veskdaw::Song;
using veskdaw::SongMeterPoint;
using veskdaw::SongNote;

namespace
{
// Points are { bar, beats per bar, note value }, with bars counted from 0. All else stays at its
// default, so the song has 4 bars and runs in 4/4 until the first point.
Song withMeter (std::vector<SongMeterPoint> points)
{
    Song s;
    s.meterMap = std::move (points);
    return s;
}
} // namespace

TEST (SongRecords, NewSongDefaults)
{
    Song s;
    EXPECT_EQ (s.version, 1);
    EXPECT_EQ (s.bpm, 120.0);
    EXPECT_EQ (s.lengthBars, 4.0);
    EXPECT_TRUE (s.key.isEmpty());
    EXPECT_EQ (s.swing.grid, "16th");
    EXPECT_EQ (s.swing.amount, 0.5);
    EXPECT_TRUE (s.tracks.empty());
    EXPECT_TRUE (s.provenance.isVoid());
    EXPECT_TRUE (s.loop.isVoid());
    EXPECT_TRUE (s.extras.isVoid());
    EXPECT_EQ (s.totalBeats(), 16.0);

    veskdaw::SongTrack t;
    EXPECT_EQ (t.source.kind, "faust");
    EXPECT_EQ (t.groove.amount, 0.0);
    veskdaw::SongSlot slot;
    EXPECT_FALSE (slot.present);
    EXPECT_EQ (slot.lengthBeats, 16.0);
    EXPECT_EQ (slot.followChance, 1.0);
    veskdaw::SongAudioClip clip;
    EXPECT_TRUE (clip.crossfade);
    EXPECT_EQ (veskdaw::SongMidiMap().cc, -1);
    EXPECT_EQ (veskdaw::SongFx().type, "faustfx");
    EXPECT_TRUE (veskdaw::SongModulator().bipolar);
}

TEST (SongRecords, CopiesAreDeep)
{
    Song a;
    a.tracks.emplace_back();
    a.tracks[0].notes.push_back ({});
    Song b = a;
    b.tracks[0].notes[0].pitch = 72;
    b.tracks[0].name = "changed";
    EXPECT_EQ (a.tracks[0].notes[0].pitch, 60);
    EXPECT_TRUE (a.tracks[0].name.isEmpty());
}

TEST (SongRecords, MeterMapConversions)
{
    // Bars 0 and 1 take 4 beats each, so bar 2 starts at beat 8 and bar 3 at 8 + 3 = 11. The four
    // bars add up to 8 + 2 * 3 = 14 beats.
    const auto threeFour = withMeter ({ { 2.0, 3, 4 } });
    EXPECT_DOUBLE_EQ (threeFour.barStartBeat (2), 8.0);
    EXPECT_DOUBLE_EQ (threeFour.barStartBeat (3), 11.0);
    EXPECT_DOUBLE_EQ (threeFour.barStartBeat (1.5), 6.0);
    EXPECT_DOUBLE_EQ (threeFour.totalBeats(), 14.0);
    EXPECT_DOUBLE_EQ (threeFour.barAtBeat (11), 3.0);
    EXPECT_DOUBLE_EQ (threeFour.barAtBeat (6), 1.5);
    EXPECT_DOUBLE_EQ (threeFour.engineBeatLen (8, 3), 3.0);

    // Song beats stay quarters in 6/8, so a bar lasts 3 of them. engineBeatLen takes a start and a
    // length in quarters and counts in the meter's own note value: 3 quarters become 6 eighths.
    const auto sixEight = withMeter ({ { 0.0, 6, 8 } });
    EXPECT_DOUBLE_EQ (sixEight.engineBeatLen (0, 3), 6.0);
    EXPECT_DOUBLE_EQ (sixEight.barStartBeat (1), 3.0);

    // A span across a change from 4/4 into 6/8 counts quarters then eighths.
    const auto change = withMeter ({ { 1.0, 6, 8 } });
    EXPECT_DOUBLE_EQ (change.engineBeatLen (2, 4), 2.0 + 2.0 * 2.0);

    Song plain;
    EXPECT_DOUBLE_EQ (plain.engineBeatLen (3, 5), 5.0);
    EXPECT_DOUBLE_EQ (plain.barAtBeat (10), 2.5);
}

TEST (SongRecords, BarAtBeatCountsAPointJustAhead)
{
    // 1e-10 before the 3/4 point at beat 8 the new meter is already in force,
    // so the bar is measured in bars of 3 beats from bar 2.
    const auto s = withMeter ({ { 2.0, 3, 4 } });
    const double b = 8.0 - 1e-10;
    EXPECT_DOUBLE_EQ (s.barAtBeat (b), 2.0 + (b - 8.0) / 3.0);
    // The two readings differ by less than 1e-11, which the four-ULP tolerance of EXPECT_DOUBLE_EQ
    // still tells apart. This line rules out the 4/4 reading.
    EXPECT_NE (s.barAtBeat (b), b / 4.0);
    EXPECT_DOUBLE_EQ (s.barStartBeat (2.0), 8.0);
}

TEST (SongRecords, LowerMeterPointChangesLengthOnly)
{
    // The second point lies below the first: it sets 2/4 but adds no span.
    const auto s = withMeter ({ { 2.0, 3, 4 }, { 1.0, 2, 4 } });
    // Bar 3 lies one 2/4 bar after beat 8, so at 10. Had the second point been ignored, it would
    // be 11.
    EXPECT_DOUBLE_EQ (s.barStartBeat (3.0), 8.0 + 2.0);
    EXPECT_DOUBLE_EQ (s.barStartBeat (2.0), 8.0);
}

TEST (SongRecords, NoteKey)
{
    SongNote n;
    n.start = 1.5;
    n.pitch = 64;
    n.len = 0.25;
    n.vel = 0.8;
    // Start and length are written in thousandths of a beat and velocity in hundredths: 1.5 gives
    // 1500, 0.25 gives 250, 0.8 gives 80.
    EXPECT_EQ (noteKey (n), "1500:64:250:80");

    // The chance is no part of the key, so notes that differ only in it share one key.
    auto other = n;
    other.chance = 0.3;
    EXPECT_EQ (noteKey (other), noteKey (n));

    // The pitch is left at its default, hence the 60 in each key. 0.125 is exact in binary, so
    // 12.5 is a true half. 1e12 beats would be 1e15 thousandths, far beyond an int.
    struct Case { double start, len, vel; const char* key; };
    const Case cases[] = {
        { 0.0004, 0.25, 0.8, "0:60:250:80" },     // rounds to 0
        { 0.0, 0.25, 0.125, "0:60:250:13" },      // halves away from zero
        { 0.0, 0.25, -0.125, "0:60:250:-13" },
        { 1e12, 0.25, 0.8, "2147483647:60:250:80" }, // held at the int range
    };

    for (const auto& c : cases)
    {
        SongNote m;
        m.start = c.start;
        m.len = c.len;
        m.vel = c.vel;
        EXPECT_EQ (noteKey (m), c.key);
    }
}
