#pragma once
// The engine every engine benchmark renders on: one audio worker, 44.1 kHz,
// 512-sample blocks, with the test instruments and effects registered.

#include "engine/model/Engine.h"
#include "engine/tests/TestPlugins.h"

namespace benchengine
{
constexpr double rate = 44100.0;
constexpr int block = 512;
constexpr double seconds = 10.0;

class BenchBehaviour : public engine::EngineBehaviour
{
public:
    explicit BenchBehaviour (int numWorkers = 1) : workers (numWorkers) {}
    int getNumberOfCPUsToUseForAudio() override { return workers; }
    int workers;
    double getDefaultSampleRate() override { return rate; }
    int getDefaultBlockSize() override { return block; }
    /** Stretch renders are cached in a temporary folder of the run's own. */
    juce::File getStretchCacheFolder (const juce::String&) override { return cacheFolder; }
    juce::File cacheFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("veskdaw-bench-stretch-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    ~BenchBehaviour() override { cacheFolder.deleteRecursively(); }
};

inline engine::Engine& sharedEngine()
{
    static engine::Engine e ("bench", std::make_unique<BenchBehaviour>());
    static bool registered = [] { engine::testing::registerTestPlugins (e); return true; }();
    juce::ignoreUnused (registered);
    return e;
}
} // namespace benchengine
