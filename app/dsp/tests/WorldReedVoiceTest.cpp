// The stated behaviour of the double-reed, bagpipe and free-reed voices
// (bagpipes, duduk, zurna, bandoneon, harmonica), as tables of cases: pitch
// against "freq", the spectrum of a held note against the reed source put
// through the voice's filters, the drones, the duduk's scoop and growing cry,
// the vibratos, the bandoneon's chiff and bellows, the harmonica's beating
// reeds and saturation.
#include "VoiceCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace veskdaw;
using namespace veskdaw::dsptest;

namespace {

using cplx = std::complex<double>;

// Response at f of a bilinear section prewarped to fc: its analog prototype
// (b2 s^2 + b1 s + b0) / (s^2 + a1 s + a0) at s = j tan(pi f / fs) / tan(pi fc / fs).
cplx section(double b2, double b1, double b0, double a1, double a0, double fc, double f)
{
    const cplx s(0.0, std::tan(M_PI * f / kRate) / std::tan(M_PI * fc / kRate));
    return (b2 * s * s + b1 * s + b0) / (s * s + a1 * s + a0);
}
cplx butterLp(double fc, double f) { return section(0, 0, 1, std::sqrt(2.0), 1, fc, f); }
cplx resonBp(double g, double q, double fc, double f) { return section(0, g, 0, 1.0 / q, 1, fc, f); }
cplx resonLp(double g, double q, double fc, double f) { return section(0, 0, g, 1.0 / q, 1, fc, f); }

// ---------------------------------------------------------------------------
// The reed sources at 375 Hz, where a period is exactly 128 samples at 48 kHz
// (the phase increment 2^-7 is exact in single precision): one period of the
// signal in the order the voice makes it.
constexpr double kNote = 375.0;
constexpr int kPeriod = 128;
using Wave = std::vector<double>;

// The PTR sawtooth adds the increment on its first sample and wraps on the
// sample where the phase reaches 1 exactly, which then reads 1.
Wave ptrSaw()
{
    Wave w(kPeriod);
    for (int n = 0; n < kPeriod; ++n)
        w[static_cast<size_t>(n)] = 2.0 * (n + 1) / kPeriod - 1.0;
    return w;
}

// The DPW square: the differentiated parabola of a phase that starts at 0,
// scaled by fs / (4 f), minus itself half a period (64 samples) earlier.
Wave dpwSquare()
{
    auto parabola = [](int n) {
        const double x = 2.0 * ((n % kPeriod + kPeriod) % kPeriod) / kPeriod - 1.0;
        return x * x;
    };
    auto saw = [&](int n) { return (parabola(n) - parabola(n - 1)) * kRate / (4.0 * kNote); };
    Wave w(kPeriod);
    for (int n = 0; n < kPeriod; ++n)
        w[static_cast<size_t>(n)] = saw(n) - saw(n - kPeriod / 2);
    return w;
}

Wave map(const Wave& w, const std::function<double(double)>& f)
{
    Wave out(w.size());
    std::transform(w.begin(), w.end(), out.begin(), f);
    return out;
}

cplx bin(const Wave& w, int k)
{
    cplx s = 0.0;
    for (int n = 0; n < kPeriod; ++n)
        s += w[static_cast<size_t>(n)] * std::polar(1.0, -2.0 * M_PI * k * n / kPeriod);
    return s / static_cast<double>(kPeriod);
}

// The steady state of a periodic wave through a filter with response h.
Wave filtered(const Wave& w, const std::function<cplx(double)>& h)
{
    Wave out(kPeriod, 0.0);
    for (int k = 0; k < kPeriod; ++k) {
        const double fk = kNote * (k <= kPeriod / 2 ? k : k - kPeriod);
        const cplx y = bin(w, k) * (k == kPeriod / 2 ? cplx(std::real(h(fk)), 0.0) : h(fk));
        for (int n = 0; n < kPeriod; ++n)
            out[static_cast<size_t>(n)] += std::real(y * std::polar(1.0, 2.0 * M_PI * k * n / kPeriod));
    }
    return out;
}

// ---------------------------------------------------------------------------
// The held note at 375 Hz: each multiple k of the note has the strength of
// the source's k-th harmonic through the filters after the source, times the
// sustain level, "gain" and the voice's output factor. The checks cover the
// reed shapes (tanh of the drive, the square's half-period delay, the mix of
// the bandoneon's saw and square), every fixed resonance and the controls
// that move the filters.
struct SpectrumCase
{
    const char* what;
    const char* voice;
    Controls controls;
    std::function<Wave()> source;          // one period entering the linear part
    std::function<cplx(double)> path;      // the filters after it
    double factor;                         // sustain * gain * output factor
    std::vector<int> multiples;
};
void PrintTo(const SpectrumCase& c, std::ostream* os) { *os << c.what; }

class ReedsSpectrum : public ::testing::TestWithParam<SpectrumCase>
{
};

TEST_P(ReedsSpectrum, HeldNoteMatchesTheSourceThroughItsFilters)
{
    const auto& c = GetParam();
    Controls controls = c.controls;
    controls["freq"] = static_cast<float>(kNote);
    const int from = S(0.3), to = from + kPeriod * 150;
    const auto out = note(c.voice, controls, to, 0, -1);
    const Wave src = c.source();
    const double fundamental = 2.0 * std::abs(bin(src, 1) * c.path(kNote)) * c.factor;
    for (int k : c.multiples) {
        const double expected = 2.0 * std::abs(bin(src, k) * c.path(k * kNote)) * c.factor;
        EXPECT_NEAR(2.0 * goertzel(out, from, to, k * kNote, kRate), expected, 0.002 * expected + 1e-5 * fundamental)
            << c.what << ", multiple " << k;
    }
}

constexpr double kGain = 0.8; // every voice's default "gain"

SpectrumCase bagpipes(const char* what, double reed, double bright)
{
    return { what, "bagpipes",
        { { "dronelevel", 0.0f }, { "reed", static_cast<float>(reed) }, { "bright", static_cast<float>(bright) } },
        [reed] { return map(ptrSaw(), [reed](double x) { return std::tanh(reed * x); }); },
        [bright](double f) { return 0.7 * (0.4 + resonBp(0.6, 2.0, 1400.0, f)) * butterLp(bright, f); },
        0.95 * kGain * 0.4, { 1, 2, 3, 4, 5, 8 } };
}

SpectrumCase zurna(const char* what, double buzz, double nasal, double bright)
{
    return { what, "zurna",
        { { "vibrato", 0.0f }, { "buzz", static_cast<float>(buzz) }, { "nasal", static_cast<float>(nasal) },
            { "bright", static_cast<float>(bright) } },
        [buzz] { return map(ptrSaw(), [buzz](double x) { return std::tanh(buzz * x); }); },
        [nasal, bright](double f) { return (resonBp(0.7, 2.2, nasal, f) + 0.4) * butterLp(bright, f); },
        0.9 * kGain * 0.45, { 1, 2, 3, 4, 6, 9 } };
}

// Even multiples are absent: the half-period delay makes an exact square.
SpectrumCase duduk(const char* what, double warmth)
{
    return { what, "duduk",
        { { "scoop", 0.0f }, { "cry", 0.0f }, { "breath", 0.0f }, { "warmth", static_cast<float>(warmth) } },
        [] { return dpwSquare(); },
        [warmth](double f) { return butterLp(warmth, f) * resonLp(0.9, 1.6, 900.0, f); },
        0.9 * kGain * 0.42, { 1, 2, 3, 4, 5, 7 } };
}

SpectrumCase bandoneon(const char* what, double reed)
{
    return { what, "bandoneon",
        { { "musette", 0.0f }, { "bellows", 0.0f }, { "chiff", 0.0f }, { "reed", static_cast<float>(reed) } },
        [] {
            const Wave saw = ptrSaw(), sq = dpwSquare();
            Wave x(kPeriod);
            for (size_t n = 0; n < x.size(); ++n)
                x[n] = (3.0 * 0.6 * saw[n] + 3.0 * 0.4 * sq[n]) / 3.0;
            return x;
        },
        [reed](double f) { return butterLp(1500.0 + 5000.0 * reed, f); }, 0.9 * kGain * 0.45, { 1, 2, 3, 4, 5, 12 } };
}

// Without beat and vibrato the two reeds are one sawtooth; the cup resonance
// comes before the saturation, so the source is worked out period by period.
SpectrumCase harmonica(const char* what, double grit, double cup, double bright)
{
    return { what, "harmonica",
        { { "beat", 0.0f }, { "vibrato", 0.0f }, { "grit", static_cast<float>(grit) }, { "cup", static_cast<float>(cup) },
            { "bright", static_cast<float>(bright) } },
        [grit, cup] {
            const Wave x = ptrSaw();
            const Wave r = filtered(x, [cup](double f) { return resonBp(0.6, 2.0, cup, f); });
            Wave t(kPeriod);
            for (size_t n = 0; n < t.size(); ++n)
                t[n] = std::tanh(grit * (r[n] + 0.5 * x[n]));
            return t;
        },
        [bright](double f) { return butterLp(bright, f); }, 0.9 * kGain * 0.5, { 1, 2, 3, 4, 5, 7 } };
}

INSTANTIATE_TEST_SUITE_P(WorldReed, ReedsSpectrum, ::testing::Values(
    bagpipes("bagpipes chanter", 1.4, 6000.0),
    bagpipes("bagpipes chanter driven hard, dark", 3.0, 2000.0),
    bagpipes("bagpipes chanter, open", 1.0, 10000.0),
    zurna("zurna", 1.6, 1600.0, 7000.0),
    zurna("zurna driven hard, low nasal, dark", 4.0, 800.0, 2000.0),
    zurna("zurna high nasal, open", 1.0, 3500.0, 12000.0),
    duduk("duduk", 1800.0),
    duduk("duduk dark", 600.0),
    duduk("duduk open", 4000.0),
    bandoneon("bandoneon", 0.6),
    bandoneon("bandoneon reed 0: low-pass at 1500 Hz", 0.0),
    bandoneon("bandoneon reed 1: low-pass at 6500 Hz", 1.0),
    harmonica("harmonica", 1.4, 1200.0, 3000.0),
    harmonica("harmonica gritty, low cup, dark", 5.0, 600.0, 1000.0),
    harmonica("harmonica clean, high cup, open", 1.0, 3000.0, 6000.0)));

// Raising the drive saturates the sawtooth towards a square: the even
// multiples fall against the fundamental.
TEST(WorldReedSaturation, DriveTurnsTheSawtoothTowardsASquare)
{
    struct Case { const char* voice; const char* label; std::vector<float> drives; Controls pure; };
    for (const Case& c : { Case{ "zurna", "buzz", { 1.0f, 2.0f, 4.0f }, { { "vibrato", 0.0f } } },
             Case{ "bagpipes", "reed", { 1.0f, 2.0f, 3.0f }, { { "dronelevel", 0.0f } } } }) {
        double previous = 1e9;
        for (float drive : c.drives) {
            const int from = S(0.3), to = from + kPeriod * 100;
            Controls controls = c.pure;
            controls["freq"] = static_cast<float>(kNote);
            controls[c.label] = drive;
            const auto out = note(c.voice, controls, to, 0, -1);
            const double ratio = goertzel(out, from, to, 2 * kNote, kRate) / goertzel(out, from, to, kNote, kRate);
            EXPECT_LT(ratio, 0.85 * previous) << c.voice << " " << c.label << " " << drive;
            previous = ratio;
        }
    }
}

// The first sample of a note that starts on the first sample after a clear:
// the sawtooth has already advanced by freq / fs (2 freq / fs - 1), the
// vibrato phase is still 0, the envelope stands at 1 / max(1, attack * fs),
// and each second-order section passes its input times its first numerator
// factor (g c / d for a band-pass, 1 / d for the low-pass).
TEST(WorldReedStart, FirstSampleOfANote)
{
    auto r0 = [](double a1, double fc) {
        const double c = 1.0 / std::tan(M_PI * fc / kRate);
        return std::pair{ c, 1.0 / (1.0 + a1 * c + c * c) };
    };
    auto bpFirst = [&](double g, double q, double fc) { const auto [c, d] = r0(1.0 / q, fc); return g * c * d; };
    auto lpFirst = [&](double fc) { return r0(std::sqrt(2.0), fc).second; };
    const double saw = 2.0 * 440.0 / kRate - 1.0;
    struct Case { const char* voice; double expected; };
    const double s = std::tanh(1.6 * saw);
    const double x = bpFirst(0.7, 2.2, 1600.0) * s + 0.4 * s;
    const double zurnaFirst = kGain * 0.45 * lpFirst(7000.0) * x / T(0.02);
    const double c = std::tanh(1.4 * saw);
    const double bagpipesFirst = kGain * 0.4 * lpFirst(6000.0) * 0.7 * (0.4 * c + bpFirst(0.6, 2.0, 1400.0) * c) / T(0.02);
    // The harmonica's second reed is 0.6 % sharp.
    const double x2 = 0.5 * (saw + 2.0 * 440.0 * 1.006 / kRate - 1.0);
    const double t = std::tanh(1.4 * (bpFirst(0.6, 2.0, 1200.0) * x2 + 0.5 * x2));
    const double harmonicaFirst = kGain * 0.5 * lpFirst(3000.0) * t / T(0.02);
    for (const Case& k : { Case{ "zurna", zurnaFirst }, Case{ "bagpipes", bagpipesFirst }, Case{ "harmonica", harmonicaFirst } }) {
        Controls controls{ { "freq", 440.0f } };
        if (std::string(k.voice) == "bagpipes")
            controls["dronelevel"] = 0.0f;
        const auto out = note(k.voice, controls, 4, 0, -1);
        EXPECT_NEAR(out[0], k.expected, 1e-5 * std::abs(k.expected)) << k.voice;
    }
}

// ---------------------------------------------------------------------------
// Pitch against "freq" with the controls that make each voice steady.
const Controls kPureDuduk{ { "scoop", 0.0f }, { "cry", 0.0f }, { "breath", 0.0f } };

INSTANTIATE_TEST_SUITE_P(WorldReed, NotePitch, ::testing::Values(
    NotePitchCase{ "bagpipes chanter alone", "bagpipes", { { "dronelevel", 0.0f } }, { 131, 466, 1320 }, 1.0, 0.1, 0.3, 2.0 },
    NotePitchCase{ "duduk without scoop and cry", "duduk", kPureDuduk, { 82.5, 220, 880 }, 1.0, 0.1, 0.3, 2.0 },
    NotePitchCase{ "duduk with breath", "duduk", { { "scoop", 0.0f }, { "cry", 0.0f } }, { 220 }, 1.0, 0.1, 0.3, 2.0 },
    // Below its floor the square stays at 23.44895 Hz.
    NotePitchCase{ "duduk floor", "duduk", kPureDuduk, { 20, 10 }, 23.44895 / 20.0, 0.1, 0.5, 2.0 },
    // With no vibrato rate the phase stays 0, whatever the depth.
    NotePitchCase{ "zurna vibrate 0", "zurna", { { "vibrate", 0.0f }, { "vibrato", 0.025f } }, { 131, 440, 1760 }, 1.0, 0.1, 0.3, 2.0 },
    NotePitchCase{ "zurna vibrato 0", "zurna", { { "vibrato", 0.0f } }, { 131, 440, 1760 }, 1.0, 0.1, 0.3, 2.0 },
    NotePitchCase{ "bandoneon one reed, no bellows", "bandoneon", { { "musette", 0.0f }, { "bellows", 0.0f }, { "chiff", 0.0f } },
        { 55, 220, 880 }, 1.0, 0.2, 0.4, 2.0 },
    NotePitchCase{ "harmonica one reed", "harmonica", { { "beat", 0.0f }, { "vibrato", 0.0f } }, { 55, 220, 880 }, 1.0, 0.2, 0.4, 2.0 },
    NotePitchCase{ "harmonica bent down", "harmonica", { { "beat", 0.0f }, { "vibrato", 0.0f }, { "bend", -0.12f } },
        { 55, 220, 880 }, 0.88, 0.2, 0.4, 2.0 },
    NotePitchCase{ "harmonica bent up", "harmonica", { { "beat", 0.0f }, { "vibrato", 0.0f }, { "bend", 0.02f } },
        { 220 }, 1.02, 0.2, 0.4, 2.0 },
    // The scoop: the pitch factor 1 - scoop * sc, sc falling from 1 to 0 from
    // 1 ms to 61 ms after the edge; over 2..12 ms its mean is 0.8997.
    NotePitchCase{ "duduk scoop", "duduk", { { "scoop", 0.08f }, { "cry", 0.0f }, { "breath", 0.0f } },
        { 880 }, 1.0 - 0.08 * 0.8997, 0.002, 0.012, 5.0 },
    NotePitchCase{ "duduk without scoop at the edge", "duduk", kPureDuduk, { 880 }, 1.0, 0.002, 0.012, 3.0 },
    NotePitchCase{ "duduk after the scoop", "duduk", { { "scoop", 0.08f }, { "cry", 0.0f }, { "breath", 0.0f } },
        { 880 }, 1.0, 0.07, 0.2, 2.0 }));

// A second note restarts the scoop: the dip comes back after the new edge.
TEST(WorldReedDuduk, EveryNoteStartsWithTheScoop)
{
    auto h = Harness::make("duduk", kRate);
    for (const auto& [label, v] : kPureDuduk)
        h.set(label, v);
    h.set("scoop", 0.08f);
    h.set("freq", 880.0f);
    const auto out = h.renderNote(S(0.3), 0, S(0.3), 512).left;
    h.set("gate", 0.0f);
    h.render(8);
    const auto again = h.renderNote(S(0.1), 0, -1, 512).left;
    for (const auto* v : { &out, &again }) {
        const double dip = pitchHz(*v, S(0.002), S(0.012), kRate, 600.0, 1100.0);
        EXPECT_NEAR(centsOff(dip, 880.0 * (1.0 - 0.08 * 0.8997)), 0.0, 5.0);
        EXPECT_NEAR(centsOff(pitchHz(*v, S(0.07), S(0.1), kRate, 600.0, 1100.0), 880.0), 0.0, 2.0);
    }
}

// At 20 Hz the bandoneon's sawtooths play 20 Hz while its squares stop at
// 23.44895 Hz: both fundamentals are there, at the levels of a 0.6 sawtooth
// and a 0.4 square.
TEST(WorldReedBandoneon, SquaresStopAtTheirFloorWhileSawtoothsGoLower)
{
    const auto out = note("bandoneon", { { "freq", 20.0f }, { "musette", 0.0f }, { "bellows", 0.0f }, { "chiff", 0.0f } },
        S(2.3), 0, -1);
    const int from = S(0.3), to = S(2.3);
    const double scale = 0.9 * kGain * 0.45;
    EXPECT_NEAR(2.0 * hannTone(out, from, to, 20.0, kRate), scale * 0.6 * 2.0 / M_PI, 0.01 * scale);
    EXPECT_NEAR(2.0 * hannTone(out, from, to, 23.44895, kRate), scale * 0.4 * 4.0 / M_PI, 0.01 * scale);
    // A square at 20 Hz would put its fundamental on the sawtooth's.
    EXPECT_LT(2.0 * hannTone(out, from, to, 3.0 * 20.0, kRate), scale * 0.6 * 2.0 / M_PI / 3.0 + 0.01 * scale);
}

// The duduk's square takes its half-period delay between two samples: at
// 220 Hz it is 109.09 samples, read as 0.909 of sample 109 and 0.091 of
// sample 110, which keeps the second harmonic below 1/3000 of the first (a
// delay cut to 109 samples would leave 1/800).
TEST(WorldReedDuduk, HalfPeriodDelayFallsBetweenSamples)
{
    const auto out = note("duduk", { { "freq", 220.0f }, { "scoop", 0.0f }, { "cry", 0.0f }, { "breath", 0.0f } }, S(1.3), 0, -1);
    const double first = hannTone(out, S(0.3), S(1.3), 220.0, kRate);
    const double second = hannTone(out, S(0.3), S(1.3), 440.0, kRate);
    const double third = hannTone(out, S(0.3), S(1.3), 660.0, kRate);
    EXPECT_GT(first, 0.1);
    EXPECT_LT(second, first / 3000.0);
    EXPECT_GT(third, first / 10.0);
}

// The duduk's breath: white noise of 0.4 * "breath" in [-1, 1) through the
// 480 Hz resonance (Q 1.5), under the envelope. The breath's part is the
// difference between a note with and without it; its level is the noise's
// (0.4 * breath / sqrt 3) times the resonance's power gain for white noise,
// and most of it sits around 480 Hz.
TEST(WorldReedDuduk, BreathIsNoiseThroughItsResonance)
{
    auto play = [](float breath) { return note("duduk", { { "breath", breath }, { "cry", 0.0f } }, S(2.3), 0, -1); };
    const auto breath = minus(play(0.5f), play(0.0f));
    double power = 0.0;
    const int steps = 20000;
    for (int i = 0; i < steps; ++i)
        power += std::norm(resonBp(1.0, 1.5, 480.0, (i + 0.5) * 0.5 * kRate / steps)) / steps;
    const double expected = 0.9 * kGain * 0.42 * 0.4 * 0.5 / std::sqrt(3.0) * std::sqrt(power);
    EXPECT_NEAR(rms(breath, S(0.3), S(2.3)), expected, 0.05 * expected);
    // Band strengths averaged over 1024-sample pieces: the centre against
    // 1500 Hz, where the resonance passes 1/20 of the power it passes at 480 Hz.
    double centre = 0.0, side = 0.0;
    for (int i = S(0.3); i + 1024 <= S(2.3); i += 1024) {
        centre += std::pow(hannTone(breath, i, i + 1024, 480.0, kRate), 2);
        side += std::pow(hannTone(breath, i, i + 1024, 1500.0, kRate), 2);
    }
    const double ratio = std::norm(resonBp(1.0, 1.5, 480.0, 480.0)) / std::norm(resonBp(1.0, 1.5, 480.0, 1500.0));
    EXPECT_GT(centre / side, 0.6 * ratio);
    EXPECT_LT(centre / side, 1.6 * ratio);
}

// ---------------------------------------------------------------------------
// Where the sound ends: every voice here multiplies its ADSR after its last
// filter, so a release of R samples leaves exact zeros from R - 1 samples
// after the gate falls, drones, breath and chiff included.
const EndCheck kExact{ .mark = EndMark::StatedEnd, .lastWithin = std::pair{ -1, 1 },
    .soundingBefore = EndWindow{ -200, -2, 0.0f }, .sameChannels = true };

INSTANTIATE_TEST_SUITE_P(WorldReed, SoundEnd, ::testing::Values(
    EndCase{ "bagpipes", {}, S(0.5), T(0.1), true, kExact, "bagpipes release, drones included" },
    EndCase{ "bagpipes", { { "release", 0.6f }, { "dronelevel", 1.0f } }, S(0.3), T(0.6), true, kExact, "bagpipes long release" },
    EndCase{ "duduk", {}, S(0.5), T(0.25), true, kExact, "duduk release with breath" },
    EndCase{ "duduk", { { "release", 0.02f }, { "breath", 0.5f } }, S(0.2), T(0.02), true, kExact, "duduk short release" },
    EndCase{ "zurna", {}, S(0.5), T(0.12), true, kExact, "zurna release" },
    EndCase{ "zurna", { { "release", 1.0f } }, S(0.2), T(1.0), true, kExact, "zurna long release" },
    EndCase{ "bandoneon", {}, S(0.5), T(0.18), true, kExact, "bandoneon release" },
    // A one-sample key: the chiff's 52 ms burst ends with the note's 20 ms release.
    EndCase{ "bandoneon", { { "release", 0.02f }, { "chiff", 1.0f } }, 1, T(0.02), true, kExact, "bandoneon chiff cut by a short key" },
    EndCase{ "harmonica", {}, S(0.5), T(0.12), true, kExact, "harmonica release" },
    EndCase{ "harmonica", { { "release", 1.0f }, { "grit", 5.0f } }, S(0.2), T(1.0), true, kExact, "harmonica long release" }));

// ---------------------------------------------------------------------------
// Bagpipe drones: three sawtooths at the drone, an octave above and an octave
// below, summed 1 : 0.6 : 0.5 and scaled by "dronelevel" * 0.3. Their part of
// the output is the difference between a note with and without them.
TEST(WorldReedBagpipes, DronesSoundAtTheirThreeOctaves)
{
    auto play = [](float level, float drone) {
        return note("bagpipes", { { "dronelevel", level }, { "drone", drone } }, S(1.3), 0, -1);
    };
    // Without drone level the drone frequency changes nothing at all.
    EXPECT_EQ(play(0.0f, 55.0f), play(0.0f, 240.0f));

    // A drone of 120 Hz: the octave below has a period of 800 samples. All
    // three sawtooths start together, so the harmonics that meet add up: at
    // 120 Hz the drone's fundamental and the second harmonic of the octave
    // below (1 + 0.5 / 2), at 240 Hz the octave above, the drone's second and
    // the low drone's fourth (0.6 + 1 / 2 + 0.5 / 4).
    const auto drones = minus(play(1.0f, 120.0f), play(0.0f, 120.0f));
    const int from = S(0.3), to = from + 800 * 60;
    const double unit = 0.95 * kGain * 0.4 * 0.3 * 2.0 / M_PI;
    for (const auto& [f, level] : { std::pair{ 60.0, 0.5 }, std::pair{ 120.0, 1.25 }, std::pair{ 240.0, 1.225 } })
        EXPECT_NEAR(2.0 * goertzel(drones, from, to, f, kRate), level * unit * std::abs(butterLp(6000.0, f)), 0.01 * level * unit)
            << f << " Hz";
    EXPECT_LT(2.0 * goertzel(drones, from, to, 90.0, kRate), 0.002 * unit);

    // At the default drone of 116.5 Hz the drones repeat at 58.25 Hz.
    const auto low = minus(play(0.5f, 116.5f), play(0.0f, 116.5f));
    EXPECT_NEAR(centsOff(pitchHz(low, S(0.3), S(1.3), kRate, 45.0, 75.0), 58.25), 0.0, 1.0);
    EXPECT_GT(2.0 * hannTone(low, S(0.3), S(1.3), 233.0, kRate), 0.5 * 0.5 * 1.225 * unit);
}

// ---------------------------------------------------------------------------
// Vibrato. The phase runs from the clear and the note starts on sample 0, so
// the swing peaks at known times (a quarter period, then every half period);
// there the pitch is off by depth * e(t) (times 0.935, the mean of the swing
// over the 20 ms window), e the fade-in of the duduk's cry over 0.4 s of held
// note (1 throughout for the zurna and the harmonica).
struct VibratoCase
{
    const char* what;
    const char* voice;
    Controls controls;
    const char* depthLabel;
    const char* rateLabel;
    double depth, rateHz, fadeIn; // fadeIn 0: none
};
void PrintTo(const VibratoCase& c, std::ostream* os) { *os << c.what; }

class ReedsVibrato : public ::testing::TestWithParam<VibratoCase>
{
};

TEST_P(ReedsVibrato, SwingFollowsDepthRateAndFadeIn)
{
    const auto& c = GetParam();
    Controls controls = c.controls;
    const double f = 440.0;
    controls["freq"] = static_cast<float>(f);
    controls[c.depthLabel] = static_cast<float>(c.depth);
    controls[c.rateLabel] = static_cast<float>(c.rateHz);
    const auto out = note(c.voice, controls, S(0.9), 0, -1);
    int checked = 0;
    for (int k = 0;; ++k) {
        const double t = (0.25 + 0.5 * k) / c.rateHz;
        if (t > 0.8)
            break;
        if (t < 0.03)
            continue;
        const double e = c.fadeIn > 0.0 ? std::min(1.0, (t * kRate + 1.0) / T(c.fadeIn)) : 1.0;
        const double sign = k % 2 == 0 ? 1.0 : -1.0;
        const double expected = 1200.0 * std::log2(1.0 + sign * c.depth * e * 0.935);
        const int mid = S(t);
        const double p = pitchHz(out, mid - 480, mid + 480 + static_cast<int>(kRate / (0.8 * f)) + 2, kRate, 0.8 * f, 1.25 * f);
        ASSERT_GT(p, 0.0) << c.what << " at " << t;
        EXPECT_NEAR(centsOff(p, f), expected, 2.0 + 0.08 * std::abs(expected)) << c.what << " at " << t << " s";
        ++checked;
    }
    EXPECT_GT(checked, 3);
}

INSTANTIATE_TEST_SUITE_P(WorldReed, ReedsVibrato, ::testing::Values(
    VibratoCase{ "duduk cry", "duduk", { { "scoop", 0.0f }, { "breath", 0.0f } }, "cry", "cryrate", 0.04, 5.0, 0.4 },
    VibratoCase{ "duduk slow cry", "duduk", { { "scoop", 0.0f }, { "breath", 0.0f } }, "cry", "cryrate", 0.02, 3.0, 0.4 },
    VibratoCase{ "duduk without cry", "duduk", { { "scoop", 0.0f }, { "breath", 0.0f } }, "cry", "cryrate", 0.0, 7.0, 0.4 },
    VibratoCase{ "zurna vibrato", "zurna", {}, "vibrato", "vibrate", 0.025, 6.0, 0.0 },
    VibratoCase{ "zurna slow vibrato", "zurna", {}, "vibrato", "vibrate", 0.01, 3.0, 0.0 },
    VibratoCase{ "harmonica vibrato", "harmonica", { { "beat", 0.0f } }, "vibrato", "vibrate", 0.02, 5.0, 0.0 }));

// ---------------------------------------------------------------------------
// The bandoneon's chiff: noise that lives under a 2 ms rise and 50 ms fall
// from every note start (A = 96, R = 2400 samples: 0 from 2495 samples after
// the edge on). The difference between a note with and without chiff is that
// burst alone; without chiff the held note has no noise at all.
TEST(WorldReedBandoneon, ChiffIsABurstAtEveryNoteStart)
{
    auto play = [](float chiff) {
        auto h = Harness::make("bandoneon", kRate);
        h.set("chiff", chiff);
        h.set("musette", 0.0f);
        h.set("bellows", 0.0f);
        h.set("freq", static_cast<float>(kNote));
        auto first = h.renderNote(S(0.2), 0, -1, 256).left;
        h.set("gate", 0.0f);
        const auto gap = h.render(8).left;
        const auto second = h.renderNote(S(0.2), 0, -1, 256).left;
        first.insert(first.end(), gap.begin(), gap.end());
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const auto quiet = play(0.0f);
    const auto burst = minus(play(1.0f), quiet);
    const int edge2 = S(0.2) + 8;
    const int end = static_cast<int>(T(0.002) + T(0.05)) - 1; // first silent sample after an edge
    EXPECT_GT(peakOf(burst, 0, 96), 0.0f);
    EXPECT_GT(peakOf(burst, end - 200, end), 0.0f);
    EXPECT_EQ(peakOf(burst, end, edge2), 0.0f);
    EXPECT_GT(peakOf(burst, edge2, edge2 + 96), 0.0f);
    EXPECT_GT(peakOf(burst, edge2 + end - 200, edge2 + end), 0.0f);
    EXPECT_EQ(peakOf(burst, edge2 + end), 0.0f);
    // Without chiff the held note repeats every period.
    float worst = 0.0f;
    for (int i = S(0.15); i < S(0.2) - kPeriod; ++i)
        worst = std::max(worst, std::abs(quiet[static_cast<size_t>(i)] - quiet[static_cast<size_t>(i + kPeriod)]));
    EXPECT_LT(worst, 1e-5f);
}

// The bellows tremolo multiplies the reeds by 1 + bellows * sin: the strength
// of the note, period by period, swings between 1 - bellows and 1 + bellows
// of its mean, at the bellows rate.
TEST(WorldReedBandoneon, BellowsTremoloFollowsDepthAndRate)
{
    struct Case { float bellows, rate; };
    for (const Case& c : { Case{ 0.3f, 4.0f }, Case{ 0.1f, 6.0f }, Case{ 0.0f, 4.0f }, Case{ 0.3f, 0.0f } }) {
        const auto out = note("bandoneon",
            { { "freq", static_cast<float>(kNote) }, { "musette", 0.0f }, { "chiff", 0.0f }, { "bellows", c.bellows },
                { "bellowsrate", c.rate } },
            S(1.0), 0, -1);
        std::vector<double> level;
        for (int i = S(0.3); i + kPeriod <= S(1.0); i += kPeriod)
            level.push_back(goertzel(out, i, i + kPeriod, kNote, kRate));
        const auto [lo, hi] = std::minmax_element(level.begin(), level.end());
        const double depth = c.rate > 0.0f ? c.bellows : 0.0;
        EXPECT_NEAR(*hi / *lo, (1.0 + depth) / (1.0 - depth), 0.02 + 0.05 * depth) << c.bellows << " at " << c.rate;
        if (depth > 0.0) {
            // The loudest period sits where the tremolo peaks: a quarter period
            // after a whole number of periods from the clear.
            const double t = (0.3 * kRate + kPeriod * (hi - level.begin()) + kPeriod / 2) / kRate;
            const double cycles = t * c.rate - 0.25;
            EXPECT_NEAR(cycles - std::round(cycles), 0.0, 0.03) << c.bellows << " at " << c.rate;
        }
    }
}

// The outer reeds sit "musette" above and below the note: the three
// fundamentals add up to 1 + 2 cos(2 pi musette freq t) times one reed, so the
// note swells to the level of three coinciding reeds every 1 / (musette *
// freq) seconds (0.1 s for 2 % of 500 Hz) and all but vanishes in between.
TEST(WorldReedBandoneon, MusetteReedsBeatAroundTheNote)
{
    auto levels = [](float musette) {
        const auto out = note("bandoneon", { { "freq", 500.0f }, { "musette", musette }, { "bellows", 0.0f }, { "chiff", 0.0f } },
            S(0.8), 0, -1);
        std::vector<double> level;
        for (int i = S(0.3); i + 96 <= S(0.8); i += 96)
            level.push_back(goertzel(out, i, i + 96, 500.0, kRate));
        return level;
    };
    const auto one = levels(0.0f);
    const auto three = levels(0.02f);
    const auto [lo, hi] = std::minmax_element(three.begin(), three.end());
    EXPECT_NEAR(*hi, one.front(), 0.03 * one.front());
    EXPECT_LT(*lo, 0.1 * one.front());
    for (size_t i = 0; i + 50 < three.size(); ++i)
        EXPECT_NEAR(three[i + 50], three[i], 0.02 * *hi) << "period " << i;
    // The loudest periods come where the reeds meet again: whole tenths of a second.
    const double t = 0.3 + (96.0 * static_cast<double>(hi - three.begin()) + 48.0) / kRate;
    EXPECT_NEAR(t * 10.0 - std::round(t * 10.0), 0.0, 0.03);
}

// ---------------------------------------------------------------------------
// Harmonica reeds "beat" apart: the note's fundamental swells and fades at
// their difference (10 Hz for 2 % of 500 Hz); with no beat it stands still.
TEST(WorldReedHarmonica, ReedsBeatAtTheirDifference)
{
    for (float beat : { 0.02f, 0.0f }) {
        const auto out = note("harmonica", { { "freq", 500.0f }, { "vibrato", 0.0f }, { "beat", beat } }, S(0.8), 0, -1);
        std::vector<double> level;
        for (int i = S(0.3); i + 96 <= S(0.8); i += 96)
            level.push_back(goertzel(out, i, i + 96, 500.0, kRate));
        const auto [lo, hi] = std::minmax_element(level.begin(), level.end());
        if (beat > 0.0f) {
            EXPECT_GT(*hi / *lo, 3.0);
            // The swell repeats every 0.1 s: 50 periods of 500 Hz.
            for (size_t i = 0; i + 50 < level.size(); ++i)
                EXPECT_NEAR(level[i + 50], level[i], 0.02 * *hi) << "period " << i;
        } else {
            EXPECT_LT(*hi / *lo, 1.001);
        }
    }
}

// The saturation holds its output within 1 however hard "grit" drives it, so
// the voice never leaves gain * 0.5 by more than the low-pass's overshoot.
TEST(WorldReedHarmonica, GritNeverPushesPastTheSaturation)
{
    for (float f : { 40.0f, 220.0f, 2000.0f }) {
        const auto out = note("harmonica", { { "freq", f }, { "grit", 5.0f }, { "gain", 1.0f }, { "cup", 600.0f } }, S(0.6), 0, -1);
        EXPECT_LT(peakOf(out), 0.5f * 1.15f) << f;
        EXPECT_GT(peakOf(out, S(0.3)), 0.5f * 0.9f * 0.7f) << f;
    }
}

} // namespace
