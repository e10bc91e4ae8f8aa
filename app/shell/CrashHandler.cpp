/*
 * Leaves a crash report and a copy of the memory map on disk from inside a signal handler, where
 * heap use is off limits. installCrashHandler does the allocating work ahead of time, stores the
 * results in `prepared` and then raises its `ready` flag. crashHandler reads those buffers, lets
 * one caller through by means of `entered`, and builds its text on the stack.
 */
#include "CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace veskdaw
{
namespace
{
// Everything the handler reads, made at install time.
struct Prepared
{
    char folder[PATH_MAX] {};
    char log[PATH_MAX] {};
    char mapsCopy[PATH_MAX] {};
    char mapsSource[PATH_MAX] {};
    char exeLine[160] {};
    long utcOffsetSeconds = 0;
    std::atomic<bool> ready { false };
};
Prepared prepared;
std::atomic<int> entered { 0 };

// Refuses a path that does not fit, terminator included, since a cut path would name some other
// file.
bool copyPath (char* dst, size_t size, const char* src)
{
    const auto n = std::strlen (src);
    if (n + 1 > size)
        return false;
    std::memcpy (dst, src, n + 1);
    return true;
}

// write may take only part of the data or be interrupted, so this loops; on another error the rest
// is dropped silently.
void writeAll (int fd, const char* data, size_t n)
{
    while (n > 0)
    {
        const auto w = ::write (fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        data += w;
        n -= (size_t) w;
    }
}

// mkdir -p on a prepared path, in a stack copy.
void makeFolders (const char* path)
{
    char p[PATH_MAX];
    if (! copyPath (p, sizeof (p), path))
        return;
    // Starts past a leading slash, which would otherwise be cut to an empty path. mkdir results
    // are ignored, as a folder that exists already also reports an error.
    for (char* c = p + 1; *c != 0; ++c)
    {
        if (*c == '/')
        {
            *c = 0;
            ::mkdir (p, 0755);
            *c = '/';
        }
    }
    ::mkdir (p, 0755);
}

// Appends the decimal text of v (at least `digits` digits) at out[pos].
int putNumber (char* out, int size, int pos, long long v, int digits = 1) noexcept
{
    char tmp[24];
    int n = 0;
    const bool negative = v < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose positive value
    // has no signed form.
    unsigned long long u = negative ? 0ull - (unsigned long long) v : (unsigned long long) v;
    // Digits come out last first: 5 with two digits fills tmp with "50", read back as "05".
    do
    {
        tmp[n++] = (char) ('0' + u % 10);
        u /= 10;
    } while (u != 0 && n < (int) sizeof (tmp));
    while (n < digits && n < (int) sizeof (tmp))
        tmp[n++] = '0';
    if (negative && pos < size - 1)
        out[pos++] = '-';
    while (n > 0 && pos < size - 1)
        out[pos++] = tmp[--n];
    return pos;
}

int putText (char* out, int size, int pos, const char* text) noexcept
{
    while (*text != 0 && pos < size - 1)
        out[pos++] = *text++;
    return pos;
}

void copyMapsWithCrlf()
{
    const int src = ::open (prepared.mapsSource, O_RDONLY | O_CLOEXEC);
    if (src < 0)
        return;
    const int dst = ::open (prepared.mapsCopy, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (dst >= 0)
    {
        // Twice the input size, because a block made of newlines alone doubles.
        char in[2048], out[4096];
        // Kept across reads, so a '\r' ending one block and a '\n' starting the next still count
        // as a pair.
        char last = 0;
        for (;;)
        {
            const auto r = ::read (src, in, sizeof (in));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            size_t o = 0;
            for (ssize_t i = 0; i < r; ++i)
            {
                if (in[i] == '\n' && last != '\r')
                    out[o++] = '\r';
                out[o++] = in[i];
                last = in[i];
            }
            writeAll (dst, out, o);
        }
        ::close (dst);
    }
    ::close (src);
}
} // namespace

int formatCrashTime (char* out, int size, long long localSeconds) noexcept
{
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    if (size <= 0)
        return 0;

    long long days = localSeconds / 86400, secs = localSeconds % 86400;
    // Division rounds towards zero, so -1 gives day 0 and second -1; this makes it day -1, second
    // 86399: 31 Dec 1969 11:59:59pm.
    if (secs < 0)
    {
        secs += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const long long z = days + 719468;
    // Counts in 400-year eras of 146097 days, with years starting on 1 March so the leap day falls
    // last. Day 0 gives z 719468, era 4, doe 135080, yoe 369 and doy 306; then mp is 10, which
    // means January, and the year gets its extra 1: 1 Jan 1970.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    const int hours = (int) (secs / 3600), mins = (int) (secs / 60 % 60), s = (int) (secs % 60);
    const int hours12 = hours % 12 == 0 ? 12 : hours % 12;

    int pos = 0;
    pos = putNumber (out, size, pos, day);
    pos = putText (out, size, pos, " ");
    pos = putText (out, size, pos, months[month - 1]);
    pos = putText (out, size, pos, " ");
    pos = putNumber (out, size, pos, year);
    pos = putText (out, size, pos, " ");
    pos = putNumber (out, size, pos, hours12);
    pos = putText (out, size, pos, ":");
    pos = putNumber (out, size, pos, mins, 2);
    pos = putText (out, size, pos, ":");
    pos = putNumber (out, size, pos, s, 2);
    pos = putText (out, size, pos, hours >= 12 ? "pm" : "am");
    out[pos] = 0;
    return pos;
}

void crashHandler (void*)
{
    if (! prepared.ready.load())
        return;
    if (entered.fetch_add (1) != 0)
    {
        // Another thread is writing its report: give it time to finish
        // before the framework kills the process.
        timespec wait { 2, 0 };
        ::nanosleep (&wait, nullptr);
        return;
    }
    const int savedErrno = errno;

    makeFolders (prepared.folder);
    const int fd = ::open (prepared.log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0)
    {
        timespec now {};
        ::clock_gettime (CLOCK_REALTIME, &now);
        char head[384];
        int pos = putText (head, sizeof (head), 0, "== CRASH ");
        // formatCrashTime returns the length it wrote at head + pos, so it is added; the put
        // helpers return the new position itself.
        pos += formatCrashTime (head + pos, (int) sizeof (head) - pos, (long long) now.tv_sec + prepared.utcOffsetSeconds);
        pos = putText (head, sizeof (head), pos, prepared.exeLine);
        pos = putText (head, sizeof (head), pos, " ==\n");
        writeAll (fd, head, (size_t) pos);

        void* frames[64];
        const int n = ::backtrace (frames, 64);
        ::backtrace_symbols_fd (frames, n, fd);
        writeAll (fd, "\n", 1);
        ::close (fd);
    }
    // Outside the block above, so the map is copied even when the log could not be opened.
    copyMapsWithCrlf();
    errno = savedErrno;
}

void installCrashHandler (const juce::File& root, const char* exeSource, const char* mapsSource)
{
    // Lowered first, so a crash during a second install does not use half-written paths.
    prepared.ready = false;
    const auto folder = root.getChildFile ("agent/ipc");
    folder.createDirectory();

    // Stops at the first path that does not fit; ok then keeps `ready` false and the handler,
    // though registered, returns at once.
    bool ok = copyPath (prepared.folder, sizeof (prepared.folder), folder.getFullPathName().toRawUTF8())
           && copyPath (prepared.log, sizeof (prepared.log), folder.getChildFile ("app_crash.log").getFullPathName().toRawUTF8())
           && copyPath (prepared.mapsCopy, sizeof (prepared.mapsCopy), folder.getChildFile ("app_crash.maps").getFullPathName().toRawUTF8())
           && copyPath (prepared.mapsSource, sizeof (prepared.mapsSource), mapsSource);

    prepared.exeLine[0] = 0;
    struct stat st {};
    if (::stat (exeSource, &st) == 0)
        std::snprintf (prepared.exeLine, sizeof (prepared.exeLine), "  exe ino=%llu size=%lld mtime=%lld",
                       (unsigned long long) st.st_ino, (long long) st.st_size, (long long) st.st_mtime);

    const time_t now = ::time (nullptr);
    struct tm local {};
    prepared.utcOffsetSeconds = ::localtime_r (&now, &local) != nullptr ? local.tm_gmtoff : 0;

    // The first backtrace loads the unwinder, which allocates.
    void* warm[4];
    ::backtrace (warm, 4);

    entered = 0;
    // Raised after all else is stored: a handler that reads true also sees the filled buffers and
    // the reset `entered`.
    prepared.ready = ok;
    juce::SystemStats::setApplicationCrashHandler (crashHandler);
}

} // namespace veskdaw
