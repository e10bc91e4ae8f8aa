/*
 * Converts beats, pitches and automation values into lane pixels, and tests positions against the
 * results. Horizontal positions go through xOfBeat and so through effPpb, which settles the zoom.
 * Note rows need a PitchWindow first, automation heights a curveFrame, and a hit test has to build
 * these from the same track and take as the painting, or the boxes drift off the picture. Apart
 * from one compiled pattern nothing is kept between calls, so results follow directly from the
 * geometry and song passed in.
 */
#include "LaneGeometry.h"

#include "commands/look/Theme.h"
#include "commands/look/TrackColour.h"

#include <algorithm>
#include <cmath>
#include <regex>

double LaneGeometry::effPpb() const
{
    if (pixelsPerBeat > 0.0)
        return pixelsPerBeat;
    // Fit mode: a lane 1018 wide has 1018 - 210 - 8 = 800 pixels of content, so 16 beats get 50
    // pixels each. An empty song counts as one beat.
    const double fit = std::max (width - headerWidth() - 8, 0) / std::max (totalBeats, 1.0);
    // beatAtX divides by this, so it must stay above zero even when the lane has no room for
    // content.
    return std::max (fit, 0.01);
}

PitchWindow pitchWindow (const veskdaw::SongTrack* track, const TrackDiff* diff)
{
    // Starting values outside the pitch range: hi still at -1 after both passes means that no note
    // was seen.
    int lo = 128, hi = -1;
    auto take = [&] (const std::vector<veskdaw::SongNote>& notes) {
        for (const auto& n : notes)
        {
            lo = std::min (lo, n.pitch);
            hi = std::max (hi, n.pitch);
        }
    };
    if (track != nullptr)
        take (track->notes);
    if (diff != nullptr)
    {
        take (diff->added);
        take (diff->removed);
    }
    if (hi < 0)
        return {};
    if (hi - lo > 11)
        return { lo, hi };
    // A lone note at 60 gives 54..66, and 60 with 71 gives 59..71, so the notes stay inside. The
    // window isn't held to 0..127.
    const int mid = (lo + hi) / 2;
    return { mid - 6, mid + 6 };
}

double laneNoteY (const LaneGeometry& g, const PitchWindow& w, int pitch)
{
    // At height 60 the highest pitch lands at 7 and the lowest at 47. bodyNoteY gives 3 and 43 for
    // the same lane, the difference being the body image's offset of 4; change both together.
    return 7.0 + (1.0 - (double) (pitch - w.low) / w.span()) * (std::max (g.height - 8, 0) - 12);
}

double bodyNoteY (double bodyHeight, const PitchWindow& w, int pitch)
{
    return 3.0 + (bodyHeight - 12.0) * (1.0 - (double) (pitch - w.low) / w.span());
}

juce::Rectangle<double> noteHitBox (const LaneGeometry& g, const PitchWindow& w, const veskdaw::SongNote& n)
{
    const double x = g.xOfBeat (n.start) - 2.0;
    const double width = std::max (n.len * g.effPpb() - 1.0, 2.0) + 4.0;
    return { x, laneNoteY (g, w, n.pitch) - 3.0, width, 14.0 };
}

static bool inBox (const juce::Rectangle<double>& r, juce::Point<int> p)
{
    return p.x >= r.getX() && p.x < r.getRight() && p.y >= r.getY() && p.y < r.getBottom();
}

int noteAt (const LaneGeometry& g, const veskdaw::SongTrack* track, const TrackDiff* diff, juce::Point<int> p)
{
    if (track == nullptr || track->notes.empty() || p.x < LaneGeometry::maxHeader)
        return -1;
    const auto w = pitchWindow (track, diff);
    // Backwards, so that of overlapping notes the one latest in the list wins.
    for (int i = (int) track->notes.size() - 1; i >= 0; --i)
        if (inBox (noteHitBox (g, w, track->notes[(size_t) i]), p))
            return i;
    return -1;
}

bool hitsSelectedNote (const LaneGeometry& g, const veskdaw::SongTrack* track, const TrackDiff* diff,
                       const std::set<unsigned>& selected, juce::Point<int> p)
{
    if (track == nullptr || selected.empty() || p.x < LaneGeometry::maxHeader)
        return false;
    const auto w = pitchWindow (track, diff);
    // A selected note counts even when another note covers it, unlike in noteAt. Indices past the
    // end of the list are skipped, since the selection can outlast the notes it was made from.
    for (auto i : selected)
        if (i < track->notes.size() && inBox (noteHitBox (g, w, track->notes[i]), p))
            return true;
    return false;
}

double clipDrawLength (const veskdaw::SongAudioClip& c, double totalBeats)
{
    return c.lengthBeats > 0.0 ? c.lengthBeats : std::max (totalBeats - c.startBeat, 0.5);
}

int clipAt (const LaneGeometry& g, const veskdaw::SongTrack* track, juce::Point<int> p, int& part)
{
    part = 0;
    if (track == nullptr || p.x < LaneGeometry::maxHeader || p.y < 5 || p.y > g.height - 5)
        return -1;
    for (int i = (int) track->audioClips.size() - 1; i >= 0; --i)
    {
        const auto& c = track->audioClips[(size_t) i];
        const double x0 = g.xOfBeat (c.startBeat);
        const double x1 = g.xOfBeat (c.startBeat + clipDrawLength (c, g.totalBeats));
        if (p.x < x0 - 6 || p.x > x1 + 6)
            continue;
        // Edges come before the body and reach 6 pixels to either side. The left one is tested
        // first: on a clip drawn from 300 to 308, x = 304 is the left edge and 307 the right.
        if (std::abs (p.x - x0) <= 6)
            part = 2;
        else if (std::abs (p.x - x1) <= 6)
            part = 3;
        else if (x0 <= p.x && p.x <= x1)
            part = 1;
        else
            continue;
        return i;
    }
    return -1;
}

juce::Range<double> curveFrame (const veskdaw::SongAuto& lane)
{
    // Reads the first point unchecked, so callers must skip empty lanes as autoHit does.
    double lo = lane.points.front().v, hi = lo;
    for (const auto& pt : lane.points)
    {
        lo = std::min (lo, pt.v);
        hi = std::max (hi, pt.v);
    }
    // A flat curve would give a zero length, by which autoValueY divides; widened by 1 each way,
    // it runs through the middle.
    if (hi - lo < 1e-9)
        return { lo - 1.0, hi + 1.0 };
    return { lo, hi };
}

double autoValueY (const LaneGeometry& g, juce::Range<double> frame, double v)
{
    const double span = g.height > 8 ? g.height - 16.0 : -8.0;
    return 8.0 + (1.0 - (v - frame.getStart()) / frame.getLength()) * span;
}

bool autoHit (const LaneGeometry& g, const veskdaw::SongTrack* track, juce::Point<int> p, int& lane, int& point)
{
    lane = point = -1;
    if (track == nullptr)
        return false;
    // Both the reach in pixels and the best distance so far: the nearest point of all lanes wins,
    // and on a tie the earlier one stays.
    double best = 8.0;
    for (int l = 0; l < (int) track->automation.size(); ++l)
    {
        const auto& a = track->automation[(size_t) l];
        if (a.points.empty())
            continue;
        const auto frame = curveFrame (a);
        for (int i = 0; i < (int) a.points.size(); ++i)
        {
            const auto& pt = a.points[(size_t) i];
            const double d = std::hypot (p.x - g.xOfBeat (pt.beat), p.y - autoValueY (g, frame, pt.v));
            if (d < best)
            {
                best = d;
                lane = l;
                point = i;
            }
        }
    }
    return lane >= 0;
}

double frozenValueAtY (const LaneGeometry& g, double frozenLow, double frozenHigh, int y)
{
    // Undoes autoValueY for a range given by the caller instead of one taken from the points. At
    // height 60 with a range of 0..1, y = 30 gives 0.5; positions beyond the ends are held at the
    // limits.
    const double t = (y - 8.0) / std::max (std::max (g.height - 8, 0) - 8.0, 1.0);
    return frozenLow + (frozenHigh - frozenLow) * (1.0 - std::clamp (t, 0.0, 1.0));
}

juce::Colour laneColour (const veskdaw::SongTrack* track, int trackIndex)
{
    // The prefix is the opaque alpha: "#3366cc" is parsed as "ff3366cc".
    if (track != nullptr && track->color.isNotEmpty())
        return juce::Colour::fromString ("ff" + track->color.removeCharacters ("#"));
    if (trackIndex < 0)
        return theme::warn;
    return theme::trackColour (trackIndex % 10);
}

bool isDrumTrack (const veskdaw::SongTrack* track)
{
    if (track == nullptr)
        return false;
    if (track->source.kind == "sample" && track->source.id.containsIgnoreCase ("drum"))
        return true;
    // Searched for anywhere in the name and in either case, so "HiHat L" matches. Static, so the
    // pattern is compiled only once.
    static const std::regex drum ("kick|snare|hat|clap|perc|808|drum|shaker|rim", std::regex::icase);
    return std::regex_search (track->name.toStdString(), drum);
}

HeaderLayout headerLayout (int width, int height, bool busLane)
{
    HeaderLayout l;
    const int H = std::min (width, LaneGeometry::maxHeader);
    // The controls stay clear of the resize strip at the bottom.
    const int above = height - laneResizeGrip;
    // 37 is the least height at which the lower row, starting at 20, clears the name, which ends
    // at 19.
    if (above >= 37)
    {
        l.name = { 4, 1, 194, 18 };
        const int rowY = above - 17;
        int x = 6;
        int left = std::max (H - 12, 0);
        // Hands out up to `want` pixels from the left and returns where they start. Once `left`
        // runs out, later controls shrink to zero width instead of passing the header's edge. Each
        // call must finish before its rectangle is built, as x - mx is the width actually granted.
        auto take = [&] (int want) { const int w = std::min (want, left); left -= w; const int at = x; x += w; return at; };
        const int mx = take (22); l.mute = { mx, rowY, x - mx, 16 };
        take (2);
        const int sx = take (22); l.solo = { sx, rowY, x - sx, 16 };
        take (4);
        const int vx = take (72); l.volume = { vx, rowY, x - vx, 16 };
        take (2);
        l.pan = { x, rowY, std::max (left - 2, 0), 16 };
        l.volumeVisible = true;
        l.panVisible = ! busLane;
        return l;
    }
    const int c = std::max (0, above < 22 ? above - 4 : 18);
    const int cy = std::max (0, (above - c) / 2);
    // One row, filled from the right. For a full header d is 186 and f 176: mute sits at 166 and
    // solo at 184, each 16 wide. Headers under 35 pixels end with f = 0, which leaves every
    // control without width.
    int d = H - 24;
    if (d < 11)
        d = 10;
    const int f = d - 10;
    const int pair = std::min (f, 34);
    const int pairX = d + 14 - pair;
    const int mw = std::min (f, 16);
    const int gap = std::min (2, std::max (pair - mw, 0));
    l.mute = { pairX, cy, mw, c };
    l.solo = { pairX + mw + gap, cy, std::max (pair - mw - gap, 0), c };
    int o = f - pair - std::min (f - pair, 3);
    // Volume takes a third of the remaining room, up to 60, and only where the name keeps a useful
    // width: with o = 139 it gets 46 and the name 91. Pan stays hidden in this layout.
    if (height >= 24 && o > 110)
    {
        const int vw = std::min (o / 3, 60);
        l.volume = { 24 + o - vw, cy, vw, c };
        l.volumeVisible = true;
        o -= vw;
    }
    l.name = { 24, cy, o < 3 ? 0 : o - 2, c };
    return l;
}
