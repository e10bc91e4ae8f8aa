#pragma once
// Measurements on rendered output shared by the voice tests: levels, the
// strength of one frequency, the pitch of a steady tone, and zero crossings
// against a pitch law.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <functional>
#include <vector>

namespace veskdaw::dsptest {

inline float sampleAt(const std::vector<float>& v, int i) { return v[static_cast<std::size_t>(i)]; }

inline int lastNonZero(const std::vector<float>& v)
{
    for (int i = static_cast<int>(v.size()) - 1; i >= 0; --i)
        if (sampleAt(v, i) != 0.0f)
            return i;
    return -1;
}

inline float peakOf(const std::vector<float>& v, int from = 0, int to = -1)
{
    if (to < 0)
        to = static_cast<int>(v.size());
    float p = 0.0f;
    for (int i = from; i < to; ++i)
        p = std::max(p, std::abs(sampleAt(v, i)));
    return p;
}

inline double rms(const std::vector<float>& v, int from, int to)
{
    double s = 0;
    for (int i = from; i < to; ++i)
        s += static_cast<double>(sampleAt(v, i)) * sampleAt(v, i);
    return std::sqrt(s / (to - from));
}

// Magnitude of one frequency over [from, to), scaled so a sine of amplitude a gives about a / 2.
inline double goertzel(const std::vector<float>& v, int from, int to, double freq, int rate)
{
    const double w = 2.0 * M_PI * freq / rate, k = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int i = from; i < to; ++i) {
        const double s0 = sampleAt(v, i) + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / (to - from);
}

// Strength of one frequency over [from, to) under a Hann window, so that a
// strong component far away does not leak into it; scaled like goertzel (a
// sine of amplitude a gives about a / 2).
inline double hannTone(const std::vector<float>& v, int from, int to, double freq, int rate)
{
    double re = 0, im = 0, sum = 0;
    for (int i = from; i < to; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * (i - from) / (to - from));
        const double ph = 2.0 * M_PI * freq * i / rate;
        re += w * sampleAt(v, i) * std::cos(ph);
        im += w * sampleAt(v, i) * std::sin(ph);
        sum += w;
    }
    return std::sqrt(re * re + im * im) / sum;
}

// Pitch of a steady tone over [from, to) by normalised autocorrelation, searching
// periods between rate / hiHz and rate / loHz, refined by a parabola through the
// best lag and its neighbours. Returns 0 when nothing periodic is found.
inline double pitchHz(const std::vector<float>& v, int from, int to, int rate, double loHz, double hiHz)
{
    const int minLag = std::max(2, static_cast<int>(std::floor(rate / hiHz)));
    const int maxLag = static_cast<int>(std::ceil(rate / loHz));
    const int n = to - from - maxLag - 1;
    if (n <= 0 || maxLag <= minLag)
        return 0.0;
    auto corr = [&](int lag) {
        double xy = 0, xx = 0, yy = 0;
        for (int i = from; i < from + n; ++i) {
            const double a = sampleAt(v, i), b = sampleAt(v, i + lag);
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
    };
    std::vector<double> c(static_cast<std::size_t>(maxLag + 2), 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
        c[static_cast<std::size_t>(lag)] = corr(lag);
    // The first lag whose correlation comes within 2 % of the best one: the
    // fundamental period rather than a multiple of it.
    double best = -1.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
        best = std::max(best, c[static_cast<std::size_t>(lag)]);
    if (best < 0.5)
        return 0.0;
    for (int lag = minLag; lag <= maxLag; ++lag) {
        const double y0 = c[static_cast<std::size_t>(lag - 1)], y1 = c[static_cast<std::size_t>(lag)],
                     y2 = c[static_cast<std::size_t>(lag + 1)];
        if (y1 >= best - 0.02 && y1 >= y0 && y1 >= y2) {
            const double den = y0 - 2.0 * y1 + y2;
            const double shift = den != 0.0 ? 0.5 * (y0 - y2) / den : 0.0;
            return rate / (lag + shift);
        }
    }
    return 0.0;
}

// The frequency in [lo, hi] (scanned in `step` Hz) where the window is strongest.
inline double strongestIn(const std::vector<float>& v, int from, int to, double lo, double hi, double step, int rate)
{
    double best = lo, level = -1.0;
    for (double f = lo; f <= hi; f += step) {
        const double g = goertzel(v, from, to, f, rate);
        if (g > level) {
            level = g;
            best = f;
        }
    }
    return best;
}

// Mean strength of the frequencies in [lo, hi] in 10 Hz steps (a band level
// that does not hang on one noisy bin).
inline double bandLevel(const std::vector<float>& v, int from, int to, double lo, double hi, int rate)
{
    double sum = 0.0;
    int n = 0;
    for (double f = lo; f <= hi; f += 10.0, ++n)
        sum += goertzel(v, from, to, f, rate);
    return sum / n;
}

// a - b, sample by sample (b at least as long as a).
inline std::vector<float> minus(const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> d(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        d[i] = a[i] - b[i];
    return d;
}

// Gain at f of the prewarped second-order section (b2 s^2 + b1 s + b0) / (s^2 + a1 s + a0) at fc.
inline double sectionGain(double b2, double b1, double b0, double a1, double a0, double fc, double f, int rate)
{
    using cplx = std::complex<double>;
    const double c = 1.0 / std::tan(M_PI * fc / rate);
    const cplx zi = std::polar(1.0, -2.0 * M_PI * f / rate);
    const cplx num = (b2 * c * c + b1 * c + b0) + 2.0 * (b0 - b2 * c * c) * zi + (b2 * c * c - b1 * c + b0) * zi * zi;
    const cplx den = (c * c + a1 * c + a0) + 2.0 * (a0 - c * c) * zi + (c * c - a1 * c + a0) * zi * zi;
    return std::abs(num / den);
}

// A voice's T(t): t seconds as a sample count in single precision, at least one.
inline double toSamples(double seconds, int rate)
{
    return std::max(1.0, static_cast<double>(static_cast<float>(seconds) * static_cast<float>(rate)));
}

// Distance of a measured frequency from the expected one, in cents.
inline double centsOff(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

// A trigger-counter ramp n samples after the edge: up over A samples, down over D.
inline double adRamp(double n, double A, double D) { return std::max(0.0, std::min(n / A, 1.0 - (n - A) / D)); }

// The samples on which a phase that is 0 on sample 0 and advances by
// freqAt(k) / rate on each later sample k reaches each half cycle.
inline std::vector<int> halfCycleCrossings(int samples, int rate, const std::function<double(int)>& freqAt)
{
    std::vector<int> crossings;
    double phase = 0.0, nextHalf = 0.5;
    for (int k = 1; k < samples; ++k) {
        phase += freqAt(k) / rate;
        while (phase >= nextHalf) {
            crossings.push_back(k);
            nextHalf += 0.5;
        }
    }
    return crossings;
}

// The samples of [0, samples) whose sign differs from the last non-zero sample
// before them; exact zeros are skipped.
inline std::vector<int> signChanges(const std::vector<float>& v, int samples)
{
    std::vector<int> changes;
    float prev = 0.0f;
    for (int k = 0; k < samples; ++k) {
        const float x = sampleAt(v, k);
        if (x != 0.0f) {
            if (prev != 0.0f && (x > 0.0f) != (prev > 0.0f))
                changes.push_back(k);
            prev = x;
        }
    }
    return changes;
}

// Upward zero crossings in [from, to): samples above 0 after one at or below it.
inline std::vector<int> upwardCrossings(const std::vector<float>& v, int from, int to)
{
    std::vector<int> ups;
    for (int i = std::max(1, from); i < to; ++i)
        if (sampleAt(v, i - 1) <= 0.0f && sampleAt(v, i) > 0.0f)
            ups.push_back(i);
    return ups;
}

} // namespace veskdaw::dsptest
