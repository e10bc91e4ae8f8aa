#include "BarShapes.h"

#include <algorithm>
#include <cmath>

namespace veskdaw::bars
{
void add (juce::RectangleList<float>& list, juce::Rectangle<float> b, float r)
{
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    if (! (w > 0.0f) || ! (h > 0.0f))
        return;
    r = std::min ({ r, 0.5f * w, 0.5f * h });
    if (! (r >= 0.6f))
    {
        list.addWithoutMerging (b);
        return;
    }
    list.addWithoutMerging ({ x, y + r, w, h - 2.0f * r });
    const float half = 0.5f * r;
    for (int i = 0; i < 2; ++i)
    {
        const float mid = r - ((float) i + 0.5f) * half; // the band's middle from the arc's centre row
        const float dx = r - std::sqrt (std::max (r * r - mid * mid, 0.0f));
        list.addWithoutMerging ({ x + dx, y + (float) i * half, w - 2.0f * dx, half });
        list.addWithoutMerging ({ x + dx, y + h - (float) (i + 1) * half, w - 2.0f * dx, half });
    }
}

namespace
{
// The part of a bar that can show: a bar far wider than the clip (a note
// longer than the view) is cut a margin outside it, where its cut corners do
// not show, so no coordinate grows past what the renderer's tables hold.
bool visiblePart (const juce::Graphics& g, juce::Rectangle<float>& r, float radius)
{
    const auto clip = g.getClipBounds().toFloat().expanded (std::max (radius, 0.0f) + 4.0f);
    const float left = std::max (r.getX(), clip.getX()), right = std::min (r.getX() + r.getWidth(), clip.getRight());
    const float top = std::max (r.getY(), clip.getY()), bottom = std::min (r.getY() + r.getHeight(), clip.getBottom());
    if (! (right > left && bottom > top) || ! std::isfinite (right - left) || ! std::isfinite (bottom - top))
        return false; // nothing in view, or not a number
    r = { left, top, right - left, bottom - top };
    return true;
}
} // namespace

void fill (juce::Graphics& g, juce::Rectangle<float> r, float radius)
{
    if (! visiblePart (g, r, radius))
        return;
    juce::RectangleList<float> list;
    add (list, r, radius);
    if (! list.isEmpty())
        g.fillRectList (list);
}

void edge (juce::Graphics& g, juce::Rectangle<float> b, float r, float t)
{
    if (! visiblePart (g, b, r + t))
        return;
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    if (! (w > 0.0f) || ! (h > 0.0f))
        return;
    r = std::max (std::min ({ r, 0.5f * w, 0.5f * h }), 0.0f);
    juce::RectangleList<float> list;
    list.addWithoutMerging ({ x + r, y, std::max (w - 2.0f * r, 0.0f), t });
    list.addWithoutMerging ({ x + r, y + h - t, std::max (w - 2.0f * r, 0.0f), t });
    list.addWithoutMerging ({ x, y + r, t, std::max (h - 2.0f * r, 0.0f) });
    list.addWithoutMerging ({ x + w - t, y + r, t, std::max (h - 2.0f * r, 0.0f) });
    g.fillRectList (list);
}
} // namespace veskdaw::bars
