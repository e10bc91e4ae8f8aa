#pragma once
// Offline rendering of an edit to a buffer or a WAV file, as fast as the CPU
// allows. Renders are bit-identical run to run and for any worker count.

#include "engine/model/Edit.h"

#include <functional>

namespace engine
{
struct RenderOptions
{
    TimeRange range { 0.0, 0.0 };   // edit time to render
    double sampleRate = 44100.0;
    int blockSize = 512;
    int bitDepth = 24;               // 16, 24 or 32 (float)
    /** Broadcast-WAV "bext" origination date/time: VESKDAW_RENDER_EPOCH (whole
        seconds since 1970) when set and not empty, else now. */
    juce::String description = "VESK DAW render";
    juce::String originator = "VESK DAW";
};

/** The number of samples a render of the options' range makes (64-bit: a
    long song at a high rate passes 2^31 samples). */
juce::int64 renderLengthInSamples (const RenderOptions&) noexcept;

/** Receives the rendered output block by block, in order: two channels of
    `numSamples` samples that start `position` samples into the range.
    Returns false to stop the render. */
using RenderSink = std::function<bool (const float* const* channels, int numSamples, juce::int64 position)>;

/** Renders the range block by block into `sink`, as renderToBuffer does (the
    same clean start, latency compensation and restored state), holding no
    more than a few spans of blocks (about 16,384 samples): memory stays flat in
    the range's length. Returns
    false when there is nothing to render or the sink stopped the render. */
bool renderBlocks (Edit&, const RenderOptions&, const RenderSink& sink);

/** Renders into a 2-channel buffer sized to the range (false when the range
    is empty or longer than a buffer holds, 2^31 - 1 samples). Stops the edit's live
    playback for the duration; plugins are re-initialised before the render so
    it starts from a clean state, and re-initialised again afterwards.
    Latency compensation: the output is aligned with the timeline. */
bool renderToBuffer (Edit&, const RenderOptions&, juce::AudioBuffer<float>& out);

/** Renders to a WAV file with bext metadata, streamed block by block.
    Returns false on failure (and fills `error` when given). */
bool renderToFile (Edit&, const juce::File&, const RenderOptions&, juce::String* error = nullptr);

/** The origination time used in the bext chunk (milliseconds since 1970). */
juce::int64 renderEpochMillis();

/** The metadata pairs written into the WAV file. */
juce::StringPairArray makeBextMetadata (const RenderOptions&, juce::int64 epochMillis);

} // namespace engine
