// The stated behaviour of the end-blown flutes (ney, shakuhachi) and the tuba,
// as tables of cases: pitch against "freq" with the voices made pure, the
// flutes' partial balance and level, pitch laws over time (the ney's grace
// dip, the free-running vibratos, the tuba's glide and sag), how the breath
// noise is weighted by the envelopes and where its band sits (from the
// difference of renders that differ only in a noise level), the first sample
// after a clear, the tuba's tone envelope, source mix and filter corner, its
// breath puff and low-mid boost, and corners asked above half the rate.
#include "DspHarness.h"
#include "Interpreter.h"
#include "Measure.h"
#include "VoiceCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <ostream>

using namespace veskdaw;
using namespace veskdaw::dsptest;

// Internal linkage: other voice test files use the same type names.
namespace {

constexpr double kPi = 3.14159265358979323846;
using cplx = std::complex<double>;

// The AR envelope on sample k after a rising edge (k = 0 on the edge).
double arEnv(int k, double a, double r) { return adRamp(k + 1, T(a), T(r)); }

// The ADSR on sample k after a rising edge, the gate falling `release` samples
// after the edge (-1: held).
double adsrEnv(int k, int release, double a, double d, double s, double r)
{
    const bool held = release < 0 || k < release;
    const double u = held ? k + 1 : release;
    const double l = held ? 0 : k - release + 1;
    const double A = T(a), D = T(d), R = T(r);
    return std::max(0.0, (1.0 - l / R) * std::min(u / A, std::max(s, 1.0 - (u - A) * (1.0 - s) / D)));
}

// The vibrato envelope: up over `a` seconds of held gate, down by 1 per `r` seconds after the fall.
double vibEnv(int k, int release, double a, double r)
{
    const bool held = release < 0 || k < release;
    const double u = held ? k + 1 : release;
    const double l = held ? 0 : k - release + 1;
    return std::max(0.0, std::min(1.0, u / T(a)) - l / T(r));
}

double sine(double hz, int k) { return std::sin(2.0 * kPi * hz * k / kRate); }

double tubaFilterGain(double fc, double f) { return sectionGain(0, 0, 1, 1.0 / 1.05, 1, fc, f, kRate); }

// ---------------------------------------------------------------------------
// With vibrato, grace and breath switched off (and the tuba past its glide)
// the voices hold "freq" times the stated factor.
struct PureCase
{
    const char* what;
    const char* voice;
    Controls controls;
    std::vector<float> freqs;
    double factor;   // expected pitch / "freq"
    double from, to; // seconds after the edge
};
void PrintTo(const PureCase& c, std::ostream* os) { *os << c.what; }

class FluteTubaPurePitch : public ::testing::TestWithParam<PureCase>
{
};

TEST_P(FluteTubaPurePitch, SteadyToneIsOnFreq)
{
    const auto& c = GetParam();
    for (float f : c.freqs) {
        Controls controls = c.controls;
        controls["freq"] = f;
        const auto out = note(c.voice, controls, S(c.to) + 10, 10, -1);
        const double expected = c.factor * f;
        const double measured = pitchHz(out, 10 + S(c.from), 10 + S(c.to), kRate, expected / 1.4, expected * 1.4);
        ASSERT_GT(measured, 0.0) << c.what << " at " << f;
        EXPECT_NEAR(centsOff(measured, expected), 0.0, 2.0) << c.what << " at " << f;
    }
}

const Controls kPureNey{ { "grace", 0.0f }, { "vibrato", 0.0f }, { "breath", 0.0f } };
const Controls kPureShakuhachi{ { "vibrato", 0.0f }, { "breath", 0.0f }, { "muraiki", 0.0f } };

INSTANTIATE_TEST_SUITE_P(Voices, FluteTubaPurePitch, ::testing::Values(
    PureCase{ "ney", "ney", kPureNey, { 110.0f, 392.0f, 1760.0f }, 1.0, 0.05, 0.3 },
    PureCase{ "shakuhachi", "shakuhachi", kPureShakuhachi, { 110.0f, 440.0f, 1760.0f }, 1.0, 0.05, 0.3 },
    PureCase{ "shakuhachi bent 6 % sharp", "shakuhachi",
        { { "vibrato", 0.0f }, { "breath", 0.0f }, { "muraiki", 0.0f }, { "bend", 0.06f } }, { 110.0f, 440.0f, 1760.0f }, 1.06, 0.05, 0.3 },
    PureCase{ "shakuhachi bent 6 % flat", "shakuhachi",
        { { "vibrato", 0.0f }, { "breath", 0.0f }, { "muraiki", 0.0f }, { "bend", -0.06f } }, { 440.0f }, 0.94, 0.05, 0.3 },
    // past the 80 ms glide; the tuba has no vibrato
    PureCase{ "tuba", "tuba", { { "breath", 0.0f } }, { 41.2f, 82.0f, 330.0f }, 1.0, 0.12, 0.5 }));

// ---------------------------------------------------------------------------
// The flutes' partials, made pure and held at the ADSR's sustain: the level of
// the first partial and the others relative to it. At 400 Hz (120 samples a
// period) the window holds whole periods; nothing at 1.5 f: no noise with
// every breath level at 0.
INSTANTIATE_TEST_SUITE_P(FluteTuba, PartialBalance, ::testing::Values(
    // 0.6 x (t1 + 0.12 t2 + 0.06 t3) x 0.82 x gain x 0.6
    PartialBalanceCase{ "ney", kPureNey, 0.6 * 0.82 * 0.8 * 0.6, 0.12, 0.06, 400.0, 0.3, 0.6, { 4.0, 1.5 } },
    PartialBalanceCase{ "ney", { { "grace", 0.0f }, { "vibrato", 0.0f }, { "breath", 0.0f }, { "gain", 0.3f } }, 0.6 * 0.82 * 0.3 * 0.6, 0.12, 0.06, 400.0, 0.3, 0.6, { 4.0, 1.5 } },
    // 0.7 x (t1 + 0.2 t2) x 0.8 x gain x 0.6
    PartialBalanceCase{ "shakuhachi", kPureShakuhachi, 0.7 * 0.8 * 0.8 * 0.6, 0.2, 0.0, 400.0, 0.3, 0.6, { 4.0, 1.5 } }));

// ---------------------------------------------------------------------------
// Pitch over time: the gate rises on sample `on` after a clear and falls at
// `release` (samples); law(k) is the frequency on sample k after the clear.
INSTANTIATE_TEST_SUITE_P(FluteTuba, PitchOverTime, ::testing::Values(
    // At each note start the ney dips by "grace" within 1 ms and comes back over 50 ms.
    PitchOverTimeCase{ "ney grace dip", "ney", { { "attack", 0.005f }, { "grace", 0.1f }, { "vibrato", 0.0f }, { "breath", 0.0f }, { "freq", 1000.0f } },
        S(0.1), 0, -1, 0.008, 0.07, 0.004, 3.0,
        [](int k) { return 1000.0 * (1.0 - 0.1 * arEnv(k, 0.001, 0.05)); } },
    // The flutes' vibratos run from the clear, whatever the gate: a note raised
    // 0.13 s in meets it part way through its cycle, at full depth at once.
    PitchOverTimeCase{ "ney vibrato runs all the time", "ney",
        { { "grace", 0.0f }, { "vibrato", 0.03f }, { "vibrate", 3.0f }, { "breath", 0.0f }, { "freq", 660.0f } },
        S(0.63), S(0.13), -1, 0.14, 0.62, 0.02, 1.5,
        [](int k) { return 660.0 * (1.0 + 0.03 * sine(3.0, k)); } },
    PitchOverTimeCase{ "shakuhachi vibrato runs all the time", "shakuhachi",
        { { "vibrato", 0.03f }, { "vibrate", 4.0f }, { "breath", 0.0f }, { "muraiki", 0.0f }, { "bend", 0.05f } },
        S(0.63), S(0.13), -1, 0.15, 0.62, 0.02, 1.5,
        [](int k) { return 1.05 * 440.0 * (1.0 + 0.03 * sine(4.0, k)); } },
    // The tuba starts 3 % flat, reaches "freq" 80 ms after the edge, and sags
    // back by up to 3 % within 60 ms of the fall (at 0.2 s). A "bark" far out of
    // range holds the tone filter at its 8 kHz bound from the first millisecond
    // to the last ones of the release, so its moving phase bends nothing.
    PitchOverTimeCase{ "tuba glide", "tuba", { { "breath", 0.0f }, { "freq", 400.0f }, { "bark", 100.0f }, { "gain", 1.0f } },
        S(0.3), 0, S(0.2), 0.006, 0.15, 0.006, 2.0,
        [](int k) { return 400.0 * (0.97 + 0.03 * vibEnv(k, S(0.2), 0.08, 0.06)); } },
    PitchOverTimeCase{ "tuba sag after the fall", "tuba", { { "breath", 0.0f }, { "freq", 400.0f }, { "bark", 100.0f }, { "gain", 1.0f } },
        S(0.3), 0, S(0.2), 0.205, 0.28, 0.006, 4.0,
        [](int k) { return 400.0 * (0.97 + 0.03 * vibEnv(k, S(0.2), 0.08, 0.06)); } }));

// ---------------------------------------------------------------------------
// How the breath noise is weighted. Raising one noise level from 0 adds
// noise(n) x weight(n) to the output, with the same filtered noise in every
// render (the noise restarts at each clear and its filters depend on neither
// the level nor the envelopes). So for two such differences A and B,
// A(n) x weightB(n) = B(n) x weightA(n) on every sample.
struct NoiseSide
{
    Controls controls;
    const char* level; // raised from 0 to 1
    int gateLen;       // samples, -1 held
    std::function<double(int k)> weight; // k = samples after the edge
};
struct WeightCase
{
    const char* what;
    const char* voice;
    NoiseSide a, b;
    double seconds;
};
void PrintTo(const WeightCase& c, std::ostream* os) { *os << c.what; }

class FluteTubaBreathWeight : public ::testing::TestWithParam<WeightCase>
{
};

std::vector<double> noisePart(const char* voice, const NoiseSide& s, int total, int on)
{
    Controls up = s.controls, off = s.controls;
    up[s.level] = 1.0f;
    off[s.level] = 0.0f;
    const auto x = note(voice, up, total, on, s.gateLen);
    const auto y = note(voice, off, total, on, s.gateLen);
    std::vector<double> d(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        d[i] = static_cast<double>(x[i]) - y[i];
    return d;
}

TEST_P(FluteTubaBreathWeight, NoiseFollowsItsEnvelopes)
{
    const auto& c = GetParam();
    const int on = 50, total = on + S(c.seconds);
    const auto a = noisePart(c.voice, c.a, total, on);
    const auto b = noisePart(c.voice, c.b, total, on);
    double scale = 0.0, worst = 0.0;
    int at = 0;
    for (int n = 0; n < total; ++n)
        scale = std::max({ scale, std::abs(a[n]), std::abs(b[n]) });
    for (int n = 0; n < on; ++n)
        EXPECT_EQ(a[n], 0.0) << "before the edge, sample " << n;
    for (int n = on; n < total; ++n) {
        const double e = std::abs(a[n] * c.b.weight(n - on) - b[n] * c.a.weight(n - on));
        if (e > worst) {
            worst = e;
            at = n - on;
        }
    }
    EXPECT_GT(scale, 0.01) << c.what;
    EXPECT_LT(worst, 1e-5 * scale) << c.what << ", sample " << at << " after the edge";
}

// The ney's breath: the ADSR plus half the 4 ms / 60 ms puff.
double neyBreath(int k, int release, double attack, double rel)
{
    return adsrEnv(k, release, attack, 0.15, 0.82, rel) + 0.5 * arEnv(k, 0.004, 0.06);
}

INSTANTIATE_TEST_SUITE_P(Voices, FluteTubaBreathWeight, ::testing::Values(
    // A fast and a slow attack: the puff stands out at the start of the slow one.
    WeightCase{ "ney breath follows the ADSR plus half the puff", "ney",
        { { { "attack", 0.005f } }, "breath", -1, [](int k) { return neyBreath(k, -1, 0.005, 0.2); } },
        { { { "attack", 0.4f } }, "breath", -1, [](int k) { return neyBreath(k, -1, 0.4, 0.2); } }, 0.5 },
    // Released after 10 ms with a 20 ms release: the puff runs on to 64 ms.
    WeightCase{ "ney puff outlasts a short note", "ney",
        { { { "release", 0.02f } }, "breath", S(0.01), [](int k) { return neyBreath(k, S(0.01), 0.06, 0.02); } },
        { {}, "breath", -1, [](int k) { return neyBreath(k, -1, 0.06, 0.2); } }, 0.3 },
    // The shakuhachi's sustained breath follows the ADSR only, the muraiki its
    // own 3 ms / 80 ms burst, outlasting the note.
    WeightCase{ "shakuhachi breath and muraiki", "shakuhachi",
        { { { "release", 0.02f }, { "muraiki", 0.0f } }, "breath", S(0.03),
            [](int k) { return adsrEnv(k, S(0.03), 0.05, 0.15, 0.8, 0.02); } },
        { { { "release", 0.02f }, { "breath", 0.0f } }, "muraiki", S(0.03), [](int k) { return arEnv(k, 0.003, 0.08); } }, 0.3 },
    // The bend moves the partials only: the breath band stays at 1.5 x "freq".
    WeightCase{ "shakuhachi bend leaves the breath alone", "shakuhachi",
        { { { "bend", 0.06f } }, "breath", -1, [](int k) { return adsrEnv(k, -1, 0.05, 0.15, 0.8, 0.25); } },
        { { { "bend", 0.0f } }, "breath", -1, [](int k) { return adsrEnv(k, -1, 0.05, 0.15, 0.8, 0.25); } }, 0.3 }));

// Where the breath sits. Renders that differ only in "freq" or "warmth" feed
// the same noise through the breath filters, so the ratio of their noise parts
// (held at the sustain, the same weight in both) is the ratio of the filters'
// gains: a resonant band-pass at 1.2 x "freq" (ney, Q 1.6) or 1.5 x "freq"
// (shakuhachi, Q 2), then a Butterworth low-pass at "warmth" or 7.5 kHz.
struct BandCase
{
    const char* what;
    const char* voice;
    Controls a, b;
    std::vector<double> at;
    std::function<double(double f)> expectedRatio; // |noise a| / |noise b| at f
};
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.what; }

class FluteTubaBreathBand : public ::testing::TestWithParam<BandCase>
{
};

// Power summed over Hann-windowed 50 ms segments and five neighbouring
// frequencies (the window keeps the loud part of the band from leaking into
// the quiet part).
double bandPower(const std::vector<double>& d, int from, int to, double f)
{
    const int seg = S(0.05);
    std::vector<float> v(static_cast<size_t>(seg));
    double sum = 0;
    for (int s = from; s + seg <= to; s += seg) {
        for (int i = 0; i < seg; ++i)
            v[static_cast<size_t>(i)] = static_cast<float>(d[static_cast<size_t>(s + i)] * (0.5 - 0.5 * std::cos(2.0 * kPi * i / seg)));
        for (double df : { -40.0, -20.0, 0.0, 20.0, 40.0 }) {
            const double g = goertzel(v, 0, seg, f + df, kRate);
            sum += g * g;
        }
    }
    return sum;
}

TEST_P(FluteTubaBreathBand, NoiseSpectrumRatioIsTheFilterGainRatio)
{
    const auto& c = GetParam();
    const int total = S(1.0);
    const auto a = noisePart(c.voice, { c.a, "breath", -1, nullptr }, total, 0);
    const auto b = noisePart(c.voice, { c.b, "breath", -1, nullptr }, total, 0);
    for (double f : c.at) {
        const double ratio = std::sqrt(bandPower(a, S(0.3), total, f) / bandPower(b, S(0.3), total, f));
        EXPECT_NEAR(ratio / c.expectedRatio(f), 1.0, 0.03) << c.what << " at " << f << " Hz";
    }
}

double bandPassGain(double fc, double q, double f) { return sectionGain(0, 1, 0, 1.0 / q, 1, fc, f, kRate); }
double butterworthLowGain(double fc, double f) { return sectionGain(0, 0, 1, std::sqrt(2.0), 1, fc, f, kRate); }

INSTANTIATE_TEST_SUITE_P(Voices, FluteTubaBreathBand, ::testing::Values(
    BandCase{ "ney resonator at 1.2 x freq", "ney", { { "freq", 400.0f } }, { { "freq", 1600.0f } }, { 300.0, 480.0, 1000.0, 1920.0, 4000.0 },
        [](double f) { return bandPassGain(480.0, 1.6, f) / bandPassGain(1920.0, 1.6, f); } },
    BandCase{ "ney warmth", "ney", { { "warmth", 1500.0f } }, { { "warmth", 9000.0f } }, { 300.0, 470.0, 1500.0, 3000.0 },
        [](double f) { return butterworthLowGain(1500.0, f) / butterworthLowGain(9000.0, f); } },
    BandCase{ "shakuhachi resonator at 1.5 x freq", "shakuhachi", { { "freq", 400.0f } }, { { "freq", 1600.0f } },
        { 300.0, 600.0, 1200.0, 2400.0, 5000.0 },
        [](double f) { return bandPassGain(600.0, 2.0, f) / bandPassGain(2400.0, 2.0, f); } }));

// The breath's level, held at the sustain once the one-shot bursts are over:
// the noise (uniform in [-1, 1), power 1/3) times the gain of its filters
// (the band-pass peaks at Q) times its level factors. For white noise of power
// p, a Hann-windowed segment of N samples gives goertzel^2 = 3 p / (8 N) on average.
struct LevelCase
{
    const char* voice;
    std::vector<double> at;
    std::function<double(double f)> gain; // amplitude gain from the noise to the output, "breath" at 1
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.voice; }

class FluteTubaBreathLevel : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(FluteTubaBreathLevel, NoiseLevelAtTheSustain)
{
    const auto& c = GetParam();
    const int from = S(0.3), to = S(2.0), seg = S(0.05);
    const auto d = noisePart(c.voice, { {}, "breath", -1, nullptr }, to, 0);
    const int terms = 5 * ((to - from) / seg);
    for (double f : c.at) {
        const double measured = std::sqrt(bandPower(d, from, to, f) / terms);
        const double expected = c.gain(f) * std::sqrt(3.0 * (1.0 / 3.0) / (8.0 * seg));
        EXPECT_NEAR(measured / expected, 1.0, 0.12) << c.voice << " at " << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Voices, FluteTubaBreathLevel, ::testing::Values(
    // 0.7 x breath, the 0.82 sustain, 0.6 x gain (0.8); band-pass at 470.4 Hz, low-pass at 5 kHz.
    LevelCase{ "ney", { 470.0, 1000.0, 3000.0 },
        [](double f) { return 0.7 * 0.82 * 0.6 * 0.8 * bandPassGain(470.4, 1.6, f) * butterworthLowGain(5000.0, f); } },
    // breath x the 0.8 sustain, 0.6 after the low-pass, 0.6 x gain (0.8); band-pass at 660 Hz, low-pass at 7.5 kHz.
    LevelCase{ "shakuhachi", { 660.0, 1500.0, 6000.0 },
        [](double f) { return 0.8 * 0.6 * 0.6 * 0.8 * bandPassGain(660.0, 2.0, f) * butterworthLowGain(7500.0, f); } }));

// ---------------------------------------------------------------------------
// Where each sound ends. The flutes multiply their envelopes after their last
// filter, so they end exactly: the tone and the sustained breath with the
// release, and a breath burst that outlasts a short note at its own end (the
// ney's puff 64 ms, the shakuhachi's muraiki 83 ms after the edge). The tuba's
// filters follow its envelopes: it rings on briefly after its 0.12 s release.
const EndCheck kExact{ .mark = EndMark::StatedEnd, .lastWithin = std::pair{ 0, 1 },
    .soundingBefore = EndWindow{ -200, -2, 0.0f }, .sameChannels = true };
const EndCheck kRings{ .mark = EndMark::StatedEnd, .soundingBefore = EndWindow{ -S(0.03), -S(0.02), 1e-5f },
    .quietAfter = EndTail{ S(0.04), 1e-7f }, .sameChannels = true, .tail = S(0.2) };

INSTANTIATE_TEST_SUITE_P(FluteTuba, SoundEnd, ::testing::Values(
    EndCase{ "ney", {}, S(0.4), T(0.2), true, kExact },
    EndCase{ "ney", { { "release", 1.2f } }, S(0.3), T(1.2), true, kExact },
    // (in whole samples: the float sum of the puff's 192.00002 and 2880 samples rounds to 3072)
    EndCase{ "ney", { { "release", 0.02f } }, S(0.005), static_cast<double>(S(0.004) + S(0.06)), false, kExact, "ney puff outlasts a short note" },
    EndCase{ "shakuhachi", {}, S(0.4), T(0.25), true, kExact },
    EndCase{ "shakuhachi", { { "release", 1.5f } }, S(0.3), T(1.5), true, kExact },
    EndCase{ "shakuhachi", { { "release", 0.02f } }, S(0.01), T(0.003) + T(0.08), false, kExact,
        "shakuhachi muraiki outlasts a short note" },
    EndCase{ "tuba", {}, S(0.4), static_cast<double>(S(0.12)), true, kRings },
    // released during the breath puff, which ends 52 ms after the edge, before the tone
    EndCase{ "tuba", { { "breath", 1.0f } }, S(0.01), static_cast<double>(S(0.12)), true, kRings, "tuba short note" }));

// ---------------------------------------------------------------------------
// The first sample after a clear with the gate up: every partial phase is 0,
// so only the noise can sound.
struct FirstSampleCase
{
    const char* voice;
    Controls silent, noisy;
};
void PrintTo(const FirstSampleCase& c, std::ostream* os) { *os << c.voice; }

class FluteTubaFirstSample : public ::testing::TestWithParam<FirstSampleCase>
{
};

TEST_P(FluteTubaFirstSample, OnlyTheNoiseSoundsOnTheFirstSample)
{
    const auto& c = GetParam();
    const auto pure = note(c.voice, c.silent, 8, 0, -1);
    EXPECT_EQ(pure[0], 0.0f);
    EXPECT_NE(pure[1], 0.0f);
    EXPECT_NE(note(c.voice, c.noisy, 8, 0, -1)[0], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Voices, FluteTubaFirstSample, ::testing::Values(
    FirstSampleCase{ "ney", { { "breath", 0.0f } }, {} },
    FirstSampleCase{ "shakuhachi", { { "breath", 0.0f }, { "muraiki", 0.0f } }, { { "breath", 0.0f } } }));

TEST(FluteTubaShakuhachi, MuraikiEndsAtEightyThreeMilliseconds)
{
    // With "breath" at 0 the muraiki is the only noise: once it has died out the
    // note is the pure two-partial tone, sample for sample.
    const Controls burst{ { "breath", 0.0f } }, none{ { "breath", 0.0f }, { "muraiki", 0.0f } };
    const int on = 100;
    const auto a = note("shakuhachi", burst, S(0.3), on, -1);
    const auto b = note("shakuhachi", none, S(0.3), on, -1);
    int lastDiff = -1;
    for (int i = 0; i < static_cast<int>(a.size()); ++i)
        if (a[i] != b[i])
            lastDiff = i;
    EXPECT_EQ(lastDiff, on + static_cast<int>(T(0.003) + T(0.08)) - 2);
}

// ---------------------------------------------------------------------------
// The tuba's filter. Renders that differ only in "bark" or "gain" feed the
// same source into the resonant low-pass (scaled by the gain), so the ratio of
// their spectra is the gain ratio times the filter's gain ratio at the two
// corners. Held past the filter envelope's decay, env2 sits at 0.6: the corner
// is (160 + 0.6 (200 + 1500 bark)) (0.6 + 0.4 gain), at most 8000 Hz.
struct CornerCase
{
    const char* what;
    Controls a, b;
    double fa, fb;    // the corners
    double gainRatio; // "gain" of a / "gain" of b
    std::vector<int> harmonics; // of the 80 Hz note
};
void PrintTo(const CornerCase& c, std::ostream* os) { *os << c.what; }

const std::vector<int> kLowHarmonics{ 1, 2, 3, 5, 8, 13, 21, 34, 55 };

class FluteTubaCorner : public ::testing::TestWithParam<CornerCase>
{
};

TEST_P(FluteTubaCorner, SpectrumRatioIsTheFilterGainRatio)
{
    const auto& c = GetParam();
    const double f = 80.0; // 600 samples a period
    Controls ca = c.a, cb = c.b;
    for (Controls* x : { &ca, &cb }) {
        (*x)["freq"] = static_cast<float>(f);
        (*x)["breath"] = 0.0f;
    }
    const auto a = note("tuba", ca, S(0.5), 0, -1);
    const auto b = note("tuba", cb, S(0.5), 0, -1);
    const int from = S(0.2), to = S(0.5);
    for (int k : c.harmonics) {
        const double ra = goertzel(a, from, to, k * f, kRate);
        const double rb = goertzel(b, from, to, k * f, kRate);
        ASSERT_GT(rb, 1e-7) << c.what << " at harmonic " << k;
        const double expected = c.gainRatio * tubaFilterGain(c.fa, k * f) / tubaFilterGain(c.fb, k * f);
        EXPECT_NEAR(ra / rb / expected, 1.0, 0.02) << c.what << " at harmonic " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Tuba, FluteTubaCorner, ::testing::Values(
    CornerCase{ "bark 1 against bark 0 at full gain", { { "bark", 1.0f }, { "gain", 1.0f } }, { { "bark", 0.0f }, { "gain", 1.0f } },
        1180.0, 280.0, 1.0, kLowHarmonics },
    // the defaults: (160 + 0.6 x 875) x 0.84
    CornerCase{ "defaults against bark 0 at full gain", {}, { { "bark", 0.0f }, { "gain", 1.0f } }, 685.0 * 0.84, 280.0, 0.6, kLowHarmonics },
    CornerCase{ "gain opens the filter", { { "bark", 1.0f }, { "gain", 0.25f } }, { { "bark", 1.0f }, { "gain", 1.0f } },
        1180.0 * 0.7, 1180.0, 0.25, kLowHarmonics },
    // out of range: 160 + 0.6 x 15200 would be 9280 Hz
    CornerCase{ "the corner stops at 8000 Hz", { { "bark", 10.0f }, { "gain", 1.0f } }, { { "bark", 1.0f }, { "gain", 1.0f } },
        8000.0, 1180.0, 1.0, { 1, 5, 21, 55, 75, 89, 100 } }));

// The peaking section's gain at f: +4 dB at 315 Hz, 260 Hz wide.
double tubaBoostGain(double f)
{
    const double sn = kRate * std::sin(2.0 * kPi * 315.0 / kRate);
    const double a = kPi * 260.0 / sn, ga = a * std::pow(10.0, 4.0 / 20.0);
    return sectionGain(1, ga, 1, a, 1, 315.0, f, kRate);
}

TEST(FluteTubaTuba, SawtoothShareGrowsWithTheEnvelope)
{
    // Held at the sustain (env1 0.82, env2 0.6: with "bark" 1 and "gain" 1 the
    // corner sits at 1180 Hz) the source is 0.52 e sin + 0.48 e^2 saw with
    // e = 0.82. The rising sawtooth's partial k is -(2 / pi k) sin, so the
    // fundamental is the difference of the two and the upper partials are the
    // sawtooth's alone; then the gain (x 0.85), the corner and the boost.
    const double f = 80.0, e = 0.82;
    const auto out = note("tuba", { { "freq", 80.0f }, { "breath", 0.0f }, { "bark", 1.0f }, { "gain", 1.0f } }, S(0.5), 0, -1);
    for (int k : { 1, 2, 3, 4, 7, 12 }) {
        const double src = k == 1 ? 0.52 * e - 0.48 * e * e * 2.0 / kPi : 0.48 * e * e * 2.0 / (kPi * k);
        const double expected = 0.85 * src * tubaFilterGain(1180.0, k * f) * tubaBoostGain(k * f);
        EXPECT_NEAR(2.0 * goertzel(out, S(0.2), S(0.5), k * f, kRate) / expected, 1.0, 0.01) << "partial " << k;
    }
}

// The tone envelope seen through the second partial, which is the sawtooth's
// alone and so follows env1 squared. A "bark" far out of range holds the tone
// filter at its 8 kHz bound (from the first millisecond to the last ones of the
// release), so the partial's level over one period, against its level on the
// sustain, is the mean of env1^2 over that period / 0.82^2.
struct ToneEnvelopeCase
{
    float attack;
    std::vector<double> at; // window centres, ms after the edge
};
void PrintTo(const ToneEnvelopeCase& c, std::ostream* os) { *os << "attack " << c.attack; }

class FluteTubaToneEnvelope : public ::testing::TestWithParam<ToneEnvelopeCase>
{
};

TEST_P(FluteTubaToneEnvelope, SecondPartialFollowsEnvelopeSquared)
{
    const auto& c = GetParam();
    const double f = 400.0;
    const int span = S(0.01), release = S(0.4); // Hann windows of four periods
    const auto out = note("tuba", { { "freq", 400.0f }, { "breath", 0.0f }, { "bark", 100.0f }, { "gain", 1.0f }, { "attack", c.attack } },
                          S(0.6), 0, release);
    auto hann = [&](int i) { return 0.5 - 0.5 * std::cos(2.0 * kPi * (i + 0.5) / span); };
    auto level = [&](int from) {
        // at the glided pitch of the window's middle
        const double w = 2.0 * kPi * 2.0 * f * (0.97 + 0.03 * vibEnv(from + span / 2, release, 0.08, 0.06)) / kRate;
        cplx sum = 0.0;
        for (int i = 0; i < span; ++i)
            sum += hann(i) * static_cast<double>(out[static_cast<size_t>(from + i)]) * std::polar(1.0, -w * i);
        return std::abs(sum);
    };
    const double sustain = level(S(0.3));
    for (double ms : c.at) {
        const int from = S(ms / 1000.0) - span / 2;
        double e2 = 0, wsum = 0;
        for (int i = 0; i < span; ++i) {
            e2 += hann(i) * std::pow(adsrEnv(from + i, release, c.attack, 0.1, 0.82, 0.12), 2.0);
            wsum += hann(i);
        }
        EXPECT_NEAR(level(from) / sustain, e2 / wsum / (0.82 * 0.82), 0.02) << "at " << ms << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(Tuba, FluteTubaToneEnvelope, ::testing::Values(
    // the default attack: up to 1 at 15 ms, down to 0.82 by 115 ms
    ToneEnvelopeCase{ 0.015f, { 5.0, 10.0, 15.0, 20.0, 40.0, 65.0, 90.0, 115.0, 200.0, 430.0, 460.0, 490.0 } },
    ToneEnvelopeCase{ 0.1f, { 25.0, 50.0, 75.0, 100.0, 150.0, 200.0, 250.0 } }));

TEST(FluteTubaTuba, GainZeroIsExactSilence)
{
    const auto out = note("tuba", { { "gain", 0.0f }, { "bark", 1.0f }, { "breath", 1.0f } }, S(0.5), 10, S(0.2));
    EXPECT_EQ(peakOf(out), 0.0f);
    EXPECT_GT(peakOf(note("tuba", { { "gain", 0.01f } }, S(0.5), 10, S(0.2))), 1e-4f);
}

TEST(FluteTubaTuba, BreathPuffLastsFiftyTwoMilliseconds)
{
    // The puff (2 ms up, 50 ms down from the edge) goes through the 700 Hz
    // low-pass and the tone filter, which ring on for a few milliseconds. Then
    // only rounding differs between the two renders: the boost section's
    // states run a few hundred times the signal, so its output carries a
    // rounding floor some 90 dB down.
    const int on = 100;
    for (const Controls& c : { Controls{}, Controls{ { "bark", 1.0f }, { "gain", 1.0f }, { "freq", 30.0f } } }) {
        const auto d = noisePart("tuba", { c, "breath", S(0.3), nullptr }, S(0.4), on);
        double top = 0.0;
        for (double x : d)
            top = std::max(top, std::abs(x));
        int last = -1;
        for (int i = 0; i < static_cast<int>(d.size()); ++i)
            if (std::abs(d[i]) > 0.02 * top)
                last = i - on;
        EXPECT_GT(top, 1e-3);
        EXPECT_GT(last, S(0.045));
        EXPECT_LT(last, S(0.057));
    }
}

TEST(FluteTubaTuba, LowMidBoostIsFourDecibelsAt315Hz)
{
    // The boost on its own: the impulse response of the library block.
    std::string error;
    auto interp = InterpretedDsp::fromSource("peq", "import(\"vesk.lib\");\nimport(\"vesk_flutetuba.lib\");\nprocess = (1.0 - 1.0') : tubapeq <: _, _;", error);
    ASSERT_NE(interp, nullptr) << error;
    for (int rate : { 44100, 48000, 96000 }) {
        Harness h(interp->create(), rate);
        const auto ir = h.render(rate, 4096).left; // a second: long rung out
        auto gainDb = [&](double f) {
            cplx sum = 0.0;
            for (size_t n = 0; n < ir.size(); ++n)
                sum += static_cast<double>(ir[n]) * std::polar(1.0, -2.0 * kPi * f * n / rate);
            return 20.0 * std::log10(std::abs(sum));
        };
        EXPECT_NEAR(gainDb(315.0), 4.0, 0.01) << rate;
        // Poles this close to z = 1 make the gain at 0 Hz sensitive to rounding.
        EXPECT_NEAR(gainDb(0.0), 0.0, 0.1) << rate;
        EXPECT_NEAR(gainDb(rate / 2.0), 0.0, 0.01) << rate;
        EXPECT_LT(gainDb(250.0), 4.0) << rate;
        EXPECT_LT(gainDb(400.0), 4.0) << rate;
        EXPECT_GT(gainDb(250.0), 2.0) << rate;
        EXPECT_NEAR(gainDb(3000.0), 0.0, 0.2) << rate;
    }
}

// ---------------------------------------------------------------------------
// Corners asked at or above half the rate (a high note or a bright setting at
// a low rate) are held just below it: the voices stay stable and audible.
struct HighCornerCase
{
    const char* what;
    const char* voice;
    int rate;
    Controls controls;
};
void PrintTo(const HighCornerCase& c, std::ostream* os) { *os << c.what; }

class FluteTubaHighCorner : public ::testing::TestWithParam<HighCornerCase>
{
};

TEST_P(FluteTubaHighCorner, StableAndAudible)
{
    const auto& c = GetParam();
    const auto out = playNote(c.voice, c.rate, c.controls, c.rate, 10, c.rate / 2).left;
    bool finite = true;
    for (float x : out)
        finite = finite && std::isfinite(x);
    EXPECT_TRUE(finite) << c.what;
    EXPECT_LT(peakOf(out), 2.0f) << c.what;
    EXPECT_GT(rms(out, c.rate / 10, c.rate / 2), 1e-3) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Voices, FluteTubaHighCorner, ::testing::Values(
    // the breath resonator at 1.2 x 12 kHz, above half of 22.05 kHz
    HighCornerCase{ "ney top MIDI note at 22.05 kHz", "ney", 22050, { { "freq", 12543.85f } } },
    HighCornerCase{ "ney warmth above half of 16 kHz", "ney", 16000, { { "warmth", 9000.0f } } },
    HighCornerCase{ "shakuhachi at 11.025 kHz", "shakuhachi", 11025, { { "freq", 2500.0f } } },
    HighCornerCase{ "tuba corner at its 8 kHz bound at a 12 kHz rate", "tuba", 12000, { { "bark", 10.0f }, { "gain", 1.0f } } }));

} // namespace
