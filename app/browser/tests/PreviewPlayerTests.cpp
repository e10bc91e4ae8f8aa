/*
 * Plays short WAV files through PreviewPlayer and compares what comes out with what went in. Each
 * test has a file on disk, starts it with play, then takes the place of the audio callback by
 * calling pull block by block on the test's own thread, so no sound device or timing is involved.
 * The WAV helpers keep samples as 32-bit floats, which lets the tests compare values directly when
 * file and player share a rate.
 */
#include "browser/PreviewPlayer.h"

#include <song/Subprocess.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
juce::File writeWav (const juce::File& f, const juce::AudioBuffer<float>& b, double rate)
{
    // FileOutputStream continues at the end of an existing file, so leftovers would stay in front
    // of the new header.
    f.deleteFile();
    juce::WavAudioFormat wav;
    // In JUCE a 32-bit WAV holds floats, so the samples survive unrounded. The writer owns the
    // stream and completes the header when it is destroyed, which happens before the caller gets
    // to use the file.
    std::unique_ptr<juce::AudioFormatWriter> w (
        wav.createWriterFor (new juce::FileOutputStream (f), rate, (unsigned) b.getNumChannels(), 32, {}, 0));
    w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    return f;
}

juce::AudioBuffer<float> readWav (const juce::File& f, double& rate)
{
    juce::AudioFormatManager m;
    m.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> r (m.createReaderFor (f));
    juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
    rate = r->sampleRate;
    return b;
}

// Pulls blocks of 512 until n samples are collected.
juce::AudioBuffer<float> pullSamples (PreviewPlayer& p, int channels, int n)
{
    // The player is asked for 512 samples each time; only the copy is trimmed. With n = 44612 the
    // 88th block contributes its first 68 samples, while the player has moved on by 45056.
    juce::AudioBuffer<float> all (channels, n), block (channels, 512);
    for (int pos = 0; pos < n; pos += 512)
    {
        // Cleared before each pull, so a player that writes nothing reads as silence and not as
        // the previous block.
        block.clear();
        p.pull (block);
        for (int c = 0; c < channels; ++c)
            all.copyFrom (c, pos, block, c, 0, juce::jmin (512, n - pos));
    }
    return all;
}
} // namespace

TEST (PreviewPlayer, PlaysTheFileOnceAndANewPlayReplacesIt)
{
    juce::TemporaryFile a (".wav"), b (".wav");
    juce::AudioBuffer<float> ramp (2, 1500);
    for (int i = 0; i < 1500; ++i)
    {
        // The channels have opposite signs, so swapped or merged channels would fail the
        // comparison. The peak is 1499 / 2000, below full scale.
        ramp.setSample (0, i, (float) i / 2000.0f);
        ramp.setSample (1, i, -(float) i / 2000.0f);
    }
    writeWav (a.getFile(), ramp, 44100.0);

    PreviewPlayer player (nullptr, 44100.0);
    EXPECT_FALSE (player.isPlaying());
    ASSERT_TRUE (player.play (a.getFile()));
    EXPECT_TRUE (player.isPlaying());
    const auto got = pullSamples (player, 2, 2048);
    for (int i = 0; i < 1500; i += 97)
    {
        EXPECT_FLOAT_EQ (got.getSample (0, i), ramp.getSample (0, i)) << i;
        EXPECT_FLOAT_EQ (got.getSample (1, i), ramp.getSample (1, i)) << i;
    }
    // 1500 samples of ramp plus 548 of silence make up the 2048 pulled.
    EXPECT_EQ (got.getMagnitude (1500, 548), 0.0f); // played once, no loop
    EXPECT_FALSE (player.isPlaying());

    // mono into two channels, and a second play from its start
    juce::AudioBuffer<float> dc (1, 600);
    for (int i = 0; i < 600; ++i)
        dc.setSample (0, i, 0.25f);
    writeWav (b.getFile(), dc, 44100.0);
    ASSERT_TRUE (player.play (a.getFile()));
    // Replaces the first file before a block is pulled. The ramp starts at 0, so 0.25 at sample 0
    // shows that the second file is the one heard.
    ASSERT_TRUE (player.play (b.getFile()));
    const auto second = pullSamples (player, 2, 1024);
    EXPECT_FLOAT_EQ (second.getSample (0, 0), 0.25f);
    EXPECT_FLOAT_EQ (second.getSample (1, 599), 0.25f);
    EXPECT_EQ (second.getSample (1, 600), 0.0f);

    // an unreadable file: silence
    a.getFile().replaceWithText ("not audio");
    EXPECT_FALSE (player.play (a.getFile()));
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (pullSamples (player, 2, 512).getMagnitude (0, 512), 0.0f);
}

TEST (PreviewPlayer, ResamplesToTheOutputRate)
{
    juce::TemporaryFile a (".wav");
    juce::AudioBuffer<float> one (1, 22050);
    // 441 Hz at 22050 Hz is 50 samples a cycle, and 22050 samples last one second. Without
    // resampling the tone would end at output sample 22050 and the window from 40000 would be
    // silent.
    for (int i = 0; i < one.getNumSamples(); ++i)
        one.setSample (0, i, 0.5f * std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / 22050.0));
    writeWav (a.getFile(), one, 22050.0);
    PreviewPlayer player (nullptr, 44100.0);
    ASSERT_TRUE (player.play (a.getFile()));
    const auto got = pullSamples (player, 1, 44100 + 512);
    // one second at the output rate, the same tone
    EXPECT_GT (got.getMagnitude (0, 40000, 4000), 0.45f);
    // Eight samples of slack let the resampler's tail run out after the 44100 expected ones.
    EXPECT_EQ (got.getMagnitude (0, 44100 + 8, 400), 0.0f);
}

// The preview tool renders a built-in voice's phrase with the renderer, and
// the player's first blocks are that phrase.
TEST (PreviewPlayer, FirstBlocksAreTheRenderedPhrase)
{
    const juce::File tq (juce::String (VESKDAW_BINARY_DIR) + "/tq_artefacts/Release/tq");
    if (! tq.existsAsFile())
        GTEST_SKIP() << "the renderer is not built";
    juce::TemporaryFile home;
    home.getFile().createDirectory();
    Subprocess p;
    Subprocess::Options o;
    o.argv = { "python3", juce::String (VESKDAW_SOURCE_DIR) + "/tools/preset_probe.py", "--", "__faust__", "pluck" };
    // HOME and the cache folder point into the temporary folder, so the check below can tell that
    // the phrase was rendered there.
    o.setEnv.set ("HOME", home.getFile().getFullPathName());
    o.setEnv.set ("XDG_CACHE_HOME", home.getFile().getChildFile ("cache").getFullPathName());
    o.setEnv.set ("VESKDAW_TQ", tq.getFullPathName());
    ASSERT_TRUE (p.start (o));
    const auto r = p.readAllUntilExit (120000);
    ASSERT_EQ (r.exitCode, 0) << r.out;
    // The path is the last line of the output: "log\n/x/a.wav\n" gives "/x/a.wav". Output of a
    // single line is taken whole.
    const juce::File wav (juce::String (r.out).trim().fromLastOccurrenceOf ("\n", false, false).trim());
    ASSERT_TRUE (wav.isAChildOf (home.getFile())) << r.out;

    double rate = 0;
    const auto rendered = readWav (wav, rate);
    ASSERT_GT (rendered.getMagnitude (0, rendered.getNumSamples()), 0.01f); // the phrase is audible
    // The player runs at the file's own rate, so its samples can be compared one to one.
    PreviewPlayer player (nullptr, rate);
    ASSERT_TRUE (player.play (wav));
    const int n = 8 * 512;
    const auto got = pullSamples (player, 2, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            ASSERT_FLOAT_EQ (got.getSample (c, i), rendered.getSample (juce::jmin (c, rendered.getNumChannels() - 1), i))
                << c << " " << i;
    // The folder has to go with its contents, as deleting a single file does not remove a filled
    // folder.
    home.getFile().deleteRecursively();
}
