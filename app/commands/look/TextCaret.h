#pragma once
// The text editors' caret. The framework's blinks on a timer from its first
// placing for as long as the editor lives, focused or not, minimised or not;
// this one blinks only while its editor holds the keyboard focus (a window
// that loses the focus, minimised for one, takes it from the editor), so an
// editor nobody types into costs nothing at rest.

#include <juce_gui_basics/juce_gui_basics.h>

class TextCaret final : public juce::CaretComponent
{
public:
    explicit TextCaret (juce::Component* keyFocusOwner);
    ~TextCaret() override;

    // The editor calls this on every move of its caret and on gaining and
    // losing the focus.
    void setCaretPosition (const juce::Rectangle<int>& characterArea) override;

    bool isBlinking() const noexcept { return blink.isTimerRunning(); }

    static constexpr int blinkMs = 380;

private:
    bool shown() const;

    struct Blink final : juce::Timer
    {
        explicit Blink (TextCaret& c) : caret (c) {}
        void timerCallback() override;
        TextCaret& caret;
    } blink { *this };
    juce::Component* owner;
};
