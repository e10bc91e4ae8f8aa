#pragma once
// The jam's phrase player: plays a queue of short audio phrases back to back
// on the audio device, beside the engine. The end of a phrase's file beyond
// its play length rings over what follows (its "tail"); a replacement can be
// punched into a queued or playing phrase with a 768-sample linear crossfade.
// Its output is scaled by `gain`, soft-clipped above 0.9 and summed with the
// engine's on the same device (an extra callback of the device manager).
//
// Threads. The message thread queues, punches, stops and retires; the audio
// thread pulls getNextAudioBlock. They share one spin lock: the message
// thread waits for it (briefly: under it only pointers and integers move),
// the audio thread tries it once per block and outputs silence when it is
// held. The audio thread never allocates, frees, reads files or waits:
// phrases are decoded whole on the message thread, the queue is a fixed ring
// of raw pointers, and every buffer is owned and freed by the message thread
// (retire() frees those the audio thread has played past). Progress is
// published through atomics, so the UI reads it without the lock.
//
// An `offline` player never touches the device: tests, probes and benchmarks
// pull blocks themselves.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace veskdaw
{

class JamPlayer : public juce::AudioSource
{
public:
    using Buffer = juce::AudioBuffer<float>;

    static constexpr int kFadeSamples = 768;
    // Phrases held at once (queued and not yet retired).
    static constexpr int kRing = 64;
    // Largest phrase file read, in bytes, and longest phrase, in seconds.
    static constexpr juce::int64 kMaxFileBytes = (juce::int64) 48 << 20;
    static constexpr double kMaxPhraseSeconds = 120.0;

    explicit JamPlayer (juce::AudioDeviceManager&);
    ~JamPlayer() override;

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

    // When set, phrase files are read only from inside this folder (their
    // real path, links resolved); the jam points it at its exchange folder.
    void setAllowedFolder (const juce::File& folder) { allowedFolder = folder; }

    // Reads the whole file and queues it: play length durS seconds (0: the
    // whole file). False (lastError() says why) when the file is outside the
    // allowed folder, too large, unreadable or empty, or the ring is full.
    bool enqueue (const juce::File& file, double durS);
    // Replaces the rest of phrase `phrase` from fraction of its length with
    // the file, played for durS seconds (0: all of it). Refused for a phrase
    // already played or out of range, or a punch point more than 0.1 s behind
    // the play position of the current phrase.
    bool punchIn (int phrase, double fraction, const juce::File& file, double durS);
    // The same from buffers already in memory (two channels), for probes.
    bool enqueueBuffer (std::unique_ptr<Buffer>, double sampleRate, double durS);
    bool punchInBuffer (int phrase, double fraction, std::unique_ptr<Buffer>, double sampleRate, double durS);

    // Detaches from the device and drops everything (phrase numbers start
    // again at 0). `finished` is left as it is.
    void stop();
    // Drops every phrase after the current one (and a punch aimed at one).
    void finishAfterCurrent();
    // Frees the buffers the audio thread has played past. Called by enqueue
    // and by the owner's tick. Returns how many buffers went.
    int retire();

    // Progress, read without the lock.
    struct Progress
    {
        int phrase = 0;       // the phrase playing now (phrase numbers since the start)
        int position = 0;     // samples played of it
        int length = 0;       // its play length in samples (0: none)
        int queued = 0;       // phrases queued since the start
    };
    Progress progress() const noexcept;
    // Seconds of queued audio not yet played (at the files' rate).
    double secondsLeft() const;
    // Bytes of sample memory held now.
    size_t heldBytes() const;
    bool isAttached() const noexcept { return attached; }
    // The rate the player renders at (the device's, or the files' when offline).
    double outputRate() const noexcept { return deviceRate; }
    int numQueued() const noexcept { return (int) queuedCount.load(); }
    juce::String lastError() const { return error; }

    bool offline = false;
    std::atomic<float> gain { 1.0f };
    std::atomic<bool> finished { false };

    // The soft clip of the output: above 0.9 in magnitude it bends towards 1.
    static float softClip (float x) noexcept;

private:
    struct Slot
    {
        const Buffer* buffer = nullptr;
        int length = 0;
    };

    std::unique_ptr<Buffer> readFile (const juce::File&, double& rate);
    static int playLength (const Buffer&, double rate, double durS);
    bool queue (std::unique_ptr<Buffer>, double rate, double durS);
    bool punch (int phrase, double fraction, std::unique_ptr<Buffer>, double rate, double durS);
    void attach (double rate);
    Slot& slotFor (int phrase) noexcept { return ring[(size_t) (phrase % kRing)]; }
    const Slot& slotFor (int phrase) const noexcept { return ring[(size_t) (phrase % kRing)]; }
    // Audio thread, lock held.
    void render (juce::AudioBuffer<float>& out, int start, int n);
    void play (juce::AudioBuffer<float>& out, int at, const Buffer& src, int from, int n);
    void mixTail (juce::AudioBuffer<float>& out, int at, int n);

    // The device callback: pulls the resampler into the device's outputs.
    struct DeviceTap : juce::AudioIODeviceCallback
    {
        explicit DeviceTap (JamPlayer& p) : owner (p) {}
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override;
        void audioDeviceAboutToStart (juce::AudioIODevice*) override;
        void audioDeviceStopped() override {}
        JamPlayer& owner;
    };

    juce::AudioDeviceManager& deviceManager;
    juce::AudioFormatManager formatManager;
    DeviceTap tap { *this };
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    juce::File allowedFolder;
    juce::String error;

    juce::SpinLock lock;
    // Guarded by lock (the message thread may read them without it).
    std::array<Slot, (size_t) kRing> ring {};
    int base = 0;           // the oldest phrase still held
    int count = 0;          // phrases queued
    int current = 0;
    int position = 0;
    const Buffer* punchBuffer = nullptr;
    int punchPhrase = -1, punchAt = 0, punchPos = -1, punchLength = 0, fadeLeft = 0;
    const Buffer* tailBuffer = nullptr;
    int tailPos = 0;
    double fileRate = 44100.0;
    double deviceRate = 44100.0;
    bool attached = false;

    // Message thread only: the owners of every buffer the ring, the punch or
    // the tail may point at.
    std::array<std::unique_ptr<Buffer>, (size_t) kRing> ownedPhrases;
    std::vector<std::unique_ptr<Buffer>> ownedPunches;

    // Published by the audio thread at the end of each block.
    std::atomic<int> shownPhrase { 0 }, shownPosition { 0 }, shownLength { 0 };
    std::atomic<int> queuedCount { 0 };
    // Whether the device's rate differs from the files' (set on the message thread).
    std::atomic<bool> resample { false };
};

} // namespace veskdaw
