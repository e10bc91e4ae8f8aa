// The engine room at 1600 x 198 (the agent stage's size on a wide window):
//  - StaticRender: the cached picture rendered again (front and back) for
//    12 machines of 600 notes each, two sections, a bus, sends and automation;
//  - Tick: one UI tick on 100 tracks of 500 notes (50,000 notes): the feed
//    with its fingerprint, then a paint that blits the cached picture and
//    draws the live layer (the budget is 2 ms);
//  - NavRefresh: the navigator's model of 50,000 notes built and offered
//    (same hash, so no cache render), as the 30-tick refresh does.

#include "BenchSong.h"

#include <engineroom/FactoryPort.h>
#include <engineroom/Navigator.h>

#include <benchmark/benchmark.h>

namespace
{
veskdaw::Song roomSong (int tracks, int notes)
{
    auto s = benchSong (tracks, notes, 7, -4.0);
    s.lengthBars = notes / 2.0 + 2.0; // notes every 2 beats
    s.sections = { { "intro", 0.0 }, { "drop", s.lengthBars / 2.0 } };
    s.buses.push_back ({ "verb", -3.0, {} });
    for (size_t i = 0; i < s.tracks.size(); ++i)
    {
        auto& t = s.tracks[i];
        t.sends.push_back ({ "verb", -12.0 });
        t.fx.push_back ({ "fx_eq", "faustfx", {}, false, {} });
        veskdaw::SongAuto lane;
        lane.target = "volume";
        for (int p = 0; p < 16; ++p)
            lane.points.push_back ({ p * 8.0, (p % 4) / 4.0, 0.0 });
        t.automation.push_back (lane);
    }
    return s;
}

struct Rig
{
    juce::ScopedJuceInitialiser_GUI gui;
    veskdaw::Song song;
    veskdaw::FactoryPort port;
    veskdaw::FactoryPort::FeedIn in;
    juce::Image image { juce::Image::ARGB, 1600, 198, true };

    Rig (int tracks, int notes) : song (roomSong (tracks, notes))
    {
        port.setSize (1600, 198);
        port.setVisible (true);
        in.song = &song;
        in.songName = "bench";
        in.hasEdit = true;
        in.playing = true;
        in.primaryTrack = 0;
        in.selectedTracks = { 0 };
        port.feed (in);
        paint();
    }
    void paint()
    {
        juce::Graphics g (image);
        port.paintEntireComponent (g, false);
    }
};

void StaticRender (benchmark::State& state)
{
    Rig rig (12, 600);
    rig.port.setFlipped (state.range (0) == 1);
    for (int i = 0; i < 12; ++i)
        rig.port.feed (rig.in);
    for (auto _ : state)
    {
        rig.port.markDirty();
        rig.paint();
        benchmark::DoNotOptimize (rig.image.getPixelAt (100, 100));
    }
    state.SetLabel (state.range (0) == 1 ? "back" : "front");
    state.counters["renders"] = rig.port.renderCount();
}
BENCHMARK (StaticRender)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void Tick (benchmark::State& state)
{
    Rig rig (100, 500);
    const int before = rig.port.renderCount();
    double beat = 0.0;
    for (auto _ : state)
    {
        beat += 0.25;
        rig.in.playheadBeat = beat;
        rig.in.levelDb = -12.0f + (float) std::fmod (beat, 6.0);
        rig.port.feed (rig.in);
        rig.paint();
        benchmark::DoNotOptimize (rig.image.getPixelAt (100, 100));
    }
    state.counters["renders"] = rig.port.renderCount() - before;
}
BENCHMARK (Tick)->Unit (benchmark::kMillisecond);

void NavRefresh (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto song = roomSong (100, 500);
    veskdaw::Navigator nav;
    nav.setSize (1400, 30);
    nav.setModel (veskdaw::Navigator::buildModel (song, song.totalBeats(), -1.0, -1.0, song.sections));
    for (auto _ : state)
    {
        const bool taken = nav.setModel (veskdaw::Navigator::buildModel (song, song.totalBeats(), -1.0, -1.0, song.sections));
        benchmark::DoNotOptimize (taken);
    }
}
BENCHMARK (NavRefresh)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
