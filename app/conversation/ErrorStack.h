#pragma once
// The stack of dismissible error cards over the window's lower right corner:
// the newest problems a user must see. Three cards show at a time; a click
// dismisses a card (and runs its action when it hits the action button).

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace veskdaw
{

class ErrorStack : public juce::Component
{
public:
    struct Item
    {
        juce::String text, actionLabel;
        std::function<void()> action;
        juce::uint32 bornMs = 0;
    };

    ErrorStack();

    void push (const juce::String& text, const juce::String& actionLabel = {}, std::function<void()> action = {});
    const std::vector<Item>& getItems() const noexcept { return items; }

    // The stack's height for a count of items (0 without items).
    static int heightFor (int count);
    // Where the stack goes in a window of the given width: its bottom edge
    // 6 px above the prompt box's top when that is visible and lower than
    // 100 px, else 18 px above the window's bottom.
    static juce::Rectangle<int> boundsFor (int count, int windowWidth, int windowHeight, int promptTop, bool promptVisible);

    // Called after every push and every dismissal (the hub lays out again).
    std::function<void()> onChange;
    // The millisecond counter (replaced in tests).
    std::function<juce::uint32()> now = [] { return juce::Time::getMillisecondCounter(); };

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    // The click of mouseDown at a point of the stack.
    void clickAt (juce::Point<int>);

private:
    std::vector<Item> items;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ErrorStack)
};

} // namespace veskdaw
