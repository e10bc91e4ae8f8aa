// The stated behaviour of the oscillator leads (chiptune_pulse, sine_siren,
// fm2op, phase_distortion) and the additive, wavetable and test-tone voices
// (additive_harm, wt_morph, test_sine): each voice against a sample-by-sample
// model of its signal path, then what can be measured without the model:
// pitch, the spectra their weights give, the pulse's width, the siren's
// glide and pitch kick, the knee of the phase-distorted cosine, the
// wavetable's harmonic gates and sweep, where each note ends, silence at
// gain 0 and the tone that sounds without a note.
#include "DspHarness.h"
#include "Measure.h"
#include "VoiceCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace veskdaw;
using namespace veskdaw::dsptest;

// Case structs of other voice tests share names like PitchCase.
namespace leadsadd {

namespace {

// t seconds as whole samples at `rate`, cut down.
int samplesAt(double seconds, int rate) { return static_cast<int>(seconds * rate); }

// ---------------------------------------------------------------------------
// The model: the blocks of the voices in single precision, written from their
// definitions, and each voice's path built from them.

// Entry i of the class tables: sin or cos of i * 2 pi / 65536 in float.
int tableIndex(float p) { return std::clamp(static_cast<int>(65536.0f * p), 0, 65535); }
float tsin(float p) { return std::sin(9.58738e-05f * static_cast<float>(tableIndex(p))); }
float tcos(float p) { return std::cos(9.58738e-05f * static_cast<float>(tableIndex(p))); }

// Phase accumulator: 0 on the first sample after a clear, then frac(p + inc).
// The whole cycle is taken off before the increment is added, which keeps the
// phase exact to the last bit as it wraps.
struct Phase
{
    float p = 0.0f;
    float step(float inc, bool first)
    {
        if (first)
            return p = 0.0f;
        const float whole = std::floor(p + inc);
        return p = inc + (p - whole);
    }
};

// The gate's counters: hold count u, release count l, edge counter k.
struct Counters
{
    float prev = 0.0f, u = 0.0f;
    int l = 0, k = 0;
    void step(float g)
    {
        if (g > prev) {
            u = g;
            k = 1;
        } else {
            u += g;
            if (k > 0)
                ++k;
        }
        l = g == 0.0f ? l + 1 : 0;
        prev = g;
    }
};

float secs(float t, float fs) { return std::max(1.0f, t * fs); }

float adsr(const Counters& c, float a, float dt, float sl, float r, float fs)
{
    const float an = secs(a, fs), rn = secs(r, fs), slope = (1.0f - sl) / secs(dt, fs);
    return std::max(0.0f, (1.0f - static_cast<float>(c.l) / rn) * std::min(c.u / an, std::max(sl, 1.0f + (an - c.u) * slope)));
}

float arRamp(const Counters& c, float a, float r, float fs)
{
    const float A = secs(a, fs), R = secs(r, fs), k = static_cast<float>(c.k);
    return std::max(0.0f, std::min(k / A, 1.0f + (A - k) / R));
}

// Prewarped first-order low-pass and the second-order section 1 / (s^2 + s + 1),
// corners held below half the rate.
struct LowPass3
{
    float c = 0.0f, x1 = 0.0f, y1 = 0.0f, w1 = 0.0f, w2 = 0.0f;
    bool third = true;
    LowPass3(float fc, float fs, bool thirdOrder)
        : c(1.0f / std::tan(3.1415927f * std::min(std::max(fc, 1.0f), 0.499f * fs) / fs)), third(thirdOrder)
    {
    }
    float step(float x)
    {
        const float y = (x + x1 - (1.0f - c) * y1) / (1.0f + c);
        x1 = x;
        y1 = y;
        if (!third)
            return y;
        const float d = c * c + c + 1.0f;
        const float w = y - (2.0f * (1.0f - c * c) * w1 + (1.0f - c + c * c) * w2) / d;
        const float out = (w + 2.0f * w1 + w2) / d;
        w2 = w1;
        w1 = w;
        return out;
    }
};

// The declared init of every control, overridden by the case's values.
Controls withDefaults(const std::string& voice, const Controls& c)
{
    auto h = Harness::make(voice, kRate);
    Controls all;
    for (const auto& [label, range] : h.ui.rangeByLabel)
        all[label] = range.init;
    for (const auto& [label, v] : c)
        all[label] = v;
    return all;
}

using Step = std::function<float(const Counters&, bool first)>;

// Runs a voice's per-sample function with the gate up from `on` for `len`
// samples (len < 0: held).
std::vector<float> run(int total, int on, int len, const Step& step)
{
    std::vector<float> out(static_cast<size_t>(total));
    Counters cn;
    for (int n = 0; n < total; ++n) {
        const bool up = n >= on && (len < 0 || n < on + len);
        cn.step(up ? 1.0f : 0.0f);
        out[static_cast<size_t>(n)] = step(cn, n == 0);
    }
    return out;
}

std::vector<float> model(const std::string& voice, const Controls& given, int rate, int total, int on, int len)
{
    Controls k = voice == "test_sine" ? Controls{} : withDefaults(voice, given);
    const float fs = static_cast<float>(std::clamp(rate, 1, 192000)), isr = 1.0f / fs;
    const float freq = k["freq"], gain = k["gain"];

    if (voice == "chiptune_pulse") {
        Phase a, v, p;
        LowPass3 lp(k["tone"], fs, false);
        return run(total, on, len, [=](const Counters& c, bool first) mutable {
            const float pa = a.step(k["pwmrate"] * isr, first), pv = v.step(k["vibrate"] * isr, first);
            const float ed = arRamp(c, 0.001f, k["droptime"], fs);
            const float pp = p.step(freq * isr * (1.0f + k["vibrato"] * tsin(pv)) * (1.0f + k["drop"] * ed), first);
            const float th = k["duty"] + 0.5f * k["pwm"] * tsin(pa);
            const float pulse = pp < th ? 0.5f : -0.5f;
            return 0.912f * lp.step(adsr(c, 0.001f, 0.08f, 0.75f, 0.05f, fs) * pulse * 2.0f * gain);
        });
    }
    if (voice == "sine_siren") {
        Phase v, p;
        const float glide = k["glide"];
        const float pole = std::abs(glide) < 1.1920929e-07f ? 0.0f : std::exp(-isr / glide);
        float fg = 0.0f;
        return run(total, on, len, [=](const Counters& c, bool first) mutable {
            const float pv = v.step(k["vibrate"] * isr, first);
            const float ed = arRamp(c, 0.001f, k["droptime"], fs);
            fg = pole * fg + (1.0f - pole) * freq;
            const float pp = p.step(isr * fg * (1.0f + k["vibrato"] * tsin(pv)) * (1.0f + k["drop"] * ed), first);
            const float sq = pp < 0.5f ? 0.5f : -0.5f;
            const float wave = tsin(pp) * (1.0f - k["bite"]) + sq * 2.0f * k["bite"];
            return adsr(c, 0.002f, 0.05f, 0.85f, 0.06f, fs) * wave * gain * 0.86f;
        });
    }
    if (voice == "fm2op") {
        Phase m, car;
        return run(total, on, len, [=](const Counters& c, bool first) mutable {
            const float pm = m.step(isr * freq * k["ratio"], first), pc = car.step(isr * freq, first);
            const float ienv = adsr(c, 0.001f, k["index_decay"], 0.0f, k["index_decay"], fs);
            const float beta = k["index"] * ienv * tsin(pm);
            const float carrier = std::cos(beta) * tsin(pc) + std::sin(beta) * tcos(pc);
            return adsr(c, 0.002f, k["amp_decay"], k["amp_sustain"], 0.3f, fs) * carrier * gain * 0.85f;
        });
    }
    if (voice == "phase_distortion") {
        Phase ph;
        return run(total, on, len, [=](const Counters& c, bool first) mutable {
            const float eb = arRamp(c, 0.002f, k["brighttime"], fs);
            const float d = std::clamp((1.0f - eb) * k["dcw"] + 0.1f * eb, 0.04f, 0.96f);
            const float phi = ph.step(isr * freq, first);
            const float warped = phi < d ? phi / d : 1.0f + (phi - d) / (1.0f - d);
            return adsr(c, k["attack"], 0.3f, 0.6f, k["release"], fs) * std::cos(3.1415927f * warped) * gain * 0.78f;
        });
    }
    if (voice == "additive_harm") {
        const float tilt = 2.0f - 1.3f * k["bright"];
        float w[9] = { 0, 1.0f };
        for (int h = 2; h <= 8; ++h)
            w[h] = 1.0f / std::pow(static_cast<float>(h), tilt);
        w[2] = 1.0f / std::pow(2.0f, tilt);
        w[4] = 1.0f / std::pow(2.0f, 2.0f * tilt);
        w[8] = 1.0f / std::pow(2.0f, 3.0f * tilt);
        std::vector<Phase> ph(9);
        return run(total, on, len, [=](const Counters& c, bool first) mutable {
            float s[9] = {};
            for (int h = 1; h <= 8; ++h)
                s[h] = tsin(ph[static_cast<size_t>(h)].step(freq * (static_cast<float>(h) / fs), first));
            const float even = w[2] * s[2] + w[4] * s[4] + w[6] * s[6] + w[8] * s[8];
            const float odd = s[1] + w[3] * s[3] + w[5] * s[5] + w[7] * s[7];
            const float mix = even * (1.0f - k["odd"]) + odd * (1.0f + k["odd"]) * 0.5f;
            return adsr(c, k["attack"], 0.3f, 0.8f, k["release"], fs) * mix * gain * 0.5f;
        });
    }
    if (voice == "wt_morph") {
        std::vector<Phase> ph(10);
        Phase lfo;
        LowPass3 lp(k["cutoff"], fs, true);
        const float depth = k["motion"] > 0.0f ? 1.0f : 0.0f;
        return run(total, on, len, [=](const Counters& c, bool first) mutable {
            const float l = lfo.step(std::max(0.001f, k["motion"]) * isr, first);
            const float tri = 1.0f - std::abs(2.0f * l - 1.0f);
            const float pos = std::clamp(k["wave"] + depth * (2.0f * tri - 1.0f), 0.0f, 2.0f);
            float h[10] = {};
            for (int j = 1; j <= 9; ++j) {
                const float s = tsin(ph[static_cast<size_t>(j)].step(freq * (static_cast<float>(j) / fs), first));
                h[j] = static_cast<float>(j) * freq < 0.45f * fs ? s : 0.0f;
            }
            const float A = h[1] + 0.28f * h[2] + 0.09f * h[3] + 0.04f * h[4];
            const float B = h[1] + 0.42f * h[3] + 0.22f * h[5] + 0.12f * h[7] + 0.07f * h[9];
            const float C = h[1] + 0.52f * h[2] + 0.36f * h[3] + 0.27f * h[4] + 0.22f * h[5] + 0.17f * h[6]
                + 0.14f * h[7] + 0.11f * h[8];
            const float wave = pos <= 1.0f ? pos * B + (1.0f - pos) * A : (2.0f - pos) * B + (pos - 1.0f) * C;
            return 0.82f * lp.step(adsr(c, k["attack"], 0.15f, 0.85f, k["release"], fs) * wave * gain * 0.45454547f);
        });
    }
    if (voice == "test_sine") {
        Phase p;
        const float inc = 440.0f / fs;
        return run(total, on, len, [=](const Counters&, bool first) mutable { return 0.2f * tsin(p.step(inc, first)); });
    }
    ADD_FAILURE() << "no model for " << voice;
    return {};
}

// Upward zero crossings (fractional sample positions) of v in [from, to).
std::vector<double> upCrossings(const std::vector<float>& v, int from, int to)
{
    std::vector<double> at;
    for (int i = std::max(1, from); i < to; ++i) {
        const double a = sampleAt(v, i - 1), b = sampleAt(v, i);
        if (a < 0.0 && b >= 0.0)
            at.push_back(i - 1 + a / (a - b));
    }
    return at;
}

// Strength of harmonic k of freq over [from, to) against the fundamental.
double harmonicRatio(const std::vector<float>& v, int from, int to, double freq, int k, int rate = kRate)
{
    return goertzel(v, from, to, k * freq, rate) / goertzel(v, from, to, freq, rate);
}

} // namespace

// ---------------------------------------------------------------------------
// Every voice follows its model sample by sample: envelopes, pitch kicks and
// glides, pulse widths, knees, harmonic weights, gates, filters and output
// factors. The renders and the model differ only by float rounding.
struct ModelCase
{
    const char* what;
    const char* voice;
    Controls controls;
    int rate;
    double seconds; // rendered
    double gateLen; // seconds from an edge at 100 samples; < 0 held
    double tolerance;
};
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.what; }

class LeadsAddModel : public ::testing::TestWithParam<ModelCase>
{
};

TEST_P(LeadsAddModel, FollowsItsSignalPath)
{
    const auto& c = GetParam();
    const int total = samplesAt(c.seconds, c.rate), on = 100, len = c.gateLen < 0 ? -1 : samplesAt(c.gateLen, c.rate);
    const auto out = note(c.voice, c.controls, total, on, len, c.rate);
    const auto ref = model(c.voice, c.controls, c.rate, total, on, len);
    ASSERT_EQ(out.size(), ref.size());
    double worst = 0.0;
    int at = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double e = std::abs(static_cast<double>(out[i]) - ref[i]);
        if (e > worst) {
            worst = e;
            at = static_cast<int>(i);
        }
    }
    EXPECT_LE(worst, c.tolerance) << c.what << ": sample " << at << " is " << out[static_cast<size_t>(at)]
                                  << ", model " << ref[static_cast<size_t>(at)];
    EXPECT_GT(peakOf(ref), 0.05f) << "the case should sound";
}

INSTANTIATE_TEST_SUITE_P(LeadsAdd, LeadsAddModel, ::testing::Values(
    ModelCase{ "chiptune_pulse defaults", "chiptune_pulse", {}, kRate, 0.5, 0.3, 1e-4 },
    ModelCase{ "chiptune_pulse full pitch kick", "chiptune_pulse", { { "drop", 1.0f }, { "droptime", 0.3f } }, 44100, 0.5,
        0.4, 1e-4 },
    // The threshold swings 0.625..1.125: whole cycles at +0.5.
    ModelCase{ "chiptune_pulse threshold above 1", "chiptune_pulse",
        { { "duty", 0.875f }, { "pwm", 0.5f }, { "pwmrate", 8.0f }, { "vibrato", 0.03f }, { "vibrate", 9.0f } }, kRate, 0.5,
        -1, 1e-4 },
    ModelCase{ "chiptune_pulse dark, narrow", "chiptune_pulse", { { "tone", 800.0f }, { "duty", 0.125f }, { "freq", 55.0f } },
        kRate, 0.5, 0.2, 1e-4 },
    // A 16 kHz corner at 22.05 kHz is held below half the rate.
    ModelCase{ "chiptune_pulse tone above half the rate", "chiptune_pulse", { { "tone", 16000.0f } }, 22050, 0.5, 0.3, 1e-4 },
    ModelCase{ "sine_siren defaults: glide from 0 Hz, kick, bite", "sine_siren", {}, kRate, 0.5, 0.3, 1e-4 },
    ModelCase{ "sine_siren glide 0, bite 0", "sine_siren", { { "glide", 0.0f }, { "bite", 0.0f } }, 44100, 0.3, 0.2, 1e-4 },
    ModelCase{ "sine_siren bite 0.6, vibrato", "sine_siren",
        { { "bite", 0.6f }, { "vibrato", 0.03f }, { "vibrate", 9.0f }, { "glide", 0.3f }, { "drop", 1.0f }, { "droptime", 0.3f } },
        kRate, 0.6, 0.4, 1e-4 },
    ModelCase{ "fm2op defaults", "fm2op", {}, kRate, 0.8, 0.5, 1e-4 },
    ModelCase{ "fm2op ratio 3.5, index 12", "fm2op", { { "ratio", 3.5f }, { "index", 12.0f }, { "index_decay", 2.0f } }, kRate,
        0.5, -1, 1e-4 },
    // Released before index_decay: the index freezes and fades over index_decay.
    ModelCase{ "fm2op released early", "fm2op", { { "index_decay", 1.0f }, { "amp_sustain", 1.0f } }, kRate, 0.5, 0.1, 1e-4 },
    ModelCase{ "fm2op index 0", "fm2op", { { "index", 0.0f }, { "freq", 880.0f } }, 44100, 0.3, 0.1, 1e-4 },
    ModelCase{ "phase_distortion defaults", "phase_distortion", {}, kRate, 0.6, 0.3, 1e-4 },
    ModelCase{ "phase_distortion dcw 0.5, slow knee", "phase_distortion",
        { { "dcw", 0.5f }, { "brighttime", 0.6f }, { "attack", 0.5f }, { "release", 0.02f } }, 44100, 0.8, 0.6, 1e-4 },
    ModelCase{ "phase_distortion dcw 0.05", "phase_distortion", { { "dcw", 0.05f }, { "freq", 1000.0f } }, kRate, 0.4, 0.2,
        2e-4 },
    ModelCase{ "additive_harm defaults", "additive_harm", {}, kRate, 0.5, 0.3, 1e-4 },
    ModelCase{ "additive_harm bright 1, odd 0", "additive_harm", { { "bright", 1.0f }, { "odd", 0.0f } }, kRate, 0.4, 0.2, 1e-4 },
    ModelCase{ "additive_harm bright 0, odd 1", "additive_harm", { { "bright", 0.0f }, { "odd", 1.0f } }, 44100, 0.4, 0.2, 1e-4 },
    // No guard: the 8th harmonic of 3000 Hz folds back.
    ModelCase{ "additive_harm at 3000 Hz", "additive_harm", { { "freq", 3000.0f }, { "bright", 1.0f } }, 44100, 0.3, 0.2, 1e-4 },
    ModelCase{ "wt_morph defaults", "wt_morph", {}, kRate, 0.5, 0.3, 1e-4 },
    ModelCase{ "wt_morph swept", "wt_morph", { { "wave", 1.0f }, { "motion", 4.0f } }, kRate, 0.6, 0.4, 1e-4 },
    ModelCase{ "wt_morph spectrum C, 2500 Hz", "wt_morph", { { "wave", 2.0f }, { "freq", 2500.0f } }, kRate, 0.3, 0.2, 1e-4 },
    ModelCase{ "wt_morph 4000 Hz at 44.1 kHz", "wt_morph", { { "wave", 1.5f }, { "freq", 4000.0f }, { "cutoff", 12000.0f } },
        44100, 0.3, 0.2, 1e-4 },
    ModelCase{ "wt_morph dark", "wt_morph", { { "cutoff", 500.0f }, { "wave", 0.0f }, { "gain", 1.0f } }, kRate, 0.4, 0.2, 1e-4 },
    ModelCase{ "test_sine at 44.1 kHz", "test_sine", {}, 44100, 0.5, -1, 1e-6 },
    ModelCase{ "test_sine at 96 kHz", "test_sine", {}, 96000, 0.5, -1, 1e-6 }));

// ---------------------------------------------------------------------------
// Pitch: with the controls that make each voice steady (no vibrato, no kick,
// no glide) the note sounds at "freq".
struct PitchCase
{
    const char* voice;
    Controls controls;
    double freq;
    double toleranceCents;
};
void PrintTo(const PitchCase& c, std::ostream* os) { *os << c.voice << " at " << c.freq << " Hz"; }

class LeadsAddPitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P(LeadsAddPitch, SoundsAtFreq)
{
    const auto& c = GetParam();
    Controls controls = c.controls;
    controls["freq"] = static_cast<float>(c.freq);
    const auto out = note(c.voice, controls, S(0.5), 0, -1);
    const double hz = pitchHz(out, S(0.2), S(0.5), kRate, c.freq / 1.5, c.freq * 1.5);
    ASSERT_GT(hz, 0.0) << "no steady pitch";
    EXPECT_NEAR(centsOff(hz, c.freq), 0.0, c.toleranceCents);
}

const Controls kSteadyPulse{ { "vibrato", 0.0f }, { "drop", 1.0f }, { "droptime", 0.1f } };
const Controls kSteadySiren{ { "glide", 0.0f }, { "drop", 0.0f } };

INSTANTIATE_TEST_SUITE_P(LeadsAdd, LeadsAddPitch, ::testing::Values(
    // The pulse's kick is over 101 ms after the edge; pwm changes the width,
    // not the pitch. The naive pulse's autocorrelation peaks in a V, which the
    // parabola through its top three lags reads a little off.
    PitchCase{ "chiptune_pulse", kSteadyPulse, 55.0, 3.0 },
    PitchCase{ "chiptune_pulse", kSteadyPulse, 220.0, 3.0 },
    PitchCase{ "chiptune_pulse", kSteadyPulse, 880.0, 3.0 },
    PitchCase{ "sine_siren", kSteadySiren, 55.0, 1.0 },
    PitchCase{ "sine_siren", kSteadySiren, 880.0, 1.0 },
    // The default kick is over 51 ms after the edge.
    PitchCase{ "sine_siren", { { "glide", 0.0f } }, 220.0, 1.0 },
    PitchCase{ "fm2op", {}, 55.0, 1.0 },
    PitchCase{ "fm2op", { { "ratio", 2.0f }, { "index_decay", 2.0f } }, 220.0, 1.0 },
    PitchCase{ "fm2op", {}, 880.0, 1.0 },
    PitchCase{ "phase_distortion", {}, 55.0, 1.0 },
    PitchCase{ "phase_distortion", { { "dcw", 0.05f } }, 220.0, 1.0 },
    PitchCase{ "phase_distortion", {}, 880.0, 1.0 },
    PitchCase{ "additive_harm", {}, 55.0, 1.0 },
    PitchCase{ "additive_harm", { { "odd", 0.0f }, { "bright", 1.0f } }, 220.0, 1.0 },
    PitchCase{ "additive_harm", {}, 880.0, 1.0 },
    PitchCase{ "wt_morph", {}, 55.0, 1.0 },
    PitchCase{ "wt_morph", { { "wave", 2.0f } }, 220.0, 1.0 },
    PitchCase{ "wt_morph", { { "wave", 1.0f } }, 880.0, 1.0 }));

// ---------------------------------------------------------------------------
// Gain 0 is exact silence, the note held and released.
TEST(LeadsAddGain, ZeroGainIsExactSilence)
{
    for (const char* voice : { "chiptune_pulse", "sine_siren", "fm2op", "phase_distortion", "additive_harm", "wt_morph" }) {
        const auto out = note(voice, { { "gain", 0.0f } }, S(0.4), 10, S(0.2));
        EXPECT_EQ(peakOf(out), 0.0f) << voice;
        EXPECT_GT(peakOf(note(voice, {}, S(0.4), 10, S(0.2))), 0.05f) << voice;
    }
}

// ---------------------------------------------------------------------------
// test_sine: no controls, and a 440 Hz sine at 0.2 from the first sample of
// any instance, gate or none.
TEST(LeadsAddTestSine, SoundsWithoutControlsFromTheFirstSample)
{
    for (int rate : { 22050, 44100, 48000, 96000 }) {
        auto h = Harness::make("test_sine", rate);
        EXPECT_TRUE(h.ui.rangeByLabel.empty());
        const auto r = h.render(rate / 2, 333);
        EXPECT_EQ(r.left[0], 0.0f) << rate;
        EXPECT_GT(std::abs(r.left[1]), 0.0f) << rate;
        EXPECT_EQ(r.left, r.right);
        EXPECT_NEAR(peakOf(r.left), 0.2f, 1e-6f) << rate;
        EXPECT_NEAR(rms(r.left, 0, rate / 2), 0.2 / std::sqrt(2.0), 1e-4) << rate;
        const double hz = pitchHz(r.left, 0, rate / 2, rate, 300.0, 600.0);
        EXPECT_NEAR(centsOff(hz, 440.0), 0.0, 0.5) << rate;
    }
}

// ---------------------------------------------------------------------------
// The pure settings give one sine: fm2op with index 0, phase_distortion with
// its knee at one half once the strike's knee has relaxed, sine_siren with no
// bite, kick or glide.
struct PureCase
{
    const char* voice;
    Controls controls;
};
void PrintTo(const PureCase& c, std::ostream* os) { *os << c.voice; }

class LeadsAddPure : public ::testing::TestWithParam<PureCase>
{
};

TEST_P(LeadsAddPure, OneSineAtFreq)
{
    const auto& c = GetParam();
    const double f = 440.0;
    Controls controls = c.controls;
    controls["freq"] = static_cast<float>(f);
    const auto out = note(c.voice, controls, S(0.5), 0, -1);
    const int from = S(0.35), to = S(0.5); // the sustain, 66 whole cycles
    EXPECT_GT(goertzel(out, from, to, f, kRate), 0.05);
    for (int k = 2; k <= 5; ++k)
        EXPECT_LT(harmonicRatio(out, from, to, f, k), 1e-3) << c.voice << " harmonic " << k;
}

INSTANTIATE_TEST_SUITE_P(LeadsAdd, LeadsAddPure, ::testing::Values(
    PureCase{ "fm2op", { { "index", 0.0f }, { "amp_decay", 0.05f } } },
    PureCase{ "phase_distortion", { { "dcw", 0.5f }, { "brighttime", 0.005f } } },
    PureCase{ "sine_siren", { { "bite", 0.0f }, { "drop", 0.0f }, { "glide", 0.0f } } }));

TEST(LeadsAddPhaseDistortion, KneeBrightensTheStrike)
{
    // Knee 0.32 (the default) gives harmonics; right after the edge the knee
    // stands near 0.1 and the wave is brighter still.
    const auto out = note("phase_distortion", { { "freq", 440.0f }, { "brighttime", 0.6f } }, S(1.0), 0, -1);
    const double strike = harmonicRatio(out, S(0.005), S(0.03), 440.0, 3);
    const double settled = harmonicRatio(out, S(0.7), S(1.0), 440.0, 3);
    EXPECT_GT(settled, 0.02);
    EXPECT_GT(strike, 2.0 * settled);
}

// ---------------------------------------------------------------------------
// chiptune_pulse: a pulse of width th has harmonic k at |sin(pi k th)| / k of
// the wave, so a width of 1/2 has no even harmonics and 1/4 no 4th.
struct WidthCase
{
    float duty;
    int k;
    double ratio; // harmonic k over the fundamental
};
void PrintTo(const WidthCase& c, std::ostream* os) { *os << "duty " << c.duty << " harmonic " << c.k; }

class LeadsAddPulseWidth : public ::testing::TestWithParam<WidthCase>
{
};

TEST_P(LeadsAddPulseWidth, HarmonicsFollowTheDuty)
{
    const auto& c = GetParam();
    // 16 kHz tone: the low-pass takes under 1 % off the harmonics measured here.
    const auto out = note("chiptune_pulse",
        { { "duty", c.duty }, { "pwm", 0.0f }, { "vibrato", 0.0f }, { "tone", 16000.0f }, { "freq", 200.0f } }, S(0.5), 0, -1);
    EXPECT_NEAR(harmonicRatio(out, S(0.1), S(0.5), 200.0, c.k), c.ratio, 0.015);
}

INSTANTIATE_TEST_SUITE_P(LeadsAdd, LeadsAddPulseWidth, ::testing::Values(
    WidthCase{ 0.5f, 2, 0.0 },
    WidthCase{ 0.5f, 3, 1.0 / 3.0 },
    WidthCase{ 0.25f, 2, 0.5 / std::sin(M_PI / 4.0) },
    WidthCase{ 0.25f, 4, 0.0 },
    WidthCase{ 0.125f, 8, 0.0 },
    WidthCase{ 0.875f, 2, std::abs(std::sin(2.0 * M_PI * 0.875)) / 2.0 / std::sin(M_PI * 0.875) }));

TEST(LeadsAddChiptune, ThresholdAboveOneHoldsThePulseUp)
{
    // duty 0.875 and pwm 0.5 at 1 Hz: the threshold is above 1 from 1/12 s to
    // 5/12 s, where the pulse stays at +0.5 and the low-pass passes the level
    // 0.912 * sustain 0.75 * gain.
    const auto out = note("chiptune_pulse", { { "duty", 0.875f }, { "pwm", 0.5f }, { "pwmrate", 1.0f }, { "vibrato", 0.0f } },
        S(0.5), 0, -1);
    const float level = 0.912f * 0.75f * 0.7f;
    for (int i = S(0.11); i < S(0.39); ++i)
        ASSERT_NEAR(out[static_cast<size_t>(i)], level, 1e-4f) << "sample " << i;
    EXPECT_LT(*std::min_element(out.begin() + S(0.01), out.begin() + S(0.08)), -0.3f);
}

TEST(LeadsAddChiptune, StillWidthLfoLeavesTheDuty)
{
    // pwmrate 0: the width LFO's phase stays 0, so pwm changes nothing.
    const Controls still{ { "pwmrate", 0.0f }, { "pwm", 0.0f } };
    Controls swung = still;
    swung["pwm"] = 0.5f;
    EXPECT_EQ(note("chiptune_pulse", still, S(0.3), 10, S(0.2)), note("chiptune_pulse", swung, S(0.3), 10, S(0.2)));
    swung["pwmrate"] = 1.8f;
    EXPECT_NE(note("chiptune_pulse", still, S(0.3), 10, S(0.2)), note("chiptune_pulse", swung, S(0.3), 10, S(0.2)));
}

// ---------------------------------------------------------------------------
// Pitch over time: the kick of chiptune_pulse and sine_siren (up to
// (1 + drop) times the note within 1 ms of the edge, back over droptime), the
// pulse's vibrato and the siren's glide from 0 Hz after a clear. The pulse
// (duty 1/2, no width LFO) and the siren (no bite) change sign at each half
// cycle of their phase.
double kickAt(int k, double freq, double drop, double droptime)
{
    return freq * (1.0 + drop * adRamp(k + 1, T(0.001), T(droptime)));
}

const Controls kPlainPulse{ { "vibrato", 0.0f }, { "pwm", 0.0f }, { "tone", 16000.0f } };

Controls with(Controls base, const Controls& more)
{
    for (const auto& [label, v] : more)
        base[label] = v;
    return base;
}

INSTANTIATE_TEST_SUITE_P(LeadsAdd, PitchLaw, ::testing::Values(
    PitchLawCase{ "chiptune_pulse kick of 1", "chiptune_pulse",
        with(kPlainPulse, { { "drop", 1.0f }, { "droptime", 0.3f }, { "freq", 300.0f } }), S(0.45),
        [](int k) { return kickAt(k, 300.0, 1.0, 0.3); } },
    // The retrigger restarts the kick. Below fs / 4 the tone low-pass's pole is
    // positive: the level's drop to the new attack does not swing it through 0.
    PitchLawCase{ "chiptune_pulse kick, retriggered", "chiptune_pulse",
        with(kPlainPulse, { { "drop", 0.5f }, { "droptime", 0.05f }, { "freq", 500.0f }, { "tone", 8000.0f } }), S(0.3),
        [](int k) { return kickAt(k < S(0.15) ? k : k - S(0.15), 500.0, 0.5, 0.05); }, S(0.15) },
    PitchLawCase{ "chiptune_pulse vibrato of 3 %", "chiptune_pulse",
        with(kPlainPulse, { { "vibrato", 0.03f }, { "vibrate", 2.0f }, { "freq", 600.0f } }), S(0.5),
        [](int k) { return 600.0 * (1.0 + 0.03 * std::sin(2.0 * M_PI * 2.0 * k / kRate)); } },
    PitchLawCase{ "sine_siren default kick", "sine_siren", { { "glide", 0.0f }, { "bite", 0.0f }, { "freq", 400.0f } }, S(0.2),
        [](int k) { return kickAt(k, 400.0, 0.35, 0.05); } },
    // One-pole glide from 0 Hz, pole exp(-1 / (glide fs)), first step on the edge.
    PitchLawCase{ "sine_siren glide from 0 Hz", "sine_siren",
        { { "glide", 0.1f }, { "drop", 0.0f }, { "bite", 0.0f }, { "freq", 800.0f } }, S(0.5),
        [](int k) { return 800.0 * (1.0 - std::exp(-(k + 1) / (0.1 * kRate))); } }));

// ---------------------------------------------------------------------------
// Where the sound ends: every voice here ends on its ADSR's release, R
// samples after the gate falls; fm2op with no sustain also ends while held,
// attack + decay after the edge. Where the envelope is the last factor the
// output is exactly 0 from there on (a few samples earlier where the wave
// itself passes through 0); chiptune_pulse and wt_morph ring on through their
// low-passes for a few milliseconds.
const EndCheck kExactEnd{ EndMark::LastSample, std::pair{ -3, 0 } };
EndCheck ringsBriefly(double seconds)
{
    EndCheck k;
    k.soundingBefore = EndWindow{ -S(0.003), -S(0.001), 1e-5 };
    k.quietAfter = EndTail{ S(seconds), 1e-7 };
    k.sameChannels = true;
    return k;
}

INSTANTIATE_TEST_SUITE_P(LeadsAdd, SoundEnd, ::testing::Values(
    EndCase{ "sine_siren", {}, S(0.2), T(0.06), true, kExactEnd },
    EndCase{ "fm2op", {}, S(0.2), T(0.3), true, kExactEnd },
    EndCase{ "fm2op", { { "amp_sustain", 0.0f }, { "amp_decay", 0.5f } }, -1, T(0.002) + T(0.5), false, kExactEnd,
        "fm2op held, no sustain" },
    EndCase{ "phase_distortion", {}, S(0.2), T(0.25), true, kExactEnd },
    EndCase{ "phase_distortion", { { "release", 2.0f } }, S(0.1), T(2.0), true, kExactEnd, "phase_distortion long release" },
    EndCase{ "additive_harm", {}, S(0.2), T(0.4), true, kExactEnd },
    EndCase{ "additive_harm", { { "release", 0.02f }, { "attack", 1.0f } }, S(0.5), T(0.02), true, kExactEnd,
        "additive_harm released in its attack" },
    EndCase{ "chiptune_pulse", {}, S(0.2), T(0.05), true, ringsBriefly(0.002) },
    EndCase{ "chiptune_pulse", { { "tone", 800.0f } }, S(0.2), T(0.05), true, ringsBriefly(0.01), "chiptune_pulse dark" },
    EndCase{ "wt_morph", {}, S(0.2), T(0.35), true, ringsBriefly(0.002) },
    EndCase{ "wt_morph", { { "cutoff", 500.0f }, { "release", 0.02f } }, S(0.2), T(0.02), true, ringsBriefly(0.03),
        "wt_morph dark" }));

TEST(LeadsAddSiren, NextNoteGlidesFromThePreviousPitch)
{
    // 220 Hz held for 0.5 s, then 440 Hz after the host's 8-sample gate gap:
    // the pitch climbs from 220, 50 ms in it stands at 440 - 220 / e.
    auto h = Harness::make("sine_siren", kRate);
    h.set("glide", 0.05f);
    h.set("drop", 0.0f);
    h.set("bite", 0.0f);
    h.set("freq", 220.0f);
    h.set("gate", 1.0f);
    h.render(S(0.5));
    h.set("gate", 0.0f);
    h.render(8);
    h.set("freq", 440.0f);
    h.set("gate", 1.0f);
    const auto out = h.render(S(0.3)).left;
    const auto at = upCrossings(out, 0, S(0.3));
    ASSERT_GT(at.size(), 20u);
    for (size_t i = 1; i < at.size(); ++i) {
        const double mid = 0.5 * (at[i] + at[i - 1]) / kRate, hz = kRate / (at[i] - at[i - 1]);
        EXPECT_NEAR(hz, 440.0 - 220.0 * std::exp(-mid / 0.05), 0.01 * hz) << "at " << mid << " s";
    }
}

// ---------------------------------------------------------------------------
// Spectra: each harmonic against the fundamental, for the weights the voices
// state. additive_harm at bright 1: 1, 0.616, 0.463, 0.379, 0.324, 0.285,
// 0.256, 0.233, the even group at weight 1 - odd and the odd at (1 + odd) / 2.
struct SpectrumCase
{
    const char* what;
    const char* voice;
    Controls controls;
    std::vector<double> ratios; // harmonics 2, 3, ... over the fundamental
};
void PrintTo(const SpectrumCase& c, std::ostream* os) { *os << c.what; }

class LeadsAddSpectrum : public ::testing::TestWithParam<SpectrumCase>
{
};

TEST_P(LeadsAddSpectrum, HarmonicsStandAtTheirWeights)
{
    const auto& c = GetParam();
    const double f = 200.0;
    Controls controls = c.controls;
    controls["freq"] = static_cast<float>(f);
    // The sustain, 50 whole cycles.
    const auto out = note(c.voice, controls, S(0.6), 0, -1);
    for (size_t i = 0; i < c.ratios.size(); ++i)
        EXPECT_NEAR(harmonicRatio(out, S(0.35), S(0.6), f, static_cast<int>(i) + 2), c.ratios[i], 0.004 + 0.005 * c.ratios[i])
            << c.what << ", harmonic " << i + 2;
}

std::vector<double> additive(double bright, double odd)
{
    const double p = 2.0 - 1.3 * bright, evenW = 1.0 - odd, oddW = 0.5 * (1.0 + odd);
    std::vector<double> r;
    for (int k = 2; k <= 8; ++k)
        r.push_back(std::pow(k, -p) * (k % 2 == 0 ? evenW : oddW) / oddW);
    return r;
}

INSTANTIATE_TEST_SUITE_P(LeadsAdd, LeadsAddSpectrum, ::testing::Values(
    SpectrumCase{ "additive_harm bright 1, odd 0", "additive_harm", { { "bright", 1.0f }, { "odd", 0.0f } },
        { 2 * 0.616, 0.463, 2 * 0.379, 0.324, 2 * 0.285, 0.256, 2 * 0.233 } },
    SpectrumCase{ "additive_harm bright 0, odd 1", "additive_harm", { { "bright", 0.0f }, { "odd", 1.0f } },
        { 0, 1.0 / 9, 0, 1.0 / 25, 0, 1.0 / 49, 0 } },
    SpectrumCase{ "additive_harm defaults", "additive_harm", {}, additive(0.5, 0.5) },
    SpectrumCase{ "additive_harm bright 0.2, odd 0.8", "additive_harm", { { "bright", 0.2f }, { "odd", 0.8f } },
        additive(0.2, 0.8) },
    // wt_morph, 12 kHz corner: flat below 2 kHz.
    SpectrumCase{ "wt_morph A", "wt_morph", { { "wave", 0.0f }, { "cutoff", 12000.0f } }, { 0.28, 0.09, 0.04, 0, 0, 0, 0, 0 } },
    SpectrumCase{ "wt_morph B", "wt_morph", { { "wave", 1.0f }, { "cutoff", 12000.0f } }, { 0, 0.42, 0, 0.22, 0, 0.12, 0, 0.07 } },
    SpectrumCase{ "wt_morph C", "wt_morph", { { "wave", 2.0f }, { "cutoff", 12000.0f } },
        { 0.52, 0.36, 0.27, 0.22, 0.17, 0.14, 0.11, 0 } },
    SpectrumCase{ "wt_morph halfway A to B", "wt_morph", { { "wave", 0.5f }, { "cutoff", 12000.0f } },
        { 0.14, 0.255, 0.02, 0.11, 0, 0.06, 0, 0.035 } },
    SpectrumCase{ "wt_morph a quarter B to C", "wt_morph", { { "wave", 1.25f }, { "cutoff", 12000.0f } },
        { 0.13, 0.405, 0.0675, 0.22, 0.0425, 0.125, 0.0275, 0.0525 } },
    // Positions beyond 0..2 are held at the ends.
    SpectrumCase{ "wt_morph wave beyond 2", "wt_morph", { { "wave", 3.0f }, { "cutoff", 12000.0f } },
        { 0.52, 0.36, 0.27, 0.22, 0.17, 0.14, 0.11, 0 } }));

TEST(LeadsAddWtMorph, HarmonicsAtOrAbove045FsAreSilenced)
{
    // At 22.05 kHz 0.45 fs is 9922.5 Hz: of 2000 Hz's odd harmonics (spectrum
    // B) the 3rd sounds and the 5th, at 10 kHz, does not. The 12 kHz corner
    // is held just below 11025 Hz and passes both.
    const int rate = 22050;
    const auto out = note("wt_morph", { { "wave", 1.0f }, { "freq", 2000.0f }, { "cutoff", 12000.0f } }, rate / 2, 0, -1, rate);
    EXPECT_NEAR(harmonicRatio(out, rate / 10, rate / 2, 2000.0, 3, rate), 0.42, 0.03);
    EXPECT_LT(harmonicRatio(out, rate / 10, rate / 2, 2000.0, 5, rate), 1e-3);
    // A lower note keeps its 5th harmonic.
    const auto low = note("wt_morph", { { "wave", 1.0f }, { "freq", 1900.0f }, { "cutoff", 12000.0f } }, rate / 2, 0, -1, rate);
    EXPECT_GT(harmonicRatio(low, rate / 10, rate / 2, 1900.0, 5, rate), 0.1);
}

TEST(LeadsAddWtMorph, MotionSweepsThePositionFourTimesASecond)
{
    // wave 1, motion 4: the position is 2 * tri of the LFO and runs 0, 1, 2,
    // 1, 0 over each quarter second: spectrum A (second harmonic 0.28) at the
    // quarter seconds, C (0.52) an eighth later, B (none) in between.
    const double f = 1000.0;
    const auto out = note("wt_morph", { { "wave", 1.0f }, { "motion", 4.0f }, { "freq", 1000.0f }, { "cutoff", 12000.0f } },
        S(0.8), 0, -1);
    auto h2 = [&](double t) { return harmonicRatio(out, S(t - 0.002), S(t + 0.002), f, 2); };
    EXPECT_NEAR(h2(0.25), 0.28, 0.03);   // position 0: A
    EXPECT_NEAR(h2(0.3125), 0.0, 0.03);  // position 1: B
    EXPECT_NEAR(h2(0.375), 0.52, 0.04);  // position 2: C
    EXPECT_NEAR(h2(0.5625), 0.0, 0.03);
    EXPECT_NEAR(h2(0.625), 0.52, 0.04);
    // motion 0 leaves the position at wave.
    const auto still = note("wt_morph", { { "wave", 1.0f }, { "freq", 1000.0f }, { "cutoff", 12000.0f } }, S(0.8), 0, -1);
    for (double t : { 0.25, 0.375, 0.5 })
        EXPECT_LT(harmonicRatio(still, S(t - 0.002), S(t + 0.002), f, 2), 0.03) << t;
}

} // namespace leadsadd
