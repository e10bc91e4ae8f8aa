#pragma once
// The window's start-up switches from the environment, as plain values: the
// view it starts on (VESKDAW_VIEW: "mix", "live", "score", or "roll" for the
// piano roll on the first track), the track whose source's face opens
// (VESKDAW_TEST_PLUGINUI), the chat's demonstration cards
// (VESKDAW_CHAT_DEMO), whether a song is named (VESKDAW_SONG) and the
// snapshot mode (VESKDAW_SNAPSHOT). The window carries them out once the
// starting song stands.

#include <juce_core/juce_core.h>

#include <functional>

namespace veskdaw
{

struct StartupSwitches
{
    int view = 0;                 // 0 arrange, 1 mix, 2 live, 3 score
    bool rollOnFirstTrack = false;
    juce::String faceTrack;       // empty: no face opens
    bool chatDemo = false;
    bool songNamed = false;
    bool snapshotMode = false;

    // The switches from a lookup of environment variables (null: unset).
    static StartupSwitches read (const std::function<const char* (const char*)>& env);
    static StartupSwitches fromEnvironment();
};

} // namespace veskdaw
