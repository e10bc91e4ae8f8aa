#pragma once
// The master check verdict as the rack's card shows it, read from the
// verdict object of the master report (MasterJobs keeps the last one): the
// badge, the score, the genre target, one line per check and the hint of
// the first failed check, and the prompt that asks the producer to fix the
// failed checks. Missing keys take their defaults; anything that is not an
// object is no verdict.

#include <juce_core/juce_core.h>

#include <vector>

namespace veskdaw::rack
{

struct VerdictCheck
{
    juce::String name;   // "?" when absent
    bool ok = false;
    juce::String got;    // a number with two decimals, "(bands)" for an object or array, else its text
    juce::String want;   // whole; the card cuts it to 14 characters
    juce::String hint;
    bool fixFirst = false; // failed and named by "fix_first"
};

struct VerdictCard
{
    bool valid = false;      // the verdict is an object
    bool pass = false;
    int scorePercent = 0;    // "score" x 100, rounded
    juce::String target;     // "" when absent
    juce::String fixFirst;
    std::vector<VerdictCheck> checks;
    juce::String hint;       // the first failed check's hint

    static VerdictCard read (const juce::var& verdict);
    // The list text of a check's values: got, two spaces, want cut to 14.
    static juce::String valuesText (const VerdictCheck&);
};

// The header buttons: texts and whether a click starts a job.
struct VerdictButtons
{
    juce::String first, second;  // "CHECK"/"CHECKING", "AUTO"/"MASTERING"
    bool clickable = false;

    static VerdictButtons of (bool checking, bool mastering);
};

// The idle or busy lines shown without a verdict (the second may be "").
juce::StringArray idleLines (bool checking, bool mastering);

// "MASTER CHECK failed on <name (got G, want W)>, ... . Fix at the source ...
// Genre lane: <target or generic>." Empty when the verdict is not an object.
juce::String askPrompt (const juce::var& verdict);

} // namespace veskdaw::rack
