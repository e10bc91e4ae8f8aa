// buildEdit for songs of 10, 50 and 200 tracks (Faust voices and effects,
// sends to two buses, automation, 64 notes a track), and the companion's
// offline render of the demo song as a multiple of real time.
#include <engine/bridge/EditBuilder.h>
#include <engine/plugins/EngineSetup.h>

#include <TqRender.h>

#include <benchmark/benchmark.h>

namespace
{
veskdaw::Song makeSong (int numTracks)
{
    static const char* voices[] = { "kick_808", "snare", "hat", "clap_909", "timpani", "shaker" };
    static const char* effects[] = { "fx_saturate", "fx_chorus", "fx_filter", "fx_delay" };
    veskdaw::Song s;
    s.bpm = 124.0;
    s.lengthBars = 16.0;
    s.tempoMap = { { 8.0, 128.0, 0.0 } };
    s.buses = { { "verb", -3.0, { { "fx_reverb", "faustfx", {}, false, {} } } },
                { "echo", -6.0, { { "fx_delay", "faustfx", {}, false, {} } } } };
    s.master = { { "master_limiter", "faustfx", {}, false, {} } };
    for (int i = 0; i < numTracks; ++i)
    {
        veskdaw::SongTrack t;
        t.name = "t" + juce::String (i);
        t.source.id = voices[i % 6];
        t.fx = { { effects[i % 4], "faustfx", {}, false, {} }, { effects[(i + 1) % 4], "faustfx", {}, false, {} } };
        t.sends = { { i % 2 == 0 ? "verb" : "echo", -12.0 } };
        t.automation = { { "gainDb", { { 0.0, -6.0, 0.0 }, { 32.0, 0.0, 0.0 } } } };
        for (int n = 0; n < 64; ++n)
        {
            veskdaw::SongNote note;
            note.start = n;
            note.len = 0.5;
            note.pitch = 36 + (n * 7) % 24;
            note.chance = n % 5 == 0 ? 0.5 : 1.0;
            t.notes.push_back (note);
        }
        s.tracks.push_back (t);
    }
    return s;
}

void BM_BuildEdit (benchmark::State& state)
{
    setenv ("VESKDAW_AUDIO_THREADS", "1", 0);
    auto engine = veskdaw::createVeskdawEngine();
    const auto song = makeSong ((int) state.range (0));
    for (auto _ : state)
    {
        auto edit = veskdaw::buildEdit (*engine, song);
        benchmark::DoNotOptimize (edit.get());
    }
    state.counters["tracks"] = (double) state.range (0);
}
BENCHMARK (BM_BuildEdit)->Arg (10)->Arg (50)->Arg (200)->Unit (benchmark::kMillisecond);

// Renders the demo song to a WAV file; "xRealTime" is the song's length over
// the wall time of the whole job (engine set-up, build, render, write).
void BM_TqRenderDemo (benchmark::State& state)
{
    setenv ("VESKDAW_AUDIO_THREADS", "1", 0);
    const juce::File song (juce::String (VESKDAW_BENCH_SONGS) + "/demo_track.json");
    juce::TemporaryFile out (".wav");
    double rtf = 0.0, seconds = 0.0;
    for (auto _ : state)
    {
        auto r = tq::renderSong (song, out.getFile(), {}, [] (const juce::String&) {});
        if (r.exitCode != 0)
        {
            state.SkipWithError (r.message.toRawUTF8());
            break;
        }
        rtf = r.realtimeFactor;
        seconds = r.seconds;
    }
    state.counters["xRealTime"] = rtf;
    state.counters["songSeconds"] = seconds;
}
BENCHMARK (BM_TqRenderDemo)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace

BENCHMARK_MAIN();
