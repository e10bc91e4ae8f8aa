#pragma once
// Rhythm spelling: the beat groups of a meter, written values of lengths,
// and the metric splitting of a note or rest span of a measure into glyphs
// (tied notes, or rests side by side). All in measure-relative beats.

#include "score/Model.h"

#include <vector>

namespace score
{

// Beat-group lengths of a meter: 6/8 is 1.5 + 1.5, 7/8 is 1.5 + 1 + 1,
// 4/4 four 1s.
std::vector<double> groupsFor (int num, int den);

// The written value of a glyph of the given length; unknown lengths are
// written as a quarter. The triplet mark is always the argument.
void durToVal (double beats, bool triplet, NoteVal& value);

// True when the length is one of the straight values (whole .. 32nd, dotted).
bool isStraightLength (double beats);

namespace detail
{

struct MeasureCtx
{
    double length = 4.0;
    int num = 4;
    int den = 4;
    std::vector<double> bounds;                  // 0, then running sums of the groups
    const std::vector<char>* tripBeats = nullptr; // per beat of the measure: written in triplets
};

// The triplet flag of the beat holding measure-relative position s.
bool tripletAt (const MeasureCtx& ctx, double s);

bool canSingleNote (const MeasureCtx& ctx, double s, double d);
bool canSingleRest (const MeasureCtx& ctx, double s, double d);
// The strongest grid point inside (s, e), the middle when there is none.
double splitPoint (const MeasureCtx& ctx, double s, double e);
// The same point; false when no grid point lies inside the span.
bool gridSplitPoint (const MeasureCtx& ctx, double s, double e, double& point);

// Splits [s, e) into glyph spans, calling sink (start, length, rest) for
// each in time order. A span that cannot be one glyph and holds no grid
// point is written whole (as a quarter, see durToVal): halving it until the
// pieces fall below 1e-6 would leave a hole in the voice.
template <typename Sink>
void spellSpan (const MeasureCtx& ctx, double s, double e, bool rest, int depth, Sink&& sink)
{
    if (e - s < 1e-6)
        return;

    if (depth >= 25 || (rest ? canSingleRest (ctx, s, e - s) : canSingleNote (ctx, s, e - s)))
    {
        sink (s, e - s, rest);
        return;
    }

    double p = 0.0;

    if (gridSplitPoint (ctx, s, e, p) && s + 1e-9 < p && p < e - 1e-9)
    {
        spellSpan (ctx, s, p, rest, depth + 1, sink);
        spellSpan (ctx, p, e, rest, depth + 1, sink);
    }
    else
    {
        sink (s, e - s, rest);
    }
}

} // namespace detail
} // namespace score
