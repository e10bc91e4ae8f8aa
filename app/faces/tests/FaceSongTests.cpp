// A face on a real program voice: its census, and a knob move written into
// the song's params that the next engine build keeps; a hosted CLAP effect's
// face with its plug-in's name and parameters.

#include "faces/FaceParams.h"
#include "faces/FaceShelf.h"
#include "faces/FaustFace.h"

#include <engine/bridge/EditBuilder.h>
#include <engine/hosting/ClapHostPlugin.h>
#include <engine/plugins/EngineSetup.h>
#include <engine/plugins/FaustInstrumentPlugin.h>
#include <engine/processors/Compressor.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace faces;

namespace
{
// Each test gets a home and a program root of its own in one temporary directory. SetUp names them
// through the environment before the test body creates its engine, and the body's locals (engine,
// Edit, face) are gone before TearDown removes the directory.
struct ProgramVoice : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile dir;
    std::string oldHome;

    void SetUp() override
    {
        // Copied into a std::string at once, because the pointer from getenv may not outlive the
        // setenv below; an unset HOME is kept as an empty string.
        oldHome = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
        auto home = dir.getFile().getChildFile ("home");
        home.createDirectory();
        dir.getFile().getChildFile ("payload/agent").createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("VESKDAW_ROOT", dir.getFile().getChildFile ("payload").getFullPathName().toRawUTF8(), 1);
        setenv ("VESKDAW_AUDIO_THREADS", "1", 1);
    }
    void TearDown() override
    {
        setenv ("HOME", oldHome.c_str(), 1);
        unsetenv ("VESKDAW_ROOT");
        unsetenv ("VESKDAW_AUDIO_THREADS");
        // Set by the CLAP test alone; cleared here because a failed ASSERT leaves that test's body
        // early, while TearDown still runs.
        unsetenv ("CLAP_PATH");
        dir.getFile().deleteRecursively();
    }

    // One track with the voice as its source and a compressor as fx 0. No params are set here, so
    // what a test later finds there was written by a knob move or by writeSongParam.
    static veskdaw::Song songWith (const juce::String& voice)
    {
        veskdaw::Song s;
        veskdaw::SongTrack t;
        t.name = "bass";
        t.source.kind = "faust";
        t.source.id = voice;
        veskdaw::SongFx comp;
        comp.id = "comp";
        comp.type = "comp";
        t.fx.push_back (comp);
        s.tracks.push_back (t);
        return s;
    }
};
} // namespace

TEST_F (ProgramVoice, KnobMoveReachesTheSongAndSurvivesARebuild)
{
    auto eng = veskdaw::createVeskdawEngine();
    auto song = songWith ("acid303_slide");
    veskdaw::EditBuildReport rep;
    juce::String errors;
    auto edit = veskdaw::buildEdit (*eng, song, engine::Edit::forEditing, &errors, &rep);
    auto* voice = dynamic_cast<veskdaw::FaustInstrumentPlugin*> (rep.tracks[0].source);
    ASSERT_NE (voice, nullptr);
    ASSERT_TRUE (voice->hasDsp());

    FaustFace face (*voice, voice->getDspName(), "bass", "FAUST DSP");
    ASSERT_GT (face.getNumKnobs(), 0);
    // the census names every knob but the hero, once
    int counted = face.getHeroKnob() != nullptr ? 1 : 0;
    // The hero is left out of the section counts, so it was added by hand above: five knobs with a
    // hero give 1 + 4.
    for (auto& [name, n] : face.sectionCounts())
        counted += n;
    EXPECT_EQ (counted, face.getNumKnobs());
    EXPECT_TRUE (face.sectionCensus().isNotEmpty());

    // the owner writes each move into the song under the label the build reads
    face.onKnobMoved = [&] (engine::AutomatableParameter& p, float v) {
        // Place { 0, -1 } is the source of track 0, so the value lands in source.params; an fx
        // index from 0 up chooses an effect instead.
        writeSongParam (song, { 0, -1 }, songParamFor (*voice, p, v));
    };
    auto* knob = face.getHeroKnob() != nullptr ? face.getHeroKnob() : face.getKnob (0);
    const auto name = knob->getName();
    const double lo = knob->getMinimum(), hi = knob->getMaximum();
    // Four fifths of the way up whatever range the voice has: for 100 to 1100 this is 900, and the
    // tolerance 1e-3 * (hi - lo) below is then 1.
    const double target = lo + 0.8 * (hi - lo);
    // The synchronous notification runs onKnobMoved before setValue returns, so the song can be
    // read on the next line without running the message loop.
    knob->setValue (target, juce::sendNotificationSync);
    ASSERT_EQ (song.tracks[0].source.params.size(), 1u);
    const auto key = song.tracks[0].source.params.begin()->first;
    EXPECT_NEAR (song.tracks[0].source.params.begin()->second, target, 1e-3 * (hi - lo));

    // a new Edit from the song has the moved value
    veskdaw::EditBuildReport rep2;
    auto edit2 = veskdaw::buildEdit (*eng, song, engine::Edit::forEditing, &errors, &rep2);
    auto* voice2 = dynamic_cast<veskdaw::FaustInstrumentPlugin*> (rep2.tracks[0].source);
    ASSERT_NE (voice2, nullptr);
    // Without this flag the test would pass when no bound label equals the key, as the loop would
    // then check nothing.
    bool found = false;
    for (auto& [p, label] : voice2->getBoundParams())
        if (juce::String (label) == key)
        {
            found = true;
            EXPECT_NEAR (p->getCurrentValue(), target, 1e-3 * (hi - lo)) << name;
        }
    EXPECT_TRUE (found) << key;
}

TEST_F (ProgramVoice, CompressorKnobsWriteTheSongsUnits)
{
    auto eng = veskdaw::createVeskdawEngine();
    auto song = songWith ("acid303_slide");
    veskdaw::EditBuildReport rep;
    auto edit = veskdaw::buildEdit (*eng, song, engine::Edit::forEditing, nullptr, &rep);
    auto* comp = dynamic_cast<engine::CompressorPlugin*> (rep.tracks[0].fx[0]);
    ASSERT_NE (comp, nullptr);
    struct Case { engine::AutomatableParameter* p; float engineValue; const char* key; float songValue; };
    // The engine holds the threshold as a gain and the ratio as its reciprocal, the song holds
    // decibels and n:1, so 20 * log10 (0.5) = -6.0206 and 1 / 0.25 = 4. The attack passes through
    // unchanged.
    const Case cases[] = { { comp->thresholdGain, 0.5f, "threshold", -6.0206f }, { comp->ratio, 0.25f, "ratio", 4.0f },
                           { comp->attackMs, 12.0f, "attack", 12.0f } };
    for (auto& c : cases)
    {
        const auto sp = songParamFor (*comp, *c.p, c.engineValue);
        EXPECT_EQ (sp.key, c.key);
        EXPECT_NEAR (sp.value, c.songValue, 1e-3f) << c.key;
        EXPECT_TRUE (writeSongParam (song, { 0, 0 }, sp));
        EXPECT_FALSE (writeSongParam (song, { 0, 0 }, sp)) << "the same value again changes nothing";
    }
    // rebuilt, the compressor reads the keys back
    auto edit2 = veskdaw::buildEdit (*eng, song, engine::Edit::forEditing, nullptr, &rep);
    // The first Edit's parameters were never moved, only passed with a value to songParamFor, so
    // the values checked below come from the song's -6.0206 and 4, converted back.
    auto* comp2 = dynamic_cast<engine::CompressorPlugin*> (rep.tracks[0].fx[0]);
    ASSERT_NE (comp2, nullptr);
    EXPECT_NEAR (comp2->thresholdGain->getCurrentValue(), 0.5f, 1e-3f);
    EXPECT_NEAR (comp2->ratio->getCurrentValue(), 0.25f, 1e-4f);

    // places outside the song are refused
    EXPECT_FALSE (writeSongParam (song, { 1, -1 }, { "x", 1.0f }));
    EXPECT_FALSE (writeSongParam (song, { 0, 3 }, { "x", 1.0f }));
    // Here the place is valid and the empty key is what is refused.
    EXPECT_FALSE (writeSongParam (song, { 0, -1 }, { "", 1.0f }));
}

#ifdef VESK_CLAP_TEST_PLUGIN
TEST_F (ProgramVoice, ClapEffectFaceShowsItsPluginAndWritesItsParameters)
{
    const auto clapDir = dir.getFile().getChildFile ("clap");
    clapDir.createDirectory();
    ASSERT_TRUE (juce::File (VESK_CLAP_TEST_PLUGIN).copyFileTo (clapDir.getChildFile ("vesk_test.clap")));
    // Set before the engine and the Edit are made, so that the copied plug-in can be found when
    // the song asks for it.
    setenv ("CLAP_PATH", clapDir.getFullPathName().toRawUTF8(), 1);

    auto eng = veskdaw::createVeskdawEngine();
    auto song = songWith ("acid303_slide");
    veskdaw::SongFx clap;
    clap.id = "clap:vesk_test.clap";
    song.tracks[0].fx = { clap };
    // Gives null when the build made no effect or one that is not a CLAP plug-in, so each caller
    // asserts on the result before using it.
    auto loaded = [&] (veskdaw::EditBuildReport& rep) {
        auto* p = rep.tracks.empty() || rep.tracks[0].fx.empty() ? nullptr : dynamic_cast<veskdaw::ClapPlugin*> (rep.tracks[0].fx[0]);
        if (p != nullptr)
            p->initialise ({ 44100.0, 512 });   // as the playback does before its first block
        return p;
    };
    veskdaw::EditBuildReport rep;
    auto edit = veskdaw::buildEdit (*eng, song, engine::Edit::forEditing, nullptr, &rep);
    auto* plugin = loaded (rep);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->isLoaded()) << plugin->getLoadError();

    FaceLabels labels;
    auto content = makeFaceContent (*plugin, "bass", labels);
    EXPECT_EQ (labels.title, "Vesk Test Gain");
    auto* face = dynamic_cast<FaustFace*> (content.get());
    ASSERT_NE (face, nullptr);
    FaceKnob* gain = nullptr;
    juce::StringArray names;
    for (int i = 0; i < face->getNumKnobs(); ++i)
    {
        names.add (face->getKnob (i)->getName());
        if (face->getKnob (i)->getName() == "Output Gain")
            gain = face->getKnob (i);
    }
    // Sorted so that the order of the knobs does not matter. Ignoring case puts "mix" before
    // "Output Gain"; a case-sensitive sort would put the capital first.
    names.sort (true);
    EXPECT_EQ (names.joinIntoString (","), "mix,Output Gain");
    ASSERT_NE (gain, nullptr);
    EXPECT_DOUBLE_EQ (gain->getMaximum(), 2.0);

    // the move lands in the song under the plug-in's parameter name and survives a rebuild
    face->onKnobMoved = [&] (engine::AutomatableParameter& p, float v) {
        writeSongParam (song, { 0, 0 }, songParamFor (*plugin, p, v));
    };
    // 1.5 lies above 1, so it could not come back as 1.5 had it been stored on a 0..1 scale.
    gain->setValue (1.5, juce::sendNotificationSync);
    ASSERT_EQ (song.tracks[0].fx[0].params.count ("Output Gain"), 1u);
    EXPECT_FLOAT_EQ (song.tracks[0].fx[0].params.at ("Output Gain"), 1.5f);

    veskdaw::EditBuildReport rep2;
    auto edit2 = veskdaw::buildEdit (*eng, song, engine::Edit::forEditing, nullptr, &rep2);
    auto* plugin2 = loaded (rep2);
    ASSERT_NE (plugin2, nullptr);
    auto* gain2 = plugin2->getAutomatableParameterByID ("Output Gain");
    ASSERT_NE (gain2, nullptr);
    EXPECT_FLOAT_EQ (gain2->getCurrentValue(), 1.5f);
}
#endif
