/*
 * Keeps track of what is picked in the arrangement and turns it into status lines, chips and
 * context for an ask. Picks are plain indices into the song's lists, so they hold only while those
 * lists keep their order. When tracks move, are deleted or are copied, the picked tracks and the
 * primary are remapped, while notes and clips are dropped. The note and clip maps hold no empty
 * sets, because blockEmpty looks only at the maps themselves; code that removes a pick must also
 * remove an emptied entry.
 */
#include "LaneSelection.h"

#include <producer/AskContext.h>

#include <cmath>

namespace veskdaw
{

// Works as a removal followed by an insertion, and t is the index after the removal, so the step
// down must come first. Moving 1 to 3 sends 2 to 1 and 3 to 2 and leaves 4 alone, since it drops
// to 3 and is pushed back up.
int remapMoved (int x, int f, int t)
{
    if (x == f)
        return t;
    if (f < x)
        --x;
    if (x >= t)
        ++x;
    return x;
}

std::set<int> remapMoved (const std::set<int>& s, int f, int t)
{
    std::set<int> out;
    for (int x : s)
        out.insert (remapMoved (x, f, t));
    return out;
}

// The deleted index falls out and higher ones close the gap: {1, 2, 5} without 2 becomes {1, 4}.
std::set<int> remapDeleted (const std::set<int>& s, int d)
{
    std::set<int> out;
    for (int x : s)
        if (x != d)
            out.insert (x > d ? x - 1 : x);
    return out;
}

// The copy of a picked track is picked as well: {2, 4} with source 2 becomes {2, 3, 5}.
std::set<int> remapInserted (const std::set<int>& s, int d)
{
    std::set<int> out;
    for (int x : s)
        out.insert (x > d ? x + 1 : x);
    if (s.count (d) > 0)
        out.insert (d + 1);
    return out;
}

namespace
{
// The same rule as effectiveLen in LaneEdits.cpp. Keep the two alike, or a marquee would hit a
// different extent than the clip edits work with.
double clipLen (const SongAudioClip& c, double total)
{
    return c.lengthBeats > 0.0 ? c.lengthBeats : std::max (0.5, total - c.startBeat);
}

juce::String plural (size_t n, const char* one, const char* many)
{
    return juce::String ((int) n) + (n == 1 ? one : many);
}
} // namespace

void LaneSelection::selectTrack (int track, bool toggle)
{
    active = true;
    if (toggle)
    {
        // erase returns 0 when the track wasn't picked, and that is the cue to add it.
        if (! tracks.erase (track))
            tracks.insert (track);
        // The primary becomes the highest picked index, not the track just clicked: toggling 2
        // into {1, 4} makes 4 the primary. When the last pick goes, active turns false but primary
        // keeps its value, so lit still reports that lane.
        if (! tracks.empty())
            primary = *tracks.rbegin();
        else
            active = false;
    }
    else
    {
        tracks = { track };
        primary = track;
    }
}

void LaneSelection::toggleNote (const Song& song, int track, int note)
{
    if (track < 0 || note < 0 || track >= (int) song.tracks.size()
        || note >= (int) song.tracks[(size_t) track].notes.size())
        return;
    auto& s = notes[track];
    if (! s.erase ((unsigned) note))
        s.insert ((unsigned) note);
    // An empty set left behind would make blockEmpty report a selection that holds nothing.
    if (s.empty())
        notes.erase (track);
}

void LaneSelection::clipPick (int track, int clip, bool toggle)
{
    if (clip < 0)
    {
        clips.clear();
        return;
    }
    // Toggling a clip leaves the notes alone, so a block can mix both. The indices aren't checked
    // against the song here; editClipsGroup filters them before use.
    if (toggle)
    {
        auto& s = clips[track];
        if (! s.erase (clip))
            s.insert (clip);
        if (s.empty())
            clips.erase (track);
        return;
    }
    clips = { { track, { clip } } };
    notes.clear();
}

void LaneSelection::applyMarquee (const Song& song, const std::vector<Span>& spans)
{
    notes.clear();
    clips.clear();
    const double total = song.totalBeats();
    for (const auto& sp : spans)
    {
        if (sp.track < 0 || sp.track >= (int) song.tracks.size())
            continue;
        // A drag to the left gives the ends in reverse order.
        const double lo = std::min (sp.lo, sp.hi), hi = std::max (sp.lo, sp.hi);
        const auto& t = song.tracks[(size_t) sp.track];
        std::set<unsigned> ns;
        // Overlap is enough, but merely touching an edge isn't. The floor of 0.05 makes very short
        // notes easier to hit: a note of length 0 at 2.0 is caught by a marquee from 2.03 to 3.
        for (size_t i = 0; i < t.notes.size(); ++i)
            if (t.notes[i].start < hi && lo < t.notes[i].start + std::max (t.notes[i].len, 0.05))
                ns.insert ((unsigned) i);
        // Assigned only when something was hit, to keep empty sets out. A later span with hits on
        // the same track replaces the earlier result.
        if (! ns.empty())
            notes[sp.track] = ns;
        std::set<int> cs;
        for (size_t i = 0; i < t.audioClips.size(); ++i)
        {
            const auto& c = t.audioClips[i];
            if (c.startBeat < hi && lo < c.startBeat + clipLen (c, total))
                cs.insert ((int) i);
        }
        if (! cs.empty())
            clips[sp.track] = cs;
    }
}

juce::String LaneSelection::selectAll (const Song& song)
{
    if (song.tracks.empty())
        return {};
    tracks.clear();
    notes.clear();
    clips.clear();
    size_t n = 0, c = 0;
    for (size_t t = 0; t < song.tracks.size(); ++t)
    {
        tracks.insert ((int) t);
        const auto& tr = song.tracks[t];
        for (size_t i = 0; i < tr.notes.size(); ++i)
            notes[(int) t].insert ((unsigned) i);
        for (size_t i = 0; i < tr.audioClips.size(); ++i)
            clips[(int) t].insert ((int) i);
        n += tr.notes.size();
        c += tr.audioClips.size();
    }
    active = true;
    // The last track, in line with selectTrack making the highest pick the primary.
    primary = (int) song.tracks.size() - 1;
    juce::String s = "selected ALL: " + juce::String ((int) song.tracks.size()) + " tracks, " + juce::String ((int) n) + " notes";
    if (c > 0)
        s << " + " << (int) c << " clips";
    return s + " - drag a lit note to carry it all (esc clears)";
}

juce::String LaneSelection::selectNotesOnTrack (const Song& song, int track)
{
    if (track < 0 || track >= (int) song.tracks.size())
        return {};
    notes.clear();
    clips.clear();
    const auto& t = song.tracks[(size_t) track];
    for (size_t i = 0; i < t.notes.size(); ++i)
        notes[track].insert ((unsigned) i);
    // Runs even for a track without notes, which then becomes the only pick with "0 notes" in the
    // status.
    selectTrack (track, false);
    return juce::String ((int) t.notes.size()) + " notes selected on " + t.name
           + " - drag a lit note to carry THE BLOCK (esc clears)";
}

bool LaneSelection::clearBlock()
{
    if (blockEmpty())
        return false;
    notes.clear();
    clips.clear();
    return true;
}

juce::String LaneSelection::announce() const
{
    if (blockEmpty())
        return {};
    size_t n = 0, c = 0;
    // A set, so a track with both notes and clips counts once: 3 notes and 1 clip on one track
    // read "3 notes + 1 clip selected on 1 track".
    std::set<int> ts;
    for (const auto& [t, s] : notes)
        n += s.size(), ts.insert (t);
    for (const auto& [t, s] : clips)
        c += s.size(), ts.insert (t);
    juce::String out;
    if (n > 0)
        out << plural (n, " note", " notes");
    if (c > 0)
        out << (n > 0 ? " + " : "") << plural (c, " clip", " clips");
    return out + " selected on " + plural (ts.size(), " track", " tracks") + " - the agent sees them (esc clears)";
}

std::optional<LaneSelection::Loop> LaneSelection::loopOfNotes (const Song& song) const
{
    // Starting the bounds reversed means that if no valid note is found, hi stays below lo and the
    // result is empty.
    double lo = 1e18, hi = -1e18;
    for (const auto& [t, s] : notes)
    {
        if (t < 0 || t >= (int) song.tracks.size())
            continue;
        const auto& list = song.tracks[(size_t) t].notes;
        for (auto i : s)
            if (i < list.size())
                lo = std::min (lo, list[i].start), hi = std::max (hi, list[i].start + list[i].len);
    }
    if (hi <= lo)
        return std::nullopt;
    Loop r;
    // Rounds outwards to whole bars. With 4-beat bars, notes from beat 5 to 9.5 give a loop from 4
    // to 12, shown as bars 2-3. The 1e-9 keeps a note that ends right on a bar line from pulling
    // in another bar. The result is only returned; loopStart and loopEnd stay as they are.
    r.start = song.barStartBeat (std::floor (song.barAtBeat (lo)));
    r.end = std::min (song.barStartBeat (std::ceil (song.barAtBeat (hi) - 1e-9)), song.totalBeats());
    r.status = "loop -> the selection (bars " + juce::String ((int) std::floor (song.barAtBeat (r.start)) + 1) + "-"
               + juce::String ((int) std::ceil (song.barAtBeat (r.end) - 1e-9)) + ")";
    return r;
}

void LaneSelection::tracksMoved (int from, int to)
{
    tracks = remapMoved (tracks, from, to);
    if (primary >= 0)
        primary = remapMoved (primary, from, to);
    notes.clear();
    clips.clear();
}

void LaneSelection::trackDeleted (int index, int tracksLeft)
{
    tracks = remapDeleted (tracks, index);
    // tracksLeft is the count after the deletion. A deleted primary passes to the track that takes
    // its index, or to the new last one: deleting 3 with 3 left gives 2, and with none left it
    // becomes -1.
    if (primary > index)
        --primary;
    else if (primary == index)
        primary = std::min (index, tracksLeft - 1);
    notes.clear();
    clips.clear();
}

void LaneSelection::trackCopied (int source)
{
    tracks = remapInserted (tracks, source);
    // The primary stays on the source even when the copy joins the picks.
    if (primary > source)
        ++primary;
    notes.clear();
    clips.clear();
}

int LaneSelection::noteCount() const
{
    int n = 0;
    for (const auto& [track, picked] : notes)
        n += (int) picked.size();
    return n;
}

void LaneSelection::addContext (AskContext& ctx) const
{
    // Notes are merged into what the context already holds, while the two track fields below are
    // overwritten.
    for (const auto& [track, picked] : notes)
        for (auto i : picked)
            ctx.laneNotes[track].insert ((int) i);
    ctx.trackSelectionOn = active;
    ctx.selectedTracks = tracks;
}

// Comparing and storing happen in one call, so each follower needs its own watch; a shared one
// would report the change to the first caller only. A change of active alone isn't noticed.
bool TrackPickWatch::changed (const LaneSelection& sel)
{
    if (sel.tracks == tracks && sel.primary == primary)
        return false;
    tracks = sel.tracks;
    primary = sel.primary;
    return true;
}

juce::StringArray LaneSelection::chips (const Song& song, int rollTrack, int rollPicked) const
{
    juce::StringArray out;
    const int count = (int) song.tracks.size();
    // An index outside the song is shown as its number instead of a name.
    const auto nameOf = [&] (int t) { return t >= 0 && t < count ? song.tracks[(size_t) t].name : juce::String (t); };
    // The roll's track takes precedence over the lane picks. A chip reads like "notes#2|Bass : 5
    // notes", with the track's index in the key.
    if (rollTrack >= 0 && rollTrack < count)
    {
        const auto t = juce::String (rollTrack);
        if (rollPicked > 0)
            out.add ("notes#" + t + "|" + nameOf (rollTrack) + " : " + juce::String (rollPicked) + " notes");
        else
            out.add ("track#" + t + "|" + nameOf (rollTrack));
    }
    else if (! notes.empty())
    {
        if (notes.size() > 3)
            out.add ("notes|" + juce::String (noteCount()) + " notes / " + juce::String ((int) notes.size()) + " tracks");
        else
            for (const auto& [track, picked] : notes)
                out.add ("notes#" + juce::String (track) + "|" + nameOf (track) + " : " + juce::String ((int) picked.size())
                         + " notes");
    }
    else if (active && ! tracks.empty())
    {
        // The primary can remain set without being picked, so it gets a chip only if it is in
        // tracks. The rest follow in ascending order.
        if (tracks.count (primary) > 0)
            out.add ("track#" + juce::String (primary) + "|" + nameOf (primary));
        for (int t : tracks)
            if (t != primary && t < count)
                out.add ("track#" + juce::String (t) + "|" + nameOf (t));
    }
    return out;
}

} // namespace veskdaw
