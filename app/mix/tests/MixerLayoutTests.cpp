// The mixer's geometry and value curves, from the panel size and the song's
// counts.

#include "mix/MixerLayout.h"

#include <gtest/gtest.h>

using namespace veskdaw::mix;

TEST (MixerLayout, StripWidthAndPlacesFollowThePanelAndTheCounts)
{
    struct Case
    {
        int W, H, tracks, buses;
        int sw, masterX, busLeft, plusX, areaEnd;
        bool overflows;
        int stripH;
    };
    const Case cases[] = {
        // 4 tracks, no bus: the width is capped at 100, nothing scrolls
        { 1000, 600, 4, 0, 100, 890, 890, 862, 858, false, 584 },
        // 2 buses: 6 px apart, the last 8 px before the master
        { 1000, 600, 4, 2, 100, 890, 676, 648, 644, false, 584 },
        // 30 tracks in 1220 px: the narrowest strip, a scroll bar takes 12 px
        { 1220, 700, 30, 0, 76, 1134, 1134, 1106, 1102, true, 672 },
        // a very tall panel: the strip height stops at 1040
        { 1000, 1400, 2, 0, 100, 890, 890, 862, 858, false, 1040 },
    };
    for (const auto& c : cases)
    {
        const auto l = Layout::make (c.W, c.H, c.tracks, c.buses);
        SCOPED_TRACE (juce::String (c.W) + "x" + juce::String (c.H) + " t" + juce::String (c.tracks) + " b"
                      + juce::String (c.buses));
        EXPECT_EQ (l.stripW, c.sw);
        EXPECT_EQ (l.masterX(), c.masterX);
        EXPECT_EQ (l.busLeft(), c.busLeft);
        EXPECT_EQ (l.plusColumn().getX(), c.plusX);
        EXPECT_EQ (l.trackAreaEnd(), c.areaEnd);
        EXPECT_EQ (l.overflow() > 0, c.overflows);
        EXPECT_EQ (l.stripH(), c.stripH);
        if (c.buses > 0)
        {
            EXPECT_EQ (l.busStrip (c.buses - 1).getRight() + 8, l.masterX());
        }
    }
    // Strip widths never leave 76..100.
    for (int W : { 200, 700, 1100, 4000 })
        for (int n : { 1, 5, 40 })
            EXPECT_TRUE (stripWidthFor (W, n) >= 76 && stripWidthFor (W, n) <= 100) << W << " " << n;
}

TEST (MixerLayout, ThirtyTracksScrollWhileTheMasterAndThePlusColumnStay)
{
    auto l = Layout::make (1220, 700, 30, 1);
    ASSERT_GT (l.overflow(), 0);
    const auto master = l.masterStrip();
    const auto plus = l.plusColumn();
    const int firstX = l.trackX (0);

    // The thumb dragged to the far right scrolls to the end, and no further.
    l.scrollX = l.scrollForThumbX (10000.0f);
    EXPECT_EQ (l.scrollX, l.maxScroll());
    EXPECT_EQ (l.trackX (0), firstX - l.maxScroll());
    EXPECT_EQ (l.masterStrip(), master);
    EXPECT_EQ (l.plusColumn(), plus);
    EXPECT_TRUE (l.trackVisible (29));
    EXPECT_FALSE (l.trackVisible (0));
    // The thumb's right end meets the bar's end at full scroll.
    EXPECT_NEAR (l.thumb().getRight(), 8 + l.barLength(), 1);

    // The wheel: 140 px per unit, the horizontal delta preferred, clamped.
    l.scrollX = 0;
    EXPECT_EQ (l.scrollForWheel (0.0f, -1.0f), 140);
    EXPECT_EQ (l.scrollForWheel (-0.5f, -1.0f), 70);
    EXPECT_EQ (l.scrollForWheel (0.0f, 1.0f), 0);
    EXPECT_EQ (l.scrollForThumbX (-50.0f), 0);
    // A press in the bar's band is the scroll bar's; above it is not.
    const auto t = l.thumb();
    EXPECT_TRUE (l.inScrollBand (t.getCentreX(), t.getCentreY()));
    EXPECT_FALSE (l.inScrollBand (t.getCentreX(), t.getY() - 6));
    // A layout that fits has no scroll bar.
    EXPECT_FALSE (Layout::make (1000, 600, 4, 0).inScrollBand (100, 590));
}

TEST (MixerLayout, ZonesStackFromTheTopAndTheFaderTakesTheRest)
{
    const juce::Rectangle<int> r (100, 8, 90, 500);
    const auto z = stripZones (r, false);
    EXPECT_EQ (z.name, juce::Rectangle<int> (106, 14, 78, 16));
    EXPECT_EQ (z.pan.getY(), z.name.getBottom());
    EXPECT_EQ (z.muteSolo.getY(), z.pan.getBottom());
    EXPECT_EQ (z.sends.getHeight(), 18);
    EXPECT_EQ (z.inserts.getHeight(), 17);
    EXPECT_EQ (z.fader.getY(), z.inserts.getBottom() + 4);
    EXPECT_EQ (z.fader.getX(), 116);
    EXPECT_EQ (z.fader.getWidth(), 58);
    EXPECT_EQ (z.readout.getBottom(), r.getBottom() - 6);
    EXPECT_EQ (z.fader.getBottom() + 2, z.readout.getY());
    EXPECT_TRUE (z.vu.isEmpty());
    // The master's VU spans the pan row to the send row.
    const auto m = stripZones (r, true);
    EXPECT_EQ (m.vu.getY(), m.pan.getY());
    EXPECT_EQ (m.vu.getBottom(), m.sends.getBottom());
    // A strip too short for every row gives empty rows, never negative ones.
    const auto tiny = stripZones ({ 0, 0, 10, 30 }, true);
    EXPECT_GE (tiny.fader.getHeight(), 0);
    EXPECT_EQ (tiny.inserts.getHeight(), 0);
}

TEST (MixerLayout, FaderSendPanAndMeterCurves)
{
    const juce::Rectangle<int> fader (0, 100, 20, 300);
    EXPECT_DOUBLE_EQ (faderDbAt (fader, 100, false), 6.0);
    EXPECT_DOUBLE_EQ (faderDbAt (fader, 400, false), -24.0);
    EXPECT_DOUBLE_EQ (faderDbAt (fader, 400, true), -12.0);
    EXPECT_DOUBLE_EQ (faderDbAt (fader, 900, false), -24.0);
    EXPECT_DOUBLE_EQ (faderDbAt (fader, 0, true), 6.0);
    // The cap sits where the pointer set it.
    for (int y : { 130, 250, 390 })
        EXPECT_NEAR (faderYOf (fader.toFloat(), faderDbAt (fader, y, false), false), y, 1e-3);

    // A send: -60 dB at 14 px below the row's bottom, 0 dB 43 px above that
    // (1.4 dB a pixel), no further either way.
    const juce::Rectangle<int> sends (0, 200, 60, 18);
    EXPECT_DOUBLE_EQ (sendDbAt (sends, 218 + 14), -60.0);
    EXPECT_NEAR (sendDbAt (sends, 218 + 14 - 43), 0.0, 0.3);
    EXPECT_DOUBLE_EQ (sendDbAt (sends, 0), 0.0);
    EXPECT_DOUBLE_EQ (sendDbAt (sends, 1000), -60.0);
    EXPECT_NEAR (sendDbAt (sends, 220) - sendDbAt (sends, 221), 1.4, 1e-9);
    EXPECT_EQ (sendCellAt (sends, 3, 0), 0);
    EXPECT_EQ (sendCellAt (sends, 3, 45), 2);
    EXPECT_EQ (sendCellAt (sends, 3, 500), 2);

    const juce::Rectangle<int> pan (10, 0, 80, 12);
    EXPECT_DOUBLE_EQ (panAt (pan, 50), 0.0);
    EXPECT_DOUBLE_EQ (panAt (pan, 10), -1.0);
    EXPECT_DOUBLE_EQ (panAt (pan, 200), 1.0);

    EXPECT_FLOAT_EQ (meterFraction (-100.0f), 0.0f);
    EXPECT_FLOAT_EQ (meterFraction (-24.0f), 0.5f);
    EXPECT_FLOAT_EQ (meterFraction (3.0f), 1.0f);
}

TEST (MixerLayout, InsertChipLabels)
{
    const struct
    {
        const char *id, *type, *label;
    } cases[] = { { "fx_reverb", "faustfx", "REV" }, { "vst3:Surge XT Effects", "faustfx", "SUR" },
                  { "", "comp", "COM" }, { "eq", "eq", "EQ" }, { "fx_", "faustfx", "" } };
    for (auto& c : cases)
        EXPECT_EQ (chipLabel (c.id, c.type), juce::String (c.label)) << c.id;
}
