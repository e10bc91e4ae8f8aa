#pragma once
// One child process of the program. Every outside program (the producer, the
// tool scripts, xdg-open, the renderer) is started through this class:
//
//  - fork and exec with an argv, never a shell; a bare program name (no "/")
//    is looked up in PATH;
//  - optional working folder, extra and removed environment variables;
//  - stdout and stderr on non-blocking pipes (merged or separate), or passed
//    through, or discarded; stdin is /dev/null unless a pipe is asked for;
//  - the child leads a process group of its own, so terminate() and kill()
//    reach whatever it started (while the child itself has not been reaped);
//  - no child outlives the program: the kernel kills it when the program
//    ends in any way, kill -9 included (a parent-death signal, armed in the
//    child by one fork thread that lives as long as the program), and a
//    SIGTERM to a program that leaves SIGTERM to its default action first
//    sends SIGTERM to the group of every child alive;
//  - release() and the destructor end the group: SIGTERM first, so a tool
//    can remove its temporaries, then SIGKILL to whatever is left once the
//    child has ended or its grace (Options::stopGraceMs) has passed; the
//    child is reaped and the pipes closed, so no process outlives its object
//    as a zombie.
//
// A start that fails (program not found, folder missing, ...) returns false
// and leaves the reason in errorText().
//
// Threads: reads of one pipe belong to one thread at a time (a PipeDrain holds
// its lock around them); isRunning, waitForExit, terminate, kill and the exit
// status may be called from any thread. Destroying the object while another
// thread reads it is an error; a Reader registered with setReader() is told
// first and must stop reading before the call returns.

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <string>

namespace veskdaw
{

class Subprocess
{
public:
    enum class Output
    {
        merged,    // stdout and stderr into one pipe, read with readAvailable
        separate,  // stdout with readAvailable, stderr with readAvailableError
        inherit,   // both go where the program's own output goes
        discard    // both to /dev/null
    };

    struct Options
    {
        juce::StringArray argv;          // argv[0]: a path, or a bare name looked up in PATH
        juce::File workingDirectory;     // none: the program's working folder
        juce::StringPairArray setEnv;    // added or replaced variables
        juce::StringArray unsetEnv;      // removed variables
        Output output = Output::merged;
        bool stdinPipe = false;          // false: stdin is /dev/null
        int stopGraceMs = 500;           // release(): SIGTERM, this long at most, then SIGKILL
    };

    // Told when its process is about to be destroyed; must stop every read of
    // the process before returning (PipeDrain detaches itself here).
    struct Reader
    {
        virtual ~Reader() = default;
        virtual void processGoing (Subprocess&) = 0;
    };

    // What readAllUntilExit collected.
    struct Result
    {
        std::string out;          // stdout (or both when merged)
        std::string err;          // stderr when separate
        bool timedOut = false;    // the deadline passed; the group was killed
        int exitCode = -1;        // -1 unless the child exited normally
        int signal = 0;           // the signal that ended it, else 0
    };

    Subprocess() = default;
    ~Subprocess();

    Subprocess (const Subprocess&) = delete;
    Subprocess& operator= (const Subprocess&) = delete;

    // Starts the child. Returns false with errorText() set when it cannot be
    // started. A process still held from an earlier start is killed and
    // reaped first.
    bool start (const Options& options);

    // Shorthand: argv with merged output, stdin /dev/null.
    bool start (const juce::StringArray& argv);

    juce::String errorText() const;

    // The child's pid (also its process group id); 0 before a start.
    int pid() const noexcept { return childPid.load(); }

    // True while the child has been started and not yet reaped.
    bool isRunning();

    // Waits up to ms milliseconds (negative: without limit) for the child to
    // end. True when it has ended (or was never started).
    bool waitForExit (int ms);

    bool hasExited() const noexcept { return exited.load(); }
    int exitCode() const;     // -1 unless ended by exit()
    int exitSignal() const;   // the signal that ended the child, else 0

    // Non-blocking reads: the number of bytes read (> 0); 0 when nothing is
    // there now; -1 when the pipe is at its end or was never opened.
    int readAvailable (void* buffer, int maxBytes);
    int readAvailableError (void* buffer, int maxBytes);

    // Reads both pipes with poll until the child has ended and its output is
    // read. When deadlineMs (from now; negative: none) passes first, the group
    // is killed and reaped and the result says timedOut. Output already read
    // by readAvailable is not repeated.
    Result readAllUntilExit (int deadlineMs);

    // Writes to stdin (only with stdinPipe). False when the pipe is closed or
    // the child is gone; never raises SIGPIPE.
    bool writeToStdin (const void* data, size_t size);
    void closeStdin();

    // SIGTERM / SIGKILL to the child's process group (nothing once reaped).
    void terminate();
    void kill();

    // Ends the group (SIGTERM, then SIGKILL after the child has ended or its
    // grace has passed), reaps the child and closes the pipes. Tells the
    // reader first. The object may be started again afterwards.
    void release();

    // Registers the one reader of this process (none: nullptr).
    void setReader (Reader* r);
    // Forgets r when it is the registered reader.
    void removeReader (Reader* r);

private:
    void closePipes();
    bool reap (bool block);
    bool endedUnreaped (int waitMs);
    void signalGroup (int sig);
    void recordStatus (int status);

    mutable std::mutex stateLock;    // the wait status and the error text
    std::mutex readerLock;
    Reader* reader = nullptr;
    std::atomic<int> childPid { 0 };
    std::atomic<bool> exited { false };
    int status = 0;
    int graceMs = 500;
    juce::String error;
    int outFd = -1, errFd = -1, inFd = -1;
    bool outEof = false, errEof = false;
};

// The text of a command line for messages: the arguments joined by blanks,
// those with blanks or quotes in single quotes.
juce::String describeArgv (const juce::StringArray& argv);

} // namespace veskdaw
