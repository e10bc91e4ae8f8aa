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

} // namespace veskdaw
