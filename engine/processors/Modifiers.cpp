/*
 * Two control sources give one value per block: an oscillator driven by the edit time or a
 * free-running phase, and a follower that tracks the peak level of its home track. Setters limit
 * the numeric settings, store them in atomics and mirror them in the state tree; the constructors
 * read the tree through the same setters, so loaded values meet the same limits. applyToBlock
 * reads the atomics and publishes its result in current. createModifier picks the class by tree
 * type, and applyModifierCurve is a separate, stateless shaping function.
 */
#include "Modifiers.h"
#include "engine/model/Track.h"

#include <cmath>

namespace engine
{
namespace
{
float finiteOr (double v, float fallback) noexcept { return std::isfinite (v) ? (float) v : fallback; }

/** A repeatable random level in -1..1 for a whole cycle number. */
float hashLevel (juce::int64 cycle) noexcept
{
    // Unsigned arithmetic wraps by definition, so negative cycles and overflow are allowed. The
    // result depends on the cycle number alone, which lets waveNoise ask for the next cycle's
    // level in advance.
    auto x = (juce::uint64) cycle * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 33;
    // The top 53 bits fit a double exactly; 0 maps to -1 and 2^52 to 0. Cycle 0 stays 0 through
    // the mixing, so its level is -1.
    return (float) ((double) (x >> 11) / (double) (1ull << 53) * 2.0 - 1.0);
}
} // namespace

//==============================================================================
LFOModifier::LFOModifier (juce::ValueTree s) : Modifier (std::move (s))
{
    if (! state.isValid())
        state = juce::ValueTree (IDs::LFO);
    setWave (state.getProperty ("wave", (int) waveSine));
    setRateType (state.getProperty ("rateType", 0));
    setRate (state.getProperty ("rate", 1.0));
    setDepth (state.getProperty ("depth", 1.0));
    setBipolar (state.getProperty ("bipolar", true));
    setPhase (state.getProperty ("phase", 0.0));
}

void LFOModifier::setWave (double w)
{
    // Rounds to the nearest wave: 2.6 gives 3, and 9 is limited to 6. A non-finite number falls
    // back to the sine.
    const int v = std::isfinite (w) ? juce::jlimit (0, numWaves - 1, (int) std::lround (w)) : (int) waveSine;
    wave.store (v);
    state.setProperty ("wave", v, nullptr);
}

void LFOModifier::setRateType (int t)
{
    rateType.store (t);
    state.setProperty ("rateType", t, nullptr);
}

void LFOModifier::setRate (double hz)
{
    const float v = juce::jlimit (0.01f, 50.0f, finiteOr (hz, 1.0f));
    rate.store (v);
    state.setProperty ("rate", v, nullptr);
}

void LFOModifier::setDepth (double d)
{
    const float v = juce::jlimit (0.0f, 1.0f, finiteOr (d, 1.0f));
    depth.store (v);
    state.setProperty ("depth", v, nullptr);
}

void LFOModifier::setBipolar (bool b)
{
    bipolar.store (b);
    state.setProperty ("bipolar", b, nullptr);
}

void LFOModifier::setPhase (double p)
{
    // floor wraps negative offsets too: 2.25 gives 0.25 and -0.25 gives 0.75. A tiny negative p
    // can round to exactly 1.0 in the subtraction, hence the test below.
    double v = std::isfinite (p) ? p - std::floor (p) : 0.0;
    if (v >= 1.0)
        v = 0.0;
    phase.store ((float) v);
    state.setProperty ("phase", v, nullptr);
}

float LFOModifier::waveValue (int w, double ph) noexcept
{
    // Unlike truncation, floor handles negative phases: -0.25 is cycle -1 with x = 0.75.
    const double cycle = std::floor (ph);
    const double x = ph - cycle;   // 0..1
    switch (w)
    {
        // Starts at 0 and rises like the sine: 1 at x = 0.25, 0 at 0.5, -1 at 0.75.
        case waveTriangle: return (float) (x < 0.25 ? 4.0 * x : x < 0.75 ? 2.0 - 4.0 * x : 4.0 * x - 4.0);
        case waveSawUp:    return (float) (2.0 * x - 1.0);
        case waveSawDown:  return (float) (1.0 - 2.0 * x);
        case waveSquare:   return x < 0.5 ? 1.0f : -1.0f;
        case waveRandom:   return hashLevel ((juce::int64) cycle);
        case waveNoise:
        {
            // The end level b is the next cycle's a, so the lines meet at the cycle boundary.
            const float a = hashLevel ((juce::int64) cycle), b = hashLevel ((juce::int64) cycle + 1);
            return a + (b - a) * (float) x;
        }
        case waveSine:
        default:           return (float) std::sin (juce::MathConstants<double>::twoPi * x);
    }
}

void LFOModifier::initialise (double, int)
{
    freePhase = 0.0;
}

void LFOModifier::applyToBlock (const ModifierRenderContext& c)
{
    const double hz = rate.load (std::memory_order_relaxed);
    double ph;
    // The wave is read once, at the block's start. At 2 Hz, time 1.5 s and offset 0.25 the phase
    // is 3.25, where the sine gives 1. freePhase is left at the block's end, so a stop carries on
    // without a jump.
    if (c.isPlaying)
    {
        ph = hz * c.editTime.start + phase.load (std::memory_order_relaxed);
        freePhase = ph + hz * (c.numSamples / c.sampleRate);
    }
    else
    {
        ph = freePhase;
        freePhase += hz * (c.numSamples / c.sampleRate);
    }
    // Dropping whole cycles keeps the fraction precise; the random waves take other cycle numbers
    // from there on.
    if (freePhase > 1.0e6)
        freePhase -= std::floor (freePhase);

    const float w = waveValue (wave.load (std::memory_order_relaxed), ph);
    const float d = depth.load (std::memory_order_relaxed);
    current.store (bipolar.load (std::memory_order_relaxed) ? d * w : d * (w + 1.0f) * 0.5f,
                   std::memory_order_relaxed);
}

//==============================================================================
EnvelopeFollowerModifier::EnvelopeFollowerModifier (juce::ValueTree s) : Modifier (std::move (s))
{
    if (! state.isValid())
        state = juce::ValueTree (IDs::ENVELOPEFOLLOWER);
    setAttack (state.getProperty ("attack", 10.0));
    setRelease (state.getProperty ("release", 150.0));
    setDepth (state.getProperty ("depth", 1.0));
}

void EnvelopeFollowerModifier::setAttack (double ms)
{
    // The lower limit keeps the divisor in applyToBlock's exponent away from zero.
    const float v = juce::jlimit (0.01f, 60000.0f, finiteOr (ms, 10.0f));
    attackMs.store (v);
    state.setProperty ("attack", v, nullptr);
}

void EnvelopeFollowerModifier::setRelease (double ms)
{
    const float v = juce::jlimit (0.1f, 60000.0f, finiteOr (ms, 150.0f));
    releaseMs.store (v);
    state.setProperty ("release", v, nullptr);
}

void EnvelopeFollowerModifier::setDepth (double d)
{
    const float v = juce::jlimit (-1.0f, 1.0f, finiteOr (d, 1.0f));
    depth.store (v);
    state.setProperty ("depth", v, nullptr);
}

void EnvelopeFollowerModifier::initialise (double, int)
{
    env = 0.0f;
    level.store (0.0f);
    current.store (0.0f);
}

void EnvelopeFollowerModifier::applyToBlock (const ModifierRenderContext& c)
{
    const double sr = c.sampleRate > 0.0 ? c.sampleRate : 44100.0;
    // One-pole smoothing: after the set time the level has covered about 63% of the way to a
    // steady input. 10 ms at 48000 Hz is 480 samples, a coefficient of about 0.0021.
    const float att = 1.0f - (float) std::exp (-1.0 / (attackMs.load (std::memory_order_relaxed) * 0.001 * sr));
    const float rel = 1.0f - (float) std::exp (-1.0 / (releaseMs.load (std::memory_order_relaxed) * 0.001 * sr));

    float e = std::isfinite (env) ? env : 0.0f;
    if (c.homeTrackAudio != nullptr && c.homeTrackNumSamples > 0 && c.homeTrackAudio->getNumChannels() > 0)
    {
        const auto& a = *c.homeTrackAudio;
        // With one channel chans - 1 is 0, so both pointers read it; channels past the second are
        // ignored.
        const int chans = juce::jmin (2, a.getNumChannels());
        const auto* l = a.getReadPointer (0);
        const auto* r = a.getReadPointer (chans - 1);
        for (int i = 0; i < c.homeTrackNumSamples; ++i)
        {
            const float x = juce::jmax (std::abs (l[i]), std::abs (r[i]));
            if (std::isfinite (x))
                e += (x > e ? att : rel) * (x - e);
        }
    }
    else
    {
        // no audio from the home track yet: the level decays as for silence
        const int n = juce::jmax (0, c.numSamples);
        // Gives in one step what the loop above would reach after n samples of x = 0.
        e *= (float) std::pow (1.0 - rel, (double) n);
    }
    // The decay only multiplies, so it would linger at tiny values, while isAtRest waits for an
    // exact zero.
    if (e < 1.0e-9f)
        e = 0.0f;
    // env keeps the unlimited level: after a peak of 2 the output holds at 1 until the release has
    // halved env.
    env = e;
    const float lvl = juce::jmin (1.0f, e);
    level.store (lvl, std::memory_order_relaxed);
    current.store (depth.load (std::memory_order_relaxed) * lvl, std::memory_order_relaxed);
}

//==============================================================================
Modifier::Ptr createModifier (const juce::ValueTree& state)
{
    if (state.hasType (IDs::LFO))
        return new LFOModifier (state);
    if (state.hasType (IDs::ENVELOPEFOLLOWER))
        return new EnvelopeFollowerModifier (state);
    return nullptr;
}

Modifier* insertModifier (ModifierList& list, const juce::ValueTree& state, int index)
{
    auto m = createModifier (state);
    if (m == nullptr)
        return nullptr;
    return list.insertModifier (m, index, nullptr);
}

float applyModifierCurve (float x, float curve) noexcept
{
    // The negated test also catches a NaN curve, for which both comparisons are false.
    if (! (curve > 0.0f && curve < 1.0f) || curve == 0.5f || ! std::isfinite (x))
        return x;
    const float mag = std::abs (x);
    if (mag > 1.0f || mag == 0.0f)
        return x;
    // k makes an input of 0.5 come out as curve itself: 0.25 gives k = 2, so 0.5 becomes 0.25 and
    // -0.5 becomes -0.25.
    const float k = std::log (curve) / std::log (0.5f);
    const float y = std::pow (mag, k);
    return x < 0.0f ? -y : y;
}

} // namespace engine
