#pragma once
// The voice dictation rig: voice mode is switched on, then a prepared
// recording is played into the voice take at a recorder's pace, pass after
// pass, while dictation turns it into words in the prompt box; it ends when
// enough final answers came (or after 1,401 pump steps) with a capture and
// one "[voice] " report line.

#include "diagnostics/SnapshotContext.h"

namespace veskdaw
{

// Clicks the voice button now, pumps every 50 ms from 400 ms on.
void runVoiceRig (const SnapshotContext& ctx, int stepLimit = 1400);

// The pure decision of one pump step of the feed (see VoiceFeed).
struct VoiceFeed
{
    juce::int64 offset = 0;   // feed bytes already copied
    int phase = 0;            // the pass over the feed: 0, 1, 2
    int promptLength = 0;     // the prompt's length when the pass began
    bool realtime = false;    // the prompt grew during the second pass

    enum class Action { done, silence, copy, changedPhase };
    // With the feed's size, the voice state and the counters: what to do.
    Action step (juce::int64 feedSize, bool voiceOn, int voiceState, int finals, int folds, int promptLen);
    // One pump step: the step's action carried out on the voice take (1600
    // bytes of silence, or the feed's next 1600 bytes appended). 2 when the
    // rig is done, 0 after copying feed bytes, 1 otherwise.
    int pump (const juce::File& feed, const juce::File& take, bool voiceOn, int voiceState, int finals, int folds,
              int promptLen);
};

} // namespace veskdaw
