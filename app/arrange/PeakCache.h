#pragma once
// Waveform summaries of audio files: 1,024 peak magnitudes per file, read on
// a background thread and kept for the run. Ask and draw from the message
// thread; listeners hear (asynchronously) when a summary has arrived.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>

struct Peaks
{
    std::vector<float> values; // 1,024 bins, empty when the file gave none
    double seconds = 0.0;
};

class PeakCache : public juce::ChangeBroadcaster
{
public:
    static PeakCache& shared();

    // The summary of a file when it is ready, else null (a read is started
    // once; a file that gave no audio is tried again on a later request).
    // Only regular files are read: a FIFO or a device returns null at once.
    const Peaks* peaksFor (const juce::File& file);

    // The summary of the file a song's path text names, by the song-path rule
    // (inside the payload, the media folders or the plug-in folders, links
    // followed): a path outside them returns null at once, and nothing opens.
    const Peaks* peaksForSongPath (const juce::String& pathText);

    // The song-path rule: the file a path text names, or an empty File when
    // the song may not open it. The window sets the engine's rule (with the
    // media folders); until then only files inside the payload root count.
    using PathRule = std::function<juce::File (const juce::String&)>;
    void setPathRule (PathRule rule) { pathRule = std::move (rule); }
    static juce::File insidePayloadRoot (const juce::String& pathText);

    // Reads started since the cache was made (tests).
    int readsStarted() const noexcept { return started; }

    // Blocks until no read is queued or running (tests and benchmarks).
    bool waitIdle (int timeoutMs);

    // Reads a summary directly (the worker's job; also usable off-thread).
    static Peaks readPeaks (const juce::File& file, juce::AudioFormatManager& formats);

    ~PeakCache() override;

private:
    PeakCache();
    struct Entry
    {
        Peaks peaks;
        bool ready = false;
        bool reading = false;
    };
    std::map<juce::String, Entry> entries;
    // made at the first read: an idle pool thread wakes twice a second
    std::unique_ptr<juce::ThreadPool> pool;
    int started = 0;
    PathRule pathRule;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
