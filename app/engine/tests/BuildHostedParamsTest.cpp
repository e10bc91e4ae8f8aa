// Hosted plug-in parameters set by name from a song's params.
#include "BridgeTestUtil.h"

#include <engine/bridge/TrackSources.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// A 0..10 parameter whose reading of text can be told to fail (answer 0).
class TextParam : public juce::AudioProcessorParameter
{
public:
    // With readsText false the parameter answers 0 to any text, like a plug-in that cannot parse
    // it. That drives the fallback path in applyVst3Params.
    TextParam (const juce::String& n, bool readsText) : name (n), reads (readsText) {}
    float getValue() const override { return value; }
    void setValue (float v) override { value = v; }
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int maxLen) const override { return name.substring (0, maxLen); }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String& t) const override
    {
        // Text is in display units of 0..10 and the result is normalised: "5" gives 0.5, and "20"
        // is limited to 1.
        return reads ? juce::jlimit (0.0f, 1.0f, t.getFloatValue() / 10.0f) : 0.0f;
    }
    // Undoes the division by ten, so a stored 0.5 reads back as 5.
    float get() const { return value * 10.0f; }
    juce::String name;
    bool reads;
    float value = 0.0f;
};

// The least a processor needs for holding three named parameters; audio, state and programs are
// empty stubs.
class Host : public juce::AudioProcessor
{
public:
    Host()
    {
        // The processor takes ownership of each parameter, so these raw pointers are valid as long
        // as the Host lives. The order matters: the longer name must come before the plain
        // "Cutoff" for the first-match check below.
        addParameter (first = new TextParam ("Master Cutoff Freq", true));
        addParameter (exact = new TextParam ("Cutoff", true));
        addParameter (mix = new TextParam ("Dry-Wet", false));
    }
    const juce::String getName() const override { return "Host"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    TextParam *first, *exact, *mix;
};
} // namespace

TEST (HostedParams, NamesMatchByLettersAndDigitsAndValuesByText)
{
    Host h;
    // Case and punctuation drop out, so the key becomes "cutoff", which is found inside
    // "mastercutofffreq". The value 5 is then read as text, stored as 0.5 and shown by get() as 5.
    veskdaw::applyVst3Params (&h, { { "CUT-OFF", 5.0f } });
    EXPECT_NEAR (h.first->get(), 5.0f, 1e-4);   // an earlier name containing the key wins over a later equal one
    EXPECT_NEAR (h.exact->get(), 0.0f, 1e-6);

    // The space in the key and the hyphen in "Dry-Wet" both drop out, so the two names meet as
    // "drywet".
    veskdaw::applyVst3Params (&h, { { "dry wet", 0.75f } });
    EXPECT_NEAR (h.mix->getValue(), 0.75f, 1e-6); // the text reads as 0: the value itself, as normalised
    veskdaw::applyVst3Params (&h, { { "drywet", 3.0f } });
    EXPECT_NEAR (h.mix->getValue(), 1.0f, 1e-6);  // ... limited to 0..1

    veskdaw::applyVst3Params (&h, { { "--", 2.0f } }); // nothing left of the key: the first parameter
    EXPECT_NEAR (h.first->get(), 2.0f, 1e-4);
    // A key found in no name is skipped; in particular it does not fall back to a parameter the
    // way the empty key did.
    veskdaw::applyVst3Params (&h, { { "resonance", 9.0f } });
    EXPECT_NEAR (h.exact->get(), 0.0f, 1e-6);

    // A null processor must be accepted. There is nothing to compare afterwards; the check is that
    // the call returns.
    veskdaw::applyVst3Params ((juce::AudioProcessor*) nullptr, { { "x", 1.0f } });
}
