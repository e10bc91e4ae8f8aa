/*
 * Sits in the hub's cached-image slot, where JUCE hands it the hub's painting and repaints; it
 * paints the hub directly and passes repaints on to the children's own images, which keep() sets
 * up.
 */
#include "PanelFrames.h"

namespace veskdaw
{

PanelFrames& PanelFrames::install (juce::Component& hub)
{
    // Filling the slot again would delete the object already there and leave earlier references
    // dangling.
    if (auto* frames = of (hub))
        return *frames;
    auto* frames = new PanelFrames (hub);
    hub.setCachedComponentImage (frames);
    return *frames;
}

PanelFrames* PanelFrames::of (juce::Component& hub)
{
    return dynamic_cast<PanelFrames*> (hub.getCachedComponentImage());
}

void PanelFrames::keep()
{
    for (auto* child : hub.getChildren())
    {
        if (child->getCachedComponentImage() == nullptr)
            child->setBufferedToImage (true);
        else if (! child->isVisible())
            child->getCachedComponentImage()->releaseResources();
    }
}

void PanelFrames::paint (juce::Graphics& g)
{
    // Goes around the cached-image slot; painting through it would call this method again without
    // end.
    hub.paintEntireComponent (g, false);
}

bool PanelFrames::invalidateAll()
{
    for (auto* child : hub.getChildren())
        if (auto* image = child->getCachedComponentImage())
            image->invalidateAll();
    return true;
}

bool PanelFrames::invalidate (const juce::Rectangle<int>& area)
{
    for (auto* child : hub.getChildren())
        if (auto* image = child->getCachedComponentImage())
            if (child->getBoundsInParent().intersects (area))
                image->invalidate (child->getLocalArea (&hub, area));
    // True lets JUCE carry the repaint on up to the window; false would end it here.
    return true;
}

void PanelFrames::releaseResources()
{
    for (auto* child : hub.getChildren())
        if (auto* image = child->getCachedComponentImage())
            image->releaseResources();
}

} // namespace veskdaw
