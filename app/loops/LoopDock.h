#pragma once
// The loop lab's widgets as one group: the "Lab" toggle, the "Crate" button,
// the lab's constraint chips (a component of their own, LabChips) and the
// loop cards the producer's "loops" event brings. The group owns the
// buttons, makes the cards from the loop session's texts and lights the
// auditioned one; the loop lab (LoopLab) adds it to the window and wires the
// Lab and Crate buttons, and the window places the widgets from its layout
// (the chips get their region and place themselves).

#include "LabChips.h"
#include "LoopSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace veskdaw
{

class LoopDock
{
public:
    explicit LoopDock (LoopSession&);

    juce::TextButton labBtn { "Lab" }, crateBtn { "Crate" };
    LabChips chips;
    juce::OwnedArray<juce::TextButton> cards;

    // Runs a card's click after its handler returned (a click may take
    // every card away, its own button with it).
    std::function<void (std::function<void()>)> later;

    // The Lab toggle, the Crate button and the chips as hidden children of `parent`.
    void addTo (juce::Component& parent);
    bool labOn() const { return labBtn.getToggleState(); }
    // The chips switched on, in their order.
    juce::StringArray chipsOn() const { return chips.chipsOn(); }

    // The cards made again from the session's texts, shown on `parent`.
    void rebuildCards (juce::Component& parent);
    // The auditioned loop's card lit, the others not.
    void lightCards();
    juce::StringArray cardTexts() const;

    // The widths of the cards' texts in `font` (the layout's input).
    std::vector<int> cardTextWidths (const juce::Font&) const;
    // The widgets placed: the chips in their region, a card with no rectangle hidden.
    void layout (juce::Rectangle<int> lab, bool labVisible, juce::Rectangle<int> crate, bool crateVisible,
                 juce::Rectangle<int> chipsArea, bool chipsVisible, const std::vector<juce::Rectangle<int>>& cardAreas);

private:
    LoopSession& session;
};

} // namespace veskdaw
