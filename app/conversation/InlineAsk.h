#pragma once
// The inline ask: a one-line prompt that opens over the selected notes
// (Cmd+Enter), sends its text as an ask about them on Enter and closes on
// Escape or when it loses the keys.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veskdaw
{

class InlineAsk : public juce::TextEditor
{
public:
    InlineAsk();

    // The typed text (trimmed, never empty) as an ask about the selected notes.
    std::function<void (const juce::String&)> onAsk;
    std::function<void (const juce::String&)> status;
    // It opened or closed: the window repaints (and takes the keys back on closing).
    std::function<void (bool open)> onOpenChanged;

    // Opens at `at` (kept inside `within`) for a selection of noteCount notes;
    // with none selected it only says what to do.
    void open (int noteCount, juce::Point<int> at, juce::Rectangle<int> within);
    void close();
    bool isOpen() const noexcept { return shown; }

private:
    void say (const juce::String&);
    bool shown = false;
};

} // namespace veskdaw
