#pragma once
// Offline rendering of an edit to a buffer or a WAV file, as fast as the CPU
// allows. Renders are bit-identical run to run and for any worker count.

#include "Edit.h"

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

/** Renders into a 2-channel buffer sized to the range. Stops the edit's live
    playback for the duration; plugins are re-initialised before the render so
    it starts from a clean state, and re-initialised again afterwards.
    Latency compensation: the output is aligned with the timeline. */
bool renderToBuffer (Edit&, const RenderOptions&, juce::AudioBuffer<float>& out);

/** Renders to a WAV file with bext metadata. Returns false on failure (and
    fills `error` when given). */
bool renderToFile (Edit&, const juce::File&, const RenderOptions&, juce::String* error = nullptr);

/** The origination time used in the bext chunk (milliseconds since 1970). */
juce::int64 renderEpochMillis();

/** The metadata pairs written into the WAV file. */
juce::StringPairArray makeBextMetadata (const RenderOptions&, juce::int64 epochMillis);

} // namespace engine
