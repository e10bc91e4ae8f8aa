/*
 * Places the dock's buttons in the slots AskRowsLayout computes and shows or hides them by two
 * flags. The same layout serves twice: in local coordinates for the child buttons, and in the
 * parent's for widgets that the window places itself.
 */
#include "AskRows.h"

#include "AskDock.h"

namespace veskdaw
{

AskRows::AskRows (AskDock& d) : dock (d) { setInterceptsMouseClicks (false, true); }

AskRowsLayout::Result AskRows::layoutIn (juce::Rectangle<int> area) const
{
    return AskRowsLayout::place (area, moreShown, dock.verbChips.size(), dock.colourChips.size());
}

void AskRows::place (juce::Rectangle<int> region, bool shownNow, bool moreShownNow)
{
    const bool changed = shownNow != shown || moreShownNow != moreShown;
    shown = shownNow;
    moreShown = moreShownNow;
    setVisible (shown);
    // Setting equal bounds would not trigger resized, so a change of the flags alone needs this
    // direct call.
    if (changed && region == getBounds())
        resized();
    else
        setBounds (region);
}

AskRowsLayout::Result AskRows::placed() const { return layoutIn (getBounds()); }

void AskRows::resized()
{
    const auto r = layoutIn (getLocalBounds());
    auto put = [] (juce::Component& c, juce::Rectangle<int> area, bool visible) {
        c.setBounds (area);
        // An empty slot hides its button whatever the flag says, which is how buttons without room
        // on a narrow row disappear.
        c.setVisible (visible && ! area.isEmpty());
    };
    // A chip beyond the computed slots gets an empty area and so stays hidden.
    for (int i = 0; i < dock.verbChips.size(); ++i)
        put (*dock.verbChips[i], i < (int) r.verbChips.size() ? r.verbChips[(size_t) i] : juce::Rectangle<int>(), moreShown);
    for (int i = 0; i < dock.colourChips.size(); ++i)
        put (*dock.colourChips[i], i < (int) r.colourChips.size() ? r.colourChips[(size_t) i] : juce::Rectangle<int>(),
             moreShown);
    put (dock.restyleBtn, r.restyle, moreShown);
    put (dock.seedBtn, r.seed, moreShown);
    put (dock.makeBtn, r.make, shown);
    put (dock.humBtn, r.hum, shown);
    put (dock.bringSongBtn, r.bringSong, shown);
    put (dock.finishBtn, r.finish, shown);
    put (dock.moreBtn, r.more, shown);
}

} // namespace veskdaw
