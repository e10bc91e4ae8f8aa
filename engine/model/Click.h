#pragma once
// The click (metronome) and the count-in.
//
// Settings live in EditClick (atomics: set on the message thread, read by the
// audio thread). The click sounds on every beat of the tempo map (beats of
// the time signature's denominator) while the transport plays, when it is on,
// and, when "only while recording" is set, only while recording. With bar
// emphasis a bar's first beat sounds higher and louder. It is mixed into the
// device output after the master chain and left out of offline renders.
//
// Count-in modes (the number stored with a song's settings):
//   0 none, 1 one bar, 2 two bars, 3 two beats, 4 one beat.
// A count-in plays that many beats of click before a recording starts, at the
// tempo and meter just before the recording's start; the transport holds
// still until the count-in has played.

#include "Tempo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace engine
{
class EditClick
{
public:
    enum CountInMode { countInNone = 0, countInOneBar = 1, countInTwoBars = 2, countInTwoBeats = 3, countInOneBeat = 4 };

    void setEnabled (bool b) noexcept { enabled.store (b); }
    bool isEnabled() const noexcept { return enabled.load(); }
    void setOnlyWhileRecording (bool b) noexcept { recordingOnly.store (b); }
    bool isOnlyWhileRecording() const noexcept { return recordingOnly.load(); }
    void setEmphasiseBars (bool b) noexcept { emphasiseBars.store (b); }
    bool isEmphasisingBars() const noexcept { return emphasiseBars.load(); }
    /** Level as a linear gain, limited to 0.2..1 (not a number: 0.6). */
    void setGain (float g) noexcept;
    float getGain() const noexcept { return gain.load(); }

    /** One of CountInMode; other numbers are limited to 0..4. */
    void setCountInMode (int mode) noexcept;
    int getCountInMode() const noexcept { return countInMode.load(); }
    /** Beats a count-in of `mode` lasts with `numerator` beats to the bar. */
    static int countInBeats (int mode, int numerator) noexcept;
    /** Beats of the current mode for a recording that starts at `time`. */
    int getNumCountInBeats (const TempoSequence&, double time = 0.0) const noexcept;
    /** Where the count-in for a recording starting at `time` begins (seconds,
        before 0 for a recording near the start) and how long it lasts. */
    double getCountInStartTime (const TempoSequence&, double time) const noexcept;
    double getCountInLength (const TempoSequence& t, double time) const noexcept { return time - getCountInStartTime (t, time); }

    /** Set by the recording layer while it records. */
    void setRecording (bool b) noexcept { recording.store (b); }
    bool isRecording() const noexcept { return recording.load(); }

    /** Whether the click sounds now (audio thread). */
    bool shouldSound (bool transportPlaying, bool rendering) const noexcept
    {
        return enabled.load (std::memory_order_relaxed) && transportPlaying && ! rendering
            && (! recordingOnly.load (std::memory_order_relaxed) || recording.load (std::memory_order_relaxed));
    }

    //== count-in hand-over (message thread requests, audio thread plays) ========
    /** Asks the audio thread to play a count-in before the transport moves on
        from `time` (the recording's start). Whether it sounds does not depend
        on the click being on. No effect for mode 0. */
    void requestCountIn (const TempoSequence&, double sampleRate, double time) noexcept;
    bool isCountingIn() const noexcept { return countInRemaining.load() > 0 || countInRequested.load() > 0; }
    /** Drops a count-in that has not finished (the transport stops). */
    void cancelCountIn() noexcept { countInRequested.store (0); countInCancelled.store (true); }

    /** Audio thread: plays the pending count-in into the outputs (added) and
        returns how many of the samples it used (0 when there is none). */
    int processCountIn (const TempoSequence&, double sampleRate, float* const* outputs, int numChannels,
                        int numSamples) noexcept;

private:
    std::atomic<bool> enabled { false }, recordingOnly { false }, emphasiseBars { true }, recording { false };
    std::atomic<float> gain { 0.6f };
    std::atomic<int> countInMode { 0 };

    std::atomic<juce::int64> countInRequested { 0 };   // samples, handed to the audio thread
    std::atomic<juce::int64> countInStartSample { 0 };
    std::atomic<juce::int64> countInRemaining { 0 };    // audio thread writes
    std::atomic<bool> countInCancelled { false };
    juce::int64 countInPos = 0;                         // audio thread
};

/** The click sound, rendered straight from a tempo map. */
struct ClickSound
{
    static constexpr double lengthSeconds = 0.03;
    static constexpr double beatHz = 880.0, barHz = 1760.0;
    static constexpr float beatLevel = 0.6f, barLevel = 1.0f;

    /** Adds the clicks that sound in [startSample, startSample + num) (edit
        samples at `sampleRate`, negative allowed) into left and right. No
        allocation; fine on the audio thread. */
    static void render (const TempoSequence&, double sampleRate, juce::int64 startSample, int num,
                        float gain, bool emphasiseBars, float* left, float* right) noexcept;

    /** The first sample of a beat's click. */
    static juce::int64 beatSample (const TempoSequence&, double beat, double sampleRate) noexcept;
    /** True when a beat is the first of its bar. */
    static bool isBarStart (const TempoSequence&, double beat) noexcept;
};

} // namespace engine
