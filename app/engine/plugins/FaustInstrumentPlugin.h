#pragma once
// The engine instrument behind every track whose source is a Faust voice: one
// DSP chosen by name ("dsp" in the plugin state), played monophonically from
// the track's MIDI (last note wins). The notes drive the voice's "freq" (Hz),
// "gain" (velocity / 127) and "gate"; every other control is an automatable
// parameter named by its label.
//
// A note that arrives while the gate is open first closes the gate for 8
// samples so the voice sees a new rising edge. With the transport stopped, a
// voice that has been silent for a tenth of a second with its gate closed
// sleeps (its DSP is not run) until a note, any MIDI, a changed control or
// the transport starting wakes it. Events act at their own sample;
// a note whose note-off falls on the sample of its note-on still opens the gate
// for one sample.

#include "FaustHost.h"

namespace veskdaw
{

class FaustInstrumentPlugin : public FaustHostPlugin
{
public:
    static inline const char* xmlTypeName = "faustInstrument";

    explicit FaustInstrumentPlugin(engine::PluginCreationInfo);
    ~FaustInstrumentPlugin() override;

    juce::String getSelectableDescription() override { return "FaustInstrument"; }
    juce::String getName() const override { return "FaustInstrument"; }
    juce::String getPluginType() override { return xmlTypeName; }

    void initialise(const engine::PluginInitialisationInfo&) override;
    void applyToBuffer(const engine::PluginRenderContext&) override;
    bool producesAudioWhenNoAudioInput() override { return true; }
    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }

    /** Samples of the closed-gate gap before a retriggered note. */
    static constexpr int retriggerGap = 8;
    /** Silence, in seconds with the gate closed, after which the voice sleeps. */
    static constexpr double sleepSeconds = 0.1;

    /** The labels the notes drive; never exposed as parameters. */
    static const std::set<std::string>& reservedLabels();

    /** Audio thread: the note holding the gate open, or -1. */
    int getHeldNote() const noexcept { return heldNote; }

private:
    juce::AudioBuffer<float> scratch;   // DSP outputs
    juce::AudioBuffer<float> silence;   // inputs for a DSP that declares some
    int heldNote = -1;
    bool wasPlaying = false;
    int samplesSinceGateOpened = 0;     // samples rendered since the gate last rose
    bool closeGateAfterOneSample = false;
    float blockPeak = 0.0f;             // the block's output peak so far

    void sizeScratch(int blockSize);
    void computeSeg(FaustDspUnit&, const engine::PluginRenderContext&, int start, int count) noexcept;
    void closeGate(FaustDspUnit&) noexcept;
    void traceBinding(const FaustDspUnit&) override;
};

} // namespace veskdaw
