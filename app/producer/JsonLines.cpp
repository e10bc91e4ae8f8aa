/*
 * Follows a growing file by byte offset and cuts the new bytes into lines. Each poll compares the
 * file's size with readOffset, reads one bounded block and splits it at line feeds. Between polls,
 * pending holds the unfinished line and dropping says that the current line is being thrown away.
 * Both describe the bytes just before readOffset, so a jump of the offset must reset or set them
 * as well. parseEventLine is a separate step for the lines that poll returns.
 */
#include "JsonLines.h"

#include <song/SongJson.h>

#include <cstdio>
#include <sys/stat.h>

namespace veskdaw
{

void JsonLinesTail::startAtEnd()
{
    struct stat st {};
    // A file that cannot be looked up gives offset 0, so one created later is read from its first
    // byte.
    readOffset = ::stat (file.getFullPathName().toRawUTF8(), &st) == 0 ? (juce::int64) st.st_size : 0;
    pending.clear();
    dropping = false;
}

std::pair<int, juce::int64> JsonLinesTail::takeDropped()
{
    const std::pair<int, juce::int64> out { droppedLines, skippedBytes };
    droppedLines = 0;
    skippedBytes = 0;
    return out;
}

void JsonLinesTail::dropPending()
{
    // Counts a line once: a backlog jump while a line is already being dropped adds nothing.
    if (! dropping)
        ++droppedLines;
    pending.clear();
    pending.shrink_to_fit();
    dropping = true;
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
    if (::stat (file.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode))
        return lines;
    const auto size = (juce::int64) st.st_size;
    // The partial line came from contents that are gone, so joining it to the new start would make
    // a false line.
    if (size < readOffset)
    {
        readOffset = 0;
        pending.clear();
        dropping = false;
    }
    if (readOffset >= size)
        return lines;
    if (size - readOffset > limits.maxBacklog)
    {
        // With the default limit of 64 MiB, a 100 MiB file not yet read resumes at 36 MiB, and
        // those 36 MiB count as skipped.
        const auto resume = size - limits.maxBacklog;
        skippedBytes += resume - readOffset;
        readOffset = resume;
        dropPending(); // what follows the jump is the tail of some line
    }

    FILE* f = std::fopen (file.getFullPathName().toRawUTF8(), "rb");
    if (f == nullptr)
        return lines;
    std::string bytes ((size_t) std::min<juce::int64> (size - readOffset, (juce::int64) limits.bytesPerPoll), '\0');
    size_t got = 0;
    if (fseeko (f, (off_t) readOffset, SEEK_SET) == 0)
        got = std::fread (bytes.data(), 1, bytes.size(), f);
    std::fclose (f);
    bytes.resize (got);
    // Moves on only by what was really read, so after a failed seek or a short read the next poll
    // asks for the rest.
    readOffset += (juce::int64) got;

    size_t start = 0;
    while (start < bytes.size())
    {
        const auto end = bytes.find ('\n', start);
        if (end == std::string::npos)
        {
            // a partial line: kept until its line feed comes, within the limit
            if (! dropping)
            {
                if (pending.size() + (bytes.size() - start) > limits.maxLineBytes)
                    dropPending();
                else
                    pending.append (bytes, start, std::string::npos);
            }
            break;
        }
        if (dropping)
            dropping = false; // the dropped line ends here
        else if (pending.size() + (end - start) > limits.maxLineBytes)
        {
            // This line's feed is already at hand, so it is counted directly. Calling dropPending
            // here would set dropping and swallow the next line as well.
            ++droppedLines;
            pending.clear();
        }
        else
        {
            std::string line;
            if (pending.empty())
                line = trimLine (bytes.substr (start, end - start));
            else
            {
                pending.append (bytes, start, end - start);
                line = trimLine (pending);
                pending.clear();
            }
            if (! line.empty())
                lines.push_back (std::move (line));
        }
        start = end + 1;
    }
    return lines;
}

bool parseEventLine (const std::string& line, juce::var& out, size_t* tornBytes)
{
    if (tornBytes != nullptr)
        *tornBytes = 0;
    if (parseJsonText (line.data(), line.size(), out))
        return true;
    // A torn start: the next writer's whole event begins at one of the later
    // braces. The first brace from which an object with a kind reads is it
    // (a few tries: a torn line holds little).
    size_t at = 0;
    for (int tries = 0; tries < 32; ++tries)
    {
        // Starts after the brace tried last, and on the first pass skips index 0, since the whole
        // line has been tried above. In {"kind":"a{"kind":"done"} the second brace is at index 10,
        // so the event there is taken and tornBytes is 10.
        at = line.find ('{', at + 1);
        if (at == std::string::npos)
            break;
        juce::var v;
        if (parseJsonText (line.data() + at, line.size() - at, v) && v.isObject() && v.hasProperty ("kind"))
        {
            out = v;
            if (tornBytes != nullptr)
                *tornBytes = at;
            return true;
        }
    }
    out = juce::var();
    return false;
}

} // namespace veskdaw
