#pragma once
// Plays one audio file once, beside the engine's output on the same audio
// device: a preview of a preset or a voice, a take's render, a blind take.
// Not part of the song or the Edit, not looped, not moved by the transport.
//
// The file is read whole (up to kMaxSeconds) and resampled to the device's
// rate on the message thread; the audio callback only copies samples out of
// the clip it was handed through an atomic pointer, so it never locks,
// allocates or touches a file. A clip the callback may still be reading is
// freed on the message thread only after a later callback has ended.
//
// Made without a device manager (tests, a window with no sound), the clip is
// pulled block by block with pull().

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <vector>

namespace veskdaw
{

class PreviewPlayer : private juce::AudioIODeviceCallback
{
public:
    static constexpr double kMaxSeconds = 60.0;

    // Adds itself as a callback of the device manager (when given); the rate
    // is used while no device runs.
    explicit PreviewPlayer (juce::AudioDeviceManager* deviceManager, double fallbackRate = 44100.0);
    ~PreviewPlayer() override;

    // Replaces whatever sounds with the file, from its start. False (and
    // silence) when no reader opens the file.
    bool play (const juce::File&);
    void stop();
    bool isPlaying() const noexcept;

    // The next block of the playing clip mixed into out (tests and hosts
    // without a device); the callback does the same on the device's thread.
    void pull (juce::AudioBuffer<float>& out);

    double clipRate() const noexcept { return rate; }

private:
    struct Clip
    {
        juce::AudioBuffer<float> samples;
        std::atomic<int> position { 0 };
        std::atomic<bool> finished { false };
    };

    void render (float* const* out, int channels, int frames) noexcept;
    void collectRetired();

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* out, int channels, int frames,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    juce::AudioDeviceManager* devices = nullptr;
    double rate = 44100.0;
    juce::AudioFormatManager formats;
    std::atomic<Clip*> current { nullptr };
    std::atomic<juce::uint64> callbacksDone { 0 };
    std::unique_ptr<Clip> owned;                               // the clip in `current`
    std::vector<std::pair<std::unique_ptr<Clip>, juce::uint64>> retired; // freed once a later callback ended
};

} // namespace veskdaw
