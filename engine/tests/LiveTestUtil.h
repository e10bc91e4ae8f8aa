#pragma once
// Helpers of the launcher, MIDI, recording and device tests.

#include "engine/BuiltinPlugins.h"
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/RenderPlan.h"

#include <cmath>
#include <vector>

namespace engine::livetest
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

class FixedBehaviour : public EngineBehaviour
{
public:
    explicit FixedBehaviour (juce::File recordings = {}) : folder (recordings) {}
    int getNumberOfCPUsToUseForAudio() override { return 1; }
    double getDefaultSampleRate() override { return rate; }
    int getDefaultBlockSize() override { return blockSize; }
    juce::File getDefaultFolderForAudioRecordings() override
    {
        return folder == juce::File() ? EngineBehaviour::getDefaultFolderForAudioRecordings() : folder;
    }
    juce::File folder;
};

/** Logs every MIDI event it receives with its edit sample. */
class MidiLogPlugin : public Plugin
{
public:
    static inline const char* xmlTypeName = "testMidiLog";
    explicit MidiLogPlugin (PluginCreationInfo i) : Plugin (i) {}
    juce::String getName() const override { return "MidiLog"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo& info) override { sampleRate = info.sampleRate; }
    void deinitialise() override {}
    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }
    void applyToBuffer (const PluginRenderContext& c) override
    {
        const auto blockStart = (juce::int64) std::llround (c.editTime.start * sampleRate);
        for (auto& e : c.bufferForMidiMessages)
            events.push_back ({ blockStart + e.sampleOffset, e.message });
    }

    struct Logged { juce::int64 sample; juce::MidiMessage message; };
    std::vector<Logged> events;
    double sampleRate = rate;

    std::vector<Logged> noteOns() const
    {
        std::vector<Logged> r;
        for (auto& e : events)
            if (e.message.isNoteOn())
                r.push_back (e);
        return r;
    }
    std::vector<Logged> noteOffs() const
    {
        std::vector<Logged> r;
        for (auto& e : events)
            if (e.message.isNoteOff())
                r.push_back (e);
        return r;
    }
};

/** An engine with the test behaviour and the MIDI log plugin registered. */
struct LiveFixture
{
    explicit LiveFixture (juce::File recordings = {})
        : engine ("live-test", std::make_unique<FixedBehaviour> (recordings))
    {
        engine.getPluginManager().createBuiltInType<MidiLogPlugin>();
    }

    /** A new edit with n tracks, each with a MIDI log at the front. */
    std::unique_ptr<Edit> newEdit (int n, double bpm = 120.0)
    {
        auto e = std::make_unique<Edit> (engine);
        e->ensureNumberOfAudioTracks (n);
        e->tempoSequence.setBpm (0, bpm);
        for (auto* t : e->getTracks())
            t->getPluginList().insertPlugin (e->getPluginCache().createNewPlugin (MidiLogPlugin::xmlTypeName, {}), 0);
        return e;
    }

    static MidiLogPlugin& logOf (AudioTrack& t) { return *t.getPluginList().findFirstPluginOfType<MidiLogPlugin>(); }

    /** Renders on this thread as the device would: numSamples in blocks. */
    static void run (Edit& e, juce::int64 numSamples, int block = blockSize)
    {
        juce::AudioBuffer<float> out (2, block);
        while (numSamples > 0)
        {
            e.flushPlan();
            const int n = (int) juce::jmin ((juce::int64) block, numSamples);
            out.clear();
            e.getPlayback().process (out.getArrayOfWritePointers(), 2, n);
            numSamples -= n;
        }
    }

    /** Renders until the play position reaches `sample`. */
    static void runTo (Edit& e, juce::int64 sample, int block = blockSize)
    {
        const auto now = (juce::int64) std::llround (e.getTransport().getPosition() * rate);
        run (e, sample - now, block);
    }

    Engine engine;
};

} // namespace engine::livetest
