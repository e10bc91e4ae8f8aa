// The score page of a 200-bar, 16-track song: laying the model out, and
// laying out and painting one page (the screen view, 1400 x 900 at a staff
// space of 5; and a printed page, 1190 x 1684 at 4.2). The model is built
// once; the first paint warms the font and glyph caches outside the timing.

#include "BusySong.h"

#include <commands/look/VeskLookAndFeel.h>
#include <score/paint/ScorePainter.h>

#include <benchmark/benchmark.h>

namespace
{
struct PageFixture
{
    veskdaw::Song song = busySong();
    veskdaw::ScorePainter painter;

    explicit PageFixture (bool print)
    {
        score::Options o;
        o.mergeDrums = true;
        painter.song = &song;
        painter.model = score::buildModel (song, o);
        painter.printMode = print;
        painter.fixedWidth = print ? 1190 : 0;
        painter.width = print ? 1190 : 1400;
        painter.height = print ? 1684 : 900;
        painter.scale = print ? 4.2f : 5.0f;
        painter.getPlayhead = [] { return 6.5; };
        painter.isPlaying = [] { return true; };
        painter.isMuted = [] (int t) { return t == 3; };
        painter.trackColour = [] (int) { return juce::Colours::orange; };
        painter.layout();
    }
};

void BM_LayoutScore (benchmark::State& state)
{
    PageFixture f (false);
    for (auto _ : state)
    {
        f.painter.layout();
        benchmark::DoNotOptimize (f.painter.geo.systems.data());
    }
    state.counters["measures"] = (double) f.painter.model.measureCount;
    state.counters["staves"] = (double) f.painter.model.staves.size();
    state.counters["systems"] = (double) f.painter.geo.systems.size();
}
BENCHMARK (BM_LayoutScore)->Unit (benchmark::kMillisecond);

void BM_LayoutAndPaintPage (benchmark::State& state)
{
    PageFixture f (state.range (0) != 0);
    juce::Image image (juce::Image::ARGB, f.painter.width, f.painter.height, true);
    {
        juce::Graphics g (image);
        f.painter.paintPage (g); // warm
    }
    const int rebuildsBefore = f.painter.fontRebuilds();
    int visible = 0;
    for (const auto& s : f.painter.geo.systems)
        visible += s.y - f.painter.scrollY < f.painter.height + 60.0 ? 1 : 0;

    for (auto _ : state)
    {
        f.painter.layout();
        juce::Graphics g (image);
        f.painter.paintPage (g);
    }
    state.counters["systemsOnPage"] = (double) visible;
    state.counters["fontRebuildsPerPaint"] =
        (double) (f.painter.fontRebuilds() - rebuildsBefore) / (double) std::max<int64_t> (1, state.iterations());
}
BENCHMARK (BM_LayoutAndPaintPage)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VeskLookAndFeel laf;
    VeskLookAndFeel::install (&laf);
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    VeskLookAndFeel::install (nullptr);
    return 0;
}
