/*
 * Reads audio files into peak summaries on one worker thread and keeps them by full path. A
 * request returns a finished summary or queues a read; the worker posts its result to the message
 * thread, which stores it and notifies listeners. The entries are touched on the message thread
 * alone, so they need no lock.
 */
#include "PeakCache.h"

#include <song/PayloadRoot.h>
#include <song/SongJson.h>

#include <climits>
#include <cmath>
#include <cstdlib>

PeakCache& PeakCache::shared()
{
    static PeakCache cache;
    return cache;
}

PeakCache::PeakCache() = default;

PeakCache::~PeakCache()
{
    *alive = false;
    // Running jobs use this object, so the destructor waits up to five seconds for them.
    if (pool != nullptr)
        pool->removeAllJobs (true, 5000);
}

Peaks PeakCache::readPeaks (const juce::File& file, juce::AudioFormatManager& formats)
{
    Peaks out;
    if (! veskdaw::isRegularFile (file))
        return out;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples < 2 || reader->sampleRate <= 0)
        return out;
    const auto length = reader->lengthInSamples;
    out.values.assign (1024, 0.0f);
    out.seconds = (double) length / reader->sampleRate;
    constexpr int block = 65536;
    juce::AudioBuffer<float> buf (1, block);
    for (juce::int64 pos = 0; pos < length; pos += block)
    {
        const int n = (int) std::min<juce::int64> (block, length - pos);
        // The two flags take the reader's left channel only.
        reader->read (&buf, 0, n, pos, true, false);
        const float* s = buf.getReadPointer (0);
        for (int k = 0; k < n; ++k)
        {
            // Scales the sample position to a bin: in a file of 48,000 samples, sample 24,000
            // falls in bin 512. The product is 64-bit, so long files do not overflow it.
            const auto bin = (size_t) std::min<juce::int64> ((pos + k) * 1024 / length, 1023);
            out.values[bin] = std::max (out.values[bin], std::abs (s[k]));
        }
    }
    return out;
}

const Peaks* PeakCache::peaksFor (const juce::File& file)
{
    auto& e = entries[file.getFullPathName()];
    // A finished but empty summary falls through and is read again. A filled one is not replaced,
    // and map nodes stay put, so the returned pointer remains valid.
    if (e.ready && ! e.peaks.values.empty())
        return &e.peaks;
    if (e.reading || ! veskdaw::isRegularFile (file))
        return nullptr;
    e.reading = true;
    ++started;
    e.ready = false;
    auto token = alive;
    if (pool == nullptr)
        pool = std::make_unique<juce::ThreadPool> (1);
    pool->addJob ([this, token, file] {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto peaks = readPeaks (file, formats);
        juce::MessageManager::callAsync ([this, token, file, peaks = std::move (peaks)]() mutable {
            // The message may run after the cache is gone; the shared flag outlives it and is
            // checked before any member is used.
            if (! *token)
                return;
            auto& entry = entries[file.getFullPathName()];
            entry.peaks = std::move (peaks);
            entry.reading = false;
            entry.ready = true;
            sendChangeMessage();
        });
    });
    return nullptr;
}

juce::File PeakCache::insidePayloadRoot (const juce::String& pathText)
{
    if (pathText.trim().isEmpty())
        return {};
    const auto root = veskdaw::veskdawRoot();
    const auto file = juce::File::isAbsolutePath (pathText) ? juce::File (pathText) : root.getChildFile (pathText);
    // links followed on both sides: a link inside that points out is outside
    auto real = [] (const juce::File& f) {
        char buf[PATH_MAX];
        return ::realpath (f.getFullPathName().toRawUTF8(), buf) != nullptr ? juce::String (buf) : juce::String();
    };
    const auto r = real (root), f = real (file);
    // The added slash keeps a sibling such as "root2" from passing as inside "root". A path that
    // does not resolve gives an empty File.
    return r.isNotEmpty() && f.startsWith (r + "/") ? juce::File (f) : juce::File();
}

const Peaks* PeakCache::peaksForSongPath (const juce::String& pathText)
{
    const auto file = pathRule ? pathRule (pathText) : insidePayloadRoot (pathText);
    return file == juce::File() ? nullptr : peaksFor (file);
}

// Counts pool jobs only: a finished job's result may still be waiting for the message loop.
bool PeakCache::waitIdle (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (pool != nullptr && pool->getNumJobs() > 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}
