#pragma once
// The producer run under the snapshot runner: the window asks the producer
// (the stand-in, started beside the program by the test step), waits for the
// take, keeps it and checks that the song file holds it; or, in its "cancel"
// form, stops the run while the take streams in and checks that the song is
// unchanged. Every step prints a "[producer-run]" line; a failed check prints
// a FAIL line, and the run ends with the quit request either way.

#include "diagnostics/SnapshotContext.h"

namespace veskdaw
{

class ProducerRunCheck
{
public:
    enum class Action { none, ask, stop, keep };
    struct Step
    {
        Action action = Action::none;
        juce::String line; // empty: nothing to print
    };

    ProducerRunCheck (bool cancelRun, juce::String prompt, juce::uint32 phaseLimitMs = 90000);

    // One look at the window at a time in ms; what to do and print.
    Step next (const ProducerRunState& state, juce::uint32 nowMs);
    bool finished() const noexcept { return phase == Phase::done; }
    bool failed() const noexcept { return failure; }
    const juce::String& prompt() const noexcept { return ask; }

private:
    enum class Phase { start, waitTake, waitKeep, waitStream, waitEnd, done };
    Step fail (const juce::String& why);
    void enter (Phase p, juce::uint32 nowMs);

    bool cancel;
    juce::String ask;
    juce::uint32 limit;
    Phase phase = Phase::start;
    juce::uint32 phaseStart = 0;
    juce::String songBefore;
    bool failure = false;
};

// The mode: "cancel" runs the stopped form, any other value the kept form.
void runProducerRun (const SnapshotContext& ctx, const juce::String& value);

} // namespace veskdaw
