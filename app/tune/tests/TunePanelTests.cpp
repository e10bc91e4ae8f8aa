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
    const auto live = controlLayout (w).live.getCentre().toFloat();
    press (live.x, live.y);         // LIVE: retune time of KLARVO
    EXPECT_TRUE (panel.liveOn);
    press (live.x, live.y);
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

TEST_F (TunePanelPress, ChipsNeverOverlapAndPressesFindThem)
{
    // From the narrowest panel the window leaves up to a wide screen; 640 to
    // 800 are the widths of the window's start size with the side panels open.
    for (int w : { 300, 420, 520, 600, 640, 700, 740, 760, 816, 900, 1040, 1600 })
    {
        SCOPED_TRACE (w);
        const auto c = controlLayout (w);
        std::vector<std::pair<juce::Rectangle<int>, Hit>> chips = {
            { c.tune, Hit::tune }, { c.strength, Hit::strength }, { c.ears, Hit::ears },
            { c.guide, Hit::guide }, { c.region, Hit::none }, { c.live, Hit::live },
        };
        for (int i = 0; i < kStyleCount; ++i)
            chips.push_back ({ c.styles[i], Hit::style });
        for (size_t i = 0; i < chips.size(); ++i)
        {
            const auto r = chips[i].first;
            EXPECT_GE (r.getX(), 0);
            EXPECT_LE (r.getRight(), w - 14);
            EXPECT_GT (r.getWidth(), 0);
            for (size_t j = i + 1; j < chips.size(); ++j)
                EXPECT_FALSE (r.intersects (chips[j].first)) << i << " " << j;
            int style = -1;
            const auto mid = r.getCentre();
            EXPECT_EQ (hitAt ((float) mid.x, (float) mid.y, w, 200, false, true, style), chips[i].second) << i;
        }
        // Where the row has room every chip keeps its own width, and LIVE
        // stands under TUNE.
        if (w >= 740)
        {
            EXPECT_EQ (c.live.getWidth(), 120);
            EXPECT_EQ (c.guide.getWidth(), 150);
            EXPECT_EQ (c.live.getX(), c.tune.getX());
        }
    }

    int style = -1;
    const auto c = controlLayout (640);
    EXPECT_EQ (hitAt ((float) c.tune.getCentreX(), 40, 640, 200, true, true, style), Hit::none);   // a pass runs
    EXPECT_EQ (hitAt ((float) c.tune.getCentreX(), 40, 640, 200, false, false, style), Hit::none); // no audio
}

TEST_F (TunePanelPaint, LiveChipPaintsBesideTheGuideChipAtANarrowWidth)
{
    // LIVE lit and the guide chip unlit: no pixel of the guide chip's fill
    // takes LIVE's colour.
    panel.setSize (640, 236);
    panel.liveOn = true;
    juce::Image img (juce::Image::ARGB, 640, 236, true);
    {
        juce::Graphics g (img);
        panel.paintEntireComponent (g, false);
    }
    const auto c = controlLayout (640);
    const auto liveFill = img.getPixelAt (c.live.getX() + 8, c.live.getY() + 3);
    for (auto r : { c.guide, c.region, c.ears })
        for (int x = r.getX() + 8; x < r.getRight() - 8; x += 4)
            EXPECT_NE (img.getPixelAt (x, r.getY() + 3), liveFill) << x;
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
