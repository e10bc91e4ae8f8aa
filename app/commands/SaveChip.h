#pragma once
// The save-state chip of the top bar: a dot (amber while an autosave is
// pending, green otherwise) and the seconds to the autosave, or "saved" and
// then the minutes since the last save. A click, Space or Return saves at
// once and flashes the chip for 700 ms. The top bar dock (TopBarDock) wires
// the callbacks to the song store.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace veskdaw
{

class SaveChip : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    // Colours and font of the theme (the window passes its theme's).
    struct Look
    {
        juce::Colour inset { 0xff14161b };
        juce::Colour accent { 0xff4fd1c5 };
        juce::Colour warn { 0xfff6ad55 };
        juce::Colour good { 0xff68d391 };
        juce::Colour textMute { 0xff6b7280 };
        juce::Font font { juce::Font::getDefaultMonospacedFontName(), 8.5f, juce::Font::bold };
    };

    SaveChip();

    std::function<bool()> isDirty;                // an autosave is pending
    std::function<int()> countdownTicks;          // UI ticks to the autosave
    std::function<juce::uint32()> lastSaveMs;     // millisecond counter at the last save
    std::function<void()> onSaveNow;              // save at once
    juce::int32 flashUntilMs = 0;                 // millisecond counter until which the flash shows
    Look look;

    // What the chip shows now.
    juce::String currentText() const;
    bool currentlyDirty() const { return isDirty && isDirty(); }
    // The chip as last painted still shows the current state (its text, its
    // dot and the flash).
    bool shownIsCurrent() const;
    // Repaints only when the chip would show something else: the top bar's
    // tick asks every half second, and at rest the text changes once a
    // minute at most.
    void refresh();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    struct Shown
    {
        juce::String text;
        bool dirty = false, flash = false;
        bool operator== (const Shown& o) const { return text == o.text && dirty == o.dirty && flash == o.flash; }
    };
    Shown current() const;
    void click();

    std::optional<Shown> shown;   // as last painted
};

} // namespace veskdaw
