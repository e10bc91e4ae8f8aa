#include "TestPlugins.h"

#include "engine/playback/RenderPlan.h"
#include "engine/playback/Renderer.h"
#include "engine/playback/WorkerPool.h"
#include "engine/processors/Modifiers.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace engine;
using namespace engine::testing;

namespace
{
constexpr double sr = 48000.0;

class FixedBehaviour : public EngineBehaviour
{
public:
    explicit FixedBehaviour (int w) : workers (w) {}
    int getNumberOfCPUsToUseForAudio() override { return workers; }
    double getDefaultSampleRate() override { return sr; }
    int getDefaultBlockSize() override { return 512; }
    int workers;
};

struct EngineFixture : public ::testing::Test
{
    explicit EngineFixture (int workers = 1)
        : engine ("test", std::make_unique<FixedBehaviour> (workers))
    {
        registerTestPlugins (engine);
    }

    std::unique_ptr<Edit> newEdit (int tracks)
    {
        auto e = std::make_unique<Edit> (engine);
        e->ensureNumberOfAudioTracks (tracks);
        return e;
    }

    static juce::AudioBuffer<float> render (Edit& e, double seconds, int block = 512)
    {
        juce::AudioBuffer<float> out;
        RenderOptions o;
        o.range = { 0.0, seconds };
        o.sampleRate = sr;
        o.blockSize = block;
        EXPECT_TRUE (renderToBuffer (e, o, out));
        return out;
    }

    static std::vector<int> nonZeroSamples (const juce::AudioBuffer<float>& b, int ch = 0)
    {
        std::vector<int> r;
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (b.getSample (ch, i) != 0.0f)
                r.push_back (i);
        return r;
    }

    static juce::int64 firstSampleAt (double seconds) { return (juce::int64) std::ceil (seconds * sr - 1.0e-6); }

    Engine engine;
};

MidiClip* addNotes (AudioTrack& t, double clipEnd, std::initializer_list<std::pair<double, double>> notes, int vel = 127)
{
    auto* c = t.insertMIDIClip ({ 0.0, clipEnd });
    for (auto& [start, len] : notes)
        c->getSequence().addNote (60, start, len, vel, 0);
    return c;
}
} // namespace

//==============================================================================
TEST_F (EngineFixture, NoteOnsetsLandOnExactSamplesUnderATempoRamp)
{
    auto edit = newEdit (1);
    auto& tempo = edit->getTempoSequence();
    tempo.setTempo (0, 100.0, 0.0f);          // ramp 100 -> 160 over 8 beats
    tempo.insertTempo (8.0, 160.0, 1.0f);
    tempo.insertTimeSig (8.0, 7, 8);          // a meter change does not move time

    auto* track = edit->getTrack (0);
    track->getPluginList().insertPlugin (make<ImpulsePlugin> (*edit), 0);
    std::vector<double> beats = { 0.0, 1.0, 2.5, 5.0, 7.999, 8.0, 8.0 + 7.0, 8.0 + 7.0 * 2 + 3.5 };
    auto* clip = track->insertMIDIClip ({ 0.0, 30.0 });
    for (auto b : beats)
        clip->getSequence().addNote (60, b, 0.01, 127, 0);

    auto out = render (*edit, 14.0, 333);   // odd block size: notes fall inside blocks

    std::vector<int> expected;
    const double k = 60.0 / 8.0;   // bpm slope per beat
    for (auto b : beats)
    {
        const double t = b <= 8.0 ? 60.0 / k * std::log ((100.0 + k * b) / 100.0)
                                  : 60.0 / k * std::log (160.0 / 100.0) + (b - 8.0) * 60.0 / 160.0;
        expected.push_back ((int) firstSampleAt (t));
    }
    std::vector<int> onsets;
    for (auto i : nonZeroSamples (out))
        if (out.getSample (0, i) > 0.5f)
            onsets.push_back (i);
    EXPECT_EQ (onsets, expected);
    // the bar of a 7/8 meter change: bar 3 starts at beat 8 + 7
    EXPECT_NEAR (tempo.barsAndBeatsToBeats ({ 3, 0.0 }), 15.0, 1e-12);
}

TEST_F (EngineFixture, NoteOnAndOffInsideOneBlockBothArrive)
{
    auto edit = newEdit (1);
    auto* track = edit->getTrack (0);
    auto imp = make<ImpulsePlugin> (*edit);
    track->getPluginList().insertPlugin (imp, 0);
    // at 120 BPM one beat is 0.5 s: note from beat 0.01 lasting 0.002 beats (~48 samples), inside one 512 block
    addNotes (*track, 4.0, { { 0.01, 0.002 }, { 0.0105, 0.001 } });
    auto out = render (*edit, 0.1, 512);
    const int on1 = (int) firstSampleAt (0.005), off1 = (int) firstSampleAt (0.006);
    const int on2 = (int) firstSampleAt (0.00525), off2 = (int) firstSampleAt (0.00575);
    EXPECT_EQ (nonZeroSamples (out), (std::vector<int> { on1, on2, off2, off1 }));
    EXPECT_FLOAT_EQ (out.getSample (0, off1), -0.25f);
}

TEST_F (EngineFixture, ClipBoundsAndOffset)
{
    auto edit = newEdit (1);
    auto* track = edit->getTrack (0);
    track->getPluginList().insertPlugin (make<ImpulsePlugin> (*edit), 0);
    auto* clip = track->insertMIDIClip ({ 1.0, 2.0 });   // seconds
    clip->setPosition ({ { 1.0, 2.0 }, 0.5 });           // content starts 0.5 s before the clip
    for (double b : { 0.5, 1.5, 2.5, 3.5 })               // 0.25 s, 0.75 s, 1.25 s, 1.75 s after content start
        clip->getSequence().addNote (60, b, 0.1, 127, 0);
    auto out = render (*edit, 3.0);
    std::vector<int> onsets;
    for (auto i : nonZeroSamples (out))
        if (out.getSample (0, i) > 0.5f)
            onsets.push_back (i);
    // content origin 0.5 s: notes at 0.75, 1.25, 1.75, 2.25 s; only those inside [1, 2) play
    EXPECT_EQ (onsets, (std::vector<int> { (int) firstSampleAt (1.25), (int) firstSampleAt (1.75) }));
}

//==============================================================================
TEST (FaderLaw, PositionAndDecibels)
{
    EXPECT_FLOAT_EQ (decibelsToVolumeFaderPosition (6.0f), 1.0f);
    EXPECT_NEAR (decibelsToVolumeFaderPosition (0.0f), std::exp (-0.3f), 1e-7);
    EXPECT_FLOAT_EQ (decibelsToVolumeFaderPosition (-100.0f), 0.0f);
    EXPECT_FLOAT_EQ (decibelsToVolumeFaderPosition (20.0f), 1.0f);   // limited to the top
    for (float dB : { -60.0f, -12.0f, -3.0f, 0.0f, 4.5f })
        EXPECT_NEAR (volumeFaderPositionToDB (decibelsToVolumeFaderPosition (dB)), dB, 1e-4);
    EXPECT_FLOAT_EQ (volumeFaderPositionToGain (0.0f), 0.0f);
}

TEST_F (EngineFixture, VolumeAndPanLaw)
{
    struct Case { float dB, pan, left, right; };
    const float c = std::cos (juce::MathConstants<float>::pi / 4.0f);
    const float g6 = juce::Decibels::decibelsToGain (-6.0f), g3 = juce::Decibels::decibelsToGain (3.0f);
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0f, 1.0f },
        { -6.0f, 0.0f, g6, g6 },
        { 0.0f, 0.5f, c, 1.0f },
        { 0.0f, -0.5f, 1.0f, c },
        { 0.0f, 1.0f, 0.0f, 1.0f },
        { 3.0f, -1.0f, g3, 0.0f },
        { -100.0f, 0.0f, 0.0f, 0.0f },
    };
    for (auto& k : cases)
    {
        auto edit = newEdit (1);
        auto* t = edit->getTrack (0);
        auto dc = make<DcPlugin> (*edit);
        dc->level->setParameter (0.5f, juce::dontSendNotification);
        t->getPluginList().insertPlugin (dc, 0);
        t->getVolumePlugin()->setVolumeDb (k.dB);
        t->getVolumePlugin()->setPan (k.pan);
        auto out = render (*edit, 0.05);
        EXPECT_NEAR (out.getSample (0, 1000), 0.5f * k.left, 1e-5) << k.dB << " dB pan " << k.pan;
        EXPECT_NEAR (out.getSample (1, 1000), 0.5f * k.right, 1e-5) << k.dB << " dB pan " << k.pan;
        EXPECT_NEAR (t->getVolumePlugin()->getVolumeDb(), juce::jmax (-100.0f, k.dB), 1e-3);
    }
}

TEST_F (EngineFixture, MasterVolumeIsApartFromTheMasterList)
{
    auto edit = newEdit (1);
    auto dc = make<DcPlugin> (*edit);
    edit->getTrack (0)->getPluginList().insertPlugin (dc, 0);
    ASSERT_NE (edit->getMasterVolumePlugin(), nullptr);
    EXPECT_EQ (edit->getMasterPluginList().size(), 0);
    edit->getMasterVolumePlugin()->setVolumeDb (-6.0f);
    auto out = render (*edit, 0.02);
    EXPECT_NEAR (out.getSample (0, 500), juce::Decibels::decibelsToGain (-6.0f), 1e-5);
}

TEST_F (EngineFixture, SendsAndReturnsArePreFaderWithTheirGain)
{
    auto edit = newEdit (3);
    auto* src = edit->getTrack (0);
    auto* src2 = edit->getTrack (1);
    auto* bus = edit->getTrack (2);

    for (auto* t : { src, src2 })
    {
        auto dc = make<DcPlugin> (*edit);
        dc->level->setParameter (t == src ? 0.5f : 0.25f, juce::dontSendNotification);
        t->getPluginList().insertPlugin (dc, 0);
        auto send = make<AuxSendPlugin> (*edit);
        send->setBusNumber (1);
        send->setGainDb (t == src ? -6.0f : 0.0f);
        t->getPluginList().insertPlugin (send, 1);   // before the fader
        t->getVolumePlugin()->setVolumeDb (-100.0f);  // fader down: only the send is heard
    }
    auto ret = make<AuxReturnPlugin> (*edit);
    ret->setBusNumber (1);
    bus->getPluginList().insertPlugin (ret, 0);
    bus->getVolumePlugin()->setVolumeDb (-12.0f);

    const float g6 = juce::Decibels::decibelsToGain (-6.0f), g12 = juce::Decibels::decibelsToGain (-12.0f);
    auto out = render (*edit, 0.02);
    EXPECT_NEAR (out.getSample (0, 700), (0.5f * g6 + 0.25f) * g12, 1e-5);

    // a send to a bus nobody returns goes nowhere; another bus number is another sum
    ret->setBusNumber (2);
    out = render (*edit, 0.02);
    EXPECT_NEAR (out.getSample (0, 700), 0.0f, 1e-7);

    // a muted source sends nothing
    ret->setBusNumber (1);
    src2->setMute (true);
    out = render (*edit, 0.02);
    EXPECT_NEAR (out.getSample (0, 700), 0.5f * g6 * g12, 1e-5);
}

TEST_F (EngineFixture, MuteAndSolo)
{
    // tracks: a (0.1), b (0.2), c (0.4, with a send to the return), r (return of bus 1)
    auto edit = newEdit (4);
    const float levels[] = { 0.1f, 0.2f, 0.4f };
    for (int i = 0; i < 3; ++i)
    {
        auto dc = make<DcPlugin> (*edit);
        dc->level->setParameter (levels[i], juce::dontSendNotification);
        edit->getTrack (i)->getPluginList().insertPlugin (dc, 0);
    }
    auto send = make<AuxSendPlugin> (*edit);
    send->setBusNumber (1);
    edit->getTrack (2)->getPluginList().insertPlugin (send, 1);
    auto ret = make<AuxReturnPlugin> (*edit);
    ret->setBusNumber (1);
    edit->getTrack (3)->getPluginList().insertPlugin (ret, 0);

    struct Case { std::vector<int> muted, soloed; float expected; };
    const Case cases[] = {
        { {}, {}, 0.1f + 0.2f + 0.4f + 0.4f },
        { { 0 }, {}, 0.2f + 0.8f },
        { {}, { 0 }, 0.1f },                 // the return is solo-safe, but c is silenced so it carries nothing
        { {}, { 2 }, 0.4f + 0.4f },          // soloed track with its return
        { {}, { 0, 1 }, 0.3f },
        { { 0 }, { 0 }, 0.0f },              // mute wins over solo
        { { 3 }, {}, 0.7f },
    };
    for (auto& k : cases)
    {
        for (int i = 0; i < 4; ++i)
        {
            auto* t = edit->getTrack (i);
            t->setMute (std::find (k.muted.begin(), k.muted.end(), i) != k.muted.end());
            t->setSolo (std::find (k.soloed.begin(), k.soloed.end(), i) != k.soloed.end());
        }
        auto out = render (*edit, 0.01);
        EXPECT_NEAR (out.getSample (0, 300), k.expected, 1e-5);
    }
}

//==============================================================================
namespace
{
/** A 16-track song: sines and impulses, filters with automation, sends to a return. */
void buildReferenceSong (Edit& edit, int tracks = 16)
{
    edit.ensureNumberOfAudioTracks (tracks + 1);
    edit.getTempoSequence().setTempo (0, 124.0, 0.0f);
    edit.getTempoSequence().insertTempo (16.0, 132.0, 1.0f);
    for (int i = 0; i < tracks; ++i)
    {
        auto* t = edit.getTrack (i);
        auto inst = i % 4 == 3 ? Plugin::Ptr (make<ImpulsePlugin> (edit)) : Plugin::Ptr (make<SinePlugin> (edit));
        t->getPluginList().insertPlugin (inst, 0);
        auto f = make<FilterPlugin> (edit);
        f->coeff->setParameter (0.1f + 0.05f * (float) i, juce::dontSendNotification);
        if (i % 3 == 0)
        {
            f->coeff->getCurve().addPoint (0.0, 0.1f, 0.0f);
            f->coeff->getCurve().addPoint (4.0, 0.9f, 0.5f);
        }
        t->getPluginList().insertPlugin (f, 1);
        auto send = make<AuxSendPlugin> (edit);
        send->setBusNumber (1);
        send->setGainDb (-12.0f - (float) i);
        t->getPluginList().insertPlugin (send, 2);
        t->getVolumePlugin()->setVolumeDb (-18.0f);
        t->getVolumePlugin()->setPan (-1.0f + 2.0f * (float) i / (float) tracks);
        auto* clip = t->insertMIDIClip ({ 0.0, 60.0 });
        for (int n = 0; n < 64; ++n)
            clip->getSequence().addNote (48 + (i * 7 + n * 5) % 36, n * 0.5 + i * 0.01, 0.37, 40 + (n * 13) % 80, 0);
    }
    auto* ret = edit.getTrack (tracks);
    auto r = make<AuxReturnPlugin> (edit);
    r->setBusNumber (1);
    ret->getPluginList().insertPlugin (r, 0);
    auto f = make<FilterPlugin> (edit);
    ret->getPluginList().insertPlugin (f, 1);
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < 2; ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

TEST_F (EngineFixture, OfflineRendersAreBitIdenticalAcrossRunsAndWorkerCounts)
{
    // Several workers render in spans of blocks, a cheap wave on one thread,
    // the next span's tracks while the last span's returns and master run,
    // the dearest tracks first: none of it may change a sample. The
    // reference song (sends to a return, automation, a tempo ramp); with a
    // latent plugin, a muted track and a length that ends inside a span; with
    // a solo at small blocks; with one track far dearer than the rest; and
    // with an LFO that ties two tracks block by block (rendered without spans).
    struct Variant
    {
        const char* name;
        std::function<void (Edit&)> build;
        double seconds;
        int block;
        bool spans;
        bool split = false;   // a track renders its source a span ahead of the rest of its chain
    };
    const Variant variants[] = {
        { "reference", [] (Edit& e) { buildReferenceSong (e); }, 6.0, 512, true },
        { "latency, mute, odd length",
          [] (Edit& e)
          {
              buildReferenceSong (e, 9);
              auto lat = make<LatencyPlugin> (e);
              lat->latency = 300;
              e.getTrack (2)->getPluginList().insertPlugin (lat, 1);
              e.getTrack (4)->setMute (true);
          },
          3.3, 256, true },
        { "solo, small blocks", [] (Edit& e) { buildReferenceSong (e, 6); e.getTrack (1)->setSolo (true); }, 2.0, 128, true },
        { "fader and pan ramps, a fader at zero (one worker mixes them in, spans apply them in place)",
          [] (Edit& e)
          {
              buildReferenceSong (e, 6);
              auto* v0 = e.getTrack (0)->getVolumePlugin();
              v0->volParam->getCurve().addPoint (0.0, 0.2f, 0.0f);
              v0->volParam->getCurve().addPoint (1.5, 0.9f, 0.3f);
              e.getTrack (1)->getVolumePlugin()->panParam->getCurve().addPoint (0.0, -1.0f, 0.0f);
              e.getTrack (1)->getVolumePlugin()->panParam->getCurve().addPoint (2.0, 1.0f, 0.0f);
              e.getTrack (2)->getVolumePlugin()->setVolumeDb (-100.0f);
              e.getTrack (6)->getVolumePlugin()->setVolumeDb (-3.0f);   // the return track's fader
          },
          2.5, 256, true },
        { "one track far dearer (split, in three parts, handed out first, the returns and mix wait for it)",
          [] (Edit& e)
          {
              buildReferenceSong (e, 7);
              for (int k = 0; k < 96; ++k)
                  e.getTrack (5)->getPluginList().insertPlugin (make<FilterPlugin> (e), 1);
          },
          8.0, 256, true, true },
        { "LFO between tracks",
          [] (Edit& e)
          {
              buildReferenceSong (e, 8);
              auto* lfo = insertModifier (e.getTrack (0)->getModifierList(), juce::ValueTree (IDs::LFO));
              ASSERT_NE (lfo, nullptr);
              for (auto* p : e.getTrack (5)->getPluginList())
                  if (auto* f = dynamic_cast<FilterPlugin*> (p))
                      f->coeff->addModifier (*lfo, 0.3f);
          },
          3.0, 512, false },
    };
    for (auto& v : variants)
    {
        juce::AudioBuffer<float> one;
        for (int workers : { 1, 2, 4, 8 })
        {
            Engine eng ("workers", std::make_unique<FixedBehaviour> (workers));
            registerTestPlugins (eng);
            ASSERT_EQ (eng.getNumAudioWorkers(), workers);
            Edit edit (eng);
            v.build (edit);
            auto out = render (edit, v.seconds, v.block);
            if (workers == 1)
            {
                one = out;
                EXPECT_GT (one.getMagnitude (0, 0, one.getNumSamples()), 0.01f) << v.name;
                EXPECT_TRUE (identical (one, render (edit, v.seconds, v.block))) << v.name << ": a second render";
                EXPECT_EQ (edit.getPlayback().getNumSpansRendered(), 0u) << v.name;
                continue;
            }
            EXPECT_TRUE (identical (one, out)) << v.name << " on " << workers << " workers";
            EXPECT_EQ (edit.getPlayback().getNumSpansRendered() > 0, v.spans) << v.name << " on " << workers << " workers";
            if (v.split && workers == 8)   // far more than a thread's share, whatever the load
            {
                EXPECT_GT (edit.getPlayback().getNumSplitSpansRendered(), 0u) << v.name << " on " << workers << " workers";
                // the rest of its chain too, once its filters were measured: in three parts. The cut
                // follows each filter's measured time, which a loaded machine can skew for a whole
                // render, so a few more renders (each bit-identical too) may show it.
                for (int again = 0; again < 4 && edit.getPlayback().getNumThreePartSpansRendered() == 0; ++again)
                    EXPECT_TRUE (identical (one, render (edit, v.seconds, v.block))) << v.name << ": render " << again + 2;
                EXPECT_GT (edit.getPlayback().getNumThreePartSpansRendered(), 0u) << v.name << " on " << workers << " workers";
            }
        }
    }
}

TEST_F (EngineFixture, ANewEditsFirstRenderHandsItsBlocksToTheWorkers)
{
    // a new plan has measured nothing: its first blocks must still go to the
    // workers (they once all ran on the rendering thread, a render this short
    // from end to end)
    Engine eng ("first-call", std::make_unique<FixedBehaviour> (4));
    registerTestPlugins (eng);
    Edit edit (eng);
    buildReferenceSong (edit);
    const auto out = render (edit, 1.0, 512);
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.01f);
    const auto* pool = edit.getPlayback().getOfflineWorkers();
    ASSERT_NE (pool, nullptr);
    EXPECT_GT (edit.getPlayback().getNumSpansRendered(), 0u);
    EXPECT_GT (pool->getNumJobsHandedOver(), 0u);
}

TEST_F (EngineFixture, ARenderAfterASendChangeMatchesAFreshEdit)
{
    // the send's gain smoothing starts afresh with each render
    auto setSends = [] (Edit& e, float dB)
    {
        for (int i = 0; i < e.getNumTracks(); ++i)
            for (auto* p : e.getTrack (i)->getPluginList())
                if (auto* send = dynamic_cast<AuxSendPlugin*> (p))
                    send->setGainDb (dB);
    };
    auto used = newEdit (0);
    buildReferenceSong (*used);
    render (*used, 1.0);
    setSends (*used, -3.0f);
    auto patched = render (*used, 1.0);

    auto fresh = newEdit (0);
    buildReferenceSong (*fresh);
    setSends (*fresh, -3.0f);
    EXPECT_TRUE (identical (patched, render (*fresh, 1.0)));
}

TEST_F (EngineFixture, LatencyIsCompensatedSoTracksStayAligned)
{
    // latent plugins on, bypassed (their delay stays in the plan) and removed:
    // every track's notes land on their sample
    auto edit = newEdit (3);
    std::vector<Plugin::Ptr> latent;
    for (int i = 0; i < 3; ++i)
    {
        auto* t = edit->getTrack (i);
        t->getPluginList().insertPlugin (make<ImpulsePlugin> (*edit), 0);
        addNotes (*t, 4.0, { { 1.0, 0.5 } });
        if (i > 0)
        {
            auto lat = make<LatencyPlugin> (*edit);
            lat->latency = i == 1 ? 100 : 37;
            t->getPluginList().insertPlugin (lat, 1);
            latent.push_back (lat);
        }
    }
    auto lat = make<LatencyPlugin> (*edit);
    lat->latency = 64;
    edit->getMasterPluginList().insertPlugin (lat, 0);
    latent.push_back (lat);

    const int on = (int) firstSampleAt (0.5), off = (int) firstSampleAt (0.75);
    struct Case { const char* what; std::vector<int> bypassed; bool removeAll; int totalLatency; };
    for (auto& c : { Case { "all on", {}, false, 164 },
                     Case { "the 100-sample track plugin bypassed", { 0 }, false, 164 },
                     Case { "every latent plugin bypassed", { 0, 1, 2 }, false, 164 },
                     Case { "track and master plugins bypassed, then back on", {}, false, 164 },
                     Case { "every latent plugin removed", {}, true, 0 } })
    {
        for (size_t k = 0; k < latent.size(); ++k)
            latent[k]->setEnabled (std::find (c.bypassed.begin(), c.bypassed.end(), (int) k) == c.bypassed.end());
        if (c.removeAll)
            for (auto& p : latent)
                p->deleteFromParent();
        auto out = render (*edit, 1.0);
        EXPECT_EQ (nonZeroSamples (out), (std::vector<int> { on, off })) << c.what;
        EXPECT_FLOAT_EQ (out.getSample (0, on), 3.0f) << c.what;
        EXPECT_EQ (edit->getPlayback().getCurrentPlanForMessageThread()->totalLatency, c.totalLatency) << c.what;
    }
}

//==============================================================================
TEST_F (EngineFixture, InsertPluginPositionsAndLimits)
{
    auto edit = newEdit (1);
    auto& list = edit->getTrack (0)->getPluginList();
    ASSERT_EQ (list.size(), 2);   // volume and pan, level meter
    EXPECT_NE (dynamic_cast<VolumeAndPanPlugin*> (list[0]), nullptr);
    EXPECT_NE (dynamic_cast<LevelMeterPlugin*> (list[1]), nullptr);

    auto a = make<FilterPlugin> (*edit), b = make<FilterPlugin> (*edit), c = make<FilterPlugin> (*edit);
    EXPECT_TRUE (list.insertPlugin (a, 0));     // before the plugin at 0
    EXPECT_TRUE (list.insertPlugin (b, 99));    // past the end: appended
    EXPECT_TRUE (list.insertPlugin (c, 2));
    EXPECT_FALSE (list.insertPlugin (nullptr, 0));
    EXPECT_EQ (list.indexOf (a.get()), 0);
    EXPECT_EQ (list.indexOf (c.get()), 2);
    EXPECT_EQ (list.indexOf (b.get()), 4);
    EXPECT_EQ (a->getOwnerTrack(), edit->getTrack (0));

    // moving into another list takes it out of the first
    auto* t2 = edit->appendNewAudioTrack();
    EXPECT_TRUE (t2->getPluginList().insertPlugin (a, 0));
    EXPECT_FALSE (list.contains (a.get()));
    a->deleteFromParent();
    EXPECT_EQ (a->getOwnerList(), nullptr);

    while (list.size() < 16)
        EXPECT_TRUE (list.insertPlugin (make<FilterPlugin> (*edit), -1));
    EXPECT_FALSE (list.insertPlugin (make<FilterPlugin> (*edit), 0));   // 16 plugins a track
    auto& master = edit->getMasterPluginList();
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE (master.insertPlugin (make<FilterPlugin> (*edit), -1));
    EXPECT_FALSE (master.insertPlugin (make<FilterPlugin> (*edit), -1));
}

TEST_F (EngineFixture, TrackAndClipLimits)
{
    Edit edit (engine);
    edit.ensureNumberOfAudioTracks (450);
    EXPECT_EQ (edit.getNumTracks(), 400);
    EXPECT_EQ (edit.appendNewAudioTrack(), nullptr);
    auto* t = edit.getTrack (0);
    for (int i = 0; i < 1500; ++i)
        ASSERT_NE (t->insertMIDIClip ({ i * 1.0, i + 0.5 }), nullptr);
    EXPECT_EQ (t->insertMIDIClip ({ 0.0, 1.0 }), nullptr);
}

TEST_F (EngineFixture, TracksInOrderInsertAfterAndDelete)
{
    auto edit = newEdit (3);
    auto tracks = getAudioTracks (*edit);
    auto* inserted = edit->insertNewAudioTrack (tracks[0]);
    EXPECT_EQ (edit->indexOf (inserted), 1);
    EXPECT_EQ (edit->indexOf (tracks[1]), 2);
    auto* first = edit->insertNewAudioTrack (nullptr);
    EXPECT_EQ (edit->indexOf (first), 0);
    edit->flushPlan();
    Plugin::Ptr vol = tracks[1]->getVolumePlugin();
    ASSERT_TRUE (vol->engineData.initialised);
    edit->deleteTrack (tracks[1]);
    EXPECT_EQ (edit->getNumTracks(), 4);
    // no audio thread holds an old plan: the track is gone at once, its plugins released
    EXPECT_EQ (vol->getOwnerList(), nullptr);
    edit->flushPlan();
    EXPECT_FALSE (vol->engineData.initialised);
    EXPECT_EQ (edit->indexOf (tracks[1]), -1);
    // the plan follows the model
    edit->flushPlan();
    EXPECT_EQ (edit->getPlayback().getCurrentPlanForMessageThread()->tracks.size(), 4u);
}

TEST_F (EngineFixture, PatchRecompilesOnlyTheTouchedTrackAndKeepsInstances)
{
    auto edit = newEdit (0);
    buildReferenceSong (*edit, 8);
    edit->flushPlan();
    auto& pb = edit->getPlayback();
    auto* inst = edit->getTrack (2)->getPluginList()[0];

    auto* clip = dynamic_cast<MidiClip*> (edit->getTrack (2)->getClips()[0].get());
    clip->getSequence().addNote (70, 3.0, 1.0, 100, 0);
    edit->flushPlan();
    EXPECT_EQ (pb.getLastNumPiecesRecompiled(), 1);
    EXPECT_EQ (edit->getTrack (2)->getPluginList()[0], inst);
    EXPECT_TRUE (inst->engineData.initialised);

    // a parameter change is an atomic write: no recompile at all
    const auto compiles = pb.getNumCompiles();
    edit->getTrack (1)->getVolumePlugin()->setVolumeDb (-3.0f);
    edit->flushPlan();
    EXPECT_EQ (pb.getNumCompiles(), compiles);

    // a removed plugin is deinitialised once no plan reaches it
    Plugin::Ptr removed = edit->getTrack (3)->getPluginList()[1];
    removed->deleteFromParent();
    edit->flushPlan();
    EXPECT_FALSE (removed->engineData.initialised);
}

TEST_F (EngineFixture, AutomationCurvesDriveCurrentValues)
{
    EXPECT_FLOAT_EQ (shapeCurveFraction (0.5f, 0.0f), 0.5f);
    EXPECT_LT (shapeCurveFraction (0.5f, 0.5f), 0.5f);   // positive: slow start
    EXPECT_GT (shapeCurveFraction (0.5f, -0.5f), 0.5f);
    EXPECT_NEAR (shapeCurveFraction (0.5f, 1.0f), (std::exp (3.0) - 1.0) / (std::exp (6.0) - 1.0), 1e-6);

    auto edit = newEdit (1);
    auto* t = edit->getTrack (0);
    auto dc = make<DcPlugin> (*edit);
    t->getPluginList().insertPlugin (dc, 0);
    auto& curve = dc->level->getCurve();
    curve.addPoint (0.0, 0.0f, 0.0f);
    curve.addPoint (1.0, 1.0f, 0.0f);
    curve.addPoint (1.0, 0.2f, 0.0f);   // a step at 1 s
    EXPECT_FLOAT_EQ (curve.getValueAt (0.25), 0.25f);
    EXPECT_FLOAT_EQ (curve.getValueAt (1.0), 0.2f);
    EXPECT_FLOAT_EQ (curve.getValueAt (-1.0), 0.0f);
    EXPECT_FLOAT_EQ (curve.getValueAt (5.0), 0.2f);

    t->getVolumePlugin()->setVolumeDb (0.0f);
    auto out = render (*edit, 1.5, 480);
    // the DC plugin reads its level at each block start: block 50 starts at 0.5 s
    EXPECT_NEAR (out.getSample (0, 50 * 480 + 10), 0.5f, 1e-5);
    EXPECT_NEAR (out.getSample (0, 120 * 480 + 10), 0.2f, 1e-5);
    // after the render the value shows the automation at the (restored) position
    edit->getPlayback().process (std::array<float*, 2> { nullptr, nullptr }.data(), 2, 16);
    EXPECT_FLOAT_EQ (dc->level->getCurrentValue(), 0.0f);
}

TEST_F (EngineFixture, LevelMeterClientsReadAndClear)
{
    auto edit = newEdit (1);
    auto* t = edit->getTrack (0);
    auto dc = make<DcPlugin> (*edit);
    dc->level->setParameter (0.5f, juce::dontSendNotification);
    t->getPluginList().insertPlugin (dc, 0);
    LevelMeasurer::Client a, b;
    ASSERT_NE (t->getLevelMeasurer(), nullptr);
    EXPECT_TRUE (t->getLevelMeasurer()->addClient (a));
    EXPECT_TRUE (t->getLevelMeasurer()->addClient (b));
    render (*edit, 0.05);
    EXPECT_NEAR (a.getAndClearAudioLevel (0).dB, -6.0206f, 1e-3);
    EXPECT_FLOAT_EQ (a.getAndClearAudioLevel (0).dB, -100.0f);   // cleared by the read
    EXPECT_NEAR (b.getAndClearAudioLevel (1).dB, -6.0206f, 1e-3);  // each client has its own
    t->getLevelMeasurer()->removeClient (a);
    t->getLevelMeasurer()->removeClient (b);
    EXPECT_EQ (t->getLevelMeasurer()->getNumClients(), 0);
}

TEST_F (EngineFixture, AFaderNoOneMetersIsAppliedInTheMixToTheBitAndAMeteredOneBeforeItsMeter)
{
    // Unmetered, a track's fader (last in its chain but for its meter) is
    // applied as the mix adds the track; with a client on its meter, on the
    // buffer before the meter, which reads the level after the fader. Both
    // give the same samples, ramps and a fader at zero included.
    auto build = [] (Edit& e)
    {
        buildReferenceSong (e, 4);
        auto* v0 = e.getTrack (0)->getVolumePlugin();
        v0->volParam->getCurve().addPoint (0.0, 0.1f, 0.0f);
        v0->volParam->getCurve().addPoint (0.8, 1.0f, -0.4f);
        e.getTrack (1)->getVolumePlugin()->setVolumeDb (-100.0f);
        e.ensureNumberOfAudioTracks (6);
        auto dc = make<DcPlugin> (e);
        dc->level->setParameter (0.5f, juce::dontSendNotification);
        e.getTrack (5)->getPluginList().insertPlugin (dc, 0);
        e.getTrack (5)->getVolumePlugin()->setVolumeDb (-6.0f);
    };
    auto plain = newEdit (0);
    build (*plain);
    const auto unmetered = render (*plain, 1.2);

    auto metered = newEdit (0);
    build (*metered);
    std::vector<std::unique_ptr<LevelMeasurer::Client>> clients;
    for (auto* t : metered->getTracks())
    {
        clients.push_back (std::make_unique<LevelMeasurer::Client>());
        ASSERT_TRUE (t->getLevelMeasurer()->addClient (*clients.back()));
    }
    EXPECT_TRUE (identical (unmetered, render (*metered, 1.2)));
    EXPECT_GT (unmetered.getMagnitude (0, 0, unmetered.getNumSamples()), 0.01f);
    // a meter reads the level after its fader: 0.5 at -6 dB
    EXPECT_NEAR (clients[5]->getAndClearAudioLevel (0).dB, juce::Decibels::gainToDecibels (0.5f) - 6.0f, 0.01f);
    EXPECT_FLOAT_EQ (clients[1]->getAndClearAudioLevel (0).dB, -100.0f);
    for (size_t i = 0; i < clients.size(); ++i)
        metered->getTracks()[i]->getLevelMeasurer()->removeClient (*clients[i]);
}

TEST_F (EngineFixture, GuideNotesSoundWhileStopped)
{
    auto edit = newEdit (1);
    auto* t = edit->getTrack (0);
    auto imp = make<ImpulsePlugin> (*edit);
    t->getPluginList().insertPlugin (imp, 0);
    edit->flushPlan();
    ASSERT_FALSE (edit->getTransport().isPlaying());

    juce::AudioBuffer<float> out (2, 256);
    auto run = [&]
    {
        out.clear();
        edit->getPlayback().process (out.getArrayOfWritePointers(), 2, 256);
        return out.getSample (0, 0);
    };
    run();   // first block after start-up
    t->playGuideNote (64, 127);
    EXPECT_FLOAT_EQ (run(), 1.0f);
    t->playGuideNote (67, 127);          // ends the first one, then plays
    EXPECT_FLOAT_EQ (run(), 0.75f);
    t->turnOffGuideNotes();
    EXPECT_FLOAT_EQ (run(), -0.25f);
    EXPECT_FLOAT_EQ (run(), 0.0f);
    EXPECT_EQ (imp->noteOffs, 2);
}

namespace
{
struct ResetCounter : public FilterPlugin
{
    using FilterPlugin::FilterPlugin;
    void reset() override { ++resets; }
    int resets = 0;
};
} // namespace

TEST_F (EngineFixture, TransportLoopsAndSeeks)
{
    auto edit = newEdit (1);
    auto* t = edit->getTrack (0);
    t->getPluginList().insertPlugin (make<ImpulsePlugin> (*edit), 0);
    juce::ReferenceCountedObjectPtr<ResetCounter> counter (new ResetCounter (PluginCreationInfo { *edit, {}, true }));
    counter->coeff->setParameter (0.0f, juce::dontSendNotification);
    t->getPluginList().insertPlugin (counter, 1);
    addNotes (*t, 10.0, { { 0.5, 0.1 } });   // at 0.25 s
    auto& tr = edit->getTransport();
    tr.setLoopRange ({ 0.2, 0.3 });
    tr.setLooping (true);
    tr.setPosition (0.2);
    tr.play();

    juce::AudioBuffer<float> out (2, 48000);
    out.clear();
    edit->getPlayback().process (out.getArrayOfWritePointers(), 2, 48000);   // one second: ten passes
    int onsets = 0;
    for (int i = 0; i < out.getNumSamples(); ++i)
        onsets += out.getSample (0, i) > 0.5f ? 1 : 0;
    EXPECT_EQ (onsets, 10);
    EXPECT_NEAR (tr.getPosition(), 0.2, 1.0 / sr);
    EXPECT_EQ (counter->resets, 10);   // the start, then nine loop wraps
    tr.stop();
    EXPECT_FALSE (tr.isPlaying());

    // stopping lets tails ring (no reset); a seek while playing resets
    auto run = [&] (int n) { out.clear(); edit->getPlayback().process (out.getArrayOfWritePointers(), 2, n); };
    tr.setLooping (false);
    run (256);
    EXPECT_EQ (counter->resets, 10);
    tr.play();
    run (256);
    tr.setPosition (1.0);
    run (256);
    run (256);
    EXPECT_EQ (counter->resets, 12);
}

TEST_F (EngineFixture, WavFileCarriesBextAndIsBitIdentical)
{
    auto edit = newEdit (0);
    buildReferenceSong (*edit, 4);
    juce::TemporaryFile f1 (".wav"), f2 (".wav");
    RenderOptions o;
    o.range = { 0.0, 2.0 };
    o.sampleRate = sr;

    const char* names[] = { "VESKDAW_RENDER_EPOCH" };
    ::setenv (names[0], "31539661", 1);   // 1971-01-01 01:01:01 UTC
    ASSERT_TRUE (renderToFile (*edit, f1.getFile(), o));
    ASSERT_TRUE (renderToFile (*edit, f2.getFile(), o));
    juce::MemoryBlock m1, m2;
    f1.getFile().loadFileAsData (m1);
    f2.getFile().loadFileAsData (m2);
    EXPECT_TRUE (m1 == m2);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (f1.getFile().createInputStream().release(), true));
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->metadataValues[juce::WavAudioFormat::bwavOriginationDate], "1971-01-01");
    EXPECT_EQ (r->metadataValues[juce::WavAudioFormat::bwavOriginationTime], "01:01:01");
    EXPECT_EQ ((int) r->lengthInSamples, 96000);
    EXPECT_EQ (renderEpochMillis(), 31539661000LL);

    ::setenv (names[0], "", 1);   // empty: now
    EXPECT_NEAR ((double) renderEpochMillis(), (double) juce::Time::currentTimeMillis(), 5000.0);
    ::unsetenv (names[0]);
}

TEST_F (EngineFixture, TwoEditsLiveAtOnce)
{
    auto a = newEdit (2);
    auto b = newEdit (3);
    EXPECT_EQ (engine.getNumLiveEdits(), 2);
    a->getTrack (0)->getPluginList().insertPlugin (make<DcPlugin> (*a), 0);
    auto outA = render (*a, 0.01);
    a.reset();
    auto outB = render (*b, 0.01);
    EXPECT_GT (outA.getSample (0, 100), 0.5f);
    EXPECT_EQ (outB.getSample (0, 100), 0.0f);
    EXPECT_EQ (engine.getNumLiveEdits(), 1);
}

TEST (EngineSetup, AudioThreadsFromEnvironment)
{
    const int cpus = juce::jmax (1, juce::SystemStats::getNumCpus());
    struct Case { const char* value; int expected; };
    const Case cases[] = { { "0", 1 }, { "-3", 1 }, { "abc", 1 }, { "2", juce::jmin (2, cpus) }, { "64", juce::jmin (64, cpus) } };
    for (auto& c : cases)
    {
        ::setenv ("VESKDAW_AUDIO_THREADS", c.value, 1);
        EXPECT_EQ (audioThreadsFromEnvironment (1), c.expected) << c.value;
    }
    ::unsetenv ("VESKDAW_AUDIO_THREADS");
    EXPECT_EQ (audioThreadsFromEnvironment (1), 1);
    EngineBehaviour b;
    EXPECT_EQ (b.getEditLimits().maxNumMasterPlugins, 16);
    EXPECT_EQ (b.getEditLimits().maxPluginsOnTrack, 16);
}

TEST (EngineSetup, RegistryCreatesByTypeName)
{
    Engine e ("reg");
    Edit edit (e);
    for (auto* type : { "volume", "level", "auxsend", "auxreturn" })
    {
        auto p = edit.getPluginCache().createNewPlugin (type);
        ASSERT_NE (p, nullptr) << type;
        EXPECT_EQ (p->getPluginType(), juce::String (type));
        EXPECT_EQ (p->state["type"].toString(), juce::String (type));
    }
    EXPECT_EQ (edit.getPluginCache().createNewPlugin ("nope"), nullptr);
}

TEST_F (EngineFixture, PatchesWhilePlayingAreSeamless)
{
    // Two identical edits play a held sine; one is patched between blocks
    // (a pass-through effect inserted and removed, the note list rewritten
    // with the same notes, a parameter set to its value). The outputs match
    // sample for sample: instances keep their state across plan swaps.
    auto makeEdit = [this]
    {
        auto e = newEdit (2);
        for (int i = 0; i < 2; ++i)
        {
            auto* t = e->getTrack (i);
            t->getPluginList().insertPlugin (make<SinePlugin> (*e), 0);
            addNotes (*t, 10.0, { { 0.0, 8.0 }, { 1.0 + i, 2.0 } }, 90);
        }
        e->getTransport().play();
        return e;
    };
    auto plain = makeEdit(), patched = makeEdit();
    juce::AudioBuffer<float> a (2, 256), b (2, 256);
    float maxDiff = 0.0f, maxLevel = 0.0f;
    for (int blockIndex = 0; blockIndex < 400; ++blockIndex)
    {
        auto* t = patched->getTrack (blockIndex % 2);
        switch (blockIndex % 5)
        {
            case 0:
            {
                auto f = make<FilterPlugin> (*patched);
                f->coeff->setParameter (0.0f, juce::dontSendNotification);   // passes audio unchanged
                t->getPluginList().insertPlugin (f, 1);
                break;
            }
            case 1:
                if (auto* f = t->getPluginList().findFirstPluginOfType<FilterPlugin>())
                    f->deleteFromParent();
                break;
            case 2:
            {
                auto* c = dynamic_cast<MidiClip*> (t->getClips()[0].get());
                auto notes = c->getSequence().getNotes();
                c->getSequence().setNotes (notes);
                break;
            }
            case 3:
                t->getVolumePlugin()->setVolumeDb (0.0f);
                break;
            default:
                break;
        }
        patched->flushPlan();
        for (auto* e : { plain.get(), patched.get() })
        {
            auto& buf = e == plain.get() ? a : b;
            buf.clear();
            e->getPlayback().process (buf.getArrayOfWritePointers(), 2, 256);
        }
        for (int i = 0; i < 256; ++i)
        {
            maxDiff = juce::jmax (maxDiff, std::abs (a.getSample (0, i) - b.getSample (0, i)));
            maxLevel = juce::jmax (maxLevel, std::abs (a.getSample (0, i)));
        }
    }
    EXPECT_GT (maxLevel, 0.5f);
    EXPECT_EQ (maxDiff, 0.0f);
    EXPECT_GE (patched->getPlayback().getNumCompiles(), 240u);   // three patches in every five blocks
}

namespace
{
// A modifier that listens to its home track: its output is the peak of the
// home track's block.
struct PeakModifier : public Modifier
{
    using Modifier::Modifier;
    bool listensToHomeTrack() const noexcept override { return true; }
    void applyToBlock (const ModifierRenderContext& c) override
    {
        value = c.homeTrackAudio != nullptr ? c.homeTrackAudio->getMagnitude (0, 0, c.homeTrackNumSamples) : 0.0f;
    }
    float getCurrentValue() const noexcept override { return value; }
    float value = 0.0f;
};
} // namespace

TEST_F (EngineFixture, ModifiersMoveParametersFromTheirHomeTrack)
{
    // Whichever comes first in the edit, the home track renders before the
    // track it drives, so the target hears the home track's block at once.
    for (int homeIndex : { 0, 1 })
    {
        auto edit = newEdit (2);
        auto* home = edit->getTrack (homeIndex);
        auto* target = edit->getTrack (1 - homeIndex);
        auto src = make<DcPlugin> (*edit);
        src->level->setParameter (0.25f, juce::dontSendNotification);
        home->getPluginList().insertPlugin (src, 0);
        home->setMute (true);   // muted tracks still feed their modifiers

        auto dc = make<DcPlugin> (*edit);
        dc->level->setParameter (0.5f, juce::dontSendNotification);
        target->getPluginList().insertPlugin (dc, 0);
        Modifier::Ptr mod = new PeakModifier (juce::ValueTree ("TEST"));
        home->getModifierList().insertModifier (mod);
        dc->level->addModifier (*mod, 0.5f);

        auto out = render (*edit, 0.05, 256);
        EXPECT_FLOAT_EQ (out.getSample (0, 10), 0.625f) << homeIndex;     // 0.5 + 0.5 * 0.25 from the first block
        EXPECT_FLOAT_EQ (out.getSample (0, 1000), 0.625f) << homeIndex;
        dc->level->removeModifier (*mod);
        out = render (*edit, 0.05, 256);
        EXPECT_FLOAT_EQ (out.getSample (0, 1000), 0.5f) << homeIndex;
    }
}

TEST_F (EngineFixture, ListenersInACycleDelayOneDependencyByABlock)
{
    // A drives B and B drives A. The first track's dependency on the second
    // holds (B renders first), the other keeps one block of delay.
    auto edit = newEdit (2);
    auto* a = edit->getTrack (0);
    auto* b = edit->getTrack (1);
    auto dcA = make<DcPlugin> (*edit), dcB = make<DcPlugin> (*edit);
    dcA->level->setParameter (0.25f, juce::dontSendNotification);
    dcB->level->setParameter (0.5f, juce::dontSendNotification);
    a->getPluginList().insertPlugin (dcA, 0);
    b->getPluginList().insertPlugin (dcB, 0);
    Modifier::Ptr mA = new PeakModifier (juce::ValueTree ("TEST")), mB = new PeakModifier (juce::ValueTree ("TEST"));
    a->getModifierList().insertModifier (mA);
    b->getModifierList().insertModifier (mB);
    dcA->level->addModifier (*mB, 0.5f);
    dcB->level->addModifier (*mA, 0.5f);

    auto out = render (*edit, 0.02, 256);
    // block 0: B = 0.5 (A not heard yet), A = 0.25 + 0.5 * 0.5
    EXPECT_FLOAT_EQ (out.getSample (0, 100), 0.5f + 0.5f);
    // block 1: B = 0.5 + 0.5 * 0.5, A = 0.25 + 0.5 * 0.75
    EXPECT_FLOAT_EQ (out.getSample (0, 300), 0.75f + 0.625f);
}

TEST_F (EngineFixture, NullDevicePlaysInRealTime)
{
    auto& dm = engine.getDeviceManager();
    dm.initialise (false);
    ASSERT_TRUE (dm.isUsingNullDevice());
    auto edit = newEdit (1);
    edit->getTrack (0)->getPluginList().insertPlugin (make<SinePlugin> (*edit), 0);
    auto& tr = edit->getTransport();
    tr.ensureContextAllocated();
    EXPECT_TRUE (tr.isPlayContextActive());
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    tr.play();
    // however late a loaded machine lets the device run, it never gets ahead
    // of the clock
    for (const auto until = t0 + 20000.0; tr.getPosition() <= 0.1 && juce::Time::getMillisecondCounterHiRes() < until;)
        juce::Thread::sleep (10);
    const double pos = tr.getPosition();
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - t0) / 1000.0;
    EXPECT_GT (pos, 0.1);
    EXPECT_LT (pos, elapsed + 0.05);   // real time, not as fast as possible
    EXPECT_GE (dm.getCpuUsage(), 0.0);
    EXPECT_LE (dm.getCpuUsage(), 1.0);
    EXPECT_GE (dm.getXRunCount(), 0);
    tr.stop();
    tr.freePlaybackContext();
    EXPECT_FALSE (tr.isPlayContextActive());
    dm.closeDevices();
}

TEST (RealtimeWatch, LeavingCallsTheWatchSetOnEntering)
{
    // A watch changed while a thread is inside audio work (a test disarming its
    // trap) must still hear that thread leave, or the thread stays marked.
    static std::vector<int> calls;
    calls.clear();
    setRealtimeWatch ([] (bool entering) { calls.push_back (entering ? 1 : 0); });
    {
        const RealtimeWatchScope watching;
        setRealtimeWatch (nullptr);
    }
    EXPECT_EQ (calls, (std::vector<int> { 1, 0 }));
    {
        const RealtimeWatchScope unwatched;
    }
    EXPECT_EQ (calls.size(), 2u);
}

//==============================================================================
namespace
{
/** Keeps the time of its last call, as the render context gave it. */
class BeatProbe : public Plugin
{
public:
    static inline const char* xmlTypeName = "testBeatProbe";
    explicit BeatProbe (PluginCreationInfo i) : Plugin (i) {}
    juce::String getName() const override { return "BeatProbe"; }
    juce::String getPluginType() override { return "testBeatProbe"; }
    void initialise (const PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    bool takesMidiInput() override { return true; }
    void applyToBuffer (const PluginRenderContext& c) override
    {
        time = c.editTime;
        beats = c.editBeats;
        tempo = c.tempo;
        ++calls;
    }
    TimeRange time;
    EditBeatRange beats;
    const TempoSequence* tempo = nullptr;
    int calls = 0;
};
} // namespace

TEST_F (EngineFixture, PluginsTakeTheTimeFromThePlanAcrossATempoChangeWhilePlaying)
{
    auto edit = newEdit (1);
    auto* t = edit->getTrack (0);
    juce::ReferenceCountedObjectPtr<BeatProbe> probe = new BeatProbe ({ *edit, juce::ValueTree ("PLUGIN"), true });
    t->getPluginList().insertPlugin (probe, 0);
    addNotes (*t, 8.0, { { 0.5, 0.25 }, { 2.0, 0.25 } });   // MIDI splits the calls
    edit->tempoSequence.insertTempo (8.0, 140.0, 0.0f);     // a ramp later on
    edit->flushPlan();

    auto& pb = edit->getPlayback();
    juce::AudioBuffer<float> out (2, 300);
    pb.playing.store (true);
    auto check = [&] (const char* when)
    {
        for (int b = 0; b < 40; ++b)
        {
            out.clear();
            pb.process (out.getArrayOfWritePointers(), 2, 300);
            ASSERT_NE (probe->tempo, nullptr) << when;
            EXPECT_NEAR (probe->beats.start, edit->tempoSequence.toBeats (probe->time.start), 1.0e-9) << when;
            EXPECT_NEAR (probe->beats.end, edit->tempoSequence.toBeats (probe->time.end), 1.0e-9) << when;
            EXPECT_DOUBLE_EQ (probe->tempo->getBpmAt (4.0), edit->tempoSequence.getBpmAt (4.0)) << when;
        }
    };
    check ("at the first tempo");
    edit->tempoSequence.setBpm (0, 61.5);   // as the Link bridge does while playing
    edit->flushPlan();
    check ("after the tempo change");
    edit->tempoSequence.setTempo (1, 200.0, 0.5f);
    edit->flushPlan();
    check ("after the ramp changed");
    EXPECT_GT (probe->calls, 120);
    pb.playing.store (false);
}
