/*
 * Tells keyboard focus moves from mouse ones by timing, and keeps the rectangle where the window
 * draws its ring. Presses record their time, focus changes compare against it, and both end in
 * refresh, which recomputes the bounds and repaints. Nothing is heard until attach; detach undoes
 * it, and both may be called repeatedly.
 */
#include "FocusRing.h"

namespace veskdaw
{

FocusRing::FocusRing (juce::Component& w, std::function<void()> s) : window (w), stirred (std::move (s)) {}

FocusRing::~FocusRing()
{
    detach();
}

void FocusRing::attach()
{
    if (attached)
        return;
    attached = true;
    juce::Desktop::getInstance().addFocusChangeListener (this);
    window.addMouseListener (this, true);
}

void FocusRing::detach()
{
    if (! attached)
        return;
    attached = false;
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    window.removeMouseListener (this);
}

bool FocusRing::byKeyboard (juce::uint32 nowMs, juce::uint32 lastPressMs) noexcept
{
    // With a press at 1000, a focus change at 1400 still counts as the mouse's and one at 1401 as
    // the keyboard's. Unsigned subtraction keeps the difference right when the counter wraps.
    return nowMs - lastPressMs >= 401u;
}

void FocusRing::mouseDown (const juce::MouseEvent&)
{
    lastMouseDownMs = juce::Time::getMillisecondCounter();
    if (stirred)
        stirred();
    if (shown)
    {
        shown = false;
        refresh();
    }
}

void FocusRing::mouseUp (const juce::MouseEvent&)
{
    if (stirred)
        stirred();
}

void FocusRing::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    if (stirred)
        stirred();
}

void FocusRing::globalFocusChanged (juce::Component* focused)
{
    if (focused != nullptr)
    {
        const bool keyboard = byKeyboard (juce::Time::getMillisecondCounter(), lastMouseDownMs);
        shown = keyboard;
        target = (keyboard && window.isParentOf (focused)) ? focused : nullptr;
    }
    else
    {
        shown = false;
        target = nullptr;
    }
    refresh();
}

void FocusRing::showOn (juce::Component& c)
{
    shown = true;
    target = window.isParentOf (&c) ? &c : nullptr;
    refresh();
}

void FocusRing::refresh()
{
    juce::Rectangle<int> area;
    if (auto* t = target.get())
    {
        // A direct child at (10, 20) sized 100 by 30 gives a ring area at (5, 15) sized 110 by 40.
        area = window.getLocalArea (t->getParentComponent(), t->getBounds()).expanded (5);
        area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));
    }
    const auto old = ringBounds;
    ringBounds = area;
    // The old area is repainted too, or a ring that moved or vanished would leave its pixels
    // behind.
    if (old.getWidth() > 0 && old.getHeight() > 0)
        window.repaint (old);
    if (area.getWidth() > 0 && area.getHeight() > 0)
        window.repaint (area);
}

} // namespace veskdaw
