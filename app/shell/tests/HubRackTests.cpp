// The effect rack on the real hub: every chain edit and every knob gesture is
// one undo step (saved, the engine patched, undo giving back what is heard),
// a move onto its own place is none, all of it is refused while a take
// waits; the lanes, the mixer and the commands open it on their chain; the
// action rails' cords end on the mixer's strips while it shows.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <engine/processors/Compressor.h>
#include <faces/FaustFace.h>
#include <song/SongFile.h>
#include <song/SongJson.h>

#include <gtest/gtest.h>

using veskdaw::rack::ChainEdit;
using veskdaw::rack::Kind;

namespace
{
veskdaw::SongFx fx (const juce::String& id, const juce::String& type)
{
    veskdaw::SongFx f;
    f.id = id;
    f.type = type;
    return f;
}

struct HubRack : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;

    void SetUp() override { hub.setSize (1400, 860); }
    veskdaw::SongStore& store() { return hub.getStore(); }
    size_t undoDepth() { return store().history.undoStack.size(); }
    std::vector<veskdaw::SongFx>& chain (int track) { return store().song.tracks[(size_t) track].fx; }
    void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (40); }
};
} // namespace

TEST_F (HubRack, EveryChainEditIsOneUndoStep)
{
    auto& rack = hub.getRack();
    hub.openRack ({ Kind::track, 0 });
    ASSERT_TRUE (hub.isRackShown());
    EXPECT_TRUE (rack.isVisible());
    EXPECT_TRUE (hub.getStatusText().startsWith ("rack: " + store().song.tracks[0].name));
    const auto before = chain (0).size();
    const auto depth = undoDepth();

    rack.addFx (fx ("comp", "comp"));
    ASSERT_EQ (chain (0).size(), before + 1);
    EXPECT_EQ (undoDepth(), depth + 1);
    // the engine plays it at once and the module's knobs hold its parameters
    auto* comp = dynamic_cast<engine::CompressorPlugin*> (rack.pluginAt ((int) before));
    ASSERT_NE (comp, nullptr);
    EXPECT_EQ ((int) rack.module ((int) before)->knobs.size(), 5);

    rack.addFx (fx ("eq", "eq"));
    EXPECT_EQ (undoDepth(), depth + 2);
    EXPECT_TRUE (rack.runEdit (ChainEdit::bypass ((int) before)));
    EXPECT_TRUE (chain (0)[before].bypass);
    EXPECT_FALSE (rack.pluginAt ((int) before)->isEnabled()) << "bypass reaches the live plugin";
    EXPECT_EQ (undoDepth(), depth + 3);
    EXPECT_TRUE (rack.runEdit (ChainEdit::moveTo ((int) before + 1, (int) before)));
    EXPECT_EQ (chain (0)[before].type, "eq");
    EXPECT_EQ (undoDepth(), depth + 4);
    // next to itself, past the end: nothing, not even an undo step
    EXPECT_FALSE (rack.runEdit (ChainEdit::moveTo ((int) before, (int) before)));
    EXPECT_FALSE (rack.runEdit (ChainEdit::move ((int) before + 1, 1)));
    EXPECT_FALSE (rack.runEdit (ChainEdit::remove (99)));
    EXPECT_EQ (undoDepth(), depth + 4);
    EXPECT_TRUE (rack.runEdit (ChainEdit::replace ((int) before, fx ("comp", "comp"))));
    EXPECT_EQ (undoDepth(), depth + 5);
    EXPECT_TRUE (rack.runEdit (ChainEdit::remove ((int) before)));
    EXPECT_EQ (undoDepth(), depth + 6);

    // saved: the file holds the chain as it is now
    veskdaw::Song saved;
    ASSERT_TRUE (veskdaw::parseSong (store().songFile, saved));
    EXPECT_EQ (saved.tracks[0].fx.size(), chain (0).size());

    for (int i = 0; i < 6; ++i)
        hub.undo();
    EXPECT_EQ (chain (0).size(), before);
    EXPECT_EQ (rack.moduleCount(), (int) before) << "the rack follows the undo";
}

TEST_F (HubRack, AKnobGestureIsOneUndoStepAndUndoRestoresTheEngine)
{
    auto& rack = hub.getRack();
    hub.openRack ({ Kind::master, 0 });
    const int n = (int) store().song.master.size();
    rack.addFx (fx ("comp", "comp"));
    const auto depth = undoDepth();

    // a drag: three moves, then the release
    for (float db : { -3.0f, -6.0f, -12.0f })
        ASSERT_TRUE (rack.onKnob (n, "threshold", db));
    rack.onKnobEnd();
    EXPECT_EQ (undoDepth(), depth + 1);
    EXPECT_FLOAT_EQ (store().song.master[(size_t) n].params.at ("threshold"), -12.0f);
    auto* comp = dynamic_cast<engine::CompressorPlugin*> (rack.pluginAt (n));
    ASSERT_NE (comp, nullptr);
    EXPECT_NEAR (comp->thresholdGain->getBaseValue(), std::pow (10.0f, -12.0f / 20.0f), 1.0e-4f);

    hub.undo();
    EXPECT_EQ (store().song.master[(size_t) n].params.count ("threshold"), 0u);
    comp = dynamic_cast<engine::CompressorPlugin*> (rack.pluginAt (n));
    ASSERT_NE (comp, nullptr);
    EXPECT_FLOAT_EQ (comp->thresholdGain->getBaseValue(), comp->thresholdGain->getDefaultValue())
        << "the engine plays the restored value";

    // Through the knob itself: a wheel step is a gesture of its own.
    auto* knob = rack.module (n)->knobs[4].get();
    ASSERT_EQ (knob->key, "outputDb");
    knob->setValue (-3.0, juce::sendNotificationSync);
    settle();
    EXPECT_EQ (undoDepth(), depth + 1);
    EXPECT_FLOAT_EQ (store().song.master[(size_t) n].params.at ("outputDb"), -3.0f);
}

TEST_F (HubRack, RefusedWhileATakeWaits)
{
    auto take = store().song;
    take.tracks[0].gainDb -= 3.0;
    const auto name = "_prop_" + store().songName;
    env.root.getChildFile ("songs").getChildFile (name + ".json").replaceWithText (veskdaw::songToJsonText (take));
    ASSERT_TRUE (hub.getReview().onProposal (name));
    ASSERT_TRUE (hub.isTakePending());

    auto& rack = hub.getRack();
    hub.openRack ({ Kind::master, 0 });
    const auto master = store().song.master.size();
    const auto depth = undoDepth();
    rack.addFx (fx ("comp", "comp"));
    EXPECT_FALSE (rack.onKnob (0, "threshold", -20.0f));
    rack.onKnobEnd();
    EXPECT_EQ (store().song.master.size(), master);
    EXPECT_EQ (undoDepth(), depth);
    EXPECT_TRUE (hub.getStatusText().contains ("resolve the pending take first"));

    // the ask button of the master card says so and sends nothing
    rack.verdict = juce::JSON::parse (R"({"pass": false, "checks": [{"name": "loudness", "ok": false}]})");
    rack.askAgent();
    EXPECT_FALSE (hub.getMixer().pointedAtMaster);
}

TEST_F (HubRack, TheLanesTheMixerAndTheCommandsOpenIt)
{
    auto& rack = hub.getRack();
    const int last = (int) store().song.tracks.size() - 1;
    auto* lane = hub.getLane (last);
    ASSERT_NE (lane, nullptr);
    ASSERT_TRUE ((bool) lane->onOpenRack);
    lane->onOpenRack();
    EXPECT_EQ (rack.target().kind, Kind::track);
    EXPECT_EQ (rack.target().owner, last);
    hub.closeRack();
    EXPECT_FALSE (rack.isVisible());

    // the mixer's insert chips and strip tops: track, master, bus codes
    auto& open = hub.getMixer().actions().openRack;
    ASSERT_TRUE ((bool) open);
    const double gain = store().song.tracks[1].gainDb;
    open (1);
    EXPECT_EQ (rack.target().owner, 1);
    EXPECT_DOUBLE_EQ (store().song.tracks[1].gainDb, gain) << "looking at the effects never moves the level";
    // the strip opened becomes the selection
    EXPECT_EQ (hub.getLaneSelection().primary, 1);
    EXPECT_EQ (hub.getLaneSelection().tracks, (std::set<int> { 1 }));
    open (-1);
    EXPECT_EQ (rack.target().kind, Kind::master);
    ASSERT_FALSE (store().song.buses.empty());
    open (-2);
    EXPECT_EQ (rack.target().kind, Kind::bus);
    EXPECT_EQ (rack.target().owner, 0);

    EXPECT_TRUE (hub.runCommand ("edit.trackRack"));
    EXPECT_EQ (rack.target().kind, Kind::track);
    EXPECT_TRUE (hub.runCommand ("edit.masterRack"));
    EXPECT_EQ (rack.target().kind, Kind::master);

    // A module without a live plugin has no face to open, and says so.
    ASSERT_TRUE ((bool) rack.onOpenFace);
    rack.onOpenFace (999);
    EXPECT_EQ (hub.getStatusText(), "no plugin there to open");

    // A pointed module is context for the producer while the rack shows.
    hub.openRack ({ Kind::track, 0 });
    if (rack.moduleCount() == 0)
        rack.addFx (fx ("eq", "eq"));
    rack.togglePoint (0);
    veskdaw::AskContext ctx;
    hub.addSelectionContext (ctx);
    EXPECT_EQ (ctx.fxPointedJson, rack.pointedSelectionJson());
    EXPECT_TRUE (ctx.fxPointedJson.startsWith ("{\"type\": \"fx\", \"scope\": \"track\""));
    hub.closeRack();
    EXPECT_EQ (rack.pointed(), -1);
}

TEST_F (HubRack, TheRailsCordsEndOnTheMixersStrips)
{
    hub.setView (1);
    ASSERT_TRUE (hub.getMixer().isVisible());
    veskdaw::CordEnds ends;
    hub.mixerCordEnds (ends);
    ASSERT_TRUE ((bool) ends.masterPoint && (bool) ends.trackRow);
    const auto master = ends.masterPoint();
    ASSERT_TRUE (master.has_value());
    const auto strip = hub.getPatchField().getLocalArea (&hub.getMixer(), hub.getMixer().layout().masterStrip()).toFloat();
    EXPECT_TRUE (strip.expanded (1.0f).contains (*master));
    const auto row = ends.trackRow (store().song.tracks[0].name);
    ASSERT_TRUE (row.has_value());
    EXPECT_FALSE (ends.trackRow ("no such track").has_value());

    hub.setView (0);
    veskdaw::CordEnds arrange;
    hub.mixerCordEnds (arrange);
    EXPECT_FALSE ((bool) arrange.masterPoint) << "without the mixer the far ends hang free";
}

namespace
{
faces::FaustFace* faceOwnedBy (MainComponent& hub, const juce::String& owner)
{
    for (int i = 0; i < hub.faceWindowCount(); ++i)
        if (auto* w = hub.faceWindowAt (i); w != nullptr && w->getName().endsWith (" - " + owner) && w->getChrome() != nullptr)
            return dynamic_cast<faces::FaustFace*> (w->getChrome()->getContent());
    return nullptr;
}
} // namespace

TEST_F (HubRack, BusAndMasterFaceKnobsWriteTheSongAsOneStepAndOutliveARebuild)
{
    struct Case { Kind kind; const char* owner; };
    for (auto c : { Case { Kind::bus, "bus:verb" }, Case { Kind::master, "MASTER" } })
    {
        SCOPED_TRACE (c.owner);
        auto chainOf = [&]() -> std::vector<veskdaw::SongFx>& {
            return c.kind == Kind::master ? store().song.master : store().song.buses[0].fx;
        };
        ASSERT_FALSE (chainOf().empty());
        hub.openRack ({ c.kind, 0 });
        auto& rack = hub.getRack();
        ASSERT_NE (rack.pluginAt (0), nullptr);
        rack.onOpenFace (0);
        auto* face = faceOwnedBy (hub, c.owner);
        ASSERT_NE (face, nullptr);
        ASSERT_GT (face->getNumKnobs(), 0);
        const int windows = hub.faceWindowCount();
        rack.onOpenFace (0);   // one face per plugin
        EXPECT_EQ (hub.faceWindowCount(), windows);

        auto* knob = face->getHeroKnob() != nullptr ? face->getHeroKnob() : face->getKnob (0);
        const auto name = knob->getName();
        const double lo = knob->getMinimum(), hi = knob->getMaximum();
        const double target = lo + 0.3 * (hi - lo);
        const auto before = chainOf()[0].params;
        const auto depth = undoDepth();
        knob->setValue (target, juce::sendNotificationSync);
        face->onKnobReleased();
        EXPECT_EQ (undoDepth(), depth + 1);
        EXPECT_NE (chainOf()[0].params, before);

        // rebuilt from the song, the face opens again on the new plugin with the value kept
        hub.rebuildEngine (store().song);
        ASSERT_TRUE (pumpUntil ([&] { return faceOwnedBy (hub, c.owner) != nullptr; }, 3000));
        auto* knob2 = faceOwnedBy (hub, c.owner)->findKnob (name);
        ASSERT_NE (knob2, nullptr);
        EXPECT_NEAR (knob2->parameter().getCurrentValue(), target, 1e-3 * (hi - lo));

        hub.getStore().undo();
        EXPECT_EQ (chainOf()[0].params, before);
    }
}
