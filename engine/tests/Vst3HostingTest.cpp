/*
 * Tests the hosting of a real VST3 plug-in, from scanning its bundle to rendering through it. The
 * fixture fills the engine's known list, and gainEdit() builds a track where a constant signal
 * feeds the hosted gain. Most checks then compare rendered levels with parameter values, which
 * shows that a change reached the plug-in's audio and not just its parameter object. The remaining
 * ones cover the stored plug-in list, the instantiation hook, saved state and MIDI timing.
 */
#include "LiveTestUtil.h"

#include "engine/playback/Renderer.h"
#include "engine/processors/Vst3Hosting.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

using namespace engine;
using namespace engine::livetest;

namespace
{
/** Adds a constant to both channels: the input of the hosted effect. */
class ConstantPlugin : public Plugin
{
public:
    static inline const char* xmlTypeName = "testConstant";
    explicit ConstantPlugin (PluginCreationInfo i) : Plugin (i) {}
    juce::String getName() const override { return "Constant"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext& c) override
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.bufferNumSamples; ++i)
                c.destBuffer->addSample (ch, c.bufferStartSample + i, 0.25f);
    }
};

// The first parent is Contents and the second is the bundle itself, which is what the scan is
// given.
juce::File testBundle()
{
    // .../VeskTestGain.vst3/Contents/<arch>-linux
    return juce::File (VESK_TEST_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

struct Vst3Test : public ::testing::Test, public LiveFixture
{
    // The scan is skipped when the list already has entries, so the bundle is not added on top of
    // them.
    Vst3Test()
    {
        engine.getPluginManager().createBuiltInType<ConstantPlugin>();
        auto& known = engine.getPluginManager().knownPluginList;
        if (known.getNumTypes() == 0)
            scanForPlugins (engine, known, testBundle());
    }
    // The hook is set through a free function and not through the fixture's engine. Clearing it
    // keeps a lambda that refers to a finished test's locals from being called later.
    ~Vst3Test() override { setPluginInstantiationHook ({}); }

    // Falls back to an empty description when the scan found nothing, since element 0 may not be
    // read from an empty array.
    juce::PluginDescription description()
    {
        auto types = engine.getPluginManager().knownPluginList.getTypes();
        return types.isEmpty() ? juce::PluginDescription() : types.getReference (0);
    }

    /** One track: the constant, then the hosted gain. */
    std::pair<std::unique_ptr<Edit>, ExternalPlugin*> gainEdit()
    {
        // The constant must sit at index 0, ahead of the effect, or the gain would have no input
        // to scale. The returned pointer does not own the plugin, so the caller has to keep the
        // Edit alive while using it. It is null if no ExternalPlugin was made, which the tests
        // check first.
        auto edit = std::make_unique<Edit> (engine);
        edit->ensureNumberOfAudioTracks (1);
        auto& list = edit->getTrack (0)->getPluginList();
        list.insertPlugin (edit->getPluginCache().createNewPlugin (ConstantPlugin::xmlTypeName), 0);
        auto p = edit->getPluginCache().createNewPlugin (ExternalPlugin::xmlTypeName, description());
        auto* ext = dynamic_cast<ExternalPlugin*> (p.get());
        list.insertPlugin (p, 1);
        return { std::move (edit), ext };
    }

    // Renders the first 0.1 s and returns the left channel's middle sample. If keep is given, it
    // receives a copy of the whole buffer.
    static float renderedLevel (Edit& e, juce::AudioBuffer<float>* keep = nullptr)
    {
        juce::AudioBuffer<float> out;
        RenderOptions o;
        o.range = { 0.0, 0.1 };
        o.sampleRate = rate;
        o.blockSize = blockSize;
        // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE (renderToBuffer (e, o, out));
        if (keep != nullptr)
            *keep = out;
        return out.getSample (0, out.getNumSamples() / 2);
    }

    // Compares names exactly, including case, and returns null when none matches.
    static AutomatableParameter* mirroredNamed (Plugin& p, const juce::String& name)
    {
        for (auto* a : p.getAutomatableParameters())
            if (a->getParameterName() == name)
                return a;
        return nullptr;
    }

    // As a member it is built before the constructor body runs, so JUCE's message manager exists
    // during the scan.
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_F (Vst3Test, ScanFindsTheTestPlugInAndTheKnownListRoundTripsThroughXml)
{
    auto& known = engine.getPluginManager().knownPluginList;
    ASSERT_EQ (known.getNumTypes(), 1);
    const auto d = description();
    EXPECT_EQ (d.name, "VeskTestGain");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);

    juce::TemporaryFile tmp (".xml");
    ASSERT_TRUE (saveKnownPluginList (known, tmp.getFile()));
    juce::KnownPluginList reloaded;
    ASSERT_TRUE (loadKnownPluginList (reloaded, tmp.getFile()));
    ASSERT_EQ (reloaded.getNumTypes(), 1);
    EXPECT_EQ (reloaded.getTypes()[0].createIdentifierString(), d.createIdentifierString());

    // a missing or broken file leaves the list as it was
    EXPECT_FALSE (loadKnownPluginList (reloaded, tmp.getFile().getSiblingFile ("missing.xml")));
    // The failed load must also keep the entry read earlier, so the count stays at 1.
    tmp.getFile().replaceWithText ("<not xml");
    EXPECT_FALSE (loadKnownPluginList (reloaded, tmp.getFile()));
    EXPECT_EQ (reloaded.getNumTypes(), 1);
}

TEST_F (Vst3Test, EveryInstantiationGoesThroughTheHook)
{
    juce::StringArray seen;
    // Captured by reference, so setting it later changes what the installed hook does.
    bool refuse = false;
    setPluginInstantiationHook ([&] (const juce::PluginDescription& d, const auto& instantiate)
                                    -> std::unique_ptr<juce::AudioPluginInstance>
    {
        seen.add (d.name);
        return refuse ? nullptr : instantiate();
    });
    auto [edit, ext] = gainEdit();
    ASSERT_NE (ext, nullptr);
    EXPECT_EQ (seen, juce::StringArray ("VeskTestGain"));
    EXPECT_EQ (ext->getName(), "VeskTestGain");
    EXPECT_EQ (ext->getPluginType(), "vst");

    // The hook is still called for a refused plug-in, so seen grows to 2 while the cache returns
    // null.
    refuse = true;
    EXPECT_EQ (edit->getPluginCache().createNewPlugin (ExternalPlugin::xmlTypeName, description()), nullptr);
    EXPECT_EQ (seen.size(), 2);

    // an unknown plug-in makes no plugin and instantiates nothing
    juce::PluginDescription unknown;
    unknown.name = "NoSuchPlugin";
    unknown.fileOrIdentifier = "/nonexistent/NoSuchPlugin.vst3";
    EXPECT_EQ (edit->getPluginCache().createNewPlugin (ExternalPlugin::xmlTypeName, unknown), nullptr);
    EXPECT_EQ (seen.size(), 2);
}

TEST_F (Vst3Test, RendersAndFollowsParametersSetByTextAndByAutomatableParameter)
{
    auto [edit, ext] = gainEdit();
    ASSERT_NE (ext, nullptr);
    const float unity = renderedLevel (*edit);
    // Later levels are divided by this one, so a silent baseline would make the ratios
    // meaningless.
    ASSERT_GT (std::abs (unity), 0.05f);

    auto* gain = ext->findParameter ("output gain");
    ASSERT_NE (gain, nullptr);
    EXPECT_EQ (ext->findParameter ("colour"), ext->getAudioPluginInstance()->getParameters()[1]);   // contained
    EXPECT_EQ (ext->findParameter ("nothing"), nullptr);

    // The text is in the parameter's own units and getValue() is normalised: 0.5 becomes 0.25. The
    // gain is thus twice the normalised value, and 0.75 below gives 1.5.
    ExternalPlugin::setParameterFromText (*gain, "0.5");
    EXPECT_NEAR (gain->getValue(), 0.25f, 1.0e-6f);
    EXPECT_NEAR (renderedLevel (*edit) / unity, 0.5f, 1.0e-5f);

    // the mirrored parameter writes through to the instance when it changes
    auto* mirrored = mirroredNamed (*ext, "Output Gain");
    ASSERT_NE (mirrored, nullptr);
    mirrored->setParameter (0.75f, juce::dontSendNotification);
    EXPECT_NEAR (renderedLevel (*edit) / unity, 1.5f, 1.0e-5f);
    EXPECT_NEAR (gain->getValue(), 0.75f, 1.0e-6f);
}

TEST_F (Vst3Test, StateRestoresIntoANewInstanceAndMidiReachesThePlugIn)
{
    auto [edit, ext] = gainEdit();
    ASSERT_NE (ext, nullptr);
    ExternalPlugin::setParameterFromText (*ext->findParameter ("Output Gain"), "1.6");
    ExternalPlugin::setParameterFromText (*ext->findParameter ("Tone Colour"), "0.9");
    // Has to come before the copy, so that the tree holds the two values just set.
    ext->flushPluginStateToValueTree();
    auto saved = ext->state.createCopy();
    EXPECT_TRUE (saved["state"].toString().isNotEmpty());

    auto restored = edit->getPluginCache().createNewPlugin (saved);
    auto* r = dynamic_cast<ExternalPlugin*> (restored.get());
    ASSERT_NE (r, nullptr);
    EXPECT_NE (r->getAudioPluginInstance(), ext->getAudioPluginInstance());
    // 1.6 is 0.8 after normalising, while the tone value 0.9 stays 0.9.
    EXPECT_NEAR (r->findParameter ("Output Gain")->getValue(), 0.8f, 1.0e-6f);
    EXPECT_NEAR (r->findParameter ("Tone Colour")->getValue(), 0.9f, 1.0e-6f);
    ASSERT_NE (mirroredNamed (*r, "Output Gain"), nullptr);
    EXPECT_NEAR (mirroredNamed (*r, "Output Gain")->getBaseValue(), 0.8f, 1.0e-6f);

    // a note at 0.05 s: the plug-in marks the first sample of the call that carries it
    auto* clip = edit->getTrack (0)->insertMIDIClip ({ 0.0, 0.1 });
    clip->getSequence().addNote (60, edit->tempoSequence.toBeats (0.05), 0.01, 100, 0);
    juce::AudioBuffer<float> out;
    // This plays through the first plugin, which is on the track; the restored one was never
    // inserted. The returned level is not needed here.
    renderedLevel (*edit, &out);
    int marked = -1;
    // The threshold lies far above the 0.25 constant at a gain of 1.6, so only the mark can pass
    // it. Without a mark, marked stays -1.
    for (int i = 0; i < out.getNumSamples(); ++i)
        if (out.getSample (0, i) > 50.0f)
        {
            marked = i;
            break;
        }
    // 0.05 s at 48000 samples per second. The mark lands here only if the call that carries the
    // note begins exactly at the note's sample.
    EXPECT_EQ (marked, 2400);
}
