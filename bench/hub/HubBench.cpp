// The hub on a heavy song (40 tracks, 10,000 notes) in a scratch payload and
// home, window-less as in the snapshot mode, on the engine's null device.
//   StartupToFirstFrame: construction, sizing and one full paint.
//   Teardown: destroying the hub (the Edit, the engine, the drains).
//   Tick/Tick playing: one UI tick with the live Edit stopped and playing.
// Run under a display (xvfb-run) like the program.

#include <shell/MainComponent.h>

#include <engine/model/Edit.h>
#include <song/SongJson.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
struct Scratch
{
    juce::File dir = juce::File::createTempFile ("hubbench");
    Scratch()
    {
        dir.getChildFile ("home").createDirectory();
        dir.getChildFile ("payload/agent/ipc").createDirectory();
        dir.getChildFile ("payload/songs").createDirectory();
        juce::File (VESKDAW_SOURCE_DIR).getChildFile ("agent/sidecar.py").copyFileTo (dir.getChildFile ("payload/agent/sidecar.py"));
        veskdaw::Song s;
        s.bpm = 124.0;
        s.lengthBars = 64.0;
        const char* voices[] = { "kick_808", "snare", "hat", "bass_warm", "rhodes", "pad_evolve", "pluck", "marimba" };
        for (int t = 0; t < 40; ++t)
        {
            veskdaw::SongTrack track;
            track.name = "track" + juce::String (t);
            track.source.id = voices[t % 8];
            for (int n = 0; n < 250; ++n)
            {
                veskdaw::SongNote note;
                note.start = n * 1.0;
                note.len = 0.5;
                note.pitch = 36 + (t * 7 + n * 5) % 48;
                note.vel = 0.7;
                track.notes.push_back (note);
            }
            s.tracks.push_back (std::move (track));
        }
        dir.getChildFile ("payload/songs/heavy.json").replaceWithText (veskdaw::songToJsonText (s));
        ::setenv ("HOME", dir.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("VESKDAW_ROOT", dir.getChildFile ("payload").getFullPathName().toRawUTF8(), 1);
        ::setenv ("VESKDAW_IPC", dir.getChildFile ("payload/agent/ipc").getFullPathName().toRawUTF8(), 1);
        ::setenv ("VESKDAW_SONG", "heavy", 1);
        ::setenv ("VESKDAW_SNAPSHOT", "1", 1);
        ::setenv ("VESKDAW_NO_SIDECAR", "1", 1);
    }
    ~Scratch() { dir.deleteRecursively(); }
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

std::unique_ptr<MainComponent> startHub()
{
    auto hub = std::make_unique<MainComponent>();
    hub->setBounds (0, 0, 1680, 1020);
    auto frame = hub->createComponentSnapshot (hub->getLocalBounds());
    benchmark::DoNotOptimize (frame);
    return hub;
}

void StartupToFirstFrame (benchmark::State& state)
{
    scratch();
    for (auto _ : state)
    {
        auto hub = startHub();
        state.PauseTiming();
        hub.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (StartupToFirstFrame)->Unit (benchmark::kMillisecond)->Iterations (5);

void Teardown (benchmark::State& state)
{
    scratch();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto hub = startHub();
        state.ResumeTiming();
        hub.reset();
    }
}
BENCHMARK (Teardown)->Unit (benchmark::kMillisecond)->Iterations (5);

void Tick (benchmark::State& state)
{
    scratch();
    auto hub = startHub();
    if (state.range (0) != 0)
        hub->togglePlay();
    double worst = 0.0;
    for (auto _ : state)
    {
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        hub->tick();
        worst = juce::jmax (worst, juce::Time::getMillisecondCounterHiRes() - t0);
    }
    state.counters["max_ms"] = worst;
    hub->stopPlayback();
}
BENCHMARK (Tick)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->Iterations (600);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
