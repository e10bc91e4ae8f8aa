#pragma once
// Paint timing: the window-less main component rendered whole many times per
// view, each render timed alone, one "PERF paint" line per view. No picture
// is written.

#include "diagnostics/SnapshotContext.h"

#include <vector>

namespace veskdaw
{

struct PaintStats
{
    double meanMs = 0.0, p50Ms = 0.0, p95Ms = 0.0;
    int n = 0;
};

// The statistics of a list of render times in milliseconds: mean, the sample
// at n / 2 and the one at floor(0.95 n) - 1 of the sorted list.
PaintStats paintStats (std::vector<double> samplesMs);

// "PERF paint view=<label> mean=..ms p50=..ms p95=..ms n=N".
juce::String paintLine (const juce::String& label, const PaintStats& stats);

// One warm-up render, then n timed renders of the whole component.
PaintStats measurePaint (juce::Component& root, int n);

// VESKDAW_PERF_PAINT: the frame count, 5..500.
int paintFrameCount (const juce::String& value);

// The mode: arrange, mix, live and arrange with a streaming ghost take; with
// VESKDAW_SNAP_AGENTMODE the agent view over a streaming take alone. The
// quit request follows the last line.
void runPaintTiming (const SnapshotContext& ctx, const juce::String& value, const Environment& env, int settleMs = 700);

// The same in the program's window: one whole frame of the window through its
// peer (painted into the window's image and handed to the display), in
// milliseconds; -1 without a window. A frame from above draws the panels from
// the images they keep; with redraw the hub repaints itself whole first, so
// that every panel is rendered again.
double windowFrameMs (juce::Component& root, bool redraw = false);

// VESKDAW_PERF_WINDOW: every view of the window in turn, its switch (from the
// view before; the first showing is a cold one) and then n whole frames, one
// "PERF window view=<v> switch=..ms mean=..ms p50=..ms p95=..ms n=N size=WxH"
// line each, then " redraw_p50=..ms redraw_p95=..ms" for n frames redrawn
// whole; the quit request follows the last line.
void runWindowPaintTiming (const SnapshotContext& ctx, const juce::String& value);

} // namespace veskdaw
