// The rack on a real Edit: modules bound through the engine's effect map
// with a missing VST3 in the middle of a chain (the knobs after it still
// write their own entry), the equaliser's and compressor's knobs and the
// song values they send, the map after a delta, a crashed plug-in that
// retries only from its note, and posted edits that run only while the
// panel exists.

#include "rack/FxRackPanel.h"

#include <engine/bridge/EditBuilder.h>
#include <engine/bridge/EngineUpdater.h>
#include <engine/plugins/EngineSetup.h>
#include <engine/processors/Compressor.h>
#include <engine/processors/Equaliser.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace veskdaw;
using namespace veskdaw::rack;

namespace
{
SongFx fx (const juce::String& id, const juce::String& type = "faustfx")
{
    SongFx f;
    f.id = id;
    f.type = type;
    return f;
}

juce::MouseEvent mouse (juce::Component& c, juce::Point<int> pos,
                        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    auto src = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (src, pos.toFloat(), mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, pos.toFloat(), t, 1, false);
}

void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

// A private HOME and payload root: the engine reads no user files.
struct Rig : ::testing::Test
{
    juce::TemporaryFile dir;
    std::string oldHome;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<engine::Engine> eng;
    Song song;

    void SetUp() override
    {
        oldHome = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
        dir.getFile().getChildFile ("home").createDirectory();
        setenv ("HOME", dir.getFile().getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        setenv ("VESKDAW_AUDIO_THREADS", "1", 1);
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        eng = createVeskdawEngine();
        SongTrack lead;
        lead.name = "lead";
        lead.source.kind = "audio";
        // the VST3 is not installed: it makes no plugin
        lead.fx = { fx ("eq", "eq"), fx ("vst3:Not Installed Anywhere"), fx ("comp", "comp") };
        SongTrack pad;
        pad.name = "pad";
        pad.source.kind = "audio";
        pad.fx = { fx ("comp", "comp"), fx ("eq", "eq") };
        song.tracks = { lead, pad };
        song.master = { fx ("vst3:Also Missing"), fx ("comp", "comp") };
    }
    void TearDown() override
    {
        eng.reset();
        gui.reset();
        setenv ("HOME", oldHome.c_str(), 1);
        unsetenv ("VESKDAW_AUDIO_THREADS");
        dir.getFile().deleteRecursively();
    }

    static juce::StringArray keysOf (const FxRackPanel::Module& m)
    {
        juce::StringArray s;
        for (auto& k : m.knobs)
            s.add (k->key);
        return s;
    }
};
} // namespace

TEST_F (Rig, ModulesFindTheirPluginsThroughTheMapGapsKept)
{
    EditBuildReport report;
    auto edit = buildEdit (*eng, song, engine::Edit::forEditing, nullptr, &report);
    const auto map = FxPluginMap::fromReport (report, song);
    using Scope = FxPluginMap::Scope;
    EXPECT_NE (dynamic_cast<engine::EqualiserPlugin*> (map.at (Scope::track, 0, 0)), nullptr);
    EXPECT_EQ (map.at (Scope::track, 0, 1), nullptr) << "the missing VST3 keeps its gap";
    EXPECT_NE (dynamic_cast<engine::CompressorPlugin*> (map.at (Scope::track, 0, 2)), nullptr);
    EXPECT_EQ (map.at (Scope::master, 0, 0), nullptr);
    EXPECT_NE (dynamic_cast<engine::CompressorPlugin*> (map.at (Scope::master, 0, 1)), nullptr);
    EXPECT_EQ (map.at (Scope::track, 0, 3), nullptr);
    EXPECT_EQ (map.at (Scope::bus, 0, 0), nullptr);

    FxRackPanel panel;
    panel.song = &song;
    panel.pluginAt = [&] (int n) { return map.at (Scope::track, panel.target().owner, n); };
    std::vector<std::tuple<int, juce::String, float>> knobs;
    panel.onKnob = [&] (int entry, const juce::String& key, float v) {
        knobs.emplace_back (entry, key, v);
        return true;
    };
    panel.setSize (900, 200);
    panel.open ({ Kind::track, 0 });
    ASSERT_EQ (panel.moduleCount(), 3);
    EXPECT_EQ (keysOf (*panel.module (0)).joinIntoString (","), "loFreq,loGain,midFreq,midGain,midQ,midFreq2,midGain2,midQ2")
        << "the first 8 keyed parameters in the engine's order";
    EXPECT_TRUE (panel.module (1)->knobs.empty());
    EXPECT_TRUE (panel.module (1)->vst3);
    EXPECT_EQ (keysOf (*panel.module (2)).joinIntoString (","), "threshold,ratio,attack,release,outputDb");

    // The compressor's knobs after the gap write the compressor's entry.
    auto* comp = dynamic_cast<engine::CompressorPlugin*> (map.at (Scope::track, 0, 2));
    panel.module (2)->knobs[0]->setValue (0.5, juce::sendNotificationSync);
    panel.module (2)->knobs[1]->setValue (0.5, juce::sendNotificationSync);
    ASSERT_EQ (knobs.size(), 2u);
    EXPECT_EQ (std::get<0> (knobs[0]), 2);
    EXPECT_EQ (std::get<1> (knobs[0]), "threshold");
    EXPECT_NEAR (std::get<2> (knobs[0]), -6.0206f, 1.0e-3f);
    EXPECT_EQ (std::get<1> (knobs[1]), "ratio");
    EXPECT_NEAR (std::get<2> (knobs[1]), 2.0f, 1.0e-4f) << "an N:1 ratio";
    EXPECT_FLOAT_EQ (comp->thresholdGain->getBaseValue(), 0.5f) << "the engine moved at once";

    // A refused move leaves the engine alone and springs back.
    panel.onKnob = [] (int, const juce::String&, float) { return false; };
    panel.module (2)->knobs[4]->setValue (-3.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (comp->outputDb->getBaseValue(), 0.0f);
    EXPECT_DOUBLE_EQ (panel.module (2)->knobs[4]->getValue(), 0.0);

    EXPECT_TRUE (panel.census().startsWith ("target=\"lead\" kind=track modules=3 knobs=13 unbound=0"));
    panel.open ({ Kind::master, 0 });
    EXPECT_EQ (panel.moduleCount(), 2);
    EXPECT_TRUE (panel.module (0)->knobs.empty());
}

TEST_F (Rig, ARebuildRefreshesTheRackAgainstTheChainItBuilt)
{
    // A new master chain (as a finished auto-master writes it): when the
    // rack refreshes, its entries already match the Edit's, so its modules
    // bind their live plugins without the master being opened again.
    EngineUpdater updater (*eng);
    updater.attachPlayback = false;
    updater.rebuildEngine (song);
    auto mastered = song;
    mastered.master = { fx ("eq", "eq"), fx ("comp", "comp") };
    engine::Plugin* bound = nullptr;
    updater.hooks.refreshFxRack = [&] {
        bound = heardPlugin (updater.fxPlugins(), mastered, updater.getEngineSong(), { Kind::master, 0 }, 0);
    };
    updater.rebuildEngine (mastered);
    EXPECT_NE (dynamic_cast<engine::EqualiserPlugin*> (bound), nullptr);
}

TEST_F (Rig, TheMapFollowsADelta)
{
    EngineUpdater updater (*eng);
    updater.attachPlayback = false;
    int refreshes = 0;
    updater.hooks.refreshFxRack = [&] { ++refreshes; };
    updater.rebuildEngine (song);
    ASSERT_EQ (refreshes, 1);
    using Scope = FxPluginMap::Scope;
    auto* leadEq = updater.fxPlugins().at (Scope::track, 0, 0);
    ASSERT_NE (leadEq, nullptr);

    // The pad's chain turned round: new plugins, read back in entry order;
    // the lead's chain and its gap stay as they were.
    auto next = song;
    std::swap (next.tracks[1].fx[0], next.tracks[1].fx[1]);
    next.tracks[1].fx[1].params["ratio"] = 2.0f;
    ASSERT_TRUE (updater.applyEngineDelta (next, false)) << updater.getLastBuildErrors();
    EXPECT_EQ (refreshes, 2);
    EXPECT_NE (dynamic_cast<engine::EqualiserPlugin*> (updater.fxPlugins().at (Scope::track, 1, 0)), nullptr);
    auto* padComp = dynamic_cast<engine::CompressorPlugin*> (updater.fxPlugins().at (Scope::track, 1, 1));
    ASSERT_NE (padComp, nullptr);
    EXPECT_FLOAT_EQ (padComp->ratio->getBaseValue(), 0.5f);
    EXPECT_EQ (updater.fxPlugins().at (Scope::track, 0, 0), leadEq);
    EXPECT_EQ (updater.fxPlugins().at (Scope::track, 0, 1), nullptr);
    EXPECT_NE (dynamic_cast<engine::CompressorPlugin*> (updater.fxPlugins().at (Scope::track, 0, 2)), nullptr);

    // A foreign Edit leaves no plugins behind and tells the rack.
    updater.adoptForeignEdit (buildEdit (*eng, next));
    EXPECT_EQ (updater.fxPlugins().at (Scope::track, 1, 0), nullptr);
    EXPECT_EQ (refreshes, 3);
}

TEST_F (Rig, ACrashedPlugInRetriesOnlyFromItsNote)
{
    FxRackPanel panel;
    panel.song = &song;
    panel.isQuarantined = [] (const SongFx& f) { return f.id.startsWith ("vst3:"); };
    juce::StringArray calls;
    panel.onRetry = [&] (const SongFx& f) { calls.add ("retry " + f.id); };
    panel.onChainEdit = [&] (const ChainEdit& e) {
        calls.add ((e.op == ChainEdit::Op::bypass ? "bypass " : e.op == ChainEdit::Op::remove ? "remove " : "other ")
                   + juce::String (e.index));
        return true;
    };
    panel.setSize (900, 200);
    panel.open ({ Kind::track, 0 });
    auto* m = panel.module (1);
    ASSERT_TRUE (m->quarantined);
    const auto h = FxRackPanel::Module::headerFor (m->getWidth());

    m->mouseDown (mouse (*m, h.bypass.getCentre().toInt()));
    m->mouseDown (mouse (*m, h.remove.getCentre().toInt()));
    EXPECT_TRUE (calls.isEmpty()) << "edits are posted";
    settle();
    EXPECT_EQ (calls.joinIntoString ("|"), "bypass 1|remove 1");
    m = panel.module (1);
    ASSERT_NE (m, nullptr);
    m->mouseDown (mouse (*m, m->noteArea().getCentre()));
    settle();
    EXPECT_EQ (calls.joinIntoString ("|"), "bypass 1|remove 1|retry vst3:Not Installed Anywhere");
}

TEST_F (Rig, APostedEditAfterThePanelIsGoneDoesNothing)
{
    int edits = 0;
    {
        FxRackPanel panel;
        panel.song = &song;
        panel.onChainEdit = [&] (const ChainEdit&) { return ++edits > 0; };
        panel.open ({ Kind::track, 0 });
        panel.removeFx (0);
        panel.moveFx (0, 1);
        panel.toggleBypass (2);
    }
    settle();
    EXPECT_EQ (edits, 0);

    // While it exists they run in order; a move onto its own place asks nothing.
    FxRackPanel panel;
    panel.song = &song;
    juce::StringArray seen;
    panel.onChainEdit = [&] (const ChainEdit& e) {
        seen.add (juce::String ((int) e.op) + ":" + juce::String (e.index) + ">" + juce::String (e.to));
        return true;
    };
    panel.open ({ Kind::track, 0 });
    panel.moveFxTo (1, 1);
    panel.moveFx (2, 1);
    panel.moveFx (0, 1);
    settle();
    EXPECT_EQ (seen.joinIntoString (" "), "2:0>1");
}
