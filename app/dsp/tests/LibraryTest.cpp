// The building blocks of instruments/lib/vesk.lib, sample by sample, through
// the interpreter (the built classes are checked against it elsewhere).
#include "DspHarness.h"
#include "Interpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>

using namespace veskdaw::dsptest;

namespace {

struct BlockCase
{
    const char* what;
    const char* code; // `v` is the library, `w` the library with counters capped at 5
    // When not empty, it needs at least as many entries as expected, because the test reads both
    // with one index.
    std::vector<float> gate; // gate per sample (empty: gate 0)
    // Its length sets how many samples are rendered.
    std::vector<float> expected;
    float tolerance;
};
// GoogleTest finds this by overload and prints the case's name instead of its raw bytes.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.what; }

// Reads the 32-bit state as signed and scales it by about 2^-31, so results span roughly -1 to 1;
// state 12345 gives about 5.75e-6.
float noiseValue(uint32_t state) { return static_cast<float>(static_cast<int32_t>(state)) * 4.656613e-10f; }

class LibraryBlock : public ::testing::TestWithParam<BlockCase>
{
};

} // namespace

TEST_P(LibraryBlock, ProducesTheStatedSamples)
{
    const auto& c = GetParam();
    std::string error;
    // Both library names are defined ahead of every snippet. The bracketed part is Faust's
    // explicit substitution, which rebinds CAP for w and leaves v as it is.
    auto interp = InterpretedDsp::fromSource("block", std::string("v = library(\"vesk.lib\");\nw = library(\"vesk.lib\")[CAP = 5;];\n") + c.code, error);
    // Must be an ASSERT: the next line dereferences interp.
    ASSERT_NE(interp, nullptr) << error;
    // Declared after interp, so it is destroyed first, while the factory behind its instance still
    // exists. The rate matters to the expected values: 12000 Hz advances a phase by 0.25 per
    // sample.
    Harness h(interp->create(), 48000);
    for (size_t i = 0; i < c.expected.size(); ++i) {
        if (!c.gate.empty())
            h.set("gate", c.gate[i]);
        // One sample per call lets the gate change between any two samples.
        const auto r = h.render(1, 1);
        EXPECT_NEAR(r.left[0], c.expected[i], c.tolerance) << c.what << ", sample " << i;
    }
}

// The delay cases feed 1 - mem(1), which is 1 on the first sample and 0 afterwards, so they list
// the tap weights: a delay of 1.25 gives 0.75 one sample late and 0.25 two samples late. Ramps
// count from 1 at the edge: with A=2 and D=4, counts 1, 2 and 3 give 1/2, 1 and 1 - 1/4. The
// ADSR's decay and release each move 0.5 in four samples, hence steps of 0.125. The follower's
// times are multiples of 6.91 samples, giving factors of exp(-1) and exp(-0.5) per sample.
INSTANTIATE_TEST_SUITE_P(Vesk, LibraryBlock, ::testing::Values(
    BlockCase{ "noise starts at 12345 * 2^-31", "process = v.noise;", {},
        { noiseValue(12345u), noiseValue(1103515245u * 12345u + 12345u) }, 0.0f },
    BlockCase{ "phasor stays 0 on the first sample", "process = v.phasor(12000.0);", {},
        { 0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.25f }, 1e-6f },
    BlockCase{ "table sine at 0, a quarter and three quarters", "process = v.tsin(0.0) + 2.0 * v.tsin(0.25) + 4.0 * v.tsin(0.75);", {},
        { -2.0f }, 1e-6f },
    BlockCase{ "trigger counter", "process = v.trigcount(button(\"gate\"));",
        { 0, 0, 0, 1, 1, 0, 0, 0, 1, 1 }, { 0, 0, 0, 1, 2, 3, 4, 5, 1, 2 }, 0.0f },
    BlockCase{ "held counter freezes on release", "process = v.heldcount(button(\"gate\"));",
        { 0, 0, 0, 1, 1, 0, 0, 0, 1, 1 }, { 0, 0, 0, 1, 2, 2, 2, 2, 1, 2 }, 0.0f },
    BlockCase{ "release counter", "process = v.relcount(button(\"gate\"));",
        { 0, 0, 0, 1, 1, 0, 0, 0, 1, 1 }, { 1, 2, 3, 0, 0, 1, 2, 3, 0, 0 }, 0.0f },
    // Counters stop at their cap instead of wrapping to negative values (w: CAP = 5).
    BlockCase{ "release counter stops at the cap", "process = w.relcount(button(\"gate\"));", {},
        { 1, 2, 3, 4, 5, 5, 5, 5 }, 0.0f },
    BlockCase{ "trigger counter stops at the cap", "process = w.trigcount(button(\"gate\"));",
        { 1, 1, 1, 1, 1, 1, 1, 1 }, { 1, 2, 3, 4, 5, 5, 5, 5 }, 0.0f },
    BlockCase{ "AD ramp A=2 D=4", "process = v.adramp(2.0, 4.0, v.trigcount(button(\"gate\")));",
        { 1, 0, 0, 0, 0, 0, 0 }, { 0.5f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f }, 1e-6f },
    BlockCase{ "gated ADSR A=2 D=4 S=0.5 R=4", "process = v.adsrs(2.0, 4.0, 0.5, 4.0, button(\"gate\"));",
        { 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0 },
        { 0.5f, 1.0f, 0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f, 0.0f, 0.0f }, 1e-6f },
    BlockCase{ "smoother with no time passes the input", "process = 3.0 : v.smooth(hslider(\"tau\", 0, 0, 1, 0.1));", {},
        { 3.0f, 3.0f, 3.0f }, 0.0f },
    BlockCase{ "one-pole smoother starts from 0", "process = 1.0 : v.smooth(1.0 / 48000.0);", {},
        { 1.0f - std::exp(-1.0f), 1.0f - std::exp(-2.0f) }, 1e-6f },
    BlockCase{ "rotation oscillator at a quarter of the rate", "process = v.rotosc(12000.0);", {},
        { 0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 1.0f }, 1e-6f },
    BlockCase{ "PTR sawtooth at a quarter of the rate", "process = v.ptrsaw(12000.0);", {},
        { -0.5f, 0.0f, 0.5f, 1.0f, -0.5f, 0.0f }, 1e-6f },
    BlockCase{ "gate follower attack and release", "process = v.gatefollow(6.91 / 48000.0, 13.82 / 48000.0, button(\"gate\"));",
        { 1, 1, 0, 0 },
        { 1.0f - std::exp(-1.0f), 1.0f - std::exp(-2.0f), (1.0f - std::exp(-2.0f)) * std::exp(-0.5f),
          (1.0f - std::exp(-2.0f)) * std::exp(-1.0f) }, 1e-6f },
    BlockCase{ "Lagrange read at a whole delay", "process = (1 - mem(1)) : v.lagrange4(8, 2.0);", {},
        { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f }, 1e-5f },
    BlockCase{ "Lagrange read half-way", "process = (1 - mem(1)) : v.lagrange4(8, 2.5);", {},
        { 0.0f, -0.0390625f, 0.46875f, 0.703125f, -0.15625f, 0.0234375f, 0.0f }, 1e-5f },
    BlockCase{ "Lagrange taps held at the limit", "process = (1 - mem(1)) : v.lagrange4(1, 2.0);", {},
        { 0.0f, 1.0f, 0.0f }, 1e-5f },
    BlockCase{ "linear fractional read", "process = (1 - mem(1)) : v.fdel(1.25);", {},
        { 0.0f, 0.75f, 0.25f, 0.0f }, 1e-6f },
    BlockCase{ "DPW sawtooth is 0 on the first sample", "process = v.dpwsaw(20.0, 1000.0);", {},
        { 0.0f }, 0.0f }));

// Half of 48000 is 24000 Hz, so all three cutoffs lie above it.
TEST(LibraryFilters, CutoffAboveHalfTheRateStaysStable)
{
    std::string error;
    auto interp = InterpretedDsp::fromSource("bp",
        "v = library(\"vesk.lib\");\nprocess = v.noise : v.bp(30000.0, 8.0) : v.hp4(40000.0) : v.lp3(25000.0);", error);
    ASSERT_NE(interp, nullptr) << error;
    Harness h(interp->create(), 48000);
    const auto r = h.render(48000);
    float peak = 0.0f;
    // std::max(peak, NaN) would return peak and hide the NaN, so non-finite samples become
    // INFINITY, which later finite samples cannot lower.
    for (float x : r.left)
        peak = std::isfinite(x) ? std::max(peak, std::abs(x)) : INFINITY;
    EXPECT_LT(peak, 100.0f);
    // Silence would also pass the upper bound, so some output is required.
    EXPECT_GT(peak, 0.0f);
}
