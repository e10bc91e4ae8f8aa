/*
 * Applies hand edits from a lane straight to the song: drum steps, audio clips, automation points
 * and the notes of a loop region. The functions share one order: check the indices, return an
 * empty or status-only outcome if nothing can be done, call touch, then write. touch has to come
 * before the first write and is skipped for a refused edit, so a new edit should keep that order.
 * Clip edits report through tool, summary and tracks and ask for a lane rebuild, region edits fill
 * status, and step and automation edits return a default outcome. Tracks, clips and points are
 * addressed by index, so a removal shifts the ones behind it.
 */
#include "LaneEdits.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace veskdaw
{

namespace
{
// A stored length of 0 or less means the clip runs to the song's end, with a floor of half a beat.
// With a total of 16, a start at 12 gives 4 beats and a start at 15.8 gives 0.5.
double effectiveLen (const SongAudioClip& c, double total)
{
    return c.lengthBeats > 0.0 ? c.lengthBeats : std::max (0.5, total - c.startBeat);
}

// The tempo that converts the clip's beats to file seconds. The floor of 1 on the song's tempo
// keeps the later 60 / tempo from dividing by zero.
double clipTempo (const SongAudioClip& c, const Song& s)
{
    return c.sourceBpm > 0.0 ? c.sourceBpm : std::max (1.0, s.bpm);
}

bool validTrack (const Song& s, int t)
{
    return t >= 0 && t < (int) s.tracks.size();
}

// Indexed by the value of a fadeCurve edit, so the order matters and the clamp there must match
// the array's length.
const char* const curveNames[] = { "linear", "convex", "concave", "s" };
} // namespace

// The order of the name tests decides names that match twice: "Open Hat" gives 46 because "open"
// is tested before "hat". A name that matches nothing gives 36.
int stepPitch (const SongTrack& t)
{
    if (t.notes.empty())
    {
        const auto n = t.name.toLowerCase();
        return n.contains ("snare") ? 38 : n.contains ("clap") ? 39 : n.contains ("open") ? 46 : n.contains ("hat") ? 42 : 36;
    }
    std::map<int, int> count;
    for (const auto& n : t.notes)
        ++count[n.pitch];
    int best = -1, bestCount = 0;
    for (const auto& [p, c] : count) // ascending pitch: ties keep the lowest
        if (c > bestCount)
            best = p, bestCount = c;
    return best;
}

EditOutcome toggleCell (Song& song, Touch& touch, int track, double beat)
{
    EditOutcome out;
    if (! validTrack (song, track))
        return out;
    auto& t = song.tracks[(size_t) track];
    touch();
    // The window is shifted back by 1e-6 so that rounding can't put a note in the wrong cell: for
    // beat 1.0, a note at 0.9999999 counts, while one at 1.25 belongs to the next cell. Just the
    // first match goes, and the loop must end there because erase invalidates the iterator.
    for (auto it = t.notes.begin(); it != t.notes.end(); ++it)
        if (it->start >= beat - 1e-6 && it->start < beat + 0.25 - 1e-6)
        {
            t.notes.erase (it);
            return out;
        }
    SongNote n;
    n.start = beat;
    // Slightly shorter than the 0.25 step, so a note at 1.0 ends at 1.24, before one at 1.25
    // begins.
    n.len = 0.24;
    n.pitch = stepPitch (t);
    n.vel = 0.9;
    n.chance = 1.0;
    t.notes.push_back (n);
    std::sort (t.notes.begin(), t.notes.end(), [] (const SongNote& a, const SongNote& b) { return a.start < b.start; });
    return out;
}

EditOutcome editClip (Song& song, Touch& touch, int track, int clip, int kind, double value)
{
    EditOutcome out;
    if (! validTrack (song, track))
        return out;
    auto& t = song.tracks[(size_t) track];
    // The limits on kind mirror the ClipEdit values, which keeps the cast below on a named case.
    // Extend both together.
    if (clip < 0 || clip >= (int) t.audioClips.size() || kind < 0 || kind > 9)
        return out;
    const double total = song.totalBeats();
    auto& c = t.audioClips[(size_t) clip];
    // Taken before any write, because the trim and split cases still need the old start and length
    // after they begin changing the clip.
    const double len = effectiveLen (c, total), s0 = c.startBeat, tempo = clipTempo (c, song);
    // The latest start for a moved or cloned clip, a 16th before the song's end: 15.75 in a song
    // of 16 beats.
    const double top = std::max (0.0, total - 0.25);
    touch();
    switch ((ClipEdit) kind)
    {
        case ClipEdit::move:
            c.startBeat = value < 0.0 ? 0.0 : std::min (value, top);
            out.tool = "hand.clip_move";
            break;
        case ClipEdit::trimStart:
        {
            // The start cannot reach before the file's first sample: the
            // offset would have to go below 0 and the audio would slide.
            const double fileStart = s0 - c.offsetSec * tempo / 60.0;
            double ns = value < 0.0 ? 0.0 : std::min (value, s0 + len - 0.25);
            // With a start at 8, an offset of 2 s and a tempo of 120, fileStart is 4. A drag to 2
            // therefore stops at 4, d is -4, the clip grows by 4 beats and the offset becomes 0.
            ns = std::max (ns, std::min (fileStart, s0));
            const double d = ns - s0;
            // Start and length change by opposite amounts, so the right edge stays put. This also
            // gives an open-ended clip an explicit length.
            c.lengthBeats = std::max (0.25, len - d);
            c.offsetSec = std::max (0.0, c.offsetSec + 60.0 / tempo * d);
            c.startBeat = ns;
            out.tool = "hand.clip_trim";
            break;
        }
        case ClipEdit::length:
            c.lengthBeats = value < 0.25 ? 0.25 : std::min (value, std::max (0.25, total - s0));
            c.fadeOutBeats = std::min (c.fadeOutBeats, c.lengthBeats);
            out.tool = "hand.clip_trim";
            break;
        case ClipEdit::fadeIn:
            c.fadeInBeats = value < 0.0 ? 0.0 : std::min (value, len);
            out.tool = "hand.clip_fade";
            break;
        case ClipEdit::fadeOut:
            c.fadeOutBeats = value < 0.0 ? 0.0 : std::min (value, len);
            out.tool = "hand.clip_fade";
            break;
        case ClipEdit::gain:
            c.gainDb = juce::jlimit (-60.0, 12.0, value);
            out.tool = "hand.clip_gain";
            break;
        case ClipEdit::split:
        {
            // Keeps the cut a tenth of a beat away from both ends. A clip from 4 to 12 at tempo
            // 120, cut at 6, leaves a head of 2 beats and a tail of 6 whose offset is 1 s later.
            const double at = value < s0 + 0.1 ? s0 + 0.1 : std::min (value, s0 + len - 0.1);
            auto tail = c;
            tail.startBeat = at;
            tail.offsetSec = c.offsetSec + 60.0 / tempo * (at - s0);
            tail.lengthBeats = s0 + len - at;
            tail.fadeInBeats = 0.0;
            // The head is finished through c before push_back, which may reallocate the vector and
            // leave c dangling.
            c.lengthBeats = at - s0;
            c.fadeOutBeats = std::min (c.fadeOutBeats, at - s0);
            t.audioClips.push_back (tail); // c is not used after this
            out.tool = "hand.clip_split";
            break;
        }
        case ClipEdit::clone:
        {
            auto copy = c;
            copy.startBeat = value < 0.0 ? 0.0 : std::min (value, top);
            t.audioClips.push_back (copy);
            out.tool = "hand.clip_clone";
            break;
        }
        case ClipEdit::remove:
            t.audioClips.erase (t.audioClips.begin() + clip);
            out.tool = "hand.clip_remove";
            break;
        case ClipEdit::fadeCurve:
            // Truncated first, then clamped: 2.7 picks "concave", -1 picks "linear" and 8 picks
            // "s".
            c.fadeCurve = curveNames[juce::jlimit (0, 3, (int) std::trunc (value))];
            out.tool = "hand.clip_fade";
            break;
    }
    out.tracks = { t.name };
    // Drops everything up to the dot, so "hand.clip_move" on a track called Bass reads "clip_move
    // on Bass".
    out.summary = out.tool.fromFirstOccurrenceOf (".", false, false) + " on " + t.name;
    out.rebuildLanes = true;
    return out;
}

EditOutcome editClipsGroup (Song& song, Touch& touch, const LaneSelection& sel, int track, const std::vector<int>& clips,
                            double deltaBeats, bool clone)
{
    EditOutcome out;
    std::vector<std::pair<int, int>> pairs;
    int tracksWithClips = 0;
    for (const auto& [t, s] : sel.clips)
        tracksWithClips += s.empty() ? 0 : 1;
    if (tracksWithClips > 1)
    {
        for (const auto& [t, s] : sel.clips)
            for (int c : s)
                pairs.push_back ({ t, c });
    }
    else
        for (int c : clips)
            pairs.push_back ({ track, c });
    // Drops indices that no longer fit the song, so the loops below can index without checks.
    // Repeated pairs stay, and a clip listed twice would move twice.
    pairs.erase (std::remove_if (pairs.begin(), pairs.end(),
                                 [&] (const auto& p) {
                                     return ! validTrack (song, p.first) || p.second < 0
                                            || p.second >= (int) song.tracks[(size_t) p.first].audioClips.size();
                                 }),
                 pairs.end());
    if (pairs.empty())
        return out;
    touch();
    const double top = std::max (0.0, song.totalBeats() - 0.25);
    // Clones are appended after every original has been read, so indices
    // stay valid while copying.
    std::vector<std::pair<int, SongAudioClip>> copies;
    for (const auto& [t, i] : pairs)
    {
        auto& c = song.tracks[(size_t) t].audioClips[(size_t) i];
        double s = c.startBeat + deltaBeats;
        // Each clip is clamped on its own, so a block pushed against an edge closes up: starts 1
        // and 3 moved by -2 become 0 and 1.
        s = s < 0.0 ? 0.0 : std::min (s, top);
        if (clone)
        {
            auto copy = c;
            copy.startBeat = s;
            copies.push_back ({ t, copy });
        }
        else
            c.startBeat = s;
        out.addTrack (song.tracks[(size_t) t].name);
    }
    for (auto& [t, c] : copies)
        song.tracks[(size_t) t].audioClips.push_back (c);
    out.tool = clone ? "hand.clip_clone" : "hand.clip_move";
    out.summary = "clip block x" + juce::String ((int) pairs.size())
                  + (out.tracks.size() == 1 ? " on " + out.tracks[0] : " across " + juce::String (out.tracks.size()) + " tracks");
    out.rebuildLanes = true;
    return out;
}

EditOutcome autoEdit (Song& song, Touch& touch, int track, int autoLane, int point, double beat, double value, AutoMode mode)
{
    EditOutcome out;
    if (! validTrack (song, track))
        return out;
    auto& lanes = song.tracks[(size_t) track].automation;
    if (mode == AutoMode::add)
    {
        if (lanes.empty())
            return out;
        touch();
        // Adding clamps the lane index to an existing lane, whereas moving and removing refuse one
        // that is out of range.
        auto& pts = lanes[(size_t) juce::jlimit (0, (int) lanes.size() - 1, autoLane)].points;
        SongAutoPoint p;
        p.beat = beat;
        p.v = value;
        // Needs points sorted by beat and keeps them so. A new point lands after those already on
        // the same beat.
        const auto at = std::upper_bound (pts.begin(), pts.end(), beat, [] (double b, const SongAutoPoint& q) { return b < q.beat; });
        pts.insert (at, p);
        return out;
    }
    if (mode == AutoMode::commit || autoLane < 0 || autoLane >= (int) lanes.size())
        return out;
    auto& pts = lanes[(size_t) autoLane].points;
    if (point < 0 || point >= (int) pts.size())
        return out;
    touch();
    if (mode == AutoMode::remove)
    {
        pts.erase (pts.begin() + point);
        // A lane doesn't outlive its last point. Erasing it leaves pts dangling and shifts later
        // lanes down, hence the immediate return.
        if (pts.empty())
            lanes.erase (lanes.begin() + autoLane);
        return out;
    }
    double b = beat < 0.0 ? 0.0 : std::min (beat, song.totalBeats());
    // A point can't pass its neighbours, which keeps the list sorted and the point's index
    // unchanged. Between neighbours at 2 and 6, a request for 7 gives 6.
    if (point > 0)
        b = std::max (b, pts[(size_t) point - 1].beat);
    if (point + 1 < (int) pts.size())
        b = std::min (b, pts[(size_t) point + 1].beat);
    pts[(size_t) point].beat = b;
    pts[(size_t) point].v = value;
    return out;
}

EditOutcome clearRegionNotes (Song& song, Touch& touch, int track, double lo, double hi)
{
    EditOutcome out;
    if (! validTrack (song, track) || ! (lo < hi))
        return out;
    auto& notes = song.tracks[(size_t) track].notes;
    const auto before = notes.size();
    auto inside = [&] (const SongNote& n) { return n.start >= lo - 1e-9 && n.start < hi - 1e-9; };
    // Tested before touch, so an empty region reports a status without counting as an edit.
    if (std::none_of (notes.begin(), notes.end(), inside))
    {
        out.status = "no notes in the loop region on " + song.tracks[(size_t) track].name;
        return out;
    }
    touch();
    notes.erase (std::remove_if (notes.begin(), notes.end(), inside), notes.end());
    out.status = "cleared " + juce::String ((int) (before - notes.size())) + " notes in the loop region on "
                 + song.tracks[(size_t) track].name;
    return out;
}

EditOutcome duplicateRegionNotes (Song& song, Touch& touch, int track, double lo, double hi)
{
    EditOutcome out;
    if (! validTrack (song, track) || ! (lo < hi))
        return out;
    auto& t = song.tracks[(size_t) track];
    // A copy has to start at least 0.05 beats before the song's end. For the region 4 to 8, len is
    // 4 and a note at 5.5 is copied to 9.5.
    const double len = hi - lo, noteMax = std::max (0.0, song.totalBeats() - 0.05);
    // Gathered apart from t.notes, since inserting while iterating would invalidate the loop and
    // could copy the copies.
    std::vector<SongNote> copies;
    for (const auto& n : t.notes)
        if (n.start >= lo - 1e-9 && n.start < hi - 1e-9 && n.start + len <= noteMax)
        {
            auto c = n;
            c.start += len;
            copies.push_back (c);
        }
    if (copies.empty())
    {
        out.status = "no notes in the loop region on " + t.name;
        return out;
    }
    touch();
    t.notes.insert (t.notes.end(), copies.begin(), copies.end());
    // Stable, so existing notes stay ahead of copies that share their start.
    std::stable_sort (t.notes.begin(), t.notes.end(), [] (const SongNote& a, const SongNote& b) { return a.start < b.start; });
    out.status = "duplicated " + juce::String ((int) copies.size()) + " notes of the loop region on " + t.name;
    return out;
}

} // namespace veskdaw
