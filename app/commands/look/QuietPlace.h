#pragma once
// Placing a widget during a layout pass without asking the display.
//
// JUCE asks the window system whether the window is minimised each time a
// showing component moves or changes size, and again for every child its
// resized() moves in turn: on X11 a round trip to the server each, which on a
// busy display costs more than painting the widget. A pass that moves a few
// dozen lanes or a rail full of controls spends most of its time there.
//
// placeQuietly puts the component where the layout says and shows or hides
// it, with the same bounds, visibility and paint as setBounds and
// setVisible: a component to hide is hidden before it is placed, one to show
// is placed before it is shown, and one that shows and goes on showing is
// hidden while it is placed, unless it (or a child) holds the keyboard
// focus or a mouse button is down on it (hiding would take them away: those
// are placed as they are). Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{

void placeQuietly (juce::Component& c, juce::Rectangle<int> bounds, bool visible);

// The same, keeping the component's visibility.
inline void placeQuietly (juce::Component& c, juce::Rectangle<int> bounds)
{
    placeQuietly (c, bounds, c.isVisible());
}

} // namespace veskdaw
