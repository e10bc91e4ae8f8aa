// Target texts to parameters, and the master fader lookup.
#include <engine/bridge/LiveParams.h>
#include "BridgeTestUtil.h"

#include <engine/bridge/Automation.h>

using namespace bridgetest;

// Builds small songs with the bridgetest helpers and checks how automation target texts find
// parameters in the finished Edit. The resolver is called directly on pointers taken from the
// build report, then lanes are sent through the whole build to see which curve they land on and
// with what values, and last the live lookup by track name is compared with the same parameters.
// In each test the engine is declared before the Edit, so the Edit is destroyed first, while its
// engine still exists.
TEST (AutomationTarget, ResolvesTheVocabularyAndNamesFailures)
{
    auto s = song();
    auto t = track ("t");
    // The middle entry makes no plugin, but the report keeps a null in its place, so tr.fx reads
    // a, null, c. That is why fx[2] below still means "c", and fx[1] gives a different error from
    // the out-of-range fx[7].
    t.fx = { fx ("a"), fx ("vst3:none"), fx ("c") };
    s.tracks = { t };
    auto eng = makeTestEngine();
    veskdaw::EditBuildReport rep;
    auto edit = veskdaw::buildEdit (*eng, s, engine::Edit::forEditing, nullptr, &rep);
    auto* vol = edit->getTrack (0)->getVolumePlugin();
    auto& tr = rep.tracks[0];
    auto* fx0 = dynamic_cast<GainFx*> (tr.fx[0]);
    auto* fx2 = tr.fx[2];
    auto* src = dynamic_cast<HoldSynth*> (tr.source);
    ASSERT_TRUE (fx0 != nullptr && fx2 != nullptr && src != nullptr);

    struct Case { const char* target; engine::AutomatableParameter* param; bool dB; const char* error; };
    const Case cases[] = {
        { "gainDb", vol->volParam, true, "" },
        { "pan", vol->panParam, false, "" },
        { "fx[0].gain", fx0->gain, false, "" },
        { "fx[0].WET", fx0->getAutomatableParameterByID ("mixamount"), false, "" }, // name contains, any case
        { "fx[a].gain", fx0->gain, false, "" },                                       // no number reads 0
        { "fx[2].gain", fx2->getAutomatableParameterByID ("gain"), false, "" },
        { "fx[1].gain", nullptr, false, "no plugin for target" },
        { "fx[7].cutoff", nullptr, false, "fx index out of range: fx[7].cutoff" },
        { "fx[-1].gain", nullptr, false, "fx index out of range: fx[-1].gain" },
        { "fx[0]gain", nullptr, false, "unknown automation target: fx[0]gain" },
        { "source.level", src->level, false, "" },
        { "source.nope", nullptr, false, "param not found: nope on HoldSynth" },
        { "volume", nullptr, false, "unknown automation target: volume" },
    };
    for (auto& c : cases)
    {
        // Starts as the opposite of the expected answer, so a resolver that leaves the flag
        // unwritten fails the check. This covers the error rows too, where false is expected.
        bool dB = ! c.dB;
        juce::String err;
        EXPECT_EQ (veskdaw::resolveAutoTarget (c.target, vol, src, tr.fx, dB, err), c.param) << c.target;
        EXPECT_EQ (dB, c.dB) << c.target;
        EXPECT_EQ (err, c.error) << c.target;
    }

    // gainDb and pan without a fader: null and no text
    bool dB = false;
    juce::String err;
    // Passing null for the fader is a quiet case: the caller gets no parameter and no message,
    // unlike the misspelt targets above.
    EXPECT_EQ (veskdaw::resolveAutoTarget ("pan", nullptr, src, tr.fx, dB, err), nullptr);
    EXPECT_EQ (err, "");
}

TEST (AutomationTarget, PointsGoThroughTheMeterMapAndTheFaderLaw)
{
    auto s = song (4.0, 120.0);
    s.meterMap = { { 0.0, 6, 8 } };
    auto t = track ("t");
    t.automation = { { "gainDb", { { 0.0, 0.0, 0.0 }, { 4.0, -6.0, 0.5 } } } };
    s.tracks = { t };
    auto eng = makeTestEngine();
    auto edit = veskdaw::buildEdit (*eng, s);
    auto& curve = edit->getTrack (0)->getVolumePlugin()->volParam->getCurve();
    ASSERT_EQ (curve.getNumPoints(), 2);
    EXPECT_DOUBLE_EQ (curve.getPoint (1).time, edit->getTempoSequence().toTime (8.0)); // quarter 4 = eighth 8
    // The volume curve stores fader positions, not decibels, so 0 dB and -6 dB are converted
    // before comparing. The point's third number, 0.5, passes through unconverted as the curve
    // shape.
    EXPECT_FLOAT_EQ (curve.getPoint (0).value, engine::decibelsToVolumeFaderPosition (0.0f));
    EXPECT_FLOAT_EQ (curve.getPoint (1).value, engine::decibelsToVolumeFaderPosition (-6.0f));
    EXPECT_FLOAT_EQ (curve.getPoint (1).curve, 0.5f);
}

TEST (AutomationTarget, SongLanesReachMasterEffectsByIdOnly)
{
    auto s = song();
    s.tracks = { track ("t") };
    s.master = { fx ("vst3:none"), fx ("m1") };
    // "Wet" is part of the display name "Wet Mix", which is enough for a track lane (see fx[0].WET
    // above). Song lanes compare against the ID, here "mixamount", so this lane fails and is
    // reported.
    s.automation = { { "master[0].gain", { { 0.0, 2.0, 0.0 } } }, { "master[0].Wet", { { 0.0, 1.0, 0.0 } } } };
    juce::String errors;
    veskdaw::EditBuildReport rep;
    auto eng = makeTestEngine();
    auto edit = veskdaw::buildEdit (*eng, s, engine::Edit::forEditing, &errors, &rep);
    ASSERT_EQ (rep.masterFx.size(), 1u); // index 0 is the first effect that was made
    EXPECT_EQ (dynamic_cast<GainFx*> (rep.masterFx[0])->gain->getCurve().getNumPoints(), 1);
    EXPECT_EQ (errors, "song automation: param not found: master[0].Wet\n");
}

TEST (AutomationTarget, MasterFaderLookupReachesTheMasterVolume)
{
    auto s = song();
    // Both tracks share a name on purpose: the lookup by name must settle on the first, which the
    // getTrack (0) comparison below checks.
    s.tracks = { track ("lead"), track ("lead") };
    s.master = { fx ("m") };
    auto eng = makeTestEngine();
    auto edit = veskdaw::buildEdit (*eng, s);
    // "volume" is a valid name for this lookup, although the automation resolver rejects it and
    // wants "gainDb".
    EXPECT_EQ (veskdaw::findLiveParam (edit.get(), s, "master", "volume"), edit->getMasterVolumePlugin()->volParam);
    EXPECT_EQ (veskdaw::findLiveParam (edit.get(), s, "master", "gain"),
               edit->getMasterPluginList()[0]->getAutomatableParameterByID ("gain"));
    EXPECT_EQ (veskdaw::findLiveParam (edit.get(), s, "lead", "volume"),
               edit->getTrack (0)->getVolumePlugin()->volParam);
    // An unknown track name gives null, so callers must test the result.
    EXPECT_EQ (veskdaw::findLiveParam (edit.get(), s, "nobody", "volume"), nullptr);
}
