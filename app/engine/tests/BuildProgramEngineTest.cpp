// The builder on the engine as the program sets it up: its own plugin types,
// built-in Faust voices and effects, the analysis tap at the end of the
// master list, and song paths of amp models and captures kept inside the
// allowed folders.
#include "BridgeTestUtil.h"

#include <engine/plugins/EngineSetup.h>
#include <engine/plugins/FaustCompiler.h>
#include <engine/plugins/FaustEffectPlugin.h>
#include <engine/plugins/FaustInstrumentPlugin.h>

using namespace bridgetest;

namespace
{
using ProgramEngine = TempHome;
}

// Builds one song with a known voice and an unknown one, then checks the report, the plugin lists
// and the error text. Report entries follow the order of s.tracks, so index 0 is the kick track.
TEST_F (ProgramEngine, FaustPluginsAndTheMasterListInOrder)
{
    setenv ("VESKDAW_AUDIO_THREADS", "1", 1);
    auto eng = veskdaw::createVeskdawEngine();
    auto s = song();
    auto t = track ("kick", { note (0, 0.25, 36) });
    t.source.id = "kick_808";
    t.fx = { fx ("fx_saturate", { { "drive", 6.0f } }) };
    auto odd = track ("odd");
    odd.source.id = "no_such_voice";
    s.tracks = { t, odd };
    s.master = { fx ("master_limiter") };
    juce::String errors;
    veskdaw::EditBuildReport rep;
    auto edit = veskdaw::buildEdit (*eng, s, engine::Edit::forEditing, &errors, &rep);

    // A plugin of any other type casts to null, so the assertion below has to pass before either
    // pointer is used.
    auto* voice = dynamic_cast<veskdaw::FaustInstrumentPlugin*> (rep.tracks[0].source);
    auto* sat = dynamic_cast<veskdaw::FaustFxPlugin*> (rep.tracks[0].fx[0]);
    ASSERT_TRUE (voice != nullptr && sat != nullptr);
    EXPECT_TRUE (voice->hasDsp());
    EXPECT_EQ (voice->getDspName(), "kick_808");
    EXPECT_TRUE (sat->hasDsp());
    EXPECT_FLOAT_EQ (sat->getStoredValues().at ("drive"), 6.0f);
    // The song lists one master effect; level and earsTap come from the build. Joining the types
    // into one string checks their order as well as their presence.
    EXPECT_EQ (typesOf (edit->getMasterPluginList()).joinIntoString (","), "faustFx,level,earsTap");

    // a voice name with no DSP still makes its plugin (silent), named for reports only
    EXPECT_EQ (errors, "");
    EXPECT_TRUE (rep.missingPlugins[0].startsWith ("odd: source faust 'no_such_voice' (no DSP"));
    unsetenv ("VESKDAW_AUDIO_THREADS");
}

TEST_F (ProgramEngine, TheRunsOptionsComeFromTheProgramNotTheEnvironment)
{
    setenv ("VESKDAW_AUDIO_THREADS", "1", 1);
    // Set before the engine is created, so an engine that did read it would turn buildLines on and
    // fail the check below.
    setenv ("VESKDAW_FX_DEBUG", "1", 1);
    {
        auto quiet = veskdaw::createVeskdawEngine();
        EXPECT_FALSE (veskdaw::faustjit::buildLines()) << "the engine reads no environment of its own";
    }
    unsetenv ("VESKDAW_FX_DEBUG");
    {
        // The variable is gone by now, so a true result can only come from the option passed here.
        auto loud = veskdaw::createVeskdawEngine ({ true });
        EXPECT_TRUE (veskdaw::faustjit::buildLines());
    }
    // The flag is not tied to an engine object and would stay on for later tests in the same
    // process.
    veskdaw::faustjit::setBuildLines (false);
    unsetenv ("VESKDAW_AUDIO_THREADS");
}

TEST_F (ProgramEngine, AmpModelAndCaptureFilesOnlyFromAllowedFolders)
{
    setenv ("VESKDAW_AUDIO_THREADS", "1", 1);
    auto eng = veskdaw::createVeskdawEngine();
    // Both files get the same contents, so the checks below turn on where they lie, not on what
    // they hold.
    root.getChildFile ("songs/media/amp.nam").replaceWithText ("{}");
    dir.getFile().getChildFile ("evil.nam").replaceWithText ("{}");
    auto s = song();
    auto t = track ("gtr");
    // The spaces around the first path are deliberate: the state checked below must hold the path
    // without them.
    t.fx = { fx ("nam: songs/media/amp.nam "), fx ("nam:../evil.nam"), fx ("clap:/tmp/x.clap") };
    auto sv = track ("spec");
    sv.source.kind = "spectral";
    sv.source.id = "../outside.json#lead";
    s.tracks = { t, sv };
    juce::String errors;
    veskdaw::EditBuildReport rep;
    auto edit = veskdaw::buildEdit (*eng, s, engine::Edit::forEditing, &errors, &rep);

    ASSERT_NE (rep.tracks[0].fx[0], nullptr);
    EXPECT_EQ (rep.tracks[0].fx[0]->state["file"].toString(),
               root.getChildFile ("songs/media/amp.nam").getFullPathName());
    // A refused effect leaves a null in its slot, so the report's indexes still match the song's
    // effect list.
    EXPECT_EQ (rep.tracks[0].fx[1], nullptr);
    EXPECT_EQ (rep.tracks[0].fx[2], nullptr);
    // Comparing the whole string also shows that the two refused effects add nothing to errors.
    // The path is reported without its "#lead" part.
    EXPECT_EQ (errors, "spec: capture outside the payload and media folders: ../outside.json\n");
    EXPECT_EQ (typesOf (edit->getTrack (1)->getPluginList()).joinIntoString (","), "volume,level");
    unsetenv ("VESKDAW_AUDIO_THREADS");
}
