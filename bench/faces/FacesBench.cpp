// A generated face for a plugin of 40 parameters (names spread over the five
// sections, one hero): construction with its knobs and layout, and one full
// paint of the face in its frame (backdrop, header, 40 knobs).

#include "faces/Chrome.h"
#include "faces/FaustFace.h"
#include "faces/StageVeil.h"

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

// The stage veil at 1920 x 1080 with a key and eight sections: the static
// render of the fully shown veil (cache dropped each time by a relayout of the
// chat column, as on a resize), the static render of a fade step (the level
// another 1/64 step every time, the veil still see-through), and a warm
// repaint (one image draw and the live rail).
struct VeilRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    faces::StageVeil veil;
    juce::Image img { juce::Image::ARGB, 1920, 1080, true };
    VeilRig()
    {
        veil.setSize (1920, 1080);
        veil.level = 1.0f;
        veil.stageArea = { 380, 60, 1160, 980 };
        veil.chatArea = { 660, 60, 600, 980 };
        veil.key = "a minor";
        veil.sectionNames = { "intro", "verse", "pre", "chorus", "verse", "chorus", "bridge", "outro" };
        veil.currentSection = 3;
    }
};

void veilStaticRender1080 (benchmark::State& state)
{
    VeilRig rig;
    int i = 0;
    for (auto _ : state)
    {
        rig.veil.chatArea.setX ((i++ % 2) == 0 ? 660 : 661);
        juce::Graphics g (rig.img);
        rig.veil.paint (g);
    }
}
BENCHMARK (veilStaticRender1080)->Unit (benchmark::kMillisecond);

void veilFadeStepRender1080 (benchmark::State& state)
{
    VeilRig rig;
    int i = 0;
    for (auto _ : state)
    {
        rig.veil.level = (i++ % 2) == 0 ? 0.98f : 0.96f;
        juce::Graphics g (rig.img);
        rig.veil.paint (g);
    }
}
BENCHMARK (veilFadeStepRender1080)->Unit (benchmark::kMillisecond);

void veilWarmPaint1080 (benchmark::State& state)
{
    VeilRig rig;
    {
        juce::Graphics g (rig.img);
        rig.veil.paint (g);
    }
    for (auto _ : state)
    {
        juce::Graphics g (rig.img);
        rig.veil.paint (g);
    }
}
BENCHMARK (veilWarmPaint1080)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
