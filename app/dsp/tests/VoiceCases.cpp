// The bodies of the parameterised tests declared in VoiceCases.h.
#include "VoiceCases.h"

#include "Measure.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace veskdaw::dsptest {

namespace {

// An explicit "what" wins; otherwise the name is built from the voice and the reference its end is
// counted from, such as "dhol release". Two cases of one voice with the same reference print alike
// unless "what" tells them apart.
std::string nameOf(const EndCase& c)
{
    if (c.what)
        return c.what;
    return std::string(c.voice) + (c.fromRelease ? " release" : " note");
}

} // namespace

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stay in the
// namespace of their case structs; elsewhere it would fall back to printing raw bytes.
void PrintTo(const EndCase& c, std::ostream* os) { *os << nameOf(c); }
void PrintTo(const PitchLawCase& c, std::ostream* os) { *os << c.what; }
void PrintTo(const PartialCase& c, std::ostream* os) { *os << c.what; }

TEST_P(SoundEnd, SilentWhenTheEnvelopeEnds)
{
    const auto& c = GetParam();
    const auto& k = c.check;
    const std::string name = nameOf(c);
    // A held note has gateLen -1, which counts as 0 here, so the render still reaches k.tail
    // samples past the expected end.
    const int total = k.on + std::max(0, c.gateLen) + static_cast<int>(c.soundFor) + k.tail;
    const auto both = playNote(c.voice, kRate, c.controls, total, k.on, c.gateLen);
    const auto& out = both.left;
    // A fromRelease case needs a real gate length: -1 would put the reference one sample before
    // the edge.
    const int ref = k.on + (c.fromRelease ? c.gateLen : 0);
    // With on 100 and soundFor 14472 from the edge, the last sounding sample is 100 + 14472 - 2 =
    // 14570, while the stated end is 14572.
    const int lastSample = ref + static_cast<int>(std::ceil(c.soundFor)) - 2;
    const int mark = k.mark == EndMark::LastSample ? lastSample : ref + static_cast<int>(c.soundFor);
    const double scale = k.relative ? static_cast<double>(peakOf(out)) : 1.0;
    // These bounds count from lastSample whichever mark is chosen. A silent render has lastNonZero
    // -1 and so fails the lower one.
    if (k.lastWithin) {
        const int last = lastNonZero(out);
        EXPECT_GE(last, lastSample + k.lastWithin->first) << name << " stops early";
        EXPECT_LE(last, lastSample + k.lastWithin->second) << name << " sounds too long";
    }
    if (k.soundingBefore) {
        const auto& w = *k.soundingBefore;
        const double level =
            w.rms ? rms(out, mark + w.from, mark + w.to) : static_cast<double>(peakOf(out, mark + w.from, mark + w.to));
        EXPECT_GT(level, w.floor * scale) << name << " stops early";
    }
    if (k.quietAfter) {
        EXPECT_LT(peakOf(out, mark + k.quietAfter->from), k.quietAfter->floor * scale) << name << " rings on";
    }
    if (k.sameChannels) {
        EXPECT_EQ(both.left, both.right) << name;
    }
}

TEST_P(PitchLaw, ZeroCrossingsFollowTheLaw)
{
    const auto& c = GetParam();
    auto h = Harness::make(c.voice, kRate);
    for (const auto& [label, v] : c.controls)
        h.set(label, v);
    h.set("gate", 1.0f);
    std::vector<float> out;
    // Successive calls continue the same voice and append to out, so sample indices run on across
    // gate changes.
    auto run = [&](int n) {
        const auto part = h.render(n, 97).left;
        out.insert(out.end(), part.begin(), part.end());
    };
    // The gate has to fall before it can give a new rising edge. With retrigger 960, 952 samples
    // sound, 8 pass with the gate down, and the second edge lands on sample 960.
    if (c.retrigger > 0) {
        run(c.retrigger - 8);
        h.set("gate", 0.0f);
        run(8);
        h.set("gate", 1.0f);
    }
    run(c.samples - static_cast<int>(out.size()));

    const auto predicted = halfCycleCrossings(c.samples, kRate, c.freqAt);
    const auto measured = signChanges(out, c.samples);
    ASSERT_GE(predicted.size(), static_cast<size_t>(c.atLeast)) << c.what;
    // Crossings are compared pairwise by index, so the counts must match first: one missing or
    // extra crossing would shift every later pair or read past the end.
    ASSERT_EQ(measured.size(), predicted.size()) << c.what;
    for (size_t i = 0; i < predicted.size(); ++i)
        EXPECT_NEAR(measured[i], predicted[i], 3) << c.what << ", crossing " << i;
}

void PrintTo(const SteadyPitchCase& c, std::ostream* os) { *os << c.voice << " at " << c.freq << " Hz"; }
void PrintTo(const NotePitchCase& c, std::ostream* os) { *os << c.what; }
void PrintTo(const PitchOverTimeCase& c, std::ostream* os) { *os << c.what; }

TEST_P(SteadyPitch, SoundsAtFreq)
{
    const auto& c = GetParam();
    Controls controls = c.controls;
    controls["freq"] = static_cast<float>(c.freq);
    const auto out = note(c.voice, controls, S(c.to) + c.on, c.on, -1);
    // The search range leaves out the octaves at freq / 2 and 2 freq, so neither can be taken for
    // the note.
    const double hz = pitchHz(out, c.on + S(c.from), c.on + S(c.to), kRate, c.freq / 1.5, c.freq * 1.5);
    ASSERT_GT(hz, 0.0) << "no steady pitch";
    EXPECT_NEAR(centsOff(hz, c.freq), 0.0, c.toleranceCents);
}

TEST_P(NotePitch, FollowsFreq)
{
    const auto& c = GetParam();
    for (double f : c.notes) {
        Controls controls = c.controls;
        controls["freq"] = static_cast<float>(f);
        const auto out = note(c.voice, controls, S(c.to), 0, -1);
        const double expected = c.ratio * f;
        const double measured = pitchHz(out, S(c.from), S(c.to), kRate, 0.75 * expected, 1.3 * expected);
        ASSERT_GT(measured, 0.0) << c.what << " at " << f;
        EXPECT_NEAR(centsOff(measured, expected), 0.0, c.tolerance) << c.what << " at " << f << " Hz";
    }
}

TEST_P(PitchOverTime, FollowsTheLaw)
{
    const auto& c = GetParam();
    auto h = Harness::make(c.voice, kRate);
    for (const auto& [k, v] : c.controls)
        h.set(k, v);
    const auto out = h.renderNote(c.samples, c.on, c.release, 128).left;
    int windows = 0;
    // The small margin keeps the last window when repeated additions of step round to just above
    // c.to.
    for (double t = c.from; t <= c.to + 1e-9; t += c.step) {
        const int centre = S(t);
        // The autocorrelation pairs samples a period apart from the window's
        // first part: for a changing pitch, compare with the law at the middle
        // of the samples it actually uses.
        const double guess = c.law(centre);
        // The two limits meet at 600 Hz: at 1000 Hz half stays 240 samples, at 200 Hz it grows to
        // 720.
        const int half = std::max(240, static_cast<int>(3.0 * kRate / guess)); // 10 ms, and 6 periods or more
        const int maxLag = static_cast<int>(std::ceil(kRate / (guess / 1.4)));
        const int used = 2 * half - maxLag - 1;
        // Pairs one period apart reach from the window's start to used - 1 + period. At 1000 Hz,
        // half is 240, maxLag 68 and used 411, so the middle is 229 samples into the window, 11
        // before its centre.
        const int middle = centre - half + static_cast<int>(std::lround((used - 1 + kRate / guess) / 2.0));
        const double expected = c.law(middle);
        const double measured = pitchHz(out, centre - half, centre + half, kRate, expected / 1.4, expected * 1.4);
        ASSERT_GT(measured, 0.0) << c.what << " at " << t << " s";
        EXPECT_NEAR(centsOff(measured, expected), 0.0, c.toleranceCents) << c.what << " at " << t << " s";
        ++windows;
    }
    // Without this count, a case whose range gives no windows would pass unchecked.
    EXPECT_GT(windows, 5);
}

void PrintTo(const PartialBalanceCase& c, std::ostream* os) { *os << c.voice; }

TEST_P(PartialBalance, PartialsAndLevel)
{
    const auto& c = GetParam();
    const double f = c.freq;
    Controls controls = c.controls;
    controls["freq"] = static_cast<float>(f);
    const auto out = note(c.voice, controls, S(c.to), 0, -1);
    const int from = S(c.from), to = S(c.to);
    const double g1 = goertzel(out, from, to, f, kRate);
    // The goertzel reading is half a sine's amplitude, hence the 2; the ratios below need no such
    // factor because it cancels.
    EXPECT_NEAR(2.0 * g1 / c.level, 1.0, 0.003) << c.voice;
    EXPECT_NEAR(goertzel(out, from, to, 2 * f, kRate) / g1, c.second, 1e-3) << c.voice;
    EXPECT_NEAR(goertzel(out, from, to, 3 * f, kRate) / g1, c.third, 1e-3) << c.voice;
    for (double m : c.quiet)
        EXPECT_LT(goertzel(out, from, to, m * f, kRate) / g1, 1e-3) << c.voice << " at " << m << " f";
}

TEST_P(Partials, NamedPartialsStandOut)
{
    const auto& c = GetParam();
    const auto out = playNote(c.voice, kRate, c.controls, c.on + c.to, c.on, -1).left;
    auto level = [&](double f) {
        const int from = c.on + c.from, to = c.on + c.to;
        return c.hann ? hannTone(out, from, to, f, kRate) : goertzel(out, from, to, f, kRate);
    };
    // With no valleys the bound stays 0 and the peaks need only be above it.
    double weakestPeak = 1e9, strongestValley = 0;
    for (double f : c.peaks)
        weakestPeak = std::min(weakestPeak, level(f));
    for (double f : c.valleys)
        strongestValley = std::max(strongestValley, level(f));
    EXPECT_GT(weakestPeak, c.factor * strongestValley) << c.what;
}

void PrintTo(const OneShotCase& c, std::ostream* os) { *os << c.voice; }

TEST_P(OneShot, OneSampleNoteEqualsLongNote)
{
    const auto& c = GetParam();
    const auto shortNote = note(c.voice, {}, c.total, 50, 1);
    const auto longNote = note(c.voice, {}, c.total, 50, c.longLen);
    EXPECT_EQ(shortNote, longNote);
    // Two silent notes would also be equal, so the level is checked too. The rms window counts
    // from the start of the render, not from the edge at 50.
    EXPECT_GT(rms(shortNote, c.rmsFrom, c.rmsTo), c.minRms);
}

} // namespace veskdaw::dsptest
