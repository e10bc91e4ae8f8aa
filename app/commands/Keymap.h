#pragma once
// The keyboard map: an ordered table of named actions with their keys, help
// texts and conditions, rebound by a dialect file and the user's overlay.
// The first matching action whose condition holds runs. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <map>

struct KeymapAction
{
    juce::String id, label, group;
    int helpColumn = 0;
    juce::KeyPress key;             // none when keyCode is 0
    // The same key as X11 reports it with shift held: the key code of the
    // shifted character (ctrl+shift+= arrives as ctrl+shift++).
    juce::KeyPress shiftedKey;
    juce::juce_wchar keyChar = 0;   // a typed binding, lower-case; 0 none
    juce::String keyText;
    bool hidden = false;
    // Taken ahead of everything else (undo, redo, save): alt is ignored on it.
    bool global = false;
    std::function<bool()> enabled; // empty: always
    std::function<void()> run;

    bool isEnabled() const { return ! enabled || enabled(); }
};

class Keymap
{
public:
    KeymapAction& add (const juce::String& id, const juce::String& label, const juce::String& group, int helpColumn,
                       const juce::KeyPress& key, juce::juce_wchar keyChar, const juce::String& keyText,
                       std::function<bool()> enabled, std::function<void()> run);

    // Another name for an action, as a layer file may hold it.
    void alias (const juce::String& otherName, const juce::String& id) { aliases[otherName] = id; }

    // Rebinds the first action of the id (or alias): one character that is no digit is
    // a typed binding, anything else a key description. Other owners of the
    // same binding lose theirs. False for an unknown id or a refused text.
    bool assign (const juce::String& id, const juce::String& text);

    // A layer file: one JSON object of id -> key text (names starting "_"
    // skipped). Returns the number of accepted bindings; missing or broken
    // files give 0.
    int loadDialect (const juce::File& file);
    int loadUserOverlay (const juce::File& overlay);

    // Runs the first matching enabled action; true when one ran.
    bool handle (const juce::KeyPress& press);
    // The global action a press means, whatever the focus: its key as the
    // map binds it now (a dialect that moves undo moves it here too), alt
    // ignored. Empty for any other press.
    juce::String globalCommand (const juce::KeyPress& press) const;
    // Runs the global action of the press when it is enabled; true when one ran.
    bool handleGlobal (const juce::KeyPress& press);

    void clear()
    {
        actions.clear();
        aliases.clear();
    }
    const std::deque<KeymapAction>& getActions() const noexcept { return actions; }
    const KeymapAction* find (const juce::String& id) const;
    KeymapAction* find (const juce::String& id);

    // The overlay's "_dialect" value; empty when the file, the object or the
    // property is missing.
    static juce::String dialectOf (const juce::File& overlay);
    // Keeps every property of the overlay and sets "_dialect"; false when the
    // file could not be written.
    static bool storeDialect (const juce::File& overlay, const juce::String& name);

private:
    int applyLayer (const juce::File& file);
    std::deque<KeymapAction> actions;   // stable references for the palette
    std::map<juce::String, juce::String> aliases;
};
