#pragma once
// The palette over the prompt box as one group: while the prompt's text
// starts with "/" the drop-down lists the keymap's matches above the box (or
// says that nothing matches); a pick runs its action, names it in the status
// line and empties the prompt. The prompt box and the status line are the
// window's, given with the parent.

#include "Palette.h"

#include <vector>

class PromptPalette
{
public:
    // The prompt box, the status line and the narration the palette works on.
    class Window
    {
    public:
        virtual ~Window() = default;
        virtual juce::String promptText() = 0;
        virtual juce::Rectangle<int> promptArea() = 0; // the prompt box in the parent
        virtual void clearPrompt() = 0;
        virtual void activity (const juce::String&) = 0;
        virtual void status (const juce::String&) = 0;
        virtual juce::String statusText() = 0;
    };

    explicit PromptPalette (const Keymap&);

    PaletteDrop drop;

    // The drop-down as a hidden child of `parent`, working for `window`.
    // Until then the palette follows nothing and runs nothing.
    void addTo (juce::Component& parent, Window& window);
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
    Window* window = nullptr; // set by addTo
    std::vector<const KeymapAction*> matches;
};
