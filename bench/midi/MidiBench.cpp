// What the MIDI thread spends on one message before it posts: a clock tick
// while following, a controller of a profiled device, a note from a port no
// profile claims (every shipped profile consulted). And the cost of building
// all six menus when one opens.

#include "commands/MenuModel.h"
#include "commands/midi/MidiHands.h"

#include <benchmark/benchmark.h>

namespace
{
void loadShipped (veskdaw::ControllerProfiles& p, const juce::StringArray& ports)
{
    p.load (juce::File (VESKDAW_SOURCE_DIR).getChildFile ("agent/controller_profiles.json"));
    p.prepare (ports);
}

void clockTick (benchmark::State& state)
{
    veskdaw::ControllerProfiles profiles;
    loadShipped (profiles, { "Keys 49" });
    veskdaw::MidiClockFollower clock;
    const auto m = juce::MidiMessage::midiClock();
    double now = 0.0;
    for (auto _ : state)
    {
        now += 20.833;
        benchmark::DoNotOptimize (veskdaw::routeMidiInput (m, "Keys 49", true, clock, profiles, now));
    }
}
BENCHMARK (clockTick);

void profiledController (benchmark::State& state)
{
    veskdaw::ControllerProfiles profiles;
    loadShipped (profiles, { "nanoKONTROL2 MIDI 1" });
    veskdaw::MidiClockFollower clock;
    const auto m = juce::MidiMessage::controllerEvent (1, 7, 100);
    for (auto _ : state)
        benchmark::DoNotOptimize (veskdaw::routeMidiInput (m, "nanoKONTROL2 MIDI 1", false, clock, profiles, 0.0));
}
BENCHMARK (profiledController);

void unclaimedNote (benchmark::State& state)
{
    veskdaw::ControllerProfiles profiles;
    loadShipped (profiles, { "Keys 49" });
    veskdaw::MidiClockFollower clock;
    const auto m = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    for (auto _ : state)
        benchmark::DoNotOptimize (veskdaw::routeMidiInput (m, "Keys 49", false, clock, profiles, 0.0));
}
BENCHMARK (unclaimedNote);

void allMenus (benchmark::State& state)
{
    veskdaw::MenuState st;
    for (int i = 0; i < 40; ++i)
    {
        st.songFiles.add (juce::File ("/tmp/song_" + juce::String (i) + ".json"));
        st.bindings.push_back ({ i, "track" + juce::String (i), "volume" });
    }
    for (auto _ : state)
        for (int i = 0; i < 6; ++i)
            benchmark::DoNotOptimize (veskdaw::buildMenu (i, st));
}
BENCHMARK (allMenus)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
