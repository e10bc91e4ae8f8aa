/*
 * Supplies plugins whose output follows from simple arithmetic, so rendered samples can be checked
 * against computed ones. Impulse and sine sources turn a block's MIDI into sound, the DC source
 * needs no notes, and the latency and filter effects rework what the destination buffer already
 * holds. Processing state is set up in initialise(), which has to run before applyToBuffer().
 * registerTestPlugins() declares the types to an engine, and make() creates one by its type name.
 */
#pragma once
// Simple plugins for the engine's tests and benchmarks.

#include "engine/processors/BuiltinPlugins.h"
#include "engine/model/Edit.h"
#include "engine/model/Engine.h"

#include <cmath>

namespace engine::testing
{
/** Writes the note-on velocity / 127 as a single-sample impulse on both
    channels at the exact sample of each note-on, and -0.25 at each note-off. */
class ImpulsePlugin : public Plugin
{
public:
    static inline const char* xmlTypeName = "testImpulse";
    explicit ImpulsePlugin (PluginCreationInfo i) : Plugin (i) {}
    juce::String getName() const override { return "Impulse"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override { noteOffs = 0; }
    void deinitialise() override {}
    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }
    // Event offsets are relative to the block, hence the added bufferStartSample. Impulses on one
    // sample sum: two note-ons at velocity 127 add 2.0.
    void applyToBuffer (const PluginRenderContext& c) override
    {
        for (auto& e : c.bufferForMidiMessages)
        {
            if (e.message.isNoteOn())
                for (int ch = 0; ch < 2; ++ch)
                    c.destBuffer->addSample (ch, c.bufferStartSample + e.sampleOffset, e.message.getFloatVelocity());
            else if (e.message.isNoteOff())
            {
                // JUCE also reports a note-on with velocity 0 as a note-off, so it counts here
                // too.
                ++noteOffs;
                for (int ch = 0; ch < 2; ++ch)
                    c.destBuffer->addSample (ch, c.bufferStartSample + e.sampleOffset, -0.25f);
            }
        }
    }
    int noteOffs = 0;
};

/** A polyphonic sine voice: amplitude velocity / 127 while the note is held. */
class SinePlugin : public Plugin
{
public:
    static inline const char* xmlTypeName = "testSine";
    explicit SinePlugin (PluginCreationInfo i) : Plugin (i) {}
    juce::String getName() const override { return "Sine"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo& info) override
    {
        sampleRate = info.sampleRate;
        // The listed flags and numActive are cleared together: a voice still flagged while the
        // active list is empty would not be added again and would stay silent.
        for (auto& v : voices) v = {};
        numActive = 0;
    }
    void deinitialise() override {}
    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }
    // Events are applied before rendering and their offsets are not used, so notes start and stop
    // at block boundaries. A note-on followed by its note-off in one block makes no sound.
    void applyToBuffer (const PluginRenderContext& c) override
    {
        for (auto& e : c.bufferForMidiMessages)
        {
            auto& m = e.message;
            if (m.isNoteOn())
            {
                auto& v = voices[(size_t) m.getNoteNumber()];
                // A note enters the active list at most once, even if struck again while it
                // sounds, which keeps numActive within the 128 entries.
                if (! v.listed)
                {
                    v.listed = true;
                    active[numActive++] = m.getNoteNumber();
                }
                v.amp = m.getFloatVelocity();
                // Phase step per sample in radians, with note 69 at 440 Hz: note 81 is twelve
                // semitones higher, so 880 Hz.
                const double w = juce::MathConstants<double>::twoPi * 440.0 * std::pow (2.0, (m.getNoteNumber() - 69) / 12.0) / sampleRate;
                v.cr = (float) std::cos (w); v.ci = (float) std::sin (w);
                // The output is the phasor's imaginary part, so a struck note starts from zero,
                // and striking it again restarts its phase.
                v.re = 1.0f; v.im = 0.0f;
            }
            else if (m.isNoteOff())
                voices[(size_t) m.getNoteNumber()].amp = 0.0f;
            else if (m.isAllNotesOff())
                for (auto& v : voices) v.amp = 0.0f;
        }
        auto* l = c.destBuffer->getWritePointer (0, c.bufferStartSample);
        auto* r = c.destBuffer->getWritePointer (1, c.bufferStartSample);
        int kept = 0;
        for (int k = 0; k < numActive; ++k)
        {
            auto& v = voices[(size_t) active[k]];
            if (v.amp == 0.0f)
            {
                v.listed = false;
                continue;
            }
            // Compacts the list in place; kept never passes k, so no unread entry is lost. With
            // 60, 64, 67 active and 64 released, 60 and 67 remain.
            active[kept++] = active[k];
            float re = v.re, im = v.im;
            for (int i = 0; i < c.bufferNumSamples; ++i)
            {
                const float s = v.amp * im;
                l[i] += s;
                r[i] += s;
                // One complex multiplication turns the phasor by w, saving a sin() per sample. The
                // next line still needs the old re.
                const float nre = re * v.cr - im * v.ci;
                im = re * v.ci + im * v.cr;
                re = nre;
            }
            const float mag = 1.0f / std::sqrt (re * re + im * im);   // keep the phasor on the unit circle
            v.re = re * mag;
            v.im = im * mag;
        }
        numActive = kept;
    }

private:
    struct Voice { float amp = 0.0f, re = 1, im = 0, cr = 1, ci = 0; bool listed = false; };
    std::array<Voice, 128> voices {};
    std::array<int, 128> active {};
    int numActive = 0;
    double sampleRate = 44100.0;
};

/** Delays its input by `latency` samples and reports that latency. */
class LatencyPlugin : public Plugin
{
public:
    static inline const char* xmlTypeName = "testLatency";
    explicit LatencyPlugin (PluginCreationInfo i) : Plugin (i) {}
    juce::String getName() const override { return "Latency"; }
    juce::String getPluginType() override { return xmlTypeName; }
    int getLatencySamples() override { return latency; }
    void initialise (const PluginInitialisationInfo&) override
    {
        // Holds interleaved stereo frames: a latency of 3 takes 6 floats. The size is fixed here,
        // so latency has to be set before initialise().
        line.assign ((size_t) juce::jmax (1, latency) * 2, 0.0f);
        pos = 0;
    }
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext& c) override
    {
        if (latency <= 0) return;
        for (int i = 0; i < c.bufferNumSamples; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                auto* d = c.destBuffer->getWritePointer (ch, c.bufferStartSample + i);
                auto& cell = line[(size_t) (pos * 2 + ch)];
                // Puts out the sample stored latency frames ago and stores the new one in its
                // place. With latency 3, frames 0 to 2 are silent and frame 3 carries input frame
                // 0.
                std::swap (*d, cell);
            }
            pos = (pos + 1) % latency;
        }
    }
    int latency = 0;

private:
    std::vector<float> line;
    int pos = 0;
};

/** A one-zero low-pass y = (1 - c) x[n] + c x[n-1] with a "cutoff" parameter
    c (0..1) and a "gain" parameter: a cheap effect with state and parameters. */
class FilterPlugin : public Plugin
{
public:
    static inline const char* xmlTypeName = "testFilter";
    explicit FilterPlugin (PluginCreationInfo i) : Plugin (i)
    {
        coeff = addParam ("cutoff", "Cutoff", { 0.0f, 1.0f }, 0.5f);
        gain = addParam ("gain", "Gain", { 0.0f, 2.0f }, 1.0f);
    }
    juce::String getName() const override { return "Filter"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override { z[0] = z[1] = 0.0f; }
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext& c) override
    {
        // Both parameters are read once per block. At the defaults a and b are 0.5, so an input of
        // 1, 0 becomes 0.5, 0.5.
        const float k = coeff->getCurrentValue(), g = gain->getCurrentValue();
        const float a = (1.0f - k) * g, b = k * g;
        const int n = c.bufferNumSamples;
        if (n <= 0)
            return;
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* d = c.destBuffer->getWritePointer (ch, c.bufferStartSample);
            // Saved before the loop overwrites it: the next block needs the unfiltered sample as
            // its x[n-1].
            const float last = d[n - 1];
            // Runs backwards because it works in place: d[i - 1] must still be input when d[i] is
            // computed.
            for (int i = n - 1; i > 0; --i)
                d[i] = a * d[i] + b * d[i - 1];
            d[0] = a * d[0] + b * z[ch];
            z[ch] = last;
        }
    }
    AutomatableParameter* coeff;
    AutomatableParameter* gain;

private:
    float z[2] {};
};

/** Writes a constant DC level (its "level" parameter) on both channels: for gain tests. */
class DcPlugin : public Plugin
{
public:
    static inline const char* xmlTypeName = "testDc";
    explicit DcPlugin (PluginCreationInfo i) : Plugin (i) { level = addParam ("level", "Level", { 0.0f, 1.0f }, 1.0f); }
    juce::String getName() const override { return "DC"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    bool isSynth() override { return true; }
    // The level is added to what the buffer holds: 0.25 becomes 1.25 at the default level.
    void applyToBuffer (const PluginRenderContext& c) override
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::add (c.destBuffer->getWritePointer (ch, c.bufferStartSample),
                                              level->getCurrentValue(), c.bufferNumSamples);
    }
    AutomatableParameter* level;
};

inline void registerTestPlugins (Engine& e)
{
    auto& pm = e.getPluginManager();
    pm.createBuiltInType<ImpulsePlugin>();
    pm.createBuiltInType<SinePlugin>();
    pm.createBuiltInType<LatencyPlugin>();
    pm.createBuiltInType<FilterPlugin>();
    pm.createBuiltInType<DcPlugin>();
}

// Returns null if no plugin was created or it is not a T. The local p keeps the plugin alive until
// the returned pointer has taken its own reference. The plugin is not placed on a track; that is
// left to the caller.
template <typename T>
juce::ReferenceCountedObjectPtr<T> make (Edit& edit)
{
    auto p = edit.getPluginCache().createNewPlugin (T::xmlTypeName);
    return juce::ReferenceCountedObjectPtr<T> (dynamic_cast<T*> (p.get()));
}

} // namespace engine::testing
