#pragma once
// The block clipboard and its text on the system clipboard: one JSON object
// on one line, {"veskdaw_notes": [...], "veskdaw_clips": [...]}, starts
// relative to the block's origin. The text may come from anywhere, so it is
// read with the song reader's parser (nesting limit), only up to a size cap,
// and a clip survives only when its file is one the song reader may open.

#include <song/Song.h>

#include <functional>
#include <vector>

namespace veskdaw
{

struct BlockClipboard
{
    std::vector<SongNote> notes;
    std::vector<int> noteTracks;       // source track per note; empty when from outside
    std::vector<SongAudioClip> clips;
    std::vector<int> clipTracks;       // source track per clip; empty when from outside

    bool empty() const { return notes.empty() && clips.empty(); }
    void clear() { *this = {}; }
};

// Clipboard texts longer than this are not read at all.
constexpr int maxClipboardChars = 4 << 20;

// The clipboard text of notes and clips (the clip list only when not empty).
juce::String clipboardText (const std::vector<SongNote>& notes, const std::vector<SongAudioClip>& clips);

// May the song reader open the clip file this text names? (The window's
// answer is the song path rule: inside the payload or the media folders.)
using ClipFileCheck = std::function<bool (const juce::String& file)>;

struct ClipboardContent
{
    std::vector<SongNote> notes;
    std::vector<SongAudioClip> clips;
    juce::String refused; // why a block text was not read (too large), for the status line
    bool empty() const { return notes.empty() && clips.empty(); }
};

// The status text for a block text over the cap, empty when it is not one.
juce::String clipboardRefusal (const juce::String& text);

// Reads a clipboard text: nothing unless it starts with {"veskdaw_notes",
// fits the cap and parses as an object (a block text over the cap says so in
// `refused`). Notes: length at least 0.05, pitch 0..127, velocity 0..1,
// chance 1 unless given; every number held inside the song model's ranges.
// Clips without a file, or with a file the check refuses, are dropped.
ClipboardContent readClipboardText (const juce::String& text, const ClipFileCheck& fileAllowed);

// The notes of a clipboard text (the piano roll's paste reads these).
std::vector<SongNote> notesFromClipText (const juce::String& text);

// True when the content equals the clipboard's notes and clips (chance is
// not compared; positions within 1e-9).
bool sameContent (const ClipboardContent& content, const BlockClipboard& clip);

} // namespace veskdaw
