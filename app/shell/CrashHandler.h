#pragma once
// The crash report. installCrashHandler works out everything the report
// needs while the program is healthy (the file paths, the executable line,
// the local time offset, a warmed-up unwinder) and routes the fatal signals
// to crashHandler through the framework's hook. The handler itself only
// calls functions that are safe in a signal handler (open, write, read,
// mkdir, clock_gettime, backtrace): it appends
//   "== CRASH <local date and time>[  exe ino=.. size=.. mtime=..] ==\n"
// the stack, one frame a line, and a blank line to <root>/agent/ipc/app_crash.log,
// and copies the memory map with CRLF line ends to app_crash.maps beside it.
// The framework kills the process when the handler returns. The local time
// uses the offset from UTC at install time.

#include <juce_core/juce_core.h>

namespace veskdaw
{

// Prepares the report for the payload root `root` and installs the handler
// for SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT and SIGSYS. The two sources
// are where the executable's status and the memory map are read (another
// system's paths in tests); one that cannot be read leaves its part out.
void installCrashHandler (const juce::File& root,
                          const char* exeSource = "/proc/self/exe",
                          const char* mapsSource = "/proc/self/maps");

// The handler the framework calls with the signal number (ignored).
void crashHandler (void* signalNumber);

// Writes local seconds since 1970 as the framework's date and time text
// with seconds on a 12-hour clock ("7 Mar 2026 4:05:09pm") into out,
// NUL-terminated. Returns the length. Allocates nothing.
int formatCrashTime (char* out, int size, long long localSeconds) noexcept;

} // namespace veskdaw
