#pragma once
// Tables filled by the generated registry source (faust_registry.cpp in the build tree).
#include <faust/dsp/dsp.h>

#include <cstddef>

namespace veskdaw::dsplist {

constexpr std::size_t kNameCount = 130;
extern const char* const allNames[kNameCount];

struct Entry
{
    const char* name;
    ::dsp* (*create)();
    int (*tableFills)();
};

// The built classes, in ascending byte order of name.
extern const Entry builtEntries[];
extern const std::size_t builtCount;

} // namespace veskdaw::dsplist
