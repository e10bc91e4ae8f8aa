/*
 * Computes where the live grid's cells lie and which cell or column a point hits. Cell size
 * follows from the window size and the counts, within fixed limits, and the scroll ranges, cell()
 * and both hit tests build on it, so drawing and clicking agree. A caller changing size, counts or
 * offsets has to call clampScroll() afterwards.
 */
#include "arrange/LiveGridGeometry.h"

#include <algorithm>

namespace veskdaw::livegrid
{

int Geometry::cellW() const
{
    const int n = std::max (1, scenes);
    return juce::jlimit (118, 208, (width - gap * n - 157) / n);
}

int Geometry::cellH() const
{
    const int rows = std::max (1, tracks);
    return juce::jlimit (42, 84, (height - gap * rows - 47) / rows);
}

int Geometry::maxScrollX() const { return std::max (0, scenes * (cellW() + gap) - width + 151); }
int Geometry::maxScrollY() const { return std::max (0, tracks * (cellH() + gap) + 47 - height); }

void Geometry::clampScroll()
{
    scrollX = juce::jlimit (0, maxScrollX(), scrollX);
    scrollY = juce::jlimit (0, maxScrollY(), scrollY);
}

juce::Rectangle<int> Geometry::cell (int track, int slot) const
{
    return { 143 + slot * (cellW() + gap) - scrollX, 39 + track * (cellH() + gap) - scrollY, cellW(), cellH() - 2 };
}

std::pair<int, int> Geometry::cellAt (juce::Point<int> p) const
{
    if (p.x < 140 || p.y < headerH)
        return { -1, -1 };
    for (int t = 0; t < tracks; ++t)
        for (int s = 0; s < scenes; ++s)
            if (cell (t, s).contains (p))
                return { t, s };
    return { -1, -1 };
}

int Geometry::columnAt (int x) const
{
    if (x < trackHeaderW)
        return -1;
    const int n = (x + scrollX - 143) / (cellW() + gap);
    // Division truncates towards zero, so the gap left of the first column also counts as column
    // 0.
    return x + scrollX >= 143 - gap && n >= 0 && n < scenes ? n : -1;
}

} // namespace veskdaw::livegrid
