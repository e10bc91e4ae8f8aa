// The builder over the engine's equaliser, compressor, sampler kits, wave
// clips, clip launcher and modifiers.
#include "BridgeTestUtil.h"

#include <engine/bridge/Clips.h>
#include <engine/bridge/SongTime.h>

#include <engine/processors/Compressor.h>
#include <engine/processors/Equaliser.h>
#include <engine/live/Launcher.h>
#include <engine/processors/Modifiers.h>
#include <engine/processors/Sampler.h>
#include <engine/model/WaveClip.h>

using namespace bridgetest;

namespace
{
using BuildParts = TempHome;

// Shortens the builder call for the tests below. Text and report are optional, and the caller must
// keep the engine alive for as long as it uses the returned Edit.
std::unique_ptr<engine::Edit> build (engine::Engine& eng, const veskdaw::Song& s, juce::String* errors = nullptr,
                                     veskdaw::EditBuildReport* rep = nullptr)
{
    return veskdaw::buildEdit (eng, s, engine::Edit::forEditing, errors, rep);
}

// Makes an effect entry that is chosen by its type and has no id, the form that leads to the
// engine's own equaliser and compressor.
veskdaw::SongFx typed (const juce::String& type, veskdaw::ParamMap params)
{
    veskdaw::SongFx f;
    f.type = type;
    f.params = std::move (params);
    return f;
}
} // namespace

TEST_F (BuildParts, EqualiserAndCompressorEntries)
{
    auto eng = makeTestEngine();
    auto s = song();
    auto t = track ("t");
    // The values lie outside the ranges on purpose: 5 Hz is raised to 20, a Q of 9 is lowered to 4
    // and a gain of -30 is raised to -20. loQ is a key the builder does not apply.
    t.fx = { typed ("eq", { { "loFreq", 5.0f }, { "midQ", 9.0f }, { "loQ", 3.0f }, { "hiGain", -30.0f } }),
             typed ("comp", { { "threshold", -12.0f }, { "ratio", 4.0f }, { "attack", 30.0f }, { "outputDb", 3.0f } }),
             typed ("comp", { { "threshold", -100.0f }, { "ratio", 0.0f } }) };
    // Bypass is set on the first compressor only, so the second shows the normal enabled state.
    t.fx[1].bypass = true;
    s.tracks = { t };
    veskdaw::EditBuildReport rep;
    auto edit = build (*eng, s, nullptr, &rep);

    auto* eq = dynamic_cast<engine::EqualiserPlugin*> (rep.tracks[0].fx[0]);
    auto* c1 = dynamic_cast<engine::CompressorPlugin*> (rep.tracks[0].fx[1]);
    auto* c2 = dynamic_cast<engine::CompressorPlugin*> (rep.tracks[0].fx[2]);
    ASSERT_TRUE (eq != nullptr && c1 != nullptr && c2 != nullptr);
    EXPECT_FLOAT_EQ (eq->lowFreq->getBaseValue(), 20.0f);
    EXPECT_FLOAT_EQ (eq->midQ1->getBaseValue(), 4.0f);
    EXPECT_FLOAT_EQ (eq->lowQ->getBaseValue(), eq->lowQ->getDefaultValue()); // never set
    EXPECT_FLOAT_EQ (eq->highGain->getBaseValue(), -20.0f);
    // The song gives the threshold in decibels and the engine holds it as linear gain: 10 to the
    // power of -12/20 is 0.2512.
    EXPECT_NEAR (c1->getAutomatableParameterByID ("threshold")->getBaseValue(), 0.2512f, 1e-4);
    // The ratio is held inverted, so 4:1 becomes 1/4.
    EXPECT_FLOAT_EQ (c1->getAutomatableParameterByID ("ratio")->getBaseValue(), 0.25f);
    EXPECT_FLOAT_EQ (c1->getAutomatableParameterByID ("attack")->getBaseValue(), 30.0f);
    EXPECT_FLOAT_EQ (c1->getAutomatableParameterByID ("output gain")->getBaseValue(), 3.0f);
    // Bypass disables the plugin but does not skip its settings; the values checked above were
    // still written.
    EXPECT_FALSE (c1->isEnabled());
    EXPECT_TRUE (c2->isEnabled());
    // 0 linear is below the engine's range: its floor (-100 dB); ratio 1
    EXPECT_NEAR (c2->getAutomatableParameterByID ("threshold")->getBaseValue(), 1.0e-5f, 1e-7);
    EXPECT_FLOAT_EQ (c2->getAutomatableParameterByID ("ratio")->getBaseValue(), 1.0f);
}

TEST_F (BuildParts, KitWithVelocityLayersMapsNotesOntoLayerSounds)
{
    // TempHome points VESKDAW_ROOT at this root, and the track's source id "tiny" is the folder
    // name under kits.
    auto kit = root.getChildFile ("kits/tiny");
    writeWav (kit.getChildFile ("kick.wav"), 0.1);
    writeWav (kit.getChildFile ("soft.wav"), 0.1);
    writeWav (kit.getChildFile ("hard1.wav"), 0.1);
    writeWav (kit.getChildFile ("hard2.wav"), 0.1);
    // The kit mixes usable entries with faulty ones: a missing file, a path that leaves the
    // payload, a missing round-robin file and a layer set on note -1. The last adds no sound and
    // no message. The hard layer is listed first and has no velHi, so the builder must supply its
    // limit and sort the layers.
    kit.getChildFile ("kit.json").replaceWithText (R"({
      "openEnded": true,
      "samples": [ { "file": "kick.wav", "keyNote": 36, "minNote": 36, "maxNote": 36 },
                   { "file": "missing.wav" },
                   { "file": "../../../outside.wav" } ],
      "velLayers": [ { "note": 38, "layers": [ { "file": "hard1.wav", "rr": ["hard2.wav", "nope.wav"] },
                                               { "file": "soft.wav", "velHi": 0.6 } ] },
                     { "note": -1, "layers": [ { "file": "soft.wav" } ] } ] })");
    // Three steps up from kits/tiny lead to this file, so it really exists. The entry must be
    // turned down for its place, and the message says "outside" rather than "not found".
    writeWav (dir.getFile().getChildFile ("outside.wav"), 0.1);

    auto eng = makeTestEngine();
    auto s = song();
    // On key 38 the velocity 0.5 is below the soft layer's limit of 0.6, and the two hits at 0.9
    // go to the hard layer.
    auto t = track ("drums", { note (0, 0.25, 38, 0.5), note (1, 0.25, 38, 0.9), note (2, 0.25, 38, 0.9), note (3, 0.25, 36) });
    t.source.kind = "sample";
    t.source.id = "tiny";
    s.tracks = { t };
    juce::String errors;
    veskdaw::EditBuildReport rep;
    auto edit = build (*eng, s, &errors, &rep);
    // the sounds that cannot be used are named; the rest of the kit plays
    EXPECT_EQ (errors, "drums: kit tiny: sounds left out: missing.wav (not found), ../../../outside.wav (outside the "
                       "payload and media folders), nope.wav (not found)\n");

    auto* sampler = dynamic_cast<engine::SamplerPlugin*> (rep.tracks[0].source);
    ASSERT_NE (sampler, nullptr);
    ASSERT_EQ (sampler->getNumSounds(), 4); // kick + three layer files; the file outside the payload is never read
    // Sounds named in "samples" keep the keys from kit.json.
    EXPECT_EQ (sampler->getKeyNote (0), 36);
    EXPECT_TRUE (sampler->isSoundOpenEnded (0));
    // Layer files get keys of their own from 100 upwards, in the order they are listed. The clip
    // can then pick one exact file just by its note number.
    EXPECT_EQ (sampler->getMinKey (1), 100); // hard1
    EXPECT_EQ (sampler->getMinKey (2), 101); // hard2
    EXPECT_EQ (sampler->getMinKey (3), 102); // soft
    const auto& layers = rep.tracks[0].kitLayers.at (38);
    // The soft layer is now first although the kit lists it second: layers are ordered by their
    // upper velocity.
    ASSERT_EQ (layers.size(), 2u);
    EXPECT_DOUBLE_EQ (layers[0].velHi, 0.6);
    EXPECT_EQ (layers[0].notes, std::vector<int> { 102 });
    // The round-robin list holds the layer's main file first, then the extra ones that could be
    // loaded.
    EXPECT_EQ (layers[1].notes, (std::vector<int> { 100, 101 }));

    auto* clip = dynamic_cast<engine::MidiClip*> (edit->getTrack (0)->getClips()[0].get());
    ASSERT_NE (clip, nullptr);
    // The keys written into the clip are the layer keys, not the song's 38. Key 36 has no layers
    // and passes through unchanged.
    std::vector<int> played;
    for (auto& n : clip->getSequence().getNotes())
        played.push_back (n.noteNumber);
    // round robin counts per stored note: 0 on the soft layer, then 1 and 2 on the hard one
    EXPECT_EQ (played, (std::vector<int> { 102, 101, 100, 36 }));

    // a kit folder without kit.json
    s.tracks[0].source.id = "absent";
    // The same string is used again and must hold this build's text alone.
    build (*eng, s, &errors);
    EXPECT_EQ (errors, "drums: kit not found or empty: absent\n");
}

TEST_F (BuildParts, AudioClipsWithCrossfadesFadesAndFileLength)
{
    // Three seconds long; the clip without a length below depends on this.
    writeWav (root.getChildFile ("songs/media/loop.wav"), 3.0);
    auto eng = makeTestEngine();
    auto s = song (4.0, 120.0); // half a second a beat
    auto t = track ("audio");
    t.source.kind = "audio";
    veskdaw::SongAudioClip a, b, c, d;
    a.file = b.file = c.file = "songs/media/loop.wav";
    // Covers beats 0 to 4, while the next clip starts at beat 3. The shared beat lasts 0.5 s and
    // becomes the crossfade.
    a.startBeat = 0; a.lengthBeats = 4; a.fadeCurve = "s";
    b.startBeat = 3; b.lengthBeats = 4; b.fadeCurve = "concave"; b.gainDb = -3;
    // A length of 0 means the rest of the file: 3 s less the offset of 1 s leaves 2 s, starting at
    // beat 8, which is 4 s.
    c.startBeat = 8; c.lengthBeats = 0; c.offsetSec = 1.0; c.fadeInBeats = 1; c.fadeCurve = "concave";
    d.file = "songs/media/gone.wav";
    d.startBeat = 12;
    t.audioClips = { a, b, c, d };
    s.tracks = { t };
    juce::String errors;
    auto edit = build (*eng, s, &errors);
    EXPECT_EQ (errors, "audio: missing audio file songs/media/gone.wav\n");

    auto& clips = edit->getTrack (0)->getClips();
    // The clip with the missing file is left out and reported, and the other three are kept.
    ASSERT_EQ (clips.size(), 3);
    auto* ca = dynamic_cast<engine::WaveClip*> (clips[0].get());
    auto* cb = dynamic_cast<engine::WaveClip*> (clips[1].get());
    auto* cc = dynamic_cast<engine::WaveClip*> (clips[2].get());
    ASSERT_TRUE (ca != nullptr && cb != nullptr && cc != nullptr);
    // The name is the file name without its extension.
    EXPECT_EQ (ca->getName(), "loop");
    EXPECT_NEAR (ca->getFadeOut(), 0.5, 1e-9); // the one-beat overlap, convex whatever the curve says
    EXPECT_EQ (ca->getFadeOutType(), engine::AudioFadeCurve::convex);
    EXPECT_NEAR (ca->getFadeIn(), 0.0, 1e-9);
    EXPECT_NEAR (cb->getFadeIn(), 0.5, 1e-9);
    EXPECT_EQ (cb->getFadeInType(), engine::AudioFadeCurve::convex);
    EXPECT_FLOAT_EQ (cb->getGainDB(), -3.0f);
    // Beats 3 to 7 at half a second each. The overlap adds fades but does not trim either clip.
    EXPECT_NEAR (cb->getPosition().getStart(), 1.5, 1e-9);
    EXPECT_NEAR (cb->getPosition().getEnd(), 3.5, 1e-9);
    // no length: the file's length less the offset, from its start
    EXPECT_NEAR (cc->getPosition().getStart(), 4.0, 1e-9);
    EXPECT_NEAR (cc->getPosition().getLength(), 2.0, 1e-3);
    EXPECT_DOUBLE_EQ (cc->getPosition().offset, 1.0);
    EXPECT_NEAR (cc->getFadeIn(), 0.5, 1e-9);
    EXPECT_EQ (cc->getFadeInType(), engine::AudioFadeCurve::concave);

    // a longer own fade-in than the overlap keeps the clip's curve
    s.tracks[0].audioClips[1].fadeInBeats = 2;
    // Assigning here deletes the first Edit. The pointers ca, cb and cc came from that one, so the
    // clip is fetched again as cb2.
    edit = build (*eng, s);
    auto* cb2 = dynamic_cast<engine::WaveClip*> (edit->getTrack (0)->getClips()[1].get());
    EXPECT_NEAR (cb2->getFadeIn(), 1.0, 1e-9);
    EXPECT_EQ (cb2->getFadeInType(), engine::AudioFadeCurve::concave);
}

TEST_F (BuildParts, ScenesSlotsAndFollowActions)
{
    writeWav (root.getChildFile ("songs/media/pad.wav"), 1.0);
    auto eng = makeTestEngine();
    auto s = song();
    s.meterMap = { { 0.0, 6, 8 } };
    // Two names for four slots: the scene list grows to the longer of the two, and the extra
    // scenes have empty names.
    s.scenes = { "intro", "drop" };
    auto t = track ("t");
    t.slots.resize (4);
    t.slots[0].present = true;
    // Four quarters, which in 6/8 are eight engine beats; the loop end below is therefore 8.
    t.slots[0].lengthBeats = 4;
    t.slots[0].notes = { note (3, 1) };
    t.slots[0].follow = "next";
    // The chance becomes the weight of the follow action. What remains, 1 - 0.7 = 0.3, goes to a
    // second action that plays the clip again.
    t.slots[0].followChance = 0.7;
    t.slots[1].present = true;
    t.slots[1].name = "pad";
    t.slots[1].audioFile = "songs/media/pad.wav";
    t.slots[1].follow = "stop";
    t.slots[2].present = true;
    // The file does not exist. No text pointer is passed here, so the empty slot is the visible
    // result.
    t.slots[2].audioFile = "songs/media/none.wav";
    t.slots[3].present = false;
    s.tracks = { t };
    auto edit = build (*eng, s);

    auto& scenes = edit->getSceneList();
    ASSERT_EQ (scenes.getNumScenes(), 4);
    EXPECT_EQ (scenes.getScene (0)->getName(), "intro");
    EXPECT_EQ (scenes.getScene (1)->getName(), "drop");
    EXPECT_EQ (scenes.getScene (2)->getName(), "");
    // Launches are lined up to bars once a song has slots or scenes.
    EXPECT_EQ (edit->getLaunchQuantisation().getType(), engine::LaunchQType::bar);

    auto& slots = edit->getTrack (0)->getClipSlotList();
    auto* midi = dynamic_cast<engine::MidiClip*> (slots.getSlot (0)->getClip());
    ASSERT_NE (midi, nullptr);
    // The slot has no name of its own, so the clip takes the track's name.
    EXPECT_EQ (midi->getName(), "t");
    ASSERT_EQ (midi->getSequence().getNumNotes(), 1);
    // The song stores a slot's times in quarter beats; the engine counts
    // beats of the denominator, so in 6/8 every slot time doubles and the
    // loop plays at the speed of the same notes on the timeline.
    EXPECT_DOUBLE_EQ (midi->getSequence().getNote (0).startBeat, 6.0);
    EXPECT_DOUBLE_EQ (midi->getSequence().getNote (0).lengthInBeats, 2.0);
    EXPECT_TRUE (midi->isLooping());
    EXPECT_DOUBLE_EQ (midi->getLoopStartBeat(), 0.0);
    EXPECT_DOUBLE_EQ (midi->getLoopEndBeat(), 8.0);
    const auto& tempo = edit->getTempoSequence();
    // Checked twice: against the builder's own time conversion, and below against a plain number,
    // so an error shared by both conversions would still show.
    EXPECT_NEAR (midi->getPosition().getLength(), veskdaw::timeOfQuarter (s, tempo, 4.0), 1e-9);
    EXPECT_NEAR (midi->getPosition().getLength(), 4.0, 1e-9); // eight eighths at 120 bpm
    auto& fa = midi->getFollowActions();
    ASSERT_EQ (fa.actions.size(), 2u);
    EXPECT_EQ (fa.actions[0].type, engine::FollowAction::trackNext);
    EXPECT_FLOAT_EQ (fa.actions[0].weight, 0.7f);
    EXPECT_EQ (fa.actions[1].type, engine::FollowAction::globalPlayAgain);
    EXPECT_NEAR (fa.actions[1].weight, 0.3f, 1e-6);
    EXPECT_EQ (fa.durationType, engine::FollowActionDurationType::loops);
    // The follow action is due after one pass of the loop.
    EXPECT_DOUBLE_EQ (fa.duration, 1.0);

    auto* wave = dynamic_cast<engine::WaveClip*> (slots.getSlot (1)->getClip());
    ASSERT_NE (wave, nullptr);
    EXPECT_EQ (wave->getName(), "pad");
    // 32 eighths at half a second each are 16 s, longer than the 1 s file.
    EXPECT_NEAR (wave->getPosition().getLength(), 16.0, 1e-9); // the default 16 quarters: 32 eighths
    // The chance was left at its default here, and no play-again action is added beside the stop.
    ASSERT_EQ (wave->getFollowActions().actions.size(), 1u);
    EXPECT_EQ (wave->getFollowActions().actions[0].type, engine::FollowAction::globalStop);
    EXPECT_EQ (slots.getSlot (2)->getClip(), nullptr); // a missing slot file leaves the slot empty
    EXPECT_EQ (slots.getSlot (3)->getClip(), nullptr);

    // a slot plays from its own start: the meter at bar 0 rules it, not a
    // later change the song makes along its timeline
    s.meterMap = { { 0.0, 6, 8 }, { 1.0, 4, 4 } };
    auto e1 = build (*eng, s);
    auto* m1 = dynamic_cast<engine::MidiClip*> (e1->getTrack (0)->getClipSlotList().getSlot (0)->getClip());
    ASSERT_NE (m1, nullptr);
    EXPECT_DOUBLE_EQ (m1->getSequence().getNote (0).startBeat, 6.0);
    // Bar 0 of 6/8 lasts three quarters, so on the timeline this note would start just where 4/4
    // begins. Converted there, its length would be 1 beat and the loop would end at 6 + 1 = 7; by
    // the meter at bar 0 they are 2 and 8.
    EXPECT_DOUBLE_EQ (m1->getSequence().getNote (0).lengthInBeats, 2.0);
    EXPECT_DOUBLE_EQ (m1->getLoopEndBeat(), 8.0);

    // no scenes and no slots: no scenes, quantisation untouched
    auto plain = song();
    plain.tracks = { track ("p") };
    auto e2 = build (*eng, plain);
    EXPECT_EQ (e2->getSceneList().getNumScenes(), 0);
}

TEST_F (BuildParts, ModulatorsLfoRatesAndFollowerHomes)
{
    auto eng = makeTestEngine();
    auto s = song (2.0, 120.0);
    s.tracks = { track ("kick"), track ("bass") };
    veskdaw::SongModulator synced, plain, fast, follower;
    synced.target = plain.target = fast.target = "tracks.bass.pan";
    // An eighth note at 120 bpm lasts 0.25 s, so the synced rate is 4 Hz.
    synced.sync = "1/8";
    // "8" is not written as a fraction, so it does not count as a sync value and rateHz is used.
    // No error is reported for it.
    plain.sync = "8";
    plain.rateHz = 2.5;
    // Above the accepted range; the rate is limited to 50 Hz.
    fast.rateHz = 100.0;
    fast.depth = 0.25;
    follower.kind = "follower";
    follower.target = "tracks.bass.gainDb";
    follower.source = "kick";
    // Attack and depth are both out of range: 0 ms is raised to 0.3 and -3 is limited to -1.
    follower.attackMs = 0.0;
    follower.depth = -3.0;
    s.modulators = { synced, plain, fast, follower };
    juce::String errors;
    auto edit = build (*eng, s, &errors);
    EXPECT_EQ (errors, "");

    auto& bassMods = edit->getTrack (1)->getModifierList();
    // The three LFOs live on the track they modulate. The follower also targets the bass but is
    // not in this list.
    ASSERT_EQ (bassMods.size(), 3);
    EXPECT_FLOAT_EQ (dynamic_cast<engine::LFOModifier*> (bassMods[0])->getRate(), 4.0f);
    EXPECT_FLOAT_EQ (dynamic_cast<engine::LFOModifier*> (bassMods[1])->getRate(), 2.5f);
    EXPECT_FLOAT_EQ (dynamic_cast<engine::LFOModifier*> (bassMods[2])->getRate(), 50.0f);
    auto* pan = edit->getTrack (1)->getVolumePlugin()->panParam;
    ASSERT_EQ (pan->getAssignments().size(), 3u);
    // For an LFO the song's depth travels as the strength of the assignment. Index 2 is the fast
    // one, since assignments keep the order of the song.
    EXPECT_FLOAT_EQ (pan->getAssignments()[2].value, 0.25f);

    // the follower lives on the followed track and drives the bass fader
    auto& kickMods = edit->getTrack (0)->getModifierList();
    ASSERT_EQ (kickMods.size(), 1);
    auto* ef = dynamic_cast<engine::EnvelopeFollowerModifier*> (kickMods[0]);
    ASSERT_NE (ef, nullptr);
    EXPECT_FLOAT_EQ (ef->getAttack(), 0.3f);
    // The follower keeps its depth in the modifier itself, with the sign preserved so that a loud
    // kick can lower the bass.
    EXPECT_FLOAT_EQ (ef->getDepth(), -1.0f);
    auto* vol = edit->getTrack (1)->getVolumePlugin()->volParam;
    ASSERT_EQ (vol->getAssignments().size(), 1u);
    // The assignment on the bass must point to the very modifier found on the kick track, not to a
    // copy.
    EXPECT_EQ (vol->getAssignments()[0].modifier.get(), ef);
}
