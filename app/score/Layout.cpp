// Page layout of the engraving model: onset columns and their spacing,
// system breaking and stretching, staff placement, label and head hit boxes,
// tie pairs, and beat <-> x.

#include "score/Layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace score
{
namespace
{
// Width in staff spaces of an onset gap of `gap` beats: a 32nd (and anything
// shorter) 2.1, an eighth 4.2, a quarter 5.25, a whole note (and longer) 7.35.
double gapSpaces (double gap)
{
    // The clamp is in 32nd-note units (one beat is 8 of them), so each doubling of the gap adds
    // 1.05: an eighth is 4, log2 gives 2, and 2.1 + 2.1 = 4.2. The lower bound also keeps log2
    // defined for a zero or negative gap, which can arise when the last onset lies at or past the
    // measure's end.
    const double d = std::clamp (gap * 8.0, 1.0, 32.0);
    return 2.1 + 1.05 * std::log2 (d);
}

// The tolerance has to exceed half a column step: layout rounds onsets to 1/5040 beat, which moves
// them by at most about 0.0000992, so an element's own start still matches its column.
bool near (double a, double b) { return std::abs (a - b) <= 1e-4; }
} // namespace

double Layout::measureStart (int measure) const
{
    if (starts.empty())
        return 0.0;
    // An index outside the score takes the nearest measure's value instead of failing.
    return starts[(size_t) std::clamp (measure, 0, (int) starts.size() - 1)];
}

double Layout::measureLength (int measure) const
{
    if (lengths.empty())
        return 4.0;
    return lengths[(size_t) std::clamp (measure, 0, (int) lengths.size() - 1)];
}

double Layout::systemStartBeat (int system) const
{
    if (! hasStaves || system < 0 || system >= (int) systems.size())
        return 0.0;
    return measureStart (systems[(size_t) system].first);
}

double Layout::systemEndBeat (int system) const
{
    if (! hasStaves || system < 0 || system >= (int) systems.size())
        return 4.0;
    // systems stores a first index and a count, so the last measure is first + count - 1; the end
    // comes from that measure's own length, which also works for the final system.
    const int last = systems[(size_t) system].first + systems[(size_t) system].count - 1;
    return measureStart (last) + measureLength (last);
}

int Layout::onsetIndex (int measure, double start) const
{
    if (measure < 0 || measure >= (int) meas.size())
        return -1;
    const auto& beats = meas[(size_t) measure].beats;
    // The search starts one tolerance early, so a column rounded slightly below start is not
    // skipped; near then rejects a column that is merely the next one up.
    const auto it = std::lower_bound (beats.begin(), beats.end(), start - 1e-4);
    return it != beats.end() && near (*it, start) ? (int) (it - beats.begin()) : -1;
}

void Layout::layout (const Model& model, const PageParams& page)
{
    scale = page.scale;
    const float sp = scale;
    const int n = std::max (0, model.measureCount);

    // Sheet.
    const float W = (float) (page.fixedWidth > 0 ? page.fixedWidth : page.width);
    // With a width of 1000 outside print mode the paper is 972 wide, paperX is 14, contentX 78 and
    // the right limit R 960, which is 26 pixels inside the paper's edge. For very narrow pages the
    // minimum of 320 wins and the paper may run past the page width.
    paperW = std::clamp (W - (page.printMode ? 170.0f : 28.0f), 320.0f, 1380.0f);
    paperX = std::max (2.0f, (W - paperW) / 2.0f);
    contentX = paperX + 64.0f;
    const float R = contentX + std::max (240.0f, paperW - 90.0f);

    // These resets come before the early return, so with no staves the measures still exist but
    // have no columns, a state that beatToX and xToBeat test for.
    meas.assign ((size_t) n, MeasGeo {});
    systems.clear();
    hits.clear();
    ties.clear();
    hasStaves = ! model.staves.empty();
    starts.assign ((size_t) n, 0.0);
    lengths.assign ((size_t) n, 4.0);
    scrollY = page.scrollY;
    visibleHeight = page.height < 97 ? 40.0 : page.height - 56.0;

    if (model.staves.empty() || n == 0)
    {
        totalHeight = 0.0;
        scrollY = 0.0;
        scrollEnd = 1.0;
        return;
    }

    // The first staff supplies the measure starts for the whole score; measures beyond its list
    // keep start 0 and length 4.
    const auto& grid = model.staves.front().measures;
    for (int m = 0; m < n; ++m)
        if (m < (int) grid.size())
        {
            starts[(size_t) m] = grid[(size_t) m].start;
            lengths[(size_t) m] = grid[(size_t) m].length;
        }

    // Onset columns, pads and natural widths.
    std::vector<std::vector<double>> pads ((size_t) n);
    std::vector<double> natural ((size_t) n, 0.0);
    std::vector<bool> meter ((size_t) n, false);
    std::vector<long> columns;

    for (int m = 0; m < n; ++m)
    {
        columns.clear();
        double L = 4.0;
        bool haveLength = false;
        for (const auto& staff : model.staves)
        {
            if (m >= (int) staff.measures.size())
                continue;
            const auto& mm = staff.measures[(size_t) m];
            // Rounding to whole 5040ths makes equal onsets from different staves compare equal
            // despite floating-point noise, so sort and unique can merge them. A third of a beat
            // becomes exactly 1680.
            for (double o : mm.onsets)
                columns.push_back (std::lround (o * 5040.0));
            // The first staff that has this measure decides its length; later staves only add
            // onsets and the meter flag.
            if (! haveLength)
            {
                L = mm.length;
                haveLength = true;
            }
            if (mm.showMeter)
                meter[(size_t) m] = true;
        }
        // Every measure needs at least one column, because placement below reads pad[0] and writes
        // xs[0] without a check.
        if (columns.empty())
            columns.push_back (0);
        std::sort (columns.begin(), columns.end());
        columns.erase (std::unique (columns.begin(), columns.end()), columns.end());
        lengths[(size_t) m] = L;

        auto& g = meas[(size_t) m];
        g.beats.reserve (columns.size());
        for (long c : columns)
            g.beats.push_back ((double) c / 5040.0);

        // pad is the extra room, in staff spaces, in front of each column. It takes the largest
        // need among all staves and voices rather than the sum: an accidental (1.5) on a dotted
        // note still asks for 1.5.
        auto& pad = pads[(size_t) m];
        pad.assign (g.beats.size(), 0.0);
        for (const auto& staff : model.staves)
        {
            if (m >= (int) staff.measures.size())
                continue;
            for (const auto& voice : staff.measures[(size_t) m].voices)
                for (const auto& e : voice)
                {
                    double c = 0.0;
                    for (const auto& h : e.heads)
                    {
                        // Accidental 0 is a printed natural and needs room too, so the test is
                        // against noAccidental and not against zero.
                        if (h.accidental != noAccidental)
                            c = std::max (c, 1.5);
                        if (h.displaced)
                            c = std::max (c, 1.15);
                    }
                    if (e.val.dots > 0)
                        c = std::max (c, 0.7);
                    if (c <= 0.0)
                        continue;
                    // Two columns can both lie within tolerance of one start, so the loop widens
                    // each match instead of stopping at the first.
                    for (auto k = (size_t) (std::lower_bound (g.beats.begin(), g.beats.end(), e.start - 1e-4) - g.beats.begin());
                         k < g.beats.size() && near (g.beats[k], e.start); ++k)
                        pad[k] = std::max (pad[k], c);
                }
        }

        // The width is 1 space of lead-in, 3.2 more when a meter is shown, and 1.2 at the end.
        // Four quarters in 4/4 without meter or pads give 2.2 + 4 * 5.25 = 23.2 spaces, or 116
        // pixels at scale 5. Placement must use the same parts, or the columns would drift from
        // the measure's end.
        double w = 1.0 + (meter[(size_t) m] ? 3.2 : 0.0) + 1.2;
        for (size_t k = 0; k < g.beats.size(); ++k)
        {
            // The last column's gap runs to the end of the measure.
            const double next = k + 1 < g.beats.size() ? g.beats[k + 1] : L;
            w += pad[k] + gapSpaces (next - g.beats[k]);
        }
        natural[(size_t) m] = w * sp;
    }

    // Staff extents.
    const bool furniture = ! model.chords.empty() || ! model.sections.empty() || ! model.tempos.empty();
    const size_t staffCount = model.staves.size();
    std::vector<float> above (staffCount), below (staffCount);
    for (size_t s = 0; s < staffCount; ++s)
    {
        const auto& st = model.staves[s];
        // Each staff position is half a space, so a highPos of 14 reaches 3 spaces above the top
        // line and reserves 4.4; staves that stay near the lines get the 2.6 minimum.
        above[s] = std::max (2.6f * sp, (float) (st.highPos - 8) / 2.0f * sp + 1.4f * sp);
        // Chords, sections and tempos take room above the top staff only, once for each system.
        if (s == 0 && furniture)
            above[s] += 3.0f * sp;
        below[s] = std::max (2.6f * sp, (float) -st.lowPos / 2.0f * sp + 1.4f * sp);
        if (! st.dyns.empty() || ! st.hairs.empty())
            below[s] += 2.2f * sp;
        if ((int) s == model.lyricStaff && ! model.lyrics.empty())
            below[s] += 3.0f * sp;
    }

    // Breaking, stretching and placement.
    const float X0 = contentX + 1.2f * sp + 3.6f * sp + (float) std::abs (model.key.fifths) * 1.1f * sp;
    float Y = page.takeOnStand ? 146.0f : 132.0f;

    for (int i = 0; i < n;)
    {
        int count = 1;
        double stretch = 1.0;
        // The score's last measure, when it begins a system, is placed alone at natural width.
        if (i < n - 1)
        {
            double x = X0 + natural[(size_t) i];
            // Measures are added greedily while they fit. The first is taken unconditionally, so a
            // measure wider than the line still gets a system and the outer loop always advances.
            while (i + count < n && x + natural[(size_t) (i + count)] <= R)
                x += natural[(size_t) (i + count++)];
            // Only systems with measures left after them are stretched; the final one keeps its
            // natural width.
            if (i + count < n)
            {
                double S = 0.0;
                for (int k = i; k < i + count; ++k)
                    S += natural[(size_t) k];
                // With X0 at 100, R at 900 and S of 640, x is 740 and the factor 1 + 160 / 640 =
                // 1.25 makes the measures end exactly at R. Above the 1.6 cap the line stops short
                // of R. An overfull line is not squeezed.
                if (x < R && S > 1.0)
                    stretch = std::min (1.6, 1.0 + (R - x) / S);
            }
        }

        SysGeo sys;
        sys.first = i;
        sys.count = count;
        sys.y = Y;
        float y = Y;
        sys.staffY.resize (staffCount);
        for (size_t s = 0; s < staffCount; ++s)
        {
            // y walks down the system: room above, the staff's top line, then the 4 spaces of the
            // staff itself, a fixed 1.4 gap and the room below.
            y += above[s];
            sys.staffY[s] = y;
            y += 4.0f * sp + 1.4f * sp + below[s];
        }
        sys.height = y - Y;

        const int sysIndex = (int) systems.size();
        const double v = stretch;
        double x = X0;
        for (int m = i; m < i + count; ++m)
        {
            auto& g = meas[(size_t) m];
            const auto& pad = pads[(size_t) m];
            g.sys = sysIndex;
            g.x = (float) x;
            g.xs.resize (g.beats.size());
            const double meterW = meter[(size_t) m] ? 3.2 * sp : 0.0;
            // Lead-in, meter, pads and gaps are all multiplied by the same factor as the natural
            // width, so the columns keep their proportions inside the stretched measure.
            double hx = x + (meterW + sp) * v + pad[0] * sp * v;
            g.xs[0] = (float) hx;
            for (size_t k = 1; k < g.beats.size(); ++k)
            {
                hx += gapSpaces (g.beats[k] - g.beats[k - 1]) * sp * v + pad[k] * sp * v;
                g.xs[k] = (float) hx;
            }
            g.endX = (float) (x + natural[(size_t) m] * v);
            g.w = g.endX - g.x;
            // The next measure starts from the stored float endX, so neighbours share one exact
            // edge.
            x = g.endX;
        }

        systems.push_back (std::move (sys));
        // sys has been moved from by now, so the height is read from the stored copy.
        Y = Y + systems.back().height + 3.6f * sp;
        i += count;
    }

    // Height and scroll.
    totalHeight = (double) Y + 56.0;
    // The inner max keeps the upper bound from going below 0 when the content is shorter than the
    // view; std::clamp requires ordered bounds.
    scrollY = std::clamp (scrollY, 0.0, std::max (0.0, totalHeight - 34.0 - visibleHeight));
    scrollEnd = std::max (1.0, totalHeight);

    // Label hits.
    labelHits.clear();
    const float c = contentX;
    for (size_t k = 0; k < systems.size(); ++k)
        for (size_t l = 0; l < staffCount; ++l)
        {
            const float t = systems[k].staffY[l];
            LabelHit h;
            h.label = { std::max (2.0f, c - 58.0f), t - 0.6f * sp, 52.0f, 3.0f * sp };
            h.mute = { std::max (2.0f, c - 56.0f), t + 2.7f * sp, 12.0f, 12.0f };
            h.solo = { std::max (2.0f, c - 41.0f), t + 2.7f * sp, 12.0f, 12.0f };
            h.staff = (int) l;
            h.sys = (int) k;
            labelHits.push_back (h);
        }

    // This has to come last, since it reads the columns, the measures' system numbers and the
    // staff positions set above.
    buildHitsAndTies (model);
}

void Layout::buildHitsAndTies (const Model& model)
{
    const float sp = scale;
    for (int j = 0; j < (int) model.staves.size(); ++j)
    {
        const auto& staff = model.staves[(size_t) j];
        const int measures = std::min ((int) staff.measures.size(), (int) meas.size());
        for (int v = 0; v < 2; ++v)
        {
            // The open tie is kept for a whole voice, across measures, so ties can cross barlines
            // and system breaks. One still open when the voice ends yields no pair.
            bool pending = false;
            TiePair tie;
            tie.staff = j;
            tie.voice = v;
            for (int k = 0; k < measures; ++k)
            {
                const auto& elements = staff.measures[(size_t) k].voices[(size_t) v];
                const auto& g = meas[(size_t) k];
                const int sys = g.sys;
                const bool placed = sys >= 0 && sys < (int) systems.size() && j < (int) systems[(size_t) sys].staffY.size();
                for (int l = 0; l < (int) elements.size(); ++l)
                {
                    const auto& e = elements[(size_t) l];
                    // A rest neither closes nor opens a tie; a pending one waits for the next
                    // element that is not a rest.
                    if (e.rest)
                        continue;

                    // Closing comes before opening, so a middle note can do both: three notes tied
                    // in a row give two pairs. Pairs are recorded before the placement test below
                    // and do not depend on it.
                    if (pending)
                    {
                        tie.toMeasure = k;
                        tie.toElement = l;
                        ties.push_back (tie);
                        pending = false;
                    }
                    if (e.tieToNext)
                    {
                        pending = true;
                        tie.fromMeasure = k;
                        tie.fromElement = l;
                    }

                    const int m = onsetIndex (k, e.start);
                    if (m < 0 || ! placed || m >= (int) g.xs.size())
                        continue;
                    const float t = systems[(size_t) sys].staffY[(size_t) j];
                    for (int c = 0; c < (int) e.heads.size(); ++c)
                    {
                        const auto& head = e.heads[(size_t) c];
                        // A displaced head moves by one head width to the far side of the stem:
                        // right for an up stem, left for a down stem.
                        const float shift = head.displaced ? (e.stemUp ? 1.25f * sp : -1.25f * sp) : 0.0f;
                        const float headY = posY (t, head.pos);
                        Hit h;
                        // The box adds 1 pixel on either side of the head and is 1.5 spaces tall,
                        // centred on it. Heads on adjacent positions are only half a space apart,
                        // so their boxes overlap.
                        h.box = { g.xs[(size_t) m] + shift - 1.0f, headY - 0.75f * sp, 1.25f * sp + 2.0f, 1.5f * sp };
                        h.src = head.src;
                        h.staff = j;
                        h.measure = k;
                        h.voice = v;
                        h.element = l;
                        h.head = c;
                        hits.push_back (h);
                    }
                }
            }
        }
    }
}

float Layout::beatToX (int measure, double b) const
{
    if (meas.empty())
        return contentX;
    measure = std::clamp (measure, 0, (int) meas.size() - 1);
    const auto& g = meas[(size_t) measure];
    const auto& o = g.beats;
    // A measure without placed columns answers with its left edge.
    if (o.empty() || g.xs.size() != o.size())
        return g.x;
    const double L = measureLength (measure);
    const float sp = scale;
    for (size_t k = 0; k < o.size(); ++k)
    {
        // A beat before the first onset lands on the first column, as does one within rounding
        // error of it.
        if (b <= o[k] + 1e-9)
            return g.xs[k];
        const bool last = k + 1 == o.size();
        const double nextO = last ? L : o[k + 1];
        // After the last column the beats spread up to one space before the measure's end, the
        // same limit xToBeat uses; change both together.
        const float nextX = last ? g.endX - sp : g.xs[k + 1];
        // Between columns x is linear in the beat: onsets 0 and 1 at x 100 and 140 put beat 0.25
        // at 110.
        if (b < nextO - 1e-9)
            return g.xs[k] + (float) ((b - o[k]) / std::max (nextO - o[k], 1e-9)) * (nextX - g.xs[k]);
    }
    return g.endX - sp;
}

double Layout::xToBeat (int measure, float x) const
{
    if (meas.empty())
        return 0.0;
    measure = std::clamp (measure, 0, (int) meas.size() - 1);
    const auto& g = meas[(size_t) measure];
    const double s = measureStart (measure);
    const double L = measureLength (measure);
    const auto& o = g.beats;
    if (o.empty() || g.xs.size() != o.size())
        return s;
    const float sp = scale;
    for (size_t k = 0; k < o.size(); ++k)
    {
        // The measure's start is added here because the result is absolute, whereas beatToX takes
        // a beat within the measure. Any x left of the first column, including the lead-in and
        // meter, gives the first onset.
        if (x <= g.xs[k])
            return s + o[k];
        const bool last = k + 1 == o.size();
        const double nextO = last ? L : o[k + 1];
        const float nextX = last ? g.endX - sp : g.xs[k + 1];
        // The divisor is at least 1 pixel, so columns almost on top of each other cannot cause a
        // division by zero.
        if (x < nextX)
            return s + o[k] + (double) (x - g.xs[k]) / std::max ((double) (nextX - g.xs[k]), 1.0) * (nextO - o[k]);
    }
    // To the right of the last stretch the answer stays a hair below the measure's end.
    return s + L - 1e-6;
}

int Layout::measureAtBeat (double beat) const
{
    const int n = (int) meas.size();
    // The small addition lets a beat that rounding left just under a barline count as the measure
    // starting there.
    const double b = beat + 1e-6;
    if (n < 1)
        return 0;
    if (! hasStaves)
        return b >= 0.0 ? n - 1 : 0;
    // The binary search needs ascending starts: it finds the first measure starting after b, and
    // the one before it holds the beat. Beats before the song give measure 0.
    const auto it = std::upper_bound (starts.begin(), starts.end(), b);
    return std::max (0, (int) (it - starts.begin()) - 1);
}

// The beam line is worked out afresh from the whole beam on each call, so every stem of one beam
// gets a tip on the same line. It must follow layout, whose columns and staff positions it reads.
float Layout::beamTipY (const Model& model, int system, int staff, int measure, const Element& e, float stemXAt) const
{
    if (e.beam < 0 || staff < 0 || staff >= (int) model.staves.size() || system < 0 || system >= (int) systems.size()
        || measure < 0 || measure >= (int) meas.size())
        return 0.0f;
    const auto& mm = model.staves[(size_t) staff].measures;
    if (measure >= (int) mm.size() || e.beam >= (int) mm[(size_t) measure].beams.size())
        return 0.0f;
    const auto& beam = mm[(size_t) measure].beams[(size_t) e.beam];
    if (beam.voice < 0 || beam.voice > 1 || beam.elements.empty())
        return 0.0f;
    const auto& voice = mm[(size_t) measure].voices[(size_t) beam.voice];
    // All indices are checked up front, so the code below can index the voice freely.
    for (int idx : beam.elements)
        if (idx < 0 || idx >= (int) voice.size())
            return 0.0f;
    if (staff >= (int) systems[(size_t) system].staffY.size())
        return 0.0f;

    const float sp = scale;
    const float t = systems[(size_t) system].staffY[(size_t) staff];
    const auto& g = meas[(size_t) measure];
    auto columnX = [&] (const Element& k)
    {
        const int i = onsetIndex (measure, k.start);
        return i >= 0 && i < (int) g.xs.size() ? g.xs[(size_t) i] : g.x;
    };
    // Heads are in ascending order, so the front is the lowest and the back the highest; an
    // element without heads stands in at the middle line, position 4.
    auto lo = [] (const Element& k) { return k.heads.empty() ? 4 : k.heads.front().pos; };
    auto hi = [] (const Element& k) { return k.heads.empty() ? 4 : k.heads.back().pos; };
    auto naturalTip = [&] (const Element& k)
    { return k.stemUp ? posY (t, hi (k)) - 3.5f * sp : posY (t, lo (k)) + 3.5f * sp; };

    const auto& A = voice[(size_t) beam.elements.front()];
    const auto& Z = voice[(size_t) beam.elements.back()];
    const float gA = stemX (A, columnX (A));
    const float gZ = stemX (Z, columnX (Z));
    float yA = naturalTip (A);
    // The far end follows the last element's own stem tip, but the rise or fall over the whole
    // beam is held to one staff space.
    float yZ = yA + std::clamp (naturalTip (Z) - yA, -sp, sp);

    for (int idx : beam.elements)
    {
        const auto& K = voice[(size_t) idx];
        if (K.heads.empty())
            continue;
        const float gK = stemX (K, columnX (K));
        // This is the line's y at the current stem. When both ends share one x, as in a
        // one-element beam, the line is flat and the division is avoided.
        const float N = gZ > gA ? yA + (gK - gA) * (yZ - yA) / (gZ - gA) : yA;
        // Down stems need the beam low enough, which means a larger y. At scale 5 with the top
        // line at 100, a head at position 4 lies at 110 and needs 127.5; a line at 125 there moves
        // down by 2.5. Both ends move equally, so the slope survives, and among stems of one
        // direction later shifts only lengthen earlier ones.
        if (! K.stemUp)
        {
            const float O = posY (t, lo (K)) + 3.5f * sp;
            if (N < O)
            {
                yA += O - N;
                yZ += O - N;
            }
        }
        else
        {
            // For up stems the comparison is mirrored: the line must be at or above 3.5 spaces
            // over the highest head, so it moves toward smaller y.
            const float O = posY (t, hi (K)) - 3.5f * sp;
            if (N > O)
            {
                yA -= N - O;
                yZ -= N - O;
            }
        }
    }

    // An x outside the beam takes the y of the nearer end instead of extending the slope.
    const float f = gZ > gA ? std::clamp ((stemXAt - gA) / (gZ - gA), 0.0f, 1.0f) : 0.0f;
    return yA + f * (yZ - yA);
}

} // namespace score
