// The amp-model effect: the placeholder core passes audio untouched and says
// it is missing; with a working core the gains and the mono sum apply.

#include <engine/plugins/NamCapturePlugin.h>

#include <engine/model/Edit.h>
#include <engine/model/Engine.h>

#include <gtest/gtest.h>

#include <cmath>

using veskdaw::NamPlugin;

namespace
{
// Member order matters: the plug-in is built on the edit and the edit on the engine, and
// destruction runs in reverse, so the plug-in lets go first.
struct NamRig
{
    engine::Engine engine { "nam-test" };
    engine::Edit edit { engine };
    juce::ReferenceCountedObjectPtr<NamPlugin> plugin { new NamPlugin ({ edit, juce::ValueTree ("PLUGIN"), true }) };

    void process (juce::AudioBuffer<float>& buf)
    {
        engine::PluginRenderContext c;
        c.destBuffer = &buf;
        c.bufferNumSamples = buf.getNumSamples();
        plugin->applyToBuffer (c);
    }
};

// A saw from -0.25 to 0.24 that repeats every 50 samples. Channels 0 and 1 are equal and channel 2
// is inverted, so a third channel overwritten with the mono signal would be noticed.
juce::AudioBuffer<float> ramp (int channels, int n)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, 0.01f * (float) ((i % 50) - 25) * (ch == 2 ? -1.0f : 1.0f));
    return b;
}

// A core that passes audio through and counts its calls.
int loads = 0;
// The handle only has to be non-null. No function of this core looks behind it, so the made-up
// address is never read.
NamHandle* passLoad (const char*, char*, std::size_t) { ++loads; return reinterpret_cast<NamHandle*> (0x1); }
void passReset (NamHandle*, double, int) {}
// Input and output may be the same buffer, and std::copy does not allow a destination that starts
// inside its source range.
void passProcess (NamHandle*, const float* in, float* out, int n) { if (in != out) std::copy (in, in + n, out); }
double passRate (NamHandle*) { return 48000.0; }
void passFree (NamHandle*) {}
const veskdaw::NamCore passCore { passLoad, passReset, passProcess, passRate, passFree };

// The core is shared by the whole process, so it is reset even when an assertion leaves the test
// early. Declare this before any NamRig, so that the plug-ins are destroyed while their core is
// still set.
struct WithCore
{
    explicit WithCore (const veskdaw::NamCore* c) { NamPlugin::setCore (c); }
    ~WithCore() { NamPlugin::setCore (nullptr); }
};
} // namespace

TEST (NamCapture, PlaceholderCoreReportsMissingAndPassesAudio)
{
    NamRig rig;
    rig.plugin->file = "/models/plexi.nam";
    // Together these gains would give +6 dB, about twice the level. The exact comparison below
    // thus shows that they are skipped when no model is loaded.
    rig.plugin->setParams ({ { "input_db", 12.0f }, { "output_db", -6.0f } });
    testing::internal::CaptureStderr();
    rig.plugin->initialise ({ 44100.0, 256 });
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE (rig.plugin->hasModel());
    EXPECT_NE (err.find ("[nam] LOAD FAILED /models/plexi.nam: "), std::string::npos) << err;
    EXPECT_TRUE (rig.plugin->getLoadError().containsIgnoreCase ("missing"));
    EXPECT_TRUE (rig.plugin->getLoadError().contains ("/models/plexi.nam"));

    auto buf = ramp (2, 256);
    const auto before = buf;
    rig.process (buf);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buf.getSample (ch, i), before.getSample (ch, i));

    // every initialise tries again
    testing::internal::CaptureStderr();
    rig.plugin->initialise ({ 44100.0, 256 });
    EXPECT_NE (testing::internal::GetCapturedStderr().find ("LOAD FAILED"), std::string::npos);
}

TEST (NamCapture, GainsMonoSumAndExtraChannels)
{
    WithCore core (&passCore);
    struct Case { float inDb, outDb; float expectFactor; };
    // -6 dB is a factor of about 0.501 and 6 dB about 1.995. At -100 dB true silence is expected:
    // the formula would give 0.00001, or 0.0000025 on the largest sample, which is above the
    // tolerance of 0.000001.
    const Case cases[] = { { 0.0f, -6.0f, std::pow (10.0f, -6.0f / 20.0f) }, { 6.0f, 0.0f, std::pow (10.0f, 6.0f / 20.0f) },
                           { -100.0f, 0.0f, 0.0f } };
    for (auto& c : cases)
    {
        NamRig rig;
        rig.plugin->file = "/models/any.nam";
        rig.plugin->setParams ({ { "input_db", c.inDb }, { "output_db", c.outDb } });
        rig.plugin->initialise ({ 48000.0, 64 });
        ASSERT_TRUE (rig.plugin->hasModel());

        // 200 samples against a prepared block of 64, so every sample past the 64th shows that
        // longer buffers are handled in full.
        auto buf = ramp (3, 200);   // longer than the block given at initialise
        const auto before = buf;
        rig.process (buf);
        for (int i = 0; i < 200; ++i)
        {
            // Channel 0 alone serves as the reference because channel 1 is equal to it. The mono
            // signal must keep that level; plainly adding the two would double it.
            const float want = before.getSample (0, i) * (c.inDb <= -100.0f ? 0.0f : c.expectFactor);
            ASSERT_NEAR (buf.getSample (0, i), want, 1e-6f) << c.inDb << "/" << c.outDb;
            ASSERT_EQ (buf.getSample (1, i), buf.getSample (0, i));
            ASSERT_EQ (buf.getSample (2, i), before.getSample (2, i));   // a third channel passes
        }
    }
}

TEST (NamCapture, LoadsOnlyWhenTheFileChanges)
{
    WithCore core (&passCore);
    NamRig rig;
    // The counter is shared by the tests in this file, and earlier ones may have raised it.
    loads = 0;
    rig.plugin->initialise ({ 48000.0, 64 });
    EXPECT_EQ (loads, 0);   // no file, no load
    rig.plugin->file = "/models/a.nam";
    rig.plugin->initialise ({ 48000.0, 64 });
    // A new sample rate and block size with the same file must keep the loaded model. Only a new
    // file name below brings the count to 2.
    rig.plugin->initialise ({ 44100.0, 128 });
    EXPECT_EQ (loads, 1);
    rig.plugin->file = "/models/b.nam";
    rig.plugin->initialise ({ 44100.0, 128 });
    EXPECT_EQ (loads, 2);
}
