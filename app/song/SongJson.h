#pragma once
// JSON text for song files, snapshots, preferences and state files.
//
// The layout is the framework's: in multi-line form every object member and
// array item on its own line, indented by two spaces per level, "key": value,
// CRLF line ends; in one-line form ", " between items. Numbers are written as
// the shortest text that reads back to the same double, with at most 15
// decimals; whole doubles keep a ".0" and integers are written without one.

#include "Song.h"

#include <string>

namespace veskdaw
{

// JSON text of any value. Multi-line text uses CRLF line ends.
juce::String toJsonText (const juce::var& value, bool multiLine);

// The exact text of a song file: toJsonText (songToVar (song), true), made
// directly from the records.
juce::String songToJsonText (const Song& song);
// The same text as UTF-8 bytes, for writing to a file without a conversion.
std::string songToJsonUtf8 (const Song& song);

// The text of one double as it appears in JSON ("null" when not finite).
juce::String jsonNumberText (double value);

// Parses JSON text into a value. Accepts what the framework's reader accepts
// at the top level (an object or an array), refuses nesting deeper than
// maxJsonDepth. Returns false (and leaves `out` void) on a syntax error.
constexpr int maxJsonDepth = 64;
bool parseJsonText (const char* utf8, size_t numBytes, juce::var& out);
bool parseJsonText (const juce::String& text, juce::var& out);

// True when `file` (symbolic links followed) is a regular file: not a folder,
// FIFO, socket or device, which a reader could block on or never finish.
bool isRegularFile (const juce::File& file);

// Reads a JSON file that comes from outside the program (a capture, a kit, a
// state file) through parseJsonText and its depth limit. Only regular files
// of at most maxBytes are read; UTF-16 text with a byte-order mark is turned
// into UTF-8 first. On failure `out` is void and `error`, when given, says
// why ("not a regular file", "larger than ... bytes", "not JSON", ...).
constexpr juce::int64 maxJsonFileBytes = (juce::int64) 64 << 20;
bool readJsonFile (const juce::File& file, juce::var& out, juce::String* error = nullptr,
                   juce::int64 maxBytes = maxJsonFileBytes);

} // namespace veskdaw
