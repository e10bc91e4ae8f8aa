#pragma once
// The default snapshot run, used when no mode switch is set: the optional
// staging steps, then the view list (one PNG per view, or only the one that
// VESKDAW_SNAP_ONLY names), then the steps that always follow, then the quit
// request. Every capture is checked (written, readable at the component's
// size, not one flat colour) with "[captures] " check lines, and the run
// writes "verdict.json" into the snapshot folder for the test runner.

#include "diagnostics/CheckLog.h"
#include "diagnostics/SnapshotContext.h"

#include <vector>

namespace veskdaw
{

using CaptureRunStep = std::function<void (const SnapshotContext&, const Environment&, CheckLog&)>;

struct ViewListEntry
{
    juce::String key;  // the word VESKDAW_SNAP_ONLY selects it by
    juce::String view; // the view passed to the capture
    juce::String file;
    CaptureRunStep then; // further captures right after this one (optional)
};

class DefaultCaptureRun
{
public:
    std::vector<CaptureRunStep> prepare; // before the view list, in order
    std::vector<ViewListEntry> views;    // in capture order
    std::vector<CaptureRunStep> finish;  // after the view list, whatever it selected

    // The entries VESKDAW_SNAP_ONLY selects: all when it is unset or empty,
    // else the one whose key equals it exactly (none for an unknown word).
    std::vector<const ViewListEntry*> selected (const Environment& env) const;

    // The whole run, ending with the verdict and the quit request.
    void run (const SnapshotContext& ctx, const Environment& env) const;

    static constexpr const char* checkTag = "captures";
};

// The view list of this build: "main" (the arrangement view, "main.png") and
// "roll" (the piano roll, "roll.png", then scrolled to its top and bottom,
// "roll_top.png" and "roll_bot.png").
DefaultCaptureRun standardCaptureRun();

// captureView, then the checks of the picture it wrote. Returns true when
// every check passed.
bool captureChecked (const SnapshotContext& ctx, CheckLog& log, const juce::String& view, const juce::String& file);

// True when every pixel of the image has the same colour.
bool isOneFlatColour (const juce::Image& image);

} // namespace veskdaw
