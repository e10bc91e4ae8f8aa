#pragma once
// A text button with a second gesture: a right-click (or ctrl+click) runs
// onRightClick and nothing else (no press, no click); every other mouse
// gesture is the button's own.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veskdaw
{

class RClickButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    std::function<void()> onRightClick;

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (e.mods.isPopupMenu())
        {
            if (onRightClick)
                onRightClick();
            return;
        }
        juce::TextButton::mouseDown (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (e.mods.isPopupMenu())
            return;
        juce::TextButton::mouseUp (e);
    }
};

} // namespace veskdaw
