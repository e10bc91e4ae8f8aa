// The producer's keeper with a stand-in producer (a shell script in the
// fixtures): starting once, the switches that forbid it, liveness on a fake
// clock, restarts, and a teardown that ends only what this window started.

#include "producer/SidecarSupervisor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

using veskdaw::SidecarSupervisor;
using veskdaw::Subprocess;

namespace
{
const juce::File kStandIn =
    juce::File (VESKDAW_SOURCE_DIR).getChildFile ("app/producer/tests/fixtures/standin_sidecar.sh");

long long msSince (std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - t0).count();
}

template <typename Pred>
bool eventually (Pred pred, int ms = 20000)
{
    const auto t0 = std::chrono::steady_clock::now();
    while (! pred())
    {
        if (msSince (t0) > ms)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

bool gone (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const int close = stat.lastIndexOfChar (')');
    return close < 0 || stat[close + 2] == 'Z';
}

// A scratch exchange folder, a fake clock and the hooks' record.
struct Rig
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("veskdaw-sidecar-test-" + juce::String (::getpid()), "", false);
    juce::uint32 millis = 100000;
    juce::Time now = juce::Time::getCurrentTime();
    juce::StringArray lines;
    juce::Array<bool> offlineCalls;
    // The window's side: its activity lines and OFFLINE marker recorded.
    struct Window final : SidecarSupervisor::Window
    {
        explicit Window (Rig& r) : rig (r) {}
        void activity (const juce::String& s) override { rig.lines.add (s); }
        void setOffline (bool off) override { rig.offlineCalls.add (off); }
        Rig& rig;
    } window { *this };

    Rig() { dir.createDirectory(); }
    ~Rig() { dir.deleteRecursively(); }

    SidecarSupervisor::Config config (const juce::String& mode)
    {
        SidecarSupervisor::Config c;
        c.exchangeDir = dir;
        c.rootExchangeDir = dir;
        c.interpreter = "/bin/sh";
        c.script = kStandIn;
        c.workingDirectory = dir;
        c.environment.set ("STANDIN_IPC", dir.getFullPathName());
        c.environment.set ("STANDIN_MODE", mode);
        c.output = Subprocess::Output::discard;
        return c;
    }

    std::unique_ptr<SidecarSupervisor> make (const SidecarSupervisor::Config& c)
    {
        SidecarSupervisor::Clock k { [this] { return millis; }, [this] { return now; } };
        return std::make_unique<SidecarSupervisor> (c, window, k);
    }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }
    int launches() const { return juce::StringArray::fromLines (file ("launches").loadFileAsString().trim()).size(); }
    void heartbeat (int ageMs)
    {
        file ("alive").create();
        file ("alive").setLastModificationTime (now - juce::RelativeTime::milliseconds (ageMs));
    }
};

// An environment variable set (or unset) for one test and put back after.
struct ScopedEnv
{
    std::string name;
    std::optional<std::string> old;
    ScopedEnv (const char* n, const char* value) : name (n)
    {
        if (const char* v = std::getenv (n))
            old = v;
        if (value != nullptr)
            ::setenv (n, value, 1);
        else
            ::unsetenv (n);
    }
    ~ScopedEnv()
    {
        if (old)
            ::setenv (name.c_str(), old->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }
};

// A process of the test itself (not the producer's), left running. Ready once
// its command line shows: the spawn returns while the exec may still be
// setting it up, and an empty command line counts as a producer.
struct Foreign
{
    Subprocess p;
    explicit Foreign (const juce::StringArray& argv)
    {
        EXPECT_TRUE (p.start (argv));
        EXPECT_TRUE (eventually ([&] { return SidecarSupervisor::commandLine (p.pid()).isNotEmpty(); }));
    }
};
} // namespace

TEST (SidecarSupervisor, StartsOnceWithTheScriptAndMockFlag)
{
    Rig rig;
    auto c = rig.config ("quiet");
    c.mock = true;
    auto s = rig.make (c);
    EXPECT_FALSE (s->launched());
    ASSERT_TRUE (s->ensureLaunched());
    const int pid = s->process().pid();
    EXPECT_TRUE (s->launched());
    EXPECT_FALSE (s->ensureLaunched()); // at most once per run
    EXPECT_EQ (s->process().pid(), pid);
    ASSERT_TRUE (eventually ([&] { return rig.file ("args." + juce::String (pid)).existsAsFile(); }));
    EXPECT_EQ (rig.file ("args." + juce::String (pid)).loadFileAsString().trim(), "--mock");
    EXPECT_TRUE (eventually ([&] { return SidecarSupervisor::commandLine (pid).contains ("standin_sidecar.sh --mock"); }));
}

TEST (SidecarSupervisor, SwitchesKeepTheProducerUnstarted)
{
    Rig rig;
    auto noSidecar = rig.config ("normal");
    noSidecar.noSidecar = true;
    auto a = rig.make (noSidecar);
    EXPECT_FALSE (a->ensureLaunched());
    EXPECT_FALSE (a->launch());
    a->restart();
    for (int i = 0; i < 10; ++i, rig.millis += 2000)
        a->check();
    EXPECT_EQ (a->process().pid(), 0);
    EXPECT_TRUE (rig.offlineCalls.isEmpty()); // never OFFLINE
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_FALSE (rig.file ("sidecar.pid").exists());

    // Snapshot mode stops only the lazy start.
    auto snapshot = rig.config ("quiet");
    snapshot.snapshot = true;
    auto b = rig.make (snapshot);
    EXPECT_FALSE (b->ensureLaunched());
    EXPECT_EQ (b->process().pid(), 0);
    EXPECT_FALSE (b->launched());
}

TEST (SidecarSupervisor, AFailedStartIsReported)
{
    Rig rig;
    auto c = rig.config ("quiet");
    c.interpreter = "/nonexistent/python3";
    auto s = rig.make (c);
    EXPECT_FALSE (s->ensureLaunched());
    EXPECT_EQ (rig.lines, juce::StringArray ("[ui] WARNING: could not launch sidecar (python3 missing?)"));
    EXPECT_TRUE (s->lastError().contains ("/nonexistent/python3"));
}

TEST (SidecarSupervisor, StopSendsSigtermToItsOwnProducer)
{
    Rig rig;
    auto s = rig.make (rig.config ("normal"));
    ASSERT_TRUE (s->ensureLaunched());
    const int pid = s->process().pid();
    ASSERT_TRUE (eventually ([&] { return rig.file ("sidecar.pid").existsAsFile(); }));
    const auto t0 = std::chrono::steady_clock::now();
    s->stop();
    EXPECT_LT (msSince (t0), SidecarSupervisor::kStopWaitMs); // ended on the signal, no wait for the kill
    EXPECT_TRUE (rig.file ("term." + juce::String (pid)).existsAsFile());
    EXPECT_EQ (s->process().exitCode(), 0);
    EXPECT_TRUE (gone (pid));
}

TEST (SidecarSupervisor, AProducerThatIgnoresSigtermIsKilledAfterTheWait)
{
    Rig rig;
    auto s = rig.make (rig.config ("ignore-term"));
    ASSERT_TRUE (s->ensureLaunched());
    const int pid = s->process().pid();
    ASSERT_TRUE (eventually ([&] { return rig.file ("args." + juce::String (pid)).existsAsFile(); }));
    const auto t0 = std::chrono::steady_clock::now();
    s.reset(); // the destructor stops it
    const auto took = msSince (t0);
    EXPECT_GE (took, SidecarSupervisor::kStopWaitMs - 50);
    EXPECT_LT (took, SidecarSupervisor::kStopWaitMs + 2000);
    EXPECT_TRUE (gone (pid));
}

TEST (SidecarSupervisor, AForeignPidInThePidFileIsLeftAlone)
{
    Rig rig;
    // A process of someone else whose command line even names sidecar.py.
    Foreign foreign ({ "/bin/sh", "-c", "sleep 30; :", "sidecar.py" });
    auto s = rig.make (rig.config ("quiet"));
    ASSERT_TRUE (s->ensureLaunched());
    const int own = s->process().pid();
    rig.file ("sidecar.pid").replaceWithText (juce::String (foreign.p.pid()) + "\n");
    ASSERT_TRUE (eventually ([&] { return rig.file ("args." + juce::String (own)).existsAsFile(); }));

    s->stop();
    EXPECT_TRUE (rig.file ("term." + juce::String (own)).existsAsFile());
    EXPECT_TRUE (foreign.p.isRunning());
    EXPECT_EQ (foreign.p.exitSignal(), 0);

    // A window that never launched the producer signals nothing at all.
    auto idle = rig.make (rig.config ("quiet"));
    idle->stop();
    EXPECT_TRUE (foreign.p.isRunning());
}

TEST (SidecarSupervisor, ThePidFilesProcessIsEndedWhenOurChildStartedIt)
{
    // The own child starts the real producer in a session of its own (out of
    // reach of the group signal); the pid file names that grandchild.
    Rig rig;
    auto s = rig.make (rig.config ("wrapper"));
    ASSERT_TRUE (s->ensureLaunched());
    ASSERT_TRUE (eventually ([&] { return SidecarSupervisor::parsePid (rig.file ("sidecar.pid").loadFileAsString()) > 0; }));
    const int inner = SidecarSupervisor::parsePid (rig.file ("sidecar.pid").loadFileAsString());
    ASSERT_EQ (SidecarSupervisor::parentPid (inner), s->process().pid());
    ASSERT_NE (::getpgid (inner), s->process().pid());

    s->stop();
    EXPECT_TRUE (rig.file ("term." + juce::String (inner)).existsAsFile());
    EXPECT_TRUE (eventually ([&] { return gone (inner); }));
}

TEST (SidecarSupervisor, LivenessOnAFakeClock)
{
    Rig rig;
    auto s = rig.make (rig.config ("exit")); // every launch ends at once and is counted
    auto launchedAndEnded = [&] (int n) {
        return eventually ([&] { return rig.launches() == n; }) && s->process().waitForExit (20000);
    };

    s->check(); // not launched: nothing
    EXPECT_EQ (s->misses(), 0);
    ASSERT_TRUE (s->ensureLaunched());
    ASSERT_TRUE (launchedAndEnded (1));

    rig.heartbeat (1000);
    s->check();
    EXPECT_EQ (s->misses(), 0);

    rig.heartbeat (5000); // exactly 5 s old: stale
    s->check();
    s->check();
    EXPECT_EQ (s->misses(), 2);
    EXPECT_TRUE (s->online());
    EXPECT_TRUE (rig.offlineCalls.isEmpty());

    s->check(); // the third miss in a row: offline, told once, relaunched at once
    EXPECT_FALSE (s->online());
    EXPECT_EQ (rig.offlineCalls, juce::Array<bool> ({ true }));
    EXPECT_EQ (rig.lines, juce::StringArray ("[ui] agent offline - restarting sidecar"));
    ASSERT_TRUE (launchedAndEnded (2));

    rig.millis += 6000; // not more than 6 s since the relaunch
    s->check();
    EXPECT_EQ (rig.launches(), 2);
    rig.millis += 1;
    s->check();
    ASSERT_TRUE (launchedAndEnded (3));
    EXPECT_EQ (rig.lines.size(), 1); // one line per outage

    rig.heartbeat (0);
    s->check(); // back
    EXPECT_TRUE (s->online());
    EXPECT_EQ (rig.offlineCalls, juce::Array<bool> ({ true, false }));

    // The next outage, with a crash log: its last line, cut to 140 characters.
    rig.heartbeat (60000);
    rig.millis = 0xFFFFF000u; // near the end of the counter's range
    const juce::String longLine = juce::String::repeatedString ("x", 300);
    rig.file ("sidecar_crash.log").replaceWithText ("Traceback\n  boom\n" + longLine + "\n\n");
    for (int i = 0; i < 3; ++i)
        s->check();
    ASSERT_EQ (rig.lines.size(), 2);
    EXPECT_EQ (rig.lines[1], "[ui] your producer lost the room: " + longLine.substring (0, 140)
                                 + "  (full log: agent/ipc/sidecar_crash.log) - restarting");
    ASSERT_TRUE (launchedAndEnded (4));

    // The counter wraps round: 6,001 ms later by the unsigned difference.
    rig.millis += 6000;
    s->check();
    EXPECT_EQ (rig.launches(), 4);
    rig.millis += 1;
    ASSERT_LT (rig.millis, 0xFFFFF000u);
    s->check();
    EXPECT_TRUE (launchedAndEnded (5));
}

TEST (SidecarSupervisor, PidFileAndOwnChildKeepItOnline)
{
    Rig rig;
    auto s = rig.make (rig.config ("quiet"));
    ASSERT_TRUE (s->ensureLaunched());
    rig.heartbeat (60000);

    // Its own child runs: alive, though silent.
    for (int i = 0; i < 4; ++i)
        s->check();
    EXPECT_EQ (s->misses(), 0);
    // From here the own child has ended cleanly (as a wrapper that handed the
    // producer over would): the pid file decides.
    s = rig.make (rig.config ("exit"));
    ASSERT_TRUE (s->ensureLaunched());
    ASSERT_TRUE (eventually ([&] { return rig.launches() == 1; }) && s->process().waitForExit (20000));

    struct Case { juce::StringArray argv; bool counts; };
    const Case cases[] = {
        { { "/bin/sh", "-c", "sleep 30; :", "sidecar.py" }, true }, // another window's producer
        { { "sleep", "30" }, false },                                // a reused pid
    };
    for (auto& c : cases)
    {
        Foreign other (c.argv);
        rig.file ("sidecar.pid").replaceWithText (" " + juce::String (other.p.pid()) + "\n");
        s->check();
        EXPECT_EQ (s->misses(), c.counts ? 0 : 1) << c.argv.joinIntoString (" ");
        s->check();
    }
    rig.file ("sidecar.pid").replaceWithText ("not a pid");
    s->check();
    EXPECT_GT (s->misses(), 0);
}

TEST (SidecarSupervisor, AProducerThatDiesIsReapedShownOfflineAndRelaunched)
{
    // However the own producer ends, the next check reaps it (a zombie is not
    // alive), shows OFFLINE at once although its heartbeat is still fresh,
    // says how it ended and starts a new one; a pid file it left behind
    // keeps nothing online.
    struct Case { const char* name; const char* mode; int signal; const char* line; bool leavePidFile; };
    const Case cases[] = {
        { "SIGKILL", "normal", SIGKILL, "[ui] agent sidecar ended (signal 9) - restarting", false },
        { "SIGSEGV", "normal", SIGSEGV, "[ui] agent sidecar ended (signal 11) - restarting", false },
        { "exit 1", "fail", 0, "[ui] agent sidecar ended (exit 1) - restarting", false },
        { "pid file left behind, naming a reused pid", "normal", SIGKILL,
          "[ui] agent sidecar ended (signal 9) - restarting", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        auto s = rig.make (rig.config (c.mode));
        ASSERT_TRUE (s->ensureLaunched());
        const int first = s->process().pid();
        ASSERT_TRUE (eventually ([&] { return rig.file ("sidecar.pid").existsAsFile(); }));
        if (c.signal != 0)
        {
            s->check();
            EXPECT_TRUE (s->online());
            ASSERT_EQ (::kill (first, c.signal), 0);
        }
        // the child is now a zombie (or soon): nothing has reaped it yet
        ASSERT_TRUE (eventually ([&] { return gone (first); }));
        std::optional<Foreign> reused;
        if (c.leavePidFile)
        {
            reused.emplace (juce::StringArray { "sleep", "30" });
            rig.file ("sidecar.pid").replaceWithText (juce::String (reused->p.pid()) + "\n");
        }
        rig.heartbeat (0);
        rig.millis += 2000;
        s->check();
        EXPECT_FALSE (s->online());
        EXPECT_EQ (rig.offlineCalls, juce::Array<bool> ({ true }));
        EXPECT_EQ (rig.lines, juce::StringArray (c.line));
        EXPECT_TRUE (s->process().hasExited() || s->process().pid() != first);
        EXPECT_FALSE (juce::File ("/proc/" + juce::String (first)).isDirectory()); // reaped
        ASSERT_NE (s->process().pid(), first); // relaunched
        ASSERT_GT (s->process().pid(), 0);
        if (std::string (c.mode) == "normal")
        {
            // the new producer runs: online again, Stop and "Keeping..." can clear
            ASSERT_TRUE (eventually ([&] { return SidecarSupervisor::parsePid (rig.file ("sidecar.pid").loadFileAsString())
                                                  == s->process().pid(); }));
            rig.millis += 2000;
            s->check();
            EXPECT_TRUE (s->online());
            EXPECT_EQ (rig.offlineCalls, juce::Array<bool> ({ true, false }));
        }
        else
        {
            // a producer that fails at every start is tried again after the gap, told once
            ASSERT_TRUE (eventually ([&] { return rig.launches() == 2 && s->process().waitForExit (0); }));
            rig.millis += SidecarSupervisor::kRelaunchGapMs + 1;
            s->check();
            EXPECT_TRUE (eventually ([&] { return rig.launches() == 3; }));
            EXPECT_EQ (rig.lines.size(), 1);
            EXPECT_FALSE (s->online());
        }
    }
}

TEST (SidecarSupervisor, MockToggleRestartsWithTheFlag)
{
    Rig rig;
    auto s = rig.make (rig.config ("quiet"));
    ASSERT_TRUE (s->ensureLaunched());
    const int first = s->process().pid();
    s->toggleMock();
    const int second = s->process().pid();
    EXPECT_NE (first, second);
    EXPECT_TRUE (gone (first)); // the old one was killed and reaped
    EXPECT_TRUE (s->mockMode());
    ASSERT_TRUE (eventually ([&] { return rig.file ("args." + juce::String (second)).existsAsFile(); }));
    EXPECT_EQ (rig.file ("args." + juce::String (second)).loadFileAsString().trim(), "--mock");
    EXPECT_EQ (rig.lines, juce::StringArray ("[ui] agent sidecar restarted (mock)"));
    s->toggleMock();
    EXPECT_EQ (rig.lines[1], "[ui] agent sidecar restarted");
}

TEST (SidecarSupervisor, PidTextParsing)
{
    struct Case { const char* text; int pid; };
    const Case cases[] = { { " 1234\n", 1234 }, { "0", 0 }, { "-5", 0 }, { "12abc", 0 }, { "", 0 }, { "99999999999", 0 } };
    for (auto& c : cases)
        EXPECT_EQ (SidecarSupervisor::parsePid (c.text), c.pid) << c.text;
}

TEST (SidecarSupervisor, FromTheEnvironmentRunsThePayloadsProducer)
{
    // A payload whose agent/sidecar.py is a python stand-in, and an exchange
    // folder of its own.
    Rig rig;
    const auto root = rig.dir.getChildFile ("payload");
    const auto exchange = rig.dir.getChildFile ("exchange");
    ASSERT_TRUE (root.getChildFile ("agent").createDirectory());
    ASSERT_TRUE (exchange.createDirectory());
    ASSERT_TRUE (kStandIn.getSiblingFile ("standin_sidecar.py").copyFileTo (root.getChildFile ("agent/sidecar.py")));
    ScopedEnv r ("VESKDAW_ROOT", root.getFullPathName().toRawUTF8());
    ScopedEnv i ("VESKDAW_IPC", exchange.getFullPathName().toRawUTF8());
    ScopedEnv m ("VESKDAW_MOCK", "1");
    ScopedEnv n ("VESKDAW_NO_SIDECAR", nullptr);
    ScopedEnv snap ("VESKDAW_SNAPSHOT", nullptr);

    auto c = SidecarSupervisor::Config::fromEnvironment();
    EXPECT_EQ (c.script, root.getChildFile ("agent/sidecar.py"));
    EXPECT_EQ (c.exchangeDir, exchange);
    EXPECT_EQ (c.rootExchangeDir, root.getChildFile ("agent/ipc"));
    EXPECT_EQ (c.interpreter, "python3"); // no .venv in this payload
    EXPECT_TRUE (c.mock);
    EXPECT_FALSE (c.noSidecar);
    EXPECT_FALSE (c.snapshot);
    {
        ScopedEnv empty ("VESKDAW_NO_SIDECAR", ""); // set, though empty
        ScopedEnv notOne ("VESKDAW_MOCK", "true");
        const auto d = SidecarSupervisor::Config::fromEnvironment();
        EXPECT_TRUE (d.noSidecar);
        EXPECT_FALSE (d.mock);
    }

    c.output = Subprocess::Output::discard;
    SidecarSupervisor s (c, rig.window, SidecarSupervisor::Clock::system());
    ASSERT_TRUE (s.ensureLaunched()) << s.lastError();
    const int pid = s.process().pid();
    const auto args = exchange.getChildFile ("args." + juce::String (pid));
    ASSERT_TRUE (eventually ([&] { return args.existsAsFile(); }, 20000));
    EXPECT_EQ (args.loadFileAsString().trim(), "--mock");
    EXPECT_EQ (SidecarSupervisor::parsePid (c.rootExchangeDir.getChildFile ("sidecar.pid").loadFileAsString()), pid);
    s.check();
    EXPECT_TRUE (s.online());

    s.stop();
    EXPECT_TRUE (exchange.getChildFile ("term." + juce::String (pid)).existsAsFile());
    EXPECT_EQ (s.process().exitCode(), 0);
}
