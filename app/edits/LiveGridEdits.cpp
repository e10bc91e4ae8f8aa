/*
 * Reads and changes the slots that a song's tracks hold per scene column, together with the list
 * of scene names. Slot lists may differ in length from track to track, so lookups go through
 * slotExists, and both findSlot overloads return null for a cell outside its list. seedSlot and
 * placeCrateLoop grow the track's list when the cell lies past its end, then pad the scene names
 * to reach that column. readCrateLoop fills a Song of the kind placeCrateLoop takes as its loop.
 */
#include "edits/LiveGridEdits.h"

#include <song/SongFile.h>
#include <song/SongPaths.h>

#include <algorithm>
#include <cmath>

namespace veskdaw::livegrid
{

int sceneCount (const Song* song)
{
    if (song == nullptr)
        return 4;
    size_t n = (size_t) song->scenes.size();
    for (const auto& t : song->tracks)
        n = std::max (n, t.slots.size());
    // With 2 scene names and a longest slot list of 7 the result is 7; with 2 and 1 it is 4.
    return std::max (4, (int) n);
}

juce::String sceneTitle (const Song& song, int n)
{
    if (n >= 0 && n < song.scenes.size() && song.scenes[n].isNotEmpty())
        return song.scenes[n];
    return "Scene " + juce::String (n + 1);
}

bool ensureSceneNames (Song& song, int count)
{
    bool changed = false;
    while (song.scenes.size() < count)
    {
        song.scenes.add ("Scene " + juce::String (song.scenes.size() + 1));
        changed = true;
    }
    return changed;
}

bool slotExists (const Song& song, int track, int slot)
{
    // Negative numbers are ruled out before the casts to size_t, which would turn -1 into a huge
    // index.
    return track >= 0 && track < (int) song.tracks.size() && slot >= 0
           && slot < (int) song.tracks[(size_t) track].slots.size();
}

const SongSlot* findSlot (const Song& song, int track, int slot)
{
    return slotExists (song, track, slot) ? &song.tracks[(size_t) track].slots[(size_t) slot] : nullptr;
}

namespace
{
SongSlot* findSlot (Song& song, int track, int slot)
{
    return slotExists (song, track, slot) ? &song.tracks[(size_t) track].slots[(size_t) slot] : nullptr;
}

// Compares values exactly and notes in stored order, so the same notes in another order count as a
// difference.
bool sameSlot (const SongSlot& a, const SongSlot& b)
{
    if (a.present != b.present || a.name != b.name || a.lengthBeats != b.lengthBeats || a.audioFile != b.audioFile
        || a.offsetSec != b.offsetSec || a.sourceBpm != b.sourceBpm || a.stretch != b.stretch || a.follow != b.follow
        || a.followChance != b.followChance || a.notes.size() != b.notes.size())
        return false;
    for (size_t i = 0; i < a.notes.size(); ++i)
    {
        const auto& x = a.notes[i];
        const auto& y = b.notes[i];
        if (x.start != y.start || x.len != y.len || x.pitch != y.pitch || x.vel != y.vel || x.chance != y.chance)
            return false;
    }
    return true;
}
} // namespace

bool canSeed (const Song& song, int track, int slot)
{
    if (track < 0 || slot < 0 || track >= (int) song.tracks.size())
        return false;
    const auto* s = findSlot (song, track, slot);
    // A slot number past the end of the track's list counts as free, because seedSlot grows the
    // list.
    return s == nullptr || ! s->present;
}

bool seedSlot (Song& song, int track, int slot)
{
    if (! canSeed (song, track, slot))
        return false;
    auto& t = song.tracks[(size_t) track];
    if (slot >= (int) t.slots.size())
        t.slots.resize ((size_t) slot + 1);
    // Taken only after the resize, which may move the slots in memory.
    auto& s = t.slots[(size_t) slot];
    s.present = true;
    s.lengthBeats = 16.0;
    s.name = t.name + " " + juce::String::charToString ((juce::juce_wchar) ('A' + slot % 26));
    // The start alone decides: a note at beat 15.5 with length 2 is copied with its full length.
    for (const auto& n : t.notes)
        if (n.start < 16.0)
            s.notes.push_back (n);
    ensureSceneNames (song, slot + 1);
    return true;
}

bool clearSlot (Song& song, int track, int slot)
{
    auto* s = findSlot (song, track, slot);
    if (s == nullptr || ! s->present)
        return false;
    *s = SongSlot();
    return true;
}

bool columnHasSlots (const Song& song, int column)
{
    for (int t = 0; t < (int) song.tracks.size(); ++t)
        if (const auto* s = findSlot (song, t, column); s != nullptr && s->present)
            return true;
    return false;
}

bool clearColumn (Song& song, int column)
{
    bool changed = false;
    // clearSlot stands to the left of ||, so it still runs for the remaining tracks once changed
    // is true.
    for (int t = 0; t < (int) song.tracks.size(); ++t)
        changed = clearSlot (song, t, column) || changed;
    return changed;
}

bool setFollow (Song& song, int track, int slot, const juce::String& follow)
{
    if (follow.isNotEmpty() && follow != "next" && follow != "any" && follow != "stop")
        return false;
    auto* s = findSlot (song, track, slot);
    if (s == nullptr || s->follow == follow)
        return false;
    s->follow = follow;
    return true;
}

bool setFollowChance (Song& song, int track, int slot, double chance)
{
    auto* s = findSlot (song, track, slot);
    // NaN would pass through jlimit unchanged, so it is refused here; infinity is refused as well,
    // not clamped.
    if (s == nullptr || ! std::isfinite (chance))
        return false;
    chance = juce::jlimit (0.0, 1.0, chance);
    // Compared after the clamp: 1.7 on a slot that already holds 1.0 changes nothing.
    if (s->followChance == chance)
        return false;
    s->followChance = chance;
    return true;
}

juce::String renameResult (const Song& song, int n, const juce::String& text)
{
    if (n < 0)
        return {};
    const auto name = text.trim().substring (0, 18);
    if (name.isEmpty())
        return {};
    const auto stored = n < song.scenes.size() ? song.scenes[n] : juce::String();
    return name == stored ? juce::String() : name;
}

bool renameScene (Song& song, int n, const juce::String& text)
{
    // Asked before the padding below: once "Scene 3" had been stored as filler, typing that same
    // text would look like no change.
    const auto name = renameResult (song, n, text);
    if (name.isEmpty())
        return false;
    ensureSceneNames (song, n + 1);
    song.scenes.set (n, name);
    return true;
}

bool placeCrateLoop (Song& song, int track, int column, const Song& loop, const juce::String& id)
{
    if (track < 0 || track >= (int) song.tracks.size() || column < 0 || loop.tracks.empty())
        return false;
    const auto before = song.scenes;
    auto& t = song.tracks[(size_t) track];
    // A copy, not a reference: the slot is overwritten below and the old state is needed for the
    // comparison at the end.
    const auto old = column < (int) t.slots.size() ? t.slots[(size_t) column] : SongSlot();
    if (column >= (int) t.slots.size())
        t.slots.resize ((size_t) column + 1);
    auto& s = t.slots[(size_t) column];
    s.present = true;
    s.name = id.substring (0, 14);
    s.lengthBeats = loop.totalBeats();
    s.notes.clear();
    for (const auto& lt : loop.tracks)
        s.notes.insert (s.notes.end(), lt.notes.begin(), lt.notes.end());
    ensureSceneNames (song, column + 1);
    // Dropping the same loop on the same cell twice gives an equal slot and equal names, so the
    // second drop returns false.
    return ! sameSlot (old, s) || song.scenes != before;
}

double loopFraction (double playedBeats, double loopBeats)
{
    // Written as a negated > so that a NaN loop length fails the test too.
    if (! (loopBeats > 1.0e-9) || ! std::isfinite (playedBeats) || ! std::isfinite (loopBeats))
        return -1.0;
    // 10 beats into a 4-beat loop leave a remainder of 2, so 0.5. A negative position counts as 0.
    const double f = std::fmod (std::max (0.0, playedBeats), loopBeats) / loopBeats;
    return f >= 1.0 ? 0.0 : f;
}

bool readCrateLoop (const juce::File& crate, const juce::String& id, Song& loop)
{
    const auto stem = safeFileStem (id);
    const auto file = crate.getChildFile (stem + ".json");
    if (stem != id || file.getParentDirectory() != crate)
        return false;
    // Parsed into a local song, so a failed read leaves the caller's loop untouched.
    Song read;
    if (! parseSong (file, read) || read.tracks.empty())
        return false;
    loop = std::move (read);
    return true;
}

} // namespace veskdaw::livegrid
