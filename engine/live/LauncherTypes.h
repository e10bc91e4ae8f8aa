#pragma once
// Small types of the clip launcher that clips carry: follow actions and the
// launch handle through which the message thread starts and stops a slot's clip.

#include "engine/playback/RealtimeExchange.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>
#include <vector>

namespace engine
{
class DeviceManager;
//==============================================================================
/** What a launched clip does after its follow-action duration (one pass of its
    loop by default):
      trackNext        start the next slot of the track that holds a clip
                       (after the last slot, the first), or play again when
                       the clip is the only one
      trackAny         start a slot of the track chosen at random among the
                       other slots that hold a clip (play again when none)
      globalStop       stop
      globalPlayAgain  start the same clip again from its beginning
    none means no action and the clip loops. */
enum class FollowAction
{
    none = 0,
    trackNext,
    trackAny,
    globalStop,
    globalPlayAgain
};

/** How long a clip plays before its follow action is taken. */
enum class FollowActionDurationType
{
    loops = 0,   // a number of passes of the clip's loop
    beats        // a number of beats
};

/** A clip's weighted follow actions: when its duration has elapsed one action
    is chosen at run time with probability weight / sum of weights. With no
    action, or a sum of weights of 0, the clip keeps looping. */
struct FollowActions
{
    struct Action
    {
        FollowAction type = FollowAction::none;
        float weight = 1.0f;
    };

    std::vector<Action> actions;
    FollowActionDurationType durationType = FollowActionDurationType::loops;
    double duration = 1.0;   // loops or beats

    void clear() { actions.clear(); }
    void addAction (FollowAction a, float weight) { actions.push_back ({ a, juce::jmax (0.0f, weight) }); }
    float totalWeight() const noexcept
    {
        float t = 0.0f;
        for (auto& a : actions)
            t += a.type != FollowAction::none ? a.weight : 0.0f;
        return t;
    }
};

//==============================================================================
/** The launch handle of a clip in a clip slot. Message-thread calls queue a
    start or stop; the audio thread carries it out at the next launch point (the
    edit's launch quantisation) or at a given beat, and publishes the status. */
class LaunchHandle
{
public:
    enum class PlayState { stopped, playing };
    enum class QueueState { playQueued, stopQueued };

    /** `device`: woken by each request, so a resting playback carries it out. */
    explicit LaunchHandle (DeviceManager* device = nullptr) noexcept : wakes (device) {}

    /** A range of edit beats (engine beats). */
    struct BeatRange
    {
        double start = 0.0, end = 0.0;
        double getLength() const noexcept { return end - start; }
    };

    /** Starts the clip at the next launch point, or at the given edit beat (a
        beat already past starts at the next launch point). */
    void play (std::optional<double> beat = std::nullopt) noexcept;
    /** Stops the clip at the next launch point (or the given beat). Cancels a
        queued start. */
    void stop (std::optional<double> beat = std::nullopt) noexcept;

    PlayState getPlayingStatus() const noexcept { return playingNow.load() ? PlayState::playing : PlayState::stopped; }
    std::optional<QueueState> getQueuedStatus() const noexcept;
    /** While playing: from the edit beat at which the clip last started to that
        beat plus the beats it has played since (so fmod(length, loop beats) is
        the position in the loop). Empty while stopped. */
    std::optional<BeatRange> getPlayedRange() const noexcept;
    /** Completed passes since the clip last started. */
    int getNumPassesPlayed() const noexcept { return passes.load(); }

    // Engine internals (audio thread) -------------------------------------------------
    enum RequestKind { noRequest = 0, playRequest = 1, stopRequest = 2 };
    struct Request
    {
        juce::uint64 stamp = 0;     // global order of requests; 0: none
        int kind = noRequest;
        double beat = -1.0;         // < 0: the next launch point
    };
    Request readRequest() const noexcept;
    void setStatusFromAudioThread (bool isPlaying, int queued, double startBeat, double endBeat, int numPasses) noexcept;
    juce::uint64 consumedStamp = 0;   // the audio thread's own

private:
    // request: written by any thread, read whole by the audio thread (a kind
    // is never paired with another request's beat)
    SeqValue<Request> request;
    DeviceManager* wakes = nullptr;

    std::atomic<bool> playingNow { false };
    std::atomic<int> queuedNow { 0 };   // 0 none, 1 play queued, 2 stop queued
    SeqValue<BeatRange> range;
    std::atomic<int> passes { 0 };
    void post (int kind, std::optional<double> beat) noexcept;
};

} // namespace engine
