// The bodies of the parameterised tests declared in VoiceCases.h.
#include "VoiceCases.h"

#include "Measure.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace veskdaw::dsptest {

namespace {

std::string nameOf(const EndCase& c)
{
    if (c.what)
        return c.what;
    return std::string(c.voice) + (c.fromRelease ? " release" : " note");
}

} // namespace

void PrintTo(const EndCase& c, std::ostream* os) { *os << nameOf(c); }
void PrintTo(const PitchLawCase& c, std::ostream* os) { *os << c.what; }
void PrintTo(const PartialCase& c, std::ostream* os) { *os << c.what; }

TEST_P(SoundEnd, SilentWhenTheEnvelopeEnds)
{
    const auto& c = GetParam();
    const auto& k = c.check;
    const std::string name = nameOf(c);
    const int total = k.on + std::max(0, c.gateLen) + static_cast<int>(c.soundFor) + k.tail;
    const auto both = playNote(c.voice, kRate, c.controls, total, k.on, c.gateLen);
    const auto& out = both.left;
    const int ref = k.on + (c.fromRelease ? c.gateLen : 0);
    const int lastSample = ref + static_cast<int>(std::ceil(c.soundFor)) - 2;
    const int mark = k.mark == EndMark::LastSample ? lastSample : ref + static_cast<int>(c.soundFor);
    const double scale = k.relative ? static_cast<double>(peakOf(out)) : 1.0;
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
    auto run = [&](int n) {
        const auto part = h.render(n, 97).left;
        out.insert(out.end(), part.begin(), part.end());
    };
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
    ASSERT_EQ(measured.size(), predicted.size()) << c.what;
    for (size_t i = 0; i < predicted.size(); ++i)
        EXPECT_NEAR(measured[i], predicted[i], 3) << c.what << ", crossing " << i;
}

TEST_P(Partials, NamedPartialsStandOut)
{
    const auto& c = GetParam();
    const auto out = playNote(c.voice, kRate, c.controls, c.on + c.to, c.on, -1).left;
    auto level = [&](double f) {
        const int from = c.on + c.from, to = c.on + c.to;
        return c.hann ? hannTone(out, from, to, f, kRate) : goertzel(out, from, to, f, kRate);
    };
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
    EXPECT_GT(rms(shortNote, c.rmsFrom, c.rmsTo), c.minRms);
}

} // namespace veskdaw::dsptest
