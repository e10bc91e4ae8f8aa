/*
 * Shows, hides and places the jam controls; the one state kept between calls is whether the song
 * button takes up room, which show updates and resized hands to the layout.
 */
#include "JamControls.h"

namespace veskdaw
{

JamControls::JamControls()
{
    setInterceptsMouseClicks (false, true);
    for (auto* c : std::initializer_list<juce::Component*> { &genreBox, &vibeBox, &jamBtn, &micBtn, &toSongBtn, &gain })
        addChildComponent (c);
}

void JamControls::show (bool controlsShown, bool toSongShown)
{
    setVisible (controlsShown);
    for (auto* c : std::initializer_list<juce::Component*> { &genreBox, &vibeBox, &jamBtn, &micBtn, &gain })
        c->setVisible (controlsShown);
    toSongBtn.setVisible (controlsShown && toSongShown);
    if (toSongShown != toSong)
    {
        // Stored before resized reads it. The call is explicit because the row is divided anew
        // even when the component's bounds stay the same.
        toSong = toSongShown;
        resized();
    }
}

void JamControls::resized()
{
    const auto r = JamControlsLayout::place (getWidth(), getHeight(), toSong);
    genreBox.setBounds (r.genre);
    vibeBox.setBounds (r.vibe);
    jamBtn.setBounds (r.jam);
    micBtn.setBounds (r.mic);
    toSongBtn.setBounds (r.toSong);
    gain.setBounds (r.level);
}

} // namespace veskdaw
