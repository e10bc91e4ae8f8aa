// The song navigator: its model (bars, clips, the hash), its cache rule, its
// statistics line and its gestures.

#include "engineroom/Navigator.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
Song barsSong (double bars, int tracks, double bpm = 120.0)
{
    Song s;
    s.bpm = bpm;
    s.lengthBars = bars;
    for (int i = 0; i < tracks; ++i)
    {
        SongTrack t;
        t.name = "t" + juce::String (i);
        s.tracks.push_back (t);
    }
    return s;
}

SongAudioClip clipAt (double start, double length)
{
    SongAudioClip c;
    c.file = "songs/media/a.wav";
    c.startBeat = start;
    c.lengthBeats = length;
    return c;
}
} // namespace

TEST (NavigatorStats, StatisticsLine)
{
    struct Case { double bars; int tracks; double bpm; const char* text; };
    for (const auto& c : { Case { 12.0, 5, 120.0, "12 BARS | 0:24 | 5 TRACKS" },
                           Case { 30.5, 1, 120.0, "30 BARS | 1:01 | 1 TRACKS" },   // 122 beats: 61 s
                           Case { 4.0, 0, 0.0, "4 BARS | 16:00 | 0 TRACKS" },      // tempo at least 1
                           Case { 0.0, 2, 90.0, "0 BARS | 0:00 | 2 TRACKS" } })
        EXPECT_EQ (Navigator::statsText (barsSong (c.bars, c.tracks, c.bpm)), c.text) << c.text;
    auto waltz = barsSong (10.0, 1);
    waltz.meterMap.push_back ({ 0.0, 3, 4 }); // 30 beats: 15 s
    EXPECT_EQ (Navigator::statsText (waltz), "10 BARS | 0:15 | 1 TRACKS");
}

TEST (NavigatorGestures, ASweptRangeFillsTheLanes)
{
    EXPECT_DOUBLE_EQ (Navigator::zoomToFit (16.0, 640), 40.0);
    EXPECT_DOUBLE_EQ (Navigator::zoomToFit (16.0, 0), 50.0);    // lanes not laid out yet
    EXPECT_DOUBLE_EQ (Navigator::zoomToFit (16.0, -210), 50.0);
    EXPECT_DOUBLE_EQ (Navigator::zoomToFit (2.0, 640), 80.0);   // never closer than 80
}

TEST (NavigatorModel, BarsNotesAndClips)
{
    auto s = barsSong (8.0, 3);
    // Notes: exactly at a bar start counts in that bar; density is relative to the busiest bar.
    s.tracks[0].notes = { { 4.0, 1.0, 60, 0.8, 1.0 }, { 4.5, 1.0, 62, 0.8, 1.0 }, { 8.0, 1.0, 64, 0.8, 1.0 }, { 100.0, 1.0, 64, 0.8, 1.0 } };
    // A clip ending exactly on a bar line (beats 4..12) marks bars 1 and 2, not 3.
    s.tracks[1].audioClips = { clipAt (4.0, 8.0) };
    // A clip of length 0 runs to the end of the strip.
    s.tracks[2].audioClips = { clipAt (20.0, 0.0) };
    const auto m = Navigator::buildModel (s, 32.0, -1.0, -1.0, {});
    ASSERT_EQ (m.barBeats.size(), 9u);
    EXPECT_DOUBLE_EQ (m.barBeats.back(), 32.0);
    const std::vector<float> density { 0.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    EXPECT_EQ (m.bands[0].density, density);
    const std::vector<juce::uint8> clip1 { 0, 1, 1, 0, 0, 0, 0, 0 }, clip2 { 0, 0, 0, 0, 0, 1, 1, 1 };
    EXPECT_EQ (m.bands[1].clipBars, clip1);
    EXPECT_EQ (m.bands[2].clipBars, clip2);

    // A song of 3 beats still gives a strip of 4 beats and one bar.
    const auto tiny = Navigator::buildModel (barsSong (0.75, 1), 3.0, -1.0, -1.0, {});
    EXPECT_DOUBLE_EQ (tiny.totalBeats, 4.0);
    EXPECT_EQ (tiny.barBeats.size(), 2u);

    // A hostile length keeps the bar count bounded.
    const auto huge = Navigator::buildModel (barsSong (2.5e307, 1), 1.0e308, -1.0, -1.0, {});
    EXPECT_EQ ((int) huge.barBeats.size(), Navigator::mostBars + 1);

    // Sections land at their bars' start beats.
    const auto sec = Navigator::buildModel (s, 32.0, -1.0, -1.0, { { "intro", 0.0 }, { "drop", 4.0 } });
    ASSERT_EQ (sec.secs.size(), 2u);
    EXPECT_DOUBLE_EQ (sec.secs[1].beat, 16.0);
}

TEST (NavigatorModel, HashFollowsWhatTheStripShows)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto base = barsSong (8.0, 2);
    const auto h0 = Navigator::buildModel (base, 32.0, -1.0, -1.0, {}).hash;
    EXPECT_EQ (Navigator::buildModel (base, 32.0, -1.0, -1.0, {}).hash, h0);
    struct Case { const char* what; std::function<void (Song&)> change; };
    for (const auto& c : { Case { "name", [] (Song& s) { s.tracks[0].name = "renamed"; } },
                           Case { "colour", [] (Song& s) { s.tracks[1].color = "#ff0000"; } },
                           Case { "mute", [] (Song& s) { s.tracks[0].muted = true; } },
                           Case { "a note", [] (Song& s) { s.tracks[0].notes.push_back ({ 1.0, 1.0, 60, 0.8, 1.0 }); } },
                           Case { "a clip's file", [] (Song& s) { s.tracks[1].audioClips.push_back (clipAt (0.0, 4.0)); } } })
    {
        auto s = base;
        c.change (s);
        EXPECT_NE (Navigator::buildModel (s, 32.0, -1.0, -1.0, {}).hash, h0) << c.what;
    }
    EXPECT_NE (Navigator::buildModel (base, 32.0, 4.0, 8.0, {}).hash, h0) << "the loop";
    EXPECT_NE (Navigator::buildModel (base, 32.0, -1.0, -1.0, { { "a", 0.0 } }).hash, h0) << "a section";

    // The cache is rendered again only after a model with another hash, or a resize.
    Navigator nav;
    nav.setSize (600, 30);
    juce::Image image (juce::Image::ARGB, 600, 30, true);
    auto paint = [&] {
        juce::Graphics g (image);
        nav.paintEntireComponent (g, false);
    };
    EXPECT_TRUE (nav.setModel (Navigator::buildModel (base, 32.0, -1.0, -1.0, {})));
    paint();
    EXPECT_FALSE (nav.setModel (Navigator::buildModel (base, 32.0, -1.0, -1.0, {})));
    nav.setView (4.0, 8.0);
    nav.tickPlayhead (6.0);
    paint();
    EXPECT_EQ (nav.cacheRenders(), 1);
    auto muted = base;
    muted.tracks[0].muted = true;
    EXPECT_TRUE (nav.setModel (Navigator::buildModel (muted, 32.0, -1.0, -1.0, {})));
    paint();
    EXPECT_EQ (nav.cacheRenders(), 2);
    nav.setSize (500, 30);
    paint();
    EXPECT_EQ (nav.cacheRenders(), 3);
}

TEST (NavigatorGestures, WindowDragSweepAndClick)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Navigator nav;
    nav.setSize (324, 30); // 320 px of strip: 10 px a beat over 32 beats
    auto s = barsSong (8.0, 1);
    nav.setModel (Navigator::buildModel (s, 32.0, -1.0, -1.0, {}));
    nav.setView (8.0, 8.0);
    std::vector<double> starts;
    nav.onViewStart = [&] (double b) { starts.push_back (b); };
    // Grab the window at beat 10 and drag to beat 20: the window starts at 18.
    nav.pressAt (nav.xOf (10.0), false);
    nav.dragTo (nav.xOf (20.0));
    nav.releaseAt (nav.xOf (20.0));
    ASSERT_EQ (starts.size(), 1u);
    EXPECT_NEAR (starts[0], 18.0, 1e-9);
    // Beside the window without a sweep callback: centred at once.
    starts.clear();
    nav.pressAt (nav.xOf (28.0), false);
    EXPECT_NEAR (starts.at (0), 24.0, 1e-9);
    nav.releaseAt (nav.xOf (28.0));

    // With a sweep callback a press beside the window sweeps; a short sweep is a click.
    std::vector<std::pair<double, double>> ranges;
    nav.onRangeSelect = [&] (double a, double len) { ranges.push_back ({ a, len }); };
    starts.clear();
    nav.pressAt (nav.xOf (30.0), false);
    nav.dragTo (nav.xOf (22.0));
    nav.releaseAt (nav.xOf (22.0));
    ASSERT_EQ (ranges.size(), 1u);
    EXPECT_NEAR (ranges[0].first, 22.0, 1e-9);
    EXPECT_NEAR (ranges[0].second, 8.0, 1e-9);
    nav.pressAt (nav.xOf (26.0), false);
    nav.dragTo (nav.xOf (26.3));
    nav.releaseAt (nav.xOf (26.3));
    EXPECT_EQ (ranges.size(), 1u);
    ASSERT_EQ (starts.size(), 1u);
    EXPECT_NEAR (starts[0], 26.3 - 4.0, 1e-6) << "centred on the release";
    // A popup press does nothing.
    nav.pressAt (nav.xOf (2.0), true);
    nav.releaseAt (nav.xOf (2.0));
    EXPECT_EQ (ranges.size(), 1u);

    // The whole song in view: a press inside the window sweeps too.
    nav.setView (0.0, 32.0);
    nav.pressAt (nav.xOf (4.0), false);
    nav.dragTo (nav.xOf (12.0));
    nav.releaseAt (nav.xOf (12.0));
    ASSERT_EQ (ranges.size(), 2u);
    EXPECT_NEAR (ranges[1].first, 4.0, 1e-9);
    EXPECT_NEAR (ranges[1].second, 8.0, 1e-9);
}
