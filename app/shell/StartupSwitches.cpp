/*
 * Reads the start-up switches through a lookup function passed in, so the same rules run on the
 * real run settings or on a made-up table.
 */
#include "StartupSwitches.h"
#include <song/RunSettings.h>

#include <cstdlib>

namespace veskdaw
{

StartupSwitches StartupSwitches::read (const std::function<const char* (const char*)>& env)
{
    const auto text = [&env] (const char* name) {
        const char* v = env (name);
        return v != nullptr ? juce::String::fromUTF8 (v) : juce::String();
    };
    StartupSwitches s;
    const auto view = text ("VESKDAW_VIEW");
    // An unknown or missing name falls back to 0, and so does "roll", which sets its own flag.
    s.view = view == "mix" ? 1 : view == "live" ? 2 : view == "score" ? 3 : 0;
    s.rollOnFirstTrack = view == "roll";
    s.faceTrack = text ("VESKDAW_TEST_PLUGINUI");
    // Presence alone counts for these three: even "0" turns them on.
    s.chatDemo = env ("VESKDAW_CHAT_DEMO") != nullptr;
    s.songNamed = env ("VESKDAW_SONG") != nullptr;
    s.snapshotMode = env ("VESKDAW_SNAPSHOT") != nullptr;
    return s;
}

StartupSwitches StartupSwitches::fromEnvironment()
{
    return read ([] (const char* name) -> const char* { return veskdaw::runSettings().get (name); });
}

} // namespace veskdaw
