/*
 * Measures the jam's phrase player on WAV files of constant level, so that an average over the
 * pulled samples reads directly as a level. For each run the fixtures are written first, then an
 * offline player queues them and pull steps it block by block. The samples outlive their player
 * and are measured afterwards into one PunchPlayResult.
 */
#include "diagnostics/PunchPlayProbe.h"

#include <jam/JamPlayer.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace veskdaw
{
namespace
{
constexpr double rate = 44100.0;
// 174 blocks of 512 make 89088 samples, just more than the 88200 of the 2 s phrase.
constexpr int block = 512, blocks = 174;

// Constant-level parts (level, seconds), both channels alike, 16 bits.
bool writeFixture (const juce::File& f, std::initializer_list<std::pair<float, double>> parts)
{
    // createOutputStream appends to an existing file, so an old fixture has to go first.
    f.deleteFile();
    int total = 0;
    for (auto& p : parts)
        total += (int) (p.second * rate);
    juce::AudioBuffer<float> b (2, total);
    int at = 0;
    for (auto& p : parts)
    {
        const int n = (int) (p.second * rate);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c, at), p.first, n);
        at += n;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> out (f.createOutputStream());
    if (out == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (out.get(), rate, 2, 16, {}, 0));
    if (w == nullptr)
        return false;
    // The writer owns the stream from here. The release waits for the null check, since a failed
    // createWriterFor leaves the stream with the caller.
    out.release();
    return w->writeFromAudioSampleBuffer (b, 0, total);
}

std::vector<float> pull (JamPlayer& p)
{
    std::vector<float> out;
    out.reserve ((size_t) (block * blocks));
    p.prepareToPlay (block, rate);
    juce::AudioBuffer<float> scratch (2, block);
    for (int i = 0; i < blocks; ++i)
    {
        scratch.clear();
        p.getNextAudioBlock (juce::AudioSourceChannelInfo (&scratch, 0, block));
        out.insert (out.end(), scratch.getReadPointer (0), scratch.getReadPointer (0) + block);
    }
    return out;
}

// The sum of samples [from, to] over a fixed divisor; stops at the end.
double meanOver (const std::vector<float>& x, int from, int to, double divisor)
{
    double s = 0.0;
    // The divisor does not shrink with the range, so audio that ends early reads as a lower level.
    for (int i = from; i <= to && i < (int) x.size(); ++i)
        s += x[(size_t) i];
    return s / divisor;
}
} // namespace

juce::String PunchPlayResult::line() const
{
    return juce::String::formatted ("[punchplay] armed=%d pre=%.3f post=%.3f maxStep=%.5f crossAt=%d lateDrop=%d tailHead=%.3f "
                                    "tailMix=%.3f tailAfter=%.3f",
                                    armed ? 1 : 0, pre, post, maxStep, crossAt, lateDrop ? 1 : 0, tailHead, tailMix, tailAfter);
}

PunchPlayResult runPunchPlayProbe (juce::AudioDeviceManager& dm, const juce::File& folder)
{
    PunchPlayResult r;
    folder.createDirectory();
    const auto phrase = folder.getChildFile ("phrase.wav"), punch = folder.getChildFile ("punch.wav");
    writeFixture (phrase, { { 0.5f, 2.0 } });
    writeFixture (punch, { { -0.5f, 1.0 } });

    std::vector<float> a, b;
    {
        JamPlayer p (dm);
        p.offline = true;
        p.enqueue (phrase, 0.0);
        r.armed = p.punchIn (0, 0.5, punch, 0.0);
        a = pull (p);
        r.lateDrop = ! p.punchIn (0, 0.0, punch, 0.0);
    }
    r.pre = meanOver (a, 0, 17639, 17640.0);
    r.post = meanOver (a, 60000, 87999, 28000.0);
    // Ending at 88000, 200 samples before the phrase does, keeps the drop to silence out of
    // maxStep. A hard cut from 0.5 to -0.5 would read 1.0.
    const int n = std::min ((int) a.size(), 88000);
    for (int i = 1; i < n; ++i)
    {
        r.maxStep = std::max (r.maxStep, (double) std::abs (a[(size_t) i] - a[(size_t) i - 1]));
        if (r.crossAt < 0 && a[(size_t) i] < 0.0f)
            r.crossAt = i;
    }

    const auto tail = folder.getChildFile ("tail_phrase.wav"), next = folder.getChildFile ("next_phrase.wav");
    writeFixture (tail, { { 0.5f, 1.0 }, { 0.25f, 0.5 } });
    writeFixture (next, { { 0.5f, 1.0 } });
    {
        JamPlayer p (dm);
        p.offline = true;
        p.enqueue (tail, 1.0);
        p.enqueue (next, 1.0);
        p.gain.store (0.5f);
        b = pull (p);
    }
    // The windows keep clear of the changes at 1.0 s and 1.5 s. At gain 0.5 a plain sum gives 0.5
    // * 0.5 = 0.25, then (0.25 + 0.5) * 0.5 = 0.375, then 0.25 again.
    r.tailHead = meanOver (b, 4410, 39689, 35280.0);
    r.tailMix = meanOver (b, 46305, 63944, 17640.0);
    r.tailAfter = meanOver (b, 68355, 85994, 17640.0);
    return r;
}

} // namespace veskdaw
