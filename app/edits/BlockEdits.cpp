/*
 * Applies edits to a block selection of notes and audio clips that may span several tracks, and
 * moves such blocks through a clipboard. The selection holds list indices per track, so edits that
 * erase or append entries also rebuild or clear it. Editing functions call touch() before they
 * change the song and return an EditOutcome with status text, tool name, summary and track names;
 * when there is nothing to do they return before that call. Copying stores starts relative to the
 * earliest copied item, and pasting adds the target beat back.
 */
#include "BlockEdits.h"

#include "TrackEdits.h"

#include <algorithm>
#include <cmath>

namespace veskdaw
{

namespace
{
// Mirrors negative values through floor so that left and right drags round alike: 2.5 gives 3 and
// -2.5 gives -3.
double roundHalfAway (double v)
{
    return v < 0 ? -std::floor (-v + 0.5) : std::floor (v + 0.5);
}

// max must not be negative, or the result could be; callers floor it at 0 for very short songs.
double clampStart (double s, double max)
{
    return s < 0.0 ? 0.0 : std::min (s, max);
}

juce::String two (double v)
{
    return juce::String (v, 2);
}

// A length of zero or less means the clip runs to the end of the song, but for at least half a
// beat. In a 32 beat song a start of 30 gives 2, and a start of 31.8 gives 0.5.
double effectiveLen (const SongAudioClip& c, double total)
{
    return c.lengthBeats > 0.0 ? c.lengthBeats : std::max (0.5, total - c.startBeat);
}

// Falls back to the song tempo when the clip has none of its own; the floor of 1 keeps the 60 /
// tempo division in blockCopy finite.
double clipTempo (const SongAudioClip& c, const Song& s)
{
    return c.sourceBpm > 0.0 ? c.sourceBpm : std::max (1.0, s.bpm);
}

// With clips but no notes the note part is dropped, while an empty count still reads "0 notes".
juce::String itemsText (size_t notes, size_t clips)
{
    juce::String s = juce::String ((int) notes) + (notes == 1 ? " note" : " notes");
    if (clips > 0)
        s = (notes > 0 ? s + " + " : juce::String()) + juce::String ((int) clips) + (clips == 1 ? " clip" : " clips");
    return s;
}

// Gives an empty string when both counts are zero, which blockDelete relies on to say "nothing".
juce::String countsText (size_t notes, size_t clips)
{
    juce::String s;
    if (notes > 0)
        s << (int) notes << " notes";
    if (notes > 0 && clips > 0)
        s << " + ";
    if (clips > 0)
        s << (int) clips << " audio clips";
    return s;
}

bool validTrack (const Song& s, int t)
{
    return t >= 0 && t < (int) s.tracks.size();
}

// Erases the entries at the given indices (those inside the list) in one
// pass, keeping the order of the rest; returns how many went.
template <typename T, typename Index>
size_t eraseAt (std::vector<T>& list, const std::set<Index>& indices)
{
    // Marks by original index before anything moves, so one removal can't shift the meaning of the
    // next index. The i >= 0 test matters for the signed clip indices.
    std::vector<char> gone (list.size(), 0);
    size_t n = 0;
    for (auto i : indices)
        if (i >= 0 && (size_t) i < list.size() && ! gone[(size_t) i])
            gone[(size_t) i] = 1, ++n;
    if (n == 0)
        return 0;
    // w trails r by the number of dropped entries: erasing index 1 from A B C D moves C to 1 and D
    // to 2, then the resize cuts the tail.
    size_t w = 0;
    for (size_t r = 0; r < list.size(); ++r)
        if (! gone[r])
        {
            if (w != r)
                list[w] = std::move (list[r]);
            ++w;
        }
    list.resize (w);
    return n;
}
} // namespace

// Snaps the distance and not the final position, so items that sit off the grid keep their offset.
// With snap 0.5 a drag of 0.7 becomes 0.5; snap 0 leaves the drag free.
double snapBlockDrag (double d, double snap)
{
    return snap != 0.0 ? snap * roundHalfAway (d / snap) : d;
}

// Rounds the position itself to the nearest grid line: on a grid of 0.25, beat 3.4 becomes 3.5.
// The grid must not be 0, since it is the divisor.
double pasteBeatFor (double t, double snap)
{
    const double g = blockGrid (snap);
    return g * roundHalfAway (t / g);
}

// Works in three stages: copy the selected items with their new positions, erase the originals
// unless cloning, then append the copies. Keeping the stages apart means that the selection's
// indices are read while they still match the lists.
EditOutcome commitBlockMove (Song& song, Touch& touch, LaneSelection& sel, double dBeats, int dLanes, bool clone)
{
    EditOutcome out;
    // A clone with no offset still goes ahead and duplicates the items in place.
    if (sel.blockEmpty() || (dBeats == 0.0 && dLanes == 0 && ! clone) || song.tracks.empty())
        return out;
    const double total = song.totalBeats();
    // Keeps starts a little before the song's end, so that moved items can't land wholly outside
    // it.
    const double noteMax = std::max (0.0, total - 0.05), clipMax = std::max (0.0, total - 0.25);
    const int last = (int) song.tracks.size() - 1;

    struct Carry { int track; SongNote note; };
    struct CCarry { int track; SongAudioClip clip; };
    std::vector<Carry> carried;
    std::vector<CCarry> ccarried;
    for (const auto& [t, set] : sel.notes)
    {
        if (! validTrack (song, t))
            continue;
        out.addTrack (song.tracks[(size_t) t].name);
        // Each note's lane is limited on its own, so lanes can merge at the edge: with tracks 0 to
        // 3, notes on 2 and 3 moved down by 2 both end on 3.
        const int dest = juce::jlimit (0, last, t + dLanes);
        const auto& list = song.tracks[(size_t) t].notes;
        for (auto i : set)
            if (i < list.size())
            {
                auto n = list[i];
                // The limit applies per note as well, so a block pushed against beat 0 or the
                // song's end loses its inner spacing.
                n.start = clampStart (n.start + dBeats, noteMax);
                carried.push_back ({ dest, n });
            }
    }
    for (const auto& [t, set] : sel.clips)
    {
        if (! validTrack (song, t))
            continue;
        if (! set.empty())
            out.addTrack (song.tracks[(size_t) t].name);
        const auto& list = song.tracks[(size_t) t].audioClips;
        for (int i : set)
            if (i >= 0 && i < (int) list.size())
            {
                auto c = list[(size_t) i];
                c.startBeat = clampStart (c.startBeat + dBeats, clipMax);
                // Clips stay on their own track; dLanes moves only notes.
                ccarried.push_back ({ t, c });
            }
    }
    // Every index was stale. A fresh outcome drops the track names gathered above, and the song is
    // still untouched.
    if (carried.empty() && ccarried.empty())
        return {};

    touch();
    if (! clone)
    {
        for (const auto& [t, set] : sel.notes)
            if (validTrack (song, t))
                eraseAt (song.tracks[(size_t) t].notes, set);
        for (const auto& [t, set] : sel.clips)
            if (validTrack (song, t))
                eraseAt (song.tracks[(size_t) t].audioClips, set);
    }
    // Indices are taken after the erase and right after each append, so they point at the items'
    // final places and the selection follows the block.
    std::map<int, std::set<unsigned>> newNotes;
    for (auto& c : carried)
    {
        auto& list = song.tracks[(size_t) c.track].notes;
        list.push_back (c.note);
        newNotes[c.track].insert ((unsigned) list.size() - 1);
        out.addTrack (song.tracks[(size_t) c.track].name);
    }
    std::map<int, std::set<int>> newClips;
    for (auto& c : ccarried)
    {
        auto& list = song.tracks[(size_t) c.track].audioClips;
        list.push_back (c.clip);
        newClips[c.track].insert ((int) list.size() - 1);
    }
    sel.notes = newNotes;
    sel.clips = newClips;

    const auto items = itemsText (carried.size(), ccarried.size());
    const juce::String verb = clone ? " cloned" : " moved";
    juce::String where = dBeats != 0.0 ? " " + two (dBeats) + " beats" : juce::String();
    // The sign becomes the word "down" or "up", so the count is printed without it.
    if (dLanes != 0)
        where << (dLanes > 0 ? " down " : " up ") << std::abs (dLanes) << (std::abs (dLanes) == 1 ? " lane" : " lanes");
    out.status = "THE BLOCK: " + items + verb + where;
    out.tool = clone ? "hand.block_clone" : "hand.block_move";
    out.summary = items + verb + " (dBeats " + two (dBeats) + ", dLane " + juce::String (dLanes) + ")";
    return out;
}

EditOutcome blockDelete (Song& song, Touch& touch, LaneSelection& sel)
{
    EditOutcome out;
    if (sel.blockEmpty())
        return out;
    size_t n = 0, c = 0;
    // Calls touch() only when the list holds at least one selected entry, so a wholly stale
    // selection deletes nothing without reporting a change.
    auto erase = [&] (auto& list, const auto& set) {
        const bool any = std::any_of (set.begin(), set.end(), [&] (auto i) { return i >= 0 && (size_t) i < list.size(); });
        if (any)
            touch();
        return any ? eraseAt (list, set) : size_t (0);
    };
    for (const auto& [t, set] : sel.notes)
        if (validTrack (song, t))
        {
            n += erase (song.tracks[(size_t) t].notes, set);
            out.addTrack (song.tracks[(size_t) t].name);
        }
    for (const auto& [t, set] : sel.clips)
        if (validTrack (song, t))
        {
            c += erase (song.tracks[(size_t) t].audioClips, set);
            out.addTrack (song.tracks[(size_t) t].name);
        }
    // The stored indices would now point at other items, so both sets are emptied.
    sel.notes.clear();
    sel.clips.clear();
    const auto counts = countsText (n, c);
    out.status = "THE BLOCK: " + (counts.isEmpty() ? juce::String ("nothing") : counts) + " deleted";
    out.tool = "hand.block_delete";
    out.summary = counts + " deleted";
    return out;
}

// Changes pitches in place, so list order and the selection stay valid.
EditOutcome blockTranspose (Song& song, Touch& touch, LaneSelection& sel, int semitones)
{
    EditOutcome out;
    if (semitones == 0 || sel.notes.empty())
        return out;
    int n = 0;
    for (const auto& [t, set] : sel.notes)
    {
        if (! validTrack (song, t))
            continue;
        auto& list = song.tracks[(size_t) t].notes;
        for (auto i : set)
            if (i < list.size())
            {
                touch();
                // Notes are limited one by one to the MIDI range, which can't be undone by
                // transposing back: 120 up 12 gives 127, and down 12 gives 115.
                list[i].pitch = juce::jlimit (0, 127, list[i].pitch + semitones);
                ++n;
            }
        out.addTrack (song.tracks[(size_t) t].name);
    }
    if (n == 0)
        return {};
    // Negative numbers bring their own sign, so only the plus is added.
    const juce::String st = (semitones > 0 ? "+" : "") + juce::String (semitones) + " st";
    out.status = "THE BLOCK: " + juce::String (n) + " notes " + st;
    out.tool = "hand.block_transpose";
    out.summary = juce::String (n) + " notes transposed " + st;
    return out;
}

// Measures the selected notes from earliest start to latest end and rounds up to whole grid steps,
// so that a repeat placed that far right clears the original. Clips don't count.
double repeatRightStep (const Song& song, const LaneSelection& sel, double snap)
{
    // Reversed extremes: if no valid note narrows them, lo stays above hi and the result is 0.
    double lo = 1e18, hi = -1e18;
    for (const auto& [t, set] : sel.notes)
        if (validTrack (song, t))
            for (auto i : set)
                if (i < song.tracks[(size_t) t].notes.size())
                {
                    const auto& n = song.tracks[(size_t) t].notes[i];
                    lo = std::min (lo, n.start);
                    hi = std::max (hi, n.start + n.len);
                }
    if (lo >= hi)
        return 0.0;
    const double g = blockGrid (snap);
    // The small subtraction stops floating point noise from adding a step: on a grid of 1, a span
    // of 4.0000000001 stays 4 while 3.5 becomes 4.
    return g * std::ceil ((hi - lo) / g - 1e-9);
}

// Runs two passes, since the origin must be known before any start can be made relative to it. A
// valid loop trims clips to its range; notes are copied whole wherever they lie.
CopyResult blockCopy (const Song& song, const LaneSelection& sel, BlockClipboard& clip)
{
    CopyResult r;
    if (sel.blockEmpty())
        return r;
    clip.clear();
    const bool loop = sel.loopValid();
    const double ls = sel.loopStart, le = sel.loopEnd, total = song.totalBeats();
    // Touching edges don't overlap: a clip from beat 0 to 4 is outside a loop from 4 to 8.
    auto overlaps = [&] (double s, double len) { return ! (ls >= s + len || s >= le); };

    double origin = 1e18;
    for (const auto& [t, set] : sel.notes)
        if (validTrack (song, t))
            for (auto i : set)
                if (i < song.tracks[(size_t) t].notes.size())
                    origin = std::min (origin, song.tracks[(size_t) t].notes[i].start);
    for (const auto& [t, set] : sel.clips)
        if (validTrack (song, t))
            for (int i : set)
                if (i >= 0 && i < (int) song.tracks[(size_t) t].audioClips.size())
                {
                    const auto& c = song.tracks[(size_t) t].audioClips[(size_t) i];
                    if (! loop)
                        origin = std::min (origin, c.startBeat);
                    else if (overlaps (c.startBeat, effectiveLen (c, total)))
                        origin = std::min (origin, std::max (ls, c.startBeat));
                }
    if (origin > 1e17)
        return r;

    for (const auto& [t, set] : sel.notes)
        if (validTrack (song, t))
            for (auto i : set)
                if (i < song.tracks[(size_t) t].notes.size())
                {
                    auto n = song.tracks[(size_t) t].notes[i];
                    n.start -= origin;
                    clip.notes.push_back (n);
                    clip.noteTracks.push_back (t);
                }
    bool braced = false;
    for (const auto& [t, set] : sel.clips)
        if (validTrack (song, t))
            for (int i : set)
            {
                if (i < 0 || i >= (int) song.tracks[(size_t) t].audioClips.size())
                    continue;
                auto c = song.tracks[(size_t) t].audioClips[(size_t) i];
                const double start = c.startBeat, len = effectiveLen (c, total);
                // Stores the resolved length, so an open-ended clip no longer depends on the song
                // it came from.
                c.lengthBeats = len;
                if (loop)
                {
                    if (! overlaps (start, len))
                        continue;
                    const bool cutStart = start < ls, cutEnd = start + len > le;
                    if (cutStart || cutEnd)
                    {
                        // Moving the start forward must skip the same stretch of audio. For a clip
                        // at beat 2, 8 beats long at 120 BPM, with a loop from 4 to 8, ns is 4,
                        // the offset grows by 0.5 * 2 = 1 second and the length becomes 4.
                        const double ns = std::max (ls, start);
                        c.offsetSec += 60.0 / clipTempo (c, song) * (ns - start);
                        c.lengthBeats = std::min (le, start + len) - ns;
                        // A fade belongs to an edge that has been cut away, so it goes; an uncut
                        // edge keeps its own.
                        if (cutStart)
                            c.fadeInBeats = 0.0;
                        if (cutEnd)
                            c.fadeOutBeats = 0.0;
                        c.startBeat = ns;
                        braced = true;
                    }
                }
                c.startBeat -= origin;
                clip.clips.push_back (c);
                clip.clipTracks.push_back (t);
            }
    r.copied = true;
    r.text = clipboardText (clip.notes, clip.clips);
    r.status = "copied " + countsText (clip.notes.size(), clip.clips.size()) + (braced ? " (braced snippet)" : "");
    return r;
}

// Returns false for empty or matching content and leaves the clipboard alone, which keeps the
// source tracks that blockCopy recorded. Adopted content brings only notes and clips, no tracks.
bool adoptClipboard (BlockClipboard& clip, const ClipboardContent& content)
{
    if (content.empty() || sameContent (content, clip))
        return false;
    clip.clear();
    clip.notes = content.notes;
    clip.clips = content.clips;
    return true;
}

EditOutcome blockPaste (Song& song, Touch& touch, LaneSelection& sel, const BlockClipboard& clip, double pasteBeat,
                        bool& viewReset)
{
    EditOutcome out;
    viewReset = false;
    if (clip.empty() || song.tracks.empty())
        return out;
    touch();
    const int last = (int) song.tracks.size() - 1;
    const double noteMax = std::max (0.0, song.totalBeats() - 0.05);
    // Recorded tracks are used only when they pair one to one with the notes; otherwise the notes
    // go to the primary track.
    const bool noteTracks = clip.noteTracks.size() == clip.notes.size();
    std::map<int, std::set<unsigned>> newNotes;
    for (size_t i = 0; i < clip.notes.size(); ++i)
    {
        // A recorded track beyond the end of this song falls back to the last one.
        const int dest = juce::jlimit (0, last, noteTracks ? clip.noteTracks[i] : sel.primary);
        auto n = clip.notes[i];
        n.start = clampStart (pasteBeat + n.start, noteMax);
        auto& list = song.tracks[(size_t) dest].notes;
        list.push_back (n);
        newNotes[dest].insert ((unsigned) list.size() - 1);
        out.addTrack (song.tracks[(size_t) dest].name);
    }
    sel.notes = newNotes;

    const bool clipTracks = clip.clipTracks.size() == clip.clips.size();
    int pasteTrack = -1;
    double maxEnd = 0.0;
    std::map<int, std::set<int>> newClips;
    for (size_t i = 0; i < clip.clips.size(); ++i)
    {
        auto c = clip.clips[i];
        // Clips have no upper limit here, unlike notes, because the song is lengthened below to
        // fit them.
        c.startBeat = std::max (0.0, pasteBeat + c.startBeat);
        int dest = clipTracks ? clip.clipTracks[i] : -1;
        // A clip needs an existing audio track. Without a recorded one dest is -1, which fails the
        // check too.
        if (! validTrack (song, dest) || song.tracks[(size_t) dest].source.kind != "audio")
        {
            // The new track is made on first need and shared by all later clips that lack a home.
            if (pasteTrack < 0)
            {
                SongTrack t;
                t.name = uniqueTrackName (song, "paste");
                t.source.kind = "audio";
                song.tracks.push_back (t);
                pasteTrack = (int) song.tracks.size() - 1;
            }
            dest = pasteTrack;
        }
        // Taken only after a possible push_back on song.tracks, which could move the tracks and
        // leave an earlier reference dangling.
        auto& list = song.tracks[(size_t) dest].audioClips;
        list.push_back (c);
        newClips[dest].insert ((int) list.size() - 1);
        out.addTrack (song.tracks[(size_t) dest].name);
        maxEnd = std::max (maxEnd, c.startBeat + c.lengthBeats);
    }
    if (! clip.clips.empty())
    {
        sel.clips = newClips;
        // Rounds up to whole bars and only ever grows the song: a last clip end at bar position
        // 8.3 needs 9 bars.
        const double needed = std::ceil (song.barAtBeat (std::max (0.0, maxEnd)));
        if (song.lengthBars < needed)
        {
            song.lengthBars = needed;
            viewReset = true;
        }
    }
    // Lanes change only when a track was added.
    out.rebuildLanes = pasteTrack >= 0;
    const auto counts = countsText (clip.notes.size(), clip.clips.size());
    out.status = "THE BLOCK: pasted " + counts + " at beat " + two (pasteBeat);
    out.tool = "hand.block_paste";
    out.summary = counts + " pasted at beat " + two (pasteBeat);
    return out;
}

} // namespace veskdaw
