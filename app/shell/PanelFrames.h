#pragma once
// The hub's panels keep their last frame as an image (JUCE's buffered
// component image), so that a frame of the window in which nothing of theirs
// changed (the window uncovered, a repaint from the window above the hub)
// draws them from their images instead of painting them again.
//
// What re-renders stays as it was before panels kept images: a panel's own
// repaint re-renders it, and any repaint of an area of the hub (the hub's own,
// or one coming up from a child) re-renders every panel under that area. The
// object sits in the hub's cached-image slot to hear those repaints; it paints
// the hub itself directly, keeping no image of the hub.
//
// Hidden panels let their images go (they are painted again when shown).

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{

class PanelFrames final : public juce::CachedComponentImage
{
public:
    // Installs the object in the hub's cached-image slot; the hub owns it.
    static PanelFrames& install (juce::Component& hub);
    // The object installed in the hub, or nullptr.
    static PanelFrames* of (juce::Component& hub);

    // Buffers every child of the hub not yet buffered and frees the images of
    // hidden ones. Cheap: call it after the hub lays its children out.
    void keep();

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

private:
    explicit PanelFrames (juce::Component& h) : hub (h) {}
    juce::Component& hub;
};

} // namespace veskdaw
