// Wave clips (stretched and plain), the sampler, the equaliser, the
// compressor, modifiers, the click and the count-in on the audio threads: no
// allocation while a song plays on the null device and is patched from this
// thread (clips added and removed, sounds added, tempo and parameters changed).

#include "MediaTestUtil.h"

#include "engine/processors/Compressor.h"
#include "engine/processors/Equaliser.h"
#include "engine/processors/Modifiers.h"
#include "engine/processors/Sampler.h"
#include "engine/model/StretchService.h"
#include "engine/model/WaveClip.h"

#include "AllocationTrap.h"

#include <random>

using namespace engine;
using namespace engine::testing;

namespace
{
class RtBehaviour : public EngineBehaviour
{
public:
    int getNumberOfCPUsToUseForAudio() override { return threads; }
    double getDefaultSampleRate() override { return testRate; }
    int getDefaultBlockSize() override { return 256; }
    juce::File getStretchCacheFolder (const juce::String&) override { return cacheFolder; }
    int threads = 1;
    juce::File cacheFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("veskdaw-media-rt-cache-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    ~RtBehaviour() override { cacheFolder.deleteRecursively(); }
};

struct Files
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("veskdaw-media-rt-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    juce::File sine, drum;
    Files()
    {
        folder.createDirectory();
        sine = write ("sine.wav", 96000, [] (int i) { return 0.3f * (float) std::sin (0.0576 * i); });
        drum = write ("drum.wav", 9600, [] (int i) { return 0.5f * (float) std::exp (-i / 2000.0) * (float) std::sin (0.02 * i); });
    }
    ~Files() { folder.deleteRecursively(); }
    juce::File write (const juce::String& name, int n, std::function<float (int)> fn)
    {
        auto f = folder.getChildFile (name);
        juce::AudioBuffer<float> b (1, n);
        for (int i = 0; i < n; ++i)
            b.setSample (0, i, fn (i));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> os (f.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (os.get(), testRate, 1, 24, {}, 0));
        os.release();
        w->writeFromAudioSampleBuffer (b, 0, n);
        return f;
    }
};

void buildSong (Edit& edit, const Files& files)
{
    edit.ensureNumberOfAudioTracks (4);

    // a stretched loop and a plain clip with fades, loop and crossfades
    auto& t0 = *edit.getTrack (0);
    auto* loop = insertWaveClip (t0, "loop", files.sine, { { 0.0, 2.0 }, 0.0 });
    loop->getLoopInfo().setNumBeats (4.0);
    loop->setAutoTempo (true);
    auto& t1 = *edit.getTrack (1);
    auto* plain = insertWaveClip (t1, "plain", files.sine, { { 0.2, 1.4 }, 0.1 });
    plain->setFadeIn (0.1);
    plain->setFadeOut (0.3);
    plain->setFadeOutType (AudioFadeCurve::sCurve);
    plain->setLoopRange ({ 0.0, 0.5 });
    plain->setAutoCrossfade (true);
    auto* next = insertWaveClip (t1, "next", files.sine, { { 1.2, 2.0 }, 0.0 });
    next->setAutoCrossfade (true);
    next->setPitchChange (3.0f);

    // a sampler playing notes, an equaliser and a compressor
    auto& t2 = *edit.getTrack (2);
    auto sampler = make<SamplerPlugin> (edit);
    t2.getPluginList().insertPlugin (sampler, 0);
    sampler->addSound (files.drum.getFullPathName(), "drum", 0.0, 0.0, 0.0f);
    sampler->setSoundOpenEnded (0, true);
    auto* clip = t2.insertMIDIClip ({ 0.0, 2.0 });
    for (int n = 0; n < 32; ++n)
        clip->getSequence().addNote (36 + n % 24, n * 0.125, 0.1, 100, 0);
    auto eq = make<EqualiserPlugin> (edit);
    eq->midGain1->setParameter (6.0f, juce::dontSendNotification);
    t2.getPluginList().insertPlugin (eq, 1);
    auto comp = make<CompressorPlugin> (edit);
    comp->thresholdGain->setParameter (0.1f, juce::dontSendNotification);
    t2.getPluginList().insertPlugin (comp, 2);

    // an LFO on the equaliser and a follower from the loop onto the compressor
    auto* lfo = dynamic_cast<LFOModifier*> (insertModifier (t2.getModifierList(), juce::ValueTree (IDs::LFO)));
    lfo->setRate (5.0);
    eq->midFreq1->addModifier (*lfo, 0.3f);
    auto* follower = insertModifier (t0.getModifierList(), juce::ValueTree (IDs::ENVELOPEFOLLOWER));
    comp->outputDb->addModifier (*follower, -0.2f);

    edit.getClick().setEnabled (true);
    edit.getClick().setCountInMode (EditClick::countInOneBeat);
}

void playAndPatch (Edit& edit, const Files& files, double seconds, unsigned seed)
{
    std::mt19937 rng (seed);
    auto& tr = edit.getTransport();
    tr.setLoopRange ({ 0.0, 2.0 });
    tr.setLooping (true);
    tr.ensureContextAllocated();
    edit.getClick().requestCountIn (edit.getTempoSequence(), testRate, 0.0);
    tr.play();

    auto* sampler = edit.getTrack (2)->getPluginList().findFirstPluginOfType<SamplerPlugin>();
    auto* eq = edit.getTrack (2)->getPluginList().findFirstPluginOfType<EqualiserPlugin>();
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    int step = 0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        switch (step++ % 6)
        {
            case 0:   // a clip comes and goes (new stretchers are made on this thread)
                if (edit.getTrack (3)->getNumClips() > 0)
                    edit.getTrack (3)->getClips()[0]->removeFromParent();
                else if (auto* c = insertWaveClip (*edit.getTrack (3), "x", files.sine, { { 0.3, 1.7 }, 0.05 }))
                {
                    c->getLoopInfo().setNumBeats (4.0);
                    c->setAutoTempo (true);
                }
                break;
            case 1:   // tempo: every clip follows
                edit.getTempoSequence().setBpm (0, 90.0 + (double) (rng() % 60));
                break;
            case 2:   // sounds: a new set is handed over
                if (sampler->getNumSounds() > 3)
                    sampler->removeSound (1);
                else
                    sampler->addSound (files.drum.getFullPathName(), "more", 0.0, 0.0, -3.0f);
                sampler->setSoundParams (sampler->getNumSounds() - 1, 40 + (int) (rng() % 20), 0, 127);
                break;
            case 3:
                eq->lowGain->setParameter ((float) (rng() % 24) - 12.0f, juce::dontSendNotification);
                eq->highFreq->setParameter (2000.0f + (float) (rng() % 10000), juce::dontSendNotification);
                break;
            case 4:
                edit.getTrack (1)->getClips()[0]->setPosition ({ { 0.1 + (rng() % 10) * 0.01, 1.4 }, 0.1 });
                break;
            case 5:
                edit.getClick().setEmphasiseBars (rng() % 2 == 0);
                tr.setPosition ((rng() % 100) / 60.0);
                break;
        }
        edit.flushPlan();
        juce::Thread::sleep (3);
    }
    tr.stop();
    tr.freePlaybackContext();
}
} // namespace

TEST (MediaRealtime, AudioThreadsDoNotAllocate)
{
    // Under a sanitizer the trap is left out (the sanitizer owns malloc); the
    // same playing and patching then runs for the race detector.
    Files files;
    for (int threads : { 1, 3 })
    {
        auto behaviour = std::make_unique<RtBehaviour>();
        behaviour->threads = threads;
        Engine engine ("rt2", std::move (behaviour));
        engine.getDeviceManager().setPreferredFormat (testRate, 256);
        engine.getDeviceManager().initialise (false);
        {
            Edit edit (engine);
            buildSong (edit, files);
            edit.flushPlan();

            watchedBlocks = 0;
            const auto primesOnAudio = StretchStats::get().primesOnAudioThread.load();
            setRealtimeWatch (&watch);
            // a loaded machine renders fewer blocks a round (the device drops
            // the ones it fell behind on): more rounds until enough ran armed
            for (unsigned round = 0; round < 8 && watchedBlocks.load() <= 100; ++round)
                playAndPatch (edit, files, 1.5, 11u + (unsigned) threads + 100u * round);
            setRealtimeWatch (nullptr);
            // stretchers are primed by the primer thread, never while playing
            EXPECT_EQ (StretchStats::get().primesOnAudioThread.load(), primesOnAudio);
            EXPECT_GT (watchedBlocks.load(), 100);
            EXPECT_GT (edit.getTransport().getPosition(), 0.0);
        }
        engine.getDeviceManager().closeDevices();
#if ! defined(ENGINE_TEST_SANITIZED)
        EXPECT_EQ (trappedAllocations.exchange (0), 0) << threads << " worker(s)" << trappedAllocationSite();
        EXPECT_EQ (trappedLocks.exchange (0), 0) << "blocking locks on the audio threads";
#endif
    }
}
