#pragma once
// One line of a diagnostic run on standard output, flushed at once so that a
// runner reading the pipe sees it even when the program dies next.

#include <juce_core/juce_core.h>

namespace veskdaw
{

void printLine (const juce::String& line);

} // namespace veskdaw
