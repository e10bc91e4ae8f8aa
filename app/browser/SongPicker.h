#pragma once
// The song box of the top bar and the song picker it opens: an overlay over
// the whole window with a card under the song box holding a filter, the two
// orders ("A-Z", "NEW") and the songs of the songs folder with their ages.
// Choosing a row reports its name; the owner loads it and closes the picker.

#include "browser/SongList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veskdaw
{

// A combo box whose own list never drops down: asking for it calls onPopup.
class SongPickBox : public juce::ComboBox
{
public:
    std::function<void()> onPopup;
    void showPopup() override;
};

class SongPicker : public juce::Component, private juce::ListBoxModel
{
public:
    // Lists the songs folder once.
    SongPicker (const juce::String& currentName, const juce::File& songsFolder);
    ~SongPicker() override;

    std::function<void (const juce::String&)> onPick;
    std::function<void()> onClose;

    void setAnchor (juce::Rectangle<int> a) { anchor = a; }
    void refilter();
    static juce::String age (juce::int64 ms) { return songpick::age (ms, juce::Time::currentTimeMillis()); }

    const std::vector<songpick::Row>& getRows() const noexcept { return rows; }
    const std::vector<int>& getShown() const noexcept { return shown; }
    bool isNewestFirst() const noexcept { return newestFirst; }
    juce::Rectangle<int> getCard() const noexcept { return card; }
    juce::TextEditor& getFilter() noexcept { return filter; }
    juce::ListBox& getList() noexcept { return list; }
    juce::TextButton& getAzButton() noexcept { return azBtn; }
    juce::TextButton& getNewButton() noexcept { return newBtn; }

    // Picks the selected row (row 0 when none); nothing for an empty list.
    void pickSelected();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    int getNumRows() override { return (int) shown.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    std::vector<songpick::Row> rows;
    std::vector<int> shown;
    juce::TextEditor filter;
    juce::TextButton azBtn { "A-Z" }, newBtn { "NEW" };
    juce::ListBox list;
    bool newestFirst = true;
    juce::String currentName;
    juce::Rectangle<int> anchor, card;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongPicker)
};

} // namespace veskdaw
