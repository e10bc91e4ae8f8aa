/*
 * Turns measure-relative spans of time into written note and rest values, and says where a span
 * must be cut when no single glyph can show it. canSingleNote and canSingleRest judge one span,
 * first against the triplet flag of its beat, then against the table of straight values and the
 * beat groups in ctx.bounds. When they refuse, gridSplitPoint names the metrically strongest
 * position inside the span, and spellSpan in the header recurses on both halves. Positions are
 * doubles built from sums and thirds, so comparisons go through a small tolerance. The functions
 * keep no state between calls.
 */
#include "score/Rhythm.h"

#include <cmath>

namespace score
{
namespace
{
constexpr double eps = 1e-6;

bool near (double a, double b) { return std::abs (a - b) < eps; }

// s is a multiple of u (rounding halves away from zero).
bool multipleOf (double s, double u)
{
    const double q = s / u;
    // The tolerance applies to the quotient, so in beats it shrinks with the unit: for u = 1/6 it
    // is a sixth of eps.
    return std::abs (q - std::round (q)) < eps;
}

bool whole (double s) { return multipleOf (s, 1.0); }

// A length equals 4 / type beats, times 1.5 with a dot: type 8 with one dot is 0.75. Lengths
// outside the table, such as 2.5, have to be split or tied.
struct Straight { double beats; int type, dots; };
const Straight straightVals[] = { { 4, 1, 0 }, { 3, 2, 1 }, { 2, 2, 0 }, { 1.5, 4, 1 }, { 1, 4, 0 },
                                  { 0.75, 8, 1 }, { 0.5, 8, 0 }, { 0.375, 16, 1 }, { 0.25, 16, 0 },
                                  { 0.125, 32, 0 } };

const Straight* straightOf (double beats)
{
    for (const auto& v : straightVals)
        if (near (beats, v.beats))
            return &v;
    return nullptr;
}

bool isTripletLength (double d)
{
    return near (d, 1.0 / 3.0) || near (d, 2.0 / 3.0) || near (d, 1.0 / 6.0);
}

// The first group [bounds[j-1], bounds[j]] that holds the whole span; 0 when none.
size_t groupHolding (const detail::MeasureCtx& ctx, double s, double d)
{
    // Counting starts at 1 so that 0 is free to mean "none"; callers read the group's start as
    // bounds[j - 1].
    for (size_t j = 1; j < ctx.bounds.size(); ++j)
        if (s >= ctx.bounds[j - 1] - eps && s + d <= ctx.bounds[j] + eps)
            return j;
    return 0;
}

// Step 1 of both tests: a glyph inside a triplet beat. `nextTriplet`: the
// following beat is written in triplets too, so the middle quarter of a
// quarter-note triplet may cross into it.
bool singleInTripletBeat (double s, double d, bool restStart, bool nextTriplet = false)
{
    // eps keeps a position like 1.9999999 in beat 2 instead of dropping it into beat 1.
    const double v = std::floor (s + eps);

    if (nextTriplet && ! restStart && near (d, 2.0 / 3.0) && near (s - v, 2.0 / 3.0))
        return true;
    if (s + d > v + 1 + eps)
        return false;

    if (! isTripletLength (d) && straightOf (d) == nullptr)
        return false;

    // Notes of half a beat or more must start on thirds of the beat, shorter notes and all rests
    // on sixths. A 2/3 note at 1/6 is refused, while a 2/3 rest there passes.
    const double unit = (! restStart && d >= 0.5 - eps) ? 1.0 / 3.0 : 1.0 / 6.0;
    return multipleOf (s - v, unit);
}
} // namespace

std::vector<double> groupsFor (int num, int den)
{
    if (num <= 0 || den <= 0)
        return { 4.0 };

    std::vector<double> g;

    if (den == 8 && num % 3 == 0)
    {
        g.assign ((size_t) (num / 3), 1.5);
    }
    else if (den == 8)
    {
        // Other eighth meters put the long group first, then pairs, then a leftover eighth: 8/8
        // gives 1.5 + 1 + 1 + 0.5.
        g.push_back (1.5);
        for (int j = 3; j + 1 < num; j += 2)
            g.push_back (1.0);
        if (num - 3 > 0 && (num - 3) % 2 == 1)
            g.push_back (0.5);
    }
    else
    {
        // One group per counted beat, so 3/2 gives three groups of 2 beats.
        g.assign ((size_t) num, 4.0 / den);
    }

    if (g.empty())
        g.push_back (4.0);
    return g;
}

void durToVal (double beats, bool triplet, NoteVal& value)
{
    value.triplet = triplet;
    value.dots = 0;

    // A straight length inside a triplet beat, such as 0.5, falls through to the table below and
    // still keeps its triplet mark.
    if (triplet && isTripletLength (beats))
    {
        value.type = near (beats, 1.0 / 3.0) ? 8 : near (beats, 2.0 / 3.0) ? 4 : 16;
        return;
    }

    if (const auto* v = straightOf (beats))
    {
        value.type = v->type;
        value.dots = v->dots;
        return;
    }

    value.type = 4;
}

bool isStraightLength (double beats)
{
    return straightOf (beats) != nullptr;
}

namespace detail
{

bool tripletAt (const MeasureCtx& ctx, double s)
{
    if (ctx.tripBeats == nullptr || ctx.tripBeats->empty())
        return false;

    const double f = std::floor (s + eps);
    const auto last = (double) ctx.tripBeats->size() - 1;
    // Clamped at both ends, so a position at or past the measure's end reads the last beat's flag
    // and a negative one the first.
    const auto index = (size_t) (f < 0 ? 0.0 : (f > last ? last : f));
    return (*ctx.tripBeats)[index] != 0;
}

bool canSingleNote (const MeasureCtx& ctx, double s, double d)
{
    // The length test matters on the last beat: tripletAt would clamp the next beat back to this
    // one and let a quarter run over the barline.
    if (tripletAt (ctx, s))
        return singleInTripletBeat (s, d, false,
                                    s + d <= ctx.length + eps && tripletAt (ctx, std::floor (s + eps) + 1.0));

    const auto* v = straightOf (d);
    if (v == nullptr)
        return false;

    // A note that starts on a group boundary and fills whole groups.
    if (ctx.bounds.size() >= 2)
    {
        for (size_t b = 0; b < ctx.bounds.size(); ++b)
        {
            if (! near (ctx.bounds[b], s))
                continue;

            double sum = 0.0;
            // Adds up groups from the matching boundary, so in 6/8 a length of 3 at position 0
            // passes as 1.5 + 1.5.
            for (size_t g = b; g + 1 < ctx.bounds.size(); ++g)
            {
                sum += ctx.bounds[g + 1] - ctx.bounds[g];
                if (near (sum, d))
                    return true;
            }
        }
    }

    // In quarter meters these lengths may cross group boundaries, which allows syncopation such as
    // a quarter at 0.5. The answer here is final for them; shorter notes go on to the group test.
    if (ctx.den == 4)
    {
        const bool fits = s + d <= ctx.length + eps;
        if (near (d, 3.0) || near (d, 2.0))
            return whole (s) && fits;
        if (near (d, 1.5))
            return whole (2 * s) && fits;
        if (near (d, 1.0))
            return whole (4 * s) && fits;
    }

    const size_t j = groupHolding (ctx, s, d);
    if (j == 0)
        return false;

    // A dotted note aligns to the length of its dot (dotted eighth: 0.25). A plain note may start
    // on any sixteenth of its group, or on its own length if that is shorter.
    const double unit = v->dots > 0 ? 4.0 / v->type / 2.0 : std::min (0.25, 4.0 / v->type);
    return multipleOf (s - ctx.bounds[j - 1], unit);
}

bool canSingleRest (const MeasureCtx& ctx, double s, double d)
{
    // Tested first because a full-measure rest needs no matching value: 3.5 beats in 7/8 passes
    // here.
    if (near (s, 0.0) && near (d, ctx.length))
        return true;

    if (tripletAt (ctx, s))
        return singleInTripletBeat (s, d, true);

    const auto* v = straightOf (d);
    if (v == nullptr)
        return false;

    if (ctx.den == 4 && v->dots > 0)
        return false;

    // A half rest may fill the first or second half of the bar but not straddle the middle.
    if (ctx.num == 4 && ctx.den == 4 && near (d, 2.0))
        return near (s, 0.0) || near (s, 2.0);

    const size_t j = groupHolding (ctx, s, d);
    if (j == 0)
        return false;

    // Stricter than for notes: a plain rest starts on a multiple of its own length, so an eighth
    // rest at 0.25 is split.
    const double unit = 4.0 / v->type / (v->dots > 0 ? 2.0 : 1.0);
    return multipleOf (s - ctx.bounds[j - 1], unit);
}

double splitPoint (const MeasureCtx& ctx, double s, double e)
{
    double p = (s + e) / 2;
    // gridSplitPoint writes p only on success, and the midpoint covers the other case.
    return gridSplitPoint (ctx, s, e, p) ? p : (s + e) / 2;
}

bool gridSplitPoint (const MeasureCtx& ctx, double s, double e, double& point)
{
    const double step = tripletAt (ctx, s) ? 1.0 / 6.0 : 0.125;
    // The first grid multiple after s; the tiny addend corrects a quotient that came out just
    // below an integer. For s = 0.5 and step 0.125 this is 5, so the search starts at 0.625.
    const double first = std::floor (s / step + 1 + 1e-9);

    // Ranks a position by the first test it meets, so the order is the rule: middle of 4/4, group
    // boundary, half beat, then finer points. In 4/4 a note from 0.5 to 2.5 is cut at 2 (rank 5)
    // and not at 1 (rank 4).
    auto strength = [&] (double t)
    {
        if (ctx.num == 4 && ctx.den == 4 && near (t, 2.0))
            return 5;
        for (double b : ctx.bounds)
            if (near (t, b))
                return 4;
        if (whole (2 * t)) return 3;
        if (whole (4 * t)) return 2;
        if (whole (8 * t)) return 1;
        if (whole (3 * t)) return 2;
        if (whole (6 * t)) return 2;
        return 0;
    };

    int bestStrength = -1;

    for (double k = first;; k += 1.0)
    {
        const double t = k * step;
        if (! (t < e - eps))
            break;
        if (t <= s + eps)
            continue;

        const int st = strength (t);
        // Strictly greater, so among equal ranks the earliest point wins.
        if (st > bestStrength)
        {
            bestStrength = st;
            point = t;
        }
    }

    return bestStrength >= 0;
}

} // namespace detail
} // namespace score
