// The stated behaviour of the hand drums (conga, darbuka, dhol, guira) and the
// noise voices (crash_noise, rev_crash, chip_noise, riser), as tables of
// cases: which voices ignore the gate's fall, where each sound ends, the
// membrane modes and the dhol's pitch, the darbuka's tek/dum balance, the
// guira's burst and scrape, the crash's decay and the reversed swell, and
// the noise paths (dhol slap, conga tone, crash_noise, chip_noise, riser)
// against references built from the noise source.
#include "DspHarness.h"
#include "Measure.h"
#include "VoiceCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace veskdaw;
using namespace veskdaw::dsptest;

// Case structs of other voice tests share names like EndCase.
namespace drumsnoise {

namespace {

double dB(double ratio) { return 20.0 * std::log10(ratio); }

// The noise source in double precision: the same sequence as the voices'.
struct RefNoise
{
    uint32_t s = 0;
    double next()
    {
        s = 1103515245u * s + 12345u;
        return static_cast<int32_t>(s) * 4.656613e-10;
    }
};

// A prewarped second-order section with denominator s^2 + a1 s + 1 at f, in
// double precision; band(), low() and high() give the band-pass (numerator
// gain g, so g Q at f) and the Butterworth low-pass and high-pass outputs of
// one step.
struct RefSection
{
    double w1 = 0.0, w2 = 0.0;
    double c = 0.0, d = 1.0, w = 0.0;
    void step(double x, double f, double a1)
    {
        c = 1.0 / std::tan(M_PI * f / kRate);
        d = 1.0 + a1 * c + c * c;
        w = x - (2.0 * (1.0 - c * c) * w1 + (1.0 - a1 * c + c * c) * w2) / d;
    }
    double band(double g) { return shift(g * c / d * (w - w2)); }
    double low() { return shift((w + 2.0 * w1 + w2) / d); }
    double high() { return shift(c * c / d * (w - 2.0 * w1 + w2)); }
    double shift(double y)
    {
        w2 = w1;
        w1 = w;
        return y;
    }
};

double worstDifference(const std::vector<float>& out, const std::vector<double>& ref)
{
    double worst = 0.0;
    for (size_t i = 0; i < ref.size(); ++i)
        worst = std::max(worst, std::abs(ref[i] - out[i]));
    return worst;
}

// A fresh voice with the controls set, played with the gate given per sample
// (the gate cell changes between calls).
std::vector<float> playGates(const std::string& voice, const Controls& c, const std::vector<float>& gate)
{
    auto h = Harness::make(voice, kRate);
    for (const auto& [label, value] : c)
        h.set(label, value);
    std::vector<float> out;
    for (size_t from = 0; from < gate.size();) {
        size_t to = from;
        while (to < gate.size() && gate[to] == gate[from])
            ++to;
        h.set("gate", gate[from]);
        const auto part = h.render(static_cast<int>(to - from)).left;
        out.insert(out.end(), part.begin(), part.end());
        from = to;
    }
    return out;
}

// A note with `label` at `on` less the same note with it at `off`, edge on sample 0.
std::vector<float> partOf(const std::string& voice, Controls c, const std::string& label, float on, float off, int n)
{
    c[label] = on;
    auto with = note(voice, c, n, 0, -1);
    c[label] = off;
    const auto without = note(voice, c, n, 0, -1);
    for (size_t i = 0; i < with.size(); ++i)
        with[i] -= without[i];
    return with;
}

const char* const kAllVoices[] = { "conga", "darbuka", "dhol", "guira", "crash_noise", "rev_crash", "chip_noise", "riser" };

} // namespace

// ---------------------------------------------------------------------------
// The one-shot voices: a one-sample note and a long one give the same samples.
INSTANTIATE_TEST_SUITE_P(DrumsNoise, OneShot, ::testing::Values(
    OneShotCase{ "conga" }, OneShotCase{ "darbuka", 30000, 20000, 50, 2000, 1e-4 }, OneShotCase{ "guira" },
    OneShotCase{ "chip_noise" },
    // the swells rise slowly: read their level late in the note.
    OneShotCase{ "rev_crash", 30000, 20000, 20000, 29000, 1e-3 },
    OneShotCase{ "riser", 30000, 20000, 20000, 29000, 1e-5 }));

// crash_noise's fall matters only during its 2 ms attack (sustain 0, release
// time = decay time); dhol's only while its body still sounds (1 ms + "decay"
// when held).
struct GateCase
{
    const char* what;
    const char* voice;
    Controls controls;
    int shortLen, longLen; // gate lengths in samples
    bool same;
};
void PrintTo(const GateCase& c, std::ostream* os) { *os << c.what; }

class DrumsNoiseGate : public ::testing::TestWithParam<GateCase>
{
};

TEST_P(DrumsNoiseGate, FallingGateChangesOnlyWhatItShould)
{
    const auto& c = GetParam();
    const auto a = note(c.voice, c.controls, 40000, 50, c.shortLen);
    const auto b = note(c.voice, c.controls, 40000, 50, c.longLen);
    EXPECT_GT(rms(b, 50, 4000), 1e-4) << c.what;
    if (c.same) {
        EXPECT_EQ(a, b) << c.what;
    } else {
        EXPECT_NE(a, b) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(DrumsNoise, DrumsNoiseGate, ::testing::Values(
    // 2 ms is 96 samples.
    GateCase{ "crash_noise released after the attack", "crash_noise", { { "decay", 0.5f } }, 97, 30000, true },
    GateCase{ "crash_noise released during the attack", "crash_noise", { { "decay", 0.5f } }, 40, 30000, false },
    // decay 0.2 s: the held body is silent 48 + 9600 samples after the edge.
    GateCase{ "dhol released after its body ended", "dhol", { { "decay", 0.2f } }, 9700, 30000, true },
    GateCase{ "dhol released while its body sounds", "dhol", { { "decay", 0.2f } }, 480, 30000, false }));

// ---------------------------------------------------------------------------
TEST(DrumsNoiseGain, GainZeroIsExactlySilentAndBothOutputsAgree)
{
    for (const char* voice : kAllVoices) {
        const auto loud = playNote(voice, kRate, { { "gain", 1.0f } }, 24000, 10, 12000);
        const auto quiet = note(voice, { { "gain", 0.0f } }, 24000, 10, 12000);
        EXPECT_GT(peakOf(loud.left), 1e-5f) << voice;
        EXPECT_EQ(loud.left, loud.right) << voice;
        EXPECT_EQ(lastNonZero(quiet), -1) << voice;
    }
}

TEST(DrumsNoiseGain, RevCrashHasNoPitch)
{
    // Every note plays the same swell: there is no "freq" to set.
    auto h = Harness::make("rev_crash", kRate);
    EXPECT_FALSE(h.ui.has("freq"));
    for (const char* voice : kAllVoices) {
        if (std::string(voice) != "rev_crash") {
            EXPECT_TRUE(Harness::make(voice, kRate).ui.has("freq")) << voice;
        }
    }
}

// ---------------------------------------------------------------------------
// Where the sound ends. conga, darbuka, rev_crash and riser scale their output
// by the envelope last, so they are exactly 0 from its last sample on; dhol,
// guira and chip_noise end in wide filters, whose ring is gone within 1 ms.
namespace {
const EndCheck kExact{ .lastWithin = std::pair{ -3, 1 } };
const EndCheck kRings{ .soundingBefore = EndWindow{ -S(0.005), -S(0.001), 1e-5, true },
    .quietAfter = EndTail{ S(0.001), 1e-6 } };
} // namespace

INSTANTIATE_TEST_SUITE_P(DrumsNoise, SoundEnd, ::testing::Values(
    EndCase{ "conga", { { "decay", 0.3f } }, -1, T(0.0015) + T(0.3), false, kExact, "conga body" },
    EndCase{ "conga", { { "decay", 0.05f } }, 1, T(0.0015) + T(0.05), false, kExact, "conga body at its shortest" },
    // darbuka: the dum (1 ms + 0.18 + 0.25 ring) outlasts the tek (0.8 ms + 0.05 + 0.04 snap).
    EndCase{ "darbuka", { { "ring", 0.2f } }, 1, T(0.001) + T(0.18f + 0.25f * 0.2f), false, kExact, "darbuka dum" },
    EndCase{ "rev_crash", { { "swell", 0.3f } }, -1, T(0.3) + T(0.05), false, kExact, "rev_crash held" },
    EndCase{ "rev_crash", { { "swell", 0.3f } }, 1, T(0.3) + T(0.05), false, kExact, "rev_crash one-sample note" },
    EndCase{ "riser", { { "sweep", 0.5f } }, -1, T(0.5) + T(0.08), false, kExact, "riser" },
    EndCase{ "dhol", { { "slap", 0.0f } }, -1, T(0.001) + T(0.45), false, kRings, "dhol body held" },
    EndCase{ "dhol", { { "slap", 0.0f } }, 4800, T(0.15), true, kRings, "dhol body released" },
    EndCase{ "chip_noise", { { "decay", 0.3f } }, -1, T(0.001) + T(0.3), false, kRings, "chip_noise" },
    // guira: 4 ms + 45 ms at freq <= 180 Hz, 24 ms + 205 ms at freq >= 360 Hz.
    EndCase{ "guira", { { "freq", 180.0f } }, 1, T(0.004) + T(0.045), false, kRings, "guira short burst" },
    EndCase{ "guira", { { "freq", 60.0f } }, 1, T(0.004) + T(0.045), false, kRings, "guira short burst, low note" },
    EndCase{ "guira", { { "freq", 360.0f } }, 1, T(0.024) + T(0.205), false, kRings, "guira long burst" },
    EndCase{ "guira", { { "freq", 1200.0f } }, 1, T(0.024) + T(0.205), false, kRings, "guira long burst, top note" },
    // x = 0.5 halfway: 14 ms + 125 ms.
    EndCase{ "guira", { { "freq", 270.0f } }, 1, T(0.014) + T(0.125), false, kRings, "guira burst halfway" }));

TEST(DrumsNoiseGuira, BurstRisesOverItsAttack)
{
    // freq >= 360 Hz: a 24 ms (1152-sample) linear attack.
    const auto out = note("guira", { { "freq", 360.0f } }, 3000, 0, 1);
    EXPECT_LT(rms(out, 0, 288), 0.3 * rms(out, 1000, 1300));
    EXPECT_LT(rms(out, 288, 576), 0.6 * rms(out, 1000, 1300));
}

// ---------------------------------------------------------------------------
// Modes: each named resonance is the strongest frequency within 10 % of it.
struct ModeCase
{
    const char* what;
    const char* voice;
    Controls controls;
    Controls minus; // when not empty, a note with these controls is subtracted
    double from, to; // window, seconds after the edge
    std::vector<double> modes;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.what; }

class DrumsNoiseModes : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P(DrumsNoiseModes, ResonancesSitWhereNamed)
{
    const auto& c = GetParam();
    auto out = note(c.voice, c.controls, S(c.to) + 10, 10, -1);
    if (!c.minus.empty()) {
        const auto other = note(c.voice, c.minus, S(c.to) + 10, 10, -1);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] -= other[i];
    }
    for (double f : c.modes) {
        const double found = strongestIn(out, 10 + S(c.from), 10 + S(c.to), 0.9 * f, 1.1 * f, f / 1000.0, kRate);
        EXPECT_NEAR(found, f, 0.01 * f) << c.what << ", mode " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(DrumsNoise, DrumsNoiseModes, ::testing::Values(
    ModeCase{ "conga at 190 Hz", "conga", { { "tone", 0.0f }, { "decay", 1.0f } }, {}, 0.0, 0.15, { 190.0, 288.8, 399.0 } },
    ModeCase{ "conga at 600 Hz: top mode 1260 Hz", "conga", { { "freq", 600.0f }, { "tone", 0.0f }, { "decay", 1.0f } }, {},
        0.0, 0.1, { 600.0, 912.0, 1260.0 } },
    // Notes below 125 Hz share the tek pair (300 Hz) and the balance, so the
    // difference of two such notes is the difference of their dum pairs.
    ModeCase{ "darbuka dum pair at 110 Hz", "darbuka", { { "freq", 110.0f }, { "ring", 1.0f } },
        { { "freq", 70.0f }, { "ring", 1.0f } }, 0.0, 0.15, { 110.0, 254.1 } },
    // Notes from 300 Hz up share the dum pair (160 Hz), the balance and the tek
    // noise: their difference is that of the tek pairs. At 1200 Hz Fhi is
    // 2880 Hz and the top mode 5270.4 Hz.
    ModeCase{ "darbuka tek pair at 1200 Hz", "darbuka", { { "freq", 1200.0f } }, { { "freq", 450.0f } }, 0.0, 0.02,
        { 2880.0, 5270.4 } },
    ModeCase{ "darbuka tek pair at 450 Hz", "darbuka", { { "freq", 450.0f } }, { { "freq", 1200.0f } }, 0.0, 0.02,
        { 1080.0, 1976.4 } }));

// ---------------------------------------------------------------------------
// dhol with no bend and no slap is one sine at freq.
struct PitchCase
{
    double freq;
};
void PrintTo(const PitchCase& c, std::ostream* os) { *os << "dhol at " << c.freq << " Hz"; }

class DrumsNoiseDholPitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P(DrumsNoiseDholPitch, SoundsAtFreq)
{
    const double f = GetParam().freq;
    const auto out = note("dhol", { { "bend", 0.0f }, { "slap", 0.0f }, { "decay", 1.5f }, { "freq", static_cast<float>(f) } },
        S(0.4), 0, -1);
    const double hz = pitchHz(out, S(0.05), S(0.4), kRate, f / 1.5, f * 1.5);
    ASSERT_GT(hz, 0.0) << "no steady pitch";
    EXPECT_NEAR(centsOff(hz, f), 0.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(DrumsNoise, DrumsNoiseDholPitch,
    ::testing::Values(PitchCase{ 30.0 }, PitchCase{ 55.0 }, PitchCase{ 220.0 }, PitchCase{ 400.0 }));

// freq (1 + bend ep), ep the 1 ms / 60 ms ramp. The 3 kHz output low-pass
// delays the sine by about 3.6 samples: the law starts 4 samples late.
INSTANTIATE_TEST_SUITE_P(DrumsNoise, PitchLaw, ::testing::Values(
    PitchLawCase{ "dhol strike bends the pitch up and back", "dhol", { { "bend", 0.8f }, { "slap", 0.0f }, { "decay", 1.5f } },
        S(0.15), [](int k) { return k < 4 ? 0.0 : 70.0 * (1.0 + 0.8 * adRamp(k - 3, T(0.001), T(0.06))); } }));

TEST(DrumsNoiseDhol, ReleaseFreezesTheBodyAndFadesItIn150ms)
{
    // Released 10 ms after the edge the body holds the level it had then and
    // falls linearly to 0 over 150 ms; a held note keeps decaying meanwhile.
    const Controls c{ { "bend", 0.0f }, { "slap", 0.0f }, { "decay", 1.5f }, { "freq", 200.0f } };
    const int off = S(0.010), n = S(0.2);
    const auto held = note("dhol", c, n, 0, -1);
    const auto released = note("dhol", c, n, 0, off);
    const double A = T(0.001), D = T(1.5), R = T(0.15);
    auto body = [&](double u) { return std::min(u / A, std::max(0.0, 1.0 + (A - u) / D)); };
    const float peak = peakOf(held, 0, n);
    int checked = 0;
    for (int k = off + 10; k < off + S(0.14); ++k) {
        const float h = held[static_cast<size_t>(k)];
        if (std::abs(h) < 0.2f * peak)
            continue;
        const double l = k - off + 1; // release count
        const double expected = body(off) * (1.0 - l / R) / body(k + 1);
        EXPECT_NEAR(released[static_cast<size_t>(k)] / h, expected, 3e-3) << "sample " << k;
        ++checked;
    }
    EXPECT_GT(checked, 1000);
    EXPECT_LT(peakOf(released, off + static_cast<int>(R) + S(0.005)), 1e-6f);
}

TEST(DrumsNoiseDhol, SlapIsNoiseBandPassedAtNineTimesFreq)
{
    // Everything is linear up to the output, so the slap alone is the note less
    // the note without slap: the 0.5 ms / 12 ms noise burst through the band-pass
    // at 9 freq (Q 1.2, gain "slap"), scaled by gain x 0.78, through the 3 kHz
    // low-pass. At freq 400 Hz the band (3600 Hz) lies above the low-pass.
    for (float freq : { 70.0f, 400.0f }) {
        const float slap = 1.2f, gain = 0.65f;
        const int n = S(0.03);
        const auto part = partOf("dhol", { { "freq", freq } }, "slap", slap, 0.0f, n);
        RefNoise noise;
        RefSection band, low;
        std::vector<double> ref;
        for (int k = 0; k < n; ++k) {
            band.step(noise.next() * adRamp(k + 1, T(0.0005), T(0.012)), 9.0 * freq, 1.0 / 1.2);
            low.step(band.band(slap) * gain * 0.78, 3000.0, 1.4142135);
            ref.push_back(low.low());
        }
        EXPECT_GT(peakOf(part), 0.01f) << freq;
        EXPECT_LT(worstDifference(part, ref), 2e-3 * peakOf(part)) << freq;
    }
}

// ---------------------------------------------------------------------------
TEST(DrumsNoiseConga, SecondStrikeAddsToTheRingAndRestartsTheBody)
{
    // Without the noise slap the output is 3.2 (modes) x body x gain x 1.1 and
    // the modes are linear in the strikes: after a second strike the output,
    // less a lone second note, divided by the restarted body, is the first
    // strike's ring, which a lone first note shows divided by its own body.
    const Controls c{ { "tone", 0.0f }, { "decay", 1.0f } };
    const int second = 960, n = 4800;
    auto h = Harness::make("conga", kRate);
    for (const auto& [k, v] : c)
        h.set(k, v);
    h.set("gate", 1.0f);
    auto both = h.render(second - 8).left;
    h.set("gate", 0.0f);
    const auto gap = h.render(8).left;
    h.set("gate", 1.0f);
    const auto after = h.render(n - second).left;
    both.insert(both.end(), gap.begin(), gap.end());
    both.insert(both.end(), after.begin(), after.end());

    const auto first = note("conga", c, n, 0, second - 8);
    const auto lone = note("conga", c, n, second, -1);
    const double A = T(0.0015), D = T(1.0);
    const float scale = peakOf(first);
    for (int k = second + 10; k < n; ++k) {
        const double ring = (both[static_cast<size_t>(k)] - lone[static_cast<size_t>(k)]) / adRamp(k - second + 1, A, D);
        const double firstRing = first[static_cast<size_t>(k)] / adRamp(k + 1, A, D);
        ASSERT_NEAR(ring, firstRing, 2e-3 * scale) << "sample " << k;
    }
    EXPECT_GT(rms(first, second, 2 * second), 0.05 * scale) << "the first strike should still ring";
}

TEST(DrumsNoiseConga, ToneAddsHighPassedNoiseUnderTheBody)
{
    // The note less the note without "tone": the 1 ms / 30 ms noise burst
    // through the 1200 Hz high-pass, times tone, the body envelope, gain and 1.1.
    const float tone = 1.0f, gain = 0.7f, decay = 0.22f;
    const int n = S(0.04);
    const auto part = partOf("conga", {}, "tone", tone, 0.0f, n);
    RefNoise noise;
    RefSection high;
    std::vector<double> ref;
    for (int k = 0; k < n; ++k) {
        high.step(noise.next() * adRamp(k + 1, T(0.001), T(0.03)), 1200.0, 1.4142135);
        ref.push_back(tone * high.high() * adRamp(k + 1, T(0.0015), T(decay)) * gain * 1.1);
    }
    EXPECT_GT(peakOf(part), 0.05f);
    EXPECT_LT(worstDifference(part, ref), 1e-3 * peakOf(part));
}

// ---------------------------------------------------------------------------
TEST(DrumsNoiseDarbuka, LowNotesShareTheFloors)
{
    // Below 70 Hz the dum pair stays at 70 Hz, the tek pair at 300 Hz and the
    // balance at 0: every such note sounds the same.
    EXPECT_EQ(note("darbuka", { { "freq", 50.0f } }, 12000, 0, 1), note("darbuka", { { "freq", 70.0f } }, 12000, 0, 1));
    EXPECT_NE(note("darbuka", { { "freq", 70.0f } }, 12000, 0, 1), note("darbuka", { { "freq", 90.0f } }, 12000, 0, 1));
}

TEST(DrumsNoiseDarbuka, BalanceMovesFromDumToTek)
{
    // After the tek has ended (snap 0: 0.8 ms + 50 ms) only the dum sounds;
    // notes from 160 Hz up share its pair, so they differ only by the dum
    // weight 1 - 0.85 x, x = (freq - 140) / 160 clamped to 0..1.
    const Controls low{ { "freq", 160.0f }, { "snap", 0.0f }, { "ring", 1.0f } };
    Controls top = low, above = low;
    top["freq"] = 300.0f;
    above["freq"] = 900.0f;
    const int n = S(0.3);
    const auto a = note("darbuka", low, n, 0, 1), b = note("darbuka", top, n, 0, 1), c = note("darbuka", above, n, 0, 1);
    const double expected = 0.15 / (1.0 - 0.85 * 0.125);
    int checked = 0;
    for (int k = S(0.06); k < n; ++k) {
        if (std::abs(a[static_cast<size_t>(k)]) < 1e-4f)
            continue;
        EXPECT_NEAR(b[static_cast<size_t>(k)] / a[static_cast<size_t>(k)], expected, 1e-4) << "sample " << k;
        ++checked;
    }
    EXPECT_GT(checked, 1000);
    // Above 300 Hz the balance is clamped: the same dum.
    EXPECT_TRUE(std::equal(b.begin() + S(0.06), b.end(), c.begin() + S(0.06)));

    // The tek noise is the same for every note; far above all modes (8-12 kHz)
    // it stands at 0.15 at freq <= 140 Hz and at 1 from 300 Hz up.
    const auto tekLow = note("darbuka", { { "freq", 140.0f } }, 1200, 0, 1);
    const auto tekTop = note("darbuka", { { "freq", 300.0f } }, 1200, 0, 1);
    const double ratio = bandLevel(tekLow, 0, 1200, 8000.0, 12000.0, kRate) / bandLevel(tekTop, 0, 1200, 8000.0, 12000.0, kRate);
    EXPECT_NEAR(ratio, 0.15, 0.015);
}

// ---------------------------------------------------------------------------
struct ScrapeCase
{
    float freq;
};
void PrintTo(const ScrapeCase& c, std::ostream* os) { *os << "guira at " << c.freq << " Hz"; }

class DrumsNoiseGuiraScrape : public ::testing::TestWithParam<ScrapeCase>
{
};

TEST_P(DrumsNoiseGuiraScrape, RidgesPulseAtTheScrapeRate)
{
    // The ridge factor is a 0.28-duty pulse at 55 + 0.35 freq Hz: the power of
    // the output swings at that rate.
    const float freq = GetParam().freq;
    const double rate = 55.0 + 0.35 * freq;
    const auto out = note("guira", { { "freq", freq }, { "ridges", 1.0f } }, S(0.2), 0, 1);
    std::vector<float> power(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        power[i] = out[i] * out[i];
    EXPECT_NEAR(strongestIn(power, S(0.025), S(0.2), 0.6 * rate, 1.5 * rate, 0.5, kRate), rate, 0.02 * rate);
}

INSTANTIATE_TEST_SUITE_P(DrumsNoise, DrumsNoiseGuiraScrape, ::testing::Values(ScrapeCase{ 400.0f }, ScrapeCase{ 1200.0f }));

// ---------------------------------------------------------------------------
TEST(DrumsNoiseCrash, LowNotesShareTheTwoAndAHalfKilohertzFloor)
{
    // F = max(2500, 12 freq): every freq up to 208.33 Hz gives the same crash.
    const Controls base{ { "decay", 0.5f } };
    Controls lowest = base, floorTop = base, above = base;
    lowest["freq"] = 50.0f;
    floorTop["freq"] = 208.0f;
    above["freq"] = 240.0f;
    const auto a = note("crash_noise", lowest, 6000, 0, -1);
    EXPECT_EQ(a, note("crash_noise", floorTop, 6000, 0, -1));
    EXPECT_NE(a, note("crash_noise", above, 6000, 0, -1));
}

TEST(DrumsNoiseCrash, DecaysSixtyDecibelsInDecaySeconds)
{
    // The output follows e^2, so it falls 120 dB per "decay" seconds: 24 dB
    // from the window at 0.1 s to the one at 0.3 s with decay 1 s. A low gain
    // keeps the tanh linear.
    for (float decay : { 1.0f, 2.5f }) {
        const auto out = note("crash_noise", { { "decay", decay }, { "gain", 0.1f } }, S(0.36), 0, -1);
        const double drop = dB(rms(out, S(0.1), S(0.15)) / rms(out, S(0.3), S(0.35)));
        EXPECT_NEAR(drop, 120.0 * 0.2 / decay, 0.6) << "decay " << decay;
    }
}

TEST(DrumsNoiseCrash, OutputStaysWithinOne)
{
    for (int rate : { 44100, 96000 }) {
        const auto out = playNote("crash_noise", rate, { { "gain", 1.0f }, { "freq", 2000.0f }, { "tone", 1.0f } }, 20000, 0, -1).left;
        EXPECT_LE(peakOf(out), 1.0f) << rate;
        EXPECT_GT(peakOf(out), 0.01f) << rate;
    }
}

TEST(DrumsNoiseCrash, BandsAboveHalfTheRateAreHeldBelowIt)
{
    // At 44.1 kHz freq 1900 and 2000 Hz ask for a high-pass (22.8 and 24 kHz)
    // and a shimmer band above half the rate: both sit just below it instead,
    // the same for the two notes, and the crash stays audible and bounded.
    const auto a = playNote("crash_noise", 44100, { { "freq", 1900.0f } }, 8000, 0, -1).left;
    const auto b = playNote("crash_noise", 44100, { { "freq", 2000.0f } }, 8000, 0, -1).left;
    EXPECT_EQ(a, b);
    EXPECT_GT(rms(a, 100, 8000), 1e-3);
    EXPECT_LE(peakOf(a), 1.0f);
    // At 96 kHz they stay where the note puts them.
    EXPECT_NE(playNote("crash_noise", 96000, { { "freq", 1900.0f } }, 8000, 0, -1).left,
        playNote("crash_noise", 96000, { { "freq", 2000.0f } }, 8000, 0, -1).left);
}

// crash_noise against a reference built from the noise: the third-order
// high-pass at F and the low-pass at 6000 + 10000 tone, beside the shimmer band
// at 1.6 F, under the square of the exponential envelope (60 dB in 2 ms up,
// in "decay" down), through tanh.
struct CrashCase
{
    const char* what;
    float freq, decay, shimmer, tone;
    std::vector<std::pair<int, int>> notes; // (start, length) in samples
    int samples;
};
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.what; }

class DrumsNoiseCrashModel : public ::testing::TestWithParam<CrashCase>
{
};

TEST_P(DrumsNoiseCrashModel, MatchesItsFiltersAndEnvelope)
{
    const auto& c = GetParam();
    const float gain = 0.6f;
    std::vector<float> gate(static_cast<size_t>(c.samples), 0.0f);
    for (const auto& [start, len] : c.notes)
        std::fill(gate.begin() + start, gate.begin() + std::min(c.samples, start + len), 1.0f);
    const auto out = playGates("crash_noise",
        { { "freq", c.freq }, { "decay", c.decay }, { "shimmer", c.shimmer }, { "tone", c.tone } }, gate);

    const double F = std::max(2500.0, 12.0 * c.freq);
    const int N = static_cast<int>(0.002f * static_cast<float>(kRate));
    RefNoise noise;
    RefSection shimmer, high, low;
    double x1 = 0.0, h1 = 0.0, env = 0.0;
    int k = 0, wasOn = 0;
    std::vector<double> ref;
    for (int n = 0; n < c.samples; ++n) {
        const double x = noise.next();
        shimmer.step(x, 1.6 * F, 1.0 / 2.2);
        const double yr = shimmer.band(0.5 * c.shimmer);
        const double ch = 1.0 / std::tan(M_PI * F / kRate);
        h1 = (ch * (x - x1) - (1.0 - ch) * h1) / (1.0 + ch);
        x1 = x;
        high.step(h1, F, 1.0);
        low.step(high.high(), 6000.0 + 10000.0 * c.tone, 1.4142135);
        const double yl = low.low();

        const int on = gate[static_cast<size_t>(n)] > 0.0f ? 1 : 0;
        k = on ? k + 1 : 0;
        const bool attack = on && (k < N || !wasOn);
        wasOn = on;
        const double target = attack ? 1.0 : 0.0;
        const double tau = (on && attack ? 0.002 : c.decay) * 0.1447178;
        const double pole = std::exp(-1.0 / (kRate * tau));
        env = pole * env + (1.0 - pole) * target;
        ref.push_back(std::tanh((yl + yr) * env * env * gain * 0.7));
    }
    EXPECT_GT(peakOf(out), 0.05f) << c.what;
    EXPECT_LT(worstDifference(out, ref), 2e-3 * peakOf(out)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(DrumsNoise, DrumsNoiseCrashModel, ::testing::Values(
    CrashCase{ "held note", 300.0f, 0.5f, 1.0f, 0.8f, { { 0, 20000 } }, 20000 },
    // Released during the attack: the rise ends at once and the fall begins.
    CrashCase{ "released during the attack", 300.0f, 0.5f, 1.0f, 0.8f, { { 0, 40 } }, 12000 },
    // A second note-on rises again from the level the first left.
    CrashCase{ "second note mid-decay", 1000.0f, 0.3f, 0.5f, 0.0f, { { 0, 4800 }, { 4808, 8000 } }, 16000 },
    CrashCase{ "no shimmer, bright", 150.0f, 1.0f, 0.0f, 1.0f, { { 100, 2000 } }, 12000 }));

// ---------------------------------------------------------------------------
TEST(DrumsNoiseRevCrash, SwellRisesAlongAParabola)
{
    // e^2 of a linear ramp: the level a quarter of the way up is a ninth of
    // the level three quarters of the way up.
    const double swell = 2.0, A = T(swell), half = 0.05 * swell;
    const auto out = note("rev_crash", { { "swell", static_cast<float>(swell) } }, S(swell), 0, -1);
    auto level = [&](double at) {
        const int from = S(at * swell - half), to = S(at * swell + half);
        double e4 = 0.0;
        for (int k = from; k < to; ++k)
            e4 += std::pow((k + 1) / A, 4.0) / (to - from);
        return rms(out, from, to) / std::sqrt(e4);
    };
    // Level over the envelope's own rms: the same noise level throughout.
    EXPECT_NEAR(level(0.25) / level(0.75), 1.0, 0.05);
}

// ---------------------------------------------------------------------------
// chip_noise against a reference built from the noise: the band-pass at freq
// with Q 0.6 + 18 metal and gain 0.5 gain, the 1 ms / "decay" ramp, then the
// low-pass at "tone".
struct ChipCase
{
    float freq, metal, tone, decay;
};
void PrintTo(const ChipCase& c, std::ostream* os) { *os << "chip_noise at " << c.freq << " Hz, metal " << c.metal; }

class DrumsNoiseChip : public ::testing::TestWithParam<ChipCase>
{
};

TEST_P(DrumsNoiseChip, MatchesItsBandAndEnvelope)
{
    const auto& c = GetParam();
    const float gain = 0.8f;
    const int n = S(c.decay) + 200;
    const auto out = note("chip_noise", { { "freq", c.freq }, { "metal", c.metal }, { "tone", c.tone }, { "decay", c.decay } },
        n, 0, 1);
    RefNoise noise;
    RefSection band, low;
    std::vector<double> ref;
    for (int k = 0; k < n; ++k) {
        band.step(noise.next(), c.freq, 1.0 / (0.6 + 18.0 * c.metal));
        const double y = band.band(0.5 * gain) * adRamp(k + 1, T(0.001), T(c.decay));
        low.step(y, c.tone, 1.4142135);
        ref.push_back(low.low());
    }
    EXPECT_GT(peakOf(out), 0.005f);
    EXPECT_LT(worstDifference(out, ref), 2e-3 * peakOf(out));
}

INSTANTIATE_TEST_SUITE_P(DrumsNoise, DrumsNoiseChip, ::testing::Values(
    // metal 0: Q 0.6, broad noise; metal 1: Q 18.6, near-tonal at freq.
    ChipCase{ 1000.0f, 0.0f, 9000.0f, 0.12f },
    ChipCase{ 1000.0f, 1.0f, 9000.0f, 0.3f },
    ChipCase{ 250.0f, 0.5f, 800.0f, 0.2f },
    ChipCase{ 8000.0f, 0.3f, 16000.0f, 0.05f }));

// ---------------------------------------------------------------------------
// riser against a reference built from the noise source in double precision:
// the AR envelope e, the centre freq x range^e capped at 16 kHz, the band-pass
// of gain gain x e^2 recomputed every sample, and tanh.
struct RiserCase
{
    const char* what;
    float freq, q, range, sweep, gain;
    int retrigger; // sample of a second note-on (after an 8-sample gap); 0: none
    int samples;
};
void PrintTo(const RiserCase& c, std::ostream* os) { *os << c.what; }

class DrumsNoiseRiser : public ::testing::TestWithParam<RiserCase>
{
};

TEST_P(DrumsNoiseRiser, FollowsItsGlide)
{
    const auto& c = GetParam();
    std::vector<float> gate(static_cast<size_t>(c.samples), 1.0f);
    if (c.retrigger > 0)
        std::fill(gate.begin() + c.retrigger - 8, gate.begin() + c.retrigger, 0.0f);
    const auto out = playGates("riser",
        { { "freq", c.freq }, { "q", c.q }, { "range", c.range }, { "sweep", c.sweep }, { "gain", c.gain } }, gate);

    const double A = T(c.sweep), R = T(0.08);
    RefNoise noise;
    RefSection band;
    double prevGate = 0, maxFc = 0;
    int K = 0;
    std::vector<double> ref;
    for (int n = 0; n < c.samples; ++n) {
        const double g = gate[static_cast<size_t>(n)];
        K = g > prevGate ? 1 : (K > 0 ? K + 1 : 0);
        prevGate = g;
        const double e = adRamp(K, A, R);
        const double fc = std::min(16000.0, c.freq * std::pow(c.range, e));
        maxFc = std::max(maxFc, fc);
        band.step(noise.next(), fc, 1.0 / c.q);
        ref.push_back(std::tanh(band.band(c.gain * e * e)));
    }
    const double worst = worstDifference(out, ref);
    EXPECT_LT(worst, 2e-4) << c.what;
    EXPECT_GT(peakOf(out), 0.05f) << c.what;
    EXPECT_LE(peakOf(out), 1.0f) << c.what;
    if (c.freq * c.range > 16000.0f) {
        EXPECT_EQ(maxFc, 16000.0) << "the case should reach the ceiling";
    }
}

INSTANTIATE_TEST_SUITE_P(DrumsNoise, DrumsNoiseRiser, ::testing::Values(
    RiserCase{ "defaults with a short sweep", 300.0f, 1.2f, 20.0f, 0.5f, 0.6f, 0, S(0.62) },
    // range 40 from 2 kHz: the centre reaches 16 kHz from e = ln 8 / ln 40 on.
    RiserCase{ "ceiling", 2000.0f, 6.0f, 40.0f, 0.3f, 1.0f, 0, S(0.4) },
    RiserCase{ "narrow low sweep", 50.0f, 6.0f, 2.0f, 0.5f, 1.0f, 0, S(0.6) },
    // A second note-on mid-sweep starts the glide again from near freq.
    RiserCase{ "retriggered mid-sweep", 300.0f, 2.0f, 20.0f, 0.4f, 1.0f, S(0.25), S(0.75) }));

TEST(DrumsNoiseRiserRate, CeilingAboveHalfTheRateIsHeldBelowIt)
{
    // At 22.05 kHz the 16 kHz ceiling lies above half the rate: the band stops
    // just below it and the riser stays stable and audible to its top.
    const auto out = playNote("riser", 22050, { { "freq", 2000.0f }, { "range", 40.0f }, { "sweep", 0.3f }, { "gain", 1.0f } },
        7000, 0, -1).left;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
    EXPECT_GT(rms(out, 4000, 6600), 1e-3);
}

} // namespace drumsnoise
