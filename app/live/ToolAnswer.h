#pragma once
// Reading the answers of the analysis tools, and what every tool job needs
// from its owner.

#include "song/Chords.h"
#include "song/Song.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace veskdaw
{

// The JSON answer of a tool: its output from the first "{" to the end (the
// whole output when there is none), through the bounded JSON reader; when
// that does not parse (a log line held a brace), from the first later line
// that begins with "{" and parses to the end. Void when nothing is JSON;
// isJsonObject() tells an answer from anything else.
juce::var answerFromOutput (const juce::String& output);

// A JSON object (the framework's isObject() holds for arrays too).
inline bool isJsonObject (const juce::var& v)
{
    return v.getDynamicObject() != nullptr;
}

// Every line of the output that begins with prefix and whose rest is a JSON
// object, in order.
std::vector<juce::var> prefixedObjects (const juce::String& output, const juce::String& prefix);

// The energy curve of "ENERGY_JSON " lines: every number of every line's
// "curve", appended in order (non-numbers skipped).
std::vector<float> energyFromOutput (const juce::String& output);

// The chord runs of the last "CHORDS_JSON " line whose JSON is an object
// (chordRunsFromVar of its "chords"); `found` tells whether there was one.
std::vector<ChordRun> chordRunsFromOutput (const juce::String& output, const std::function<double (double)>& beatOfBar,
                                           bool& found);

// The genre hint of the mastering tools: the text of "genre" in the song's
// "_loop" object, trimmed; empty when absent.
juce::String genreHint (const Song& song);

// What a tool job needs of the window that owns it: calls after a while,
// the status and activity lines and the error cards; and where the tools
// are (the payload's own unless the owner says otherwise).
class ToolWindow
{
public:
    virtual ~ToolWindow() = default;
    // Runs fn on the message thread after ms milliseconds while the owner lives.
    virtual void later (int ms, std::function<void()> fn) = 0;
    virtual void status (const juce::String&) = 0;
    virtual void activity (const juce::String&) = 0;
    // Level 2: an error card and an "[error] " activity line.
    virtual void report (int level, const juce::String&) = 0;
    // The payload root (its "tools" folder holds the scripts) and the interpreter.
    virtual juce::File root();
    virtual juce::String python();
};

// ... and the current song.
class ToolHost : public ToolWindow
{
public:
    // Its name (empty while none) and its file.
    virtual juce::String currentName() = 0;
    virtual juce::File currentFile() = 0;
    // <python> <root>/tools/<script>, then the arguments.
    juce::StringArray command (const juce::String& script, const juce::StringArray& args);
};

} // namespace veskdaw
