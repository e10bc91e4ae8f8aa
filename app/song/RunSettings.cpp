/*
 * Copies the program's own variables out of the environment into a map and answers lookups from
 * it. Callers go through runSettings(), which returns the installed object if there is one and
 * otherwise a per-thread object refreshed on that call.
 */
#include "song/RunSettings.h"

#include <atomic>
#include <cstdlib>
#include <memory>

extern char** environ;

namespace veskdaw
{
namespace
{
bool isOurs (const std::string& name)
{
    return name.rfind ("VESKDAW_", 0) == 0 || name == "CLAP_PATH" || name == "APPDIR" || name == "XDG_CACHE_HOME";
}

std::atomic<const RunSettings*> installed { nullptr };
} // namespace

RunSettings RunSettings::fromEnvironment()
{
    std::map<std::string, std::string> vars;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    {
        const std::string entry (*e);
        // Splits at the first '=', so "A=b=c" gives the value "b=c".
        const auto eq = entry.find ('=');
        if (eq == std::string::npos)
            continue;
        auto name = entry.substr (0, eq);
        if (isOurs (name))
            vars.emplace (std::move (name), entry.substr (eq + 1));
    }
    return fromVariables (vars);
}

RunSettings RunSettings::fromVariables (const std::map<std::string, std::string>& vars)
{
    RunSettings s;
    s.values.insert (vars.begin(), vars.end());
    return s;
}

void RunSettings::install (const RunSettings& settings)
{
    // Kept for the whole run: readers hold references into it.
    installed.store (new RunSettings (settings));
}

const char* RunSettings::get (const char* name) const
{
    // name must not be null, since string_view measures its length.
    const auto it = values.find (std::string_view (name));
    return it != values.end() ? it->second.c_str() : nullptr;
}

juce::String RunSettings::text (const char* name, const juce::String& fallback) const
{
    const char* v = get (name);
    return v != nullptr && *v != 0 ? juce::String::fromUTF8 (v) : fallback;
}

void RunSettings::refreshFrom (RunSettings&& other)
{
    for (auto it = values.begin(); it != values.end();)
        it = other.values.count (it->first) == 0 ? values.erase (it) : std::next (it);
    for (auto& [name, value] : other.values)
    {
        auto& mine = values[name];
        // Assigning even an equal string could move its buffer, and with it the pointer an earlier
        // get returned.
        if (mine != value)
            mine = std::move (value);
    }
}

const RunSettings& runSettings()
{
    if (const auto* s = installed.load())
        return *s;
    // Nothing installed: the environment as it is now, per thread.
    thread_local RunSettings fresh;
    // Each thread refreshes its own object, so no refresh changes a map that another thread is
    // reading.
    fresh.refreshFrom (RunSettings::fromEnvironment());
    return fresh;
}

} // namespace veskdaw
