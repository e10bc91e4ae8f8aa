/*
 * Adds, moves, copies, deletes and renames tracks, deletes buses, and finds track names that are
 * still free. Mute and solo marks are sets of numbers in which tracks take 0 to n - 1 and buses
 * follow from n, so edits that shift these positions have to renumber the marks, and the lane
 * selection where tracks shift. The edits check their arguments first, call touch() before the
 * first write to the song, and report through the returned EditOutcome.
 */
#include "TrackEdits.h"

#include <cmath>

namespace veskdaw
{

namespace
{
// With the default self of -1 no track is skipped. The comparison is case-sensitive, unlike the
// one for the master name.
bool taken (const Song& song, const juce::String& name, int self = -1)
{
    for (size_t i = 0; i < song.tracks.size(); ++i)
        if ((int) i != self && song.tracks[i].name == name)
            return true;
    return false;
}

bool isMasterName (const juce::String& name)
{
    return name.trim().equalsIgnoreCase ("master");
}

// base + " " + n, the base cut so that the whole stays within 24 characters.
juce::String numbered (const juce::String& base, int n)
{
    const juce::String tail = " " + juce::String (n);
    // A 24-character base with n = 2 keeps its first 22 characters before " 2", and with n = 10
    // only 21. trimEnd avoids a double space when the cut falls after a word.
    return base.substring (0, maxTrackNameChars - tail.length()).trimEnd() + tail;
}

juce::String firstFree (const Song& song, const juce::String& base, int from)
{
    // Needs no upper limit: different numbers give different names, and the song holds a finite
    // number of tracks.
    for (int n = from;; ++n)
        if (const auto c = numbered (base, n); ! taken (song, c))
            return c;
}

const char* kindFor (const juce::String& section)
{
    return section == "KITS" ? "sample" : section == "VST3" ? "vst3" : "faust";
}

// Takes the old source by value, so fields other than kind, id and params carry over to the new
// one.
SongSource sourceFor (SongSource src, const juce::String& section, const juce::String& id)
{
    src.kind = kindFor (section);
    src.id = id;
    src.params.clear();
    return src;
}
} // namespace

juce::String uniqueTrackName (const Song& song, const juce::String& wanted)
{
    // Trimmed again after the cut, which may leave a space at the end.
    auto base = wanted.trim().substring (0, maxTrackNameChars).trim();
    if (base.isEmpty())
        base = "track";
    // "master" is refused in any letter case, so asking for "Master" gives "Master 2".
    if (! taken (song, base) && ! isMasterName (base))
        return base;
    return firstFree (song, base, 2);
}

juce::String duplicateTrackName (const Song& song, const juce::String& source)
{
    auto base = source.trim();
    const int space = base.lastIndexOfChar (' ');
    if (space >= 0)
    {
        const auto tail = base.substring (space + 1);
        // A trailing number is dropped so that copies count on: "Bass 2" becomes "Bass", and with
        // "Bass 2" in use the copy is "Bass 3". A name such as "808" has no space and stays whole,
        // giving "808 2".
        if (tail.isNotEmpty() && tail.containsOnly ("0123456789"))
            base = base.substring (0, space).trim();
    }
    if (base.isEmpty())
        base = "track";
    return firstFree (song, base, 2);
}

// An empty result means the name can be used. The track at self is left out of the duplicate test,
// so its own name does not block it.
juce::String trackNameProblem (const Song& song, const juce::String& name, int self)
{
    const auto n = name.trim();
    if (n.isEmpty())
        return "a track needs a name";
    if (n.length() > maxTrackNameChars)
        return "a track name has at most 24 characters";
    if (isMasterName (n))
        return "'master' is the master bus's name";
    if (taken (song, n, self))
        return "a track is already named " + n;
    return {};
}

int reorderSlot (const std::vector<std::pair<int, int>>& lanes, int y)
{
    int slot = 0;
    // Each pair is a lane's top and height, and the last lane whose middle lies above y sets the
    // slot. With lanes (0, 40) and (40, 40), y = 50 gives 1 and y = 65 gives 2. Lanes of height 0
    // are passed over.
    for (size_t k = 0; k < lanes.size(); ++k)
        if (lanes[k].second > 0 && lanes[k].first + lanes[k].second / 2 < y)
            slot = (int) k + 1;
    return slot;
}

EditOutcome moveTrack (Song& song, Touch& touch, LaneSelection& sel, MixMarks& marks, int from, int to)
{
    EditOutcome out;
    const int n = (int) song.tracks.size();
    if (from < 0 || from >= n)
        return out;
    to = juce::jlimit (0, n, to);
    // The target is a gap between tracks, and the gaps just before and just after the track leave
    // it where it is.
    if (to == from || to == from + 1)
        return out;
    touch();
    // Taking the track out first moves later gaps down by one: from 1 to gap 3 means inserting at
    // index 2.
    const int t = from < to ? to - 1 : to;
    auto track = std::move (song.tracks[(size_t) from]);
    song.tracks.erase (song.tracks.begin() + from);
    song.tracks.insert (song.tracks.begin() + t, std::move (track));
    // Bus keys (n and above) stay where they are under a move.
    auto remap = [&] (const std::set<int>& s) {
        std::set<int> r;
        for (int x : s)
            r.insert (x < n ? remapMoved (x, from, t) : x);
        return r;
    };
    marks.muted = remap (marks.muted);
    marks.soloed = remap (marks.soloed);
    sel.tracksMoved (from, t);
    out.activity = "[ui] " + song.tracks[(size_t) t].name + " -> slot " + juce::String (t + 1);
    return out;
}

EditOutcome deleteTrack (Song& song, Touch& touch, LaneSelection& sel, MixMarks& marks, int index)
{
    EditOutcome out;
    if (index < 0 || index >= (int) song.tracks.size())
        return out;
    touch();
    // The name is read before the erase, after which this index belongs to the next track or to
    // none.
    out.activity = "[ui] track deleted: " + song.tracks[(size_t) index].name;
    song.tracks.erase (song.tracks.begin() + index);
    marks.muted = remapDeleted (marks.muted, index);
    marks.soloed = remapDeleted (marks.soloed, index);
    // The count passed is the one after the deletion.
    sel.trackDeleted (index, (int) song.tracks.size());
    return out;
}

EditOutcome duplicateTrack (Song& song, Touch& touch, LaneSelection& sel, MixMarks& marks, int index)
{
    EditOutcome out;
    if (index < 0 || index >= (int) song.tracks.size())
        return out;
    touch();
    auto copy = song.tracks[(size_t) index];
    // The name is chosen before the copy goes in, while the source still holds its own name, so
    // the two cannot match.
    copy.name = duplicateTrackName (song, copy.name);
    const auto sourceName = song.tracks[(size_t) index].name;
    song.tracks.insert (song.tracks.begin() + index + 1, copy);
    marks.muted = remapInserted (marks.muted, index);
    marks.soloed = remapInserted (marks.soloed, index);
    sel.trackCopied (index);
    sel.selectTrack (index + 1, false);
    out.activity = "[ui] duplicated " + sourceName + " -> " + copy.name;
    return out;
}

EditOutcome deleteBus (Song& song, Touch& touch, MixMarks& marks, int bus)
{
    EditOutcome out;
    if (bus < 0 || bus >= (int) song.buses.size())
        return out;
    touch();
    // Copied out because the bus record is erased before the sends are searched for this id.
    const auto id = song.buses[(size_t) bus].id;
    out.activity = "[ui] bus deleted: " + id;
    song.buses.erase (song.buses.begin() + bus);
    for (auto& t : song.tracks)
        t.sends.erase (std::remove_if (t.sends.begin(), t.sends.end(), [&] (const SongSend& s) { return s.bus == id; }),
                       t.sends.end());
    // Buses are numbered after the tracks: with 5 tracks, bus 1 has the key 6.
    const int key = (int) song.tracks.size() + bus;
    marks.muted = remapDeleted (marks.muted, key);
    marks.soloed = remapDeleted (marks.soloed, key);
    return out;
}

EditOutcome assignSource (Song& song, Touch& touch, int index, const juce::String& section, const juce::String& id)
{
    EditOutcome out;
    if (index < 0 || index >= (int) song.tracks.size())
        return out;
    touch();
    auto& t = song.tracks[(size_t) index];
    t.source = sourceFor (t.source, section, id);
    out.fullEngineRebuild = true;
    out.activity = "[ui] " + t.name + " source -> " + id;
    return out;
}

EditOutcome addTrackWithSource (Song& song, Touch& touch, LaneSelection& sel, const juce::String& section,
                                const juce::String& id, double beat)
{
    EditOutcome out;
    touch();
    SongTrack t;
    t.name = uniqueTrackName (song, id);
    t.source = sourceFor (t.source, section, id);
    t.gainDb = section == "KITS" ? -8.0 : -6.0;
    const double total = song.totalBeats();
    // Held to at least one beat before the end of the song, and to 0 when the song is shorter than
    // a beat.
    const double b = juce::jlimit (0.0, std::max (0.0, total - 1.0), beat);
    SongNote n;
    // The note goes to the start of the bar that holds the beat: in 4/4, beat 9.5 lies in bar 2
    // counted from 0, so it starts at beat 8.
    n.start = song.barStartBeat (std::floor (song.barAtBeat (b)));
    n.len = 0.25;
    n.pitch = 60;
    n.vel = 0.8;
    n.chance = 1.0;
    t.notes.push_back (n);
    song.tracks.push_back (t);
    sel.selectTrack ((int) song.tracks.size() - 1, false);
    out.activity = "[ui] new track: " + id + " (from the rail)";
    return out;
}

EditOutcome renameTrack (Song& song, Touch& touch, int index, const juce::String& name)
{
    EditOutcome out;
    // A name longer than a lane shows is cut to its first 24 characters, not
    // refused: the user keeps what was typed as far as it fits.
    const auto typed = name.trim();
    const auto next = typed.substring (0, maxTrackNameChars).trim();
    // An unchanged name ends here without a status text, so it is not reported as a refusal.
    if (index < 0 || index >= (int) song.tracks.size() || song.tracks[(size_t) index].name == next)
        return out;
    // A refused name sets only the status; touch() has not been called and the song is as it was.
    if (const auto why = trackNameProblem (song, next, index); why.isNotEmpty())
    {
        out.status = "rename refused: " + why;
        return out;
    }
    touch();
    // Kept as a copy because the bindings below are matched by the old name after the track
    // already has the new one.
    const auto old = song.tracks[(size_t) index].name;
    out.activity = "[ui] renamed " + old + " -> " + next;
    if (next != typed)
        out.status = "track names keep 24 characters: renamed to " + next;
    song.tracks[(size_t) index].name = next;
    // Learned controller bindings name their track: they follow it.
    for (auto& m : song.midiMap)
        if (m.track == old)
            m.track = next;
    out.rebuildLanes = true;
    return out;
}

EditOutcome setTrackColour (Song& song, Touch& touch, int index, const juce::String& colour)
{
    EditOutcome out;
    // Picking the colour the track already has does not count as an edit. The text is stored as
    // given, without a check of its form.
    if (index < 0 || index >= (int) song.tracks.size() || song.tracks[(size_t) index].color == colour)
        return out;
    touch();
    song.tracks[(size_t) index].color = colour;
    return out;
}

} // namespace veskdaw
