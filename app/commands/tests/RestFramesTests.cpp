// The window's frames at rest: a real window on the display the tests run on
// (the frame timer is the X11 window's own), a content that counts its
// paints, and the message loop pumped as the program's runs.

// (the test framework first: Xlib's macros would clash with its names)
#include <gtest/gtest.h>
#include "DisplayTest.h"

#include "commands/RestFrames.h"

#include <functional>
#include <memory>

using veskdaw::RestFrames;

using displaytest::pump;
using displaytest::pumpUntil;
using displaytest::likeAnApplication;

namespace
{
struct Counted : juce::Component
{
    int paints = 0;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::darkgrey);
    }
};

struct TestWindow : juce::DocumentWindow
{
    TestWindow() : juce::DocumentWindow ("rest", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (true);
        content = new Counted();
        content->setSize (320, 200);
        setContentOwned (content, true);
        setTopLeftPosition (20, 20);
        setVisible (true);
    }
    Counted* content = nullptr;
};

} // namespace

TEST (RestFrames, FramesStopAtRestAndEveryRepaintStillReachesTheWindow)
{
    likeAnApplication();
    TestWindow w;
    RestFrames frames (w);
    if (! frames.isActive())
        GTEST_SKIP() << "no X11 window here";

    // Shown and painted once, the window goes quiet: the frame timer stops
    // and no beat comes while it rests.
    ASSERT_TRUE (pumpUntil ([&] { return w.content->paints > 0 && frames.isResting(); }, 5000));
    const auto quiet = frames.counts();
    EXPECT_GE (quiet.rests, 1);
    pump (2000);
    // A beat the display queued before the stop took may still land on a
    // loaded machine: it ends the rest, and the frames run their idle tenth
    // of a second (about ten beats) before the rest comes back, which may
    // itself be chased by such a beat now and then. That stays a few tens
    // however long the wait; a timer that kept beating gives 120 to 200 here.
    EXPECT_LT (frames.counts().frames - quiet.frames, 35) << "the frame timer beat while the window rested";
    ASSERT_TRUE (pumpUntil ([&] { return frames.isResting(); }, 3000));

    // A lone repaint at rest is painted without starting the frames.
    const auto resting = frames.counts();
    const int before = w.content->paints;
    w.content->repaint();
    ASSERT_TRUE (pumpUntil ([&] { return w.content->paints > before; }, 3000)) << "a repaint at rest never reached the window";
    EXPECT_TRUE (frames.isResting());
    EXPECT_EQ (frames.counts().wakes, resting.wakes);

    // Something that moves (a repaint every 20 ms) starts the frames, and
    // every step of it is painted; once it stops the frames stop again.
    const auto moving = frames.counts();
    const int atStart = w.content->paints;
    for (int i = 0; i < 15; ++i)
    {
        w.content->repaint();
        pump (20);
    }
    EXPECT_GT (frames.counts().wakes, moving.wakes);
    EXPECT_GT (frames.counts().frames, moving.frames);
    // (a loaded machine may merge a few steps; a window whose frames miss
    // the motion paints at most its first step)
    EXPECT_GE (w.content->paints - atStart, 3) << "the moving part was not painted as it moved";
    ASSERT_TRUE (pumpUntil ([&] { return frames.isResting(); }, 5000));
    EXPECT_GT (frames.counts().rests, moving.rests);

    // The last step of a motion is painted too (the frames end after it).
    const int last = w.content->paints;
    w.content->repaint();
    ASSERT_TRUE (pumpUntil ([&] { return w.content->paints > last; }, 3000));
}

TEST (RestFrames, TheWindowResizedWhileRestingIsPaintedAtItsNewSize)
{
    likeAnApplication();
    TestWindow w;
    auto frames = std::make_unique<RestFrames> (w);
    if (! frames->isActive())
        GTEST_SKIP() << "no X11 window here";
    ASSERT_TRUE (pumpUntil ([&] { return frames->isResting(); }, 3000));

    // JUCE restarts its timer when the display moves or resizes the window;
    // the resize's paints land and the window rests again afterwards.
    const int before = w.content->paints;
    w.setSize (400, 260);
    ASSERT_TRUE (pumpUntil ([&] { return w.content->paints > before && w.content->getWidth() == 400; }, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return frames->isResting(); }, 5000));
    EXPECT_TRUE (frames->isActive());

    // Gone while the window rests, it leaves a window whose frames run as
    // JUCE runs them: a repaint much later is still painted.
    frames.reset();
    pump (300);
    const int kept = w.content->paints;
    w.content->repaint();
    EXPECT_TRUE (pumpUntil ([&] { return w.content->paints > kept; }, 3000));
}
