/*
 * Puts a loop's notes into a song in three ways: as new tracks tiled over the song's length, as a
 * scene of clip slots, or merged into one lane. Positions and lengths are in beats. Tiling and
 * scenes refuse a loop without length before the song is touched.
 */
#include "LoopPlacement.h"

#include <song/SongFile.h>

#include <algorithm>
#include <cmath>

namespace veskdaw::loops
{

bool readLoopSong (const juce::File& file, Song& out)
{
    // Emptied first, so after a failure the caller holds a default song, not its old content.
    out = Song();
    Song s;
    if (! parseSong (file, s))
        return false;
    out = std::move (s);
    return true;
}

juce::String placedName (const juce::String& loopTrackName)
{
    // The cut comes last: "bass" gives "bass_loop", but a name of 20 letters loses the whole
    // suffix.
    return (loopTrackName + "_loop").substring (0, 20);
}

bool hasLength (const Song& loop)
{
    return loop.totalBeats() > 0.0;
}

namespace
{
// Chance is set to 1.0 whatever the loop's note had; fields not copied here keep their defaults.
SongNote moved (const SongNote& n, double by)
{
    SongNote out;
    out.start = n.start + by;
    out.len = n.len;
    out.pitch = n.pitch;
    out.vel = n.vel;
    out.chance = 1.0;
    return out;
}
} // namespace

std::vector<SongNote> tileNotes (const std::vector<SongNote>& notes, double loopLen, double songLen)
{
    std::vector<SongNote> out;
    // The negated comparisons also refuse NaN, and a loop length of zero would keep the loop below
    // from ending.
    if (! (loopLen > 0.0) || ! (songLen > 0.001) || notes.empty())
        return out;
    double o = 0.0;
    do
    {
        // A loop of 4 in a song of 10 repeats at 0, 4 and 8: a note at 3 lands at 3 and 7, and 11
        // is left out. Only starts are tested, so a note may ring past the end.
        for (const auto& n : notes)
            if (n.start + o < songLen)
                out.push_back (moved (n, o));
        o += loopLen;
    } while (songLen > o + 0.001);
    return out;
}

bool appendTiled (Song& song, const Song& loop)
{
    if (! hasLength (loop))
        return false;
    const double L = loop.totalBeats(), S = song.totalBeats();
    for (const auto& t : loop.tracks)
    {
        auto copy = t;
        copy.name = placedName (t.name);
        copy.notes = tileNotes (t.notes, L, S);
        song.tracks.push_back (std::move (copy));
    }
    return true;
}

juce::String sceneNameFor (const juce::File& loopFile)
{
    return loopFile.getFileNameWithoutExtension().substring (0, 14);
}

bool addScene (Song& song, const Song& loop, const juce::String& sceneName)
{
    if (! hasLength (loop))
        return false;
    // The count before the add is the new scene's index: with two scenes k is 2, and the slots
    // grow to at least 3.
    const int k = song.scenes.size();
    song.scenes.add (sceneName);
    for (const auto& t : loop.tracks)
    {
        const auto name = placedName (t.name);
        // A track with the same placed name and source is used again, so a second scene of a loop
        // adds no duplicate.
        auto it = std::find_if (song.tracks.begin(), song.tracks.end(), [&] (const SongTrack& s) {
            return s.name == name && s.source.kind == t.source.kind && s.source.id == t.source.id;
        });
        if (it == song.tracks.end())
        {
            auto copy = t;
            copy.name = name;
            copy.notes.clear();
            song.tracks.push_back (std::move (copy));
            // push_back may move the tracks in memory, so the iterator is taken again.
            it = song.tracks.end() - 1;
        }
        if ((int) it->slots.size() <= k)
            it->slots.resize ((size_t) k + 1);
        auto& slot = it->slots[(size_t) k];
        slot.present = true;
        slot.name = sceneName;
        slot.lengthBeats = loop.totalBeats();
        slot.notes = t.notes;
    }
    return true;
}

int sourceTrackFor (const Song& loop, const juce::String& laneName)
{
    const auto lane = laneName.toLowerCase();
    for (int i = 0; i < (int) loop.tracks.size(); ++i)
    {
        const auto& t = loop.tracks[(size_t) i];
        const auto name = t.name.toLowerCase();
        if (! t.notes.empty() && (lane.contains (name) || name.contains (lane)))
            return i;
    }
    // No name matched: the track with the most notes wins, the earlier one on a tie.
    int best = -1;
    size_t most = 0;
    for (int i = 0; i < (int) loop.tracks.size(); ++i)
        if (best < 0 || loop.tracks[(size_t) i].notes.size() > most)
        {
            best = i;
            most = loop.tracks[(size_t) i].notes.size();
        }
    return best >= 0 && most > 0 ? best : -1;
}

double laneStart (double beat, double songLen)
{
    if (beat < 0.0 || ! std::isfinite (beat))
        return 0.0;
    // At the latest a quarter beat before the end: beat 20 in a song of 16 becomes 15.75.
    return std::min (beat, std::max (0.0, songLen - 0.25));
}

int mergeInto (SongTrack& lane, const SongTrack& source, double start, double songLen)
{
    int count = 0;
    for (const auto& n : source.notes)
        if (n.start + start < songLen)
        {
            lane.notes.push_back (moved (n, start));
            ++count;
        }
    // Stable, so at equal starts the lane's earlier notes stay ahead of the merged ones.
    std::stable_sort (lane.notes.begin(), lane.notes.end(),
                      [] (const SongNote& a, const SongNote& b) { return a.start < b.start; });
    return count;
}

} // namespace veskdaw::loops
