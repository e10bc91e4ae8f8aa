/*
 * Reads whole audio files into shared sample buffers and resamples them on request. load() checks
 * the path, gets the samples at the file's own rate from loadNative(), and for another rate finds
 * or makes a second entry whose key also holds that rate. The map holds weak pointers, so the
 * callers own the samples and an entry expires when the last of them lets go. The cache's mutex
 * stays locked through decoding and resampling; formatLock is taken inside it, and also by
 * AudioFile, which reads headers without the cache.
 */
#include "AudioFileCache.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine
{
namespace
{
juce::AudioFormatManager& formats()
{
    // Built by the first call, which C++ makes thread-safe for a static, and not deleted, so it
    // stays usable while other statics are destroyed at exit.
    static juce::AudioFormatManager* fm = []
    {
        auto* m = new juce::AudioFormatManager();
        m->registerBasicFormats();
        return m;
    }();
    return *fm;
}

std::mutex formatLock;   // AudioFormatManager is not documented as thread-safe

// Only regular files are opened: opening a FIFO blocks until a writer comes,
// and a device never ends.
bool isRegular (const juce::File& f)
{
    // stat follows symbolic links, so a link to a regular file passes. A path that cannot be
    // examined counts as not regular.
    struct stat st {};
    return ::stat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode);
}

/** Band-limited resampling with a Blackman-windowed sinc (16 zero crossings
    each side, widened when going down in rate so the cut-off follows the new
    Nyquist), polyphase: 512 phases per input sample, the nearest one taken.
    `speed` is input samples per output sample. */
void resample (const float* in, int inLen, float* out, int outLen, double speed)
{
    constexpr int zeroCrossings = 16;
    constexpr int phases = 512;
    // The cut-off is a fraction of the input's Nyquist frequency. Going from 96000 to 48000, speed
    // is 2, cutoff 0.485, half 33 and taps 66; going up in rate, cutoff stays 0.97 and half is 17.
    const double cutoff = 0.97 * juce::jmin (1.0, 1.0 / speed);
    const int half = (int) std::ceil (zeroCrossings / cutoff);   // input samples each side
    const int taps = 2 * half;

    // table[p][j]: weight of input sample (centre - half + 1 + j) at phase p / phases
    std::vector<float> table ((size_t) ((phases + 1) * taps));
    // One row more than there are phases, because rounding to the nearest phase can give 512: a
    // fraction of 0.9995 times 512 rounds up to it. That row stands for a position one whole input
    // sample later.
    for (int p = 0; p <= phases; ++p)
        for (int j = 0; j < taps; ++j)
        {
            const double x = (double) (j - half + 1) - (double) p / phases;   // distance in input samples
            const double t = x / half;
            float w = 0.0f;
            if (std::abs (t) < 1.0)
            {
                const double arg = juce::MathConstants<double>::pi * cutoff * x;
                const double sinc = x == 0.0 ? 1.0 : std::sin (arg) / arg;
                const double window = 0.42 + 0.5 * std::cos (juce::MathConstants<double>::pi * t)
                                    + 0.08 * std::cos (juce::MathConstants<double>::twoPi * t);
                // Scaling by cutoff keeps the weights' sum near 1, so the level does not change
                // with the conversion ratio.
                w = (float) (cutoff * sinc * window);
            }
            table[(size_t) (p * taps + j)] = w;
        }

    // the input with silence on both sides, so every output reads `taps` samples
    std::vector<float> padded ((size_t) (inLen + 2 * taps), 0.0f);
    // With taps zeros in front, the first output (centre 0) starts reading at index half + 1, and
    // the last one ends inside the zeros at the back, so the inner loop needs no bounds checks.
    std::copy (in, in + inLen, padded.begin() + taps);

    for (int o = 0; o < outLen; ++o)
    {
        // Computed afresh from o instead of adding up speed, so rounding errors do not build up
        // over a long file.
        const double pos = o * speed;
        const auto centre = (int) std::floor (pos);
        const int phase = (int) std::lround ((pos - centre) * phases);
        const float* w = table.data() + (size_t) (phase * taps);
        const float* x = padded.data() + (size_t) (centre - half + 1 + taps);
        float sum = 0.0f;
        for (int j = 0; j < taps; ++j)
            sum += x[j] * w[j];
        out[o] = sum;
    }
}
} // namespace

AudioFile::AudioFile (const juce::File& f) : file (f)
{
    // On an early return the object stays invalid, with rate, length and channels at 0.
    if (! isRegular (f) || f.getSize() == 0)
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
    std::lock_guard<std::mutex> g (lock);
    int n = 0;
    // Expired entries stay in the map until a later load() drops them, so they are skipped here. A
    // file held at two rates counts twice.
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
    if (! isRegular (f))
    {
        if (error != nullptr)
            *error = "not a regular file (a FIFO, socket or device): " + f.getFullPathName();
        return nullptr;
    }

    // A file rewritten with another size or time gets a new key and is read again, while holders
    // of the earlier samples keep them. Rate 0 marks the entry at the file's own rate.
    Key key { f.getFullPathName(), f.getSize(), f.getLastModificationTime().toMilliseconds(), 0 };
    // Held until return, so a second thread asking for the same file waits and then finds the
    // entry instead of decoding it again.
    std::lock_guard<std::mutex> g (lock);

    // drop entries nobody holds any more
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.expired() ? entries.erase (it) : std::next (it);

    auto native = loadNative (f, key, error);
    if (native == nullptr || sampleRate <= 0.0 || std::abs (native->sampleRate - sampleRate) < 1.0e-6)
        return native;

    auto rateKey = key;
    // A whole number of mHz gives the map an exact key: 44100 Hz becomes 44100000.
    rateKey.rate = (juce::int64) std::llround (sampleRate * 1000.0);
    auto it = entries.find (rateKey);
    if (it != entries.end())
        if (auto held = it->second.lock())
            return held;

    // windowed-sinc resampling, channel by channel
    const double speed = native->sampleRate / sampleRate;
    // Rounded down so that the last output still lies within the input: 96001 samples at speed 2
    // give 48000.
    const auto outLength = (juce::int64) std::floor ((double) native->getNumSamples() / speed);
    // Raising the rate can push a file past the limit that it met at its own rate. The limit,
    // 86,400,000, fits an int, which the casts below rely on.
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
    for (int ch = 0; ch < chans; ++ch)
        resample (native->samples.getReadPointer (ch), inLen, data->samples.getWritePointer (ch), (int) outLength, speed);
    data->sampleRate = sampleRate;
    data->file = f;
    std::shared_ptr<const AudioFileData> result = data;
    entries[rateKey] = result;
    return result;
}

std::shared_ptr<const AudioFileData> AudioFileCache::loadNative (const juce::File& f, const Key& key, juce::String* error)
{
    auto fail = [error] (const juce::String& text) -> std::shared_ptr<const AudioFileData>
    {
        if (error != nullptr)
            *error = text;
        return nullptr;
    };

    auto it = entries.find (key);
    // lock() is still needed after the clean-up in load(): a holder can let go of the samples at
    // any moment without taking the cache's mutex.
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
    // Files with more than two channels keep their first two.
    const int chans = (int) juce::jmin (2u, reader->numChannels);
    const int len = (int) reader->lengthInSamples;
    data->samples.setSize (chans, juce::jmax (1, len));
    data->samples.clear();
    // Failing here returns before the entry is stored, so a later call tries the file again.
    if (len > 0 && ! reader->read (&data->samples, 0, len, 0, true, chans > 1))
        return fail ("could not read audio file: " + f.getFullPathName());
    // A file without samples still loads: it keeps its channels and has length 0.
    if (len == 0)
        data->samples.setSize (chans, 0);
    data->sampleRate = reader->sampleRate;
    data->file = f;

    std::shared_ptr<const AudioFileData> result = data;
    entries[key] = result;
    return result;
}

} // namespace engine
