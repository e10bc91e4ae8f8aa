// The stated behaviour of the organ, accordion, clavinet, synth pad and
// ensemble string voices, as tables of cases: pitch against "freq", which
// partials each drawbar or reed adds, envelope levels and the exact end of the
// gated fades, the chorus and rotary delays, the equal-power pan of
// pad_motion, and the parts that only some controls switch on.
#include "DspHarness.h"
#include "Measure.h"
#include "VoiceCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace veskdaw;
using namespace veskdaw::dsptest;

namespace {

Controls with(Controls c, const std::string& label, float v)
{
    c[label] = v;
    return c;
}

// Gain of the Butterworth low-pass of order n at f for cutoff fc, prewarped as the voices do.
double butterworth(double f, double fc, int n)
{
    return 1.0 / std::sqrt(1.0 + std::pow(std::tan(M_PI * f / kRate) / std::tan(M_PI * fc / kRate), 2 * n));
}

// ---------------------------------------------------------------------------
// Pitch: each voice, with the controls that make its tone periodic, sounds at
// "freq" (no octave error: the search spans 0.4 to 2.5 times the note).
struct PitchCase
{
    const char* what;
    const char* voice;
    Controls controls;
    std::vector<double> notes = { 55.0, 220.0, 880.0 };
};
void PrintTo(const PitchCase& c, std::ostream* os) { *os << c.what; }

class OrganPadPitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P(OrganPadPitch, FollowsFreq)
{
    const auto& c = GetParam();
    for (double f : c.notes) {
        const auto out = note(c.voice, with(c.controls, "freq", static_cast<float>(f)), S(0.4), 0, -1);
        const double measured = pitchHz(out, S(0.05), S(0.35), kRate, 0.4 * f, 2.5 * f);
        ASSERT_GT(measured, 0.0) << c.what << " at " << f << " Hz: no steady pitch";
        EXPECT_NEAR(centsOff(measured, f), 0.0, 3.0) << c.what << " at " << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(OrganPadString, OrganPadPitch, ::testing::Values(
    PitchCase{ "hammond_organ dry, 1x and 2x drawbars", "hammond_organ",
        { { "sub16", 0.0f }, { "bright", 0.0f }, { "click", 0.0f }, { "leslie", 0.0f } } },
    PitchCase{ "hammond_organ full drawbars, dry", "hammond_organ",
        { { "sub16", 0.0f }, { "click", 0.0f }, { "leslie", 0.0f } } },
    // 3x, 4x and 8x drawbars only: the period is still 1/freq. (At 880 Hz the
    // 7 kHz partial is too fine for the autocorrelation's whole-sample lags.)
    PitchCase{ "organ_soul sparkle drawbars", "organ_soul",
        { { "body", 0.0f }, { "sub", 0.0f }, { "perc", 0.0f }, { "rotary", 0.0f } }, { 55.0, 220.0, 440.0 } },
    PitchCase{ "clav_funk without snap", "clav_funk", { { "snap", 0.0f }, { "decay", 1.0f } } },
    // Two sawtooths detuned +-0.4 % mixed 1 : 1 sound at their mean.
    PitchCase{ "pad_evolve without evolve_depth", "pad_evolve", { { "evolve_depth", 0.0f }, { "attack", 0.05f } } },
    PitchCase{ "pad_motion without detune", "pad_motion", { { "detune", 0.0f } } },
    PitchCase{ "strings_stacc without bite", "strings_stacc", { { "bite", 0.0f }, { "decay", 0.6f } } }));

TEST(OrganPadSubDrawbars, PutThePeriodAnOctaveBelow)
{
    // The 0.5x and 1.5x drawbars repeat only every 2/freq.
    const std::pair<const char*, Controls> cases[] = {
        { "hammond_organ", { { "click", 0.0f }, { "leslie", 0.0f } } },
        { "organ_soul", { { "perc", 0.0f }, { "rotary", 0.0f } } },
        { "organ_soul", { { "perc", 0.0f }, { "rotary", 0.0f }, { "sub", 0.0f } } }, // 1.5x still there
    };
    for (const auto& [voice, controls] : cases) {
        const auto out = note(voice, controls, S(0.4), 0, -1);
        EXPECT_NEAR(centsOff(pitchHz(out, S(0.05), S(0.35), kRate, 44.0, 550.0), 110.0), 0.0, 3.0) << voice;
    }
}

// ---------------------------------------------------------------------------
// Partials of a held note, read from 0.1 s to 0.5 s after the edge.
INSTANTIATE_TEST_SUITE_P(OrganPadString, Partials, ::testing::Values(
    PartialCase{ "hammond_organ without sub16 and bright: fundamental and 2x only", "hammond_organ",
        { { "sub16", 0.0f }, { "bright", 0.0f }, { "click", 0.0f }, { "leslie", 0.0f } },
        S(0.1), S(0.5), { 220.0, 440.0 }, { 110.0, 330.0, 660.0, 880.0 }, 20.0, 0 },
    PartialCase{ "hammond_organ sub16 adds 0.5x and 1.5x", "hammond_organ",
        { { "bright", 0.0f }, { "click", 0.0f }, { "leslie", 0.0f } },
        S(0.1), S(0.5), { 110.0, 220.0, 330.0, 440.0 }, { 660.0, 880.0, 550.0 }, 20.0, 0 },
    PartialCase{ "hammond_organ bright adds 3x and 4x", "hammond_organ",
        { { "sub16", 0.0f }, { "click", 0.0f }, { "leslie", 0.0f } },
        S(0.1), S(0.5), { 220.0, 440.0, 660.0, 880.0 }, { 110.0, 330.0, 550.0 }, 20.0, 0 },
    PartialCase{ "organ_soul: seven drawbars", "organ_soul", { { "perc", 0.0f }, { "rotary", 0.0f } },
        S(0.1), S(0.5), { 110.0, 220.0, 330.0, 440.0, 660.0, 880.0, 1760.0 }, { 550.0, 770.0, 990.0, 1320.0 }, 20.0, 0 },
    PartialCase{ "organ_soul sub alone", "organ_soul",
        { { "perc", 0.0f }, { "rotary", 0.0f }, { "body", 0.0f }, { "sparkle", 0.0f } },
        S(0.1), S(0.5), { 110.0 }, { 220.0, 330.0, 440.0, 660.0, 880.0 }, 20.0, 0 },
    // The 0.5x reed sounds an octave below the note.
    PartialCase{ "accordion reeds at 0.5x, 1x and 2x", "accordion", {},
        S(0.1), S(0.5), { 110.0, 220.0, 440.88 }, { 165.0, 275.0, 385.0 }, 4.0, 0 },
    PartialCase{ "pad_motion sawtooths at freq (1 + detune), freq, freq (1 - detune), 2 freq (1 + detune / 2)", "pad_motion",
        { { "detune", 0.03f }, { "freq", 1000.0f } }, S(0.1), S(0.5), { 970.0, 1000.0, 1030.0, 2030.0 }, { 955.0, 985.0, 1015.0, 1045.0, 2015.0 }, 4.0, 0 },
    // Two of the five sawtooths an octave down (the ones at the note beat too
    // fast for a steady 220 Hz reading here).
    PartialCase{ "strings_disco sawtooths an octave down", "strings_disco", { { "lush", 0.0f } },
        S(0.1), S(0.5), { 110.0 }, { 165.0, 275.0, 385.0 }, 8.0, 0 }));

// ---------------------------------------------------------------------------
// Envelope levels: two renders that differ in one envelope control carry the
// same tone, so the ratio of their levels is the ratio of the two envelopes.
struct LevelCase
{
    const char* what;
    const char* voice;
    Controls a, b;
    double at;       // seconds after the key press
    double expected; // level of a / level of b
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.what; }

class OrganPadEnvelopeLevel : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(OrganPadEnvelopeLevel, RatioFollowsTheEnvelopes)
{
    const auto& c = GetParam();
    const int total = S(c.at + 0.02);
    const auto a = note(c.voice, c.a, total, 0, -1);
    const auto b = note(c.voice, c.b, total, 0, -1);
    const int from = S(c.at - 0.01), to = S(c.at + 0.01);
    EXPECT_NEAR(rms(a, from, to) / rms(b, from, to), c.expected, 0.03 * c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(OrganPadString, OrganPadEnvelopeLevel, ::testing::Values(
    // bellows 0.5 rises linearly for half a second; bellows 0.01 has reached
    // its 0.85 sustain through a 0.1 s decay.
    LevelCase{ "accordion swell at 0.1 s", "accordion", { { "bellows", 0.5f } }, { { "bellows", 0.01f } }, 0.1,
        0.2 / (1.0 - 0.09 * 0.15 / 0.1) },
    LevelCase{ "accordion swell at 0.45 s", "accordion", { { "bellows", 0.5f } }, { { "bellows", 0.01f } }, 0.45,
        0.9 / 0.85 },
    LevelCase{ "accordion swell settled at 0.75 s", "accordion", { { "bellows", 0.5f } }, { { "bellows", 0.01f } },
        0.75, 1.0 },
    // clav_funk holds at 0.12 of its peak; "decay" 1 is still falling.
    LevelCase{ "clav_funk sustain against a long decay at 0.3 s", "clav_funk",
        { { "snap", 0.0f }, { "decay", 0.1f } }, { { "snap", 0.0f }, { "decay", 1.0f } }, 0.3,
        0.12 / (1.0 - 0.299 * 0.88) },
    LevelCase{ "clav_funk sustain against a long decay at 0.6 s", "clav_funk",
        { { "snap", 0.0f }, { "decay", 0.1f } }, { { "snap", 0.0f }, { "decay", 1.0f } }, 0.6,
        0.12 / (1.0 - 0.599 * 0.88) },
    // pad_evolve with a 1 s attack against 50 ms: half way up, then the peak
    // against the 0.8 sustain.
    LevelCase{ "pad_evolve attack half way", "pad_evolve", { { "attack", 1.0f } }, { { "attack", 0.05f } }, 0.5,
        0.5 / (1.0 - 0.45 * 0.2 / 0.6) },
    LevelCase{ "pad_evolve attack peak", "pad_evolve", { { "attack", 1.0f } }, { { "attack", 0.05f } }, 1.0,
        1.0 / 0.8 }));

// ---------------------------------------------------------------------------
// Gated fades that end the signal path: a note released after it has reached
// its sustain is the held note times 1 - r/R (r counts from 1 on the first
// sample with the gate down), and exactly 0 from r = R on.
struct FadeCase
{
    const char* voice;
    Controls controls;
    double holdFor; // seconds
    double release; // seconds
    bool undoTanh;  // hammond_organ ends in tanh(gain * y)
};
void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.voice; }

class OrganPadReleaseFade : public ::testing::TestWithParam<FadeCase>
{
};

TEST_P(OrganPadReleaseFade, LinearToExactZero)
{
    const auto& c = GetParam();
    const int on = 100, off = on + S(c.holdFor);
    const double R = T(c.release);
    const int total = off + static_cast<int>(R) + 2000;
    const auto held = playNote(c.voice, kRate, c.controls, total, on, -1);
    const auto released = playNote(c.voice, kRate, c.controls, total, on, off - on);
    const float g = c.controls.count("gain") ? c.controls.at("gain") : 0.5f;
    auto pre = [&](float v) { return c.undoTanh ? std::atanh(v) / g : v; };
    for (const auto ch : { &Rendered::left, &Rendered::right }) {
        const std::vector<float>& h = held.*ch;
        const std::vector<float>& r = released.*ch;
        EXPECT_TRUE(std::equal(h.begin(), h.begin() + off, r.begin())) << c.voice;
        int checked = 0;
        for (int k = off; k < off + static_cast<int>(R) - 1; k += 7) {
            if (std::abs(h[static_cast<size_t>(k)]) < 1e-4f)
                continue;
            const double fade = 1.0 - (k - off + 1) / R;
            EXPECT_NEAR(pre(r[static_cast<size_t>(k)]) / pre(h[static_cast<size_t>(k)]), fade, 1e-4)
                << c.voice << " at " << k - off << " samples after release";
            ++checked;
        }
        EXPECT_GT(checked, 100) << c.voice;
        EXPECT_EQ(lastNonZero(r), off + static_cast<int>(std::ceil(R)) - 2) << c.voice;
    }
}

INSTANTIATE_TEST_SUITE_P(OrganPadString, OrganPadReleaseFade, ::testing::Values(
    FadeCase{ "hammond_organ", { { "leslie", 0.0f }, { "click", 0.0f } }, 0.3, 0.03, true },
    // After 0.35 s the percussion has died away; only the main drawbars fade.
    FadeCase{ "organ_soul", {}, 0.5, 0.08, false },
    FadeCase{ "pad_evolve", { { "attack", 0.05f }, { "release", 0.3f } }, 0.8, 0.3, false },
    FadeCase{ "pad_evolve", { { "attack", 0.05f } }, 0.8, 1.6, false },
    FadeCase{ "pad_motion", {}, 1.7, 1.2, false }));

// ---------------------------------------------------------------------------
// Voices whose filters follow the envelope: the release (or the decay of a
// voice without sustain) leaves only a filter ring that dies under a tiny
// floor, while the sound is still plain just before the stated end.
namespace {
const EndCheck kRings{ .mark = EndMark::StatedEnd, .soundingBefore = EndWindow{ -S(0.006), -S(0.002), 1e-4, true },
    .quietAfter = EndTail{ S(0.03), 1e-6f }, .tail = S(0.2) };
} // namespace

INSTANTIATE_TEST_SUITE_P(OrganPadString, SoundEnd, ::testing::Values(
    EndCase{ "accordion", {}, S(0.3), T(0.12), true, kRings, "accordion release" },
    EndCase{ "clav_funk", {}, S(0.3), T(0.05), true, kRings, "clav_funk release" },
    EndCase{ "clav_funk", { { "decay", 1.0f } }, S(0.2), T(0.05), true, kRings, "clav_funk release from a long decay" },
    // Held longer than "decay": silent before the key is released.
    EndCase{ "strings_stacc", {}, -1, T(0.008) + T(0.16), false, kRings, "strings_stacc held" },
    EndCase{ "strings_stacc", { { "decay", 0.6f } }, S(0.1), T(0.09), true, kRings, "strings_stacc released while decaying" },
    EndCase{ "strings_stacc", { { "decay", 0.6f } }, -1, T(0.008) + T(0.6), false, kRings, "strings_stacc held, long decay" },
    // The chorus taps echo up to 26.5 ms past the fade with the default "lush".
    EndCase{ "strings_disco", {}, S(0.3), T(0.5) + 0.0265 * kRate, true, kRings, "strings_disco release" }));

TEST(StringsStacc, HoldingPastTheDecayChangesNothing)
{
    // With no sustain, a note released after its decay equals a held one.
    const auto held = note("strings_stacc", {}, S(0.8), 10, -1);
    const auto released = note("strings_stacc", {}, S(0.8), 10, S(0.3));
    EXPECT_EQ(held, released);
    EXPECT_GT(rms(held, 10, S(0.1)), 0.01);
    // A short note ends sooner: the release cuts the decay.
    EXPECT_NE(held, note("strings_stacc", {}, S(0.8), 10, S(0.05)));
}

TEST(StringsStacc, SawtoothMixAfterTheAttack)
{
    // bite 0, freq 1000 Hz, "decay" 0.6 s: m = (s(1003) + s(1000) + s(997) +
    // 0.25 s(2000)) / 3.25, all starting in phase; a rising sawtooth has
    // harmonic k of amplitude 2 / (pi k). Near 1000 Hz the three sawtooths
    // sum to 1 + 2 cos(2 pi 3 t) times that; near 2000 Hz their 2nd harmonics
    // to 1 + 2 cos(2 pi 6 t), with the octave-up sawtooth. Then the gain 0.6, the
    // envelope (8 ms up, falling by 1/0.6 per s), the 140 Hz high-pass and the
    // 7 kHz low-pass.
    const auto out = note("strings_stacc", { { "bite", 0.0f }, { "decay", 0.6f }, { "freq", 1000.0f } }, S(0.03), 0, -1);
    const int from = S(0.01), to = S(0.02); // ten periods
    auto expected = [&](int k) {
        double sum = 0.0;
        for (int i = from; i < to; ++i) {
            const double t = i / static_cast<double>(kRate);
            const double e = 1.0 - (i + 1 - T(0.008)) / T(0.6);
            // In units of the harmonic's 2 / (pi k): the octave-up sawtooth's
            // fundamental (2 / pi) 0.25 counts 0.5 at k = 2.
            const double cluster = (k == 1 ? 1.0 + 2.0 * std::cos(2.0 * M_PI * 3.0 * t)
                                            : 1.0 + 2.0 * std::cos(2.0 * M_PI * 6.0 * t) + 0.5);
            sum += e * cluster;
        }
        const double f = 1000.0 * k;
        const double highPass = 1.0 / std::sqrt(1.0 + std::pow(std::tan(M_PI * 140.0 / kRate) / std::tan(M_PI * f / kRate), 2));
        return 2.0 / M_PI / k / 3.25 * 0.6 * sum / (to - from) * highPass * butterworth(f, 7000.0, 2);
    };
    for (int k : { 1, 2 })
        EXPECT_NEAR(2.0 * goertzel(out, from, to, 1000.0 * k, kRate), expected(k), 0.02 * expected(k)) << "harmonic " << k;
}

// ---------------------------------------------------------------------------
// Parts that one control switches on: everything after them is linear, so the
// difference of two renders is that part alone.

TEST(StringsStacc, BiteIsABandOfNoiseAtTheAttack)
{
    const auto withBite = note("strings_stacc", { { "bite", 0.5f } }, S(0.2), 0, -1);
    const auto without = note("strings_stacc", { { "bite", 0.0f } }, S(0.2), 0, -1);
    const auto bite = minus(withBite, without);
    // Centred on 2800 Hz...
    const double centre = goertzel(bite, 0, S(0.025), 2800.0, kRate);
    EXPECT_GT(centre, 3.0 * goertzel(bite, 0, S(0.025), 700.0, kRate));
    EXPECT_GT(centre, 3.0 * goertzel(bite, 0, S(0.025), 11000.0, kRate));
    // ...and over 22 ms after the edge (2 ms up, 20 ms down), then only the band-pass ring.
    EXPECT_GT(rms(bite, S(0.001), S(0.02)), 1e-3);
    EXPECT_LT(peakOf(bite, S(0.03)), 1e-5f);
}

// Noise bursts on the trigger counter: the difference of renders with and
// without the burst is the high-passed burst alone, lasting attack + decay
// after every key press (here two notes 0.2 s apart with an 8-sample gap).
struct BurstCase
{
    const char* what;
    const char* voice;
    Controls controls;
    const char* control;
    float amount;
    double lasts;       // seconds: attack + decay of the burst's ramp
    double high, low;   // Hz: above and below the burst's high-pass
    bool undoTanh;      // hammond_organ ends in tanh(gain * y)
};
void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.what; }

class OrganPadBursts : public ::testing::TestWithParam<BurstCase>
{
};

TEST_P(OrganPadBursts, HighBurstAtEveryKeyPress)
{
    const auto& c = GetParam();
    auto replay = [&](float amount) {
        auto h = Harness::make(c.voice, kRate);
        for (const auto& [k, v] : c.controls)
            h.set(k, v);
        h.set(c.control, amount);
        h.set("gate", 1.0f);
        auto all = h.render(S(0.2) - 8).left;
        h.set("gate", 0.0f);
        const auto gap = h.render(8).left;
        h.set("gate", 1.0f);
        const auto second = h.render(S(0.2)).left;
        all.insert(all.end(), gap.begin(), gap.end());
        all.insert(all.end(), second.begin(), second.end());
        if (c.undoTanh)
            for (float& v : all)
                v = std::atanh(v);
        return all;
    };
    const auto burst = minus(replay(c.amount), replay(0.0f));
    const int lasts = S(c.lasts);
    for (int edge : { 0, S(0.2) }) {
        EXPECT_GT(rms(burst, edge, edge + lasts), 1e-3) << c.what << " at " << edge;
        EXPECT_GT(rms(burst, edge + lasts * 4 / 5, edge + lasts), 1e-4) << c.what << " at " << edge;
        EXPECT_GT(goertzel(burst, edge, edge + lasts, c.high, kRate), 3.0 * goertzel(burst, edge, edge + lasts, c.low, kRate))
            << c.what << " at " << edge;
        EXPECT_LT(peakOf(burst, edge + lasts + S(0.005), edge + S(0.19)), 1e-5f) << c.what << " at " << edge;
    }
}

INSTANTIATE_TEST_SUITE_P(OrganPadString, OrganPadBursts, ::testing::Values(
    // 2.5 kHz second-order high-pass, 1 + 12 ms.
    BurstCase{ "clav_funk snap", "clav_funk", {}, "snap", 1.5f, 0.013, 5000.0, 500.0, false },
    // 900 Hz first-order high-pass, 0.4 + 7 ms, dry (no rotary delay).
    BurstCase{ "hammond_organ click", "hammond_organ", { { "leslie", 0.0f } }, "click", 1.0f, 0.0074, 5000.0, 200.0, true }));

TEST(ClavFunk, DutyShapesTheHarmonics)
{
    // A pulse of duty d has harmonic k in proportion to |sin(pi k d)| / k:
    // near-square at 0.45 (weak 2nd), thin at 0.1 (2nd nearly as strong as the 1st).
    auto secondOverFirst = [](float duty) {
        const auto out = note("clav_funk", { { "snap", 0.0f }, { "duty", duty }, { "freq", 440.0f } }, S(0.3), 0, -1);
        return goertzel(out, S(0.05), S(0.3), 880.0, kRate) / goertzel(out, S(0.05), S(0.3), 440.0, kRate);
    };
    EXPECT_LT(secondOverFirst(0.45f), 0.25);
    EXPECT_GT(secondOverFirst(0.1f), 0.7);
}

TEST(OrganSoul, PercussionIsThe4xPartialOncePerKeyPress)
{
    auto render = [](float perc) {
        auto h = Harness::make("organ_soul", kRate);
        h.set("perc", perc);
        h.set("gate", 1.0f);
        auto a = h.render(S(0.5));
        h.set("gate", 0.0f);
        auto gap = h.render(8);
        h.set("gate", 1.0f);
        auto b = h.render(S(0.5));
        a.left.insert(a.left.end(), gap.left.begin(), gap.left.end());
        a.left.insert(a.left.end(), b.left.begin(), b.left.end());
        return a.left;
    };
    const auto perc = minus(render(1.0f), render(0.0f));
    const int second = S(0.5) + 8;
    for (int edge : { 0, second }) {
        const double at4x = goertzel(perc, edge, edge + S(0.1), 880.0, kRate);
        EXPECT_GT(at4x, 0.05) << edge;
        for (double f : { 220.0, 440.0, 660.0, 1760.0 })
            EXPECT_GT(at4x, 20.0 * goertzel(perc, edge, edge + S(0.1), f, kRate)) << edge << " at " << f;
    }
    // Gone (exactly: perc 0 adds nothing) once 2 + 350 ms have passed, while the key is held.
    const int end = static_cast<int>(T(0.002) + T(0.35));
    EXPECT_EQ(lastNonZero(std::vector<float>(perc.begin(), perc.begin() + S(0.5))), end - 2);
}

TEST(OrganSoul, RotaryIsATremoloAtSpeed)
{
    // Against the same note without rotary the level moves by
    // 1 + rotary sin(2 pi speed t): at speed 5 Hz a crest every 0.2 s from 0.05 s.
    const Controls base{ { "perc", 0.0f }, { "freq", 200.0f }, { "speed", 5.0f } };
    const auto plain = note("organ_soul", with(base, "rotary", 0.0f), S(0.5), 0, -1);
    const auto trem = note("organ_soul", with(base, "rotary", 0.5f), S(0.5), 0, -1);
    for (const auto& [t, level] : { std::pair{ 0.35, 0.5 }, std::pair{ 0.4, 1.0 }, std::pair{ 0.45, 1.5 } }) {
        // Two periods of 200 Hz, where the tremolo moves by 1 % of a turn.
        const int from = S(t) - 240, to = S(t) + 240;
        EXPECT_NEAR(rms(trem, from, to) / rms(plain, from, to), level, 0.01) << t;
    }
}

// ---------------------------------------------------------------------------
// The rotary speaker of hammond_organ.

TEST(HammondOrgan, LeslieMovesTheLevel)
{
    // At 200 Hz a 480-sample window holds two whole periods, so a steady
    // tone gives the same level in every window.
    auto swing = [](float leslie) {
        const auto out = note("hammond_organ", { { "freq", 200.0f }, { "click", 0.0f }, { "leslie", leslie } }, S(0.4), 0, -1);
        double lo = 1e9, hi = 0;
        for (int from = S(0.02); from + 480 <= S(0.4); from += 480) {
            lo = std::min(lo, rms(out, from, from + 480));
            hi = std::max(hi, rms(out, from, from + 480));
        }
        return hi / lo;
    };
    EXPECT_LT(swing(0.0f), 1.005);
    EXPECT_GT(swing(1.0f), 1.3);
}

TEST(HammondOrgan, FullLeslieKeepsPoint55OfTheDrySound)
{
    const auto a = note("hammond_organ", { { "click", 1.0f }, { "leslie", 0.0f } }, S(0.01), 0, -1);
    const auto b = note("hammond_organ", { { "click", 1.0f }, { "leslie", 1.0f } }, S(0.01), 0, -1);
    // Before the 14-sample delay reaches the first sample (the line starts
    // empty) only the dry part sounds, at 0.55 times the dry voice; the
    // rotor's level swing is still within 0.4 % there.
    int checked = 0;
    for (int k = 0; k < 14; ++k) {
        if (std::abs(a[static_cast<size_t>(k)]) < 1e-6f)
            continue;
        const double ratio = std::atanh(b[static_cast<size_t>(k)]) / std::atanh(a[static_cast<size_t>(k)]);
        EXPECT_GE(ratio, 0.55 - 1e-4) << k;
        EXPECT_LE(ratio, 0.55 * 1.004 + 1e-4) << k;
        ++checked;
    }
    EXPECT_GT(checked, 5);
}

TEST(HammondOrgan, RotorSweepsTheDelayFrom14To23Samples)
{
    // The dry sound ends (x = 0) on sample lastDry; the delayed copy goes on
    // for d samples, d = 14 + 4.5 (1 + l) following the 6.6 Hz rotor l. Release
    // so the dry sound ends where the rotor is at its trough (l = -1, 0.75 of
    // a turn) and at its crest (l = 1, 1.25 turns).
    struct Case { double turns; int minTail, maxTail; };
    for (const Case c : { Case{ 0.75, 14, 15 }, Case{ 1.25, 22, 24 } }) {
        const int off = static_cast<int>(std::lround(c.turns / 6.6 * kRate)) - static_cast<int>(T(0.03)) + 2;
        const auto dry = note("hammond_organ", { { "click", 0.0f }, { "leslie", 0.0f } }, off + S(0.05), 0, off);
        const auto wet = note("hammond_organ", { { "click", 0.0f }, { "leslie", 1.0f } }, off + S(0.05), 0, off);
        const int lastDry = lastNonZero(dry);
        const int tail = lastNonZero(wet) - lastDry;
        EXPECT_GE(tail, c.minTail) << c.turns;
        EXPECT_LE(tail, c.maxTail) << c.turns;
        if (c.turns != 0.75)
            continue;
        // At the trough the tail is the dry sound of 14 samples before, at
        // 0.45 times the level swing's low point 1 - 0.28.
        for (int k = lastDry + 1; k < lastDry + 14; ++k)
            EXPECT_NEAR(std::atanh(wet[static_cast<size_t>(k)]) / std::atanh(dry[static_cast<size_t>(k - 14)]),
                0.45 * 0.72, 0.003) << k - lastDry;
    }
}

// ---------------------------------------------------------------------------
// The chorus of strings_disco: taps 23 ms and 16 ms back, moved by "lush".

TEST(StringsDisco, ChorusTapsEchoThePastNote)
{
    // Release so that the sawtooths stop (v = 0) at vEnd; after that only
    // the taps read the line.
    const Controls c{ { "attack", 0.01f }, { "release", 0.05f }, { "lush", 0.0f } };
    const int off = S(0.3);
    const int vEnd = off + static_cast<int>(T(0.05)) - 1;
    const auto out = note("strings_disco", c, vEnd + S(0.1), 0, off);
    const int tap1 = static_cast<int>(0.023 * kRate), tap2 = static_cast<int>(0.016 * kRate);
    const double both = rms(out, vEnd + 50, vEnd + tap2 - 10);
    const double one = rms(out, vEnd + tap2 + 50, vEnd + tap1 - 10);
    EXPECT_GT(one, 1e-3);      // the 23 ms tap still echoes
    EXPECT_GT(both, 1.2 * one); // both taps before 16 ms
    EXPECT_LT(peakOf(out, vEnd + tap1 + 100, vEnd + S(0.1)), 1e-7f);
}

TEST(StringsDisco, ShortTapArrivesAfter16ms)
{
    // From a fresh voice the line is empty, so a tap reads nothing until it
    // reaches the first sample of the note. A tiny "lush" moves the taps by a
    // fraction of a sample, so the two renders part exactly when the 16 ms tap
    // (768 samples) first reads the note.
    const auto fixed = note("strings_disco", { { "lush", 0.0f } }, 2000, 0, -1);
    const auto moving = note("strings_disco", { { "lush", 0.0001f } }, 2000, 0, -1);
    int firstDifference = -1;
    for (size_t i = 0; i < fixed.size() && firstDifference < 0; ++i)
        if (fixed[i] != moving[i])
            firstDifference = static_cast<int>(i);
    EXPECT_EQ(firstDifference, static_cast<int>(0.016 * kRate));
}

TEST(StringsDisco, DryAndTapsAddUpAtWholeCyclesOfBothDelays)
{
    // At freq 1000 Hz the taps (1104 and 768 samples at 48 kHz) hold whole
    // cycles of 1000 Hz, so in a held note they add in phase with the dry
    // path: 0.15 + 2 * 0.125 of v, against 0.15 alone before the first tap
    // arrives. Near 1000 Hz sound the three sawtooths at the note and the 2nd
    // harmonics of the two an octave down (half level, half amplitude); they
    // start in phase and drift apart by their detuning.
    const auto out = note("strings_disco", { { "freq", 1000.0f }, { "lush", 0.0f }, { "attack", 0.01f } }, S(1.01), 0, -1);
    struct Partial { double f, a; };
    const Partial partials[] = { { 1004.0, 1.0 }, { 996.0, 1.0 }, { 1000.0, 1.0 }, { 1003.0, 0.25 }, { 997.0, 0.25 } };
    auto cluster = [&](double t, bool taps) {
        std::complex<double> sum = 0.0;
        for (const auto& p : partials) {
            const std::complex<double> h = taps
                ? 0.15 + 0.125 * (std::polar(1.0, -2.0 * M_PI * p.f * 0.023) + std::polar(1.0, -2.0 * M_PI * p.f * 0.016))
                : std::complex<double>(0.15);
            sum += p.a * h * std::polar(1.0, 2.0 * M_PI * (p.f - 1000.0) * t);
        }
        return std::abs(sum);
    };
    // Windows of 288 samples: whole cycles of 500 and 1000 Hz. The early one
    // ends where the first tap arrives, with the envelope just past its 10 ms
    // peak (0.9985 on average); the late one sits at the 0.85 sustain, 1 s in,
    // where the partials are back in phase.
    const double early = goertzel(out, 480, 768, 1000.0, kRate);
    const double late = goertzel(out, kRate - 144, kRate + 144, 1000.0, kRate);
    const double expected = 0.85 * cluster(1.0, true) / (0.9985 * cluster(624.0 / kRate, false));
    EXPECT_NEAR(late / early, expected, 0.03 * expected);
}

TEST(StringsDisco, LushStretchesTheEchoToAbout33ms)
{
    // The 0.53 Hz chorus oscillator peaks about 0.47 s after the clear: there
    // the first tap reaches 0.023 + 0.01 s back.
    const Controls c{ { "attack", 0.01f }, { "release", 0.05f }, { "lush", 0.01f } };
    const int vEnd = S(0.4717);
    const int off = vEnd - static_cast<int>(T(0.05)) + 1;
    const auto out = note("strings_disco", c, vEnd + S(0.1), 0, off);
    EXPECT_GT(rms(out, vEnd + S(0.027), vEnd + S(0.031)), 1e-3);
    EXPECT_LT(peakOf(out, vEnd + S(0.034) + 100, vEnd + S(0.1)), 1e-7f);
}

// ---------------------------------------------------------------------------
// pad_motion: equal-power pan by the drift oscillator, cutoff sweep by "motion".

TEST(PadMotion, PanKeepsThePowerOfTheCentre)
{
    const int n = S(2.0);
    const auto centre = playNote("pad_motion", kRate, { { "drift", 0.0f } }, n, 0, -1);
    // ld = 0: both channels sqrt(0.5) * z (to rounding: the products are ordered differently).
    for (size_t k = 0; k < centre.left.size(); ++k)
        ASSERT_NEAR(centre.left[k], centre.right[k], 1e-6f * std::abs(centre.left[k]) + 1e-12f) << k;
    const auto moving = playNote("pad_motion", kRate, { { "drift", 0.5f } }, n, 0, -1);
    int checked = 0;
    for (int k = 0; k < n; k += 13) {
        const double z2 = 2.0 * centre.left[static_cast<size_t>(k)] * centre.left[static_cast<size_t>(k)];
        if (z2 < 1e-6)
            continue;
        const double l = moving.left[static_cast<size_t>(k)], r = moving.right[static_cast<size_t>(k)];
        // L^2 + R^2 = z^2, and the left share follows 0.5 - 0.35 sin(2 pi 0.5 t)
        // (the single-precision phase drifts by up to about 1e-3 of a cycle in 2 s).
        EXPECT_NEAR((l * l + r * r) / z2, 1.0, 1e-4) << k;
        EXPECT_NEAR(l * l / (l * l + r * r), 0.5 - 0.35 * std::sin(2.0 * M_PI * 0.5 * k / kRate), 3e-3) << k;
        ++checked;
    }
    EXPECT_GT(checked, 5000);
}

TEST(PadMotion, WithoutDepthTheCutoffStaysAt400Hz)
{
    // "motion" moves nothing but the cutoff sweep, whose width is "depth".
    const int n = S(0.8);
    const auto slow = playNote("pad_motion", kRate, { { "depth", 0.0f }, { "motion", 0.02f } }, n, 0, -1);
    const auto fast = playNote("pad_motion", kRate, { { "depth", 0.0f }, { "motion", 1.0f } }, n, 0, -1);
    EXPECT_EQ(slow.left, fast.left);
    EXPECT_NE(note("pad_motion", { { "motion", 0.02f } }, n, 0, -1),
        note("pad_motion", { { "motion", 1.0f } }, n, 0, -1));
    // A wider sweep lets more of the upper harmonics through.
    const auto wide = note("pad_motion", { { "depth", 4000.0f } }, n, 0, -1);
    EXPECT_GT(goertzel(wide, S(0.3), n, 1320.0, kRate), 3.0 * goertzel(slow.left, S(0.3), n, 1320.0, kRate));
}

TEST(PadMotion, WithoutDepthAThirdOrderLowPassAt400Hz)
{
    // depth 0, detune 0, drift 0 at 200 Hz: (3 saw(200) + saw(400)) / 4 through
    // the fixed low-pass, times the envelope, gain 0.5 and sqrt(0.5). A rising
    // sawtooth has harmonic k of amplitude 2 / (pi k); the octave-up sawtooth
    // adds to the even ones in phase.
    const auto out = note("pad_motion", { { "depth", 0.0f }, { "detune", 0.0f }, { "drift", 0.0f }, { "freq", 200.0f } },
        S(1.9), 0, -1);
    auto harmonic = [&](int k, double t) { // amplitude, over four periods around t
        return 2.0 * goertzel(out, S(t) - 480, S(t) + 480, 200.0 * k, kRate);
    };
    auto expected = [](int k, double envelope) {
        const double mix = 3.0 / (4.0 * k) + (k % 2 == 0 ? 2.0 / (4.0 * k) : 0.0);
        return 2.0 / M_PI * mix * butterworth(200.0 * k, 400.0, 3) * envelope * 0.5 * std::sqrt(0.5);
    };
    // The envelope: 0.6 s up to 1, 1 s down to 0.8 (the value at 0.6 s
    // averages the corner of the window).
    for (const auto& [t, e] : { std::pair{ 0.3, 0.5 }, std::pair{ 0.6, 0.9958 }, std::pair{ 1.1, 0.9 }, std::pair{ 1.8, 0.8 } })
        EXPECT_NEAR(harmonic(1, t), expected(1, e), 0.01 * expected(1, e)) << t;
    for (int k = 2; k <= 5; ++k)
        EXPECT_NEAR(harmonic(k, 1.8), expected(k, 0.8), 0.03 * expected(k, 0.8)) << "harmonic " << k;
}

TEST(PadMotion, MotionSweepsTheCutoffUpByDepth)
{
    // fc = 400 + 0.5 depth (1 + lm): 400 + depth Hz at the crest of the
    // "motion" oscillator (a quarter turn), 400 Hz at its trough.
    const auto out = note("pad_motion", { { "depth", 1000.0f }, { "motion", 1.0f }, { "detune", 0.0f }, { "drift", 0.0f },
        { "freq", 200.0f } }, S(0.8), 0, -1);
    struct Case { double t, fc; int top; };
    for (const Case c : { Case{ 0.25, 1400.0, 7 }, Case{ 0.75, 400.0, 4 } }) {
        auto harmonic = [&](int k) { return goertzel(out, S(c.t) - 480, S(c.t) + 480, 200.0 * k, kRate); };
        for (int k = 2; k <= c.top; ++k) {
            const double mix = (3.0 + (k % 2 == 0 ? 2.0 : 0.0)) / (3.0 * k);
            const double ratio = mix * butterworth(200.0 * k, c.fc, 3) / butterworth(200.0, c.fc, 3);
            EXPECT_NEAR(harmonic(k) / harmonic(1), ratio, 0.04 * ratio) << c.t << " s, harmonic " << k;
        }
    }
}

TEST(PadEvolve, CutoffAndLevelAtTheCrossFadeCrest)
{
    // At evolve_depth 1 the cross-fade reaches w = 1 (sawtooth A alone) when
    // the 0.113 Hz oscillator peaks, 2.2124 s after the clear. There the
    // cutoff is 900 + (1 + l1) * 0.5 * (2600 + 1400 * l2) with l1 and l2 the
    // 0.073 and 0.017 Hz oscillators, and the note sits at its 0.8 sustain.
    const double t = 0.25 / 0.113;
    const double l1 = std::sin(2.0 * M_PI * 0.073 * t), l2 = std::sin(2.0 * M_PI * 0.017 * t);
    const double fc = 900.0 + (1.0 + l1) * 0.5 * (2600.0 + 1400.0 * l2);
    const double f = 1000.0 * 1.0040516;
    const auto out = note("pad_evolve", { { "evolve_depth", 1.0f }, { "attack", 0.05f }, { "freq", 1000.0f } }, S(t) + 2400, 0, -1);
    auto harmonic = [&](int k) { return 2.0 * goertzel(out, S(t) - 1200, S(t) + 1200, f * k, kRate); };
    const double first = 2.0 / M_PI * butterworth(f, fc, 2) * 0.8 * 0.5 * 0.42;
    EXPECT_NEAR(harmonic(1), first, 0.02 * first);
    for (int k = 2; k <= 6; ++k) {
        const double ratio = butterworth(f * k, fc, 2) / butterworth(f, fc, 2) / k;
        EXPECT_NEAR(harmonic(k) / harmonic(1), ratio, 0.04 * ratio) << "harmonic " << k;
    }
}

TEST(PadEvolve, EvolveDepthWidensTheCutoffRange)
{
    // The slow oscillators run the same in both renders: at depth 0 the cutoff
    // rises to at most 900 + 0.35 * 4000 Hz, at depth 1 to 4900 Hz.
    const int n = S(1.0);
    const auto narrow = note("pad_evolve", { { "evolve_depth", 0.0f }, { "attack", 0.05f } }, n, 0, -1);
    const auto wide = note("pad_evolve", { { "evolve_depth", 1.0f }, { "attack", 0.05f } }, n, 0, -1);
    EXPECT_GT(goertzel(wide, S(0.2), n, 3080.0, kRate), 3.0 * goertzel(narrow, S(0.2), n, 3080.0, kRate));
    EXPECT_NEAR(goertzel(wide, S(0.2), n, 220.0, kRate) / goertzel(narrow, S(0.2), n, 220.0, kRate), 1.0, 0.15);
}

// ---------------------------------------------------------------------------
// Held levels where the tone is simple enough to predict: a sine of amplitude
// a has rms a / sqrt(2); a DPW pulse of duty d (values d and d - 2) carries
// 2 sqrt(d (1 - d)) of rms around its offset.
struct LevelSpot
{
    const char* what;
    const char* voice;
    Controls controls;
    double expected;
    double tolerance; // relative
};
void PrintTo(const LevelSpot& c, std::ostream* os) { *os << c.what; }

class OrganPadHeldLevel : public ::testing::TestWithParam<LevelSpot>
{
};

TEST_P(OrganPadHeldLevel, MatchesTheMix)
{
    const auto& c = GetParam();
    const auto out = note(c.voice, c.controls, S(1.0), 0, -1);
    EXPECT_NEAR(rms(out, S(0.2), S(1.0)), c.expected, c.tolerance * c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(OrganPadString, OrganPadHeldLevel, ::testing::Values(
    // tanh(0.5 * 0.2 * (s1 + 0.55 s2)), nearly linear at this level.
    LevelSpot{ "hammond_organ 1x and 2x drawbars", "hammond_organ",
        { { "sub16", 0.0f }, { "bright", 0.0f }, { "click", 0.0f }, { "leslie", 0.0f } },
        0.5 * 0.2 * std::sqrt((1.0 + 0.55 * 0.55) / 2.0), 0.01 },
    // 0.6 * 0.3144654 * 0.45 * sub at the 0.95 sustain.
    LevelSpot{ "organ_soul sub drawbar", "organ_soul",
        { { "perc", 0.0f }, { "rotary", 0.0f }, { "body", 0.0f }, { "sparkle", 0.0f } },
        0.6 * 0.3144654 * 0.45 * 0.95 / std::sqrt(2.0), 0.005 },
    // 0.421 * 0.12 sustain * 0.6 gain * the pulse; the filters take a few per cent.
    LevelSpot{ "clav_funk pulse at duty 0.28", "clav_funk",
        { { "snap", 0.0f }, { "decay", 0.1f }, { "freq", 440.0f } },
        0.421 * 0.12 * 0.6 * 2.0 * std::sqrt(0.28 * 0.72), 0.05 },
    LevelSpot{ "clav_funk pulse at duty 0.45", "clav_funk",
        { { "snap", 0.0f }, { "decay", 0.1f }, { "freq", 440.0f }, { "duty", 0.45f } },
        0.421 * 0.12 * 0.6 * 2.0 * std::sqrt(0.45 * 0.55), 0.05 }));

// Detuned pairs: two equal partials f (1 + a) and f (1 - a) cancel every
// 1 / (2 a f) s, first at 1 / (4 a f) s, and are whole again at 1 / (2 a f) s.
struct BeatCase
{
    const char* what;
    const char* voice;
    Controls controls;
    double probe; // Hz
    double null, whole; // seconds
};
void PrintTo(const BeatCase& c, std::ostream* os) { *os << c.what; }

class OrganPadBeats : public ::testing::TestWithParam<BeatCase>
{
};

TEST_P(OrganPadBeats, DetunedPairCancelsAndReturns)
{
    const auto& c = GetParam();
    const auto out = note(c.voice, c.controls, S(c.whole + 0.05), 0, -1);
    const int w = S(0.025);
    const double null = goertzel(out, S(c.null) - w, S(c.null) + w, c.probe, kRate);
    const double whole = goertzel(out, S(c.whole) - w, S(c.whole) + w, c.probe, kRate);
    EXPECT_LT(null, 0.2 * whole) << c.what;
    EXPECT_GT(goertzel(out, S(c.null / 2) - w, S(c.null / 2) + w, c.probe, kRate), 0.5 * whole) << c.what;
}

INSTANTIATE_TEST_SUITE_P(OrganPadString, OrganPadBeats, ::testing::Values(
    // accordion reeds at 220 * (1 +- 0.0035) Hz.
    BeatCase{ "accordion reeds at the note", "accordion", {}, 220.0, 0.325, 0.65 },
    // strings_disco octave sawtooths at 440 * (0.5 +- 0.0015) Hz; the chorus
    // taps echo them 16 to 23 ms later.
    BeatCase{ "strings_disco octave sawtooths", "strings_disco", { { "freq", 440.0f }, { "lush", 0.0f } }, 220.0,
        0.379 + 0.02, 0.758 }));

TEST(AccordionAndClav, LowPassFollowsTone)
{
    struct Case { const char* voice; float dark, bright; double probe; };
    for (const Case c : { Case{ "accordion", 1000.0f, 6000.0f, 3080.0 }, Case{ "clav_funk", 2000.0f, 12000.0f, 5060.0 } }) {
        const auto dark = note(c.voice, { { "tone", c.dark } }, S(0.5), 0, -1);
        const auto bright = note(c.voice, { { "tone", c.bright } }, S(0.5), 0, -1);
        EXPECT_GT(goertzel(bright, S(0.1), S(0.5), c.probe, kRate), 4.0 * goertzel(dark, S(0.1), S(0.5), c.probe, kRate))
            << c.voice;
    }
}

// ---------------------------------------------------------------------------
// The pulse voices carry the DPW pulse's constant offset into their output
// high-pass, which removes it: a held note has no lasting DC.
TEST(AccordionAndClav, OutputHighPassRemovesThePulseOffset)
{
    for (const char* voice : { "accordion", "clav_funk" }) {
        const auto out = note(voice, { { "freq", 220.0f } }, S(0.6), 0, -1);
        double mean = 0;
        // 0.2 .. 0.6 s holds 88 whole periods of 220 Hz.
        for (int k = S(0.2); k < S(0.6); ++k)
            mean += out[static_cast<size_t>(k)];
        mean /= S(0.4);
        EXPECT_LT(std::abs(mean), 0.01 * rms(out, S(0.2), S(0.6))) << voice;
    }
}

} // namespace
