/*
 * Decodes whole audio files into memory as float samples and shares one copy between callers for
 * as long as somebody holds it. The map keeps weak references, so an entry expires with its last
 * holder and is swept out by a later load. A load first gets the copy at the file's own rate and,
 * if another rate is wanted, derives a resampled copy stored under its own key. One mutex covers
 * the map during the whole load; a second covers the shared format manager, which AudioFile also
 * uses to read a file's basic facts.
 */
#include "AudioFileCache.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace engine
{
namespace
{
// Built once on first call and never deleted, so the reference stays usable during static
// destruction at exit.
juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager* fm = []
    {
        auto* m = new juce::AudioFormatManager();
        m->registerBasicFormats();
        return m;
    }();
    return *fm;
}

std::mutex formatLock;   // AudioFormatManager is not documented as thread-safe
} // namespace

AudioFile::AudioFile (const juce::File& f) : file (f)
{
    if (! f.existsAsFile())
        return;
    std::unique_ptr<juce::AudioFormatReader> reader;
    {
        std::lock_guard<std::mutex> g (formatLock);
        reader.reset (formats().createReaderFor (f));
    }
    if (reader == nullptr)
        return;
    valid = reader->sampleRate > 0.0 && reader->numChannels > 0;
    sampleRate = reader->sampleRate;
    lengthInSamples = reader->lengthInSamples;
    numChannels = (int) reader->numChannels;
}

AudioFileCache& AudioFileCache::getInstance()
{
    static AudioFileCache cache;
    return cache;
}

int AudioFileCache::getNumCachedFiles()
{
    // Expired entries stay in the map until the next load, so they are skipped here. The native
    // and resampled copies of one file count separately.
    std::lock_guard<std::mutex> g (lock);
    int n = 0;
    for (auto& e : entries)
        if (! e.second.expired())
            ++n;
    return n;
}

std::shared_ptr<const AudioFileData> AudioFileCache::load (const juce::File& f, juce::String* error, double sampleRate)
{
    if (! f.existsAsFile())
    {
        if (error != nullptr)
            *error = "file not found: " + f.getFullPathName();
        return nullptr;
    }

    // Size and modification time are part of the key, so a file rewritten in place is decoded
    // again. The final 0 marks the copy at the file's own rate.
    Key key { f.getFullPathName(), f.getSize(), f.getLastModificationTime().toMilliseconds(), 0 };
    // Held through decoding and resampling, so two threads asking for the same file cannot both
    // decode it. loadNative relies on this lock.
    std::lock_guard<std::mutex> g (lock);

    // drop entries nobody holds any more
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.expired() ? entries.erase (it) : std::next (it);

    auto native = loadNative (f, key, error);
    if (native == nullptr || sampleRate <= 0.0 || std::abs (native->sampleRate - sampleRate) < 1.0e-6)
        return native;

    auto rateKey = key;
    // The rate is stored in thousandths of a hertz, so 44100.0 becomes 44100000 and keys compare
    // as exact integers.
    rateKey.rate = (juce::int64) std::llround (sampleRate * 1000.0);
    auto it = entries.find (rateKey);
    if (it != entries.end())
        if (auto held = it->second.lock())
            return held;

    // windowed-sinc resampling, channel by channel
    const double speed = native->sampleRate / sampleRate;
    // Speed is input samples per output sample: going from 48000 to 24000 Hz gives 2, so 48000
    // samples become 24000.
    const auto outLength = (juce::int64) std::floor ((double) native->getNumSamples() / speed);
    if (outLength > maxSamples)
    {
        if (error != nullptr)
            *error = "audio file too long: " + f.getFullPathName();
        return nullptr;
    }
    auto data = std::make_shared<AudioFileData>();
    const int chans = native->getNumChannels();
    const int inLen = (int) native->getNumSamples();
    data->samples.setSize (chans, (int) outLength);
    data->samples.clear();
    // padded input, so the interpolator's look-ahead reads silence past the end
    juce::AudioBuffer<float> padded (1, inLen + 512);
    for (int ch = 0; ch < chans; ++ch)
    {
        padded.clear();
        padded.copyFrom (0, 0, native->samples, ch, 0, inLen);
        // The interpolator remembers past input, so each channel needs a new one; otherwise one
        // channel's tail would run into the next.
        juce::WindowedSincInterpolator interp;
        interp.process (speed, padded.getReadPointer (0), data->samples.getWritePointer (ch), (int) outLength);
    }
    data->sampleRate = sampleRate;
    data->file = f;
    std::shared_ptr<const AudioFileData> result = data;
    entries[rateKey] = result;
    return result;
}

// The caller must hold the cache lock. A failure stores nothing, so a later call tries the file
// again.
std::shared_ptr<const AudioFileData> AudioFileCache::loadNative (const juce::File& f, const Key& key, juce::String* error)
{
    auto fail = [error] (const juce::String& text) -> std::shared_ptr<const AudioFileData>
    {
        if (error != nullptr)
            *error = text;
        return nullptr;
    };

    auto it = entries.find (key);
    if (it != entries.end())
        if (auto held = it->second.lock())
            return held;

    std::unique_ptr<juce::AudioFormatReader> reader;
    {
        std::lock_guard<std::mutex> fg (formatLock);
        reader.reset (formats().createReaderFor (f));
    }
    if (reader == nullptr || reader->numChannels == 0 || reader->sampleRate <= 0.0)
        return fail ("not a readable audio file: " + f.getFullPathName());
    if (reader->lengthInSamples > maxSamples)
        return fail ("audio file too long: " + f.getFullPathName());

    auto data = std::make_shared<AudioFileData>();
    // Only the first two channels are kept: a six-channel file loads as two, a mono file as one.
    const int chans = (int) juce::jmin (2u, reader->numChannels);
    const int len = (int) reader->lengthInSamples;
    // An empty file is not an error: the buffer is made one sample long here and cut back to zero
    // below.
    data->samples.setSize (chans, juce::jmax (1, len));
    data->samples.clear();
    if (len > 0 && ! reader->read (&data->samples, 0, len, 0, true, chans > 1))
        return fail ("could not read audio file: " + f.getFullPathName());
    if (len == 0)
        data->samples.setSize (chans, 0);
    data->sampleRate = reader->sampleRate;
    data->file = f;

    std::shared_ptr<const AudioFileData> result = data;
    entries[key] = result;
    return result;
}

} // namespace engine
