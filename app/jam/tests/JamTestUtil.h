/*
 * Gives tests a throwaway folder tree that lasts as long as its object, and writes WAV files whose
 * samples are known exactly, so that a result can be checked against plain numbers.
 */
#pragma once
// Fixtures of the jam tests: a temporary payload root and constant-level WAVs.
#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace jamtest
{
struct TempRoot
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("veskdaw_jam_" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    TempRoot() { dir.getChildFile ("songs/.jamlive_ipc").createDirectory(); }
    ~TempRoot() { dir.deleteRecursively(); }
    juce::File songs() const { return dir.getChildFile ("songs"); }
    juce::File ipc() const { return dir.getChildFile ("songs/.jamlive_ipc"); }
};

// Runs of constant levels: {level, samples}, one channel or two equal ones.
inline bool writeLevels (const juce::File& f, std::vector<std::pair<float, int>> runs, int channels = 2, double rate = 44100.0)
{
    // An existing file would be appended to by the output stream, so the old one goes first.
    f.deleteFile();
    int total = 0;
    // Runs {0.5, 100} and {0, 50} give 150 samples, the second starting at 100.
    for (auto& r : runs)
        total += r.second;
    juce::AudioBuffer<float> b (channels, total);
    int at = 0;
    for (auto& r : runs)
    {
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c, at), r.first, r.second);
        at += r.second;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> out (f.createOutputStream());
    if (out == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (out.get(), rate, (unsigned) channels, 32, {}, 0));
    if (w == nullptr)
        return false;
    // The writer owns the stream from here; releasing it earlier would leak it on failure.
    out.release();
    return w->writeFromAudioSampleBuffer (b, 0, total);
}
} // namespace jamtest
