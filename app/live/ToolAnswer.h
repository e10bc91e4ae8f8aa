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

// What a tool job needs from the window that owns it. Unset hooks do nothing.
struct ToolHost
{
    // Runs fn on the message thread after ms milliseconds while the owner lives.
    std::function<void (int ms, std::function<void()> fn)> later;
    std::function<void (const juce::String&)> setStatus;
    std::function<void (const juce::String&)> appendActivity;
    // Level 2: an error card and an "[error] " activity line.
    std::function<void (int level, const juce::String&)> narrate;
    // The current song: its name (empty while none) and its file.
    std::function<juce::String()> songName;
    std::function<juce::File()> songFile;
    // The payload root (its "tools" folder holds the scripts) and the interpreter.
    std::function<juce::File()> root;
    std::function<juce::String()> python;

    void status (const juce::String& t) const { if (setStatus) setStatus (t); }
    void activity (const juce::String& t) const { if (appendActivity) appendActivity (t); }
    void report (int level, const juce::String& t) const { if (narrate) narrate (level, t); }
    juce::String currentName() const { return songName ? songName() : juce::String(); }
    juce::File currentFile() const { return songFile ? songFile() : juce::File(); }
    // <python> <root>/tools/<script>, then the arguments.
    juce::StringArray command (const juce::String& script, const juce::StringArray& args) const;
};

} // namespace veskdaw
