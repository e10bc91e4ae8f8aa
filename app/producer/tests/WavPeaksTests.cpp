/*
 * Writes a short stereo wav to a temporary file and checks the peaks readWavPeaks returns for it:
 * value per window, window count and a missing file.
 */
#include "producer/WavPeaks.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

using namespace veskdaw;

TEST (WavPeaks, OnePeakPerWindowAcrossChannels)
{
    juce::TemporaryFile tmp (".wav");
    {
        // 1000 samples in 4 windows make 250 each, so sample 10 falls in window 0, 260 in window 1
        // and 999 in window 3.
        juce::AudioBuffer<float> b (2, 1000);
        b.clear();
        b.setSample (0, 10, 0.5f);    // window 0: left
        b.setSample (1, 260, -0.75f); // window 1: right, negative
        b.setSample (0, 999, 0.25f);  // window 3
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (tmp.getFile()), 44100, 2, 24, {}, 0));
        ASSERT_NE (w, nullptr);
        // The writer must be destroyed at the end of this block before the file is read, since
        // that completes the wav.
        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }
    auto peaks = readWavPeaks (tmp.getFile(), 4);
    ASSERT_EQ (peaks.size(), 4u);
    EXPECT_NEAR (peaks[0], 0.5f, 1e-4);
    EXPECT_NEAR (peaks[1], 0.75f, 1e-4);
    EXPECT_NEAR (peaks[2], 0.0f, 1e-6);
    EXPECT_NEAR (peaks[3], 0.25f, 1e-4);
    // more windows than samples: one sample each, as far as the file reaches
    EXPECT_EQ (readWavPeaks (tmp.getFile(), 5000).size(), 1000u);
    EXPECT_TRUE (readWavPeaks (tmp.getFile().getSiblingFile ("missing.wav"), 4).empty());
}
