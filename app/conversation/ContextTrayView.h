#pragma once
// The two strips under the prompt box: the context tray ("PRODUCER SEES",
// chips of what the next ask carries, pins dropped on it) and the
// attachment tray (the song's attached files). Message thread.

#include "ContextTray.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{

class ContextTrayView : public juce::Component, public juce::DragAndDropTarget
{
public:
    ContextTrayView();

    // Stores the chips; repaints only when they changed.
    void setChips (const juce::StringArray& chips);
    const juce::StringArray& getChips() const noexcept { return chips; }

    std::function<void (const juce::String& kind, const juce::String& id)> onPin;
    std::function<void (int pinIndex)> onChipClick;
    std::function<juce::Colour (int track)> trackColour;

    const std::vector<juce::Rectangle<float>>& getHitRects() const noexcept { return hitRects; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    juce::StringArray chips;
    std::vector<juce::Rectangle<float>> hitRects;
    bool dragOver = false;
};

class AttachTrayView : public juce::Component
{
public:
    static constexpr int kMaxItems = 12;

    struct Item
    {
        juce::File file;
        juce::Image thumb;
        juce::Rectangle<float> chipRect, closeRect;
    };

    void refresh (const juce::File& folder);
    const std::vector<Item>& getItems() const noexcept { return items; }
    int getMore() const noexcept { return more; }
    // Rows (at most 2) the items take at a width; 0 without items.
    int rowsAt (int width) const;
    int chipWidth (const Item&) const;
    // Every item's chip width, in order (the window's layout lays them out).
    std::vector<int> chipWidths() const;

    std::function<void (const juce::File&)> onOpen, onRemove;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    std::vector<Item> items;
    int more = 0;
};

} // namespace veskdaw
