#pragma once
// Modifiers: the LFO and the envelope follower.
//
// Both live in a track's modifier list and are assigned to parameters with
// AutomatableParameter::addModifier (value, offset, curve). The render plan
// runs every modifier once per block; an envelope follower reads the output of
// its home track (the track whose modifier list holds it: the followed track)
// and runs right after that track, which the plan renders before the tracks
// the follower drives.
//
// Settings are atomics, set from the message thread and read by the audio
// thread; the state tree mirrors them so that they can be saved.

#include "engine/model/Plugin.h"

namespace engine
{
class ModifierList;

namespace IDs
{
inline const juce::Identifier LFO { "LFO" };
inline const juce::Identifier ENVELOPEFOLLOWER { "ENVELOPEFOLLOWER" };
}

//==============================================================================
/** Low-frequency oscillator.
    Output, with w the wave at the current phase in -1..1:
      bipolar:  depth * w           (-depth..depth)
      unipolar: depth * (w + 1) / 2 (0..depth)
    While the transport plays, the phase follows the edit time,
      phase = rate * time + phase offset (cycles),
    so a render always gives the same trace; while stopped it runs freely. */
class LFOModifier : public Modifier
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LFOModifier>;

    enum Wave
    {
        waveSine = 0,
        waveTriangle = 1,
        waveSawUp = 2,
        waveSawDown = 3,
        waveSquare = 4,
        waveRandom = 5,       // a new random level every cycle (sample and hold)
        waveNoise = 6,        // random levels joined by straight lines
        numWaves = 7
    };

    explicit LFOModifier (juce::ValueTree state = juce::ValueTree (IDs::LFO));

    juce::String getName() const override { return "LFO"; }
    void initialise (double sampleRate, int blockSize) override;
    void applyToBlock (const ModifierRenderContext&) override;
    float getCurrentValue() const noexcept override { return current.load (std::memory_order_relaxed); }
    /** A resting graph still runs its LFOs (their phase runs on); what the
        controls they move can make sound is the plugins' to say. */
    bool isAtRest() const noexcept override { return true; }

    /** Wave number (rounded, limited to 0..numWaves-1). */
    void setWave (double w);
    int getWave() const noexcept { return wave.load(); }
    /** Rate type 0 is hertz, the only type; others are kept but read as hertz. */
    void setRateType (int t);
    int getRateType() const noexcept { return rateType.load(); }
    /** Hertz, limited to 0.01..50. */
    void setRate (double hz);
    float getRate() const noexcept { return rate.load(); }
    /** 0..1. */
    void setDepth (double d);
    float getDepth() const noexcept { return depth.load(); }
    void setBipolar (bool b);
    bool isBipolar() const noexcept { return bipolar.load(); }
    /** Phase offset in cycles; whole cycles are dropped (0..1). */
    void setPhase (double p);
    float getPhase() const noexcept { return phase.load(); }

    /** The wave's value (-1..1) at a phase in cycles; `cycle` seeds the random waves. */
    static float waveValue (int wave, double phaseInCycles) noexcept;

private:
    std::atomic<int> wave { waveSine }, rateType { 0 };
    std::atomic<float> rate { 1.0f }, depth { 1.0f }, phase { 0.0f };
    std::atomic<bool> bipolar { true };
    std::atomic<float> current { 0.0f };
    double freePhase = 0.0;   // audio thread: the phase while stopped
};

//==============================================================================
/** Envelope follower: follows the peak level of its home track's audio with
    attack and release times. Output: depth * level, the level linear 0..1
    (limited to 1), depth -1..1. */
class EnvelopeFollowerModifier : public Modifier
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<EnvelopeFollowerModifier>;

    explicit EnvelopeFollowerModifier (juce::ValueTree state = juce::ValueTree (IDs::ENVELOPEFOLLOWER));

    juce::String getName() const override { return "Envelope Follower"; }
    bool listensToHomeTrack() const noexcept override { return true; }
    void initialise (double sampleRate, int blockSize) override;
    void applyToBlock (const ModifierRenderContext&) override;
    float getCurrentValue() const noexcept override { return current.load (std::memory_order_relaxed); }
    /** Resting once its level has fallen to zero. */
    bool isAtRest() const noexcept override { return env == 0.0f; }

    /** Milliseconds; attack at least 0.01, release at least 0.1. */
    void setAttack (double ms);
    float getAttack() const noexcept { return attackMs.load(); }
    void setRelease (double ms);
    float getRelease() const noexcept { return releaseMs.load(); }
    /** -1..1. */
    void setDepth (double d);
    float getDepth() const noexcept { return depth.load(); }

    /** The followed level (0..1) after the last block. */
    float getLevel() const noexcept { return level.load (std::memory_order_relaxed); }

private:
    std::atomic<float> attackMs { 10.0f }, releaseMs { 150.0f }, depth { 1.0f };
    std::atomic<float> current { 0.0f }, level { 0.0f };
    float env = 0.0f;   // audio thread
};

//==============================================================================
/** A modifier made from a state tree of type IDs::LFO or IDs::ENVELOPEFOLLOWER
    (its properties restore the settings); null for other types. */
Modifier::Ptr createModifier (const juce::ValueTree& state);

/** Makes a modifier from a state tree and inserts it into the list at index
    (-1 appends). Returns the inserted modifier, or null for an unknown type. */
Modifier* insertModifier (ModifierList&, const juce::ValueTree& state, int index = -1);

/** How an assignment's curve bends a modifier's output before value and
    offset are applied: 0.5 (and anything not strictly between 0 and 1) is
    straight; below 0.5 small outputs are pushed down, above 0.5 up. The sign
    of a bipolar output is kept: out = sign(x) * |x|^k, k = log(curve) / log(0.5),
    for |x| <= 1 (larger magnitudes pass unchanged). */
float applyModifierCurve (float modifierOutput, float curve) noexcept;

} // namespace engine
