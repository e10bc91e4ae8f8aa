#pragma once
// Shared pieces of the Faust host tests: an engine with one edit, a temporary
// payload whose instruments folder holds sources written by the tests, and
// block rendering straight through a plugin.

#include "engine/plugins/FaustCompiler.h"
#include "engine/plugins/FaustEffectPlugin.h"
#include "engine/plugins/FaustInstrumentPlugin.h"

#include "dsp/FaustDsp.h"
#include "engine/model/Edit.h"
#include "engine/model/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace fausttest
{

// A temporary payload root (VESKDAW_ROOT points at it while the test runs).
struct TempPayload
{
    TempPayload()
    {
        root = juce::File::createTempFile("veskdaw-faust");
        root.createDirectory();
        instruments().createDirectory();
        previous = std::getenv("VESKDAW_ROOT") != nullptr ? std::getenv("VESKDAW_ROOT") : "";
        hadPrevious = std::getenv("VESKDAW_ROOT") != nullptr;
        setenv("VESKDAW_ROOT", root.getFullPathName().toRawUTF8(), 1);
    }
    ~TempPayload()
    {
        if (hadPrevious)
            setenv("VESKDAW_ROOT", previous.c_str(), 1);
        else
            unsetenv("VESKDAW_ROOT");
        root.deleteRecursively();
    }
    juce::File instruments() const { return root.getChildFile("instruments"); }

    // Writes instruments/<name>.dsp and gives it a modification time of its
    // own (a rewrite within the same second is still noticed).
    void write(const std::string& name, const std::string& source)
    {
        auto f = instruments().getChildFile(name + ".dsp");
        f.replaceWithText(source);
        f.setLastModificationTime(juce::Time(juce::Time::currentTimeMillis() + 1000 * ++writes));
    }

    juce::File root;
    std::string previous;
    bool hadPrevious = false;
    int writes = 0;
};

// A name that no test has used yet in this run (the compiler caches by name).
inline std::string uniqueName(const std::string& stem)
{
    static int counter = 0;
    return stem + "_" + std::to_string(++counter) + "_" + std::to_string(juce::Time::currentTimeMillis() % 100000);
}

inline bool isBuilt(const std::string& name)
{
    auto& built = veskdaw::builtFaustDspNames();
    return std::find(built.begin(), built.end(), name) != built.end();
}

// The voice the instrument tests play: clave, a struck resonator that sounds
// only on a rising gate edge (silent before it, exactly 0 again about 4000
// samples after it). When the build lacks its class, its source is compiled at
// run time from a temporary payload under another name.
inline std::string strikeVoice(TempPayload& payload)
{
    if (isBuilt("clave"))
        return "clave";
    const juce::File src(VESK_SOURCE_INSTRUMENTS);
    src.getChildFile("lib").copyDirectoryTo(payload.instruments().getChildFile("lib"));
    const auto name = uniqueName("clave_jit");
    payload.write(name, src.getChildFile("clave.dsp").loadFileAsString().toStdString());
    return name;
}

inline engine::MidiEvent noteOn(int note, int velocity, int offset)
{
    return { juce::MidiMessage::noteOn(1, note, (juce::uint8) velocity), offset };
}
inline engine::MidiEvent noteOff(int note, int offset)
{
    return { juce::MidiMessage::noteOff(1, note), offset };
}

// One call of applyToBuffer on a fresh, cleared stereo buffer.
inline juce::AudioBuffer<float> renderBlock(engine::Plugin& p, int n, std::vector<engine::MidiEvent> events = {},
                                            bool playing = true, bool rendering = false)
{
    juce::AudioBuffer<float> buf(2, n);
    buf.clear();
    engine::PluginRenderContext c;
    c.destBuffer = &buf;
    c.bufferStartSample = 0;
    c.bufferNumSamples = n;
    c.bufferForMidiMessages = { events.data(), (int) events.size() };
    c.isPlaying = playing;
    c.isRendering = rendering;
    p.applyToBuffer(c);
    return buf;
}

// Index of the first sample of channel 0 whose magnitude exceeds `floor`, or -1.
inline int firstSound(const juce::AudioBuffer<float>& b, int from = 0, float floor = 0.0f)
{
    for (int i = from; i < b.getNumSamples(); ++i)
        if (std::abs(b.getSample(0, i)) > floor)
            return i;
    return -1;
}

inline float peak(const juce::AudioBuffer<float>& b, int from = 0, int to = -1)
{
    if (to < 0)
        to = b.getNumSamples();
    float m = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = from; i < to; ++i)
            m = std::max(m, std::abs(b.getSample(ch, i)));
    return m;
}

struct EngineFixture : public ::testing::Test
{
    TempPayload payload;
    engine::Engine eng { "faust-tests" };
    std::unique_ptr<engine::Edit> edit = std::make_unique<engine::Edit>(eng);

    template <typename PluginType>
    juce::ReferenceCountedObjectPtr<PluginType> make(const std::string& dsp, double rate = 44100.0)
    {
        juce::ReferenceCountedObjectPtr<PluginType> p = new PluginType({ *edit, juce::ValueTree("PLUGIN"), true });
        p->dspName = juce::String(dsp);
        p->initialise({ rate, 512 });
        return p;
    }

    ~EngineFixture() override { edit.reset(); }
};

} // namespace fausttest
