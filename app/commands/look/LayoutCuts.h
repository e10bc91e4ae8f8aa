#pragma once
// The cuts the window's pure layouts place their parts with: none takes a
// negative amount or more than there is, so a layout squeezed to nothing
// gives empty rectangles, never negative ones.

#include <juce_graphics/juce_graphics.h>

namespace veskdaw::cuts
{
using Rect = juce::Rectangle<int>;

inline Rect cutLeft (Rect& r, int n) { return r.removeFromLeft (juce::jlimit (0, r.getWidth(), n)); }
inline Rect cutRight (Rect& r, int n) { return r.removeFromRight (juce::jlimit (0, r.getWidth(), n)); }
inline Rect cutTop (Rect& r, int n) { return r.removeFromTop (juce::jlimit (0, r.getHeight(), n)); }
inline Rect cutBottom (Rect& r, int n) { return r.removeFromBottom (juce::jlimit (0, r.getHeight(), n)); }

inline Rect inset (Rect r, int dx, int dy)
{
    return { r.getX() + dx, r.getY() + dy, juce::jmax (0, r.getWidth() - 2 * dx), juce::jmax (0, r.getHeight() - 2 * dy) };
}
inline Rect inset (Rect r, int d) { return inset (r, d, d); }
} // namespace veskdaw::cuts
