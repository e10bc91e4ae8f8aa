// The stated behaviour of the bell, tine and plucked-string voices (fmbell,
// cowbell, kalimba, harp, harpsichord, clean_chime_guitar), as tables of
// cases: the pitch of the pure settings, where each note ends, which voices
// ring on whatever the gate does, the partials and resonances they name, the
// FM bell's fading modulation, the harpsichord's opening low-pass and the
// guitar's strings.
#include "DspHarness.h"
#include "Measure.h"
#include "VoiceCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace veskdaw;
using namespace veskdaw::dsptest;

// Everything here lives in its own namespace: case structs of other voice
// tests share names like PitchCase.
namespace bellplucked {

namespace {

// A held note's envelope with sustain 0 (an AD ramp on the trigger counter
// has the same shape): k samples after the edge, attack then fall to 0.
float heldEnvelope(int k, double attack, double decay, int rate)
{
    const float A = static_cast<float>(toSamples(attack, rate)), D = static_cast<float>(toSamples(decay, rate));
    const float u = static_cast<float>(k + 1);
    return std::max(0.0f, std::min(u / A, 1.0f - (u - A) / D));
}

// Gain of the prewarped order-2 Butterworth low-pass at fc for frequency f.
double lowPass2Gain(double f, double fc)
{
    const double w = std::tan(M_PI * f / kRate) / std::tan(M_PI * fc / kRate);
    return 1.0 / std::sqrt(1.0 + w * w * w * w);
}

} // namespace

// ---------------------------------------------------------------------------
// Pitch: with the controls that make each voice pure (no modulation, no pluck,
// no sparkle, no chorus) the note sounds at "freq".
const Controls kPureBell{ { "bright", 0.1f } };
const Controls kPureKalimba{ { "sparkle", 0.0f }, { "click", 0.0f }, { "decay", 1.5f } };
const Controls kPureHarp{ { "pluck", 0.0f }, { "decay", 2.5f } };
const Controls kPureHarpsichord{ { "pluck", 0.0f } };
const Controls kPureGuitar{ { "chorus", 0.0f }, { "sustain", 0.999f } };

INSTANTIATE_TEST_SUITE_P(BellPlucked, SteadyPitch, ::testing::Values(
    // fmbell with a short "bright": a pure sine once the modulation has gone (102 ms).
    SteadyPitchCase{ "fmbell", kPureBell, 55.0, 0.15, 0.35, 1.0, 10 },
    SteadyPitchCase{ "fmbell", kPureBell, 220.0, 0.15, 0.3, 1.0, 10 },
    SteadyPitchCase{ "fmbell", kPureBell, 880.0, 0.15, 0.3, 1.0, 10 },
    SteadyPitchCase{ "kalimba", kPureKalimba, 55.0, 0.05, 0.25, 1.0, 10 },
    SteadyPitchCase{ "kalimba", kPureKalimba, 220.0, 0.05, 0.2, 1.0, 10 },
    SteadyPitchCase{ "kalimba", kPureKalimba, 880.0, 0.05, 0.2, 1.0, 10 },
    // harp: its upper partials (2.002 and 2.997) are a little sharp of harmonic.
    SteadyPitchCase{ "harp", kPureHarp, 55.0, 0.05, 0.25, 2.0, 10 },
    SteadyPitchCase{ "harp", kPureHarp, 220.0, 0.05, 0.2, 2.0, 10 },
    SteadyPitchCase{ "harp", kPureHarp, 880.0, 0.05, 0.2, 2.0, 10 },
    SteadyPitchCase{ "harpsichord", kPureHarpsichord, 55.0, 0.05, 0.25, 3.0, 10 },
    SteadyPitchCase{ "harpsichord", kPureHarpsichord, 220.0, 0.05, 0.2, 3.0, 10 },
    SteadyPitchCase{ "harpsichord", kPureHarpsichord, 880.0, 0.05, 0.2, 3.0, 10 },
    // The string loops read fs / f - 1 samples back; the loop low-pass adds a
    // little delay of its own, so the strings sit a few cents flat.
    SteadyPitchCase{ "clean_chime_guitar", kPureGuitar, 110.0, 0.05, 0.2, 8.0, 10 },
    SteadyPitchCase{ "clean_chime_guitar", kPureGuitar, 220.0, 0.05, 0.2, 8.0, 10 },
    SteadyPitchCase{ "clean_chime_guitar", kPureGuitar, 440.0, 0.05, 0.2, 8.0, 10 }));

// ---------------------------------------------------------------------------
// Level: the pure settings give one sine at freq, scaled by the envelope, the
// voice's gain and output factor and its output low-pass at freq.
struct LevelCase
{
    const char* voice;
    Controls controls;
    double freq;
    double attack, decay; // of the envelope on the sine (sustain 0, held)
    double factor;        // sine amplitude over the envelope
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.voice << " at " << c.freq << " Hz"; }

class BellPluckedLevel : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(BellPluckedLevel, SineFollowsItsEnvelopeAndGains)
{
    const auto& c = GetParam();
    Controls controls = c.controls;
    controls["freq"] = static_cast<float>(c.freq);
    const int from = S(0.15), to = S(0.35);
    const auto out = note(c.voice, controls, to, 0, -1);
    double meanE = 0.0;
    for (int k = from; k < to; ++k)
        meanE += heldEnvelope(k, c.attack, c.decay, kRate) / (to - from);
    const double expected = c.factor * meanE / 2.0; // goertzel reads half the amplitude
    EXPECT_NEAR(goertzel(out, from, to, c.freq, kRate), expected, 0.005 * expected);
}

INSTANTIATE_TEST_SUITE_P(BellPlucked, BellPluckedLevel, ::testing::Values(
    LevelCase{ "fmbell", kPureBell, 440.0, 0.002, 2.5, 0.5 },
    LevelCase{ "fmbell", { { "bright", 0.1f }, { "decay", 0.5f }, { "gain", 1.0f } }, 880.0, 0.002, 0.5, 1.0 },
    // kalimba at its top note: the 7000 Hz low-pass takes 4.5 % off.
    LevelCase{ "kalimba", kPureKalimba, 4000.0, 0.001, 1.5, 0.65 * 0.664 * lowPass2Gain(4000.0, 7000.0) },
    LevelCase{ "kalimba", { { "sparkle", 0.0f }, { "click", 0.0f }, { "decay", 0.5f } }, 440.0, 0.001, 0.5,
        0.65 * 0.664 * lowPass2Gain(440.0, 7000.0) },
    // harp: the fundamental, through "tone".
    LevelCase{ "harp", { { "pluck", 0.0f }, { "tone", 1500.0f } }, 1000.0, 0.002, 0.9,
        0.65 * 0.608 * lowPass2Gain(1000.0, 1500.0) }));

// ---------------------------------------------------------------------------
// Where the sound ends. Where the envelope multiplies the output the note is
// exactly 0 from the envelope's last sample on; where a filter follows it
// (kalimba, harp) the ring is gone within 5 ms.
namespace {
const EndCheck kExact{ .lastWithin = std::pair{ -3, 1 } };
const EndCheck kRings{ .soundingBefore = EndWindow{ -S(0.003), -S(0.001), 1e-5f },
    .quietAfter = EndTail{ S(0.005), 1e-7f } };
} // namespace

INSTANTIATE_TEST_SUITE_P(BellPlucked, SoundEnd, ::testing::Values(
    // fmbell rings for 2 ms + "decay" whatever the gate does.
    EndCase{ "fmbell", {}, 1, T(0.002) + T(2.5), false, kExact },
    EndCase{ "fmbell", { { "decay", 0.3f } }, -1, T(0.002) + T(0.3), false, kExact },
    // cowbell: 1 ms plus "decay" after each edge.
    EndCase{ "cowbell", {}, 1, T(0.001) + T(0.11), false, kExact },
    EndCase{ "cowbell", { { "decay", 0.5f } }, -1, T(0.001) + T(0.5), false, kExact },
    EndCase{ "kalimba", {}, -1, T(0.001) + T(0.4), false, kRings },
    EndCase{ "kalimba", {}, 4800, T(0.1), true, kRings },
    // harp: "decay" seconds while held (sustain 0) or 200 ms after release.
    EndCase{ "harp", {}, -1, T(0.002) + T(0.9), false, kRings },
    EndCase{ "harp", {}, 9600, T(0.2), true, kRings },
    EndCase{ "harpsichord", { { "decay", 0.5f } }, -1, T(0.001) + T(0.5), false, kExact },
    EndCase{ "harpsichord", {}, 4800, T(0.06), true, kExact }));

// ---------------------------------------------------------------------------
// The bell, the cowbell and the guitar run on the trigger counter alone: a
// one-sample note and a long one give the same samples. The others follow the gate.
INSTANTIATE_TEST_SUITE_P(BellPlucked, OneShot,
    ::testing::Values(OneShotCase{ "fmbell" }, OneShotCase{ "cowbell" }, OneShotCase{ "clean_chime_guitar" }));

TEST(BellPluckedGate, GatedVoicesChangeWhenTheGateFalls)
{
    for (const char* voice : { "kalimba", "harp", "harpsichord" }) {
        const auto shortNote = note(voice, {}, 30000, 50, 480);
        const auto longNote = note(voice, {}, 30000, 50, 20000);
        EXPECT_NE(shortNote, longNote) << voice;
    }
}

// ---------------------------------------------------------------------------
// fmbell: the carrier's frequency swings by ratio * eb * freq at ratio * freq,
// a modulation index of eb whatever the ratio, so the first sidebands
// (freq + ratio * freq and |freq - ratio * freq|) stand at J1(eb) / J0(eb) of
// the carrier (about 0.55 just after the edge) and vanish when eb reaches 0.
struct FmCase
{
    float ratio;
    float bright;
    double gone; // seconds after the edge when the modulation has ended
};
void PrintTo(const FmCase& c, std::ostream* os) { *os << "ratio " << c.ratio << " bright " << c.bright; }

class FmBellModulation : public ::testing::TestWithParam<FmCase>
{
};

TEST_P(FmBellModulation, SidebandsFadeWithBright)
{
    const auto& c = GetParam();
    const double f = 440.0, up = f + c.ratio * f, down = std::abs(f - c.ratio * f);
    const auto out = note("fmbell", { { "ratio", c.ratio }, { "bright", c.bright } }, S(c.gone + 0.3), 0, 1);
    auto sidebands = [&](double from, double to) {
        const double carrier = goertzel(out, S(from), S(to), f, kRate);
        return std::max(goertzel(out, S(from), S(to), up, kRate), goertzel(out, S(from), S(to), down, kRate)) / carrier;
    };
    const double early = sidebands(0.003, 0.05);
    EXPECT_GT(early, 0.45);
    EXPECT_LT(early, 0.65);
    // Shortly before the end (eb about 0.1) the sidebands are still there.
    EXPECT_GT(sidebands(c.gone - 0.1 * c.bright - 0.02, c.gone - 0.1 * c.bright + 0.02), 0.02);
    // After it, a pure sine at freq.
    EXPECT_LT(sidebands(c.gone + 0.01, c.gone + 0.25), 0.005);
}

INSTANTIATE_TEST_SUITE_P(BellPlucked, FmBellModulation, ::testing::Values(
    // The defaults: the modulation is gone 1.202 s after the edge.
    FmCase{ 3.5f, 1.2f, 1.202 },
    FmCase{ 5.0f, 1.2f, 1.202 },
    // A short "bright" gives a pure bell sooner.
    FmCase{ 3.5f, 0.3f, 0.302 }));

// ---------------------------------------------------------------------------
// Partials: the named frequencies stand out of the note's spectrum; the "off"
// frequencies do not.
INSTANTIATE_TEST_SUITE_P(BellPlucked, Partials, ::testing::Values(
    // cowbell: odd harmonics of its two square waves, at every "tone".
    PartialCase{ "cowbell at tone 1200", "cowbell", {}, 0, 4800, { 587.0, 845.0, 1761.0 }, { 700.0, 1000.0, 1400.0 } },
    PartialCase{ "cowbell at tone 500", "cowbell", { { "tone", 500.0f } }, 0, 4800, { 587.0, 845.0 }, { 700.0, 1000.0, 1400.0 } },
    PartialCase{ "cowbell at tone 3000", "cowbell", { { "tone", 3000.0f }, { "decay", 0.5f } }, 0, 24000,
        { 587.0, 845.0, 2535.0, 2935.0 }, { 700.0, 1000.0, 2700.0 } },
    // kalimba's partial at 2.08 * freq, for 91 ms.
    PartialCase{ "kalimba sparkle", "kalimba", { { "sparkle", 1.0f }, { "click", 0.0f } }, 0, 4300,
        { 440.0, 915.2 }, { 660.0, 880.0, 1320.0 } },
    PartialCase{ "kalimba at 220", "kalimba", { { "sparkle", 1.0f }, { "click", 0.0f }, { "freq", 220.0f } }, 0, 4300,
        { 220.0, 457.6 }, { 330.0, 400.0, 660.0 } }));

TEST(Cowbell, HasNoFreqAndToneMovesOnlyTheColour)
{
    auto h = Harness::make("cowbell", kRate);
    EXPECT_FALSE(h.ui.has("freq"));
    // The 5th harmonic of the 587 Hz wave against its fundamental: far stronger
    // with the resonance at 3 kHz than at 500 Hz.
    auto colour = [](float tone) {
        const auto out = note("cowbell", { { "tone", tone }, { "decay", 0.5f } }, 24000, 0, 1);
        return goertzel(out, 0, 24000, 2935.0, kRate) / goertzel(out, 0, 24000, 587.0, kRate);
    };
    EXPECT_GT(colour(3000.0f), 20.0 * colour(500.0f));
}

TEST(Cowbell, ResonanceGainIsThreeAtTone)
{
    // The third harmonic of the 587 Hz square (4 / (3 pi)) is 0.2122 of the mix
    // x; with "tone" on it the band-pass gives it gain 3, and the output is
    // 0.5 * gain * e * 3 * 0.2122. Over the whole note e falls linearly from 1
    // to 0 (mean 0.5), and goertzel reads half the amplitude.
    const double decay = 0.5;
    const auto out = note("cowbell", { { "tone", 1761.0f }, { "decay", static_cast<float>(decay) } }, S(decay) + 100, 0, 1);
    const int from = static_cast<int>(T(0.001)), to = from + static_cast<int>(T(decay));
    const double expected = 0.5 * 0.65 * 3.0 * (0.5 * 4.0 / (3.0 * M_PI)) * 0.5 / 2.0;
    EXPECT_NEAR(goertzel(out, from, to, 1761.0, kRate), expected, 0.01 * expected);
}

TEST(Cowbell, OscillatorsRunBetweenNotes)
{
    // A note 1000 samples later starts at another phase of both waves: it is
    // not the earlier note shifted.
    const auto early = note("cowbell", {}, 8000, 0, 1);
    const auto late = note("cowbell", {}, 9000, 1000, 1);
    double diff = 0.0;
    for (int i = 0; i < 5000; ++i)
        diff = std::max(diff, static_cast<double>(std::abs(early[i] - late[i + 1000])));
    EXPECT_GT(diff, 0.05);
    // Each note still ends 1 ms + "decay" after its edge.
    EXPECT_NEAR(lastNonZero(late), 1000 + static_cast<int>(T(0.001) + T(0.11)) - 2, 1);
}

// ---------------------------------------------------------------------------
// kalimba: everything after the sources is linear, so the difference of renders
// with and without a part is that part alone, low-passed.
TEST(Kalimba, PartialLasts91MsAndFollowsTheRelease)
{
    const Controls off{ { "sparkle", 0.0f } }, on{ { "sparkle", 1.0f } };
    const auto held = minus(note("kalimba", on, 9600, 0, -1), note("kalimba", off, 9600, 0, -1));
    EXPECT_GT(peakOf(held, S(0.085), S(0.090)), 0.01f);
    EXPECT_LT(peakOf(held, S(0.096)), 1e-7f);
    EXPECT_NEAR(strongestIn(held, 0, S(0.09), 700.0, 1200.0, 5.0, kRate), 2.08 * 440.0, 10.0);
    // Released after 20 ms, the partial fades over 40 ms.
    const auto released = minus(note("kalimba", on, 9600, 0, 960), note("kalimba", off, 9600, 0, 960));
    EXPECT_GT(peakOf(released, S(0.050), S(0.055)), 1e-3f);
    EXPECT_LT(peakOf(released, S(0.065)), 1e-7f);
}

TEST(Kalimba, ClickIsAShortHighPassedBurst)
{
    const Controls base{ { "sparkle", 0.0f }, { "click", 0.0f } };
    Controls clicked = base;
    clicked["click"] = 1.0f;
    const auto click = minus(note("kalimba", clicked, 4800, 0, -1), note("kalimba", base, 4800, 0, -1));
    EXPECT_GT(peakOf(click, 0, S(0.006)), 0.05f);
    EXPECT_LT(peakOf(click, S(0.02)), 1e-7f);
    EXPECT_GT(bandLevel(click, 0, S(0.02), 3000.0, 6000.0, kRate), 3.0 * bandLevel(click, 0, S(0.02), 50.0, 300.0, kRate));
}

// ---------------------------------------------------------------------------
// harp: partials at 1, 2.002 and 2.997 times freq (880.88 and 1318.68 Hz at
// 440), measured over two seconds for half-hertz resolution.
TEST(Harp, PartialsSitAtTheirRatios)
{
    for (double f : { 440.0, 220.0 }) {
        const auto out = note("harp", { { "freq", static_cast<float>(f) }, { "pluck", 0.0f }, { "decay", 2.5f } },
            S(2.2), 0, -1);
        for (double k : { 1.0, 2.002, 2.997 })
            EXPECT_NEAR(strongestIn(out, S(0.1), S(2.1), k * f - 3.0, k * f + 3.0, 0.05, kRate), k * f, 0.15)
                << f << " Hz, partial " << k;
    }
}

TEST(Harp, PluckResonatesAtFourAndAHalfTimesFreq)
{
    // The pluck alone is the difference of renders with and without it.
    for (double f : { 440.0, 220.0 }) {
        const Controls with{ { "freq", static_cast<float>(f) }, { "pluck", 1.0f } };
        const Controls without{ { "freq", static_cast<float>(f) }, { "pluck", 0.0f } };
        const auto pluck = minus(note("harp", with, 4800, 0, -1), note("harp", without, 4800, 0, -1));
        const double centre = 4.5 * f;
        const double atCentre = bandLevel(pluck, 0, 4800, centre - 150.0, centre + 150.0, kRate);
        EXPECT_GT(atCentre, 2.0 * bandLevel(pluck, 0, 4800, centre / 3.0 - 100.0, centre / 3.0 + 100.0, kRate)) << f;
        EXPECT_GT(atCentre, 2.0 * bandLevel(pluck, 0, 4800, centre * 2.5 - 150.0, centre * 2.5 + 150.0, kRate)) << f;
        EXPECT_LT(peakOf(pluck, S(0.03)), 1e-6f) << f; // 11 ms burst and a short ring
    }
}

TEST(Harp, ToneLowPassDarkensThePluckNotTheFundamental)
{
    // At 880 Hz the pluck rings at 3960 Hz, far above a 1500 Hz "tone" and
    // well below 10000 Hz; the fundamental passes both.
    auto level = [](float tone) {
        const Controls with{ { "freq", 880.0f }, { "tone", tone }, { "pluck", 1.0f } };
        Controls without = with;
        without["pluck"] = 0.0f;
        const auto a = note("harp", with, 4800, 0, -1), b = note("harp", without, 4800, 0, -1);
        return std::pair{ rms(minus(a, b), 0, 4800), goertzel(b, 0, 4800, 880.0, kRate) };
    };
    const auto [pluckOpen, fundamentalOpen] = level(10000.0f);
    const auto [pluckDark, fundamentalDark] = level(1500.0f);
    EXPECT_GT(pluckOpen, 4.0 * pluckDark);
    EXPECT_NEAR(fundamentalDark / fundamentalOpen, lowPass2Gain(880.0, 1500.0) / lowPass2Gain(880.0, 10000.0), 0.005);
}

// ---------------------------------------------------------------------------
// harpsichord: out = e * y * gain * 0.32 where y is the partials through the
// low-pass at min(15000, 6800 e + 2 freq + 2600) and the high-pass. Two notes
// with different "decay" have the same partials; where both cutoffs sit at the
// 15 kHz bound the filters are the same and so is y.
namespace {

// The first sample (after the attack) at which y of the two decays parts by
// more than 1e-3 of its peak; -1 when it never does.
int firstParting(float freq, int rate, int samples)
{
    const float gain = 0.5f;
    const auto a = note("harpsichord", { { "freq", freq }, { "decay", 0.5f } }, samples, 0, -1, rate);
    const auto b = note("harpsichord", { { "freq", freq }, { "decay", 6.0f } }, samples, 0, -1, rate);
    std::vector<float> ya(a.size()), yb(b.size());
    float top = 0.0f;
    for (int k = 0; k < samples; ++k) {
        const float ea = heldEnvelope(k, 0.001, 0.5, rate), eb = heldEnvelope(k, 0.001, 6.0, rate);
        ya[k] = ea > 0.05f ? a[k] / (ea * gain * 0.32f) : 0.0f;
        yb[k] = ea > 0.05f ? b[k] / (eb * gain * 0.32f) : 0.0f;
        top = std::max(top, std::abs(yb[k]));
    }
    for (int k = static_cast<int>(toSamples(0.001, rate)); k < samples; ++k)
        if (ya[k] != 0.0f && std::abs(ya[k] - yb[k]) > 1e-3f * top)
            return k;
    return -1;
}

} // namespace

TEST(Harpsichord, LowPassOpensWithTheEnvelopeUpTo15kHz)
{
    const int samples = S(0.45);
    // At 440 Hz the cutoffs part as soon as the faster decay starts to fall.
    const int at440 = firstParting(440.0f, kRate, samples);
    EXPECT_GE(at440, static_cast<int>(T(0.001)));
    EXPECT_LT(at440, static_cast<int>(T(0.001)) + 200);
    // At 4000 Hz the bound holds both at 15 kHz while 6800 e >= 4400, i.e. e >= 0.647:
    // until the faster decay has fallen by 0.353.
    const int at4000 = firstParting(4000.0f, kRate, samples);
    const int crossing = static_cast<int>(T(0.001) + 0.353 * T(0.5));
    EXPECT_GE(at4000, crossing);
    EXPECT_LT(at4000, crossing + 200);
    // At 20000 Hz (at 96 kHz, where 15 kHz is below half the rate) the bound
    // holds the cutoff for the whole note.
    EXPECT_EQ(firstParting(20000.0f, 96000, 2 * samples), -1);
}

TEST(Harpsichord, TopNotesStayBounded)
{
    // Upper partials of the highest notes reach and pass the sample rate; they
    // must not run away (a phase that climbs without end would put a large
    // offset into the note). A top note stays below the level of a default one.
    for (int rate : { 22050, 44100, 48000 }) {
        const float normal = peakOf(note("harpsichord", {}, rate, 0, -1, rate));
        const auto top = note("harpsichord", { { "freq", 20000.0f }, { "decay", 6.0f } }, 2 * rate, 0, -1, rate);
        EXPECT_LT(peakOf(top), normal) << rate;
        EXPECT_GT(peakOf(top), 0.0f) << rate;
    }
}

TEST(Harpsichord, HighPassThinsLowNotes)
{
    // The fundamental of a 55 Hz note: the saw at weight 0.38 gives 0.38 * 2 / pi,
    // the square (the saw less itself half a period later) 0.08 * 4 / pi in the
    // same phase; the low-pass passes it and the 280 Hz high-pass leaves W /
    // sqrt(1 + W^2), W = tan(pi 55 / fs) / tan(pi 280 / fs). The output scales it
    // by e * gain * 0.32; with "decay" 6 e falls from 1 to 0.965 over the window.
    const int from = S(0.01), to = S(0.21);
    const auto out = note("harpsichord", { { "freq", 55.0f }, { "pluck", 0.0f }, { "decay", 6.0f } }, to, 0, -1);
    const double w = std::tan(M_PI * 55.0 / kRate) / std::tan(M_PI * 280.0 / kRate);
    double meanE = 0.0;
    for (int k = from; k < to; ++k)
        meanE += heldEnvelope(k, 0.001, 6.0, kRate) / (to - from);
    const double fundamental = (0.38 * 2.0 / M_PI + 0.08 * 4.0 / M_PI) * w / std::sqrt(1.0 + w * w) * meanE * 0.5 * 0.32;
    EXPECT_NEAR(goertzel(out, from, to, 55.0, kRate), fundamental / 2.0, 0.03 * fundamental / 2.0);
}

TEST(Harpsichord, PluckIsAShortNoiseBurst)
{
    const auto with = note("harpsichord", { { "pluck", 1.5f } }, 4800, 0, -1);
    const auto without = note("harpsichord", { { "pluck", 0.0f } }, 4800, 0, -1);
    const auto pluck = minus(with, without);
    EXPECT_GT(peakOf(pluck, 0, S(0.015)), 0.01f);
    // After the 14.5 ms burst only the filters' short ring remains.
    EXPECT_LT(peakOf(pluck, S(0.05)), 1e-4f * peakOf(pluck));
}

// ---------------------------------------------------------------------------
// clean_chime_guitar.
TEST(CleanChimeGuitar, NewNoteAddsToTheRingingStrings)
{
    // Everything after the noise is linear and the noise runs from clear, so
    // two notes sound as the sum of each note played alone.
    auto h = [](int on) { return note("clean_chime_guitar", { { "sustain", 0.999f } }, 24000, on, 1); };
    const auto both = [] {
        auto v = Harness::make("clean_chime_guitar", kRate);
        v.set("sustain", 0.999f);
        Rendered all;
        const std::vector<std::pair<float, int>> steps{ { 0.0f, 100 }, { 1.0f, 1 }, { 0.0f, 9899 }, { 1.0f, 1 }, { 0.0f, 13999 } };
        for (const auto& [gate, len] : steps) {
            v.set("gate", gate);
            const auto part = v.render(len).left;
            all.left.insert(all.left.end(), part.begin(), part.end());
        }
        return all.left;
    }();
    const auto first = h(100), second = h(10000);
    EXPECT_GT(rms(first, 9900, 10000), 1e-3); // the first note still rings at the second edge
    float worst = 0.0f;
    for (size_t i = 0; i < both.size(); ++i)
        worst = std::max(worst, std::abs(both[i] - (first[i] + second[i])));
    EXPECT_LT(worst, 1e-5f * peakOf(both));
    EXPECT_GT(peakOf(both, 10000, 10500), peakOf(first, 10000, 10500));
}

namespace {

// The second partial of a string is its strongest (the loop's 100 Hz
// high-pass drains the fundamental on every pass).
double secondPartial(const std::vector<float>& out, double freq)
{
    return strongestIn(out, S(0.02), S(0.2), 1.98 * freq, 2.04 * freq, 0.5, kRate);
}

} // namespace

TEST(CleanChimeGuitar, ChorusBeatsTheStringsAndSwingsTheTap)
{
    // Without chorus the two strings are one: the mix is 0.5 * 2 B. With
    // "chorus" 1 string A is 0.4 % sharp, so a partial at f2 of the pair is
    // B * |1 + e^(j 2 pi 0.004 f2 t)| = 2 B |cos(pi 0.004 f2 t)|, and the mix
    // 0.275 s + 0.225 tap adds the pair D(t) = 22 + 6 sin(2 pi 0.45 t) samples
    // back. The strength of the second partial (the strongest) with chorus,
    // over the one without, follows
    //   |cos(pi 0.004 f2 t)| * |0.275 + 0.225 e^(-j 2 pi f2 D(t) / fs)| / 0.5.
    const int windows = 20; // of 20 ms, from 20 ms after the edge
    auto render = [&](float chorus) {
        return note("clean_chime_guitar", { { "chorus", chorus }, { "sustain", 0.999f }, { "damp", 12000.0f } },
            S(0.02) * (windows + 1), 0, 1);
    };
    const auto plain = render(0.0f), chorus = render(1.0f);
    const double f2 = secondPartial(plain, 440.0);
    double previous = 1e9;
    for (int w = 1; w <= windows; ++w) {
        const double a = goertzel(plain, w * S(0.02), (w + 1) * S(0.02), f2, kRate);
        const double b = goertzel(chorus, w * S(0.02), (w + 1) * S(0.02), f2, kRate);
        const double t = (w + 0.5) * 0.02;
        const double d = 22.0 + 6.0 * std::sin(2.0 * M_PI * 0.45 * t);
        const double ph = 2.0 * M_PI * f2 * d / kRate;
        const double tapGain = std::hypot(0.275 + 0.225 * std::cos(ph), 0.225 * std::sin(ph));
        const double expected = std::abs(std::cos(M_PI * 0.004 * f2 * t)) * tapGain / 0.5;
        EXPECT_NEAR(b / a, expected, 0.05) << "at " << t << " s";
        EXPECT_LT(a, previous) << "without chorus the partial only decays, at " << t << " s";
        previous = a;
    }
}

TEST(CleanChimeGuitar, SustainAndDampSetTheLossPerPass)
{
    // Each pass through a loop multiplies a partial by sustain and by the gains
    // of the loop low-pass ("damp") and the 100 Hz high-pass at its frequency
    // (the prewarped one-poles: 1 / |1 + jW| and W / |1 + jW|, W = tan(pi f / fs)
    // / tan(pi fc / fs)); at 440 Hz a loop takes about 440 passes a second.
    struct Case { float sustain, damp; };
    for (const Case c : { Case{ 0.999f, 12000.0f }, Case{ 0.996f, 8000.0f }, Case{ 0.99f, 4000.0f } }) {
        const double t1 = 0.05, t2 = 0.15, len = 0.03;
        const auto out = note("clean_chime_guitar",
            { { "chorus", 0.0f }, { "sustain", c.sustain }, { "damp", c.damp } }, S(t2 + len), 0, 1);
        const double f = secondPartial(out, 440.0);
        const double wl = std::tan(M_PI * f / kRate) / std::tan(M_PI * c.damp / kRate);
        const double wh = std::tan(M_PI * f / kRate) / std::tan(M_PI * 100.0 / kRate);
        const double perPass = c.sustain / std::sqrt(1.0 + wl * wl) * wh / std::sqrt(1.0 + wh * wh);
        const double expectedDb = 20.0 * std::log10(perPass) * (f / 2.0) * (t2 - t1);
        const double measuredDb = 20.0 * std::log10(goertzel(out, S(t2), S(t2 + len), f, kRate)
                                                    / goertzel(out, S(t1), S(t1 + len), f, kRate));
        EXPECT_NEAR(measuredDb, expectedDb, 1.0) << c.sustain << " / " << c.damp;
    }
}

} // namespace bellplucked
