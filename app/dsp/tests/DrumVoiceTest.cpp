// The stated behaviour of the drum voices, as tables of cases: where each
// envelope ends, which voices ignore the gate's fall, the pitch law of the
// swept kicks and the sliding sub, the partials of the tonal drums, and the
// burst timing of the clap.
#include "DspHarness.h"
#include "Measure.h"
#include "VoiceCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>

using namespace veskdaw;
using namespace veskdaw::dsptest;

// ---------------------------------------------------------------------------
// Where the sound ends. The voices multiply their envelopes after their last
// filter, so the output is exactly 0 from the envelope's last sample on.
namespace {
const EndCheck kExact{ .lastWithin = std::pair{ -3, 1 } };
} // namespace

INSTANTIATE_TEST_SUITE_P(Drums, SoundEnd, ::testing::Values(
    // kick_808 held longer than "decay": silent until the next note.
    EndCase{ "kick_808", {}, -1, T(0.001) + T(0.9), false, kExact },
    // released early: the held level fades to 0 over 150 ms.
    EndCase{ "kick_808", {}, 9600, T(0.15), true, kExact },
    // kick_psy rings for "decay" even with a one-sample gate.
    EndCase{ "kick_psy", {}, 1, T(0.0008) + T(0.26), false, kExact },
    EndCase{ "kick_psy", { { "decay", 0.8f } }, -1, T(0.0008) + T(0.8), false, kExact },
    EndCase{ "kick_punch", { { "tail", 0.0f } }, -1, T(0.001) + T(0.3), false, kExact },
    EndCase{ "kick_punch", {}, -1, T(0.005) + T(0.55), false, kExact },
    EndCase{ "kick_punch", {}, 4800, T(0.1), true, kExact },
    EndCase{ "kick_punch_tight", { { "tail", 0.0f } }, 4800, T(0.06), true, kExact },
    EndCase{ "hardkick", {}, -1, T(0.001) + T(0.35), false, kExact },
    EndCase{ "hardkick", {}, 2400, T(0.05), true, kExact },
    // blast_kick: at most 1 ms + "decay" after the edge, whatever the gate does.
    EndCase{ "blast_kick", { { "decay", 0.3f } }, -1, T(0.001) + T(0.3), false, kExact },
    EndCase{ "blast_kick", { { "decay", 0.3f } }, 1, T(0.001) + T(0.3), false, kExact },
    EndCase{ "snare", {}, 1, T(0.001) + T(0.16), false, kExact },
    EndCase{ "snare", { { "snap", 0.0f }, { "decay", 2.0f } }, -1, T(0.001) + T(0.24), false, kExact },
    EndCase{ "clave", {}, 1, T(0.0005) + T(0.09), false, kExact },
    EndCase{ "clave", { { "decay", 0.4f } }, -1, T(0.0005) + T(0.4), false, kExact },
    EndCase{ "hat", {}, -1, T(0.001) + T(0.05), false, kExact },
    EndCase{ "hat_metal", { { "decay", 0.4f } }, 1, T(0.0005) + T(0.4), false, kExact },
    // ride_cymbal at "decay" 4: the wash lasts about 4 s, the metal about 2.2 s.
    EndCase{ "ride_cymbal", { { "decay", 4.0f } }, 1, T(0.003) + T(4.0), false, kExact },
    EndCase{ "ride_cymbal", { { "decay", 4.0f }, { "wash", 0.0f }, { "ping", 0.0f } }, 1, T(0.0007) + T(2.2), false, kExact },
    // a one-sample gate gives the whole shaker burst: 8 ms attack, then the decay.
    EndCase{ "shaker", {}, 1, T(0.008) + T(0.055), false, kExact },
    EndCase{ "sub_808_slide", {}, -1, T(0.002) + T(1.1), false, kExact },
    EndCase{ "sub_808_slide", {}, 4800, T(0.18), true, kExact }));

// ---------------------------------------------------------------------------
// Voices whose envelopes all run on the trigger counter: a one-sample note and
// a long one give the same samples.
static OneShotCase drumOneShot(const char* voice) { return { voice, 30000, 20000, 50, 2000, 1e-4 }; }

INSTANTIATE_TEST_SUITE_P(Drums, OneShot,
    ::testing::Values(drumOneShot("kick_psy"), drumOneShot("blast_kick"), drumOneShot("snare"), drumOneShot("brush_snare"),
        drumOneShot("clap_909"), drumOneShot("clave"), drumOneShot("hat"), drumOneShot("hat_metal"),
        drumOneShot("ride_cymbal"), drumOneShot("shaker")));

TEST(GatedDrums, FallingGateShortensTheSound)
{
    for (const char* voice : { "kick_808", "kick_gabber", "kick_punch", "kick_punch_tight", "hardkick", "timpani", "sub_808_slide" }) {
        const auto shortNote = note(voice, {}, 30000, 50, 480);
        const auto longNote = note(voice, {}, 30000, 50, 20000);
        EXPECT_NE(shortNote, longNote) << voice;
    }
}

TEST(GatedDrums, ClaveSoundsOnlyOnARisingEdge)
{
    // Holding the gate adds nothing after the ring; a gate that is already up adds nothing at all.
    auto h = Harness::make("clave", kRate);
    h.set("gate", 1.0f);
    const auto first = h.render(20000).left;
    const auto held = h.render(20000).left;
    EXPECT_GT(rms(first, 0, 2000), 1e-3);
    EXPECT_EQ(lastNonZero(held), -1);
    h.set("gate", 0.0f);
    EXPECT_EQ(lastNonZero(h.render(5000).left), -1);
}

// ---------------------------------------------------------------------------
// Pitch laws of the swept kicks and the sliding sub.
INSTANTIATE_TEST_SUITE_P(Drums, PitchLaw, ::testing::Values(
    PitchLawCase{ "kick_808 without glide plays a constant freq", "kick_808", { { "glide", 0.0f } }, 36000,
        [](int) { return 55.0; } },
    // 55 Hz rising to 220 Hz 1 ms after the edge, back at 55 Hz 71 ms after it.
    PitchLawCase{ "kick_808 sweep", "kick_808", {}, 36000,
        [](int k) { return 55.0 * (1.0 + 3.0 * adRamp(k + 1, T(0.001), T(0.07))); } },
    // hardkick with no click: a pure driven sweep peaking at 7 x freq.
    PitchLawCase{ "hardkick sweep", "hardkick", { { "click", 0.0f } }, 14000,
        [](int k) { return 50.0 * (1.0 + 6.0 * adRamp(k + 1, T(0.001), T(0.03))); } },
    // sub_808_slide glides up from 0 Hz after init, one-pole with the "slide" time constant.
    PitchLawCase{ "sub_808_slide glide from 0 Hz", "sub_808_slide", {}, 40000,
        [](int k) {
            const double q = std::exp(-1.0 / (0.08 * kRate));
            return 55.0 * (1.0 - std::pow(q, k + 1));
        } },
    // "slide" below 1.1920929e-7 s jumps at once.
    PitchLawCase{ "sub_808_slide with no slide", "sub_808_slide", { { "slide", 1e-5f } }, 40000,
        [](int) { return 55.0; } }));

TEST(SlidingSub, SecondNoteSlidesFromThePreviousFrequency)
{
    // A note at 55 Hz for 0.5 s, then (8-sample gap) a note at 110 Hz: the
    // second starts near 55 Hz and is within 1/e of its distance after 80 ms.
    auto h = Harness::make("sub_808_slide", kRate);
    h.set("freq", 55.0f);
    h.set("gate", 1.0f);
    h.render(24000 - 8);
    h.set("gate", 0.0f);
    h.render(8);
    h.set("freq", 110.0f);
    h.set("gate", 1.0f);
    const auto out = h.render(24000).left;
    // Upward crossings give the period.
    const std::vector<int> ups = upwardCrossings(out, 0, static_cast<int>(out.size()));
    ASSERT_GT(ups.size(), 10u);
    const double firstPeriod = ups[1] - ups[0];
    EXPECT_NEAR(kRate / firstPeriod, 55.0 + 55.0 * (1.0 - std::exp(-ups[1] / 3840.0)) / 2.0, 6.0);
    // After 80 ms (3840 samples) the frequency is 110 - 55/e = 89.8 Hz.
    for (size_t i = 1; i < ups.size(); ++i)
        if (ups[i] > 3840) {
            const double f = kRate / static_cast<double>(ups[i] - ups[i - 1]);
            EXPECT_NEAR(f, 110.0 - 55.0 * std::exp(-(ups[i] + ups[i - 1]) / 2.0 / 3840.0), 2.0);
            break;
        }
}

// ---------------------------------------------------------------------------
// Partials: the named frequencies stand out of the spectrum of the note's
// first part; the "off" frequencies do not.
INSTANTIATE_TEST_SUITE_P(Drums, Partials, ::testing::Values(
    PartialCase{ "snare body at tone 1", "snare", { { "snap", 0.0f }, { "decay", 3.0f } }, 0, 9600,
        { 180.0, 330.0 }, { 120.0, 255.0, 420.0 } },
    PartialCase{ "snare body follows tone", "snare", { { "snap", 0.0f }, { "decay", 3.0f }, { "tone", 1.5f } }, 0, 9600,
        { 270.0, 495.0 }, { 180.0, 330.0, 390.0 } },
    PartialCase{ "brush_snare partials follow freq", "brush_snare", { { "swish", 0.0f }, { "decay", 3.0f } }, 0, 9600,
        { 200.0, 296.0 }, { 150.0, 248.0, 360.0 } },
    PartialCase{ "ride ping at 440", "ride_cymbal", { { "wash", 0.0f }, { "ping", 1.5f } }, 0, 4800,
        { 2200.0, 3234.0 }, { 3000.0, 4410.0 } },
    PartialCase{ "ride ping at 600", "ride_cymbal", { { "freq", 600.0f }, { "wash", 0.0f }, { "ping", 1.5f } }, 0, 4800,
        { 3000.0, 4410.0 }, { 2200.0, 3234.0 } }));

TEST(Snare, WithoutBodyItIsBandLimitedNoise)
{
    const auto out = note("snare", { { "body", 0.0f } }, 4000, 10, -1);
    EXPECT_GT(rms(out, 10, 4000), 0.01);
    // The 1.5 kHz high-pass and 7 kHz low-pass: little below 300 Hz or above 15 kHz.
    EXPECT_GT(goertzel(out, 10, 4000, 3500.0, kRate), 5.0 * goertzel(out, 10, 4000, 200.0, kRate));
    EXPECT_GT(goertzel(out, 10, 4000, 3500.0, kRate), 5.0 * goertzel(out, 10, 4000, 16000.0, kRate));
}

// ---------------------------------------------------------------------------
TEST(Clap909, BurstsStartAtTheSpreadDelays)
{
    // Outputs of two spreads agree until the earlier second burst begins;
    // a different "decay" (which shapes only the fourth burst) shows where the
    // fourth burst has finished its 1 ms attack.
    auto firstDifference = [](const Controls& a, const Controls& b) {
        const auto x = note("clap_909", a, 6000, 0, 1);
        const auto y = note("clap_909", b, 6000, 0, 1);
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i] != y[i])
                return static_cast<int>(i);
        return -1;
    };
    const int attack = static_cast<int>(T(0.001)); // the ramp equals n/A up to n = A
    struct Case { float spread; int second; int fourth; };
    for (const Case c : { Case{ 1.0f, 480, 1344 }, Case{ 0.3f, 144, 403 } }) {
        EXPECT_EQ(firstDifference({ { "spread", c.spread } }, { { "spread", 2.5f } }), c.second) << c.spread;
        EXPECT_EQ(firstDifference({ { "spread", c.spread } }, { { "spread", c.spread }, { "decay", 0.5f } }), c.fourth + attack)
            << c.spread;
    }
}

TEST(KickPunch, TightTwinDiffersOnlyInThePitchFall)
{
    // With no drop both sweeps vanish and the twins are the same voice.
    const Controls same{ { "drop", 0.0f }, { "tail", 0.5f } };
    EXPECT_EQ(note("kick_punch", same, 20000, 10, 12000), note("kick_punch_tight", same, 20000, 10, 12000));
    // With a drop they agree through the 1 ms attack of the pitch envelope and then part.
    const Controls swept{ { "drop", 4.5f }, { "tail", 0.5f } };
    const auto a = note("kick_punch", swept, 20000, 0, 12000);
    const auto b = note("kick_punch_tight", swept, 20000, 0, 12000);
    int firstDiff = -1;
    for (size_t i = 0; i < a.size() && firstDiff < 0; ++i)
        if (a[i] != b[i])
            firstDiff = static_cast<int>(i);
    EXPECT_GE(firstDiff, static_cast<int>(T(0.001)) - 1);
    EXPECT_LE(firstDiff, static_cast<int>(T(0.001)) + 2);
}

TEST(KickPunch, WithoutTailAndPunchItIsTheDrivenBody)
{
    // gain * tanh(drive * 1.6 * sine * e1): undoing the tanh gives a body of peak 1.6.
    const float gain = 0.9f, drive = 0.5f;
    const auto out = note("kick_punch", { { "tail", 0.0f }, { "punch", 0.0f }, { "drive", drive } }, 9600, 0, -1);
    float body = 0.0f;
    for (float v : out)
        body = std::max(body, std::abs(std::atanh(v / gain) / drive));
    EXPECT_NEAR(body, 1.6f, 0.02f);
}

TEST(KickGabber, CrunchClipsTheBodyAtPointEight)
{
    // With no screech and no click the output is gain * tanh(0.425 * clipped body).
    auto bodyPeak = [](float crunch) {
        const auto out = note("kick_gabber", { { "screech", 0.0f }, { "punch", 0.0f }, { "crunch", crunch } }, 12000, 0, -1);
        float peak = 0.0f;
        for (float v : out)
            peak = std::max(peak, std::abs(std::atanh(v / 0.9f) / 0.85f / 0.5f));
        return peak;
    };
    EXPECT_LE(bodyPeak(1.0f), 0.8f + 1e-4f);
    EXPECT_GT(bodyPeak(1.0f), 0.79f);
    EXPECT_GT(bodyPeak(0.0f), 0.95f); // tanh(7 * sine) unclipped
}

TEST(Hat, SizzleNarrowsAndRaisesTheBand)
{
    const auto narrow = note("hat", { { "sizzle", 8.0f }, { "decay", 0.3f } }, 14000, 0, -1);
    const auto wide = note("hat", { { "sizzle", 2.0f }, { "decay", 0.3f } }, 14000, 0, -1);
    // The band-pass gain at "tone" equals "sizzle"; its width shrinks as 1/sizzle,
    // so the noise level grows about as sqrt(8/2).
    const double ratio = rms(narrow, 0, 14000) / rms(wide, 0, 14000);
    EXPECT_GT(ratio, 1.5);
    EXPECT_LT(ratio, 2.6);
    const double focusNarrow = goertzel(narrow, 0, 14000, 10000.0, kRate) / goertzel(narrow, 0, 14000, 13000.0, kRate);
    const double focusWide = goertzel(wide, 0, 14000, 10000.0, kRate) / goertzel(wide, 0, 14000, 13000.0, kRate);
    EXPECT_GT(focusNarrow, 2.0 * focusWide);
}

TEST(UnpitchedDrums, HaveNoFreqControl)
{
    const std::map<std::string, bool> pitched{ { "kick_808", true }, { "kick_psy", true }, { "kick_gabber", true },
        { "kick_punch", true }, { "kick_punch_tight", true }, { "hardkick", true }, { "blast_kick", true },
        { "snare", false }, { "brush_snare", true }, { "clap_909", false }, { "clave", true }, { "hat", false },
        { "hat_metal", false }, { "ride_cymbal", true }, { "shaker", false }, { "timpani", true },
        { "sub_808_slide", true } };
    for (const auto& [voice, hasFreq] : pitched) {
        auto h = Harness::make(voice, kRate);
        EXPECT_EQ(h.ui.has("freq"), hasFreq) << voice;
    }
}

TEST(Timpani, MalletResonanceFollowsTheNote)
{
    // Everything before the output low-pass is linear, so the difference of
    // renders with and without mallet is the filtered mallet alone.
    const auto with = note("timpani", { { "mallet", 1.2f } }, 2400, 0, -1);
    const auto without = note("timpani", { { "mallet", 0.0f } }, 2400, 0, -1);
    std::vector<float> mallet(with.size());
    for (size_t i = 0; i < with.size(); ++i)
        mallet[i] = with[i] - without[i];
    const double atCentre = goertzel(mallet, 0, 2400, 287.0, kRate);
    EXPECT_GT(atCentre, 1.5 * goertzel(mallet, 0, 2400, 100.0, kRate));
    EXPECT_GT(atCentre, 1.5 * goertzel(mallet, 0, 2400, 900.0, kRate));
}

TEST(Timpani, ReleaseFadesOverAQuarterSecond)
{
    const int release = 4800;
    const auto out = note("timpani", { { "mallet", 0.0f } }, release + 24000, 0, release);
    EXPECT_GT(rms(out, release + 9600, release + 11500), 1e-3); // still fading 200-240 ms later
    EXPECT_LT(rms(out, release + 12000 + 960, release + 24000), 1e-6); // gone after 250 ms (+ filter ring)
}
