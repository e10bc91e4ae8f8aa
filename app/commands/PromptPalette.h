#pragma once
// The palette over the prompt box as one group: while the prompt's text
// starts with "/" the drop-down lists the keymap's matches above the box (or
// says that nothing matches); a pick runs its action, names it in the status
// line and empties the prompt. The window fills the host's hooks.

#include "Palette.h"

#include <functional>
#include <vector>

class PromptPalette
{
public:
    struct Host
    {
        std::function<juce::String()> promptText;
        std::function<juce::Rectangle<int>()> promptArea; // the prompt box in the parent
        std::function<void()> clearPrompt;
        std::function<void (const juce::String&)> activity;
        std::function<void (const juce::String&)> status;
        std::function<juce::String()> statusText;
    };

    explicit PromptPalette (const Keymap&);

    PaletteDrop drop;
    Host host;

    // The drop-down as a hidden child of `parent`.
    void addTo (juce::Component& parent);
    // Follows the prompt's text: the matches shown while it starts with "/".
    void refresh();
    // The prompt's command (Enter on a "/" text): the first match runs, or
    // the status line says that none matches.
    void submit (const juce::String& text);
    void run (int index);
    // The drop-down gone and its hits forgotten (the keymap is about to change).
    void reset();
    // The drop-down kept above the prompt box after a layout.
    void follow();

    const std::vector<const KeymapAction*>& hits() const noexcept { return matches; }
    static juce::String noMatchText (const juce::String& text);

private:
    const Keymap& keymap;
    std::vector<const KeymapAction*> matches;
};
