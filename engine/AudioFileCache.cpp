#include "AudioFileCache.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace engine
{
namespace
{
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
    std::lock_guard<std::mutex> g (lock);
    int n = 0;
    for (auto& e : entries)
        if (! e.second.expired())
            ++n;
    return n;
}

std::shared_ptr<const AudioFileData> AudioFileCache::load (const juce::File& f, juce::String* error)
{
    auto fail = [error] (const juce::String& text) -> std::shared_ptr<const AudioFileData>
    {
        if (error != nullptr)
            *error = text;
        return nullptr;
    };

    if (! f.existsAsFile())
        return fail ("file not found: " + f.getFullPathName());

    Key key { f.getFullPathName(), f.getSize(), f.getLastModificationTime().toMilliseconds() };
    std::lock_guard<std::mutex> g (lock);

    // drop entries nobody holds any more
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.expired() ? entries.erase (it) : std::next (it);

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
    const int chans = (int) juce::jmin (2u, reader->numChannels);
    const int len = (int) reader->lengthInSamples;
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
