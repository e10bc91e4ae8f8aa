#pragma once
// Where an input device delivers what it receives: lock-free queues that the
// device's thread fills and a track's render drains on the audio thread (the
// track's LiveInputTap, Recording.h, is one). The devices (MidiDevices.h, the
// audio inputs in Recording.h) know only this class, so input devices never
// depend on recording.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace engine
{

/** Whether a routed input is heard through its track: on (always), automatic
    (while its track is armed for recording) or off. */
enum class MonitorMode { off, automatic, on };

class LiveInputSink
{
public:
    // Device threads --------------------------------------------------------------
    /** A MIDI message of up to 3 bytes (longer ones are dropped), with its
        device's monitor mode; any number of device threads. Dropped when the
        queue is full. */
    void pushMidi (const juce::MidiMessage&, MonitorMode) noexcept;
    /** A block of audio input (one device thread at a time). Dropped until
        enableAudio has run, and when the queue is full. */
    void pushAudio (const float* const* channels, int numChannels, int numSamples) noexcept;

    // Message thread --------------------------------------------------------------
    /** Makes the audio queue, once; call before any audio input is routed here. */
    void enableAudio();
    bool acceptsAudio() const noexcept { return audioReady.load (std::memory_order_acquire); }

protected:
    LiveInputSink() = default;
    ~LiveInputSink() = default;

    // Audio thread (the one reader) ------------------------------------------------
    struct MidiItem
    {
        juce::uint8 bytes[3];
        juce::uint8 size;
        MonitorMode mode;
    };
    /** Calls fn (const MidiItem&) for every queued message, oldest first. */
    template <typename Fn>
    void drainMidi (Fn&& fn) noexcept
    {
        int r = midiRead.load (std::memory_order_relaxed);
        const int w = midiWrite.load (std::memory_order_acquire);
        for (; r != w; r = (r + 1) % midiCapacity)
            fn (midiRing[(size_t) r]);
        midiRead.store (r, std::memory_order_release);
    }
    /** Moves up to one block (numSamples, at most dest's size) of queued audio
        into dest's first two channels; a backlog beyond four blocks is dropped
        first. Returns the samples moved (0 before enableAudio). */
    int readAudio (juce::AudioBuffer<float>& dest, int numSamples) noexcept;
    bool hasMidiWaiting() const noexcept { return midiRead.load (std::memory_order_relaxed) != midiWrite.load (std::memory_order_acquire); }
    bool hasAudioWaiting() const noexcept { return audioReady.load (std::memory_order_acquire) && audioFifo.getNumReady() > 0; }

private:
    static constexpr int midiCapacity = 2048;
    std::array<MidiItem, midiCapacity> midiRing {};
    std::atomic<int> midiWrite { 0 }, midiRead { 0 };
    std::atomic_flag midiWriting = ATOMIC_FLAG_INIT;

    juce::AbstractFifo audioFifo { 1 };
    juce::AudioBuffer<float> audioRing;
    std::atomic<bool> audioReady { false };   // set once the ring exists
};

} // namespace engine
