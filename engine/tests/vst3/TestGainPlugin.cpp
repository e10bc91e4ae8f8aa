// A tiny VST3 effect for the engine's hosting tests: stereo gain with one
// parameter ("Output Gain", 0..2) and a state that keeps the gain and a
// counter of processed blocks' note-ons (so MIDI delivery can be checked).

#include <juce_audio_processors/juce_audio_processors.h>

// The host can read two things from this processor's audio: the gain, as scaled samples, and MIDI
// delivery, as a value above 100 in a block's first sample. processBlock() and the two state
// methods share the parameter pointers, while noteOns is changed by processBlock() alone and
// counts over the processor's whole life.
class TestGainProcessor : public juce::AudioProcessor
{
public:
    TestGainProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // addParameter() hands the parameter to the base class, which deletes it; the member is a
        // plain pointer kept for direct reads. The default of 1.0 leaves the signal unchanged.
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Output Gain",
                                                            juce::NormalisableRange<float> (0.0f, 2.0f), 1.0f));
        addParameter (tone = new juce::AudioParameterFloat (juce::ParameterID { "tone", 1 }, "Tone Colour",
                                                            juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f));
    }

    const juce::String getName() const override { return "VeskTestGain"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    bool isBusesLayoutSupported (const BusesLayout& l) const override
    {
        return l.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
            && l.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        for (const auto m : midi)
            if (m.getMessage().isNoteOn())
                ++noteOns;
        // the first sample of a block after a note-on carries the note count (a probe)
        buffer.applyGain (gain->get());
        // The probe is written after the gain, so the gain does not scale it. If the first block
        // brings two note-ons, noteOns is 2 and sample 0 of each channel becomes 102.0.
        if (noteOns > 0 && buffer.getNumSamples() > 0 && ! midi.isEmpty())
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, 0, 100.0f + (float) noteOns);
    }

    void getStateInformation (juce::MemoryBlock& dest) override
    {
        // The false means dest is overwritten, not appended to. The order tag, gain, tone is what
        // setStateInformation() reads back, so both methods must change together.
        juce::MemoryOutputStream out (dest, false);
        out.writeString ("vesk-test-gain");
        out.writeFloat (gain->get());
        out.writeFloat (tone->get());
    }

    void setStateInformation (const void* data, int size) override
    {
        juce::MemoryInputStream in (data, (size_t) size, false);
        // Foreign or empty data fails the tag test and leaves both parameters as they were.
        if (in.readString() != "vesk-test-gain")
            return;
        *gain = in.readFloat();
        *tone = in.readFloat();
    }

private:
    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterFloat* tone = nullptr;
    int noteOns = 0;
};

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TestGainProcessor(); }
