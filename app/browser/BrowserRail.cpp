/*
 * Draws a filterable list of shelf headers, family headers and item rows, and turns presses,
 * double-clicks and drags on it into calls on the rail's callbacks or into a drag and drop. The
 * lists, the open shelves and the filter text are the inputs; refilter() turns them into rows,
 * which painting and hit-testing then address by position. A row index therefore holds only until
 * the next refilter(), which also drops the selection. Typing in the filter box and pressing a
 * header both go through it.
 */
#include "browser/BrowserRail.h"

#include <commands/look/Theme.h>

namespace veskdaw
{

// Expects bounds that start at 0,0: the highlight line sits at a fixed y of 2 and runs from x 11
// to width - 11 whatever the origin. In a rail 200 px wide that is 11 to 189, just inside the 10
// px corners.
void paintRailCard (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    const auto card = bounds.toFloat().reduced (1.0f).withWidth (juce::jmax (0.0f, bounds.getWidth() - 2.0f))
                          .withHeight (juce::jmax (0.0f, bounds.getHeight() - 2.0f));
    g.setGradientFill (juce::ColourGradient (theme::panel.brighter (0.1f), 0.0f, card.getY(),
                                             theme::panel.darker (0.07f), 0.0f, card.getBottom(), false));
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawHorizontalLine (2, 11.0f, (float) bounds.getWidth() - 11.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawRoundedRectangle (card, 10.0f, 1.0f);
}

// The scrolled component, as tall as all the rows together. It keeps no copy of them but reads
// rail.rows at each paint and mouse event, so after a rebuild it needs just a new size and a
// repaint.
struct BrowserRail::Content : juce::Component
{
    explicit Content (BrowserRail& r) : rail (r) {}

    void paint (juce::Graphics& g) override
    {
        const int w = getWidth();
        const auto& rows = rail.rows;
        const auto clip = g.getClipBounds();
        for (int i = 0; i < (int) rows.size(); ++i)
        {
            // The 4 px above row 0 are half of the 8 px that refilter() and resized() add to the
            // height; the other half stays free below the last row. rail::rowAt has to agree with
            // this geometry, or a press lands on the wrong row.
            const int y = 4 + rail::kRowHeight * i;
            if (y > clip.getBottom() || y + rail::kRowHeight < clip.getY())
                continue;
            const auto& row = rows[(size_t) i];
            const float fy = (float) y;
            if (! row.isHeader())
            {
                const bool sel = i == rail.selected, hov = i == hover;
                const auto c = rail::rowColour (row);
                g.setGradientFill (juce::ColourGradient (c.withAlpha (sel ? 0.19f : hov ? 0.13f : 0.085f), 4.0f, 0.0f,
                                                         c.withAlpha (sel ? 0.035f : 0.014f), (float) w - 4.0f, 0.0f, false));
                g.fillRoundedRectangle (4.0f, fy, (float) w - 8.0f, 21.0f, 5.0f);
                if (sel)
                {
                    g.setColour (c.withAlpha (0.45f));
                    g.drawRoundedRectangle (4.5f, fy + 0.5f, (float) juce::jmax (w - 9, 0), 20.0f, 5.0f, 1.0f);
                }
                g.setColour ((hov ? c.brighter (0.25f) : c).withAlpha (sel ? 0.95f : hov ? 0.8f : 0.55f));
                g.fillRoundedRectangle (6.0f, fy + 3.5f, 2.5f, 14.0f, 1.25f);
                g.setColour (sel ? theme::text : theme::textDim.brighter (hov ? 0.25f : 0.12f));
                g.setFont (theme::ui (11.5f, sel ? 1 : 0));
                // The width stays w - 24 for both indents, so instrument text may reach w - 4
                // while other rows stop at w - 8.
                const int x = row.shelf == "INSTRUMENTS" ? 20 : 16;
                g.drawText (rail.displayOf (row), x, y, w - 24, 21, juce::Justification::centredLeft, true);
            }
            else if (! row.isFamily)
            {
                if (i > 0)
                {
                    g.setColour (theme::line.withAlpha (0.7f));
                    g.drawHorizontalLine (y + 2, 8.0f, (float) w - 8.0f);
                }
                juce::Path tri;
                // Points down when open, right when closed. Asking shelfOpen() instead of
                // openShelves lets the filter text count too.
                if (rail.shelfOpen (row.shelf))
                    tri.addTriangle (6.5f, fy + 9.5f, 12.5f, fy + 9.5f, 9.5f, fy + 13.5f);
                else
                    tri.addTriangle (8.0f, fy + 8.0f, 8.0f, fy + 14.0f, 12.0f, fy + 11.0f);
                g.setColour (row.colour.withAlpha (0.9f));
                g.fillPath (tri);
                g.setColour (theme::textMute.brighter (0.1f));
                g.setFont (theme::caps (8.5f));
                g.drawText (row.shelf, 16, y + 5, w - 50, 12, juce::Justification::centredLeft, true);
                g.setColour (theme::textMute.withAlpha (0.75f));
                g.setFont (theme::mono (8.5f));
                g.drawText (juce::String (row.count), w - 34, y + 5, 26, 12, juce::Justification::centredRight, false);
            }
            else
            {
                juce::Path tri;
                if (rail.shelfOpen (row.shelf))
                    tri.addTriangle (12.0f, fy + 10.0f, 18.0f, fy + 10.0f, 15.0f, fy + 14.0f);
                else
                    tri.addTriangle (13.5f, fy + 8.5f, 13.5f, fy + 14.5f, 17.5f, fy + 11.5f);
                g.setColour (row.colour.withAlpha (0.75f));
                g.fillPath (tri);
                g.setColour (row.colour.withAlpha (0.55f).brighter (0.2f));
                g.setFont (theme::caps (7.5f));
                g.drawText (row.shelf, 21, y + 6, w - 56, 11, juce::Justification::centredLeft, true);
                g.setColour (theme::textMute.withAlpha (0.5f));
                g.setFont (theme::mono (7.5f));
                g.drawText (juce::String (row.count), w - 34, y + 6, 26, 11, juce::Justification::centredRight, false);
            }
        }
    }

    int rowUnder (const juce::MouseEvent& e) const { return rail::rowAt (e.y, (int) rail.rows.size()); }

    void mouseMove (const juce::MouseEvent& e) override
    {
        const int h = rowUnder (e);
        if (h != hover)
        {
            hover = h;
            repaint();
        }
    }
    void mouseExit (const juce::MouseEvent&) override
    {
        if (hover != -1)
        {
            hover = -1;
            repaint();
        }
    }
    void mouseDown (const juce::MouseEvent& e) override
    {
        // A drag concerns the row that was pressed, not the one the pointer has reached by the
        // time the drag starts, so the press height is kept.
        pressY = e.y;
        rail.pressRow (rowUnder (e), e.mods.isPopupMenu());
    }
    void mouseDoubleClick (const juce::MouseEvent& e) override { rail.doubleClickRow (rowUnder (e)); }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (e.getDistanceFromDragStart() < 6)
            return;
        const int i = rail::rowAt (pressY, (int) rail.rows.size());
        if (i < 0 || rail.rows[(size_t) i].isHeader())
            return;
        auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
        // Drag events keep arriving after the drag has begun; without the active check each would
        // try to start another. Null means no parent component can carry a drag.
        if (container == nullptr || container->isDragAndDropActive())
            return;
        const auto& row = rail.rows[(size_t) i];
        container->startDragging (rail::dragText (row), this,
                                  juce::ScaledImage (theme::dragChip (row.name, rail::rowColour (row)), 2.0));
    }

    BrowserRail& rail;
    int hover = -1, pressY = 0;
};

BrowserRail::BrowserRail() : content (std::make_unique<Content> (*this))
{
    filter.setTextToShowWhenEmpty ("filter sounds...", juce::Colours::white.withAlpha (0.35f));
    filter.setTitle ("Filter sounds");
    filter.setFont (theme::ui (12.0f));
    filter.onTextChange = [this] { refilter(); };
    addAndMakeVisible (filter);
    viewport.setScrollBarsShown (true, false);
    // The false keeps ownership with the unique_ptr; otherwise the viewport would delete the
    // content as well.
    viewport.setViewedComponent (content.get(), false);
    addAndMakeVisible (viewport);
}

// Members are destroyed in reverse order of declaration, so content goes before viewport;
// detaching it first means the viewport is not left showing a component that is being destroyed.
// The body is here because the header only declares Content, and the unique_ptr needs the full
// type to delete it.
BrowserRail::~BrowserRail()
{
    viewport.setViewedComponent (nullptr, false);
}

bool BrowserRail::shelfOpen (const juce::String& shelf) const
{
    return rail::shelfOpen (openShelves, filter.getText(), shelf);
}

void BrowserRail::toggleShelf (const juce::String& shelf)
{
    if (openShelves.contains (shelf))
        openShelves.removeString (shelf);
    else
        openShelves.add (shelf);
    refilter();
}

// Rows come first because the content's height depends on their number. The selection is cleared
// because the old index may now mean another row, and onSelect is not told.
void BrowserRail::refilter()
{
    rows = rail::buildRows (lists, openShelves, filter.getText());
    selected = -1;
    // Leaves 10 px beside the vertical scrollbar's edge: a viewport 220 px wide gives 210. Below
    // 70 px the content stays 60 wide and is cut off.
    content->setSize (juce::jmax (viewport.getWidth(), 70) - 10, rail::kRowHeight * (int) rows.size() + 8);
    // setSize() repaints only on a change of size, and a new filter can give other rows in the
    // same number.
    content->repaint();
    repaint();
}

// The pointer goes into rows, so it must not be kept across a refilter(). The range is checked
// because selected and rows are public and can be set apart from each other.
const BrowserRail::Item* BrowserRail::selectedItem() const
{
    return selected >= 0 && selected < (int) rows.size() && ! rows[(size_t) selected].isHeader() ? &rows[(size_t) selected]
                                                                                                 : nullptr;
}

void BrowserRail::pressRow (int index, bool popup)
{
    if (index < 0 || index >= (int) rows.size())
        return;
    // A copy, because toggleShelf() rebuilds rows and an onSelect handler may do so too, which
    // would leave a reference dangling.
    const auto row = rows[(size_t) index];
    if (row.isHeader())
        return toggleShelf (row.shelf);
    // A popup press selects without toggling, so the menu's row stays highlighted even if it was
    // selected already, and onSelect is not called. Headers never get here: either button toggles
    // them.
    if (popup)
    {
        selected = index;
        content->repaint();
        menuFor (row).showMenuAsync (juce::PopupMenu::Options());
        return;
    }
    // Pressing the selected row clears it: with selected at 5, a press on 5 gives -1 and no
    // onSelect, a press on 7 gives 7 and a call.
    selected = selected == index ? -1 : index;
    content->repaint();
    if (selected == index && onSelect)
        onSelect (row);
}

// Works from the index, not from selected, since the two presses of a double-click have already
// toggled the selection on and off again.
void BrowserRail::doubleClickRow (int index)
{
    if (index < 0 || index >= (int) rows.size())
        return;
    const auto& row = rows[(size_t) index];
    if (! row.isHeader() && row.shelf != "GROOVES" && onActivate)
        onActivate (row.shelf, row.name);
}

juce::PopupMenu BrowserRail::menuFor (const Item& row)
{
    juce::PopupMenu m;
    m.addSectionHeader (row.name);
    const auto shelf = row.shelf, name = row.name;
    // The menu is shown asynchronously, so an action can run after the rail is gone or rows were
    // rebuilt. Hence the SafePointer and the names captured by value.
    juce::Component::SafePointer<BrowserRail> self (this);
    auto activate = [self, shelf, name] { if (self != nullptr && self->onActivate) self->onActivate (shelf, name); };
    auto addNew = [self, shelf, name] { if (self != nullptr && self->onAddNew) self->onAddNew (shelf, name); };
    auto toSlots = [self, name] { if (self != nullptr && self->onToSlots) self->onToSlots (name); };
    if (shelf == "CRATE")
    {
        m.addItem ("Audition (looped, 2x-click)", activate);
        // Greyed out when the owner has set no callback; the check inside the action covers one
        // removed while the menu is open.
        m.addItem ("Place into song (new tracks)", onAddNew != nullptr, false, addNew);
        m.addItem ("To launcher slots (new scene)", onToSlots != nullptr, false, toSlots);
    }
    else if (shelf == "GROOVES")
    {
        // Both groove entries are disabled and serve as hints only; doubleClickRow() leaves
        // grooves out as well.
        m.addItem ("pointed at it - the producer sees this feel", false, false, [] {});
        m.addItem ("drag onto a lane to APPLY the groove", false, false, [] {});
    }
    else
    {
        m.addItem ("Assign to selected track (2x-click)", activate);
        m.addItem ("Add as NEW track", onAddNew != nullptr, false, addNew);
    }
    return m;
}

void BrowserRail::paint (juce::Graphics& g)
{
    paintRailCard (g, getLocalBounds());
}

// The filter takes its height first and the list gets the rest: a height of 100 leaves 92 inside,
// then 22 for the filter, 3 for the gap and 67 for the viewport. The content size must follow the
// same formula as in refilter(), but rows and selection are kept.
void BrowserRail::resized()
{
    auto inner = getLocalBounds().reduced (4);
    filter.setBounds (inner.removeFromTop (juce::jmin (22, inner.getHeight())));
    inner.removeFromTop (juce::jmin (3, inner.getHeight()));
    viewport.setBounds (inner);
    content->setSize (juce::jmax (inner.getWidth(), 70) - 10, rail::kRowHeight * (int) rows.size() + 8);
}

} // namespace veskdaw

namespace veskdaw
{
// Defined here because turning Content into a Component reference needs its full type.
juce::Component& BrowserRail::getContent() noexcept
{
    return *content;
}
} // namespace veskdaw
