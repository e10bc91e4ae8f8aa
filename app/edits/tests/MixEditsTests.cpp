// Return bus naming and chains, and send levels on the song records.

#include "edits/MixEdits.h"

#include <gtest/gtest.h>

using namespace veskdaw;
using namespace veskdaw::mix;

TEST (MixEdits, NewBusIdsCountUpPerKind)
{
    Song song;
    const struct
    {
        const char *kind, *id;
    } steps[] = { { "verb", "verb" }, { "verb", "verb2" }, { "verb", "verb3" }, { "empty", "bus" },
                  { "empty", "bus2" }, { "delay", "delay" } };
    for (auto& s : steps)
    {
        auto bus = makeReturnBus (song, s.kind);
        EXPECT_EQ (bus.id, juce::String (s.id));
        EXPECT_DOUBLE_EQ (bus.gainDb, 0.0);
        // The next id is chosen by looking at the buses already in the song, and makeReturnBus
        // does not add its result, so each bus must be stored before the next is made. An "empty"
        // bus takes its id from "bus", and each stem counts for itself: after "bus2" the first
        // delay is plain "delay".
        song.buses.push_back (bus);
    }
}

TEST (MixEdits, EachKindBringsItsChain)
{
    Song song;
    const struct
    {
        const char *kind, *fx, *param;
        float value;
    } cases[] = { { "verb", "fx_reverb", "size", 3.2f }, { "space", "fx_reverb", "mix", 0.45f },
                  { "delay", "fx_dubdelay", "time", 375.0f }, { "drive", "fx_saturate", "drive", 6.0f } };
    for (auto& c : cases)
    {
        const auto bus = makeReturnBus (song, c.kind);
        ASSERT_EQ (bus.fx.size(), 1u) << c.kind;
        EXPECT_EQ (bus.fx[0].id, juce::String (c.fx));
        EXPECT_EQ (bus.fx[0].type, "faustfx");
        EXPECT_FALSE (bus.fx[0].bypass);
        // Looking up with at() throws if the parameter is missing, so a chain without it fails the
        // test instead of reading a default.
        EXPECT_FLOAT_EQ (bus.fx[0].params.at (c.param), c.value);
    }
    EXPECT_TRUE (makeReturnBus (song, "empty").fx.empty());
    EXPECT_EQ (makeReturnBus (song, "delay").fx[0].params.size(), 4u);
}

TEST (MixEdits, SendLevelsSetEveryEntryOrAppendOne)
{
    SongTrack t;
    // A track with no send to the bus reads as -100 dB.
    EXPECT_DOUBLE_EQ (sendLevel (t, "verb"), -100.0);
    // The result says whether the track changed. With no entry yet, one is appended.
    EXPECT_TRUE (setSendLevel (t, "verb", -12.0));
    ASSERT_EQ (t.sends.size(), 1u);
    EXPECT_DOUBLE_EQ (sendLevel (t, "verb"), -12.0);
    EXPECT_FALSE (setSendLevel (t, "verb", -12.0)); // no change

    // Two sends to one bus are both set; a send to another bus is left alone.
    t.sends.push_back ({ "dly", -5.0 });
    t.sends.push_back ({ "verb", -30.0 });
    EXPECT_TRUE (setSendLevel (t, "verb", -3.0));
    EXPECT_EQ (t.sends.size(), 3u);
    // The levels were -12, -5 and -30; both "verb" entries become -3, and no fourth entry is
    // added.
    EXPECT_DOUBLE_EQ (t.sends[0].gainDb, -3.0);
    EXPECT_DOUBLE_EQ (t.sends[1].gainDb, -5.0);
    EXPECT_DOUBLE_EQ (t.sends[2].gainDb, -3.0);
}
