/*
 * Samples the running program's stack on a timer signal and later turns the samples into text. arm
 * starts the timer, whose handler captures a stack and passes it to record; record claims room by
 * bumping one shared counter. The reading side walks the same array from word 0, hopping from
 * count to count, so it relies on records lying back to back.
 */
#include "Profiler.h"

#include <song/AtomicFile.h>
#include <song/PayloadRoot.h>

#include <execinfo.h>
#include <signal.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace veskprof
{

uint64_t buf[capacity];
std::atomic<int64_t> used { 0 };

void record (void* const* frames, int n) noexcept
{
    if (n <= 0)
        return;
    if (n > maxFrames)
        n = maxFrames;
    // Claims n + 1 words in one step, so handlers running on two threads get separate ranges
    // without a lock. With used at 10 and n = 3, the count goes to word 10, the addresses to
    // 11..13, and used becomes 14.
    const int64_t p = used.fetch_add (n + 1, std::memory_order_relaxed);
    if (p < 0 || p + n > lastUsable)
        return; // full: the reservation stays counted, nothing is written
    for (int i = 0; i < n; ++i)
        buf[p + 1 + i] = (uint64_t) (uintptr_t) frames[i];
    // The count last, so a record is only walked once its addresses are in.
    std::atomic_ref<uint64_t> (buf[p]).store ((uint64_t) n, std::memory_order_release);
}

void onProf (int)
{
    // The interrupted code may be between a failed call and its look at errno, so the handler must
    // leave errno as it found it.
    const int savedErrno = errno;
    void* frames[maxFrames];
    const int n = ::backtrace (frames, maxFrames);
    record (frames, n);
    errno = savedErrno;
}

bool arm (int periodUs)
{
    // The first backtrace loads the unwinder (it allocates); do it here, not
    // in the handler.
    void* warm[4];
    ::backtrace (warm, 4);

    struct sigaction sa;
    std::memset (&sa, 0, sizeof (sa));
    sa.sa_handler = onProf;
    sigemptyset (&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (::sigaction (SIGPROF, &sa, nullptr) != 0)
        return false;

    itimerval t {};
    t.it_interval.tv_sec = 0;
    // setitimer takes tv_usec only up to 999999, so the period must stay below one second.
    t.it_interval.tv_usec = periodUs;
    t.it_value = t.it_interval;
    if (::setitimer (ITIMER_PROF, &t, nullptr) != 0)
        return false;

    std::printf ("PROF armed every %dus\n", periodUs);
    std::fflush (stdout);
    return true;
}

void disarm()
{
    // A zero it_value stops the timer. The handler stays installed, so a signal still pending does
    // not meet SIGPROF's default action, which ends the process.
    itimerval t {};
    ::setitimer (ITIMER_PROF, &t, nullptr);
}

int64_t dumpLimit()
{
    const int64_t u = used.load();
    return u < 0 ? 0 : (u < capacity ? u : capacity);
}

std::string samplesText()
{
    const int64_t limit = dumpLimit();
    std::string out;
    char hex[24];
    int64_t pos = 0;
    while (pos < limit)
    {
        const uint64_t n = std::atomic_ref<uint64_t> (buf[pos]).load (std::memory_order_acquire);
        // A zero count is a word no record was stored to. Without a count the next record cannot
        // be found, so the walk ends here.
        if (n < 1 || n > (uint64_t) maxFrames || pos + (int64_t) n >= capacity)
            break;
        for (uint64_t i = 1; i <= n; ++i)
        {
            std::snprintf (hex, sizeof (hex), "%llx", (unsigned long long) buf[pos + (int64_t) i]);
            if (i > 1)
                out += ' ';
            out += hex;
        }
        out += '\n';
        pos += (int64_t) n + 1;
    }
    return out;
}

void dump (const juce::File& folder, const char* mapsSource)
{
    folder.createDirectory();
    const auto limit = dumpLimit();
    const auto text = samplesText();
    const auto samples = folder.getChildFile ("prof.samples");
    veskdaw::writeFileAtomically (samples, text.data(), text.size());

    const juce::File maps (mapsSource);
    juce::FileInputStream in (maps);
    if (in.openedOk())
    {
        // /proc files report size 0: read until the end.
        const auto mapsText = in.readEntireStreamAsString();
        veskdaw::writeTextAtomically (folder.getChildFile ("prof.maps"),
                                      mapsText.replace ("\r\n", "\n").replace ("\n", "\r\n"));
    }

    std::printf ("PROF dumped %d words -> %s\n", (int) limit, samples.getFullPathName().toRawUTF8());
    std::fflush (stdout);
}

void dumpAtShutdown()
{
    disarm();
    dump (veskdaw::exchangeDir());
}

void reset()
{
    std::memset (buf, 0, sizeof (buf));
    used.store (0);
}

} // namespace veskprof
