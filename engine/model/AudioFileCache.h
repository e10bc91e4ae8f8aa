#pragma once
// Audio files for wave clips and the sampler.
//
// Files are read whole into memory on the message thread (preloaded), never
// by the audio thread: a clip's or a sound's playback holds a shared pointer
// to the immutable samples. A cache keyed by path, size and modification time
// makes a file that several clips, sounds or plan compiles use load once;
// the samples are freed when the last user lets go.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>

namespace engine
{
/** The samples of one audio file (at least one channel), immutable once made. */
struct AudioFileData
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 44100.0;
    juce::File file;

    int getNumChannels() const noexcept { return samples.getNumChannels(); }
    juce::int64 getNumSamples() const noexcept { return samples.getNumSamples(); }
    double getLengthSeconds() const noexcept { return sampleRate > 0.0 ? (double) getNumSamples() / sampleRate : 0.0; }
};

/** What the header of an audio file says, read without loading the samples. */
class AudioFile
{
public:
    explicit AudioFile (const juce::File&);

    bool isValid() const noexcept { return valid; }
    const juce::File& getFile() const noexcept { return file; }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::int64 getLengthInSamples() const noexcept { return lengthInSamples; }
    int getNumChannels() const noexcept { return numChannels; }
    /** Length in seconds (0 for a file that cannot be read). */
    double getLength() const noexcept { return sampleRate > 0.0 ? (double) lengthInSamples / sampleRate : 0.0; }

private:
    juce::File file;
    bool valid = false;
    double sampleRate = 0.0;
    juce::int64 lengthInSamples = 0;
    int numChannels = 0;
};

/** Loads audio files whole and shares them while anyone holds them.
    Thread-safe (a mutex; never called from the audio thread). */
class AudioFileCache
{
public:
    /** The process-wide cache. */
    static AudioFileCache& getInstance();

    /** The file's samples, or null with `error` filled when the file is
        missing, not an audio file JUCE reads, or longer than the limit.
        With a sample rate above 0 the samples come resampled to that rate
        (windowed sinc; the result's sampleRate is that rate). */
    std::shared_ptr<const AudioFileData> load (const juce::File&, juce::String* error = nullptr,
                                               double sampleRate = 0.0);

    /** Files longer than this many samples are refused (per channel). */
    static constexpr juce::int64 maxSamples = (juce::int64) 48000 * 60 * 30;

    int getNumCachedFiles();

private:
    struct Key
    {
        juce::String path;
        juce::int64 size = 0, modified = 0, rate = 0;   // rate in mHz, 0: the file's own
        bool operator< (const Key& o) const
        {
            if (path != o.path) return path < o.path;
            if (size != o.size) return size < o.size;
            if (modified != o.modified) return modified < o.modified;
            return rate < o.rate;
        }
    };
    std::mutex lock;
    std::map<Key, std::weak_ptr<const AudioFileData>> entries;
    std::shared_ptr<const AudioFileData> loadNative (const juce::File&, const Key&, juce::String* error);
};

} // namespace engine
