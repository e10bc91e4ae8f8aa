#pragma once
// The loop crate: the folder "songs/crate" of the payload root, one song file
// per kept loop (with its render beside it when the loop had one). A kept
// loop is written whole as a song file with its provenance under "_crate"
// (the loop prompt, when it was kept, the song that was open) after the
// song's own keys. The folder is read afresh each time it is listed.

#include <song/Song.h>

#include <juce_core/juce_core.h>

namespace veskdaw::loops
{

// songs/crate under the given payload root (existing or not).
juce::File crateFolder (const juce::File& payloadRoot);

// The file-name slug of a loop prompt: lower case, only a-z, 0-9 and blanks
// kept, trimmed, blanks turned into "_", cut to 24; "loop" when empty.
juce::String crateSlug (const juce::String& prompt);

// slug-MMDD-HHMM-n.json for card number n (index + 1) kept at local time `at`.
juce::String crateFileName (const juce::String& prompt, const juce::Time& at, int cardNumber);

// The crate file's text: the loop as a song file, "_crate" last.
juce::String crateFileText (const Song& loop, const juce::String& prompt, const juce::Time& keptAt,
                            const juce::String& fromSong);

struct KeepRequest
{
    juce::File loopFile;      // songs/<loop name>.json
    juce::File crate;         // the crate folder
    juce::String prompt;      // the loop prompt as sent
    juce::String fromSong;    // the song open when kept
    juce::Time at;            // local time of keeping
    int cardNumber = 1;
};

struct KeepResult
{
    bool kept = false;
    juce::File file;          // the crate file written
    juce::String error;       // why nothing was written (empty for an unreadable loop)
};

// Reads the loop, writes the crate file whole (replacing one of the same
// name) and copies its render beside it when there is one. An unreadable
// loop writes nothing.
KeepResult keep (const KeepRequest&);

// The crate's "*.json" files (not recursive), in case-insensitive name order.
juce::Array<juce::File> listCrate (const juce::File& crate);

// Deletes a crate file and its ".wav" companion when there is one. False
// when the file is not a crate file of that folder or could not be deleted.
bool deleteFromCrate (const juce::File& crate, const juce::File& file);

} // namespace veskdaw::loops
