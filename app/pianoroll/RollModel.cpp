/*
 * Turns pitches and beats into pixels and back for the piano roll, without touching a component.
 * buildRows makes a descending list of pitches from notes and ghosts, and rowOfPitch looks a pitch
 * up in it; the list's size has to reach Geometry as rowCount, or the two disagree about the rows.
 * Geometry works its areas out from its fields on each call and caches nothing, so a changed field
 * counts at once. The hit tests reuse those conversions, and the last functions copy a take's
 * track and find its held-back ghosts.
 */
#include "RollModel.h"
#include "pianoroll/NoteNames.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace veskdaw::roll
{

Layout layoutOf (bool cardMode, bool drumMode)
{
    if (drumMode)
        return Layout::drumRows;
    return cardMode ? Layout::compact : Layout::normal;
}

KeyScale scaleOfKey (const juce::String& key)
{
    KeyScale k;
    k.valid = notes::parseKeyMask (key, k.mask, k.root);
    return k;
}

bool isBlackKey (int pitch)
{
    // The second modulo brings negative pitches into 0..11: -1 stays -1 after the first, then
    // becomes 11, a white key.
    switch (((pitch % 12) + 12) % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}

std::vector<int> buildRows (const std::vector<veskdaw::SongNote>& notes, const TrackDiff* ghosts, Layout layout,
                            bool fold, const KeyScale& key)
{
    std::set<int> used;
    for (const auto& n : notes)
        used.insert (juce::jlimit (0, 127, n.pitch));
    if (ghosts != nullptr)
        for (const auto& n : ghosts->added)
            used.insert (juce::jlimit (0, 127, n.pitch));
    // With no notes and no ghosts, pitch 60 stands in, so the first and last elements read below
    // exist; a compact roll then shows 66 down to 54.
    if (used.empty())
        used.insert (60);

    std::vector<int> rows;
    if (layout == Layout::drumRows)
    {
        rows.assign (used.rbegin(), used.rend());
        return rows;
    }
    if (layout == Layout::compact)
    {
        for (int p = std::min (*used.rbegin() + 6, 127); p >= std::max (*used.begin() - 6, 0); --p)
            rows.push_back (p);
        return rows;
    }
    rows.reserve (128);
    // Folding drops a pitch only when the key is valid, the pitch lies outside it and no note or
    // ghost uses it.
    for (int p = 127; p >= 0; --p)
        if (! fold || ! key.valid || key.mask[(size_t) (p % 12)] || used.count (p) > 0)
            rows.push_back (p);
    return rows;
}

int rowOfPitch (const std::vector<int>& rows, int pitch)
{
    // The search relies on descending rows: among 72, 71, 69 a pitch of 70 has two rows above it
    // and gets index 2, the row of 69.
    if (rows.empty() || pitch > rows.front() || pitch < rows.back())
        return -1;
    // rows descend: the number of rows whose pitch is above p
    const auto it = std::lower_bound (rows.begin(), rows.end(), pitch, [] (int row, int p) { return row > p; });
    return (int) (it - rows.begin());
}

//==============================================================================
int Geometry::keyboardWidth() const
{
    const int want = layout == Layout::normal ? 52 : layout == Layout::compact ? 14 : (cardMode ? 6 : 52);
    return std::min (want, std::max (0, bounds.getWidth()));
}

int Geometry::velocityHeight() const
{
    int want = 0;
    if (layout == Layout::normal)
        want = 64;
    else if (layout == Layout::compact)
        want = bounds.getHeight() >= 150 ? 24 : 0;
    return std::min (want, std::max (0, bounds.getHeight()));
}

int Geometry::navWidth() const
{
    const int want = layout == Layout::normal ? 12 : 0;
    return std::min (want, std::max (0, bounds.getWidth() - keyboardWidth()));
}

juce::Rectangle<int> Geometry::gridArea() const
{
    const int kb = keyboardWidth();
    return { bounds.getX() + kb, bounds.getY(), std::max (0, bounds.getWidth() - kb - navWidth()),
             std::max (0, bounds.getHeight() - velocityHeight()) };
}

juce::Rectangle<int> Geometry::pitchNavBand() const
{
    const auto grid = gridArea();
    return { grid.getRight(), grid.getY(), navWidth(), grid.getHeight() };
}

double Geometry::rowH() const
{
    // Only the normal layout has a row height of its own and scrolls; in the others the rows share
    // the grid's height, so 13 rows in 130 px get 10 px each.
    if (layout == Layout::normal)
        return juce::jlimit (6.0, 40.0, rowHeight);
    return gridArea().getHeight() / (double) std::max (1, rowCount);
}

double Geometry::maxScrollY() const
{
    if (layout != Layout::normal)
        return 0.0;
    return std::max (0.0, rowCount * rowH() - gridArea().getHeight());
}

// A zoom cannot go below the scale that fits the whole song. Without a zoom, songs over 64 beats
// show 64 of them: a 640-px grid over 128 beats would fit at 5 px per beat but uses 10. The lower
// limits of 0.25 beats and 0.01 px keep the result above zero, because beatOfX and visibleBeats
// divide by it.
double Geometry::effPpb() const
{
    const double w = gridArea().getWidth();
    const double total = std::max (totalBeats, 0.25);
    const double fit = std::max (w / total, 0.01);
    if (zoomPpb > 0.0)
        return std::max (fit, zoomPpb);
    return total > 64.0 ? std::max (w / 64.0, 0.01) : fit;
}

TimelineMap Geometry::timeline() const
{
    TimelineMap m;
    m.viewStart = viewStart;
    m.pixelsPerBeat = effPpb();
    m.totalBeats = totalBeats;
    m.originX = bounds.getX() + keyboardWidth();
    m.contentWidth = gridArea().getWidth();
    return m;
}

double Geometry::xOf (double beat) const
{
    return bounds.getX() + keyboardWidth() + effPpb() * (beat - viewStart);
}

double Geometry::beatOfX (int x) const
{
    return viewStart + (double) (x - bounds.getX() - keyboardWidth()) / effPpb();
}

int Geometry::rowAtY (int y, double* unclamped) const
{
    const double v = (y - gridArea().getY() + effectiveScroll()) / rowH();
    if (unclamped != nullptr)
        *unclamped = v;
    if (rowCount <= 0)
        return 0;
    return juce::jlimit (0, rowCount - 1, (int) std::floor (v));
}

juce::Range<int> Geometry::visibleRows() const
{
    const double r = rowH();
    const double s = effectiveScroll();
    const int first = juce::jlimit (0, std::max (0, rowCount - 1), (int) std::floor (s / r));
    const int last = juce::jlimit (0, std::max (0, rowCount - 1), (int) std::floor ((s + gridArea().getHeight()) / r));
    // The end is the last row itself, not one past it, so a loop over the range must include it.
    return { first, last };
}

juce::Rectangle<float> Geometry::noteRect (const veskdaw::SongNote& n, const std::vector<int>& rows) const
{
    const int row = rowOfPitch (rows, n.pitch);
    if (row < 0)
        return {};
    if (n.start + n.len < viewStart || n.start > viewEnd())
        return {};
    const auto grid = gridArea();
    const double r = rowH();
    const double top = rowTop (row);
    if (top + r <= grid.getY() || top >= grid.getBottom())
        return {};
    // Short notes stay at least 4 px wide; longer ones give up 1 px so that notes end to end on a
    // row stay apart.
    const double w = std::max (4.0, n.len * effPpb() - 1.0);
    const double h = std::max (4.0, r - 3.0);
    return { (float) xOf (n.start), (float) (top + 1.5), (float) w, (float) h };
}

int noteAt (const Geometry& g, const std::vector<int>& rows, const std::vector<veskdaw::SongNote>& notes,
            juce::Point<int> p, bool& onEndEdge, bool* onStartEdge)
{
    onEndEdge = false;
    if (onStartEdge != nullptr)
        *onStartEdge = false;
    if (rows.empty() || notes.empty())
        return -1;
    const double ppb = g.effPpb();
    const double r = g.rowH();
    for (int i = (int) notes.size() - 1; i >= 0; --i)
    {
        const auto& n = notes[(size_t) i];
        const int row = rowOfPitch (rows, n.pitch);
        if (row < 0)
            continue;
        const double x = g.xOf (n.start);
        const double w = std::max (4.0, n.len * ppb - 1.0);
        const double top = g.rowTop (row);
        // The full row height counts as a hit, although noteRect is up to 3 px lower than the row;
        // the width is the same in both.
        if (p.x < x || p.x >= x + w || p.y < top || p.y >= top + r)
            continue;
        // The end zone wins over the start zone. A 40-px note has 12 px at its end, 9 px at its
        // start and 19 px between; an 18-px note has only an end zone, of 6.3 px.
        onEndEdge = w > 14.0 && p.x >= x + w - juce::jlimit (6.0, 12.0, 0.35 * w);
        if (onStartEdge != nullptr)
            *onStartEdge = w > 20.0 && ! onEndEdge && p.x < x + juce::jlimit (5.0, 9.0, 0.25 * w);
        return i;
    }
    return -1;
}

int ghostAt (const Geometry& g, const std::vector<int>& rows, const TrackDiff* diff, juce::Point<int> p)
{
    if (diff == nullptr || diff->added.empty() || rows.empty())
        return -1;
    for (size_t i = 0; i < diff->added.size(); ++i)
    {
        const auto r = g.noteRect (diff->added[i], rows);
        if (! r.isEmpty() && r.contains (p.toFloat()))
            return (int) i;
    }
    return -1;
}

double roundTo (double value, double step)
{
    if (step <= 0.0)
        return value;
    return std::round (value / step) * step; // std::round: halves away from zero
}

//==============================================================================
Song takeTrackCopy (const Song& take, int index)
{
    Song copy;
    if (index < 0 || index >= (int) take.tracks.size())
        return copy;
    copy.bpm = take.bpm;
    copy.key = take.key;
    copy.lengthBars = take.lengthBars;
    copy.tracks = { take.tracks[(size_t) index] };
    return copy;
}

bool followTakeTrack (Song& copy, const Song& take)
{
    if (copy.tracks.empty())
        return false;
    for (const auto& t : take.tracks)
        if (t.name == copy.tracks[0].name)
        {
            // Assigned in place, so the copy keeps its address and its track index for a roll that
            // already shows it.
            copy.tracks[0] = t;
            copy.bpm = take.bpm;
            copy.lengthBars = take.lengthBars;
            return true;
        }
    return false;
}

std::set<unsigned> heldBackGhosts (const PendingTake& take, const TrackDiff* entry)
{
    std::set<unsigned> out;
    if (entry == nullptr)
        return out;
    // Held notes are matched by noteKey, so added notes with equal keys are held together; the
    // result holds positions in the added list, the same numbering ghostAt returns.
    if (const auto* held = heldBackFor (take, entry))
        for (size_t i = 0; i < entry->added.size(); ++i)
            if (held->count (noteKey (entry->added[i])) > 0)
                out.insert ((unsigned) i);
    return out;
}

} // namespace veskdaw::roll
