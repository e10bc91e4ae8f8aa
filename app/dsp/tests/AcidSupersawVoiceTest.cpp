// The stated behaviour of the acid lead and supersaw voices, as tables of
// cases: the pitch of a held note, where the release ends, the strength of
// each sawtooth, harmonic and sub-oscillator component against the filters and
// weights that shape it, the spread of the detuned stacks, the cutoff sweep,
// hold and glide of the acid voices, and the smoothed controls.
#include "DspHarness.h"
#include "Measure.h"
#include "VoiceCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace veskdaw;
using namespace veskdaw::dsptest;

// The case types and their printers stay out of the other voice tests' way.
namespace acidsaw {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A held note from sample 0, both channels.
Rendered held(const std::string& voice, const Controls& c, int total, int rate = kRate)
{
    return playNote(voice, rate, c, total, 0, -1);
}

// A stretch of output through a Hann window, for reading the strength of
// single frequencies: the window keeps the leakage of neighbours a few hertz
// away out of the reading.
struct Windowed
{
    std::vector<double> x;
    double sum = 0;
    Windowed(const std::vector<float>& v, int from, int to)
    {
        const int n = to - from;
        x.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double win = 0.5 - 0.5 * std::cos(2.0 * kPi * i / n);
            x[static_cast<size_t>(i)] = win * sampleAt(v, from + i);
            sum += win;
        }
    }
    // Scaled like goertzel: a sine of amplitude a gives about a / 2.
    double tone(double freq) const
    {
        const double w = 2.0 * kPi * freq / kRate, k = 2.0 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (double v : x) {
            const double s0 = v + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / sum;
    }
};

// The frequency of the strongest component within `span` Hz of `guess`.
double peakNear(const std::vector<float>& v, int from, int to, double guess, double span)
{
    const Windowed w(v, from, to);
    const double step = 0.05;
    double best = -1, bestF = guess;
    for (double f = guess - span; f <= guess + span; f += step) {
        const double m = w.tone(f);
        if (m > best) {
            best = m;
            bestF = f;
        }
    }
    const double below = w.tone(bestF - step), above = w.tone(bestF + step);
    const double den = below - 2.0 * best + above;
    return den != 0.0 ? bestF + 0.5 * step * (below - above) / den : bestF;
}

// Magnitudes of the prewarped filters of the voices at f (Hz), corner fc.
double warped(double f, double fc) { return std::tan(kPi * f / kRate) / std::tan(kPi * fc / kRate); }
double butterLp3(double f, double fc) { return 1.0 / std::sqrt(1.0 + std::pow(warped(f, fc), 6)); }
double butterHp2(double f, double fc)
{
    const double r = warped(f, fc);
    return r * r / std::sqrt(1.0 + r * r * r * r);
}
double resonantLp(double f, double fc, double q)
{
    const double r = warped(f, fc);
    return 1.0 / std::sqrt((1.0 - r * r) * (1.0 - r * r) + (r / q) * (r / q));
}

// Fundamental of a sawtooth of peak 1, as hannTone reads it.
constexpr double kSawFundamental = 1.0 / kPi; // (2 / pi) / 2

// Brightness: the level of the first difference against the level.
double brightness(const std::vector<float>& v, int from, int to)
{
    std::vector<float> d(v.size(), 0.0f);
    for (int i = from + 1; i < to; ++i)
        d[static_cast<size_t>(i)] = sampleAt(v, i) - sampleAt(v, i - 1);
    return rms(d, from + 1, to) / rms(v, from + 1, to);
}

// The samples on which a phase that starts at `phase` before sample `from`
// and advances by freqAt(k) / fs on sample from + k passes the middle of a
// cycle (where a sawtooth of peak 1 crosses zero upwards).
std::vector<int> predictedCrossings(int from, int to, double phase, const std::function<double(int)>& freqAt)
{
    std::vector<int> out;
    double next = std::floor(phase - 0.5) + 1.5;
    for (int i = from; i < to; ++i) {
        phase += freqAt(i - from) / kRate;
        while (phase >= next) {
            out.push_back(i);
            next += 1.0;
        }
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// The pitch of a held note, with the controls that make each voice pure
// enough to measure. The devilfish keeps its slow drift (a few cents).
struct PitchCase
{
    const char* voice;
    Controls controls;
    float freq;
    double toleranceCents;
};
void PrintTo(const PitchCase& c, std::ostream* os) { *os << c.voice << " at " << c.freq << " Hz"; }

class AcidSupersawPitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P(AcidSupersawPitch, HeldNotePlaysFreq)
{
    const auto& c = GetParam();
    Controls controls = c.controls;
    controls["freq"] = c.freq;
    const auto out = held(c.voice, controls, 38400).left;
    const double hz = pitchHz(out, 28800, 38400, kRate, 0.75 * c.freq, 1.4 * c.freq);
    ASSERT_GT(hz, 0.0) << c.voice;
    EXPECT_NEAR(centsOff(hz, c.freq), 0.0, c.toleranceCents) << c.voice << " measured " << hz;
}

INSTANTIATE_TEST_SUITE_P(Voices, AcidSupersawPitch, ::testing::Values(
    PitchCase{ "acid303", {}, 55.0f, 2.0 },
    PitchCase{ "acid303", {}, 220.0f, 2.0 },
    PitchCase{ "acid303", {}, 880.0f, 2.0 },
    // glided from 0 Hz after init, settled 0.6 s (10 time constants) later
    PitchCase{ "acid303_slide", {}, 55.0f, 2.0 },
    PitchCase{ "acid303_slide", {}, 880.0f, 2.0 },
    PitchCase{ "acid_devilfish", { { "sub", 0.0f }, { "detune", 0.0f } }, 55.0f, 6.0 },
    PitchCase{ "acid_devilfish", { { "sub", 0.0f }, { "detune", 0.0f } }, 220.0f, 6.0 },
    PitchCase{ "acid_devilfish", { { "sub", 0.0f }, { "detune", 0.0f } }, 880.0f, 6.0 },
    PitchCase{ "supersaw", { { "detune", 0.0f } }, 55.0f, 2.0 },
    PitchCase{ "supersaw", { { "detune", 0.0f } }, 880.0f, 2.0 },
    PitchCase{ "supersaw_fat", { { "spread", 0.0f }, { "sub", 0.0f } }, 55.0f, 2.0 },
    PitchCase{ "supersaw_fat", { { "spread", 0.0f }, { "sub", 0.0f } }, 880.0f, 2.0 },
    // "detune" 0 still spreads the sides by 0.3 %; at "mix" 0 they are quiet.
    PitchCase{ "supersaw_jp", { { "detune", 0.0f }, { "mix", 0.0f } }, 55.0f, 2.0 },
    PitchCase{ "supersaw_jp", { { "detune", 0.0f }, { "mix", 0.0f } }, 880.0f, 2.0 }));

// ---------------------------------------------------------------------------
// Where the release ends, for a note held from sample 0 for 0.3 s. Voices
// whose envelope multiplies after the last filter are exactly 0 from R - 1
// samples after the gate falls; the others ring through their filter for a
// moment and then stay below a tiny floor. Both still fade just before the end.
namespace {
const EndWindow kStillFading{ -200, 0, 1e-5, true };
const EndCheck kExact{ .lastWithin = std::pair{ -3, 1 }, .soundingBefore = kStillFading, .on = 0, .tail = 9600 };
const EndCheck kRings{ .soundingBefore = kStillFading, .quietAfter = EndTail{ 4800, 1e-6f }, .on = 0, .tail = 9600 };
constexpr int kFall = 14400;
} // namespace

INSTANTIATE_TEST_SUITE_P(AcidSupersaw, SoundEnd, ::testing::Values(
    EndCase{ "acid303", {}, kFall, T(0.15), true, kExact },
    EndCase{ "acid303_slide", {}, kFall, T(0.15), true, kExact },
    EndCase{ "acid_devilfish", {}, kFall, T(0.09), true, kRings },
    EndCase{ "supersaw", {}, kFall, T(0.3), true, kRings },
    EndCase{ "supersaw", { { "release", 1.2f } }, kFall, T(1.2), true, kRings },
    EndCase{ "supersaw_fat", {}, kFall, T(0.22), true, kExact },
    EndCase{ "supersaw_jp", {}, kFall, T(0.15), true, kExact },
    EndCase{ "supersaw_jp", { { "release", 0.6f } }, kFall, T(0.6), true, kExact }));

// ---------------------------------------------------------------------------
// Components of a held note (one channel, 0.3 s to 1.3 s after the edge, in
// the sustain): each frequency's strength against what the stack's weights,
// the envelope's sustain, the gain and the filter response make of it.
struct Component
{
    double freq;
    double magnitude; // as hannTone reads it
};
struct ComponentCase
{
    const char* what;
    const char* voice;
    Controls controls;
    bool right;
    std::vector<Component> components;
    double tolerance; // relative
};
void PrintTo(const ComponentCase& c, std::ostream* os) { *os << c.what; }

class AcidSupersawComponents : public ::testing::TestWithParam<ComponentCase>
{
};

TEST_P(AcidSupersawComponents, EachComponentHasItsStatedStrength)
{
    const auto& c = GetParam();
    const auto r = held(c.voice, c.controls, 62400);
    const Windowed out(c.right ? r.right : r.left, 14400, 62400);
    for (const auto& [freq, magnitude] : c.components)
        EXPECT_NEAR(out.tone(freq), magnitude, c.tolerance * magnitude)
            << c.what << ", " << freq << " Hz";
}

namespace {

// supersaw: sustain 0.8, gain / 7 per sawtooth, output scale 0.869.
std::vector<Component> supersawHarmonics()
{
    const double level = 0.869 * 0.8 * 0.5 * kSawFundamental;
    std::vector<Component> out;
    for (int n : { 1, 3, 5, 10, 14, 20 })
        out.push_back({ 220.0 * n, level / n * butterLp3(220.0 * n, 2200.0) });
    return out;
}
std::vector<Component> supersawStack()
{
    std::vector<Component> out;
    for (int k = -3; k <= 3; ++k)
        out.push_back({ 1000.0 * (1.0 + k * 0.02), 0.869 * 0.8 * 0.5 / 7.0 * kSawFundamental * butterLp3(1000.0 * (1.0 + k * 0.02), 7000.0) });
    return out;
}

// supersaw_fat at gain 0.05 (the tanh is linear there): sustain 0.8, 0.16 * gain,
// the resonant low-pass with quality 1.1 at the cutoff.
constexpr double kFatScale = 0.16 * 0.05 * 0.8;
std::vector<Component> fatStack(bool right)
{
    const double wl[] = { 0.9, 0.7, 0.5, 1.0, 0.3, 0.2, 0.15 };
    std::vector<Component> out;
    for (int k = -3; k <= 3; ++k) {
        const double f = 1000.0 * (1.0 + k * 0.011);
        const double w = right ? wl[3 - k] : wl[k + 3];
        out.push_back({ f, kFatScale * w * kSawFundamental * resonantLp(f, 9000.0, 1.1) });
    }
    // the sub: a sine of amplitude "sub" an octave down, the same in both channels
    out.push_back({ 500.0, kFatScale * 0.5 * 0.5 * resonantLp(500.0, 9000.0, 1.1) });
    return out;
}
std::vector<Component> fatHarmonics()
{
    // "spread" 0 and no sub: seven equal sawtooths weighted 3.75 in all.
    std::vector<Component> out;
    for (int n : { 1, 5, 10, 15, 20 })
        out.push_back({ 220.0 * n, kFatScale * 3.75 * kSawFundamental / n * resonantLp(220.0 * n, 2200.0, 1.1) });
    return out;
}

// supersaw_jp at 1000 Hz with "detune" 1: the sides lie 20 Hz and more from the
// centre. Sustain 0.85, 0.1 * gain, the high-pass at the note frequency.
std::vector<Component> jpLevels(double mix)
{
    const double centre = 0.99785 - 0.55366 * mix;
    const double side = (1.2841 - 0.73764 * mix) * mix + 0.044372;
    const double scale = 0.1 * 0.5 * 0.85 * kSawFundamental;
    std::vector<Component> out{ { 1000.0, scale * centre * butterHp2(1000.0, 1000.0) } };
    for (double f : { 889.6, 1107.8 }) // the widest sides, D = 1.0036
        out.push_back({ f, scale * side * butterHp2(f, 1000.0) });
    return out;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Voices, AcidSupersawComponents, ::testing::Values(
    // "detune" 0: one sawtooth times e * gain, through the third-order
    // Butterworth low-pass (3 dB down at the cutoff, the 10th harmonic here).
    ComponentCase{ "supersaw harmonics through the low-pass", "supersaw",
        { { "detune", 0.0f }, { "cutoff", 2200.0f } }, false, supersawHarmonics(), 0.03 },
    ComponentCase{ "supersaw seven sawtooths 2 % apart", "supersaw",
        { { "freq", 1000.0f } }, false, supersawStack(), 0.03 },
    ComponentCase{ "supersaw_fat left favours the flat sawtooths", "supersaw_fat",
        { { "freq", 1000.0f }, { "spread", 1.0f }, { "gain", 0.05f }, { "sub", 0.5f } }, false, fatStack(false), 0.04 },
    ComponentCase{ "supersaw_fat right favours the sharp sawtooths", "supersaw_fat",
        { { "freq", 1000.0f }, { "spread", 1.0f }, { "gain", 0.05f }, { "sub", 0.5f } }, true, fatStack(true), 0.04 },
    // quality 1.1 at the cutoff: the 10th harmonic is raised 1.1 times
    ComponentCase{ "supersaw_fat resonant low-pass", "supersaw_fat",
        { { "spread", 0.0f }, { "sub", 0.0f }, { "gain", 0.05f }, { "cutoff", 2200.0f } }, false, fatHarmonics(), 0.03 },
    ComponentCase{ "supersaw_fat resonant low-pass, right", "supersaw_fat",
        { { "spread", 0.0f }, { "sub", 0.0f }, { "gain", 0.05f }, { "cutoff", 2200.0f } }, true, fatHarmonics(), 0.03 },
    // the fundamental passes the high-pass at -3 dB
    ComponentCase{ "supersaw_jp levels at mix 0", "supersaw_jp",
        { { "freq", 1000.0f }, { "detune", 1.0f }, { "mix", 0.0f } }, false, jpLevels(0.0), 0.04 },
    ComponentCase{ "supersaw_jp levels at mix 0.5", "supersaw_jp",
        { { "freq", 1000.0f }, { "detune", 1.0f }, { "mix", 0.5f } }, false, jpLevels(0.5), 0.04 },
    ComponentCase{ "supersaw_jp levels at mix 1", "supersaw_jp",
        { { "freq", 1000.0f }, { "detune", 1.0f }, { "mix", 1.0f } }, false, jpLevels(1.0), 0.04 }));

// ---------------------------------------------------------------------------
// The spread of the detuned stacks: the flattest and the sharpest sawtooth of
// a held note, located to a fraction of a hertz.
struct SpreadCase
{
    const char* what;
    const char* voice;
    Controls controls;
    double lowest, highest, tolerance; // Hz
};
void PrintTo(const SpreadCase& c, std::ostream* os) { *os << c.what; }

class AcidSupersawSpread : public ::testing::TestWithParam<SpreadCase>
{
};

TEST_P(AcidSupersawSpread, OuterSawtoothsSitWhereTheDetuneSays)
{
    const auto& c = GetParam();
    const auto out = held(c.voice, c.controls, 62400).left;
    EXPECT_NEAR(peakNear(out, 14400, 62400, c.lowest, 3.0), c.lowest, c.tolerance) << c.what;
    EXPECT_NEAR(peakNear(out, 14400, 62400, c.highest, 3.0), c.highest, c.tolerance) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Voices, AcidSupersawSpread, ::testing::Values(
    SpreadCase{ "supersaw detune 0.03", "supersaw", { { "freq", 1000.0f }, { "detune", 0.03f } }, 910.0, 1090.0, 0.1 },
    SpreadCase{ "supersaw_fat spread 0.6", "supersaw_fat", { { "freq", 1000.0f } }, 980.2, 1019.8, 0.1 },
    SpreadCase{ "supersaw_fat spread 1", "supersaw_fat", { { "freq", 1000.0f }, { "spread", 1.0f } }, 967.0, 1033.0, 0.1 },
    // D(0.4) = 0.0783: the sides at 1 - 0.11002313 D and 1 + 0.10745242 D
    SpreadCase{ "supersaw_jp detune 0.4", "supersaw_jp", { { "freq", 4000.0f }, { "mix", 1.0f } }, 3965.54, 4033.65, 0.1 },
    // D(1) = 1.0036 in single precision by Horner's rule (1.0056 evaluated
    // exactly, which would put the sides near 3557.4 and 4432.5 Hz).
    SpreadCase{ "supersaw_jp detune 1", "supersaw_jp", { { "freq", 4000.0f }, { "detune", 1.0f }, { "mix", 1.0f } }, 3558.4, 4431.2, 0.3 }));

TEST(SupersawFat, WithoutSpreadBothChannelsAreEqual)
{
    const auto r = held("supersaw_fat", { { "spread", 0.0f } }, 24000);
    ASSERT_GT(rms(r.left, 4800, 24000), 0.05);
    for (size_t i = 0; i < r.left.size(); ++i)
        ASSERT_NEAR(r.left[i], r.right[i], 1e-5f) << "sample " << i;
}

// ---------------------------------------------------------------------------
// The acid voices' resting cutoff: acid303 held past both decays filters at
// cutoff + 0.1 * (0.5 + accent) * envmod with quality res + 8 * accent, so with
// the note at a twelfth of that frequency the 12th harmonic stands out of its
// neighbours.
struct RestCase
{
    const char* voice;
    Controls controls;
    double cutoffHz;
};
void PrintTo(const RestCase& c, std::ostream* os) { *os << c.voice << " resting at " << c.cutoffHz << " Hz"; }

class AcidRestingCutoff : public ::testing::TestWithParam<RestCase>
{
};

TEST_P(AcidRestingCutoff, TwelfthHarmonicSitsOnTheResonance)
{
    const auto& c = GetParam();
    Controls controls = c.controls;
    const double f0 = c.cutoffHz / 12.0;
    controls["freq"] = static_cast<float>(f0);
    const auto out = held(c.voice, controls, 38400).left;
    const Windowed w(out, 19200, 38400);
    const double h12 = w.tone(12.0 * f0);
    for (int n = 8; n <= 16; ++n) {
        if (n != 12) {
            EXPECT_GT(h12, 1.25 * w.tone(n * f0)) << c.voice << ", harmonic " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Voices, AcidRestingCutoff, ::testing::Values(
    RestCase{ "acid303", {}, 685.0 }, // 300 + 0.1 * 1.1 * 3500, quality 12.8
    RestCase{ "acid303", { { "cutoff", 500.0f }, { "envmod", 2000.0f } }, 720.0 },
    RestCase{ "acid303", { { "accent", 0.0f }, { "envmod", 4000.0f } }, 500.0 }, // quality "res" = 8
    RestCase{ "acid303_slide", {}, 685.0 }));

// ---------------------------------------------------------------------------
// Pairs of settings that must sound the same, because a control acts only
// through the stated terms or a cutoff is held at its bound, beside pairs
// that must not (so the comparisons mean something). "converge": alike once
// the smoothed cutoffs have passed the bound; not to the bit, since the 80 Hz
// high-pass of the devilfish (direct form II in single precision) keeps the
// rounding of each history apart at a level near -90 dB.
enum class Relation { Same, Converge, Differ };
struct PairCase
{
    const char* what;
    const char* voiceA;
    Controls a;
    const char* voiceB;
    Controls b;
    int rate;
    Relation relation;
};
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.what; }

class AcidSettingPairs : public ::testing::TestWithParam<PairCase>
{
};

TEST_P(AcidSettingPairs, SoundAlikeExactlyWhenTheyShould)
{
    const auto& c = GetParam();
    const int n = c.rate / 2;
    const auto a = playNote(c.voiceA, c.rate, c.a, n, 10, n / 2).left;
    const auto b = playNote(c.voiceB, c.rate, c.b, n, 10, n / 2).left;
    ASSERT_GT(rms(a, 10, n / 2), 1e-3) << c.what;
    std::vector<float> diff(a.size());
    float late = 0.0f, all = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float d = std::abs(a[static_cast<size_t>(i)] - b[static_cast<size_t>(i)]);
        diff[static_cast<size_t>(i)] = d;
        all = std::max(all, d);
        if (i >= n / 4)
            late = std::max(late, d);
    }
    switch (c.relation) {
    case Relation::Same:
        EXPECT_EQ(all, 0.0f) << c.what;
        break;
    case Relation::Converge:
        EXPECT_GT(all, 1e-3f) << c.what << ": the smoothed cutoffs start apart";
        EXPECT_LT(rms(diff, n / 4, n), 0.01 * rms(a, n / 4, n)) << c.what;
        break;
    case Relation::Differ:
        EXPECT_GT(late, 1e-3f) << c.what;
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Voices, AcidSettingPairs, ::testing::Values(
    // accent adds 8 to the quality and 1 to the depth factor, nothing else
    PairCase{ "acid303 accent as quality", "acid303", { { "res", 8.0f }, { "accent", 1.0f }, { "envmod", 0.0f } },
        "acid303", { { "res", 16.0f }, { "accent", 0.0f }, { "envmod", 0.0f } }, kRate, Relation::Same },
    PairCase{ "acid303 accent as depth", "acid303", { { "res", 4.0f }, { "accent", 0.5f }, { "envmod", 3000.0f } },
        "acid303", { { "res", 8.0f }, { "accent", 0.0f }, { "envmod", 6000.0f } }, kRate, Relation::Same },
    PairCase{ "acid303 quality matters", "acid303", { { "res", 4.0f }, { "accent", 0.5f }, { "envmod", 3000.0f } },
        "acid303", { { "res", 5.0f }, { "accent", 0.5f }, { "envmod", 3000.0f } }, kRate, Relation::Differ },
    // "decay" sets only how long the sweep takes to reach its rest
    PairCase{ "acid303 decay", "acid303", { { "decay", 0.05f } }, "acid303", { { "decay", 0.1f } }, kRate, Relation::Converge },
    // a cutoff sum above 12000 Hz is held there
    PairCase{ "acid303 sweep held at 12 kHz", "acid303", { { "cutoff", 12000.0f }, { "envmod", 8000.0f } },
        "acid303", { { "cutoff", 12000.0f }, { "envmod", 0.0f } }, kRate, Relation::Same },
    PairCase{ "acid303 cutoff beyond 12 kHz", "acid303", { { "cutoff", 30000.0f }, { "envmod", 0.0f } },
        "acid303", { { "cutoff", 12000.0f }, { "envmod", 0.0f } }, kRate, Relation::Same },
    PairCase{ "acid303 cutoff below 12 kHz", "acid303", { { "cutoff", 11000.0f }, { "envmod", 0.0f } },
        "acid303", { { "cutoff", 12000.0f }, { "envmod", 0.0f } }, kRate, Relation::Differ },
    // with no glide time the sliding voice is the plain one
    PairCase{ "acid303_slide without slide", "acid303_slide", { { "slide", 1e-5f } }, "acid303", {}, kRate, Relation::Same },
    PairCase{ "acid303_slide with slide", "acid303_slide", {}, "acid303", {}, kRate, Relation::Differ },
    // the devilfish cutoff is held at 90 Hz below ...
    // (105 Hz times the velocity factor 0.82 is 86 Hz)
    PairCase{ "acid_devilfish cutoff floor", "acid_devilfish", { { "cutoff", 10.0f }, { "envmod", 0.0f } },
        "acid_devilfish", { { "cutoff", 105.0f }, { "envmod", 0.0f } }, kRate, Relation::Same },
    PairCase{ "acid_devilfish above the floor", "acid_devilfish", { { "cutoff", 150.0f }, { "envmod", 0.0f } },
        "acid_devilfish", { { "cutoff", 105.0f }, { "envmod", 0.0f } }, kRate, Relation::Differ },
    // ... at 11500 Hz above (seen at 96 kHz, where nu stays below 0.45) ...
    PairCase{ "acid_devilfish cutoff ceiling", "acid_devilfish", { { "cutoff", 14500.0f }, { "envmod", 0.0f } },
        "acid_devilfish", { { "cutoff", 40000.0f }, { "envmod", 0.0f } }, 96000, Relation::Converge },
    PairCase{ "acid_devilfish below the ceiling", "acid_devilfish", { { "cutoff", 9000.0f }, { "envmod", 0.0f } },
        "acid_devilfish", { { "cutoff", 40000.0f }, { "envmod", 0.0f } }, 96000, Relation::Differ },
    // ... and its normalised cutoff at 0.45 (4961 Hz at 22.05 kHz)
    PairCase{ "acid_devilfish nu held at 0.45", "acid_devilfish", { { "cutoff", 6200.0f }, { "envmod", 0.0f } },
        "acid_devilfish", { { "cutoff", 9000.0f }, { "envmod", 0.0f } }, 22050, Relation::Converge },
    PairCase{ "acid_devilfish nu below 0.45", "acid_devilfish", { { "cutoff", 4000.0f }, { "envmod", 0.0f } },
        "acid_devilfish", { { "cutoff", 9000.0f }, { "envmod", 0.0f } }, 22050, Relation::Differ }));

// ---------------------------------------------------------------------------
// acid303_slide: the glided frequency is a one-pole smoother of "freq" with
// time constant "slide" ms, starting from 0 Hz after a reset. With a transparent
// filter (quality 1 at 12 kHz, no sweep) the output crosses zero upwards at each
// half cycle of the glided phase.
namespace {

const Controls kOpenFilter{ { "res", 1.0f }, { "accent", 0.0f }, { "envmod", 0.0f }, { "cutoff", 12000.0f } };

void expectCrossings(const std::vector<int>& measured, const std::vector<int>& predicted, const char* what)
{
    ASSERT_GT(predicted.size(), 20u) << what;
    ASSERT_EQ(measured.size(), predicted.size()) << what;
    for (size_t i = 0; i < predicted.size(); ++i)
        ASSERT_NEAR(measured[i], predicted[i], 2) << what << ", crossing " << i;
}

} // namespace

TEST(Acid303Slide, FirstNoteGlidesUpFromZeroHz)
{
    Controls c = kOpenFilter;
    c["freq"] = 110.0f;
    const int n = 14400;
    const auto out = held("acid303_slide", c, n).left;
    const double q = std::exp(-1.0 / (0.06 * kRate));
    const auto predicted = predictedCrossings(0, n, 0.0, [&](int k) { return 110.0 * (1.0 - std::pow(q, k + 1)); });
    expectCrossings(upwardCrossings(out, 0, n), predicted, "first note");
}

TEST(Acid303Slide, LaterNotesGlideFromThePreviousPitch)
{
    // 110 Hz for half a second, an 8-sample gap, then 220 Hz with "slide" 30:
    // after 30 ms the pitch has covered 63.2 % of the step.
    auto h = Harness::make("acid303_slide", kRate);
    for (const auto& [k, v] : kOpenFilter)
        h.set(k, v);
    h.set("slide", 30.0f);
    h.set("freq", 110.0f);
    h.set("gate", 1.0f);
    h.render(24000 - 8, 256);
    h.set("gate", 0.0f);
    h.render(8);
    h.set("freq", 220.0f);
    h.set("gate", 1.0f);
    const int n = 9600;
    const auto out = h.render(n, 256).left;
    const double q = std::exp(-1.0 / (0.03 * kRate));
    auto freqAt = [&](int i) { return 220.0 - 110.0 * std::pow(q, i + 1); };
    const auto ups = upwardCrossings(out, 0, n);
    ASSERT_FALSE(ups.empty());
    const int anchor = ups.front();
    const auto predicted = predictedCrossings(anchor + 1, n, 0.5, [&](int k) { return freqAt(anchor + 1 + k); });
    expectCrossings(std::vector<int>(ups.begin() + 1, ups.end()), predicted, "second note");
}

// ---------------------------------------------------------------------------
// acid_devilfish: the ladder corner follows the swept cutoff (0.8 of it), so the
// voice is plainly audible with its defaults and brightens as "cutoff" rises.
TEST(AcidDevilfish, AudibleWithDefaultsAndBrighterWithHigherCutoff)
{
    const auto out = held("acid_devilfish", {}, 24000).left;
    EXPECT_GT(rms(out, 2400, 24000), 0.02);
    EXPECT_GT(peakOf(out), 0.05f);
    EXPECT_LT(peakOf(out), 1.0f);

    double previous = 0.0;
    for (float cutoff : { 200.0f, 600.0f, 1250.0f, 3000.0f, 8000.0f }) {
        const auto o = held("acid_devilfish", { { "cutoff", cutoff } }, 24000).left;
        const double b = brightness(o, 9600, 24000);
        EXPECT_GT(b, 1.2 * previous) << "cutoff " << cutoff;
        EXPECT_GT(rms(o, 9600, 24000), 0.01) << "cutoff " << cutoff;
        previous = b;
    }
}

TEST(AcidDevilfish, FilterEnvelopeBrightensTheAttack)
{
    // The sweep opens the ladder up to 2^(0.62 * 2.1) = 2.5 times the cutoff at
    // the attack and closes it over "fdecay" (0.5 s here); the same note without
    // "envmod" is darker at first and the same once the sweep has ended.
    const auto swept = held("acid_devilfish", { { "fdecay", 0.5f } }, 33600).left;
    const auto flat = held("acid_devilfish", { { "fdecay", 0.5f }, { "envmod", 0.0f } }, 33600).left;
    EXPECT_GT(brightness(swept, 4800, 9600), 1.3 * brightness(flat, 4800, 9600));
    EXPECT_NEAR(brightness(swept, 26400, 33600), brightness(flat, 26400, 33600), 0.01 * brightness(flat, 26400, 33600));
}

TEST(AcidDevilfish, AccentOnlyAboveGainPointSevenTwo)
{
    // Below the accent, "gain" scales the cutoff by 0.55 + 0.45 gain and the
    // level by 0.22 + 0.78 gain and does nothing else: a softer note with its
    // cutoff raised to match is the louder note scaled down. Above 0.72 the
    // accent also deepens the sweep, lengthens it and sharpens the resonance.
    auto scaledDifference = [](float loudGain, float softGain) {
        const float cutoff = 1000.0f;
        const float softCutoff = cutoff * (0.55f + 0.45f * loudGain) / (0.55f + 0.45f * softGain);
        const auto loud = held("acid_devilfish", { { "gain", loudGain }, { "cutoff", cutoff } }, 19200).left;
        const auto soft = held("acid_devilfish", { { "gain", softGain }, { "cutoff", softCutoff } }, 19200).left;
        const double scale = (0.22 + 0.78 * softGain) / (0.22 + 0.78 * loudGain);
        double worst = 0.0;
        for (size_t i = 0; i < loud.size(); ++i)
            worst = std::max(worst, std::abs(loud[i] * scale - soft[i]));
        return worst / peakOf(soft);
    };
    EXPECT_LT(scaledDifference(0.72f, 0.4f), 0.01); // rounding only (about 0.002)
    EXPECT_GT(scaledDifference(0.9f, 0.4f), 0.1);
}

TEST(AcidDevilfish, SubOscillatorAddsTheOctaveBelow)
{
    const auto with = held("acid_devilfish", { { "sub", 1.0f } }, 24000).left;
    const auto without = held("acid_devilfish", { { "sub", 0.0f } }, 24000).left;
    EXPECT_GT(hannTone(with, 4800, 24000, 55.0, kRate), 10.0 * hannTone(without, 4800, 24000, 55.0, kRate));
    EXPECT_GT(hannTone(with, 4800, 24000, 55.0, kRate), 0.1 * hannTone(with, 4800, 24000, 110.0, kRate));
}

// ---------------------------------------------------------------------------
// Smoothed controls: a step of the control reaches the sound gradually (time
// constant fs / 44.1 samples), and after a reset the smoothed values start
// from 0.
struct SmoothCase
{
    const char* voice;
    Controls controls;
    const char* control;
    float to;
};
void PrintTo(const SmoothCase& c, std::ostream* os) { *os << c.voice << " " << c.control; }

class AcidSupersawSmoothing : public ::testing::TestWithParam<SmoothCase>
{
};

TEST_P(AcidSupersawSmoothing, ControlStepArrivesGradually)
{
    const auto& c = GetParam();
    auto make = [&] {
        auto h = Harness::make(c.voice, kRate);
        for (const auto& [k, v] : c.controls)
            h.set(k, v);
        h.set("gate", 1.0f);
        h.render(24000, 256);
        return h;
    };
    auto steady = make();
    auto stepped = make();
    stepped.set(c.control, c.to);
    const auto a = steady.render(4800, 256).left;
    const auto b = stepped.render(4800, 256).left;
    // the first 16 samples against the second half of the 100 ms after the step
    float early = 0.0f, late = 0.0f;
    for (int i = 0; i < 4800; ++i) {
        const float d = std::abs(a[static_cast<size_t>(i)] - b[static_cast<size_t>(i)]);
        if (i < 16)
            early = std::max(early, d);
        else if (i >= 2400)
            late = std::max(late, d);
    }
    EXPECT_GT(late, 1e-2f) << c.voice;
    EXPECT_LT(early, 0.1f * late) << c.voice;
}

INSTANTIATE_TEST_SUITE_P(Voices, AcidSupersawSmoothing, ::testing::Values(
    SmoothCase{ "acid_devilfish", {}, "drive", 6.0f },
    SmoothCase{ "acid_devilfish", {}, "cutoff", 5000.0f },
    SmoothCase{ "acid_devilfish", {}, "reso", 0.0f },
    SmoothCase{ "supersaw_fat", { { "cutoff", 16000.0f } }, "cutoff", 200.0f }));

// After a reset the smoothed cutoff rises from 0 Hz, so a note played at once
// starts darker than the same note played once the controls have settled.
TEST(AcidSupersawSmoothingReset, NoteRightAfterResetStartsDarker)
{
    for (const char* voice : { "acid_devilfish", "supersaw_fat" }) {
        const auto fresh = held(voice, {}, 960).left;
        auto h = Harness::make(voice, kRate);
        h.render(24000, 256); // controls settle while the voice is silent
        h.set("gate", 1.0f);
        const auto settled = h.render(960, 256).left;
        EXPECT_LT(brightness(fresh, 0, 960), 0.6 * brightness(settled, 0, 960)) << voice;
    }
}

} // namespace acidsaw
