/*
 * Stores commands in order and looks them up by id or alias. Lookups by name go through resolve,
 * then findMutable, so binding, running and reporting agree on what a name means. An entry counts
 * as available once its run function is set, which is why descriptions have to be added before
 * they are bound.
 */
#include "CommandTable.h"

namespace veskdaw
{

Command& CommandTable::add (Command c)
{
    if (c.keyChar != 0)
        c.keyChar = juce::CharacterFunctions::toLowerCase (c.keyChar);
    // When c.id is so far only an alias, the lookup lands on a different command; comparing ids
    // keeps that one from being overwritten.
    if (auto* existing = findMutable (c.id); existing != nullptr && existing->id == c.id)
    {
        *existing = std::move (c);
        return *existing;
    }
    commands.push_back (std::move (c));
    return commands.back();
}

void CommandTable::alias (const juce::String& otherName, const juce::String& id)
{
    jassert (find (id) != nullptr && find (otherName) == nullptr);
    aliasToId[otherName] = id;
}

juce::String CommandTable::resolve (const juce::String& name) const
{
    // Real ids are tried before aliases, so a command added under an alias's name takes that name
    // over.
    for (const auto& c : commands)
        if (c.id == name)
            return name;
    const auto a = aliasToId.find (name);
    return a != aliasToId.end() ? a->second : juce::String();
}

Command* CommandTable::findMutable (const juce::String& name)
{
    const auto id = resolve (name);
    if (id.isEmpty())
        return nullptr;
    for (auto& c : commands)
        if (c.id == id)
            return &c;
    return nullptr;
}

const Command* CommandTable::find (const juce::String& name) const
{
    return const_cast<CommandTable*> (this)->findMutable (name);
}

bool CommandTable::bind (const juce::String& name, std::function<void()> fn)
{
    // Wrapping an empty function would give a non-empty lambda and make the command look
    // available, so the emptiness is passed on.
    if (! fn)
        return bindArg (name, {});
    return bindArg (name, [fn = std::move (fn)] (const juce::var&) { fn(); });
}

bool CommandTable::bindArg (const juce::String& name, std::function<void (const juce::var&)> fn)
{
    auto* c = findMutable (name);
    if (c == nullptr)
        return false;
    c->run = std::move (fn);
    return true;
}

bool CommandTable::isAvailable (const juce::String& name) const
{
    auto* c = find (name);
    return c != nullptr && c->available();
}

juce::String CommandTable::reason (const juce::String& name) const
{
    auto* c = find (name);
    if (c == nullptr)
        return "no command " + name;
    if (c->available())
        return {};
    // Without a part name the id stands in for it.
    return (c->part.isNotEmpty() ? c->part : c->id) + " is not part of this build yet";
}

bool CommandTable::run (const juce::String& name, const juce::var& arg) const
{
    auto* c = find (name);
    if (c == nullptr || ! c->available())
        return false;
    // A copy: the command may rebuild what holds it (a dialect rebuilds the keymap).
    const auto fn = c->run;
    fn (arg);
    return true;
}

} // namespace veskdaw
