/*
 * Finds the folder that holds the program's files and derives the other paths from it. A non-empty
 * environment value wins; without one, a search for a marker file runs once and its result is
 * shared by later callers. The two exchange folders are created on request, while the song and
 * journal folders are only named.
 */
#include "song/PayloadRoot.h"
#include <song/RunSettings.h>

#include <cstdlib>
#include <mutex>

namespace veskdaw
{
namespace
{
    const char* const kMarker = "agent/sidecar.py";

    bool holdsMarker (const juce::File& folder)
    {
        return folder != juce::File() && folder.getChildFile (kMarker).existsAsFile();
    }

    // An environment value as a folder; a relative value is taken from the
    // working folder (juce::File wants absolute paths). Empty for unset or "".
    juce::File folderFromEnv (const char* name)
    {
        const char* v = veskdaw::runSettings().get (name);
        if (v == nullptr || *v == 0)
            return {};
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (v));
    }
}

juce::File buildTimeRoot()
{
#ifdef VESKDAW_BUILD_ROOT
    // A relative build path yields the empty File, which holdsMarker turns down, so the search
    // goes on to the executable's folder.
    const juce::String s (VESKDAW_BUILD_ROOT);
    if (juce::File::isAbsolutePath (s))
        return juce::File (s);
#endif
    return {};
}

juce::File resolvePayloadRoot (const juce::File& buildRoot, const juce::File& exeFolder)
{
    if (holdsMarker (buildRoot))
        return buildRoot;

    juce::File dir = exeFolder;
    // From /a/b/c the folders tried are /a/b/c, /a/b, /a and /, where the parent equals the folder
    // itself.
    for (int i = 0; i < 8 && dir != juce::File(); ++i)
    {
        if (holdsMarker (dir))
            return dir;
        const auto parent = dir.getParentDirectory();
        if (parent == dir) // the file-system root ends the search
            break;
        dir = parent;
    }
    return buildRoot;
}

juce::File veskdawRoot()
{
    if (auto fromEnv = folderFromEnv ("VESKDAW_ROOT"); fromEnv != juce::File())
        return fromEnv;

    static std::once_flag once;
    static juce::File resolved;
    // Threads that arrive during the first call wait here until resolved is written. After that it
    // is only read, so returning a copy needs no lock.
    std::call_once (once, [] {
        const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        resolved = resolvePayloadRoot (buildTimeRoot(), exe.getParentDirectory());
        if (resolved == juce::File()) // no build folder and nothing found: the working folder
            resolved = juce::File::getCurrentWorkingDirectory();
    });
    return resolved;
}

juce::String pythonExe()
{
    const auto py = veskdawRoot().getChildFile (".venv/bin/python");
    return py.existsAsFile() ? py.getFullPathName() : juce::String ("python3");
}

juce::File exchangeDir()
{
    auto dir = folderFromEnv ("VESKDAW_IPC");
    if (dir == juce::File())
        dir = veskdawRoot().getChildFile ("agent/ipc");
    dir.createDirectory();
    return dir;
}

juce::File rootExchangeDir()
{
    auto dir = veskdawRoot().getChildFile ("agent/ipc");
    dir.createDirectory();
    return dir;
}

juce::File songsDir()   { return veskdawRoot().getChildFile ("songs"); }
juce::File journalDir() { return songsDir().getChildFile (".journal"); }

} // namespace veskdaw
