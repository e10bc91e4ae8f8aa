/*
 * Shows a row of toggle buttons, one for each label LoopSession supplies. The buttons themselves
 * hold the on/off state, and chipsOn() reads it back as their texts. Measured text widths go to
 * LabChipsLayout, whose rectangles are applied by index, so both must keep the order of the chips.
 */
#include "LabChips.h"

#include "LoopSession.h"

#include <commands/look/Theme.h>

namespace veskdaw
{

LabChips::LabChips()
{
    // Clicks between the chips pass through, while the chips still get theirs.
    setInterceptsMouseClicks (false, true);
    setTitle ("Loop lab chips");
    for (const auto& label : LoopSession::labChips())
    {
        auto* chip = chips.add (new juce::TextButton (label));
        chip->setClickingTogglesState (true);
        if (const auto rival = LoopSession::labChipRival (label); rival.isNotEmpty())
            chip->onClick = [this, chip, rival] {
                // Switching a chip off leaves its rival as it is.
                if (! chip->getToggleState())
                    return;
                for (auto* c : chips)
                    if (c->getButtonText() == rival)
                        c->setToggleState (false, juce::dontSendNotification);
            };
        addAndMakeVisible (chip);
    }
}

juce::StringArray LabChips::chipsOn() const
{
    juce::StringArray on;
    for (auto* chip : chips)
        if (chip->getToggleState())
            on.add (chip->getButtonText());
    return on;
}

std::vector<int> LabChips::textWidths() const
{
    const auto font = theme::ui (12.5f);
    std::vector<int> widths;
    for (auto* chip : chips)
        widths.push_back ((int) font.getStringWidthFloat (chip->getButtonText()));
    return widths;
}

void LabChips::resized()
{
    // Needs at least one rectangle per chip.
    const auto placed = LabChipsLayout::place (getWidth(), textWidths());
    for (int i = 0; i < chips.size(); ++i)
        chips[i]->setBounds (placed[(size_t) i]);
}

} // namespace veskdaw
