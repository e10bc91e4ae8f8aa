// Arrangement lanes on a heavy song: lane list and layout, painting with a
// cold and a warm body image, and painting while a take's ghosts fade in.
#include "arrange/LaneModel.h"
#include "arrange/TrackLane.h"

#include <benchmark/benchmark.h>

namespace
{
// Spreads notes evenly over the tracks by integer division, so 10000 notes on 40 tracks give 250
// each and any remainder is dropped. The song depends only on the two arguments, with no random
// source, so each run measures the same material.
veskdaw::Song heavySong (int tracks, int notes)
{
    veskdaw::Song s;
    s.lengthBars = 64;
    s.sections = { { "intro", 0 }, { "verse", 8 }, { "chorus", 24 }, { "outro", 56 } };
    for (int t = 0; t < tracks; ++t)
    {
        veskdaw::SongTrack tr;
        tr.name = (t % 8 == 0 ? "Kick " : "Synth ") + juce::String (t);
        tr.source.id = "voice" + juce::String (t % 5);
        for (int i = 0; i < notes / tracks; ++i)
        {
            veskdaw::SongNote n;
            // Notes start every quarter beat but last half a beat, so neighbours overlap in time.
            // The small offset per track keeps lanes from starting in step: note 4 of track 10
            // starts at 1.01.
            n.start = (i * 0.25) + 0.001 * t;
            n.len = 0.5;
            // Pitches stay within 40 to 75; stepping by 7 scatters them, so note 6 of track 0
            // wraps from 42 to 6 and gets pitch 46.
            n.pitch = 40 + (i * 7 + t) % 36;
            // Velocity cycles through 0.5, 0.67, 0.83 and 1.0.
            n.vel = 0.5 + 0.5 * ((i % 4) / 3.0);
            tr.notes.push_back (n);
        }
        veskdaw::SongAuto a;
        a.target = "cutoff";
        a.points = { { 0, 0.2, 0 }, { 64, 0.9, 0 }, { 256, 0.4, 0 } };
        tr.automation.push_back (a);
        s.tracks.push_back (tr);
    }
    return s;
}

struct Stage
{
    juce::ScopedJuceInitialiser_GUI gui;
    veskdaw::Song song;
    veskdaw::Song take;
    SongDiff diff;
    std::vector<std::unique_ptr<TrackLane>> lanes;
    juce::Image canvas { juce::Image::ARGB, 1018, 60, true };
    // Hand-driven time in milliseconds that the lanes read through their clock, so a fade depends
    // on the benchmark and not on real time.
    juce::uint32 now = 1000;

    Stage (int tracks, int notes, bool withTake)
        : song (heavySong (tracks, notes)), take (song)
    {
        if (withTake)
        {
            for (auto& t : take.tracks) // the take moves every 10th note up a tone
                for (size_t i = 0; i < t.notes.size(); i += 10)
                    t.notes[i].pitch += 2;
            diff = diffSongs (song, take);
        }
        TrackLane::setInstantForTesting (0);
        for (int i = 0; i < tracks; ++i)
        {
            auto lane = std::make_unique<TrackLane>();
            lane->clock = [this] { return now; };
            lane->setSize (1018, 60);
            lane->trackIndex = i;
            lane->set (&song.tracks[(size_t) i], song.totalBeats());
            lane->sectionBeats = sectionBeats (song);
            if (withTake)
                lane->setDiff (&diff.tracks[(size_t) i]);
            lanes.push_back (std::move (lane));
        }
    }
    // Every lane is drawn over the last on one canvas of a lane's size, so no image allocation for
    // the canvas is timed.
    void paintAll()
    {
        for (auto& l : lanes)
        {
            juce::Graphics g (canvas);
            l->paintEntireComponent (g, false);
        }
    }
};

void BM_PlanLanes (benchmark::State& state)
{
    const auto song = heavySong ((int) state.range (0), 10000);
    auto take = song;
    // The take gains four default tracks without notes, so the plan has to deal with tracks the
    // song lacks.
    take.tracks.resize (take.tracks.size() + 4);
    const auto diff = diffSongs (song, take);
    const TakeView view { &take, &diff, true, false, false };
    for (auto _ : state)
    {
        auto plan = planLanes (song, view);
        benchmark::DoNotOptimize (plan.data());
        benchmark::DoNotOptimize (viewTotalBeats (song, view));
    }
}
BENCHMARK (BM_PlanLanes)->Arg (100)->Unit (benchmark::kMicrosecond);

// Making, binding and laying out the lanes of a rebuild (no window).
void BM_BuildLanes (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto song = heavySong ((int) state.range (0), 10000);
    for (auto _ : state)
    {
        // Declared inside the loop, so destroying the lanes is timed along with making them.
        std::vector<std::unique_ptr<TrackLane>> lanes;
        for (int i = 0; i < (int) song.tracks.size(); ++i)
        {
            auto lane = std::make_unique<TrackLane>();
            lane->trackIndex = i;
            lane->setBounds (0, i * 60, 1018, 60);
            lane->set (&song.tracks[(size_t) i], song.totalBeats());
            lanes.push_back (std::move (lane));
        }
        benchmark::DoNotOptimize (lanes.data());
    }
}
BENCHMARK (BM_BuildLanes)->Arg (40)->Arg (100)->Unit (benchmark::kMillisecond);

void BM_PaintCold (benchmark::State& state)
{
    Stage s ((int) state.range (0), 10000, false);
    for (auto _ : state)
    {
        // Marked again in each iteration, since a paint would otherwise reuse the body image left
        // by the one before.
        for (auto& l : s.lanes)
            l->cacheDirty = true;
        s.paintAll();
    }
}
BENCHMARK (BM_PaintCold)->Arg (40)->Unit (benchmark::kMillisecond);

// The body images alone (notes, grid, automation), without header and controls.
void BM_RenderBodies (benchmark::State& state)
{
    Stage s ((int) state.range (0), 10000, false);
    for (auto _ : state)
        for (auto& l : s.lanes)
            l->renderCache (800, 52);
}
BENCHMARK (BM_RenderBodies)->Arg (40)->Unit (benchmark::kMillisecond);

void BM_PaintWarm (benchmark::State& state)
{
    Stage s ((int) state.range (0), 10000, false);
    // An untimed first paint fills the body images, so the loop starts warm.
    s.paintAll();
    for (auto _ : state)
        s.paintAll();
}
BENCHMARK (BM_PaintWarm)->Arg (40)->Unit (benchmark::kMillisecond);

// One UI frame while the take's ghosts fade in: tick, then paint every lane.
void BM_PaintGhostFade (benchmark::State& state)
{
    Stage s ((int) state.range (0), 10000, true);
    for (auto& l : s.lanes)
        l->tick();
    s.paintAll();
    for (auto _ : state)
    {
        state.PauseTiming();
        // The clock moves before the stamps are set from it: the first iteration goes from 1000 to
        // 1033, stamps ghosts at 913 and ends the animation at 1153. Without this reset the fade
        // would run out after a few frames and later iterations would measure a still picture.
        s.now += 33;
        for (auto& l : s.lanes) // hold every ghost half way through its fade
        {
            for (auto& [key, stamp] : l->ghostStamps)
                stamp = s.now - 120;
            l->animateUntilMs = s.now + 120;
        }
        state.ResumeTiming();
        for (auto& l : s.lanes)
            l->tick();
        s.paintAll();
    }
}
BENCHMARK (BM_PaintGhostFade)->Arg (50)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
