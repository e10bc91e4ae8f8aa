/*
 * Turns a song file into a stereo WAV file. renderSong() first checks the song, the settings and
 * the output path, then builds an edit and renders it block by block. Samples up to the song's end
 * go straight to the writer, while the tail waits in memory until its silent end can be cut off.
 * The writer must be destroyed before the output is committed, because that completes the header
 * and flushes the stream. The number of samples written then serves to work out the expected file
 * size and to check the file by reading it back.
 */
#include "TqRender.h"
#include "TqOutput.h"

#include <engine/bridge/EditBuilder.h>
#include <engine/plugins/EngineSetup.h>
#include <engine/hosting/PayloadPaths.h>

#include <engine/playback/RenderPlan.h>
#include <engine/playback/Renderer.h>
#include <song/RunSettings.h>
#include <song/SongFile.h>
#include <song/SongJson.h>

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
    // The thread starts in the body, after every member it reads has been set up. The position is
    // held by reference and must outlive the bar.
    ProgressBar (std::atomic<double>& position, double total) : pos (position), length (total)
    {
        worker = std::thread ([this] { run(); });
    }
    ~ProgressBar()
    {
        // Joining first leaves a single thread drawing the last line. The wait can last as long as
        // the worker's sleep, about 100 ms.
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
        // For f = 0.42 this is lround (16.8) = 17 marks, printed beside 42%.
        const int full = (int) std::lround (f * width);
        char bar[width + 1];
        for (int i = 0; i < width; ++i)
            bar[i] = i < full ? '#' : '.';
        bar[width] = 0;
        std::fprintf (stderr, "\rrendering [%s] %3d%%", bar, (int) std::lround (f * 100.0));
        std::fflush (stderr);
    }
};

// The index after the last sample of `b` above `threshold` (0 when none).
int audibleLength (const juce::AudioBuffer<float>& b, int length, float threshold)
{
    // Walks back from the end and stops at the first loud sample it meets: with length 1000 and
    // the last loud sample at index 699 the result is 700.
    for (int i = length - 1; i >= 0; --i)
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            if (std::abs (b.getSample (ch, i)) > threshold)
                return i + 1;
    return 0;
}

// The song's audio files (clips and launcher slots), for the output check.
juce::Array<juce::File> songMediaFiles (const veskdaw::Song& song)
{
    juce::Array<juce::File> files;
    for (auto& t : song.tracks)
    {
        for (auto& c : t.audioClips)
            if (c.file.isNotEmpty())
                files.add (veskdaw::songPathToFile (c.file));
        for (auto& slot : t.slots)
            if (slot.audioFile.isNotEmpty())
                files.add (veskdaw::songPathToFile (slot.audioFile));
    }
    return files;
}
} // namespace

juce::String summaryLine (const RenderResult& r)
{
    return "done: " + juce::String (r.seconds, 2) + " s, peak " + juce::String (r.peakDb, 1) + " dBFS, took "
           + juce::String (r.wallSeconds, 2) + " s, " + juce::String (r.realtimeFactor, 1) + "x real time";
}

// Each refusal returns through fail() with its exit code. Once the output exists, returning
// without a commit lets its destructor remove the temporary, so the later early returns need no
// cleanup of their own.
RenderResult renderSong (const juce::File& songFile, const juce::File& outFile, const RenderSettings& settings,
                         const std::function<void (const juce::String&)>& warn)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();

    if (! songFile.exists())
        return fail (2, "song file not found: " + songFile.getFullPathName());
    if (! veskdaw::isRegularFile (songFile))
        return fail (2, "song is not a regular file: " + songFile.getFullPathName());
    // Also catches the song reached through a link under another name.
    if (sameFile (songFile, outFile))
        return fail (3, "the output is the song file itself: " + outFile.getFullPathName());
    veskdaw::Song song;
    if (! veskdaw::parseSong (songFile, song))
        return fail (2, "not a song file (no JSON object with tracks): " + songFile.getFullPathName());
    // The isfinite() test is needed for NaN, which compares false with everything and would pass
    // the second test.
    if (! std::isfinite (song.bpm) || song.bpm <= 0.0)
        return fail (2, "not a playable song: bpm " + juce::String (song.bpm) + " is not above 0: "
                            + songFile.getFullPathName());

    if (settings.sampleRate < 8000.0 || settings.sampleRate > 384000.0)
        return fail (1, "sample rate out of range: " + juce::String (settings.sampleRate));
    if (settings.bitDepth != 16 && settings.bitDepth != 24 && settings.bitDepth != 32)
        return fail (1, "bit depth must be 16, 24 or 32");

    // the media folders: the preference's and those given
    auto folders = veskdaw::mediaFoldersFromPreferences();
    for (auto& f : settings.mediaFolders)
    {
        if (! f.isDirectory())
            return fail (1, "media folder not found: " + f.getFullPathName());
        folders.addIfNotAlreadyThere (f);
    }
    veskdaw::setUserMediaFolders (folders);

    const auto folder = outFile.getParentDirectory();
    if (! folder.isDirectory())
        return fail (3, "output folder does not exist: " + folder.getFullPathName());
    if (outFile.isDirectory())
        return fail (3, "output is a folder: " + outFile.getFullPathName());
    for (auto& media : songMediaFiles (song))
        if (sameFile (media, outFile))
            return fail (3, "the output is one of the song's audio files: " + outFile.getFullPathName());

    auto engine = veskdaw::createVeskdawEngine ({ veskdaw::runSettings().fxDebug() });
    veskdaw::EditBuildReport report;
    auto edit = veskdaw::buildEdit (*engine, song, engine::Edit::forRendering, nullptr, &report);
    for (auto& line : juce::StringArray::fromLines (report.errors))
        if (line.isNotEmpty())
            warn (line);
    for (auto& line : report.missingPlugins)
        warn ("no plugin for " + line + " - rendering without it");
    // Items already reported by the two loops above are not repeated.
    for (auto& item : report.leftOut)
        if (! report.errors.contains (item.line()) && ! report.missingPlugins.contains (item.line()))
            warn ("left out: " + item.line());
    if (settings.strict && (! report.leftOut.empty() || report.errors.isNotEmpty()))
    {
        // The errors may hold text while leftOut is empty, so the count shown is at least 1.
        const auto count = juce::jmax ((int) report.leftOut.size(), 1);
        return fail (5, juce::String (count) + " part(s) of the song left out (--strict): nothing written");
    }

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

    // the song is written as it renders; the tail (at most maxTailSeconds) is
    // held until it is known where it falls silent (about -100 dBFS)
    const juce::int64 total = engine::renderLengthInSamples (options);
    if (total <= 0 || ! std::isfinite (songEnd))
        return fail (4, "the engine rendered nothing (song length " + juce::String (songEnd, 3) + " s)");
    // With a songEnd of 10 s at 44100 Hz and a total of 617400 samples, endSample is 441000 and
    // tailLength 176400. jmin keeps endSample within total, so tailLength cannot be negative.
    const juce::int64 endSample = juce::jmin (total, (juce::int64) std::llround (juce::jmax (0.0, songEnd) * settings.sampleRate));
    const int tailLength = (int) (total - endSample);

    juce::String error;
    auto output = OutputFile::create (outFile, error);
    if (output == nullptr)
        return fail (3, error);

    juce::WavAudioFormat wav;
    auto stream = output->makeStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), settings.sampleRate, 2, settings.bitDepth,
        engine::makeBextMetadata (options, engine::renderEpochMillis()), 0));
    // When no writer was made, nothing has taken over the stream and its unique_ptr still frees
    // it; that is why the release comes after this test.
    if (writer == nullptr)
        return fail (4, "cannot create a WAV writer");
    // getPosition() includes bytes still in the stream's buffer, so the value is right even before
    // the header has reached the file.
    const auto dataStart = stream->getPosition(); // the header's size
    stream.release();                             // the writer owns it

    // Without a tail the buffer still gets one sample, but audibleLength() is given tailLength and
    // so does not look at it.
    juce::AudioBuffer<float> tail (2, juce::jmax (1, tailLength));
    tail.clear();
    float peak = 0.0f;
    juce::int64 written = 0;
    bool rendered = false;
    {
        // This inner scope ends the bar and its thread before anything else is reported.
        std::unique_ptr<ProgressBar> bar;
        if (settings.progress)
            bar = std::make_unique<ProgressBar> (edit->getPlayback().positionSeconds, options.range.end);
        rendered = engine::renderBlocks (*edit, options, [&] (const float* const* channels, int n, juce::int64 pos)
        {
            // the part before the song's end goes straight to the file
            const int head = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, endSample - pos);
            // With endSample 1000 and blocks of 512, the block at 512 has a head of 488 and its
            // other 24 samples go to tail index 0. For the block at 1024 the difference is -24,
            // limited to a head of 0, and all of it goes to tail index 24.
            if (head > 0)
            {
                // The negated minimum lets a negative swing count as much as a positive one: -0.8
                // gives a higher peak than 0.5.
                for (int ch = 0; ch < 2; ++ch)
                    peak = juce::jmax (peak, juce::FloatVectorOperations::findMaximum (channels[ch], head),
                                       -juce::FloatVectorOperations::findMinimum (channels[ch], head));
                if (! writer->writeFromFloatArrays (channels, 2, head))
                    return false;
                written += head;
            }
            for (int ch = 0; ch < 2 && head < n; ++ch)
                tail.copyFrom (ch, (int) (pos + head - endSample), channels[ch] + head, n - head);
            return true;
        });
    }
    if (rendered)
    {
        // Only the part that is kept counts towards the peak. If the whole tail is silent, keep is
        // 0, nothing is written and the count stays as it is.
        const int keep = audibleLength (tail, tailLength, 1.0e-5f);
        for (int ch = 0; ch < 2 && keep > 0; ++ch)
            peak = juce::jmax (peak, tail.getMagnitude (ch, 0, keep));
        if (keep > 0 && ! writer->writeFromAudioSampleBuffer (tail, 0, keep))
            rendered = false;
        else
            written += keep;
    }
    // This has to come before commit(): destroying the writer also deletes the stream, whose
    // destructor writes out the last buffered bytes.
    writer.reset(); // writes the header; the stream reports any failure
    // A failed stream is let through to commit(), which reports the write error under code 3; code
    // 4 is left for a render that stopped without one.
    if (! rendered && ! output->failed())
        return fail (4, "the render stopped (song length " + juce::String (songEnd, 3) + " s)");

    // the file must hold the header and every sample, and read back as such
    const int bytesPerSample = settings.bitDepth / 8;
    // 1000 samples at 24 bits make 1000 * 2 * 3 = 6000 bytes. RIFF pads a chunk to an even length,
    // but with two channels the count is already even, so the pad added below is 0.
    const juce::int64 dataBytes = written * 2 * bytesPerSample;
    const juce::int64 expected = dataStart + dataBytes + (dataBytes & 1);
    // commit() calls this on the hidden file before the rename, so a mismatch leaves the target as
    // it was.
    const auto verify = [written, &settings] (const juce::File& file, juce::String& why)
    {
        juce::WavAudioFormat format;
        // The reader takes over the released stream; the true makes the format delete it when it
        // cannot be opened as WAV.
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr || reader->numChannels != 2 || reader->lengthInSamples != written
            || (int) reader->bitsPerSample != settings.bitDepth)
        {
            why = "the written file does not read back as " + juce::String (written) + " samples";
            return false;
        }
        return true;
    };
    if (! output->commit (expected, verify, error))
        return fail (3, "cannot write " + outFile.getFullPathName() + ": " + error);

    RenderResult r;
    r.seconds = (double) written / settings.sampleRate;
    // A peak of 0.5 gives about -6.0 dB. Silence is set to -100, since the logarithm of 0 is minus
    // infinity.
    r.peakDb = peak > 0.0f ? 20.0 * std::log10 ((double) peak) : -100.0;
    r.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    // 60 s of audio rendered in 3 s gives 20; the test avoids dividing by zero.
    r.realtimeFactor = r.wallSeconds > 0.0 ? r.seconds / r.wallSeconds : 0.0;
    r.message = summaryLine (r);
    return r;
}

} // namespace tq
