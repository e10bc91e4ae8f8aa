// The stated behaviour of the reed, electric piano and acoustic piano voices
// (sax_reed, sax_section, rhodes, fm4_keys, keys_dark, jazz_piano), as tables
// of cases: pitch against "freq", pure tones and their levels, where each
// envelope ends, the vibrato and the pitch scoop, the bark of the tine piano,
// the algorithm cross-fade and Nyquist guard of the FM piano, the filter sweep
// and steady sub-octave of the dark key, the breath of the reeds, and the
// hammer, brightness, partial decays and limiter of the acoustic piano.
#include "DspHarness.h"
#include "Measure.h"
#include "VoiceCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace veskdaw;
using namespace veskdaw::dsptest;

namespace {

// The piano's output before its tanh limiter: the limiter undone.
std::vector<float> beforeLimiter(std::vector<float> v)
{
    for (float& x : v)
        x = std::atanh(x);
    return v;
}

// Largest gap in cents between the pitches of short windows spread over [from, to).
double pitchSpread(const std::vector<float>& out, int from, int to, double freq)
{
    double lo = 1e9, hi = -1e9;
    for (int start = from; start + 1920 <= to; start += 240) {
        const double p = pitchHz(out, start, start + 1920, kRate, 0.8 * freq, 1.25 * freq);
        EXPECT_GT(p, 0.0) << "no pitch at sample " << start;
        if (p <= 0.0)
            continue;
        lo = std::min(lo, centsOff(p, freq));
        hi = std::max(hi, centsOff(p, freq));
    }
    return hi - lo;
}

// ---------------------------------------------------------------------------
// Pitch against "freq" with the controls that make each voice steady. The reeds'
// octave square puts their period at two periods of the note; keys_dark's
// sub-octave does the same for it.
INSTANTIATE_TEST_SUITE_P(ReedPiano, NotePitch, ::testing::Values(
    NotePitchCase{ "rhodes without bell", "rhodes", { { "bell", 0.0f } }, { 55, 220, 880 }, 1.0, 0.2, 0.4, 2.0 },
    // After the bark (1 ms + 0.4 s) the carrier is a plain sine again.
    NotePitchCase{ "rhodes after the bark", "rhodes", {}, { 55, 220, 880 }, 1.0, 0.45, 0.65, 2.0 },
    NotePitchCase{ "fm4_keys without index", "fm4_keys", { { "index", 0.0f } }, { 55, 220, 880 }, 1.0, 0.2, 0.4, 2.0 },
    NotePitchCase{ "fm4_keys at its defaults", "fm4_keys", {}, { 55, 220, 880 }, 1.0, 0.2, 0.4, 2.0 },
    NotePitchCase{ "keys_dark triangles alone", "keys_dark", { { "vibrato", 0.0f }, { "detune", 0.0f }, { "sub", 0.0f } },
        { 55, 220, 880 }, 1.0, 0.2, 0.4, 2.0 },
    NotePitchCase{ "keys_dark with its sub-octave", "keys_dark", { { "vibrato", 0.0f }, { "detune", 0.0f } },
        { 55, 220, 880 }, 0.5, 0.2, 0.4, 2.0 },
    // The stretched partials (1.0002, 2.0016, ...) pull the period a few cents sharp.
    NotePitchCase{ "jazz_piano", "jazz_piano", { { "brightness", 0.0f } }, { 55, 220, 880 }, 1.0, 0.1, 0.3, 6.0 },
    NotePitchCase{ "sax_reed after the scoop", "sax_reed", { { "vibrato", 0.0f } }, { 55, 220, 880 }, 0.5, 0.1, 0.3, 2.0 },
    NotePitchCase{ "sax_section after the scoop", "sax_section", { { "vibrato", 0.0f } }, { 55, 220, 880 }, 0.5, 0.1, 0.3, 2.0 },
    // The scoop: 0.945 (0.944) of the pitch at the edge, rising linearly over
    // 60 ms; over the first 12.5 ms the average factor is 0.9507 (0.9497).
    NotePitchCase{ "sax_reed scoop", "sax_reed", { { "vibrato", 0.0f } }, { 880 }, 0.5 * 0.9507, 0.0, 0.0125, 5.0 },
    NotePitchCase{ "sax_section scoop", "sax_section", { { "vibrato", 0.0f } }, { 880 }, 0.5 * 0.9497, 0.0, 0.0125, 5.0 }));

// ---------------------------------------------------------------------------
// Pure tones and their levels: the strength of named multiples of "freq" in a
// held note (the levels the envelopes hold at), and nothing at the others.
// 375 Hz is 128 samples at 48 kHz, so the windows hold whole periods.
struct ToneCase
{
    const char* what;
    const char* voice;
    Controls controls;
    double from; // seconds after the edge
    std::vector<std::pair<int, double>> levels; // multiple of freq, amplitude
    std::vector<int> absent;
};
void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.what; }

class ReedKeysTone : public ::testing::TestWithParam<ToneCase>
{
};

TEST_P(ReedKeysTone, LevelsOfTheMultiplesOfFreq)
{
    const auto& c = GetParam();
    Controls controls = c.controls;
    controls["freq"] = 375.0f;
    const int from = S(c.from), to = from + 128 * 100;
    const auto out = note(c.voice, controls, to, 0, -1);
    for (const auto& [k, a] : c.levels)
        EXPECT_NEAR(2.0 * goertzel(out, from, to, 375.0 * k, kRate), a, 0.002 * a) << c.what << ", multiple " << k;
    for (int k : c.absent)
        EXPECT_LT(2.0 * goertzel(out, from, to, 375.0 * k, kRate), 1e-4 * c.levels.front().second)
            << c.what << ", multiple " << k;
}

INSTANTIATE_TEST_SUITE_P(ReedPiano, ReedKeysTone, ::testing::Values(
    // rhodes holds gain * 0.913 * sustain while the key is down (decay 0.4 s here).
    ToneCase{ "rhodes without bell", "rhodes", { { "bell", 0.0f }, { "decay", 0.4f } }, 0.45,
        { { 1, 0.6 * 0.913 * 0.3 } }, { 2, 3, 5 } },
    ToneCase{ "rhodes sustain follows its control", "rhodes", { { "bell", 0.0f }, { "decay", 0.4f }, { "sustain", 0.8f } }, 0.45,
        { { 1, 0.6 * 0.913 * 0.8 } }, { 2, 3 } },
    // With the bark over, the bell leaves no trace in the held tone.
    ToneCase{ "rhodes after a short bark", "rhodes", { { "bark", 0.05f }, { "decay", 0.4f } }, 0.45,
        { { 1, 0.6 * 0.913 * 0.3 } }, { 2, 3, 5 } },
    // fm4_keys sustains at 0.7: 0.8 * gain * 0.7 = 0.28.
    ToneCase{ "fm4_keys stack without index", "fm4_keys", { { "index", 0.0f }, { "algo", 0.0f } }, 0.3,
        { { 1, 0.28 } }, { 2, 3, 7 } },
    // The pairs: 0.62 of the ratio-1 carrier and 0.38 of the ratio-3 one.
    ToneCase{ "fm4_keys pairs without index", "fm4_keys", { { "index", 0.0f }, { "algo", 1.0f } }, 0.3,
        { { 1, 0.28 * 0.62 }, { 3, 0.28 * 0.38 } }, { 2, 7 } },
    ToneCase{ "fm4_keys pairs follow ratio3", "fm4_keys", { { "index", 0.0f }, { "algo", 1.0f }, { "ratio3", 5.0f } }, 0.3,
        { { 1, 0.28 * 0.62 }, { 5, 0.28 * 0.38 } }, { 2, 3, 7 } }));

// ---------------------------------------------------------------------------
// Where the sound ends. These voices multiply their envelopes after their last
// filter, so the output is exactly 0 from the envelope's last sample on, and
// both outputs carry the same samples. jazz_piano's output low-pass rings a
// little after its envelopes end, so a tiny floor.
namespace {
const EndCheck kExact{ .mark = EndMark::StatedEnd, .lastWithin = std::pair{ -1, 1 },
    .soundingBefore = EndWindow{ -200, -2, 0.0f }, .sameChannels = true };
const EndCheck kRings{ .mark = EndMark::StatedEnd, .soundingBefore = EndWindow{ -S(0.02), -S(0.005), 1e-4, true },
    .quietAfter = EndTail{ S(0.002), 1e-6f }, .on = 0, .tail = S(0.2) };
} // namespace

INSTANTIATE_TEST_SUITE_P(ReedPiano, SoundEnd, ::testing::Values(
    EndCase{ "rhodes", {}, S(0.5), T(0.4), true, kExact, "rhodes release" },
    EndCase{ "fm4_keys", {}, S(0.5), T(0.5), true, kExact, "fm4_keys release" },
    EndCase{ "fm4_keys", { { "release", 0.02f } }, S(0.1), T(0.02), true, kExact, "fm4_keys short release" },
    EndCase{ "keys_dark", {}, S(0.5), T(0.35), true, kExact, "keys_dark release" },
    EndCase{ "sax_section", {}, S(0.5), T(0.12), true, kExact, "sax_section release" },
    EndCase{ "sax_reed", {}, S(0.5), T(0.14), true, kExact, "sax_reed release after the burst" },
    EndCase{ "sax_reed", { { "release", 1.0f } }, S(0.5), T(1.0), true, kExact, "sax_reed long release" },
    // A one-sample key: the breath burst still runs its 20 ms rise and 220 ms fall.
    EndCase{ "sax_reed", { { "release", 0.02f } }, 1, T(0.02) + T(0.22), false, kExact, "sax_reed burst outlasts a short key" },
    // Without breath there is no burst: only the 20 ms release of the tone.
    EndCase{ "sax_reed", { { "release", 0.02f }, { "breath", 0.0f } }, 1, 1 + T(0.02), false, kExact, "sax_reed without breath" },
    EndCase{ "jazz_piano", {}, S(0.1), T(0.18), true, kRings, "jazz_piano released" },
    EndCase{ "jazz_piano", { { "decay", 0.4f } }, -1, T(0.004) + 0.4 * kRate, false, kRings, "jazz_piano held, decay 0.4" },
    EndCase{ "jazz_piano", { { "decay", 0.8f } }, -1, T(0.004) + 0.8 * kRate, false, kRings, "jazz_piano held, decay 0.8" }));

// ---------------------------------------------------------------------------
// Vibrato: the pitch of short windows over a stretch of held note after the
// depth has faded in. With no vibrato the pitch stands still; at full depth it
// swings by about the depth either way.
struct VibratoCase
{
    const char* voice;
    Controls controls;
    double depth; // fraction of freq; 0: none
};
void PrintTo(const VibratoCase& c, std::ostream* os) { *os << c.voice << " depth " << c.depth; }

class ReedKeysVibrato : public ::testing::TestWithParam<VibratoCase>
{
};

TEST_P(ReedKeysVibrato, SwingFollowsTheDepth)
{
    const auto& c = GetParam();
    Controls controls = c.controls;
    controls["freq"] = 440.0f;
    controls["vibrato"] = static_cast<float>(c.depth);
    const auto out = note(c.voice, controls, S(1.3), 0, -1);
    // The reeds' period is two notes long (octave square): measure at 220 Hz.
    const double f = std::string(c.voice) == "keys_dark" ? 440.0 : 220.0;
    const double spread = pitchSpread(out, S(1.0), S(1.3), f);
    if (c.depth == 0.0) {
        EXPECT_LT(spread, 1.0) << c.voice;
    } else {
        const double swing = 1200.0 * std::log2(1.0 + c.depth);
        EXPECT_GT(spread, 1.4 * swing) << c.voice;
        EXPECT_LT(spread, 2.2 * swing) << c.voice;
    }
}

INSTANTIATE_TEST_SUITE_P(ReedPiano, ReedKeysVibrato, ::testing::Values(
    VibratoCase{ "keys_dark", { { "detune", 0.0f }, { "sub", 0.0f } }, 0.0 },
    VibratoCase{ "keys_dark", { { "detune", 0.0f }, { "sub", 0.0f } }, 0.02 },
    VibratoCase{ "sax_reed", { { "breath", 0.0f } }, 0.0 },
    VibratoCase{ "sax_reed", { { "breath", 0.0f } }, 0.06 },
    VibratoCase{ "sax_section", { { "breath", 0.0f } }, 0.0 },
    VibratoCase{ "sax_section", { { "breath", 0.0f } }, 0.05 }));

// The vibrato's phasor runs from the clear and the note starts on sample 0, so
// the swing peaks at known times (a quarter period, then every half period).
// There the pitch is off by depth * e(t) (times 0.935, the mean of the swing
// over the 20 ms window), e the fade-in ramp over 0.6 s (keys_dark), 0.3 s
// (sax_reed) or 0.28 s (sax_section) of held key.
struct FadeCase
{
    const char* voice;
    Controls controls;
    double rateHz, depth, fadeIn;
    double period; // measured fundamental / freq
};
void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.voice; }

class ReedKeysVibratoFade : public ::testing::TestWithParam<FadeCase>
{
};

TEST_P(ReedKeysVibratoFade, DepthRisesOverTheFadeIn)
{
    const auto& c = GetParam();
    Controls controls = c.controls;
    controls["freq"] = 440.0f;
    controls["vibrato"] = static_cast<float>(c.depth);
    const auto out = note(c.voice, controls, S(0.9), 0, -1);
    const double f = 440.0 * c.period;
    int checked = 0;
    for (int k = 0;; ++k) {
        const double t = (0.25 + 0.5 * k) / c.rateHz;
        if (t > 0.8)
            break;
        if (t < 0.07) // the reeds' scoop
            continue;
        const double e = std::min(1.0, (t * kRate + 1.0) / T(c.fadeIn));
        const double sign = k % 2 == 0 ? 1.0 : -1.0;
        const double expected = 1200.0 * std::log2(1.0 + sign * c.depth * e * 0.935);
        const int mid = S(t);
        const double p = pitchHz(out, mid - 480, mid + 480 + static_cast<int>(kRate / (0.8 * f)) + 2, kRate, 0.8 * f, 1.25 * f);
        ASSERT_GT(p, 0.0) << c.voice << " at " << t;
        EXPECT_NEAR(centsOff(p, f), expected, 3.0 + 0.1 * std::abs(expected)) << c.voice << " at " << t << " s";
        ++checked;
    }
    EXPECT_GT(checked, 5);
}

INSTANTIATE_TEST_SUITE_P(ReedPiano, ReedKeysVibratoFade, ::testing::Values(
    FadeCase{ "keys_dark", { { "detune", 0.0f }, { "sub", 0.0f } }, 5.0, 0.02, 0.6, 1.0 },
    FadeCase{ "sax_reed", { { "breath", 0.0f } }, 5.4, 0.06, 0.3, 0.5 },
    FadeCase{ "sax_section", { { "breath", 0.0f } }, 5.4, 0.05, 0.28, 0.5 }));

// ---------------------------------------------------------------------------
TEST(RhodesVoice, EveryStrikeBarks)
{
    // The bark frequency-modulates the carrier by twice the note, which puts a
    // sideband at three times the note; once the index ramp has ended the tone
    // is a pure sine. A retrigger (8-sample gap) barks again.
    auto h = Harness::make("rhodes", kRate);
    h.set("freq", 375.0f);
    h.set("bark", 0.2f);
    h.set("gate", 1.0f);
    const auto out = h.render(S(0.6)).left;
    h.set("gate", 0.0f);
    h.render(8);
    h.set("gate", 1.0f);
    const auto again = h.render(S(0.3)).left;

    auto third = [](const std::vector<float>& v, int from) { return goertzel(v, from, from + 1280, 1125.0, kRate); };
    auto first = [](const std::vector<float>& v, int from) { return goertzel(v, from, from + 1280, 375.0, kRate); };
    EXPECT_GT(third(out, 128), 0.1 * first(out, 128));                   // barking
    EXPECT_LT(third(out, S(0.25)), 1e-3 * first(out, S(0.25)));        // pure after 1 ms + 0.2 s
    EXPECT_GT(third(again, 128), 0.1 * first(again, 128));               // barks again
    EXPECT_LT(third(again, S(0.25)), 1e-3 * first(again, S(0.25)));

    // The bark runs on the trigger counter: a one-sample key barks like a held one.
    const auto tap = note("rhodes", { { "freq", 375.0f }, { "bark", 0.2f } }, S(0.2), 0, 1);
    EXPECT_GT(third(tap, S(0.1)), 0.5 * third(out, S(0.1)) * first(tap, S(0.1)) / first(out, S(0.1)));
}

// ---------------------------------------------------------------------------
TEST(Fm4KeysVoice, AlgoCrossFadesStackAndPairs)
{
    // M = (1 - algo) * stack + algo * pairs: the midpoint is the mean of the ends.
    const Controls base{ { "index", 3.0f }, { "freq", 220.0f } };
    auto with = [&](float algo) {
        Controls c = base;
        c["algo"] = algo;
        return note("fm4_keys", c, S(0.5), 0, S(0.3));
    };
    const auto stack = with(0.0f), pairs = with(1.0f), mid = with(0.5f), quarter = with(0.25f);
    EXPECT_GT(rms(minus(stack, pairs), 0, S(0.5)), 0.05);
    float worst = 0.0f;
    for (size_t i = 0; i < mid.size(); ++i) {
        worst = std::max(worst, std::abs(mid[i] - 0.5f * (stack[i] + pairs[i])));
        worst = std::max(worst, std::abs(quarter[i] - (0.75f * stack[i] + 0.25f * pairs[i])));
    }
    EXPECT_LT(worst, 1e-5f);
}

TEST(Fm4KeysVoice, OperatorsAtTheGuardStop)
{
    // At 3 kHz and 48 kHz the guard is at 0.45 fs = 21.6 kHz: ratio4 7 (21 kHz)
    // sounds, 7.3 and 12 are both past it, so the ratio-4 operator stays at
    // phase 0 (silent) and its value no longer matters.
    auto with = [](float ratio4) {
        return note("fm4_keys", { { "freq", 3000.0f }, { "ratio4", ratio4 }, { "index", 2.0f } }, S(0.2), 0, -1);
    };
    const auto below = with(7.0f), past = with(7.3f), farPast = with(12.0f);
    EXPECT_EQ(past, farPast);
    EXPECT_GT(rms(minus(below, past), 0, S(0.2)), 0.01);
    // An unmodulated operator past the guard stands still at phase 0: with no
    // index and ratio3 7.3 (21.9 kHz) the pairs are the ratio-1 sine alone,
    // 0.62 of the held level 0.8 * gain * 0.7 = 0.28.
    auto pairsPeak = [](float ratio3) {
        const auto out = note("fm4_keys", { { "freq", 3000.0f }, { "ratio3", ratio3 }, { "index", 0.0f }, { "algo", 1.0f } },
            S(0.5), 0, -1);
        return peakOf(out, S(0.4), S(0.5));
    };
    EXPECT_NEAR(pairsPeak(7.3f), 0.28f * 0.62f, 0.001f);
    EXPECT_GT(pairsPeak(7.0f), 0.28f * 0.8f);
}

TEST(Fm4KeysVoice, IndexFallsOverIndexDecayAfterRelease)
{
    // The gate follower falls independently of the amplitude envelope. In the
    // pairs (ratio3 5, so A3 and its sidebands stay off 3 x freq) the ratio-2
    // modulator puts a sideband at 3 x freq while the index lasts: 0.2 s after
    // release it is gone with index_decay 0.02 s and still there with 2 s.
    auto sidebandShare = [](float indexDecay) {
        const auto out = note("fm4_keys", { { "freq", 375.0f }, { "algo", 1.0f }, { "ratio3", 5.0f }, { "release", 3.0f },
            { "index_decay", indexDecay } }, S(0.7), 0, S(0.3));
        const int from = S(0.5), to = from + 128 * 75;
        return goertzel(out, from, to, 1125.0, kRate) / goertzel(out, from, to, 375.0, kRate);
    };
    EXPECT_LT(sidebandShare(0.02f), 0.01);
    EXPECT_GT(sidebandShare(2.0f), 0.1);
}

// ---------------------------------------------------------------------------
TEST(KeysDarkVoice, SweepOpensTheFilterAtTheStrike)
{
    // The 7th harmonic of the triangles against the 1st, early (filter
    // envelope near 0.9, the triangles' start-up offset gone) and late (at its 0.3 sustain). With no sweep the corner
    // stays at "cutoff" and the balance does not move.
    auto balance = [](float sweep, double from) {
        const auto out = note("keys_dark", { { "freq", 375.0f }, { "sub", 0.0f }, { "detune", 0.0f }, { "vibrato", 0.0f },
            { "sweep", sweep } }, S(1.2), 0, -1);
        const int a = S(from), b = a + 128 * 16;
        return hannTone(out, a, b, 7 * 375.0, kRate) / hannTone(out, a, b, 375.0, kRate);
    };
    EXPECT_NEAR(balance(0.0f, 0.12) / balance(0.0f, 1.0), 1.0, 0.02);
    EXPECT_GT(balance(2600.0f, 0.12) / balance(2600.0f, 1.0), 2.0);
}

TEST(KeysDarkVoice, DetuneSplitsTheTrianglesEvenly)
{
    // Triangle A sits at freq * (1 + detune), B at freq; each is scaled by
    // 4 * f / fs, so both reach the same level whatever their frequency.
    auto strengths = [](float detune) {
        const auto out = note("keys_dark", { { "freq", 375.0f }, { "sub", 0.0f }, { "vibrato", 0.0f }, { "sweep", 0.0f },
            { "cutoff", 3000.0f }, { "detune", detune } }, S(1.2), 0, -1);
        return std::pair{ hannTone(out, S(0.7), S(1.2), 375.0, kRate), hannTone(out, S(0.7), S(1.2), 375.0 * 1.02, kRate) };
    };
    const auto [b, a] = strengths(0.02f);
    EXPECT_NEAR(a / b, 1.0, 0.05);
    const auto [alone, none] = strengths(0.0f);
    EXPECT_LT(none, 0.01 * alone);
    EXPECT_NEAR(alone, 2.0 * b, 0.1 * alone); // both triangles on one frequency
}

TEST(KeysDarkVoice, TrianglesKeepTheirLevelAcrossNotes)
{
    // Scaled by 4 * f / fs, each triangle swings +-1 whatever its note, so its
    // fundamental is 8 / pi^2; held at sustain 0.55, gain 0.65, mix 0.4, with
    // the corner (3 kHz) far above the note.
    const double expected = 0.55 * 0.65 * 0.4 * 2.0 * 8.0 / (M_PI * M_PI);
    for (float f : { 55.0f, 110.0f, 220.0f }) {
        const auto out = note("keys_dark", { { "freq", f }, { "sub", 0.0f }, { "vibrato", 0.0f }, { "sweep", 0.0f },
            { "cutoff", 3000.0f }, { "detune", 0.0f } }, S(1.2), 0, -1);
        EXPECT_NEAR(2.0 * hannTone(out, S(0.7), S(1.2), f, kRate), expected, 0.03 * expected) << f;
    }
}

TEST(KeysDarkVoice, SubOctaveIgnoresTheVibrato)
{
    // Everything before the amplitude envelope is linear with the same
    // coefficients in both renders, so the difference holds only the moved
    // triangles: nothing at half the note, where the sub sits.
    const Controls base{ { "freq", 375.0f }, { "sub", 1.0f }, { "detune", 0.0f } };
    Controls moving = base;
    moving["vibrato"] = 0.02f;
    Controls still = base;
    still["vibrato"] = 0.0f;
    const auto a = note("keys_dark", moving, S(1.0), 0, -1);
    const auto b = note("keys_dark", still, S(1.0), 0, -1);
    const auto d = minus(a, b);
    const int from = S(0.7), to = from + 256 * 50;
    EXPECT_GT(rms(d, from, to), 0.01);
    EXPECT_LT(hannTone(d, from, to, 187.5, kRate), 1e-4 * hannTone(a, from, to, 187.5, kRate));
}

// ---------------------------------------------------------------------------
TEST(ReedVoices, WithoutBreathOrGrowlTheToneIsStrictlyPeriodic)
{
    // 375 Hz: the sawtooth repeats every 128 samples, the octave square every
    // 256. Breath and growl bring noise (and growl a 52 Hz tremolo).
    struct Case { const char* voice; Controls controls; bool periodic; };
    for (const Case& c : { Case{ "sax_reed", { { "breath", 0.0f } }, true },
             Case{ "sax_reed", { { "breath", 0.08f } }, false },
             Case{ "sax_reed", { { "breath", 0.0f }, { "growl", 0.5f } }, false },
             Case{ "sax_section", { { "breath", 0.0f } }, true },
             Case{ "sax_section", { { "breath", 0.2f } }, true } }) { // a burst only: over by 0.27 s
        Controls controls = c.controls;
        controls["freq"] = 375.0f;
        controls["vibrato"] = 0.0f;
        const auto out = note(c.voice, controls, S(0.6), 0, -1);
        float worst = 0.0f;
        for (int i = S(0.35); i < S(0.6) - 256; ++i)
            worst = std::max(worst, std::abs(out[static_cast<size_t>(i)] - out[static_cast<size_t>(i + 256)]));
        const float level = peakOf(out, S(0.35), S(0.6));
        EXPECT_GT(level, 0.02f) << c.voice;
        if (c.periodic)
            EXPECT_LT(worst, 1e-4f * level) << c.voice;
        else
            EXPECT_GT(worst, 0.01f * level) << c.voice;
    }
}

TEST(SaxReedVoice, BreathFollowsTheEnvelopeAndTheBurst)
{
    // What "breath" adds is 0.3 * gain * (0.45 * ea + 1.4 * eb) * bn, with the
    // same band of noise bn in every render. Two attack times change only ea,
    // so sample by sample the ratio of what breath adds is the ratio of the
    // two envelope mixes: a 20 ms rise and 220 ms fall of the burst from the
    // edge, the held note at 0.45 of the amplitude envelope (sustain 0.82 after
    // a 120 ms decay).
    auto added = [](float attack) {
        const Controls with{ { "breath", 0.3f }, { "attack", attack } }, without{ { "breath", 0.0f }, { "attack", attack } };
        return minus(note("sax_reed", with, S(0.5), 0, -1), note("sax_reed", without, S(0.5), 0, -1));
    };
    auto mix = [](int k, double attack) {
        const double u = k + 1.0, A = T(attack), D = T(0.12);
        const double ea = std::min(u / A, std::max(0.82, 1.0 - (u - A) * 0.18 / D));
        return 0.45 * ea + 1.4 * std::max(0.0, std::min(u / T(0.02), 1.0 - (u - T(0.02)) / T(0.22)));
    };
    const auto slow = added(0.3f), fast = added(0.005f);
    const float level = peakOf(fast);
    EXPECT_GT(level, 0.01f);
    int checked = 0;
    for (int k = 5; k < S(0.5); k += 7) {
        const float f = fast[static_cast<size_t>(k)], s = slow[static_cast<size_t>(k)];
        if (std::abs(f) < 0.05f * level)
            continue;
        ++checked;
        EXPECT_NEAR(s / f, mix(k, 0.3) / mix(k, 0.005), 2e-3) << "sample " << k;
    }
    EXPECT_GT(checked, 500);
}

TEST(SaxSectionVoice, BreathIsOnlyABurstAtTheNoteStart)
{
    // 20 ms rise, 250 ms fall, then nothing (the band-pass rings out in a few ms).
    const Controls with{ { "breath", 0.2f } }, without{ { "breath", 0.0f } };
    const auto added = minus(note("sax_section", with, S(0.7), 0, -1), note("sax_section", without, S(0.7), 0, -1));
    EXPECT_GT(rms(added, S(0.02), S(0.1)), 1e-3);
    EXPECT_GT(rms(added, S(0.2), S(0.25)), 1e-4);
    EXPECT_LT(peakOf(added, S(0.28)), 1e-6f);
}

TEST(SaxReedVoice, BrightOpensTheToneAndMovesTheFormants)
{
    // A harmonic above the closed low-pass (3.2 kHz) but below the open one
    // (6.6 kHz), under the fourth formant when it is raised (3.2 kHz * 1.48).
    auto at4k = [](float bright) {
        const auto out = note("sax_reed", { { "freq", 375.0f }, { "vibrato", 0.0f }, { "breath", 0.0f },
            { "bright", bright } }, S(0.4), 0, -1);
        return goertzel(out, S(0.2), S(0.2) + 256 * 30, 4687.5, kRate) / goertzel(out, S(0.2), S(0.2) + 256 * 30, 375.0, kRate);
    };
    EXPECT_GT(at4k(1.0f), 5.0 * at4k(0.0f));
}

// ---------------------------------------------------------------------------
TEST(JazzPianoVoice, FeltShapesOnlyTheHammer)
{
    // The hammer is a 21 ms burst through its low-pass; without felt it is gone,
    // and the string's own excitation does not depend on felt.
    const auto soft = beforeLimiter(note("jazz_piano", { { "felt", 0.0f } }, S(0.3), 0, -1));
    const auto hard = beforeLimiter(note("jazz_piano", { { "felt", 1.0f } }, S(0.3), 0, -1));
    const auto hammer = minus(hard, soft);
    EXPECT_GT(rms(hammer, 0, S(0.02)), 0.01);
    EXPECT_LT(peakOf(hammer, S(0.03)), 1e-5f);
}

TEST(JazzPianoVoice, BrightnessChangesOnlyTheUpperPartials)
{
    // The first partial has amplitude 1 at any brightness, and the hammer and
    // string do not change, so nothing near the note is left in the difference.
    const auto dull = beforeLimiter(note("jazz_piano", { { "brightness", 0.0f } }, S(0.5), 0, -1));
    const auto bright = beforeLimiter(note("jazz_piano", { { "brightness", 1.0f } }, S(0.5), 0, -1));
    const auto d = minus(bright, dull);
    const double atNote = goertzel(dull, S(0.05), S(0.5), 220.044, kRate);
    EXPECT_LT(goertzel(d, S(0.05), S(0.5), 220.044, kRate), 2e-3 * atNote);
    // Partial n has amplitude n^-(1.6 - 1.15 * brightness): against the dull
    // render, what brightness 1 adds over what 0.5 adds is the ratio of the
    // amplitude gains.
    const auto half = beforeLimiter(note("jazz_piano", { { "brightness", 0.5f } }, S(0.5), 0, -1));
    const auto dh = minus(half, dull);
    for (const auto& [n, r] : { std::pair<int, double>{ 3, 3.0053952 }, { 5, 5.0249376 } }) {
        const double expected = (std::pow(n, -0.45) - std::pow(n, -1.6)) / (std::pow(n, -1.025) - std::pow(n, -1.6));
        const double full = goertzel(d, S(0.05), S(0.5), r * 220.0, kRate);
        EXPECT_GT(full, 0.02 * atNote) << n;
        EXPECT_NEAR(full / goertzel(dh, S(0.05), S(0.5), r * 220.0, kRate), expected, 0.01 * expected) << n;
    }
    EXPECT_GT(rms(bright, S(0.05), S(0.5)), 1.2 * rms(dull, S(0.05), S(0.5)));
}

TEST(JazzPianoVoice, HigherPartialsEndFirst)
{
    // decay 4 s: partial 9 lasts 4 / 5.8 = 0.69 s, partial 8 4 / 5.2 = 0.77 s.
    const double f = 220.0, p9 = 9.144638 * f, p8 = 8.101753 * f;
    const auto out = beforeLimiter(note("jazz_piano", { { "decay", 4.0f }, { "freq", static_cast<float>(f) } }, S(0.9), 0, -1));
    const int before = S(0.45), after = static_cast<int>(T(0.004) + 4.0 / 5.8 * kRate) + 10;
    const int len = S(0.07);
    const double ninthBefore = hannTone(out, before, before + len, p9, kRate);
    EXPECT_GT(ninthBefore, 2e-4);
    EXPECT_LT(hannTone(out, after, after + len, p9, kRate), 0.01 * ninthBefore);
    EXPECT_GT(hannTone(out, after, after + len, p8, kRate), 0.2 * ninthBefore);
}

TEST(JazzPianoVoice, LimiterHoldsTheOutputWithinOne)
{
    for (float f : { 40.0f, 220.0f, 1500.0f }) {
        const auto out = note("jazz_piano", { { "freq", f }, { "gain", 1.0f }, { "felt", 1.0f }, { "brightness", 1.0f } },
            S(0.3), 0, -1);
        EXPECT_LE(peakOf(out), 1.0f) << f;
        EXPECT_GT(peakOf(out), 0.3f) << f;
    }
}

} // namespace
