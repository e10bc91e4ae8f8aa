#include "PromptRowLayout.h"

#include <commands/look/LayoutCuts.h>

namespace veskdaw
{
namespace
{
using namespace cuts;
using Rect = PromptRowLayout::Rect;

// A button of w x h, 2 px into its cell and `lift` px above the strip's
// foot; none unless the cell holds it whole.
Rect button (Rect cell, int cellWidth, int w, int h, int lift, Rect strip)
{
    const Rect b (cell.getX() + 2, strip.getBottom() - lift, w, h);
    return cell.getWidth() >= cellWidth && strip.contains (b) ? b : Rect();
}
} // namespace

PromptRowLayout::Result PromptRowLayout::place (Rect strip)
{
    Result out;
    strip = strip.withWidth (juce::jmax (0, strip.getWidth())).withHeight (juce::jmax (0, strip.getHeight()));
    Rect k = inset (strip, 6, 0);
    out.send = button (cutRight (k, 64), 64, 60, 36, 43, strip);
    out.mic = button (cutRight (k, 40), 40, 36, 36, 43, strip);
    out.attach = button (cutLeft (k, 28), 28, 24, 24, 37, strip);
    out.prompt = inset (k, 2, 6);
    return out;
}
} // namespace veskdaw
