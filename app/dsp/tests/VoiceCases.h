#pragma once
// The rate, time helpers and note of the voice tests, and parameterised tests
// they share: each voice test file keeps only its table of cases
// (INSTANTIATE_TEST_SUITE_P with its own group name).
//
// SoundEnd: where a note's sound ends. A trigger-counter ramp (or a held ADSR)
// with attack A and decay D is 0 from A + D - 1 samples after the edge; a
// release of R samples ends R - 1 samples after the gate falls, so the last
// non-zero sample of the envelope is ceil(soundFor) - 2 samples after its
// reference (the edge, or the fall). Voices that multiply their envelope after
// their last filter are exactly 0 from there on; voices whose filters follow
// the envelope ring on and then stay below a floor.
//
// PitchLaw: zero crossings of the output against the phase integrated from
// the voice's frequency law.
//
// SteadyPitch, NotePitch: a held note's pitch over one window against "freq"
// (one note a case, or a list of notes and the ratio of the fundamental to
// "freq").
//
// PitchOverTime: the pitch of short windows against a frequency law that moves.
//
// PartialBalance: a pure held note's first three partials against the
// levels the voice states.
//
// Partials: the named frequencies stand out of a held note's spectrum; the
// "off" frequencies do not.
#include "DspHarness.h"
#include "Measure.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace veskdaw::dsptest {

constexpr int kRate = 48000;

// T(t) of the voices: t seconds as a sample count, at least one.
inline double T(double t) { return toSamples(t, kRate); }
// t seconds as whole samples, cut down.
inline int S(double seconds) { return static_cast<int>(seconds * kRate); }

// Channel 0 of a fresh voice playing one note (playNote in blocks of 256).
inline std::vector<float> note(const std::string& voice, const Controls& c, int total, int on, int len, int rate = kRate)
{
    return playNote(voice, rate, c, total, on, len).left;
}

// Where the windows of an EndCheck are counted from: the envelope's last
// non-zero sample (reference + ceil(soundFor) - 2) or the stated end
// (reference + floor(soundFor)).
enum class EndMark { LastSample, StatedEnd };

// The level over [mark + from, mark + to): its peak, or its rms.
struct EndWindow
{
    int from, to;
    double floor;
    bool rms = false;
};

// The peak from mark + from to the end of the render.
struct EndTail
{
    int from;
    double floor;
};

struct EndCheck
{
    EndMark mark = EndMark::LastSample;
    // The last non-zero sample lies within [first, second] of the envelope's last sample.
    std::optional<std::pair<int, int>> lastWithin = std::nullopt;
    std::optional<EndWindow> soundingBefore = std::nullopt; // above its floor: the note has not stopped early
    std::optional<EndTail> quietAfter = std::nullopt;       // below its floor: the ring has died away
    bool relative = false;                   // floors are fractions of the note's peak
    bool sameChannels = false;               // both outputs carry the same samples
    int on = 100;                            // the rising edge
    int tail = 4000;                         // samples rendered past gate + soundFor
};

struct EndCase
{
    const char* voice;
    Controls controls;
    int gateLen;      // samples; -1 held to the end
    double soundFor;  // samples after the edge, or after the fall when fromRelease
    bool fromRelease;
    EndCheck check;
    const char* what = nullptr; // the name printed, when the voice alone is not enough
};
void PrintTo(const EndCase& c, std::ostream* os);

class SoundEnd : public ::testing::TestWithParam<EndCase>
{
};

// The phase is 0 on the first sample, then advances by f / fs; the edge is on
// sample 0, and a retrigger drops the gate for 8 samples before raising it
// again. Output is rendered in blocks of 97 samples.
struct PitchLawCase
{
    const char* what;
    const char* voice;
    Controls controls;
    int samples;
    std::function<double(int k)> freqAt; // Hz on sample k (k = 0 is the edge)
    int retrigger = -1;                  // sample of the second edge; -1 none
    int atLeast = 5;                     // crossings the law must predict
};
void PrintTo(const PitchLawCase& c, std::ostream* os);

class PitchLaw : public ::testing::TestWithParam<PitchLawCase>
{
};

// A held note with "freq" set sounds at freq over [from, to) seconds after the
// edge on sample `on` (autocorrelation between freq / 1.5 and freq x 1.5).
struct SteadyPitchCase
{
    const char* voice;
    Controls controls;
    double freq;
    double from, to; // window, seconds after the edge
    double toleranceCents;
    int on = 0;      // the rising edge
};
void PrintTo(const SteadyPitchCase& c, std::ostream* os);

class SteadyPitch : public ::testing::TestWithParam<SteadyPitchCase>
{
};

// Each of `notes` as "freq", held from sample 0, sounds at ratio x freq over
// [from, to) seconds (autocorrelation between 0.75 and 1.3 times that).
struct NotePitchCase
{
    const char* what;
    const char* voice;
    Controls controls;
    std::vector<double> notes;
    double ratio;     // expected fundamental / freq
    double from, to;  // seconds after the edge
    double tolerance; // cents
};
void PrintTo(const NotePitchCase& c, std::ostream* os);

class NotePitch : public ::testing::TestWithParam<NotePitchCase>
{
};

// The gate rises on sample `on` of a fresh voice and falls at `release`
// (samples; output in blocks of 128); law(k) is the frequency on sample k.
// Windows of 10 ms (6 periods or more for low notes) centred from `from` to
// `to` seconds in steps of `step`, each compared with the law in the middle
// of the samples its autocorrelation uses; more than 5 windows.
struct PitchOverTimeCase
{
    const char* what;
    const char* voice;
    Controls controls;
    int samples;
    int on;
    int release;           // -1: held
    double from, to, step; // window centres, seconds after the start of the render
    double toleranceCents;
    std::function<double(int k)> law;
};
void PrintTo(const PitchOverTimeCase& c, std::ostream* os);

class PitchOverTime : public ::testing::TestWithParam<PitchOverTimeCase>
{
};

// A held note at `freq`, read over [from, to) seconds after the edge on sample 0
// (the render ends there; whole periods): the first partial's amplitude is
// `level` (within 0.3 %), 2f and 3f are `second` and `third` of it (within
// 0.001), and each multiple of f in `quiet` stays below 0.001 of it.
struct PartialBalanceCase
{
    const char* voice;
    Controls controls;
    double level;         // amplitude of f
    double second, third; // amplitude of 2f and 3f relative to f
    double freq;
    double from, to;
    std::vector<double> quiet; // multiples of f
};
void PrintTo(const PartialBalanceCase& c, std::ostream* os);

class PartialBalance : public ::testing::TestWithParam<PartialBalanceCase>
{
};

// The weakest peak over the window is more than `factor` times the strongest valley.
struct PartialCase
{
    const char* what;
    const char* voice;
    Controls controls;
    int from, to; // the window, samples after the edge; the render ends with it
    std::vector<double> peaks, valleys;
    double factor = 4.0;
    int on = 10;       // the rising edge
    bool hann = false; // read through a Hann window (hannTone) rather than a plain goertzel
};
void PrintTo(const PartialCase& c, std::ostream* os);

class Partials : public ::testing::TestWithParam<PartialCase>
{
};

// A voice whose sound the gate only starts: a one-sample note (gate up at
// sample 50) and a note held for `longLen` samples give the same samples, and
// the note sounds (rms over [rmsFrom, rmsTo) above minRms).
struct OneShotCase
{
    const char* voice;
    int total = 30000;
    int longLen = 20000;
    int rmsFrom = 50, rmsTo = 2000;
    double minRms = 1e-3;
};
void PrintTo(const OneShotCase& c, std::ostream* os);

class OneShot : public ::testing::TestWithParam<OneShotCase>
{
};

} // namespace veskdaw::dsptest
