/*
 * Draws two strips, the context chips and the attached files, and turns clicks and drops into
 * callbacks; neither strip changes the pins or the files itself. Painting also does the layout: it
 * records the rectangles that the mouse handlers test, so a click is judged against the last
 * paint. New data comes in through setChips and refresh, which request that paint. The attachment
 * strip shares one width calculation between measuring and drawing, so the rows reported match the
 * rows drawn.
 */
#include "ContextTrayView.h"

#include <commands/look/Theme.h>

namespace veskdaw
{

ContextTrayView::ContextTrayView()
{
    setTitle ("Producer sees");
}

void ContextTrayView::setChips (const juce::StringArray& c)
{
    // An unchanged list costs no repaint; the comparison includes the order.
    if (c == chips)
        return;
    chips = c;
    repaint();
}

bool ContextTrayView::isInterestedInDragSource (const SourceDetails& d)
{
    // A newline guarantees the two lines that pinFromDrop needs, so plain one-line drags neither
    // highlight the strip nor drop on it.
    return d.description.toString().containsChar ('\n');
}

void ContextTrayView::itemDragEnter (const SourceDetails&)
{
    dragOver = true;
    repaint();
}

void ContextTrayView::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void ContextTrayView::itemDropped (const SourceDetails& d)
{
    // JUCE may not call itemDragExit after a drop, so the highlight has to be cleared here, ahead
    // of the early return.
    dragOver = false;
    repaint();
    if (! onPin)
        return;
    if (const auto pin = context::pinFromDrop (d.description.toString()))
        onPin (pin->kind, pin->id);
}

void ContextTrayView::mouseDown (const juce::MouseEvent& e)
{
    // Only pins have hit rectangles, so automatic chips ignore clicks. The whole pill reacts, not
    // just its cross. In a list from chipList the pins come first, which makes i the pin's index
    // as well.
    for (size_t i = 0; i < hitRects.size(); ++i)
        if (hitRects[i].contains (e.position))
        {
            if (onChipClick)
                onChipClick ((int) i);
            return;
        }
}

void ContextTrayView::paint (juce::Graphics& g)
{
    // Cleared before any early return, so no rectangle of an earlier layout stays clickable.
    hitRects.clear();
    const auto b = getLocalBounds().toFloat();
    const float w = b.getWidth(), cy = b.getCentreY();
    if (dragOver)
    {
        g.setColour (theme::accent.withAlpha (0.14f));
        g.fillRoundedRectangle (b.reduced (1.0f), 6.0f);
        g.setColour (theme::accent.withAlpha (0.8f));
        const float dash[] = { 4.0f, 3.0f };
        g.drawDashedLine ({ 2.0f, 0.6f, w - 2.0f, 0.6f }, dash, 2, 1.2f);
        g.drawDashedLine ({ 2.0f, b.getBottom() - 0.6f, w - 2.0f, b.getBottom() - 0.6f }, dash, 2, 1.2f);
    }
    g.setColour (theme::accent.withAlpha (0.9f));
    g.fillEllipse (2.0f, cy - 2.5f, 5.0f, 5.0f);
    g.setColour (theme::textMute);
    g.setFont (theme::ui (9.5f, juce::Font::bold));
    g.drawText (dragOver ? "PIN AS CONTEXT" : "PRODUCER SEES", juce::Rectangle<float> (12.0f, 0, 84.0f, b.getHeight()),
                juce::Justification::centredLeft, false);
    float x = 100.0f;
    if (chips.isEmpty())
    {
        g.setColour (theme::textDim);
        g.setFont (theme::ui (9.5f));
        g.drawText ("whole song", juce::Rectangle<float> (x, 0, 120.0f, b.getHeight()), juce::Justification::centredLeft, false);
        return;
    }
    const auto font = theme::ui (10.0f, juce::Font::bold);
    for (int i = 0; i < chips.size(); ++i)
    {
        const bool pin = chips[i].startsWith ("pin:");
        const auto text = pin ? chips[i].substring (4) : chips[i];
        const auto label = text.fromFirstOccurrenceOf ("|", false, false);
        const auto colour = context::chipColour (chips[i], trackColour);
        // The padding matches the label box below: 13 on the left, plus 15 on the right for a
        // pin's cross. That leaves the label 2 spare pixels in a pin (30 - 28) and 5 in an
        // automatic chip (18 - 13).
        const float cw = font.getStringWidthFloat (label) + (pin ? 30.0f : 18.0f);
        // The last 30 pixels are kept for the "+n" text. In a 300 wide strip the limit is 270: a
        // chip of 80 at x = 200 would end at 280, so drawing stops there. If it is the fourth of
        // five, i is 3 and the text is "+2". Narrower chips after it are not tried, and hidden
        // pins get no hit rectangle.
        if (x + cw >= w - 30.0f)
        {
            g.setColour (theme::textMute);
            g.setFont (theme::ui (9.5f, juce::Font::bold));
            g.drawText ("+" + juce::String (chips.size() - i), juce::Rectangle<float> (x, 0, 28.0f, b.getHeight()),
                        juce::Justification::centredLeft, false);
            return;
        }
        const juce::Rectangle<float> r (x, cy - 9.0f, cw, 18.0f);
        g.setColour (colour.withAlpha (pin ? 0.26f : 0.14f));
        g.fillRoundedRectangle (r, 9.0f);
        g.setColour (colour.withAlpha (pin ? 0.9f : 0.55f));
        g.drawRoundedRectangle (r, 9.0f, pin ? 1.3f : 1.0f);
        g.setColour (colour.brighter (0.25f));
        g.fillEllipse (r.getX() + 6.0f, cy - 2.0f, 4.0f, 4.0f);
        g.setColour (theme::text);
        g.setFont (font);
        g.drawText (label, r.withTrimmedLeft (13.0f).withTrimmedRight (pin ? 15.0f : 0.0f), juce::Justification::centredLeft, true);
        if (pin)
        {
            const float cx = r.getRight() - 9.0f;
            g.setColour (theme::textDim);
            g.drawLine (cx - 3.0f, cy - 3.0f, cx + 3.0f, cy + 3.0f, 1.4f);
            g.drawLine (cx - 3.0f, cy + 3.0f, cx + 3.0f, cy - 3.0f, 1.4f);
            hitRects.push_back (r);
        }
        x += cw + 6.0f;
    }
}

//==============================================================================
void AttachTrayView::refresh (const juce::File& folder)
{
    items.clear();
    const auto listing = context::listAttachments (folder);
    more = listing.more;
    for (const auto& f : listing.files)
    {
        Item it;
        it.file = f;
        const auto ext = f.getFileExtension().toLowerCase();
        if (ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif" || ext == ".webp" || ext == ".bmp")
        {
            const auto img = juce::ImageFileFormat::loadFrom (f);
            if (img.isValid())
            {
                // Scales to 26 pixels high: 1920 x 1080 gives 1920 * 26 / 1080 = 46 wide. Very
                // wide or narrow pictures are squeezed into 12 to 64, so 4000 x 1000 becomes 64
                // instead of 104. An image that fails to load keeps its chip, without a thumbnail.
                const int w = juce::jlimit (12, 64, img.getWidth() * 26 / juce::jmax (1, img.getHeight()));
                it.thumb = img.rescaled (w, 26, juce::Graphics::mediumResamplingQuality);
            }
        }
        items.push_back (std::move (it));
    }
    repaint();
}

int AttachTrayView::chipWidth (const Item& it) const
{
    // The cut at 22 characters must match the one in paint, or the text would not fit the measured
    // chip. An 80 pixel name with a 46 pixel thumbnail gives 80 + 30 + 58 = 168; without one, 118.
    const float name = theme::ui (10.5f).getStringWidthFloat (it.file.getFileName().substring (0, 22));
    return (int) (name + 30.0f + (it.thumb.isValid() ? (float) it.thumb.getWidth() + 12.0f : 8.0f));
}

std::vector<int> AttachTrayView::chipWidths() const
{
    std::vector<int> widths;
    for (const auto& item : items)
        widths.push_back (chipWidth (item));
    return widths;
}

int AttachTrayView::rowsAt (int width) const
{
    if (items.empty())
        return 0;
    int rows = 1, x = 0;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const int cw = chipWidth (items[i]);
        // Must wrap exactly as paint does. With width 300 and chips of 168, 118 and 118, the
        // second ends at 292 and fits; the third would start at 298, so it opens row two. The x >
        // 0 test lets a chip wider than the strip take a row of its own instead of leaving an
        // empty one.
        if (x > 0 && x + cw > width)
        {
            ++rows;
            x = 0;
        }
        x += cw + 6;
    }
    // Capped because paint draws no more than two rows.
    return juce::jmin (rows, 2);
}

void AttachTrayView::paint (juce::Graphics& g)
{
    float x = 0, y = 2;
    int row = 0;
    bool allDrawn = true;
    juce::Rectangle<float> last;
    for (auto& it : items)
    {
        const float cw = (float) chipWidth (it);
        if (x > 0 && x + cw > (float) getWidth())
        {
            ++row;
            x = 0;
            y += 34.0f;
        }
        // Since x is not advanced here, row stays at 2 and the remaining chips are skipped too.
        // Emptying their rectangles stops clicks from hitting places they had in a wider layout.
        if (row >= 2)
        {
            it.chipRect = it.closeRect = {};
            allDrawn = false;
            continue;
        }
        const juce::Rectangle<float> r (x, y, cw, 28.0f);
        g.setColour (theme::panelHi.withAlpha (0.88f));
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (theme::line);
        g.drawRoundedRectangle (r, 6.0f, 1.0f);
        float tx = r.getX() + 6.0f;
        if (it.thumb.isValid())
        {
            g.drawImageAt (it.thumb, (int) tx, (int) r.getY() + 1);
            tx += (float) it.thumb.getWidth() + 6.0f;
        }
        g.setColour (theme::text.withAlpha (0.88f));
        g.setFont (theme::ui (10.5f));
        g.drawText (it.file.getFileName().substring (0, 22),
                    juce::Rectangle<float> (tx, r.getY(), juce::jmax (10.0f, r.getRight() - 20.0f - tx), 28.0f),
                    juce::Justification::centredLeft, true);
        const juce::Rectangle<float> close (r.getRight() - 18.0f, r.getY() + 7.0f, 14.0f, 14.0f);
        g.setColour (theme::textMute);
        const auto c = close.getCentre();
        g.drawLine (c.x - 3.0f, c.y - 3.0f, c.x + 3.0f, c.y + 3.0f, 1.4f);
        g.drawLine (c.x - 3.0f, c.y + 3.0f, c.x + 3.0f, c.y - 3.0f, 1.4f);
        it.chipRect = r;
        it.closeRect = close;
        last = r;
        x += cw + 6.0f;
    }
    // more counts only files beyond the listing, so the label appears only when each listed chip
    // was drawn.
    if (more > 0 && allDrawn && ! last.isEmpty())
    {
        g.setColour (theme::textMute);
        g.setFont (theme::caps (7.5f));
        g.drawText ("+" + juce::String (more) + " MORE", juce::Rectangle<float> (last.getRight() + 10.0f, last.getY(), 70.0f, 28.0f),
                    juce::Justification::centredLeft, false);
    }
}

void AttachTrayView::mouseDown (const juce::MouseEvent& e)
{
    for (const auto& it : items)
    {
        // The cross lies inside the chip's rectangle, so it is tested first; otherwise clicking it
        // would open the file.
        if (it.closeRect.contains (e.position))
        {
            if (onRemove)
                onRemove (it.file);
            return;
        }
        if (it.chipRect.contains (e.position))
        {
            if (onOpen)
                onOpen (it.file);
            return;
        }
    }
}

} // namespace veskdaw
