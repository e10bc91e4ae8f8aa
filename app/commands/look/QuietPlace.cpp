#include "QuietPlace.h"

namespace veskdaw
{

void placeQuietly (juce::Component& c, juce::Rectangle<int> bounds, bool visible)
{
    if (c.getBounds() != bounds && c.isVisible())
    {
        // hidden for the move: JUCE asks no one whether a hidden component shows
        const bool held = visible && (c.hasKeyboardFocus (true) || c.isMouseButtonDown (true));
        if (! held)
            c.setVisible (false);
    }
    c.setBounds (bounds);
    c.setVisible (visible);
}

} // namespace veskdaw
