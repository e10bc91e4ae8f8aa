#pragma once
// The loop lab's constraint chips as one component: it owns the chips (the
// loop session's list, each a toggle), keeps rival chips apart, and places
// them inside its own bounds with LabChipsLayout. The window gives it only
// its region, sized by heightFor at the width it has; clicks between the
// chips go through to what lies below.

#include "LabChipsLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{

class LabChips : public juce::Component
{
public:
    LabChips();

    juce::OwnedArray<juce::TextButton> chips;

    // The chips switched on, in their order.
    juce::StringArray chipsOn() const;
    // The chips' text widths in the font they are drawn with.
    std::vector<int> textWidths() const;
    // The group's height at `width`.
    int heightFor (int width) const { return LabChipsLayout::height (width, textWidths()); }

    void resized() override;
};

} // namespace veskdaw
