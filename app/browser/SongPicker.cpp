/*
 * Shows the songs of a folder in an overlay and reports the chosen name through onPick, or a wish
 * to leave through onClose; it neither loads a song nor closes itself. The folder is read once, in
 * the constructor. After that, typing and the two order buttons go through refilter, which
 * rebuilds `shown`, the indices into `rows` that painting, clicks and keys all use.
 */
#include "browser/SongPicker.h"

#include <commands/look/Theme.h>

namespace veskdaw
{

void SongPickBox::showPopup()
{
    // ComboBox marks its menu as active before calling this and ignores further clicks while the
    // mark stands, so it has to be cleared although no menu opened.
    hidePopup();
    if (onPopup)
        onPopup();
}

SongPicker::SongPicker (const juce::String& current, const juce::File& songsFolder)
    : rows (songpick::listRows (songsFolder)), currentName (current)
{
    filter.setTextToShowWhenEmpty ("find a song...", theme::text.withAlpha (0.45f));
    filter.setTitle ("Find a song");
    filter.setFont (juce::Font (13.5f));
    filter.onTextChange = [this] { refilter(); };
    filter.onReturnKey = [this] { pickSelected(); };
    filter.onEscapeKey = [this] {
        if (onClose)
            onClose();
    };
    azBtn.onClick = [this] {
        newestFirst = false;
        refilter();
    };
    newBtn.onClick = [this] {
        newestFirst = true;
        refilter();
    };
    list.setModel (this);
    list.setRowHeight (songpick::kRowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setTitle ("Songs");
    for (auto* c : std::initializer_list<juce::Component*> { &filter, &azBtn, &newBtn, &list })
        addAndMakeVisible (c);
    setWantsKeyboardFocus (true);
    // Runs before the picker has a size; resized then returns early, and the layout follows once a
    // size is set.
    refilter();
}

SongPicker::~SongPicker()
{
    // Detaches the list from this model before the members are destroyed.
    list.setModel (nullptr);
}

void SongPicker::refilter()
{
    shown = songpick::filterRows (rows, filter.getText(), newestFirst);
    // The list asks getNumRows here, so `shown` must be rebuilt first and the selection made
    // afterwards.
    list.updateContent();
    const int sel = songpick::initialSelection (rows, shown, filter.getText(), currentName);
    if (! shown.empty())
    {
        list.selectRow (sel, false, true);
        list.scrollToEnsureRowIsOnscreen (sel);
    }
    else
        list.deselectAllRows();
    // The card height depends on the number of rows shown, so each filter change needs a new
    // layout.
    resized();
    repaint();
}

void SongPicker::pickSelected()
{
    // With no selection the list returns -1, which becomes row 0. The selected row is a position
    // in `shown`, which in turn gives the index into `rows`.
    const int r = juce::jmax (0, list.getSelectedRow());
    if (r < (int) shown.size() && onPick)
        onPick (rows[(size_t) shown[(size_t) r]].name);
}

void SongPicker::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the filter, buttons and list go to those children, so this sees the dimmed area
    // and the card's own margin; the margin does nothing.
    if (! card.contains (e.getPosition()) && onClose)
        onClose();
}

void SongPicker::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.45f));
    // The filter and list span the card less its 8 px margin, so this gives back the card from the
    // layout, which mouseDown tests against.
    card = filter.getBounds().getUnion (list.getBounds()).expanded (8);
    theme::card (g, card.toFloat(), theme::bgHi, 10.0f, 1.0f);
}

void SongPicker::paintOverChildren (juce::Graphics& g)
{
    // Drawn after the children because the button's own painting would cover the outline.
    const auto b = (newestFirst ? newBtn : azBtn).getBounds().toFloat();
    g.setColour (theme::accent.withAlpha (0.55f));
    g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (0.0f, b.getWidth() - 1.0f),
                            juce::jmax (0.0f, b.getHeight() - 1.0f), 5.0f, 1.2f);
}

bool SongPicker::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        if (onClose)
            onClose();
        // True even without a callback, so the key goes no further.
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        pickSelected();
        return true;
    }
    if (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey)
    {
        if (! shown.empty())
        {
            // Stops at both ends instead of wrapping; with nothing selected (-1), either key lands
            // on row 0. An empty list is excluded above, as its upper limit would be -1.
            const int r = juce::jlimit (0, (int) shown.size() - 1,
                                        list.getSelectedRow() + (key == juce::KeyPress::upKey ? -1 : 1));
            list.selectRow (r, false, true);
            list.scrollToEnsureRowIsOnscreen (r);
        }
        return true;
    }
    return false;
}

void SongPicker::resized()
{
    if (getWidth() <= 0)
        return;
    // setAnchor merely stores the anchor, so a new one takes effect at the next call of this
    // method.
    const auto l = songpick::layout (getWidth(), getHeight(), anchor, (int) shown.size());
    card = l.card;
    filter.setBounds (l.filter);
    azBtn.setBounds (l.azButton);
    newBtn.setBounds (l.newButton);
    list.setBounds (l.list);
}

void SongPicker::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A ListBox may ask to paint rows past the end of the list.
    if (row < 0 || row >= (int) shown.size())
        return;
    const auto& r = rows[(size_t) shown[(size_t) row]];
    if (selected)
    {
        g.setColour (theme::accent.withAlpha (0.16f));
        g.fillRoundedRectangle (2.0f, 1.0f, (float) width - 4.0f, (float) height - 2.0f, 5.0f);
    }
    const bool isCurrent = r.name == currentName;
    // The current song wins over both other states, and a hidden name stays dim even when
    // selected.
    g.setColour (isCurrent ? theme::accent
                           : theme::text.withAlpha (songpick::isHidden (r.name) ? 0.42f : selected ? 0.95f : 0.78f));
    g.setFont (juce::Font (13.0f, isCurrent ? juce::Font::bold : juce::Font::plain));
    // At a width of 324 the name ends at 268 and the age runs from 270 to 316, so a long name is
    // shortened before it reaches the age.
    g.drawText (r.name, 10, 0, width - 66, height, juce::Justification::centredLeft, true);
    g.setColour (theme::text.withAlpha (0.38f));
    g.setFont (juce::Font (11.0f));
    g.drawText (age (r.time), width - 54, 0, 46, height, juce::Justification::centredRight, true);
}

// One click is enough to pick; the selection plays no part here.
void SongPicker::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (row >= 0 && row < (int) shown.size() && onPick)
        onPick (rows[(size_t) shown[(size_t) row]].name);
}

} // namespace veskdaw
