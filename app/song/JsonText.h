#pragma once
// The pieces of the JSON text writer, shared by toJsonText and the song
// writer (which writes a song's text without making framework values first).

#include <juce_core/juce_core.h>

#include <string>

namespace veskdaw::jsontext
{
void appendNumber (std::string& out, double value);
void appendString (std::string& out, const juce::String& text);
void appendString (std::string& out, const char* utf8); // NUL-terminated
void appendIndent (std::string& out, int spaces);
// A value whose own text starts at the current position; `indent` is the
// indentation of the line it is on (its members go two further in).
void appendValue (std::string& out, const juce::var& value, int indent, bool multiLine);
} // namespace veskdaw::jsontext
