/*
 * Lays out the bar in its own coordinates: place() stores the flags and sets the bounds, and
 * resized() computes the slots and hands each dock its share.
 */
#include "TopBar.h"

namespace veskdaw
{

TopBar::TopBar (SongSession& session, TransportDock::Window& t, TopBarDock::Window& b)
    : transport (session, t), controls (session, b)
{
    setInterceptsMouseClicks (false, true);
    setTitle ("Top bar");
}

void TopBar::addTo (juce::Component& window, bool clickOnPref, const ClickSettings& clickPrefs)
{
    window.addAndMakeVisible (this);
    transport.addTo (*this, clickOnPref, clickPrefs);
    controls.addTo (*this, &window);
}

void TopBar::place (juce::Rectangle<int> region, TopBarLayout::Flags f)
{
    const bool changed = f != flags;
    flags = f;
    // setBounds() with an unchanged rectangle does not call resized(), so new flags alone need the
    // direct call.
    if (changed && region == getBounds())
        resized();
    else
        setBounds (region);
}

void TopBar::resized()
{
    const auto r = TopBarLayout::compute (getWidth(), getHeight(), flags);
    transport.layout ({ r.play, r.loop, r.lcd, r.bpm, r.tap, r.click, r.undo, r.redo, r.link });
    controls.layout ({ r.swing, r.agent, r.grid, r.newSong, r.saveChip });
}

} // namespace veskdaw
