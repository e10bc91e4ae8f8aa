/*
 * Keeps actions in the order they were added and matches key presses against them. Both layer
 * loaders go through applyLayer, which hands the properties of a JSON object to assign, so a line
 * of a file and a direct rebind take a key from its former owner by the same rules. Presses enter
 * at handle, which looks through the whole table, or at handleGlobal, which asks globalCommand
 * first. The two dialect functions are static and work on the overlay file alone, without a table.
 */
#include "Keymap.h"

#include <song/AtomicFile.h>
#include <song/JsonDom.h>

namespace
{
// A layer or overlay file as a JSON object, in file order; an empty var when
// the file is missing, broken or not an object.
juce::var readObject (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    veskdaw::json::Document doc;
    if (! doc.parse (static_cast<const char*> (bytes.getData()), bytes.getSize(), 64))
        return {};
    auto v = doc.toVar (0);
    return v.isObject() ? v : juce::var();
}

bool sameKey (const juce::KeyPress& a, const juce::KeyPress& b)
{
    // Two unbound keys compare equal, so without the validity tests an action with no key would
    // match an invalid press.
    return a.isValid() && b.isValid() && a == b;
}
} // namespace

KeymapAction& Keymap::add (const juce::String& id, const juce::String& label, const juce::String& group,
                           int helpColumn, const juce::KeyPress& key, juce::juce_wchar keyChar,
                           const juce::String& keyText, std::function<bool()> enabled, std::function<void()> run)
{
    KeymapAction a;
    a.id = id;
    a.label = label;
    a.group = group;
    a.helpColumn = helpColumn;
    a.key = key;
    // Stored in lower case because handle lowers the typed character before it compares.
    a.keyChar = keyChar != 0 ? juce::CharacterFunctions::toLowerCase (keyChar) : 0;
    a.keyText = keyText;
    a.enabled = std::move (enabled);
    a.run = std::move (run);
    actions.push_back (std::move (a));
    // The reference outlives later adds, since push_back on a deque moves no element; clear() ends
    // it.
    return actions.back();
}

const KeymapAction* Keymap::find (const juce::String& name) const
{
    return const_cast<Keymap*> (this)->find (name);
}

KeymapAction* Keymap::find (const juce::String& name)
{
    const auto other = aliases.find (name);
    // An alias is followed once and goes ahead of an action that has the same text as its id.
    const auto& id = other != aliases.end() ? other->second : name;
    for (auto& a : actions)
        if (a.id == id)
            return &a;
    return nullptr;
}

bool Keymap::assign (const juce::String& id, const juce::String& rawText)
{
    auto* target = find (id);
    if (target == nullptr)
        return false;

    const auto text = rawText.trim();
    // A lone digit takes the other branch and becomes a key binding, not a typed one.
    if (text.length() == 1 && ! juce::CharacterFunctions::isDigit (text[0]))
    {
        const auto c = juce::CharacterFunctions::toLowerCase (text[0]);
        for (auto& a : actions)
            if (&a != target && a.keyChar == c)
            {
                a.key = {};
                a.shiftedKey = {};
                a.keyChar = 0;
            }
        // A binding is either typed or a key, so setting one form empties the other. handle looks
        // at keyChar first and would not reach a key left beside it.
        target->key = {};
        target->shiftedKey = {};
        target->keyChar = c;
    }
    else
    {
        const auto key = juce::KeyPress::createFromDescription (text);
        // The refusal comes before the first change, so a bad text leaves the bindings as they
        // were.
        if (key.getKeyCode() == 0)
            return false;
        for (auto& a : actions)
            if (&a != target && (sameKey (a.key, key) || sameKey (a.shiftedKey, key)))
            {
                a.key = {};
                a.shiftedKey = {};
                a.keyChar = 0;
            }
        target->key = key;
        // The shifted form belonged to the old key and would still fire the action if it stayed.
        target->shiftedKey = {};
        target->keyChar = 0;
    }
    target->keyText = text;
    return true;
}

int Keymap::applyLayer (const juce::File& file)
{
    const auto obj = readObject (file);
    auto* dyn = obj.getDynamicObject();
    if (dyn == nullptr)
        return 0;
    int n = 0;
    for (const auto& p : dyn->getProperties())
    {
        const auto name = p.name.toString();
        if (name.startsWith ("_"))
            continue;
        // Lines apply in file order and a later one takes the key: {"a": "g", "b": "g"} with two
        // known ids counts 2, yet only b keeps G.
        if (assign (name, p.value.toString()))
            ++n;
    }
    return n;
}

int Keymap::loadDialect (const juce::File& file) { return applyLayer (file); }
int Keymap::loadUserOverlay (const juce::File& overlay) { return applyLayer (overlay); }

bool Keymap::handle (const juce::KeyPress& press)
{
    const auto mods = press.getModifiers();
    // Shift is left out on purpose of the test: shift+L still types a letter and reaches the 'l'
    // binding, while ctrl+L must not.
    const bool chorded = mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();
    const auto c = juce::CharacterFunctions::toLowerCase (press.getTextCharacter());
    for (auto& a : actions)
    {
        bool matches;
        if (chorded)
            matches = a.keyChar == 0 && (sameKey (a.key, press) || sameKey (a.shiftedKey, press));
        else if (a.keyChar != 0)
            matches = c != 0 && c == a.keyChar;
        else
            matches = sameKey (a.key, press);
        // A match whose condition fails does not end the search, so actions can share a key under
        // different conditions.
        if (matches && a.isEnabled())
        {
            if (a.run)
                a.run();
            return true;
        }
    }
    return false;
}

namespace
{
bool sameIgnoringAlt (const juce::KeyPress& bound, const juce::KeyPress& press)
{
    if (! bound.isValid() || ! press.isValid())
        return false;
    const auto alt = juce::ModifierKeys::altModifier;
    // The text character is set to 0 on both sides so that only key code and modifiers count:
    // ctrl+alt+Z equals a bound ctrl+Z.
    return juce::KeyPress (bound.getKeyCode(), bound.getModifiers().withoutFlags (alt), 0)
           == juce::KeyPress (press.getKeyCode(), press.getModifiers().withoutFlags (alt), 0);
}
} // namespace

juce::String Keymap::globalCommand (const juce::KeyPress& press) const
{
    for (const auto& a : actions)
        if (a.global && a.keyChar == 0 && (sameIgnoringAlt (a.key, press) || sameIgnoringAlt (a.shiftedKey, press)))
            return a.id;
    return {};
}

bool Keymap::handleGlobal (const juce::KeyPress& press)
{
    auto* a = find (globalCommand (press));
    // Only the first global match counts: if it is disabled the press is refused, where handle
    // would try the next action.
    if (a == nullptr || ! a->isEnabled() || ! a->run)
        return false;
    a->run();
    return true;
}

juce::String Keymap::dialectOf (const juce::File& overlay)
{
    const auto obj = readObject (overlay);
    return obj.isObject() ? obj.getProperty ("_dialect", juce::var()).toString() : juce::String();
}

bool Keymap::storeDialect (const juce::File& overlay, const juce::String& name)
{
    auto obj = readObject (overlay);
    // Before the overlay exists there is no object to extend, so a new one is made, owned by obj
    // through its reference count.
    if (! obj.isObject())
        obj = juce::var (new juce::DynamicObject());
    obj.getDynamicObject()->setProperty ("_dialect", name);
    // The folder has to be there before the file can be written into it.
    overlay.getParentDirectory().createDirectory();
    return veskdaw::writeTextAtomically (overlay, juce::JSON::toString (obj, true) + "\r\n");
}
