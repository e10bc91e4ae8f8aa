#pragma once
// The keyboard focus ring of a window: shown round the focused child when the
// focus moved by keyboard (no press inside the window within the last
// 400 ms), hidden by any press. It listens to the desktop's focus changes and
// to every press, release and wheel inside the window (without the desktop's
// mouse poll), reporting each input through `stirred`; the window paints the
// ring at `bounds()` over its children.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veskdaw
{

class FocusRing : private juce::FocusChangeListener, private juce::MouseListener
{
public:
    FocusRing (juce::Component& window, std::function<void()> stirred);
    ~FocusRing() override;

    // Starts and stops listening (the window's last step of construction,
    // and its first of teardown).
    void attach();
    void detach();

    // Whether a focus change at `nowMs` came from the keyboard: no press
    // since `lastPressMs` within the last 400 ms.
    static bool byKeyboard (juce::uint32 nowMs, juce::uint32 lastPressMs) noexcept;

    // Shows the ring on a component as a keyboard focus change would.
    void showOn (juce::Component&);
    // Follows the target's place (after a layout) and repaints what changed.
    void refresh();
    bool isShown() const noexcept { return shown; }
    juce::Rectangle<int> bounds() const noexcept { return ringBounds; }

private:
    void globalFocusChanged (juce::Component*) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    juce::Component& window;
    std::function<void()> stirred;
    juce::uint32 lastMouseDownMs = 0;
    bool shown = false, attached = false;
    juce::WeakReference<juce::Component> target;
    juce::Rectangle<int> ringBounds;
};

} // namespace veskdaw
