#pragma once
// The preset browser (the Sounds rail): the preset library's entries with a
// search box, a count line with a family legend, and rows grouped by
// category. It lists and reports audition, apply and new-track through the
// owner's callbacks.

#include "browser/PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veskdaw
{

class PresetBrowser : public juce::Component
{
public:
    using Entry = presets::Entry;

    PresetBrowser();
    ~PresetBrowser() override;

    void loadLibrary (const juce::File&);
    void setEntries (std::vector<Entry>);
    void refilter();

    const std::vector<Entry>& entries() const noexcept { return library.entries(); }
    const presets::Library::Result& result() const noexcept { return found; }
    const Entry* shownEntry (int row) const;
    juce::String countText() const;

    std::function<void (const Entry&)> onApply, onAudition, onNewTrack;

    juce::TextEditor& getSearch() noexcept { return search; }
    juce::Component& getContent() noexcept;
    juce::Rectangle<int> getCountArea() const noexcept { return countArea; }

    // The rows' gestures by row index (the content's handlers call these).
    void pressRow (int row, bool popup);
    void doubleClickRow (int row);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Content;
    presets::Library library;
    presets::Library::Result found;
    juce::Rectangle<int> countArea;
    juce::TextEditor search;
    juce::Viewport viewport;
    std::unique_ptr<Content> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};

} // namespace veskdaw
