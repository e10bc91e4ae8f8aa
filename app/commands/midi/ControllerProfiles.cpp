/*
 * Turns JSON profiles into a lookup from a MIDI port name and a note or controller number to an
 * action string. Loading rebuilds the profile list, prepare then matches port names against the
 * patterns and publishes a name-to-owner table, and resolve reads that table before picking an
 * action. Owners are indexes into the profile list, so a table is valid only for the load it was
 * built from.
 */
#include "ControllerProfiles.h"

#include <song/SongJson.h>

namespace veskdaw
{

const juce::String ControllerProfiles::consumedAction ("consumed");

ControllerProfiles::~ControllerProfiles() = default;

juce::StringArray ControllerProfiles::load (const juce::File& file)
{
    return loadFromText (file.existsAsFile() ? file.loadFileAsString() : juce::String());
}

juce::StringArray ControllerProfiles::loadFromText (const juce::String& text)
{
    juce::StringArray errors;
    loaded = true;
    profs.clear();
    // Owner indexes recorded for the previous profiles would point at the wrong entries, so the
    // table goes with them.
    table.store (nullptr);

    juce::var root;
    // Blank text, which is also what a missing file yields, leaves root void: no profiles and no
    // errors.
    if (text.trim().isNotEmpty())
    {
        if (! parseJsonText (text, root))
        {
            errors.add ("controller profiles: not JSON (or nested deeper than " + juce::String (maxJsonDepth)
                        + " levels)");
            return errors;
        }
    }
    auto* list = root.getProperty ("profiles", {}).getArray();
    if (list == nullptr)
        return errors;

    for (auto& p : *list)
    {
        auto prof = std::make_unique<Prof>();
        prof->id = p.getProperty ("id", "").toString();
        prof->pattern = p.getProperty ("match", "$^").toString();
        juce::String why;
        if (! prof->match.compile (prof->pattern, why))
        {
            errors.add ("controller profile \"" + prof->id + "\": bad pattern \"" + prof->pattern + "\" (" + why
                        + ") - profile skipped");
            continue;
        }
        if (auto* controls = p.getProperty ("controls", {}).getArray())
        {
            for (auto& c : *controls)
            {
                Control ctl;
                ctl.note = c.getProperty ("type", "cc").toString() == "note";
                ctl.ch = (int) c.getProperty ("ch", 0);
                ctl.num = (int) c.getProperty ("num", -1);
                // Defaults to the num just read, so it must come after it: num 20 with num_hi 27
                // covers 20 to 27, num 20 alone covers just 20.
                ctl.numHi = (int) c.getProperty ("num_hi", ctl.num);
                ctl.action = c.getProperty ("action", "").toString();
                prof->controls.push_back (ctl);
            }
        }
        profs.push_back (std::move (prof));
    }
    return errors;
}

// The first profile in file order whose pattern matches wins; -1 means no owner.
int ControllerProfiles::ownerOf (const juce::String& portName, juce::StringArray* errors) const
{
    const auto name = portName.toStdString();
    for (size_t i = 0; i < profs.size(); ++i)
    {
        auto& p = *profs[i];
        if (p.broken.load())
            continue;
        const auto result = p.match.search (name);
        if (result == PortPattern::Result::Match)
            return (int) i;
        if (result == PortPattern::Result::OverBudget)
        {
            // a pattern too costly for this name: the profile is out for the run
            if (! p.broken.exchange (true) && errors != nullptr)
                errors->add ("controller profile \"" + p.id + "\": pattern \"" + p.pattern + "\" is too costly for \""
                             + portName + "\" - profile skipped");
        }
    }
    return -1;
}

juce::StringArray ControllerProfiles::prepare (const juce::StringArray& portNames)
{
    juce::StringArray errors;
    auto t = std::make_unique<PortTable>();
    // Names already assigned keep their owner, so repeated calls search only new ports.
    if (auto* old = table.load())
    {
        t->names = old->names;
        t->owner = old->owner;
    }
    for (auto& n : portNames)
    {
        if (t->names.contains (n))
            continue;
        t->names.add (n);
        t->owner.push_back (ownerOf (n, &errors));
    }
    table.store (t.get());
    // The table is published as a raw pointer, so replaced ones are kept here for readers still
    // holding them.
    retired.push_back (std::move (t));
    return errors;
}

juce::String ControllerProfiles::actionOf (int profile, bool isNote, int channel, int number) const
{
    for (auto& c : profs[(size_t) profile]->controls)
        if (c.note == isNote && (c.ch == 0 || c.ch == channel) && c.num <= number && number <= c.numHi)
            return c.action;
    // An owned port never yields an unmapped message as empty, which resolve reserves for ports
    // without a usable profile.
    return consumedAction;
}

juce::String ControllerProfiles::resolve (const juce::String& portName, bool isNote, int channel, int number) const
{
    int owner = -1;
    bool found = false;
    if (auto* t = table.load())
    {
        const int i = t->names.indexOf (portName);
        if (i >= 0)
        {
            owner = t->owner[(size_t) i];
            found = true;
        }
    }
    if (! found)
        owner = ownerOf (portName, nullptr); // a port prepare never saw: search now
    // Checked again because the table may name a profile that broke after the entry was made.
    if (owner < 0 || profs[(size_t) owner]->broken.load())
        return {};
    return actionOf (owner, isNote, channel, number);
}

} // namespace veskdaw
