#pragma once
// Small fixtures for the store tests: a scratch folder that is removed again,
// and an environment variable that is put back as it was.

#include <unistd.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace veskdaw::testing
{

struct TempFolder
{
    juce::File dir;

    TempFolder()
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("veskdaw-store-test-" + juce::String (::getpid()), "", false);
        dir.createDirectory();
    }
    ~TempFolder() { dir.deleteRecursively(); }
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;
};

class EnvGuard
{
public:
    explicit EnvGuard (const char* name) : key (name)
    {
        if (const char* v = std::getenv (name))
            old = std::string (v);
    }
    ~EnvGuard()
    {
        if (old)
            ::setenv (key.c_str(), old->c_str(), 1);
        else
            ::unsetenv (key.c_str());
    }
    void set (const juce::String& value) { ::setenv (key.c_str(), value.toRawUTF8(), 1); }
    void unset() { ::unsetenv (key.c_str()); }

    EnvGuard (const EnvGuard&) = delete;
    EnvGuard& operator= (const EnvGuard&) = delete;

private:
    std::string key;
    std::optional<std::string> old;
};

} // namespace veskdaw::testing
