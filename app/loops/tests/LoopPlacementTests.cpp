// Placing a loop song into the song's records: tiling, slots, one lane.

#include "LoopPlacement.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
SongNote note (double start, double len = 0.25, int pitch = 60)
{
    SongNote n;
    n.start = start;
    n.len = len;
    n.pitch = pitch;
    n.vel = 0.7;
    n.chance = 0.4;
    return n;
}

std::vector<double> starts (const std::vector<SongNote>& notes)
{
    std::vector<double> out;
    for (const auto& n : notes)
        out.push_back (n.start);
    return out;
}

SongTrack track (const juce::String& name, std::vector<SongNote> notes, const juce::String& voice = "bass_warm")
{
    SongTrack t;
    t.name = name;
    t.source.id = voice;
    t.notes = std::move (notes);
    return t;
}

Song songOfBars (double bars)
{
    Song s;
    s.lengthBars = bars;
    return s;
}
} // namespace

TEST (LoopTiling, RepeatsWhileATileStartsBeforeTheSongsEnd)
{
    struct Case
    {
        const char* what;
        std::vector<double> loopStarts;
        double L, S;
        std::vector<double> expected;
    };
    const std::vector<Case> cases {
        { "two bars into eight", { 0.0, 7.9 }, 8.0, 32.0, { 0.0, 7.9, 8.0, 15.9, 16.0, 23.9, 24.0, 31.9 } },
        { "three-bar tiles, the last one cut", { 0.0, 7.9, 10.0 }, 12.0, 32.0,
          { 0.0, 7.9, 10.0, 12.0, 19.9, 22.0, 24.0, 31.9 } },
        { "a loop longer than the song", { 0.0, 5.0, 9.0 }, 16.0, 8.0, { 0.0, 5.0 } },
        { "no song length", { 0.0 }, 8.0, 0.001, {} },
        { "a loop of no length", { 0.0, 1.0 }, 0.0, 32.0, {} },
        { "a loop of negative length", { 0.0, 1.0 }, -4.0, 32.0, {} },
    };
    for (const auto& c : cases)
    {
        std::vector<SongNote> notes;
        for (double s : c.loopStarts)
            notes.push_back (note (s));
        const auto tiled = loops::tileNotes (notes, c.L, c.S);
        const auto got = starts (tiled);
        ASSERT_EQ (got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR (got[i], c.expected[i], 1e-9) << c.what << " note " << i;
        for (const auto& n : tiled)
        {
            EXPECT_EQ (n.chance, 1.0) << c.what;
            EXPECT_EQ (n.vel, 0.7) << c.what;
        }
    }
}

TEST (LoopTiling, ANoteStartingBeforeTheEndIsTakenWhole)
{
    const auto tiled = loops::tileNotes ({ note (7.5, 4.0) }, 8.0, 16.0);
    ASSERT_EQ (tiled.size(), 2u);
    EXPECT_EQ (tiled[1].start, 15.5);
    EXPECT_EQ (tiled[1].len, 4.0);
}

TEST (LoopTiling, NewTracksCarryTheLoopTrackAndTheShortenedName)
{
    auto song = songOfBars (8);
    song.tracks.push_back (track ("Keys", { note (0) }));
    auto loop = songOfBars (2);
    loop.tracks.push_back (track ("bass", { note (0), note (7.9) }));
    loop.tracks[0].gainDb = -5.0;
    loop.tracks[0].fx.push_back ({});
    loop.tracks.push_back (track ("a seventeen chars", { note (1) })); // 17 characters
    loop.tracks.push_back (track ("twenty characters!!!", {}));        // 20 characters

    ASSERT_TRUE (loops::appendTiled (song, loop));
    ASSERT_EQ (song.tracks.size(), 4u);
    EXPECT_EQ (song.tracks[1].name, "bass_loop");
    EXPECT_EQ (song.tracks[1].notes.size(), 8u);
    EXPECT_EQ (song.tracks[1].gainDb, -5.0);
    EXPECT_EQ (song.tracks[1].fx.size(), 1u);
    EXPECT_EQ (song.tracks[2].name, "a seventeen chars_lo");
    EXPECT_EQ (song.tracks[3].name, "twenty characters!!!");
    EXPECT_TRUE (song.tracks[3].notes.empty());

    // A loop of no length is refused whole: no track comes.
    auto flat = loop;
    flat.lengthBars = 0;
    const auto before = song.tracks.size();
    EXPECT_FALSE (loops::appendTiled (song, flat));
    EXPECT_EQ (song.tracks.size(), before);
}

TEST (LoopSlots, TheSameLoopTwiceMakesTwoScenesOnTheSameTracks)
{
    auto song = songOfBars (8);
    song.tracks.push_back (track ("Keys", { note (0) }));
    song.scenes.add ("intro");
    auto loop = songOfBars (2);
    loop.tracks.push_back (track ("bass", { note (0), note (4) }));
    loop.tracks.push_back (track ("drums", { note (0) }, "kick_punch"));

    ASSERT_TRUE (loops::addScene (song, loop, "groove"));
    ASSERT_TRUE (loops::addScene (song, loop, "groove"));
    ASSERT_EQ (song.scenes, juce::StringArray ({ "intro", "groove", "groove" }));
    ASSERT_EQ (song.tracks.size(), 3u);
    for (size_t t : { 1u, 2u })
    {
        const auto& placed = song.tracks[t];
        EXPECT_TRUE (placed.notes.empty());
        ASSERT_EQ (placed.slots.size(), 3u);
        EXPECT_FALSE (placed.slots[0].present);
        for (size_t k : { 1u, 2u })
        {
            EXPECT_TRUE (placed.slots[k].present);
            EXPECT_EQ (placed.slots[k].name, "groove");
            EXPECT_EQ (placed.slots[k].lengthBeats, 8.0);
            EXPECT_EQ (placed.slots[k].notes.size(), loop.tracks[t - 1].notes.size());
        }
    }
    EXPECT_EQ (song.tracks[1].name, "bass_loop");

    // A track of the same name that plays another sound is not reused.
    loop.tracks[0].source.id = "sub_clean";
    ASSERT_TRUE (loops::addScene (song, loop, "other"));
    EXPECT_EQ (song.tracks.size(), 4u);
    EXPECT_EQ (song.tracks[3].slots.size(), 4u);

    EXPECT_EQ (loops::sceneNameFor (juce::File ("/x/dark_techno_rumble-0314-1542-2.json")), "dark_techno_ru");
}

TEST (LoopLane, TheLoopTrackThatGoesIntoALane)
{
    Song loop = songOfBars (2);
    loop.tracks.push_back (track ("drums", { note (0), note (1), note (2) }));
    loop.tracks.push_back (track ("bass", { note (0) }));
    loop.tracks.push_back (track ("keys", { note (0), note (1), note (2) }));
    loop.tracks.push_back (track ("pad", {}));
    struct Case
    {
        const char* lane;
        int expected;
    };
    for (const auto& c : std::vector<Case> { { "Deep Bass", 1 }, { "BASS", 1 }, { "ba", 1 }, { "Strings", 0 },
                                             { "pad", 0 }, { "", 0 } })
        EXPECT_EQ (loops::sourceTrackFor (loop, c.lane), c.expected) << c.lane;

    Song silent = songOfBars (2);
    silent.tracks.push_back (track ("bass", {}));
    EXPECT_EQ (loops::sourceTrackFor (silent, "bass"), -1);
    EXPECT_EQ (loops::sourceTrackFor (songOfBars (2), "bass"), -1);
}

TEST (LoopLane, StartIsHeldInsideTheSongAndNotesPastTheEndStayOut)
{
    EXPECT_EQ (loops::laneStart (100.0, 32.0), 31.75);
    EXPECT_EQ (loops::laneStart (-3.0, 32.0), 0.0);
    EXPECT_EQ (loops::laneStart (12.0, 32.0), 12.0);
    EXPECT_EQ (loops::laneStart (5.0, 0.1), 0.0);
    EXPECT_EQ (loops::laneStart (std::numeric_limits<double>::quiet_NaN(), 32.0), 0.0);

    auto lane = track ("Deep Bass", { note (0), note (30) });
    const auto source = track ("bass", { note (0), note (1), note (6) });
    EXPECT_EQ (loops::mergeInto (lane, source, 28.0, 32.0), 2);
    EXPECT_EQ (starts (lane.notes), (std::vector<double> { 0.0, 28.0, 29.0, 30.0 }));
    EXPECT_EQ (lane.notes[1].chance, 1.0);
}
