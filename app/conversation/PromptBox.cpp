/*
 * Joins a growing editor to the prompt history. Keys reach historyKey through the key listener
 * first and the editor afterwards; Enter ends in submit, which routes the text to onSend or
 * onCommand and leaves it in the box. Typed and recalled text both go through textChanged, which
 * ends browsing on a real edit and works out the row height. The chip is refreshed after each step
 * that can move the history position.
 */
#include "PromptBox.h"

#include <commands/look/Theme.h>

namespace veskdaw
{

bool PromptBox::GrowEditor::keyPressed (const juce::KeyPress& key)
{
    // Inserted by hand, because the constructor turns off new lines on Return.
    if (key.getKeyCode() == juce::KeyPress::returnKey && key.getModifiers().isShiftDown())
    {
        insertTextAtCaret ("\n");
        return true;
    }
    // Enter sends at once (the editor's own return handling is asynchronous).
    if (key.getKeyCode() == juce::KeyPress::returnKey && ! key.getModifiers().isAnyModifierKeyDown() && onEnter)
    {
        onEnter();
        return true;
    }
    return juce::TextEditor::keyPressed (key);
}

PromptBox::PromptBox()
{
    editor.setTitle ("The talkback");
    editor.setMultiLine (true, true);
    editor.setReturnKeyStartsNewLine (false);
    editor.setScrollbarsShown (false);
    editor.setFont (theme::ui (13.5f));
    editor.onEnter = [this] { submit(); };
    editor.onTextChange = [this] { textChanged(); };
    editor.addKeyListener (this);
    addAndMakeVisible (editor);

    chip.setFont (theme::caps (7.5f));
    chip.setJustificationType (juce::Justification::centred);
    chip.setColour (juce::Label::textColourId, theme::accent.withAlpha (0.9f));
    chip.setColour (juce::Label::backgroundColourId, theme::inset.withAlpha (0.92f));
    // The chip lies over the editor, so clicks on it must reach the text below.
    chip.setInterceptsMouseClicks (false, false);
    addChildComponent (chip);
    setHint (promptHint (300.0f, false, 0, 0, false));
}

PromptBox::~PromptBox()
{
    // The editor holds a plain pointer to this listener, so it is removed while both still exist.
    editor.removeKeyListener (this);
}

void PromptBox::setHint (const juce::String& hint)
{
    editor.setTextToShowWhenEmpty (hint, theme::textMute);
}

void PromptBox::setText (const juce::String& text)
{
    // This sends a change report, so textChanged follows and ends browsing if the text differs
    // from the recalled one.
    editor.setText (text, true);
    editor.moveCaretToEnd();
}

void PromptBox::pushHistory (const juce::String& text)
{
    history.push (text);
    updateChip();
}

void PromptBox::clearHistory()
{
    history.clear();
    updateChip();
}

void PromptBox::submit()
{
    const auto text = editor.getText();
    switch (routeEnter (text))
    {
        case PromptRoute::Send:
            if (onSend)
                onSend (text.trim());
            break;
        case PromptRoute::Command:
            if (onCommand)
                onCommand (text.trim());
            break;
        case PromptRoute::Nothing:
            break;
    }
}

bool PromptBox::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return historyKey (key);
}

bool PromptBox::historyKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Combinations such as Shift+Up stay with the editor, for selecting text.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;
    PromptHistory::Key k;
    if (key.getKeyCode() == juce::KeyPress::upKey)
        k = PromptHistory::Key::Up;
    else if (key.getKeyCode() == juce::KeyPress::downKey)
        k = PromptHistory::Key::Down;
    else if (key.getKeyCode() == juce::KeyPress::escapeKey)
        k = PromptHistory::Key::Escape;
    else
        return false;
    // The step can be used without replacing text, as with Up on the oldest entry: the key is
    // swallowed and the caret stays.
    const auto step = history.key (k, editor.getText(), editor.getCaretPosition());
    if (step.replace)
        showRecalled (step.text);
    if (step.used)
        updateChip();
    return step.used;
}

void PromptBox::showRecalled (const juce::String& text)
{
    // The editor reports changes asynchronously; a recall sends none, so it
    // can never be taken for typing, and runs the change handling itself.
    recalling = true;
    // Set before the text changes and kept afterwards: a report of earlier typing that arrives
    // late finds this same text in the editor and does not end browsing.
    recalledText = text;
    editor.setText (text, false);
    editor.moveCaretToEnd();
    textChanged();
    recalling = false;
}

void PromptBox::textChanged()
{
    // (change reports arrive late, so a stale one is recognised by the text)
    if (! recalling && history.isBrowsing() && editor.getText() != recalledText)
    {
        history.userEdited();
        updateChip();
    }
    if (onTextChanged)
        onTextChanged();
    // The text counts as 28 to 36 px high, plus 22 px around it: 17 gives 50, 34 gives 56 and 60
    // gives 58. The callback runs only when the result differs from the last one.
    const int h = juce::jlimit (28, 36, editor.getTextHeight()) + 22;
    if (h != rowHeight)
    {
        rowHeight = h;
        if (onRowHeightChanged)
            onRowHeightChanged (h);
    }
}

void PromptBox::updateChip()
{
    if (! history.isBrowsing() || ! isVisible())
    {
        chip.setVisible (false);
        return;
    }
    chip.setText (history.chipText(), juce::dontSendNotification);
    // 44 px wide and 6 px in from the right edge: 250 to 294 in an editor 300 wide.
    chip.setBounds (editor.getRight() - 50, editor.getY() + 3, 44, 14);
    chip.setVisible (true);
    chip.toFront (false);
}

void PromptBox::resized()
{
    editor.setBounds (getLocalBounds());
    updateChip();
}

} // namespace veskdaw
