#pragma once
// One run of an analysis tool script: the child process (through the
// program's process class: an argv, never a shell; its own process group),
// its merged output read without blocking whenever the owner pumps it, a
// cap on the output kept, and a deadline after which the whole group is
// killed. Destroying or restarting the run kills what is still running.
//
// The owner pumps from its polls on the message thread; between polls the
// child can fill the pipe and wait, never more than one poll interval.

#include "song/Subprocess.h"

#include <juce_core/juce_core.h>

#include <string>

namespace veskdaw
{

class ToolRun
{
public:
    enum class State { idle, running, ended, timedOut };

    static constexpr size_t kDefaultMaxOutput = (size_t) 4 << 20;

    ToolRun() = default;

    // Kills a run still going, then starts argv. deadlineMs: from now, < 0
    // for none. False (with error() set) when the child cannot be started.
    bool start (const juce::StringArray& argv, int deadlineMs, size_t maxOutputBytes = kDefaultMaxOutput);

    // Reads what the child has written so far and notes its end or the
    // passing of its deadline (which kills it). Returns the state after.
    State pump();

    // Kills the group of a running child and forgets it (state idle).
    void kill();

    State state() const noexcept { return st; }
    bool isRunning() const noexcept { return st == State::running; }
    juce::String error() const { return startError; }

    // The output read so far, as UTF-8 text (invalid bytes replaced).
    juce::String output() const;
    // The bytes read since the last takeNew(), as text.
    juce::String takeNew();
    // More output came than the cap: the rest was read and dropped.
    bool overflowed() const noexcept { return overflow; }
    int exitCode() const { return proc.exitCode(); }
    // The seconds of the deadline, for messages.
    int deadlineSeconds() const noexcept { return deadlineMs < 0 ? 0 : (deadlineMs + 999) / 1000; }

private:
    void readAvailable();

    Subprocess proc;
    State st = State::idle;
    std::string bytes;
    size_t newFrom = 0;
    size_t cap = kDefaultMaxOutput;
    bool overflow = false;
    int deadlineMs = -1;
    juce::int64 deadlineAt = 0;   // millisecond counter; 0 none
    juce::String startError;
};

} // namespace veskdaw
