#include "diagnostics/SnapshotVoiceRig.h"

#include "diagnostics/CaptureView.h"

#include <memory>

namespace veskdaw
{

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
