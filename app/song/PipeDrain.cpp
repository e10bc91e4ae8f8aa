#include "song/PipeDrain.h"

namespace veskdaw
{
namespace
{
    // How many bytes at the end of data belong to a UTF-8 character that the
    // next block completes (0 when the data ends on a character boundary).
    size_t incompleteTail (const unsigned char* data, size_t size)
    {
        for (size_t back = 1; back <= 3 && back <= size; ++back)
        {
            const unsigned char c = data[size - back];
            if ((c & 0xC0) == 0x80)
                continue; // a continuation byte: look further back
            const size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
            return need > back ? back : 0;
        }
        return 0;
    }
} // namespace

PipeDrain::PipeDrain() : juce::Thread ("pipe-drain") {}

PipeDrain::~PipeDrain()
{
    stop (kStopTimeoutMs);
    Subprocess* p = nullptr;
    {
        const juce::ScopedLock sl (lock);
        std::swap (p, process);
    }
    if (p != nullptr)
        p->removeReader (this);
}

void PipeDrain::stop (int timeoutMs)
{
    signalThreadShouldExit();
    notify();
    stopThread (timeoutMs);
}

void PipeDrain::attach (Subprocess& p)
{
    stop (kStopTimeoutMs);
    Subprocess* old = nullptr;
    {
        const juce::ScopedLock sl (lock);
        old = process;
        process = &p;
    }
    if (old != nullptr && old != &p)
        old->removeReader (this);
    p.setReader (this);
    startThread();
}

juce::String PipeDrain::detach (int timeoutMs)
{
    stop (timeoutMs);
    Subprocess* old = nullptr;
    juce::String out;
    {
        const juce::ScopedLock sl (lock);
        // A child that has ended may have written its last lines after the
        // thread's last read (stopping it cuts its wait short): they are in
        // the pipe still, and finite.
        if (process != nullptr && ! process->isRunning())
        {
            juce::HeapBlock<char> buf (kBlockBytes);
            for (int n; (n = process->readAvailable (buf, kBlockBytes)) > 0;)
                appendBlock (buf, n);
        }
        std::swap (old, process);
        appendBlock (nullptr, 0); // whatever an unfinished character left
        out = collected;
        collected.clear();
    }
    if (old != nullptr)
        old->removeReader (this);
    return out;
}

void PipeDrain::processGoing (Subprocess& p)
{
    // Called by the process before it kills the child and closes its pipes:
    // after the pointer is cleared under the lock no read can reach it.
    {
        const juce::ScopedLock sl (lock);
        if (process == &p)
            process = nullptr;
    }
    stop (kStopTimeoutMs);
}

juce::String PipeDrain::takeText()
{
    const juce::ScopedLock sl (lock);
    auto out = collected;
    collected.clear();
    return out;
}

juce::String PipeDrain::text() const
{
    const juce::ScopedLock sl (lock);
    return collected;
}

bool PipeDrain::isAttached() const
{
    const juce::ScopedLock sl (lock);
    return process != nullptr;
}

void PipeDrain::appendBlock (const char* data, int size)
{
    // Each block is decoded on its own, except that a character cut in two by
    // the block size waits for its rest. An empty block flushes what waits.
    if (size > 0)
        pendingUtf8.append (data, (size_t) size);
    const auto* bytes = static_cast<const unsigned char*> (pendingUtf8.getData());
    const auto total = pendingUtf8.getSize();
    const auto keep = size > 0 ? incompleteTail (bytes, total) : 0;
    if (total > keep)
        collected += juce::String::fromUTF8 (static_cast<const char*> (pendingUtf8.getData()), (int) (total - keep));
    if (keep > 0)
    {
        juce::MemoryBlock rest (bytes + total - keep, keep);
        pendingUtf8.swapWith (rest);
    }
    else
        pendingUtf8.reset();
}

void PipeDrain::run()
{
    juce::HeapBlock<char> buf (kBlockBytes);
    while (! threadShouldExit())
    {
        {
            const juce::ScopedLock sl (lock);
            if (process == nullptr)
                return;
            int n = process->readAvailable (buf, kBlockBytes);
            if (n == 0 && ! process->isRunning())
                n = process->readAvailable (buf, kBlockBytes); // what it wrote before it ended
            if (n > 0)
            {
                appendBlock (buf, n);
                continue;
            }
            if (n < 0 || ! process->isRunning())
            {
                appendBlock (nullptr, 0);
                return; // the output is at its end, or the child is gone
            }
        }
        wait (kIdleMs);
    }
}

} // namespace veskdaw
