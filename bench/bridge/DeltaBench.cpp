// Engine updates of a 16-track song: the Edit delta against a full rebuild
// (build of the new Edit and release of the old one), for a change of one
// track's notes and for a change of one effect parameter. Each delta
// iteration patches A -> B or B -> A in turn, so the Edit keeps changing.
#include <engine/bridge/EditBuilder.h>
#include <engine/bridge/EditDelta.h>
#include <engine/plugins/EngineSetup.h>

#include <benchmark/benchmark.h>

namespace
{
veskdaw::Song deltaBenchSong()
{
    static const char* voices[] = { "kick_808", "snare", "hat", "clap_909", "timpani", "shaker" };
    static const char* effects[] = { "fx_saturate", "fx_chorus", "fx_filter", "fx_delay" };
    veskdaw::Song s;
    s.bpm = 124.0;
    s.lengthBars = 16.0;
    s.buses = { { "verb", -3.0, { { "fx_reverb", "faustfx", {}, false, {} } } } };
    s.master = { { "master_limiter", "faustfx", {}, false, {} } };
    for (int i = 0; i < 16; ++i)
    {
        veskdaw::SongTrack t;
        t.name = "t" + juce::String (i);
        t.source.id = voices[i % 6];
        t.fx = { { effects[i % 4], "faustfx", {}, false, {} }, { "fx_trim", "faustfx", {}, false, { { "level", -3.0f } } } };
        t.sends = { { "verb", -12.0 } };
        t.automation = { { "gainDb", { { 0.0, -6.0, 0.0 }, { 32.0, 0.0, 0.0 } } } };
        for (int n = 0; n < 64; ++n)
        {
            veskdaw::SongNote note;
            note.start = n;
            note.len = 0.5;
            note.pitch = 36 + (n * 7) % 24;
            t.notes.push_back (note);
        }
        s.tracks.push_back (t);
    }
    return s;
}

enum class Change { notes, parameter };

veskdaw::Song changed (veskdaw::Song s, Change c)
{
    if (c == Change::notes)
        for (auto& n : s.tracks[5].notes)
            n.vel = 0.5;
    else
        s.tracks[5].fx[1].params["level"] = -9.0f;
    return s;
}

void deltaBench (benchmark::State& state, Change c)
{
    auto eng = std::make_unique<engine::Engine> ("bench");
    veskdaw::registerVeskdawPlugins (*eng);
    const auto a = deltaBenchSong();
    const auto b = changed (a, c);
    auto edit = veskdaw::buildEdit (*eng, a);
    bool atA = true;
    for (auto _ : state)
    {
        juce::String classes;
        const bool ok = veskdaw::applyEditDelta (*edit, atA ? a : b, atA ? b : a, &classes, true);
        if (! ok)
        {
            state.SkipWithError ("the delta declined");
            break;
        }
        atA = ! atA;
        benchmark::DoNotOptimize (classes);
    }
    edit.reset();
}

void rebuildBench (benchmark::State& state, Change c)
{
    auto eng = std::make_unique<engine::Engine> ("bench");
    veskdaw::registerVeskdawPlugins (*eng);
    const auto a = deltaBenchSong();
    const auto b = changed (a, c);
    auto edit = veskdaw::buildEdit (*eng, a);
    bool atA = true;
    for (auto _ : state)
    {
        auto fresh = veskdaw::buildEdit (*eng, atA ? b : a);
        edit = std::move (fresh);   // the old Edit goes, as in a rebuild
        atA = ! atA;
    }
    edit.reset();
}

void BM_DeltaNotes (benchmark::State& s) { deltaBench (s, Change::notes); }
void BM_RebuildNotes (benchmark::State& s) { rebuildBench (s, Change::notes); }
void BM_DeltaParameter (benchmark::State& s) { deltaBench (s, Change::parameter); }
void BM_RebuildParameter (benchmark::State& s) { rebuildBench (s, Change::parameter); }
} // namespace

BENCHMARK (BM_DeltaNotes)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RebuildNotes)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DeltaParameter)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RebuildParameter)->Unit (benchmark::kMillisecond);
