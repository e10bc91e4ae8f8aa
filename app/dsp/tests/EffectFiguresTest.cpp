// The measurable figures of the built-in effects: settled gains, attenuations
// at given levels, latencies, filter and equaliser responses on sine probes,
// echo positions and decay; and the control values that must never make an
// effect blow up. The generic properties of every DSP (block-size
// independence, clear/clone identity, interpreter agreement) live in
// ContractTest.cpp.
#include "dsp/FaustDsp.h"
#include "dsp/FaustZoneUI.h"

#include <faust/dsp/dsp.h>
#include <faust/gui/meta.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace veskdaw;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Stereo
{
    std::vector<float> l, r;
};

// Signal generator: sample value for absolute sample index n and channel ch.
using Gen = std::function<float(long n, int ch)>;

// The generators depend only on the absolute sample index and the channel, so a test can call the
// same generator again after a run to get the exact input it compares with.
Gen silence() { return [](long, int) { return 0.0f; }; }
Gen dc(float a) { return [a](long, int) { return a; }; }
Gen impulseAt(long at, float a, bool leftOnly = false)
{
    return [=](long n, int ch) { return (n == at && (!leftOnly || ch == 0)) ? a : 0.0f; };
}
// The phase comes from the absolute index in double precision, so a second run continues the tone
// without a jump and long runs do not accumulate phase error.
Gen sine(double freq, double rate, float amp)
{
    return [=](long n, int) { return amp * static_cast<float>(std::sin(2.0 * kPi * freq * static_cast<double>(n) / rate)); };
}
Gen leftOnly(Gen g) { return [g](long n, int ch) { return ch == 0 ? g(n, 0) : 0.0f; }; }

// One effect instance driven through the host's control collector.
class Fx
{
public:
    // The null check has to come before the first use of the instance. buildUserInterface then
    // registers the control cells in ui_, so set() can find labels only once the constructor has
    // passed this point.
    Fx(const std::string& name, int rate) : name_(name), rate_(rate), dsp_(createFaustDsp(name))
    {
        if (!dsp_)
            throw std::runtime_error("no built DSP named " + name);
        dsp_->init(rate);
        dsp_->buildUserInterface(&ui_);
    }

    void set(const std::string& label, float v)
    {
        // An unknown label throws, which makes a misspelled control fail the test instead of
        // letting it measure the default setting.
        if (!ui_.has(label))
            throw std::runtime_error(name_ + " has no control " + label);
        ui_.set(label, v);
    }
    void set(const std::map<std::string, float>& values)
    {
        for (const auto& [k, v] : values)
            set(k, v);
    }

    // Renders n samples of gen (continuing the absolute sample count) in blocks.
    Stereo run(long n, const Gen& gen, int block = 256)
    {
        Stereo out;
        out.l.resize(static_cast<size_t>(n));
        out.r.resize(static_cast<size_t>(n));
        std::vector<float> in0(static_cast<size_t>(block)), in1(static_cast<size_t>(block));
        for (long done = 0; done < n;) {
            // The last block is cut to what is left: 2000 samples in blocks of 256 give seven full
            // blocks and one of 208.
            const int len = static_cast<int>(std::min<long>(block, n - done));
            for (int i = 0; i < len; ++i) {
                in0[static_cast<size_t>(i)] = gen(pos_ + i, 0);
                in1[static_cast<size_t>(i)] = gen(pos_ + i, 1);
            }
            float* ins[2] = { in0.data(), in1.data() };
            float* outs[2] = { out.l.data() + done, out.r.data() + done };
            dsp_->compute(len, ins, outs);
            // The position survives between runs. After one second of silence at 48 kHz the next
            // run starts at index 48000, so impulseAt(48000, ...) lands on index 0 of that run's
            // output. Tests that settle an effect first depend on this offset.
            pos_ += len;
            done += len;
        }
        return out;
    }
    // The sample count is truncated, so 1.5 s at 48 kHz is 72000 samples.
    Stereo runSeconds(double s, const Gen& gen) { return run(static_cast<long>(s * rate_), gen); }

    std::map<std::string, std::string> metadata()
    {
        struct Collect : ::Meta
        {
            std::map<std::string, std::string> m;
            // The DSP calls back once per key and value pair; should a key be declared twice, the
            // later value replaces the earlier one.
            void declare(const char* k, const char* v) override { m[k] = v; }
        } c;
        dsp_->metadata(&c);
        return c.m;
    }

    int rate() const { return rate_; }

private:
    std::string name_;
    int rate_;
    std::unique_ptr<::dsp> dsp_;
    FaustZoneUI ui_;
    long pos_ = 0;
};

// Latency the host reports for an effect: "latency_samples" is a count at every
// rate; "latency_seconds" is truncated to whole samples of the clamped rate.
int declaredLatency(Fx& fx)
{
    const auto m = fx.metadata();
    // A sample count takes precedence over a time in seconds, and an effect that declares neither
    // is taken to have no latency.
    if (auto it = m.find("latency_samples"); it != m.end())
        return std::stoi(it->second);
    if (auto it = m.find("latency_seconds"); it != m.end()) {
        const float fs = std::min(192000.0f, std::max(1.0f, static_cast<float>(fx.rate())));
        return static_cast<int>(std::stof(it->second) * fs);
    }
    return 0;
}

float peakOf(const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
{
    // An empty range gives 0. A NaN sample compares false and leaves the peak as it was, so
    // finiteness has to be checked separately with allFinite before a peak limit means anything.
    float p = 0.0f;
    for (size_t i = from; i < std::min(to, v.size()); ++i)
        p = std::max(p, std::abs(v[i]));
    return p;
}

size_t argPeak(const std::vector<float>& v)
{
    size_t at = 0;
    for (size_t i = 0; i < v.size(); ++i)
        if (std::abs(v[i]) > std::abs(v[at]))
            at = i;
    return at;
}

bool allFinite(const Stereo& s)
{
    for (size_t i = 0; i < s.l.size(); ++i)
        if (!std::isfinite(s.l[i]) || !std::isfinite(s.r[i]))
            return false;
    return true;
}

// Complex amplitude of frequency f in v[from, from + n) under a Hann window.
std::complex<double> phasor(const std::vector<float>& v, size_t from, size_t n, double f, double rate)
{
    std::complex<double> acc = 0.0;
    double wsum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        // The window divides by n rather than n - 1, which makes it one exact period of the
        // cosine. It fades both ends to near zero, so other frequencies, such as harmonics or
        // settling remains, leak little into the measured one.
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n));
        const double t = static_cast<double>(from + i);
        // Time counts from index 0 of v, not from the start of the window, so the phase does not
        // depend on which stretch is measured.
        acc += w * static_cast<double>(v[from + i]) * std::polar(1.0, -2.0 * kPi * f * t / rate);
        wsum += w;
    }
    // Dividing by the window's sum gives a weighted mean. The factor 2 restores the half of a real
    // sine's amplitude that sits at the negative frequency, so a sine of amplitude 0.5 reads as
    // 0.5.
    return acc * (2.0 / wsum);
}

// A gain of 0 becomes minus infinity, which still passes the less-than checks used for notches.
double toDb(double g) { return 20.0 * std::log10(g); }

// Gain in dB of an effect at frequency f: a sine on the chosen input(s),
// settled for `settle` seconds, measured over the following second.
double toneGainDb(const std::string& name, const std::map<std::string, float>& controls, double f, int rate = 48000,
                  float amp = 0.25f, int outCh = 0, double settle = 0.5)
{
    Fx fx(name, rate);
    fx.set(controls);
    const auto s = sine(f, rate, amp);
    fx.runSeconds(settle, s);
    // Must truncate exactly as runSeconds does, so that the reference input below covers the same
    // absolute samples as the measured output.
    const long start = static_cast<long>(settle * rate);
    // One second holds a whole number of cycles of any integer frequency, which keeps the window's
    // leakage out of the figure.
    const size_t n = static_cast<size_t>(rate);
    auto out = fx.run(static_cast<long>(n), s);
    std::vector<float> in(n);
    for (size_t i = 0; i < n; ++i)
        in[i] = s(start + static_cast<long>(i), 0);
    const auto yo = phasor(outCh == 0 ? out.l : out.r, 0, n, f, rate);
    const auto yi = phasor(in, 0, n, f, rate);
    // Only magnitudes are compared, so delay and phase shift in the effect do not change the
    // result. Measuring the input the same way cancels what the window itself does to the tone.
    return toDb(std::abs(yo) / std::abs(yi));
}

// Closed-form responses of the bilinear sections (pre-warped): resonant
// low-pass, the resonant high-pass section (1 - LP), Butterworth pairs.
std::complex<double> sAt(double f, double fc, double rate)
{
    // The tangents reproduce the frequency warping of the bilinear transform, scaled so that s is
    // exactly j at f = fc. That is what lets the corner gains be written down directly.
    return { 0.0, std::tan(kPi * f / rate) / std::tan(kPi * fc / rate) };
}
std::complex<double> resLp(double f, double fc, double q, double rate)
{
    const auto s = sAt(f, fc, rate);
    // At the corner s * s + 1 vanishes and s / q remains, so the gain there equals q: a resonance
    // of 4 gives 12.04 dB.
    return 1.0 / (s * s + s / q + 1.0);
}
// Subtracting the low-pass leaves (s * s + s / q) in the numerator, not s * s alone. The slope far
// below the corner is therefore first order, and the gain at the corner is sqrt(1 + q * q) instead
// of q.
std::complex<double> resHp(double f, double fc, double q, double rate) { return 1.0 - resLp(f, fc, q, rate); }

// Settled gain of a steady signal: mean |out| / |in| over the last `tail` samples.
double settledRatio(const std::vector<float>& out, float in, size_t tail = 2000)
{
    double acc = 0.0;
    // The output must hold at least `tail` samples, because the start index is unsigned and would
    // wrap round. The input level must not be 0, since it divides the result.
    for (size_t i = out.size() - tail; i < out.size(); ++i)
        acc += std::abs(out[i]);
    return acc / static_cast<double>(tail) / std::abs(in);
}

// Reference filters for the plain models, in double precision.
// Bilinear second-order section of the prototype (B2 s^2 + B1 s + B0) / (s^2 + A1 s + 1) at f.
struct Biquad
{
    double b0, b1, b2, a1, a2, w1 = 0, w2 = 0;
    Biquad(double fs, double f, double B2, double B1, double B0, double A1)
    {
        // With c = 1 / tan(pi f / fs), s stands for c (1 - z) / (1 + z), where z is one sample of
        // delay. Multiplying through by (1 + z) squared gives the five coefficients, and d scales
        // them so the current output has weight 1. As a check, b0 + b1 + b2 is 4 B0 / d and 1 + a1
        // + a2 is 4 / d, so the gain at DC is B0.
        const double c = 1.0 / std::tan(kPi * f / fs), d = 1.0 + A1 * c + c * c;
        b0 = (B0 + B1 * c + B2 * c * c) / d;
        b1 = 2.0 * (B0 - B2 * c * c) / d;
        b2 = (B0 - B1 * c + B2 * c * c) / d;
        a1 = 2.0 * (1.0 - c * c) / d;
        a2 = (1.0 - A1 * c + c * c) / d;
    }
    double operator()(double x)
    {
        // Both sums use the two previous states, so the states may be shifted only after w and y
        // are computed. Each call advances the filter by one sample, so one instance serves one
        // channel, called in sample order.
        const double w = x - a1 * w1 - a2 * w2, y = b0 * w + b1 * w1 + b2 * w2;
        w2 = w1;
        w1 = w;
        return y;
    }
};

// Bilinear first-order low-pass (1 / (s + 1)) or high-pass (s / (s + 1)) at f.
struct OnePole
{
    double c, x1 = 0, y1 = 0;
    bool high;
    OnePole(double fs, double f, bool hp) : c(1.0 / std::tan(kPi * f / fs)), high(hp) {}
    double operator()(double x)
    {
        // For a steady input the low-pass settles where y = x, because the input terms add up to
        // 2x and the output terms to 2y. The high-pass sees x - x1 = 0 and settles at 0.
        const double y = ((high ? c * (x - x1) : x + x1) - (1.0 - c) * y1) / (1.0 + c);
        x1 = x;
        y1 = y;
        return y;
    }
};

// Third-order Butterworth: the first-order section, then the section with a1 = 1.
struct Butter3
{
    OnePole first;
    Biquad second;
    // The arguments after f are the numerator's B2, B1, B0 and then A1: s squared for the
    // high-pass, 1 for the low-pass. The two outputs add up to (s^2 - s + 1) / (s^2 + s + 1),
    // whose magnitude is 1 at every frequency. The de-esser and bass grit tests rely on this:
    // split and added again, the signal changes only in phase.
    Butter3(double fs, double f, bool hp) : first(fs, f, hp), second(fs, f, hp ? 1 : 0, 0, hp ? 0 : 1, 1.0) {}
    double operator()(double x) { return second(first(x)); }
};

} // namespace

// ---------------------------------------------------------------- dynamics

TEST(EffectDynamics, CompressorSettledGains)
{
    struct Case
    {
        const char* what;
        std::map<std::string, float> controls;
        float level;
        double expectDb;
    };
    // The expected gain is the overshoot times (1 / ratio - 1), plus the makeup. 24 dB over at 3:1
    // gives -16 dB, and 12 dB over at 20:1 gives -12 * 0.95 = -11.4 dB. The 0.01 level is -40 dB,
    // under the -24 dB threshold of the first case, so only the makeup is left.
    const Case cases[] = {
        { "init controls, full scale: 24 dB over at 3:1", {}, 1.0f, -16.0 },
        { "ratio 1 applies only the makeup", { { "ratio", 1.0f }, { "makeup", 6.0f } }, 1.0f, 6.0 },
        { "below the threshold only the makeup", { { "makeup", -3.0f } }, 0.01f, -3.0 },
        { "ratio 20 nearly holds the threshold", { { "ratio", 20.0f }, { "thresh", -12.0f } }, 1.0f, -12.0 * 0.95 },
    };
    for (const auto& c : cases) {
        Fx fx("fx_comp", 48000);
        fx.set(c.controls);
        // A constant input gives the detector a constant reading, so after 1.5 s what remains is
        // the static curve, free of attack and release ripple.
        const auto out = fx.runSeconds(1.5, dc(c.level));
        EXPECT_NEAR(toDb(settledRatio(out.l, c.level)), c.expectDb, 0.02) << c.what;
        EXPECT_NEAR(toDb(settledRatio(out.r, c.level)), c.expectDb, 0.02) << c.what;
    }
}

TEST(EffectDynamics, CompressorFadesInFromTheMakeupSmoother)
{
    Fx fx("fx_comp", 48000);
    // The makeup gain is smoothed from 0 with a step of 44.1 / 48000 = 0.00091875 of the remaining
    // distance. With a target gain of 1, the first sample of a 0.5 input is 0.000459, which both
    // channels must show.
    const auto out = fx.run(4, dc(0.5f));
    // The detector is still far below the threshold on the first sample.
    EXPECT_FLOAT_EQ(out.l[0], (44.1f / 48000.0f) * 0.5f);
    EXPECT_FLOAT_EQ(out.r[0], (44.1f / 48000.0f) * 0.5f);
}

TEST(EffectDynamics, GateAttenuatesTwoDbPerDbUpToItsDepth)
{
    struct Case
    {
        float belowDb;
        float depth;
        double expectDb;
    };
    // Each dB below the threshold costs 2 dB until the depth is reached: 5 dB below gives -10 dB,
    // 30 dB below would give -60 dB but stops at a depth of 24. A negative belowDb puts the level
    // above the threshold, where the gate must leave it alone.
    const Case cases[] = { { 5.0f, 24.0f, -10.0 }, { 30.0f, 24.0f, -24.0 }, { 30.0f, 60.0f, -60.0 }, { -6.0f, 24.0f, 0.0 } };
    for (const auto& c : cases) {
        Fx fx("fx_gate", 48000);
        fx.set("depth", c.depth);
        // Levels count down from -45 dB, so 5 dB below is -50 dB or an amplitude of about 0.0032.
        // Depth is the only control set here, so this number must follow the effect's default
        // threshold.
        const float level = std::pow(10.0f, (-45.0f - c.belowDb) / 20.0f);
        const auto out = fx.runSeconds(1.0, dc(level));
        EXPECT_NEAR(toDb(settledRatio(out.l, level)), c.expectDb, 0.05) << c.belowDb << " dB below";
    }
}

TEST(EffectDynamics, DeEsserIsAnAllPassBelowItsThreshold)
{
    // At -60 dB no gain is applied and the two bands simply add up again. The probes spread over
    // the spectrum because a mismatch between the band filters would show as a dip or bump near
    // the split frequency.
    for (double f : { 100.0, 3000.0, 5500.0, 8000.0, 15000.0 })
        EXPECT_NEAR(toneGainDb("fx_deess", {}, f, 48000, 0.001f), 0.0, 0.01) << f << " Hz";
}

TEST(EffectDynamics, DeEsserCompressesEachChannelByItsOwnUpperBand)
{
    Fx fx("fx_deess", 48000);
    // Loud sibilance on the left, the same tone 40 dB quieter on the right.
    const auto s = sine(8000.0, 48000.0, 0.5f);
    // The same tone feeds both channels at different levels. A detector shared between channels
    // would pull the quiet right side down together with the left, which the second expectation
    // rules out.
    const Gen gen = [&](long n, int ch) { return ch == 0 ? s(n, 0) : 0.01f * s(n, 0); };
    const auto out = fx.runSeconds(1.0, gen);
    // Only the second half of the run is measured, once the envelopes have settled. Each result is
    // divided by its own channel's input amplitude, 0.5 and 0.005.
    const size_t from = 24000, n = 24000;
    const double left = std::abs(phasor(out.l, from, n, 8000.0, 48000.0)) / 0.5;
    const double right = std::abs(phasor(out.r, from, n, 8000.0, 48000.0)) / (0.01 * 0.5);
    EXPECT_LT(toDb(left), -10.0);
    EXPECT_NEAR(toDb(right), 0.0, 0.01);
}

// Split, upper-band detector and compression gain of each channel against a plain model.
TEST(EffectDynamics, DeEsserMatchesAPlainModel)
{
    const double fs = 48000.0, freq = 4500.0, ratio = 6.0, thresh = -40.0;
    Fx fx("fx_deess", 48000);
    fx.set({ { "freq", float(freq) }, { "ratio", float(ratio) }, { "thresh", float(thresh) } });
    const Gen in = [](long n, int ch) {
        // The level switches between 0.05 and 0.6 every 3000 samples, so both the attack and the
        // release of the detector are exercised several times.
        const double env = (n / 3000) % 2 ? 0.6 : 0.05;
        return static_cast<float>(env * (0.6 * std::sin(0.02 * n) + 0.4 * std::sin((ch ? 1.3 : 1.1) * n)));
    };
    const int n = 20000;
    const auto out = fx.run(n, in);
    // These are one-pole factors for rates of 500, 20 and 1000 per second, meaning time constants
    // of 2 ms for attack, 50 ms for release and 1 ms for the gain smoother.
    const double pa = std::exp(-500.0 / fs), pr = std::exp(-20.0 / fs), q = std::exp(-1000.0 / fs);
    double worst = 0.0;
    for (int c = 0; c < 2; ++c) {
        // Filters, envelope and gain are created inside the channel loop, so neither channel's
        // model can influence the other.
        Butter3 lo(fs, freq, false), hi(fs, freq, true);
        double e = 0.0, G = 0.0;
        for (int i = 0; i < n; ++i) {
            const double x = in(i, c), l = lo(x), h = hi(x);
            // The choice between attack and release compares with the envelope before this sample
            // updates it; comparing afterwards would switch one sample off.
            const double k = std::abs(h) > e ? pa : pr;
            e = (1.0 - k) * std::abs(h) + k * e;
            // The gain is smoothed in dB. At ratio 6 each dB over the threshold asks for -0.833
            // dB, so 12 dB over heads for -10 dB. The tiny floor is the smallest normal float and
            // keeps the logarithm finite while the envelope is 0.
            G = q * G + (1.0 - q) * (1.0 / ratio - 1.0) * std::max(0.0, 20.0 * std::log10(std::max(e, 1.1754944e-38)) - thresh);
            // Only the upper band is scaled; the lower band passes at unity.
            const double y = l + std::pow(10.0, 0.05 * G) * h;
            worst = std::max(worst, std::abs(y - (c ? out.r : out.l)[static_cast<size_t>(i)]));
        }
    }
    EXPECT_LT(worst, 1e-3);
}

TEST(EffectDynamics, TransientShaperUnityAndOnsetBoost)
{
    {
        // With the controls at their defaults the gain must be exactly 1, so the output is
        // compared bit for bit rather than within a tolerance.
        Fx fx("fx_transient", 48000);
        const auto s = sine(440.0, 48000.0, 0.7f);
        const auto out = fx.run(20000, s);
        for (size_t i = 0; i < out.l.size(); ++i)
            ASSERT_EQ(out.l[i], s(static_cast<long>(i), 0)) << i;
    }
    Fx fx("fx_transient", 48000);
    fx.set("attack", 6.0f);
    // 100 ms of silence puts the envelopes at rest, so the step that follows is a clean onset.
    fx.run(4800, silence());
    const auto out = fx.runSeconds(1.0, dc(0.5f));
    double most = 0.0;
    for (size_t i = 0; i < 480; ++i) // the first 10 ms
        most = std::max(most, out.l[i] / 0.5);
    EXPECT_GT(toDb(most), 4.0);
    // The boost may not pass the 6 dB that the control asks for; the 1e-4 only absorbs float
    // rounding. The lower limit of 4 dB shows that the attack stage really responds to the step.
    EXPECT_LE(toDb(most), 6.0 + 1e-4);
    EXPECT_NEAR(toDb(out.l.back() / 0.5), 0.0, 0.05); // the envelopes have met
}

TEST(EffectDynamics, PumpCycle)
{
    {
        Fx fx("fx_pump", 48000);
        // At depth 0 the target gain is a constant 1, so after half a second only the smoother's
        // rounding may separate the output from the input.
        fx.set("depth", 0.0f);
        const auto out = fx.runSeconds(0.5, dc(1.0f));
        EXPECT_NEAR(out.l.back(), 1.0f, 1e-5f);
    }
    Fx fx("fx_pump", 48000);
    // At 2 Hz a cycle lasts 24000 samples. The target is 1 - depth * exp(-3 * phase / release), so
    // at sample 6000, a quarter cycle in, phase and release cancel and 1 - exp(-3) = 0.950
    // remains.
    fx.set({ { "depth", 1.0f }, { "release", 0.25f }, { "rate", 2.0f } });
    const auto out = fx.runSeconds(1.0, dc(1.0f));
    EXPECT_EQ(out.l[0], 0.0f); // the target is 0 on the first sample and the smoother starts at 0
    // A quarter cycle after the wrap at 24000 the target is 1 - e^-3.
    EXPECT_NEAR(out.l[30000], 1.0 - std::exp(-3.0), 0.01);
    EXPECT_NEAR(out.l[6000], 1.0 - std::exp(-3.0), 0.01);
    // The dip of the second cycle starts at the wrap, not before.
    const auto lowest = std::min_element(out.l.begin() + 20000, out.l.begin() + 28000) - out.l.begin();
    // The smoother still falls for a short while after the target jumps to 0, so the minimum comes
    // at the wrap or slightly later, never ahead of it. 400 samples are a little over 8 ms.
    EXPECT_GE(lowest, 24000);
    EXPECT_LE(lowest, 24000 + 400);
    EXPECT_GT(out.l[23990], 0.9f);
}

// The per-sample dynamics of several effects against plain models written
// from their descriptions, on a signal that swells, dips and pauses.
TEST(EffectDynamics, DynamicsMatchPlainModels)
{
    // Several of the models glide towards their control values with this 44.1 / fs step, starting
    // from 0. The comparison therefore covers the fade-in from the very first sample and not just
    // the settled state.
    const float fs = 48000.0f, sb = 44.1f / fs, sa = 1.0f - sb;
    // Turns a time constant in seconds into a one-pole factor. A time of practically 0 gives a
    // factor of 0, so the follower jumps straight to its input and nothing is divided by 0.
    auto pole = [&](float tau) { return std::abs(tau) < 1.1920929e-7f ? 0.0f : std::exp(-(1.0f / fs) / tau); };
    auto dB = [](float x) { return 20.0f * std::log10(std::max(x, 1.1754944e-38f)); };
    const Gen in = [](long n, int ch) {
        // The input is quiet, then loud, then silent, then moderate. This takes each model through
        // onset, compression, a full release and a second start. The right channel has its own
        // phase and level, so a wrong choice between maximum and sum in a detector would show.
        const double env = n < 6000 ? 0.05 : n < 20000 ? 0.9 : n < 30000 ? 0.0 : 0.3;
        return static_cast<float>(env * std::sin(0.031 * n + ch) * (ch ? 0.7 : 1.0));
    };
    const int n = 40000;
    struct Case
    {
        const char* name;
        std::map<std::string, float> controls;
        // Returns the model's (left, right) for sample i.
        std::function<std::pair<float, float>(float L, float R)> model;
        float tol;
    };
    // fx_comp
    float cE1 = 0, cE2 = 0, cM = 0;
    // Attack and release arrive in milliseconds, hence the 0.001. The factor ck is a power-of-ten
    // exponent per dB of overshoot: -0.05 * 0.8 = -0.04, so 10 dB over gives 10^-0.4, an 8 dB
    // reduction.
    const float cpa = pole(15.0f * 0.001f), cpr = pole(90.0f * 0.001f), cMk = std::pow(10.0f, 0.05f * 4.0f);
    const float ck = -0.05f * (1.0f - 1.0f / 5.0f);
    // fx_gate
    float gE1 = 0, gE2 = 0, gS = 0;
    // The release is 80 ms and the second stage of the detector smooths over 2 ms.
    const float gpr = pole(0.08f), gp2 = std::exp(-500.0f / fs);
    // master_limiter
    float mD = 0, mE = 0, mG = 0;
    // Time constants of 0.8 ms for attack, 0.5 s for release and 0.4 ms for the gain smoother.
    const float mpa = std::exp(-1250.0f / fs), mpr = std::exp(-2.0f / fs), mq = std::exp(-2500.0f / fs);
    const float mC = std::pow(10.0f, 0.05f * -2.0f), mDg = std::pow(10.0f, 0.05f * 6.0f);
    // fx_transient
    float tE = 0, tF = 0, tS = 0, tHl = 0, tHs = 0, tLo = 0, tSh = 0;
    // fx_pump
    float pP = 0, pG = 0;
    bool pFirst = true;
    const Case cases[] = {
        { "fx_comp", { { "attack", 15.0f }, { "release", 90.0f }, { "ratio", 5.0f }, { "thresh", -20.0f }, { "makeup", 4.0f } },
          [&](float L, float R) {
              // The louder channel controls both, so the stereo image does not shift. The first
              // envelope rises at once and falls with the release time, and the second one smooths
              // its rise with the attack time.
              const float v = std::max(std::abs(L), std::abs(R));
              cE1 = std::max(v, cpr * cE1 + (1.0f - cpr) * v);
              cE2 = (1.0f - cpa) * cE1 + cpa * cE2;
              // The added 1e-9 gives silence a level of -180 dB, a finite number far under the
              // threshold.
              const float g = std::pow(10.0f, ck * std::max(0.0f, dB(cE2 + 1e-9f) - -20.0f));
              cM = sb * cMk + sa * cM;
              return std::make_pair(cM * L * g, R * cM * g);
          },
          1e-5f },
        { "fx_gate", { { "rel", 0.08f }, { "thresh", -30.0f }, { "depth", 40.0f } },
          [&](float L, float R) {
              const float v = std::max(std::abs(L), std::abs(R));
              gE1 = std::max(v, gpr * gE1 + (1.0f - gpr) * v);
              gE2 = (1.0f - gp2) * gE1 + gp2 * gE2;
              // The attenuation is twice the distance below -30 dB, limited by the depth: a level
              // of -40 dB gives 20 dB, and from -50 dB down it stays at 40 dB.
              const float a = std::min(2.0f * std::max(0.0f, -30.0f - dB(gE2 + 1e-9f)), 40.0f);
              // The gate smooths the linear gain, not the dB value, so it opens from 0 at the
              // start of the run.
              gS = sb * std::pow(10.0f, -0.05f * a) + sa * gS;
              return std::make_pair(gS * L, R * gS);
          },
          1e-5f },
        { "master_limiter", { { "ceiling", -2.0f }, { "drive", 6.0f } },
          [&](float L, float R) {
              // The drive comes before the detector, so raising it also increases the reduction.
              // The drive itself glides up from 0.
              mD = sb * mDg + sa * mD;
              const float a = L * mD, b = R * mD, v = std::abs(a) + std::abs(b);
              const float q = v > mE ? mpa : mpr;
              mE = (1.0f - q) * v + q * mE;
              // Each dB above -6 dB asks for -0.75 dB, which is a 4:1 ratio. mG stays at or below
              // 0 because it starts at 0 and takes in only zero or negative terms.
              mG = mq * mG - 0.75f * (1.0f - mq) * std::max(0.0f, dB(mE) + 6.0f);
              const float g = std::pow(10.0f, 0.05f * mG);
              // The smoothed gain cannot catch a sudden peak in time, so the clamp at the ceiling
              // is what bounds the output.
              return std::make_pair(std::max(-mC, std::min(mC, a * g)), std::max(-mC, std::min(mC, b * g)));
          },
          1e-5f },
        { "fx_transient", { { "attack", 9.0f }, { "sustain", -6.0f } },
          [&](float L, float R) {
              // pk rises at once and decays with factor p; sm is a plain one-pole smoother. Both
              // change the envelope passed to them, so the order of the calls below matters: the
              // smoothers need this sample's peak values.
              auto pk = [](float& e, float p, float v) { e = std::max(v, p * e + (1.0f - p) * v); };
              auto sm = [](float& y, float p, float x) { y = (1.0f - p) * x + p * y; };
              const float v = std::max(std::abs(L), std::abs(R));
              pk(tE, std::exp(-16.666666f / fs), v);
              sm(tF, std::exp(-2000.0f / fs), tE);
              // Both smoothers follow the same peak envelope, one within 0.5 ms and the other
              // within 25 ms. They differ while the level rises and meet again when it is steady,
              // which marks the onset.
              sm(tS, std::exp(-40.0f / fs), tE);
              pk(tHl, std::exp(-2.857143f / fs), v);
              pk(tHs, std::exp(-33.333332f / fs), v);
              sm(tLo, std::exp(-1000.0f / fs), tHl);
              // This pair starts from peak envelopes that release over 0.35 s and 30 ms. They
              // agree while the sound is held and drift apart once it falls, which marks the tail.
              sm(tSh, std::exp(-1000.0f / fs), tHs);
              auto w = [](float a, float b) {
                  // The difference of the two levels in dB is divided by 6 and limited to 0 to 1.
                  // A gap of 3 dB applies half of the control's dB amount, and 6 dB or more
                  // applies all of it. A negative gap counts as 0.
                  const float u = 0.166667f * std::max(0.0f, 20.0f * (std::log10(std::max(a + 1e-9f, 1.1754944e-38f)) -
                                                                       std::log10(std::max(b + 1e-9f, 1.1754944e-38f))));
                  return u < 1.0f ? u : 1.0f;
              };
              const float g = std::pow(10.0f, 0.05f * (9.0f * w(tF, tS) + -6.0f * w(tLo, tSh)));
              return std::make_pair(L * g, R * g);
          },
          1e-4f },
        { "fx_pump", { { "rate", 3.1f }, { "depth", 0.8f }, { "release", 0.3f } },
          [&](float L, float R) {
              const float inc = 3.1f * (1.0f / fs);
              // The phase stays at 0 for the first sample and advances from the second on. Without
              // this flag the whole model would run one sample ahead of the effect.
              if (!pFirst)
                  pP = (pP + inc) - std::floor(pP + inc);
              pFirst = false;
              const float p2 = std::exp(-500.0f / fs);
              // The target gain drops to 1 - 0.8 = 0.2 at the start of a cycle and recovers
              // exponentially; the 2 ms smoother rounds off the drop.
              pG = (1.0f - p2) * (1.0f - 0.8f * std::exp((-3.0f / 0.3f) * pP)) + p2 * pG;
              return std::make_pair(pG * L, R * pG);
          },
          1e-5f },
    };
    for (const auto& c : cases) {
        Fx fx(c.name, 48000);
        fx.set(c.controls);
        const auto out = fx.run(n, in);
        float worst = 0.0f;
        for (int i = 0; i < n; ++i) {
            // The model gets exactly the input that the effect saw, because the effect is new in
            // each case and its sample count starts at 0.
            const auto [l, r] = c.model(in(i, 0), in(i, 1));
            worst = std::max({ worst, std::abs(out.l[static_cast<size_t>(i)] - l), std::abs(out.r[static_cast<size_t>(i)] - r) });
        }
        EXPECT_LT(worst, c.tol) << c.name;
    }
}

// --------------------------------------------------------------- multiband

TEST(EffectMultiband, LinearWhileEveryRatioIsOne)
{
    // With a ratio of 1 the factor (1 / ratio - 1) is 0, so no level can produce a gain change and
    // the effect must behave as a linear filter.
    const std::map<std::string, float> flat = { { "low_ratio", 1.0f }, { "mid_ratio", 1.0f }, { "high_ratio", 1.0f } };
    Fx quiet("fx_multiband", 48000), loud("fx_multiband", 48000);
    quiet.set(flat);
    loud.set(flat);
    auto noiseish = [](long n, int ch) {
        return 0.05f * static_cast<float>(std::sin(0.013 * n + ch) + std::sin(0.31 * n) + std::sin(1.7 * n + 2 * ch));
    };
    const auto a = quiet.run(24000, noiseish);
    // The same signal 20 dB louder must come out exactly ten times as large. Any gain that
    // depended on the level would differ between the two instances. The tolerance is relative,
    // with a small absolute part for samples near 0.
    const auto b = loud.run(24000, [&](long n, int ch) { return 10.0f * noiseish(n, ch); });
    for (size_t i = 0; i < a.l.size(); ++i) {
        ASSERT_NEAR(b.l[i], 10.0f * a.l[i], 1e-5f + 5e-4f * std::abs(b.l[i])) << i;
        ASSERT_NEAR(b.r[i], 10.0f * a.r[i], 1e-5f + 5e-4f * std::abs(b.r[i])) << i;
    }
}

// Band split, per-band detectors and gains against a plain model (the
// sections computed in double precision from their bilinear prototypes).
TEST(EffectMultiband, MatchesAPlainModel)
{
    static constexpr double fs = 48000.0;
    const double xl = 200.0, xh = 3000.0, sq2 = 1.4142135;
    // A1 = sqrt(2) makes each section a second-order Butterworth filter.
    auto lp = [&](double f) { return Biquad(fs, f, 0, 0, 1, sq2); };
    auto hp = [&](double f) { return Biquad(fs, f, 1, 0, 0, sq2); };
    struct Chan
    {
        std::vector<Biquad> high, low, mid;
    };
    Chan ch[2];
    for (auto& c : ch) {
        // Two identical Butterworth sections in series form a fourth-order Linkwitz-Riley filter.
        // The middle band needs four: two high-passes at the lower crossover, then two low-passes
        // at the upper one. Each channel owns its sections because they hold state.
        c.high = { hp(xh), hp(xh) };
        c.low = { lp(xl), lp(xl) };
        c.mid = { hp(xl), hp(xl), lp(xh), lp(xh) };
    }
    const double attack = 10.0, release = 120.0, makeup = 3.0;
    // Index 0 is the low band, 1 the middle and 2 the high, the same order as in the band, env and
    // G arrays.
    const double ratio[3] = { 3.0, 2.0, 4.0 }, thresh[3] = { -20.0, -30.0, -25.0 };
    // The times are in milliseconds: a 10 ms attack is 480 samples, so pa = exp(-1 / 480). The
    // gain smoother uses half of the attack time, 240 samples.
    const double pa = std::exp(-1.0 / (attack * 0.001 * fs)), pr = std::exp(-1.0 / (release * 0.001 * fs));
    const double q = std::exp(-1.0 / (attack * 0.0005 * fs)), M = std::pow(10.0, makeup / 20.0);
    double env[3] = {}, G[3] = {}, m = 0.0;

    Fx fx("fx_multiband", 48000);
    fx.set({ { "xlow", float(xl) }, { "xhigh", float(xh) }, { "attack", float(attack) }, { "release", float(release) }, { "makeup", float(makeup) },
             { "low_ratio", 3.0f }, { "mid_ratio", 2.0f }, { "high_ratio", 4.0f }, { "low_thresh", -20.0f }, { "mid_thresh", -30.0f },
             { "high_thresh", -25.0f } });
    const Gen in = [](long n, int c) {
        const double env = n < 8000 ? 0.9 : n < 16000 ? 0.1 : 0.5;
        return static_cast<float>(env * (0.5 * std::sin(0.011 * n + c) + 0.3 * std::sin(0.21 * n) + 0.2 * std::sin(1.9 * n + 2 * c)));
    };
    const int n = 24000;
    const auto out = fx.run(n, in);
    double worst = 0.0, peak = 0.0;
    for (int i = 0; i < n; ++i) {
        double band[3][2];
        for (int c = 0; c < 2; ++c) {
            const double x = in(i, c);
            // Each section is called once per sample, nested so that the inner one runs first.
            // Calling a section twice would advance its state twice.
            band[2][c] = ch[c].high[1](ch[c].high[0](x));
            band[0][c] = ch[c].low[1](ch[c].low[0](x));
            band[1][c] = ch[c].mid[3](ch[c].mid[2](ch[c].mid[1](ch[c].mid[0](x))));
        }
        double g[3];
        for (int b = 0; b < 3; ++b) {
            // The detector adds the magnitudes of both channels, so equal channels read 6.02 dB
            // higher than one channel alone. All bands have their own envelope, but left and right
            // share it.
            const double v = std::abs(band[b][0]) + std::abs(band[b][1]);
            const double k = v > env[b] ? pa : pr;
            env[b] = (1.0 - k) * v + k * env[b];
            const double level = 20.0 * std::log10(std::max(env[b], 1.1754944e-38));
            // For the low band at 3:1, a level 12 dB over the threshold moves the gain towards -8
            // dB. Below the threshold the target is 0 dB.
            G[b] = q * G[b] + (1.0 - q) * (1.0 / ratio[b] - 1.0) * std::max(0.0, level - thresh[b]);
            g[b] = std::pow(10.0, 0.05 * G[b]);
        }
        // The makeup gain glides from 0, so the output of both effect and model fades in.
        m = (44.1 / fs) * M + (1.0 - 44.1 / fs) * m;
        for (int c = 0; c < 2; ++c) {
            const double y = (band[0][c] * g[0] + band[1][c] * g[1] + band[2][c] * g[2]) * m;
            worst = std::max(worst, std::abs(y - (c ? out.r : out.l)[static_cast<size_t>(i)]));
            peak = std::max(peak, std::abs(y));
        }
    }
    // The limit scales with the model's loudest sample, since rounding errors in the cascaded
    // float filters grow with the signal.
    EXPECT_LT(worst, 1e-3 * peak);
}

TEST(EffectMultiband, LowBandGainAndStereoDetection)
{
    // A steady level passes only the low band (the Linkwitz-Riley low-pass
    // keeps DC at unity, the other bands block it).
    struct Case
    {
        const char* what;
        bool bothChannels;
        double expectDb;
    };
    // Each channel is at about 0.2506, and the two magnitudes add up to 0.501, which is -6 dB.
    // That is 12 dB over the threshold, and 2:1 halves it to a 6 dB reduction. One channel alone
    // is 5.98 dB over, so the reduction is about 2.99 dB.
    const float a = 0.5f * std::pow(10.0f, -6.0f / 20.0f); // |L| + |R| reads -6 dB
    const Case cases[] = { { "both channels: 12 dB over at 2:1", true, -6.0 },
                           { "one channel reads 6.02 dB lower", false, -(12.0 - 6.0206) / 2.0 } };
    for (const auto& c : cases) {
        Fx fx("fx_multiband", 48000);
        const auto out = fx.runSeconds(3.0, [&](long, int ch) { return (ch == 0 || c.bothChannels) ? a : 0.0f; });
        EXPECT_NEAR(toDb(settledRatio(out.l, a)), c.expectDb, 0.05) << c.what;
    }
}

// ------------------------------------------------------------------ limiters

TEST(EffectLimiters, LatencyIsDeclaredAndMatchesTheSignal)
{
    struct Case
    {
        const char* name;
        int rate;
        int expect;
    };
    // The brick-wall figures fit a latency of 5 ms: 0.005 * 44100 = 220.5 is cut to 220, and at
    // 48000 it is exactly 240. The true-peak and soft-clip figures do not change with the rate, as
    // latencies counted in samples should not.
    const Case cases[] = { { "fx_brickwall", 44100, 220 }, { "fx_brickwall", 48000, 240 }, { "fx_brickwall", 192000, 960 },
                           { "fx_truepeak", 44100, 288 },  { "fx_truepeak", 96000, 288 },  { "fx_softclip", 48000, 31 },
                           { "fx_softclip", 22050, 31 },   { "master_limiter", 48000, 0 } };
    for (const auto& c : cases) {
        Fx fx(c.name, c.rate);
        EXPECT_EQ(declaredLatency(fx), c.expect) << c.name << " at " << c.rate;
        // The silence lets control smoothers settle, so the impulse meets a steady gain and its
        // largest output sample marks the delay.
        fx.run(2000, silence());
        // Index 2100 is sample 100 of this run, which is why 100 is subtracted from the peak
        // position. The amplitude of 0.1 is low enough to keep the limiters from reshaping the
        // impulse.
        const auto out = fx.run(4096, impulseAt(2000 + 100, 0.1f));
        EXPECT_EQ(static_cast<int>(argPeak(out.l)) - 100, c.expect) << c.name << " at " << c.rate;
        EXPECT_EQ(static_cast<int>(argPeak(out.r)) - 100, c.expect) << c.name << " at " << c.rate;
    }
}

TEST(EffectLimiters, TruePeakPassesQuietSignalsDelayedAndNeverExceedsItsTarget)
{
    {
        Fx fx("fx_truepeak", 48000);
        const auto out = fx.run(1024, impulseAt(0, 0.1f));
        // Two stages delay by 144 samples each. An impulse below the target must come out
        // untouched, with exact zeros on both sides, so the gain has to be exactly 1 there.
        EXPECT_EQ(out.l[288], 0.1f);
        EXPECT_EQ(peakOf(out.l, 0, 288), 0.0f);
        EXPECT_EQ(peakOf(out.l, 289), 0.0f);
    }
    for (float ceiling : { -1.0f, -6.0f, 0.0f }) {
        Fx fx("fx_truepeak", 48000);
        fx.set("ceiling", ceiling);
        // The last stage aims 0.1 dB under the ceiling: for a ceiling of -1 dB the limit is -1.1
        // dB, about 0.881.
        const float t2 = std::pow(10.0f, 0.05f * (ceiling - 0.1f));
        // Inter-sample peaks: a loud tone near a quarter of the rate, then bursts.
        const auto s = sine(11997.0, 48000.0, 2.0f);
        // The amplitude alternates between 0.6 and 2.0 every 3000 samples, which forces repeated
        // attacks and releases.
        const auto out = fx.run(48000, [&](long n, int ch) { return (n / 3000) % 2 ? s(n, ch) : 0.3f * s(n, ch); });
        EXPECT_LE(peakOf(out.l), t2) << ceiling;
        EXPECT_LE(peakOf(out.r), t2) << ceiling;
        // The lower bound stops an effect that mutes or reduces far too much from passing the two
        // limits above.
        EXPECT_GT(peakOf(out.l), 0.8f * t2) << ceiling;
    }
}

// Both stages sample by sample against a plain model: windowed-sinc peak
// estimate, held reduction, 128-sample maximum and moving average, 144-sample delay.
TEST(EffectLimiters, TruePeakMatchesAPlainModelOfItsStages)
{
    const float fs = 48000.0f, ceiling = -3.0f;
    double taps[3][32];
    for (int ph = 0; ph < 3; ++ph) {
        const double phi = 0.25 * (ph + 1);
        double sum = 0.0;
        for (int k = 0; k < 32; ++k) {
            // The three phases sit at 0.25, 0.5 and 0.75 between two samples, so t is never a
            // whole number and sin(pi t) / (pi t) never becomes 0 / 0.
            const double t = k - 15 - phi;
            const double w = 0.54 - 0.46 * std::cos(2.0 * kPi * k / 31.0);
            taps[ph][k] = std::sin(kPi * t) / (kPi * t) * w;
            sum += taps[ph][k];
        }
        // Scaling the taps to a sum of 1 makes a constant signal read as its own level, so the
        // truncated window does not bias the estimate.
        for (double& h : taps[ph])
            h /= sum;
    }
    // The held reduction decays with a time constant of 80 ms.
    const float k80 = std::exp(-12.5f / fs);
    struct Stage
    {
        std::vector<float> xl, xr, h, m;
        float held = 0.0f;
    };
    auto runStage = [&](Stage& st, float T, float inL, float inR, float& outL, float& outR) {
        st.xl.push_back(inL);
        st.xr.push_back(inR);
        const long n = static_cast<long>(st.xl.size()) - 1;
        // Reads d samples back from the newest entry; times before the start count as 0, like
        // cleared delay lines.
        auto x = [n](const std::vector<float>& v, long d) { return n - d >= 0 ? v[static_cast<size_t>(n - d)] : 0.0f; };
        auto estimate = [&](const std::vector<float>& v) {
            // The interpolated points lie between the samples 15 and 16 steps back, so those two
            // are included directly. Together with the three phases this checks the waveform at
            // quarter-sample steps.
            float e = std::max(std::abs(x(v, 15)), std::abs(x(v, 16)));
            for (const auto& tp : taps) {
                double y = 0.0;
                for (int k = 0; k < 32; ++k)
                    y += x(v, k) * tp[k];
                e = std::max(e, static_cast<float>(std::abs(y)));
            }
            return e;
        };
        const float peak = std::max(estimate(st.xl), estimate(st.xr));
        // The reduction is 0 while the peak is at or below T, because the divisor is at least T. A
        // peak of 2T gives 0.5, which halves the signal.
        const float r = 1.0f - T / std::max(peak, T);
        st.held = std::max(r, k80 * st.held);
        st.h.push_back(st.held);
        float mx = 0.0f;
        // The maximum holds each reduction for 128 samples, and the average below turns its edges
        // into ramps of 128 samples. After 128 equal values the average has reached the full
        // reduction.
        for (long d = 0; d < 128; ++d)
            mx = std::max(mx, x(st.h, d));
        st.m.push_back(mx);
        double sum = 0.0;
        for (long d = 0; d < 128; ++d)
            sum += x(st.m, d);
        const float gain = 1.0f - static_cast<float>(sum) * 0.0078125f;
        // The audio is delayed by 144 samples, the 16 of the estimator plus the 128 of the ramp,
        // so a peak leaves only when the gain has come down. The clamp takes what the slight decay
        // of the held value lets through.
        outL = std::max(-T, std::min(T, x(st.xl, 144) * gain));
        outR = std::max(-T, std::min(T, x(st.xr, 144) * gain));
    };
    // The first stage aims 1 dB under the ceiling and the second 0.1 dB under it, here -4 dB and
    // -3.1 dB.
    const float t1 = std::pow(10.0f, 0.05f * (ceiling - 1.0f)), t2 = std::pow(10.0f, 0.05f * (ceiling - 0.1f));
    Fx fx("fx_truepeak", 48000);
    fx.set("ceiling", ceiling);
    const auto tone = sine(9001.0, fs, 1.0f);
    const Gen in = [&](long n, int ch) { return (n / 2000) % 3 == 1 ? 1.6f * tone(n, ch) : (ch ? 0.3f : 0.5f) * tone(n, 0); };
    const int n = 9000;
    const auto out = fx.run(n, in);
    Stage s1, s2;
    float worst = 0.0f;
    for (int i = 0; i < n; ++i) {
        float aL, aR, bL, bR;
        runStage(s1, t1, in(i, 0), in(i, 1), aL, aR);
        // The second stage works on the first one's delayed and reduced output, so the delays add
        // up to 288 samples and the order cannot be swapped.
        runStage(s2, t2, aL, aR, bL, bR);
        worst = std::max({ worst, std::abs(out.l[static_cast<size_t>(i)] - bL), std::abs(out.r[static_cast<size_t>(i)] - bR) });
    }
    EXPECT_LT(worst, 1e-4f);
    // Two silent or unreduced signals would also agree, so the held reduction must span more than
    // 0.1 during the run.
    EXPECT_LT(*std::min_element(s1.h.begin(), s1.h.end()) + 0.1f, *std::max_element(s1.h.begin(), s1.h.end()))
        << "the input should drive the limiter into reduction";
}

TEST(EffectLimiters, BrickwallSettlesAtTheCeilingAndHoldsItsReduction)
{
    {
        Fx fx("fx_brickwall", 48000);
        const auto out = fx.runSeconds(1.0, dc(2.0f));
        // A ceiling of -1 dB as an amplitude, about 0.891. The input of 2.0 is above it, so the
        // settled output must sit on it without a single sample passing it.
        const float c = std::pow(10.0f, -0.05f);
        EXPECT_LE(peakOf(out.l), c);
        EXPECT_LE(peakOf(out.r), c);
        EXPECT_NEAR(out.l.back(), c, 1e-4f);
    }
    // One peak of 2.0 over a steady 0.1: the reduction holds for 50 ms
    // (2400 samples at 48 kHz), then the 0.2 s release begins.
    Fx fx("fx_brickwall", 48000);
    const long peakAt = 4800;
    // Away from the peak the input is a constant 0.1, so dividing the output by 0.1 reads the gain
    // directly. Only the delayed peak itself would give a wrong reading, and the indices used
    // below avoid it.
    const auto out = fx.run(24000, [&](long n, int) { return n == peakAt ? 2.0f : 0.1f; });
    // The gain computed at sample n scales the input of sample n - d.
    auto gainAt = [&](long n) { return out.l[static_cast<size_t>(n)] / 0.1f; };
    const float held = gainAt(peakAt + 400); // the 0.8 ms attack has settled
    // Bringing 2.0 down to the ceiling of about 0.891 takes a gain near 0.446.
    EXPECT_LT(held, 0.5f);
    EXPECT_NEAR(gainAt(peakAt + 2390), held, 0.002f);
    // 2400 samples into the release the gain must have risen clearly, while the check just before
    // the hold ends still finds it unchanged.
    EXPECT_GT(gainAt(peakAt + 2400 + 2400), held + 0.05f);
    EXPECT_NEAR(gainAt(peakAt - 10), 1.0f, 1e-6f);
}

TEST(EffectLimiters, MasterLimiterSettlesAndClipsAtTheCeiling)
{
    {
        Fx fx("master_limiter", 48000);
        const auto out = fx.runSeconds(4.0, dc(0.5f));
        // Both channels at 0.5 add up to 1.0, or 0 dB at the detector. That is 6 dB above the -6
        // dB threshold, and three quarters of it, 4.5 dB, is taken off.
        EXPECT_NEAR(out.l.back(), 0.5 * std::pow(10.0, -4.5 / 20.0), 2e-3);
        EXPECT_NEAR(out.r.back(), 0.5 * std::pow(10.0, -4.5 / 20.0), 2e-3);
    }
    for (float ceiling : { -1.0f, -9.0f }) {
        Fx fx("master_limiter", 48000);
        fx.set({ { "ceiling", ceiling }, { "drive", 12.0f } });
        // The drive glides up to its 12 dB during the silence. The loud tone then hits the fully
        // driven limiter while its envelope is still at rest, the hardest case for the final
        // clamp.
        fx.runSeconds(0.2, silence());
        const auto out = fx.runSeconds(0.5, sine(100.0, 48000.0, 1.5f)); // sudden loud input
        EXPECT_LE(peakOf(out.l), std::pow(10.0f, 0.05f * ceiling)) << ceiling;
        EXPECT_GT(peakOf(out.l), 0.9f * std::pow(10.0f, 0.05f * ceiling)) << ceiling;
    }
}

// ------------------------------------------------------------- drive, lo-fi

TEST(EffectDrive, SoftclipGainsAndClipLevels)
{
    struct Case
    {
        float drive;
        float clipLevel;
    };
    // The clipper computes tanh(g x) / g, so its limit is 1 / g: 1 without drive, and about 0.251
    // at 12 dB.
    for (const Case c : { Case{ 0.0f, 1.0f }, Case{ 12.0f, 1.0f / std::pow(10.0f, 0.6f) } }) {
        // Small low-frequency signals pass at about 0.996.
        EXPECT_NEAR(toneGainDb("fx_softclip", { { "drive", c.drive } }, 100.0, 48000, 0.001f), toDb(0.9958), 0.01) << c.drive;
        Fx fx("fx_softclip", 48000);
        fx.set("drive", c.drive);
        const auto out = fx.runSeconds(0.5, sine(100.0, 48000.0, 8.0f));
        // The first 100 ms are skipped because the drive starts near 0. There tanh(g x) / g hardly
        // clips, and the input of 8.0 would exceed the settled limit.
        const float p = peakOf(out.l, 4800);
        // The margin of 10 percent leaves room for the filter after the clipper, which can
        // overshoot on the flattened wave.
        EXPECT_LT(p, 1.1f * c.clipLevel) << c.drive;
        EXPECT_GT(p, 0.9f * c.clipLevel) << c.drive;
    }
}

// The half-band pair and the clipper sample by sample against a plain model.
TEST(EffectDrive, SoftclipMatchesAPlainModel)
{
    const double o[16] = { 0.6301972, -0.19336526, 0.09729849, -0.05164404, 0.024531988, -0.007361487, -0.003293757, 0.00927321,
                           -0.011850124, 0.012050141, -0.01074012, 0.00863951, -0.0063390755, 0.0040928987, -0.0029389453, 0.0014493224 };
    const double e[16] = { 0.91845846, 0.080039404, -0.0756591, 0.068803534, -0.060066942, 0.050180957, -0.039921504, 0.03001481,
                           -0.021067325, 0.013509034, -0.007569385, 0.0032839319, -0.0005279349, -0.0010161299, 0.0013272606, -0.002636371 };
    // ho mirrors its 16 values round the point between taps 15 and 16, giving 32 taps. he mirrors
    // round tap 15, giving 31. This is why the loops below run to different lengths.
    auto ho = [&](int k) { return k <= 15 ? o[15 - k] : o[k - 16]; };
    auto he = [&](int k) { return e[std::abs(k - 15)]; };
    const float rate = 48000.0f, drive = 6.0f;
    const float gd = std::pow(10.0f, 0.05f * drive), b = 44.1f / rate;
    Fx fx("fx_softclip", 48000);
    fx.set("drive", drive);
    const Gen in = [](long n, int) { return 1.5f * static_cast<float>(std::sin(0.21 * n) * std::sin(0.0007 * n)); };
    const int n = 6000;
    const auto out = fx.run(n, in);
    std::vector<double> x, ca, cb;
    double l = 0.0, ePrev = 0.0, worst = 0.0;
    auto back = [](const std::vector<double>& v, int d) { return static_cast<int>(v.size()) - 1 - d >= 0 ? v[v.size() - 1 - static_cast<size_t>(d)] : 0.0; };
    for (int i = 0; i < n; ++i) {
        // The smoothed drive is updated before it is used, so it is above 0 on the first sample
        // and the divisions below are valid.
        l = b * gd + (1.0 - b) * l;
        x.push_back(in(i, 0));
        double a = 0.0, bb = 0.0;
        for (int k = 0; k < 32; ++k)
            a += back(x, k) * ho(k);
        for (int k = 0; k < 31; ++k)
            bb += back(x, k) * he(k);
        ca.push_back(std::tanh(l * a) / l);
        // The two filters yield the two interleaved phases of the signal at twice the rate, and
        // each phase is clipped on its own.
        cb.push_back(std::tanh(l * bb) / l);
        // The 32-tap path delays by 15.5 samples twice, 31 in all. The 31-tap path delays by 15
        // twice, 30 in all, so it is held back one more sample through ePrev to line up. This
        // matches the latency of 31 that the limiter tests expect.
        double y = ePrev, eNow = 0.0;
        for (int k = 0; k < 32; ++k)
            y += back(ca, k) * ho(k) * 0.5;
        for (int k = 0; k < 31; ++k)
            eNow += back(cb, k) * he(k) * 0.5;
        ePrev = eNow;
        worst = std::max(worst, std::abs(y - out.l[static_cast<size_t>(i)]));
    }
    EXPECT_LT(worst, 1e-4);
}

TEST(EffectDrive, SaturatorMixAndSteadyInput)
{
    {
        Fx fx("fx_saturate", 48000);
        // At mix 0 the dry path must be the input itself, bit for bit, however the wet path
        // behaves.
        fx.set("mix", 0.0f);
        const auto s = sine(220.0, 48000.0, 0.8f);
        const auto out = fx.run(4800, s);
        for (size_t i = 0; i < out.l.size(); ++i)
            ASSERT_EQ(out.l[i], s(static_cast<long>(i), 0));
    }
    // A steady input takes the tanh((u + u') / 2) branch every sample.
    Fx fx("fx_saturate", 48000);
    const auto out = fx.runSeconds(1.0, dc(0.5f));
    ASSERT_TRUE(allFinite(out));
    // 6 dB of drive is a factor of 1.995, so the output settles at 0.7 * tanh(0.998), about 0.532.
    // The tone filter has no effect here because it passes DC at unity.
    const double d = std::pow(10.0, 6.0 / 20.0);
    EXPECT_NEAR(out.l.back(), 0.7 * std::tanh(d * 0.5), 1e-4);
    // Small signals: only 0.7 times the driven signal at mix 1 (the 3500 Hz
    // tone low-pass is flat at 50 Hz within 0.001 dB).
    EXPECT_NEAR(toneGainDb("fx_saturate", {}, 50.0, 48000, 0.0005f), toDb(0.7 * d), 0.01);
}

// The antiderivative saturator and its tone filter against a plain model
// (slow passages take the tanh of the mean, fast ones the difference quotient).
TEST(EffectDrive, SaturatorMatchesAPlainModel)
{
    const float fs = 48000.0f, drive = 12.0f, tone = 2500.0f, mix = 0.7f;
    Fx fx("fx_saturate", 48000);
    fx.set({ { "drive", drive }, { "tone", tone }, { "mix", mix } });
    // The left channel moves fast and mostly takes the difference quotient. The right one is so
    // slow that near its crests two neighbours differ by less than 1e-4, which reaches the other
    // branch.
    const Gen in = [](long n, int ch) { return static_cast<float>(0.8 * std::sin((ch ? 0.0002 : 0.05) * n) + (ch ? 0.0 : 0.1 * std::sin(0.9 * n))); };
    const int n = 20000;
    const auto out = fx.run(n, in);
    // This is log(2 cosh x), the integral of tanh x, written so that a large x does not overflow
    // an exponential. Its constant log 2 cancels in the difference.
    auto F = [](float x) { return std::abs(x) + std::log(1.0f + std::exp(-2.0f * std::abs(x))); };
    const float gd = std::pow(10.0f, 0.05f * drive), c = 1.0f / std::tan((3.1415927f / fs) * tone);
    float d = 0.0f, up[2] = {}, sp[2] = {}, yp[2] = {}, worst = 0.0f;
    for (int i = 0; i < n; ++i) {
        d = (44.1f / fs) * gd + (1.0f - 44.1f / fs) * d;
        for (int ch = 0; ch < 2; ++ch) {
            const float x = in(i, ch), u = d * x;
            // The quotient is the mean of tanh over the segment between two samples, which softens
            // aliasing. When the two are nearly equal it would divide one rounding error by
            // another, so the tanh of the midpoint takes over.
            const float sat = std::abs(u - up[ch]) < 1e-4f ? std::tanh((u + up[ch]) / 2.0f) : (F(u) - F(up[ch])) / (u - up[ch]);
            const float y = (sat + sp[ch] - (1.0f - c) * yp[ch]) / (1.0f + c);
            // The state for the next sample is stored after both formulas have read the old
            // values.
            up[ch] = u;
            sp[ch] = sat;
            yp[ch] = y;
            // The dry part uses the undriven x, and the wet part carries a fixed factor of 0.7 on
            // top of the mix.
            worst = std::max(worst, std::abs((ch ? out.r : out.l)[static_cast<size_t>(i)] - (0.7f * mix * y + (1.0f - mix) * x)));
        }
    }
    EXPECT_LT(worst, 2e-3f);
}

// Crossover pair, saturator and the shaped copy (220 Hz high-pass, +4 dB at
// 1 kHz over 800 Hz, 6.5 kHz low-pass) against a plain model.
TEST(EffectDrive, BassGritMatchesAPlainModel)
{
    const double fs = 48000.0, drive = 15.0, grit = 0.8, xover = 90.0;
    Fx fx("fx_bass_grit", 48000);
    fx.set({ { "drive", float(drive) }, { "grit", float(grit) }, { "xover", float(xover) } });
    const Gen in = [](long n, int ch) { return static_cast<float>(0.6 * std::sin(0.009 * n + ch) + 0.2 * std::sin(0.3 * n)); };
    const int n = 20000;
    const auto out = fx.run(n, in);
    const double gd = std::pow(10.0, drive / 20.0), b = 44.1 / fs;
    // a is the bell's relative bandwidth at 1 kHz, corrected for the bilinear warping by the sine:
    // about 0.401. G is 4 dB as a factor, 1.585.
    const double a = kPi * 800.0 / (fs * std::sin(2.0 * kPi * 1000.0 / fs)), G = std::pow(10.0, 4.0 / 20.0);
    auto F = [](double x) { return std::abs(x) + std::log(1.0 + std::exp(-2.0 * std::abs(x))); };
    double worst = 0.0;
    for (int c = 0; c < 2; ++c) {
        Butter3 xlo(fs, xover, false), xhi(fs, xover, true), hp220(fs, 220.0, true);
        // Numerator and denominator differ only in the middle term, G * a against a. At 1 kHz the
        // other terms cancel and the gain is exactly G; far away from it the gain returns to 1.
        Biquad bell(fs, 1000.0, 1.0, G * a, 1.0, a);
        OnePole lp(fs, 6500.0, false);
        double d = 0.0, up = 0.0;
        for (int i = 0; i < n; ++i) {
            d = b * gd + (1.0 - b) * d;
            const double x = in(i, c), u = d * x;
            const double sat = std::abs(u - up) < 1e-4 ? std::tanh((u + up) / 2.0) : (F(u) - F(up)) / (u - up);
            up = u;
            // The first two terms are the undistorted signal, split and added again. The saturated
            // copy, made from the whole input, is added at half the grit amount, 0.4 here.
            const double y = xlo(x) + xhi(x) + 0.5 * grit * lp(bell(hp220(sat)));
            worst = std::max(worst, std::abs(y - (c ? out.r : out.l)[static_cast<size_t>(i)]));
        }
    }
    EXPECT_LT(worst, 2e-3);
}

TEST(EffectDrive, BassGritWithoutGritKeepsTheMagnitude)
{
    // Without grit only the split signal remains, and the third-order pair adds up to an all-pass.
    // The phase turns, but each probe must keep its level.
    for (double f : { 40.0, 120.0, 500.0, 5000.0 })
        EXPECT_NEAR(toneGainDb("fx_bass_grit", { { "grit", 0.0f } }, f), 0.0, 0.01) << f;
    // With grit the saturated band is added on top.
    EXPECT_GT(toneGainDb("fx_bass_grit", {}, 1000.0, 48000, 0.3f), 1.0);
}

TEST(EffectDrive, CrushHoldsAndRounds)
{
    struct Case
    {
        int rate;
        float srate;
        int step;
    };
    // The hold length is the rate divided by srate, cut to a whole number and at least 1: 44100 /
    // 12000 = 3.675 holds for 3 samples, and 96000 at 48 kHz would give 0.5 but holds for 1.
    for (const Case c : { Case{ 48000, 12000.0f, 4 }, Case{ 44100, 12000.0f, 3 }, Case{ 48000, 48000.0f, 1 }, Case{ 48000, 96000.0f, 1 } }) {
        Fx fx("fx_crush", c.rate);
        fx.set({ { "srate", c.srate }, { "bits", 16.0f } });
        const auto ramp = [](long n, int) { return 0.001f * static_cast<float>(n % 500); };
        const auto out = fx.run(2000, ramp);
        for (size_t i = 0; i < out.l.size(); ++i) {
            // The index of the last sample taken: with a step of 4, samples 4 to 7 all repeat the
            // value of sample 4.
            const size_t held = i - i % static_cast<size_t>(c.step);
            // 16 bits mean 2^15 steps per unit. The value is rounded to the nearest step, and the
            // output also carries a factor of 0.95.
            const float q = 32768.0f;
            ASSERT_FLOAT_EQ(out.l[i], std::floor(ramp(static_cast<long>(held), 0) * q + 0.5f) * (0.95f / q))
                << "rate " << c.rate << " srate " << c.srate << " sample " << i;
        }
    }
    Fx two("fx_crush", 48000);
    two.set("bits", 2.0f);
    // 2 bits give 2 steps per unit: 0.3 * 2 + 0.5 = 1.1 rounds down to 1, and 1 * 0.95 / 2 =
    // 0.475.
    EXPECT_FLOAT_EQ(two.run(1, dc(0.3f)).l[0], 0.475f);
    Fx dry("fx_crush", 48000);
    dry.set("mix", 0.0f);
    const auto s = sine(333.0, 48000.0, 0.6f);
    const auto out = dry.run(1000, s);
    for (size_t i = 0; i < out.l.size(); ++i)
        ASSERT_EQ(out.l[i], s(static_cast<long>(i), 0));
}

// ------------------------------------------------------------------ filters

TEST(EffectFilters, ResponsesOnSineProbes)
{
    struct Case
    {
        const char* name;
        std::map<std::string, float> controls;
        double f;
        double expectDb;
        double tol;
    };
    // At its own corner a low-pass section has a gain equal to its resonance, and a high-pass
    // section sqrt(1 + res^2). With res 0.707 the latter is 1.225, or 1.76 dB. Some probes carry a
    // second, independent figure, so an error in the closed forms cannot hide.
    const double fs = 48000.0;
    auto db = [](std::complex<double> h) { return toDb(std::abs(h)); };
    // For the knob from -1 to 0 the low-pass corner rises exponentially from 60 to 18000 Hz, so
    // -0.5 gives 60 * sqrt(300) = 1039 Hz. From 0 to 1 the high-pass corner rises from 20 to 2000
    // Hz, with 200 Hz at 0.5. The section that is not being moved rests at its outer corner, which
    // is why both appear in each formula.
    const Case cases[] = {
        { "fx_filter", {}, 1000.0, 0.0, 0.01 },
        { "fx_filter", {}, 18000.0, toDb(0.9), 0.02 },
        { "fx_filter", { { "cutoff", 500.0f }, { "res", 4.0f } }, 500.0, toDb(4.0), 0.02 },
        { "fx_filter", { { "cutoff", 500.0f }, { "res", 4.0f } }, 2000.0, db(resLp(2000, 500, 4, fs)), 0.02 },
        { "fx_hipass", { { "cutoff", 1000.0f }, { "res", 0.707f } }, 100.0, db(resHp(100, 1000, 0.707, fs)), 0.05 },
        { "fx_hipass", { { "cutoff", 1000.0f }, { "res", 0.707f } }, 100.0, -17.0, 0.5 },
        { "fx_hipass", { { "cutoff", 1000.0f }, { "res", 0.707f } }, 1000.0, toDb(std::sqrt(1.0 + 0.707 * 0.707)), 0.02 },
        { "fx_hipass", { { "cutoff", 1000.0f }, { "res", 0.707f } }, 10000.0, 0.0, 0.1 },
        { "fx_djfilter", {}, 18000.0, db(resLp(18000, 18000, 1.1, fs) * resHp(18000, 20, 1.1, fs)), 0.02 },
        { "fx_djfilter", {}, 18000.0, toDb(1.1), 0.05 },
        { "fx_djfilter", {}, 20.0, toDb(std::sqrt(1.0 + 1.1 * 1.1)), 0.05 },
        { "fx_djfilter", {}, 1000.0, 0.0, 0.01 },
        { "fx_djfilter", { { "knob", -1.0f } }, 60.0, db(resLp(60, 60, 1.1, fs) * resHp(60, 20, 1.1, fs)), 0.05 },
        { "fx_djfilter", { { "knob", -1.0f } }, 1000.0, db(resLp(1000, 60, 1.1, fs) * resHp(1000, 20, 1.1, fs)), 0.05 },
        { "fx_djfilter", { { "knob", -0.5f } }, 1039.0, db(resLp(1039, 60 * std::pow(300.0, 0.5), 1.1, fs) * resHp(1039, 20, 1.1, fs)), 0.05 },
        { "fx_djfilter", { { "knob", 1.0f } }, 2000.0, db(resLp(2000, 18000, 1.1, fs) * resHp(2000, 2000, 1.1, fs)), 0.05 },
        { "fx_djfilter", { { "knob", 0.5f } }, 100.0, db(resLp(100, 18000, 1.1, fs) * resHp(100, 200, 1.1, fs)), 0.05 },
    };
    for (const auto& c : cases) {
        const double got = toneGainDb(c.name, c.controls, c.f);
        EXPECT_NEAR(got, c.expectDb, c.tol) << c.name << " at " << c.f << " Hz";
    }
}

TEST(EffectFilters, ChannelsStaySeparateAndDcIsPassedOrBlocked)
{
    struct Case
    {
        const char* name;
        std::map<std::string, float> controls;
        float dcGain;
    };
    // The DJ filter blocks DC even with the knob on the low-pass side, because its high-pass stays
    // in the path at 20 Hz.
    const Case cases[] = { { "fx_filter", { { "cutoff", 300.0f } }, 1.0f },
                           { "fx_hipass", { { "cutoff", 300.0f } }, 0.0f },
                           { "fx_djfilter", { { "knob", -0.3f } }, 0.0f } };
    for (const auto& c : cases) {
        Fx fx(c.name, 48000);
        fx.set(c.controls);
        const auto out = fx.runSeconds(3.0, leftOnly(dc(0.5f)));
        // The right input is exactly 0, so the right output must be exactly 0 as well; any
        // crosstalk would show.
        EXPECT_EQ(peakOf(out.r), 0.0f) << c.name;
        // DC through a high-pass leaks by the float rounding of its coefficients.
        EXPECT_NEAR(out.l.back(), 0.5f * c.dcGain, 5e-4f) << c.name;
    }
}

TEST(EffectFilters, CutoffStepGlidesWithoutAJump)
{
    Fx fx("fx_filter", 48000);
    const auto s = sine(2000.0, 48000.0, 0.5f);
    fx.runSeconds(0.5, s);
    // The cutoff drops to 60 Hz in one step while the filter holds a loud tone. An unsmoothed
    // coefficient change could make the output jump here.
    fx.set("cutoff", 60.0f);
    const auto out = fx.runSeconds(0.3, s);
    // No sample-to-sample jump larger than the tone's own slope allows.
    float worst = 0.0f;
    for (size_t i = 1; i < out.l.size(); ++i)
        worst = std::max(worst, std::abs(out.l[i] - out.l[i - 1]));
    // A sine of amplitude 0.5 at 2000 Hz changes by at most about 0.131 per sample. The limit
    // allows 1.5 times that, 0.196.
    EXPECT_LT(worst, 0.5f * 2.0f * static_cast<float>(kPi) * 2000.0f / 48000.0f * 1.5f);
    // 23 ms later the tone is clearly reduced, and after 250 ms it is gone.
    EXPECT_LT(peakOf(out.l, 13200, 14400), 0.5f);
    EXPECT_LT(peakOf(out.l, 12000), 0.01f + peakOf(out.l, 13200, 14400));
    // The last 50 ms are measured. 2000 Hz is some 33 times the new corner, and a second-order
    // slope reduces it by roughly 33 squared, to about 0.0005.
    EXPECT_LT(peakOf(out.l, out.l.size() - 2400), 0.002f);
}

// Corners far below the rate: a 20 Hz section at 192 kHz keeps its response
// (32-bit direct-form coefficients would misplace its poles there).
TEST(EffectFilters, LowCornersAtHighRates)
{
    struct Case
    {
        const char* name;
        std::map<std::string, float> controls;
        int rate;
        double f;
        double expectDb;
    };
    auto db = [](std::complex<double> h) { return toDb(std::abs(h)); };
    // The multiband case probes right at the crossover. With all ratios at 1 the low and middle
    // bands each contribute half the amplitude there, in phase, so the sum must be 0 dB; misplaced
    // poles would upset this balance.
    const Case cases[] = {
        { "fx_hipass", {}, 192000, 20.0, db(resHp(20, 20, 0.9, 192000)) },
        { "fx_hipass", {}, 192000, 10.0, db(resHp(10, 20, 0.9, 192000)) },
        { "fx_djfilter", {}, 192000, 10.0, db(resLp(10, 18000, 1.1, 192000) * resHp(10, 20, 1.1, 192000)) },
        { "fx_djfilter", { { "knob", -1.0f } }, 192000, 60.0, db(resLp(60, 60, 1.1, 192000) * resHp(60, 20, 1.1, 192000)) },
        { "fx_filter", { { "cutoff", 60.0f }, { "res", 8.0f } }, 192000, 60.0, toDb(8.0) },
        { "fx_multiband", { { "low_ratio", 1.0f }, { "mid_ratio", 1.0f }, { "high_ratio", 1.0f }, { "xlow", 40.0f } }, 192000, 40.0, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(toneGainDb(c.name, c.controls, c.f, c.rate, 0.25f, 0, 1.0), c.expectDb, 0.1) << c.name << " at " << c.f << " Hz";
    // DC through the high-pass sections dies away.
    for (const char* name : { "fx_hipass", "fx_djfilter" }) {
        Fx fx(name, 192000);
        const auto out = fx.runSeconds(2.0, dc(0.5f));
        EXPECT_LT(std::abs(out.l.back()), 1e-4f) << name;
    }
}

// --------------------------------------------------------------- equalisers

TEST(EffectEqualisers, BellAndGraphicBands)
{
    struct Case
    {
        const char* name;
        std::map<std::string, float> controls;
        double f;
        double expectDb;
        double tol;
    };
    // 750 Hz and 1333 Hz are 1000 * 0.75 and 1000 / 0.75, equally far from the centre on a
    // logarithmic scale, so they share one figure. At a gain of 0 dB the bell must be flat
    // whatever its q.
    const Case cases[] = {
        { "fx_bell", { { "gain", 12.0f } }, 1000.0, 12.0, 0.02 },
        { "fx_bell", { { "gain", 12.0f } }, 750.0, 5.2, 0.15 },
        { "fx_bell", { { "gain", 12.0f } }, 1333.0, 5.2, 0.15 },
        { "fx_bell", { { "gain", -12.0f } }, 1000.0, -12.0, 0.02 },
        { "fx_bell", { { "gain", -12.0f } }, 750.0, -5.2, 0.15 },
        { "fx_bell", { { "gain", 0.0f }, { "freq", 200.0f }, { "q", 8.0f } }, 200.0, 0.0, 0.001 },
        { "fx_match_eq", { { "g1389", 9.0f } }, 1389.0, 9.0, 0.02 },
        { "fx_match_eq", { { "g85", -9.0f } }, 85.0, -9.0, 0.05 },
        { "fx_match_eq", { { "g11272", 6.0f } }, 11272.0, 6.0, 0.05 },
        { "fx_match_eq", {}, 3000.0, 0.0, 0.001 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(toneGainDb(c.name, c.controls, c.f), c.expectDb, c.tol) << c.name << " at " << c.f << " Hz";

    // Boost and cut of equal size are mirror images in dB.
    for (double f : { 600.0, 900.0, 2500.0 }) {
        // A cut must be the exact inverse of the boost, so that one undoes the other. Testing away
        // from the centre also checks that the width does not change with the sign of the gain.
        const double up = toneGainDb("fx_bell", { { "gain", 9.0f } }, f);
        const double down = toneGainDb("fx_bell", { { "gain", -9.0f } }, f);
        EXPECT_NEAR(up, -down, 0.01) << f;
    }
    // The graphic band alone: +9 dB at 1389 Hz falls off towards its neighbours.
    EXPECT_LT(toneGainDb("fx_match_eq", { { "g1389", 9.0f } }, 344.0), 1.0);
}

TEST(EffectEqualisers, FlatSettingsPassTheInput)
{
    for (const char* name : { "fx_bell", "fx_match_eq" }) {
        Fx fx(name, 48000);
        const auto s = [](long n, int ch) { return 0.3f * static_cast<float>(std::sin(0.05 * n + ch) + std::sin(0.9 * n)); };
        const auto out = fx.run(9600, s);
        for (size_t i = 0; i < out.l.size(); ++i) {
            // The comparison is made in the time domain, so a phase shift would fail here even
            // though a gain measurement would miss it.
            ASSERT_NEAR(out.l[i], s(static_cast<long>(i), 0), 3e-5f) << name << " " << i;
            ASSERT_NEAR(out.r[i], s(static_cast<long>(i), 1), 3e-5f) << name << " " << i;
        }
    }
}

TEST(EffectEqualisers, MidSideShelves)
{
    struct Case
    {
        double f;
        double expectDb;
        double tol;
    };
    // Defaults: the shelf pairs at unity sum to (s^2 + 1) / (s^2 + sqrt2 s + 1), notched at the corners.
    for (const Case c : { Case{ 1000.0, -0.7, 0.1 }, Case{ 50.0, -0.4, 0.1 } })
        EXPECT_NEAR(toneGainDb("fx_ms_eq", {}, c.f), c.expectDb, c.tol) << c.f;
    // At the corner s is j, so s^2 + 1 is 0 and the output nearly vanishes. The limit of -40 dB
    // leaves room for rounding in corner and probe.
    for (double notch : { 250.0, 8000.0 })
        EXPECT_LT(toneGainDb("fx_ms_eq", {}, notch), -40.0) << notch;

    // Shelf gains on the mid signal against the closed form of the pairs:
    // low shelf (s^2 + G) / D at low_freq, high shelf (1 + G s^2) / D at high_freq.
    auto shelves = [](double f, double lowF, double gl, double highF, double gh) {
        const double fs = 48000.0;
        const auto sl = sAt(f, lowF, fs), sh = sAt(f, highF, fs);
        const double Gl = std::pow(10.0, gl / 20.0), Gh = std::pow(10.0, gh / 20.0);
        // Far below the corner sl goes to 0 and the gain is Gl; far above it the squared terms
        // dominate and the gain is 1. The high shelf below works the other way round.
        const auto low = (sl * sl + Gl) / (sl * sl + 1.4142135 * sl + 1.0);
        const auto high = (1.0 + Gh * sh * sh) / (sh * sh + 1.4142135 * sh + 1.0);
        return toDb(std::abs(low * high));
    };
    struct Shelf
    {
        float lowFreq, midLow, highFreq, midHigh;
        double f;
    };
    for (const Shelf c : { Shelf{ 250, 6, 8000, 0, 40 }, Shelf{ 250, 6, 8000, 0, 120 }, Shelf{ 400, -9, 8000, 0, 60 },
                           Shelf{ 250, 0, 4000, -6, 14000 }, Shelf{ 250, 0, 4000, 8, 9000 }, Shelf{ 100, 3, 12000, 3, 2000 } }) {
        // The probe feeds both channels the same tone, so the side signal is 0 and only the mid
        // shelves act.
        const double got = toneGainDb("fx_ms_eq", { { "low_freq", c.lowFreq }, { "mid_low", c.midLow }, { "high_freq", c.highFreq }, { "mid_high", c.midHigh } }, c.f);
        EXPECT_NEAR(got, shelves(c.f, c.lowFreq, c.midLow, c.highFreq, c.midHigh), 0.02) << c.f << " Hz";
    }

    // Mono in, mono out; width scales only the side.
    {
        Fx fx("fx_ms_eq", 48000);
        const auto out = fx.runSeconds(0.2, sine(440.0, 48000.0, 0.5f));
        for (size_t i = 0; i < out.l.size(); ++i)
            ASSERT_EQ(out.l[i], out.r[i]);
    }
    auto sideGain = [](const std::map<std::string, float>& controls, double f) {
        Fx fx("fx_ms_eq", 48000);
        fx.set(controls);
        const auto s = sine(f, 48000.0, 0.25f);
        // Opposite signs on the two channels cancel in the mid and leave the tone itself as the
        // side signal, so its amplitude of 0.25 is the reference for the returned gain.
        const auto out = fx.runSeconds(1.0, [&](long n, int ch) { return ch == 0 ? s(n, 0) : -s(n, 0); });
        std::vector<float> side(out.l.size()), mid(out.l.size());
        for (size_t i = 0; i < side.size(); ++i) {
            side[i] = 0.5f * (out.l[i] - out.r[i]);
            mid[i] = 0.5f * (out.l[i] + out.r[i]);
        }
        EXPECT_LT(peakOf(mid), 1e-6f) << "a side-only input keeps no mid";
        return std::abs(phasor(side, 24000, 24000, f, 48000.0)) / 0.25;
    };
    // -12 dB is a factor of 0.251. Dividing by the default result cancels what the shelves do at
    // 1000 Hz, which leaves the width alone.
    EXPECT_NEAR(sideGain({ { "width", -12.0f } }, 1000.0) / sideGain({}, 1000.0), std::pow(10.0, -0.6), 1e-3);
    EXPECT_NEAR(toDb(sideGain({ { "side_low", 6.0f }, { "side_high", -4.0f } }, 60.0)), shelves(60.0, 250, 6, 8000, -4), 0.02);
    EXPECT_NEAR(toDb(sideGain({ { "side_low", 6.0f }, { "side_high", -4.0f } }, 15000.0)), shelves(15000.0, 250, 6, 8000, -4), 0.02);
}

// ------------------------------------------------------ modulation and width

TEST(EffectModulation, ChorusDryAndFixedDelay)
{
    {
        Fx fx("fx_chorus", 48000);
        // At mix 0 the wet gain is 0 and the dry gain 1, so the output must equal the input
        // exactly.
        fx.set("mix", 0.0f);
        const auto s = sine(300.0, 48000.0, 0.5f);
        const auto out = fx.run(4800, s);
        for (size_t i = 0; i < out.l.size(); ++i)
            ASSERT_EQ(out.l[i], s(static_cast<long>(i), 0));
    }
    // Depth 0: every voice reads 18 ms back, each scaled by 1 / voices.
    for (float voices : { 1.0f, 2.0f, 3.0f }) {
        Fx fx("fx_chorus", 48000);
        // 18 ms are 864 samples at 48 kHz. With no modulation the voices read the same spot, so
        // the scaled copies add up to the full impulse for any number of voices.
        fx.set({ { "depth", 0.0f }, { "mix", 1.0f }, { "voices", voices } });
        const auto out = fx.run(2000, impulseAt(0, 1.0f));
        EXPECT_EQ(argPeak(out.l), 864u) << voices;
        EXPECT_EQ(argPeak(out.r), 864u) << voices;
        EXPECT_NEAR(out.l[864], 1.0f, 1e-3f) << voices;
        // The five-point read starts two samples ahead of the centre, at 862, so everything before
        // that must be exactly 0.
        EXPECT_EQ(peakOf(out.l, 0, 861), 0.0f) << voices;
    }
}

// Three modulated voices per channel against a plain model: the table
// oscillator with its voice offsets, the 18 ms centre, the Lagrange read.
TEST(EffectModulation, ChorusMatchesAPlainModel)
{
    const float fs = 48000.0f, rate = 1.7f, depth = 0.8f, mix = 0.6f;
    auto table = [](float p, bool cosine) {
        // The oscillator is a table of 65536 steps without interpolation, so the phase is cut to a
        // whole index; 9.58738e-05 is 2 pi / 65536.
        const int i = std::min(65535, std::max(0, static_cast<int>(65536.0f * p)));
        return cosine ? std::cos(9.58738e-05f * static_cast<float>(i)) : std::sin(9.58738e-05f * static_cast<float>(i));
    };
    auto lagrange = [](const std::vector<float>& x, float d) {
        const float o = 1.499995f;
        const int id = static_cast<int>(d - o);
        // The offset keeps fd between about 1.5 and 2.5, near the middle of the five points, where
        // the interpolation is most accurate. A delay of exactly 864 gives id = 862 and fd = 2.
        const float fd = d - std::floor(d - o);
        // The weights of a fourth-order Lagrange interpolation at position fd among the points 0
        // to 4. With fd = 2 they are 0, 0, 1, 0, 0, so a whole-sample delay returns that sample
        // unchanged.
        const float h[5] = { (fd - 1) * (fd - 2) * (fd - 3) * (fd - 4) / 24, -fd * (fd - 2) * (fd - 3) * (fd - 4) / 6,
                             fd * (fd - 1) * (fd - 3) * (fd - 4) / 4, -fd * (fd - 1) * (fd - 2) * (fd - 4) / 6,
                             fd * (fd - 1) * (fd - 2) * (fd - 3) / 24 };
        float y = 0.0f;
        for (int k = 0; k < 5; ++k) {
            // The read position is clamped to the length of the delay line, and positions before
            // the first sample read as 0.
            const long back = std::min(std::max(id + k, 0), 4096);
            const long at = static_cast<long>(x.size()) - 1 - back;
            y += (at >= 0 ? x[static_cast<size_t>(at)] : 0.0f) * h[k];
        }
        return y;
    };
    Fx fx("fx_chorus", 48000);
    fx.set({ { "rate", rate }, { "depth", depth }, { "mix", mix }, { "voices", 3.0f } });
    const Gen in = [](long n, int ch) { return static_cast<float>(0.5 * std::sin(0.013 * n + ch) + 0.3 * std::sin(0.171 * n)); };
    const int n = 30000;
    const auto out = fx.run(n, in);
    std::vector<float> xl, xr;
    float p = 0.0f, worst = 0.0f;
    // The deviation is up to 7 ms times the depth: 5.6 ms here, so the delay moves between 12.4
    // and 23.6 ms.
    const float inc = rate * (1.0f / fs), u = 0.007f * depth;
    // The mix follows a constant-power law: the squared gains of dry and wet, before the split
    // into voices, add up to 1.
    const float gd = std::sqrt(1.0f - mix), gw = std::sqrt(mix) / 3.0f;
    for (int i = 0; i < n; ++i) {
        xl.push_back(in(i, 0));
        xr.push_back(in(i, 1));
        if (i > 0)
            p = (p + inc) - std::floor(p + inc);
        const float C = table(p, true), S = table(p, false);
        // Adding a sine and a cosine with fixed weights shifts the phase, so one table position
        // serves all voices. The left voices sit at about 0, 120 and 240 degrees, the right ones
        // at about 180, 300 and 60.
        const float lfoL[3] = { S, 0.86320937f * C - 0.5048461f * S, -(0.4902608f * S + 0.8715758f * C) };
        const float lfoR[3] = { 1.5926529e-3f * C - 0.99999875f * S, 0.50347066f * S - 0.8640123f * C, 0.49164832f * S + 0.8707939f * C };
        float wl = 0.0f, wr = 0.0f;
        for (int v = 0; v < 3; ++v) {
            wl += lagrange(xl, fs * (0.018f + u * lfoL[v]));
            wr += lagrange(xr, fs * (0.018f + u * lfoR[v]));
        }
        worst = std::max({ worst, std::abs(out.l[static_cast<size_t>(i)] - (gd * xl.back() + gw * wl)),
                           std::abs(out.r[static_cast<size_t>(i)] - (gd * xr.back() + gw * wr)) });
    }
    EXPECT_LT(worst, 1e-4f);
}

// The flanger's feedback loop and the tremolo's shaped gain against plain
// models, both oscillators read from the tables (right channel a quarter
// cycle ahead in the flanger, "spread" ahead in the tremolo).
TEST(EffectModulation, FlangerAndTremoloMatchPlainModels)
{
    const float fs = 48000.0f;
    auto table = [](float p, bool cosine) {
        const int i = std::min(65535, std::max(0, static_cast<int>(65536.0f * p)));
        return cosine ? std::cos(9.58738e-05f * static_cast<float>(i)) : std::sin(9.58738e-05f * static_cast<float>(i));
    };
    const Gen in = [](long n, int ch) { return static_cast<float>(0.5 * std::sin(0.02 * n + 2 * ch) + 0.2 * std::sin(0.37 * n)); };
    const int n = 24000;
    {
        const float rate = 2.5f, depth = 0.6f, fbk = 0.7f, mix = 0.8f;
        Fx fx("fx_flanger", 48000);
        fx.set({ { "rate", rate }, { "depth", depth }, { "feedback", fbk }, { "mix", mix } });
        const auto out = fx.run(n, in);
        std::vector<float> ring[2];
        float w[2] = { 0.0f, 0.0f }, p = 0.0f, worst = 0.0f;
        const float inc = rate * (1.0f / fs);
        for (int i = 0; i < n; ++i) {
            // The phase is held at 0 for the first sample, then advances by one increment per
            // sample and keeps only its fractional part.
            if (i > 0)
                p = (p + inc) - std::floor(p + inc);
            for (int ch = 0; ch < 2; ++ch) {
                const float x = in(i, ch);
                // The input enters the line inverted, together with the previous sample's delayed
                // value. That read has to come from the last step, since the loop has at least one
                // sample of delay.
                ring[ch].push_back(fbk * w[ch] - x);
                // The delay runs from 1 ms to 1 + 9 * depth ms: at depth 0.6 from 48 to 307.2
                // samples. The line is read between two samples with linear weights.
                const float d = ((table(p, ch == 1) + 1.0f) * 4.5f * depth + 1.0f) * (0.001f * fs);
                const int di = static_cast<int>(d);
                const float fr = d - std::floor(d);
                auto tap = [&](int k) {
                    const long at = static_cast<long>(ring[ch].size()) - 1 - k;
                    return at >= 0 ? ring[ch][static_cast<size_t>(at)] : 0.0f;
                };
                w[ch] = (1.0f - fr) * tap(di) + fr * tap(di + 1);
                const float y = (1.0f - mix) * x + 0.5f * mix * (x + w[ch]);
                worst = std::max(worst, std::abs((ch ? out.r : out.l)[static_cast<size_t>(i)] - y));
            }
        }
        EXPECT_LT(worst, 1e-4f) << "flanger";
    }
    {
        const float rate = 3.3f, depth = 0.7f, shape = 0.4f, spread = 0.6f;
        Fx fx("fx_tremolo", 48000);
        fx.set({ { "rate", rate }, { "depth", depth }, { "shape", shape }, { "spread", spread } });
        const auto out = fx.run(n, in);
        const float sb = std::sin(3.14f * spread), cb = std::cos(3.14f * spread), h = 0.5f * (1.0f - shape);
        const float pole = std::exp(-1000.0f / fs), inc = rate * (1.0f / fs);
        float g[2] = { 0.0f, 0.0f }, p = 0.0f, worst = 0.0f;
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                p = (p + inc) - std::floor(p + inc);
            const float S = table(p, false), C = table(p, true);
            // The angle-sum formula for sin(a + b) shifts the right oscillator by up to half a
            // cycle without a second phase counter.
            const float osc[2] = { S, cb * S + sb * C };
            for (int ch = 0; ch < 2; ++ch) {
                // The shape blends a sine raised to the range 0 to 1 with a square of the same
                // phase. At 0.4 the sine contributes up to 0.6 and the square 0 or 0.4, so m stays
                // between 0 and 1.
                const float m = h * (osc[ch] + 1.0f) + shape * (osc[ch] > 0.0f ? 1.0f : 0.0f);
                // The gain runs between 1 - depth, here 0.3, and 1. The 1 ms smoother rounds the
                // square's edges so they do not click.
                g[ch] = (1.0f - pole) * (1.0f - depth * (1.0f - m)) + pole * g[ch];
                worst = std::max(worst, std::abs((ch ? out.r : out.l)[static_cast<size_t>(i)] - g[ch] * in(i, ch)));
            }
        }
        EXPECT_LT(worst, 1e-5f) << "tremolo";
    }
}

TEST(EffectModulation, FlangerTremoloAndWidener)
{
    {
        Fx fx("fx_flanger", 48000);
        fx.set({ { "mix", 1.0f }, { "feedback", 0.0f } });
        const auto out = fx.runSeconds(0.5, dc(1.0f));
        EXPECT_NEAR(out.l.back(), 0.0f, 1e-6f); // the delayed inverted input cancels the direct one
        Fx dry("fx_flanger", 48000);
        dry.set("mix", 0.0f);
        const auto s = sine(500.0, 48000.0, 0.5f);
        const auto o2 = dry.run(2000, s);
        for (size_t i = 0; i < o2.l.size(); ++i)
            ASSERT_EQ(o2.l[i], s(static_cast<long>(i), 0));
    }
    {
        Fx fx("fx_tremolo", 48000);
        // With depth 0 the target gain is 1, but the smoother starts at 0, so only the last sample
        // is compared.
        fx.set("depth", 0.0f);
        const auto out = fx.run(4800, dc(0.5f));
        EXPECT_NEAR(out.l.back(), 0.5f, 1e-6f);
    }
    {
        // Full depth, square shape: fully on for half a cycle, fully off for the other half.
        Fx fx("fx_tremolo", 48000);
        // At 4 Hz a cycle is 12000 samples, so the probes at 3000, 9000 and 15000 sit in the
        // middle of a half cycle, well away from the smoothed edges.
        fx.set({ { "depth", 1.0f }, { "shape", 1.0f }, { "rate", 4.0f } });
        const auto out = fx.runSeconds(1.0, dc(1.0f));
        EXPECT_NEAR(out.l[3000], 1.0f, 1e-3f);  // first half cycle (0..6000)
        EXPECT_NEAR(out.l[9000], 0.0f, 1e-3f);  // second half
        EXPECT_NEAR(out.l[15000], 1.0f, 1e-3f);
        for (size_t i = 0; i < out.l.size(); ++i)
            ASSERT_EQ(out.l[i], out.r[i]); // spread 0: the same gain on both channels
    }
    {
        Fx fx("fx_tremolo", 48000);
        fx.set({ { "depth", 1.0f }, { "shape", 0.0f }, { "spread", 1.0f }, { "rate", 2.0f } });
        // The gains are (1 + S) / 2 and nearly (1 - S) / 2, so they add up to 1. The tolerance
        // covers 3.14 standing in for pi and the table steps. The stride of 997 visits many
        // different phases of the cycle.
        const auto out = fx.runSeconds(1.0, dc(1.0f));
        for (size_t i = 4800; i < out.l.size(); i += 997)
            EXPECT_NEAR(out.l[i] + out.r[i], 1.0f, 0.02f) << i; // opposite phases of a unipolar sine
    }
    {
        Fx fx("fx_widen", 48000);
        fx.set("width", 1.0f);
        fx.runSeconds(0.5, silence());
        const auto s = sine(200.0, 48000.0, 0.5f);
        // Half a second has passed, so this run starts at index 24000 and the right channel's
        // impulse falls on its sample 6000. Giving each channel its own signal lets one run check
        // both paths.
        const auto out = fx.runSeconds(1.0, [&](long n, int ch) { return ch == 0 ? s(n, 0) : (n == 30000 ? 1.0f : 0.0f); });
        for (size_t i = 0; i < out.l.size(); ++i)
            ASSERT_NEAR(out.l[i], s(static_cast<long>(i) + 24000, 0), 5e-5f) << i;
        const long lag = static_cast<long>(argPeak(out.r)) - (30000 - 24000);
        // 384 samples are 8 ms, and the allowance of 58 samples is about 1.2 ms to either side.
        EXPECT_GE(lag, 384 - 58);
        EXPECT_LE(lag, 384 + 58);
    }
    {
        Fx fx("fx_widen", 48000);
        const auto out = fx.runSeconds(0.5, sine(700.0, 48000.0, 0.5f));
        float diff = 0.0f;
        for (size_t i = 0; i < out.l.size(); ++i)
            diff = std::max(diff, std::abs(out.l[i] - out.r[i]));
        EXPECT_GT(diff, 0.1f); // mono in, stereo out
    }
}

TEST(EffectModulation, FlangerCombAndWidthFigures)
{
    // Depth 0, no feedback, mix 1: half the input minus the input 1 ms (48
    // samples) back, so peaks at 500 Hz and notches at multiples of 1 kHz.
    struct Comb
    {
        double f;
        double expectDb;
        double tol;
    };
    // Subtracting a copy delayed by 1 ms and halving gives a gain of |sin(pi f / 1000)|: 1 at 500
    // Hz, 0.707 or -3.01 dB at 250 Hz, and 0 at 1000 Hz. With the depth at 0 the comb stands still
    // long enough to measure.
    const std::map<std::string, float> comb = { { "depth", 0.0f }, { "feedback", 0.0f }, { "mix", 1.0f } };
    for (const Comb c : { Comb{ 500.0, 0.0, 0.01 }, Comb{ 250.0, toDb(std::sqrt(0.5)), 0.01 }, Comb{ 1500.0, 0.0, 0.01 } })
        EXPECT_NEAR(toneGainDb("fx_flanger", comb, c.f), c.expectDb, c.tol) << c.f;
    EXPECT_LT(toneGainDb("fx_flanger", comb, 1000.0), -60.0);

    // The widener on a left-only tone: left (1 + W) / 2, right (1 - W) / 2.
    struct Width
    {
        float width;
        double left, right;
    };
    // A left-only input splits into equal mid and side of half its level, and the width scales the
    // side. At width 2 the right channel is 0.5 - 1 = -0.5; only its magnitude is measured, so 0.5
    // is expected.
    for (const Width w : { Width{ 0.0f, 0.5, 0.5 }, Width{ 1.0f, 1.0, 0.0 }, Width{ 2.0f, 1.5, 0.5 } }) {
        Fx fx("fx_widen", 48000);
        fx.set("width", w.width);
        const auto out = fx.runSeconds(1.0, leftOnly(sine(1000.0, 48000.0, 0.5f)));
        EXPECT_NEAR(std::abs(phasor(out.l, 24000, 24000, 1000.0, 48000.0)) / 0.5, w.left, 1e-3) << w.width;
        EXPECT_NEAR(std::abs(phasor(out.r, 24000, 24000, 1000.0, 48000.0)) / 0.5, w.right, 1e-3) << w.width;
    }
}

// ------------------------------------------------------------------- delays

TEST(EffectDelays, EchoPositions)
{
    // An echo starts where the output leaves silence; its energy falls from echo to echo.
    struct Case
    {
        const char* name;
        std::map<std::string, float> controls;
        std::vector<size_t> echoes;
    };
    // 100 ms are 4800 samples. In fx_delay the first echo comes after exactly that, and each round
    // through the feedback costs one sample more: 4800, 9601, 14402. fx_dubdelay passes the input
    // straight through, hence the echo at 0, and each round takes 4801. At 1500 ms, 72000 samples
    // would be due, but the echo comes at 65537, so the delay is capped there.
    const Case cases[] = {
        { "fx_delay", { { "feedback", 0.5f }, { "time", 100.0f } }, { 4800, 9601, 14402 } },
        { "fx_dubdelay", { { "feedback", 0.5f }, { "time", 100.0f }, { "damp", 8000.0f } }, { 0, 4801, 9602, 14403 } },
        { "fx_delay", { { "feedback", 0.0f }, { "time", 1500.0f } }, { 65537 } },
        { "fx_delay", { { "feedback", 0.0f }, { "time", 1.0e12f } }, { 65537 } }, // far beyond an int of samples
        { "fx_dubdelay", { { "feedback", 0.5f }, { "time", 1500.0f }, { "damp", 8000.0f } }, { 0, 65538 } },
    };
    for (const auto& c : cases) {
        Fx fx(c.name, 48000);
        fx.set(c.controls);
        fx.set("mix", 1.0f);
        fx.runSeconds(1.0, silence()); // the mix smoother settles
        const auto out = fx.run(static_cast<long>(c.echoes.back()) + 4000, impulseAt(48000, 1.0f, true));
        double previous = 1e9;
        for (size_t k = 0; k < c.echoes.size(); ++k) {
            const size_t at = c.echoes[k];
            if (at > 0) {
                // The 200 samples ahead of an echo must be silent, which pins its start to the
                // exact sample. It also requires the previous echo's filter tail to have died
                // away.
                EXPECT_LT(peakOf(out.l, at - 200, at), 1e-9f) << c.name << " before echo " << k;
            }
            EXPECT_GT(std::abs(out.l[at]), 1e-4f) << c.name << " echo " << k;
            double energy = 0.0;
            for (size_t i = at; i < at + 200; ++i)
                energy += double(out.l[i]) * out.l[i];
            // The damping filter spreads each echo out, so its peak alone would be a poor measure.
            // The energy over 200 samples must fall from one echo to the next.
            EXPECT_LT(energy, previous) << c.name << " echo " << k;
            previous = energy;
        }
        EXPECT_EQ(peakOf(out.r), 0.0f) << c.name << ": the left input never reaches the right output";
    }
    // fx_delay at mix 1 and no feedback: the impulse read at D = 18000.002.
    Fx fx("fx_delay", 48000);
    fx.set({ { "mix", 1.0f }, { "feedback", 0.0f }, { "time", 375.0f } });
    fx.runSeconds(1.0, silence());
    const auto out = fx.run(20000, impulseAt(48000, 1.0f));
    // A fractional delay splits the impulse between two neighbouring samples with weights that add
    // up to 1. Nearly all of it belongs to the first one, as the fraction is only about 0.002.
    EXPECT_NEAR(out.l[18000] + out.l[18001], 1.0f, 1e-4f);
    EXPECT_GT(out.l[18000], 0.99f);
    // The range starts at 1 because sample 0 may hold a trace of the dry impulse, left by the mix
    // smoother stopping just short of 1.
    EXPECT_EQ(peakOf(out.l, 1, 18000), 0.0f);
}

// Both echo loops against plain models: fractional read, feedback low-pass
// (4500 Hz fixed, or "damp"), where the read sits relative to the write, and the mix.
TEST(EffectDelays, EchoLoopsMatchPlainModels)
{
    const double fs = 48000.0;
    const float time = 13.7f, fbk = 0.7f, mix = 0.8f, damp = 3000.0f;
    // 13.7 ms are 657.6 samples, so the read falls between 657 and 658 with a weight of 0.6 on the
    // later one. A whole-sample time would leave the interpolation untested.
    const float D = (0.001f * 48000.0f) * time;
    const int i0 = static_cast<int>(D);
    const double fr = D - std::floor(D);
    // Bursts of 300 samples every 5000 are shorter than the delay, so the echoes stand apart from
    // the input and a misplaced one produces a large error.
    const Gen in = [](long n, int ch) { return static_cast<float>(((n % 5000) < 300 ? 0.8 : 0.0) * std::sin((ch ? 0.05 : 0.13) * n)); };
    const int n = 20000;
    for (const char* name : { "fx_delay", "fx_dubdelay" }) {
        const bool dub = std::string(name) == "fx_dubdelay";
        Fx fx(name, 48000);
        fx.set({ { "time", time }, { "feedback", fbk }, { "mix", mix } });
        if (dub)
            fx.set("damp", damp);
        const auto out = fx.run(n, in);
        double worst = 0.0;
        for (int c = 0; c < 2; ++c) {
            Biquad lp(fs, dub ? damp : 4500.0, 0, 0, 1, 1.4142135);
            std::vector<double> ring;
            double m = 0.0, vPrev = 0.0;
            auto back = [&](int k) { return static_cast<int>(ring.size()) - 1 - k >= 0 ? ring[ring.size() - 1 - static_cast<size_t>(k)] : 0.0; };
            for (int i = 0; i < n; ++i) {
                // The mix glides up from 0, so the wet signal fades in on effect and model alike.
                m = (44.1 / fs) * mix + (1.0 - 44.1 / fs) * m;
                const double x = in(i, c);
                double y;
                if (!dub) {
                    // The feedback uses the value read on the previous sample, which is why each
                    // round takes one sample longer than the delay. The new sample is stored
                    // first, so the read below sees it as position 0.
                    ring.push_back(x + fbk * lp(vPrev));
                    vPrev = (1.0 - fr) * back(i0) + fr * back(i0 + 1);
                    y = m * vPrev + (1.0 - m) * x;
                } else {
                    // The read precedes this sample's write: one sample further back.
                    const double r = (1.0 - fr) * back(i0) + fr * back(i0 + 1);
                    ring.push_back(x + fbk * lp(r));
                    // The wet signal is what was just written, input plus feedback, and not the
                    // delayed read. The input is thus part of the wet path.
                    y = (1.0 - m) * x + m * ring.back();
                }
                worst = std::max(worst, std::abs(y - (c ? out.r : out.l)[static_cast<size_t>(i)]));
            }
        }
        EXPECT_LT(worst, 1e-4) << name;
    }
}

TEST(EffectDelays, DryAndTransparentSettings)
{
    struct Case
    {
        const char* name;
        std::map<std::string, float> controls;
    };
    // fx_dubdelay with full mix and no feedback writes only the input to its line and outputs
    // that, so it is transparent although the mix is at 1.
    const Case cases[] = { { "fx_delay", { { "mix", 0.0f } } },
                           { "fx_dubdelay", { { "mix", 0.0f } } },
                           { "fx_dubdelay", { { "mix", 1.0f }, { "feedback", 0.0f } } } };
    for (const auto& c : cases) {
        Fx fx(c.name, 48000);
        fx.set(c.controls);
        fx.runSeconds(1.0, silence());
        const auto s = sine(440.0, 48000.0, 0.5f);
        const auto out = fx.run(30000, s);
        for (size_t i = 0; i < out.l.size(); ++i)
            ASSERT_NEAR(out.l[i], s(48000 + static_cast<long>(i), 0), 1e-6f) << c.name << " " << i;
    }
}

// ------------------------------------------------------------------- reverb

TEST(EffectReverb, DryMixAndFirstArrival)
{
    {
        Fx fx("fx_reverb", 48000);
        fx.set("mix", 0.0f);
        const auto s = sine(440.0, 48000.0, 0.5f);
        const auto out = fx.run(4800, s);
        for (size_t i = 0; i < out.l.size(); ++i)
            ASSERT_EQ(out.l[i], s(static_cast<long>(i), 0));
    }
    Fx fx("fx_reverb", 48000);
    fx.set("mix", 1.0f);
    // One second of silence settles the mix smoother, so the impulse meets an almost fully wet
    // output.
    fx.runSeconds(1.0, silence());
    const auto out = fx.run(2000, impulseAt(48000, 1.0f, true));
    // Only the dry leak of the settled mix smoother (it stops about 3e-5 short of 1).
    EXPECT_LT(peakOf(out.l, 0, 960), 1e-4f);
    EXPECT_LT(peakOf(out.r, 0, 960), 1e-6f);
    // 20 ms of pre-delay are 960 samples. The left input enters four of the eight lines at 0.3
    // with alternating signs, and the all-pass passes 0.6 of it at once: 0.18 each. One mixing
    // output adds these up to 0.72, the other cancels to 0, and 0.37 * 0.72 = 0.2664. The right
    // output subtracts instead of adding, hence the minus sign.
    EXPECT_NEAR(out.l[960], 0.2664f, 1e-4f);
    EXPECT_NEAR(out.r[960], -0.2664f, 1e-4f);

    // A mono input cancels the first arrival; the tail that follows is stereo.
    Fx mono("fx_reverb", 48000);
    mono.set("mix", 1.0f);
    mono.runSeconds(1.0, silence());
    const auto m = mono.run(48000, impulseAt(48000, 1.0f));
    EXPECT_LT(std::abs(m.l[960]), 1e-6f);
    EXPECT_GT(peakOf(m.l, 2000), 0.01f);
    EXPECT_GT(peakOf(m.r, 2000), 0.01f);
}

TEST(EffectReverb, DecayTimesBelowAndAboveTheCrossover)
{
    // Level falls from -10 dB to -40 dB (relative to the end of the burst) in
    // half the 60 dB decay time.
    auto t60 = [](double freq) {
        Fx fx("fx_reverb", 48000);
        fx.set({ { "mix", 1.0f }, { "size", 2.0f }, { "damp", 12000.0f } });
        fx.runSeconds(1.0, sine(freq, 48000.0, 0.3f));
        const auto tail = fx.runSeconds(3.0, silence());
        // Levels are taken over windows of 50 ms, so the times found are multiples of 50 ms and
        // the returned decay time moves in steps of 0.1 s. The tolerances below allow for that.
        const size_t win = 2400;
        std::vector<double> level;
        for (size_t at = 0; at + win <= tail.l.size(); at += win) {
            double e = 0.0;
            for (size_t i = at; i < at + win; ++i)
                e += double(tail.l[i]) * tail.l[i] + double(tail.r[i]) * tail.r[i];
            // The added 1e-30 keeps the logarithm finite if a window is completely silent.
            level.push_back(10.0 * std::log10(e / win + 1e-30));
        }
        const double ref = level.front();
        double t10 = -1.0, t40 = -1.0;
        for (size_t k = 0; k < level.size(); ++k) {
            // Only the first window below each mark counts, as later ones may swing back above it.
            // Starting at -10 dB leaves the end of the burst out of the slope.
            if (t10 < 0 && level[k] < ref - 10.0)
                t10 = static_cast<double>(k * win) / 48000.0;
            if (t40 < 0 && level[k] < ref - 40.0)
                t40 = static_cast<double>(k * win) / 48000.0;
        }
        return 2.0 * (t40 - t10);
    };
    // Below the crossover the decay time is the size itself, 2 s. Above it the lines lose 60 dB in
    // 0.6 of that time, so 1.2 s are expected.
    EXPECT_NEAR(t60(40.0), 2.0, 0.35);
    EXPECT_NEAR(t60(2000.0), 1.2, 0.2);
}

// The feedback network sample by sample against a plain model of it: line
// lengths, input signs, all-passes, Hadamard mixing and both decay filters.
TEST(EffectReverb, ImpulseResponseMatchesTheNetworkModel)
{
    const float fs = 48000.0f, size = 2.5f, damp = 5000.0f;
    const float T[8] = { 0.153129f, 0.210389f, 0.127837f, 0.256891f, 0.174713f, 0.192303f, 0.125f, 0.219991f };
    const float P[8] = { 0.020346f, 0.024421f, 0.031604f, 0.027333f, 0.022904f, 0.029291f, 0.013458f, 0.019123f };
    const float fmax[8] = { 8192, 16384, 8192, 16384, 8192, 8192, 8192, 16384 };
    const float amax[8] = { 1025, 2049, 2049, 2049, 1025, 2049, 1025, 1025 };
    const float inSign[8] = { 1, 1, -1, -1, 1, 1, -1, -1 };
    const float apg[8] = { 0.6f, -0.6f, 0.6f, -0.6f, 0.6f, -0.6f, 0.6f, -0.6f };
    // 628.31854 is 200 pi, so this is the coefficient of a one-pole low-pass at 200 Hz, the border
    // between the two decay times.
    const float c0 = 1.0f / std::tan(628.31854f / fs);
    const int dp = static_cast<int>(std::min(std::max(0.02f * fs, 0.0f), 8192.0f));
    const float cd = std::cos((6.2831855f / fs) * damp);
    int F[8], A[8];
    float k[8], p[8], q[8];
    for (int i = 0; i < 8; ++i) {
        const float t = std::floor(0.5f + fs * T[i]), a = std::floor(0.5f + fs * P[i]);
        F[i] = static_cast<int>(std::min(std::max(t - a, 0.0f), fmax[i]));
        A[i] = static_cast<int>(std::min(std::max(a - 1.0f, 0.0f), amax[i] - 1.0f)) + 1;
        // The constants are log(1000) and log(1000) / 0.6. g0 is the gain per pass that loses 60
        // dB in `size` seconds, and gm the one that does so in 0.6 of that time.
        const float g0 = std::exp(-((t / fs) * 6.9077554f) / size), gm = std::exp(-((t / fs) * 11.512925f) / size);
        k[i] = g0 / gm - 1.0f;
        const float b = (1.0f - cd * gm * gm) / (1.0f - gm * gm);
        // Rounding can push b * b - 1 slightly below 0; the clamp keeps the square root real and
        // the pole at b.
        const float r = b * b - 1.0f > 0.0f ? b * b - 1.0f : 0.0f;
        p[i] = b - std::sqrt(r);
        // Scaling by 1 - p makes the steady gain of the damping filter gm. The shelf adds 1 + k =
        // g0 / gm at low frequencies, so DC passes with g0 in total.
        q[i] = (1.0f - p[i]) * gm;
    }
    // An impulse followed by a steady level: the steady part reaches the
    // low-frequency shelf, the edge the damping filters.
    const int n = 48000;
    std::vector<float> inL(static_cast<size_t>(n), 0.2f);
    inL[0] = 1.0f;
    std::vector<std::vector<float>> fb(8, std::vector<float>(static_cast<size_t>(n), 0.0f)), ap = fb;
    float lp[8] = {}, z[8] = {}, h1[8] = {}, h2[8] = {};
    std::vector<float> refL(static_cast<size_t>(n)), refR(static_cast<size_t>(n));
    auto at = [](const std::vector<float>& v, int i) { return i >= 0 ? v[static_cast<size_t>(i)] : 0.0f; };
    for (int s = 0; s < n; ++s) {
        float y[8], h[8];
        const float xl = 0.3f * at(inL, s - dp);
        for (int i = 0; i < 8; ++i) {
            // The mixing outputs h1 and h2 are those of the last two samples. The loop therefore
            // never needs a value that is computed later in the same step.
            lp[i] = (h1[i] + h2[i] - (1.0f - c0) * lp[i]) / (1.0f + c0);
            z[i] = q[i] * (h1[i] + k[i] * lp[i]) + p[i] * z[i];
            // 0.35355338 is 1 / sqrt(8), which stops the eight-way mix from adding energy. The
            // tiny constant is part of the loop and is kept so the model follows it.
            fb[static_cast<size_t>(i)][static_cast<size_t>(s)] = z[i] * 0.35355338f + 1e-20f;
            // Only the even lines take the left input. The right input is silent in this test, so
            // the odd lines receive nothing here and fill up through the mixing.
            const float u = at(fb[static_cast<size_t>(i)], s - F[i]) + (i % 2 == 0 ? inSign[i] * xl : 0.0f);
            const float sv = at(ap[static_cast<size_t>(i)], s - A[i]);
            // The all-pass reads its old value before writing the new one, and A is at least 1, so
            // the read never touches the entry of the current sample.
            const float v = u - apg[i] * sv;
            ap[static_cast<size_t>(i)][static_cast<size_t>(s)] = v;
            y[i] = sv + apg[i] * v;
        }
        for (int kk = 0; kk < 8; ++kk) {
            h[kk] = 0.0f;
            for (int j = 0; j < 8; ++j)
                h[kk] += (__builtin_popcount(static_cast<unsigned>(kk & j)) % 2 ? -1.0f : 1.0f) * y[j];
        }
        refL[static_cast<size_t>(s)] = 0.37f * (h[1] + h[2]);
        refR[static_cast<size_t>(s)] = 0.37f * (h[1] - h[2]);
        for (int i = 0; i < 8; ++i) {
            // h2 has to take the old h1 before h1 is overwritten.
            h2[i] = h1[i];
            h1[i] = h[i];
        }
    }
    Fx fx("fx_reverb", 48000);
    fx.set({ { "mix", 1.0f }, { "size", size }, { "damp", damp } });
    fx.runSeconds(1.0, silence());
    // The run starts at absolute index 48000 after the settling second, so the offset maps it back
    // to the start of inL.
    const auto out = fx.run(n, [&](long i, int ch) { return ch == 0 ? inL[static_cast<size_t>(i - 48000)] : 0.0f; });
    float worst = 0.0f;
    for (size_t i = 0; i < out.l.size(); ++i) // the dry leak of the settled smoother is 3e-5 of the input
        worst = std::max({ worst, std::abs(out.l[i] - refL[i]), std::abs(out.r[i] - refR[i]) });
    // The limit is relative to the loudest model sample, so it does not depend on the overall
    // level of the reverb.
    EXPECT_LT(worst, 2e-4f * peakOf(refL));
    EXPECT_GT(peakOf(refL, 40000), 0.01f); // the comparison reaches into the build-up of the steady part
}

// ------------------------------------------------------------------ utility

TEST(EffectUtility, PolarityAndTrim)
{
    const auto s = [](long n, int ch) { return 0.4f * static_cast<float>(std::sin(0.07 * n + ch)) + 1e-30f; };
    for (float flip : { 0.0f, 1.0f }) {
        Fx fx("fx_polarity", 48000);
        fx.set("flip", flip);
        const auto out = fx.run(2000, s);
        for (size_t i = 0; i < out.l.size(); ++i) {
            // A change of sign is exact in floating point, so both settings are compared without
            // tolerance.
            ASSERT_EQ(out.l[i], (flip != 0.0f ? -1.0f : 1.0f) * s(static_cast<long>(i), 0));
            ASSERT_EQ(out.r[i], (flip != 0.0f ? -1.0f : 1.0f) * s(static_cast<long>(i), 1));
        }
    }
    struct Case
    {
        float level;
        double gain;
        double seconds;
        double tolDb;
    };
    // The gains are 10^(level / 20): 0.501 for -6 dB and 15.85 for 24 dB. The short first case
    // also limits the fade-in time: after 0.16 s the gain must be within 0.01 dB, or about 0.12
    // percent, of 1.
    for (const Case c : { Case{ 0.0f, 1.0, 0.16, 0.01 }, Case{ -6.0f, 0.501, 1.0, 0.01 }, Case{ 24.0f, 15.85, 1.0, 0.01 } }) {
        Fx fx("fx_trim", 48000);
        fx.set("level", c.level);
        const auto out = fx.runSeconds(c.seconds, leftOnly(dc(0.01f)));
        EXPECT_NEAR(toDb(out.l.back() / 0.01), toDb(c.gain), c.tolDb) << c.level;
        EXPECT_EQ(peakOf(out.r), 0.0f);
    }
}

// -------------------------------------------- control values that must stay safe

// Each of these values once divided by zero, looped with a gain of 1 or more,
// or put a filter corner at or above half the rate. The effect must stay
// finite and bounded on a loud, busy input.
TEST(EffectSafety, EdgeAndOutOfRangeControlsStayFiniteAndBounded)
{
    struct Case
    {
        const char* name;
        std::map<std::string, float> controls;
        int rate;
    };
    const Case cases[] = {
        { "fx_crush", { { "srate", 48000.0f } }, 48000 },
        { "fx_crush", { { "srate", 96000.0f } }, 48000 },
        { "fx_crush", { { "srate", 0.0f } }, 48000 },
        { "fx_crush", { { "srate", -100.0f } }, 48000 },
        { "fx_crush", { { "bits", 200.0f } }, 48000 },
        { "fx_comp", { { "ratio", 0.0f } }, 48000 },
        { "fx_comp", { { "ratio", -3.0f } }, 48000 },
        { "fx_comp", { { "ratio", 0.5f }, { "thresh", -60.0f } }, 48000 },
        { "fx_comp", { { "release", 0.0f }, { "attack", 0.0f } }, 48000 },
        { "fx_comp", { { "release", -50.0f }, { "attack", -5.0f } }, 48000 },
        { "fx_gate", { { "rel", 0.0f } }, 48000 },
        { "fx_gate", { { "rel", -1.0f }, { "depth", -60.0f } }, 48000 },
        { "fx_deess", { { "ratio", 0.0f }, { "thresh", -60.0f } }, 48000 },
        { "fx_deess", { { "freq", 30000.0f } }, 44100 },
        { "fx_deess", { { "freq", 0.0f } }, 44100 },
        { "fx_multiband", { { "low_ratio", 0.0f }, { "mid_ratio", 0.0f }, { "high_ratio", 0.0f }, { "low_thresh", -48.0f } }, 48000 },
        { "fx_multiband", { { "attack", 0.0f }, { "release", -10.0f } }, 48000 },
        { "fx_multiband", { { "xhigh", 40000.0f }, { "xlow", 0.0f } }, 44100 },
        { "fx_pump", { { "release", 0.0f } }, 48000 },
        { "fx_pump", { { "release", -0.2f } }, 48000 },
        { "fx_delay", { { "feedback", 1.0f }, { "mix", 1.0f }, { "time", 20.0f } }, 48000 },
        { "fx_delay", { { "feedback", 5.0f }, { "time", 20.0f } }, 48000 },
        { "fx_delay", { { "feedback", -5.0f }, { "time", 20.0f } }, 48000 },
        { "fx_delay", {}, 8000 },
        { "fx_dubdelay", { { "feedback", 1.0f }, { "time", 20.0f } }, 48000 },
        { "fx_dubdelay", { { "feedback", 3.0f }, { "time", 20.0f } }, 48000 },
        { "fx_dubdelay", { { "damp", 30000.0f }, { "feedback", 0.85f }, { "time", 20.0f } }, 44100 },
        { "fx_dubdelay", { { "damp", 0.0f } }, 44100 },
        { "fx_flanger", { { "feedback", 1.0f } }, 48000 },
        { "fx_flanger", { { "feedback", 4.0f }, { "depth", 0.0f } }, 48000 },
        { "fx_filter", {}, 22050 },
        { "fx_filter", { { "cutoff", 30000.0f }, { "res", 8.0f } }, 44100 },
        { "fx_filter", { { "cutoff", 0.0f } }, 48000 },
        { "fx_filter", { { "res", 0.0f } }, 48000 },
        { "fx_hipass", { { "cutoff", 30000.0f }, { "res", 0.0f } }, 44100 },
        { "fx_djfilter", { { "knob", -5.0f } }, 48000 },
        { "fx_djfilter", { { "knob", 5.0f }, { "res", 0.0f } }, 48000 },
        { "fx_djfilter", {}, 22050 },
        { "fx_bell", { { "freq", 30000.0f }, { "gain", 12.0f } }, 44100 },
        { "fx_bell", { { "freq", 0.0f }, { "q", 0.0f }, { "gain", 12.0f } }, 48000 },
        { "fx_bell", { { "freq", 16000.0f }, { "gain", 12.0f } }, 22050 },
        { "fx_match_eq", { { "g11272", 9.0f } }, 22050 },
        { "fx_ms_eq", { { "high_freq", 30000.0f }, { "low_freq", 0.0f }, { "mid_high", 12.0f } }, 44100 },
        { "fx_ms_eq", { { "high_freq", 14000.0f } }, 22050 },
        { "fx_saturate", { { "tone", 30000.0f } }, 22050 },
        { "fx_saturate", { { "tone", 0.0f } }, 48000 },
        { "fx_bass_grit", { { "xover", 30000.0f } }, 44100 },
        { "fx_bass_grit", { { "xover", 0.0f } }, 48000 },
        { "fx_reverb", { { "size", 0.0f } }, 48000 },
        { "fx_reverb", { { "size", -2.0f } }, 48000 },
        { "fx_reverb", { { "size", 1.0e9f }, { "damp", 1000.0f } }, 48000 },
        { "fx_chorus", { { "mix", -1.0f }, { "voices", 0.0f } }, 48000 },
        { "fx_softclip", { { "drive", -1000.0f } }, 48000 },
        { "fx_softclip", { { "drive", 1000.0f } }, 48000 },
        { "fx_truepeak", { { "ceiling", -1000.0f } }, 48000 },
    };
    for (const auto& c : cases) {
        // A new instance per case keeps an unstable state in one case from spilling over into the
        // next.
        Fx fx(c.name, c.rate);
        fx.set(c.controls);
        // Two seconds of a loud, busy signal with a few full-scale clicks.
        const auto busy = [rate = c.rate](long n, int ch) {
            const double t = static_cast<double>(n) / rate;
            // The three tones add up to at most 1.0. The last one sits at 0.37 of the rate, so it
            // stays in the upper part of the spectrum whatever the rate is.
            float v = static_cast<float>(0.5 * std::sin(2 * kPi * 97.0 * t + ch) + 0.3 * std::sin(2 * kPi * 3311.0 * t) +
                                         0.2 * std::sin(2 * kPi * 0.37 * rate * t));
            // A click falls on every 9973rd sample, including the first one, where the smoothers
            // have only just started.
            return (n % 9973) == 0 ? 1.0f : v;
        };
        const auto out = fx.run(2L * c.rate, busy);
        std::string where = std::string(c.name) + " at " + std::to_string(c.rate) + " Hz:";
        for (const auto& [k, v] : c.controls)
            where += " " + k + "=" + std::to_string(v);
        // Finiteness comes first because peakOf skips NaN samples, which would let a broken output
        // pass the limit below.
        ASSERT_TRUE(allFinite(out)) << where;
        // The limit is wide on purpose: boosts and resonances may raise the level a good deal, but
        // a loop with a gain above 1 would pass 60 within the two seconds.
        EXPECT_LT(std::max(peakOf(out.l), peakOf(out.r)), 60.0f) << where;
        // Not running away at the end either.
        EXPECT_LT(std::max(peakOf(out.l, out.l.size() / 2), peakOf(out.r, out.r.size() / 2)), 60.0f) << where;
    }
}

// The rate clamp lets init(0) and init(1) run at fs = 1, where every corner
// sits at half the rate and the control smoother's factor 44.1 / fs exceeds 1;
// low rates like 8 kHz put fixed corners (4.5 kHz, 6.5 kHz) above half the rate.
TEST(EffectSafety, EveryEffectStaysFiniteAtExtremeRates)
{
    // The list comes from the built DSPs, so an effect is covered as soon as it is built and its
    // name counts as an effect; the other DSPs are skipped.
    for (const auto& name : builtFaustDspNames()) {
        if (!isFaustEffectName(name))
            continue;
        for (int rate : { 0, 1, 1000, 8000, 384000 }) {
            Fx fx(name, rate);
            unsigned state = 1;
            const auto noisy = [&state](long n, int ch) {
                // A linear congruential generator whose unsigned overflow simply wraps. Scaling by
                // 2^-31 maps the signed value to the range from -1 to 1. It depends on the order
                // of the calls, which Fx::run fixes as left then right for each sample, so the
                // noise repeats for each rate.
                state = state * 1103515245u + 12345u;
                return static_cast<float>(static_cast<int>(state)) * 4.656613e-10f * (ch ? 0.5f : 1.0f) + ((n % 97) == 0 ? 1.0f : 0.0f);
            };
            const auto out = fx.run(50000, noisy);
            ASSERT_TRUE(allFinite(out)) << name << " at " << rate;
            // The input itself can reach almost 2, as a click of 1 is added to the noise every 97
            // samples. The limit of 20 leaves about ten times that for resonances at these rates.
            EXPECT_LT(std::max(peakOf(out.l), peakOf(out.r)), 20.0f) << name << " at " << rate;
        }
    }
}

// A small size makes the damping pole of several lines round to exactly 1:
// a line holding a tail at that moment must still decay, not keep a constant
// value circulating for ever.
TEST(EffectSafety, ReverbLinesDoNotFreezeWhenTheSizeDrops)
{
    Fx fx("fx_reverb", 48000);
    fx.set({ { "mix", 1.0f }, { "damp", 1000.0f } });
    fx.runSeconds(0.5, sine(150.0, 48000.0, 0.5f));
    // The size changes while the lines are still full of the 150 Hz tone. Starting with the small
    // size would not show the effect, because the lines would hold nothing that could get stuck.
    fx.set("size", 0.2f);
    const auto tail = fx.runSeconds(4.0, silence());
    // Only the last 100 ms of the four seconds are checked. With a size of 0.2 s the tail has had
    // many times its decay time, so what is left there would be a value that keeps circulating.
    EXPECT_LT(peakOf(tail.l, tail.l.size() - 4800), 1e-6f);
    EXPECT_LT(peakOf(tail.r, tail.r.size() - 4800), 1e-6f);
}
