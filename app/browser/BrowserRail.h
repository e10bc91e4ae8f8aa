#pragma once
// The browser rail: the left-hand column of built-in instruments by family,
// grooves, kits, VST3 plug-ins and crate loops, with a filter box. It lists
// and reports; what happens to the song is the owner's, through the four
// callbacks.

#include "browser/RailCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veskdaw
{

class BrowserRail : public juce::Component
{
public:
    using Item = rail::Item;

    BrowserRail();
    ~BrowserRail() override;

    // The five lists and their labels (the owner fills them, then refilters).
    rail::Lists lists;
    juce::StringArray openShelves { "CRATE" };
    std::vector<Item> rows;
    int selected = -1;

    std::function<void (const juce::String& shelf, const juce::String& name)> onActivate, onAddNew;
    std::function<void (const juce::String& name)> onToSlots;
    std::function<void (const Item&)> onSelect;

    void refilter();
    void toggleShelf (const juce::String& shelf);
    bool shelfOpen (const juce::String& shelf) const;
    static juce::String familyName (const juce::String& dspName) { return rail::familyName (dspName); }
    juce::String displayOf (const Item& item) const { return rail::displayOf (lists, item); }

    // The selected item row, or null.
    const Item* selectedItem() const;

    juce::TextEditor& getFilter() noexcept { return filter; }
    juce::Component& getContent() noexcept;

    // The gestures of the rows, by row index (the content's mouse handlers
    // call these; tests too).
    void pressRow (int index, bool popup);
    void doubleClickRow (int index);
    juce::PopupMenu menuFor (const Item&);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Content;
    juce::TextEditor filter;
    juce::Viewport viewport;
    std::unique_ptr<Content> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserRail)
};

// The card both rails paint behind their contents.
void paintRailCard (juce::Graphics&, juce::Rectangle<int> bounds);

} // namespace veskdaw
