// The stated behaviour of the vocal, plucked-string, drone and bass voices
// (formant_vox, vox_pad, pm_string, tanpura_drone, sub_clean, subdrop,
// bass_warm, upright_bass), as tables of cases where the voices share a
// property: pitch against "freq", where each envelope ends, which voices
// ignore the gate's fall; then the spot values and edge cases of each voice.
#include "DspHarness.h"
#include "Measure.h"
#include "VoiceCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace veskdaw;
using namespace veskdaw::dsptest;

namespace {

// Phase delay, in samples, of the prewarped one-pole Butterworth low-pass at fc
// for the angular frequency w (radians per sample).
double onePoleDelay(double fc, double fs, double w)
{
    const double c = 1.0 / std::tan(M_PI * fc / fs);
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> h = (1.0 + z1) / ((1.0 + c) + (1.0 - c) * z1);
    return -std::arg(h) / w;
}

// The frequency a string loop rings at: a delay of `loop` samples (the
// delay-line read plus the feedback step) and the loop low-pass at fc, whose
// phase delay lengthens the period.
double loopPitch(double loop, double fc, double fs)
{
    double f = fs / loop;
    for (int i = 0; i < 30; ++i)
        f = fs / (loop + onePoleDelay(fc, fs, 2.0 * M_PI * f / fs));
    return f;
}

// The loop length (read delay plus the feedback step), in samples, of a string
// tuned to f: the period less the loop low-pass's phase delay at f.
double tunedLoop(double f, double fc, double fs) { return fs / f - onePoleDelay(fc, fs, 2.0 * M_PI * f / fs); }

// The second difference: removes a slow sine (and linear ramps) while keeping
// the upper partials of a string.
std::vector<float> secondDifference(const std::vector<float>& v)
{
    std::vector<float> d(v.size(), 0.0f);
    for (size_t i = 2; i < v.size(); ++i)
        d[i] = v[i] - 2.0f * v[i - 1] + v[i - 2];
    return d;
}

// Response at f of a prewarped section with the analog prototype
// (b2 s^2 + b1 s + b0) / (s^2 + a1 s + 1) at fc: the bilinear map sends f to
// the prototype's s = j tan(pi f / fs) / tan(pi fc / fs).
std::complex<double> prewarped(double b2, double b1, double b0, double a1, double fc, double f, double fs = kRate)
{
    const std::complex<double> s(0.0, std::tan(M_PI * f / fs) / std::tan(M_PI * fc / fs));
    return (b2 * s * s + b1 * s + b0) / (s * s + a1 * s + 1.0);
}

// Amplitude of the sine at f over [from, to), Hann-windowed so that partials a
// few hertz away leak almost nothing into it.
double toneAmplitude(const std::vector<float>& v, int from, int to, double f, int rate)
{
    std::complex<double> acc = 0.0;
    double wsum = 0.0;
    const int n = to - from;
    for (int i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / n);
        acc += w * static_cast<double>(v[static_cast<size_t>(from + i)]) * std::polar(1.0, -2.0 * M_PI * f * i / rate);
        wsum += w;
    }
    return 2.0 * std::abs(acc) / wsum;
}

// A prewarped resonant band-pass (gain Q at fc), in double precision.
std::vector<double> bandpass(const std::vector<double>& x, double fc, double invQ, double fs)
{
    const double c = 1.0 / std::tan(M_PI * fc / fs), c2 = c * c;
    const double A0 = c2 + invQ * c + 1.0, A1 = 2.0 * (1.0 - c2), A2 = c2 - invQ * c + 1.0;
    std::vector<double> y(x.size());
    double w1 = 0.0, w2 = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double w = x[i] - (A1 * w1 + A2 * w2) / A0;
        y[i] = c * (w - w2) / A0;
        w2 = w1;
        w1 = w;
    }
    return y;
}

} // namespace

// ---------------------------------------------------------------------------
// Pitch against "freq", with the controls that make each voice steady. The
// string loops ring a little below the note: their read delays allow for the
// one-sample feedback step but not for the phase delay of the loop low-pass,
// which the expectation adds.
namespace {
struct VbPitchCase
{
    const char* what;
    const char* voice;
    Controls controls;
    std::vector<double> notes;
    std::function<double(double freq)> expected;
    double toleranceCents;
};
void PrintTo(const VbPitchCase& c, std::ostream* os) { *os << c.what; }
} // namespace

class VocalBassPitch : public ::testing::TestWithParam<VbPitchCase>
{
};

TEST_P(VocalBassPitch, MatchesTheExpectedFrequency)
{
    const auto& c = GetParam();
    for (double f : c.notes) {
        Controls controls = c.controls;
        controls["freq"] = static_cast<float>(f);
        const auto out = note(c.voice, controls, 28800, 0, -1);
        const double want = c.expected(f);
        const double got = pitchHz(out, 9600, 28800, kRate, want * 0.85, want * 1.15);
        EXPECT_NEAR(centsOff(got, want), 0.0, c.toleranceCents) << c.what << " at " << f << " Hz (measured " << got << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Voices, VocalBassPitch, ::testing::Values(
    VbPitchCase{ "sub_clean without the octave", "sub_clean", { { "harmonic", 0.0f } }, { 30.0, 55.0, 220.0 },
        [](double f) { return f; }, 0.5 },
    VbPitchCase{ "subdrop with ratio 1", "subdrop", { { "ratio", 1.0f } }, { 30.0, 55.0, 180.0 },
        [](double f) { return f; }, 0.5 },
    VbPitchCase{ "formant_vox without breath or vibrato", "formant_vox", { { "breath", 0.0f }, { "vibrato", 0.0f } },
        { 90.0, 220.0, 880.0 }, [](double f) { return f; }, 1.0 },
    VbPitchCase{ "vox_pad", "vox_pad", {}, { 55.0, 220.0, 880.0 }, [](double f) { return f; }, 1.0 },
    // Two sawtooths at freq and 1.006 * freq: heard at their mean.
    VbPitchCase{ "bass_warm", "bass_warm", {}, { 55.0, 220.0, 880.0 }, [](double f) { return 1.003 * f; }, 1.0 },
    // The string loops leave room in their read delay for the loop low-pass
    // (5160 Hz at "damp" 0.45, 10 kHz fully open, 7600 Hz in the drone).
    VbPitchCase{ "pm_string", "pm_string", {}, { 55.0, 220.0, 880.0, 1500.0 }, [](double f) { return f; }, 1.0 },
    VbPitchCase{ "pm_string fully open", "pm_string", { { "damp", 1.0f } }, { 110.0, 660.0 }, [](double f) { return f; }, 1.0 },
    // Without buzz only the string sounds.
    VbPitchCase{ "tanpura_drone without buzz", "tanpura_drone", { { "buzz", 0.0f } }, { 55.0, 110.0, 440.0, 880.0 },
        [](double f) { return f; }, 1.0 }));

// ---------------------------------------------------------------------------
// Where the sound ends. Where the envelope acts after the last filter the
// output is exactly 0 from the envelope's last sample on; where filters follow
// it they ring out below a tiny floor.
namespace {
const EndCheck kExact{ .lastWithin = std::pair{ -3, 1 }, .tail = kRate / 4 };
const EndCheck kRings{ .soundingBefore = EndWindow{ -kRate / 20, -kRate / 100, 1e-3 },
    .quietAfter = EndTail{ kRate / 10, 1e-5 }, .tail = kRate / 4 };
} // namespace

INSTANTIATE_TEST_SUITE_P(VocalDroneBass, SoundEnd, ::testing::Values(
    // sub_clean fades over "release" from wherever its ADSR stood.
    EndCase{ "sub_clean", {}, 9600, T(0.12), true, kExact },
    EndCase{ "sub_clean", { { "release", 0.5f } }, 96, T(0.5), true, kExact },
    // subdrop rings 2.2 x "fall" after the 2 ms attack, however long the gate.
    EndCase{ "subdrop", {}, 1, T(0.002) + T(1.76), false, kExact },
    EndCase{ "subdrop", { { "fall", 0.1f } }, -1, T(0.002) + T(0.22), false, kExact },
    EndCase{ "bass_warm", {}, 9600, T(0.25), true, kRings },
    EndCase{ "formant_vox", {}, 9600, T(0.25), true, kRings },
    EndCase{ "formant_vox", { { "release", 1.0f } }, 4800, T(1.0), true, kRings },
    EndCase{ "vox_pad", {}, 24000, T(0.6), true, kRings },
    // upright_bass has no sustain: a note held past "decay" falls silent.
    EndCase{ "upright_bass", { { "decay", 0.4f } }, -1, T(0.003) + T(0.4), false, kRings },
    EndCase{ "upright_bass", {}, 9600, T(0.06), true, kRings }));

// ---------------------------------------------------------------------------
// Voices that sound on the rising edge alone: a one-sample note and a long one
// give the same samples.
INSTANTIATE_TEST_SUITE_P(VocalDroneBass, OneShot,
    ::testing::Values(OneShotCase{ "pm_string", 30000, 20000, 50, 30000 }, OneShotCase{ "tanpura_drone", 30000, 20000, 50, 30000 },
        OneShotCase{ "subdrop", 30000, 20000, 50, 30000 }));

TEST(VocalBassVoices, BothOutputsCarryTheSameSample)
{
    for (const char* voice : { "formant_vox", "vox_pad", "pm_string", "tanpura_drone", "sub_clean", "subdrop", "bass_warm", "upright_bass" }) {
        const auto r = playNote(voice, kRate, {}, 9600, 10, 4800);
        EXPECT_EQ(r.left, r.right) << voice;
        EXPECT_GT(peakOf(r.left), 0.01f) << voice;
    }
}

TEST(VocalBassVoices, CornersAboveHalfTheRateStayStable)
{
    // The drone's 15th-harmonic band-pass on a 2 kHz note at 48 kHz, and the
    // warm bass's 12 kHz corner at 22.05 kHz, ask for centres above half the
    // rate; held just below it the sections neither blow up nor go silent.
    struct Case { const char* voice; Controls controls; int rate; };
    for (const Case& c : { Case{ "tanpura_drone", { { "freq", 2000.0f }, { "buzz", 1.0f } }, 48000 },
             Case{ "bass_warm", { { "cutoff", 12000.0f }, { "res", 20.0f }, { "freq", 440.0f } }, 22050 } }) {
        const auto out = note(c.voice, c.controls, 24000, 0, 12000, c.rate);
        bool finite = true;
        for (float v : out)
            finite = finite && std::isfinite(v);
        EXPECT_TRUE(finite) << c.voice;
        EXPECT_GT(rms(out, 0, 12000), 1e-3) << c.voice;
        EXPECT_LT(peakOf(out), 10.0f) << c.voice;
    }
}

TEST(VocalBassGated, FallingGateShortensTheSound)
{
    for (const char* voice : { "formant_vox", "vox_pad", "sub_clean", "bass_warm", "upright_bass" }) {
        const auto shortNote = note(voice, {}, 30000, 50, 480);
        const auto longNote = note(voice, {}, 30000, 50, 20000);
        EXPECT_NE(shortNote, longNote) << voice;
    }
}

// ---------------------------------------------------------------------------
TEST(SubClean, SustainLevelIsTheSaturatedProductOfEnvelopeAndGain)
{
    // Held past attack and decay with no octave: tanh(0.85 * 0.8 * sine).
    const auto held = note("sub_clean", { { "harmonic", 0.0f } }, 24000, 0, -1);
    EXPECT_NEAR(peakOf(held, 12000, 24000), std::tanh(0.85 * 0.8), 1e-3);
    // The octave partial adds to the sine before the tanh.
    const auto octave = note("sub_clean", { { "harmonic", 0.6f } }, 24000, 0, -1);
    EXPECT_GT(peakOf(octave, 12000, 24000), peakOf(held, 12000, 24000) + 0.05);
    EXPECT_GT(goertzel(octave, 12000, 24000, 110.0, kRate), 20.0 * goertzel(held, 12000, 24000, 110.0, kRate));
}

TEST(SubClean, ReleaseDuringTheAttackKeepsTheLevelReached)
{
    // Gate of half the 4 ms attack: the level freezes at 0.5 and fades from there.
    const int half = static_cast<int>(T(0.004) / 2.0);
    const auto out = note("sub_clean", { { "harmonic", 0.0f }, { "freq", 300.0f }, { "release", 0.5f } }, 30000, 0, half);
    EXPECT_NEAR(peakOf(out, half, half + 480), std::tanh(0.85 * 0.5), 0.01);
    // Halfway through the release the level is half of that.
    const int mid = half + static_cast<int>(T(0.5) / 2.0);
    EXPECT_NEAR(peakOf(out, mid - 80, mid + 80), std::tanh(0.85 * 0.25), 0.01);
}

// ---------------------------------------------------------------------------
TEST(Subdrop, PeakIsTheDrivenSineAtFullLevel)
{
    // 0.85 * gain * tanh(depth) (0.659 with the defaults). The level peaks 2 ms
    // after the edge and then falls by about 1 % per 55 Hz period, so the
    // sine's next crest lands just below the top.
    for (float depth : { 1.3f, 0.5f, 4.0f }) {
        const auto out = note("subdrop", { { "depth", depth } }, 9600, 0, 1);
        const double top = 0.85 * 0.9 * std::tanh(depth);
        EXPECT_LE(peakOf(out), top + 1e-5) << depth;
        EXPECT_GE(peakOf(out), top * (1.0 - (kRate / 55.0) / T(1.76))) << depth;
    }
}

// subdrop's pitch law, and a retrigger that sends the pitch back up.
INSTANTIATE_TEST_SUITE_P(Subdrop, PitchLaw, ::testing::Values(
    // 55 Hz 1 ms after the edge, falling to 24.75 Hz over 0.8 s; silent at 1.762 s.
    PitchLawCase{ "subdrop defaults", "subdrop", {}, 84000,
        [](int k) { return 55.0 * (0.45 + 0.55 * adRamp(k + 1, T(0.001), T(0.8))); }, -1, 11 },
    PitchLawCase{ "subdrop fast deep fall", "subdrop", { { "fall", 0.3f }, { "ratio", 0.2f }, { "freq", 120.0f } }, 31000,
        [](int k) { return 120.0 * (0.2 + 0.8 * adRamp(k + 1, T(0.001), T(0.3))); }, -1, 11 },
    // A new edge at 0.25 s sends the pitch back up from where the phase stands.
    PitchLawCase{ "subdrop retrigger", "subdrop", { { "fall", 0.3f }, { "ratio", 0.2f }, { "freq", 120.0f } }, 31000,
        [](int k) { return 120.0 * (0.2 + 0.8 * adRamp(k < 12000 ? k + 1 : k - 12000 + 1, T(0.001), T(0.3))); }, 12000, 11 }));

// ---------------------------------------------------------------------------
// The gated ADSRs of the formant voices act before their filters, on sources
// that do not depend on the envelope controls: the ratio of two renders that
// differ only in attack and release follows the ratio of their envelopes
// (over 10 ms windows, where both stand above 0.4 and move slowly, so that the
// few milliseconds by which the resonant filters lag matter little).
namespace {
struct VbAdsr
{
    double a, d, s, r; // seconds, sustain level
    // The level on sample k of a note whose gate is up on samples [0, len).
    double at(int k, int len) const
    {
        const double u = k < len ? k + 1.0 : len, rel = k < len ? 0.0 : k - len + 1.0;
        const double A = T(a), D = T(d), R = T(r);
        return std::max(0.0, (1.0 - rel / R) * std::min(u / A, std::max(s, 1.0 - (u - A) * (1.0 - s) / D)));
    }
};
struct VbEnvelopeCase
{
    const char* voice;
    Controls x, y;
    VbAdsr ex, ey;
    int gateLen, total;
};
void PrintTo(const VbEnvelopeCase& c, std::ostream* os) { *os << c.voice; }
} // namespace

class VocalBassEnvelopeShape : public ::testing::TestWithParam<VbEnvelopeCase>
{
};

TEST_P(VocalBassEnvelopeShape, RenderRatioFollowsTheEnvelopeRatio)
{
    const auto& c = GetParam();
    const auto x = note(c.voice, c.x, c.total, 0, c.gateLen);
    const auto y = note(c.voice, c.y, c.total, 0, c.gateLen);
    int checked = 0;
    for (int from = 2400; from + 480 <= c.total; from += 480) {
        double sx = 0.0, sy = 0.0;
        for (int k = from; k < from + 480; ++k) {
            sx += c.ex.at(k, c.gateLen) * c.ex.at(k, c.gateLen);
            sy += c.ey.at(k, c.gateLen) * c.ey.at(k, c.gateLen);
        }
        if (sx < 480 * 0.4 * 0.4 || sy < 480 * 0.4 * 0.4)
            continue;
        EXPECT_NEAR(rms(x, from, from + 480) / rms(y, from, from + 480) / std::sqrt(sx / sy), 1.0, 0.03) << "at sample " << from;
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

INSTANTIATE_TEST_SUITE_P(Voices, VocalBassEnvelopeShape, ::testing::Values(
    // decay 0.2 s to 0.85; a low velocity keeps the tanh nearly linear
    VbEnvelopeCase{ "formant_vox", { { "attack", 1.0f }, { "release", 2.0f }, { "gain", 0.02f } },
        { { "release", 1.0f }, { "gain", 0.02f } }, { 1.0, 0.2, 0.85, 2.0 }, { 0.03, 0.2, 0.85, 1.0 }, 57600, 105600 },
    // decay 0.4 s to 0.85
    VbEnvelopeCase{ "vox_pad", { { "attack", 1.0f }, { "release", 2.0f } }, { { "attack", 0.02f } },
        { 1.0, 0.4, 0.85, 2.0 }, { 0.02, 0.4, 0.85, 0.6 }, 72000, 100800 }));

// ---------------------------------------------------------------------------
// formant_vox: with no breath or vibrato and a low velocity (the tanh nearly
// linear), each partial of the sawtooth (amplitude 2 / (pi k)) leaves with the
// gain of the three parallel band-passes and the 9 kHz low-pass at its
// frequency, times 0.3 * gain and the 0.85 sustain. The vowel points and the
// geometric midpoints of the glides fix the centres.
namespace {
struct VbVowelCase
{
    float vowel;
    double low, middle, high; // Hz
};
void PrintTo(const VbVowelCase& c, std::ostream* os) { *os << "vowel " << c.vowel; }
} // namespace

class FormantVowel : public ::testing::TestWithParam<VbVowelCase>
{
};

TEST_P(FormantVowel, PartialsFollowTheFormantResponse)
{
    const auto& c = GetParam();
    const double f0 = 100.0, gain = 0.02;
    const auto out = note("formant_vox",
        { { "vowel", c.vowel }, { "freq", static_cast<float>(f0) }, { "breath", 0.0f }, { "vibrato", 0.0f },
            { "gain", static_cast<float>(gain) } },
        72000, 0, -1);
    auto response = [&](double f) {
        return std::abs(prewarped(0, 1, 0, 1.0 / 11.0, c.low, f) + 0.55 * prewarped(0, 1, 0, 1.0 / 14.0, c.middle, f)
                   + 0.32 * prewarped(0, 1, 0, 1.0 / 17.0, c.high, f))
            * std::abs(prewarped(0, 0, 1, std::sqrt(2.0), 9000.0, f));
    };
    std::vector<double> want, got;
    for (int k = 1; k <= 40; ++k) {
        want.push_back(0.3 * gain * 0.85 * 2.0 / (M_PI * k) * response(k * f0));
        got.push_back(2.0 * goertzel(out, 24000, 72000, k * f0, kRate));
    }
    const double top = *std::max_element(want.begin(), want.end());
    for (size_t k = 0; k < want.size(); ++k)
        if (want[k] > 0.1 * top) {
            EXPECT_NEAR(got[k] / want[k], 1.0, 0.02) << "partial " << k + 1 << " at " << (k + 1) * f0 << " Hz";
        }
}

INSTANTIATE_TEST_SUITE_P(FormantVox, FormantVowel, ::testing::Values(
    VbVowelCase{ 0.0f, 730.0, 1090.0, 2440.0 },
    VbVowelCase{ 0.25f, std::sqrt(730.0 * 270.0), std::sqrt(1090.0 * 2290.0), std::sqrt(2440.0 * 3010.0) },
    VbVowelCase{ 0.5f, 270.0, 2290.0, 3010.0 },
    VbVowelCase{ 0.75f, std::sqrt(270.0 * 300.0), std::sqrt(2290.0 * 870.0), std::sqrt(3010.0 * 2240.0) },
    VbVowelCase{ 1.0f, 300.0, 870.0, 2240.0 }));

TEST(FormantVox, BreathIsHalfScaleNoiseThroughTheFormants)
{
    // At a low velocity the tanh is nearly linear, so the renders with and
    // without breath differ by the noise (variance 1/3) at 0.5 * breath through
    // the same band-passes and low-pass: its level follows from their power
    // gain, averaged over the band.
    const double gain = 0.02;
    const Controls quiet{ { "breath", 0.0f }, { "gain", static_cast<float>(gain) } };
    const Controls breathy{ { "breath", 1.0f }, { "gain", static_cast<float>(gain) } };
    const auto a = note("formant_vox", quiet, 96000, 0, -1);
    const auto b = note("formant_vox", breathy, 96000, 0, -1);
    std::vector<float> noise(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        noise[i] = b[i] - a[i];
    double power = 0.0;
    const int bins = 20000;
    for (int i = 0; i < bins; ++i) {
        const double f = (i + 0.5) * (kRate / 2.0) / bins;
        const double h = std::abs(prewarped(0, 1, 0, 1.0 / 11.0, 730.0, f) + 0.55 * prewarped(0, 1, 0, 1.0 / 14.0, 1090.0, f)
                             + 0.32 * prewarped(0, 1, 0, 1.0 / 17.0, 2440.0, f))
            * std::abs(prewarped(0, 0, 1, std::sqrt(2.0), 9000.0, f));
        power += h * h / bins;
    }
    const double want = 0.3 * gain * 0.85 * 0.5 * std::sqrt(power / 3.0);
    EXPECT_NEAR(rms(noise, 24000, 96000) / want, 1.0, 0.08);
}

TEST(FormantVox, VowelGlideIsContinuousAtTheMiddle)
{
    // Both branches meet at 0.5: a step across it changes the sound no more
    // than an equal step on either side.
    auto render = [](float v) {
        return note("formant_vox", { { "vowel", v }, { "breath", 0.0f }, { "vibrato", 0.0f } }, 9600, 0, -1);
    };
    auto distance = [](const std::vector<float>& a, const std::vector<float>& b) {
        double s = 0;
        for (size_t i = 0; i < a.size(); ++i)
            s += (a[i] - b[i]) * (a[i] - b[i]);
        return std::sqrt(s);
    };
    const auto below2 = render(0.498f), below = render(0.499f), mid = render(0.5f), above = render(0.501f), above2 = render(0.502f);
    const double across = distance(below, mid) + distance(mid, above);
    const double beside = distance(below2, below) + distance(above, above2);
    EXPECT_GT(across, 0.0);
    EXPECT_LT(across, 1.5 * beside);
}

TEST(FormantVox, VibratoSwingsThePitchByItsDepth)
{
    auto windowPitches = [](float depth) {
        const auto out = note("formant_vox", { { "freq", 220.0f }, { "breath", 0.0f }, { "vibrato", depth }, { "vibrate", 5.0f } },
            28800, 0, -1);
        std::vector<double> p;
        for (int from = 9600; from + 960 <= 28800; from += 240)
            p.push_back(pitchHz(out, from, from + 960, kRate, 180.0, 260.0));
        return p;
    };
    const auto steady = windowPitches(0.0f);
    for (double p : steady)
        EXPECT_NEAR(centsOff(p, 220.0), 0.0, 1.0);
    // +-3 %, a little less over 20 ms windows.
    const auto swung = windowPitches(0.03f);
    const double hi = *std::max_element(swung.begin(), swung.end()), lo = *std::min_element(swung.begin(), swung.end());
    EXPECT_NEAR(hi / 220.0, 1.03, 0.006);
    EXPECT_NEAR(lo / 220.0, 0.97, 0.006);
}

TEST(FormantVox, SaturationHoldsTheOutputNearUnity)
{
    // A velocity far beyond its range (used as given) drives the tanh into
    // clipping; only the 9 kHz low-pass follows. A signal within +-1 leaves that
    // filter within +-1.171 (the sum of the magnitudes of its impulse response
    // at 48 kHz), where the unclipped formants would reach tens.
    const auto out = note("formant_vox", { { "gain", 30.0f }, { "breath", 1.0f }, { "freq", 60.0f } }, 24000, 0, -1);
    EXPECT_GT(peakOf(out), 0.97f);
    EXPECT_LT(peakOf(out), 1.171f);
}

// ---------------------------------------------------------------------------
TEST(VoxPad, ShimmerMovesTheLevelAtPointNineHertz)
{
    // Everything but the shimmer is the same in both renders, so the ratio of
    // their levels is 1 + shimmer * sin(2 pi 0.9 t), t from the clear.
    const Controls base{ { "shimmer", 0.0f } };
    const Controls full{ { "shimmer", 0.15f } };
    const auto flat = note("vox_pad", base, 60000, 0, -1);
    const auto moved = note("vox_pad", full, 60000, 0, -1);
    double lo = 2.0, hi = 0.0;
    for (int from = 2400; from + 960 <= 60000; from += 960) {
        const double ratio = rms(moved, from, from + 960) / rms(flat, from, from + 960);
        const double t = (from + 480) / static_cast<double>(kRate);
        EXPECT_NEAR(ratio, 1.0 + 0.15 * std::sin(2.0 * M_PI * 0.9 * t), 0.004) << "at " << t << " s";
        lo = std::min(lo, ratio);
        hi = std::max(hi, ratio);
    }
    EXPECT_GT(hi, 1.145);
    EXPECT_LT(lo, 0.855);
}

TEST(VoxPad, PartialsFollowTheVowelBank)
{
    // At 500 Hz the detuned sawtooths sit 2k Hz either side of each partial of
    // the middle one, so over one second a partial's strength is the middle
    // sawtooth's alone: (1/3) * 2 / (pi k), times the bank (0.8 * low-pass 800
    // + 1.3 * band-pass 700 + 0.6 * band-pass 1050), the tone low-pass, the
    // 0.85 sustain, the velocity and 0.393.
    const double f0 = 500.0, gain = 0.6;
    const auto out = note("vox_pad", { { "freq", static_cast<float>(f0) }, { "shimmer", 0.0f }, { "tone", 8000.0f } }, 81600, 0, -1);
    for (int k = 1; k <= 8; ++k) {
        const double f = k * f0;
        const double bank = std::abs(0.8 * prewarped(0, 0, 1, std::sqrt(2.0), 800.0, f)
            + 1.3 * prewarped(0, 1, 0, 0.22222222, 700.0, f) + 0.6 * prewarped(0, 1, 0, 0.18181819, 1050.0, f));
        const double want = 0.393 * std::abs(prewarped(0, 0, 1, std::sqrt(2.0), 8000.0, f)) * 0.85 * gain * bank * 2.0 / (3.0 * M_PI * k);
        EXPECT_NEAR(2.0 * goertzel(out, 33600, 81600, f, kRate) / want, 1.0, 0.02) << "partial " << k;
    }
}

TEST(VoxPad, ToneLowPassDarkensTheUpperPartials)
{
    const auto dark = note("vox_pad", { { "tone", 800.0f } }, 24000, 0, -1);
    const auto bright = note("vox_pad", { { "tone", 8000.0f } }, 24000, 0, -1);
    // The fundamental passes both; the 12th partial (2640 Hz) is cut by the 800 Hz corner.
    EXPECT_NEAR(goertzel(dark, 12000, 24000, 220.0, kRate) / goertzel(bright, 12000, 24000, 220.0, kRate), 1.0, 0.1);
    EXPECT_LT(goertzel(dark, 12000, 24000, 2640.0, kRate), 0.15 * goertzel(bright, 12000, 24000, 2640.0, kRate));
}

// ---------------------------------------------------------------------------
TEST(PmString, BodyMixesTheStringWithTwoResonances)
{
    // "body" 0 is the bare string times 0.7 * gain; "body" 1 is 0.4 of it plus
    // band-passes at 225 Hz (Q 5, gain 0.28) and 110 Hz (Q 4, gain 0.35).
    const auto bare = note("pm_string", { { "body", 0.0f } }, 12000, 0, -1);
    const auto full = note("pm_string", { { "body", 1.0f } }, 12000, 0, -1);
    std::vector<double> y(bare.size());
    for (size_t i = 0; i < bare.size(); ++i)
        y[i] = bare[i] / (0.7 * 0.8);
    const auto r225 = bandpass(y, 225.0, 0.2, kRate);
    const auto r110 = bandpass(y, 110.0, 0.25, kRate);
    double worst = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
        worst = std::max(worst, std::abs(full[i] - 0.7 * 0.8 * (0.28 * r225[i] + 0.35 * r110[i] + 0.4 * y[i])));
    EXPECT_GT(peakOf(full), 0.05f);
    EXPECT_LT(worst, 1e-4 * peakOf(full));
}

TEST(PmString, PluckPositionSetsTheDistanceOfTheReflectedBurst)
{
    // At 27 Hz with "pluck" 0.5 at 192 kHz the pluck comb reaches fs / 54 =
    // 3555 samples back, within its 4096-float line: the burst leaves the
    // string 7109 samples after the edge and its inverted copy 3555 later.
    const int rate = 192000;
    const auto out = note("pm_string", { { "freq", 27.0f }, { "pluck", 0.5f }, { "body", 0.0f }, { "damp", 1.0f } }, 12000, 0, -1, rate);
    const float top = peakOf(out);
    ASSERT_GT(top, 0.01f);
    auto firstAbove = [&](int from, float level) {
        for (int i = from; i < static_cast<int>(out.size()); ++i)
            if (std::abs(out[static_cast<size_t>(i)]) > level)
                return i;
        return -1;
    };
    const int first = firstAbove(0, 0.05f * top);
    EXPECT_GE(first, 7107);
    EXPECT_LE(first, 7107 + 120);
    // Between the bursts the string is quiet.
    EXPECT_LT(peakOf(out, first + 1500, first + 3400), 0.01f * top);
    EXPECT_NEAR(firstAbove(first + 1500, 0.05f * top) - first, 3555, 1);
}

// The first trip of the excitation along the string. With the read delay a
// whole number of samples the Lagrange read is a plain delay, so until the
// burst comes round again the string output is the excitation, delayed: built
// here from the noise (s = s * 1103515245 + 12345 from 0, read as a signed
// 32-bit integer times 2^-31), the burst ramp on a note raised on sample 0,
// and each voice's shaping filters.
namespace {
std::vector<double> noiseFromClear(int n)
{
    std::vector<double> v(static_cast<size_t>(n));
    uint32_t state = 0;
    for (int k = 0; k < n; ++k) {
        state = state * 1103515245u + 12345u;
        v[static_cast<size_t>(k)] = static_cast<double>(static_cast<int32_t>(state)) * 4.656613e-10;
    }
    return v;
}

// Prewarped Butterworth sections: order-2 low-pass, order-1 high-pass.
std::vector<double> lowpass2(const std::vector<double>& x, double fc)
{
    const double c = 1.0 / std::tan(M_PI * fc / kRate), c2 = c * c, a1 = std::sqrt(2.0);
    const double A0 = c2 + a1 * c + 1.0, A1 = 2.0 * (1.0 - c2), A2 = c2 - a1 * c + 1.0;
    std::vector<double> y(x.size());
    double w1 = 0.0, w2 = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double w = x[i] - (A1 * w1 + A2 * w2) / A0;
        y[i] = (w + 2.0 * w1 + w2) / A0;
        w2 = w1;
        w1 = w;
    }
    return y;
}
std::vector<double> highpass1(const std::vector<double>& x, double fc)
{
    const double c = 1.0 / std::tan(M_PI * fc / kRate);
    std::vector<double> y(x.size());
    double x1 = 0.0, y1 = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        y[i] = (c * (x[i] - x1) - (1.0 - c) * y1) / (1.0 + c);
        x1 = x[i];
        y1 = y[i];
    }
    return y;
}

struct VbFirstTripCase
{
    const char* voice;
    Controls controls;
    double delay;      // read delay of the string, samples (fractional: a Lagrange read)
    double scale;      // output = scale * string, or tanh(scale * string)
    bool tanhOut;
    std::function<std::vector<double>(int n)> excitation;
};
void PrintTo(const VbFirstTripCase& c, std::ostream* os) { *os << c.voice; }
} // namespace

class VocalBassFirstTrip : public ::testing::TestWithParam<VbFirstTripCase>
{
};

TEST_P(VocalBassFirstTrip, StringCarriesTheShapedBurst)
{
    const auto& c = GetParam();
    const int n = static_cast<int>(2.0 * c.delay);
    const auto out = note(c.voice, c.controls, n, 0, -1);
    const auto e = c.excitation(n);
    // The order-4 Lagrange read: taps i..i+4 samples back around the delay.
    const double o = 1.499995;
    const int i = static_cast<int>(c.delay - o);
    const double ph = o + (c.delay - o) - std::floor(c.delay - o);
    const double h[5] = { (ph - 1) * (ph - 2) * (ph - 3) * (ph - 4) / 24, -ph * (ph - 2) * (ph - 3) * (ph - 4) / 6,
        ph * (ph - 1) * (ph - 3) * (ph - 4) / 4, -ph * (ph - 1) * (ph - 2) * (ph - 4) / 6, ph * (ph - 1) * (ph - 2) * (ph - 3) / 24 };
    double worst = 0.0, top = 0.0;
    for (int k = 0; k < n; ++k) {
        const double v = out[static_cast<size_t>(k)];
        const double y = (c.tanhOut ? std::atanh(v) : v) / c.scale;
        double want = 0.0;
        for (int j = 0; j < 5; ++j)
            if (k - i - j >= 0)
                want += h[j] * e[static_cast<size_t>(k - i - j)];
        worst = std::max(worst, std::abs(y - want));
        top = std::max(top, std::abs(want));
    }
    EXPECT_GT(top, 0.01);
    // the voice works out the delay in single precision
    EXPECT_LT(worst, 1e-3 * top);
}

INSTANTIATE_TEST_SUITE_P(Voices, VocalBassFirstTrip, ::testing::Values(
    // pm_string at 30 Hz: read fs / 30 - 1 less the loop low-pass's phase delay
    // (about 1597.6 samples) back; burst ramp 0.5 ms up, 4 ms
    // down; pluck comb 0.5 * (b - b 384 samples ago: 48000 * 0.24 / 30 comes to
    // 384 exactly, where dividing 0.24 by 30 first would truncate to 383);
    // low-pass at 1200 + 8800 * "damp" Hz; heard bare ("body" 0) at 0.7 * gain.
    VbFirstTripCase{ "pm_string", { { "freq", 30.0f }, { "body", 0.0f } },
        kRate / 30.0 - 1.0 - onePoleDelay(5160.0, kRate, 2.0 * M_PI * 30.0 / kRate), 0.7 * 0.8, false,
        [](int n) {
            const auto w = noiseFromClear(n);
            std::vector<double> b(static_cast<size_t>(n)), x(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k)
                b[static_cast<size_t>(k)] = w[static_cast<size_t>(k)] * adRamp(k + 1, T(0.0005), T(0.004));
            for (int k = 0; k < n; ++k)
                x[static_cast<size_t>(k)] = 0.5 * (b[static_cast<size_t>(k)] - (k >= 384 ? b[static_cast<size_t>(k - 384)] : 0.0));
            return lowpass2(x, 1200.0 + 8800.0 * 0.45);
        } },
    // tanpura_drone at 20 Hz: read about 2397.2 samples back; burst ramp 4 ms up, 30
    // ms down, through the 45 Hz high-pass; without buzz the output is
    // tanh(0.42 * gain * 0.78 * string).
    VbFirstTripCase{ "tanpura_drone", { { "freq", 20.0f }, { "buzz", 0.0f } },
        kRate / 20.0 - 1.0 - onePoleDelay(7600.0, kRate, 2.0 * M_PI * 20.0 / kRate), 0.42 * 0.5 * 0.78, true,
        [](int n) {
            const auto w = noiseFromClear(n);
            std::vector<double> x(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k)
                x[static_cast<size_t>(k)] = w[static_cast<size_t>(k)] * adRamp(k + 1, T(0.004), T(0.03));
            return highpass1(x, 45.0);
        } }));

// A second pluck adds a new burst to whatever the string still holds: the
// string is linear, and the noise runs on from the clear whatever the gate
// does, so a voice plucked twice carries the sum of the strings of two voices
// each plucked once. The drone's outer tanh is undone first (no buzz).
namespace {
struct VbRepluckCase
{
    const char* voice;
    Controls controls;
    double tanhScale; // 0: no tanh
};
void PrintTo(const VbRepluckCase& c, std::ostream* os) { *os << c.voice; }
} // namespace

class VocalBassRepluck : public ::testing::TestWithParam<VbRepluckCase>
{
};

TEST_P(VocalBassRepluck, SecondPluckAddsToTheRingingString)
{
    const auto& c = GetParam();
    const int second = 6000, total = 14000;
    auto strings = [&](bool first, bool again) {
        auto h = Harness::make(c.voice, kRate);
        for (const auto& [k, v] : c.controls)
            h.set(k, v);
        std::vector<float> out;
        auto run = [&](int n) {
            const auto part = h.render(n).left;
            out.insert(out.end(), part.begin(), part.end());
        };
        h.set("gate", first ? 1.0f : 0.0f);
        run(second - 100);
        h.set("gate", 0.0f);
        run(100);
        h.set("gate", again ? 1.0f : 0.0f);
        run(total - second);
        std::vector<double> y(out.begin(), out.end());
        if (c.tanhScale > 0.0)
            for (double& v : y)
                v = std::atanh(v) / c.tanhScale;
        return y;
    };
    const auto both = strings(true, true), one = strings(true, false), two = strings(false, true);
    double worst = 0.0, top = 0.0, late = 0.0;
    for (int i = 0; i < total; ++i) {
        worst = std::max(worst, std::abs(both[i] - one[i] - two[i]));
        top = std::max(top, std::abs(both[i]));
        if (i >= second)
            late = std::max(late, std::abs(one[i]));
    }
    EXPECT_GT(late, 0.05 * top) << "the first note still rings at the second edge";
    EXPECT_LT(worst, 1e-4 * top);
}

INSTANTIATE_TEST_SUITE_P(Voices, VocalBassRepluck, ::testing::Values(
    VbRepluckCase{ "pm_string", { { "sustain", 1.0f } }, 0.0 },
    VbRepluckCase{ "tanpura_drone", { { "buzz", 0.0f } }, 0.42 * 0.5 * 0.78 }));

// ---------------------------------------------------------------------------
TEST(TanpuraDrone, BridgeIsASaturatedBranchUnderTheOuterTanh)
{
    // Output tanh(0.42 * gain * (0.62 * buzz * tanh(...) + 0.78 * y)): undoing
    // the outer tanh gives a sum that does not depend on gain; the string y does
    // not depend on buzz, so the sums with and without buzz differ by the bridge
    // branch alone, a tanh that swings to nearly 0.62 * buzz and never past it.
    auto innerSum = [](float gain, float buzz) {
        const auto out = note("tanpura_drone", { { "gain", gain }, { "buzz", buzz } }, 9600, 0, -1);
        std::vector<double> x(out.size());
        for (size_t i = 0; i < out.size(); ++i)
            x[i] = std::atanh(static_cast<double>(out[i])) / (0.42 * gain);
        return x;
    };
    auto largestGap = [](const std::vector<double>& a, const std::vector<double>& b) {
        double w = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            w = std::max(w, std::abs(a[i] - b[i]));
        return w;
    };
    const auto clean = innerSum(0.5f, 0.0f);
    EXPECT_GT(peakOf(std::vector<float>(clean.begin(), clean.end())), 0.05f);
    EXPECT_LT(largestGap(clean, innerSum(1.0f, 0.0f)), 1e-4);
    for (float buzz : { 0.5f, 1.0f }) {
        const auto buzzing = innerSum(0.5f, buzz);
        EXPECT_LT(largestGap(buzzing, innerSum(1.0f, buzz)), 1e-4) << buzz;
        const double bridge = largestGap(buzzing, clean);
        EXPECT_LE(bridge, 0.62 * buzz + 1e-4) << buzz;
        EXPECT_GT(bridge, 0.8 * 0.62 * buzz) << buzz;
    }
}

TEST(TanpuraDrone, BridgeBandPassesWobbleAroundTheSixthAndFifteenthHarmonics)
{
    // Undoing the outer tanh of renders with and without buzz gives the string
    // y and the bridge 0.62 * buzz * tanh((10 * buzz + 3) * (j15 + j6)); undoing
    // that tanh too leaves j15 + j6, the band-passes of y at 15 and 6 times
    // freq * K (Q 11 with gain 0.9, Q 8), K = 1 + 0.35 * buzz * sin(2 pi 0.6 t)
    // from the clear. A reference in double precision, retuned every sample,
    // agrees wherever the bridge tanh is not saturated.
    const float gain = 0.5f, buzz = 1.0f, freq = 110.0f;
    const int n = 84000; // a whole wobble and a little more
    const auto clean = note("tanpura_drone", { { "buzz", 0.0f } }, n, 0, -1);
    const auto buzzing = note("tanpura_drone", { { "buzz", buzz } }, n, 0, -1);
    const double drive = 10.0 * buzz + 3.0, height = 0.62 * buzz;

    struct Section { double w1 = 0.0, w2 = 0.0; } s15, s6;
    auto step = [](Section& sec, double x, double fc, double invQ) {
        const double c = 1.0 / std::tan(M_PI * fc / kRate), c2 = c * c;
        const double A0 = c2 + invQ * c + 1.0, A1 = 2.0 * (1.0 - c2), A2 = c2 - invQ * c + 1.0;
        const double w = x - (A1 * sec.w1 + A2 * sec.w2) / A0;
        const double out = c * (w - sec.w2) / A0;
        sec.w2 = sec.w1;
        sec.w1 = w;
        return out;
    };
    // The wobble's phase as the voice keeps it: a single-precision phasor (its
    // rounding shifts the 0.6 Hz noticeably over a second) read from the table.
    const float inc = 0.6f / static_cast<float>(kRate);
    float phase = 0.0f;
    double worst = 0.0, top = 0.0;
    int compared = 0;
    for (int k = 0; k < n; ++k) {
        if (k > 0)
            phase = inc + (phase - std::floor(inc + phase));
        const float l = std::sin(9.58738e-05f * static_cast<float>(std::min(65535, static_cast<int>(65536.0f * phase))));
        const double y = std::atanh(static_cast<double>(clean[k])) / (0.42 * gain * 0.78);
        const double K = 1.0 + 0.35 * buzz * l;
        const double want = 0.9 * step(s15, y, 15.0 * freq * K, 1.0 / 11.0) + step(s6, y, 6.0 * freq * K, 0.125);
        const double bridge = std::atanh(static_cast<double>(buzzing[k])) / (0.42 * gain) - 0.78 * y;
        if (std::abs(bridge) > 0.98 * height)
            continue; // saturated: the sum cannot be recovered
        const double got = std::atanh(bridge / height) / drive;
        worst = std::max(worst, std::abs(got - want));
        top = std::max(top, std::abs(want));
        ++compared;
    }
    EXPECT_GT(compared, n / 2);
    EXPECT_GT(top, 0.01);
    EXPECT_LT(worst, 1e-3 * top);
}

// The string's fundamental loses the loop gain and the loop low-pass's gain
// once per trip round the loop, f trips a second.
namespace {
struct VbDecayCase
{
    const char* voice;
    Controls controls;
    double loopGain, loopCutoff, freq, loop; // loop: read delay + 1, samples
    double tanhScale;                        // 0: no tanh to undo
};
void PrintTo(const VbDecayCase& c, std::ostream* os) { *os << c.voice << " at loop gain " << c.loopGain; }
} // namespace

class VocalBassStringDecay : public ::testing::TestWithParam<VbDecayCase>
{
};

TEST_P(VocalBassStringDecay, FundamentalFallsByTheLoopGainEachTrip)
{
    const auto& c = GetParam();
    Controls controls = c.controls;
    controls["freq"] = static_cast<float>(c.freq);
    const auto raw = note(c.voice, controls, kRate, 0, 1);
    std::vector<float> out(raw);
    if (c.tanhScale > 0.0)
        for (float& v : out)
            v = static_cast<float>(std::atanh(v) / c.tanhScale);
    const double f = loopPitch(c.loop, c.loopCutoff, kRate);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / kRate);
    const double cc = 1.0 / std::tan(M_PI * c.loopCutoff / kRate);
    const double perTrip = c.loopGain * std::abs((1.0 + z1) / ((1.0 + cc) + (1.0 - cc) * z1));
    const int w = kRate / 5, t1 = kRate / 10, t2 = kRate / 2 + kRate / 10; // windows 0.4 s apart
    const double ratio = toneAmplitude(out, t2, t2 + w, f, kRate) / toneAmplitude(out, t1, t1 + w, f, kRate);
    EXPECT_NEAR(ratio / std::pow(perTrip, 0.5 * f), 1.0, 0.02) << "measured " << ratio;
}

INSTANTIATE_TEST_SUITE_P(Voices, VocalBassStringDecay, ::testing::Values(
    // pm_string: loop gain 0.985 + 0.0135 * sustain through the damping low-pass (5160 Hz).
    VbDecayCase{ "pm_string", { { "sustain", 0.0f }, { "body", 0.0f } }, 0.985, 5160.0, 110.0, tunedLoop(110.0, 5160.0, kRate), 0.0 },
    VbDecayCase{ "pm_string", { { "body", 0.0f } }, 0.985 + 0.0135 * 0.6, 5160.0, 110.0, tunedLoop(110.0, 5160.0, kRate), 0.0 },
    VbDecayCase{ "pm_string", { { "sustain", 1.0f }, { "body", 0.0f } }, 0.9985, 5160.0, 110.0, tunedLoop(110.0, 5160.0, kRate), 0.0 },
    // tanpura_drone: loop gain "sustain" through 7600 Hz; no buzz, outer tanh undone.
    VbDecayCase{ "tanpura_drone", { { "sustain", 0.99f }, { "buzz", 0.0f } }, 0.99, 7600.0, 110.0, tunedLoop(110.0, 7600.0, kRate), 0.42 * 0.5 * 0.78 },
    VbDecayCase{ "tanpura_drone", { { "buzz", 0.0f } }, 0.999, 7600.0, 110.0, tunedLoop(110.0, 7600.0, kRate), 0.42 * 0.5 * 0.78 },
    // At the top of its range a drone note keeps about 98 % of its fundamental per second.
    VbDecayCase{ "tanpura_drone", { { "sustain", 0.9999f }, { "buzz", 0.0f } }, 0.9999, 7600.0, 110.0, tunedLoop(110.0, 7600.0, kRate),
        0.42 * 0.5 * 0.78 }));

// ---------------------------------------------------------------------------
TEST(BassWarm, ResonanceSitsAtFiftyFivePercentOfCutoffWhileHeld)
{
    // Held past attack and decay, the corner is cutoff * (0.25 + 0.75 * 0.4)
    // and the low-pass gain there is "res". The partial k of the lower
    // sawtooth placed on the corner leaves at 0.623 * 0.5 * gain * 0.75 *
    // 2 / (pi k) * res; over two seconds the upper sawtooth's partial (0.6 %
    // higher) adds nothing to its measure. Its neighbours are lifted far less.
    const double gain = 0.8;
    struct Case { float freq; int harmonic; };
    for (const Case c : { Case{ 50.0f, 5 }, Case{ 200.0f, 5 } }) {
        const float cutoff = static_cast<float>(c.freq * c.harmonic / 0.55);
        auto partials = [&](float res) {
            const auto out = note("bass_warm", { { "cutoff", cutoff }, { "freq", c.freq }, { "res", res } }, 14400 + 2 * kRate, 0, -1);
            std::vector<double> a;
            for (int k = 0; k <= c.harmonic + 1; ++k)
                a.push_back(2.0 * goertzel(out, 14400, 14400 + 2 * kRate, c.freq * k, kRate));
            return a;
        };
        const auto soft = partials(1.0f), sharp = partials(10.0f);
        const double atCorner = 0.623 * 0.5 * gain * 0.75 * 2.0 / (M_PI * c.harmonic);
        EXPECT_NEAR(soft[c.harmonic] / atCorner, 1.0, 0.02) << c.freq;
        EXPECT_NEAR(sharp[c.harmonic] / atCorner, 10.0, 0.2) << c.freq;
        for (int k : { c.harmonic - 1, c.harmonic + 1 })
            EXPECT_LT(sharp[k] / soft[k], 0.4 * sharp[c.harmonic] / soft[c.harmonic]) << c.freq << ", partial " << k;
    }
}

TEST(BassWarm, ResonanceFollowsTheCutoffEnvelope)
{
    // With "res" 20 each reset of a 20 Hz sawtooth rings the filter at its
    // corner of the moment, cutoff * (0.25 + 0.75 * e2), e2 the second ADSR
    // (5 ms attack, 150 ms decay to 0.4). The second difference removes the
    // ramps between resets; the ring is measured just after each reset.
    const float cutoff = 4000.0f;
    const auto out = secondDifference(note("bass_warm", { { "cutoff", cutoff }, { "res", 20.0f }, { "freq", 20.0f } }, 14400, 0, -1));
    for (int reset : { 2400, 4800, 7200, 9600, 12000 }) {
        const double u = reset + 100.0; // the held counter in the middle of the window
        const double e2 = std::min(u / T(0.005), std::max(0.4, 1.0 - (u - T(0.005)) * 0.6 / T(0.15)));
        const double fc = cutoff * (0.25 + 0.75 * e2);
        const double got = pitchHz(out, reset, reset + 300, kRate, 0.8 * fc, 1.25 * fc);
        EXPECT_NEAR(got / fc, 1.0, 0.02) << "at sample " << reset;
    }
}

// ---------------------------------------------------------------------------
// upright_bass: the string's partials, freed of the sine reinforcement by a
// second difference, ring at the loop's frequency: a read of fs / freq - 1
// samples plus the feedback step through the 2400 Hz loop low-pass, the read
// held at 8192 samples.
namespace {
struct VbUprightCase
{
    int rate;
    float freq;
    double loop; // samples: read delay + 1
    double lo, hi; // search band, Hz
};
void PrintTo(const VbUprightCase& c, std::ostream* os) { *os << c.freq << " Hz at " << c.rate; }
} // namespace

class UprightString : public ::testing::TestWithParam<VbUprightCase>
{
};

TEST_P(UprightString, RingsAtTheLoopFrequency)
{
    const auto& c = GetParam();
    const int total = c.rate / 2 + static_cast<int>(3 * c.rate / c.lo);
    const auto out = note("upright_bass", { { "freq", c.freq }, { "body", 0.0f }, { "click", 0.0f }, { "decay", 3.0f } },
        total, 0, -1, c.rate);
    const auto partials = secondDifference(out);
    const double want = loopPitch(c.loop, 2400.0, c.rate);
    const double got = pitchHz(partials, c.rate / 10, total, c.rate, c.lo, c.hi);
    EXPECT_NEAR(centsOff(got, want), 0.0, 2.0) << "measured " << got << ", expected " << want;
    if (c.loop < 8192.0) { // within the line: in tune
        EXPECT_NEAR(centsOff(got, c.freq), 0.0, 2.0) << "measured " << got;
    }
}

INSTANTIATE_TEST_SUITE_P(UprightBass, UprightString, ::testing::Values(
    // The read leaves room for the loop low-pass: in tune.
    VbUprightCase{ 44100, 55.0f, tunedLoop(55.0, 2400.0, 44100.0), 50.0, 60.0 },
    VbUprightCase{ 48000, 110.0f, tunedLoop(110.0, 2400.0, 48000.0), 100.0, 120.0 },
    VbUprightCase{ 48000, 220.0f, tunedLoop(220.0, 2400.0, 48000.0), 200.0, 240.0 },
    // 9599 samples wanted, 8192 read: the string sounds near 23.4 Hz.
    VbUprightCase{ 192000, 20.0f, 8193.0, 21.0, 26.0 }));

TEST(UprightBass, ClickSoundsOnlyAtTheOnset)
{
    // The click path is added before the shared low-pass: the difference of
    // renders with and without it is the click alone.
    const auto with = note("upright_bass", { { "click", 1.0f } }, 24000, 0, -1);
    const auto without = note("upright_bass", { { "click", 0.0f } }, 24000, 0, -1);
    std::vector<float> click(with.size());
    for (size_t i = 0; i < with.size(); ++i)
        click[i] = with[i] - without[i];
    EXPECT_GT(peakOf(click, 0, 960), 0.02f);
    EXPECT_LT(peakOf(click, 2880, 24000), 1e-5f);
}

TEST(UprightBass, SineReinforcesTheFundamentalAtFreq)
{
    // At 220 Hz the string rings near 217 Hz (its loop low-pass delays it by
    // about three samples); the sine stays on 220 Hz at 0.35 under the envelope,
    // then through the 2700 Hz low-pass of order 3 and 0.5 * gain.
    const auto out = note("upright_bass", { { "freq", 220.0f }, { "body", 0.0f }, { "click", 0.0f }, { "decay", 3.0f } },
        2 * kRate + 9600, 0, -1);
    const double u = kRate + 9600 + 1.0; // the held counter at the window's centre
    const double ea = std::max(0.0, 1.0 - (u - T(0.003)) / T(3.0));
    const std::complex<double> s(0.0, std::tan(M_PI * 220.0 / kRate) / std::tan(M_PI * 2700.0 / kRate));
    const double lp3 = std::abs(1.0 / ((s + 1.0) * (s * s + s + 1.0)));
    EXPECT_NEAR(toneAmplitude(out, 9600, 2 * kRate + 9600, 220.0, kRate) / (0.5 * 0.85 * lp3 * 0.35 * ea), 1.0, 0.02);
}

TEST(UprightBass, BodyResonancesShapeTheStringPartials)
{
    // The body path is linear and added before the shared low-pass and
    // envelope, so at each partial of the string the renders with and without
    // it differ by the body's response there: 0.65 * band-pass 240 Hz (Q 5) +
    // 0.95 * band-pass 140 Hz (Q 7) + band-pass 75 Hz (Q 9). The partials
    // follow the loop: k periods in the read delay plus the loop low-pass's
    // phase delay at their own frequency.
    const Controls bare{ { "body", 0.0f }, { "click", 0.0f }, { "decay", 3.0f } };
    const Controls full{ { "body", 1.0f }, { "click", 0.0f }, { "decay", 3.0f } };
    const auto without = note("upright_bass", bare, kRate + 4800, 0, -1);
    const auto with = note("upright_bass", full, kRate + 4800, 0, -1);
    std::vector<float> body(with.size());
    for (size_t i = 0; i < with.size(); ++i)
        body[i] = with[i] - without[i];
    const double loop = tunedLoop(55.0, 2400.0, kRate);
    for (int k = 2; k <= 8; ++k) {
        double f = k * kRate / loop;
        for (int i = 0; i < 30; ++i)
            f = k * kRate / (loop + onePoleDelay(2400.0, kRate, 2.0 * M_PI * f / kRate));
        const double response = std::abs(0.65 * prewarped(0, 1, 0, 0.2, 240.0, f) + 0.95 * prewarped(0, 1, 0, 1.0 / 7.0, 140.0, f)
            + prewarped(0, 1, 0, 1.0 / 9.0, 75.0, f));
        const double ratio = toneAmplitude(body, 4800, kRate + 4800, f, kRate) / toneAmplitude(without, 4800, kRate + 4800, f, kRate);
        EXPECT_NEAR(ratio / response, 1.0, 0.05) << "partial " << k << " at " << f << " Hz";
    }
}
