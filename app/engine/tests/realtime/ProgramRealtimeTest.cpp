// The whole program on the audio threads: a song with every program plug-in
// type (Faust voice and effect, retune, spectral voice, analysis tap, amp
// model, the CLAP test plug-in, a sampler kit, a stretched clip) plays on the
// null device while this thread seeks, patches, changes the tempo and
// bypasses; the audio threads neither allocate nor lock (run under
// ThreadSanitizer too, where the trap is left out). And the program's
// plug-ins read the edit's beats across a tempo change while playing.

#include <engine/hosting/ClapHostPlugin.h>
#include <engine/plugins/EarsTap.h>
#include <engine/plugins/EngineSetup.h>
#include <engine/plugins/FaustEffectPlugin.h>
#include <engine/plugins/FaustInstrumentPlugin.h>
#include <engine/plugins/NamCapturePlugin.h>
#include <engine/plugins/RetunePlugin.h>
#include <engine/plugins/SpectralVoicePlugin.h>

#include <engine/processors/BuiltinPlugins.h>
#include <engine/model/Edit.h>
#include <engine/model/Engine.h>
#include <engine/playback/RenderPlan.h>
#include <engine/processors/Sampler.h>
#include <engine/model/WaveClip.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "engine/tests/AllocationTrap.h"

#ifndef VESK_CLAP_TEST_PLUGIN
#error "the CLAP test plug-in path comes from app/engine/CMakeLists.txt"
#endif

namespace
{
constexpr double rate = 44100.0;

class RtBehaviour : public veskdaw::VeskdawEngineBehaviour
{
public:
    explicit RtBehaviour (int n) : threads (n) {}
    int getNumberOfCPUsToUseForAudio() override { return threads; }
    double getDefaultSampleRate() override { return rate; }
    int getDefaultBlockSize() override { return 256; }
    int threads;
};

struct EnvVar
{
    const char* name;
    std::string old;
    bool had;
    EnvVar (const char* n, const juce::String& value) : name (n), had (std::getenv (n) != nullptr)
    {
        if (had)
            old = std::getenv (n);
        setenv (n, value.toRawUTF8(), 1);
    }
    ~EnvVar()
    {
        if (had)
            setenv (name, old.c_str(), 1);
        else
            unsetenv (name);
    }
};

// A temporary home, payload root, exchange folder and CLAP folder, and the
// audio files the song plays.
struct Place
{
    juce::TemporaryFile dir;
    juce::File root = make ("payload"), home = make ("home"), ipc = make ("ipc"), clapDir = make ("clap");
    EnvVar homeVar { "HOME", home.getFullPathName() };
    EnvVar rootVar { "VESKDAW_ROOT", root.getFullPathName() };
    EnvVar ipcVar { "VESKDAW_IPC", ipc.getFullPathName() };
    EnvVar clapVar { "CLAP_PATH", clapDir.getFullPathName() };
    juce::File clap = clapDir.getChildFile ("vesk_test.clap");
    juce::File sine = write ("sine.wav", 96000, [] (int i) { return 0.3f * (float) std::sin (0.0576 * i); });
    juce::File drum = write ("drum.wav", 9600, [] (int i) { return 0.5f * (float) std::exp (-i / 2000.0) * (float) std::sin (0.02 * i); });

    Place() { juce::File (VESK_CLAP_TEST_PLUGIN).copyFileTo (clap); }
    ~Place() { dir.getFile().deleteRecursively(); }

    juce::File make (const char* name)
    {
        auto f = dir.getFile().getChildFile (name);
        f.createDirectory();
        return f;
    }
    juce::File write (const juce::String& name, int n, std::function<float (int)> fn)
    {
        auto f = root.getChildFile ("songs/media/" + name);
        f.getParentDirectory().createDirectory();
        juce::AudioBuffer<float> b (1, n);
        for (int i = 0; i < n; ++i)
            b.setSample (0, i, fn (i));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> os (f.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (os.get(), rate, 1, 24, {}, 0));
        os.release();
        w->writeFromAudioSampleBuffer (b, 0, n);
        return f;
    }
};

template <typename T>
juce::ReferenceCountedObjectPtr<T> plugin (engine::Edit& edit)
{
    return new T ({ edit, juce::ValueTree ("PLUGIN"), true });
}

void addNotes (engine::AudioTrack& t, int first, int count)
{
    auto* c = t.insertMIDIClip ({ 0.0, 4.0 });
    for (int n = 0; n < count; ++n)
        c->getSequence().addNote (first + n % 12, n * 0.5, 0.4, 100, 0);
}

// The pieces the patching loop touches.
struct Song
{
    std::vector<engine::Plugin::Ptr> bypassable;
    engine::SamplerPlugin* sampler = nullptr;
    veskdaw::RetunePlugin* retune = nullptr;
};

Song buildSong (engine::Edit& edit, const Place& place)
{
    Song song;
    edit.ensureNumberOfAudioTracks (5);

    // a Faust voice through a latent Faust effect and the retune
    auto& voice = *edit.getTrack (0);
    auto faust = plugin<veskdaw::FaustInstrumentPlugin> (edit);
    faust->dspName = juce::String ("kick_808");
    voice.getPluginList().insertPlugin (faust, 0);
    auto limiter = plugin<veskdaw::FaustFxPlugin> (edit);
    limiter->dspName = juce::String ("fx_truepeak");
    voice.getPluginList().insertPlugin (limiter, 1);
    addNotes (voice, 36, 8);

    // the spectral voice
    auto& spectral = *edit.getTrack (1);
    spectral.getPluginList().insertPlugin (plugin<veskdaw::SpectralVoicePlugin> (edit), 0);
    addNotes (spectral, 60, 8);

    // a sampler kit through the amp model and the CLAP test plug-in
    auto& kit = *edit.getTrack (2);
    auto sampler = plugin<engine::SamplerPlugin> (edit);
    kit.getPluginList().insertPlugin (sampler, 0);
    sampler->addSound (place.drum.getFullPathName(), "kick", 0.0, 0.0, 0.0f);
    sampler->setSoundParams (0, 36, 36, 48);
    sampler->addSound (place.drum.getFullPathName(), "snare", 0.0, 0.0, -3.0f);
    sampler->setSoundParams (1, 38, 37, 60);
    song.sampler = sampler.get();
    addNotes (kit, 36, 8);
    auto nam = plugin<veskdaw::NamPlugin> (edit);
    nam->file = place.root.getChildFile ("songs/media/amp.nam").getFullPathName();
    kit.getPluginList().insertPlugin (nam, 1);
    auto clap = plugin<veskdaw::ClapPlugin> (edit);
    clap->file = place.clap.getFullPathName();
    kit.getPluginList().insertPlugin (clap, 2);

    // a stretched clip that follows the tempo
    auto* loop = engine::insertWaveClip (*edit.getTrack (3), "loop", place.sine, { { 0.0, 2.0 }, 0.0 });
    loop->getLoopInfo().setNumBeats (4.0);
    loop->setAutoTempo (true);
    // the retune on it: the sine sits between two notes, so the shifter works
    auto retune = plugin<veskdaw::RetunePlugin> (edit);
    edit.getTrack (3)->getPluginList().insertPlugin (retune, 0);
    song.retune = retune.get();
    song.bypassable = { limiter, retune, nam, clap };

    // the analysis tap at the end of the master list
    edit.getMasterPluginList().insertPlugin (plugin<veskdaw::EarsTapPlugin> (edit), -1);
    return song;
}

void playAndPatch (engine::Edit& edit, Song& song, double seconds, unsigned seed)
{
    std::mt19937 rng (seed);
    auto& tr = edit.getTransport();
    tr.setLoopRange ({ 0.0, 3.0 });
    tr.setLooping (true);
    tr.ensureContextAllocated();
    tr.play();

    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    int step = 0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        switch (step++ % 6)
        {
            case 0:   // seek
                tr.setPosition ((double) (rng() % 250) / 100.0);
                break;
            case 1:   // tempo, as the Link bridge does while playing
                edit.tempoSequence.setBpm (0, 80.0 + (double) (rng() % 80));
                break;
            case 2:   // bypass
            {
                auto& p = song.bypassable[rng() % song.bypassable.size()];
                p->setEnabled (! p->isEnabled());
                break;
            }
            case 3:   // rewrite a note list
                if (auto* c = dynamic_cast<engine::MidiClip*> (edit.getTrack ((int) (rng() % 3))->getClips()[0].get()))
                {
                    std::vector<engine::MidiList::Note> notes;
                    for (int n = 0; n < 16; ++n)
                        notes.push_back ({ 36 + (int) (rng() % 30), n * 0.25, 0.2, 100, 0 });
                    c->getSequence().setNotes (std::move (notes));
                }
                break;
            case 4:   // patch: a Faust effect comes and goes
            {
                auto& list = edit.getTrack (4)->getPluginList();
                if (auto* fx = list.findFirstPluginOfType<veskdaw::FaustFxPlugin>())
                    fx->deleteFromParent();
                else
                {
                    auto fx2 = plugin<veskdaw::FaustFxPlugin> (edit);
                    fx2->dspName = juce::String ("fx_softclip");
                    list.insertPlugin (fx2, 0);
                }
                break;
            }
            case 5:   // parameters (the retune's ratio glides anew) and a kit change
                song.retune->amountParam->setParameter ((float) (rng() % 100) / 100.0f, juce::dontSendNotification);
                song.sampler->setSoundParams (1, 38, 37, 40 + (int) (rng() % 40));
                edit.getTrack (2)->getVolumePlugin()->setVolumeDb (-(float) (rng() % 12));
                break;
        }
        edit.flushPlan();
        juce::Thread::sleep (3);
    }
    tr.stop();
    tr.freePlaybackContext();
}
} // namespace

TEST (ProgramRealtime, EveryProgramPluginPlaysWithoutAllocatingOrLocking)
{
    Place place;
    for (int threads : { 1, 3 })
    {
        engine::Engine eng ("program-rt", std::make_unique<RtBehaviour> (threads));
        veskdaw::registerVeskdawPlugins (eng);
        eng.getDeviceManager().initialise (false);   // the null device: a real-time thread
        {
            engine::Edit edit (eng);
            auto song = buildSong (edit, place);
            edit.flushPlan();
            ASSERT_TRUE (dynamic_cast<veskdaw::FaustInstrumentPlugin*> (edit.getTrack (0)->getPluginList()[0])->hasDsp());

            watchedBlocks = 0;
            engine::setRealtimeWatch (&watch);
            // a loaded machine renders fewer blocks a round (the device drops
            // the ones it fell behind on): more rounds until enough ran armed
            for (unsigned round = 0; round < 8 && watchedBlocks.load() <= 100; ++round)
                playAndPatch (edit, song, 2.5, 11u + (unsigned) threads + 100u * round);
            engine::setRealtimeWatch (nullptr);
            EXPECT_GT (watchedBlocks.load(), 100);   // the audio threads really ran armed
            EXPECT_NE (song.retune->getRatio(), 1.0);   // the shifter really shifted
        }
        eng.getDeviceManager().closeDevices();
#if ! defined(ENGINE_TEST_SANITIZED)
        EXPECT_EQ (trappedAllocations.exchange (0), 0) << threads << " worker(s)" << trappedAllocationSite();
        EXPECT_EQ (trappedLocks.exchange (0), 0) << threads << " worker(s): blocking locks on the audio threads";
#endif
    }
}

TEST (ProgramRealtime, ProgramPluginsReadTheEditBeatsAcrossATempoChangeWhilePlaying)
{
    Place place;
    engine::Engine eng ("program-beats", std::make_unique<RtBehaviour> (1));
    veskdaw::registerVeskdawPlugins (eng);
    engine::Edit edit (eng);
    edit.ensureNumberOfAudioTracks (2);
    auto retune = plugin<veskdaw::RetunePlugin> (edit);
    edit.getTrack (0)->getPluginList().insertPlugin (retune, 0);
    auto spectral = plugin<veskdaw::SpectralVoicePlugin> (edit);
    edit.getTrack (1)->getPluginList().insertPlugin (spectral, 0);
    auto* notes = edit.getTrack (1)->insertMIDIClip ({ 0.0, 60.0 });
    for (int n = 0; n < 64; ++n)
        notes->getSequence().addNote (60, n * 0.75, 0.1, 100, 0);   // off the beat grid
    auto ears = plugin<veskdaw::EarsTapPlugin> (edit);
    edit.getMasterPluginList().insertPlugin (ears, -1);
    edit.flushPlan();

    auto& pb = edit.getPlayback();
    pb.playing.store (true);
    juce::AudioBuffer<float> out (2, 256);
    int checkedNotes = 0;
    auto play = [&] (int blocks, const char* when)
    {
        for (int b = 0; b < blocks; ++b)
        {
            const double t0 = pb.positionSeconds.load();
            out.clear();
            pb.process (out.getArrayOfWritePointers(), 2, 256);
            const auto& tempo = edit.tempoSequence;
            EXPECT_NEAR (retune->getLastBeat(), tempo.toBeats (t0), 1.0e-9) << when;
            EXPECT_NEAR (ears->tapBeat.load(), tempo.toBeats (ears->tapEditSeconds.load()), 1.0e-9) << when;
            // a note-on starts its voice at the note's own beat (to a sample)
            for (int v = 0; v < spectral->getNumVoices(); ++v)
            {
                const double start = spectral->getVoice (v).start;
                const double nearestNote = std::round (start / 0.75) * 0.75;
                const double oneSample = tempo.toBeats (tempo.toTime (nearestNote) + 1.0 / rate) - nearestNote;
                EXPECT_NEAR (start, nearestNote, oneSample) << when;
                ++checkedNotes;
            }
        }
    };
    play (200, "at 120 bpm");
    edit.tempoSequence.setBpm (0, 73.0);   // while playing, as the Link bridge does
    edit.flushPlan();
    play (300, "after the change to 73 bpm");
    edit.tempoSequence.insertTempo (40.0, 150.0, 0.0f);   // and a ramp towards 150
    edit.flushPlan();
    play (300, "on a ramp");
    pb.playing.store (false);
    EXPECT_GT (checkedNotes, 100);
}
