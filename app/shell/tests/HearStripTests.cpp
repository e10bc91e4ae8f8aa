// The listening strip: its geometry (playhead in a zoomed view, click
// clamping, bar lines and their limits, the corner text), what it paints
// from an analysis, and its place in the hub (under the lanes, the song's
// own WAV shown, no render in the snapshot mode, a click that seeks).

#include "HubFixture.h"
#include "shell/HearStrip.h"
#include "shell/MainComponent.h"

#include <engine/model/Edit.h>
#include <song/SongJson.h>

#include <gtest/gtest.h>

using veskdaw::HearStrip;

TEST (HearStrip, PlayheadSitsInTheVisibleWindowAndClicksClampToTheDrawingArea)
{
    // width 1000, corner 210: drawing from 210 over 784 px
    EXPECT_DOUBLE_EQ (HearStrip::playheadX (0.5, -1, -1, 1000, 210), 210 + 0.5 * 784);
    EXPECT_LT (HearStrip::playheadX (1.2, -1, -1, 1000, 210), 0.0);
    EXPECT_LT (HearStrip::playheadX (-1.0, -1, -1, 1000, 210), 0.0);
    // the arrangement zoomed to the second half of the song
    EXPECT_DOUBLE_EQ (HearStrip::playheadX (0.75, 0.5, 1.0, 1000, 210), 210 + 0.5 * 784);
    EXPECT_LT (HearStrip::playheadX (0.25, 0.5, 1.0, 1000, 210), 0.0);
    // no corner: 6 px margins
    EXPECT_DOUBLE_EQ (HearStrip::playheadX (0.0, -1, -1, 100, 0), 6.0);

    EXPECT_DOUBLE_EQ (HearStrip::seekFraction (0, 1000, 210), 0.0);
    EXPECT_DOUBLE_EQ (HearStrip::seekFraction (999, 1000, 210), 1.0);
    EXPECT_DOUBLE_EQ (HearStrip::seekFraction (210 + 392, 1000, 210), 0.5);
    EXPECT_LT (HearStrip::seekFraction (5, 217, 210), 0.0) << "no drawing area, no seek";
}

TEST (HearStrip, BarLinesFollowTheTempoBrightEveryFourthAndStayWithinLimits)
{
    // 16 s at 120 bpm: 2 s bars, 8 bars; the 8th would sit on the right edge
    auto lines = HearStrip::barLines (16.0, 120.0, 0.0f, 800.0f);
    ASSERT_EQ (lines.size(), 7u);
    EXPECT_FLOAT_EQ (lines[0].x, 100.0f);
    EXPECT_FALSE (lines[0].bright);
    EXPECT_TRUE (lines[3].bright);
    EXPECT_TRUE (HearStrip::barLines (16.0, 0.0, 0, 800).empty());
    EXPECT_TRUE (HearStrip::barLines (0.4, 120.0, 0, 800).empty());
    EXPECT_TRUE (HearStrip::barLines (1.0, 120.0, 0, 800).empty()) << "under one bar";
    EXPECT_TRUE (HearStrip::barLines (802.0, 120.0, 0, 800).empty()) << "over 400 bars";
    EXPECT_EQ (HearStrip::barLines (800.0, 120.0, 0, 8000).size(), 399u);

    veskdaw::HearAnalysis a;
    EXPECT_EQ (HearStrip::cornerText (a), "EARS");
    a.grid = { { 1 } };
    a.durS = 187.4;
    EXPECT_EQ (HearStrip::cornerText (a), "3:07");
    a.bpm = 96;
    EXPECT_EQ (HearStrip::cornerText (a), "3:07 | 74 BARS");
}

TEST (HearStrip, TheSongsTimeLineSetsTheBarGridAndLeavesTheTailApart)
{
    // A 32-bar 4/4 song at 120 bpm (64 s) rendered with a 4 s tail.
    HearStrip::Timeline line;
    for (int j = 0; j < 32; ++j)
        line.barS.push_back (2.0 * j);
    line.songS = 64.0;
    const double durS = 68.0;
    const double share = HearStrip::songShare (line, durS);
    EXPECT_DOUBLE_EQ (share, 64.0 / 68.0);

    veskdaw::HearAnalysis a;
    a.grid = { { 1 } };
    a.durS = durS;
    a.bpm = 120;
    EXPECT_EQ (HearStrip::cornerText (a, line), "1:08 | 32 BARS");
    EXPECT_EQ (HearStrip::cornerText (a), "1:08 | 34 BARS") << "without a time line the tail counts";

    // 31 lines inside the song, the last before its end; every 4th bright.
    const auto lines = HearStrip::barLines (line, durS, 0.0f, 680.0f);
    ASSERT_EQ (lines.size(), 31u);
    EXPECT_FLOAT_EQ (lines[0].x, 20.0f);
    EXPECT_FLOAT_EQ (lines.back().x, 620.0f);
    EXPECT_TRUE (lines[3].bright);
    EXPECT_FALSE (lines[4].bright);

    // A meter change: bars of 3/4 then 4/4 land where their times say.
    HearStrip::Timeline mixed { 10.0, { 0.0, 1.5, 3.0, 4.5, 6.5, 8.5 } };
    const auto m = HearStrip::barLines (mixed, 10.0, 0.0f, 100.0f);
    ASSERT_EQ (m.size(), 5u);
    EXPECT_FLOAT_EQ (m[2].x, 45.0f);
    EXPECT_FLOAT_EQ (m[3].x, 65.0f);

    // width 1000, corner 210: drawing from 210 over 784 px, the song over its share.
    const double songEnd = 210 + 784 * share;
    EXPECT_NEAR (HearStrip::playheadX (1.0, -1, -1, 1000, 210, share), songEnd, 1e-9);
    EXPECT_NEAR (HearStrip::seekFraction ((int) std::round (210 + 392 * share), 1000, 210, share), 0.5, 0.002);
    EXPECT_DOUBLE_EQ (HearStrip::seekFraction (980, 1000, 210, share), 1.0) << "a click in the tail seeks to the end";
    EXPECT_DOUBLE_EQ (HearStrip::songShare ({}, durS), 1.0);
}

TEST (HearStrip, PaintsTheHeatMapAndThePlayheadFromTheAnalysis)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    // a stand-in analysis tool in a scratch root
    env.root.getChildFile ("tools").createDirectory();
    env.root.getChildFile ("tools/hear.py").replaceWithText ("echo '{\"grid\": [[9,0],[0,0]], \"onsets\": [0,0], \"dur_s\": 10, \"bpm\": 0}'");
    const auto wav = env.root.getChildFile ("songs/x.wav");
    wav.replaceWithText ("x");

    HearStrip strip;
    strip.worker().interpreter = [] (const juce::File&) { return juce::String ("/bin/sh"); };
    strip.setBounds (0, 0, 412, 46);
    auto plain = strip.createComponentSnapshot (strip.getLocalBounds(), false);
    strip.loadWav (wav, 0, "demo", env.root);
    EXPECT_EQ (strip.getLabel(), "demo");
    ASSERT_TRUE (pumpUntil ([&] { return ! strip.worker().busy() && ! strip.worker().analysis().empty(); }, 10000));
    pumpUntil ([] { return false; }, 100);   // the posted take-over

    // area: x 6..406, map from y 15 (under the chip) to 37; the bottom-left
    // cell (row 0, column 0) holds 9, its neighbour 0
    auto img = strip.createComponentSnapshot (strip.getLocalBounds(), false);
    const auto hot = img.getPixelAt (100, 30), cold = img.getPixelAt (300, 30);
    EXPECT_GT (hot.getBrightness(), 0.6f) << "a 9 paints near white";
    EXPECT_LT (cold.getBrightness(), 0.2f);
    EXPECT_NE (img.getPixelAt (100, 30), plain.getPixelAt (100, 30));

    strip.setPlayheadNorm (0.75);   // x = 6 + 0.75 * 400 = 306
    img = strip.createComponentSnapshot (strip.getLocalBounds(), false);
    EXPECT_GT (img.getPixelAt (306, 30).getBrightness(), 0.7f);
    strip.setPlayheadNorm (-1.0);
    img = strip.createComponentSnapshot (strip.getLocalBounds(), false);
    EXPECT_LT (img.getPixelAt (306, 30).getBrightness(), 0.2f);

    // a click seeks only with an analysis, never with the right button
    double asked = -1;
    strip.onSeekFraction = [&] (double f) { asked = f; };
    strip.clear ("demo");
    EXPECT_TRUE (strip.worker().analysis().empty());
    strip.loadWav (wav, 0, "demo", env.root);
    ASSERT_TRUE (pumpUntil ([&] { return ! strip.worker().busy() && ! strip.worker().analysis().empty(); }, 10000));
    pumpUntil ([] { return false; }, 100);
    const juce::Point<float> at (206.0f, 20.0f);
    auto press = [&] (juce::ModifierKeys mods) {
        strip.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                                           0.0f, &strip, &strip, juce::Time(), at, juce::Time(), 1, false));
    };
    press (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_LT (asked, 0.0) << "a right click does nothing";
    press (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_DOUBLE_EQ (asked, 0.5);
}

TEST (HubHear, TheStripSitsUnderTheLanesShowsTheSongsWavAndSeeksOnClick)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    auto& strip = hub.getHearStrip();
    EXPECT_TRUE (strip.isVisible());
    EXPECT_EQ (strip.cornerWidth, 210);
    EXPECT_EQ (strip.getHeight(), 46);
    ASSERT_NE (hub.getLane (0), nullptr);
    EXPECT_GE (strip.getY(), hub.getLane (0)->getBottom());
    const auto name = hub.getStore().songName;
    EXPECT_EQ (strip.getLabel(), name);
    EXPECT_FALSE (strip.worker().busy()) << "the snapshot mode renders nothing";

    // A master next to the song is the one shown.
    env.root.getChildFile ("songs/" + name + "_master.wav").replaceWithText ("x");
    hub.hearStripShowSong();
    EXPECT_EQ (strip.getLabel(), name);
    EXPECT_TRUE (strip.worker().busy());

    // The middle of an 8-bar 4/4 song: beat 16, bar 5.
    auto& song = hub.getStore().song;
    song.lengthBars = 8;
    song.meterMap.clear();
    song.tempoMap.clear();
    hub.rebuildEngine (song);
    ASSERT_NE (hub.getEdit(), nullptr);
    hub.getHearDock().seek (0.5);
    EXPECT_EQ (hub.getStatusText(), "-> bar 5");
    EXPECT_NEAR (hub.getEdit()->getTransport().getPosition(), 16 * 60.0 / song.bpm, 1e-6);

    // The strip's bars are the song's, through its meter map: 3/4 from bar 5.
    song.meterMap = { { 4.0, 3, 4 } };
    hub.rebuildEngine (song);
    hub.getHearDock().follow (0, false, 0, 0, 0);
    const auto& line = strip.getTimeline();
    ASSERT_EQ (line.barS.size(), 8u);
    const double beat = 60.0 / song.bpm;
    EXPECT_NEAR (line.barS[4], 16 * beat, 1e-6);
    EXPECT_NEAR (line.barS[5], 19 * beat, 1e-6);
    EXPECT_NEAR (line.songS, 28 * beat, 1e-6);

    hub.setView (1);   // the mixer: no strip
    EXPECT_FALSE (strip.isVisible());
}

TEST (HubHear, APendingTakesRenderIsShownOnceWrittenAndTheSongAgainWhenTheTakeGoes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    auto& strip = hub.getHearStrip();
    const auto name = hub.getStore().songName;
    auto take = hub.getStore().song;
    take.bpm = 97.0;
    const auto songs = env.root.getChildFile ("songs");
    songs.getChildFile ("_prop_" + name + ".json").replaceWithText (veskdaw::songToJsonText (take));
    ASSERT_TRUE (hub.getReview().onProposal ("_prop_" + name));
    ASSERT_NE (hub.getEdit(), nullptr);

    hub.tick();
    EXPECT_EQ (strip.getLabel(), name) << "no render yet: the song stays";
    songs.getChildFile ("_prop_" + name + ".wav").replaceWithText ("x");
    hub.tick();
    EXPECT_EQ (strip.getLabel(), "TAKE - " + name);
    EXPECT_TRUE (strip.worker().busy());

    hub.decideProposal (false);
    ASSERT_FALSE (hub.isTakePending());
    hub.tick();
    EXPECT_EQ (strip.getLabel(), name);
}
