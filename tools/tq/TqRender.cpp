#include "TqRender.h"

#include <engine/EditBuilder.h>
#include <engine/EngineSetup.h>

#include <engine/RenderPlan.h>
#include <engine/Renderer.h>
#include <song/SongFile.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace tq
{
namespace
{
RenderResult fail (int code, const juce::String& message)
{
    RenderResult r;
    r.exitCode = code;
    r.message = message;
    return r;
}

// Draws "[#####.....]  42%" on standard error until told to stop.
class ProgressBar
{
public:
    ProgressBar (std::atomic<double>& position, double total) : pos (position), length (total)
    {
        worker = std::thread ([this] { run(); });
    }
    ~ProgressBar()
    {
        done.store (true);
        worker.join();
        draw (1.0);
        std::fprintf (stderr, "\n");
    }

private:
    std::atomic<double>& pos;
    double length;
    std::atomic<bool> done { false };
    std::thread worker;

    void run()
    {
        while (! done.load())
        {
            draw (length > 0.0 ? juce::jlimit (0.0, 1.0, pos.load() / length) : 0.0);
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    }

    static void draw (double f)
    {
        constexpr int width = 40;
        const int full = (int) std::lround (f * width);
        char bar[width + 1];
        for (int i = 0; i < width; ++i)
            bar[i] = i < full ? '#' : '.';
        bar[width] = 0;
        std::fprintf (stderr, "\rrendering [%s] %3d%%", bar, (int) std::lround (f * 100.0));
        std::fflush (stderr);
    }
};

// The last sample index after `from` whose level is above `threshold`, or -1.
juce::int64 lastAudibleSample (const juce::AudioBuffer<float>& b, int from, float threshold)
{
    for (int i = b.getNumSamples() - 1; i >= from; --i)
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            if (std::abs (b.getSample (ch, i)) > threshold)
                return i;
    return -1;
}
} // namespace

juce::String summaryLine (const RenderResult& r)
{
    return "done: " + juce::String (r.seconds, 2) + " s, peak " + juce::String (r.peakDb, 1) + " dBFS, took "
           + juce::String (r.wallSeconds, 2) + " s, " + juce::String (r.realtimeFactor, 1) + "x real time";
}

RenderResult renderSong (const juce::File& songFile, const juce::File& outFile, const RenderSettings& settings,
                         const std::function<void (const juce::String&)>& warn)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();

    if (! songFile.existsAsFile())
        return fail (2, "song file not found: " + songFile.getFullPathName());
    veskdaw::Song song;
    if (! veskdaw::parseSong (songFile, song))
        return fail (2, "not a song file (no JSON object with tracks): " + songFile.getFullPathName());

    if (settings.sampleRate < 8000.0 || settings.sampleRate > 384000.0)
        return fail (1, "sample rate out of range: " + juce::String (settings.sampleRate));
    if (settings.bitDepth != 16 && settings.bitDepth != 24 && settings.bitDepth != 32)
        return fail (1, "bit depth must be 16, 24 or 32");

    const auto folder = outFile.getParentDirectory();
    if (! folder.isDirectory())
        return fail (3, "output folder does not exist: " + folder.getFullPathName());
    if (outFile.isDirectory())
        return fail (3, "output is a folder: " + outFile.getFullPathName());
    auto temp = folder.getNonexistentChildFile ("." + outFile.getFileNameWithoutExtension() + ".tq-part", ".wav", false);
    std::unique_ptr<juce::FileOutputStream> stream (temp.createOutputStream());
    if (stream == nullptr || stream->failedToOpen())
    {
        stream.reset();
        temp.deleteFile();
        return fail (3, "cannot write into " + folder.getFullPathName());
    }

    auto engine = veskdaw::createVeskdawEngine();
    veskdaw::EditBuildReport report;
    auto edit = veskdaw::buildEdit (*engine, song, engine::Edit::forRendering, nullptr, &report);
    for (auto& line : juce::StringArray::fromLines (report.errors))
        if (line.isNotEmpty())
            warn (line);
    for (auto& line : report.missingPlugins)
        warn ("no plugin for " + line + " - rendering without it");
    // An offline render feeds no analysis frames into the exchange folder that a
    // running program may be watching: the analysis tap leaves the master chain.
    for (int i = edit->getMasterPluginList().size(); --i >= 0;)
        if (auto* p = edit->getMasterPluginList()[i]; p->getPluginType() == veskdaw::plugintypes::earsTap)
            edit->getMasterPluginList().removePlugin (*p);

    const double songEnd = veskdaw::songEndSeconds (song, edit->getTempoSequence());
    engine::RenderOptions options;
    options.range = { 0.0, songEnd + settings.maxTailSeconds };
    options.sampleRate = settings.sampleRate;
    options.blockSize = settings.blockSize;
    options.bitDepth = settings.bitDepth;

    juce::AudioBuffer<float> buffer;
    bool ok = false;
    {
        std::unique_ptr<ProgressBar> bar;
        if (settings.progress)
            bar = std::make_unique<ProgressBar> (edit->getPlayback().positionSeconds, options.range.end);
        ok = engine::renderToBuffer (*edit, options, buffer);
    }
    if (! ok)
    {
        stream.reset();
        temp.deleteFile();
        return fail (4, "the engine rendered nothing (song length " + juce::String (songEnd, 3) + " s)");
    }

    // keep the song, then the tail until it falls silent (about -100 dBFS)
    const int endSample = juce::jmin (buffer.getNumSamples(), (int) std::llround (songEnd * settings.sampleRate));
    const auto last = lastAudibleSample (buffer, endSample, 1.0e-5f);
    const int length = juce::jmax (endSample, (int) (last + 1));

    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, length));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), settings.sampleRate, 2, settings.bitDepth,
        engine::makeBextMetadata (options, engine::renderEpochMillis()), 0));
    if (writer == nullptr)
    {
        stream.reset();
        temp.deleteFile();
        return fail (4, "cannot create a WAV writer");
    }
    stream.release(); // the writer owns it
    const bool written = writer->writeFromAudioSampleBuffer (buffer, 0, length);
    writer.reset(); // closes the file
    if (! written || ! temp.moveFileTo (outFile))
    {
        temp.deleteFile();
        return fail (3, "cannot write " + outFile.getFullPathName());
    }

    RenderResult r;
    r.seconds = length / settings.sampleRate;
    r.peakDb = peak > 0.0f ? 20.0 * std::log10 ((double) peak) : -100.0;
    r.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    r.realtimeFactor = r.wallSeconds > 0.0 ? r.seconds / r.wallSeconds : 0.0;
    r.message = summaryLine (r);
    return r;
}

} // namespace tq
