#pragma once
// Small shapes drawn under a reduced clip. JUCE 7's software renderer builds
// the edge table of every path (lines, ellipses, rounded rectangles, beams,
// ties) over the whole height of the current clip, so each small shape under
// a page-sized clip costs a page-sized table, grown again and again for long
// shallow lines such as hairpins. Clipping to the shape's own area first
// draws the same pixels at a fraction of the cost.

#include <juce_graphics/juce_graphics.h>

namespace veskdaw::scorepaint
{
class ShapeClip
{
public:
    ShapeClip (juce::Graphics& g, juce::Rectangle<float> area) : save (g)
    {
        g.reduceClipRegion (area.getSmallestIntegerContainer().expanded (2));
    }

private:
    juce::Graphics::ScopedSaveState save;
};

inline void fillPath (juce::Graphics& g, const juce::Path& p)
{
    ShapeClip clip (g, p.getBounds());
    g.fillPath (p);
}

inline void strokePath (juce::Graphics& g, const juce::Path& p, float thickness)
{
    ShapeClip clip (g, p.getBounds().expanded (thickness));
    g.strokePath (p, juce::PathStrokeType (thickness));
}

inline void line (juce::Graphics& g, float x1, float y1, float x2, float y2, float thickness)
{
    ShapeClip clip (g, juce::Rectangle<float> (juce::Point<float> (x1, y1), juce::Point<float> (x2, y2)).expanded (thickness));
    g.drawLine (x1, y1, x2, y2, thickness);
}

inline void fillEllipse (juce::Graphics& g, juce::Rectangle<float> r)
{
    ShapeClip clip (g, r);
    g.fillEllipse (r);
}

inline void drawEllipse (juce::Graphics& g, juce::Rectangle<float> r, float thickness)
{
    ShapeClip clip (g, r.expanded (thickness));
    g.drawEllipse (r, thickness);
}

inline void fillRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> r, float radius)
{
    ShapeClip clip (g, r);
    g.fillRoundedRectangle (r, radius);
}

inline void drawRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> r, float radius, float thickness)
{
    ShapeClip clip (g, r.expanded (thickness));
    g.drawRoundedRectangle (r, radius, thickness);
}
} // namespace veskdaw::scorepaint
