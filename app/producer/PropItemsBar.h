#pragma once
// The take items bar under the proposal deck's header: one pill per item of
// the take (a track added, removed or changed, or the song settings); a click
// drops the item (it reverts to the current song on KEEP) or restores it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>

namespace veskdaw
{

class PropItemsBar : public juce::Component
{
public:
    PropItemsBar();

    // Copies of the review's take items (kind + "|" + name) and dropped indices.
    void setItems (const juce::StringArray& items, const std::set<int>& dropped);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override { layoutPills(); }

    // The item index under a point, or -1 (the pills as last painted).
    int itemAt (juce::Point<int> p) const;
    // Lays the pills out as paint does, without painting.
    void layoutPills();
    const std::vector<juce::Rectangle<int>>& pillRects() const { return hitRects; }

    std::function<void (int)> onToggle;

    // The pill's text and colour of one item.
    static juce::String labelOf (const juce::String& item);
    static juce::Colour colourOf (const juce::String& item, bool dropped);

private:
    juce::StringArray items;
    std::set<int> dropped;
    std::vector<juce::Rectangle<int>> hitRects;
};

} // namespace veskdaw
