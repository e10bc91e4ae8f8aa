#pragma once
// The amp-model effect ("namCapture", the effect id "nam:" + model file): runs
// a neural amp model over the track in mono between an input and an output
// gain. Without a model (no file, a failed load, or this build's placeholder
// core) the audio passes unchanged.
//
// Threads. The model is loaded and reset in initialise (message thread, the
// plugin not rendering); applyToBuffer touches only the model, the mono
// buffer and the gain parameters, without locks or allocation.

#include "NamCaptureCore.h"

#include <engine/model/Plugin.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace veskdaw
{

class NamPlugin : public engine::Plugin
{
public:
    static inline const char* xmlTypeName = "namCapture";
    static engine::Plugin::Ptr create (engine::PluginCreationInfo info) { return new NamPlugin (info); }

    explicit NamPlugin (engine::PluginCreationInfo);
    ~NamPlugin() override;

    juce::String getSelectableDescription() override { return "NamCapture"; }
    juce::String getName() const override { return "NamCapture"; }
    juce::String getPluginType() override { return xmlTypeName; }

    void initialise (const engine::PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) override;

    /** "input_db" and "output_db" (-24..24 dB); other names are ignored. */
    void setParams (const std::map<juce::String, float>& params);

    bool hasModel() const noexcept { return model != nullptr; }
    /** The core's message from the last failed load ("" after a good one). */
    juce::String getLoadError() const { return loadError; }

    /** Replaces the core for every plugin made afterwards (null: the build's own). */
    static void setCore (const NamCore* core);

    juce::CachedValue<juce::String> file;
    juce::CachedValue<float> inputDb, outputDb;
    engine::AutomatableParameter* inputParam = nullptr;
    engine::AutomatableParameter* outputParam = nullptr;

private:
    const NamCore* core;
    struct FreeNam
    {
        const NamCore* core = nullptr;
        void operator() (NamHandle* h) const { if (h != nullptr && core != nullptr) core->free (h); }
    };
    std::unique_ptr<NamHandle, FreeNam> model;
    juce::String loadedFile, loadError;
    std::vector<float> mono;
    std::atomic<bool> muteIn { false }, muteOut { false };
    void updateMutes();
};

} // namespace veskdaw
