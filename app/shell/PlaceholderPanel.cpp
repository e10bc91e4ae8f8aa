/*
 * Draws the panel's name in capitals as a heading with its text lines stacked below, as many as
 * the height holds.
 */
#include "PlaceholderPanel.h"

namespace veskdaw
{

PlaceholderPanel::PlaceholderPanel (const juce::String& name)
{
    setName (name);
    setTitle (name);
}

void PlaceholderPanel::setLines (const juce::StringArray& l)
{
    if (l == lines)
        return;
    lines = l;
    repaint();
}

void PlaceholderPanel::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().reduced (12, 8);
    g.setColour (juce::Colour (0xff8590a3));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (getName().toUpperCase(), area.removeFromTop (18), juce::Justification::centredLeft, true);
    g.setFont (juce::Font (13.0f));
    g.setColour (juce::Colour (0xffc9d3e6));
    for (const auto& l : lines)
    {
        // A panel 80 high leaves 46 after margins and heading: two rows of 20 fit, and the
        // remaining 6 end the loop.
        if (area.getHeight() < 18)
            break;
        g.drawText (l, area.removeFromTop (20), juce::Justification::centredLeft, true);
    }
}

} // namespace veskdaw
