// The process class with real children: output capture (large, merged and
// separate), deadlines, exit codes and signals, reaping, the process group,
// environment and working folder, failures to start.

#include "song/Subprocess.h"
#include "StoreTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using veskdaw::Subprocess;
using veskdaw::testing::TempFolder;

namespace
{
juce::StringArray sh (const juce::String& script) { return { "/bin/sh", "-c", script }; }

Subprocess::Options opts (const juce::StringArray& argv, Subprocess::Output out = Subprocess::Output::merged)
{
    Subprocess::Options o;
    o.argv = argv;
    o.output = out;
    return o;
}

// The process state letter from /proc ('Z' zombie), or 0 when the pid is gone.
char procState (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const int close = stat.lastIndexOfChar (')');
    return close < 0 || close + 2 >= stat.length() ? 0 : (char) stat[close + 2];
}

bool goneOrZombie (int pid)
{
    for (int i = 0; i < 200; ++i) // the reaper of an orphan may take a moment
    {
        const char s = procState (pid);
        if (s == 0 || s == 'Z')
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return false;
}

long long msSince (std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - t0).count();
}
} // namespace

// The interpreter the payload's tools run with, and a Python tool that
// starts a sleeper through the package's child helper and prints its pid.
juce::String testPython()
{
    const auto venv = juce::File (VESKDAW_SOURCE_DIR).getChildFile (".venv/bin/python");
    return venv.existsAsFile() ? venv.getFullPathName() : juce::String ("python3");
}

juce::StringArray pythonToolStartingASleeper()
{
    const auto package = juce::File (VESKDAW_SOURCE_DIR).getChildFile ("python").getFullPathName();
    return { testPython(), "-c",
             "import sys; sys.path.insert(0, '" + package + "')\n"
             "from vesk import proc\n"
             "c = proc.start(['sleep', '60'])\n"
             "print(c.pid, flush=True)\n"
             "c.wait()\n" };
}

// This test program started again as a holder (VESKDAW_SUBPROCESS_HOLDER set)
// plays a window: it starts a shell that starts a sleeper ("shell"), or a
// Python tool that does ("python"), prints "<child pid> <sleeper pid>" and
// waits to be ended from outside.
const bool runsAsHolder = [] {
    const char* kind = std::getenv ("VESKDAW_SUBPROCESS_HOLDER");
    if (kind == nullptr)
        return false;
    static Subprocess child;
    const auto argv = std::string (kind) == "python" ? pythonToolStartingASleeper() : sh ("sleep 60 & echo $!; wait");
    if (! child.start (argv))
        std::_Exit (3);
    std::string line;
    char buf[64];
    while (line.find ('\n') == std::string::npos)
    {
        const int n = child.readAvailable (buf, sizeof buf);
        if (n < 0)
            std::_Exit (4);
        if (n > 0)
            line.append (buf, (size_t) n);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    std::printf ("%d %s", child.pid(), line.c_str());
    std::fflush (stdout);
    for (;;)
        ::pause();
}();

struct HeldPids
{
    int holder = 0, child = 0, grandchild = 0;
};

// Starts the holder and reads the pids it prints.
HeldPids startHolder (Subprocess& holder, const char* kind)
{
    Subprocess::Options o;
    o.argv = { juce::File ("/proc/self/exe").getLinkedTarget().getFullPathName() };
    o.setEnv.set ("VESKDAW_SUBPROCESS_HOLDER", kind);
    o.output = Subprocess::Output::separate;
    HeldPids pids;
    if (! holder.start (o))
        return pids;
    std::string line;
    char buf[64];
    const auto t0 = std::chrono::steady_clock::now();
    while (line.find ('\n') == std::string::npos && msSince (t0) < 20000)
    {
        const int n = holder.readAvailable (buf, sizeof buf);
        if (n < 0)
            break;
        if (n > 0)
            line.append (buf, (size_t) n);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    pids.holder = holder.pid();
    std::sscanf (line.c_str(), "%d %d", &pids.child, &pids.grandchild);
    return pids;
}

TEST (Subprocess, CapturesMergedAndSeparateOutputWithTheExitCode)
{
    Subprocess merged;
    ASSERT_TRUE (merged.start (sh ("echo out; echo err >&2; exit 3")));
    auto r = merged.readAllUntilExit (10000);
    EXPECT_EQ (r.out, "out\nerr\n");
    EXPECT_EQ (r.exitCode, 3);
    EXPECT_EQ (r.signal, 0);
    EXPECT_FALSE (r.timedOut);

    Subprocess separate;
    ASSERT_TRUE (separate.start (opts (sh ("echo out; echo err >&2"), Subprocess::Output::separate)));
    r = separate.readAllUntilExit (10000);
    EXPECT_EQ (r.out, "out\n");
    EXPECT_EQ (r.err, "err\n");
    EXPECT_EQ (r.exitCode, 0);
}

TEST (Subprocess, LargeOutputOnBothPipesDoesNotDeadlock)
{
    // Both streams written at once, each far beyond a pipe's buffer.
    Subprocess p;
    ASSERT_TRUE (p.start (opts (sh ("head -c 6000000 /dev/zero >&2 & head -c 7000000 /dev/zero; wait"),
                                Subprocess::Output::separate)));
    const auto r = p.readAllUntilExit (30000);
    EXPECT_FALSE (r.timedOut);
    EXPECT_EQ (r.out.size(), 7000000u);
    EXPECT_EQ (r.err.size(), 6000000u);
    EXPECT_EQ (r.exitCode, 0);

    Subprocess m;
    ASSERT_TRUE (m.start ({ "head", "-c", "9000000", "/dev/urandom" }));
    EXPECT_EQ (m.readAllUntilExit (30000).out.size(), 9000000u);
}

TEST (Subprocess, DeadlineKillsAndKeepsWhatWasRead)
{
    Subprocess quiet;
    ASSERT_TRUE (quiet.start ({ "sleep", "30" }));
    auto t0 = std::chrono::steady_clock::now();
    auto r = quiet.readAllUntilExit (200);
    EXPECT_TRUE (r.timedOut);
    EXPECT_EQ (r.signal, SIGKILL);
    EXPECT_EQ (r.exitCode, -1);
    EXPECT_LT (msSince (t0), 5000);
    EXPECT_FALSE (quiet.isRunning());

    Subprocess chatty; // never ends and never stops writing
    ASSERT_TRUE (chatty.start ({ "yes" }));
    t0 = std::chrono::steady_clock::now();
    r = chatty.readAllUntilExit (300);
    EXPECT_TRUE (r.timedOut);
    EXPECT_GT (r.out.size(), 1000u);
    EXPECT_EQ (r.out.substr (0, 4), "y\ny\n");
    EXPECT_LT (msSince (t0), 5000);
}

TEST (Subprocess, ExitCodesAndSignals)
{
    struct Case { const char* script; int code; int signal; };
    const Case cases[] = {
        { "exit 0", 0, 0 },
        { "exit 1", 1, 0 },
        { "exit 255", 255, 0 },
        { "kill -TERM $$", -1, SIGTERM },
        { "kill -KILL $$", -1, SIGKILL },
        { "kill -SEGV $$", -1, SIGSEGV },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        Subprocess p;
        ASSERT_TRUE (p.start (sh (c.script)));
        ASSERT_TRUE (p.waitForExit (10000));
        EXPECT_TRUE (p.hasExited());
        EXPECT_EQ (p.exitCode(), c.code);
        EXPECT_EQ (p.exitSignal(), c.signal);
    }

    Subprocess t;
    ASSERT_TRUE (t.start ({ "sleep", "30" }));
    EXPECT_TRUE (t.isRunning());
    EXPECT_FALSE (t.waitForExit (50));
    t.terminate();
    ASSERT_TRUE (t.waitForExit (5000));
    EXPECT_EQ (t.exitSignal(), SIGTERM);
    t.kill(); // after the reap: nothing happens
    EXPECT_EQ (t.exitSignal(), SIGTERM);
}

TEST (Subprocess, ReadAvailableNeverBlocks)
{
    Subprocess p;
    ASSERT_TRUE (p.start (sh ("sleep 1; echo late")));
    char buf[64];
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ (p.readAvailable (buf, sizeof buf), 0);
    EXPECT_LT (msSince (t0), 500); // the child writes only after 1 s
    EXPECT_EQ (p.readAvailableError (buf, sizeof buf), -1); // merged: no separate pipe
    EXPECT_EQ (p.readAllUntilExit (10000).out, "late\n");
    EXPECT_EQ (p.readAvailable (buf, sizeof buf), -1);       // at its end
}

TEST (Subprocess, DestructorKillsAndReaps)
{
    int running = 0, ended = 0;
    {
        Subprocess a, b;
        ASSERT_TRUE (a.start ({ "sleep", "30" }));
        ASSERT_TRUE (b.start ({ "true" }));
        running = a.pid();
        ended = b.pid();
        const auto t0 = std::chrono::steady_clock::now();
        while (procState (ended) != 'Z' && msSince (t0) < 5000)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        EXPECT_EQ (procState (ended), 'Z'); // ended, not yet reaped
    }
    for (int pid : { running, ended })
    {
        // No longer our child (reaped) and gone from /proc.
        int st = 0;
        EXPECT_EQ (::waitpid (pid, &st, WNOHANG), -1);
        EXPECT_EQ (errno, ECHILD);
        EXPECT_EQ (procState (pid), 0);
    }
}

TEST (Subprocess, KillReachesTheChildsOwnChildren)
{
    Subprocess p;
    ASSERT_TRUE (p.start (sh ("sleep 30 & echo $!; wait")));
    std::string line;
    char buf[64];
    const auto t0 = std::chrono::steady_clock::now();
    while (line.find ('\n') == std::string::npos && msSince (t0) < 5000)
    {
        const int n = p.readAvailable (buf, sizeof buf);
        if (n > 0)
            line.append (buf, (size_t) n);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    const int grandchild = juce::String (line).getIntValue();
    ASSERT_GT (grandchild, 0);
    EXPECT_EQ (::getpgid (grandchild), p.pid()); // in the child's own group
    EXPECT_NE (::getpgid (0), p.pid());          // which is not ours

    p.kill();
    ASSERT_TRUE (p.waitForExit (5000));
    EXPECT_EQ (p.exitSignal(), SIGKILL);
    EXPECT_TRUE (goneOrZombie (grandchild));
}

TEST (Subprocess, ChildrenDoNotOutliveTheirProgram)
{
    ASSERT_FALSE (runsAsHolder);
    // kill -9: the direct child is killed by the kernel with its parent, and
    // a Python tool's own child with the tool (the package's helper arms the
    // same signal). SIGTERM: the child's whole group goes, the shell's own
    // child too.
    struct Case { int signal; const char* child; };
    for (const auto& c : { Case { SIGKILL, "python" }, Case { SIGTERM, "shell" }, Case { SIGTERM, "python" } })
    {
        SCOPED_TRACE (juce::String (c.signal) + " " + c.child);
        Subprocess holder;
        const auto pids = startHolder (holder, c.child);
        ASSERT_GT (pids.child, 0) << holder.errorText();
        ASSERT_GT (pids.grandchild, 0);
        EXPECT_EQ (::getpgid (pids.child), pids.child);   // a group of its own
        ASSERT_NE (procState (pids.child), 0);

        ::kill (pids.holder, c.signal);
        ASSERT_TRUE (holder.waitForExit (5000));
        EXPECT_EQ (holder.exitSignal(), c.signal);
        EXPECT_TRUE (goneOrZombie (pids.child));
        EXPECT_TRUE (goneOrZombie (pids.grandchild));
        ::kill (pids.grandchild, SIGKILL);   // what a failed case leaves
    }
}

TEST (Subprocess, ReleaseAsksTheGroupToEndBeforeItKills)
{
    // What each child does with SIGTERM, whether its cleanup ran, the signal
    // that ended it, and whether release waited out the grace.
    struct Case
    {
        const char* name;
        const char* script;   // $1: the cleanup marker
        bool cleanedUp;
        int signal;
        bool waitsOutGrace;
        int graceMs;   // generous where the child ends by itself: release returns when it has
    };
    const Case cases[] = {
        { "cleans up and exits", "trap 'echo done > \"$1\"; exit 0' TERM; echo up; while :; do sleep 0.05; done", true, 0, false, 4000 },
        { "default action", "echo up; exec sleep 30", false, SIGTERM, false, 4000 },
        { "ignores SIGTERM", "trap '' TERM; echo up; while :; do sleep 0.05; done", false, SIGKILL, true, 400 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder tmp;
        const auto marker = tmp.dir.getChildFile ("cleaned");
        Subprocess p;
        auto o = opts ({ "/bin/sh", "-c", c.script, "sh", marker.getFullPathName() });
        o.stopGraceMs = c.graceMs;
        ASSERT_TRUE (p.start (o));
        std::string line;
        char buf[16];
        const auto t0 = std::chrono::steady_clock::now();
        while (line.empty() && msSince (t0) < 5000)   // the trap is set
            if (const int n = p.readAvailable (buf, sizeof buf); n > 0)
                line.append (buf, (size_t) n);
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        ASSERT_EQ (line, "up\n");
        const auto t1 = std::chrono::steady_clock::now();
        p.release();
        const auto took = msSince (t1);
        EXPECT_EQ (marker.existsAsFile(), c.cleanedUp);
        EXPECT_EQ (p.exitSignal(), c.signal);
        EXPECT_FALSE (p.isRunning());
        if (c.waitsOutGrace)
        {
            EXPECT_GE (took, 350);
        }
        EXPECT_LT (took, c.graceMs + 3000);
    }

    // A member of the group that outlives the child's own end is killed.
    TempFolder tmp;
    Subprocess p;
    auto o = opts (sh ("(trap '' TERM; exec sleep 30) & echo $!; trap 'exit 0' TERM; while :; do sleep 0.05; done"));
    o.stopGraceMs = 4000;
    ASSERT_TRUE (p.start (o));
    std::string line;
    char buf[32];
    const auto t0 = std::chrono::steady_clock::now();
    while (line.find ('\n') == std::string::npos && msSince (t0) < 5000)
        if (const int n = p.readAvailable (buf, sizeof buf); n > 0)
            line.append (buf, (size_t) n);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    const int straggler = juce::String (line).getIntValue();
    ASSERT_GT (straggler, 0);
    p.release();
    EXPECT_EQ (p.exitCode(), 0);
    EXPECT_TRUE (goneOrZombie (straggler));
}

TEST (Subprocess, ChildrenStartedByAShortLivedThreadLive)
{
    // The parent-death signal follows the forking thread: a child started
    // from a worker thread that has ended must still run.
    Subprocess p;
    bool started = false;
    std::thread ([&] { started = p.start ({ "sleep", "30" }); }).join();
    ASSERT_TRUE (started);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_TRUE (p.isRunning());
    p.kill();
    ASSERT_TRUE (p.waitForExit (5000));
    EXPECT_EQ (p.exitSignal(), SIGKILL);
}

TEST (Subprocess, EnvironmentAndWorkingFolder)
{
    TempFolder tmp;
    ::setenv ("VESKDAW_SUBPROCESS_DROPPED", "still here", 1);
    Subprocess::Options o = opts (sh ("echo \"$FOO|${VESKDAW_SUBPROCESS_DROPPED-unset}|$(pwd -P)\""));
    o.setEnv.set ("FOO", "bar baz");
    o.unsetEnv.add ("VESKDAW_SUBPROCESS_DROPPED");
    o.workingDirectory = tmp.dir;
    Subprocess p;
    ASSERT_TRUE (p.start (o));
    EXPECT_EQ (p.readAllUntilExit (10000).out,
               ("bar baz|unset|" + tmp.dir.getLinkedTarget().getFullPathName() + "\n").toStdString());
    ::unsetenv ("VESKDAW_SUBPROCESS_DROPPED");

    // A bare name is looked up in the child's PATH.
    auto tool = tmp.dir.getChildFile ("only-here");
    tool.replaceWithText ("#!/bin/sh\necho found \"$1\"\n", false, false, "\n");
    tool.setExecutePermission (true);
    Subprocess::Options q = opts ({ "only-here", "a b" });
    q.setEnv.set ("PATH", "/nonexistent:" + tmp.dir.getFullPathName());
    ASSERT_TRUE (p.start (q)) << p.errorText();
    EXPECT_EQ (p.readAllUntilExit (10000).out, "found a b\n"); // one argument, no shell splitting
}

TEST (Subprocess, FailuresToStartSayWhy)
{
    TempFolder tmp;
    auto noShebang = tmp.dir.getChildFile ("plain-script");
    noShebang.replaceWithText ("echo should not run\n");
    noShebang.setExecutePermission (true);

    struct Case { Subprocess::Options o; const char* says; };
    Subprocess::Options missingCwd = opts ({ "true" });
    missingCwd.workingDirectory = tmp.dir.getChildFile ("nope");
    const Case cases[] = {
        { opts ({ "veskdaw-no-such-program" }), "program not found: veskdaw-no-such-program" },
        { opts ({ "/nonexistent/prog" }), "cannot start /nonexistent/prog" },
        { opts ({ noShebang.getFullPathName() }), "cannot start" }, // never handed to a shell
        { missingCwd, "working folder not found" },
        { opts ({}), "no program given" },
    };
    for (auto& c : cases)
    {
        Subprocess p;
        EXPECT_FALSE (p.start (c.o));
        EXPECT_TRUE (p.errorText().contains (c.says)) << p.errorText();
        EXPECT_FALSE (p.isRunning());
        EXPECT_EQ (p.pid(), 0);
    }
}

TEST (Subprocess, StdinIsDevNullUnlessAPipeIsAsked)
{
    Subprocess p;
    ASSERT_TRUE (p.start ({ "cat" }));
    auto r = p.readAllUntilExit (5000);
    EXPECT_FALSE (r.timedOut);
    EXPECT_EQ (r.out, "");

    Subprocess::Options o = opts ({ "cat" });
    o.stdinPipe = true;
    ASSERT_TRUE (p.start (o));
    EXPECT_TRUE (p.writeToStdin ("hello\n", 6));
    p.closeStdin();
    EXPECT_EQ (p.readAllUntilExit (5000).out, "hello\n");

    // Writing to a child that is gone fails quietly instead of raising SIGPIPE.
    o.argv = { "true" };
    ASSERT_TRUE (p.start (o));
    ASSERT_TRUE (p.waitForExit (5000));
    std::string big (1 << 20, 'x');
    EXPECT_FALSE (p.writeToStdin (big.data(), big.size()));
}

TEST (Subprocess, DescriptorsOfTheProgramStayOutOfTheChild)
{
    int leak[2];
    ASSERT_EQ (::pipe (leak), 0); // deliberately without close-on-exec
    Subprocess p;
    ASSERT_TRUE (p.start (sh ("ls /proc/$$/fd")));
    const auto fds = juce::StringArray::fromLines (juce::String (p.readAllUntilExit (5000).out)).joinIntoString (",");
    ::close (leak[0]);
    ::close (leak[1]);
    EXPECT_FALSE (juce::StringArray::fromTokens (fds, ",", "").contains (juce::String (leak[0]))) << fds;
    EXPECT_TRUE (juce::StringArray::fromTokens (fds, ",", "").contains ("1")) << fds;
}

TEST (Subprocess, ReleaseTellsTheReaderFirst)
{
    struct Probe : Subprocess::Reader
    {
        bool runningWhenTold = false;
        int calls = 0;
        void processGoing (Subprocess& p) override
        {
            ++calls;
            runningWhenTold = p.isRunning();
        }
    } probe;
    {
        Subprocess p;
        ASSERT_TRUE (p.start ({ "sleep", "30" }));
        p.setReader (&probe);
    }
    EXPECT_EQ (probe.calls, 1);
    EXPECT_TRUE (probe.runningWhenTold); // told before the kill
}

TEST (Subprocess, DescribeArgvQuotesWhatAShellWouldSplit)
{
    EXPECT_EQ (veskdaw::describeArgv ({ "python3", "a b.py", "--mock", "", "it's" }),
               "python3 'a b.py' --mock '' 'it'\\''s'");
}
