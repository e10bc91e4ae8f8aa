#pragma once
// The snapshot run's mode table. Each row is an environment switch, the delay
// after start-up at which its mode starts, and the mode itself. The rows are
// tested in row order and the first switch that is set, whatever its value
// (an empty value counts), chooses the one mode that runs; with none set the
// default row (the view captures) runs. Every mode ends with the quit
// request. New modes join by setting their row.

#include "diagnostics/SnapshotContext.h"

#include <optional>
#include <vector>

namespace veskdaw
{

struct SnapshotMode
{
    using Run = std::function<void (const SnapshotContext&, const juce::String& value, const Environment& env)>;

    int row = 0;
    // The switch; empty for the default row, which runs when no switch is set.
    juce::String variable;
    // From the end of the start-up to the mode's first step.
    int delayMs = 0;
    Run run;
};

class SnapshotModeTable
{
public:
    // Adds the mode, replacing a row with the same number.
    void set (SnapshotMode mode);
    const SnapshotMode* find (int row) const;
    const std::vector<SnapshotMode>& rows() const { return modes; }

    struct Choice
    {
        const SnapshotMode* mode = nullptr; // null only when the table has no default row
        juce::String value;                 // the switch's value
    };
    Choice choose (const Environment& env) const;

    // Chooses and schedules the mode on the message thread after its delay.
    Choice schedule (const SnapshotContext& ctx, const Environment& env) const;

private:
    std::vector<SnapshotMode> modes; // sorted by row
};

// Every row the program knows, each with its mode.
SnapshotModeTable standardSnapshotModes();

// The start of a snapshot run, once the main component is built and sized
// and the folder made: schedules the mode the process environment chooses
// from the standard table, printing to standard output and quitting through
// the running application.
SnapshotModeTable::Choice startSnapshotMode (std::function<SnapshotHost*()> host, const juce::File& folder);

// The modes themselves.
int hotplugHoldMs (const juce::String& value); // seconds, 2..120, as milliseconds
void runHotplugHold (const SnapshotContext& ctx, const juce::String& value);
void runA11yCensusMode (const SnapshotContext& ctx);
void runErrorCardCapture (const SnapshotContext& ctx);
void runFocusRingCapture (const SnapshotContext& ctx);
void runKeyboardSelfTest (const SnapshotContext& ctx, const juce::String& folder);
void runHandsSelfTest (const SnapshotContext& ctx, const juce::String& folder);
// The play time of the bench: the leading integer, 5..120 seconds.
int playBenchSeconds (const juce::String& value);
// The bench: VESKDAW_PLAYBENCH_STATE applied and playback started at once,
// with VESKDAW_PLAYBENCH_GHOST the first ghost stage 900 ms later, the stop
// after the play time and the quit request 400 ms after that.
void runPlayBench (const SnapshotContext& ctx, const juce::String& value, const Environment& env);
void runChronicleRig (const SnapshotContext& ctx, const juce::String& name);
void runBlindRig (const SnapshotContext& ctx);
// The ghost run's stages: "reject" passes takes, any other value keeps one.
std::vector<int> ghostStageList (const juce::String& value);
// VESKDAW_SNAP_STAGE_MS: 200 when unset, else its number clamped to 60..3000
// (an empty value reads as 0, so 60).
int ghostStageDelayMs (const std::optional<juce::String>& value);
void runGhostStages (const SnapshotContext& ctx, const juce::String& value, const Environment& env);
void runGhostResize (const SnapshotContext& ctx);
// The Link rig: twelve ticks tickMs apart from now, then the quit request
// one more tick and a half later.
void runLinkRig (const SnapshotContext& ctx, const juce::String& value, int tickMs = 800);
// The MIDI clock rig: rescan now, arm after armMs, roll playMs later, quit
// quitMs after that.
struct ClockRigTimes
{
    int armMs = 1500, playMs = 800, quitMs = 3500;
};
void runClockRig (const SnapshotContext& ctx, const juce::String& match, ClockRigTimes times = {});
// The audio recording rig: arm at once, stop after recordMs, quit 400 ms later.
void runRecAudioRig (const SnapshotContext& ctx, int recordMs = 1400);
// The punch play rig: the probe at once, the quit request 200 ms later.
void runPunchPlayRig (const SnapshotContext& ctx);

} // namespace veskdaw
