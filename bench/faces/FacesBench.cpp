// A generated face for a plugin of 40 parameters (names spread over the five
// sections, one hero): construction with its knobs and layout, and one full
// paint of the face in its frame (backdrop, header, 40 knobs).

#include "faces/Chrome.h"
#include "faces/FaustFace.h"

#include <engine/model/Edit.h>
#include <engine/model/Engine.h>

#include <benchmark/benchmark.h>

namespace
{
class FortyParams : public engine::Plugin
{
public:
    explicit FortyParams (engine::PluginCreationInfo i) : Plugin (i)
    {
        const char* stems[] = { "Attack", "Cutoff", "LFO Rate", "Mix", "Body" };
        for (int k = 0; k < 40; ++k)
            addParam ("p" + juce::String (k), juce::String (stems[k % 5]) + " " + juce::String (k), { 0.0f, 100.0f }, 50.0f);
    }
    juce::String getName() const override { return "Forty"; }
    juce::String getPluginType() override { return "forty"; }
    void initialise (const engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) override {}
};

struct Rig
{
    juce::ScopedJuceInitialiser_GUI gui;
    engine::Engine eng { "faces-bench" };
    engine::Edit edit { eng };
    juce::ReferenceCountedObjectPtr<FortyParams> plugin { new FortyParams ({ edit, juce::ValueTree ("PLUGIN"), true }) };
};

void faceConstruction40 (benchmark::State& state)
{
    Rig rig;
    for (auto _ : state)
    {
        faces::FaustFace face (*rig.plugin, "reese_bass", "bass", "FAUST DSP");
        benchmark::DoNotOptimize (face.getHeight());
    }
}
BENCHMARK (faceConstruction40)->Unit (benchmark::kMillisecond);

void facePaint40 (benchmark::State& state)
{
    Rig rig;
    auto* face = new faces::FaustFace (*rig.plugin, "reese_bass", "bass", "FAUST DSP");
    faces::Chrome frame (face, true, faces::skinFor ("reese_bass"), "reese_bass", "faust voice  |  bass");
    juce::Image img (juce::Image::ARGB, frame.getWidth(), frame.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (img);
        frame.paintEntireComponent (g, true);
    }
}
BENCHMARK (facePaint40)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
