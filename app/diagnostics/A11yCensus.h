#pragma once
// The accessibility census: walks a component tree and counts the visible
// interactive controls (buttons, sliders, combo boxes, text editors), how many
// of them carry a name assistive technology can read and how many take
// keyboard focus; every unnamed one is listed with its type and place, so a
// script can fail a build that adds an unnamed control.

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{

struct A11yCensus
{
    int walked = 0;      // every component below the root, hidden ones included
    int interactive = 0; // visible interactive controls
    int named = 0;
    int focusable = 0;   // visible interactive controls that want keyboard focus
    // "[a11y-unnamed] <type> @x y w h" for each visible unnamed control, in tree order
    juce::StringArray unnamed;

    // "walked=W interactive=I named=N unnamed=U focusable=F", then one line
    // per unnamed control.
    juce::String text() const;
};

// Walks the children of root (root itself is not counted). A component is
// visible when it and every ancestor below root have their visible flag set.
A11yCensus takeA11yCensus (const juce::Component& root);
juce::String a11yCensusDump (const juce::Component& root);

bool isInteractiveControl (const juce::Component& c);
// The title; for a button with no title its text; else the component name.
juce::String accessibleNameOf (const juce::Component& c);
// The run-time type name with every digit and capital "N" removed
// ("N4juce6SliderE" gives "juceSliderE").
juce::String a11yTypeText (const juce::Component& c);

} // namespace veskdaw
