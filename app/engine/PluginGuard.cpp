/*
 * Remembers across runs which plug-in was being handled when the process died. begin writes a
 * flight file and end deletes it, so a file still there later means end was never reached, and
 * promoteStaleFlight turns it into a quarantine entry. That call must come before the first begin
 * of a run, which would overwrite the leftover. Nothing is cached: both lists are read from disk
 * on each call.
 */
#include "PluginGuard.h"

#include <song/SongJson.h>

namespace veskdaw
{
namespace
{
juce::var readJson (const juce::File& f)
{
    // through the song reader's parser: depth-limited, regular files only
    juce::var v;
    if (! f.existsAsFile() || ! readJsonFile (f, v))
        return {};
    return v;
}

void writeJson (const juce::File& f, const juce::var& v)
{
    f.replaceWithText (juce::JSON::toString (v, false, 15), false, false, "\r\n");
}
} // namespace

juce::File PluginGuard::configDir()
{
    auto d = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("veskdaw");
    d.createDirectory();
    return d;
}

juce::File PluginGuard::flightFile() { return configDir().getChildFile ("plugin_flight.json"); }
juce::File PluginGuard::quarantineFile() { return configDir().getChildFile ("plugin_quarantine.json"); }

// Gives an array even when the file is missing or malformed, so callers can use getArray() without
// a null test.
juce::var PluginGuard::readList()
{
    auto v = readJson (quarantineFile());
    if (! v.isArray())
        return juce::var (juce::Array<juce::var>());
    return v;
}

bool PluginGuard::isQuarantined (const juce::String& name)
{
    auto list = readList();
    for (auto& e : *list.getArray())
        if (e.toString().equalsIgnoreCase (name))
            return true;
    return false;
}

// There is a single flight file: a begin inside another replaces its name, and the first end
// clears both.
void PluginGuard::begin (const juce::String& name, const juce::String& phase)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("plugin", name);
    o->setProperty ("phase", phase);
    o->setProperty ("t", juce::Time::getCurrentTime().toISO8601 (true));
    writeJson (flightFile(), juce::var (o));
}

void PluginGuard::end()
{
    flightFile().deleteFile();
}

juce::String PluginGuard::promoteStaleFlight()
{
    auto f = flightFile();
    if (! f.existsAsFile())
        return {};
    auto v = readJson (f);
    juce::String name = v.isObject() ? v.getProperty ("plugin", {}).toString() : juce::String();
    // Deleted even when it could not be read, so one leftover is not counted again at the next
    // start.
    f.deleteFile();
    if (name.isNotEmpty() && ! isQuarantined (name))
    {
        auto list = readList();
        list.getArray()->add (name);
        writeJson (quarantineFile(), list);
    }
    return name;
}

// Removes every entry that matches without regard to case, and rewrites the file even when none
// did.
void PluginGuard::unquarantine (const juce::String& name)
{
    auto list = readList();
    juce::Array<juce::var> kept;
    for (auto& e : *list.getArray())
        if (! e.toString().equalsIgnoreCase (name))
            kept.add (e);
    writeJson (quarantineFile(), juce::var (kept));
}

juce::String PluginGuard::currentFlight()
{
    auto v = readJson (flightFile());
    if (! v.isObject())
        return {};
    auto plugin = v.getProperty ("plugin", {}).toString();
    if (plugin.isEmpty())
        return {};
    return plugin + " (" + v.getProperty ("phase", {}).toString() + ")";
}

} // namespace veskdaw
