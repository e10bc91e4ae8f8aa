/*
 * Converts between beats, seconds and bars for a song with changing tempo and time signature. Both
 * lists are kept sorted by beat and start out with a point at beat 0, and the edits that take
 * effect finish with changed(). rebuild() turns the tempo points into segments with a start time
 * summed from those before, and toTime(), toBeats() and getBpmAt() find their segment by binary
 * search and solve within it. The bar conversions walk the signature list alone and do not depend
 * on tempo.
 */
#include "Tempo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine
{
double linearRampBeatsToTime (double beats, double bpm0, double bpm1, double length) noexcept
{
    const double d = bpm1 - bpm0;
    // The formula divides by d and by the length, so an almost flat or empty ramp is treated as
    // constant bpm0. log1p keeps the result accurate when the change is small.
    if (length <= 0.0 || std::abs (d) < 1.0e-12)
        return beats * 60.0 / bpm0;
    // bpm(b) = bpm0 + d b / L ; t = 60 L / d * ln(bpm(b) / bpm0)
    return 60.0 * length / d * std::log1p (d * beats / (length * bpm0));
}

// Solves the ramp formula for beats: 2.77 s from 60 to 120 bpm over 4 beats gives 4 * (e^0.693 -
// 1) = 4. The test for a flat ramp is the same as in the other direction, so both take the same
// branch.
double linearRampTimeToBeats (double seconds, double bpm0, double bpm1, double length) noexcept
{
    const double d = bpm1 - bpm0;
    if (length <= 0.0 || std::abs (d) < 1.0e-12)
        return seconds * bpm0 / 60.0;
    return length * bpm0 / d * std::expm1 (d * seconds / (60.0 * length));
}

TempoSequence::TempoSequence()
{
    // Other methods read the front of these lists and of the segments without checking, so none
    // may ever be empty.
    tempos.push_back ({ 0.0, 120.0, 1.0f });
    timeSigs.push_back ({ 0.0, 4, 4 });
    rebuild();
}

// An index out of range is ignored. The beat is not touched, so the order holds, and the lower
// limit of 1 bpm keeps the divisions by tempo away from zero.
void TempoSequence::setTempo (int index, double bpm, float curve)
{
    if (index < 0 || index >= (int) tempos.size())
        return;
    tempos[(size_t) index].bpm = juce::jlimit (1.0, 1000.0, bpm);
    tempos[(size_t) index].curve = juce::jlimit (-1.0f, 1.0f, curve);
    changed();
}

namespace
{
constexpr double sameBeat = 1.0e-9;

// Sorts by beat keeping the list order among equal beats, merges points
// within sameBeat of each other (the later one in the list wins) and puts a
// point at beat 0 into `first`. O(n log n).
template <typename Point, typename Fix>
std::vector<Point> sortedPoints (std::vector<Point> in, Point& first, Fix fix)
{
    for (auto& p : in)
    {
        // Negative, infinite and NaN beats all land on 0. A NaN left in would also break the
        // ordering that the sort relies on.
        p.startBeat = std::isfinite (p.startBeat) ? juce::jmax (0.0, p.startBeat) : 0.0;
        fix (p);
    }
    std::stable_sort (in.begin(), in.end(), [] (const Point& a, const Point& b) { return a.startBeat < b.startBeat; });
    std::vector<Point> out;
    out.reserve (in.size() + 1);
    // Starting from the old first point guarantees one at beat 0; a new point at 0 replaces it in
    // the loop below.
    out.push_back (first);
    for (auto& p : in)
    {
        if (p.startBeat - out.back().startBeat < sameBeat)
        {
            // The earlier beat stays, so beat 0 remains exactly 0. Points listed at 4.0 and then
            // at 4.0 + 5e-10 become one at 4.0 with the second one's values.
            const double keep = out.back().startBeat;
            out.back() = p;
            out.back().startBeat = keep;
        }
        else
            out.push_back (p);
    }
    first = out.front();
    return out;
}
} // namespace

// An empty list leaves just the current first point, and a list without a point at beat 0 keeps
// that point in front of its own.
void TempoSequence::setTempos (std::vector<Tempo> points)
{
    auto first = tempos.front();
    tempos = sortedPoints (std::move (points), first, [] (Tempo& t)
    {
        // Tested before the clamp because NaN fails both comparisons and would pass through. An
        // infinite tempo also becomes 120, not 1000.
        t.bpm = juce::jlimit (1.0, 1000.0, std::isfinite (t.bpm) ? t.bpm : 120.0);
        t.curve = juce::jlimit (-1.0f, 1.0f, std::isfinite (t.curve) ? t.curve : 1.0f);
    });
    changed();
}

void TempoSequence::setTimeSigs (std::vector<TimeSig> sigs)
{
    auto first = timeSigs.front();
    timeSigs = sortedPoints (std::move (sigs), first, [] (TimeSig& s)
    {
        s.numerator = juce::jlimit (1, 64, s.numerator);
        s.denominator = juce::jlimit (1, 64, s.denominator);
    });
    changed();
}

// Returns the index of the new or replaced point. With points at 0, 4 and 8, inserting at 6 finds
// 8 as the nearest candidate, which is too far away, and the point goes in front of it at index 2.
int TempoSequence::insertTempo (double beat, double bpm, float curve)
{
    Tempo t { juce::jmax (0.0, beat), juce::jlimit (1.0, 1000.0, bpm), juce::jlimit (-1.0f, 1.0f, curve) };
    // a point within sameBeat is replaced (binary search: the list is sorted)
    auto near = std::lower_bound (tempos.begin(), tempos.end(), t.startBeat - sameBeat,
                                  [] (const Tempo& x, double b) { return x.startBeat < b; });
    if (near != tempos.end() && std::abs (near->startBeat - t.startBeat) < sameBeat)
    {
        const auto i = (size_t) std::distance (tempos.begin(), near);
        // Keeps the old beat, so replacing the first point cannot shift it off 0.
        t.startBeat = tempos[i].startBeat;
        tempos[i] = t;
        changed();
        return (int) i;
    }
    auto it = std::upper_bound (tempos.begin(), tempos.end(), t.startBeat,
                                [] (double b, const Tempo& x) { return b < x.startBeat; });
    auto idx = (int) std::distance (tempos.begin(), it);
    tempos.insert (it, t);
    changed();
    return idx;
}

void TempoSequence::removeTempo (int index)
{
    // The first point cannot be removed, since the conversions need a tempo from beat 0 on.
    if (index > 0 && index < (int) tempos.size())
    {
        tempos.erase (tempos.begin() + index);
        changed();
    }
}

void TempoSequence::setTimeSig (int index, int num, int den)
{
    if (index < 0 || index >= (int) timeSigs.size())
        return;
    timeSigs[(size_t) index].numerator = juce::jlimit (1, 64, num);
    timeSigs[(size_t) index].denominator = juce::jlimit (1, 64, den);
    changed();
}

int TempoSequence::insertTimeSig (double beat, int num, int den)
{
    TimeSig s { juce::jmax (0.0, beat), juce::jlimit (1, 64, num), juce::jlimit (1, 64, den) };
    for (size_t i = 0; i < timeSigs.size(); ++i)
        if (std::abs (timeSigs[i].startBeat - s.startBeat) < 1.0e-9)
        {
            timeSigs[i] = s;
            changed();
            return (int) i;
        }
    auto it = std::upper_bound (timeSigs.begin(), timeSigs.end(), s.startBeat,
                                [] (double b, const TimeSig& x) { return b < x.startBeat; });
    auto idx = (int) std::distance (timeSigs.begin(), it);
    timeSigs.insert (it, s);
    changed();
    return idx;
}

void TempoSequence::removeTimeSig (int index)
{
    if (index > 0 && index < (int) timeSigs.size())
    {
        timeSigs.erase (timeSigs.begin() + index);
        changed();
    }
}

const TempoSequence::TimeSig& TempoSequence::getTimeSigAt (double beat) const noexcept
{
    size_t i = 0;
    // The tolerance lets a beat that rounding left just short of a change count as already in the
    // new signature. A beat before the first change gets the first signature.
    while (i + 1 < timeSigs.size() && timeSigs[i + 1].startBeat <= beat + 1.0e-9)
        ++i;
    return timeSigs[i];
}

//==============================================================================
// A segment from tempo point i to i+1 has a constant part and a linear ramp.
// c > 0: constant bpm0 for c*L beats, then a ramp bpm0 -> bpm1 over (1-c)*L.
// c < 0: ramp bpm0 -> bpm1 over (1+c)*L beats, then constant bpm1 for -c*L.
// c = 1 (step) and c = -1 (jump at the start) are the extremes.
void TempoSequence::rebuild()
{
    segments.clear();
    segments.reserve (tempos.size());
    // Runs along as the start time of the next segment. From 60 to 120 bpm over 4 beats, curve 0.5
    // holds 60 for 2 beats (2 s) and ramps over 2 (1.39 s), so the next segment starts at 3.39 s.
    // Curve -0.5 ramps first (1.39 s) and then holds 120 for 2 beats (1 s), giving 2.39 s.
    double time = 0.0;
    for (size_t i = 0; i < tempos.size(); ++i)
    {
        Segment s {};
        s.beat0 = tempos[i].startBeat;
        s.time0 = time;
        s.bpm0 = tempos[i].bpm;
        const bool last = i + 1 == tempos.size();
        s.beat1 = last ? std::numeric_limits<double>::infinity() : tempos[i + 1].startBeat;
        s.bpm1 = last ? s.bpm0 : tempos[i + 1].bpm;
        const double c = last ? 1.0 : (double) tempos[i].curve;
        const double L = last ? 0.0 : s.beat1 - s.beat0;
        s.holdAtEnd = c < 0.0;
        s.holdBeats = (c >= 0.0 ? c : -c) * L;
        // The last tempo goes on for ever. The infinite end is what the conversions test for
        // before they work out a segment length.
        if (last)
        {
            s.holdBeats = std::numeric_limits<double>::infinity();
            s.holdAtEnd = false;
        }
        segments.push_back (s);

        if (! last)
        {
            // For a step or a jump this is 0, and the ramp function then adds no time.
            const double rampLen = L - s.holdBeats;
            const double holdBpm = s.holdAtEnd ? s.bpm1 : s.bpm0;
            time += s.holdBeats * 60.0 / holdBpm + linearRampBeatsToTime (rampLen, s.bpm0, s.bpm1, rampLen);
        }
    }
}

const TempoSequence::Segment& TempoSequence::segmentAtBeat (double beat) const noexcept
{
    // the last segment starting at or before the beat (binary search)
    auto it = std::upper_bound (segments.begin() + 1, segments.end(), beat,
                                [] (double b, const Segment& x) { return b < x.beat0; });
    return *(it - 1);
}

double TempoSequence::toTime (double beats) const noexcept
{
    // Time before the start runs on at the first tempo: at 120 bpm, beat -2 is at -1 s.
    if (beats <= 0.0)
        return beats * 60.0 / segments.front().bpm0;

    auto& s = segmentAtBeat (beats);
    const double b = beats - s.beat0;
    if (! std::isfinite (s.beat1))
        return s.time0 + b * 60.0 / s.bpm0;

    const double L = s.beat1 - s.beat0, rampLen = L - s.holdBeats;
    if (! s.holdAtEnd)
    {
        if (b <= s.holdBeats)
            return s.time0 + b * 60.0 / s.bpm0;
        return s.time0 + s.holdBeats * 60.0 / s.bpm0
               + linearRampBeatsToTime (b - s.holdBeats, s.bpm0, s.bpm1, rampLen);
    }
    if (b <= rampLen)
        return s.time0 + linearRampBeatsToTime (b, s.bpm0, s.bpm1, rampLen);
    // Past the ramp its full time is added, and the remaining beats run at the target tempo.
    return s.time0 + linearRampBeatsToTime (rampLen, s.bpm0, s.bpm1, rampLen) + (b - rampLen) * 60.0 / s.bpm1;
}

double TempoSequence::toBeats (double seconds) const noexcept
{
    if (seconds <= 0.0)
        return seconds * segments.front().bpm0 / 60.0;

    // the last segment starting at or before the time (binary search)
    auto it = std::upper_bound (segments.begin() + 1, segments.end(), seconds,
                                [] (double t, const Segment& x) { return t < x.time0; });
    auto& s = *(it - 1);
    const double t = seconds - s.time0;
    if (! std::isfinite (s.beat1))
        return s.beat0 + t * s.bpm0 / 60.0;

    const double L = s.beat1 - s.beat0, rampLen = L - s.holdBeats;
    if (! s.holdAtEnd)
    {
        // The stored hold is in beats, so it has to be turned into time before comparing. In the
        // curve 0.5 example, 2.5 s is 0.5 s into the ramp: 2 + 2 * (e^0.25 - 1) = beat 2.57.
        const double holdTime = s.holdBeats * 60.0 / s.bpm0;
        if (t <= holdTime)
            return s.beat0 + t * s.bpm0 / 60.0;
        return s.beat0 + s.holdBeats + linearRampTimeToBeats (t - holdTime, s.bpm0, s.bpm1, rampLen);
    }
    const double rampTime = linearRampBeatsToTime (rampLen, s.bpm0, s.bpm1, rampLen);
    if (t <= rampTime)
        return s.beat0 + linearRampTimeToBeats (t, s.bpm0, s.bpm1, rampLen);
    return s.beat0 + rampLen + (t - rampTime) * s.bpm1 / 60.0;
}

double TempoSequence::getBpmAt (double beat) const noexcept
{
    auto& s = segmentAtBeat (beat);
    if (! std::isfinite (s.beat1))
        return s.bpm0;
    // A beat before 0 falls in the first segment and is read as its start.
    const double b = juce::jmax (0.0, beat - s.beat0), L = s.beat1 - s.beat0, rampLen = L - s.holdBeats;
    // A step has no ramp, but its hold covers the whole segment, so the division by rampLen is not
    // reached. With the curve 0.5 example, beat 3 is halfway up the ramp and gives 90 bpm.
    if (! s.holdAtEnd)
        return b <= s.holdBeats ? s.bpm0 : s.bpm0 + (s.bpm1 - s.bpm0) * (b - s.holdBeats) / rampLen;
    return b >= rampLen ? s.bpm1 : s.bpm0 + (s.bpm1 - s.bpm0) * b / rampLen;
}

// Bars count from 0 and last as many beats as the numerator. With 4/4 at beat 0 and 3/4 at beat
// 10, the first part takes 10 / 4 rounded up = 3 bars, so beat 14 is 4 beats into the second part:
// bar 4, beat 1.
TempoSequence::BarsAndBeats TempoSequence::toBarsAndBeats (double beat) const noexcept
{
    BarsAndBeats r;
    double barStart = 0.0;
    int bars = 0;
    for (size_t i = 0; i < timeSigs.size(); ++i)
    {
        const double num = timeSigs[i].numerator;
        const double end = i + 1 < timeSigs.size() ? timeSigs[i + 1].startBeat : std::numeric_limits<double>::infinity();
        if (beat < end || i + 1 == timeSigs.size())
        {
            const double into = beat - barStart;
            // The small addition keeps a beat that rounding left just below a bar line from being
            // put in the bar before. floor also handles beats before 0: in 4/4, beat -1 is bar -1,
            // beat 3.
            const int whole = (int) std::floor (into / num + 1.0e-9);
            r.bars = bars + whole;
            r.beats = into - whole * num;
            if (std::abs (r.beats) < 1.0e-9) r.beats = 0.0;
            return r;
        }
        const double span = end - barStart;
        // The subtraction stops a rounding excess, such as 8.0000000001 beats of 4/4, from
        // counting as a third bar.
        const int n = (int) std::ceil (span / num - 1.0e-9);   // a signature change mid-bar starts a new bar
        bars += n;
        barStart = end;
    }
    return r;
}

// Counts bars per signature just as toBarsAndBeats() does, and the two must agree: bar 4, beat 1
// of the example there gives 10 + 1 * 3 + 1 = 14.
double TempoSequence::barsAndBeatsToBeats (BarsAndBeats bb) const noexcept
{
    double barStart = 0.0;
    int bars = 0;
    for (size_t i = 0; i < timeSigs.size(); ++i)
    {
        const double num = timeSigs[i].numerator;
        if (i + 1 == timeSigs.size())
            return barStart + (bb.bars - bars) * num + bb.beats;
        const double span = timeSigs[i + 1].startBeat - barStart;
        const int n = (int) std::ceil (span / num - 1.0e-9);
        // The beats are not limited to the bar's length. Bar 2 of that example is cut to 2 beats,
        // so bar 2, beat 3 gives beat 11, which reads back as bar 3, beat 1.
        if (bb.bars < bars + n)
            return barStart + (bb.bars - bars) * num + bb.beats;
        bars += n;
        barStart = timeSigs[i + 1].startBeat;
    }
    return 0.0;
}

} // namespace engine
