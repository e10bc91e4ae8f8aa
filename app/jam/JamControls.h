#pragma once
// Jam mode's controls as one component: it owns the genre and vibe boxes,
// JAM, MIC, "-> Song" and the band's level, and places them inside its own
// bounds with JamControlsLayout. The window gives it only its region in the
// live view; clicks between the controls go through to what lies below. What
// the controls do is the jam dock's.

#include "JamControlsLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{

class JamControls : public juce::Component
{
public:
    JamControls();

    juce::ComboBox genreBox, vibeBox;
    juce::TextButton jamBtn { "JAM" }, micBtn { "MIC" }, toSongBtn { "-> Song" };
    juce::Slider gain { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };

    // The controls shown or hidden; "-> Song" only with them and toSongShown.
    void show (bool controlsShown, bool toSongShown);

    void resized() override;

private:
    bool toSong = false;
};

} // namespace veskdaw
