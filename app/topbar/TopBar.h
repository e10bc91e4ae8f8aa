#pragma once
// The top bar as one component: it owns the transport dock and the top bar
// dock, holds their widgets as its children and places them with
// TopBarLayout. It takes no clicks itself, so the window's painting under it
// (the brand, the transport plate, the meter) and the other groups' widgets
// in its rows (Rec, the time machine's button, the status line, the view
// switch, the library's buttons and song box, add-track, export, connect,
// key and account, the menu bar on wide windows) stay the window's: the
// window puts those in the slots placed() gives. The row density buttons sit
// on the ruler; they stay the window's children, placed by layoutRows.

#include "TopBarDock.h"
#include "TopBarLayout.h"
#include "TransportDock.h"

namespace veskdaw
{

class TopBar : public juce::Component
{
public:
    // The docks on the song session; what they need of the window comes
    // through their Window interfaces.
    TopBar (SongSession&, TransportDock::Window&, TopBarDock::Window&);

    TransportDock transport;
    TopBarDock controls;

    // The controls made children of the bar (the row density buttons of
    // `window`); the metronome starts from the stored preferences.
    void addTo (juce::Component& window, bool clickOnPref, const ClickSettings& clickPrefs);

    // The bar at `region` of its parent, laid out for `flags`.
    void place (juce::Rectangle<int> region, TopBarLayout::Flags);
    // Every slot of the bar in its parent's coordinates.
    TopBarLayout::Result placed() const { return TopBarLayout::place (getBounds(), flags); }

    void resized() override;

private:
    TopBarLayout::Flags flags;
};

} // namespace veskdaw
