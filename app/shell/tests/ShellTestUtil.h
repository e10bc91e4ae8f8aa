#pragma once
// A scratch folder for the shell tests, removed again afterwards.

#include <unistd.h>
#include <juce_core/juce_core.h>

namespace veskdaw::testing
{

struct ScratchFolder
{
    juce::File dir;

    ScratchFolder()
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("veskdaw-shell-test-" + juce::String (::getpid()), "", false);
        dir.createDirectory();
    }
    ~ScratchFolder() { dir.deleteRecursively(); }
    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;
};

} // namespace veskdaw::testing
