// The stated behaviour of the pluck, flute, legato lead and brass voices, as
// tables of cases: pitch against "freq" with the voices made pure, pitch laws
// over time (scoops, glides, vibrato that fades in and out), where each sound
// ends, the one-shot voices that ignore the gate's fall, filter corners read
// from the ratio of two renders that differ only in the corner, partial
// balances, the plucked-string loop's tuning and decay, and the trumpet's
// presence bump.
#include "DspHarness.h"
#include "Measure.h"
#include "VoiceCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <ostream>

using namespace veskdaw;
using namespace veskdaw::dsptest;

// Everything here has internal linkage: other voice test files use the same type names.
namespace {

constexpr double kPi = 3.14159265358979323846;
using cplx = std::complex<double>;

double butterworthLowGain(double fc, double f) { return sectionGain(0, 0, 1, std::sqrt(2.0), 1, fc, f, kRate); }
double resonantLowGain(double fc, double q, double f) { return sectionGain(0, 0, 1, 1.0 / q, 1, fc, f, kRate); }

// Mean power at f over consecutive segments (a smoothed spectrum for noise).
double bandPower(const std::vector<float>& v, int from, int to, double f)
{
    const int seg = 2400;
    double sum = 0;
    int count = 0;
    for (int s = from; s + seg <= to; s += seg)
        for (double df : { -40.0, -20.0, 0.0, 20.0, 40.0 }) {
            const double g = goertzel(v, s, s + seg, f + df, kRate);
            sum += g * g;
            ++count;
        }
    return sum / count;
}

const char* const kVoices[] = { "pluck", "pluck2", "flute_lead", "pan_flute", "lead_legato", "brass_stab", "cine_brass", "trumpet_lead" };

// ---------------------------------------------------------------------------
// With their vibrato, breath and glide switched off, the voices hold "freq".
struct PureCase
{
    const char* voice;
    Controls controls;
    std::vector<float> freqs;
    double from, to; // seconds after the edge
};
void PrintTo(const PureCase& c, std::ostream* os) { *os << c.voice; }

class LeadBrassPurePitch : public ::testing::TestWithParam<PureCase>
{
};

TEST_P(LeadBrassPurePitch, SteadyToneIsOnFreq)
{
    const auto& c = GetParam();
    for (float f : c.freqs) {
        Controls controls = c.controls;
        controls["freq"] = f;
        const auto out = note(c.voice, controls, S(c.to) + 10, 10, -1);
        const double measured = pitchHz(out, 10 + S(c.from), 10 + S(c.to), kRate, f / 1.4, f * 1.4);
        ASSERT_GT(measured, 0.0) << c.voice << " at " << f;
        EXPECT_NEAR(centsOff(measured, f), 0.0, 2.0) << c.voice << " at " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Voices, LeadBrassPurePitch, ::testing::Values(
    PureCase{ "pluck", { { "decay", 2.0f } }, { 55.0f, 220.0f, 880.0f }, 0.02, 0.3 },
    PureCase{ "flute_lead", { { "vibrato", 0.0f }, { "air", 0.0f } }, { 55.0f, 220.0f, 880.0f }, 0.2, 0.45 },
    PureCase{ "pan_flute", { { "vibrato", 0.0f }, { "breath", 0.0f }, { "chiff", 0.0f } }, { 110.0f, 220.0f, 880.0f }, 0.2, 0.45 },
    // a 5 ms glide has settled long before 0.2 s
    PureCase{ "lead_legato", { { "vibrato", 0.0f }, { "glide", 5.0f } }, { 55.0f, 220.0f, 880.0f }, 0.2, 0.45 },
    // past the 50 ms scoop; the breath noise stays
    PureCase{ "trumpet_lead", { { "vibrato", 0.0f } }, { 110.0f, 440.0f, 1760.0f }, 0.1, 0.35 }));

// ---------------------------------------------------------------------------
// Pitch over time: the laws of the vibratos, glides and scoops.

// The gated AR ramp on sample k of a note raised on sample 0 and dropped at `release`.
double arRamp(int k, double A, double R, int release)
{
    const double u = release < 0 || k < release ? k + 1 : release;
    const double r = release < 0 || k < release ? 0 : k - release + 1;
    return std::max(0.0, std::min(1.0, u / A) - r / R);
}
double sine(double hz, int k) { return std::sin(2.0 * kPi * hz * k / kRate); }

double trumpetLaw(int k)
{
    const int rel = S(0.7);
    return 880.0 * (0.985 + 0.015 * arRamp(k, T(0.05), T(0.05), rel)) * (1.0 + 0.02 * arRamp(k, T(0.35), T(0.1), rel) * sine(5.5, k));
}

INSTANTIATE_TEST_SUITE_P(LeadBrass, PitchOverTime, ::testing::Values(
    // 4 % vibrato at 5.2 Hz, faded in over 0.3 s of held gate, out over 0.1 s after release at 0.8 s.
    PitchOverTimeCase{ "flute_lead vibrato fades in and out", "flute_lead", { { "vibrato", 0.04f }, { "air", 0.0f } },
        S(1.0), 0, S(0.8), 0.02, 0.94, 0.02, 1.5,
        [](int k) { return 440.0 * (1.0 + 0.04 * arRamp(k, T(0.3), T(0.1), S(0.8)) * sine(5.2, k)); } },
    // pan_flute's vibrato runs from the clear, whatever the gate: a note raised
    // 0.13 s in meets it part way through its cycle, at its full depth at once.
    PitchOverTimeCase{ "pan_flute vibrato runs all the time", "pan_flute",
        { { "vibrato", 0.03f }, { "vibrate", 3.0f }, { "breath", 0.0f }, { "chiff", 0.0f } },
        S(0.63), S(0.13), -1, 0.14, 0.62, 0.02, 1.5,
        [](int k) { return 523.0 * (1.0 + 0.03 * sine(3.0, k)); } },
    // After a clear the glided frequency starts at 0 Hz: the first note slides up
    // with the "glide" time constant (400 ms here).
    PitchOverTimeCase{ "lead_legato slides up from 0 Hz", "lead_legato", { { "vibrato", 0.0f }, { "glide", 400.0f }, { "freq", 880.0f } },
        S(1.2), 0, -1, 0.25, 1.15, 0.1, 3.0,
        [](int k) { return 880.0 * (1.0 - std::pow(std::exp(-1.0 / (0.4 * kRate)), k + 1)); } },
    // lead_legato's full vibrato is 0.6 % (about 10 cents), faded in over 0.3 s and out over 0.2 s.
    PitchOverTimeCase{ "lead_legato vibrato fades in and out", "lead_legato", { { "vibrato", 1.0f }, { "glide", 5.0f }, { "freq", 660.0f } },
        S(1.3), 0, S(0.9), 0.05, 1.08, 0.01, 1.5,
        [](int k) { return 660.0 * (1.0 + 0.006 * arRamp(k, T(0.3), T(0.2), S(0.9)) * sine(5.3, k)); } },
    // trumpet_lead: 1.5 % flat on the edge, on the note 50 ms later; 2 % vibrato
    // faded in over 0.35 s.
    PitchOverTimeCase{ "trumpet_lead scoop and vibrato", "trumpet_lead", { { "vibrato", 1.0f }, { "freq", 880.0f } },
        S(0.9), 0, S(0.7), 0.02, 0.69, 0.01, 1.5, trumpetLaw },
    // At release (0.7 s) the vibrato stops within 0.1 s and the scoop falls back
    // to 1.5 % flat over 50 ms. (The closing filter's moving phase bends the
    // measured pitch by a few cents here.)
    PitchOverTimeCase{ "trumpet_lead release", "trumpet_lead", { { "vibrato", 1.0f }, { "freq", 880.0f } },
        S(0.9), 0, S(0.7), 0.7, 0.78, 0.01, 4.0, trumpetLaw },
    // brass_stab's three sawtooths (0.5, 1 and 1.006 x freq) repeat at about half
    // the note; the scoop takes them from 0.97 x freq to freq over 50 ms, and back
    // over 50 ms after release (at 0.2 s).
    PitchOverTimeCase{ "brass_stab scoop", "brass_stab", { { "freq", 880.0f }, { "decay", 1.0f } },
        S(0.3), 0, S(0.2), 0.014, 0.26, 0.006, 6.0,
        [](int k) { return 0.5 * 880.0 * (0.97 + 0.03 * arRamp(k, T(0.05), T(0.05), S(0.2))); } }));

// ---------------------------------------------------------------------------
// One-shot voices: the gate only starts the note.
INSTANTIATE_TEST_SUITE_P(PluckFluteBrass, OneShot,
    ::testing::Values(OneShotCase{ "pluck", S(1.0), S(0.8), 50, 5000 }, OneShotCase{ "pluck2", S(1.0), S(0.8), 50, 5000 }));

// ---------------------------------------------------------------------------
// Voices whose envelope multiplies the output after the last filter end
// exactly: the last non-zero sample is R - 2 samples after the gate falls (the
// release counter reaches R on sample R - 1), or A + D - 2 after the edge; r
// times the rounded 1/R may fall a hair short of 1 on sample R - 1, so one more
// sample is allowed. Voices with a filter after the envelope ring on briefly
// and then stay below a tiny floor; pluck ends 1 ms + "decay" after the edge
// whatever the gate does.
namespace {
const EndCheck kExact{ .mark = EndMark::StatedEnd, .lastWithin = std::pair{ 0, 1 },
    .soundingBefore = EndWindow{ -200, -2, 0.0f } };
const EndCheck kRings{ .mark = EndMark::StatedEnd, .soundingBefore = EndWindow{ -S(0.03), -S(0.02), 1e-5f },
    .quietAfter = EndTail{ S(0.02), 1e-7f }, .tail = S(0.2) };
// The rings' ends, in whole samples.
double whole(double seconds) { return S(seconds); }
} // namespace

INSTANTIATE_TEST_SUITE_P(PluckFluteBrass, SoundEnd, ::testing::Values(
    EndCase{ "flute_lead", {}, S(0.4), T(0.15), true, kExact },
    EndCase{ "pan_flute", {}, S(0.4), T(0.15), true, kExact },
    EndCase{ "pan_flute", { { "release", 0.8f } }, S(0.4), T(0.8), true, kExact },
    // released before the chiff has finished: the chiff outlasts the tone
    EndCase{ "pan_flute", { { "release", 0.02f } }, 240, T(0.005) + T(0.05), false, kExact },
    EndCase{ "lead_legato", {}, S(0.4), T(0.22), true, kExact },
    EndCase{ "lead_legato", { { "release", 1.5f } }, S(0.2), T(1.5), true, kExact },
    EndCase{ "pluck", {}, 1, whole(0.001 + 0.5), false, kRings },
    EndCase{ "pluck", { { "decay", 1.5f }, { "color", 12.0f } }, S(3.0), whole(0.001 + 1.5), false, kRings },
    EndCase{ "brass_stab", {}, S(0.5), whole(0.12), true, kRings },
    EndCase{ "cine_brass", {}, S(1.0), whole(0.5), true, kRings },
    EndCase{ "cine_brass", { { "release", 2.0f } }, S(0.3), whole(2.0), true, kRings },
    EndCase{ "trumpet_lead", {}, S(0.5), whole(0.15), true, kRings }));

// ---------------------------------------------------------------------------
// Filter corners. Two renders that differ only in a control that moves a
// corner feed the same signal into the filter, so the ratio of their spectra at
// any frequency is the ratio of the filter's gains at the two corners.
struct CornerCase
{
    const char* what;
    const char* voice;
    Controls a, b;          // the two renders
    double from, to;        // seconds after the edge (gate held)
    std::vector<double> at; // frequencies to compare
    std::function<double(double f)> expectedRatio; // |out a| / |out b| at f
};
void PrintTo(const CornerCase& c, std::ostream* os) { *os << c.what; }

class LeadBrassCorner : public ::testing::TestWithParam<CornerCase>
{
};

TEST_P(LeadBrassCorner, SpectrumRatioIsTheFilterGainRatio)
{
    const auto& c = GetParam();
    const auto a = note(c.voice, c.a, S(c.to), 0, -1);
    const auto b = note(c.voice, c.b, S(c.to), 0, -1);
    for (double f : c.at) {
        const double ra = goertzel(a, S(c.from), S(c.to), f, kRate);
        const double rb = goertzel(b, S(c.from), S(c.to), f, kRate);
        ASSERT_GT(rb, 1e-6) << c.what << " at " << f;
        EXPECT_NEAR(ra / rb / c.expectedRatio(f), 1.0, 0.04) << c.what << " at " << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Voices, LeadBrassCorner, ::testing::Values(
    // pluck: the corner is color x freq + 300 Hz (2220 Hz at color 4 and 480 Hz, 780 Hz at color 1).
    CornerCase{ "pluck color", "pluck", { { "freq", 480.0f }, { "decay", 2.0f } },
        { { "freq", 480.0f }, { "decay", 2.0f }, { "color", 1.0f } }, 0.0, 1.0, { 480.0, 1440.0, 2400.0, 4800.0 },
        [](double f) { return butterworthLowGain(2220.0, f) / butterworthLowGain(780.0, f); } },
    // With the defaults (440 Hz, color 4) the corner is 2060 Hz; 740 Hz at color 1.
    CornerCase{ "pluck default corner", "pluck", { { "decay", 2.0f } }, { { "decay", 2.0f }, { "color", 1.0f } }, 0.0, 1.0,
        { 440.0, 1320.0, 2200.0, 3520.0 }, [](double f) { return butterworthLowGain(2060.0, f) / butterworthLowGain(740.0, f); } },
    // brass_stab held: ef at its 0.35 sustain, corner 0.35 x (1200 + 5200 x bite) + 500.
    CornerCase{ "brass_stab bite", "brass_stab", { { "bite", 1.0f }, { "decay", 0.05f } },
        { { "bite", 0.0f }, { "decay", 0.05f } }, 0.3, 0.8, { 220.0, 660.0, 1100.0, 2200.0 },
        [](double f) { return resonantLowGain(0.35 * 6400.0 + 500.0, 1.4, f) / resonantLowGain(0.35 * 1200.0 + 500.0, 1.4, f); } },
    // cine_brass held past its bloom: ef at 0.3, corner 0.3 x (350 + 1500 x swell) + 200.
    CornerCase{ "cine_brass swell", "cine_brass", { { "swell", 1.0f }, { "bloom", 0.1f } },
        { { "swell", 0.0f }, { "bloom", 0.1f } }, 1.0, 1.5, { 110.0, 330.0, 550.0, 880.0 },
        [](double f) { return resonantLowGain(0.3 * 1850.0 + 200.0, 1.2, f) / resonantLowGain(0.3 * 350.0 + 200.0, 1.2, f); } },
    // cine_brass with "bloom" 2 is still opening 1 s into the note: ef = 0.5 (attack
    // 1 s of 2) against the 0.3 sustain of a fast bloom; the amplitude is at its
    // sustain in both.
    CornerCase{ "cine_brass slow bloom", "cine_brass", { { "swell", 1.0f }, { "bloom", 2.0f } },
        { { "swell", 1.0f }, { "bloom", 0.1f } }, 0.98, 1.02, { 110.0, 220.0, 330.0, 440.0, 550.0 },
        [](double f) { return resonantLowGain(0.5 * 1850.0 + 200.0, 1.2, f) / resonantLowGain(0.3 * 1850.0 + 200.0, 1.2, f); } },
    CornerCase{ "cine_brass slow bloom near its top", "cine_brass", { { "swell", 1.0f }, { "bloom", 2.0f } },
        { { "swell", 1.0f }, { "bloom", 0.1f } }, 1.88, 1.92, { 110.0, 220.0, 330.0, 440.0 },
        [](double f) { return resonantLowGain(0.95 * 1850.0 + 200.0, 1.2, f) / resonantLowGain(0.3 * 1850.0 + 200.0, 1.2, f); } },
    // trumpet_lead held: ef at 0.75; corner (0.75 x (900 + 4600 x bright) + 650) x (0.55 + 0.45 x gain).
    // The breath noise and the equaliser are the same in both renders.
    CornerCase{ "trumpet_lead bright", "trumpet_lead", { { "bright", 1.0f }, { "vibrato", 0.0f } },
        { { "bright", 0.0f }, { "vibrato", 0.0f } }, 0.3, 0.8, { 440.0, 880.0, 1320.0, 2200.0, 3520.0 },
        [](double f) { return resonantLowGain(4775.0 * 0.82, 1.15, f) / resonantLowGain(1325.0 * 0.82, 1.15, f); } },
    // Out-of-range controls push the corner far up; it stops at 16 kHz.
    CornerCase{ "trumpet_lead corner stops at 16 kHz", "trumpet_lead",
        { { "bright", 1000.0f }, { "gain", 5.0f }, { "vibrato", 0.0f } },
        { { "bright", 0.0f }, { "gain", 5.0f }, { "vibrato", 0.0f } }, 0.3, 0.8, { 880.0, 3520.0, 7040.0, 10560.0, 14080.0, 15840.0 },
        [](double f) { return resonantLowGain(16000.0, 1.15, f) / resonantLowGain(1325.0 * 2.8, 1.15, f); } },
    // lead_legato's smoothed cutoff has long settled: a Butterworth corner at "cutoff".
    CornerCase{ "lead_legato cutoff", "lead_legato", { { "cutoff", 600.0f }, { "vibrato", 0.0f } },
        { { "cutoff", 12000.0f }, { "vibrato", 0.0f } }, 0.3, 0.8, { 220.0, 660.0, 1100.0, 2200.0 },
        [](double f) { return butterworthLowGain(600.0, f) / butterworthLowGain(12000.0, f); } }));

TEST(TrumpetLead, CornerNeverPassesSixteenKilohertz)
{
    // Whatever "bright" is once the corner is capped, the held note is the same.
    const Controls a{ { "bright", 1000.0f }, { "gain", 5.0f } }, b{ { "bright", 3000.0f }, { "gain", 5.0f } };
    const auto x = note("trumpet_lead", a, S(0.5), 0, -1);
    const auto y = note("trumpet_lead", b, S(0.5), 0, -1);
    EXPECT_EQ(x, y);
    EXPECT_GT(rms(x, 0, S(0.5)), 0.1);
}

// ---------------------------------------------------------------------------
// Partial balance and level of the sine voices, made pure and held at their
// 0.85 sustain; at 500 Hz (96 samples a period) the window holds whole periods.
INSTANTIATE_TEST_SUITE_P(LeadBrass, PartialBalance, ::testing::Values(
    // gain x 0.85 x 0.8 x (S(p1) + 0.18 S(p2) + 0.05 S(p3))
    PartialBalanceCase{ "flute_lead", { { "vibrato", 0.0f }, { "air", 0.0f } }, 0.6 * 0.85 * 0.8, 0.18, 0.05, 500.0, 0.2, 0.5, { 4.0 } },
    // 0.6 x gain x 0.85 x 0.7 x (S(p1) + 0.15 odd S(p3) + 0.08 (1 - odd) S(p2)):
    // "odd" 1 has no second partial, "odd" 0 no third.
    PartialBalanceCase{ "pan_flute", { { "vibrato", 0.0f }, { "breath", 0.0f }, { "chiff", 0.0f }, { "odd", 1.0f } }, 0.6 * 0.8 * 0.85 * 0.7, 0.0, 0.15, 500.0, 0.2, 0.5, { 4.0 } },
    PartialBalanceCase{ "pan_flute", { { "vibrato", 0.0f }, { "breath", 0.0f }, { "chiff", 0.0f }, { "odd", 0.0f } }, 0.6 * 0.8 * 0.85 * 0.7, 0.08, 0.0, 500.0, 0.2, 0.5, { 4.0 } },
    PartialBalanceCase{ "pan_flute", { { "vibrato", 0.0f }, { "breath", 0.0f }, { "chiff", 0.0f }, { "odd", 0.5f }, { "gain", 0.5f } },
        0.6 * 0.5 * 0.85 * 0.7, 0.04, 0.075, 500.0, 0.2, 0.5, { 4.0 } }));

TEST(LeadLegato, SawAndSineMixThroughTheLowPass)
{
    // x = 0.62 s + 0.38 S(p). The rising sawtooth's harmonics are -(2/pi k) sin,
    // so the sine mostly cancels its fundamental: 0.38 against 0.62 x 2/pi =
    // 0.395. The PTR sawtooth runs half a sample ahead of the sine's phasor
    // (one sample ahead, less half a sample for its one-sample transition),
    // which leaves a small quadrature part. Held at the 0.85 sustain, through
    // the Butterworth low-pass at "cutoff", times 0.5 x gain.
    const double f = 240.0; // 200 samples a period
    const auto out = note("lead_legato", { { "freq", 240.0f }, { "vibrato", 0.0f }, { "glide", 5.0f }, { "cutoff", 2000.0f } }, S(0.6), 0, -1);
    auto sawHarmonic = [&](int k) {
        const double x = kPi * k * f / kRate;
        return 0.62 * 2.0 / (kPi * k) * std::sin(x) / x * std::polar(1.0, x);
    };
    for (int k : { 1, 2, 3, 5 }) {
        const cplx partial = (k == 1 ? cplx(0.38) : cplx(0.0)) - sawHarmonic(k);
        const double expected = 0.5 * 0.6 * 0.85 * std::abs(partial) * butterworthLowGain(2000.0, k * f);
        EXPECT_NEAR(2.0 * goertzel(out, S(0.2), S(0.6), k * f, kRate) / expected, 1.0, k == 1 ? 0.05 : 0.01) << "harmonic " << k;
    }
}

// ---------------------------------------------------------------------------
// Noise bands. The noise paths are linear and add to the tone, so a render
// with the noise level up minus one with it at 0 is the noise path alone: white
// noise through the voice's band filter, whose power spectrum is |H|^2.
struct BandCase
{
    const char* what;
    const char* voice;
    Controls base;
    const char* level;
    float on;
    std::vector<double> at;
    std::function<double(double f)> gain;  // |H(f)| of the noise path
};
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.what; }

class LeadBrassNoiseBand : public ::testing::TestWithParam<BandCase>
{
};

TEST_P(LeadBrassNoiseBand, SpectrumHasTheBandShape)
{
    const auto& c = GetParam();
    Controls with = c.base, without = c.base;
    with[c.level] = c.on;
    without[c.level] = 0.0f;
    const auto a = note(c.voice, with, S(2.2), 0, -1);
    const auto b = note(c.voice, without, S(2.2), 0, -1);
    std::vector<float> band(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        band[i] = a[i] - b[i];
    // Measured over expected power, in natural logs, at every frequency; the
    // noise level is not known, so the shape is compared about the mean.
    std::vector<double> logRatio;
    for (double f : c.at) {
        double expected = 0;
        for (double df : { -40.0, -20.0, 0.0, 20.0, 40.0 }) // the offsets bandPower averages over
            expected += c.gain(f + df) * c.gain(f + df);
        const double measured = bandPower(band, S(0.2), S(2.2), f);
        ASSERT_GT(measured, 1e-14) << c.what << " at " << f;
        logRatio.push_back(std::log(measured / expected));
    }
    double mean = 0;
    for (double r : logRatio)
        mean += r / logRatio.size();
    for (size_t i = 0; i < c.at.size(); ++i) {
        EXPECT_NEAR(logRatio[i] - mean, 0.0, 0.25) << c.what << " at " << c.at[i] << " Hz";
    }
}

double resonantBand(double fc, double q, double f) { return sectionGain(0, 1, 0, 1.0 / q, 1, fc, f, kRate); }
double firstOrderLow(double fc, double f)
{
    const double c = 1.0 / std::tan(kPi * fc / kRate);
    const cplx zi = std::polar(1.0, -2.0 * kPi * f / kRate);
    return std::abs((1.0 + zi) / ((1.0 + c) + (1.0 - c) * zi));
}

INSTANTIATE_TEST_SUITE_P(Voices, LeadBrassNoiseBand, ::testing::Values(
    // flute_lead's breath: band-pass at 5 x freq (quality 1.2), then a 5200 Hz low-pass.
    BandCase{ "flute_lead breath at 440", "flute_lead", { { "vibrato", 0.0f } }, "air", 0.3f, { 2200.0, 700.0, 1100.0, 1600.0, 3300.0, 4400.0, 8000.0 },
        [](double f) { return resonantBand(2200.0, 1.2, f) * firstOrderLow(5200.0, f); } },
    BandCase{ "flute_lead breath at 220", "flute_lead", { { "vibrato", 0.0f }, { "freq", 220.0f } }, "air", 0.3f, { 1100.0, 400.0, 700.0, 1700.0, 2600.0 },
        [](double f) { return resonantBand(1100.0, 1.2, f) * firstOrderLow(5200.0, f); } },
    // pan_flute's breath: band-pass at the note (quality 3), then a 6500 Hz Butterworth low-pass.
    BandCase{ "pan_flute breath at 1500", "pan_flute", { { "vibrato", 0.0f }, { "chiff", 0.0f }, { "freq", 1500.0f } }, "breath", 0.6f,
        { 1500.0, 900.0, 1250.0, 1800.0, 2500.0, 6000.0 },
        [](double f) { return resonantBand(1500.0, 3.0, f) * butterworthLowGain(6500.0, f); } }));

// ---------------------------------------------------------------------------
// The chiff alone: a render with "chiff" 1 minus one with "chiff" 0, with no
// breath. `gate` lists the gate changes (sample, value).
std::vector<float> panFluteChiff(const std::vector<std::pair<int, float>>& gate, int total)
{
    auto render = [&](float chiff) {
        auto h = Harness::make("pan_flute", kRate);
        h.set("breath", 0.0f);
        h.set("chiff", chiff);
        std::vector<float> out;
        int pos = 0;
        for (const auto& [at, value] : gate) {
            const auto part = h.render(at - pos, 64).left;
            out.insert(out.end(), part.begin(), part.end());
            pos = at;
            h.set("gate", value);
        }
        const auto part = h.render(total - pos, 64).left;
        out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    const auto a = render(1.0f), b = render(0.0f);
    std::vector<float> d(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        d[i] = a[i] - b[i];
    return d;
}

TEST(PanFlute, ChiffSoundsOncePerRisingEdge)
{
    // 5 ms up and 50 ms down from each edge, whatever the gate does; a held
    // gate adds no second chiff. (As with the releases, the rounded 1/D may
    // leave one more sample.)
    const int chiffLast = static_cast<int>(T(0.005) + T(0.05)) - 2;
    auto endsAt = [](const std::vector<float>& d, int last) { return lastNonZero(d) == last || lastNonZero(d) == last + 1; };
    for (int gateLen : { 1, S(0.01), S(0.4) }) {
        const auto d = panFluteChiff({ { 100, 1.0f }, { 100 + gateLen, 0.0f } }, S(0.5));
        EXPECT_PRED2(endsAt, d, 100 + chiffLast) << gateLen;
        EXPECT_GT(rms(d, 100, 100 + chiffLast), 1e-3) << gateLen;
    }
    // The host's retrigger (the gate down for 8 samples) brings a second chiff as
    // loud as the first, and silence between the two.
    const int second = S(0.2);
    const auto d = panFluteChiff({ { 100, 1.0f }, { second - 8, 0.0f }, { second, 1.0f } }, S(0.4));
    EXPECT_PRED2(endsAt, d, second + chiffLast);
    EXPECT_EQ(peakOf(d, 100 + chiffLast + 2, second), 0.0f);
    const double first = rms(d, 100, 100 + chiffLast), again = rms(d, second, second + chiffLast);
    EXPECT_NEAR(again / first, 1.0, 0.25);
}

// ---------------------------------------------------------------------------
TEST(Pluck, LevelFollowsTheSquaredRamp)
{
    // The corner is fixed for the note and the oscillators are steady, so the
    // level over whole periods follows the envelope: the attack-decay ramp, squared.
    const int period = 100; // 480 Hz
    const auto out = note("pluck", { { "freq", 480.0f }, { "decay", 1.0f } }, S(1.1), 0, 1);
    const double A = T(0.001), D = T(1.0);
    auto ramp = [&](double n) { return std::max(0.0, std::min(n / A, 1.0 - (n - A) / D)); };
    // Mean square of the squared ramp over a window starting at sample `from`.
    auto envPower = [&](int from) {
        double s = 0;
        for (int k = from; k < from + 10 * period; ++k)
            s += std::pow(ramp(k + 1), 4);
        return std::sqrt(s / (10 * period));
    };
    const int ref = S(0.1);
    const double refLevel = rms(out, ref, ref + 10 * period);
    for (double t : { 0.2, 0.4, 0.6, 0.8, 0.95 }) {
        const double measured = rms(out, S(t), S(t) + 10 * period) / refLevel;
        EXPECT_NEAR(measured / (envPower(S(t)) / envPower(ref)), 1.0, 0.02) << t;
    }
}

TEST(Pluck, RetriggerRestartsTheEnvelopeOnFreeRunningOscillators)
{
    // The oscillators run from the clear: a note raised at any sample takes the
    // oscillators where they stand, and a second edge restarts only the envelope.
    const Controls c{ { "freq", 480.0f } }; // 100 samples a period
    const int second = 6000;
    auto h = Harness::make("pluck", kRate);
    h.set("freq", 480.0f);
    const auto twice = [&] {
        auto r = h.renderNote(second, 0, 1).left;
        const auto rest = h.renderNote(S(0.4), 0, 1).left;
        r.insert(r.end(), rest.begin(), rest.end());
        return r;
    }();
    const auto once = note("pluck", c, second + S(0.4), second, 1);
    EXPECT_EQ(lastNonZero(std::vector<float>(once.begin(), once.begin() + second)), -1);
    EXPECT_GT(rms(twice, 0, second), 1e-3);
    // After the second edge the two agree, once the low-pass has forgotten the first note.
    float worst = 0.0f;
    for (int i = second + S(0.005); i < second + S(0.4); ++i)
        worst = std::max(worst, std::abs(twice[static_cast<size_t>(i)] - once[static_cast<size_t>(i)]));
    EXPECT_LT(worst, 1e-5f * peakOf(once));
    // A note raised half a period later does not start its waveform afresh.
    const auto later = note("pluck", c, second + 50 + S(0.1), second + 50, 1);
    float shiftDiff = 0.0f;
    for (int i = second; i < second + S(0.05); ++i)
        shiftDiff = std::max(shiftDiff, std::abs(later[static_cast<size_t>(i + 50)] - once[static_cast<size_t>(i)]));
    EXPECT_GT(shiftDiff, 0.1f * peakOf(once));
}

// ---------------------------------------------------------------------------
// pluck2: the loop runs through the read delay d, one sample more for the
// damping filter that works on the previous reads, the damping filter itself
// and the Lagrange read. d is the period less one sample and less the damping
// filter's phase delay at the note, so the loop's phase is a whole turn at the
// note; the fundamental decays by the loop gain each pass.
double pluck2Delay(double freq, double damp)
{
    const double c = 1.0 / std::tan(kPi * damp / kRate);
    const double w = 2.0 * kPi * freq / kRate;
    const double lag = 0.5 + std::atan2((c - 1.0) * std::sin(w), (1.0 + c) + (1.0 - c) * std::cos(w)) / w;
    return static_cast<double>(static_cast<float>(kRate) / static_cast<float>(freq)) - 1.0 - lag;
}

cplx pluck2Loop(double freq, double damp, double f)
{
    const double d = pluck2Delay(freq, damp);
    const double o = 1.499995;
    const int i = static_cast<int>(d - o);
    const double ph = o + (d - o) - std::floor(d - o);
    const double h[5] = { (ph - 1) * (ph - 2) * (ph - 3) * (ph - 4) / 24, -ph * (ph - 2) * (ph - 3) * (ph - 4) / 6,
        ph * (ph - 1) * (ph - 3) * (ph - 4) / 4, -ph * (ph - 1) * (ph - 2) * (ph - 4) / 6, ph * (ph - 1) * (ph - 2) * (ph - 3) / 24 };
    const double w = 2.0 * kPi * f / kRate;
    cplx read = 0.0;
    for (int k = 0; k < 5; ++k)
        read += h[k] * std::polar(1.0, -w * std::min(4096, std::max(0, i + k)));
    const double c = 1.0 / std::tan(kPi * damp / kRate);
    const cplx zi = std::polar(1.0, -w);
    const cplx damping = (1.0 + zi) / ((1.0 + c) + (1.0 - c) * zi);
    return read * zi * damping;
}

// The frequency at which the loop's phase is one whole turn.
double pluck2Tuning(double freq, double damp)
{
    double f = freq;
    for (int it = 0; it < 50; ++it) {
        const double w = 2.0 * kPi * f / kRate;
        const double d = pluck2Delay(freq, damp);
        // the phase beside the plain delay of d + 1 samples is small: no wrapping
        const double rest = std::arg(pluck2Loop(freq, damp, f) * std::polar(1.0, w * (d + 1.0)));
        f = kRate / (d + 1.0 - rest / w);
    }
    return f;
}

TEST(Pluck2, TunedWhereTheLoopPhaseIsOneTurn)
{
    struct Case { float freq, damp; };
    for (const Case c : { Case{ 40.0f, 6000.0f }, Case{ 110.0f, 10000.0f }, Case{ 220.0f, 6000.0f }, Case{ 440.0f, 6000.0f },
             Case{ 880.0f, 3000.0f }, Case{ 1760.0f, 10000.0f } }) {
        const Controls controls{ { "freq", c.freq }, { "damp", c.damp }, { "sustain", 0.999f } };
        const auto out = note("pluck2", controls, S(0.6), 0, 1);
        const double expected = pluck2Tuning(c.freq, c.damp);
        const double measured = pitchHz(out, S(0.1), S(0.6), kRate, expected / 1.4, expected * 1.4);
        EXPECT_NEAR(centsOff(measured, expected), 0.0, 1.0) << c.freq << " Hz, damp " << c.damp;
        EXPECT_NEAR(centsOff(measured, c.freq), 0.0, 2.0) << c.freq << " Hz, damp " << c.damp;
    }
}

TEST(Pluck2, FundamentalDecaysByTheLoopGainEachPass)
{
    struct Case { float sustain, damp, freq; double t1, t2; };
    for (const Case c : { Case{ 0.999f, 6000.0f, 220.0f, 0.1, 1.1 }, Case{ 0.95f, 6000.0f, 220.0f, 0.03, 0.13 },
             Case{ 0.97f, 3000.0f, 440.0f, 0.03, 0.13 }, Case{ 0.985f, 10000.0f, 1000.0f, 0.03, 0.23 } }) {
        const Controls controls{ { "freq", c.freq }, { "damp", c.damp }, { "sustain", c.sustain } };
        const auto out = note("pluck2", controls, S(c.t2) + 2400, 0, 1);
        const double f0 = pluck2Tuning(c.freq, c.damp);
        const double perPass = c.sustain * std::abs(pluck2Loop(c.freq, c.damp, f0));
        const double expected = std::pow(perPass, f0 * (c.t2 - c.t1));
        const double a1 = goertzel(out, S(c.t1), S(c.t1) + 2400, f0, kRate);
        const double a2 = goertzel(out, S(c.t2), S(c.t2) + 2400, f0, kRate);
        EXPECT_NEAR(a2 / a1 / expected, 1.0, 0.05) << "sustain " << c.sustain << " at " << c.freq;
    }
    // 0.999 rings far longer than 0.9.
    const auto longRing = note("pluck2", { { "sustain", 0.999f } }, S(1.0), 0, 1);
    const auto shortRing = note("pluck2", { { "sustain", 0.9f } }, S(1.0), 0, 1);
    EXPECT_GT(rms(longRing, S(0.5), S(1.0)), 1e4 * rms(shortRing, S(0.5), S(1.0)));
}

TEST(Pluck2, BurstTravelsTheLineOnceAPeriod)
{
    // At 40 Hz the read delay is about 1197.8 samples; the earliest of the
    // Lagrange read's five taps is 1196. The loop is 1200 samples long, far
    // longer than the 10.5 ms burst: the first pass is over before the second
    // begins.
    const auto out = note("pluck2", { { "freq", 40.0f } }, 3000, 0, 1);
    const int firstTap = static_cast<int>(pluck2Delay(40.0, 6000.0) - 1.499995);
    ASSERT_EQ(firstTap, 1196);
    EXPECT_EQ(lastNonZero(std::vector<float>(out.begin(), out.begin() + firstTap)), -1);
    EXPECT_NE(out[static_cast<size_t>(firstTap)], 0.0f);
    const double burst = rms(out, firstTap, firstTap + 500);
    EXPECT_GT(burst, 1e-3);
    const int burstEnd = firstTap + static_cast<int>(T(0.0005) + T(0.01)) + 4;
    EXPECT_LT(peakOf(out, burstEnd + S(0.002), 2 * firstTap), 1e-6 * burst);
    EXPECT_GT(rms(out, 2 * firstTap + 10, 2 * firstTap + 500), 0.5 * burst);
}

TEST(Pluck2, RetriggerAddsABurstToTheRingingLoop)
{
    // The loop is linear in its excitation and the noise runs from the clear, so
    // a second edge into a ringing string gives the first note's ring plus what
    // a fresh voice raised at that sample gives: nothing is reset.
    const int second = S(0.25);
    auto h = Harness::make("pluck2", kRate);
    auto both = h.renderNote(second, 0, 1).left;
    const auto rest = h.renderNote(S(0.25), 0, 1).left;
    both.insert(both.end(), rest.begin(), rest.end());
    const auto first = note("pluck2", {}, second + S(0.25), 0, 1);
    const auto fresh = note("pluck2", {}, second + S(0.25), second, 1);
    float worst = 0.0f;
    for (size_t i = 0; i < both.size(); ++i)
        worst = std::max(worst, std::abs(both[i] - first[i] - fresh[i]));
    EXPECT_LT(worst, 1e-5f * peakOf(both));
    EXPECT_GT(rms(first, second, second + S(0.05)), 0.05 * rms(fresh, second, second + S(0.05))) << "still ringing";
}

// ---------------------------------------------------------------------------
TEST(TrumpetLead, SustainedHarmonicsFollowTheFilterAndThePresenceBump)
{
    // Held at 250 Hz with "bright" 0 and "gain" 1: the corner is 0.75 x 900 + 650
    // = 1325 Hz; the level 0.44 x 0.85 (amplitude sustain). A sawtooth's k-th
    // harmonic has amplitude 2/(pi k); the equaliser adds 5 dB at 1250 Hz (the
    // fifth harmonic) and has unit gain at 0 Hz and fs/2.
    const double f = 250.0;
    const auto out = note("trumpet_lead", { { "freq", 250.0f }, { "bright", 0.0f }, { "gain", 1.0f }, { "vibrato", 0.0f } }, S(0.8), 0, -1);
    auto eq = [](double hz) {
        const double c = 1.0 / std::tan(kPi * 1250.0 / kRate), s = std::sin(2.0 * kPi * 1250.0 / kRate);
        const double a = 700.0 * kPi / (kRate * s), b = std::pow(10.0, 5.0 / 20.0) * a;
        const cplx zi = std::polar(1.0, -2.0 * kPi * hz / kRate);
        const cplx num = (c * c + b * c + 1.0) + 2.0 * (1.0 - c * c) * zi + (c * c - b * c + 1.0) * zi * zi;
        const cplx den = (c * c + a * c + 1.0) + 2.0 * (1.0 - c * c) * zi + (c * c - a * c + 1.0) * zi * zi;
        return std::abs(num / den);
    };
    EXPECT_NEAR(20.0 * std::log10(eq(1250.0)), 5.0, 0.01);
    EXPECT_NEAR(eq(0.0), 1.0, 1e-9);
    EXPECT_NEAR(eq(kRate / 2.0), 1.0, 1e-9);
    for (int k : { 1, 2, 3, 5, 8 }) {
        const double expected = 0.44 * 0.85 * 2.0 / (kPi * k) * resonantLowGain(1325.0, 1.15, k * f) * eq(k * f) / 2.0;
        const double measured = goertzel(out, S(0.3), S(0.8), k * f, kRate);
        EXPECT_NEAR(20.0 * std::log10(measured / expected), 0.0, 0.3) << "harmonic " << k;
    }
}

// ---------------------------------------------------------------------------
TEST(LeadBrassVoices, BothOutputsCarryTheSameSample)
{
    for (const char* voice : kVoices) {
        const auto r = playNote(voice, kRate, {}, S(0.3), 10, S(0.15));
        EXPECT_EQ(r.left, r.right) << voice;
        EXPECT_GT(rms(r.left, 10, S(0.15)), 1e-3) << voice;
    }
}

} // namespace
