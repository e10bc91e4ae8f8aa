#pragma once
// The prompt box's window-free parts: the history of sent prompts walked
// with Up and Down, where Enter sends a text, and the placeholder hint.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veskdaw
{

class PromptHistory
{
public:
    static constexpr int kMaxEntries = 50;

    enum class Key { Up, Down, Escape };

    // The outcome of a key: whether it was used and, when `replace` is set,
    // the text the box now shows (caret at its end).
    struct Step
    {
        bool used = false;
        bool replace = false;
        juce::String text;
    };

    // Records a sent prompt (trimmed); empty and "/" texts are not kept, a
    // repeat moves to the newest place. Ends browsing.
    void push (const juce::String& text);

    // Up, Down or Escape with the box's text and caret position.
    Step key (Key key, const juce::String& boxText, int caret);

    // Forgets every entry (a conversation replay rebuilds the history).
    void clear() { items.clear(); index = -1; draft.clear(); }

    // The user edited the box: browsing ends, the edited text stays.
    void userEdited() noexcept { index = -1; }

    bool isBrowsing() const noexcept { return index >= 0; }
    int getIndex() const noexcept { return index; }
    const juce::StringArray& entries() const noexcept { return items; }
    // "2/3" while browsing, empty otherwise.
    juce::String chipText() const;

private:
    juce::StringArray items;
    int index = -1;
    juce::String draft;
};

// What Enter does with the box's text.
enum class PromptRoute { Nothing, Send, Command };
PromptRoute routeEnter (const juce::String& text);

// The status line when a slash command matches nothing.
juce::String noCommandMessage (const juce::String& text);

// The placeholder for a box of the given width. voiceOn/voiceState follow
// dictation (1 listening, 2 hearing, 3 transcribing); pending counts
// transcriptions still running; loopLab is the loop lab switch.
juce::String promptHint (float boxWidth, bool voiceOn, int voiceState, int pending, bool loopLab);

} // namespace veskdaw
