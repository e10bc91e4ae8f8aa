// The CLAP host: the load steps and their messages, activation with rate and
// block in the right order, processing in pieces the plug-in accepts, the
// folders a binary may come from, and the effect's mix - all against the
// project's own test plug-in, loaded from the build tree.

#include <engine/ClapHostPlugin.h>

#include <engine/Edit.h>
#include <engine/Engine.h>

#include <gtest/gtest.h>

#include <cstdlib>

#ifndef VESK_CLAP_TEST_PLUGIN
#error "the CLAP test plug-in is built by tests/ClapTestPlugin.cmake, which app/engine/CMakeLists.txt includes"
#endif

using namespace veskdaw;

namespace
{
struct EnvVar
{
    const char* name;
    EnvVar (const char* n, const juce::String& value) : name (n) { setenv (n, value.toRawUTF8(), 1); }
    ~EnvVar() { unsetenv (name); }
};

// The test plug-in copied into a temporary folder outside the payload root.
struct ClapFolder
{
    juce::TemporaryFile dir;
    juce::File binary;
    ClapFolder()
    {
        dir.getFile().createDirectory();
        binary = dir.getFile().getChildFile ("vesk_test.clap");
        juce::File (VESK_CLAP_TEST_PLUGIN).copyFileTo (binary);
    }
    ~ClapFolder() { dir.getFile().deleteRecursively(); }
};

struct ClapRig
{
    ClapFolder folder;
    EnvVar clapPath { "CLAP_PATH", "/nonexistent/clap:" + folder.dir.getFile().getFullPathName() };
    engine::Engine engine { "clap-test" };
    engine::Edit edit { engine };
    juce::ReferenceCountedObjectPtr<ClapPlugin> plugin { new ClapPlugin ({ edit, juce::ValueTree ("PLUGIN"), true }) };

    ClapRig() { plugin->file = folder.binary.getFullPathName(); }

    juce::AudioBuffer<float> run (int channels, int n)
    {
        juce::AudioBuffer<float> b (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, 0.001f * (float) (i + 1) * (ch == 0 ? 1.0f : -1.0f));
        engine::PluginRenderContext c;
        c.destBuffer = &b;
        c.bufferNumSamples = n;
        plugin->applyToBuffer (c);
        return b;
    }
};

float dryAt (int ch, int i) { return 0.001f * (float) (i + 1) * (ch == 0 ? 1.0f : -1.0f); }
} // namespace

TEST (ClapHost, LoadStepsFailWithTheirMessages)
{
    struct Case { const char* path; const char* mode; const char* message; };
    const Case cases[] = {
        { "/nonexistent/none.clap", "", "dlopen failed: " },
        { VESK_CLAP_NO_ENTRY, "", "no clap_entry symbol" },
        { VESK_CLAP_TEST_PLUGIN, "entryfail", "entry.init failed" },
        { VESK_CLAP_TEST_PLUGIN, "zero", "no plugin factory / zero plugins" },
        { VESK_CLAP_TEST_PLUGIN, "nulldesc", "null descriptor" },
        { VESK_CLAP_TEST_PLUGIN, "nullcreate", "create_plugin returned null" },
        { VESK_CLAP_TEST_PLUGIN, "initfail", "plugin.init failed" },
    };
    for (auto& c : cases)
    {
        EnvVar mode ("VESK_CLAP_TEST_MODE", c.mode);
        char err[256];
        std::memset (err, 'x', sizeof (err));
        EXPECT_EQ (clap_load (c.path, 0, err, sizeof (err)), nullptr) << c.mode;
        EXPECT_EQ (std::string (err).rfind (c.message, 0), 0u) << c.mode << ": " << err;
    }

    char small[8];
    EXPECT_EQ (clap_load (VESK_CLAP_NO_ENTRY, 0, small, sizeof (small)), nullptr);
    EXPECT_STREQ (small, "no clap");   // cut to the buffer, NUL-terminated
}

TEST (ClapHost, LoadActivateAndProcessInAcceptedPieces)
{
    char err[256] = {};
    auto* h = clap_load (VESK_CLAP_TEST_PLUGIN, 9, err, sizeof (err));   // out of range: the first plug-in
    ASSERT_NE (h, nullptr) << err;
    EXPECT_STREQ (clap_name (h), "Vesk Test Gain");
    EXPECT_STREQ (clap_name (nullptr), "");

    std::vector<float> inL (300), inR (300), outL (300, 9.0f), outR (300, 9.0f);
    clap_process_audio (h, inL.data(), inR.data(), outL.data(), outR.data(), 300);
    EXPECT_EQ (outL[0], 9.0f);   // not active yet: outputs untouched

    ASSERT_TRUE (clap_activate (h, 48000.0, 64));
    for (int i = 0; i < 300; ++i)
    {
        inL[(size_t) i] = 0.01f * (float) i;
        inR[(size_t) i] = -0.02f * (float) i;
    }
    // 300 frames for a plug-in activated for 64: it must only see pieces of at most 64
    clap_process_audio (h, inL.data(), inR.data(), outL.data(), outR.data(), 300);
    for (int i = 0; i < 300; ++i)
    {
        ASSERT_FLOAT_EQ (outL[(size_t) i], 0.5f * inL[(size_t) i]) << i;
        ASSERT_FLOAT_EQ (outR[(size_t) i], 0.5f * inR[(size_t) i]) << i;
    }
    EXPECT_EQ (h->steadyTime, 300);
    clap_unload (h);

    auto* e = clap_load (VESK_CLAP_TEST_PLUGIN, 2, err, sizeof (err));   // reports errors: input passes as wet
    ASSERT_NE (e, nullptr);
    ASSERT_TRUE (clap_activate (e, 44100.0, 0));   // a block below 1 counts as 512
    EXPECT_EQ (e->maxFrames, 512u);
    clap_process_audio (e, inL.data(), inR.data(), outL.data(), outR.data(), 300);
    EXPECT_EQ (outL, inL);
    EXPECT_EQ (outR, inR);
    clap_unload (e);
}

TEST (ClapHost, BinariesLoadOnlyFromClapFoldersOrTheRoot)
{
    ClapFolder outside;
    engine::Engine eng ("clap-test");
    engine::Edit edit (eng);
    juce::ReferenceCountedObjectPtr<ClapPlugin> p (new ClapPlugin ({ edit, juce::ValueTree ("PLUGIN"), true }));
    p->file = outside.binary.getFullPathName();

    testing::internal::CaptureStderr();
    p->initialise ({ 44100.0, 128 });
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE (p->isLoaded());
    EXPECT_NE (err.find ("[clap] LOAD FAILED " + outside.binary.getFullPathName().toStdString() + ": not in a CLAP folder"),
               std::string::npos) << err;

    // a link inside an allowed folder that points outside does not count either
    ClapFolder allowed;
    EnvVar path ("CLAP_PATH", allowed.dir.getFile().getFullPathName());
    const auto link = allowed.dir.getFile().getChildFile ("link.clap");
    ASSERT_TRUE (outside.binary.createSymbolicLink (link, true));
    p->file = link.getFullPathName();
    testing::internal::CaptureStderr();
    p->initialise ({ 44100.0, 128 });
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE (p->isLoaded());

    p->file = allowed.binary.getFullPathName();
    p->initialise ({ 44100.0, 128 });
    EXPECT_TRUE (p->isActive());
    EXPECT_EQ (p->getHostedName(), "Vesk Test Gain");
    EXPECT_EQ (p->getLoadError(), "");
}

TEST (ClapHost, MixBlendsDryAndWet)
{
    struct Case { float mix; float factor; };   // output = dry x factor for the 0.5 gain plug-in
    const Case cases[] = { { 0.0f, 1.0f }, { 0.25f, 0.875f }, { 1.0f, 0.5f }, { 1.5f, 0.5f } };
    for (auto& c : cases)
    {
        ClapRig rig;
        rig.plugin->setParams ({ { "mix", c.mix } });
        EXPECT_FLOAT_EQ ((float) rig.plugin->state["mix"], c.mix);
        rig.plugin->initialise ({ 44100.0, 64 });
        ASSERT_TRUE (rig.plugin->isActive());
        const auto out = rig.run (2, 200);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 200; ++i)
                ASSERT_NEAR (out.getSample (ch, i), dryAt (ch, i) * c.factor, 1e-6f) << c.mix;
    }

    ClapRig mono;
    mono.plugin->setParams ({ { "mix", 0.5f } });
    mono.plugin->initialise ({ 44100.0, 64 });
    const auto out = mono.run (1, 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR (out.getSample (0, i), dryAt (0, i) * 0.75f, 1e-6f);
}

TEST (ClapHost, ActivatesWithRateThenBlockAndReloadsOnIndex)
{
    ClapRig rig;
    rig.plugin->setParams ({ { "index", 1.0f } });   // the probe
    rig.plugin->initialise ({ 48000.0, 32 });        // a block of 32 activates for 64
    EXPECT_EQ (rig.plugin->getHostedName(), "Vesk Test Probe");
    auto out = rig.run (2, 16);
    EXPECT_FLOAT_EQ (out.getSample (0, 3), 0.48f);
    EXPECT_FLOAT_EQ (out.getSample (1, 3), 0.0064f);

    rig.plugin->initialise ({ 96000.0, 256 });       // same plug-in, re-activated
    out = rig.run (2, 16);
    EXPECT_FLOAT_EQ (out.getSample (0, 3), 0.96f);
    EXPECT_FLOAT_EQ (out.getSample (1, 3), 0.0256f);

    rig.plugin->setParams ({ { "index", 0.0f } });
    rig.plugin->initialise ({ 96000.0, 256 });
    EXPECT_EQ (rig.plugin->getHostedName(), "Vesk Test Gain");
}

TEST (ClapHost, FailedActivationLeavesTheDryPartOnly)
{
    ClapRig rig;
    EnvVar mode ("VESK_CLAP_TEST_MODE", "activatefail");
    rig.plugin->setParams ({ { "mix", 0.25f } });
    testing::internal::CaptureStderr();
    rig.plugin->initialise ({ 44100.0, 64 });
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_NE (err.find ("[clap] activate failed for " + rig.folder.binary.getFullPathName().toStdString()), std::string::npos);
    EXPECT_TRUE (rig.plugin->isLoaded());
    EXPECT_FALSE (rig.plugin->isActive());
    const auto out = rig.run (2, 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR (out.getSample (0, i), dryAt (0, i) * 0.75f, 1e-6f);

    juce::ValueTree other ("PLUGIN");
    other.setProperty ("file", "/elsewhere.clap", nullptr);
    rig.plugin->restorePluginStateFromValueTree (other);   // ignored
    EXPECT_EQ (rig.plugin->file.get(), rig.folder.binary.getFullPathName());
}
