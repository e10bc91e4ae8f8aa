/*
 * Merges two changed songs against their common base. mergeSongs turns the three songs into JSON
 * objects and asks pick about each top-level key; "tracks" goes to mergeTracks instead, which asks
 * pick about each track name. The chosen values are gathered in a new object, which is read back
 * as a song through its JSON text. The first collision ends the merge, and `out` is written only
 * when everything has succeeded.
 */
#include "SongMerge.h"

#include "SongFile.h"
#include "SongJson.h"

#include <map>

namespace veskdaw
{
namespace
{
juce::String textOf (const juce::var& v) { return toJsonText (v, false); }

// Which side's value a member takes; false on a collision.
bool pick (const juce::var* base, const juce::var* ours, const juce::var* theirs, const juce::var*& out)
{
    // Values are compared as text. No JSON text can equal the marker for a missing member, as
    // control characters are escaped there. The literal is split so that the 'a' is not read as
    // part of the hex escape.
    const auto t = [] (const juce::var* v) { return v == nullptr ? juce::String ("\x01" "absent") : textOf (*v); };
    const auto b = t (base), o = t (ours), th = t (theirs);
    // With base 120, ours 120 and theirs 128 the result is 128; with ours 125 it is a collision. A
    // null `out` is a valid choice: the chosen side has no such member.
    if (o == b || o == th)
        out = theirs;
    else if (th == b)
        out = ours;
    else
        return false;
    return true;
}

struct Tracks
{
    std::vector<juce::String> order;
    std::map<juce::String, juce::var> byName;
    bool unique = true;

    explicit Tracks (const juce::var& list)
    {
        if (auto* a = list.getArray())
            for (const auto& t : *a)
            {
                // Tracks without a name get the empty string, so two of them already clear
                // `unique`.
                const auto name = t.getProperty ("name", {}).toString();
                if (byName.count (name) != 0)
                    unique = false;
                order.push_back (name);
                byName[name] = t;
            }
    }
    const juce::var* find (const juce::String& name) const
    {
        auto it = byName.find (name);
        return it == byName.end() ? nullptr : &it->second;
    }
};

bool mergeTracks (const juce::var& base, const juce::var& ours, const juce::var& theirs, juce::var& out,
                  juce::String& conflict)
{
    const Tracks b (base), o (ours), th (theirs);
    if (! b.unique || ! o.unique || ! th.unique)
    {
        // tracks without one name each are merged as one value
        const juce::var* chosen = nullptr;
        if (! pick (&base, &ours, &theirs, chosen))
        {
            conflict = "tracks";
            return false;
        }
        out = *chosen;
        return true;
    }
    // Their order first, then the tracks only this window added, in its order.
    std::vector<juce::String> names = th.order;
    for (const auto& n : o.order)
        if (th.find (n) == nullptr && b.find (n) == nullptr)
            names.push_back (n);
    for (const auto& n : b.order)
        if (th.find (n) == nullptr && o.find (n) != nullptr)
            names.push_back (n); // they removed it: kept only if we changed it (a conflict below)

    juce::Array<juce::var> merged;
    for (const auto& n : names)
    {
        const juce::var* chosen = nullptr;
        if (! pick (b.find (n), o.find (n), th.find (n), chosen))
        {
            conflict = "track '" + n + "'";
            return false;
        }
        // Null means that one side removed the track and the other left it as in the base, so it
        // is dropped.
        if (chosen != nullptr)
            merged.add (*chosen);
    }
    out = merged;
    return true;
}
} // namespace

bool mergeSongs (const Song& base, const Song& ours, const Song& theirs, Song& out, juce::String& conflict)
{
    const auto b = songToVar (base), o = songToVar (ours), th = songToVar (theirs);
    auto* bo = b.getDynamicObject();
    auto* oo = o.getDynamicObject();
    auto* to = th.getDynamicObject();
    if (bo == nullptr || oo == nullptr || to == nullptr)
    {
        conflict = "song";
        return false;
    }

    juce::StringArray keys;
    for (auto* obj : { to, oo, bo })
        for (const auto& p : obj->getProperties())
            keys.addIfNotAlreadyThere (p.name.toString());

    auto* result = new juce::DynamicObject();
    // Owns the object from here on, so the early returns below free it.
    const juce::var holder (result);
    for (const auto& key : keys)
    {
        const juce::Identifier id (key);
        auto at = [&id] (juce::DynamicObject* obj) -> const juce::var* {
            return obj->getProperties().getVarPointer (id);
        };
        if (key == "tracks")
        {
            juce::var tracks;
            if (! mergeTracks (bo->getProperty (id), oo->getProperty (id), to->getProperty (id), tracks, conflict))
                return false;
            result->setProperty (id, tracks);
            continue;
        }
        const juce::var* chosen = nullptr;
        if (! pick (at (bo), at (oo), at (to), chosen))
        {
            conflict = key;
            return false;
        }
        if (chosen != nullptr)
            result->setProperty (id, *chosen);
    }

    // Read into a separate song, so that a failure leaves `out` untouched. A merge that drops
    // every track also fails here, as parseSongText is true only with at least one track.
    Song merged;
    if (! parseSongText (toJsonText (holder, true), merged))
    {
        conflict = "song";
        return false;
    }
    out = std::move (merged);
    return true;
}

} // namespace veskdaw
