#pragma once
// The check lines, summary and verdict of a scripted self-test. Every check
// prints "[tag] PASS label" or "[tag] FAIL label" and counts; a failing check
// never stops the run. The end of a run prints "[tag] P/T passed" and writes
// "verdict.json" ({"pass": P, "fail": F}), which is what a test runner reads,
// since a snapshot run never sets an exit code.

#include <juce_core/juce_core.h>

#include <functional>

namespace veskdaw
{

class CheckLog
{
public:
    using Printer = std::function<void (const juce::String& line)>;

    // tag is the bare word ("hands", "keys"); print gets each line without
    // its line end.
    CheckLog (juce::String tag, Printer print);

    // Counts the check and prints its line; returns pass.
    bool check (const juce::String& label, bool pass);

    int passed() const { return passCount; }
    int failed() const { return failCount; }
    int total() const { return passCount + failCount; }

    juce::String summaryLine() const;
    // {"pass": P, "fail": F}: no other white space, no line end.
    juce::String verdictJson() const;

    // Replaces folder/verdict.json atomically (never a torn file that a
    // runner could misread). Returns false and leaves any earlier verdict
    // untouched when the write fails; the reason goes to *error.
    bool writeVerdict (const juce::File& folder, juce::String* error = nullptr) const;

    // The end of a run: prints the summary line, then writes the verdict. A
    // failed write is reported through report when given (the program passes
    // its standard error).
    bool finish (const juce::File& folder, const Printer& report = {}) const;

    static constexpr const char* verdictFileName = "verdict.json";

private:
    juce::String tag;
    Printer print;
    int passCount = 0;
    int failCount = 0;
};

} // namespace veskdaw
