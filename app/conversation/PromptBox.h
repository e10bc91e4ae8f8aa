#pragma once
// The prompt box ("The talkback"): a growing text box where Enter sends and
// Shift+Enter breaks the line, Up and Down walk the history of sent prompts
// with a position chip while browsing. Message thread.

#include "PromptHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veskdaw
{

class PromptBox : public juce::Component, private juce::KeyListener
{
public:
    static constexpr int kMinRowHeight = 50;

    PromptBox();
    ~PromptBox() override;

    // Enter on a text to send (plain text, "/fable ..."); the hub sends it
    // and records it with pushHistory.
    std::function<void (const juce::String&)> onSend;
    // Enter on any other "/" text: the hub runs the command palette; when
    // nothing matches it shows noCommandMessage(text). The text stays.
    std::function<void (const juce::String&)> onCommand;
    // Every change of the text (typing or recall).
    std::function<void()> onTextChanged;
    // The prompt row's wanted height changed (50 to 58 px).
    std::function<void (int)> onRowHeightChanged;

    void pushHistory (const juce::String& text);
    void clearHistory();
    const PromptHistory& getHistory() const noexcept { return history; }

    juce::String getText() const { return editor.getText(); }
    void setText (const juce::String& text);
    void setHint (const juce::String& hint);
    // Sends the current text as Enter does (the Send button).
    void submit();

    int getRowHeight() const noexcept { return rowHeight; }
    // The height of the text itself: the row grows with it (two lines at most).
    int textHeight() const noexcept { return rowHeight - 22; }
    juce::TextEditor& getEditor() noexcept { return editor; }
    bool isChipShown() const { return chip.isVisible(); }
    juce::String getChipText() const { return chip.getText(); }

    // Up, Down and Escape for the history (the box's key listener calls it
    // before the editor sees the key); returns whether the key was used.
    bool historyKey (const juce::KeyPress& key);

    void resized() override;

private:
    class GrowEditor : public juce::TextEditor
    {
    public:
        std::function<void()> onEnter;
        bool keyPressed (const juce::KeyPress& key) override;
    };

    GrowEditor editor;
    juce::Label chip;
    PromptHistory history;
    bool recalling = false;
    juce::String recalledText;
    int rowHeight = kMinRowHeight;

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void textChanged();
    void updateChip();
    void showRecalled (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromptBox)
};

} // namespace veskdaw
