#include "commands/look/Theme.h"

#include <gtest/gtest.h>

TEST (TrackColour, RingWrapsByTen)
{
    EXPECT_EQ (theme::trackColour (0).getARGB(), 0xff7aa2f7u);
    EXPECT_EQ (theme::trackColour (9).getARGB(), 0xff9aa7ffu);
    EXPECT_EQ (theme::trackColour (12).getARGB(), theme::trackColour (2).getARGB());
    EXPECT_EQ (theme::trackColour (-1).getARGB(), theme::trackColour (9).getARGB());
}

TEST (TrackColour, ChannelColourFromTrackText)
{
    struct Case { const char* color; int index; juce::uint32 argb; };
    const Case cases[] = {
        { "#FF0000", 0, 0xffff0000 },   // opaque red
        { "", 12, 0xfff8b48a },         // ring colour of index 2
        { "00ff00", 3, 0xff00ff00 },    // without "#"
        { "#80102030", 0, 0x80102030 }, // eight digits keep their alpha
        { "#12zz34", 0, 0x00ff1234 },   // non-hex characters skipped (so only six digits remain)
        { "#aabbccddee", 0, 0xbbccddee },// of more than eight digits the last eight
    };

    for (const auto& c : cases)
    {
        veskdaw::SongTrack t;
        t.color = c.color;
        EXPECT_EQ (channelColour (t, c.index).getARGB(), c.argb) << c.color;
    }
}
