/*
 * Checks a producer run from request to result with a state machine fed by polling.
 * ProducerRunCheck::next takes a snapshot of the host's state and the time, and returns at most
 * one action and a log line without touching the host. producerRunStep carries out the action and
 * schedules itself again until the check is finished, then takes a picture and asks to quit. One
 * path waits for a take and keeps it; the other stops the run while it streams and expects an
 * unchanged song file.
 */
#include "diagnostics/ProducerRunMode.h"

#include "diagnostics/CaptureView.h"

#include <memory>

namespace veskdaw
{

ProducerRunCheck::ProducerRunCheck (bool cancelRun, juce::String prompt, juce::uint32 phaseLimitMs)
    : cancel (cancelRun), ask (std::move (prompt)), limit (phaseLimitMs)
{
}

// Restarts the clock, so the limit applies to each phase on its own and not to the whole run.
void ProducerRunCheck::enter (Phase p, juce::uint32 nowMs)
{
    phase = p;
    phaseStart = nowMs;
}

ProducerRunCheck::Step ProducerRunCheck::fail (const juce::String& why)
{
    phase = Phase::done;
    failure = true;
    return { Action::none, "[producer-run] FAIL " + why };
}

ProducerRunCheck::Step ProducerRunCheck::next (const ProducerRunState& s, juce::uint32 now)
{
    // Unsigned subtraction stays right when the millisecond counter wraps: from 4294967290 to 4
    // gives 10.
    const juce::uint32 elapsed = now - phaseStart;
    const auto seconds = juce::String ((int) (limit / 1000));
    switch (phase)
    {
        case Phase::start:
            // The baseline, read before anything is asked: KEEP must change this text, and a
            // stopped run must leave it equal.
            songBefore = s.songFileText;
            enter (cancel ? Phase::waitStream : Phase::waitTake, now);
            return { Action::ask, "[producer-run] asked: " + ask };

        case Phase::waitTake:
            if (s.takePending)
            {
                if (s.liveCards == 0)
                    return fail ("the take came without a card on the action rails");
                enter (Phase::waitKeep, now);
                return { Action::keep, "[producer-run] take: " + juce::String (s.takeTracks) + " tracks (the song has "
                                           + juce::String (s.songTracks) + "), " + juce::String (s.liveCards)
                                           + " live cards; keeping it" };
            }
            // An idle producer is tolerated for the first 1.5 seconds, as the run may not be busy
            // yet; at 1501 ms it counts as ended.
            if (! s.busy && elapsed > 1500)
                return fail ("the run ended without a take");
            if (elapsed > limit)
                return fail ("no take within " + seconds + " s");
            return {};

        case Phase::waitKeep:
            // Both flags must clear first, so the song file is compared only once the decision has
            // settled.
            if (! s.takePending && ! s.decisionInFlight)
            {
                if (s.songFileText == songBefore)
                    return fail ("the song file did not change on KEEP");
                if (s.keptCards == 0)
                    return fail ("no card was marked kept");
                phase = Phase::done;
                return { Action::none, "[producer-run] ok: kept, the song file holds the take (" + juce::String (s.songTracks)
                                           + " tracks, " + juce::String (s.keptCards) + " kept cards)" };
            }
            if (elapsed > limit)
                return fail ("the producer never answered the KEEP within " + seconds + " s");
            return {};

        case Phase::waitStream:
            // Tested before ghostShown, so a landed take fails the check even while a ghost is on
            // show.
            if (s.takePending)
                return fail ("the take landed before the stop");
            if (s.ghostShown)
            {
                enter (Phase::waitEnd, now);
                return { Action::stop, "[producer-run] streaming; stop sent" };
            }
            if (! s.busy && elapsed > 1500)
                return fail ("the run ended before it streamed");
            if (elapsed > limit)
                return fail ("nothing streamed within " + seconds + " s");
            return {};

        case Phase::waitEnd:
            if (! s.busy)
            {
                if (s.takePending)
                    return fail ("a stopped run left a take");
                if (s.songFileText != songBefore)
                    return fail ("a stopped run changed the song file");
                if (s.liveCards != 0)
                    return fail ("cards of a stopped run still pulse");
                phase = Phase::done;
                return { Action::none, "[producer-run] ok: stopped, the song is unchanged" };
            }
            if (elapsed > limit)
                return fail ("the stopped run never ended within " + seconds + " s");
            return {};

        case Phase::done: break;
    }
    return {};
}

namespace
{
// The timer's lambda holds a share of the check, which keeps its state alive between steps. The
// host is fetched anew each time because it can go away meanwhile.
void producerRunStep (SnapshotContext ctx, std::shared_ptr<ProducerRunCheck> check)
{
    auto* host = ctx.currentHost();
    if (host == nullptr)
        return;
    const auto step = check->next (host->snapProducerState(), juce::Time::getMillisecondCounter());
    if (step.line.isNotEmpty())
        ctx.say (step.line);
    switch (step.action)
    {
        case ProducerRunCheck::Action::ask: host->snapAsk (check->prompt()); break;
        case ProducerRunCheck::Action::stop: host->snapStop(); break;
        case ProducerRunCheck::Action::keep:
            // Captured before KEEP is sent, while the take is still pending.
            captureView (ctx, "agent", "producer_take.png");
            host->snapKeep();
            break;
        case ProducerRunCheck::Action::none: break;
    }
    if (check->finished())
    {
        captureView (ctx, "arrange", "producer_run.png");
        SnapshotContext::after (200, [ctx] { ctx.requestQuit(); });
        return;
    }
    SnapshotContext::after (250, [ctx, check] { producerRunStep (ctx, check); });
}
} // namespace

void runProducerRun (const SnapshotContext& ctx, const juce::String& value)
{
    // Case and outer spaces are ignored; a value other than cancel, empty included, selects the
    // keep path.
    const bool cancel = value.trim().equalsIgnoreCase ("cancel");
    producerRunStep (ctx, std::make_shared<ProducerRunCheck> (cancel, "add a melody"));
}

} // namespace veskdaw
