#pragma once
// Shared pieces of the bridge tests: stand-in instrument and effect plugins
// registered under the program's Faust type names, an engine that uses them,
// small song builders and an offline render into a buffer.

#include <engine/bridge/EditBuilder.h>

#include <engine/processors/BuiltinPlugins.h>
#include <engine/model/Engine.h>
#include <engine/playback/Renderer.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "OfflineRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace bridgetest
{
// A held-note "organ": outputs velocity/127 on both channels while any note
// is held, so onsets, gains and pans can be read off the samples exactly.
class HoldSynth : public engine::Plugin
{
public:
    explicit HoldSynth (engine::PluginCreationInfo i) : Plugin (i)
    {
        level = addParam ("level", "Output Level", { 0.0f, 2.0f }, 1.0f);
    }
    juce::String getName() const override { return "HoldSynth"; }
    juce::String getPluginType() override { return "faustInstrument"; }
    void initialise (const engine::PluginInitialisationInfo&) override { held = 0; amp = 0; }
    void deinitialise() override {}
    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }
    void applyToBuffer (const engine::PluginRenderContext& c) override
    {
        for (auto& e : c.bufferForMidiMessages)
        {
            if (e.message.isNoteOn())
            {
                ++held;
                amp = e.message.getFloatVelocity();
            }
            else if (e.message.isNoteOff())
                held = juce::jmax (0, held - 1);
        }
        if (held == 0)
            return;
        const float v = amp * level->getCurrentValue();
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* d = c.destBuffer->getWritePointer (ch, c.bufferStartSample);
            for (int i = 0; i < c.bufferNumSamples; ++i)
                d[i] += v;
        }
    }
    engine::AutomatableParameter* level = nullptr;

private:
    int held = 0;
    float amp = 0.0f;
};

// A gain effect with parameters "gain" (0..4) and "wet mix" (unused).
class GainFx : public engine::Plugin
{
public:
    explicit GainFx (engine::PluginCreationInfo i) : Plugin (i)
    {
        gain = addParam ("gain", "Gain", { 0.0f, 4.0f }, 1.0f);
        addParam ("mixamount", "Wet Mix", { 0.0f, 1.0f }, 0.5f);
    }
    juce::String getName() const override { return "GainFx"; }
    juce::String getPluginType() override { return "faustFx"; }
    void initialise (const engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext& c) override
    {
        const float g = gain->getCurrentValue();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::multiply (c.destBuffer->getWritePointer (ch, c.bufferStartSample), g,
                                                   c.bufferNumSamples);
    }
    engine::AutomatableParameter* gain = nullptr;
};

inline std::unique_ptr<engine::Engine> makeTestEngine()
{
    auto e = std::make_unique<engine::Engine> ("bridge-test");
    auto& reg = e->getPluginManager().getRegistry();
    reg.registerType ("faustInstrument", [] (engine::PluginCreationInfo i) -> engine::Plugin::Ptr {
        // a source whose dsp is "missing" makes no plugin, like a name the engine cannot build
        return new HoldSynth (i);
    });
    reg.registerType ("faustFx", [] (engine::PluginCreationInfo i) -> engine::Plugin::Ptr { return new GainFx (i); });
    return e;
}

inline veskdaw::SongTrack track (const juce::String& name, std::vector<veskdaw::SongNote> notes = {})
{
    veskdaw::SongTrack t;
    t.name = name;
    t.source.kind = "faust";
    t.source.id = "test_voice";
    t.notes = std::move (notes);
    return t;
}

inline veskdaw::SongNote note (double start, double len, int pitch = 60, double vel = 1.0)
{
    veskdaw::SongNote n;
    n.start = start;
    n.len = len;
    n.pitch = pitch;
    n.vel = vel;
    return n;
}

inline veskdaw::SongFx fx (const juce::String& id, veskdaw::ParamMap params = {})
{
    veskdaw::SongFx f;
    f.id = id;
    f.params = std::move (params);
    return f;
}

inline veskdaw::Song song (double lengthBars = 2.0, double bpm = 120.0)
{
    veskdaw::Song s;
    s.lengthBars = lengthBars;
    s.bpm = bpm;
    return s;
}

using offlinetest::kRate;
using offlinetest::render;

inline int sampleAt (double seconds) { return (int) std::llround (seconds * kRate); }

// The first sample index whose magnitude exceeds `eps`, or -1.
inline int firstSound (const juce::AudioBuffer<float>& b, int channel = 0, float eps = 1.0e-6f)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > eps)
            return i;
    return -1;
}

// Type names of a plugin list, in order.
inline juce::StringArray typesOf (const engine::PluginList& list)
{
    juce::StringArray r;
    for (auto* p : list)
        r.add (p->getPluginType());
    return r;
}
// A temporary HOME (the guard lives in ~/.config/veskdaw) and payload root.
struct TempHome : ::testing::Test
{
    juce::TemporaryFile dir;
    std::string oldHome, oldRoot;
    juce::File home, root;

    void SetUp() override
    {
        oldHome = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
        oldRoot = std::getenv ("VESKDAW_ROOT") != nullptr ? std::getenv ("VESKDAW_ROOT") : "";
        home = dir.getFile().getChildFile ("home");
        root = dir.getFile().getChildFile ("payload");
        home.createDirectory();
        root.getChildFile ("agent").createDirectory();
        root.getChildFile ("agent/sidecar.py").replaceWithText ("");
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("VESKDAW_ROOT", root.getFullPathName().toRawUTF8(), 1);
    }
    void TearDown() override
    {
        setenv ("HOME", oldHome.c_str(), 1);
        if (oldRoot.empty())
            unsetenv ("VESKDAW_ROOT");
        else
            setenv ("VESKDAW_ROOT", oldRoot.c_str(), 1);
        dir.getFile().deleteRecursively();
    }
};


// A 44.1 kHz stereo WAV of a constant level, for clips and kits.
inline juce::File writeWav (const juce::File& f, double seconds, float level = 0.5f)
{
    f.getParentDirectory().createDirectory();
    f.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (f.createOutputStream().release(), kRate, 2, 24, {}, 0));
    juce::AudioBuffer<float> b (2, (int) (seconds * kRate));
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), level, b.getNumSamples());
    w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    return f;
}
} // namespace bridgetest
