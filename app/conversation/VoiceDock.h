#pragma once
// Voice mode as one group: the microphone button and the word ledger that
// folds its partial and final answers into the prompt box (what the user
// typed meanwhile is kept). Its lines go out through the song session; the
// window places the button and answers the two questions in Window.

#include "conversation/PromptBox.h"
#include "conversation/VoiceMicButton.h"
#include "conversation/WordLedger.h"

#include <session/SongSession.h>

namespace veskdaw
{

class VoiceDock
{
public:
    class Window
    {
    public:
        virtual ~Window() = default;
        // Whether the loop lab is on (the prompt's hint says so).
        virtual bool loopLabOn() = 0;
        // The prompt row's look changed (its hint): the window repaints it.
        virtual void promptChanged() = 0;
    };

    VoiceDock (SongSession&, PromptBox&, Window&);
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

    SongSession& session;
    PromptBox& prompt;
    Window& window;

    JUCE_DECLARE_NON_COPYABLE (VoiceDock)
};

} // namespace veskdaw
