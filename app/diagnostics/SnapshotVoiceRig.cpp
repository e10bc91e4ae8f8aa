/*
 * Feeds a recording into the voice take in small pieces and decides when the rig is finished.
 * runVoiceRig's timer calls the host's pump, step chooses an action from the feed's position and
 * the counters, and pump writes the bytes.
 */
#include "diagnostics/SnapshotVoiceRig.h"

#include "diagnostics/CaptureView.h"

#include <memory>

namespace veskdaw
{

int VoiceFeed::pump (const juce::File& feed, const juce::File& take, bool voiceOn, int voiceState, int finals, int folds,
                     int promptLen)
{
    const auto size = feed.getSize();
    const auto action = step (size, voiceOn, voiceState, finals, folds, promptLen);
    if (action == Action::done)
        return 2;
    if (action == Action::changedPhase)
        return 1;
    // The stream appends to an existing take. If it cannot be opened the offset stays put, so the
    // same bytes are tried again at the next step.
    juce::FileOutputStream out (take, 16384);
    if (! out.openedOk())
        return 1;
    if (action == Action::silence)
    {
        // Silence has the size of a full copy step, so the take grows at the same pace between
        // passes.
        out.writeRepeatedByte (0, 1600);
        return 1;
    }
    juce::FileInputStream in (feed);
    char buf[1600];
    int got = 0;
    if (in.openedOk() && in.setPosition (offset))
        got = in.read (buf, (int) sizeof (buf));
    if (got > 0)
    {
        out.write (buf, (size_t) got);
        offset += got;
    }
    else
    {
        offset = size;   // the feed shrank: this pass is over
    }
    return 0;
}

// A pass ends only when the feed is used up and voiceState is 1. Pass 0 then needs one final, pass
// 1 two folds, and pass 2 more than two finals. Until then the answer is silence.
VoiceFeed::Action VoiceFeed::step (juce::int64 feedSize, bool voiceOn, int voiceState, int finals, int folds, int promptLen)
{
    const bool passOver = offset >= feedSize;
    if (passOver && voiceOn && voiceState == 1)
    {
        if ((phase == 0 && finals > 0) || (phase == 1 && folds >= 2))
        {
            ++phase;
            offset = 0;
            promptLength = promptLen;
            return Action::changedPhase;
        }
        if (phase == 2 && finals > 2)
            return Action::done;
    }
    // Stays set once true. If the prompt had 20 characters when the pass began, it needs 25 while
    // bytes are still left.
    if (! passOver && phase == 1 && promptLen > promptLength + 4)
        realtime = true;
    return passOver ? Action::silence : Action::copy;
}

void runVoiceRig (const SnapshotContext& ctx, int stepLimit)
{
    if (auto* host = ctx.currentHost())
        host->rigVoiceClick();
    auto counter = std::make_shared<int> (0);
    auto finish = [ctx] {
        auto* host = ctx.currentHost();
        if (host != nullptr)
        {
            captureView (ctx, "arrange", "voice.png");
            ctx.say ("[voice] " + host->rigVoiceDump());
        }
        SnapshotContext::after (200, [ctx] { ctx.requestQuit(); });
    };
    SnapshotContext::after (350, [ctx, counter, finish, stepLimit] {
        SnapshotContext::every (50, [ctx, counter, finish, stepLimit] {
            auto* host = ctx.currentHost();
            // The pump runs before the limit is tested, so a limit of 1400 allows 1,401 pumps,
            // about 70 seconds. Returning false stops the timer, so finish runs once.
            if (host == nullptr || host->rigVoicePump (*counter) == 2 || (*counter)++ >= stepLimit)
            {
                finish();
                return false;
            }
            return true;
        });
    });
}

} // namespace veskdaw
