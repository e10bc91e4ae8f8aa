#pragma once
// The recorders behind voice mode. The system one looks for parec
// (PulseAudio / PipeWire) and then arecord (ALSA) on the search path when it
// starts, and runs the one it finds with an argv (never a shell) that writes
// raw 16 kHz mono s16le into the take file. The fake one only creates the
// take file: the diagnostic rig feeds it.

#include "conversation/VoiceDetector.h"
#include "song/Subprocess.h"

namespace veskdaw
{

class SystemVoiceRecorder : public VoiceRecorder
{
public:
    // searchPath: folders separated by ':' (empty: the PATH of this process).
    explicit SystemVoiceRecorder (juce::String searchPath = {});

    bool start (const juce::File& take) override;
    void stop() override;
    juce::String label() const override { return recorderLabel; }
    juce::String failureText() const override { return failure; }

    // The first executable file with this name in the search path.
    juce::File findProgram (const juce::String& name) const;
    // The argv that records into take with the program found (parec or
    // arecord); empty when neither exists.
    juce::StringArray commandFor (const juce::File& take, const juce::String& source = {}) const;
    // The PulseAudio source to record from: pactl's default source unless it
    // is a monitor, else the first source that is not a monitor; empty for
    // parec's own default. Asks pactl (up to 500 ms per call).
    juce::String pickSource() const;
    // The same choice from pactl's two answers (testable).
    static juce::String chooseSource (const juce::String& defaultSource, const juce::String& shortList);

    static constexpr const char* noRecorderText =
        "[voice] could not start the mic: neither parec (pulseaudio-utils) nor arecord (alsa-utils) is installed";

private:
    juce::String path;
    juce::String recorderLabel;
    juce::String failure;
    Subprocess proc;
};

class FakeVoiceRecorder : public VoiceRecorder
{
public:
    bool start (const juce::File& take) override
    {
        return take.existsAsFile() || take.create().wasOk();
    }
    void stop() override {}
    juce::String label() const override { return "fake"; }
    bool watched() const override { return false; }
};

} // namespace veskdaw
