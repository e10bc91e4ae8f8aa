/*
 * Merges typed text and dictated words into one prompt while keeping them apart inside. Each
 * answer first compares the prompt with voicePainted, so the text returned by paint() must reach
 * the prompt box before the next answer; otherwise the ledger takes the difference for an edit and
 * drops its segments.
 */
#include "conversation/WordLedger.h"

namespace veskdaw
{

bool WordLedger::rebaseIfEdited (const juce::String& prompt)
{
    clearedFromOutside = false;
    if (prompt == voicePainted)
        return false;
    // This has to be worked out before the segments and the partial are cleared below.
    clearedFromOutside = (! voiceSegments.empty() || voicePartial.isNotEmpty()) && prompt.trim().isEmpty();
    voiceBase = prompt.trim();
    voiceSegments.clear();
    voicePartial = {};
    voicePainted = prompt;
    ++rebases;
    return clearedFromOutside;
}

void WordLedger::partial (const juce::String& prompt, const juce::String& text)
{
    rebaseIfEdited (prompt);
    voicePartial = text;
    ++partials;
}

void WordLedger::finalStart (const juce::String& prompt, int gen)
{
    rebaseIfEdited (prompt);
    // The partial words stand in under this gen, so final() can replace them even after newer
    // partials have come in.
    voiceSegments.push_back ({ gen, voicePartial });
    voicePartial = {};
    ++folds;
}

void WordLedger::final (const juce::String& prompt, int gen, const juce::String& text)
{
    rebaseIfEdited (prompt);
    if (text.isNotEmpty())
    {
        bool found = false;
        for (auto& s : voiceSegments)
            if (s.gen == gen)
            {
                s.text = text;
                found = true;
            }
        // An answer whose gen has no segment, for example after an edit cleared them, goes to the
        // end.
        if (! found)
            voiceSegments.push_back ({ gen, text });
    }
    ++finals;
}

juce::String WordLedger::join() const
{
    juce::StringArray parts;
    if (voiceBase.isNotEmpty())
        parts.add (voiceBase);
    for (const auto& s : voiceSegments)
        if (s.text.isNotEmpty())
            parts.add (s.text);
    if (voicePartial.isNotEmpty())
        parts.add (voicePartial);
    return parts.joinIntoString (" ");
}

juce::String WordLedger::paint()
{
    voicePainted = join();
    return voicePainted;
}

void WordLedger::reset (const juce::String& prompt)
{
    voiceSegments.clear();
    voicePartial = {};
    voiceBase = {};
    voicePainted = prompt;
}

juce::String WordLedger::finalLine (const juce::String& text)
{
    return "[voice] \"" + text.substring (0, 90) + (text.length() > 90 ? "..." : "") + "\"";
}

} // namespace veskdaw
