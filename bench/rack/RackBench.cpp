// The effect rack's refresh on a 12-effect track chain (six equalisers and
// six compressors alternating: 78 knobs bound to a built Edit's plugins
// through the engine's effect map), in a 1400 x 208 panel: every module and
// knob deleted and made again, laid out, as after each chain edit and each
// engine rebuild or delta.

#include "rack/FxRackPanel.h"

#include <engine/bridge/EditBuilder.h>
#include <engine/bridge/FxPluginMap.h>
#include <engine/plugins/EngineSetup.h>

#include <benchmark/benchmark.h>

namespace
{
void refreshTwelve (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    engine::Engine eng { "bench-rack" };
    veskdaw::registerVeskdawPlugins (eng);
    veskdaw::Song song;
    veskdaw::SongTrack t;
    t.name = "lead";
    t.source.kind = "audio";
    for (int i = 0; i < 12; ++i)
    {
        veskdaw::SongFx f;
        f.id = i % 2 == 0 ? "eq" : "comp";
        f.type = f.id;
        t.fx.push_back (f);
    }
    song.tracks.push_back (t);
    veskdaw::EditBuildReport report;
    auto edit = veskdaw::buildEdit (eng, song, engine::Edit::forEditing, nullptr, &report);
    const auto map = veskdaw::FxPluginMap::fromReport (report, song);

    veskdaw::rack::FxRackPanel panel;
    panel.song = &song;
    panel.pluginAt = [&map] (int n) { return map.at (veskdaw::FxPluginMap::Scope::track, 0, n); };
    panel.setSize (1400, 208);
    panel.open ({ veskdaw::rack::Kind::track, 0 });
    if (panel.moduleCount() != 12 || panel.knobCount() != 78)
        state.SkipWithError ("the modules did not bind");
    for (auto _ : state)
    {
        panel.refreshTarget();
        benchmark::DoNotOptimize (panel.knobCount());
    }
}
BENCHMARK (refreshTwelve)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
