#include "live/ToolRun.h"

namespace veskdaw
{

namespace
{
juce::int64 nowMs()
{
    return (juce::int64) juce::Time::getMillisecondCounterHiRes();
}

juce::String textOf (const char* data, size_t size)
{
    return juce::String (juce::CharPointer_UTF8 (data), juce::CharPointer_UTF8 (data + size));
}

// The end of the complete characters of s[from, to): a multi-byte sequence
// that is not complete yet is left for the next read.
size_t utf8Safe (const std::string& s, size_t from, size_t to)
{
    size_t lead = to;
    for (int back = 0; back < 4 && lead > from; ++back)
    {
        --lead;
        const auto c = static_cast<unsigned char> (s[lead]);
        if ((c & 0xC0) == 0x80)
            continue;   // a continuation byte: look further back
        const size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return to - lead < want ? lead : to;
    }
    return to;
}
} // namespace

bool ToolRun::start (const juce::StringArray& argv, int deadline, size_t maxOutputBytes)
{
    kill();
    bytes.clear();
    newFrom = 0;
    overflow = false;
    cap = maxOutputBytes;
    startError = {};
    deadlineMs = deadline;

    Subprocess::Options o;
    o.argv = argv;
    o.output = Subprocess::Output::merged;
    if (! proc.start (o))
    {
        startError = proc.errorText();
        st = State::idle;
        return false;
    }
    deadlineAt = deadline >= 0 ? nowMs() + deadline : 0;
    st = State::running;
    return true;
}

void ToolRun::readAvailable()
{
    char block[16384];
    for (int i = 0; i < 256; ++i)   // at most 4 MiB a pump
    {
        const int n = proc.readAvailable (block, (int) sizeof (block));
        if (n <= 0)
            break;
        const size_t room = bytes.size() < cap ? cap - bytes.size() : 0;
        if ((size_t) n > room)
            overflow = true;
        bytes.append (block, std::min ((size_t) n, room));
    }
}

ToolRun::State ToolRun::pump()
{
    if (st != State::running)
        return st;

    readAvailable();
    if (! proc.isRunning())
    {
        // The child is gone: what it wrote last is still in the pipe.
        readAvailable();
        st = State::ended;
        return st;
    }
    if (deadlineAt != 0 && nowMs() >= deadlineAt)
    {
        proc.release();   // kills the group and reaps the child
        st = State::timedOut;
    }
    return st;
}

void ToolRun::kill()
{
    if (st == State::running)
        proc.release();
    st = State::idle;
}

juce::String ToolRun::output() const
{
    return textOf (bytes.data(), bytes.size());
}

juce::String ToolRun::takeNew()
{
    // While the child runs, a character split across two reads waits.
    const size_t end = st == State::running ? utf8Safe (bytes, newFrom, bytes.size()) : bytes.size();
    auto t = textOf (bytes.data() + newFrom, end - newFrom);
    newFrom = end;
    return t;
}

} // namespace veskdaw
