#include "arrange/TimelineMap.h"

#include <gtest/gtest.h>

namespace
{
std::vector<veskdaw::SongMeterPoint> fourThenThree() { return { { 0.0, 4, 4 }, { 2.0, 3, 4 } }; }
} // namespace

TEST (TimelineMap, BarsFollowTheMeterMapAtTheEdges)
{
    TimelineMap m;
    EXPECT_DOUBLE_EQ (m.barStartBeat (3), 12.0); // no meter: 4 beats a bar
    m.setMeter (fourThenThree());
    EXPECT_DOUBLE_EQ (m.barStartBeat (3), 11.0);
    EXPECT_DOUBLE_EQ (m.barAtBeat (11.0), 3.0);
    // just before a meter point: within 1e-9 already the new meter
    EXPECT_NEAR (m.barAtBeat (8.0 - 1e-10), 2.0 - 1e-10 / 3.0, 1e-12);
    EXPECT_NEAR (m.barAtBeat (8.0 - 1e-8), (8.0 - 1e-8) / 4.0, 1e-12);

    m.setMeter ({ { 0.0, 6, 8 } });
    EXPECT_DOUBLE_EQ (m.barStartBeat (2), 6.0);
    EXPECT_DOUBLE_EQ (m.beatUnitAtBar (0), 0.5);
    m.setMeter ({});
    EXPECT_DOUBLE_EQ (m.beatUnitAtBar (5), 1.0);
}

TEST (TimelineMap, FitAndZoomedMappingsRoundTrip)
{
    struct Case { double ppb, total, width, start, wantEff; };
    const Case cases[] = {
        { 0.0, 16.0, 800.0, 0.0, 50.0 },   // fit
        { 0.0, 0.0, 800.0, 0.0, 800.0 },   // empty song fits as one beat
        { 0.0, 16.0, 0.0, 0.0, 0.01 },     // no room: the minimum zoom
        { 20.0, 16.0, 800.0, 3.0, 20.0 },  // zoomed in
    };
    for (const auto& c : cases)
    {
        TimelineMap m;
        m.pixelsPerBeat = c.ppb;
        m.totalBeats = c.total;
        m.contentWidth = c.width;
        m.viewStart = c.start;
        EXPECT_DOUBLE_EQ (m.effPpb(), c.wantEff);
        EXPECT_DOUBLE_EQ (m.xOfBeat (c.start), m.originX);
        EXPECT_NEAR (m.beatAtX (m.xOfBeat (7.25)), 7.25, 1e-9);
    }
    TimelineMap m;
    m.contentWidth = 800;
    m.totalBeats = 16;
    EXPECT_DOUBLE_EQ (m.wholeBeatAtX (m.originX - 100), 0.0);   // clamped at 0
    EXPECT_DOUBLE_EQ (m.wholeBeatAtX (m.originX + 2000), 16.0); // and at the end
    EXPECT_DOUBLE_EQ (m.wholeBeatAtX (m.originX + 75), 2.0);    // 1.5 rounds away from zero
}

TEST (TimelineMap, ClampViewKeepsTheWindowInsideTheSong)
{
    // canvas 800 px, 64 beats: the fit is 12.5 px per beat
    struct Case { double start, ppb; double wantStart, wantZoom, wantVisible; };
    const Case cases[] = {
        { 10.0, 12.5, 0.0, 0.0, 64.0 },   // at the fit: fit mode
        { 10.0, 0.0, 0.0, 0.0, 64.0 },    // zero: fit mode
        { 10.0, 5.0, 0.0, 0.0, 64.0 },    // below the fit: fit mode
        { 10.0, 25.0, 10.0, 25.0, 32.0 }, // inside
        { 50.0, 25.0, 32.0, 25.0, 32.0 }, // past the end: last window
        { -5.0, 25.0, 0.0, 25.0, 32.0 },  // before the start
    };
    for (const auto& c : cases)
    {
        const auto v = clampView (c.start, c.ppb, 800.0, 64.0);
        EXPECT_DOUBLE_EQ (v.start, c.wantStart) << c.start << " " << c.ppb;
        EXPECT_DOUBLE_EQ (v.zoom, c.wantZoom);
        EXPECT_DOUBLE_EQ (v.visible, c.wantVisible);
    }
}

TEST (TimelineMap, ZoomStepsClampAndKeepTheAnchor)
{
    // zooming out at the fit stays at the fit
    auto r = zoomTimeline (32.0, -1.0, 0.0, 0.0, 800.0, 64.0);
    EXPECT_EQ (r.ppb, 0.0);
    // zooming in from the fit keeps the anchor beat at its pixel
    r = zoomTimeline (32.0, 1.0, 0.0, 0.0, 800.0, 64.0);
    EXPECT_DOUBLE_EQ (r.ppb, 12.5 * 1.18);
    EXPECT_NEAR ((32.0 - r.start) * r.ppb, 32.0 * 12.5, 1e-9);
    // zooming in stops at 80 px per beat
    double start = 0.0, ppb = 0.0;
    for (int i = 0; i < 40; ++i)
    {
        r = zoomTimeline (10.0, 1.0, start, ppb, 800.0, 64.0);
        start = r.start;
        ppb = r.ppb;
    }
    EXPECT_DOUBLE_EQ (ppb, 80.0);
    // the anchor of the buttons is the middle of what is visible
    EXPECT_DOUBLE_EQ (zoomAnchor (8.0, 50.0, 800.0, 64.0), 16.0);
    EXPECT_DOUBLE_EQ (zoomAnchor (0.0, 0.0, 800.0, 64.0), 32.0);
}

TEST (TimelineMap, AutoScrollFollowsThePlayheadOutOfView)
{
    // 1000 px canvas, 64-beat song: fit is 15.625 px/beat; at 50 px/beat 20 beats show.
    EXPECT_FALSE (autoScrollStart (30.0, 0.0, 10.0, 1000.0, 64.0, 64.0));   // whole song in view
    EXPECT_FALSE (autoScrollStart (16.0, 0.0, 50.0, 1000.0, 64.0, 64.0));   // within 85 %
    EXPECT_DOUBLE_EQ (*autoScrollStart (18.0, 0.0, 50.0, 1000.0, 64.0, 64.0), 15.0);
    EXPECT_DOUBLE_EQ (*autoScrollStart (1.0, 10.0, 50.0, 1000.0, 64.0, 64.0), 0.0);   // jumped back
    EXPECT_FALSE (autoScrollStart (18.0, 0.0, 0.0, 1000.0, 64.0, 64.0));
}
