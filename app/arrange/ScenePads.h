#pragma once
// The scene pads: one large pad per scene of the live grid, at most 8 on a
// page, side by side across the strip's width. Pressing a pad launches its
// scene; the pad of the scene launched last glows. The strip knows nothing
// of the song or the engine: its owner answers four callbacks.

#include <commands/FrameTick.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veskdaw
{

// The paging arithmetic of the strip, with no window.
struct PadPaging
{
    int count = 0; // pads
    int page = 0;  // the page asked for
    int width = 0; // strip width in pixels

    int pages() const noexcept { return count >= 1 ? (count + 7) / 8 : 0; }
    // The page in use (the asked page clamped to the pages there are).
    int current() const noexcept;
    int first() const noexcept { return 8 * current(); }
    // Pads on the page in use, at least 1.
    int onPage() const noexcept;
    int padWidth() const noexcept { return width / onPage(); }
    // The pad under x, or -1.
    int padAt (int x) const noexcept;
};

class PadGrid : public juce::Component
{
public:
    PadGrid();
    ~PadGrid() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    std::function<int()> onPadCount;
    std::function<juce::String (int)> onPadLabel;
    std::function<int()> onActivePad;
    std::function<void (int)> onPad;
    int page = 0;
    int hoverPad = -1;
    int seenActive = -2;
    int seenCount = -1;

    PadPaging paging() const;
    int padAt (juce::Point<int> p) const { return paging().padAt (p.x); }
    // The page switch's click area (shown with two pages or more).
    juce::Rectangle<int> pageSwitchBounds() const { return { getWidth() - 40, 2, 36, 14 }; }
    // One step (8 a second on the shared frame tick; tests call it).
    void tick();

private:
    FrameTick::Steps steps { 8 };
    FrameTick::Subscription frameTick;
    int activePad() const { return onActivePad ? onActivePad() : -1; }
    int padCount() const { return onPadCount ? onPadCount() : 0; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadGrid)
};

} // namespace veskdaw
