#pragma once
// The interpreter that runs the stand-in producer in tests: the source
// tree's payload .venv when it exists, else Debian's python3.

#include <juce_core/juce_core.h>

inline juce::String standInPython()
{
    juce::File venv (juce::String (VESKDAW_SOURCE_DIR) + "/.venv/bin/python");
    return venv.existsAsFile() ? venv.getFullPathName() : juce::String ("/usr/bin/python3");
}
