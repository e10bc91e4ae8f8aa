/*
 * Reduces an audio file to a short row of peaks by cutting its samples into equal windows and
 * keeping the largest magnitude over the channels of each. Input it can't use gives an empty row.
 */
#include "WavPeaks.h"

#include <song/SongJson.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace veskdaw
{

std::vector<float> readWavPeaks (const juce::File& file, int n)
{
    std::vector<float> peaks;
    if (n <= 0 || ! isRegularFile (file)) // a FIFO would block the open, a device never end
        return peaks;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return peaks;
    const juce::int64 length = reader->lengthInSamples;
    // Integer division drops the remainder: 10 samples with n = 4 give four windows of 2, and the
    // last 2 samples are not read. With 3 samples and n = 8 the window becomes 1 and three peaks
    // come back.
    juce::int64 window = length / n;
    if (window < 2)
        window = 1;
    const int channels = (int) reader->numChannels;
    juce::AudioBuffer<float> buffer (channels, (int) std::min<juce::int64> (window, 65536));
    for (int i = 0; i < n && (juce::int64) i * window < length; ++i)
    {
        const auto start = (juce::int64) i * window;
        const int count = (int) std::min<juce::int64> ({ window, 65536, length - start });
        buffer.clear();
        reader->read (&buffer, 0, count, start, true, true);
        float peak = 0.0f;
        for (int c = 0; c < channels; ++c)
            peak = std::max (peak, buffer.getMagnitude (c, 0, count));
        peaks.push_back (peak);
    }
    return peaks;
}

} // namespace veskdaw
