#pragma once
// The producer's question "which one?": candidates.json in the payload root's
// agent/ipc names the tracks an ask could mean; the program shows them as a
// row of chips and answers with a fixed sentence.

#include "song/AtomicFile.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace veskdaw
{

struct CandidateRow
{
    struct Opt
    {
        juce::String track, why;
        double score = 0.0;
    };
    juce::String query;
    std::vector<Opt> options;

    static juce::String headerText (const juce::String& query);
    static juce::String chipLabel (const Opt& o);
    static juce::String answerText (const juce::String& track);
};

class CandidateWatcher
{
public:
    explicit CandidateWatcher (juce::File candidatesFile) : file (std::move (candidatesFile)) {}

    // A new row when the file changed since the last look and is about the
    // current song and holds options; then the file is deleted. Every new
    // version of the file is seen, even two written within one second.
    std::optional<CandidateRow> poll (const juce::String& currentSong);

private:
    juce::File file;
    FileVersion lastSeen;
};

} // namespace veskdaw
