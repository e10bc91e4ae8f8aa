#pragma once
// Small helpers shared by the song model tests.

#include "song/SongFile.h"
#include "song/SongJson.h"

#include <gtest/gtest.h>

namespace songtest
{
// Reads a song from JSON text; the bool result goes to `ok` when given.
inline veskdaw::Song read (const char* json, bool* ok = nullptr)
{
    veskdaw::Song s;
    const bool r = veskdaw::parseSongText (juce::String::fromUTF8 (json), s);
    if (ok != nullptr)
        *ok = r;
    return s;
}

// One-line JSON text of a value, for compact comparisons.
inline juce::String line (const juce::var& v)
{
    return veskdaw::toJsonText (v, false);
}

// A property of an object value, by path of names and indices ("tracks/0/source").
inline juce::var at (const juce::var& root, const juce::String& path)
{
    juce::var v = root;
    for (const auto& part : juce::StringArray::fromTokens (path, "/", ""))
    {
        if (part.containsOnly ("0123456789"))
            v = v[part.getIntValue()];
        else
            v = v.getProperty (juce::Identifier (part), juce::var());
    }
    return v;
}

inline juce::StringArray keysOf (const juce::var& obj)
{
    juce::StringArray keys;
    if (auto* o = obj.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

inline juce::File fixture (const char* name)
{
    return juce::File (VESKDAW_SONG_FIXTURES).getChildFile (name);
}

inline juce::File bundledSong (const char* name)
{
    return juce::File (VESKDAW_SONG_FIXTURES).getParentDirectory().getParentDirectory()
        .getParentDirectory().getParentDirectory().getChildFile ("songs").getChildFile (name);
}
} // namespace songtest
