#pragma once
// The sampling profiler switched on by VESKDAW_PROF. A SIGPROF handler
// stores the interrupted stack into one fixed buffer (no lock, no
// allocation); at shutdown the records are written as text, one sample a
// line, with the process's memory map beside them for symbolising.
//
// Buffer layout: records one after another, each a count n (1..48) followed
// by n return addresses, innermost first. `used` counts the words reserved so
// far, dropped samples included. It is 64 bits wide so that it cannot wrap
// into a negative index however long the run.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace veskprof
{

constexpr int64_t capacity = 2097152;   // words in buf
constexpr int maxFrames = 48;
constexpr int64_t lastUsable = 2097150; // a record must end at or before this word

extern uint64_t buf[capacity];
extern std::atomic<int64_t> used;

// The SIGPROF handler.
void onProf (int signal);

// The handler's storing step for an already captured stack (frames[0] the
// innermost). Drops the sample when its reservation does not fit.
void record (void* const* frames, int n) noexcept;

// Installs onProf, arms ITIMER_PROF with the period and prints
// "PROF armed every <period>us". False when the handler or timer could not
// be set.
bool arm (int periodUs);

// Stops the interval timer.
void disarm();

// Words the dump covers: used, at most capacity.
int64_t dumpLimit();

// The samples as text: per stored record its addresses in lower-case hex,
// space-separated, one line each; stops at the first word that is not a
// valid count.
std::string samplesText();

// Writes "prof.samples" (and "prof.maps" from mapsSource with CRLF line ends,
// when it can be read) into folder and prints "PROF dumped <n> words -> <path>".
// Call after disarm().
void dump (const juce::File& folder, const char* mapsSource = "/proc/self/maps");

// Shutdown: disarm, then dump into the exchange folder (VESKDAW_IPC, else
// the payload root's "agent/ipc").
void dumpAtShutdown();

// Empties the buffer (tests).
void reset();

} // namespace veskprof
