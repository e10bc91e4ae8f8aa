#pragma once
// A sound card of the program's own for the snapshot mode's recording rig:
// one device with two inputs and two outputs at 44.1 kHz, whose own thread
// runs the callbacks in real time (blocks of 512 samples) and whose inputs
// carry a steady tone (440 Hz at a quarter of full scale on both). The
// machine's sound card is never opened.

#include <engine/model/AudioDevices.h>

namespace veskdaw
{

class RigAudioDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "Rig";
    static constexpr const char* deviceName = "Rig Device";
    static constexpr double rate = 44100.0;
    static constexpr int block = 512;
    static constexpr double toneHz = 440.0;
    static constexpr float toneLevel = 0.25f;

    RigAudioDeviceType() : juce::AudioIODeviceType (typeName) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { deviceName }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& out, const juce::String& in) override;
};

// Opens the rig device on the manager (its type added once). Empty on
// success, else the reason.
juce::String openRigAudioDevice (juce::AudioDeviceManager&);

} // namespace veskdaw
