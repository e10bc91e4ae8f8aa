#pragma once
// The word ledger of voice mode: what the user typed (the base) stays first,
// then one segment per finished utterance, then the words of the utterance
// still being spoken. A partial answer shows until the final answer of its
// segment replaces it; an empty final leaves the partial words standing.
// When the prompt box no longer shows what the ledger last wrote, the user
// edited it: the edit becomes the new base. No window; the hub writes
// paint()'s text into the prompt box.

#include <juce_core/juce_core.h>

#include <vector>

namespace veskdaw
{

class WordLedger
{
public:
    struct Segment
    {
        int gen = 0;
        juce::String text;
    };

    // The prompt box holds `prompt` now. True when the user emptied a prompt
    // that held dictated words (the hub says so while voice mode is on).
    bool rebaseIfEdited (const juce::String& prompt);

    // The answers; each takes the prompt's current text first.
    void partial (const juce::String& prompt, const juce::String& text);
    void finalStart (const juce::String& prompt, int gen);
    void final (const juce::String& prompt, int gen, const juce::String& text);

    // The prompt text to show; remembered as what the ledger wrote.
    juce::String paint();
    // The base, the segments and the partial joined by single spaces.
    juce::String join() const;
    // The prompt was sent and cleared; `prompt` is its text now.
    void reset (const juce::String& prompt);

    // The activity line of a final answer: "[voice] \"...\"" (90 characters at most).
    static juce::String finalLine (const juce::String& text);

    const juce::String& base() const noexcept { return voiceBase; }
    const std::vector<Segment>& segments() const noexcept { return voiceSegments; }
    const juce::String& partialText() const noexcept { return voicePartial; }
    const juce::String& painted() const noexcept { return voicePainted; }

    int partials = 0, finals = 0, folds = 0, rebases = 0;
    bool clearedFromOutside = false;   // the last rebase found an emptied prompt

private:
    juce::String voiceBase, voicePartial, voicePainted;
    std::vector<Segment> voiceSegments;
};

} // namespace veskdaw
