#pragma once
// Where an input device delivers what it receives. The devices (MidiDevices.h,
// Recording.h) know only this interface; a track's LiveInputTap (Recording.h)
// implements it, so the devices never depend on recording.

namespace juce
{
class MidiMessage;
}

namespace engine
{
class InputDevice;

class LiveInputSink
{
public:
    virtual ~LiveInputSink() = default;

    /** A message from a MIDI device (the device's thread). */
    virtual void pushMidi (const juce::MidiMessage&, const InputDevice& from) noexcept = 0;
    /** A block from an audio input device (the device callback's thread). */
    virtual void pushAudio (const float* const* channels, int numChannels, int numSamples,
                            const InputDevice& from) noexcept = 0;
};

} // namespace engine
