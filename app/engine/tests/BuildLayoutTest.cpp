// The shape of the Edit the builder makes: track order, plugin positions,
// bus numbers, master list, tempo and meter, and the problem text.
#include "BridgeTestUtil.h"

#include <engine/processors/BuiltinPlugins.h>

using namespace bridgetest;

namespace
{
// Turns songs into Edits and compares the resulting layout with exact expected lists, numbers and
// messages. Most tests construct this holder, which makes an engine, runs the builder and keeps
// the Edit, the problem text and the report side by side; busOf and typesOf then turn plugin lists
// into values that are easy to compare. The engine member stands before the Edit because members
// are destroyed in reverse order and the Edit refers to the engine. Report pointers refer to
// plugins of that Edit, so they are read while the holder is alive.
struct Built
{
    std::unique_ptr<engine::Engine> eng = makeTestEngine();
    std::unique_ptr<engine::Edit> edit;
    juce::String errors;
    veskdaw::EditBuildReport report;
    explicit Built (const veskdaw::Song& s)
    {
        edit = veskdaw::buildEdit (*eng, s, engine::Edit::forEditing, &errors, &report);
    }
    // The index counts every track of the Edit, and buses follow the song's tracks. With two song
    // tracks, list (2) is the first bus.
    engine::PluginList& list (int track) { return edit->getTrack (track)->getPluginList(); }
};

// Reads the bus number from either end of a send and return pair, so both can be compared with the
// same call. A plugin of another kind gives -1, which is no bus number the tests expect.
int busOf (engine::Plugin* p)
{
    if (auto* s = dynamic_cast<engine::AuxSendPlugin*> (p))
        return s->getBusNumber();
    if (auto* r = dynamic_cast<engine::AuxReturnPlugin*> (p))
        return r->getBusNumber();
    return -1;
}
} // namespace

TEST (BuildLayout, TracksThenBusesWithPluginOrderAndBusNumbers)
{
    auto s = song();
    auto a = track ("lead", { note (0, 1) });
    a.fx = { fx ("fx_a"), fx ("fx_b") };
    // Sends are stored by bus name. The builder turns the names into numbers that count from 1 in
    // the order of s.buses: verb is 1, delay is 2.
    a.sends = { { "verb", -6.0 }, { "delay", -3.0 } };
    s.tracks = { a, track ("bass") };
    s.buses = { { "verb", -2.0, { fx ("fx_reverb") } }, { "delay", 0.0, {} } };
    s.master = { fx ("master_limiter") };

    Built b (s);
    EXPECT_EQ (b.errors, "");
    // Two song tracks plus two buses.
    ASSERT_EQ (b.edit->getNumTracks(), 4);
    EXPECT_EQ (b.edit->getTrack (0)->getName(), "lead");
    EXPECT_EQ (b.edit->getTrack (1)->getName(), "bass");
    EXPECT_EQ (b.edit->getTrack (2)->getName(), "bus:verb");
    EXPECT_EQ (b.edit->getTrack (3)->getName(), "bus:delay");

    // The sends sit before the fader, so the track's volume does not change what reaches the
    // buses.
    EXPECT_EQ (typesOf (b.list (0)).joinIntoString (","),
               "faustInstrument,faustFx,faustFx,auxsend,auxsend,volume,level");
    EXPECT_EQ (busOf (b.list (0)[3]), 1);
    EXPECT_EQ (busOf (b.list (0)[4]), 2);
    EXPECT_NEAR (dynamic_cast<engine::AuxSendPlugin*> (b.list (0)[3])->getGainDb(), -6.0f, 1e-4);
    EXPECT_EQ (typesOf (b.list (2)).joinIntoString (","), "auxreturn,faustFx,volume,level");
    EXPECT_EQ (busOf (b.list (2)[0]), 1);
    EXPECT_EQ (busOf (b.list (3)[0]), 2);
    EXPECT_NEAR (b.edit->getTrack (2)->getVolumePlugin()->getVolumeDb(), -2.0f, 1e-3);
    // Effects of this kind share the one type name faustFx, so the type list cannot tell them
    // apart. The id from the song is kept in the plugin's "dsp" property.
    EXPECT_EQ (b.list (2)[1]->state["dsp"].toString(), "fx_reverb");

    // master: effects, then the level meter (the analysis tap type is not registered here)
    EXPECT_EQ (typesOf (b.edit->getMasterPluginList()).joinIntoString (","), "faustFx,level");
    ASSERT_EQ (b.report.masterFx.size(), 1u);
    EXPECT_EQ (b.report.masterFx[0], b.edit->getMasterPluginList()[0]);
}

TEST (BuildLayout, PositionsCountEntriesWithoutPlugins)
{
    auto s = song();
    auto audio = track ("vox");
    // An audio track has no instrument plugin to put at position 0.
    audio.source.kind = "audio";
    audio.fx = { fx ("fx_a"), fx ("fx_b") };
    audio.sends = { { "verb", 0.0 } };

    auto gap = track ("gap");
    gap.fx = { fx ("fx_a"), fx ("vst3: nowhere "), fx ("fx_c") };
    // "x" names no bus: it is reported and adds no plugin, while the send after it is still made.
    gap.sends = { { "x", 0.0 }, { "verb", 0.0 } };

    s.tracks = { audio, gap };
    s.buses = { { "verb", 0.0, {} } };
    Built b (s);

    // no instrument: the fader stays first
    EXPECT_EQ (typesOf (b.list (0)).joinIntoString (","), "volume,faustFx,faustFx,auxsend,level");
    // With no instrument, the report's source is whatever stands first in the list, here the
    // fader. Code that uses this pointer cannot assume an instrument.
    EXPECT_EQ (b.report.tracks[0].source, b.list (0)[0]);

    // the missing entry 1 still takes position 2, so entry 2 and the send land after the fader
    EXPECT_EQ (typesOf (b.list (1)).joinIntoString (","), "faustInstrument,faustFx,volume,faustFx,auxsend,level");
    // The report keeps one entry per effect in the song, null where none was made, so a song index
    // can be used on it directly. Entry 2 went in at position 3; instrument, effect and fader
    // already filled 0 to 2, so it landed behind the fader.
    ASSERT_EQ (b.report.tracks[1].fx.size(), 3u);
    EXPECT_EQ (b.report.tracks[1].fx[1], nullptr);
    EXPECT_EQ (b.report.tracks[1].fx[2], b.list (1)[3]);
    // The two problems go to different places: the unknown bus into the error text, the effect
    // that could not be made into missingPlugins. The exact comparison also checks that the effect
    // is not in the text.
    EXPECT_EQ (b.errors, "gap: unknown send bus 'x'\n");
    EXPECT_TRUE (b.report.missingPlugins.contains ("gap: effect 1 vst3: nowhere "));
}

TEST (BuildLayout, DuplicateBusIdSendsGoToTheFirstBus)
{
    auto s = song();
    auto t = track ("t");
    t.sends = { { "a", 0.0 }, { "b", 0.0 } };
    s.tracks = { t };
    // The third bus repeats the id "a". It still becomes a track with its own number 3, but the
    // name "a" keeps leading to number 1.
    s.buses = { { "a", 0.0, {} }, { "b", 0.0, {} }, { "a", 0.0, {} } };
    Built b (s);

    EXPECT_EQ (busOf (b.list (0)[1]), 1);
    EXPECT_EQ (busOf (b.list (0)[2]), 2);
    // There is one song track, so Edit tracks 1 to 3 are the three buses in order.
    EXPECT_EQ (busOf (b.list (1)[0]), 1);
    EXPECT_EQ (b.edit->getTrack (2)->getName(), "bus:b");
    EXPECT_EQ (busOf (b.list (2)[0]), 2);
    EXPECT_EQ (busOf (b.list (3)[0]), 3); // fed by no send
    EXPECT_TRUE (b.errors.contains ("bus:a: duplicate bus id"));
}

TEST (BuildLayout, TempoAndMeterMaps)
{
    auto s = song (8.0, 100.0);
    s.meterMap = { { 0.0, 6, 8 }, { 4.0, 3, 4 } };
    // Five points, two of them usable: the one at bar 0 gives way to s.bpm, while 19.9 and 400.1
    // are just outside the accepted tempo range and are dropped. With the song's own tempo that
    // leaves three, and 400 itself is still accepted.
    s.tempoMap = { { 0.0, 90.0, 1.0 }, { 2.0, 140.0, 3.0 }, { 3.0, 19.9, 1.0 }, { 5.0, 400.0, -5.0 },
                   { 6.0, 400.1, 0.0 } };
    s.tracks = { track ("t") };
    Built b (s);
    auto& tempo = b.edit->getTempoSequence();

    ASSERT_EQ (tempo.getNumTempos(), 3);
    EXPECT_DOUBLE_EQ (tempo.getTempo (0).bpm, 100.0);       // bar 0 point ignored; bpm wins
    EXPECT_DOUBLE_EQ (tempo.getTempo (1).startBeat, 12.0);  // bar 2 of 6/8 = quarter 6 = eighth 12
    EXPECT_FLOAT_EQ (tempo.getTempo (1).curve, 1.0f);       // 3 limited to 1
    EXPECT_DOUBLE_EQ (tempo.getTempo (2).bpm, 400.0);
    // The lower limit of the curve: -5 becomes -1.
    EXPECT_FLOAT_EQ (tempo.getTempo (2).curve, -1.0f);
    ASSERT_EQ (tempo.getNumTimeSigs(), 2);
    EXPECT_EQ (tempo.getTimeSig (0).numerator, 6);
    EXPECT_EQ (tempo.getTimeSig (0).denominator, 8);
    EXPECT_DOUBLE_EQ (tempo.getTimeSig (1).startBeat, 24.0); // bar 4 = quarter 12 = eighth 24

    // the note clip ends 4 engine beats past the song's end
    const double endBeat = veskdaw::engineBeatOf (s, s.barStartBeat (8.0));
    // Bar 8 is quarter 24. The four 6/8 bars count 24 eighths and the four 3/4 bars count 12
    // quarters, so it is engine beat 36 and the expected end is the time of beat 40.
    EXPECT_NEAR (b.report.songEndTime, tempo.toTime (endBeat + 4.0), 1e-9);
}

TEST (BuildLayout, ProblemsAreNamedAndTheRestIsBuilt)
{
    auto s = song();
    auto odd = track ("odd");
    odd.source.kind = "granular";
    auto gone = track ("gone");
    gone.source.kind = "vst3";
    gone.source.id = "NoSuchSynth";
    auto lanes = track ("lanes");
    lanes.fx = { fx ("fx_a") };
    // The lanes hold no points, yet their targets are still resolved and reported.
    lanes.automation = { { "fx[3].gain", {} }, { "volume", {} }, { "fx[0].nothing", {} } };
    s.tracks = { odd, gone, lanes, track ("fine", { note (0, 1) }) };
    s.automation = { { "master[0].gain", {} }, { "tempo", {} } };
    veskdaw::SongModulator lfo;
    lfo.target = "bus.x";
    veskdaw::SongModulator fol;
    fol.kind = "follower";
    // The target is valid, so the missing source track is the one thing wrong with this modulator.
    fol.target = "tracks.fine.gainDb";
    fol.source = "nobody";
    veskdaw::SongModulator unknown;
    unknown.target = "tracks.ghost.pan";
    s.modulators = { lfo, fol, unknown };

    // Starts with text in it to show that a build replaces the string and does not append to it.
    juce::String prior = "old text\n";
    auto eng = makeTestEngine();
    auto edit = veskdaw::buildEdit (*eng, s, engine::Edit::forEditing, &prior);
    // The order is part of the check: problems come track by track in song order, then the
    // modulators, then the song's own lanes. The song has no master effects, so even master[0] is
    // out of range.
    EXPECT_EQ (prior,
               "odd: unknown source kind: granular\n"
               "gone: vst3 not found in scan cache: NoSuchSynth (run: tq scan-plugins)\n"
               "lanes: automation: fx index out of range: fx[3].gain\n"
               "lanes: automation: unknown automation target: volume\n"
               "lanes: automation: param not found: nothing on GainFx\n"
               "modulator: v1 targets are tracks.<name>.<param>: bus.x\n"
               "modulator: follower needs source=<track name>, got 'nobody'\n"
               "modulator: unknown target track 'ghost'\n"
               "song automation: master index out of range: master[0].gain\n"
               "song automation: unknown target: tempo\n");
    ASSERT_EQ (edit->getNumTracks(), 4);
    EXPECT_EQ (typesOf (edit->getTrack (3)->getPluginList()).joinIntoString (","), "faustInstrument,volume,level");
    // The problems on the other tracks do not stop this one from getting its plugins and its note
    // clip.
    EXPECT_EQ (edit->getTrack (3)->getNumClips(), 1);

    // the same build without a text pointer behaves the same
    auto again = veskdaw::buildEdit (*eng, s);
    // The text pointer is optional, so the same faulty song must build without one.
    EXPECT_EQ (again->getNumTracks(), 4);
}

TEST (BuildLayout, MutedTrackAndFaderValues)
{
    auto s = song();
    s.masterGainDb = -4.5;
    auto t = track ("t");
    t.gainDb = -12.0;
    t.pan = 0.25;
    // Muting sets the track's mute state and leaves the fader alone, so the gain of -12 dB can
    // still be read below.
    t.muted = true;
    s.tracks = { t };
    Built b (s);
    EXPECT_TRUE (b.edit->getTrack (0)->isMuted());
    EXPECT_NEAR (b.edit->getTrack (0)->getVolumePlugin()->getVolumeDb(), -12.0f, 1e-3);
    EXPECT_NEAR (b.edit->getTrack (0)->getVolumePlugin()->getPan(), 0.25f, 1e-6);
    EXPECT_NEAR (b.edit->getMasterVolumePlugin()->getVolumeDb(), -4.5f, 1e-3);
}

TEST (BuildLayout, PluginsRefusedAtTheLimitAreNotKept)
{
    auto s = song();
    auto t = track ("full");
    // Fifteen effects are two more than fit beside the instrument, fader and meter: 16 - 3 leaves
    // room for 13, entries 0 to 12.
    for (int i = 0; i < 15; ++i)
        t.fx.push_back (fx ("fx" + juce::String (i)));
    // Both lanes aim at refused entries. They must find a null in the report, not a pointer to a
    // plugin that the list did not take.
    t.automation = { { "fx[13].gain", { { 0.0, 1.0, 0.0 } } }, { "fx[14].gain", { { 0.0, 1.0, 0.0 } } } };
    s.tracks = { t };
    for (int i = 0; i < 17; ++i)
        s.master.push_back (fx ("m" + juce::String (i)));
    // Index 16 is inside the report but holds null. The exact error text below has no line for it,
    // so this lane is dropped silently.
    s.automation = { { "master[16].gain", { { 0.0, 1.0, 0.0 } } } };
    Built b (s);

    // instrument + 13 effects + fader + meter fill the 16 places
    EXPECT_EQ (b.list (0).size(), 16);
    EXPECT_NE (b.report.tracks[0].fx[12], nullptr);
    EXPECT_EQ (b.report.tracks[0].fx[13], nullptr);
    EXPECT_EQ (b.report.tracks[0].fx[14], nullptr);
    // The message does not name the target, so the two refused effects give the same line twice.
    EXPECT_EQ (b.errors, "full: automation: no plugin for target\nfull: automation: no plugin for target\n");
    // Refused effects are listed with the reason in brackets, which tells them apart from plugins
    // that could not be found.
    EXPECT_TRUE (b.report.missingPlugins.contains ("full: effect 14 fx14 (track plugin limit)"));

    // the master list takes 16; the 17th keeps its index but no pointer
    ASSERT_EQ (b.report.masterFx.size(), 17u);
    EXPECT_EQ (b.report.masterFx[16], nullptr);
    EXPECT_EQ (b.edit->getMasterPluginList().size(), 16);
}
