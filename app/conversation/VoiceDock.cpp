/*
 * Wires the microphone button's callbacks to the word ledger, the session log and the prompt box.
 * For a partial, a final start or a final, the ledger first gets the box's current text, so that
 * typing done since the last paint is taken in, and afterLedger then writes the ledger's text
 * back. start sets the button's folders and dictation mode before prewarm, because the server's
 * command line is built from them.
 */
#include "VoiceDock.h"

#include "conversation/PromptHistory.h"

namespace veskdaw
{

VoiceDock::VoiceDock (SongSession& s, PromptBox& p, Window& w) : session (s), prompt (p), window (w)
{
    micBtn.onStatus = [this] (const juce::String& line) {
        session.activity (line);
        // The status gets what follows the first "] ", so "[voice] cancelled" shows as
        // "cancelled"; a line without that mark gives an empty status.
        session.status (line.fromFirstOccurrenceOf ("] ", false, false));
    };
    micBtn.onPartial = [this] (const juce::String& text) {
        ledger.partial (prompt.getText(), text);
        afterLedger();
    };
    micBtn.onFinalStart = [this] (int gen) {
        ledger.finalStart (prompt.getText(), gen);
        afterLedger();
    };
    micBtn.onFinal = [this] (int gen, const juce::String& text) {
        ledger.final (prompt.getText(), gen, text);
        afterLedger();
        // An empty final has still reached the ledger above, which was told of this gen at
        // finalStart; only the log line is skipped.
        if (text.isNotEmpty())
            session.activity (WordLedger::finalLine (text));
    };
    micBtn.onStateChange = [this] {
        refreshHint();
        window.promptChanged();
    };
}

void VoiceDock::refreshHint()
{
    prompt.setHint (promptHint ((float) prompt.getWidth(), micBtn.isActive(), micBtn.getState(), micBtn.getPendingJobs(),
                                window.loopLabOn()));
}

void VoiceDock::start (juce::Component& parent, const juce::File& root, const juce::File& exchange, bool freeDictation)
{
    parent.addAndMakeVisible (micBtn);
    micBtn.setRoot (root, exchange);
    micBtn.setFreeDictation (freeDictation);
    micBtn.prewarm();
}

void VoiceDock::afterLedger()
{
    if (ledger.clearedFromOutside && micBtn.isActive())
        session.activity ("[voice] the prompt was cleared from outside - the word ledger starts fresh");
    paintPrompt();
}

void VoiceDock::paintPrompt()
{
    prompt.setText (ledger.paint());
}

void VoiceDock::resetLedger()
{
    ledger.reset (prompt.getText());
}

juce::String VoiceDock::counters() const
{
    return "partials=" + juce::String (ledger.partials) + " folds=" + juce::String (ledger.folds)
           + " finals=" + juce::String (ledger.finals) + " rebases=" + juce::String (ledger.rebases);
}

} // namespace veskdaw
