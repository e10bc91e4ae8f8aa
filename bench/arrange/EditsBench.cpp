// Hand edits on a heavy song (40 tracks, 10,000 notes): a block move of every
// note, the clipboard text of them all and back, inserting time. Each edit
// runs on a fresh copy of the song (the copy is not timed).
#include "../BenchSong.h"

#include <edits/BlockEdits.h>
#include <edits/TimeEdits.h>

#include <benchmark/benchmark.h>

namespace
{
veskdaw::Song heavy()
{
    auto s = benchSong (40, 250, 7);
    s.lengthBars = 200;
    return s;
}

veskdaw::LaneSelection everything (const veskdaw::Song& s)
{
    veskdaw::LaneSelection sel;
    sel.selectAll (s);
    sel.clips.clear();
    return sel;
}

void BM_BlockMoveAllNotes (benchmark::State& state)
{
    const auto base = heavy();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto song = base;
        auto sel = everything (song);
        veskdaw::Touch touch;
        state.ResumeTiming();
        benchmark::DoNotOptimize (veskdaw::commitBlockMove (song, touch, sel, 1.0, 1, false));
    }
}
BENCHMARK (BM_BlockMoveAllNotes)->Unit (benchmark::kMillisecond);

void BM_ClipboardRoundTrip (benchmark::State& state)
{
    const auto song = heavy();
    const auto sel = everything (song);
    for (auto _ : state)
    {
        veskdaw::BlockClipboard clip;
        const auto copied = veskdaw::blockCopy (song, sel, clip);
        const auto back = veskdaw::readClipboardText (copied.text, [] (const juce::String&) { return true; });
        benchmark::DoNotOptimize (back.notes.size());
    }
}
BENCHMARK (BM_ClipboardRoundTrip)->Unit (benchmark::kMillisecond);

void BM_InsertBars (benchmark::State& state)
{
    const auto base = heavy();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto song = base;
        veskdaw::Touch touch;
        state.ResumeTiming();
        benchmark::DoNotOptimize (veskdaw::insertBars (song, touch, 64.0, 16.0, 32.0, "copy"));
    }
}
BENCHMARK (BM_InsertBars)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
