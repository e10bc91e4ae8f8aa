/*
 * Draws a take's items as a row of pills and reports clicks on them by index. setItems stores the
 * items and the dropped indices, layoutPills turns them into hitRects, and paint and itemAt both
 * read those rectangles. The index is the shared key: hitRects[i], items[i] and an entry i in
 * dropped mean the same item. A click changes nothing in the bar itself; the new look arrives with
 * the next setItems.
 */
#include "producer/PropItemsBar.h"

#include "commands/look/Theme.h"

namespace veskdaw
{

PropItemsBar::PropItemsBar()
{
    setVisible (false);
}

void PropItemsBar::setItems (const juce::StringArray& i, const std::set<int>& d)
{
    items = i;
    dropped = d;
    layoutPills();
    repaint();
}

juce::String PropItemsBar::labelOf (const juce::String& item)
{
    // Splits at the first "|", so a name may contain one: "added|Bass" gives "+ Bass" and
    // "settings|Song" gives "Song".
    const auto kind = item.upToFirstOccurrenceOf ("|", false, false);
    const auto name = item.fromFirstOccurrenceOf ("|", false, false);
    if (kind == "added") return "+ " + name;
    if (kind == "removed") return "- " + name;
    return name;
}

juce::Colour PropItemsBar::colourOf (const juce::String& item, bool isDropped)
{
    // Tested before the kind, so a dropped item looks the same whatever it was.
    if (isDropped)
        return theme::bad;
    const auto kind = item.upToFirstOccurrenceOf ("|", false, false);
    if (kind == "added") return theme::good;
    if (kind == "removed") return theme::bad;
    if (kind == "settings") return theme::warn;
    return theme::accent;
}

void PropItemsBar::layoutPills()
{
    hitRects.clear();
    const auto font = theme::ui (10.0f, juce::Font::bold);
    const int h = 19, y = (getHeight() - h) / 2;
    // Leaves room for the "TAKE" caption, which ends at 62.
    int x = 64;
    for (const auto& item : items)
    {
        // The 30 pixels cover the mark (18 on the left), the right margin (6) and 6 to spare. A 40
        // pixel label gives a 70 pixel pill from 64 to 134, and the next starts at 139.
        const int w = (int) font.getStringWidthFloat (labelOf (item)) + 30;
        // Stops at the first pill that does not fit. Skipping it to try a narrower one would shift
        // the later rectangles away from their item indices.
        if (x + w > getWidth() - 4)
            break;
        hitRects.emplace_back (x, y, w, h);
        x += w + 5;
    }
}

void PropItemsBar::paint (juce::Graphics& g)
{
    g.setColour (theme::textMute);
    g.setFont (theme::ui (9.5f, juce::Font::bold));
    g.drawText ("TAKE", juce::Rectangle<int> (4, 0, 58, getHeight()), juce::Justification::centredLeft, false);

    // Laid out again here so that clicks are tested against the pills as drawn.
    layoutPills();
    const auto font = theme::ui (10.0f, juce::Font::bold);
    for (size_t i = 0; i < hitRects.size(); ++i)
    {
        const auto& item = items[(int) i];
        const bool isDropped = dropped.count ((int) i) != 0;
        const auto c = colourOf (item, isDropped);
        const auto r = hitRects[i].toFloat();

        g.setColour (c.withAlpha (isDropped ? 0.08f : 0.2f));
        g.fillRoundedRectangle (r, 9.5f);
        g.setColour (c.withAlpha (isDropped ? 0.35f : 0.8f));
        g.drawRoundedRectangle (r.reduced (0.5f), 9.5f, isDropped ? 1.0f : 1.2f);

        const float mx = r.getX() + 7.0f, my = r.getCentreY();
        juce::Path mark;
        if (isDropped)
        {
            mark.startNewSubPath (mx, my - 3.0f); mark.lineTo (mx + 6.0f, my + 3.0f);
            mark.startNewSubPath (mx, my + 3.0f); mark.lineTo (mx + 6.0f, my - 3.0f);
            g.setColour (theme::bad);
            g.strokePath (mark, juce::PathStrokeType (1.6f));
        }
        else
        {
            mark.startNewSubPath (mx, my);
            mark.lineTo (mx + 2.5f, my + 3.0f);
            mark.lineTo (mx + 7.0f, my - 3.5f);
            g.setColour (theme::good);
            g.strokePath (mark, juce::PathStrokeType (1.7f));
        }

        const auto label = labelOf (item);
        const auto textArea = r.withTrimmedLeft (18.0f).withTrimmedRight (6.0f);
        g.setFont (font);
        g.setColour (isDropped ? theme::textDim : theme::text);
        g.drawText (label, textArea, juce::Justification::centredLeft, true);
        if (isDropped)
        {
            // The strike-through ends with the text, or with the text area when the label is cut
            // short.
            const float tw = juce::jmin (textArea.getWidth(), font.getStringWidthFloat (label));
            g.setColour (theme::bad.withAlpha (0.6f));
            g.drawLine (textArea.getX(), my, textArea.getX() + tw, my, 1.0f);
        }
    }
}

int PropItemsBar::itemAt (juce::Point<int> p) const
{
    for (size_t i = 0; i < hitRects.size(); ++i)
        if (hitRects[i].contains (p))
            return (int) i;
    return -1;
}

void PropItemsBar::mouseDown (const juce::MouseEvent& e)
{
    const int i = itemAt (e.getPosition());
    if (i >= 0 && onToggle)
        onToggle (i);
}

} // namespace veskdaw
