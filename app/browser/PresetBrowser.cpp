/*
 * Shows the preset library as a filtered list and turns clicks, drags and menu choices into calls
 * to the owner's callbacks. A change of the entries or of the search text goes through refilter,
 * which stores the search result in found; painting, hit tests and the count line then read that
 * one result, so they agree on what a row is. A row number indexes found.shown, which in turn
 * holds indices into the library's entries.
 */
#include "browser/PresetBrowser.h"

#include "browser/BrowserRail.h"

#include <commands/look/Theme.h>

namespace veskdaw
{

struct PresetBrowser::Content : juce::Component
{
    explicit Content (PresetBrowser& b) : browser (b) {}

    void paint (juce::Graphics& g) override
    {
        const auto& shown = browser.found.shown;
        const int w = getWidth();
        if (shown.empty())
        {
            g.setColour (juce::Colours::white.withAlpha (0.35f));
            g.setFont (juce::Font (12.0f));
            g.drawText ("no matches", getLocalBounds(), juce::Justification::centred, false);
            return;
        }
        const auto clip = g.getClipBounds();
        // Only the rows touching the clip are drawn, so the cost does not grow with the library. A
        // clip from y 100 to 200 gives first = 96 / 22 = 4 and end = 196 / 22 + 1 = 9: rows 4 to
        // 8.
        const int first = juce::jmax (0, (clip.getY() - 4) / presets::kRowHeight);
        const int end = juce::jmin ((int) shown.size(), (clip.getBottom() - 4) / presets::kRowHeight + 1);
        const auto& all = browser.library.entries();
        for (int i = first; i < end; ++i)
        {
            const auto& e = all[(size_t) shown[(size_t) i]];
            const int y = 4 + presets::kRowHeight * i;
            const float fy = (float) y;
            const auto c = presets::colFor (e.plugin);
            const bool hov = i == hover;
            if (hov)
            {
                g.setColour (c.withAlpha (0.13f));
                g.fillRoundedRectangle (4.0f, fy, (float) w - 8.0f, 22.0f, 5.0f);
                g.setColour (c.withAlpha (0.85f));
                g.fillRoundedRectangle (4.0f, fy + 4.0f, 2.5f, 14.0f, 1.25f);
            }
            g.setColour (c.withAlpha (hov ? 0.45f : 0.25f));
            g.fillEllipse (9.5f, fy + 7.0f, 8.0f, 8.0f);
            g.setColour (hov ? c.brighter (0.2f) : c);
            g.fillEllipse (11.5f, fy + 9.0f, 4.0f, 4.0f);
            g.setColour (juce::Colours::white.withAlpha (hov ? 0.95f : 0.85f));
            g.setFont (juce::Font (12.0f));
            g.drawText (e.name, 25, y, w - 130, 22, juce::Justification::centredLeft, true);
            // The category is written only where it differs from the row above. This relies on
            // search returning rows in sorted order, and it reads row i - 1 even outside the clip,
            // so a partial repaint gives the same captions.
            const bool newGroup = i == 0 || ! e.category.equalsIgnoreCase (all[(size_t) shown[(size_t) i - 1]].category);
            if (newGroup)
            {
                g.setColour (juce::Colours::white.withAlpha (0.05f));
                g.drawHorizontalLine (y, 4.0f, (float) w - 4.0f);
                g.setColour (juce::Colours::white.withAlpha (0.55f));
                g.setFont (theme::caps (8.5f));
                g.drawText (e.category.toUpperCase(), w - 104, y, 100, 22, juce::Justification::centredRight, true);
            }
        }
    }

    int rowUnder (int y) const { return presets::rowAt (y, (int) browser.found.shown.size()); }

    void mouseMove (const juce::MouseEvent& e) override
    {
        const int h = rowUnder (e.y);
        // Repaints only when the pointer enters another row, not on each move.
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
        // The press position is kept for mouseDrag. An ordinary press auditions at once, so a
        // double click or a drag is also heard before it applies or carries the sound.
        pressY = e.y;
        browser.pressRow (rowUnder (e.y), e.mods.isPopupMenu());
    }
    void mouseDoubleClick (const juce::MouseEvent& e) override { browser.doubleClickRow (rowUnder (e.y)); }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        // Six pixels of travel separate a drag from a shaky click.
        if (e.getDistanceFromDragStart() < 6)
            return;
        // The dragged entry is the one under the press, not the one the pointer has reached by
        // now. Drag events keep coming during a drag, hence the check that none is active yet.
        const auto* entry = browser.shownEntry (rowUnder (pressY));
        auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
        if (entry == nullptr || container == nullptr || container->isDragAndDropActive())
            return;
        container->startDragging (presets::dragText (*entry), this,
                                  juce::ScaledImage (theme::dragChip (entry->name, presets::colFor (entry->plugin)), 2.0));
    }

    PresetBrowser& browser;
    int hover = -1, pressY = 0;
};

PresetBrowser::PresetBrowser() : content (std::make_unique<Content> (*this))
{
    search.setTitle ("Search sounds");
    search.onTextChange = [this] { refilter(); };
    addAndMakeVisible (search);
    viewport.setScrollBarsShown (true, false);
    viewport.setViewedComponent (content.get(), false);
    addAndMakeVisible (viewport);
    refilter();
}

PresetBrowser::~PresetBrowser()
{
    // The viewport does not own the content, and the content, declared after it, is destroyed
    // first; detaching it here keeps the viewport from dealing with a component on its way out.
    viewport.setViewedComponent (nullptr, false);
}

void PresetBrowser::loadLibrary (const juce::File& file)
{
    library.load (file);
    refilter();
}

void PresetBrowser::setEntries (std::vector<Entry> e)
{
    library.setEntries (std::move (e));
    refilter();
}

void PresetBrowser::refilter()
{
    // the hint names the number of sounds the library really holds
    search.setTextToShowWhenEmpty ("search " + presets::withCommas ((int) library.entries().size())
                                       + " sounds... (dark pad, BASS, Surge)",
                                   juce::Colours::white.withAlpha (0.35f));
    found = library.search (search.getText());
    // The height is 22 px per row plus 4 px above and below: 3 rows give 74. The width leaves 10
    // px for the scroll bar and stays at 60 or more, even before the first layout, when the
    // viewport is still 0 wide.
    content->setSize (juce::jmax (viewport.getWidth(), 70) - 10, presets::kRowHeight * (int) found.shown.size() + 8);
    content->repaint();
    repaint();
}

const PresetBrowser::Entry* PresetBrowser::shownEntry (int row) const
{
    // The pointer leads into the library's vector, so it holds only until the entries are
    // replaced. A row of -1, as rowAt gives for no row, yields null.
    return row >= 0 && row < (int) found.shown.size() ? &library.entries()[(size_t) found.shown[(size_t) row]] : nullptr;
}

juce::String PresetBrowser::countText() const
{
    return presets::Library::countText (found, search.getText(), (int) library.entries().size(), library.skipped());
}

void PresetBrowser::pressRow (int row, bool popup)
{
    const auto* e = shownEntry (row);
    if (e == nullptr)
        return;
    // A copy, because the menu's choices run later, when a reload may have replaced the entries
    // and left the pointer dangling.
    const auto entry = *e;
    if (! popup)
    {
        if (onAudition)
            onAudition (entry);
        return;
    }
    // The menu is asynchronous and can outlive the browser; the safe pointer then turns null and
    // the choice does nothing.
    juce::Component::SafePointer<PresetBrowser> self (this);
    juce::PopupMenu m;
    m.addSectionHeader (entry.name);
    m.addItem ("Audition (click)", [self, entry] { if (self != nullptr && self->onAudition) self->onAudition (entry); });
    m.addItem ("Apply to selected track (2x-click)",
               [self, entry] { if (self != nullptr && self->onApply) self->onApply (entry); });
    m.addItem ("Apply on a NEW track", onNewTrack != nullptr, false,
               [self, entry] { if (self != nullptr && self->onNewTrack) self->onNewTrack (entry); });
    m.showMenuAsync (juce::PopupMenu::Options());
}

void PresetBrowser::doubleClickRow (int row)
{
    if (const auto* e = shownEntry (row); e != nullptr && onApply)
        onApply (*e);
}

void PresetBrowser::paint (juce::Graphics& g)
{
    paintRailCard (g, getLocalBounds());
    const bool searching = search.getText().trim().isNotEmpty();
    g.setColour (juce::Colours::white.withAlpha (searching ? 0.55f : 0.38f));
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    const auto text = countArea.withTrimmedLeft (juce::jmin (7, countArea.getWidth())).translated (0, 0);
    g.drawText (countText(), text, juce::Justification::centredLeft, true);

    // the legend, right to left: other, Effects, Odin, TAL
    float x = (float) countArea.getRight() - 6.0f;
    const float mid = (float) countArea.getCentreY();
    // Each name must contain the word familyOf looks for, so that colFor gives the dot the same
    // colour as the rows of that family; the empty name falls through to other.
    const std::pair<int, const char*> legend[] = { { presets::other, "" }, { presets::effects, "Effects" },
                                                   { presets::odin, "Odin" }, { presets::tal, "TAL" } };
    const auto font = theme::mono (8.5f);
    for (const auto& [family, name] : legend)
    {
        // A family without matches takes no space. Otherwise x moves left past the number, then
        // the dot: from x = 194 a 12 px number starts at 182, its dot at 174.5, and the next
        // family ends at 166.5.
        const int n = found.familyCounts[(size_t) family];
        if (n <= 0)
            continue;
        const auto c = presets::colFor (name);
        const auto label = juce::String (n);
        const float tw = theme::measure (font, label) + 2.0f;
        x -= tw;
        g.setColour (c.withAlpha (0.75f));
        g.setFont (font);
        g.drawText (label, juce::Rectangle<float> (x, (float) countArea.getY(), tw, (float) countArea.getHeight()),
                    juce::Justification::centredLeft, false);
        x -= 7.5f;
        g.setColour (c.withAlpha (0.9f));
        g.fillEllipse (x, mid - 2.25f, 4.5f, 4.5f);
        x -= 8.0f;
    }
}

void PresetBrowser::resized()
{
    auto inner = getLocalBounds().reduced (4);
    search.setBounds (inner.removeFromTop (juce::jmin (24, inner.getHeight())));
    inner.removeFromTop (juce::jmin (2, inner.getHeight()));
    // Kept for paint, which draws the count line and the legend itself instead of using child
    // components.
    countArea = inner.removeFromTop (juce::jmin (15, inner.getHeight()));
    inner.removeFromTop (juce::jmin (3, inner.getHeight()));
    viewport.setBounds (inner);
    // The same size rule as in refilter, since a new width changes the content without a new
    // search.
    content->setSize (juce::jmax (inner.getWidth(), 70) - 10, presets::kRowHeight * (int) found.shown.size() + 8);
}

} // namespace veskdaw

namespace veskdaw
{
juce::Component& PresetBrowser::getContent() noexcept
{
    return *content;
}
} // namespace veskdaw
