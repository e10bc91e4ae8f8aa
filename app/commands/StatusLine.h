#pragma once
// The window's status line: the label in the top bar and the text it shows,
// and the quiet logger that keeps JUCE's own log lines out of the terminal
// while the window lives. No decisions: the hub says what to show.

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{

class StatusLine
{
public:
    StatusLine();
    ~StatusLine();

    // JUCE's log goes quiet (on) or back to its default (off); on comes
    // before anything measures text.
    void quietLog (bool on);
    void set (const juce::String& text);
    const juce::String& text() const noexcept { return current; }

    juce::Label label;

private:
    struct QuietLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };
    QuietLogger logger;
    juce::String current;

    JUCE_DECLARE_NON_COPYABLE (StatusLine)
};

} // namespace veskdaw
