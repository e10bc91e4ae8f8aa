#include "Renderer.h"
#include "engine/model/Engine.h"
#include "RenderPlan.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <ctime>
#include <limits>

namespace engine
{
juce::int64 renderEpochMillis()
{
    if (auto* v = std::getenv ("VESKDAW_RENDER_EPOCH"))
        if (*v != 0)
            return juce::String (v).trim().getLargeIntValue() * 1000;
    return juce::Time::currentTimeMillis();
}

juce::StringPairArray makeBextMetadata (const RenderOptions& o, juce::int64 epochMillis)
{
    // dates in UTC so the file does not depend on the machine's time zone
    const std::time_t secs = (std::time_t) (epochMillis / 1000);
    std::tm tm {};
    gmtime_r (&secs, &tm);
    char date[16], time[16];
    std::snprintf (date, sizeof (date), "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    std::snprintf (time, sizeof (time), "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);

    juce::StringPairArray m;
    m.set (juce::WavAudioFormat::bwavDescription, o.description);
    m.set (juce::WavAudioFormat::bwavOriginator, o.originator);
    m.set (juce::WavAudioFormat::bwavOriginatorRef, "");
    m.set (juce::WavAudioFormat::bwavOriginationDate, date);
    m.set (juce::WavAudioFormat::bwavOriginationTime, time);
    m.set (juce::WavAudioFormat::bwavTimeReference,
           juce::String ((juce::int64) std::llround (o.range.start * o.sampleRate)));
    m.set (juce::WavAudioFormat::bwavCodingHistory, "");
    return m;
}

juce::int64 renderLengthInSamples (const RenderOptions& o) noexcept
{
    const double samples = o.range.getLength() * o.sampleRate;
    if (! std::isfinite (samples) || samples <= 0.0)
        return 0;
    if (samples >= 9.0e18)
        return std::numeric_limits<juce::int64>::max();
    return (juce::int64) std::llround (samples);
}

bool renderBlocks (Edit& edit, const RenderOptions& o, const RenderSink& sink)
{
    const auto length = renderLengthInSamples (o);
    if (length <= 0 || o.sampleRate <= 0.0 || sink == nullptr)
        return false;

    auto& pb = edit.getPlayback();
    const bool wasAttached = pb.isAttached();
    const bool wasPlaying = pb.playing.load();
    const double oldPosition = pb.positionSeconds.load();
    pb.detachFromDevice();
    pb.playing.store (false);

    // a clean start: every plugin re-prepared at the render format
    const double oldRate = pb.getSampleRate();
    const int oldBlock = pb.getMaxBlock();
    const int block = juce::jmax (16, o.blockSize);
    pb.rendering.store (true);
    if (oldRate == o.sampleRate && oldBlock == block)
        pb.resetAllPlugins();
    else
        pb.setRenderFormat (o.sampleRate, block);

    const int latency = pb.getCurrentPlanForMessageThread() != nullptr
                            ? pb.getCurrentPlanForMessageThread()->totalLatency : 0;

    edit.getTransport().setPosition (o.range.start);
    pb.playing.store (true);

    // playback gets many spans of blocks at a time (on several workers each
    // track renders a whole span in one job item, while the return tracks
    // and the master finish the spans before it: the fewer calls, the less
    // of that pipeline is filled and drained); the sink still gets them one
    // by one. Calls grow while they are quick and shrink when slow, so the
    // sink (progress, a stop) still hears from the render a few times a second.
    const int spanBlocks = EditPlayback::offlineSpanBlocks (block);
    constexpr int mostSpans = EditPlayback::offlineCallSpans, fewestSpans = mostSpans / 4;
    constexpr double quickCall = 0.1, slowCall = 0.4;   // seconds
    int callSpans = fewestSpans;
    juce::AudioBuffer<float> temp (2, block * spanBlocks * mostSpans);
    juce::int64 produced = -latency;   // the first `latency` samples are the plugins' delay
    bool stopped = false;
    while (produced < length && ! stopped)
    {
        const auto blocksLeft = (length - produced + block - 1) / block;
        const int blocks = (int) juce::jmin ((juce::int64) (callSpans * spanBlocks), blocksLeft);
        temp.clear();
        const auto started = juce::Time::getMillisecondCounterHiRes();
        pb.process (temp.getArrayOfWritePointers(), 2, block * blocks);
        const auto took = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        if (took < quickCall)
            callSpans = juce::jmin (mostSpans, callSpans * 2);
        else if (took > slowCall)
            callSpans = juce::jmax (fewestSpans, callSpans / 2);
        for (int j = 0; j < blocks && ! stopped; ++j)
        {
            const int srcStart = (int) juce::jmax ((juce::int64) 0, -produced);
            const juce::int64 dstStart = produced + srcStart;
            const int count = (int) juce::jmin ((juce::int64) (block - srcStart), length - dstStart);
            if (count > 0)
            {
                const float* channels[2] = { temp.getReadPointer (0, j * block + srcStart),
                                             temp.getReadPointer (1, j * block + srcStart) };
                stopped = ! sink (channels, count, dstStart);
            }
            produced += block;
        }
    }

    pb.playing.store (false);
    pb.rendering.store (false);
    if (pb.isDirty())
        pb.flushSoon();   // edits made while it rendered
    // leave the plugins clean for live playback again (at once when it was
    // attached, else when playback attaches next)
    if (oldRate != o.sampleRate || oldBlock != block)
        pb.setRenderFormat (oldRate, oldBlock);
    else if (wasAttached)
        pb.resetAllPlugins();
    else
        pb.resetBeforeNextAttach();
    edit.getTransport().setPosition (oldPosition);
    if (wasAttached)
        pb.attachToDevice();
    pb.playing.store (wasPlaying);
    edit.wakeDevice();
    return ! stopped;
}

bool renderToBuffer (Edit& edit, const RenderOptions& o, juce::AudioBuffer<float>& out)
{
    const auto length = renderLengthInSamples (o);
    if (length <= 0 || length > std::numeric_limits<int>::max())
        return false;
    out.setSize (2, (int) length);
    out.clear();
    return renderBlocks (edit, o, [&out] (const float* const* channels, int n, juce::int64 position)
    {
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, (int) position, channels[ch], n);
        return true;
    });
}

bool renderToFile (Edit& edit, const juce::File& file, const RenderOptions& o, juce::String* error)
{
    auto fail = [error] (const juce::String& e) { if (error != nullptr) *error = e; return false; };

    if (renderLengthInSamples (o) <= 0)
        return fail ("nothing to render");

    file.getParentDirectory().createDirectory();
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return fail ("cannot write " + file.getFullPathName());

    juce::WavAudioFormat wav;
    const int bits = o.bitDepth == 16 || o.bitDepth == 32 ? o.bitDepth : 24;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), o.sampleRate, 2, bits, makeBextMetadata (o, renderEpochMillis()), 0));
    if (writer == nullptr)
        return fail ("cannot create a WAV writer");
    stream.release();   // the writer owns it now
    const bool written = renderBlocks (edit, o, [&writer] (const float* const* channels, int n, juce::int64)
    {
        return writer->writeFromFloatArrays (channels, 2, n);
    });
    writer.reset();
    if (! written)
        return fail ("write failed");
    return true;
}

} // namespace engine
