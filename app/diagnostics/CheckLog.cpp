/*
 * Counts check results, prints them as they come and stores the totals as a small JSON file. check
 * updates the two counters from which the summary and verdict are built, so finish belongs after
 * the last check.
 */
#include "diagnostics/CheckLog.h"

#include "song/AtomicFile.h"

namespace veskdaw
{

CheckLog::CheckLog (juce::String tagWord, Printer printer)
    : tag (std::move (tagWord)), print (std::move (printer))
{
}

bool CheckLog::check (const juce::String& label, bool pass)
{
    ++(pass ? passCount : failCount);
    if (print)
        print ("[" + tag + "] " + (pass ? "PASS " : "FAIL ") + label);
    return pass;
}

juce::String CheckLog::summaryLine() const
{
    // 11 passes and 1 failure read "11/12 passed".
    return "[" + tag + "] " + juce::String (passCount) + "/" + juce::String (total()) + " passed";
}

juce::String CheckLog::verdictJson() const
{
    return "{\"pass\": " + juce::String (passCount) + ", \"fail\": " + juce::String (failCount) + "}";
}

bool CheckLog::writeVerdict (const juce::File& folder, juce::String* error) const
{
    return writeTextAtomically (folder.getChildFile (verdictFileName), verdictJson(), error);
}

bool CheckLog::finish (const juce::File& folder, const Printer& report) const
{
    // The summary comes first, so it is printed even if the write fails. The return value tells
    // whether the verdict was written, not whether the checks passed.
    if (print)
        print (summaryLine());
    juce::String error;
    if (writeVerdict (folder, &error))
        return true;
    if (report)
        report ("[" + tag + "] verdict not written: " + folder.getChildFile (verdictFileName).getFullPathName()
                + (error.isNotEmpty() ? " (" + error + ")" : juce::String()));
    return false;
}

} // namespace veskdaw
