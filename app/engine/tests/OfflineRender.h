#pragma once
// Offline render of an Edit into a buffer at the bridge tests' common rate.

#include <engine/playback/Renderer.h>

#include <gtest/gtest.h>

namespace offlinetest
{
constexpr double kRate = 44100.0;

inline juce::AudioBuffer<float> render (engine::Edit& edit, double seconds)
{
    engine::RenderOptions o;
    o.range = { 0.0, seconds };
    o.sampleRate = kRate;
    o.blockSize = 256;
    juce::AudioBuffer<float> out;
    EXPECT_TRUE (engine::renderToBuffer (edit, o, out));
    return out;
}
} // namespace offlinetest
