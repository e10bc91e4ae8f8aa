/*
 * Flows the chips into rows in one greedy pass; the height is read off the same pass, so the two
 * agree.
 */
#include "LabChipsLayout.h"

namespace veskdaw
{

std::vector<LabChipsLayout::Rect> LabChipsLayout::place (int width, const std::vector<int>& textWidths)
{
    std::vector<Rect> out;
    width = juce::jmax (0, width);
    int x = 0, y = 0, inRow = 0;
    for (const int tw : textWidths)
    {
        const int w = juce::jmin (juce::jmax (0, tw) + padding, width);
        // At width 100, texts of 30 and 40 give chips of 52 and 62; 56 + 62 passes 100, so the
        // second starts at y 22.
        if (inRow > 0 && x + w > width)
        {
            x = 0;
            y += rowStep;
            inRow = 0;
        }
        out.push_back ({ x, y, w, chipHeight });
        x += w + gap;
        ++inRow;
    }
    return out;
}

int LabChipsLayout::height (int width, const std::vector<int>& textWidths)
{
    const auto chips = place (width, textWidths);
    return chips.empty() ? 0 : chips.back().getBottom();
}

} // namespace veskdaw
