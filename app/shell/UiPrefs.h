#pragma once
// The user's preference file, ".config/veskdaw/ui.json" below the home
// folder: one JSON object of strings, booleans and numbers. Every read opens
// the file again (no cache), so two windows see each other's changes; every
// save re-reads, sets one key and rewrites the whole object, keeping keys
// this program does not know. A missing or damaged file reads as defaults.
//
// The typed accessors below hold each known key's default and clamps and the
// rules of when a key is not written (snapshot runs, sandbox runs, songs
// whose name begins with "_"). The window reads and writes the user's file
// through UiPrefs::forUser().

#include <juce_core/juce_core.h>

#include <cmath>

namespace veskdaw
{

class UiPrefs
{
public:
    // Modes that change what is read or written (VESKDAW_SNAPSHOT,
    // VESKDAW_SANDBOX: set or not).
    struct Mode
    {
        bool snapshot = false;
        bool sandbox = false;
    };

    // The file below `home`; musicFolder is the default media folder (home's
    // "Music" when empty).
    explicit UiPrefs (const juce::File& home);
    UiPrefs (const juce::File& home, Mode mode, const juce::File& musicFolder = {});

    // The user's home, music folder and mode from the environment.
    static UiPrefs forUser();

    static juce::File fileFor (const juce::File& home) { return home.getChildFile (".config/veskdaw/ui.json"); }
    const juce::File& file() const { return prefsFile; }
    const Mode& mode() const { return runMode; }

    // The value converted the framework's way (a string holding a number
    // reads as that number, any non-zero number as true), or `fallback` when
    // the file holds no object with the key.
    juce::String loadString (const juce::String& key, const juce::String& fallback) const;
    bool loadBool (const juce::String& key, bool fallback) const;
    double loadDouble (const juce::String& key, double fallback) const;

    // Read-modify-write of one key. False when the key is empty or the file
    // could not be written.
    bool saveString (const juce::String& key, const juce::String& value) const;
    bool saveBool (const juce::String& key, bool value) const;
    bool saveDouble (const juce::String& key, double value) const;

    // ---- Known keys.
    static constexpr double minUiScale = 0.75, maxUiScale = 1.75;
    static double clampUiScale (double scale);
    // Scales this close to 1 leave the global scale factor alone.
    static bool scaleNeedsApplying (double scale) { return std::abs (scale - 1.0) > 0.005; }
    // "uiScale" clamped, 1 when absent; 1 in snapshot runs (not read there).
    double uiScale() const;
    // Clamps, stores "uiScale" and returns the clamped scale.
    double setUiScale (double scale) const;
    // The status line after a scale change.
    static juce::String uiScaleStatus (double scale);

    // "lastSong": empty in snapshot runs. Remembering skips snapshot runs and
    // stems beginning with "_" (returns false then).
    juce::String lastSong() const;
    bool rememberLastSong (const juce::String& stem) const;

    juce::String lastGoodAudioOut() const { return loadString ("lastGoodAudioOut", {}); }
    bool saveLastGoodAudioOut (const juce::String& device) const;

    // The jam box settings; never written in sandbox runs.
    juce::String jamGenre() const { return loadString ("jamGenre", "house"); }
    juce::String jamVibe() const { return loadString ("jamVibe", {}); }
    double jamGain() const { return loadDouble ("jamGain", 1.0); }
    bool saveJamGenre (const juce::String& genre) const;
    bool saveJamVibe (const juce::String& vibe) const;
    bool saveJamGain (double gain) const;

    bool seedSkeleton() const { return loadBool ("seedSkeleton", false); }
    bool dockMore() const { return loadBool ("dockMore", false); }
    bool click() const { return loadBool ("click", false); }
    double clickCountIn() const { return loadDouble ("clickCountIn", 0.0); }
    double clickGain() const { return loadDouble ("clickGain", 0.6); }
    bool clickRecOnly() const { return loadBool ("clickRecOnly", false); }
    bool clickBars() const { return loadBool ("clickBars", true); }
    // Read only: the user sets these by hand.
    juce::String clockFollow() const { return loadString ("clockFollow", {}); }
    bool birthOnNew() const { return loadBool ("birthOnNew", false); }
    // Voice mode hears free dictation instead of the producer's phrase list.
    bool voiceFreeDictation() const { return loadBool ("voiceFreeDictation", false); }

    // "genreFor:" + song name: the genre, "|", and who chose it ("user" or
    // empty). Split at the last "|"; a text without one is all genre.
    struct GenreChoice
    {
        juce::String genre, source;
    };
    static juce::String genreKey (const juce::String& songName) { return "genreFor:" + songName; }
    GenreChoice genreFor (const juce::String& songName) const;
    // Skipped (false) for "_" songs and in sandbox and snapshot runs.
    bool saveGenreFor (const juce::String& songName, const GenreChoice& choice) const;

    // "mediaFolders": a list of absolute folder paths; entries that are not
    // texts or not absolute are left out. The music folder when the key is
    // absent or not a list.
    juce::Array<juce::File> mediaFolders() const;
    bool saveMediaFolders (const juce::Array<juce::File>& folders) const;

private:
    juce::var load (const juce::String& key) const; // void when absent
    bool save (const juce::String& key, const juce::var& value) const;

    juce::File prefsFile;
    juce::File music;
    Mode runMode;
};

} // namespace veskdaw
