#include "JsonLines.h"

#include <cstdio>
#include <sys/stat.h>

namespace veskdaw
{

void JsonLinesTail::startAtEnd()
{
    struct stat st {};
    readOffset = ::stat (file.getFullPathName().toRawUTF8(), &st) == 0 ? (juce::int64) st.st_size : 0;
}

std::string trimLine (const std::string& line)
{
    size_t a = 0, b = line.size();
    while (a < b && (line[a] == ' ' || line[a] == '\t' || line[a] == '\r' || line[a] == '\n'))
        ++a;
    while (b > a && (line[b - 1] == ' ' || line[b - 1] == '\t' || line[b - 1] == '\r' || line[b - 1] == '\n'))
        --b;
    return line.substr (a, b - a);
}

std::vector<std::string> JsonLinesTail::poll()
{
    std::vector<std::string> lines;
    struct stat st {};
    if (::stat (file.getFullPathName().toRawUTF8(), &st) != 0)
        return lines;
    const auto size = (juce::int64) st.st_size;
    if (size < readOffset)
        readOffset = 0;
    if (readOffset >= size)
        return lines;

    FILE* f = std::fopen (file.getFullPathName().toRawUTF8(), "rb");
    if (f == nullptr)
        return lines;
    std::string bytes ((size_t) (size - readOffset), '\0');
    size_t got = 0;
    if (fseeko (f, (off_t) readOffset, SEEK_SET) == 0)
        got = std::fread (bytes.data(), 1, bytes.size(), f);
    std::fclose (f);
    bytes.resize (got);

    const auto lastFeed = bytes.rfind ('\n');
    if (lastFeed == std::string::npos)
        return lines; // a partial line: read again, whole, once its end arrives
    readOffset += (juce::int64) lastFeed + 1;

    size_t start = 0;
    while (start <= lastFeed)
    {
        auto end = bytes.find ('\n', start);
        auto line = trimLine (bytes.substr (start, end - start));
        if (! line.empty())
            lines.push_back (std::move (line));
        start = end + 1;
    }
    return lines;
}

} // namespace veskdaw
