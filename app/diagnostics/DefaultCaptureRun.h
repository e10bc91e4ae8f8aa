#pragma once
// The default snapshot run, used when no mode switch is set: the optional
// staging steps (each switched on by its own environment variable), then the
// view list (one PNG per view, or only the one that VESKDAW_SNAP_ONLY names),
// then the steps that always follow, then the quit request. Two of the
// optional steps (the audition stream and the deck cycle) hand the rest of
// the run to a short timed chain of their own, which ends it. Every capture
// is checked (written, readable at the component's size, not one flat
// colour) with "[captures] " check lines, and so is what each staging step
// was asked to do (a step whose variable is set and that did nothing fails
// the verdict, named by its variable); the run writes "verdict.json" into
// the snapshot folder for the test runner.

#include "diagnostics/CheckLog.h"
#include "diagnostics/SnapshotContext.h"

#include <memory>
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

// One step of a timed chain: its delay after the previous step (the first
// step's after the chain starts), then its action.
struct TimedStep
{
    int delayMs = 0;
    std::function<void (const SnapshotContext&, CheckLog&)> action;
};

// A chain that takes over the rest of the run when its switch is set.
struct CaptureChain
{
    juce::String variable;
    std::vector<TimedStep> steps;
};

class DefaultCaptureRun
{
public:
    std::vector<CaptureRunStep> prepare; // before the chains, in order
    std::vector<CaptureChain> chains;    // the first whose switch is set ends the run
    std::vector<CaptureRunStep> stage;   // after the chains, before the view list
    std::vector<ViewListEntry> views;    // in capture order
    std::vector<CaptureRunStep> finish;  // after the view list, whatever it selected

    // The entries VESKDAW_SNAP_ONLY selects: all when it is unset or empty,
    // else the one whose key equals it exactly (none for an unknown word).
    std::vector<const ViewListEntry*> selected (const Environment& env) const;

    // The whole run, ending with the verdict and the quit request (at once,
    // or at the end of the chain that took over).
    void run (const SnapshotContext& ctx, const Environment& env) const;

    static constexpr const char* checkTag = "captures";
};

// Runs the steps one after another on the message thread, each after its
// delay; after the last the log's verdict is written and the quit requested.
void runTimedChain (const SnapshotContext& ctx, std::shared_ptr<CheckLog> log, std::vector<TimedStep> steps);

// The run of this build: the staging steps, then the view list "main"
// ("arrange", "main.png"), "agent" ("agent_mode.png"), "morph"
// ("morph_out.png"), "live", "mix", "score", "roll" (with VESKDAW_SNAP_TOWER
// also its top and bottom, "roll_top.png" and "roll_bottom.png"), "history",
// "rack", "rackmaster" ("rack_master.png"), "tune", "sounds" and "bay", then
// the plug-in faces. A VESKDAW_SNAP_ONLY word that names no view fails the
// verdict.
DefaultCaptureRun standardCaptureRun();

// A list value split at every comma (no quoting; empty fields count).
juce::StringArray listFields (const juce::String& value);

// The text the grown-prompt step types into the prompt box.
extern const char* const grownPromptText;

// captureView, then the checks of the picture it wrote: written at the
// component's size, and the view's own panel region not one flat colour.
// Returns true when every check passed.
bool captureChecked (const SnapshotContext& ctx, CheckLog& log, const juce::String& view, const juce::String& file,
                     const std::function<void()>& stage = {});

// True when every pixel of the image has the same colour.
bool isOneFlatColour (const juce::Image& image);

} // namespace veskdaw
