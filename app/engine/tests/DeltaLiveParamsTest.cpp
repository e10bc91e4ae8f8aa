// Live parameter access (controllers, the effect rack's bus slots) and the
// tune panel's target and live switch.
#include "DeltaTestUtil.h"

#include <engine/plugins/FaustEffectPlugin.h>
#include <engine/bridge/LiveParams.h>

using namespace deltatest;

namespace
{
// The instrument is the same for each track, so lookups in these tests can differ only by track
// name and by the effects passed in.
SongTrack named (const juce::String& name, std::vector<SongFx> fx = {})
{
    SongTrack t;
    t.name = name;
    t.source = { "faust", "kick_808", {}, {} };
    t.fx = std::move (fx);
    return t;
}

SongFx trim()
{
    SongFx f;
    f.id = "fx_trim";
    return f;
}
} // namespace

TEST (DeltaLiveParams, FindsParametersByTrackNameAndPartOfTheName)
{
    auto eng = makeEngine();
    Song s;
    // Two tracks are called "lead" and only the second has an effect, so a search for "level"
    // shows whether it goes on after a first track without a match.
    s.tracks = { named ("bass"), named ("lead"), named ("lead", { trim() }) };
    s.master = { trim() };
    auto edit = veskdaw::buildEdit (*eng, s);

    // exact "master" searches the master list; "Master" looks for a track
    auto* m = veskdaw::findLiveParam (edit.get(), s, "master", "LEV");
    // "LEV" must reach a parameter although the case differs and the word is cut short. The
    // assertion stops the test before a null result is dereferenced.
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (&m->getPlugin(), edit->getMasterPluginList()[0]);
    EXPECT_EQ (veskdaw::findLiveParam (edit.get(), s, "Master", "level"), nullptr);
    // the master fader, kept apart from the master list, after the list
    auto* fader = veskdaw::findLiveParam (edit.get(), s, "master", "volume");
    ASSERT_NE (fader, nullptr);
    EXPECT_EQ (fader, edit->getMasterVolumePlugin()->volParam);

    // found only on the second track of that name
    auto* p = veskdaw::findLiveParam (edit.get(), s, "lead", "level");
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getPlugin().getOwnerTrack(), edit->getTrack (2));
    // the first plugin with a match wins: the instrument's decay on the first "lead"
    auto* d = veskdaw::findLiveParam (edit.get(), s, "lead", "DECAY");
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->getPlugin().getOwnerTrack(), edit->getTrack (1));

    EXPECT_EQ (veskdaw::findLiveParam (edit.get(), s, "bass", "no such"), nullptr);
    EXPECT_EQ (veskdaw::findLiveParam (nullptr, s, "bass", "decay"), nullptr);
}

TEST (DeltaLiveParams, BusEffectSlots)
{
    auto eng = makeEngine();
    Song s;
    s.tracks = { named ("t") };
    // Bus 0 has one effect and bus 1 has none. The calls below step past the chain, into the empty
    // chain, past the bus list, below zero and into a null Edit, and each must give null.
    s.buses = { { "verb", 0.0, { trim() } }, { "dry", 0.0, {} } };
    auto edit = veskdaw::buildEdit (*eng, s);

    auto* fx = veskdaw::busFxPlugin (edit.get(), s, 0, 0);
    ASSERT_NE (fx, nullptr);
    EXPECT_NE (dynamic_cast<veskdaw::FaustFxPlugin*> (fx), nullptr);
    EXPECT_EQ (veskdaw::busFxPlugin (edit.get(), s, 0, 1), nullptr);
    EXPECT_EQ (veskdaw::busFxPlugin (edit.get(), s, 1, 0), nullptr);
    EXPECT_EQ (veskdaw::busFxPlugin (edit.get(), s, 2, 0), nullptr);
    EXPECT_EQ (veskdaw::busFxPlugin (edit.get(), s, -1, 0), nullptr);
    EXPECT_EQ (veskdaw::busFxPlugin (edit.get(), s, 0, -1), nullptr);
    EXPECT_EQ (veskdaw::busFxPlugin (nullptr, s, 0, 0), nullptr);
}

TEST (DeltaLiveParams, TuneTarget)
{
    Song s;
    s.tracks = { named ("vox"), named ("keys"), named ("vox"), named ("pad") };
    // A guide candidate needs notes and a name other than the target's, so "pad", which has no
    // notes, drops out and "keys" is the one left.
    s.tracks[1].notes = { SongNote() };
    s.tracks[2].notes = { SongNote() };   // same name as the target: no candidate
    s.tracks[0].audioClips = { veskdaw::SongAudioClip() };

    // Index -3 is clamped to the first track, "vox". The last argument picks guide 0, which exists
    // because there is one candidate.
    auto t = veskdaw::tuneTargetOf (s, -3, 8.0, 24.0, 0);
    EXPECT_EQ (t.trackName, "vox");
    EXPECT_EQ (t.guideCandidates, juce::StringArray ("keys"));
    EXPECT_EQ (t.regionText, "b8-24");
    EXPECT_TRUE (t.hasAudioClips);
    EXPECT_FALSE (t.hasTunedClips);
    EXPECT_FALSE (t.liveRetuneOn);
    EXPECT_EQ (t.selectedGuide, 0);

    s.tracks[0].audioClips[0].tuning = juce::var (1);
    // The half bar stays in the text while whole bars print without decimals. Guide 1 lies past
    // the single candidate, so the selection falls back to -1.
    t = veskdaw::tuneTargetOf (s, 0, 8.5, 24.0, 1);
    EXPECT_EQ (t.regionText, "b8.5-24");
    EXPECT_TRUE (t.hasTunedClips);
    EXPECT_EQ (t.selectedGuide, -1);

    // A negative start and a range whose end equals its start both count as no region.
    for (auto [start, end] : { std::pair { -1.0, 8.0 }, std::pair { 8.0, 8.0 } })
        EXPECT_EQ (veskdaw::tuneTargetOf (s, 0, start, end, -1).regionText, "");
    // Index 99 is clamped to the last track. An empty song has nothing to clamp to and gives an
    // empty name.
    EXPECT_EQ (veskdaw::tuneTargetOf (s, 99, 0, 0, -1).trackName, "pad");
    EXPECT_EQ (veskdaw::tuneTargetOf (Song(), 0, 0, 4, -1).trackName, "");
}

TEST (DeltaLiveParams, LiveTuneSwitch)
{
    Song s;
    s.tracks = { named ("vox", { trim() }), named ("keys") };
    EXPECT_EQ (veskdaw::setLiveTuneEntry (s, 0, true, 0.5f, 40.0f),
               "fx_retune LIVE on vox - chord grid follows the arrangement (~64ms, PDC'd)");
    // Only the two added arguments differ from the call above, and the delay in the text falls
    // from 64 to 59 ms, so the figure is worked out for each call.
    EXPECT_EQ (veskdaw::setLiveTuneEntry (s, 0, true, 0.5f, 40.0f, 48000.0, 512),
               "fx_retune LIVE on vox - chord grid follows the arrangement (~59ms, PDC'd)");
    s.tracks[0].fx.push_back (trim());
    // The chain is now trim, retune, trim. Switching on again must leave one retune entry, moved
    // to the end and carrying the new values, not a second one.
    veskdaw::setLiveTuneEntry (s, 0, true, 0.8f, 20.0f);
    // This reference is read again after the switch-off, which relies on the track list not being
    // resized in between.
    auto& chain = s.tracks[0].fx;
    ASSERT_EQ (chain.size(), 3u);
    EXPECT_EQ (chain[0].id, "fx_trim");
    EXPECT_EQ (chain[1].id, "fx_trim");
    EXPECT_EQ (chain[2].id, "fx_retune");
    EXPECT_EQ (chain[2].type, "faustfx");
    EXPECT_FALSE (chain[2].bypass);
    EXPECT_EQ (chain[2].params, (veskdaw::ParamMap { { "amount", 0.8f }, { "retuneMs", 20.0f } }));
    EXPECT_TRUE (veskdaw::tuneTargetOf (s, 0, 0, 0, -1).liveRetuneOn);

    EXPECT_EQ (veskdaw::setLiveTuneEntry (s, 0, false, 0, 0), "fx_retune off vox");
    EXPECT_EQ (chain.size(), 2u);
    // Switching off a track that has no entry still returns the text and leaves its chain empty.
    EXPECT_EQ (veskdaw::setLiveTuneEntry (s, 1, false, 0, 0), "fx_retune off keys");
    EXPECT_TRUE (s.tracks[1].fx.empty());

    Song none;
    EXPECT_EQ (veskdaw::setLiveTuneEntry (none, 0, true, 1, 1), "");
}
