/*
 * Mixes the track to mono, runs it through a loaded model between two gains and writes the result
 * to both channels. The core's function table is picked when the plugin is built and kept for its
 * lifetime. initialise loads the model, resets it and sizes the mono buffer, all of which
 * applyToBuffer relies on. The mute flags carry the stored "off" gains to the render call, because
 * the parameters cannot express them.
 */
#include "NamCapturePlugin.h"
#include <song/RunSettings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace veskdaw
{
namespace
{
const NamCore ownCore {};
std::atomic<const NamCore*> currentCore { &ownCore };

// Converts decibels to a linear factor: 20 dB gives 10, 0 dB gives 1, and -100 dB or less gives
// exactly 0.
float gainOf (float db) { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }
} // namespace

// Only the pointer is kept, so the table must outlive the plugins that take it.
void NamPlugin::setCore (const NamCore* c) { currentCore = c != nullptr ? c : &ownCore; }

// The deleter gets the same table as the plugin, so a handle is freed by the core that loaded it
// even if setCore is called later.
NamPlugin::NamPlugin (engine::PluginCreationInfo info)
    : Plugin (info), core (currentCore.load()), model (nullptr, FreeNam { core })
{
    auto* um = getUndoManager();
    file.referTo (state, "file", um, juce::String());
    inputDb.referTo (state, "input_db", um, 0.0f);
    outputDb.referTo (state, "output_db", um, 0.0f);
    inputParam = addParam ("input_db", "input_db", { -24.0f, 24.0f }, 0.0f);
    outputParam = addParam ("output_db", "output_db", { -24.0f, 24.0f }, 0.0f);
    inputParam->setParameter (inputDb.get(), juce::dontSendNotification);
    outputParam->setParameter (outputDb.get(), juce::dontSendNotification);
}

NamPlugin::~NamPlugin() = default;

void NamPlugin::setParams (const std::map<juce::String, float>& params)
{
    auto apply = [&] (const char* name, juce::CachedValue<float>& cached, engine::AutomatableParameter* p) {
        if (auto it = params.find (name); it != params.end())
        {
            // An unchanged value is not written again, but a value equal to the default is still
            // stored when the state lacks it.
            if (cached.get() != it->second || ! state.hasProperty (name))
                cached = it->second;
            p->setParameter (it->second, juce::dontSendNotification);
        }
    };
    apply ("input_db", inputDb, inputParam);
    apply ("output_db", outputDb, outputParam);
    updateMutes();
}

void NamPlugin::updateMutes()
{
    // The parameters stop at -24 dB; a stored gain at or below -100 dB (the
    // state's own value) silences the path completely.
    muteIn = inputDb.get() <= -100.0f;
    muteOut = outputDb.get() <= -100.0f;
}

void NamPlugin::initialise (const engine::PluginInitialisationInfo& info)
{
    const auto wanted = file.get();
    // The same file is not loaded twice, while a load that failed is tried again at the next
    // initialise.
    if (wanted.isNotEmpty() && (model == nullptr || wanted != loadedFile))
    {
        char err[256] = {};
        // The new model is loaded before reset frees the old one, so both exist for a moment.
        model.reset (core->load (wanted.toRawUTF8(), err, sizeof (err)));
        loadedFile = wanted;
        loadError = model == nullptr ? juce::String::fromUTF8 (err) : juce::String();
        if (model == nullptr)
            std::fprintf (stderr, "[nam] LOAD FAILED %s: %s\n", wanted.toRawUTF8(), err);
    }

    if (model != nullptr)
    {
        core->reset (model.get(), info.sampleRate, info.blockSizeSamples);
        if (veskdaw::runSettings().fxDebug())
        {
            const double modelRate = core->expectedRate (model.get());
            const bool mismatch = modelRate > 0.0 && std::abs (modelRate - info.sampleRate) > 1.0;
            std::fprintf (stderr, "[nam] %s up (capture rate %.0f, engine %.0f%s)\n",
                          juce::File (loadedFile).getFileName().toRawUTF8(), modelRate, info.sampleRate,
                          mismatch ? " \xe2\x80\x94 RATE MISMATCH, tone shifts; resampler wrap = follow-up" : "");
        }
    }
    // The floor of 64 keeps the buffer from being empty; with a size of 0 the loop in
    // applyToBuffer would never advance.
    mono.assign ((size_t) std::max (info.blockSizeSamples, 64), 0.0f);
    updateMutes();
}

void NamPlugin::applyToBuffer (const engine::PluginRenderContext& c)
{
    auto* buf = c.destBuffer;
    const int n = c.bufferNumSamples;
    if (buf == nullptr || n <= 0 || model == nullptr || buf->getNumChannels() <= 0)
        return;

    // Both gains are read once per call and hold for the whole block.
    const float gIn = muteIn.load (std::memory_order_relaxed) ? 0.0f : gainOf (inputParam->getCurrentValue());
    const float gOut = muteOut.load (std::memory_order_relaxed) ? 0.0f : gainOf (outputParam->getCurrentValue());
    const int channels = buf->getNumChannels();
    float* ch0 = buf->getWritePointer (0, c.bufferStartSample);
    float* ch1 = channels > 1 ? buf->getWritePointer (1, c.bufferStartSample) : nullptr;

    // The mono buffer is sized for the largest block at initialise; a longer
    // call is worked through in pieces of that size.
    const int cap = (int) mono.size();
    for (int done = 0; done < n;)
    {
        const int k = std::min (cap, n - done);
        // Stereo is averaged, so two equal channels keep their level: 0.4 and 0.4 give 0.4 at
        // unity gain.
        for (int i = 0; i < k; ++i)
            mono[(size_t) i] = ch1 != nullptr ? (ch0[done + i] + ch1[done + i]) * gIn * 0.5f : ch0[done + i] * gIn;
        core->process (model.get(), mono.data(), mono.data(), k);
        for (int i = 0; i < k; ++i)
        {
            const float v = mono[(size_t) i] * gOut;
            ch0[done + i] = v;
            if (ch1 != nullptr)
                ch1[done + i] = v;
        }
        done += k;
    }
}

} // namespace veskdaw
