// The tune lab panel without a window: what a press does where, what the
// callbacks receive, and the rows a paint lays out for complete, empty and
// malformed reports.

#include "tune/TuneJob.h"
#include "tune/TunePanel.h"

#include <gtest/gtest.h>

using namespace veskdaw::tune;

namespace
{
struct PanelFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    TunePanel panel;
    juce::StringArray tuneCalls, liveCalls;
    std::vector<double> auditions;
    int closes = 0;

    void SetUp() override
    {
        panel.setSize (900, 236);
        panel.onTune = [this] (const juce::String& style, float strength, bool wet, const juce::String& guide, bool region) {
            tuneCalls.add (style + "|" + juce::String (strength, 2) + "|" + (wet ? "wet" : "dry") + "|" + guide + "|"
                           + (region ? "region" : "whole"));
        };
        panel.onLive = [this] (bool on, float amount, float ms) {
            liveCalls.add (juce::String (on ? "on" : "off") + "|" + juce::String (amount, 1) + "|" + juce::String (ms, 0));
        };
        panel.onAudition = [this] (double beat) { auditions.push_back (beat); };
        panel.onClose = [this] { ++closes; };
    }
    void press (float x, float y) { panel.press ({ x, y }); }
    void paint()
    {
        juce::Image img (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g (img);
        panel.paintEntireComponent (g, false);
    }
    static juce::var reportWith (int notes)
    {
        juce::String json = R"({"stats": {"corrected": 1, "events": 1}, "notes": [)";
        for (int i = 0; i < notes; ++i)
            json << (i ? ", " : "") << R"({"beat0": )" << i << R"(, "sung": "A4", "target_name": "A4", "cents_moved": )" << (i + 1) << "}";
        return juce::JSON::parse (json + "]}");
    }
};

using TunePanelPress = PanelFixture;
using TunePanelPaint = PanelFixture;

TEST_F (TunePanelPress, StylesStrengthEarsGuideAndLive)
{
    const int w = panel.getWidth();
    panel.hasAudio = true;
    panel.guides = { "Keys", "Bass" };

    press (14 + 96 * 3 + 10, 40);   // KLARVO
    EXPECT_EQ (panel.style, 3);
    EXPECT_FLOAT_EQ (panel.strength, 1.0f);
    press (14 + 85, 70);            // the strength bar at half
    EXPECT_NEAR (panel.strength, 0.5f, 0.01f);
    panel.drag ({ 14.0f + 170.0f * 0.25f, 200.0f });
    EXPECT_NEAR (panel.strength, 0.25f, 0.01f);
    EXPECT_EQ (panel.style, 3);     // dragging keeps the style
    press (w - 200, 75);            // LIVE: retune time of KLARVO
    EXPECT_TRUE (panel.liveOn);
    press (w - 200, 75);
    EXPECT_EQ (liveCalls.joinIntoString (","), "on|1.0|4,off|1.0|4");

    press (200, 75);                // ears
    EXPECT_TRUE (panel.wetEars);
    juce::StringArray guides;
    for (int i = 0; i < 4; ++i)
    {
        press (330, 75);
        guides.add (juce::String (panel.guide));
    }
    EXPECT_EQ (guides.joinIntoString (","), "0,1,-1,0");

    press (14 + 96 + 5, 50);        // NATURAL
    EXPECT_FLOAT_EQ (panel.strength, 0.85f);
    panel.region = "b8-16";
    press (w - 150, 50);            // TUNE
    EXPECT_EQ (tuneCalls.joinIntoString (","), "natural|0.85|wet|Keys|region");

    // TUNE does nothing while a pass runs or without audio; x closes.
    panel.running = true;
    press (w - 150, 50);
    panel.running = false;
    panel.hasAudio = false;
    press (w - 150, 50);
    EXPECT_EQ (tuneCalls.size(), 1);
    press (w - 20, 15);
    EXPECT_EQ (closes, 1);
}

TEST_F (TunePanelPress, NarrowPanelChipsWinOverTuneAndLive)
{
    int style = -1;
    // at 640 px the TUNE and LIVE column lies over the guide chip
    EXPECT_EQ (hitAt (440, 80, 640, 200, false, true, style), Hit::guide);
    EXPECT_EQ (hitAt (480, 80, 640, 200, false, true, style), Hit::live);
    EXPECT_EQ (hitAt (440, 40, 640, 200, false, true, style), Hit::tune);
    EXPECT_EQ (hitAt (340, 40, 640, 200, false, true, style), Hit::style);
    EXPECT_EQ (style, 3);
    EXPECT_EQ (hitAt (440, 40, 640, 200, true, true, style), Hit::none);
}

TEST_F (TunePanelPaint, RowsOfCompleteEmptyAndMalformedReports)
{
    // No report: placeholder rows, nothing to click.
    paint();
    EXPECT_TRUE (panel.rowHits.empty());

    // A complete report: every row laid out, biggest correction first; a
    // click on a row auditions its note.
    panel.report = reportWith (3);
    paint();
    ASSERT_EQ (panel.rowHits.size(), 3u);
    EXPECT_EQ (panel.rowHits[0].second, 2.0);   // 3 cents, the biggest
    EXPECT_EQ (panel.rowHits[0].first.getY(), 120);
    press ((float) panel.rowHits[1].first.getCentreX(), (float) panel.rowHits[1].first.getCentreY());
    EXPECT_EQ (auditions, std::vector<double> { 1.0 });
    EXPECT_EQ (panel.selectedRow, 1);

    // Many notes in a short panel: the rows that fit less one, scrolled and clamped.
    panel.setSize (900, 130 + 75);
    panel.report = reportWith (100);
    panel.scroll = 500;
    paint();
    EXPECT_EQ (panel.rowHits.size(), 4u);
    EXPECT_EQ (panel.scroll, 96);

    // Empty notes, notes that are no array, a report that is no object: no rows.
    for (const char* text : { R"({"stats": {}, "notes": []})", R"({"stats": {"events": 2}})", "[1, 2]" })
    {
        panel.report = juce::JSON::parse (text);
        paint();
        EXPECT_TRUE (panel.rowHits.empty()) << text;
    }
}

} // namespace

// The window hands the panel its target and the pass's state; a report is
// taken once, so scrolling and the picked row survive the pass's later calls.
TEST_F (TunePanelPaint, TargetAndPassStateFromTheWindow)
{
    veskdaw::TuneTarget t;
    t.trackName = "vox";
    t.hasAudioClips = true;
    t.guideCandidates = { "keys", "bass" };
    t.regionText = "b8-16";
    t.selectedGuide = 1;
    EXPECT_TRUE (panel.showTarget (t));
    EXPECT_EQ (panel.trackName, "vox");
    EXPECT_TRUE (panel.hasAudio);
    EXPECT_EQ (panel.guides, juce::StringArray ({ "keys", "bass" }));
    EXPECT_EQ (panel.region, "b8-16");
    EXPECT_EQ (panel.guide, 1);
    EXPECT_FALSE (panel.showTarget (t));
    t.liveRetuneOn = true;
    EXPECT_TRUE (panel.showTarget (t));
    EXPECT_TRUE (panel.liveOn);

    panel.showPass (true, 40, {});
    EXPECT_TRUE (panel.running);
    EXPECT_EQ (panel.progress, 40);
    EXPECT_TRUE (panel.report.isVoid());
    const auto report = reportWith (30);
    panel.showPass (false, 100, report);
    EXPECT_FALSE (panel.running);
    EXPECT_EQ (panel.report.getDynamicObject(), report.getDynamicObject());
    EXPECT_EQ (panel.selectedRow, -1);
    panel.scroll = 5;
    panel.selectedRow = 3;
    panel.showPass (false, 100, report);
    EXPECT_EQ (panel.scroll, 5);
    EXPECT_EQ (panel.selectedRow, 3);
    panel.showPass (false, 100, reportWith (2));
    EXPECT_EQ (panel.scroll, 0);
    EXPECT_EQ (panel.selectedRow, -1);
}
