/*
 * Four filter bands run in series over the first two channels of a buffer, each a second-order
 * section whose coefficients come from its frequency, gain and Q parameters. The constructor binds
 * the parameters to the bands, and applyToBuffer compares their values once per block with those
 * the band last used. An unchanged band filters straight on, a changed one glides, and one settled
 * at 0 dB is passed over. initialise sets the rate the designs use, and reset makes the next block
 * start every band afresh. getResponseDb works from the parameters and leaves the filter state
 * untouched.
 */
#include "Equaliser.h"

#include <cmath>
#include <complex>
#include <tuple>

namespace engine
{
const char* EqualiserPlugin::xmlTypeName = "4bandEq";

namespace
{
constexpr int rampStep = 32;   // coefficients are re-made every this many samples while a value moves

double finiteOr (float v, double fallback) noexcept { return std::isfinite (v) ? (double) v : fallback; }

// The skew puts 1000 Hz at the middle of the normalised range, so 20 to 1000 Hz gets as much
// travel as 1000 to 20000 Hz.
juce::NormalisableRange<float> freqRange()
{
    juce::NormalisableRange<float> r (20.0f, 20000.0f);
    r.setSkewForCentre (1000.0f);
    return r;
}
} // namespace

Biquad Biquad::design (Shape shape, double sr, double freq, double gainDb, double q) noexcept
{
    // Inputs are made finite and bounded first, since one bad coefficient would spoil the filter's
    // feedback. At 48000 Hz the frequency stops at 21600, which keeps w0 below pi and alpha above
    // zero.
    sr = sr > 0.0 ? sr : 44100.0;
    freq = juce::jlimit (10.0, 0.45 * sr, std::isfinite (freq) ? freq : 1000.0);
    gainDb = juce::jlimit (-40.0, 40.0, std::isfinite (gainDb) ? gainDb : 0.0);
    q = juce::jlimit (0.05, 20.0, std::isfinite (q) ? q : 0.707);

    // A is the square root of the linear gain: 20 dB gives A = 3.162, and the peak's response at
    // its centre is A / (1 / A) = A * A = 10.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w0 = juce::MathConstants<double>::twoPi * freq / sr;
    const double cw = std::cos (w0), sw = std::sin (w0);
    const double alpha = sw / (2.0 * q);
    const double sA = 2.0 * std::sqrt (A) * alpha;

    double b0, b1, b2, a0, a1, a2;
    switch (shape)
    {
        case Shape::peak:
            b0 = 1.0 + alpha * A; b1 = -2.0 * cw; b2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A; a1 = -2.0 * cw; a2 = 1.0 - alpha / A;
            break;
        case Shape::lowShelf:
            b0 = A * ((A + 1.0) - (A - 1.0) * cw + sA);
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cw);
            b2 = A * ((A + 1.0) - (A - 1.0) * cw - sA);
            a0 = (A + 1.0) + (A - 1.0) * cw + sA;
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cw);
            a2 = (A + 1.0) + (A - 1.0) * cw - sA;
            break;
        case Shape::highShelf:
        default:
            b0 = A * ((A + 1.0) + (A - 1.0) * cw + sA);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cw);
            b2 = A * ((A + 1.0) + (A - 1.0) * cw - sA);
            a0 = (A + 1.0) - (A - 1.0) * cw + sA;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cw);
            a2 = (A + 1.0) - (A - 1.0) * cw - sA;
            break;
    }
    Biquad r;
    r.b0 = b0 / a0; r.b1 = b1 / a0; r.b2 = b2 / a0;
    r.a1 = a1 / a0; r.a2 = a2 / a0;
    return r;
}

// Evaluates the transfer function on the unit circle, with z1 as a delay of one sample. sr must be
// the rate the coefficients were designed for, or the curve shifts in frequency.
double Biquad::magnitudeAt (double freq, double sr) const noexcept
{
    const double w = juce::MathConstants<double>::twoPi * freq / sr;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    return std::abs ((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

//==============================================================================
EqualiserPlugin::EqualiserPlugin (PluginCreationInfo info) : Plugin (info)
{
    const juce::NormalisableRange<float> gainRange (-20.0f, 20.0f), qRange (0.1f, 4.0f);
    lowFreq  = addParam ("Low-pass freq", "Low-pass freq", freqRange(), 80.0f);
    lowGain  = addParam ("Low-pass gain", "Low-pass gain", gainRange, 0.0f);
    lowQ     = addParam ("Low-pass Q", "Low-pass Q", qRange, 0.7f);
    midFreq1 = addParam ("Mid freq 1", "Mid freq 1", freqRange(), 500.0f);
    midGain1 = addParam ("Mid gain 1", "Mid gain 1", gainRange, 0.0f);
    midQ1    = addParam ("Mid Q 1", "Mid Q 1", qRange, 1.0f);
    midFreq2 = addParam ("Mid freq 2", "Mid freq 2", freqRange(), 3000.0f);
    midGain2 = addParam ("Mid gain 2", "Mid gain 2", gainRange, 0.0f);
    midQ2    = addParam ("Mid Q 2", "Mid Q 2", qRange, 1.0f);
    highFreq = addParam ("High-pass freq", "High-pass freq", freqRange(), 12000.0f);
    highGain = addParam ("High-pass gain", "High-pass gain", gainRange, 0.0f);
    highQ    = addParam ("High-pass Q", "High-pass Q", qRange, 0.7f);

    // The order here is the order in which the bands filter. Every pointer must be set, as
    // applyToBuffer and getResponseDb use them without a null test.
    const std::array<std::tuple<Biquad::Shape, AutomatableParameter*, AutomatableParameter*, AutomatableParameter*>, 4> layout {{
        { Biquad::Shape::lowShelf, lowFreq, lowGain, lowQ },
        { Biquad::Shape::peak, midFreq1, midGain1, midQ1 },
        { Biquad::Shape::peak, midFreq2, midGain2, midQ2 },
        { Biquad::Shape::highShelf, highFreq, highGain, highQ } }};
    for (size_t i = 0; i < bands.size(); ++i)
        std::tie (bands[i].shape, bands[i].freq, bands[i].gain, bands[i].q) = layout[i];
}

EqualiserPlugin::~EqualiserPlugin() = default;

void EqualiserPlugin::initialise (const PluginInitialisationInfo& info)
{
    // A new rate needs the reset that follows: applyToBuffer compares only frequency, gain and Q,
    // so an active band would otherwise keep coefficients made for the old rate.
    sampleRate = info.sampleRate > 0.0 ? info.sampleRate : 44100.0;
    reset();
}

void EqualiserPlugin::reset()
{
    for (auto& b : bands)
    {
        b.z = {};
        b.active = false;
    }
    // The bands keep their old f, g and qv, but with primed false the next block overwrites them
    // instead of gliding from them.
    primed = false;
}

bool EqualiserPlugin::isAtRest() const noexcept
{
    for (auto& b : bands)
        for (auto& z : b.z)
            if (std::abs (z[0]) >= 1.0e-9 || std::abs (z[1]) >= 1.0e-9)
                return false;
    return true;
}

// Bands in series multiply their magnitudes, which equals adding their decibels.
double EqualiserPlugin::getResponseDb (double freq) const
{
    double mag = 1.0;
    for (auto& b : bands)
    {
        const double g = finiteOr (b.gain->getCurrentValue(), 0.0);
        if (g != 0.0)
            mag *= Biquad::design (b.shape, sampleRate, finiteOr (b.freq->getCurrentValue(), 1000.0), g,
                                   finiteOr (b.q->getCurrentValue(), 0.7)).magnitudeAt (freq, sampleRate);
    }
    // The floor of 1.0e-12 keeps the logarithm finite; the result cannot go below -240 dB.
    return 20.0 * std::log10 (juce::jmax (1.0e-12, mag));
}

void EqualiserPlugin::processBand (Band& b, juce::AudioBuffer<float>& buf, int start, int num) noexcept
{
    // The coefficients stay fixed for the whole call, so a glide calls this once per short step.
    // The state carries over in b.z, which joins consecutive calls without a break. The buffer
    // needs two channels, which applyToBuffer checks.
    const auto& c = b.coeffs;
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* d = buf.getWritePointer (ch, start);
        double z1 = b.z[(size_t) ch][0], z2 = b.z[(size_t) ch][1];
        for (int i = 0; i < num; ++i)
        {
            const double x = d[i];
            // The order matters: y needs the old z1, and the new z1 needs the old z2, so z2 is
            // updated last.
            const double y = c.b0 * x + z1;
            z1 = c.b1 * x - c.a1 * y + z2;
            z2 = c.b2 * x - c.a2 * y;
            d[i] = (float) y;
        }
        // keep denormals and runaway values out of the state
        if (! std::isfinite (z1) || ! std::isfinite (z2)) z1 = z2 = 0.0;
        if (std::abs (z1) < 1.0e-30) z1 = 0.0;
        if (std::abs (z2) < 1.0e-30) z2 = 0.0;
        b.z[(size_t) ch][0] = z1;
        b.z[(size_t) ch][1] = z2;
    }
}

void EqualiserPlugin::applyToBuffer (const PluginRenderContext& rc)
{
    auto& buf = *rc.destBuffer;
    const int start = rc.bufferStartSample, n = rc.bufferNumSamples;
    if (n <= 0 || buf.getNumChannels() < 2)
        return;

    for (auto& b : bands)
    {
        // The lower limit keeps the frequency positive, which the ratio tf / f0 in the glide
        // relies on. Non-finite values are replaced first, since a NaN would never equal the
        // stored value.
        const double tf = juce::jlimit (10.0, 24000.0, finiteOr (b.freq->getCurrentValue(), 1000.0));
        const double tg = juce::jlimit (-20.0, 20.0, finiteOr (b.gain->getCurrentValue(), 0.0));
        const double tq = juce::jlimit (0.1, 4.0, finiteOr (b.q->getCurrentValue(), 0.7));

        if (! primed || ! b.active)
        {
            // jump to the target: nothing sounded through this band before
            b.f = tf; b.g = tg; b.qv = tq;
            if (b.g == 0.0)
            {
                b.active = false;
                continue;
            }
            b.coeffs = Biquad::design (b.shape, sampleRate, b.f, b.g, b.qv);
            if (! b.active)
                b.z = {};
            b.active = true;
            processBand (b, buf, start, n);
            continue;
        }

        // Exact comparison works because the stored values are copies of earlier targets, not
        // results of the glide's arithmetic.
        if (tf == b.f && tg == b.g && tq == b.qv)
        {
            if (b.g == 0.0)
            {
                b.active = false;   // settled at 0 dB: skip from now on
                b.z = {};
                continue;
            }
            processBand (b, buf, start, n);
            continue;
        }

        // a value moved: glide to it over this block in short steps
        const double f0 = b.f, g0 = b.g, q0 = b.qv;
        // Rounds up so that a remainder gets its own step: 100 samples give (100 + 31) / 32 = 4
        // steps, of 32, 32, 32 and 4.
        const int steps = juce::jmax (1, (n + rampStep - 1) / rampStep);
        for (int s = 0; s < steps; ++s)
        {
            const double a = (double) (s + 1) / steps;
            // Frequency moves by equal ratios: from 100 to 1600 Hz in 4 steps it passes 200, 400
            // and 800. Gain and Q move in straight lines.
            b.f = f0 * std::pow (tf / f0, a);
            b.g = g0 + (tg - g0) * a;
            b.qv = q0 + (tq - q0) * a;
            b.coeffs = Biquad::design (b.shape, sampleRate, b.f, b.g, b.qv);
            const int from = s * rampStep;
            processBand (b, buf, start + from, juce::jmin (rampStep, n - from));
        }
        // Rounding in pow may leave b.f just off tf. Storing the exact targets lets the next
        // block's comparison succeed and the glide end.
        b.f = tf; b.g = tg; b.qv = tq;
    }
    primed = true;
}

} // namespace engine
