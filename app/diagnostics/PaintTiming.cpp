// The window's frames go through JUCE's X11 window system (the headers JUCE
// offers for it come in with the first include of the GUI module).
#if defined(__linux__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include "diagnostics/PaintTiming.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace veskdaw
{

PaintStats paintStats (std::vector<double> samples)
{
    PaintStats s;
    s.n = (int) samples.size();
    if (samples.empty())
        return s;
    std::sort (samples.begin(), samples.end());
    s.meanMs = std::accumulate (samples.begin(), samples.end(), 0.0) / (double) samples.size();
    s.p50Ms = samples[samples.size() / 2];
    const int at = juce::jlimit (0, s.n - 1, (int) std::floor ((double) s.n * 0.95) - 1);
    s.p95Ms = samples[(size_t) at];
    return s;
}

juce::String paintLine (const juce::String& label, const PaintStats& s)
{
    return "PERF paint view=" + label + " mean=" + juce::String (s.meanMs, 2) + "ms p50=" + juce::String (s.p50Ms, 2)
           + "ms p95=" + juce::String (s.p95Ms, 2) + "ms n=" + juce::String (s.n);
}

PaintStats measurePaint (juce::Component& root, int n)
{
    const auto area = root.getLocalBounds();
    (void) root.createComponentSnapshot (area, true, 1.0f);
    std::vector<double> samples;
    samples.reserve ((size_t) juce::jmax (0, n));
    for (int i = 0; i < n; ++i)
    {
        const auto t0 = juce::Time::getHighResolutionTicks();
        (void) root.createComponentSnapshot (area, true, 1.0f);
        const auto t1 = juce::Time::getHighResolutionTicks();
        samples.push_back (juce::Time::highResolutionTicksToSeconds (t1 - t0) * 1000.0);
    }
    return paintStats (std::move (samples));
}

int paintFrameCount (const juce::String& value)
{
    return juce::jlimit (5, 500, std::atoi (value.toRawUTF8()));
}

void runPaintTiming (const SnapshotContext& ctx, const juce::String& value, const Environment& env, int settleMs)
{
    const int n = paintFrameCount (value);
    auto measure = [ctx, n] (const juce::String& label) {
        if (auto* host = ctx.currentHost())
            ctx.say (paintLine (label, measurePaint (host->snapshotRoot(), n)));
    };
    auto* host = ctx.currentHost();
    if (host == nullptr)
    {
        ctx.complain ("[perf] the main component is gone: nothing to paint");
        ctx.requestQuit();
        return;
    }
    if (env ("VESKDAW_SNAP_AGENTMODE"))
    {
        host->ghostE2EStage (1);
        host->ghostE2EStage (2);
        host->snapSetView ("agent");
        SnapshotContext::after (settleMs, [ctx, measure] {
            measure ("agent+stream");
            ctx.requestQuit();
        });
        return;
    }
    for (auto* view : { "arrange", "mix", "live" })
    {
        host->snapSetView (view);
        measure (view);
    }
    host->snapSetView ("arrange");
    host->ghostE2EStage (1);
    SnapshotContext::after (settleMs, [ctx, measure] {
        measure ("arrange+ghost");
        ctx.requestQuit();
    });
}

namespace
{
// Pumps the message loop until the window's last frame has reached the
// display (its shared-memory paint is acknowledged), at most 200 ms.
void waitForDisplay (juce::ComponentPeer& peer)
{
#if JUCE_LINUX
    auto* xws = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto w = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    const auto end = juce::Time::getMillisecondCounter() + 200u;
    while (xws != nullptr && juce::Time::getMillisecondCounter() < end)
    {
        xws->processPendingPaintsForWindow (w);
        if (xws->getNumPaintsPendingForWindow (w) == 0)
            return;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
#else
    juce::ignoreUnused (peer);
#endif
}
} // namespace

double windowFrameMs (juce::Component& root, bool redraw)
{
    auto* top = root.getTopLevelComponent();
    auto* peer = top != nullptr ? top->getPeer() : nullptr;
    if (peer == nullptr)
        return -1.0;
    waitForDisplay (*peer);
    top->repaint();
    if (redraw)
        root.repaint();
    const auto t0 = juce::Time::getHighResolutionTicks();
    peer->performAnyPendingRepaintsNow();
    const auto t1 = juce::Time::getHighResolutionTicks();
    return juce::Time::highResolutionTicksToSeconds (t1 - t0) * 1000.0;
}

void runWindowPaintTiming (const SnapshotContext& ctx, const juce::String& value)
{
    const int n = paintFrameCount (value);
    auto* host = ctx.currentHost();
    auto* top = host != nullptr ? host->snapshotRoot().getTopLevelComponent() : nullptr;
    if (top == nullptr || top->getPeer() == nullptr)
    {
        ctx.complain ("[perf] no window to paint in");
        ctx.requestQuit();
        return;
    }
    // Each view in turn, from the one before: its first frame (a cold switch
    // the first time it shows), then n whole frames of it. What the view is
    // to show is staged first, in the view before, and its frame is timed
    // on its own: the agent view's take arrives (or leaves) as a take does
    // while the user looks elsewhere, not with the switch. The switch comes
    // a moment later, as a user's next click would.
    constexpr int settleMs = 3000;
    static const char* const views[] = { "arrange", "roll", "score", "mix", "live", "rack", "agent", "tune", "history", "sounds", "songpick" };
    auto& root = host->snapshotRoot();
    std::vector<juce::String> lines;
    for (auto* view : views)
    {
        const auto s0 = juce::Time::getHighResolutionTicks();
        host->snapStageContent (view);
        (void) windowFrameMs (root);
        const double stageMs = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - s0) * 1000.0;
        // a user takes a moment before the next step; the window uses it
        juce::MessageManager::getInstance()->runDispatchLoopUntil (settleMs);
        waitForDisplay (*top->getPeer());
        const auto t0 = juce::Time::getHighResolutionTicks();
        host->snapSwitchView (view);
        (void) windowFrameMs (root);
        const double switchMs = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0) * 1000.0;
        std::vector<double> samples;
        for (int i = 0; i < n; ++i)
            samples.push_back (windowFrameMs (root));
        const auto stats = paintStats (std::move (samples));
        // and n frames in which the hub repaints itself whole, every panel
        // rendered again (what a change that touches everything costs)
        std::vector<double> redraws;
        for (int i = 0; i < n; ++i)
            redraws.push_back (windowFrameMs (root, true));
        const auto again = paintStats (std::move (redraws));
        ctx.say ("PERF window view=" + juce::String (view) + " switch=" + juce::String (switchMs, 2) + "ms mean="
                 + juce::String (stats.meanMs, 2) + "ms p50=" + juce::String (stats.p50Ms, 2) + "ms p95="
                 + juce::String (stats.p95Ms, 2) + "ms n=" + juce::String (stats.n) + " size=" + juce::String (root.getWidth())
                 + "x" + juce::String (root.getHeight()) + " redraw_p50=" + juce::String (again.p50Ms, 2)
                 + "ms redraw_p95=" + juce::String (again.p95Ms, 2) + "ms stage=" + juce::String (stageMs, 2) + "ms");
    }
    host->snapSetView ("arrange");
    ctx.requestQuit();
}

} // namespace veskdaw
