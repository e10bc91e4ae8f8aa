// The stage veil: nothing below its first level, the static part rendered
// again only when size, areas or the level step change, the live rail's
// height with and without a key and sections, and no rail without room.

#include "faces/StageVeil.h"

#include <gtest/gtest.h>

using faces::StageVeil;

namespace
{
juce::Image draw (StageVeil& v)
{
    juce::Image img (juce::Image::ARGB, v.getWidth(), v.getHeight(), true);
    juce::Graphics g (img);
    v.paint (g);
    return img;
}
} // namespace

TEST (StageVeil, StaticPartIsCachedUntilSizeAreasOrLevelStepChange)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StageVeil v;
    v.setSize (800, 500);
    v.level = 0.005f;
    EXPECT_EQ (draw (v).getPixelAt (400, 250).getAlpha(), 0);
    EXPECT_EQ (v.staticRenders(), 0);

    v.level = 1.0f;
    v.stageArea = { 200, 60, 400, 400 };
    v.chatArea = { 300, 60, 200, 400 };
    draw (v);
    draw (v);
    EXPECT_EQ (v.staticRenders(), 1);
    v.bpm = 127.5;   // live facts never re-render the static part
    draw (v);
    EXPECT_EQ (v.staticRenders(), 1);
    v.level = 0.999f;   // the same 1/64 step
    draw (v);
    EXPECT_EQ (v.staticRenders(), 1);
    v.level = 0.9f;
    draw (v);
    EXPECT_EQ (v.staticRenders(), 2);
    v.chatArea = { 310, 60, 200, 400 };
    draw (v);
    EXPECT_EQ (v.staticRenders(), 3);
    v.setSize (801, 500);
    auto img = draw (v);
    EXPECT_EQ (v.staticRenders(), 4);
    EXPECT_GT (img.getPixelAt (400, 250).getAlpha(), 200);   // the card covers what lies beneath
}

TEST (StageVeil, LiveRailHeightFollowsKeyAndSections)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StageVeil v;
    v.setSize (1200, 800);
    v.level = 1.0f;
    EXPECT_FLOAT_EQ (v.liveRailBounds().getHeight(), 142.0f);
    v.key = "a minor";
    EXPECT_FLOAT_EQ (v.liveRailBounds().getHeight(), 172.0f);
    v.sectionNames = { "intro", "verse", "drop" };
    EXPECT_FLOAT_EQ (v.liveRailBounds().getHeight(), 172.0f + 3 * 17 + 30);
    for (int i = 0; i < 20; ++i)
        v.sectionNames.add ("s" + juce::String (i));
    EXPECT_FLOAT_EQ (v.liveRailBounds().getHeight(), 172.0f + 10 * 17 + 30);
    v.setSize (1200, 300);   // held to the veil's height less 40
    EXPECT_FLOAT_EQ (v.liveRailBounds().getHeight(), 260.0f);
    EXPECT_EQ (v.liveRailBounds().getPosition(), juce::Point<float> (24.0f, 18.0f));

    // no room left of the chat column: no rail; the rail waits for its level
    v.chatArea = { 186, 0, 400, 300 };
    EXPECT_TRUE (v.liveRailBounds().isEmpty());
    v.chatArea = { 187, 0, 400, 300 };
    EXPECT_FALSE (v.liveRailBounds().isEmpty());
    v.level = 0.55f;
    EXPECT_TRUE (v.liveRailBounds().isEmpty());
    EXPECT_EQ (StageVeil::shortNumber (120.0), "120");
    EXPECT_EQ (StageVeil::shortNumber (127.5), "127.5");
}
