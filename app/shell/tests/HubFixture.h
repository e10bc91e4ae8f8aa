#pragma once
// A scratch home, payload root and exchange folder for tests that build the
// hub: the bundled songs are copied in, nothing of the user's is touched.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>

struct HubEnvironment
{
    juce::TemporaryFile scratchName;
    juce::File scratch = scratchName.getFile();
    juce::File home = scratch.getChildFile ("home"), root = scratch.getChildFile ("payload"),
               ipc = scratch.getChildFile ("payload/agent/ipc");

    HubEnvironment()
    {
        home.createDirectory();
        ipc.createDirectory();
        const juce::File source (VESKDAW_SOURCE_DIR);
        source.getChildFile ("songs").copyDirectoryTo (root.getChildFile ("songs"));
        source.getChildFile ("agent/sidecar.py").copyFileTo (root.getChildFile ("agent/sidecar.py"));
        source.getChildFile ("app/keymaps").copyDirectoryTo (root.getChildFile ("app/keymaps"));
        set ("HOME", home.getFullPathName());
        set ("VESKDAW_ROOT", root.getFullPathName());
        set ("VESKDAW_IPC", ipc.getFullPathName());
        set ("VESKDAW_SNAPSHOT", "1");
        set ("VESKDAW_NO_SIDECAR", "1");
        ::unsetenv ("VESKDAW_SONG");
        ::unsetenv ("VESKDAW_VIEW");
    }
    ~HubEnvironment() { scratch.deleteRecursively(); }

    static void set (const char* name, const juce::String& value) { ::setenv (name, value.toRawUTF8(), 1); }
};

// A scratch payload with the real stand-in producer, allowed to run.
struct StandInPayload : HubEnvironment
{
    StandInPayload()
    {
        const juce::File source (VESKDAW_SOURCE_DIR);
        source.getChildFile ("agent/producer").copyDirectoryTo (root.getChildFile ("agent/producer"));
        source.getChildFile ("python/vesk").copyDirectoryTo (root.getChildFile ("python/vesk"));
        source.getChildFile ("instruments").copyDirectoryTo (root.getChildFile ("instruments"));
        ::unsetenv ("VESKDAW_NO_SIDECAR");
    }
    ~StandInPayload() { set ("VESKDAW_NO_SIDECAR", "1"); }
};

// Runs the message loop until done() holds; false after ms milliseconds.
inline bool pumpUntil (std::function<bool()> done, int ms, int slice = 50)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (slice);
    }
    return true;
}
