/*
 * Picks one diagnostic mode from the environment and runs it as a chain of delayed steps.
 * startSnapshotMode builds the standard table, choose finds the row, and schedule queues that
 * row's run function with a copy of the context. The modes in this file stage something through
 * the host, often capture a view, and request the quit in a later step. Steps are nested where one
 * must wait for another, because a delay counts from the moment it is queued. The host is looked
 * up again in each step, so a step without one skips its host calls while the chain still goes on
 * to the quit request.
 */
#include "diagnostics/SnapshotModes.h"
#include "diagnostics/SnapshotVoiceRig.h"
#include "diagnostics/SnapshotJamRig.h"
#include "diagnostics/SnapshotSyncRigs.h"

#include "diagnostics/A11yCensus.h"
#include "diagnostics/CaptureView.h"
#include "diagnostics/DefaultCaptureRun.h"
#include "diagnostics/PaintTiming.h"
#include "diagnostics/ProducerRunMode.h"

#include <algorithm>

namespace veskdaw
{

// Keeps the vector sorted by row number, which is what makes the table's order independent of the
// order of the calls. An insertion can move the elements, so pointers handed out earlier by find
// or choose must not be kept across a call.
void SnapshotModeTable::set (SnapshotMode mode)
{
    // Finds the first row not below the new one. With rows 3 and 12 present, adding 4 lands on 12
    // and inserts before it, while adding 12 again lands on the equal row and overwrites it.
    auto at = std::lower_bound (modes.begin(), modes.end(), mode.row,
                                [] (const SnapshotMode& m, int row) { return m.row < row; });
    if (at != modes.end() && at->row == mode.row)
        *at = std::move (mode);
    else
        modes.insert (at, std::move (mode));
}

// Returns a pointer into the table's own vector, or null for an unknown row. It stays valid only
// while the table lives and no further mode is set.
const SnapshotMode* SnapshotModeTable::find (int row) const
{
    for (auto& m : modes)
        if (m.row == row)
            return &m;
    return nullptr;
}

// Walks the rows in ascending order and returns at the first switch that is set, so a lower row
// number has priority when several are set.
SnapshotModeTable::Choice SnapshotModeTable::choose (const Environment& env) const
{
    const SnapshotMode* fallback = nullptr;
    for (auto& m : modes)
    {
        // The default row is only remembered here and the walk goes on, because rows with a switch
        // may follow it. In the standard table the default is row 22, and a set switch on row 23
        // must still win over it.
        if (m.variable.isEmpty())
        {
            // With more than one default row, the one with the lowest number is kept.
            if (fallback == nullptr)
                fallback = &m;
            continue;
        }
        // Tests whether the optional holds a value, not what the value is, so a switch set to an
        // empty text is chosen as well.
        if (auto value = env (m.variable))
            return { &m, *value };
    }
    return { fallback, {} };
}

SnapshotModeTable::Choice SnapshotModeTable::schedule (const SnapshotContext& ctx, const Environment& env) const
{
    auto choice = choose (env);
    // A row can exist without a run function. Both cases request the quit at once, since no mode
    // would be left to do it.
    if (choice.mode == nullptr || ! choice.mode->run)
    {
        ctx.complain ("[snapshot] no mode to run");
        ctx.requestQuit();
        return choice;
    }
    // The closure copies the value and the run function instead of the mode pointer, because the
    // table may be gone by the time the delay has passed. The environment is copied too, as some
    // modes read further variables from it.
    SnapshotContext::after (choice.mode->delayMs,
                            [ctx, env, value = choice.value, run = choice.mode->run] { run (ctx, value, env); });
    return choice;
}

// Text that does not start with a number reads as 0 and gives the minimum. "1" gives 2000, "45"
// gives 45000 and "500" gives 120000.
int hotplugHoldMs (const juce::String& value)
{
    const auto seconds = value.getLargeIntValue();
    if (seconds < 2)
        return 2000;
    // The limit is applied before the cast and the multiplication, so the largest product is 120 *
    // 1000, which fits an int.
    return (int) std::min<juce::int64> (seconds, 120) * 1000;
}

void runHotplugHold (const SnapshotContext& ctx, const juce::String& value)
{
    const int hold = hotplugHoldMs (value);
    ctx.say ("HOTPLUG_ARMED hold_ms=" + juce::String (hold));
    // The component's own tick checks the MIDI devices during the hold.
    SnapshotContext::after (hold, [ctx] { ctx.requestQuit(); });
}

// The dump is taken from the host's root component as it stands when the delay is over. Without a
// host no line is printed, but the quit request still follows.
void runA11yCensusMode (const SnapshotContext& ctx)
{
    if (auto* host = ctx.currentHost())
        ctx.say ("[a11y] " + a11yCensusDump (host->snapshotRoot()));
    SnapshotContext::after (200, [ctx] { ctx.requestQuit(); });
}

void runErrorCardCapture (const SnapshotContext& ctx)
{
    if (auto* host = ctx.currentHost())
    {
        // The errors are pushed before the capture in the same step, so that the picture is
        // requested with them already in place.
        host->snapPushErrors();
        captureView (ctx, "arrange", "errors.png");
    }
    SnapshotContext::after (200, [ctx] { ctx.requestQuit(); });
}

void runFocusRingCapture (const SnapshotContext& ctx)
{
    if (auto* host = ctx.currentHost())
    {
        host->snapFocusRing();
        captureView (ctx, "arrange", "focusring.png");
    }
    SnapshotContext::after (200, [ctx] { ctx.requestQuit(); });
}

void runDropVeilCapture (const SnapshotContext& ctx)
{
    if (auto* host = ctx.currentHost())
    {
        host->snapDropVeil();
        captureView (ctx, "arrange", "dropveil.png");
    }
    SnapshotContext::after (200, [ctx] { ctx.requestQuit(); });
}

// The connector bay open over the song, one tile lit.
void runConnectorBayCapture (const SnapshotContext& ctx)
{
    captureView (ctx, "bay", "bay.png");
    SnapshotContext::after (200, [ctx] { ctx.requestQuit(); });
}

// The switch's value is a folder, resolved against the working directory; an absolute path is
// taken as it is.
void runKeyboardSelfTest (const SnapshotContext& ctx, const juce::String& folder)
{
    if (auto* host = ctx.currentHost())
        host->keyboardSelfTest (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
    SnapshotContext::after (400, [ctx] { ctx.requestQuit(); });
}

void runHandsSelfTest (const SnapshotContext& ctx, const juce::String& folder)
{
    if (auto* host = ctx.currentHost())
        host->handsSelfTest (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
    SnapshotContext::after (400, [ctx] { ctx.requestQuit(); });
}

// atoi reads the leading digits and gives 0 when there are none, which the limit raises to 5.
// "30s" gives 30, "300" gives 120 and an empty value gives 5.
int playBenchSeconds (const juce::String& value)
{
    return juce::jlimit (5, 120, std::atoi (value.toRawUTF8()));
}

// For a value of 5 the steps fall at 0 ms (start), 900 ms (ghost, if asked for), 5000 ms (stop)
// and 5400 ms (quit). The ghost and the stop are both queued from the start and do not wait for
// each other.
void runPlayBench (const SnapshotContext& ctx, const juce::String& value, const Environment& env)
{
    const int seconds = playBenchSeconds (value);
    if (auto* host = ctx.currentHost())
        host->rigPlayBench (true, env ("VESKDAW_PLAYBENCH_STATE").value_or (juce::String()));
    // A take streaming in as a ghost while it plays; with at least five
    // seconds of play it always comes before the stop.
    if (env ("VESKDAW_PLAYBENCH_GHOST"))
        SnapshotContext::after (900, [ctx] {
            if (auto* host = ctx.currentHost())
                host->ghostE2EStage (1);
        });
    SnapshotContext::after (seconds * 1000, [ctx] {
        if (auto* host = ctx.currentHost())
            host->rigPlayBench (false, {});
        SnapshotContext::after (400, [ctx] { ctx.requestQuit(); });
    });
}

// The name selects what the host replays, but the capture's file name is the same for any name.
void runChronicleRig (const SnapshotContext& ctx, const juce::String& name)
{
    if (auto* host = ctx.currentHost())
        host->rigChronicle (name);
    captureView (ctx, "agent", "chronicle_replay.png");
    SnapshotContext::after (250, [ctx] { ctx.requestQuit(); });
}

// Stage 1 runs at once, stage 2 at 900 ms, stage 3 at 1600 ms and the quit request at 1850 ms.
// Each capture is called before the next stage starts, so blind_card.png belongs to stage 1 and
// blind_picked.png to stage 2.
void runBlindRig (const SnapshotContext& ctx)
{
    if (auto* host = ctx.currentHost())
        host->rigBlindStage (1);
    SnapshotContext::after (900, [ctx] {
        captureView (ctx, "agent", "blind_card.png");
        if (auto* host = ctx.currentHost())
            host->rigBlindStage (2);
        SnapshotContext::after (700, [ctx] {
            captureView (ctx, "agent", "blind_picked.png");
            if (auto* host = ctx.currentHost())
                host->rigBlindStage (3);
            SnapshotContext::after (250, [ctx] { ctx.requestQuit(); });
        });
    });
}

// The lists are scripts, run in the order written and not in numeric order. The comparison is
// exact, so "Reject" with a capital gets the second list.
std::vector<int> ghostStageList (const juce::String& value)
{
    if (value == "reject")
        return { 1, 7, 8, 9, 7, 11, 10 };
    return { 1, 2, 3, 4, 6, 5 };
}

int ghostStageDelayMs (const std::optional<juce::String>& value)
{
    // Unset means 200 ms; a set value is read as a number, so an empty one is 0.
    return juce::jlimit (60, 3000, value ? value->getIntValue() : 200);
}

// Stages are chained, each queuing the next after the delay. With six stages and 200 ms they run
// at 0 to 1000 ms, and a seventh call at 1200 ms finds no stage left and requests the quit, so the
// last stage also gets its full delay.
void runGhostStages (const SnapshotContext& ctx, const juce::String& value, const Environment& env)
{
    const auto stages = ghostStageList (value);
    const int delay = ghostStageDelayMs (env ("VESKDAW_SNAP_STAGE_MS"));
    // The step owns itself through the scheduled call, which keeps it alive.
    auto step = std::make_shared<std::function<void (size_t)>>();
    *step = [ctx, stages, delay, weak = std::weak_ptr<std::function<void (size_t)>> (step)] (size_t i) {
        if (i >= stages.size())
        {
            ctx.requestQuit();
            return;
        }
        const int n = stages[i];
        if (auto* host = ctx.currentHost())
            host->ghostE2EStage (n);
        // The file name carries the stage number, so stage 7, which the reject list holds twice,
        // uses ghost_stage7.png both times.
        captureView (ctx, n == 4 ? "roll" : "arrange", "ghost_stage" + juce::String (n) + ".png");
        // The function holds itself only weakly, since a strong copy inside its own closure would
        // never be freed. The strong copy moves into the queued call, and once no further call is
        // queued the function goes away.
        if (auto self = weak.lock())
            SnapshotContext::after (delay, [self, i] { (*self) (i + 1); });
    };
    (*step) (0);
}

// The ghost stage starts in a 1200 by 700 window, which grows at 1800 ms. The capture waits
// another 1200 ms after that, and the quit request follows it in the same step.
void runGhostResize (const SnapshotContext& ctx)
{
    if (auto* host = ctx.currentHost())
    {
        host->snapshotRoot().setSize (1200, 700);
        host->ghostE2EStage (1);
    }
    SnapshotContext::after (1800, [ctx] {
        if (auto* host = ctx.currentHost())
            host->snapshotRoot().setSize (1680, 1020);
        SnapshotContext::after (1200, [ctx] {
            captureView (ctx, "arrange", "ghost_resize.png");
            ctx.requestQuit();
        });
    });
}

void runLinkRig (const SnapshotContext& ctx, const juce::String& value, int tickMs)
{
    constexpr int ticks = 12;
    // All ticks are queued up front, so a slow tick does not shift the later ones' due times. At
    // 800 ms they are due from 0 to 8800 ms, and the quit at 8800 + 1200 = 10000 ms.
    for (int k = 0; k < ticks; ++k)
        SnapshotContext::after (k * tickMs, [ctx, value, k] {
            if (auto* host = ctx.currentHost())
                linkRigTick (*host, k, value, [ctx] (const juce::String& line) { ctx.say (line); });
        });
    SnapshotContext::after ((ticks - 1) * tickMs + tickMs * 3 / 2, [ctx] { ctx.requestQuit(); });
}

// The times add up because the steps are nested: with the defaults the outputs are armed at 1500
// ms, the transport rolls at 2300 ms and the quit request comes at 5800 ms. The transport step
// runs even when no output matched.
void runClockRig (const SnapshotContext& ctx, const juce::String& match, ClockRigTimes times)
{
    if (auto* host = ctx.currentHost())
        clockRigRescan (*host);
    SnapshotContext::after (times.armMs, [ctx, match, times] {
        if (auto* host = ctx.currentHost())
            clockRigRun (*host, match, [ctx] (const juce::String& line) { ctx.say (line); });
        SnapshotContext::after (times.playMs, [ctx, times] {
            if (auto* host = ctx.currentHost())
                clockRigPlay (*host, [ctx] (const juce::String& line) { ctx.say (line); });
            SnapshotContext::after (times.quitMs, [ctx] { ctx.requestQuit(); });
        });
    });
}

// The stop is queued only after the arm call has returned, and the quit only after the stop, so
// with the default the steps fall at 0, 1400 and 1800 ms.
void runRecAudioRig (const SnapshotContext& ctx, int recordMs)
{
    if (auto* host = ctx.currentHost())
        host->rigRecAudioArm();
    SnapshotContext::after (recordMs, [ctx] {
        if (auto* host = ctx.currentHost())
            host->rigRecAudioStop();
        SnapshotContext::after (400, [ctx] { ctx.requestQuit(); });
    });
}

void runPunchPlayRig (const SnapshotContext& ctx)
{
    if (auto* host = ctx.currentHost())
        host->rigPunchPlay();
    SnapshotContext::after (200, [ctx] { ctx.requestQuit(); });
}

// The order of the calls below has no effect, because set sorts by row; to change a mode's
// priority, change its row number. The lambdas adapt modes of different parameters to the one Run
// signature and let the defaults for tick and clock times apply.
SnapshotModeTable standardSnapshotModes()
{
    SnapshotModeTable table;

    // The hold starts at once: its line is out before the hold begins and
    // the quit request follows the hold.
    table.set ({ 1, "VESKDAW_HOTPLUG_E2E", 0,
                 [] (const SnapshotContext& ctx, const juce::String& value, const Environment&) { runHotplugHold (ctx, value); } });
    table.set ({ 2, "VESKDAW_HANDSTEST", 1800,
                 [] (const SnapshotContext& ctx, const juce::String& value, const Environment&) { runHandsSelfTest (ctx, value); } });
    table.set ({ 3, "VESKDAW_KEYTEST", 1800,
                 [] (const SnapshotContext& ctx, const juce::String& value, const Environment&) { runKeyboardSelfTest (ctx, value); } });
    table.set ({ 12, "VESKDAW_SNAP_PLAYBENCH", 2500,
                 [] (const SnapshotContext& ctx, const juce::String& value, const Environment& env) { runPlayBench (ctx, value, env); } });
    table.set ({ 15, "VESKDAW_SNAP_LINK", 1800,
                 [] (const SnapshotContext& ctx, const juce::String& value, const Environment&) { runLinkRig (ctx, value); } });
    table.set ({ 16, "VESKDAW_SNAP_CLOCK", 1800,
                 [] (const SnapshotContext& ctx, const juce::String& value, const Environment&) { runClockRig (ctx, value); } });
    table.set ({ 13, "VESKDAW_SNAP_PUNCHPLAY", 600,
                 [] (const SnapshotContext& ctx, const juce::String&, const Environment&) { runPunchPlayRig (ctx); } });
    table.set ({ 14, "VESKDAW_SNAP_RECAUDIO", 1200,
                 [] (const SnapshotContext& ctx, const juce::String&, const Environment&) { runRecAudioRig (ctx); } });
    table.set ({ 5, "VESKDAW_A11Y_CENSUS", 900,
                 [] (const SnapshotContext& ctx, const juce::String&, const Environment&) { runA11yCensusMode (ctx); } });
    table.set ({ 6, "VESKDAW_SNAP_ERRORS", 700,
                 [] (const SnapshotContext& ctx, const juce::String&, const Environment&) { runErrorCardCapture (ctx); } });
    table.set ({ 7, "VESKDAW_SNAP_DROPVEIL", 700,
                 [] (const SnapshotContext& ctx, const juce::String&, const Environment&) { runDropVeilCapture (ctx); } });
    table.set ({ 8, "VESKDAW_SNAP_FOCUSRING", 700,
                 [] (const SnapshotContext& ctx, const juce::String&, const Environment&) { runFocusRingCapture (ctx); } });
    table.set ({ 9, "VESKDAW_SNAP_BAY", 700,
                 [] (const SnapshotContext& ctx, const juce::String&, const Environment&) { runConnectorBayCapture (ctx); } });
    table.set ({ 10, "VESKDAW_SNAP_JAMSTRIP", 700,
                 [] (const SnapshotContext& ctx, const juce::String&, const Environment&) { runJamStripRig (ctx); } });
    table.set ({ 11, "VESKDAW_SNAP_JAMLIVE", 700,
                 [] (const SnapshotContext& ctx, const juce::String&, const Environment&) { runJamLiveRig (ctx); } });
    table.set ({ 17, "VESKDAW_SNAP_CHRONICLE", 900,
                 [] (const SnapshotContext& ctx, const juce::String& value, const Environment&) { runChronicleRig (ctx, value); } });
    table.set ({ 18, "VESKDAW_SNAP_BLIND", 1400,
                 [] (const SnapshotContext& ctx, const juce::String&, const Environment&) { runBlindRig (ctx); } });
    table.set ({ 19, "VESKDAW_SNAP_GHOST", 1800,
                 [] (const SnapshotContext& ctx, const juce::String& value, const Environment& env) { runGhostStages (ctx, value, env); } });
    table.set ({ 20, "VESKDAW_SNAP_GHOSTRESIZE", 1500,
                 [] (const SnapshotContext& ctx, const juce::String&, const Environment&) { runGhostResize (ctx); } });
    // Added late but sorted in as row 4, so with this switch and VESKDAW_A11Y_CENSUS (row 5) both
    // set, the voice rig runs.
    table.set ({ 4, "VESKDAW_SNAP_VOICE", 900,
                 [] (const SnapshotContext& ctx, const juce::String&, const Environment&) { runVoiceRig (ctx); } });
    table.set ({ 21, "VESKDAW_PERF_PAINT", 2500,
                 [] (const SnapshotContext& ctx, const juce::String& value, const Environment& env) { runPaintTiming (ctx, value, env); } });
    table.set ({ 23, "VESKDAW_SNAP_PRODUCER", 1500,
                 [] (const SnapshotContext& ctx, const juce::String& value, const Environment&) { runProducerRun (ctx, value); } });
    // The empty variable marks this as the default row. Its number does not rank it against the
    // switches.
    table.set ({ 22, {}, 1800,
                 [] (const SnapshotContext& ctx, const juce::String&, const Environment& env)
                 { standardCaptureRun().run (ctx, env); } });
    return table;
}

// The host is passed as a function, not a pointer, so that steps running seconds later ask for the
// host that exists then.
SnapshotModeTable::Choice startSnapshotMode (std::function<SnapshotHost*()> host, const juce::File& folder)
{
    return standardSnapshotModes().schedule (makeSnapshotContext (std::move (host), folder), processEnvironment());
}

} // namespace veskdaw
