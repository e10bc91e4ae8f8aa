// Paint timing: the statistics of the render times, the line, the frame
// count, and the mode's views in order (or the agent view alone).

// (the test framework first: Xlib's macros would clash with its names)
#include <gtest/gtest.h>
#if defined(__linux__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include "FakeHost.h"
#include "diagnostics/PaintTiming.h"

using namespace veskdaw;
using namespace veskdaw::testing;

TEST (PaintTiming, StatisticsPickTheMedianAndThe95thPercentileOfTheSortedSamples)
{
    struct Case { int n; size_t p50, p95; };
    for (auto c : { Case { 5, 2, 3 }, Case { 20, 10, 18 }, Case { 100, 50, 94 } })
    {
        // Samples i + 1 ms in reverse order: the sorted index i holds i + 1.
        std::vector<double> samples;
        for (int i = c.n; i >= 1; --i)
            samples.push_back ((double) i);
        const auto s = paintStats (samples);
        EXPECT_EQ (s.n, c.n);
        EXPECT_DOUBLE_EQ (s.p50Ms, (double) c.p50 + 1.0) << c.n;
        EXPECT_DOUBLE_EQ (s.p95Ms, (double) c.p95 + 1.0) << c.n;
        EXPECT_DOUBLE_EQ (s.meanMs, (c.n + 1) / 2.0) << c.n;
    }
    EXPECT_EQ (paintLine ("arrange+ghost", paintStats ({ 1.0, 2.5, 4.0, 3.0, 2.0 })),
               "PERF paint view=arrange+ghost mean=2.50ms p50=2.50ms p95=3.00ms n=5");
    EXPECT_EQ (paintStats ({}).n, 0);
}

TEST (PaintTiming, TheFrameCountIsClampedTo5Through500)
{
    struct Case { const char* value; int n; };
    for (auto c : { Case { "", 5 }, Case { "abc", 5 }, Case { "0", 5 }, Case { "6", 6 }, Case { "20", 20 },
                    Case { "1000", 500 }, Case { "-3", 5 } })
        EXPECT_EQ (paintFrameCount (c.value), c.n) << c.value;
}

class PaintTimingMode : public GuiTest
{
};

TEST_F (PaintTimingMode, MeasuresArrangeMixLiveThenTheGhostTakeAndWritesNoPicture)
{
    FakeHost host (200, 120);
    Recorder rec;
    runPaintTiming (rec.context (&host, folder), "5", environmentOf ({}), 20);
    EXPECT_EQ (rec.out.size(), 3) << "the ghost take settles before its measurement";
    ASSERT_TRUE (runLoopUntil ([&] { return rec.quits == 1; }));
    juce::StringArray labels;
    for (auto& line : rec.out)
    {
        EXPECT_TRUE (line.endsWith ("ms n=5")) << line;
        labels.add (line.fromFirstOccurrenceOf ("view=", false, false).upToFirstOccurrenceOf (" ", false, false));
    }
    EXPECT_EQ (labels.joinIntoString (","), "arrange,mix,live,arrange+ghost");
    EXPECT_EQ (host.viewsAsked.joinIntoString (","), "arrange,mix,live,arrange");
    EXPECT_EQ (host.rigCalls, juce::StringArray { "ghost:1" });
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    FakeHost agent (200, 120);
    Recorder agentRec;
    runPaintTiming (agentRec.context (&agent, folder), "9", environmentOf ({ { "VESKDAW_SNAP_AGENTMODE", "" } }), 20);
    ASSERT_TRUE (runLoopUntil ([&] { return agentRec.quits == 1; }));
    ASSERT_EQ (agentRec.out.size(), 1);
    EXPECT_TRUE (agentRec.out[0].startsWith ("PERF paint view=agent+stream mean=")) << agentRec.out[0];
    EXPECT_EQ (agent.rigCalls, (juce::StringArray { "ghost:1", "ghost:2" }));
}

#if JUCE_LINUX
namespace
{
int ignoreXError (::Display*, XErrorEvent*)
{
    return 0;
}
} // namespace
#endif

// In the window: each view in turn, its content staged before the clock
// starts, a switch and n whole frames through the window's peer; without a
// window nothing is timed.
TEST_F (PaintTimingMode, InTheWindowEveryViewIsSwitchedToAndItsFramesTimedThroughThePeer)
{
    FakeHost windowless (200, 120);
    Recorder none;
    runWindowPaintTiming (none.context (&windowless, folder), "5");
    EXPECT_TRUE (none.out.isEmpty());
    EXPECT_EQ (none.err, juce::StringArray { "[perf] no window to paint in" });
    EXPECT_EQ (none.quits, 1);

#if JUCE_LINUX
    // a program's window system ignores the display's complaints (a display
    // without a window manager lacks atoms a window's properties name)
    auto* xws = juce::XWindowSystem::getInstance();
    if (xws == nullptr || ! xws->isX11Available())
        GTEST_SKIP() << "no display";
    juce::X11Symbols::getInstance()->xSetErrorHandler (ignoreXError);
    FakeHost host (240, 160);
    host.snapshotRoot().addToDesktop (0);
    host.snapshotRoot().setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    Recorder rec;
    runWindowPaintTiming (rec.context (&host, folder), "5");
    ASSERT_EQ (rec.out.size(), 11) << rec.err.joinIntoString ("; ");
    EXPECT_EQ (rec.quits, 1);
    for (auto& line : rec.out)
    {
        EXPECT_TRUE (line.startsWith ("PERF window view=")) << line;
        EXPECT_TRUE (line.contains ("ms n=5 size=240x160")) << line;
        EXPECT_FALSE (line.contains ("-1.00ms")) << "a frame without the window: " << line;
        EXPECT_TRUE (line.contains ("ms stage=")) << line;
    }
    EXPECT_EQ (host.viewsAsked.joinIntoString (","), "+arrange,arrange,+roll,roll,+score,score,+mix,mix,+live,live,+rack,rack,+agent,agent,"
                                                     "+tune,tune,+history,history,+sounds,sounds,+songpick,songpick,arrange");
    EXPECT_GE (windowFrameMs (host.snapshotRoot()), 0.0);
    host.snapshotRoot().removeFromDesktop();
#endif
}
