// Rendering built Edits: notes at their times through tempo ramps and meter
// changes, sends reaching returns, automation of track and master levels,
// pans and effect parameters.
#include "BridgeTestUtil.h"

#include <engine/bridge/Automation.h>
#include <engine/bridge/Clips.h>

using namespace bridgetest;

namespace
{
struct Rendered
{
    std::unique_ptr<engine::Engine> eng = makeTestEngine();
    std::unique_ptr<engine::Edit> edit;
    juce::AudioBuffer<float> out;
    Rendered (const veskdaw::Song& s, double seconds)
    {
        edit = veskdaw::buildEdit (*eng, s);
        out = render (*edit, seconds);
    }
    float at (double seconds, int ch = 0) const { return out.getSample (ch, sampleAt (seconds)); }
};
} // namespace

TEST (BuildRender, NoteOnsetsFollowTempoRampsAndMeter)
{
    // 120 -> 60 BPM linear ramp over bars 1..2 (quarter beats 4..8), then 60 held
    auto s = song (4.0, 120.0);
    s.tempoMap = { { 1.0, 120.0, 0.0 }, { 2.0, 60.0, 1.0 } };
    s.tracks = { track ("t", { note (2, 0.5), note (6, 0.5), note (10, 0.5) }) };
    Rendered r (s, 12.0);

    // closed forms of a linear ramp in beats: t = 60 L / (b1 - b0) * ln(b1 / b0)
    const double t2 = 1.0;                                                       // beat 2 at 120
    const double t6 = 2.0 + 60.0 * 2.0 / (90.0 - 120.0) * std::log (90.0 / 120.0);  // half the ramp
    const double t10 = 2.0 + 60.0 * 4.0 / (60.0 - 120.0) * std::log (60.0 / 120.0) + 2.0;
    EXPECT_NEAR (veskdaw::timeOfQuarter (s, r.edit->getTempoSequence(), 6.0), t6, 1e-9);
    EXPECT_NEAR (veskdaw::timeOfQuarter (s, r.edit->getTempoSequence(), 10.0), t10, 1e-9);

    // the rendered onsets sit on the engine's times: the first sample at or after each
    auto firstSampleAtOrAfter = [] (double t) { return (int) std::ceil (t * kRate - 1.0e-6); };
    auto onsetAfter = [&] (double from)
    {
        for (int i = sampleAt (from); i < r.out.getNumSamples(); ++i)
            if (r.out.getSample (0, i) > 0.5f)
                return i;
        return -1;
    };
    EXPECT_EQ (onsetAfter (0.0), firstSampleAtOrAfter (t2));
    EXPECT_EQ (onsetAfter (t2 + 0.3), firstSampleAtOrAfter (t6));
    EXPECT_EQ (onsetAfter (t6 + 0.6), firstSampleAtOrAfter (t10));
}

TEST (BuildRender, SixEightMeterPlacesQuarterBeatsOnEighths)
{
    auto s = song (2.0, 120.0);
    s.meterMap = { { 0.0, 6, 8 } };
    s.tracks = { track ("t", { note (3, 1) }) };
    Rendered r (s, 6.0);
    auto& clip = *dynamic_cast<engine::MidiClip*> (r.edit->getTrack (0)->getClips()[0].get());
    ASSERT_EQ (clip.getSequence().getNumNotes(), 1);
    EXPECT_DOUBLE_EQ (clip.getSequence().getNote (0).startBeat, 6.0);
    EXPECT_DOUBLE_EQ (clip.getSequence().getNote (0).lengthInBeats, 2.0);
    EXPECT_EQ (firstSound (r.out), sampleAt (3.0)); // eighth-note beats at 120 BPM
}

TEST (BuildRender, PreFaderSendReachesTheReturnBus)
{
    auto s = song();
    auto t = track ("t", { note (0, 4) });
    t.gainDb = -100.0; // fader shut: only the pre-fader send is heard
    t.sends = { { "fx", -6.0 } };
    s.tracks = { t };
    s.buses = { { "fx", 0.0, { fx ("gain", { { "gain", 2.0f } }) } } };
    Rendered r (s, 1.0);
    // 1.0 * send(-6 dB) * bus effect gain (base value 1 here: the stand-in takes no zones)
    EXPECT_NEAR (r.at (0.5), juce::Decibels::decibelsToGain (-6.0f), 1e-3);

    // without the bus the track is silent
    auto s2 = s;
    s2.buses.clear();
    Rendered r2 (s2, 1.0);
    EXPECT_NEAR (r2.at (0.5), 0.0f, 1e-6);
}

TEST (BuildRender, AutomationOfGainPanEffectAndMaster)
{
    auto s = song (4.0, 120.0); // 8 s
    auto a = track ("a", { note (0, 16) });
    a.fx = { fx ("lvl") };
    a.automation = {
        { "gainDb", { { 0.0, 0.0, 0.0 }, { 4.0, 0.0, 0.0 }, { 4.0, -100.0, 0.0 } } },
        { "pan", { { 0.0, 1.0, 0.0 } } },
        { "fx[0].gain", { { 0.0, 0.5, 0.0 }, { 2.0, 0.5, 0.0 }, { 2.0, 1.0, 0.0 } } },
    };
    auto b = track ("b", { note (0, 16) });
    b.gainDb = -100.0;
    b.automation = { { "source.level", { { 8.0, 1.0, 0.0 } } } };
    s.tracks = { a, b };
    s.automation = { { "masterGainDb", { { 12.0, 0.0, 0.0 }, { 12.0, -6.0, 0.0 } } } };
    Rendered r (s, 8.0);

    // pan hard right: left follows the pan law, right stays
    EXPECT_NEAR (r.at (0.5, 1), 0.5f, 1e-3);
    EXPECT_NEAR (r.at (0.5, 0), 0.0f, 1e-3);
    // fx gain steps from 0.5 to 1 at beat 2 (1 s)
    EXPECT_NEAR (r.at (1.5, 1), 1.0f, 1e-3);
    // the gain lane shuts the track at beat 4 (2 s)
    EXPECT_NEAR (r.at (2.5, 1), 0.0f, 1e-3);
    // track b's fader stays shut at -100 dB whatever its source does
    EXPECT_NEAR (r.at (5.0, 1), 0.0f, 1e-6);

    // master: the curve holds 0 dB, then -6 dB from beat 12 (6 s)
    auto* mv = r.edit->getMasterVolumePlugin();
    ASSERT_EQ (mv->volParam->getCurve().getNumPoints(), 2);
    EXPECT_NEAR (mv->volParam->getCurve().getValueAt (7.0), engine::decibelsToVolumeFaderPosition (-6.0f), 1e-6);
    EXPECT_NEAR (mv->volParam->getCurve().getValueAt (1.0), engine::decibelsToVolumeFaderPosition (0.0f), 1e-6);
}

TEST (BuildRender, MasterGainAutomationIsHeard)
{
    auto s = song (2.0, 120.0);
    s.tracks = { track ("t", { note (0, 8) }) };
    s.automation = { { "masterGainDb", { { 0.0, 0.0, 0.0 }, { 4.0, 0.0, 0.0 }, { 4.0, -6.0, 0.0 } } } };
    Rendered r (s, 4.0);
    EXPECT_NEAR (r.at (1.0), 1.0f, 1e-3);
    EXPECT_NEAR (r.at (3.0), juce::Decibels::decibelsToGain (-6.0f), 1e-3);
}

TEST (BuildRender, UnknownSourceAndEffectLeaveTheRestPlaying)
{
    auto s = song();
    auto bad = track ("bad", { note (0, 4) });
    bad.source.kind = "theremin";
    auto good = track ("good", { note (0, 4, 60, 0.5) });
    good.fx = { fx ("vst3:Missing") };
    s.tracks = { bad, good };
    juce::String errors;
    veskdaw::EditBuildReport report;
    auto eng = makeTestEngine();
    auto edit = veskdaw::buildEdit (*eng, s, engine::Edit::forEditing, &errors, &report);
    auto out = render (*edit, 1.0);

    EXPECT_TRUE (errors.contains ("bad: unknown source kind: theremin"));
    EXPECT_TRUE (report.missingPlugins.contains ("good: effect 0 vst3:Missing"));
    EXPECT_NEAR (out.getSample (0, sampleAt (0.5)), (float) veskdaw::noteVelocity (0.5) / 127.0f, 1e-3);
}
