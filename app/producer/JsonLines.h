#pragma once
// Tailing a file of JSON lines that another process appends to: each poll
// reads only the bytes added since the last one and hands back the complete
// lines; a partial last line waits for its line feed, and a file that shrank
// (truncated or replaced) is read again from its start.
//
// The file is another process's: each poll reads at most a budget of bytes
// (never the file's whole size), a line longer than the line limit is dropped
// up to its next line feed, and a file that grew by more than the backlog
// limit (a sparse jump, a runaway writer) is read on from near its end.

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace veskdaw
{

struct JsonLinesLimits
{
    size_t bytesPerPoll = (size_t) 4 << 20;
    size_t maxLineBytes = (size_t) 8 << 20;
    juce::int64 maxBacklog = (juce::int64) 64 << 20;
};

class JsonLinesTail
{
public:
    using Limits = JsonLinesLimits;

    explicit JsonLinesTail (juce::File file, Limits limits = {}) : file (std::move (file)), limits (limits) {}

    // Skips everything the file holds now (lines written before the start).
    void startAtEnd();

    // The new complete lines, without their line ends; empty lines dropped.
    std::vector<std::string> poll();

    juce::int64 offset() const { return readOffset; }
    const juce::File& path() const { return file; }

    // Lines dropped (too long, or cut by a backlog skip) and bytes skipped
    // since the last call; both reset by the call.
    std::pair<int, juce::int64> takeDropped();

private:
    juce::File file;
    Limits limits;
    juce::int64 readOffset = 0;
    std::string pending;   // the start of a line whose line feed has not come yet
    bool dropping = false; // inside a dropped line: skip to its line feed
    int droppedLines = 0;
    juce::int64 skippedBytes = 0;

    void dropPending();
};

// Parses one line of a JSON-lines file into an object. A line whose start
// was torn off a writer killed mid-line (its bytes run into the next writer's
// line) gives the whole event that follows the torn bytes: `tornBytes` says
// how many were dropped. False when no object with a "kind" can be read.
bool parseEventLine (const std::string& line, juce::var& out, size_t* tornBytes = nullptr);

// Whitespace trimmed from both ends of a raw line.
std::string trimLine (const std::string& line);

} // namespace veskdaw
