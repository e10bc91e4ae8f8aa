// The plucked strings (banjo, oud, saz, tumbi), the tine (mbira) and the
// electric guitars (guitar_grit, fuzz_guitar, highgain_guitar): each voice
// against a plain model of its signal path written here in double precision
// (the noise from the clear, the burst ramps, the string loops, the sections),
// over whole notes with their releases; then the pitch of each voice, the
// pitch floors, the strings' indifference to the gate's fall, plucks adding
// to a ringing string, where the mbira falls silent, and silence at gain 0.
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
#include <vector>

using namespace veskdaw;
using namespace veskdaw::dsptest;

// Case types of other voice tests share names like PitchCase.
namespace pluckguitar {

namespace {

constexpr float kRateF = 48000.0f;

// The value of a control as the case sets it, or its default.
float ctl(const Controls& c, const char* label, float init)
{
    const auto it = c.find(label);
    return it == c.end() ? init : it->second;
}

// ----------------------------------------------------------------- models
// The noise source's integer state, from the clear: s = 1103515245 s + 12345.
std::vector<double> noiseState(int n)
{
    std::vector<double> v(static_cast<size_t>(n));
    uint32_t s = 0;
    for (int k = 0; k < n; ++k) {
        s = s * 1103515245u + 12345u;
        v[static_cast<size_t>(k)] = static_cast<double>(static_cast<int32_t>(s));
    }
    return v;
}

// The one-shot ramp on the gate edge counter K (1 on the edge sample).
double arRamp(int K, double attack, double release)
{
    const double A = T(attack), R = T(release);
    return std::max(0.0, std::min(K / A, 1.0 + (A - K) / R));
}

double corner(double f) { return 1.0 / std::tan(M_PI * f / kRate); }

// Phase delay in samples at f of the first-order low-pass at fc.
double lowPassDelay(double fc, double f)
{
    const double c = corner(fc), w = 2.0 * M_PI * f / kRate;
    return 0.5 + std::atan2((c - 1.0) * std::sin(w), (1.0 + c) + (1.0 - c) * std::cos(w)) / w;
}

// Second-order prewarped section over (.. ) / (s^2 + a1 s + 1).
struct Sec2
{
    double a1, c;
    double w1 = 0.0, w2 = 0.0;
    double d() const { return 1.0 + a1 * c + c * c; }
    // Advances and returns {w, w1, w2}.
    void push(double x, double& w, double& p1, double& p2)
    {
        w = x - (2.0 * (1.0 - c * c) * w1 + (1.0 - a1 * c + c * c) * w2) / d();
        p1 = w1;
        p2 = w2;
        w2 = w1;
        w1 = w;
    }
    double bp(double x, double g)
    {
        double w, p1, p2;
        push(x, w, p1, p2);
        return g * c / d() * (w - p2);
    }
    double lp(double x, double g = 1.0)
    {
        double w, p1, p2;
        push(x, w, p1, p2);
        return g / d() * (w + 2.0 * p1 + p2);
    }
    double hp(double x, double g = 1.0)
    {
        double w, p1, p2;
        push(x, w, p1, p2);
        return g * c * c / d() * (w - 2.0 * p1 + p2);
    }
};
Sec2 resonant(double f, double q) { return Sec2{ 1.0 / q, corner(f) }; }
Sec2 butter(double f) { return Sec2{ std::sqrt(2.0), corner(f) }; }

struct Lp1
{
    double c;
    double x1 = 0.0, y1 = 0.0;
    double operator()(double x)
    {
        y1 = (x + x1 - (1.0 - c) * y1) / (1.0 + c);
        x1 = x;
        return y1;
    }
};
struct Hp1
{
    double c;
    double x1 = 0.0, y1 = 0.0;
    bool fresh = true, precharged = false; // precharged: the first input is its own previous one
    double operator()(double x)
    {
        if (fresh && precharged)
            x1 = x;
        fresh = false;
        y1 = (c * (x - x1) - (1.0 - c) * y1) / (1.0 + c);
        x1 = x;
        return y1;
    }
};
// Butterworth of order 3: first order, then a section with a1 = 1.
struct Lp3
{
    Lp1 a;
    Sec2 b;
    explicit Lp3(double f) : a{ corner(f) }, b{ 1.0, corner(f) } {}
    double operator()(double x) { return b.lp(a(x)); }
};
struct Hp3
{
    Hp1 a;
    Sec2 b;
    explicit Hp3(double f) : a{ corner(f) }, b{ 1.0, corner(f) } {}
    double operator()(double x, double g) { return b.hp(a(x), g); }
};

// A ring of L values written once per sample, read k samples back.
struct Ring
{
    std::vector<double> v;
    long n = -1;
    explicit Ring(int size) : v(static_cast<size_t>(size), 0.0) {}
    void write(double x) { v[static_cast<size_t>(++n % static_cast<long>(v.size()))] = x; }
    double at(int k) const
    {
        const long size = static_cast<long>(v.size());
        return v[static_cast<size_t>(((n - k) % size + size) % size)];
    }
};

// Fourth-order Lagrange read at D, taps held to 0..M.
double lagrangeRead(const Ring& r, double D, int M)
{
    const double o = 1.499995;
    const int id = static_cast<int>(D - o);
    const double fd = D - std::floor(D - o);
    const double h[5] = { (fd - 1) * (fd - 2) * (fd - 3) * (fd - 4) / 24, -fd * (fd - 2) * (fd - 3) * (fd - 4) / 6,
        fd * (fd - 1) * (fd - 3) * (fd - 4) / 4, -fd * (fd - 1) * (fd - 2) * (fd - 4) / 6,
        fd * (fd - 1) * (fd - 2) * (fd - 3) / 24 };
    double y = 0.0;
    for (int i = 0; i < 5; ++i)
        y += h[i] * r.at(std::clamp(id + i, 0, M));
    return y;
}

// A string loop: the ring holds g times the low-pass of the previous two reads
// plus the excitation; the read follows the write.
struct StringLoop
{
    Ring ring;
    Lp1 lp;
    double z = 0.0;
    explicit StringLoop(int size) : ring(size), lp{ 1.0 } {}
    double lagrange(double x, double D, int M, double c, double g)
    {
        lp.c = c;
        ring.write(g * lp(z) + x);
        return z = lagrangeRead(ring, D, M);
    }
    double linear(double x, double D, double c, double g)
    {
        lp.c = c;
        ring.write(g * lp(z) + x);
        const int h = static_cast<int>(D);
        const double fr = D - std::floor(D);
        return z = (1.0 - fr) * ring.at(std::clamp(h, 0, 4097)) + fr * ring.at(std::clamp(h + 1, 0, 4097));
    }
};

// A model renders n samples of a note raised to `level` on sample 0 and dropped
// at `off` (-1: held).
using Model = std::function<std::vector<double>(const Controls&, int n, int off, float level)>;

// The picked burst of banjo, saz and tumbi before its low-pass: the ramp
// times the noise state, minus its copy m samples back, at 2^-32.
struct Comb
{
    Ring ring{ 1024 };
    double operator()(double e, int m)
    {
        ring.write(e);
        return 2.3283064e-10 * (e - ring.at(m));
    }
};

// A comb delay as the voices take it: the integer part of k fs / F in floats.
int combDelay(float k, float F) { return static_cast<int>(std::max(1.0f, k * kRateF / F)); }
// The read delay of a plucked string: the period less the feedback step and
// the loop low-pass's phase delay at the note.
double stringDelay(float F, double fc) { return std::max(2.0, kRateF / F - 1.0 - lowPassDelay(fc, F)); }

std::vector<double> banjo(const Controls& c, int n, int, float)
{
    const float freq = ctl(c, "freq", 294), gain = ctl(c, "gain", 0.8f), pick = ctl(c, "pick", 0.75f),
                pot = ctl(c, "pot", 0.45f), sustain = ctl(c, "sustain", 0.3f);
    const float F = std::max(60.0f, freq);
    const double fcP = (2500.0 + 6500.0 * pick) * (0.65 + 0.35 * gain), D = stringDelay(F, fcP);
    const int m = combDelay(0.13f, F);
    const auto s = noiseState(n);
    Comb comb;
    Sec2 lp = butter(fcP), b880 = resonant(880, 4), b450 = resonant(450, 3);
    StringLoop str(4096);
    std::vector<double> y(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double x = lp.lp(comb(arRamp(k + 1, 0.0004, 0.003) * s[k], m));
        const double z = str.lagrange(x, D, 4096, corner(fcP), 0.978 + 0.012 * sustain);
        y[k] = gain * (pot * (b880.bp(z, 0.35) + b450.bp(z, 0.5)) + (1.0 - 0.55 * pot) * z);
    }
    return y;
}

std::vector<double> tumbi(const Controls& c, int n, int, float)
{
    const float freq = ctl(c, "freq", 392), gain = ctl(c, "gain", 0.8f), bite = ctl(c, "bite", 0.7f),
                choke = ctl(c, "choke", 0.6f);
    const float F = std::max(120.0f, freq);
    const double fcP = (3200.0 + 5800.0 * bite) * (0.65 + 0.35 * gain), D = stringDelay(F, fcP);
    const int m = combDelay(0.09f, F);
    const auto s = noiseState(n);
    Comb comb;
    Sec2 lp = butter(fcP), b620 = resonant(620, 5);
    StringLoop str(2048);
    std::vector<double> y(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double x = lp.lp(comb(arRamp(k + 1, 0.0003, 0.0022) * s[k], m));
        const double z = str.lagrange(x, D, 2048, corner(fcP), 0.988 - 0.014 * choke);
        y[k] = gain * (0.82 * z + b620.bp(z, 0.3));
    }
    return y;
}

std::vector<double> saz(const Controls& c, int n, int, float)
{
    const float freq = ctl(c, "freq", 220), gain = ctl(c, "gain", 0.8f), bowl = ctl(c, "bowl", 0.3f),
                shimmer = ctl(c, "shimmer", 0.5f);
    const float FA = std::max(70.0f, freq * (1.0018f + 0.0022f * shimmer)), FB = std::max(70.0f, freq);
    const double fcP = 7000.0 * (0.65 + 0.35 * gain);
    const int mA = combDelay(0.16f, FA), mB = combDelay(0.16f, FB);
    const auto s = noiseState(n);
    Ring comb(1024);
    Sec2 lpA = butter(fcP), lpB = butter(fcP), b430 = resonant(430, 5), b180 = resonant(180, 4);
    StringLoop a(4096), b(4096);
    std::vector<double> y(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double e = arRamp(k + 1, 0.0004, 0.0028) * s[k];
        comb.write(e);
        const double za = a.lagrange(lpA.lp(2.3283064e-10 * (e - comb.at(mA))), stringDelay(FA, fcP), 4096, corner(fcP), 0.9955);
        const double zb = b.lagrange(lpB.lp(2.3283064e-10 * (e - comb.at(mB))), stringDelay(FB, fcP), 4096, corner(fcP), 0.9955);
        const double M = 0.85 * za + zb;
        y[k] = 0.62 * gain * (bowl * (b430.bp(M, 0.3) + b180.bp(M, 0.4)) + (1.0 - 0.5 * bowl) * M);
    }
    return y;
}

std::vector<double> oud(const Controls& c, int n, int, float)
{
    const float freq = ctl(c, "freq", 220), gain = ctl(c, "gain", 0.6f), pick = ctl(c, "pick", 0.4f),
                ring = ctl(c, "ring", 0.994f), warmth = ctl(c, "warmth", 2400);
    const double D = kRateF / freq - 1.0f - lowPassDelay(warmth, freq);
    const auto s = noiseState(n);
    Sec2 pk = resonant(1800, 1.5), body = resonant(2.2 * freq, 1.2), out = butter(5200);
    StringLoop str(4096);
    std::vector<double> y(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double v = 4.656613e-10 * arRamp(k + 1, 0.0005, 0.006) * s[k];
        const double p = pk.bp(pick * v, 1.0);
        const double r = body.lp(str.lagrange(v, D, 4096, corner(warmth), ring));
        y[k] = out.lp(0.7 * gain * (r + p));
    }
    return y;
}

// The mbira's phases run in single precision like the voice's: their rounding
// moves the rattle's gate edges.
struct Phase
{
    float p = 0.0f;
    bool started = false;
    float operator()(float inc)
    {
        if (started)
            p = (p + inc) - std::floor(p + inc);
        started = true;
        return p;
    }
};
double tableSine(float p)
{
    return std::sin(9.58738e-05f * static_cast<float>(std::clamp(static_cast<int>(65536.0f * p), 0, 65535)));
}

std::vector<double> mbira(const Controls& c, int n, int off, float)
{
    const float freq = ctl(c, "freq", 440), gain = ctl(c, "gain", 0.7f), buzz = ctl(c, "buzz", 0.55f),
                decay = ctl(c, "decay", 0.5f);
    const auto s = noiseState(n);
    const double An = T(0.001);
    auto adsr = [&](double u, int l, double decaySamples, double release) {
        return std::max(0.0, (1.0 - l / T(release)) * std::min(u / An, std::max(0.0, 1.0 + (An - u) / decaySamples)));
    };
    Sec2 rb = resonant(3300, 1.3), rh = butter(1800), out = butter(25132.742 / M_PI);
    Hp1 click{ corner(1400) };
    Phase r1, r2, p1, p2;
    const float one = 1.0f / kRateF;
    double u = 0.0;
    int l = 0;
    std::vector<double> y(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const bool held = off < 0 || k < off;
        u = held ? u + 1.0 : u;
        l = held ? 0 : l + 1;
        const double E = adsr(u, l, std::max(1.0, static_cast<double>(kRateF * decay)), 0.12);
        const double W = adsr(u, l, T(0.11), 0.05);
        const float q1 = r1(87.0f / kRateF), q2 = r2(113.0f / kRateF), ph1 = p1(freq * one), ph2 = p2(freq * (2.04f / kRateF));
        const double rattle = (q1 < 0.55f && q2 < 0.4f) ? E * E * buzz * 3.259629e-10 * s[k] : 0.0;
        const double H = rh.hp(rb.bp(rattle, 1.0));
        const double C = 1.1641532e-10 * click(arRamp(k + 1, 0.0004, 0.005) * s[k]);
        y[k] = out.lp(0.5 * gain * (H + E * tableSine(ph1) + 0.3 * W * tableSine(ph2) + C));
    }
    return y;
}

// The guitars' string: the loop cutoff is the base times max(gmin, gate).
double gateCutoff(double base, double gmin, int k, int off, float level)
{
    return base * std::max(gmin, (off < 0 || k < off) ? static_cast<double>(level) : 0.0);
}
double guitarDelay(float freq) { return kRateF / freq - 2.0f; }

std::vector<double> guitarGrit(const Controls& c, int n, int off, float level)
{
    const float freq = ctl(c, "freq", 110), gain = ctl(c, "gain", 0.65f), drive = ctl(c, "drive", 0.75f),
                damp = ctl(c, "damp", 7000), sustain = ctl(c, "sustain", 0.996f);
    const auto s = noiseState(n);
    Sec2 bp = resonant(2900, 1.6), lp = butter(5500);
    Hp1 hp{ corner(75) };
    StringLoop str(8192);
    std::vector<double> y(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double x = arRamp(k + 1, 0.001, 0.009) * 4.656613e-10 * s[k];
        const double v = str.linear(x, guitarDelay(freq), corner(gateCutoff(damp, 0.1, k, off, level)), sustain);
        const double o = std::tanh(v * (1.5 + 11.0 * drive));
        y[k] = 0.16408 * gain * hp(lp.lp(o + bp.bp(o, 3.0)));
    }
    return y;
}

std::vector<double> fuzzGuitar(const Controls& c, int n, int off, float level)
{
    const float freq = ctl(c, "freq", 82), gain = ctl(c, "gain", 0.62f), drive = ctl(c, "drive", 0.85f),
                scoop = ctl(c, "scoop", 0.55f), sub = ctl(c, "sub", 0.35f), sustain = ctl(c, "sustain", 0.9975f);
    const double k4 = 2.0 + 18.0 * drive;
    const auto s = noiseState(n);
    Hp1 hp[4] = { { corner(60) }, { corner(60) }, { corner(60) }, { corner(60) } };
    Sec2 mid = resonant(650, 0.9), hi = butter(80);
    Lp3 lo(4800);
    Phase p;
    StringLoop str(8192);
    std::vector<double> y(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double x = arRamp(k + 1, 0.001, 0.012) * 4.656613e-10 * s[k];
        double u = str.linear(x, guitarDelay(freq), corner(gateCutoff(6500, 0.12, k, off, level)), sustain);
        for (auto& h : hp)
            u = h(std::tanh(k4 * u));
        const double K = u + sub * arRamp(k + 1, 0.002, 0.5) * tableSine(p(freq * (0.5f / kRateF)));
        const double M = K - scoop * mid.bp(K, 1.0);
        y[k] = gain * hi.hp(lo(M), 0.22);
    }
    return y;
}

// The peaking equaliser: L dB at the corner c with zero-side width a.
struct PeakEq
{
    double c, a, L;
    double w1 = 0.0, w2 = 0.0;
    double operator()(double x)
    {
        const double g = std::pow(10.0, std::abs(L) / 20.0);
        const double a1 = L > 0 ? a : g * a, b1 = L > 0 ? g * a : a, c2 = c * c, d = 1.0 + a1 * c + c2;
        const double w = x - (2.0 * (1.0 - c2) * w1 + (1.0 - a1 * c + c2) * w2) / d;
        const double y = ((1.0 + b1 * c + c2) * w + 2.0 * (1.0 - c2) * w1 + (1.0 - b1 * c + c2) * w2) / d;
        w2 = w1;
        w1 = w;
        return y;
    }
};

std::vector<double> highgainGuitar(const Controls& c, int n, int off, float level)
{
    const float freq = ctl(c, "freq", 82), gain = ctl(c, "gain", 0.6f), drive = ctl(c, "drive", 0.85f),
                mids = ctl(c, "mids", 0), mute = ctl(c, "mute", 0), sustain = ctl(c, "sustain", 0.995f);
    const double k3 = 3.0 + 21.0 * drive;
    const auto s = noiseState(n);
    Sec2 click = butter(2600), pres = resonant(3000, 1.3), tone = butter(6900.0 - 3600.0 * mute);
    Hp1 hp[3] = { { corner(70) }, { corner(70) }, { corner(70) } };
    for (auto& h : hp)
        h.precharged = true;
    PeakEq eq{ corner(1000), M_PI * 800.0 / (kRate * std::sin(2.0 * M_PI * 1000.0 / kRate)), 10.0 * mids };
    Lp3 lo(6600);
    Hp3 hi(120);
    StringLoop str(8192);
    std::vector<double> y(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double w = 4.656613e-10 * s[k];
        const double N = click.hp(w, 0.6);
        const double v = str.linear(arRamp(k + 1, 0.001, 0.008) * w, guitarDelay(freq),
            corner(gateCutoff(3200.0 + 3000.0 * (1.0 - mute), 0.12, k, off, level)), sustain - 0.06 * mute);
        double z = v + arRamp(k + 1, 0.0004, 0.005) * N;
        for (auto& h : hp)
            z = h(std::tanh(k3 * z + 0.12));
        const double e = eq(z);
        y[k] = gain * hi(lo(tone.lp(e + pres.bp(e, 2.0))), 0.12);
    }
    return y;
}

} // namespace

// ---------------------------------------------------------------------------
// Each voice follows its model over a whole note: a note raised on sample 0
// (the noise is then the sequence from the clear) and, where given, dropped.
struct ModelCase
{
    const char* what;
    const char* voice;
    Model model;
    Controls controls;
    double seconds;
    int off;            // gate fall, samples; -1 held
    double tolerance;   // largest difference over the model's peak
    float level = 1.0f; // the gate's value while up
};
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.what; }

class PluckGuitarModel : public ::testing::TestWithParam<ModelCase>
{
};

TEST_P(PluckGuitarModel, VoiceFollowsItsModel)
{
    const auto& c = GetParam();
    const int n = S(c.seconds);
    auto h = Harness::make(c.voice, kRate);
    for (const auto& [label, value] : c.controls)
        h.set(label, value);
    h.set("gate", c.level);
    auto out = h.render(c.off < 0 ? n : c.off);
    if (c.off >= 0) {
        h.set("gate", 0.0f);
        const auto rest = h.render(n - c.off);
        out.left.insert(out.left.end(), rest.left.begin(), rest.left.end());
        out.right.insert(out.right.end(), rest.right.begin(), rest.right.end());
    }
    const auto want = c.model(c.controls, n, c.off, c.level);
    double worst = 0.0, top = 0.0;
    int at = 0;
    for (int k = 0; k < n; ++k) {
        const double e = std::abs(out.left[k] - want[k]);
        if (e > worst) {
            worst = e;
            at = k;
        }
        top = std::max(top, std::abs(want[k]));
        ASSERT_EQ(out.left[k], out.right[k]) << "both outputs carry the same sample";
    }
    EXPECT_GT(top, 0.01);
    EXPECT_LT(worst, c.tolerance * top) << "worst at sample " << at;
}

INSTANTIATE_TEST_SUITE_P(PluckGuitar, PluckGuitarModel, ::testing::Values(
    // banjo at 294 Hz: the string reads about 161.2 samples back (48000 / 294
    // less 1 and the loop low-pass's 1.04) and the pick comb 21 samples
    // (0.13 * 48000 / 294 = 21.2).
    ModelCase{ "banjo", "banjo", banjo, {}, 0.3, -1, 1e-4 },
    ModelCase{ "banjo dark pick full pot", "banjo", banjo, { { "pot", 1.0f }, { "pick", 0.0f }, { "sustain", 1.0f }, { "gain", 0.5f }, { "freq", 880.0f } }, 0.3, -1, 1e-4 },
    // below its floor the banjo plays 60 Hz
    ModelCase{ "banjo floor", "banjo", banjo, { { "freq", 30.0f } }, 0.3, 100, 1e-4 },
    ModelCase{ "tumbi", "tumbi", tumbi, {}, 0.3, -1, 1e-4 },
    ModelCase{ "tumbi choked", "tumbi", tumbi, { { "bite", 0.0f }, { "choke", 1.0f }, { "freq", 2500.0f } }, 0.2, -1, 1e-4 },
    ModelCase{ "tumbi floor", "tumbi", tumbi, { { "bite", 1.0f }, { "choke", 0.0f }, { "freq", 100.0f } }, 0.3, -1, 1e-4 },
    ModelCase{ "saz", "saz", saz, {}, 0.3, -1, 1e-4 },
    // shimmer 0 puts string A at 1.0018 freq, shimmer 1 at 1.004 freq
    ModelCase{ "saz shimmer 0 bowl 1", "saz", saz, { { "shimmer", 0.0f }, { "bowl", 1.0f } }, 0.3, -1, 1e-4 },
    ModelCase{ "saz shimmer 1 floor", "saz", saz, { { "shimmer", 1.0f }, { "freq", 50.0f }, { "gain", 0.3f } }, 0.3, -1, 1e-4 },
    ModelCase{ "oud", "oud", oud, {}, 0.3, -1, 1e-4 },
    ModelCase{ "oud dark low", "oud", oud, { { "pick", 1.0f }, { "ring", 0.999f }, { "warmth", 800.0f }, { "freq", 60.0f } }, 0.3, -1, 1e-4 },
    ModelCase{ "oud bright high", "oud", oud, { { "pick", 0.0f }, { "ring", 0.98f }, { "warmth", 6000.0f }, { "freq", 1200.0f } }, 0.2, -1, 1e-4 },
    ModelCase{ "mbira", "mbira", mbira, {}, 0.6, -1, 2e-4 },
    // released at 0.1 s: both releases start; the rattle rides on E squared
    ModelCase{ "mbira released", "mbira", mbira, { { "buzz", 1.0f }, { "decay", 1.6f }, { "freq", 220.0f } }, 0.3, S(0.1), 2e-4 },
    ModelCase{ "mbira high short", "mbira", mbira, { { "decay", 0.1f }, { "freq", 3000.0f } }, 0.2, -1, 2e-4 },
    // guitars at 82 Hz read 583.366 samples back: 0.634 of 583 and 0.366 of 584
    ModelCase{ "guitar_grit", "guitar_grit", guitarGrit, { { "freq", 82.0f } }, 0.4, S(0.25), 1e-4 },
    ModelCase{ "guitar_grit clean dark", "guitar_grit", guitarGrit, { { "drive", 0.0f }, { "damp", 1500.0f }, { "sustain", 0.999f }, { "freq", 20.0f } }, 0.4, S(0.3), 1e-4 },
    ModelCase{ "fuzz_guitar", "fuzz_guitar", fuzzGuitar, {}, 0.4, S(0.25), 2e-3 },
    ModelCase{ "fuzz_guitar full", "fuzz_guitar", fuzzGuitar, { { "drive", 1.0f }, { "sub", 1.0f }, { "scoop", 1.0f }, { "freq", 330.0f } }, 0.3, S(0.2), 2e-3 },
    // a gate at 0.3 darkens the string: loop cutoff 0.3 * 6500 Hz
    ModelCase{ "fuzz_guitar gate at 3 tenths", "fuzz_guitar", fuzzGuitar, { { "sub", 0.0f } }, 0.3, S(0.2), 2e-3, 0.3f },
    ModelCase{ "guitar_grit gate at 5 hundredths", "guitar_grit", guitarGrit, {}, 0.3, -1, 1e-4, 0.05f },
    ModelCase{ "highgain_guitar", "highgain_guitar", highgainGuitar, {}, 0.4, S(0.25), 2e-3 },
    // mute 1: loop cutoff 3200 Hz, feedback sustain - 0.06, tone cutoff 3300 Hz; mids 1 is +10 dB at 1 kHz
    ModelCase{ "highgain_guitar muted boost", "highgain_guitar", highgainGuitar, { { "mute", 1.0f }, { "mids", 1.0f } }, 0.3, S(0.2), 2e-3 },
    ModelCase{ "highgain_guitar cut clean", "highgain_guitar", highgainGuitar, { { "mids", -1.0f }, { "drive", 0.0f }, { "freq", 220.0f } }, 0.3, S(0.2), 2e-3 }),
    [](const ::testing::TestParamInfo<ModelCase>& i) {
        std::string s = i.param.what;
        std::replace(s.begin(), s.end(), ' ', '_');
        return s;
    });

// ---------------------------------------------------------------------------
// Pitch: each string rings at "freq" whatever its pick brightness and its
// gain (the plucked strings take the loop low-pass's phase delay off their
// read; the guitars read fs / freq - 2 back and the feedback step and their
// loop low-pass add close to two more); the guitars without drive and the
// mbira without buzz likewise.
const Controls kCleanFuzz{ { "drive", 0.0f }, { "sub", 0.0f } };
const Controls kCleanHighgain{ { "drive", 0.0f } };
const Controls kBareMbira{ { "buzz", 0.0f } };

INSTANTIATE_TEST_SUITE_P(PluckGuitar, SteadyPitch, ::testing::Values(
    SteadyPitchCase{ "banjo", {}, 60.0, 0.1, 0.3, 3.0 },
    SteadyPitchCase{ "banjo", {}, 294.0, 0.1, 0.3, 3.0 },
    SteadyPitchCase{ "banjo", {}, 880.0, 0.1, 0.3, 3.0 },
    SteadyPitchCase{ "banjo", { { "pick", 0.0f }, { "gain", 0.5f } }, 880.0, 0.1, 0.3, 3.0 },
    SteadyPitchCase{ "tumbi", {}, 120.0, 0.1, 0.3, 4.0 },
    SteadyPitchCase{ "tumbi", {}, 392.0, 0.1, 0.3, 4.0 },
    SteadyPitchCase{ "tumbi", {}, 1568.0, 0.05, 0.2, 4.0 },
    SteadyPitchCase{ "tumbi", { { "bite", 0.0f }, { "gain", 0.5f } }, 1568.0, 0.05, 0.2, 4.0 },
    // string A sits 5 cents above string B ("shimmer" 0.5)
    SteadyPitchCase{ "saz", {}, 70.0, 0.1, 0.3, 4.0 },
    SteadyPitchCase{ "saz", {}, 220.0, 0.1, 0.3, 4.0 },
    SteadyPitchCase{ "saz", {}, 880.0, 0.1, 0.3, 4.0 },
    SteadyPitchCase{ "saz", { { "gain", 0.2f } }, 880.0, 0.1, 0.3, 4.0 },
    SteadyPitchCase{ "oud", {}, 60.0, 0.1, 0.3, 2.0 },
    SteadyPitchCase{ "oud", {}, 220.0, 0.1, 0.3, 2.0 },
    SteadyPitchCase{ "oud", {}, 880.0, 0.05, 0.15, 2.0 },
    SteadyPitchCase{ "oud", { { "warmth", 800.0f } }, 440.0, 0.05, 0.2, 2.0 },
    SteadyPitchCase{ "oud", { { "warmth", 6000.0f } }, 1200.0, 0.05, 0.2, 2.0 },
    SteadyPitchCase{ "guitar_grit", {}, 20.0, 0.1, 0.4, 2.0 },
    SteadyPitchCase{ "guitar_grit", {}, 110.0, 0.1, 0.3, 2.0 },
    SteadyPitchCase{ "guitar_grit", {}, 440.0, 0.1, 0.3, 2.0 },
    SteadyPitchCase{ "fuzz_guitar", kCleanFuzz, 55.0, 0.1, 0.4, 3.0 },
    SteadyPitchCase{ "fuzz_guitar", kCleanFuzz, 330.0, 0.1, 0.3, 3.0 },
    SteadyPitchCase{ "highgain_guitar", kCleanHighgain, 55.0, 0.1, 0.4, 3.0 },
    SteadyPitchCase{ "highgain_guitar", kCleanHighgain, 330.0, 0.1, 0.3, 3.0 },
    SteadyPitchCase{ "mbira", kBareMbira, 60.0, 0.15, 0.4, 1.0 },
    SteadyPitchCase{ "mbira", kBareMbira, 440.0, 0.15, 0.4, 1.0 },
    SteadyPitchCase{ "mbira", kBareMbira, 3000.0, 0.15, 0.4, 1.0 }));

// ---------------------------------------------------------------------------
// Pitch floors: below its floor a string plays exactly as at the floor (the
// saz's string A floors at 70 Hz too, so both strings do below about 69.8 Hz).
TEST(PluckGuitarFloors, BelowTheFloorIsTheFloor)
{
    struct Floor
    {
        const char* voice;
        float below, at;
    };
    for (const Floor& f : { Floor{ "banjo", 30.0f, 60.0f }, Floor{ "tumbi", 100.0f, 120.0f }, Floor{ "saz", 30.0f, 50.0f } }) {
        const auto low = note(f.voice, { { "freq", f.below } }, S(0.2), 0, -1);
        const auto floor = note(f.voice, { { "freq", f.at } }, S(0.2), 0, -1);
        EXPECT_EQ(low, floor) << f.voice;
        EXPECT_GT(peakOf(low), 0.01f) << f.voice;
    }
    // and the floor is where the saz sounds
    const auto saz = note("saz", { { "freq", 50.0f } }, S(0.5), 0, -1);
    EXPECT_NEAR(centsOff(pitchHz(saz, S(0.1), S(0.5), kRate, 50.0, 100.0), 70.0), 0.0, 4.0);
}

// ---------------------------------------------------------------------------
// The guitars' taps stop at 4097 samples: at 192 kHz every note below about
// 46.8 Hz reads both taps there, so 30 Hz and 40 Hz sound alike, at the
// pitch of a 4097-sample read plus the feedback step and the loop low-pass.
TEST(PluckGuitarTaps, GuitarPitchStopsFallingAtTheLongestRead)
{
    const int rate = 192000;
    const auto at30 = note("guitar_grit", { { "freq", 30.0f } }, rate / 2, 0, -1, rate);
    const auto at40 = note("guitar_grit", { { "freq", 40.0f } }, rate / 2, 0, -1, rate);
    const auto at50 = note("guitar_grit", { { "freq", 50.0f } }, rate / 2, 0, -1, rate);
    double gap = 0.0;
    for (size_t i = 0; i < at30.size(); ++i)
        gap = std::max(gap, static_cast<double>(std::abs(at30[i] - at40[i])));
    EXPECT_GT(peakOf(at30), 0.01f);
    EXPECT_LT(gap, 1e-6 * peakOf(at30));
    // near DC the loop low-pass delays by c / 2 samples
    const double c = 1.0 / std::tan(M_PI * 7000.0 / rate);
    EXPECT_NEAR(pitchHz(at30, rate / 10, rate / 2, rate, 40.0, 55.0), rate / (4097.0 + 1.0 + 0.5 * c), 0.01);
    EXPECT_NEAR(centsOff(pitchHz(at50, rate / 10, rate / 2, rate, 40.0, 60.0), 50.0), 0.0, 2.0);
}

// ---------------------------------------------------------------------------
// The plucked strings run on the edge alone: a one-sample note and a long one
// give the same samples; the mbira and the guitars follow the gate's fall.
INSTANTIATE_TEST_SUITE_P(PluckGuitar, OneShot,
    ::testing::Values(OneShotCase{ "banjo" }, OneShotCase{ "oud" }, OneShotCase{ "saz" }, OneShotCase{ "tumbi" }));

TEST(PluckGuitarGate, TineAndGuitarsFollowTheGateFall)
{
    for (const char* voice : { "mbira", "guitar_grit", "fuzz_guitar", "highgain_guitar" }) {
        const auto shortNote = note(voice, {}, S(0.5), 50, S(0.05));
        const auto longNote = note(voice, {}, S(0.5), 50, S(0.4));
        EXPECT_NE(shortNote, longNote) << voice;
    }
}

// A second pluck adds a new burst to whatever the string still holds: the
// strings and their filters are linear and the noise runs on from the clear
// whatever the gate does, so a voice plucked twice sounds the sum of two
// voices plucked once each.
TEST(PluckGuitarGate, SecondPluckAddsToTheRingingString)
{
    const int second = S(0.1), total = S(0.3);
    for (const char* voice : { "banjo", "oud", "saz", "tumbi" }) {
        auto strings = [&](bool first, bool again) {
            auto h = Harness::make(voice, kRate);
            h.set("gate", first ? 1.0f : 0.0f);
            auto out = h.render(second - 8).left;
            h.set("gate", 0.0f);
            const auto gap = h.render(8).left;
            h.set("gate", again ? 1.0f : 0.0f);
            const auto rest = h.render(total - second).left;
            out.insert(out.end(), gap.begin(), gap.end());
            out.insert(out.end(), rest.begin(), rest.end());
            return out;
        };
        const auto both = strings(true, true), one = strings(true, false), two = strings(false, true);
        double worst = 0.0;
        for (int i = 0; i < total; ++i)
            worst = std::max(worst, std::abs(static_cast<double>(both[i]) - one[i] - two[i]));
        EXPECT_GT(peakOf(one, second, second + S(0.01)), 0.05f * peakOf(one)) << voice << ": the first note still rings";
        EXPECT_GT(peakOf(two), 0.01f) << voice;
        EXPECT_LT(worst, 1e-5 * peakOf(both)) << voice;
    }
}

// ---------------------------------------------------------------------------
// The mbira falls silent: held, once attack plus "decay" has passed (both
// envelopes have reached their sustain of 0, the rattle follows E squared and
// the click is long over); released, 0.12 s after the gate falls. Only the
// sections' rings remain, gone within 5 ms.
const EndCheck kMbiraEnds{ .mark = EndMark::StatedEnd,
    .soundingBefore = EndWindow{ -S(0.02), -S(0.01), 1e-3 },
    .quietAfter = EndTail{ S(0.005), 1e-6 },
    .sameChannels = true };

INSTANTIATE_TEST_SUITE_P(PluckGuitar, SoundEnd, ::testing::Values(
    EndCase{ "mbira", {}, -1, T(0.001) + T(0.5), false, kMbiraEnds },
    // a "decay" below 0.11 s leaves the overtone's 0.11 s decay last
    EndCase{ "mbira", { { "decay", 0.1f }, { "buzz", 1.0f } }, -1, T(0.001) + T(0.11), false, kMbiraEnds, "mbira short decay" },
    EndCase{ "mbira", { { "decay", 1.6f }, { "freq", 60.0f } }, S(0.3), T(0.12), true, kMbiraEnds },
    EndCase{ "mbira", { { "buzz", 1.0f } }, S(0.05), T(0.12), true, kMbiraEnds, "mbira buzzing release" }));

// ---------------------------------------------------------------------------
// "gain" 0 silences every voice, whatever it still does to the pick cutoffs.
TEST(PluckGuitarGain, GainZeroIsSilent)
{
    for (const char* voice : { "banjo", "oud", "saz", "tumbi", "mbira", "guitar_grit", "fuzz_guitar", "highgain_guitar" }) {
        const auto out = playNote(voice, kRate, { { "gain", 0.0f } }, S(0.2), 0, S(0.1));
        EXPECT_EQ(peakOf(out.left), 0.0f) << voice;
        EXPECT_EQ(peakOf(out.right), 0.0f) << voice;
    }
}

// ---------------------------------------------------------------------------
// highgain_guitar's mid equaliser sits after the clipping, in a linear chain:
// "mids" 1 lifts the note's 10th harmonic (1000 Hz at 100 Hz) by 10 dB against
// "mids" 0, -1 lowers it by as much, and the low harmonics barely move.
TEST(PluckGuitarMids, TenDecibelsPerUnitAtOneKilohertz)
{
    auto render = [](float mids) {
        return playNote("highgain_guitar", kRate, { { "mids", mids }, { "drive", 0.0f }, { "freq", 100.0f }, { "sustain", 0.9985f } },
            S(0.4), 0, -1).left;
    };
    const auto flat = render(0.0f), boost = render(1.0f), cut = render(-1.0f);
    const int from = S(0.1), to = S(0.4);
    auto level = [&](const std::vector<float>& v, double f) { return goertzel(v, from, to, f, kRate); };
    ASSERT_GT(level(flat, 1000.0), 1e-4);
    EXPECT_NEAR(20.0 * std::log10(level(boost, 1000.0) / level(flat, 1000.0)), 10.0, 0.3);
    EXPECT_NEAR(20.0 * std::log10(level(cut, 1000.0) / level(flat, 1000.0)), -10.0, 0.3);
    EXPECT_NEAR(20.0 * std::log10(level(boost, 200.0) / level(flat, 200.0)), 0.0, 1.0);
}

// highgain_guitar: the three biased clipping stages leave no trace before the
// first note, however hard the drive, the mids and the mute are set.
TEST(PluckGuitarGain, HighgainIsSilentBeforeItsFirstNote)
{
    for (const Controls& c : { Controls{ { "drive", 1.0f }, { "mids", 1.0f } }, Controls{ { "drive", 0.0f }, { "mids", -1.0f }, { "mute", 1.0f } } }) {
        const auto out = note("highgain_guitar", c, S(0.2), S(0.1), -1);
        EXPECT_EQ(peakOf(out, 0, S(0.1)), 0.0f);
        EXPECT_GT(peakOf(out, S(0.1)), 0.01f);
    }
}

} // namespace pluckguitar
