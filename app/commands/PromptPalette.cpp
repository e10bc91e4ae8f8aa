/*
 * Turns the prompt's text into a list of matching keymap actions and runs one of them. The list's
 * order is the drop-down's row order, so a row number doubles as an index into it: refresh fills
 * the list, a picked row reaches run through drop.onPick, and submit runs row 0. Nothing happens
 * until addTo has supplied the window.
 */
#include "PromptPalette.h"

PromptPalette::PromptPalette (const Keymap& k) : keymap (k) {}

void PromptPalette::addTo (juce::Component& parent, Window& w)
{
    window = &w;
    parent.addChildComponent (drop);
    drop.onPick = [this] (int row) { run (row); };
}

juce::String PromptPalette::noMatchText (const juce::String& text)
{
    return "no command matches '" + text + "' - try /fable, /loop, /grid, /arrange";
}

void PromptPalette::refresh()
{
    if (window == nullptr)
        return;
    const auto text = window->promptText();
    if (text.startsWith ("/"))
    {
        matches = paletteMatchList (keymap, text, 6);
        drop.setRows (matches);
        if (matches.empty())
            drop.setEmptyNote (noMatchText (text.trim()));
        // With no match the height is still one row, which leaves room for the note.
        drop.setBounds (PaletteDrop::boundsAbove (window->promptArea(), juce::jmax (1, (int) matches.size())));
        drop.toFront (false);
        drop.setVisible (true);
        drop.repaint();
    }
    else if (drop.isVisible())
    {
        drop.setVisible (false);
        if (auto* parent = drop.getParentComponent())
            parent->repaint();
    }
}

void PromptPalette::submit (const juce::String& text)
{
    if (window == nullptr)
        return;
    // For a "/" text this rebuilds the list, so row 0 belongs to what the prompt holds now.
    refresh();
    if (matches.empty())
        window->status (noMatchText (text));
    else
        run (0);
}

void PromptPalette::run (int index)
{
    if (window == nullptr || index < 0 || index >= (int) matches.size())
        return;
    const auto* action = matches[(size_t) index];
    window->activity ("[palette] " + action->label);
    window->clearPrompt();
    drop.setVisible (false);
    // Set before the action runs, so a message the action writes itself stays.
    window->status (action->label);
    if (action->run)
        action->run();
    // An action that changes the view empties the line; the palette still names what it ran.
    if (window->statusText().isEmpty())
        window->status (action->label);
}

void PromptPalette::reset()
{
    matches.clear();
    drop.setVisible (false);
}

void PromptPalette::follow()
{
    if (window != nullptr && drop.isVisible())
        drop.setBounds (PaletteDrop::boundsAbove (window->promptArea(), drop.getNumRows()));
}
