#pragma once
// Tailing a file of JSON lines that another process appends to: each poll
// reads only the bytes added since the last one and hands back the complete
// lines; a partial last line waits for its line feed, and a file that shrank
// (truncated or replaced) is read again from its start.

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace veskdaw
{

class JsonLinesTail
{
public:
    explicit JsonLinesTail (juce::File file) : file (std::move (file)) {}

    // Skips everything the file holds now (lines written before the start).
    void startAtEnd();

    // The new complete lines, without their line ends; empty lines dropped.
    std::vector<std::string> poll();

    juce::int64 offset() const { return readOffset; }
    const juce::File& path() const { return file; }

private:
    juce::File file;
    juce::int64 readOffset = 0;
};

// Whitespace trimmed from both ends of a raw line.
std::string trimLine (const std::string& line);

} // namespace veskdaw
