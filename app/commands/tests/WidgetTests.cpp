// The toolbar widgets: the icon button's lit state and pulse, the view
// switch's segments, clicks, hover and following the owner's view.

#include "TestEnv.h"

#include "commands/look/IconButton.h"
#include "commands/look/Theme.h"
#include "commands/ViewSwitch.h"

using looktest::render;

namespace
{
juce::Image paintComponent (juce::Component& c)
{
    return render (c.getWidth(), c.getHeight(), [&] (juce::Graphics& g) { c.paintEntireComponent (g, false); });
}

juce::MouseEvent mouseAt (juce::Component& c, float x, float y)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> p (x, y);
    return juce::MouseEvent (source, p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p,
                             juce::Time::getCurrentTime(), 1, false);
}
} // namespace

TEST (IconButtonPulse, FlashAtEachQuarterNote)
{
    IconButton play ("Play", 0);
    EXPECT_FALSE (play.isLit());
    EXPECT_EQ (play.pulse(), 0.0f) << "no beat phase: steady";
    play.setButtonText ("Stop");
    EXPECT_TRUE (play.isLit());

    struct Case { float phase, pulse; };
    for (auto c : { Case { 0.0f, 1.0f }, Case { 0.5f, 0.25f }, Case { 1.0f, 0.0f }, Case { -1.0f, 0.0f }, Case { 1.5f, 0.0f } })
    {
        play.beatPhase = [c] { return c.phase; };
        EXPECT_FLOAT_EQ (play.pulse(), c.pulse) << c.phase;
    }
    EXPECT_FLOAT_EQ (IconButton::glowSpread (1.0f), 4.5f);
    EXPECT_FLOAT_EQ (IconButton::glowSpread (0.0f), 2.0f);

    IconButton rec ("Rec", 1);
    rec.beatPhase = [] { return 0.0f; };
    EXPECT_EQ (rec.pulse(), 0.0f) << "only Play pulses";
    rec.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (rec.isLit());
}

TEST (IconButtonPaint, IconsAndLitStyles)
{
    IconButton play ("Play", 0);
    play.setSize (42, 42);
    // Stopped: a light play triangle in the middle on an unlit body.
    const auto stopped = paintComponent (play);
    EXPECT_GT (looktest::brightness (stopped.getPixelAt (21, 21)), 200);
    EXPECT_EQ (stopped.getPixelAt (0, 21).getAlpha(), 0) << "no glow when unlit";

    // Playing: an accent stop square and a glow outside the body.
    play.setButtonText ("Stop");
    const auto playing = paintComponent (play);
    const auto centre = playing.getPixelAt (21, 21);
    EXPECT_EQ (centre.getARGB(), theme::accent.getARGB());
    EXPECT_GT (playing.getPixelAt (0, 21).getAlpha(), 0);

    // Rec on: red dot with a white core; off: a grey dot.
    IconButton rec ("Rec", 1);
    rec.setSize (42, 42);
    const auto off = paintComponent (rec).getPixelAt (15, 21);
    EXPECT_NEAR (off.getRed(), off.getBlue(), 40);
    rec.setToggleState (true, juce::dontSendNotification);
    const auto onImg = paintComponent (rec);
    EXPECT_GT (onImg.getPixelAt (15, 21).getRed(), onImg.getPixelAt (15, 21).getBlue() + 80);
    EXPECT_GT (looktest::brightness (onImg.getPixelAt (21, 21)), 200);

    // Disabled: the whole button at 38 %.
    rec.setEnabled (false);
    const int lit = onImg.getPixelAt (15, 21).getAlpha();
    EXPECT_NEAR (paintComponent (rec).getPixelAt (15, 21).getAlpha(), lit * 0.38, 4);
}

TEST (ViewSwitchSegments, IndexFromXClampedToTheFive)
{
    ViewSwitch vs;
    vs.setSize (360, 32);
    struct Case { float x; int index; };
    for (auto c : { Case { 0, 0 }, Case { 71.9f, 0 }, Case { 72, 1 }, Case { 200, 2 }, Case { 359.5f, 4 }, Case { 360, 4 }, Case { -5, 0 } })
        EXPECT_EQ (vs.segmentAt (c.x), c.index) << c.x;
    EXPECT_STREQ (ViewSwitch::segmentLabel (0), "AGENT");
    EXPECT_STREQ (ViewSwitch::segmentLabel (4), "LIVE");
}

TEST (ViewSwitchSegments, ViewsAndSegmentsMapBothWays)
{
    // view -> the segment whose label names it
    const char* names[] = { "ARRANGE", "MIX", "LIVE", "SCORE" };
    for (int view = 0; view < 4; ++view)
    {
        const int segment = ViewSwitch::segmentOfView (false, view);
        EXPECT_STREQ (ViewSwitch::segmentLabel (segment), names[view]);
        EXPECT_EQ (ViewSwitch::viewOfSegment (segment), view);
        EXPECT_EQ (ViewSwitch::segmentOfView (true, view), 0);
    }
    EXPECT_EQ (ViewSwitch::viewOfSegment (0), -1);
}

TEST (ViewSwitchSegments, ClickPicksHoverTracksAndFollowsTheOwner)
{
    ViewSwitch vs;
    vs.setSize (360, 32);
    std::vector<int> picked;
    vs.mouseDown (mouseAt (vs, 10, 10));      // no onPick yet: nothing happens
    vs.onPick = [&] (int i) { picked.push_back (i); };
    vs.mouseDown (mouseAt (vs, 360, 10));
    vs.mouseDown (mouseAt (vs, 0, 10));
    EXPECT_EQ (picked, (std::vector<int> { 4, 0 }));

    vs.mouseMove (mouseAt (vs, 150, 10));
    EXPECT_EQ (vs.hoverIndex, 2);
    vs.mouseExit (mouseAt (vs, 400, 10));
    EXPECT_EQ (vs.hoverIndex, -1);

    // Without currentView it reads 0; with one it follows it.
    vs.followView();
    EXPECT_EQ (vs.shownIndex, 0);
    int view = 3;
    vs.currentView = [&] { return view; };
    vs.followView();
    EXPECT_EQ (vs.shownIndex, 3);
}

TEST (ViewSwitchPaint, SelectedSegmentLit)
{
    ViewSwitch vs;
    vs.setSize (360, 32);
    auto pillColour = [&] (const juce::Image& img, int seg) { return img.getPixelAt (seg * 72 + 36, 24); };

    // No currentView: ARRANGE is shown selected (accent gradient pill).
    const auto arrange = paintComponent (vs);
    EXPECT_GT (pillColour (arrange, 1).getBlue(), pillColour (arrange, 3).getBlue() + 30);

    // Agent view: segment 0 in the producer's lilac.
    vs.currentView = [] { return 0; };
    const auto agent = paintComponent (vs);
    const auto p = pillColour (agent, 0);
    EXPECT_GT (p.getRed(), pillColour (agent, 1).getRed() + 30);
}
