/*
 * Writes a text line to standard output, flushing it immediately.
 */
#include "song/PrintLine.h"

#include <cstdio>

namespace veskdaw
{

void printLine (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}

} // namespace veskdaw
