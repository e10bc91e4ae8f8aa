#include "LiveTestUtil.h"

#include "engine/live/EditLive.h"
#include "engine/live/Launcher.h"
#include "engine/playback/Renderer.h"
#include "engine/model/WaveClip.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <map>

using namespace engine;
using namespace engine::livetest;

namespace
{
/** A slot MIDI clip lasting `beats` with notes (start, length) in beats. */
MidiClip* slotClip (AudioTrack& t, int slot, double beats, std::initializer_list<std::pair<double, double>> notes,
                    int pitch = 60)
{
    auto& tempo = t.edit.tempoSequence;
    auto* c = t.getClipSlotList().getSlot (slot)->insertMIDIClip ("loop", { 0.0, tempo.toTime (beats) });
    for (auto& [s, l] : notes)
        c->getSequence().addNote (pitch, s, l, 100, 0);
    return c;
}

void setFollow (Clip& c, FollowAction a, float chance)
{
    auto& fa = c.getFollowActions();
    fa.clear();
    fa.durationType = FollowActionDurationType::loops;
    fa.duration = 1.0;
    fa.addAction (a, chance);
    if (chance < 1.0f)
        fa.addAction (FollowAction::globalPlayAgain, 1.0f - chance);
}

std::vector<juce::int64> samplesOf (const std::vector<MidiLogPlugin::Logged>& v)
{
    std::vector<juce::int64> r;
    for (auto& e : v)
        r.push_back (e.sample);
    return r;
}

struct LauncherTest : public ::testing::Test, public LiveFixture {};
} // namespace

//==============================================================================
TEST_F (LauncherTest, LaunchStartsAtTheNextBarToTheSampleAndStopWaitsForTheBarAfter)
{
    auto edit = newEdit (1);   // 120 bpm, 4/4: a bar is 2 s = 96000 samples
    auto& track = *edit->getTrack (0);
    edit->getSceneList().ensureNumberOfScenes (2);
    ASSERT_EQ (track.getClipSlotList().size(), 2);
    // a one-bar loop: a note at beat 0 (half a beat) and one at beat 2 held past the loop end
    slotClip (track, 0, 4.0, { { 0.0, 0.5 }, { 2.0, 4.0 } });
    auto* handle = track.getClipSlotList().getSlot (0)->getLaunchHandle();
    ASSERT_NE (handle, nullptr);
    EXPECT_EQ (track.getClipSlotList().getSlot (1)->getLaunchHandle(), nullptr);

    edit->getTransport().play();
    runTo (*edit, 14400);   // 0.3 s
    handle->play();
    EXPECT_EQ (handle->getQueuedStatus(), LaunchHandle::QueueState::playQueued);
    runTo (*edit, 96000 - 100);
    EXPECT_EQ (handle->getPlayingStatus(), LaunchHandle::PlayState::stopped);
    EXPECT_EQ (handle->getQueuedStatus(), LaunchHandle::QueueState::playQueued);
    EXPECT_TRUE (logOf (track).noteOns().empty());

    runTo (*edit, 96000 + 30000);
    EXPECT_EQ (handle->getPlayingStatus(), LaunchHandle::PlayState::playing);
    EXPECT_FALSE (handle->getQueuedStatus().has_value());
    auto range = handle->getPlayedRange();
    ASSERT_TRUE (range.has_value());
    EXPECT_NEAR (range->start, 4.0, 1.0e-9);                      // bar 2 starts at beat 4
    EXPECT_NEAR (range->getLength(), 30000.0 / 24000.0, 0.03);     // played beats so far (block-accurate)

    runTo (*edit, 200000);
    handle->stop();
    EXPECT_EQ (handle->getQueuedStatus(), LaunchHandle::QueueState::stopQueued);
    runTo (*edit, 96000 * 4);

    auto& log = logOf (track);
    // two passes: bar 2 and bar 3, then the stop at bar 4 (sample 288000)
    EXPECT_EQ (samplesOf (log.noteOns()), (std::vector<juce::int64> { 96000, 144000, 192000, 240000 }));
    // the short note ends after half a beat; the held note is cut at the loop end and at the stop
    EXPECT_EQ (samplesOf (log.noteOffs()), (std::vector<juce::int64> { 108000, 192000, 204000, 288000 }));
    EXPECT_EQ (handle->getPlayingStatus(), LaunchHandle::PlayState::stopped);
    EXPECT_FALSE (handle->getPlayedRange().has_value());
}

TEST_F (LauncherTest, AMidiSlotWithALoopRangePlaysThoseBeatsEachPass)
{
    auto edit = newEdit (1);   // 120 bpm, 4/4: a beat is 24000 samples
    auto& track = *edit->getTrack (0);
    edit->getSceneList().ensureNumberOfScenes (1);
    // an eight-beat clip looping its first two beats: the note at beat 3 never sounds
    auto* clip = slotClip (track, 0, 8.0, { { 0.0, 0.5 }, { 3.0, 0.5 } });
    clip->setLoopRangeBeats (0.0, 2.0);
    EXPECT_TRUE (clip->isLooping());
    auto* handle = track.getClipSlotList().getSlot (0)->getLaunchHandle();
    ASSERT_NE (handle, nullptr);

    edit->getTransport().play();
    runTo (*edit, 14400);
    handle->play();   // starts at the next bar, sample 96000
    runTo (*edit, 96000 * 3);
    EXPECT_EQ (samplesOf (logOf (track).noteOns()),
               (std::vector<juce::int64> { 96000, 144000, 192000, 240000 }));
}

TEST_F (LauncherTest, QuantisationTypesPickTheNextLaunchPoint)
{
    struct Case { LaunchQType q; juce::int64 launchAt, expected; };
    const Case cases[] = {
        { LaunchQType::bar, 14400, 96000 },
        { LaunchQType::bar, 96000, 96000 },          // on a bar line: at once
        { LaunchQType::half, 14400, 48000 },
        { LaunchQType::quarter, 14400, 24000 },
        { LaunchQType::twoBars, 100000, 192000 },
        { LaunchQType::none, 14400, 14400 },
    };
    for (auto& c : cases)
    {
        auto edit = newEdit (1);
        auto& track = *edit->getTrack (0);
        edit->getLaunchQuantisation().setType (c.q);
        edit->getSceneList().ensureNumberOfScenes (1);
        slotClip (track, 0, 4.0, { { 0.0, 0.25 } });
        edit->getTransport().play();
        runTo (*edit, c.launchAt, 480);   // block edges on the launch sample
        track.getClipSlotList().getSlot (0)->getLaunchHandle()->play();
        runTo (*edit, c.expected + 1000);
        auto ons = logOf (track).noteOns();
        ASSERT_EQ (ons.size(), 1u) << (int) c.q;
        EXPECT_EQ (ons[0].sample, c.expected) << (int) c.q;
    }
}

TEST_F (LauncherTest, QuantisationFollowsTheMeter)
{
    auto edit = newEdit (1);
    auto& track = *edit->getTrack (0);
    edit->tempoSequence.setTimeSig (0, 3, 4);   // a bar is 3 beats = 72000 samples
    edit->getSceneList().ensureNumberOfScenes (1);
    slotClip (track, 0, 3.0, { { 0.0, 0.25 } });
    edit->getTransport().play();
    runTo (*edit, 80000);
    track.getClipSlotList().getSlot (0)->getLaunchHandle()->play();
    runTo (*edit, 150000);
    EXPECT_EQ (samplesOf (logOf (track).noteOns()), (std::vector<juce::int64> { 144000 }));
}

TEST_F (LauncherTest, LaunchingAnotherSlotSwitchesAtTheBarAndSceneLaunchStopsEmptyTracks)
{
    auto edit = newEdit (2);
    auto& a = *edit->getTrack (0);
    auto& b = *edit->getTrack (1);
    edit->getSceneList().ensureNumberOfScenes (2);
    edit->getSceneList().getScene (1)->setName ("B");
    EXPECT_EQ (edit->getSceneList().getScene (1)->getName(), "B");
    slotClip (a, 0, 4.0, { { 0.0, 8.0 } }, 60);   // a held note, cut at each loop end
    slotClip (a, 1, 4.0, { { 1.0, 0.5 } }, 62);
    slotClip (b, 0, 4.0, { { 0.0, 0.5 } }, 70);   // track b has nothing in scene 1

    edit->getTransport().play();
    edit->getSceneList().launchScene (0);
    runTo (*edit, 50000);
    edit->getSceneList().launchScene (1);
    runTo (*edit, 96000 * 2);

    auto aOns = logOf (a).noteOns();
    ASSERT_EQ (aOns.size(), 2u);
    EXPECT_EQ (aOns[0].sample, 0);
    EXPECT_EQ (aOns[0].message.getNoteNumber(), 60);
    EXPECT_EQ (aOns[1].sample, 96000 + 24000);
    EXPECT_EQ (aOns[1].message.getNoteNumber(), 62);
    // the held note of slot 0 is released exactly at the switch
    auto aOffs = logOf (a).noteOffs();
    ASSERT_FALSE (aOffs.empty());
    EXPECT_EQ (aOffs[0].sample, 96000);
    EXPECT_EQ (aOffs[0].message.getNoteNumber(), 60);

    EXPECT_EQ (samplesOf (logOf (b).noteOns()), (std::vector<juce::int64> { 0 }));
    EXPECT_EQ (b.getClipSlotList().getSlot (0)->getLaunchHandle()->getPlayingStatus(), LaunchHandle::PlayState::stopped);
    EXPECT_EQ (a.getClipSlotList().getSlot (1)->getLaunchHandle()->getPlayingStatus(), LaunchHandle::PlayState::playing);
}

TEST_F (LauncherTest, StoppingTheTransportStopsClipsAndAQueuedStartWaitsForPlay)
{
    auto edit = newEdit (1);
    auto& track = *edit->getTrack (0);
    edit->getSceneList().ensureNumberOfScenes (1);
    slotClip (track, 0, 4.0, { { 0.0, 8.0 } });
    auto* h = track.getClipSlotList().getSlot (0)->getLaunchHandle();
    h->play();                     // transport stopped: stays queued
    run (*edit, 10000);
    EXPECT_EQ (h->getQueuedStatus(), LaunchHandle::QueueState::playQueued);
    EXPECT_TRUE (logOf (track).noteOns().empty());

    edit->getTransport().setPosition (0.0);
    edit->getTransport().play();   // at a bar line: starts at once
    run (*edit, 4096);
    EXPECT_EQ (h->getPlayingStatus(), LaunchHandle::PlayState::playing);
    edit->getTransport().stop();
    run (*edit, 512);
    EXPECT_EQ (h->getPlayingStatus(), LaunchHandle::PlayState::stopped);
    EXPECT_EQ (logOf (track).noteOns().size(), 1u);
    EXPECT_EQ (logOf (track).noteOffs().size(), 1u);   // the held note is released

    // launched clips are live playback: an offline render leaves them out
    edit->getTransport().setPosition (0.0);
    h->play();
    edit->getTransport().play();
    run (*edit, 4096);
    ASSERT_EQ (h->getPlayingStatus(), LaunchHandle::PlayState::playing);
    logOf (track).events.clear();
    juce::AudioBuffer<float> out;
    RenderOptions o;
    o.range = { 0.0, 2.5 };
    o.sampleRate = rate;
    ASSERT_TRUE (renderToBuffer (*edit, o, out));
    EXPECT_TRUE (logOf (track).noteOns().empty());
}

//==============================================================================
namespace
{
/** Launches slot 0 and renders `passes` passes of 480-sample loops; returns
    the slot index of every pass in order (read from the note numbers). */
std::vector<int> passSequence (LiveFixture& f, juce::uint64 seed, int numSlots,
                               std::function<void (Clip&, int)> follow, int passes)
{
    auto edit = f.newEdit (1, 300.0);   // a beat is 0.2 s
    auto& track = *edit->getTrack (0);
    edit->getLaunchQuantisation().setType (LaunchQType::none);
    edit->getClipLauncher().setRandomSeed (seed);
    edit->getSceneList().ensureNumberOfScenes (numSlots);
    for (int i = 0; i < numSlots; ++i)
    {
        // 0.05 beats = 0.01 s = 480 samples, one short note at its start
        auto* c = slotClip (track, i, 0.05, { { 0.0, 0.01 } }, 60 + i);
        follow (*c, i);
    }
    edit->getTransport().play();
    track.getClipSlotList().getSlot (0)->getLaunchHandle()->play();
    LiveFixture::run (*edit, (juce::int64) passes * 480, 4096);
    std::vector<int> seq;
    for (auto& e : LiveFixture::logOf (track).noteOns())
        seq.push_back (e.message.getNoteNumber() - 60);
    return seq;
}
} // namespace

TEST_F (LauncherTest, FollowActionWeightsAreHonouredOverManySeededPasses)
{
    // slot 0: next (0.7) or play again (0.3); slot 1: always next (back to slot 0)
    auto follow = [] (Clip& c, int slot) { setFollow (c, FollowAction::trackNext, slot == 0 ? 0.7f : 1.0f); };
    const auto seq = passSequence (*this, 1234, 2, follow, 6000);
    ASSERT_GE (seq.size(), 5990u);
    int next = 0, again = 0;
    for (size_t i = 0; i + 1 < seq.size(); ++i)
    {
        if (seq[i] == 1)
        {
            EXPECT_EQ (seq[i + 1], 0);   // weight 1: always taken
            continue;
        }
        (seq[i + 1] == 1 ? next : again)++;
    }
    const double total = next + again, eNext = total * 0.7, eAgain = total * 0.3;
    const double chi2 = (next - eNext) * (next - eNext) / eNext + (again - eAgain) * (again - eAgain) / eAgain;
    EXPECT_LT (chi2, 10.83) << next << " next, " << again << " again";   // p = 0.001, one degree of freedom

    // the same seed repeats the run; another seed does not
    EXPECT_EQ (passSequence (*this, 1234, 2, follow, 300), std::vector<int> (seq.begin(), seq.begin() + 300));
    EXPECT_NE (passSequence (*this, 99, 2, follow, 300), std::vector<int> (seq.begin(), seq.begin() + 300));
}

TEST_F (LauncherTest, AnyPicksTheOtherSlotsEvenlyAndStopEndsAfterOnePass)
{
    auto follow = [] (Clip& c, int) { setFollow (c, FollowAction::trackAny, 1.0f); };
    const auto seq = passSequence (*this, 7, 3, follow, 6000);
    std::map<std::pair<int, int>, int> counts;
    for (size_t i = 0; i + 1 < seq.size(); ++i)
    {
        EXPECT_NE (seq[i], seq[i + 1]);   // "any" never picks the playing slot
        counts[{ seq[i], seq[i + 1] }]++;
    }
    for (int from = 0; from < 3; ++from)
    {
        const int x = counts[{ from, (from + 1) % 3 }], y = counts[{ from, (from + 2) % 3 }];
        const double e = (x + y) / 2.0;
        EXPECT_LT ((x - e) * (x - e) / e + (y - e) * (y - e) / e, 10.83) << from << ": " << x << " " << y;
    }

    // "stop": one pass, then silence and a stopped handle
    auto stopFollow = [] (Clip& c, int) { setFollow (c, FollowAction::globalStop, 1.0f); };
    EXPECT_EQ (passSequence (*this, 7, 2, stopFollow, 20), (std::vector<int> { 0 }));

    // no follow action: the clip loops
    auto loopOnly = [] (Clip&, int) {};
    EXPECT_EQ (passSequence (*this, 7, 2, loopOnly, 5), (std::vector<int> (5, 0)));
}

TEST_F (LauncherTest, ClipsFromAnotherTrackAreRefusedAndEditingASlotWhilePlayingIsSafe)
{
    auto edit = newEdit (2);
    edit->getSceneList().ensureNumberOfScenes (1);
    auto* other = new MidiClip (*edit->getTrack (1), "x", { { 0.0, 1.0 }, 0.0 });
    Clip::Ptr keep (other);
    auto* slot = edit->getTrack (0)->getClipSlotList().getSlot (0);
    slot->setClip (keep);
    EXPECT_EQ (slot->getClip(), nullptr);

    // new tracks get a slot per scene
    auto* t3 = edit->appendNewAudioTrack();
    EXPECT_EQ (t3->getClipSlotList().size(), 1);

    auto& track = *edit->getTrack (0);
    auto* c = slotClip (track, 0, 4.0, { { 0.0, 0.5 } });
    edit->getTransport().play();
    slot->getLaunchHandle()->play();
    runTo (*edit, 1000);
    c->getSequence().addNote (64, 1.0, 0.5, 100, 0);   // a patch while playing
    runTo (*edit, 96000);
    auto ons = logOf (track).noteOns();
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[1].sample, 24000);
    EXPECT_EQ (ons[1].message.getNoteNumber(), 64);
}

TEST_F (LauncherTest, AudioSlotsPlayTheirFileFromTheLaunchPointAndLoop)
{
    // a file with an impulse at sample 0 and a smaller one at sample 1000
    juce::TemporaryFile wavFile (".wav");
    {
        juce::AudioBuffer<float> data (2, 4800);
        data.clear();
        for (int ch = 0; ch < 2; ++ch)
        {
            data.setSample (ch, 0, 1.0f);
            data.setSample (ch, 1000, 0.5f);
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (wavFile.getFile().createOutputStream().release(),
                                                                         rate, 2, 24, {}, 0));
        ASSERT_NE (w, nullptr);
        w->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());
    }

    auto edit = newEdit (1);
    auto& track = *edit->getTrack (0);
    edit->getSceneList().ensureNumberOfScenes (1);
    auto* clip = track.getClipSlotList().getSlot (0)->insertWaveClip ("hit", wavFile.getFile(), { { 0.0, 0.5 }, 0.0 });
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (track.getNumClips(), 0);   // not on the timeline

    edit->getTransport().play();
    runTo (*edit, 14400);
    track.getClipSlotList().getSlot (0)->getLaunchHandle()->play();
    const int from = 14400;
    auto out = runCollect (*edit, 96000 + 24000 + 2000 - from);
    std::vector<int> hits;
    for (int i = 0; i < out.getNumSamples(); ++i)
        if (std::abs (out.getSample (0, i)) > 1.0e-3f)
            hits.push_back (i + from);
    // bar 2, then the loop again after its half second
    EXPECT_EQ (hits, (std::vector<int> { 96000, 97000, 120000, 121000 }));
    if (hits.size() == 4)
    {
        EXPECT_NEAR (out.getSample (0, 97000 - from) / out.getSample (0, 96000 - from), 0.5f, 1.0e-3f);
    }
}
