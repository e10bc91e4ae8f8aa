// The stated behaviour of the electric piano, gamelan and bowed string voices
// (ep_bright, gamelan_gong, gamelan_saron, erhu, fiddle), as tables of cases:
// the pitch of the pure settings, the piano against a per-sample model, the
// noise strikes and the erhu's bow noise against references built from the
// noise source, the levels and partials the voices name, the gongs' beating
// and glide, the bowed vibrato's fade-in and fade-out, the fiddle's body,
// the first sample of a note and where each note ends.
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
#include <utility>
#include <vector>

using namespace veskdaw;
using namespace veskdaw::dsptest;

// Case structs of other voice tests share names like PitchCase.
namespace epbowed {

namespace {

// --- models of the building blocks, in double unless a voice's own rounding matters

// The noise source: 12345, then 1103515245 s + 12345 modulo 2^32, as a signed integer.
struct Lcg
{
    uint32_t s = 0;
    double next()
    {
        s = 1103515245u * s + 12345u;
        return static_cast<double>(static_cast<int32_t>(s));
    }
};

// A prewarped second-order section from the prototype (b2 s^2 + b1 s + b0) / (s^2 + a1 s + a0).
struct Section
{
    double B0, B1, B2, A1, A2, w1 = 0, w2 = 0;
    Section(double b2, double b1, double b0, double a1, double a0, double f, double fs)
    {
        const double c = 1.0 / std::tan(M_PI * f / fs), d = a0 + a1 * c + c * c;
        B0 = (b0 + b1 * c + b2 * c * c) / d;
        B1 = 2.0 * (b0 - b2 * c * c) / d;
        B2 = (b0 - b1 * c + b2 * c * c) / d;
        A1 = 2.0 * (a0 - c * c) / d;
        A2 = (a0 - a1 * c + c * c) / d;
    }
    double operator()(double x)
    {
        const double w = x - A1 * w1 - A2 * w2;
        const double y = B0 * w + B1 * w1 + B2 * w2;
        w2 = w1;
        w1 = w;
        return y;
    }
    // Magnitude of the response at f.
    double gainAt(double f, double fs) const
    {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / fs);
        return std::abs((B0 + B1 * z1 + B2 * z1 * z1) / (1.0 + A1 * z1 + A2 * z1 * z1));
    }
};
Section bandPass(double f, double q, double g, double fs) { return Section(0, g, 0, 1.0 / q, 1, f, fs); }
Section resonantLowPass(double f, double q, double fs) { return Section(0, 0, 1, 1.0 / q, 1, f, fs); }
Section butterLowPass(double f, double fs) { return Section(0, 0, 1, 1.4142135, 1, f, fs); }

// T(t) at the rate fs.
double Tfs(double t, double fs) { return std::max(1.0, t * fs); }

// The AR envelope on the gate edge counter K (0 before the first edge).
double ar(int K, double a, double r, double fs = kRate)
{
    const double A = Tfs(a, fs), R = Tfs(r, fs);
    return std::max(0.0, std::min(K / A, 1.0 + (A - K) / R));
}

// The gate edge counter and the ADSR's hold and release counts for one gate signal.
struct Counters
{
    double prev = 0, u = 0;
    int K = 0, l = 0;
    void step(double g)
    {
        const bool rise = g > prev;
        K = rise ? 1 : (K > 0 ? K + 1 : 0);
        u = rise ? g : u + g;
        l = g == 0.0 ? l + 1 : 0;
        prev = g;
    }
    double adsr(double a, double dt, double sl, double r, double fs = kRate) const
    {
        const double An = Tfs(a, fs), Rn = Tfs(r, fs);
        return std::max(0.0, (1.0 - l / Rn) * std::min(u / An, std::max(sl, 1.0 + (An - u) * (1.0 - sl) / Tfs(dt, fs))));
    }
    double vib(double at, double rt, double fs = kRate) const
    {
        return std::max(0.0, std::min(1.0, u / Tfs(at, fs)) - l / Tfs(rt, fs));
    }
};

// Gate 1 from sample `on` for `len` samples (len < 0: to the end).
std::vector<double> gateOf(int total, int on, int len)
{
    std::vector<double> g(static_cast<size_t>(total), 0.0);
    for (int i = on; i < total && (len < 0 || i < on + len); ++i)
        g[static_cast<size_t>(i)] = 1.0;
    return g;
}

// A held note's envelope with sustain 0, k samples after the edge.
double heldEnvelope(int k, double attack, double decay) { return adRamp(k + 1.0, T(attack), T(decay)); }

double butterLowPassGain(double f, double fc)
{
    const double w = std::tan(M_PI * f / kRate) / std::tan(M_PI * fc / kRate);
    return 1.0 / std::sqrt(1.0 + w * w * w * w);
}

// Largest difference between a rendered signal and a model, over the model's peak.
double relativeError(const std::vector<float>& out, const std::vector<double>& model)
{
    double err = 0.0, top = 0.0;
    for (size_t i = 0; i < model.size(); ++i) {
        err = std::max(err, std::abs(out[i] - model[i]));
        top = std::max(top, std::abs(model[i]));
    }
    return top > 0.0 ? err / top : err;
}

} // namespace

// ---------------------------------------------------------------------------
// Pitch: with the controls that make each voice pure (no modulation, no body
// partials, no twins, no glide, no vibrato, no strike or bow noise) the note
// sounds at "freq".
const Controls kPureEp{ { "tine", 0.0f }, { "body", 0.0f }, { "decay", 4.0f } };
// The gong's inharmonic partials are gone 0.4 * "tail" s after the edge.
const Controls kPureGong{ { "glide", 0.0f }, { "ombak", 0.0f }, { "boom", 0.0f }, { "tail", 1.0f } };
const Controls kPureSaron{ { "ombak", 0.0f }, { "shimmer", 0.0f }, { "strike", 0.0f }, { "ring", 4.0f } };
const Controls kPureErhu{ { "vibrato", 0.0f }, { "bow", 0.0f } };
const Controls kPureFiddle{ { "vibrato", 0.0f } };

INSTANTIATE_TEST_SUITE_P(EpBowed, SteadyPitch, ::testing::Values(
    SteadyPitchCase{ "ep_bright", kPureEp, 55.0, 0.05, 0.45, 1.0, 10 },
    SteadyPitchCase{ "ep_bright", kPureEp, 220.0, 0.05, 0.3, 1.0, 10 },
    SteadyPitchCase{ "ep_bright", kPureEp, 880.0, 0.05, 0.3, 1.0, 10 },
    SteadyPitchCase{ "gamelan_gong", kPureGong, 55.0, 0.45, 0.95, 1.0, 10 },
    SteadyPitchCase{ "gamelan_gong", kPureGong, 110.0, 0.45, 0.95, 1.0, 10 },
    SteadyPitchCase{ "gamelan_gong", kPureGong, 330.0, 0.45, 0.95, 1.0, 10 },
    SteadyPitchCase{ "gamelan_saron", kPureSaron, 55.0, 0.05, 0.45, 1.0, 10 },
    SteadyPitchCase{ "gamelan_saron", kPureSaron, 220.0, 0.05, 0.3, 1.0, 10 },
    SteadyPitchCase{ "gamelan_saron", kPureSaron, 880.0, 0.05, 0.3, 1.0, 10 },
    SteadyPitchCase{ "erhu", kPureErhu, 110.0, 0.1, 0.4, 1.0, 10 },
    SteadyPitchCase{ "erhu", kPureErhu, 440.0, 0.1, 0.3, 1.0, 10 },
    SteadyPitchCase{ "erhu", kPureErhu, 1760.0, 0.1, 0.3, 1.0, 10 },
    SteadyPitchCase{ "fiddle", kPureFiddle, 110.0, 0.1, 0.4, 1.0, 10 },
    SteadyPitchCase{ "fiddle", kPureFiddle, 440.0, 0.1, 0.3, 1.0, 10 },
    SteadyPitchCase{ "fiddle", kPureFiddle, 1760.0, 0.1, 0.3, 1.0, 10 }));

// ---------------------------------------------------------------------------
// ep_bright against a model of its signal path, run in single precision like
// the voice (phases, table sines): the ADSR holding a quarter, the strike
// envelope fading the carrier's phase modulation within 90 ms, the body
// partials at 2.001 and 3.003, and a second note whose phases run on.
struct EpCase
{
    const char* what;
    Controls controls;
};
void PrintTo(const EpCase& c, std::ostream* os) { *os << c.what; }

class EpBowedPiano : public ::testing::TestWithParam<EpCase>
{
};

TEST_P(EpBowedPiano, FollowsItsModelThroughTwoNotes)
{
    const auto& c = GetParam();
    auto control = [&](const char* label, float init) {
        const auto it = c.controls.find(label);
        return it == c.controls.end() ? init : it->second;
    };
    const float bell = control("bell", 7.0f), body = control("body", 0.55f), decay = control("decay", 1.4f),
                freq = control("freq", 220.0f), gain = control("gain", 0.5f), tine = control("tine", 0.7f);
    // Gate up at 0 for 0.2 s, down for 0.1 s (the release of 0.25 s is cut short), up again.
    const int total = S(0.6);
    auto h = Harness::make("ep_bright", kRate);
    for (const auto& [label, value] : c.controls)
        h.set(label, value);
    const auto out = h.renderNote(S(0.3), 0, S(0.2)).left;
    h.set("gate", 1.0f);
    auto second = h.render(total - S(0.3)).left;
    std::vector<float> all = out;
    all.insert(all.end(), second.begin(), second.end());

    const auto gate = [](int i) { return (i < S(0.2) || i >= S(0.3)) ? 1.0 : 0.0; };
    const float fs = kRate, inv = 1.0f / fs;
    auto sine = [](float p) {
        const int i = std::max(0, std::min(65535, static_cast<int>(65536.0f * p)));
        return std::sin(9.58738e-05f * static_cast<float>(i));
    };
    auto advance = [](float p, float inc) { return p + inc - std::floor(p + inc); };
    float p3 = 0, p2 = 0, pm = 0, pc = 0;
    Counters k;
    std::vector<double> model(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) {
        k.step(gate(i));
        if (i > 0) {
            p3 = advance(p3, 3.003f / fs * freq);
            p2 = advance(p2, 2.001f / fs * freq);
            pm = advance(pm, inv * bell * freq);
        }
        const double s = ar(k.K, 0.001, 0.09);
        if (i > 0)
            pc = advance(pc, inv * freq * (0.9f * tine * static_cast<float>(s) * sine(pm) + 1.0f));
        const double env = k.adsr(0.002, decay, 0.25, 0.25);
        model[static_cast<size_t>(i)] = env * 0.34 * gain * (body * (0.35 * sine(p3) + sine(p2)) + sine(pc));
    }
    EXPECT_EQ(all[0], 0.0f) << "every phase starts at table entry 0";
    EXPECT_LT(relativeError(all, model), 2e-3) << c.what;
}

INSTANTIATE_TEST_SUITE_P(EpBowed, EpBowedPiano, ::testing::Values(
    EpCase{ "defaults", {} },
    EpCase{ "unmodulated with body", { { "tine", 0.0f }, { "body", 1.0f } } },
    EpCase{ "carrier alone", { { "body", 0.0f }, { "tine", 1.5f }, { "bell", 2.0f } } },
    EpCase{ "high bell, short decay", { { "bell", 12.0f }, { "decay", 0.2f }, { "freq", 660.0f }, { "gain", 1.0f } } }));

// ---------------------------------------------------------------------------
// Noise paths. Everything after the noise is linear, so the difference of two
// renders that differ only in the noise level is the noise path alone; it
// must match a model built from the noise source and the filters named.
struct NoiseCase
{
    const char* what;
    const char* voice;
    const char* level; // the control that scales the noise
    Controls controls;
    int rate;
    double seconds;
    double tolerance; // largest error over the model's peak
};
void PrintTo(const NoiseCase& c, std::ostream* os) { *os << c.what; }

namespace {

float controlOr(const Controls& c, const char* label, float init)
{
    const auto it = c.find(label);
    return it == c.end() ? init : it->second;
}

// erhu: noise * 0.3 * "bow" through the fourth-order Butterworth band-pass
// between max(freq / 2, 60) and min(4 freq, 8000) Hz, in the single
// fourth-order recursion (run in double, where it is stable), then the
// "bright" low-pass, the formant resonance and the ADSR.
std::vector<double> erhuNoiseModel(const Controls& c, int rate, int n)
{
    const double fs = rate, freq = controlOr(c, "freq", 293.0f), bow = controlOr(c, "bow", 0.35f);
    const double fl = std::max(0.5 * freq, 60.0), fu = std::min(4.0 * freq, 8000.0);
    const double wl = 2 * fs * std::tan(M_PI * fl / fs), wu = 2 * fs * std::tan(M_PI * fu / fs);
    const double W = wl * wu, w1 = wu - W / wu, B = w1 / fs, C = W / (fs * fs), r2 = std::sqrt(2.0);
    const double a0 = (C + 4) * (C + 4) + 4 * B * B + 2 * r2 * B * (C + 4);
    const double a1 = 4 * (C * C - 16) + 4 * r2 * B * (C - 4);
    const double a2 = 6 * C * C - 16 * C + 96 - 8 * B * B;
    const double a3 = 4 * (C * C - 16) - 4 * r2 * B * (C - 4);
    const double a4 = (C + 4) * (C + 4) + 4 * B * B - 2 * r2 * B * (C + 4);
    const double b = 4 * B * B / a0;
    double w[5] = { 0, 0, 0, 0, 0 };
    Section lp = butterLowPass(controlOr(c, "bright", 3500.0f), fs);
    Section formant = bandPass(controlOr(c, "formant", 1400.0f), 1.8, 0.5, fs);
    const double attack = controlOr(c, "attack", 0.06f), release = controlOr(c, "release", 0.2f);
    const double gain = controlOr(c, "gain", 0.8f);
    Lcg noise;
    Counters k;
    std::vector<double> y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        k.step(1.0);
        const double x = noise.next() * 4.656613e-10 * 0.3 * bow;
        const double w0 = x - (a1 * w[1] + a2 * w[2] + a3 * w[3] + a4 * w[4]) / a0;
        const double bn = b * (w0 - 2 * w[2] + w[4]);
        for (int j = 4; j > 0; --j)
            w[j] = w[j - 1];
        w[1] = w0;
        const double l = lp(bn);
        y[static_cast<size_t>(i)] = k.adsr(attack, 0.15, 0.9, release, fs) * (formant(l) + 0.6 * l) * gain * 0.45;
    }
    return y;
}

// gamelan_gong: noise * "boom" under the AR envelope (1 ms, 20 ms), the
// resonant low-pass at 6 freq (Q 2), 0.82 gain, the 2500 Hz low-pass, 0.887.
std::vector<double> gongStrikeModel(const Controls& c, int rate, int n)
{
    const double fs = rate, freq = controlOr(c, "freq", 65.4f), boom = controlOr(c, "boom", 0.4f);
    const double gain = controlOr(c, "gain", 0.55f);
    Section res = resonantLowPass(6.0 * freq, 2.0, fs), lp = butterLowPass(2500.0, fs);
    Lcg noise;
    Counters k;
    std::vector<double> y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        k.step(1.0);
        const double x = ar(k.K, 0.001, 0.02, fs) * noise.next() * boom * 4.656613e-10;
        y[static_cast<size_t>(i)] = 0.887 * lp(0.82 * gain * res(x));
    }
    return y;
}

// gamelan_saron: noise * "strike" under the AR envelope (1 ms, 8 ms), the
// band-pass at 3 freq (Q 2, gain 1), 0.68 gain, the 9000 Hz low-pass.
std::vector<double> saronStrikeModel(const Controls& c, int rate, int n)
{
    const double fs = rate, freq = controlOr(c, "freq", 293.66f), strike = controlOr(c, "strike", 0.3f);
    const double gain = controlOr(c, "gain", 0.45f);
    Section bp = bandPass(3.0 * freq, 2.0, 1.0, fs), lp = butterLowPass(9000.0, fs);
    Lcg noise;
    Counters k;
    std::vector<double> y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        k.step(1.0);
        const double x = ar(k.K, 0.001, 0.008, fs) * noise.next() * strike * 4.656613e-10;
        y[static_cast<size_t>(i)] = lp(0.68 * gain * bp(x));
    }
    return y;
}

std::vector<double> noiseModel(const NoiseCase& c, int n)
{
    const std::string v = c.voice;
    if (v == "erhu")
        return erhuNoiseModel(c.controls, c.rate, n);
    if (v == "gamelan_gong")
        return gongStrikeModel(c.controls, c.rate, n);
    return saronStrikeModel(c.controls, c.rate, n);
}

} // namespace

class EpBowedNoise : public ::testing::TestWithParam<NoiseCase>
{
};

TEST_P(EpBowedNoise, NoisePathMatchesItsModel)
{
    const auto& c = GetParam();
    const int n = static_cast<int>(c.seconds * c.rate);
    Controls quiet = c.controls;
    quiet[c.level] = 0.0f;
    const auto diff = minus(note(c.voice, c.controls, n, 0, -1, c.rate), note(c.voice, quiet, n, 0, -1, c.rate));
    const auto model = noiseModel(c, n);
    EXPECT_GT(peakOf(diff), 1e-3f) << "the noise should be heard";
    EXPECT_LT(relativeError(diff, model), c.tolerance) << c.what;
}

INSTANTIATE_TEST_SUITE_P(EpBowed, EpBowedNoise, ::testing::Values(
    NoiseCase{ "erhu defaults", "erhu", "bow", {}, kRate, 0.3, 2e-3 },
    // Band edges 60 and 320 Hz; 1000 and 8000 Hz; outside the range, 60 and 80 Hz.
    NoiseCase{ "erhu at 80 Hz", "erhu", "bow", { { "freq", 80.0f }, { "bow", 1.0f } }, kRate, 0.3, 5e-3 },
    NoiseCase{ "erhu at 2000 Hz", "erhu", "bow", { { "freq", 2000.0f }, { "bright", 7000.0f } }, kRate, 0.3, 2e-3 },
    NoiseCase{ "erhu at 20 Hz", "erhu", "bow", { { "freq", 20.0f }, { "bow", 1.0f } }, kRate, 0.3, 1e-2 },
    // The narrow low band at high rates, where a single fourth-order recursion
    // in single precision runs away.
    NoiseCase{ "erhu at 80 Hz, 96 kHz", "erhu", "bow", { { "freq", 80.0f }, { "bow", 1.0f } }, 96000, 0.5, 1e-2 },
    NoiseCase{ "erhu at 100 Hz, 192 kHz", "erhu", "bow", { { "freq", 100.0f }, { "bow", 1.0f }, { "attack", 0.005f } },
        192000, 0.5, 2e-2 },
    NoiseCase{ "gong strike", "gamelan_gong", "boom", { { "boom", 1.0f } }, kRate, 0.1, 1e-3 },
    NoiseCase{ "gong strike at 400 Hz", "gamelan_gong", "boom", { { "freq", 400.0f }, { "gain", 1.0f } }, kRate, 0.1, 1e-3 },
    NoiseCase{ "saron strike", "gamelan_saron", "strike", { { "strike", 1.0f } }, kRate, 0.1, 1e-3 },
    NoiseCase{ "saron strike at 2000 Hz", "gamelan_saron", "strike", { { "freq", 2000.0f } }, kRate, 0.1, 1e-3 }));

TEST(EpBowedNoise, StrikesEndWithTheirBursts)
{
    // The strike bursts last 21 ms (gong) and 9 ms (saron); their filters ring
    // out soon after.
    const auto gong = minus(note("gamelan_gong", { { "boom", 1.0f } }, S(0.2), 0, -1),
                            note("gamelan_gong", { { "boom", 0.0f } }, S(0.2), 0, -1));
    EXPECT_GT(peakOf(gong, S(0.015), S(0.02)), 1e-4f);
    EXPECT_LT(peakOf(gong, S(0.06)), 1e-6f);
    const auto saron = minus(note("gamelan_saron", { { "strike", 1.0f } }, S(0.2), 0, -1),
                             note("gamelan_saron", { { "strike", 0.0f } }, S(0.2), 0, -1));
    EXPECT_GT(peakOf(saron, S(0.006), S(0.008)), 1e-4f);
    EXPECT_LT(peakOf(saron, S(0.03)), 1e-6f);
}

// ---------------------------------------------------------------------------
// Level: with the twin on the fundamental (ombak 0) the gong's pair adds to
// 0.84 of one sine and the saron's to twice 0.5; each follows its sustain-0
// envelope through the gains and the output low-pass.
struct LevelCase
{
    const char* voice;
    Controls controls;
    double freq;
    double attack, decay; // of the envelope on the fundamental
    double factor;        // sine amplitude over the envelope
    double from, to;      // window, seconds after the edge
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.voice << " at " << c.freq << " Hz"; }

class EpBowedLevel : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(EpBowedLevel, FundamentalFollowsItsEnvelopeAndGains)
{
    const auto& c = GetParam();
    Controls controls = c.controls;
    controls["freq"] = static_cast<float>(c.freq);
    const int from = S(c.from), to = S(c.to);
    const auto out = note(c.voice, controls, to, 0, -1);
    double meanE = 0.0;
    for (int k = from; k < to; ++k)
        meanE += heldEnvelope(k, c.attack, c.decay) / (to - from);
    const double expected = c.factor * meanE / 2.0; // goertzel reads half the amplitude
    EXPECT_NEAR(goertzel(out, from, to, c.freq, kRate), expected, 0.005 * expected);
}

INSTANTIATE_TEST_SUITE_P(EpBowed, EpBowedLevel, ::testing::Values(
    // E2: attack 4 ms, decay "tail"; measured once E1 (0.4 "tail") and E3 (0.2 "tail") have ended.
    LevelCase{ "gamelan_gong", { { "glide", 0.0f }, { "ombak", 0.0f }, { "boom", 0.0f }, { "tail", 1.0f } }, 100.0, 0.004,
        1.0, 0.887 * 0.82 * 0.55 * 0.84 * butterLowPassGain(100.0, 2500.0), 0.45, 0.95 },
    LevelCase{ "gamelan_gong", { { "glide", 0.0f }, { "ombak", 0.0f }, { "boom", 0.0f }, { "tail", 2.0f }, { "gain", 1.0f } },
        400.0, 0.004, 2.0, 0.887 * 0.82 * 0.84 * butterLowPassGain(400.0, 2500.0), 0.85, 1.85 },
    // A4: attack 1 ms, decay "ring"; the upper partials (shimmer) lie far from the fundamental.
    LevelCase{ "gamelan_saron", { { "ombak", 0.0f }, { "strike", 0.0f } }, 293.66, 0.001, 1.6,
        0.68 * 0.45 * butterLowPassGain(293.66, 9000.0), 0.1, 0.4 },
    LevelCase{ "gamelan_saron", { { "ombak", 0.0f }, { "strike", 0.0f }, { "ring", 0.5f }, { "gain", 1.0f } }, 2000.0,
        0.001, 0.5, 0.68 * butterLowPassGain(2000.0, 9000.0), 0.1, 0.4 }));

// ---------------------------------------------------------------------------
// Partials: the named frequencies stand out of the note's spectrum; the "off"
// frequencies do not.
INSTANTIATE_TEST_SUITE_P(EpBowed, Partials, ::testing::Values(
    PartialCase{ "gong partials at 1, 2.38 and 4.13", "gamelan_gong",
        { { "freq", 100.0f }, { "glide", 0.0f }, { "ombak", 0.0f }, { "boom", 0.0f } }, S(0.1), S(0.5),
        { 100.0, 238.0, 413.0 }, { 150.0, 200.0, 300.0, 400.0 }, 10.0 },
    PartialCase{ "saron partials at 1, 2.76, 5.4 and 8.93", "gamelan_saron",
        { { "freq", 300.0f }, { "ombak", 0.0f }, { "shimmer", 1.0f }, { "strike", 0.0f }, { "ring", 4.0f } }, S(0.05),
        S(0.45), { 300.0, 828.0, 1620.0, 2679.0 }, { 600.0, 900.0, 1200.0, 2400.0 }, 10.0 },
    PartialCase{ "ep body partials at 1, 2.001 and 3.003", "ep_bright",
        { { "tine", 0.0f }, { "body", 1.0f }, { "decay", 4.0f } }, S(0.05), S(0.45), { 220.0, 440.22, 660.66 },
        { 330.0, 550.0, 880.0 }, 10.0 }));

TEST(EpBowedPartials, SaronTwinsAreDetunedBeforeTheRatio)
{
    // At 300 Hz with ombak 12 each twin sits at k * 312 Hz, not at k * 300 + 12:
    // the strongest frequency between the two is the first.
    const auto out = note("gamelan_saron", { { "freq", 300.0f }, { "ombak", 12.0f }, { "shimmer", 1.0f },
        { "strike", 0.0f }, { "ring", 4.0f } }, S(0.45), 0, -1);
    for (double k : { 1.0, 2.76, 5.4, 8.93 })
        EXPECT_NEAR(strongestIn(out, S(0.05), S(0.45), k * 300.0 + 6.0, k * 312.0 + 8.0, 0.1, kRate), k * 312.0, 0.5) << k;
}

TEST(EpBowedPartials, ShimmerScalesOnlyTheUpperPartials)
{
    const Controls base{ { "freq", 300.0f }, { "ombak", 0.0f }, { "strike", 0.0f } };
    Controls bright = base, dull = base;
    bright["shimmer"] = 1.0f;
    dull["shimmer"] = 0.0f;
    const auto a = note("gamelan_saron", bright, S(0.3), 0, -1), b = note("gamelan_saron", dull, S(0.3), 0, -1);
    const double fundamental = goertzel(b, S(0.05), S(0.3), 300.0, kRate);
    const double upper = goertzel(a, S(0.05), S(0.3), 828.0, kRate);
    EXPECT_NEAR(goertzel(a, S(0.05), S(0.3), 300.0, kRate), fundamental, 1e-3 * fundamental);
    EXPECT_GT(upper, 0.1 * fundamental);
    EXPECT_LT(goertzel(b, S(0.05), S(0.3), 828.0, kRate), 1e-3 * upper);
}

// ---------------------------------------------------------------------------
// Beating: the fundamental and its twin "ombak" Hz apart start together and
// cancel every 1 / ombak s, half a beat after each full swell.
struct BeatCase
{
    const char* voice;
    Controls controls;
    double freq, ombak;
};
void PrintTo(const BeatCase& c, std::ostream* os) { *os << c.voice << " ombak " << c.ombak; }

class EpBowedBeat : public ::testing::TestWithParam<BeatCase>
{
};

TEST_P(EpBowedBeat, TwinCancelsHalfABeatIn)
{
    const auto& c = GetParam();
    Controls controls = c.controls;
    controls["freq"] = static_cast<float>(c.freq);
    controls["ombak"] = static_cast<float>(c.ombak);
    const double beat = 1.0 / c.ombak, half = S(0.04 * beat);
    const auto out = note(c.voice, controls, S(2.2 * beat), 0, -1);
    auto level = [&](double t) { return goertzel(out, S(t) - half, S(t) + half, c.freq, kRate); };
    const double swell = level(beat), null = level(0.5 * beat), nextNull = level(1.5 * beat);
    // A pair that cancels leaves about 6 % over these windows; the gong's other
    // partials leak a little into the short windows.
    EXPECT_LT(null, 0.2 * swell);
    EXPECT_LT(nextNull, 0.2 * swell);
    // With ombak 0 there is no beat at all.
    controls["ombak"] = 0.0f;
    const auto still = note(c.voice, controls, S(2.2 * beat), 0, -1);
    EXPECT_GT(goertzel(still, S(0.5 * beat) - half, S(0.5 * beat) + half, c.freq, kRate), 0.5 * swell);
}

INSTANTIATE_TEST_SUITE_P(EpBowed, EpBowedBeat, ::testing::Values(
    BeatCase{ "gamelan_gong", { { "glide", 0.0f }, { "boom", 0.0f }, { "tail", 12.0f } }, 200.0, 1.0 },
    BeatCase{ "gamelan_gong", { { "glide", 0.0f }, { "boom", 0.0f }, { "tail", 12.0f } }, 200.0, 4.0 },
    BeatCase{ "gamelan_saron", { { "shimmer", 0.0f }, { "strike", 0.0f }, { "ring", 4.0f } }, 293.66, 6.0 },
    BeatCase{ "gamelan_saron", { { "shimmer", 0.0f }, { "strike", 0.0f }, { "ring", 4.0f } }, 500.0, 2.0 }));

TEST(EpBowedGong, GlideRaisesThePitchForHalfASecond)
{
    // G = 1 + glide * (attack 2 ms, release 0.5 s); measured in 40 ms around 30 ms
    // and after the glide has ended.
    const Controls base{ { "freq", 200.0f }, { "ombak", 0.0f }, { "boom", 0.0f }, { "glide", 0.15f } };
    const auto out = note("gamelan_gong", base, S(0.8), 0, -1);
    double meanG = 0.0;
    for (int k = S(0.01); k < S(0.05); ++k)
        meanG += (1.0 + 0.15 * ar(k + 1, 0.002, 0.5)) / (S(0.05) - S(0.01));
    EXPECT_NEAR(strongestIn(out, S(0.01), S(0.05), 190.0, 240.0, 0.1, kRate), 200.0 * meanG, 1.0);
    EXPECT_NEAR(strongestIn(out, S(0.55), S(0.8), 190.0, 240.0, 0.05, kRate), 200.0, 0.1);
    Controls flat = base;
    flat["glide"] = 0.0f;
    EXPECT_NEAR(strongestIn(note("gamelan_gong", flat, S(0.05), 0, -1), S(0.01), S(0.05), 190.0, 240.0, 0.1, kRate), 200.0, 1.0);
}

// ---------------------------------------------------------------------------
// Bowed vibrato: the depth rises over 0.3 s (erhu) or 0.35 s (fiddle) of held
// bow and falls to 0 within 0.1 s of the release. A slow rate (1.25 Hz) lets
// 30 ms windows read the pitch at a point of the swing: +depth * vib at 0.2 s,
// -depth * vib at 0.6 s, and after the release at 1 s again near the top.
struct VibratoCase
{
    const char* voice;
    Controls controls;
    double rampUp; // seconds
    double depth;
    double at; // window centre, seconds after the edge
};
void PrintTo(const VibratoCase& c, std::ostream* os) { *os << c.voice << " at " << c.at << " s"; }

class EpBowedVibrato : public ::testing::TestWithParam<VibratoCase>
{
};

TEST_P(EpBowedVibrato, DepthFollowsTheHeldBow)
{
    const auto& c = GetParam();
    const double freq = 440.0, rate = 1.25;
    Controls controls = c.controls;
    controls["freq"] = static_cast<float>(freq);
    controls["vibrato"] = static_cast<float>(c.depth);
    controls["vibrate"] = static_cast<float>(rate);
    const int off = S(1.0), from = S(c.at) - 720, to = S(c.at) + 720;
    const auto out = note(c.voice, controls, to + 10, 0, off);
    // The pitch over the window: the mean of freq (1 + depth vib sin(2 pi rate t)).
    const auto gate = gateOf(to, 0, off);
    Counters k;
    double expected = 0.0;
    for (int i = 0; i < to; ++i) {
        k.step(gate[static_cast<size_t>(i)]);
        if (i >= from)
            expected += freq * (1.0 + c.depth * k.vib(c.rampUp, 0.1) * std::sin(2.0 * M_PI * rate * i / kRate)) / (to - from);
    }
    const double hz = pitchHz(out, from, to, kRate, freq / 1.2, freq * 1.2);
    ASSERT_GT(hz, 0.0);
    EXPECT_NEAR(centsOff(hz, expected), 0.0, 2.0) << "expected " << centsOff(expected, freq) << " cents";
}

const Controls kBowedErhu{ { "bow", 0.0f }, { "release", 1.5f } };
const Controls kBowedFiddle{};

INSTANTIATE_TEST_SUITE_P(EpBowed, EpBowedVibrato, ::testing::Values(
    VibratoCase{ "erhu", kBowedErhu, 0.3, 0.04, 0.1 },
    VibratoCase{ "erhu", kBowedErhu, 0.3, 0.04, 0.2 },
    VibratoCase{ "erhu", kBowedErhu, 0.3, 0.04, 0.6 },
    VibratoCase{ "erhu", kBowedErhu, 0.3, 0.04, 1.04 },
    VibratoCase{ "erhu", kBowedErhu, 0.3, 0.04, 1.13 },
    VibratoCase{ "fiddle", kBowedFiddle, 0.35, 0.02, 0.1 },
    VibratoCase{ "fiddle", kBowedFiddle, 0.35, 0.02, 0.2 },
    VibratoCase{ "fiddle", kBowedFiddle, 0.35, 0.02, 0.6 },
    VibratoCase{ "fiddle", kBowedFiddle, 0.35, 0.02, 1.04 },
    VibratoCase{ "fiddle", kBowedFiddle, 0.35, 0.02, 1.12 }));

TEST(EpBowedVibrato, NoRateAndNoDepthBothGiveThePlainNote)
{
    // A rate of 0 keeps the vibrato phase at entry 0 (a sine of 0), so the
    // pitch is exactly freq, as with a depth of 0.
    for (const char* voice : { "erhu", "fiddle" }) {
        const auto noRate = note(voice, { { "vibrate", 0.0f } }, S(0.5), 0, S(0.4));
        const auto noDepth = note(voice, { { "vibrato", 0.0f } }, S(0.5), 0, S(0.4));
        EXPECT_EQ(noRate, noDepth) << voice;
        EXPECT_NE(noRate, note(voice, {}, S(0.5), 0, S(0.4))) << voice << ": the default vibrato should move the pitch";
    }
}

// ---------------------------------------------------------------------------
// fiddle: mix = body * (1 - bright / 2) + bright * e, so the render at bright 1
// less half the render at bright 0 is the direct string alone; the ratio of the
// body render to it at each harmonic is the response of the three resonances
// (1100 Hz Q 3 gain 0.5, 470 Hz Q 4 gain 0.7, 285 Hz Q 4 gain 0.8).
TEST(EpBowedFiddle, BodyResonancesAgainstTheDirectString)
{
    const Controls base{ { "freq", 100.0f }, { "vibrato", 0.0f } };
    Controls dull = base, open = base;
    dull["bright"] = 0.0f;
    open["bright"] = 1.0f;
    const auto body = note("fiddle", dull, S(0.8), 0, -1);
    const auto direct = minus(note("fiddle", open, S(0.8), 0, -1), [&] {
        auto half = body;
        for (auto& x : half)
            x *= 0.5f;
        return half;
    }());
    const Section r1 = bandPass(1100.0, 3.0, 0.5, kRate), r2 = bandPass(470.0, 4.0, 0.7, kRate),
                  r3 = bandPass(285.0, 4.0, 0.8, kRate);
    auto response = [&](double f) {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / kRate);
        auto h = [&](const Section& s) { return (s.B0 + s.B1 * z1 + s.B2 * z1 * z1) / (1.0 + s.A1 * z1 + s.A2 * z1 * z1); };
        return std::abs(h(r1) + h(r2) + h(r3));
    };
    // 0.3 s to 0.8 s: the envelope holds 0.85 and 24000 samples are 50 periods.
    for (double f : { 100.0, 300.0, 500.0, 1100.0, 2000.0, 3000.0 }) {
        const double ratio = goertzel(body, S(0.3), S(0.8), f, kRate) / goertzel(direct, S(0.3), S(0.8), f, kRate);
        EXPECT_NEAR(ratio, response(f), 0.02 * response(f)) << f << " Hz";
    }
}

// ---------------------------------------------------------------------------
// The first sample of a note from a clear, worked by hand: the sawtooth has
// advanced by freq / fs, the vibrato phase is 0, the envelope is 1 / An and
// the noise is its first value (12345); every filter state is 0, so each
// section passes its input times its first numerator coefficient.
TEST(EpBowedFirstSample, ErhuAndFiddle)
{
    const double fs = kRate;
    auto c = [&](double f) { return 1.0 / std::tan(M_PI * f / fs); };
    auto lowPass0 = [&](double f) { return 1.0 / (1.0 + 1.4142135 * c(f) + c(f) * c(f)); };
    auto bandPass0 = [&](double f, double q, double g) { return g * c(f) / (1.0 + c(f) / q + c(f) * c(f)); };
    {
        // erhu defaults: bow noise b * x with b = 4 B^2 / a0.
        const double freq = 293.0, saw = 2.0 * freq / fs - 1.0;
        const double wl = 2 * fs * std::tan(M_PI * 0.5 * freq / fs), wu = 2 * fs * std::tan(M_PI * 4 * freq / fs);
        const double B = (wu - wl) / fs, C = wl * wu / (fs * fs);
        const double a0 = (C + 4) * (C + 4) + 4 * B * B + 2 * std::sqrt(2.0) * B * (C + 4);
        const double bn = 4 * B * B / a0 * 12345.0 * 1.3969839e-10 * 0.35;
        const double lp = (saw + bn) * lowPass0(3500.0);
        const double expected = (lp * bandPass0(1400.0, 1.8, 0.5) + 0.6 * lp) * 0.8 * 0.45 / T(0.06);
        const auto out = note("erhu", {}, 2, 0, -1);
        EXPECT_NEAR(out[0], expected, 1e-5 * std::abs(expected));
    }
    {
        // fiddle defaults: bright 0.55.
        const double freq = 440.0, e = (2.0 * freq / fs - 1.0 + 12345.0 * 1.8626451e-11) / T(0.05);
        const double body = e * (bandPass0(1100.0, 3.0, 0.5) + bandPass0(470.0, 4.0, 0.7) + bandPass0(285.0, 4.0, 0.8));
        const double expected = (body * (1.0 - 0.5 * 0.55) + 0.55 * e) * 0.5 * 0.28 * lowPass0(7000.0);
        const auto out = note("fiddle", {}, 2, 0, -1);
        EXPECT_NEAR(out[0], expected, 1e-5 * std::abs(expected));
    }
}

// ---------------------------------------------------------------------------
// Where the sound ends. ep_bright and the erhu multiply their envelope last,
// so they are exactly 0 once it ends; the fiddle's body resonances and the
// gamelan's output low-pass follow the envelope and ring out below a floor.
namespace {
const EndCheck kExact{ .lastWithin = std::pair{ -3, 0 } };
const EndCheck kRings{ .soundingBefore = EndWindow{ -S(0.003), -S(0.001), 1e-5 }, .quietAfter = EndTail{ S(0.005), 1e-7 } };
// The fiddle's 285 Hz resonance (Q 4) takes longest: a time constant of 4.5 ms.
const EndCheck kBodyRings{ .soundingBefore = EndWindow{ -S(0.003), -S(0.001), 1e-5 },
    .quietAfter = EndTail{ S(0.06), 1e-6 } };
} // namespace

INSTANTIATE_TEST_SUITE_P(EpBowed, SoundEnd, ::testing::Values(
    // ep_bright holds a quarter while the key is down and releases over 0.25 s.
    EndCase{ "ep_bright", {}, 4800, T(0.25), true, kExact },
    EndCase{ "ep_bright", { { "decay", 0.2f } }, 24000, T(0.25), true, kExact, "ep_bright release after the decay" },
    // The erhu releases over "release".
    EndCase{ "erhu", {}, 9600, T(0.2), true, kExact },
    EndCase{ "erhu", { { "release", 0.02f }, { "attack", 0.5f } }, 4800, T(0.02), true, kExact,
        "erhu short release during the attack" },
    // The fiddle's release is 0.15 s.
    EndCase{ "fiddle", {}, 9600, T(0.15), true, kBodyRings },
    // The gong's longest envelope, E2: 4 ms plus "tail" held, 1 s released.
    EndCase{ "gamelan_gong", { { "tail", 1.0f } }, -1, T(0.004) + T(1.0), false, kRings },
    EndCase{ "gamelan_gong", {}, 9600, T(1.0), true, kRings },
    // The saron's fundamental, A4: 1 ms plus "ring" held, 0.2 s released.
    EndCase{ "gamelan_saron", {}, -1, T(0.001) + T(1.6), false, kRings },
    EndCase{ "gamelan_saron", { { "ring", 0.3f } }, -1, T(0.001) + T(0.3), false, kRings },
    EndCase{ "gamelan_saron", {}, 4800, T(0.2), true, kRings }));

} // namespace epbowed
