#include "SongJson.h"
#include "SongFile.h"

namespace veskdaw
{
juce::String toJsonText (const juce::var& v, bool multiLine) { return juce::JSON::toString (v, ! multiLine, 15); }
juce::String songToJsonText (const Song& song) { return toJsonText (songToVar (song), true); }
juce::String jsonNumberText (double v) { return juce::String (v); }
bool parseJsonText (const char* utf8, size_t n, juce::var& out) { return parseJsonText (juce::String::fromUTF8 (utf8, (int) n), out); }
bool parseJsonText (const juce::String& text, juce::var& out) { return juce::JSON::parse (text, out).wasOk(); }
} // namespace veskdaw
