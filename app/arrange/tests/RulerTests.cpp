#include "arrange/Ruler.h"
#include "commands/look/Theme.h"

#include <gtest/gtest.h>

namespace
{
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::Point<float> down,
                          juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    auto src = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (src, pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, down, t, clicks, pos != down);
}

struct RulerFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    Ruler ruler;
    std::vector<std::pair<double, double>> loops;

    void SetUp() override
    {
        ruler.setSize (1018, 24); // content 800 px from x 214
        ruler.totalBeats = 64;
        ruler.pxPerBeat = 50;     // beat b at x 214 + 50 b
        ruler.onLoopChanged = [this] (double s, double e) { loops.push_back ({ s, e }); };
    }
    static float xOf (double beat) { return 214.0f + 50.0f * (float) beat; }
    void drag (double fromBeat, double toBeat, float y = 6.0f, float dy = 0.0f)
    {
        const juce::Point<float> a (xOf (fromBeat), y), b (xOf (toBeat), y + dy);
        ruler.mouseDown (mouseAt (ruler, a, a));
        ruler.mouseDrag (mouseAt (ruler, b, a));
        ruler.mouseUp (mouseAt (ruler, b, a));
    }
};
} // namespace

TEST_F (RulerFixture, LabelStepsAndBeatTicksIn44And68)
{
    struct Case { double ppb; int step; };
    const Case steps[] = { { 7.0, 1 }, { 6.4, 4 }, { 1.75, 4 }, { 0.5, 16 }, { 0.4, 64 } };
    for (const auto& c : steps)
        EXPECT_EQ (Ruler::labelStep (4.0 * c.ppb), c.step) << c.ppb;

    // 20 px per four beats: every fourth bar numbered, every 16th major
    ruler.pxPerBeat = 5;
    auto bars = ruler.visibleBars();
    ASSERT_GE (bars.size(), 3u);
    EXPECT_EQ (bars[0].bar, 0);
    EXPECT_EQ (bars[1].bar, 4);
    EXPECT_TRUE (bars[0].major);
    EXPECT_FALSE (bars[1].major);
    EXPECT_TRUE (bars[0].beatTicks.empty());

    // 4/4 at 50 px per beat: three beat ticks a bar
    ruler.pxPerBeat = 50;
    bars = ruler.visibleBars();
    EXPECT_EQ (bars[0].beatTicks.size(), 3u);
    EXPECT_FLOAT_EQ (bars[1].x, xOf (4));

    // 6/8: bars of three quarter beats, beat unit 0.5: five ticks
    ruler.meterPoints = { { 0.0, 6, 8 } };
    bars = ruler.visibleBars();
    EXPECT_FLOAT_EQ (bars[1].x, xOf (3));
    EXPECT_EQ (bars[1].beatTicks.size(), 5u);
    EXPECT_FLOAT_EQ (bars[1].beatTicks[0], xOf (3.5));

    EXPECT_EQ (Ruler::tempoLabel (120.0), "~120");
    EXPECT_EQ (Ruler::tempoLabel (127.5), "~127.5");
}

TEST_F (RulerFixture, FitMatchesTheLaneBody)
{
    ruler.pxPerBeat = 0;
    // lanes of the same width fit the song into width - 218 pixels
    EXPECT_DOUBLE_EQ (ruler.timeline().effPpb(), 800.0 / 64.0);
    ruler.setSize (100, 24); // narrower than the inset: the minimum scale
    EXPECT_DOUBLE_EQ (ruler.timeline().effPpb(), 0.01);
}

TEST_F (RulerFixture, LoopDragsSnapAndClicksClear)
{
    drag (4.4, 11.6);
    EXPECT_DOUBLE_EQ (ruler.loopStart, 4.0);
    EXPECT_DOUBLE_EQ (ruler.loopEnd, 12.0);
    drag (11.6, 4.4); // backwards gives the same region
    drag (3.0, 3.2);  // a click: cleared
    ASSERT_EQ (loops.size(), 3u);
    EXPECT_EQ (loops[0], std::make_pair (4.0, 12.0));
    EXPECT_EQ (loops[1], std::make_pair (4.0, 12.0));
    EXPECT_EQ (loops[2], std::make_pair (-1.0, -1.0));

    ruler.sections = { { "verse", 0.0 }, { "chorus", 2.0 } };
    ruler.loopSection (1);
    EXPECT_EQ (loops.back(), std::make_pair (8.0, 64.0)); // the last section runs to the end
}

TEST_F (RulerFixture, SectionsAddMoveAndRename)
{
    ruler.sections = { { "intro", 0.0 }, { "drop", 8.0 } };
    int changes = 0;
    ruler.onSectionsChanged = [&] {
        ++changes; // the owner sorts by start bar
        std::stable_sort (ruler.sections.begin(), ruler.sections.end(),
                          [] (const auto& a, const auto& b) { return a.startBar < b.startBar; });
    };
    const juce::Point<float> atBar2 (xOf (8), 6);
    ruler.mouseDoubleClick (mouseAt (ruler, atBar2, atBar2, {}, 2));
    ASSERT_EQ (ruler.sections.size(), 3u);
    EXPECT_EQ (ruler.sections[1].name, "part 3");
    EXPECT_DOUBLE_EQ (ruler.sections[1].startBar, 2.0);
    ASSERT_NE (ruler.renameEditor, nullptr);
    EXPECT_EQ (ruler.renameEditor->getText(), "part 3"); // opened on the new section
    ruler.commitRename (1, "  bridge ");
    EXPECT_EQ (ruler.sections[1].name, "bridge");
    ruler.commitRename (1, "   ");
    EXPECT_EQ (ruler.sections[1].name, "bridge");

    // drag the bridge label left of the song start: it lands at bar 0
    const juce::Point<float> label (xOf (8) + 10, 18), left (150, 18);
    ruler.mouseDown (mouseAt (ruler, label, label));
    ASSERT_EQ (ruler.pressedSection, 1);
    ruler.mouseDrag (mouseAt (ruler, left, label));
    EXPECT_DOUBLE_EQ (ruler.sections[1].startBar, 0.0);
    ruler.mouseUp (mouseAt (ruler, left, label));
    EXPECT_EQ (changes, 3);

    // A press that goes up or down, or sideways less than the threshold,
    // moves nothing; past it the section moves by whole bars from where it was.
    ASSERT_DOUBLE_EQ (ruler.sections[2].startBar, 8.0);
    const juce::Point<float> chip (xOf (32) + 10, 18);
    struct Move { float dx, dy; double bar; int changes; };
    const Move moves[] = { { 0, 20, 8.0, 0 }, { 5, 3, 8.0, 0 }, { 60, 0, 8.0, 0 }, { 200, 2, 9.0, 1 }, { -210, 0, 7.0, 1 } };
    for (const auto& m : moves)
    {
        const int before = changes;
        ruler.sections[2].startBar = 8.0;
        const auto to = chip + juce::Point<float> (m.dx, m.dy);
        ruler.mouseDown (mouseAt (ruler, chip, chip));
        ASSERT_EQ (ruler.pressedSection, 2);
        ruler.mouseDrag (mouseAt (ruler, to, chip));
        ruler.mouseUp (mouseAt (ruler, to, chip));
        EXPECT_DOUBLE_EQ (ruler.sections[2].startBar, m.bar) << m.dx << ", " << m.dy;
        EXPECT_EQ (changes - before, m.changes) << m.dx << ", " << m.dy;
    }
    ruler.sections[2].startBar = 8.0;

    // a right-click on a label without a command handler removes the marker
    const juce::Point<float> drop (xOf (32) + 10, 18);
    ruler.mouseDown (mouseAt (ruler, drop, drop, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (ruler.sections.size(), 2u);
}

TEST_F (RulerFixture, TempoAndMeterEdits)
{
    int tempoChanges = 0, meterChanges = 0;
    ruler.onTempoChanged = [&] { ++tempoChanges; };
    ruler.onMeterChanged = [&] { ++meterChanges; };
    ruler.tempoPoints = { { 3.0, 90.0, 0.0 } };
    ruler.addTempoPointAtBar (5);
    ASSERT_EQ (ruler.tempoPoints.size(), 2u);
    EXPECT_DOUBLE_EQ (ruler.tempoPoints[1].bpm, 90.0);
    EXPECT_DOUBLE_EQ (ruler.tempoPoints[1].curve, 1.0);
    ASSERT_NE (ruler.tempoEditor, nullptr);
    EXPECT_EQ (ruler.tempoEditor->getText(), "90.0");
    for (auto* typed : { "300", "20", "90.005" })
        ruler.commitTempo (1, typed); // out of range or no change: nothing
    EXPECT_EQ (tempoChanges, 1);
    ruler.commitTempo (1, "128");
    EXPECT_DOUBLE_EQ (ruler.tempoPoints[1].bpm, 128.0);
    EXPECT_EQ (tempoChanges, 2);
    ruler.commitTempo (7, "100"); // a point removed meanwhile
    EXPECT_EQ (tempoChanges, 2);

    ruler.setMeterAt (4, 3, 4);
    ruler.setMeterAt (4, 6, 8); // the same bar: changed, not added
    ASSERT_EQ (ruler.meterPoints.size(), 1u);
    EXPECT_EQ (ruler.meterPoints[0].num, 6);
    EXPECT_EQ (meterChanges, 2);

    // a tempo and a meter chip at one bar sit side by side, both hit
    ruler.meterPoints = { { 3.0, 7, 8 } };
    const int y = 15;
    EXPECT_EQ (ruler.tempoAt ({ (int) xOf (12) + 4, y }), 0);
    EXPECT_EQ (ruler.meterAt ({ (int) xOf (12) + 4, y }), -1);
    const float o = 2.0f + theme::mono (8.0f, juce::Font::bold).getStringWidthFloat ("~90") + 13.0f;
    EXPECT_EQ (ruler.meterAt ({ (int) (xOf (12) + o + 2), y }), 0);
    EXPECT_EQ (ruler.tempoAt ({ (int) xOf (12) + 4, 23 }), -1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST_F (RulerFixture, EnergyDragNudgesTheSectionUnderThePress)
{
    ruler.sections = { { "verse", 0.0 }, { "chorus", 4.0 } };
    ruler.energy = std::vector<float> (16, 0.5f);
    std::vector<std::pair<juce::String, float>> nudges;
    ruler.onEnergyNudge = [&] (const juce::String& n, float a) { nudges.push_back ({ n, a }); };
    drag (20, 20, 16, -40);
    ASSERT_EQ (nudges.size(), 1u);
    EXPECT_EQ (nudges[0].first, "chorus");
    EXPECT_NEAR (nudges[0].second, 0.6667f, 1e-4f);
    drag (20, 20, 16, -5);   // too short to start: a click that clears the loop
    {   // started, then released 5 px from the press: under 0.1
        const juce::Point<float> a (xOf (20), 16), far (xOf (20), 0), near (xOf (20), 11);
        ruler.mouseDown (mouseAt (ruler, a, a));
        ruler.mouseDrag (mouseAt (ruler, far, a));
        EXPECT_TRUE (ruler.energyDrag);
        ruler.mouseDrag (mouseAt (ruler, near, a));
        ruler.mouseUp (mouseAt (ruler, near, a));
    }
    EXPECT_EQ (nudges.size(), 1u);
    EXPECT_FALSE (ruler.energyDrag);
    ruler.energy.clear();    // no curve: the same move drags the loop
    drag (20, 20, 16, -40);
    EXPECT_EQ (nudges.size(), 1u);
}

TEST_F (RulerFixture, PaintsLoopAndPlayhead)
{
    ruler.loopStart = 4;
    ruler.loopEnd = 8;
    ruler.playheadBeat = 12;
    const auto img = ruler.createComponentSnapshot (ruler.getLocalBounds());
    const auto inLoop = img.getPixelAt ((int) xOf (6), 8), outside = img.getPixelAt ((int) xOf (10), 8);
    EXPECT_GT (inLoop.getBlue(), outside.getBlue() + 15);
    EXPECT_GT (img.getPixelAt ((int) xOf (12), 12).getBrightness(), 0.85f);
    ruler.tickPlayhead (-1);
    EXPECT_LT (ruler.createComponentSnapshot (ruler.getLocalBounds()).getPixelAt ((int) xOf (12), 12).getBrightness(), 0.5f);
}

TEST_F (RulerFixture, TakePreviewRefusesMapEditsButKeepsTheLoop)
{
    ruler.previewOnly = true;
    juce::StringArray hints;
    ruler.onRefused = [&] (const juce::String& h) { hints.add (h); };
    int changes = 0;
    ruler.onSectionsChanged = ruler.onTempoChanged = ruler.onMeterChanged = [&] { ++changes; };
    ruler.sections = { { "intro", 0.0 } };
    ruler.tempoPoints = { { 0.0, 120.0, 1.0 } };
    ruler.setMeterAt (2, 6, 8);
    ruler.addTempoPointAtBar (3);
    const juce::Point<float> atBar2 (xOf (8), 6);
    ruler.mouseDoubleClick (mouseAt (ruler, atBar2, atBar2, {}, 2));
    const juce::Point<float> label (xOf (0) + 10, 18), moved (xOf (16), 18); // the section chip, left of the tempo chip
    ruler.mouseDown (mouseAt (ruler, label, label));
    ruler.mouseDrag (mouseAt (ruler, moved, label));
    ruler.mouseUp (mouseAt (ruler, moved, label));
    EXPECT_EQ (changes, 0);
    EXPECT_TRUE (ruler.meterPoints.empty());
    EXPECT_EQ (ruler.tempoPoints.size(), 1u);
    EXPECT_EQ (ruler.sections.size(), 1u);
    EXPECT_DOUBLE_EQ (ruler.sections[0].startBar, 0.0);
    EXPECT_EQ (hints.size(), 3);
    EXPECT_EQ (hints[0], Ruler::previewHint);
    drag (4.4, 11.6); // the loop still works
    EXPECT_DOUBLE_EQ (ruler.loopEnd, 12.0);
}

// Section, tempo and meter chips that start on the same bar sit side by side
// in the lower row, and each is found where it is drawn.
TEST_F (RulerFixture, ChipsOnOneBarSitSideBySide)
{
    ruler.setSize (1018, 24);
    ruler.sections = { { "intro", 0.0 }, { "chorus", 2.0 } };
    ruler.tempoPoints = { { 0.0, 102.3, 1.0 }, { 2.0, 128.0, 1.0 } };
    ruler.setMeterAt (2, 6, 8);
    const auto row = ruler.chipRow();
    std::vector<std::pair<float, float>> all;
    for (const auto* list : { &row.sections, &row.tempos, &row.meters })
        all.insert (all.end(), list->begin(), list->end());
    ASSERT_EQ (all.size(), 5u);
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j)
            EXPECT_FALSE (all[i].first < all[j].second && all[j].first < all[i].second) << i << " over " << j;
    const int y = 16;
    auto mid = [] (std::pair<float, float> s) { return juce::roundToInt ((s.first + s.second) / 2); };
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (ruler.sectionAt ({ mid (row.sections[(size_t) i]), y }), i);
        EXPECT_EQ (ruler.tempoAt ({ mid (row.tempos[(size_t) i]), y }), i);
        EXPECT_EQ (ruler.sectionAt ({ mid (row.tempos[(size_t) i]), y }), -1);
    }
    EXPECT_EQ (ruler.meterAt ({ mid (row.meters[0]), y }), 0);
    EXPECT_EQ (ruler.tempoAt ({ mid (row.meters[0]), y }), -1);
}

// Chord names sit in their runs and give way to the chips: a name that would
// touch a section, tempo or meter chip, or that its run is too short for, is
// left out, and the others are drawn where chordLabels puts them.
TEST_F (RulerFixture, ChordLabelsGiveWayToChips)
{
    ruler.pxPerBeat = 12;   // the whole song in view: beat b at x 214 + 12 b
    auto x = [] (double beat) { return 214.0f + 12.0f * (float) beat; };
    ruler.sections = { { "intro", 0.0 }, { "chorus", 8.0 } };
    ruler.tempoPoints = { { 0.0, 120.0, 1.0 }, { 12.0, 96.0, 1.0 } };
    const auto bare = ruler.createComponentSnapshot (ruler.getLocalBounds());
    ruler.chordRuns = { { 0.0, "Am" }, { 12.0, "F" }, { 32.0, "C" }, { 48.0, "G7" }, { 56.0, "Dm" },
                        { 60.0, "Cmaj7#11" }, { 60.5, "E" } };
    const auto labels = ruler.chordLabels();
    std::vector<size_t> runs;
    for (const auto& l : labels)
        runs.push_back (l.run);
    // Am under the intro chip, C under the chorus chip, G7 under the tempo
    // chip, Cmaj7#11 longer than its run.
    EXPECT_EQ (runs, (std::vector<size_t> { 1, 4, 6 }));

    const auto row = ruler.chipRow();
    for (const auto& l : labels)
    {
        for (const auto* list : { &row.sections, &row.tempos, &row.meters })
            for (auto [a, b] : *list)
                EXPECT_FALSE (a < l.box.getRight() && l.box.getX() < b) << ruler.chordRuns[l.run].second << " over a chip";
        EXPECT_GE (l.box.getX(), x (ruler.chordRuns[l.run].first));
    }

    // Drawn where placed, nothing drawn where left out.
    const auto img = ruler.createComponentSnapshot (ruler.getLocalBounds());
    auto differs = [&] (juce::Rectangle<int> area) {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int px = area.getX(); px < area.getRight(); ++px)
                if (img.getPixelAt (px, y) != bare.getPixelAt (px, y))
                    return true;
        return false;
    };
    for (const auto& l : labels)
        EXPECT_TRUE (differs (l.box.toNearestInt().withTrimmedLeft (3))) << ruler.chordRuns[l.run].second;
    EXPECT_FALSE (differs ({ (int) x (32) + 2, 12, 30, 10 })) << "no C under the chorus chip";
    EXPECT_FALSE (differs ({ (int) x (48) + 2, 12, 30, 10 })) << "no G7 under the tempo chip";
}
