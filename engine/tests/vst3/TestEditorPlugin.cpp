// A tiny VST3 effect with an editor of its own, for the hosts' editor paths:
// one parameter ("Drive", 0..1) and an editor with a slider on it. Its state
// carries the drive and how many editors it has made and still has alive,
// so a host can see that it opened the editor once and closed it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class TestEditorProcessor;

// Shows one slider tied to the drive parameter and counts itself in the processor's alive counter.
// It holds that counter by reference, so it must be destroyed before the processor.
class TestEditorView : public juce::AudioProcessorEditor
{
public:
    TestEditorView (TestEditorProcessor& p, juce::AudioParameterFloat& drive, std::atomic<int>& alive);
    ~TestEditorView() override;

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff202830));
        g.setColour (juce::Colours::white);
        g.drawText ("VeskTestEditor", getLocalBounds().removeFromTop (30), juce::Justification::centred);
    }
    // Leaves the top 30 pixels to the title that paint() draws. At 260 by 180 the slider gets 220
    // by 110.
    void resized() override { slider.setBounds (getLocalBounds().withTrimmedTop (30).reduced (20)); }

private:
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    // Declared after the slider so that it is destroyed first, while the slider it listens to
    // still exists.
    juce::SliderParameterAttachment attachment;
    std::atomic<int>& alive;
};

class TestEditorProcessor : public juce::AudioProcessor
{
public:
    TestEditorProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // addParameter() takes ownership; drive is a plain pointer that stays valid as long as the
        // processor.
        addParameter (drive = new juce::AudioParameterFloat (juce::ParameterID { "drive", 1 }, "Drive",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    }

    const juce::String getName() const override { return "VeskTestEditor"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    bool hasEditor() const override { return true; }
    // editorsMade only ever grows, while editorsAlive is changed by the view's constructor and
    // destructor. After one open and close they read 1 and 0.
    juce::AudioProcessorEditor* createEditor() override
    {
        ++editorsMade;
        return new TestEditorView (*this, *drive, editorsAlive);
    }

    bool isBusesLayoutSupported (const BusesLayout& l) const override
    {
        return l.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
            && l.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // The gain runs from 1 to 2, so the default drive of 0.5 multiplies the input by 1.5.
        buffer.applyGain (1.0f + drive->get());
    }

    // The order is fixed: tag, drive, editors made, editors alive. A reader has to take them in
    // the same sequence.
    void getStateInformation (juce::MemoryBlock& dest) override
    {
        juce::MemoryOutputStream out (dest, false);
        out.writeString ("vesk-test-editor");
        out.writeFloat (drive->get());
        out.writeInt (editorsMade.load());
        out.writeInt (editorsAlive.load());
    }

    void setStateInformation (const void* data, int size) override
    {
        juce::MemoryInputStream in (data, (size_t) size, false);
        // Data with another tag leaves the drive unchanged. The two editor counts are not read
        // back, so restoring a state does not alter them.
        if (in.readString() != "vesk-test-editor")
            return;
        *drive = in.readFloat();
    }

private:
    juce::AudioParameterFloat* drive = nullptr;
    std::atomic<int> editorsMade { 0 }, editorsAlive { 0 };
};

// Defined down here because passing p to the base class needs the complete processor type.
// setSize() comes last, as it triggers resized(), which lays out the slider.
TestEditorView::TestEditorView (TestEditorProcessor& p, juce::AudioParameterFloat& drive, std::atomic<int>& a)
    : AudioProcessorEditor (p), attachment (drive, slider), alive (a)
{
    ++alive;
    addAndMakeVisible (slider);
    setSize (260, 180);
}

TestEditorView::~TestEditorView() { --alive; }

// The entry point JUCE's plug-in wrapper calls for a new processor, which the caller then owns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TestEditorProcessor(); }
