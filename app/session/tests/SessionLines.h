#pragma once
// The song session's lines, recorded: every status line and narration line,
// and the status line as the window shows it (the last one). A test that
// keeps one log of everything in order points `log` at it: status lines go
// there too, as "status <line>".

#include "session/SongSession.h"

namespace veskdaw::testing
{

struct RecordedLines : SongSession::Lines
{
    juce::StringArray statuses, lines;
    juce::String statusLine;
    juce::StringArray* log = nullptr;

    void status (const juce::String& t) override
    {
        statuses.add (t);
        statusLine = t;
        if (log != nullptr)
            log->add ("status " + t);
    }
    void activity (const juce::String& t) override { lines.add (t); }
};

} // namespace veskdaw::testing
