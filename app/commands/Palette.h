#pragma once
// The command palette: "/" in the prompt box searches the keymap's labelled
// actions by every typed word, best first; the drop-down lists the hits.

#include "Keymap.h"

#include <vector>

// Ranked matches: every word must occur in "label id"; a word earns 1, and
// 2 more when the label begins with it. Hidden, unlabelled and unwired
// actions are never listed. Ties keep the keymap's order.
std::vector<const KeymapAction*> paletteMatchList (const Keymap&, const juce::String& query, int limit);

class PaletteDrop : public juce::Component
{
public:
    PaletteDrop();
    void setRows (const std::vector<const KeymapAction*>& hits);
    int getNumRows() const noexcept { return (int) rows.size(); }
    // The line shown in place of the rows when a query matches nothing.
    void setEmptyNote (const juce::String& text);
    const juce::String& getEmptyNote() const noexcept { return emptyNote; }
    // Above a prompt box: 24 px a row plus 8, bottom 4 px over the box.
    static juce::Rectangle<int> boundsAbove (juce::Rectangle<int> promptBox, int numRows);

    std::function<void (int)> onPick;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void pickAt (int y);

private:
    std::vector<std::pair<juce::String, juce::String>> rows;
    juce::String emptyNote;
};
