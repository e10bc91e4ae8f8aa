/*
 * Gives typed access to one JSON preference file. Reads and writes pass through one private load
 * and one private save, and the typed methods add defaults, clamps and the run modes' restrictions
 * on top. The object holds just paths and mode flags, so its methods are const even when they
 * change the file.
 */
#include "UiPrefs.h"
#include <song/RunSettings.h>

#include "JsonObjectFile.h"

#include <cmath>
#include <cstdlib>

namespace veskdaw
{

UiPrefs::UiPrefs (const juce::File& home) : UiPrefs (home, Mode())
{
}

UiPrefs::UiPrefs (const juce::File& home, Mode mode, const juce::File& musicFolder)
    : prefsFile (fileFor (home)),
      music (musicFolder == juce::File() ? home.getChildFile ("Music") : musicFolder),
      runMode (mode)
{
}

UiPrefs UiPrefs::forUser()
{
    // The mode is taken once here and stays fixed for the life of the object.
    Mode m;
    m.snapshot = veskdaw::runSettings().snapshot();
    m.sandbox = veskdaw::runSettings().sandbox();
    return UiPrefs (juce::File::getSpecialLocation (juce::File::userHomeDirectory), m,
                    juce::File::getSpecialLocation (juce::File::userMusicDirectory));
}

juce::var UiPrefs::load (const juce::String& key) const
{
    // An Identifier must not be made from an empty string, so this test comes before the file is
    // opened.
    if (key.isEmpty())
        return {};
    auto object = objectfile::read (prefsFile);
    const juce::Identifier id (key);
    if (! object->hasProperty (id))
        return {};
    return object->getProperty (id);
}

bool UiPrefs::save (const juce::String& key, const juce::var& value) const
{
    if (key.isEmpty())
        return false;
    return objectfile::update (prefsFile, [&] (juce::DynamicObject& o) { o.setProperty (key, value); });
}

juce::String UiPrefs::loadString (const juce::String& key, const juce::String& fallback) const
{
    const auto v = load (key);
    // Void stands for an absent key, so a stored empty text wins over the fallback; a stored false
    // or 0 does the same in the two readers below.
    return v.isVoid() ? fallback : v.toString();
}

bool UiPrefs::loadBool (const juce::String& key, bool fallback) const
{
    const auto v = load (key);
    return v.isVoid() ? fallback : static_cast<bool> (v);
}

double UiPrefs::loadDouble (const juce::String& key, double fallback) const
{
    const auto v = load (key);
    return v.isVoid() ? fallback : static_cast<double> (v);
}

bool UiPrefs::saveString (const juce::String& key, const juce::String& value) const { return save (key, value); }
bool UiPrefs::saveBool (const juce::String& key, bool value) const { return save (key, value); }
bool UiPrefs::saveDouble (const juce::String& key, double value) const { return save (key, value); }

double UiPrefs::clampUiScale (double scale)
{
    // NaN compares false with both limits and would pass through the clamp unchanged. Infinities
    // also end at 1 here, not at a limit.
    if (! std::isfinite (scale))
        return 1.0;
    return juce::jlimit (minUiScale, maxUiScale, scale);
}

double UiPrefs::uiScale() const
{
    return runMode.snapshot ? 1.0 : clampUiScale (loadDouble ("uiScale", 1.0));
}

double UiPrefs::setUiScale (double scale) const
{
    // The caller gets the clamped scale whether or not the write succeeds, so a read-only file
    // still lets the scale change for this session.
    const double s = clampUiScale (scale);
    saveDouble ("uiScale", s);
    return s;
}

juce::String UiPrefs::uiScaleStatus (double scale)
{
    return "UI scale " + juce::String (juce::roundToInt (scale * 100.0))
         + "% (whole program - View menu or ctrl+shift+= / -)";
}

juce::String UiPrefs::lastSong() const
{
    return runMode.snapshot ? juce::String() : loadString ("lastSong", {});
}

bool UiPrefs::rememberLastSong (const juce::String& stem) const
{
    if (runMode.snapshot || stem.startsWithChar ('_'))
        return false;
    return saveString ("lastSong", stem);
}

bool UiPrefs::saveLastGoodAudioOut (const juce::String& device) const
{
    // An empty name is refused, which keeps the last working device on record.
    return device.isNotEmpty() && saveString ("lastGoodAudioOut", device);
}

// The mode is tested first, so a sandbox run returns false without touching the file.
bool UiPrefs::saveJamGenre (const juce::String& genre) const { return ! runMode.sandbox && saveString ("jamGenre", genre); }
bool UiPrefs::saveJamVibe (const juce::String& vibe) const { return ! runMode.sandbox && saveString ("jamVibe", vibe); }
bool UiPrefs::saveJamGain (double gain) const { return ! runMode.sandbox && saveDouble ("jamGain", gain); }

UiPrefs::GenreChoice UiPrefs::genreFor (const juce::String& songName) const
{
    const auto text = loadString (genreKey (songName), {});
    // Taking the last bar lets a genre contain one: "a|b|user" splits into "a|b" and "user". An
    // absent key reads as empty text and gives two empty fields.
    const int bar = text.lastIndexOfChar ('|');
    if (bar < 0)
        return { text, {} };
    return { text.substring (0, bar), text.substring (bar + 1) };
}

bool UiPrefs::saveGenreFor (const juce::String& songName, const GenreChoice& choice) const
{
    if (songName.startsWithChar ('_') || runMode.sandbox || runMode.snapshot)
        return false;
    // The bar is written even when the source is empty, so "a|b" is stored as "a|b|" and reads
    // back whole.
    return saveString (genreKey (songName), choice.genre + "|" + choice.source);
}

juce::Array<juce::File> UiPrefs::mediaFolders() const
{
    const auto v = load ("mediaFolders");
    const auto* list = v.getArray();
    // This covers an absent key and a value of another type. A stored empty list is different: it
    // passes on and returns no folders, so a user who removed them all does not get the music
    // folder back.
    if (list == nullptr)
        return { music };
    juce::Array<juce::File> out;
    // A File must be built from an absolute path, so the check comes before the construction.
    // Repeated folders are kept once, at their first position.
    for (const auto& item : *list)
        if (item.isString() && juce::File::isAbsolutePath (item.toString()))
            out.addIfNotAlreadyThere (juce::File (item.toString()));
    return out;
}

bool UiPrefs::saveMediaFolders (const juce::Array<juce::File>& folders) const
{
    // Full paths are stored because the reader above drops relative ones.
    juce::Array<juce::var> list;
    for (const auto& f : folders)
        list.add (f.getFullPathName());
    return save ("mediaFolders", list);
}

} // namespace veskdaw
