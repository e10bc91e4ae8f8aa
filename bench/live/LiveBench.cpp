// The live view on a heavy song: 40 tracks of 8 loops, 96 notes each. A full
// paint of the clip grid (every row and column in view) and of the scene pad
// strip, and landing a capture of a long performance.
#include "edits/LiveCapture.h"
#include "arrange/LiveGrid.h"
#include "arrange/ScenePads.h"

#include <benchmark/benchmark.h>

namespace
{
veskdaw::Song loopSong (int tracks, int slots, int notes)
{
    veskdaw::Song s;
    s.lengthBars = 64;
    for (int t = 0; t < tracks; ++t)
    {
        veskdaw::SongTrack tr;
        tr.name = "loop " + juce::String (t);
        for (int k = 0; k < slots; ++k)
        {
            veskdaw::SongSlot sl;
            sl.present = (t + k) % 5 != 0;
            sl.lengthBeats = 16;
            sl.follow = k % 3 == 0 ? "next" : "";
            for (int i = 0; i < notes; ++i)
            {
                veskdaw::SongNote n;
                n.start = i * 16.0 / notes;
                n.pitch = 36 + (i * 5 + t) % 30;
                sl.notes.push_back (n);
            }
            tr.slots.push_back (sl);
        }
        s.tracks.push_back (tr);
    }
    return s;
}

// Arguments: notes per loop; 1 for every cell in view (a 1,940-px tall
// grid), 0 for the grid's area in a 1220 x 720 window.
void gridPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto song = loopSong (40, 8, (int) state.range (0));
    LiveGrid grid;
    grid.song = &song;
    grid.forcedTrack = 3;
    grid.forcedSlot = 2;
    grid.forcedProgress = 0.4;
    if (state.range (1) == 1)
        grid.setSize (1200, 40 * 47 + 60);
    else
        grid.setSize (860, 560);
    juce::Image canvas (juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        grid.paint (g);
        benchmark::DoNotOptimize (canvas.getPixelAt (200, 200));
    }
}
BENCHMARK (gridPaint)->Args ({ 96, 0 })->Args ({ 96, 1 })->Args ({ 0, 1 })->Unit (benchmark::kMillisecond);

void padPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    veskdaw::PadGrid pads;
    pads.onPadCount = [] { return 12; };
    pads.onActivePad = [] { return 3; };
    pads.onPadLabel = [] (int i) { return "Scene " + juce::String (i + 1); };
    pads.setSize (1000, 74);
    juce::Image canvas (juce::Image::ARGB, 1000, 74, true);
    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        pads.paint (g);
        benchmark::DoNotOptimize (canvas.getPixelAt (100, 30));
    }
}
BENCHMARK (padPaint)->Unit (benchmark::kMillisecond);

void landCapture (benchmark::State& state)
{
    const auto song = loopSong (40, 8, 96);
    // every track switches loops every 4 bars for 64 bars
    std::vector<veskdaw::CaptureEvent> events;
    for (int bar = 0; bar < 64; bar += 4)
        for (int t = 0; t < 40; ++t)
        {
            events.push_back ({ bar * 4.0, t, (bar / 4 + t) % 8, true });
            events.push_back ({ bar * 4.0 + 16, t, (bar / 4 + t) % 8, false });
        }
    for (auto _ : state)
    {
        auto copy = song;
        const auto plan = veskdaw::planCapture (copy, events, 0, 256);
        veskdaw::applyCapture (copy, plan);
        benchmark::DoNotOptimize (copy.tracks[0].notes.size());
    }
}
BENCHMARK (landCapture)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
