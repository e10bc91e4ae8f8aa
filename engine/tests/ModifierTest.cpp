// Modifiers on parameter traces: the LFO's rate, depth, waves, phase and
// polarity, assignment value, offset and curve; the envelope follower
// following another track's level, whatever the tracks' order.

#include "MediaTestUtil.h"

#include "engine/processors/Modifiers.h"

using namespace engine;
using namespace engine::testing;

namespace
{
/** Records its parameter's value at every block (and makes no sound). */
class ProbePlugin : public Plugin
{
public:
    static inline const char* xmlTypeName = "testProbe";
    explicit ProbePlugin (PluginCreationInfo i) : Plugin (i)
    {
        value = addParam ("value", "Value", { 0.0f, 1.0f }, 0.0f);
        // Room is reserved up front because applyToBuffer records only while size is below
        // capacity: a push never reallocates during a render, and blocks beyond the reserve go
        // unrecorded.
        trace.reserve (100000);
    }
    juce::String getName() const override { return "Probe"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override {}   // renders re-initialise: the test clears
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext& c) override
    {
        // The value is stamped with the block's start time, so the tests compare it with the
        // modifier's output at that instant, not at the block's middle or end.
        if (trace.size() < trace.capacity())
            trace.push_back ({ c.editTime.start, value->getCurrentValue() });
    }
    AutomatableParameter* value;
    std::vector<std::pair<double, float>> trace;
};

} // namespace

TEST (LFOWaves, ValuesThroughACycle)
{
    struct Case { int wave; float at0, atQuarter, atHalf, atThreeQuarters; };
    // Each row gives the wave at 0, 1/4, 1/2 and 3/4 of a cycle. The rising saw is 2 * fraction -
    // 1, so a quarter in gives 2 * 0.25 - 1 = -0.5; the square has already flipped at exactly one
    // half.
    const Case cases[] = {
        { LFOModifier::waveSine, 0.0f, 1.0f, 0.0f, -1.0f },
        { LFOModifier::waveTriangle, 0.0f, 1.0f, 0.0f, -1.0f },
        { LFOModifier::waveSawUp, -1.0f, -0.5f, 0.0f, 0.5f },
        { LFOModifier::waveSawDown, 1.0f, 0.5f, 0.0f, -0.5f },
        { LFOModifier::waveSquare, 1.0f, 1.0f, -1.0f, -1.0f },
    };
    for (auto& c : cases)
    {
        // The phases start at 3 rather than 0, so a wave that failed to drop the whole cycles
        // would miss the table's values.
        EXPECT_NEAR (LFOModifier::waveValue (c.wave, 3.0), c.at0, 1.0e-6) << c.wave;
        EXPECT_NEAR (LFOModifier::waveValue (c.wave, 3.25), c.atQuarter, 1.0e-6) << c.wave;
        EXPECT_NEAR (LFOModifier::waveValue (c.wave, 3.5), c.atHalf, 1.0e-6) << c.wave;
        EXPECT_NEAR (LFOModifier::waveValue (c.wave, 3.75), c.atThreeQuarters, 1.0e-6) << c.wave;
    }
    // the random waves repeat per cycle and stay in range
    for (int w : { (int) LFOModifier::waveRandom, (int) LFOModifier::waveNoise })
        for (double ph = 0.0; ph < 20.0; ph += 0.37)
        {
            const float v = LFOModifier::waveValue (w, ph);
            EXPECT_LE (std::abs (v), 1.0f);
            // Asking twice for one phase must give the identical value: the random waves are
            // functions of phase and keep no running generator state.
            EXPECT_EQ (v, LFOModifier::waveValue (w, ph));
        }
    // 2.1 and 2.9 lie in the same cycle, over which waveRandom holds a single value.
    EXPECT_EQ (LFOModifier::waveValue (LFOModifier::waveRandom, 2.1), LFOModifier::waveValue (LFOModifier::waveRandom, 2.9));
}

TEST (LFOSettings, LimitsAndState)
{
    LFOModifier lfo;
    // The rate is limited to 0.01 to 50, so out-of-range requests land on the nearest end.
    lfo.setRate (100.0);
    EXPECT_EQ (lfo.getRate(), 50.0f);
    lfo.setRate (0.0001);
    EXPECT_EQ (lfo.getRate(), 0.01f);
    lfo.setWave (9.0);
    EXPECT_EQ (lfo.getWave(), LFOModifier::numWaves - 1);
    lfo.setWave (2.4);
    EXPECT_EQ (lfo.getWave(), 2);
    // Phase wraps instead of clamping: 1.25 cycles is the same place as 0.25, where a clamp would
    // have given 1.
    lfo.setPhase (1.25);
    EXPECT_FLOAT_EQ (lfo.getPhase(), 0.25f);
    // NaN compares false with everything, so a plain range check can let it through, and it would
    // then spread into each value computed from the depth.
    lfo.setDepth (std::nan (""));
    EXPECT_EQ (lfo.getDepth(), 1.0f);
    lfo.setBipolar (false);

    // made again from its state tree, it has the same settings
    auto copy = createModifier (lfo.state.createCopy());
    // The cast pointer only borrows from copy, which must outlive it.
    auto* l2 = dynamic_cast<LFOModifier*> (copy.get());
    ASSERT_NE (l2, nullptr);
    EXPECT_EQ (l2->getWave(), 2);
    EXPECT_FLOAT_EQ (l2->getPhase(), 0.25f);
    EXPECT_FALSE (l2->isBipolar());
    // A tree of an unknown type yields null rather than some default modifier, so callers have to
    // check the result.
    EXPECT_EQ (createModifier (juce::ValueTree ("OTHER")), nullptr);

    EnvelopeFollowerModifier f;
    // Negative depth is legal, but only down to -1.
    f.setDepth (-3.0);
    EXPECT_EQ (f.getDepth(), -1.0f);
    // Attack has to stay above zero because it is a divisor in the smoothing coefficient, 1 - exp
    // (-1 / (attack * sample rate)).
    f.setAttack (0.0);
    EXPECT_GT (f.getAttack(), 0.0f);
}

TEST (ModifierCurve, BendsTheOutput)
{
    // A curve of 0.5 is the straight line and hands the input back exactly. Below it small values
    // are pushed down (0.25 squares them: 0.5 becomes 0.25), above it they are lifted, and full
    // scale stays at 1.
    EXPECT_EQ (applyModifierCurve (0.3f, 0.5f), 0.3f);
    EXPECT_NEAR (applyModifierCurve (0.5f, 0.25f), 0.25f, 1.0e-6f);     // k = 2
    EXPECT_NEAR (applyModifierCurve (-0.5f, 0.25f), -0.25f, 1.0e-6f);   // sign kept
    EXPECT_GT (applyModifierCurve (0.5f, 0.75f), 0.5f);
    EXPECT_EQ (applyModifierCurve (1.0f, 0.1f), 1.0f);
    EXPECT_EQ (applyModifierCurve (0.4f, 0.0f), 0.4f);                  // out of range: straight
}

TEST_F (MediaFixture, LFODrivesAParameterTrace)
{
    engine.getPluginManager().createBuiltInType<ProbePlugin>();
    auto edit = newEdit (1);
    auto& t = *edit->getTrack (0);
    auto probe = make<ProbePlugin> (*edit);
    t.getPluginList().insertPlugin (probe, 0);
    probe->value->setParameter (0.5f, juce::dontSendNotification);

    auto* lfo = dynamic_cast<LFOModifier*> (insertModifier (t.getModifierList(), juce::ValueTree (IDs::LFO)));
    ASSERT_NE (lfo, nullptr);
    lfo->setWave (LFOModifier::waveSine);
    lfo->setRate (2.0);
    lfo->setDepth (1.0);
    lfo->setBipolar (true);
    lfo->setPhase (0.25);
    // The last three arguments are the assignment's value, offset and curve. Around the base of
    // 0.5, a value of 0.4 swings the parameter between 0.1 and 0.9, clear of its 0 and 1 limits,
    // so no clipping distorts the sine.
    probe->value->addModifier (*lfo, 0.4f, 0.0f, 0.5f);

    probe->trace.clear();
    render (*edit, 1.0, 64);
    // Without a minimum length, an empty or short trace would let the loop below pass while
    // checking next to nothing.
    ASSERT_GT (probe->trace.size(), 700u);
    float lo = 1.0f, hi = 0.0f;
    for (auto& [time, v] : probe->trace)
    {
        // Phase counts in cycles and adds to rate * time, so the trace starts on the crest: at
        // time 0 the sine is at a quarter turn and the value is 0.9.
        const double expected = 0.5 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * (2.0 * time + 0.25));
        ASSERT_NEAR (v, expected, 1.0e-4) << time;
        lo = juce::jmin (lo, v);
        hi = juce::jmax (hi, v);
    }
    EXPECT_NEAR (hi - lo, 0.8f, 0.01f);   // the assignment's value sets the swing

    // unipolar at half depth with an offset and a bent curve
    lfo->setBipolar (false);
    lfo->setDepth (0.5);
    lfo->setWave (LFOModifier::waveSawUp);
    lfo->setPhase (0.0);
    // The old assignment comes off first, so the second trace carries only the new value, offset
    // and curve.
    probe->value->removeModifier (*lfo);
    probe->value->setParameter (0.1f, juce::dontSendNotification);
    probe->value->addModifier (*lfo, 1.0f, 0.1f, 0.25f);
    probe->trace.clear();
    render (*edit, 1.0, 64);
    ASSERT_GT (probe->trace.size(), 700u);
    for (auto& [time, v] : probe->trace)
    {
        const double saw = 2.0 * (2.0 * time - std::floor (2.0 * time)) - 1.0;
        // Unipolar output maps -1..1 to 0..1 before depth scales it, and the curve comes after
        // depth. At 0.25 s the saw is 0, out is 0.25, its square 0.0625, and with offset and base
        // the parameter reads 0.2625. Bending before scaling would give 0.325 instead.
        const double out = 0.5 * (saw + 1.0) / 2.0;
        const double expected = juce::jlimit (0.0, 1.0, 0.1 + (out * out + 0.1));
        ASSERT_NEAR (v, expected, 1.0e-4) << time;
    }
}

TEST_F (MediaFixture, EnvelopeFollowerFollowsItsSourceTrack)
{
    engine.getPluginManager().createBuiltInType<ProbePlugin>();

    // order 0: the source track first; order 1: the target track first
    std::vector<std::vector<std::pair<double, float>>> traces;
    for (int order = 0; order < 2; ++order)
    {
        auto edit = newEdit (2);
        auto& source = *edit->getTrack (order == 0 ? 0 : 1);
        auto& target = *edit->getTrack (order == 0 ? 1 : 0);

        // the source: a DC level of 0.8 from 1 s to 2 s
        auto dc = make<DcPlugin> (*edit);
        source.getPluginList().insertPlugin (dc, 0);
        auto& curve = dc->level->getCurve();
        // Two points at the same time make a vertical step, so the level jumps at 1 s and at 2 s
        // without a ramp.
        curve.addPoint (0.0, 0.0f, 0.0f);
        curve.addPoint (1.0, 0.0f, 0.0f);
        curve.addPoint (1.0, 0.8f, 0.0f);
        curve.addPoint (2.0, 0.8f, 0.0f);
        curve.addPoint (2.0, 0.0f, 0.0f);

        auto probe = make<ProbePlugin> (*edit);
        target.getPluginList().insertPlugin (probe, 0);
        probe->value->setParameter (0.0f, juce::dontSendNotification);

        // The follower sits in the source track's list while the parameter it drives is on the
        // other track, which is what makes the rendering order matter.
        auto* f = dynamic_cast<EnvelopeFollowerModifier*> (insertModifier (source.getModifierList(), juce::ValueTree (IDs::ENVELOPEFOLLOWER)));
        ASSERT_NE (f, nullptr);
        f->setAttack (5.0);
        f->setRelease (50.0);
        f->setDepth (1.0);
        probe->value->addModifier (*f, 1.0f, 0.0f, 0.5f);

        probe->trace.clear();
        const auto out = render (*edit, 3.0, 256);
        traces.push_back (probe->trace);

        // The source renders first, so each block's probe value is the level
        // followed through the end of that same block.
        const float att = 1.0f - (float) std::exp (-1.0 / (0.005 * testRate));
        const float rel = 1.0f - (float) std::exp (-1.0 / (0.050 * testRate));
        float e = 0.0f;
        // A shorter block at the end is left out, since the loop below steps through exactly 256
        // samples for each trace entry.
        const size_t fullBlocks = (size_t) out.getNumSamples() / 256;
        ASSERT_GE (probe->trace.size(), fullBlocks);
        for (size_t b = 0; b < fullBlocks; ++b)
        {
            for (int i = (int) b * 256; i < (int) (b + 1) * 256; ++i)
            {
                // The probe's track is silent, so the rendered mix can stand in for the source's
                // level. The louder channel counts.
                const float x = std::max (std::abs (out.getSample (0, i)), std::abs (out.getSample (1, i)));
                // e carries over from block to block, and the coefficient is chosen per sample:
                // attack while the input is above the envelope, release otherwise.
                e += (x > e ? att : rel) * (x - e);
            }
            ASSERT_NEAR (probe->trace[b].second, std::min (1.0f, e), 1.0e-4f) << "order " << order << ", block " << b;
        }
        auto valueAt = [&] (double t)
        {
            for (auto& [time, v] : probe->trace)
                if (time >= t)
                    return v;
            return -1.0f;
        };
        EXPECT_EQ (valueAt (0.5), 0.0f);
        EXPECT_NEAR (valueAt (1.05), 0.8f, 0.01f);      // 10 attack times and a block in
        EXPECT_NEAR (valueAt (1.9), 0.8f, 1.0e-3f);
        EXPECT_LT (valueAt (2.3), 0.01f);               // 6 release times out
        // 30 ms into a 50 ms release leaves about 0.8 * exp (-0.6) = 0.44, and the lookup may land
        // up to a block later, hence the looser 0.3.
        EXPECT_GT (valueAt (2.03), 0.3f);               // but not at once
    }
    // Exact equality: with the target track first, the follower must not lag by even one block.
    ASSERT_EQ (traces[0].size(), traces[1].size());
    for (size_t i = 0; i < traces[0].size(); ++i)
        ASSERT_EQ (traces[0][i].second, traces[1][i].second) << i;
}
