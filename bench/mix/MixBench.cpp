// The mixer panel at 1680 x 760: a full paint with 30 and 100 tracks (two
// return buses, every meter lit, warm: after a first paint), and one meter
// tick of 100 tracks (the taps on a built Edit's 102 track meters and the
// master's read, cleared and smoothed).

#include "mix/MixerPanel.h"

#include <engine/bridge/EditBuilder.h>
#include <engine/plugins/EngineSetup.h>

#include <benchmark/benchmark.h>

namespace
{
// The panel keeps raw pointers to song and meters, which are declared before it and so outlive it.
// Copying a Rig would leave the copy's panel pointing into the original.
struct Rig
{
    juce::ScopedJuceInitialiser_GUI gui;
    veskdaw::Song song;
    veskdaw::mix::MixMeters meters;
    veskdaw::mix::MixerPanel panel;

    explicit Rig (int tracks)
    {
        for (int i = 0; i < tracks; ++i)
        {
            veskdaw::SongTrack t;
            t.name = "track " + juce::String (i);
            t.gainDb = -3.0 - (i % 9);
            // Five positions in turn: -0.6, -0.3, 0, 0.3 and 0.6.
            t.pan = (i % 5 - 2) * 0.3;
            t.sends.push_back ({ "verb", -12.0 });
            // Tracks carry 0 to 4 effects in turn, 200 in all for 100 tracks; the flag is set on
            // the second effect where there is one.
            for (int f = 0; f < i % 5; ++f)
                t.fx.push_back ({ "fx_reverb", "faustfx", {}, f == 1, {} });
            song.tracks.push_back (t);
        }
        song.buses.push_back ({ "verb", -3.0, {} });
        song.buses.push_back ({ "delay", -6.0, {} });
        // The 2 must match the number of buses added above.
        meters.prepare (tracks, 2);
        // Levels run from -4 down to -23 and repeat every 20 tracks.
        for (int i = 0; i < tracks; ++i)
            meters.stage (i, -4.0f - (float) (i % 20));
        meters.stage (veskdaw::mix::masterCode, -2.0f);
        panel.song = &song;
        panel.meters = &meters;
        panel.meterTicks = false;
        panel.setSize (1680, 760);
    }
};

void paintPanel (benchmark::State& state)
{
    Rig rig ((int) state.range (0));
    juce::Image image (juce::Image::ARGB, 1680, 760, true);
    {
        juce::Graphics g (image);
        rig.panel.paintEntireComponent (g, false);
    }
    for (auto _ : state)
    {
        juce::Graphics g (image);
        rig.panel.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (paintPanel)->Arg (30)->Arg (100)->Unit (benchmark::kMillisecond);

void meterTick (benchmark::State& state)
{
    // Made before the engine, so JUCE is initialised first and shut down last.
    Rig rig (100);
    engine::Engine eng { "bench-mix" };
    // Registered before buildEdit(), which builds the tracks with their effects.
    veskdaw::registerVeskdawPlugins (eng);
    for (auto& t : rig.song.tracks)
        t.source.kind = "audio";
    auto edit = veskdaw::buildEdit (eng, rig.song);
    rig.meters.attach (*edit, 100);
    // 100 tracks plus the two return buses make 102 taps. On a mismatch the timed loop runs no
    // iterations, but detachAll() is still reached.
    if (rig.meters.trackTaps() != 102 || ! rig.meters.masterAttached())
        state.SkipWithError ("the meters did not attach");
    for (auto _ : state)
    {
        rig.meters.tick();
        benchmark::DoNotOptimize (rig.meters.anyAbove (-90.0f));
    }
    // The edit is destroyed before the rig, so the meters must let go of it while it still exists.
    rig.meters.detachAll();
}
BENCHMARK (meterTick)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
