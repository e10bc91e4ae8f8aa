// The stated behaviour of the reese, wobble and chip basses and of the mallet
// voices (marimba, vibraphone, log drum, steel pan), as tables of cases: pitch,
// the straight lines of their envelopes and where they end, notes that restart
// on a retrigger while every phase runs on, controls that act at the next
// block, the wobble's sweep, the chip bass's quantiser and its lowest note,
// the log drum's knock and the partials and resonances of the mallets.
#include "DspHarness.h"
#include "Measure.h"
#include "VoiceCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <utility>

using namespace veskdaw;
using namespace veskdaw::dsptest;

namespace {

// t seconds as the nearest whole sample.
int at(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

// Gains of the prewarped low-passes at f (Butterworth of order 2 and 3, the
// resonant low-pass of quality q), from the warped frequency over the cutoff.
double warped(double f, double fc) { return std::tan(M_PI * f / kRate) / std::tan(M_PI * fc / kRate); }
double lp2Gain(double f, double fc) { return 1.0 / std::sqrt(1.0 + std::pow(warped(f, fc), 4)); }
double lp3Gain(double f, double fc) { return 1.0 / std::sqrt(1.0 + std::pow(warped(f, fc), 6)); }
double rlpGain(double f, double fc, double q)
{
    const double r = warped(f, fc);
    return 1.0 / std::sqrt((1.0 - r * r) * (1.0 - r * r) + r * r / (q * q));
}

// The largest |sample| in [from, from + len) and where it is, refined by a
// parabola through its neighbours: the crest of a steady waveform whose level
// changes slowly.
std::pair<int, double> crest(const std::vector<float>& v, int from, int len)
{
    int best = from;
    for (int i = from; i < from + len; ++i)
        if (std::abs(sampleAt(v, i)) > std::abs(sampleAt(v, best)))
            best = i;
    const double y0 = std::abs(sampleAt(v, best - 1)), y1 = std::abs(sampleAt(v, best)),
                 y2 = std::abs(sampleAt(v, best + 1));
    const double den = y0 - 2.0 * y1 + y2;
    const double shift = den != 0.0 ? 0.5 * (y0 - y2) / den : 0.0;
    return { best, y1 - 0.25 * (y0 - y2) * shift };
}

// The straight line through the crests of two windows of two periods each.
struct Line
{
    double i1, a1, i2, a2;
    double at(double i) const { return a1 + (a2 - a1) * (i - i1) / (i2 - i1); }
    double zeroAt() const { return i1 - a1 * (i2 - i1) / (a2 - a1); }
};
Line lineThrough(const std::vector<float>& v, int from1, int from2, double freq)
{
    const int len = static_cast<int>(std::ceil(2.0 * kRate / freq));
    const auto [i1, a1] = crest(v, from1, len);
    const auto [i2, a2] = crest(v, from2, len);
    return { double(i1), a1, double(i2), a2 };
}

double maxAbsDiff(const std::vector<float>& a, int fromA, const std::vector<float>& b, int fromB, int len)
{
    double m = 0;
    for (int k = 0; k < len; ++k)
        m = std::max(m, double(std::abs(sampleAt(a, fromA + k) - sampleAt(b, fromB + k))));
    return m;
}

// Upward zero crossings, refined linearly between samples.
std::vector<double> upCrossings(const std::vector<float>& v, int from, int to)
{
    std::vector<double> ups;
    for (int i = std::max(1, from); i < to; ++i) {
        const double a = sampleAt(v, i - 1), b = sampleAt(v, i);
        if (a <= 0.0 && b > 0.0)
            ups.push_back(i - 1 + a / (a - b));
    }
    return ups;
}

// ---------------------------------------------------------------------------
// Pitch: each voice made pure with its own controls sounds at "freq", and
// both outputs carry the same sample.
struct PitchCase
{
    const char* voice;
    Controls controls;
    float freq;
    double from, to; // seconds after the edge
};
void PrintTo(const PitchCase& c, std::ostream* os) { *os << c.voice << " at " << c.freq << " Hz"; }

class BassMalletPitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P(BassMalletPitch, SoundsAtFreq)
{
    const auto& c = GetParam();
    Controls controls = c.controls;
    controls["freq"] = c.freq;
    const auto out = playNote(c.voice, kRate, controls, at(c.to), 0, -1);
    EXPECT_EQ(out.left, out.right);
    const double hz = pitchHz(out.left, at(c.from), at(c.to), kRate, c.freq / 1.5, c.freq * 1.5);
    ASSERT_GT(hz, 0.0) << "no steady pitch";
    EXPECT_NEAR(centsOff(hz, c.freq), 0.0, 1.0);
}

std::vector<PitchCase> pitchCases()
{
    struct Voice
    {
        const char* voice;
        Controls controls;
        double from, to;
    };
    const Voice voices[] = {
        { "reese", { { "detune", 0.0f } }, 0.05, 0.3 },
        { "chip_bass", {}, 0.05, 0.3 },
        { "marimba", { { "shine", 0.0f }, { "mallet", 0.0f } }, 0.01, 0.2 },
        { "vibraphone", { { "shine", 0.0f }, { "motor", 0.0f } }, 0.05, 0.3 },
        { "log_drum", { { "knock", 0.0f } }, 0.01, 0.2 },
        // the steel pan's partials have no level control: listen after they end at 501 ms
        { "steel_pan", { { "ping", 0.0f }, { "decay", 2.0f } }, 0.52, 0.8 },
    };
    std::vector<PitchCase> cases;
    for (const auto& v : voices)
        for (float f : { 55.0f, 220.0f, 880.0f })
            cases.push_back({ v.voice, v.controls, f, v.from, v.to });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(SynthBassMallet, BassMalletPitch, ::testing::ValuesIn(pitchCases()));

// ---------------------------------------------------------------------------
// Envelope lines. While the key is held a gated ADSR falls linearly from 1 at
// the end of its attack to the sustain level over the decay, and every stage
// after it is linear, so the crests of a steady tone lie on that line. Where
// the level is known (the mallets: gain x output scale x the low-pass's gain at
// the tone's frequency) the line must start there. A partial with a level
// control is heard alone as the difference of notes with and without it.
struct DecayCase
{
    const char* what;
    const char* voice;
    Controls controls;
    double freq, attack, decay, sustain;
    double t1, t2;  // windows on the decay, seconds after the edge
    double peak;    // expected level at the end of the attack; 0: not checked
    Controls without{}; // when set: minus the same note with these controls
};
void PrintTo(const DecayCase& c, std::ostream* os) { *os << c.what; }

class BassMalletDecayLine : public ::testing::TestWithParam<DecayCase>
{
};

TEST_P(BassMalletDecayLine, CrestsFollowTheDecay)
{
    const auto& c = GetParam();
    auto out = note(c.voice, c.controls, at(c.t2) + at(0.05), 0, -1);
    if (!c.without.empty()) {
        Controls other = c.controls;
        for (const auto& [k, v] : c.without)
            other[k] = v;
        out = minus(out, note(c.voice, other, at(c.t2) + at(0.05), 0, -1));
    }
    const double hz = pitchHz(out, at(c.t1), at(c.t2), kRate, c.freq / 1.5, c.freq * 1.5);
    EXPECT_NEAR(centsOff(hz, c.freq), 0.0, 1.0) << "pitch";
    const Line line = lineThrough(out, at(c.t1), at(c.t2), c.freq);
    const double A = T(c.attack), D = T(c.decay);
    const double top = line.at(A);
    EXPECT_NEAR(line.at(A + D) / top, c.sustain, 0.005) << "level at the end of the decay";
    if (c.peak > 0) {
        EXPECT_NEAR(top / c.peak, 1.0, 0.003) << "level at the end of the attack";
    }
}

INSTANTIATE_TEST_SUITE_P(SynthBassMallet, BassMalletDecayLine, ::testing::Values(
    DecayCase{ "marimba", "marimba", { { "shine", 0.0f }, { "mallet", 0.0f } }, 220, 0.002, 0.5, 0.0,
        0.1, 0.4, 0.65 * 0.646 * lp2Gain(220, 6000) },
    DecayCase{ "marimba long and high", "marimba", { { "shine", 0.0f }, { "mallet", 0.0f }, { "decay", 2.0f }, { "freq", 3000.0f } },
        3000, 0.002, 2.0, 0.0, 0.5, 1.5, 0.65 * 0.646 * lp2Gain(3000, 6000) },
    // the vibraphone falls to a quarter of its peak and holds there
    DecayCase{ "vibraphone", "vibraphone", { { "shine", 0.0f }, { "motor", 0.0f } }, 440, 0.002, 1.4, 0.25,
        0.2, 1.2, 0.6 * 0.578 * lp2Gain(440, 6000) },
    DecayCase{ "log_drum", "log_drum", { { "knock", 0.0f } }, 98, 0.004, 0.32, 0.0,
        0.05, 0.25, 0.7 * 0.444 * lp2Gain(98, 2400) },
    DecayCase{ "log_drum high", "log_drum", { { "knock", 0.0f }, { "freq", 1500.0f }, { "decay", 1.0f } }, 1500, 0.004, 1.0, 0.0,
        0.2, 0.8, 0.7 * 0.444 * lp2Gain(1500, 2400) },
    DecayCase{ "steel_pan after its partials", "steel_pan", { { "ping", 0.0f }, { "decay", 2.0f } }, 440, 0.002, 2.0, 0.0,
        0.6, 1.6, 0.65 * 0.56 * lp2Gain(440, 7500) },
    DecayCase{ "steel_pan tone sets the low-pass", "steel_pan", { { "ping", 0.0f }, { "decay", 2.0f }, { "freq", 2500.0f }, { "tone", 2000.0f } },
        2500, 0.002, 2.0, 0.0, 0.6, 1.6, 0.65 * 0.56 * lp2Gain(2500, 2000) },
    // the bright partials: 3.93 x the note on the marimba, 3.98 x on the vibraphone
    DecayCase{ "marimba shine", "marimba", { { "mallet", 0.0f }, { "shine", 1.0f } }, 3.93 * 220, 0.001, 0.12, 0.0,
        0.02, 0.1, 0.65 * 0.646 * lp2Gain(3.93 * 220, 6000), { { "shine", 0.0f } } },
    DecayCase{ "marimba half shine at 500 Hz", "marimba", { { "mallet", 0.0f }, { "shine", 0.5f }, { "freq", 500.0f } },
        3.93 * 500, 0.001, 0.12, 0.0, 0.02, 0.1, 0.5 * 0.65 * 0.646 * lp2Gain(3.93 * 500, 6000), { { "shine", 0.0f } } },
    DecayCase{ "vibraphone shine", "vibraphone", { { "shine", 1.0f } }, 3.98 * 440, 0.001, 0.15, 0.0,
        0.02, 0.12, 0.6 * 0.578 * lp2Gain(3.98 * 440, 6000), { { "shine", 0.0f } } },
    DecayCase{ "reese", "reese", { { "detune", 0.0f }, { "freq", 220.0f } }, 220, 0.01, 0.2, 0.85, 0.05, 0.18, 0 },
    DecayCase{ "chip_bass", "chip_bass", {}, 110, 0.002, 0.7, 0.55, 0.1, 0.6, 0 }));

// After the key is released the held level is scaled down linearly to 0 over
// the release time.
struct ReleaseCase
{
    const char* what;
    const char* voice;
    Controls controls;
    double freq, held, release;
    double t1, t2; // windows on the release, seconds after the fall
};
void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.what; }

class BassMalletReleaseLine : public ::testing::TestWithParam<ReleaseCase>
{
};

TEST_P(BassMalletReleaseLine, FadesToZeroOverTheRelease)
{
    const auto& c = GetParam();
    const int fall = at(c.held);
    const auto out = note(c.voice, c.controls, fall + at(c.release) + at(0.05), 0, fall);
    const Line line = lineThrough(out, fall + at(c.t1), fall + at(c.t2), c.freq);
    EXPECT_NEAR((line.zeroAt() - fall) / T(c.release), 1.0, 0.005);
    // It starts from the level the note had reached.
    const int period = at(1.0 / c.freq);
    const Line before = lineThrough(out, fall - 7 * period, fall - 3 * period, c.freq);
    EXPECT_NEAR(line.at(fall) / before.at(fall), 1.0, 0.015);
}

INSTANTIATE_TEST_SUITE_P(SynthBassMallet, BassMalletReleaseLine, ::testing::Values(
    ReleaseCase{ "marimba", "marimba", { { "shine", 0.0f }, { "mallet", 0.0f } }, 220, 0.1, 0.12, 0.02, 0.09 },
    ReleaseCase{ "vibraphone from its sustain", "vibraphone", { { "shine", 0.0f }, { "motor", 0.0f } }, 440, 2.0, 0.4, 0.05, 0.3 },
    ReleaseCase{ "log_drum", "log_drum", { { "knock", 0.0f } }, 98, 0.1, 0.07, 0.005, 0.045 },
    ReleaseCase{ "steel_pan", "steel_pan", { { "ping", 0.0f }, { "decay", 2.0f } }, 440, 0.6, 0.15, 0.02, 0.12 },
    ReleaseCase{ "reese", "reese", { { "detune", 0.0f }, { "freq", 220.0f } }, 220, 0.5, 0.3, 0.05, 0.25 },
    ReleaseCase{ "reese long release", "reese", { { "detune", 0.0f }, { "freq", 220.0f }, { "release", 1.0f } }, 220, 0.5, 1.0, 0.2, 0.8 },
    ReleaseCase{ "chip_bass", "chip_bass", { { "steps", 64.0f } }, 110, 0.3, 0.08, 0.01, 0.06 }));

// Where the sound ends: still audible shortly before the last envelope ends,
// then only the filters' ring, fading below a tiny floor (both floors against
// the note's peak) `ring` seconds after the end.
namespace {
// The ends, in whole samples.
double whole(double seconds) { return at(seconds); }
EndCheck ringsFor(double ring)
{
    return { .mark = EndMark::StatedEnd, .soundingBefore = EndWindow{ -at(0.02), -at(0.005), 1e-3, true },
        .quietAfter = EndTail{ at(ring), 1e-5 }, .relative = true, .on = 0, .tail = at(ring + 0.1) };
}
} // namespace

INSTANTIATE_TEST_SUITE_P(SynthBassMallet, SoundEnd, ::testing::Values(
    // held notes with sustain 0 go silent: the longest envelope ends them
    EndCase{ "marimba", {}, -1, whole(0.002 + 0.5), false, ringsFor(0.01), "marimba held" },
    EndCase{ "log_drum", {}, -1, whole(0.004 + 0.32), false, ringsFor(0.01), "log_drum held" },
    EndCase{ "steel_pan", {}, -1, whole(0.002 + 0.6), false, ringsFor(0.01), "steel_pan held" },
    EndCase{ "steel_pan", { { "decay", 0.15f } }, -1, whole(0.001 + 0.5), false, ringsFor(0.01),
        "steel_pan partials outlast a short decay" },
    EndCase{ "vibraphone", {}, at(2.0), whole(0.4), true, ringsFor(0.01), "vibraphone released" },
    EndCase{ "reese", {}, at(0.5), whole(0.3), true, ringsFor(0.05), "reese released" },
    // the wobble's low-pass rings longest when its cutoff is low
    EndCase{ "wobble", {}, at(0.5), whole(0.2), true, ringsFor(0.2), "wobble released" },
    EndCase{ "chip_bass", {}, at(0.5), whole(0.08), true, ringsFor(0.01), "chip_bass released" }));

// ---------------------------------------------------------------------------
// A rising edge during a ringing note restarts every envelope at its attack,
// while every phase (oscillators, LFO, motor, noise) runs on from clear: after
// an 8-sample retrigger gap the note sounds like a first note struck at the
// same moment, once the filters have forgotten the earlier one; and a note
// struck later is not the same as a note struck at once.
struct RetriggerCase
{
    const char* voice;
    Controls controls;
};
void PrintTo(const RetriggerCase& c, std::ostream* os) { *os << c.voice; }

class BassMalletRetrigger : public ::testing::TestWithParam<RetriggerCase>
{
};

TEST_P(BassMalletRetrigger, RestartsEnvelopesNotPhases)
{
    const auto& c = GetParam();
    const int edge = 14561, settle = at(0.15), len = at(0.2);
    auto h = Harness::make(c.voice, kRate);
    for (const auto& [k, v] : c.controls)
        h.set(k, v);
    const auto retriggered = h.renderNote(edge - 8, 0, -1).left;
    h.set("gate", 0.0f);
    h.render(8);
    h.set("gate", 1.0f);
    const auto after = h.render(settle + len).left;

    const auto late = note(c.voice, c.controls, edge + settle + len, edge, -1);
    const auto early = note(c.voice, c.controls, settle + len, 0, -1);
    const double level = peakOf(late, edge + settle);
    ASSERT_GT(level, 1e-3);
    EXPECT_GT(peakOf(retriggered, edge - 500), 0.0);
    EXPECT_LT(maxAbsDiff(after, settle, late, edge + settle, len), 1e-3 * level);
    EXPECT_GT(maxAbsDiff(early, settle, late, edge + settle, len), 0.1 * level);
}

INSTANTIATE_TEST_SUITE_P(SynthBassMallet, BassMalletRetrigger, ::testing::Values(
    RetriggerCase{ "reese", {} },
    RetriggerCase{ "wobble", {} },
    RetriggerCase{ "chip_bass", {} },
    RetriggerCase{ "marimba", { { "mallet", 0.0f } } },
    RetriggerCase{ "vibraphone", { { "decay", 3.0f } } },
    RetriggerCase{ "log_drum", { { "decay", 1.0f } } },
    RetriggerCase{ "steel_pan", { { "ping", 0.0f }, { "decay", 2.0f } } }));

// ---------------------------------------------------------------------------
// Controls are read once per block: a change between blocks shows from the
// first sample of the next block on, not before and not gradually later.
struct ControlCase
{
    const char* voice;
    const char* control;
    float value;
};
void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.voice << " " << c.control; }

class BassMalletControlChange : public ::testing::TestWithParam<ControlCase>
{
};

TEST_P(BassMalletControlChange, ActsFromTheNextBlock)
{
    const auto& c = GetParam();
    const int change = 400; // inside every attack-decay ramp of the voices
    auto run = [&](bool changed) {
        auto h = Harness::make(c.voice, kRate);
        h.set("gate", 1.0f);
        auto out = h.render(change, 100).left;
        if (changed)
            h.set(c.control, c.value);
        const auto rest = h.render(600, 100).left;
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    };
    const auto a = run(false), b = run(true);
    int first = -1;
    for (size_t i = 0; i < a.size() && first < 0; ++i)
        if (a[i] != b[i])
            first = static_cast<int>(i);
    // A steep low-pass can hold the change of its first sample or two below
    // float precision (reese's third-order low-pass at 1200 Hz).
    EXPECT_GE(first, change);
    EXPECT_LE(first, change + 4);
}

INSTANTIATE_TEST_SUITE_P(SynthBassMallet, BassMalletControlChange, ::testing::Values(
    ControlCase{ "reese", "cutoff", 3000.0f }, ControlCase{ "reese", "res", 1.0f },
    ControlCase{ "reese", "detune", 0.05f }, ControlCase{ "reese", "freq", 60.0f },
    ControlCase{ "reese", "gain", 0.3f },
    ControlCase{ "wobble", "base", 500.0f }, ControlCase{ "wobble", "depth", 1000.0f },
    ControlCase{ "wobble", "rate", 9.0f }, ControlCase{ "wobble", "res", 2.0f },
    ControlCase{ "wobble", "freq", 80.0f },
    ControlCase{ "chip_bass", "tone", 1000.0f }, ControlCase{ "chip_bass", "steps", 5.0f },
    ControlCase{ "chip_bass", "drive", 2.5f }, ControlCase{ "chip_bass", "decay", 0.2f },
    ControlCase{ "chip_bass", "freq", 150.0f },
    ControlCase{ "marimba", "decay", 0.2f }, ControlCase{ "marimba", "mallet", 1.0f },
    ControlCase{ "marimba", "shine", 1.0f }, ControlCase{ "marimba", "freq", 300.0f },
    ControlCase{ "vibraphone", "decay", 0.5f }, ControlCase{ "vibraphone", "motor", 0.5f },
    ControlCase{ "vibraphone", "shine", 0.0f }, ControlCase{ "vibraphone", "freq", 300.0f },
    ControlCase{ "log_drum", "decay", 0.1f }, ControlCase{ "log_drum", "knock", 0.0f },
    ControlCase{ "log_drum", "freq", 120.0f },
    ControlCase{ "steel_pan", "decay", 0.2f }, ControlCase{ "steel_pan", "ping", 0.6f },
    ControlCase{ "steel_pan", "tone", 3000.0f }, ControlCase{ "steel_pan", "freq", 300.0f }));

// ---------------------------------------------------------------------------
// reese: the four sawtooths at detune 0 add to one sawtooth at full level
// (4 x 0.25); detuned, they beat against each other and the level falls.
TEST(Reese, UndetunedCopiesAddToOneFullSawtooth)
{
    // With the cutoff far above a 55 Hz note the held sound is the unit
    // sawtooth (rms 1/sqrt 3) times gain x sustain x output scale.
    auto held = [](float detune) {
        const auto out = note("reese", { { "detune", detune }, { "cutoff", 12000.0f }, { "res", 1.0f } }, at(1.5), 0, -1);
        return rms(out, at(0.25), at(1.5));
    };
    const double full = 0.7 * 0.85 * 0.53 / std::sqrt(3.0);
    EXPECT_NEAR(held(0.0f) / full, 1.0, 0.02);
    EXPECT_LT(held(0.015f), 0.75 * full);
}

// One undetuned sawtooth (harmonic k at 2 / (pi k)) through the third-order
// Butterworth low-pass and the resonant low-pass, both at "cutoff": each
// harmonic comes out at gain x sustain x 0.53 x the gains of both filters.
TEST(Reese, FiltersShapeTheHarmonics)
{
    for (float res : { 1.0f, 4.0f, 12.0f }) {
        const auto out = note("reese", { { "detune", 0.0f }, { "cutoff", 1200.0f }, { "res", res } }, at(1.3), 0, -1);
        for (int k : { 2, 11, 22, 44, 88 }) {
            const double f = 55.0 * k;
            const double expected = 0.7 * 0.85 * 0.53 * 2.0 / (M_PI * k) * lp3Gain(f, 1200) * rlpGain(f, 1200, res);
            EXPECT_NEAR(2.0 * hannTone(out, at(0.3), at(1.3), f, kRate) / expected, 1.0, 0.03) << "res " << res << ", harmonic " << k;
        }
    }
}

// The four copies sit at freq x (1 + 2 detune), (1 - detune), 1 and (1 + detune),
// each at a quarter of the level; between them there is nothing.
TEST(Reese, DetunedCopiesSitAtTheirOwnPitches)
{
    const double d = 0.06, freq = 220;
    const auto out = note("reese", { { "detune", float(d) }, { "freq", float(freq) }, { "cutoff", 12000.0f }, { "res", 1.0f } },
        at(1.3), 0, -1);
    const double quarter = 0.25 * 0.7 * 0.85 * 0.53 * 2.0 / M_PI;
    for (double m : { 1 + 2 * d, 1 - d, 1.0, 1 + d }) {
        const double f = freq * m;
        EXPECT_NEAR(2.0 * hannTone(out, at(0.3), at(1.3), f, kRate) / (quarter * lp3Gain(f, 12000) * rlpGain(f, 12000, 1)), 1.0, 0.03) << f;
    }
    for (double m : { 1 - 0.5 * d, 1 + 0.5 * d, 1 + 1.5 * d })
        EXPECT_LT(2.0 * hannTone(out, at(0.3), at(1.3), freq * m, kRate), 0.02 * quarter) << freq * m;
}

// ---------------------------------------------------------------------------
// wobble: with no sweep (depth 0, outside the slider's range but taken as
// given) the low-pass stands at base, and the note is two sawtooths at freq
// and 1.01 x freq at half level each.
TEST(Wobble, TwoSawtoothsAtFreqAndOnePercentAbove)
{
    const auto out = note("wobble", { { "freq", 1000.0f }, { "depth", 0.0f }, { "base", 4000.0f }, { "res", 1.0f } }, at(1.3), 0, -1);
    const double half = 0.5 * 0.7 * 0.9 * 0.2598 * 2.0 / M_PI;
    for (double f : { 1000.0, 1010.0 })
        EXPECT_NEAR(2.0 * hannTone(out, at(0.3), at(1.3), f, kRate) / (half * rlpGain(f, 4000, 1)), 1.0, 0.03) << f;
    for (double f : { 990.0, 1020.0 })
        EXPECT_LT(2.0 * hannTone(out, at(0.3), at(1.3), f, kRate), 0.02 * half) << f;
}

// ---------------------------------------------------------------------------
// wobble: the LFO starts from phase 0 at clear and a note does not restart
// it, so with "rate" r the cutoff is at base + depth at (k + 1/4) / r seconds
// after clear and at base at (k + 3/4) / r, wherever the note starts. A
// sawtooth harmonic at 2 kHz passes near the top and is cut near the bottom.
// The whole render is one block: the cutoff must move within it.
struct SweepCase
{
    const char* what;
    Controls controls;
    double rate;
    bool swept;   // false: the cutoff never falls below 2 kHz
    double start; // seconds from clear to the note
};
void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.what; }

class WobbleSweep : public ::testing::TestWithParam<SweepCase>
{
};

TEST_P(WobbleSweep, CutoffFollowsTheLfo)
{
    const auto& c = GetParam();
    Controls controls = c.controls;
    controls["freq"] = 100.0f;
    controls["rate"] = static_cast<float>(c.rate);
    const int total = at(1.0);
    const auto out = playNote("wobble", kRate, controls, total, at(c.start), -1, total).left;
    const int half = at(0.01);
    double weakestTop = 1e9, strongestBottom = 0;
    for (int k = 0; (k + 0.75) / c.rate < 1.0; ++k) {
        const int top = at((k + 0.25) / c.rate), bottom = at((k + 0.75) / c.rate);
        if (std::min(top, bottom) - half < at(c.start + 0.02))
            continue;
        weakestTop = std::min(weakestTop, hannTone(out, top - half, top + half, 2000.0, kRate));
        strongestBottom = std::max(strongestBottom, hannTone(out, bottom - half, bottom + half, 2000.0, kRate));
    }
    if (c.swept) {
        EXPECT_GT(weakestTop, 20.0 * strongestBottom);
    } else {
        EXPECT_LT(weakestTop, 2.0 * strongestBottom);
    }
}

INSTANTIATE_TEST_SUITE_P(SynthBassMallet, WobbleSweep, ::testing::Values(
    SweepCase{ "defaults: 200 Hz to 4200 Hz four times a second", {}, 4.0, true, 0.0 },
    SweepCase{ "twice a second", {}, 2.0, true, 0.0 },
    SweepCase{ "a later note joins the running LFO", {}, 4.0, true, 0.1 },
    SweepCase{ "base 2000 Hz keeps the harmonic", { { "base", 2000.0f } }, 4.0, false, 0.0 }));

// The top of the sweep is base + depth: with "res" 12 the low-pass lifts a
// harmonic at its cutoff twelvefold, so a 2 kHz harmonic rings out at the tops
// of a 200 + 1800 Hz sweep and not of a 200 + 4000 Hz one.
TEST(Wobble, SweepTopsAtBasePlusDepth)
{
    auto atTops = [](float depth) {
        const int total = at(1.0);
        const auto out = playNote("wobble", kRate, { { "freq", 100.0f }, { "res", 12.0f }, { "depth", depth } }, total, 0, -1, total).left;
        double sum = 0;
        for (int k = 0; k < 4; ++k) {
            const int top = at((k + 0.25) / 4.0);
            sum += hannTone(out, top - at(0.01), top + at(0.01), 2000.0, kRate);
        }
        return sum;
    };
    EXPECT_GT(atTops(1800.0f), 4.0 * atTops(4000.0f));
}

// ---------------------------------------------------------------------------
// chip_bass: the level before the drive moves in steps of 2 / steps. With
// drive 1, gain 1 and the key held past the decay (e = 0.55), a slow note
// through the 9 kHz low-pass dwells on each step long enough to read it back
// through atanh; the share of samples that sit on the grid tells the step.
TEST(ChipBass, LevelMovesInStepsOfTwoOverSteps)
{
    constexpr int rate = 96000;
    auto onGrid = [](const std::vector<float>& out, float grid) {
        int on = 0, n = 0;
        for (int i = rate / 5; i < static_cast<int>(out.size()); ++i, ++n) {
            const double level = std::atanh(sampleAt(out, i) / 0.55) / grid;
            on += std::abs(level - std::round(level)) < 0.1 ? 1 : 0;
        }
        return double(on) / n;
    };
    auto play = [](float steps) {
        const Controls c{ { "steps", steps }, { "freq", 40.0f }, { "drive", 1.0f }, { "gain", 1.0f },
            { "tone", 9000.0f }, { "decay", 0.1f } };
        return playNote("chip_bass", rate, c, rate, 0, -1).left;
    };
    const auto s16 = play(16.0f), s64 = play(64.0f);
    ASSERT_GT(peakOf(s16, rate / 5), 0.3f);
    EXPECT_GT(onGrid(s16, 0.125f), 0.8);
    EXPECT_GT(onGrid(s64, 0.03125f), 0.7);
    EXPECT_LT(onGrid(s64, 0.125f), 0.5);
}

// Below 23.44895 Hz the oscillator stays there while the level factor uses
// the note, so the note only gets quieter, in proportion to freq.
TEST(ChipBass, BelowItsLowestNoteOnlyTheLevelFalls)
{
    constexpr double fmin = 23.44895;
    auto play = [](float freq) {
        const Controls c{ { "freq", freq }, { "steps", 64.0f }, { "drive", 0.5f }, { "tone", 9000.0f } };
        return note("chip_bass", c, at(1.2), 0, -1);
    };
    const auto atMin = play(static_cast<float>(fmin));
    for (float f : { 20.0f, 22.0f }) {
        const auto low = play(f);
        const double hz = pitchHz(low, at(0.2), at(1.2), kRate, 15.0, 40.0);
        EXPECT_NEAR(centsOff(hz, fmin), 0.0, 5.0) << f;
        EXPECT_NEAR(rms(low, at(0.2), at(1.2)) / rms(atMin, at(0.2), at(1.2)), f / fmin, 0.03) << f;
    }
}

// Everything before the low-pass is the same whatever "tone" is, so two notes
// differ in each harmonic by the ratio of the low-pass's gains.
TEST(ChipBass, ToneSetsTheLowPass)
{
    const auto open = note("chip_bass", { { "tone", 9000.0f } }, at(0.5), 0, -1);
    const auto closed = note("chip_bass", { { "tone", 1000.0f } }, at(0.5), 0, -1);
    for (double f : { 330.0, 1210.0, 2530.0 }) {
        const double ratio = hannTone(closed, at(0.1), at(0.5), f, kRate) / hannTone(open, at(0.1), at(0.5), f, kRate);
        EXPECT_NEAR(ratio / (lp2Gain(f, 1000) / lp2Gain(f, 9000)), 1.0, 0.02) << f;
    }
}

// ---------------------------------------------------------------------------
// log_drum: the knock is linear in "knock", so the difference of two notes is
// the knock alone. Its sine rises to 3.8 x freq 1 ms after the edge, falls
// back to 2 x freq 29 ms after it and ends 91 ms after it, whatever the gate does.
TEST(LogDrum, KnockSweepsDownToTheOctaveAndIgnoresTheGate)
{
    const double freq = 98.0;
    auto knockAlone = [](int gateLen) {
        return minus(note("log_drum", { { "knock", 1.0f } }, at(0.2), 0, gateLen),
            note("log_drum", { { "knock", 0.0f } }, at(0.2), 0, gateLen));
    };
    const auto knock = knockAlone(-1);
    const double level = peakOf(knock);
    ASSERT_GT(level, 1e-3);
    EXPECT_LT(maxAbsDiff(knock, 0, knockAlone(1), 0, at(0.2)), 1e-5 * level);

    auto law = [&](double samples) {
        const double ep = std::max(0.0, std::min(samples / T(0.001), 1.0 - (samples - T(0.001)) / T(0.028)));
        return 2.0 * freq * (1.0 + 0.9 * ep);
    };
    const auto ups = upCrossings(knock, at(0.0015), at(0.085));
    ASSERT_GT(ups.size(), 8u);
    for (size_t i = 1; i < ups.size(); ++i) {
        const double measured = kRate / (ups[i] - ups[i - 1]);
        EXPECT_NEAR(measured / law((ups[i] + ups[i - 1]) / 2.0), 1.0, 0.04) << "period ending at " << ups[i];
    }
    EXPECT_GT(rms(knock, at(0.08), at(0.088)), 1e-3 * level);
    EXPECT_LT(peakOf(knock, at(0.1)), 1e-5 * level);
}

// The knock's resonator stands at 1300 Hz with Q 2.2: a note whose knock
// peaks there (freq 1300 / 3.8) rings it at about 2.2 times the level of a
// knock that stays well below it.
TEST(LogDrum, KnockResonatorAt1300Hz)
{
    auto knockPeak = [](float freq) {
        const auto d = minus(note("log_drum", { { "knock", 1.0f }, { "freq", freq } }, at(0.03), 0, -1),
            note("log_drum", { { "knock", 0.0f }, { "freq", freq } }, at(0.03), 0, -1));
        return peakOf(d);
    };
    const double atResonance = knockPeak(1300.0f / 3.8f), low = knockPeak(60.0f);
    const double expected = 0.7 * 0.444 * 2.2 * lp2Gain(1300, 2400);
    EXPECT_NEAR(atResonance / expected, 1.0, 0.03);
    EXPECT_GT(atResonance / low, 1.8);
}

// ---------------------------------------------------------------------------
// Partials: the steel pan's partials, which have no level control of their
// own, stand out of the first part of the note; near them it is quiet.
INSTANTIATE_TEST_SUITE_P(SynthBassMallet, Partials, ::testing::Values(
    PartialCase{ "steel_pan partials at 2 x and 2.41 x", "steel_pan", { { "ping", 0.0f } }, 0, at(0.3),
        { 440.0, 880.0, 1060.4 }, { 660.0, 850.0, 910.0, 1030.0, 1090.0, 1320.0 }, 10.0, 0, true },
    PartialCase{ "steel_pan partials follow freq", "steel_pan", { { "ping", 0.0f }, { "freq", 300.0f } }, 0, at(0.3),
        { 300.0, 600.0, 723.0 }, { 450.0, 580.0, 620.0, 700.0, 745.0, 900.0 }, 10.0, 0, true }));

// The noise strikes ring at a resonance tied to the note: the steel pan's
// ping two octaves up (band-pass, Q 3), the marimba's mallet an octave up
// (low-pass with a gentle Q 1.5 peak). Each strike is linear in its control, so
// the difference of two notes is the strike alone; several notes are averaged.
struct StrikeCase
{
    const char* what;
    const char* voice;
    const char* control;
    float value;
    float freq;
    double centre;
    std::vector<double> below, above; // frequencies the strike is weaker at
    double margin;
};
void PrintTo(const StrikeCase& c, std::ostream* os) { *os << c.what; }

class MalletStrikeResonance : public ::testing::TestWithParam<StrikeCase>
{
};

TEST_P(MalletStrikeResonance, RingsAtItsMultipleOfTheNote)
{
    const auto& c = GetParam();
    const int len = at(0.03), gap = at(0.05), notes = 48;
    auto play = [&](float v) {
        auto h = Harness::make(c.voice, kRate);
        h.set("freq", c.freq);
        h.set(c.control, v);
        if (h.ui.has("shine"))
            h.set("shine", 0.0f);
        std::vector<float> all;
        for (int k = 0; k < notes; ++k) {
            const auto part = h.renderNote(gap, 0, at(0.04)).left;
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    const auto strike = minus(play(c.value), play(0.0f));
    auto power = [&](double f) {
        double p = 0;
        for (int k = 0; k < notes; ++k) {
            const double g = goertzel(strike, k * gap, k * gap + len, f, kRate);
            p += g * g;
        }
        return p;
    };
    const double centre = power(c.centre);
    for (double f : c.below)
        EXPECT_GT(centre, c.margin * power(f)) << f;
    for (double f : c.above)
        EXPECT_GT(centre, c.margin * power(f)) << f;
}

INSTANTIATE_TEST_SUITE_P(SynthBassMallet, MalletStrikeResonance, ::testing::Values(
    StrikeCase{ "steel_pan ping at 4 x 440 Hz", "steel_pan", "ping", 0.6f, 440.0f, 1760.0, { 880.0 }, { 3520.0 }, 4.0 },
    StrikeCase{ "steel_pan ping at 4 x 300 Hz", "steel_pan", "ping", 0.6f, 300.0f, 1200.0, { 600.0 }, { 2400.0 }, 4.0 },
    StrikeCase{ "marimba mallet at 2 x 220 Hz", "marimba", "mallet", 1.0f, 220.0f, 440.0, { 110.0 }, { 1320.0 }, 1.5 },
    StrikeCase{ "marimba mallet at 2 x 500 Hz", "marimba", "mallet", 1.0f, 500.0f, 1000.0, { 250.0 }, { 3000.0 }, 1.5 }));

// The partials share one envelope (1 ms attack, 500 ms decay, no sustain) at
// levels 0.55 and 0.3. A Hann window centred on a linearly falling tone reads
// the level at its centre, so two windows give the partial's line.
TEST(SteelPan, PartialLevelsFollowTheirEnvelope)
{
    const double freq = 440.0, half = 0.025;
    const auto out = note("steel_pan", { { "ping", 0.0f } }, at(0.5), 0, -1);
    for (const auto& [mult, level] : { std::pair{ 2.0, 0.55 }, std::pair{ 2.41, 0.3 } }) {
        const double f = mult * freq, t1 = 0.1, t2 = 0.4;
        const double a1 = 2.0 * hannTone(out, at(t1 - half), at(t1 + half), f, kRate);
        const double a2 = 2.0 * hannTone(out, at(t2 - half), at(t2 + half), f, kRate);
        const Line line{ double(at(t1)), a1, double(at(t2)), a2 };
        EXPECT_NEAR(line.at(T(0.001)) / (level * 0.65 * 0.56 * lp2Gain(f, 7500)), 1.0, 0.02) << f;
        EXPECT_NEAR(line.zeroAt() / (T(0.001) + T(0.5)), 1.0, 0.01) << f;
    }
}

// ---------------------------------------------------------------------------
// vibraphone: held past its decay the note stays at a quarter of its peak,
// trembling by +-motor at 4.2 Hz with the motor's phase counted from clear,
// not from the note (struck here 0.1 s after clear).
TEST(Vibraphone, SustainTremblesWithTheMotor)
{
    const float motor = 0.5f;
    const double freq = 440.0, from = 1.6, to = 2.6;
    const auto out = note("vibraphone", { { "shine", 0.0f }, { "motor", motor } }, at(to), at(0.1), -1);
    const double sustain = 0.25 * 0.6 * 0.578 * lp2Gain(freq, 6000);
    const int period = static_cast<int>(std::ceil(kRate / freq));
    double hi = 0, lo = 1e9, hiAt = 0;
    for (int i = at(from); i + period <= at(to); i += period) {
        const auto [where, level] = crest(out, i, period);
        if (level > hi) {
            hi = level;
            hiAt = where;
        }
        lo = std::min(lo, level);
    }
    EXPECT_NEAR(hi / sustain, 1.0 + motor, 0.02);
    EXPECT_NEAR(lo / sustain, 1.0 - motor, 0.02);
    // sin(2 pi 4.2 t) peaks at t = (k + 1/4) / 4.2.
    const double cycles = hiAt / kRate * 4.2 - 0.25;
    EXPECT_NEAR(cycles, std::round(cycles), 0.03);
}

} // namespace
