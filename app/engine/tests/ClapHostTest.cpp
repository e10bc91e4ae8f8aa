// The CLAP host: the load steps and their messages, activation with rate and
// block in the right order, processing in pieces the plug-in accepts, the
// adaptation of the track's stereo to the plug-in's ports, the ABI's calling
// order and threads, parameters, the folders a binary may come from and the
// order bare names are looked up in, the effect's mix, and a plug-in that
// crashes - all against the project's own test plug-in, loaded from the
// build tree.

#include "BridgeTestUtil.h"

#include <engine/hosting/ClapHostPlugin.h>
#include <engine/plugins/EngineSetup.h>
#include <engine/hosting/PluginGuard.h>
#include <engine/bridge/TrackSources.h>

#include <engine/model/Edit.h>
#include <engine/model/Engine.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <thread>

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

namespace
{
// The test binary's own record of the calls the host made (the same loaded
// image as the host's, so the same record).
struct TestPluginRecord
{
    explicit TestPluginRecord (const juce::String& binary = VESK_CLAP_TEST_PLUGIN) : lib (::dlopen (binary.toRawUTF8(), RTLD_NOW | RTLD_LOCAL)) {}
    void* lib;
    int (*violations)() = reinterpret_cast<int (*)()> (::dlsym (lib, "vesk_test_violations"));
    const char* (*log)() = reinterpret_cast<const char* (*)()> (::dlsym (lib, "vesk_test_log"));
    void (*clear)() = reinterpret_cast<void (*)()> (::dlsym (lib, "vesk_test_clear_log"));
    ~TestPluginRecord() { ::dlclose (lib); }
    std::string calls() const { return log(); }
};

void processOn (ClapHandle* h, std::vector<float>& inL, std::vector<float>& inR, std::vector<float>& outL,
                std::vector<float>& outR)
{
    std::thread audio ([&] { clap_process_audio (h, inL.data(), inR.data(), outL.data(), outR.data(), (int) inL.size()); });
    audio.join();
}
} // namespace

TEST (ClapHost, AdaptsTheTracksStereoToThePluginsPorts)
{
    // left a, right b; what comes out for each port layout (the plug-ins report
    // an error, and so pass the input through, when handed other ports)
    struct Case { int index; const char* layout; float (*left) (float, float); float (*right) (float, float); };
    const Case cases[] = {
        { 0, "no ports extension: stereo", [] (float a, float) { return 0.5f * a; }, [] (float, float b) { return 0.5f * b; } },
        { 3, "mono in and out", [] (float a, float b) { return 0.25f * (a + b); }, [] (float a, float b) { return 0.25f * (a + b); } },
        { 4, "mono in, stereo out", [] (float a, float b) { return 0.5f * (a + b); }, [] (float a, float b) { return -0.5f * (a + b); } },
        { 5, "main beside a side-chain", [] (float a, float) { return 0.5f * a; }, [] (float, float b) { return 0.5f * b; } },
    };
    for (auto& c : cases)
    {
        char err[256] = {};
        auto* h = clap_load (VESK_CLAP_TEST_PLUGIN, c.index, err, sizeof (err));
        ASSERT_NE (h, nullptr) << err;
        ASSERT_TRUE (clap_activate (h, 44100.0, 64));
        std::vector<float> inL (150), inR (150), outL (150), outR (150);
        for (size_t i = 0; i < 150; ++i)
        {
            inL[i] = 0.01f * (float) i;
            inR[i] = 0.3f - 0.004f * (float) i;
        }
        clap_process_audio (h, inL.data(), inR.data(), outL.data(), outR.data(), 150);
        for (size_t i = 0; i < 150; ++i)
        {
            ASSERT_NEAR (outL[i], c.left (inL[i], inR[i]), 1e-6f) << c.layout << " at " << i;
            ASSERT_NEAR (outR[i], c.right (inL[i], inR[i]), 1e-6f) << c.layout << " at " << i;
        }
        clap_unload (h);
    }

    // on a mono track the one channel is both sides: the mono plug-in gets it whole
    ClapRig mono;
    mono.plugin->setParams ({ { "index", 3.0f } });
    mono.plugin->initialise ({ 44100.0, 64 });
    const auto out = mono.run (1, 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR (out.getSample (0, i), dryAt (0, i) * 0.5f, 1e-6f);
}

TEST (ClapHost, FollowsTheAbiCallingOrderAndThreads)
{
    TestPluginRecord record;
    ASSERT_NE (record.lib, nullptr);
    record.clear();

    char err[256] = {};
    auto* h = clap_load (VESK_CLAP_TEST_PLUGIN, 3, err, sizeof (err));
    ASSERT_NE (h, nullptr) << err;
    std::vector<float> inL (200, 0.1f), inR (200, 0.1f), outL (200), outR (200);
    ASSERT_TRUE (clap_activate (h, 48000.0, 64));
    processOn (h, inL, inR, outL, outR);   // processing starts on the audio thread
    processOn (h, inL, inR, outL, outR);   // another thread: processing goes on
    ASSERT_TRUE (clap_activate (h, 44100.0, 128));   // stop, deactivate, activate
    processOn (h, inL, inR, outL, outR);
    clap_unload (h);
    EXPECT_EQ (record.calls(), "init activate start stop deactivate activate start stop deactivate destroy");

    // the effect: activated in initialise, started by its first block, stopped and
    // deactivated by deinitialise and again (nothing left to do) before it goes
    EXPECT_EQ (record.violations(), 0) << record.calls();

    auto rig = std::make_unique<ClapRig>();
    TestPluginRecord effectRecord (rig->folder.binary.getFullPathName());
    ASSERT_NE (effectRecord.lib, nullptr);
    effectRecord.clear();
    rig->plugin->setParams ({ { "index", 3.0f } });
    rig->plugin->initialise ({ 44100.0, 64 });
    std::thread audio ([&] { rig->run (2, 300); });
    audio.join();
    rig->plugin->deinitialise();
    rig->plugin->initialise ({ 44100.0, 64 });
    rig.reset();
    EXPECT_EQ (effectRecord.calls(), "init activate start stop deactivate activate deactivate destroy");
    EXPECT_EQ (effectRecord.violations(), 0) << effectRecord.calls();
}

TEST (ClapHost, ParametersFlushWhileInactiveAndTravelAsEventsWhileActive)
{
    TestPluginRecord record;
    char err[256] = {};
    auto* h = clap_load (VESK_CLAP_TEST_PLUGIN, 0, err, sizeof (err));
    ASSERT_NE (h, nullptr) << err;

    record.clear();
    EXPECT_TRUE (clap_set_param (h, "output gain", 1.5));   // letters and digits, any case
    EXPECT_EQ (record.calls(), "flush");                   // handed over at once, nothing processed
    double v = 0.0;
    ASSERT_TRUE (clap_get_param (h, "Output Gain", &v));
    EXPECT_EQ (v, 1.5);
    EXPECT_TRUE (clap_set_param (h, "gain", 7.0));          // a part of the name; limited to the range
    ASSERT_TRUE (clap_get_param (h, "gain", &v));
    EXPECT_EQ (v, 2.0);
    EXPECT_FALSE (clap_set_param (h, "tone", 1.0));
    EXPECT_FALSE (clap_set_param (h, "", 1.0));

    // active: no flush; the value goes with the next block
    ASSERT_TRUE (clap_activate (h, 44100.0, 64));
    record.clear();
    EXPECT_TRUE (clap_set_param (h, "Output Gain", 1.0));
    EXPECT_EQ (record.calls(), "");
    std::vector<float> inL (100, 0.2f), inR (100, -0.2f), outL (100), outR (100);
    processOn (h, inL, inR, outL, outR);
    EXPECT_FLOAT_EQ (outL[0], 0.2f);
    EXPECT_FLOAT_EQ (outR[99], -0.2f);
    EXPECT_EQ (record.violations(), 0) << record.calls();
    clap_unload (h);

    // the effect keeps a song's values for its plug-in and applies them at load
    ClapRig rig;
    rig.plugin->setParams ({ { "Output Gain", 1.5f }, { "mix", 1.0f } });
    rig.plugin->initialise ({ 44100.0, 64 });
    const auto out = rig.run (2, 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR (out.getSample (1, i), dryAt (1, i) * 1.5f, 1e-6f);
}

TEST (ClapHost, TheEffectIsNamedAfterItsPluginAndOffersItsParameters)
{
    ClapRig rig;
    EXPECT_EQ (rig.plugin->getName(), "vesk_test");   // not loaded yet: the binary's name
    rig.plugin->initialise ({ 44100.0, 64 });
    ASSERT_TRUE (rig.plugin->isActive());
    EXPECT_EQ (rig.plugin->getName(), "Vesk Test Gain");

    juce::StringArray names;
    for (auto* p : rig.plugin->getAutomatableParameters())
        names.add (p->getParameterName());
    EXPECT_EQ (names.joinIntoString (","), "mix,Output Gain");
    auto* gain = rig.plugin->getAutomatableParameterByID ("Output Gain");
    ASSERT_NE (gain, nullptr);
    EXPECT_EQ (gain->getValueRange().start, 0.0f);
    EXPECT_EQ (gain->getValueRange().end, 2.0f);
    EXPECT_FLOAT_EQ (gain->getCurrentValue(), 0.5f);   // the plug-in's own value

    // A knob turn reaches the plug-in with the next block; a song value moves the knob too.
    struct Case { bool fromSong; float value; };
    for (auto c : { Case { false, 1.5f }, Case { true, 0.25f }, Case { false, 2.0f } })
    {
        if (c.fromSong)
            rig.plugin->setParams ({ { "Output Gain", c.value } });
        else
            gain->setParameter (c.value, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (gain->getCurrentValue(), c.value);
        const auto out = rig.run (2, 64);
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR (out.getSample (0, i), dryAt (0, i) * c.value, 1e-6f) << c.value;
    }

    // Another plug-in of the binary: its own name; one without parameters offers only the mix.
    ClapRig probe;
    probe.plugin->setParams ({ { "index", 1.0f } });
    probe.plugin->initialise ({ 44100.0, 64 });
    EXPECT_EQ (probe.plugin->getName(), "Vesk Test Probe");
    EXPECT_EQ (probe.plugin->getNumAutomatableParameters(), 1);
}

using ClapPaths = bridgetest::TempHome;

TEST_F (ClapPaths, BareNamesAreLookedUpInTheClapFoldersBeforeThePayloadRoot)
{
    const auto a = dir.getFile().getChildFile ("a"), b = dir.getFile().getChildFile ("b");
    const auto userClap = home.getChildFile (".clap");
    EnvVar clapPath ("CLAP_PATH", a.getFullPathName() + ":" + b.getFullPathName());
    auto put = [] (const juce::File& f) { f.getParentDirectory().createDirectory(); f.replaceWithText ("x"); };

    put (b.getChildFile ("both.clap"));
    put (userClap.getChildFile ("both.clap"));
    put (a.getChildFile ("ab.clap"));
    put (b.getChildFile ("ab.clap"));
    put (userClap.getChildFile ("home.clap"));
    put (userClap.getChildFile ("vendor/sub.clap"));
    struct Case { const char* text; juce::File expected; };
    const Case cases[] = {
        { "both.clap", b.getChildFile ("both.clap") },          // CLAP_PATH before ~/.clap
        { " ab.clap ", a.getChildFile ("ab.clap") },             // CLAP_PATH in its order
        { "home.clap", userClap.getChildFile ("home.clap") },
        { "vendor/sub.clap", userClap.getChildFile ("vendor/sub.clap") },
        { "none.clap", root.getChildFile ("none.clap") },        // found nowhere: the payload root
        { "/abs/x.clap", juce::File ("/abs/x.clap") },
        { "", juce::File() },
    };
    for (auto& c : cases)
        EXPECT_EQ (ClapPlugin::resolveClapFile (c.text), c.expected) << c.text;

    // the system folder comes after ~/.clap (when the system has plug-ins there)
    if (juce::File ("/usr/lib/clap/ZamDelay.clap").existsAsFile())
    {
        EXPECT_EQ (ClapPlugin::resolveClapFile ("ZamDelay.clap"), juce::File ("/usr/lib/clap/ZamDelay.clap"));
        put (userClap.getChildFile ("ZamDelay.clap"));
        EXPECT_EQ (ClapPlugin::resolveClapFile ("ZamDelay.clap"), userClap.getChildFile ("ZamDelay.clap"));
    }

    // an effect entry with a bare name loads the binary found in a CLAP_PATH folder
    auto eng = veskdaw::createVeskdawEngine();
    engine::Edit edit (*eng);
    auto p = veskdaw::makeFaustFxInner (edit, bridgetest::fx ("clap:ab.clap"));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->state["file"].toString(), a.getChildFile ("ab.clap").getFullPathName());
}

using ClapCrash = bridgetest::TempHome;

TEST_F (ClapCrash, APluginThatCrashesIsNamedAndSkippedNextTime)
{
    ::testing::FLAGS_gtest_death_test_style = "fast";
    struct Case { const char* mode; const char* phase; };
    for (auto& c : { Case { "crashprocess", "render" }, Case { "crashinit", "fx-instantiate" } })
    {
        ClapFolder folder;
        const auto path = folder.binary.getFullPathName();
        EXPECT_DEATH (
            {
                EnvVar mode ("VESK_CLAP_TEST_MODE", c.mode);
                EnvVar clapPath ("CLAP_PATH", folder.dir.getFile().getFullPathName());
                PluginGuard::installCrashMarker();
                engine::Engine eng ("clap-crash");
                engine::Edit edit (eng);
                juce::ReferenceCountedObjectPtr<ClapPlugin> p (new ClapPlugin ({ edit, juce::ValueTree ("PLUGIN"), true }));
                p->file = path;
                p->initialise ({ 44100.0, 64 });
                juce::AudioBuffer<float> b (2, 64);
                b.clear();
                engine::PluginRenderContext rc;
                rc.destBuffer = &b;
                rc.bufferNumSamples = 64;
                p->applyToBuffer (rc);
            },
            "\\[guard\\] crashed inside plugin '.*vesk_test\\.clap' \\(" + std::string (c.phase) + "\\)");

        // the marker names the binary and the phase, and the next start quarantines it
        EXPECT_EQ (PluginGuard::currentFlight(), path + " (" + c.phase + ")");
        EXPECT_EQ (PluginGuard::promoteStaleFlight(), path);
        EXPECT_TRUE (PluginGuard::isQuarantined (path));

        // the builder skips it and says why
        EnvVar clapPath ("CLAP_PATH", folder.dir.getFile().getFullPathName());
        auto eng = veskdaw::createVeskdawEngine();
        engine::Edit edit (*eng);
        juce::String why;
        EXPECT_EQ (veskdaw::makeFaustFxInner (edit, bridgetest::fx ("clap:vesk_test.clap"), &why), nullptr);
        EXPECT_EQ (why, veskdaw::quarantineMessage (path));
        PluginGuard::unquarantine (path);
        EXPECT_NE (veskdaw::makeFaustFxInner (edit, bridgetest::fx ("clap:vesk_test.clap")), nullptr);
    }
}
