/*
 * Keeps the metronome's settings, plays the count-in and renders the click itself.
 * requestCountIn() turns a recording's start into a start sample and a length, which
 * processCountIn() picks up on the audio thread and plays block by block until the length is used
 * up. ClickSound::render() works out the clicks from the tempo map and the sample position alone
 * and keeps nothing between calls, so a click cut by a block's end carries on in the next block.
 */
#include "Click.h"

#include <cmath>

namespace engine
{
void EditClick::setGain (float g) noexcept
{
    gain.store (std::isfinite (g) ? juce::jlimit (0.2f, 1.0f, g) : 0.6f);
}

void EditClick::setCountInMode (int mode) noexcept
{
    countInMode.store (juce::jlimit (0, 4, mode));
}

int EditClick::countInBeats (int mode, int numerator) noexcept
{
    // A numerator below 1 counts as 1. In 3/4 the modes 0 to 4 give 0, 3, 6, 2 and 1 beats.
    numerator = juce::jmax (1, numerator);
    switch (mode)
    {
        case countInOneBar:   return numerator;
        case countInTwoBars:  return 2 * numerator;
        case countInTwoBeats: return 2;
        case countInOneBeat:  return 1;
        case countInNone:
        default:              return 0;
    }
}

int EditClick::getNumCountInBeats (const TempoSequence& t, double time) const noexcept
{
    const double beat = t.toBeats (time);
    // the meter that leads into the recording
    return countInBeats (getCountInMode(), t.getTimeSigAt (juce::jmax (0.0, beat - 1.0e-6)).numerator);
}

double EditClick::getCountInStartTime (const TempoSequence& t, double time) const noexcept
{
    const int beats = getNumCountInBeats (t, time);
    // The beats are taken off on the beat scale and then turned back into time, so a tempo change
    // within the count-in is followed.
    return beats > 0 ? t.toTime (t.toBeats (time) - beats) : time;
}

void EditClick::requestCountIn (const TempoSequence& t, double sampleRate, double time) noexcept
{
    const double start = getCountInStartTime (t, time);
    const auto startSample = (juce::int64) std::ceil (start * sampleRate - 1.0e-6);
    const auto endSample = (juce::int64) std::ceil (time * sampleRate - 1.0e-6);
    // Stored before the length, because a length above 0 is what tells the audio thread to read
    // the start. In the other order it could pair a new length with an old start.
    countInStartSample.store (startSample);
    countInRequested.store (juce::jmax ((juce::int64) 0, endSample - startSample));
}

int EditClick::processCountIn (const TempoSequence& t, double sampleRate, float* const* outputs, int numChannels,
                               int numSamples) noexcept
{
    // Handled before the request, so a count-in requested after a cancel still starts, even when
    // both arrive within one block.
    if (countInCancelled.exchange (false))
        countInRemaining.store (0);
    if (const auto req = countInRequested.exchange (0); req > 0)
    {
        countInPos = countInStartSample.load();
        countInRemaining.store (req);
    }
    const auto remaining = countInRemaining.load();
    if (remaining <= 0 || numSamples <= 0)
        return 0;

    // The last part may be shorter than the block: with 200 samples left and a block of 512 it
    // returns 200, and the other 312 are the caller's.
    const int n = (int) juce::jmin ((juce::int64) numSamples, remaining);
    float* l = numChannels > 0 ? outputs[0] : nullptr;
    float* r = numChannels > 1 ? outputs[1] : l;
    // A single channel is passed once, since adding to it as left and right would double the
    // level. Without channels nothing is drawn, but the count-in still runs down.
    if (l != nullptr)
        ClickSound::render (t, sampleRate, countInPos, n, getGain(), isEmphasisingBars(), l, r == l ? nullptr : r);
    countInPos += n;
    countInRemaining.store (remaining - n);
    return n;
}

//==============================================================================
juce::int64 ClickSound::beatSample (const TempoSequence& t, double beat, double sr) noexcept
{
    return (juce::int64) std::ceil (t.toTime (beat) * sr - 1.0e-6);
}

bool ClickSound::isBarStart (const TempoSequence& t, double beat) noexcept
{
    if (beat < 0.0)
    {
        // before the start the first meter runs backwards from beat 0
        const int num = juce::jmax (1, t.getTimeSigAt (0.0).numerator);
        // In 4/4, beat -4 leaves 0 and starts a bar, while beat -3 leaves 3 and does not. The
        // second test catches a remainder just under num.
        const double r = std::fmod (-beat, (double) num);
        return std::abs (r) < 1.0e-6 || std::abs (r - num) < 1.0e-6;
    }
    const auto bb = t.toBarsAndBeats (beat);
    return std::abs (bb.beats) < 1.0e-6;
}

void ClickSound::render (const TempoSequence& t, double sr, juce::int64 startSample, int num,
                         float gain, bool emphasise, float* left, float* right) noexcept
{
    if (num <= 0 || sr <= 0.0 || left == nullptr)
        return;
    const auto clickSamples = (juce::int64) std::ceil (lengthSeconds * sr);
    const juce::int64 endSample = startSample + num;

    // the first beat whose click may still sound at startSample
    double beat = std::ceil (t.toBeats ((double) (startSample - clickSamples) / sr) - 1.0e-9);
    for (int guard = 0; guard < 100000; ++guard, beat += 1.0)
    {
        const auto at = beatSample (t, beat, sr);
        // Beats come in rising time order, so no later one can reach into this block.
        if (at >= endSample)
            break;
        if (at + clickSamples <= startSample)
            continue;
        const bool bar = emphasise && isBarStart (t, beat);
        const double hz = bar ? barHz : beatHz;
        const float level = gain * (bar ? barLevel : beatLevel);
        const double w = juce::MathConstants<double>::twoPi * hz / sr;
        // At the click's end, 30 ms, the level has fallen to e^-5, under 1 percent, so cutting it
        // there is hardly heard.
        const double decay = 1.0 / (0.006 * sr);   // about 6 ms time constant
        const auto from = juce::jmax (startSample, at), to = juce::jmin (endSample, at + clickSamples);
        for (auto s = from; s < to; ++s)
        {
            // Counted from the click's own start, not the block's: a click at 500 enters a block
            // starting at 512 with k = 12, so its phase and decay continue unbroken.
            const double k = (double) (s - at);
            const float v = level * (float) (std::sin (w * k) * std::exp (-k * decay));
            left[s - startSample] += v;
            if (right != nullptr)
                right[s - startSample] += v;
        }
    }
}

} // namespace engine
