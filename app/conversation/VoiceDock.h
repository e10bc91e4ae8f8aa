#pragma once
// Voice mode as one group: the microphone button and the word ledger that
// folds its partial and final answers into the prompt box (what the user
// typed meanwhile is kept). The window places the button and answers the
// few questions in Host.

#include "conversation/PromptBox.h"
#include "conversation/VoiceMicButton.h"
#include "conversation/WordLedger.h"

#include <functional>

namespace veskdaw
{

class VoiceDock
{
public:
    struct Host
    {
        std::function<void (const juce::String&)> status, activity;
        // Whether the loop lab is on (the prompt's hint says so).
        std::function<bool()> loopLabOn;
        // The prompt row's look changed (its hint): the window repaints it.
        std::function<void()> promptChanged;
    };

    explicit VoiceDock (PromptBox&);

    Host host;
    VoiceMicButton micBtn;
    WordLedger ledger;

    // The button as a child of `parent`, on the speech server of `root`
    // with its takes in `exchange`; the producer's phrase list listens
    // unless freeDictation. The server is warmed up now.
    void start (juce::Component& parent, const juce::File& root, const juce::File& exchange, bool freeDictation);
    // The ledger painted into the prompt box.
    void paintPrompt();
    // A new prompt: the ledger starts from what the box holds.
    void resetLedger();
    // The prompt's hint follows the microphone and the loop lab.
    void refreshHint();
    // "partials= folds= finals= rebases=".
    juce::String counters() const;

private:
    void afterLedger();

    PromptBox& prompt;

    JUCE_DECLARE_NON_COPYABLE (VoiceDock)
};

} // namespace veskdaw
