#pragma once
// Small rounded bars (notes, hits, ghosts) drawn by the thousand: as a few
// rectangles in one fill, never as a path. The straight middle and two bands
// per corner inset along the arc match the rounded shape within a fraction of
// a pixel at radii of a few pixels.

#include <juce_graphics/juce_graphics.h>

namespace veskdaw::bars
{
void add (juce::RectangleList<float>& list, juce::Rectangle<float> r, float radius);
// The bar filled with the current fill, in one call.
void fill (juce::Graphics& g, juce::Rectangle<float> r, float radius);
// Its edge, `thickness` wide, as four strips that stop where the corners bend.
void edge (juce::Graphics& g, juce::Rectangle<float> r, float radius, float thickness);
} // namespace veskdaw::bars
