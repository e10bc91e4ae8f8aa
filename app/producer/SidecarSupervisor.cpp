#include "producer/SidecarSupervisor.h"
#include <song/RunSettings.h>

#include "song/PayloadRoot.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace veskdaw
{
namespace
{
    // A file below /proc/<pid> read whole (its size reads as 0, so juce's
    // whole-file readers return nothing); empty when it cannot be read.
    juce::MemoryBlock readProc (int pid, const char* name)
    {
        juce::MemoryBlock mb;
        juce::FileInputStream in (juce::File ("/proc/" + juce::String (pid)).getChildFile (name));
        if (in.openedOk())
        {
            char buf[4096];
            for (int n; (n = in.read (buf, sizeof buf)) > 0;)
                mb.append (buf, (size_t) n);
        }
        return mb;
    }

    // The fields of /proc/<pid>/stat after the command name: [0] state,
    // [1] parent pid, ... [19] start time. Empty when unreadable.
    juce::StringArray statFields (int pid)
    {
        const auto mb = readProc (pid, "stat");
        const auto stat = juce::String::fromUTF8 (static_cast<const char*> (mb.getData()), (int) mb.getSize());
        const int close = stat.lastIndexOfChar (')');
        if (close < 0)
            return {};
        return juce::StringArray::fromTokens (stat.substring (close + 1).trim(), " ", "");
    }

    // A process that still exists and has not ended (a zombie has ended).
    bool alive (int pid)
    {
        const auto f = statFields (pid);
        return f.size() > 0 && f[0] != "Z" && f[0] != "X";
    }

    juce::String startTime (int pid)
    {
        const auto f = statFields (pid);
        return f.size() > 19 ? f[19] : juce::String();
    }

    bool envSet (const char* name) { return veskdaw::runSettings().has (name); }
} // namespace

SidecarSupervisor::Clock SidecarSupervisor::Clock::system()
{
    return { [] { return juce::Time::getMillisecondCounter(); }, [] { return juce::Time::getCurrentTime(); } };
}

SidecarSupervisor::Config SidecarSupervisor::Config::fromEnvironment()
{
    Config c;
    const auto root = veskdawRoot();
    c.exchangeDir = veskdaw::exchangeDir();
    c.rootExchangeDir = veskdaw::rootExchangeDir();
    c.interpreter = pythonExe();
    c.script = root.getChildFile ("agent/sidecar.py");
    c.workingDirectory = root;
    c.noSidecar = envSet ("VESKDAW_NO_SIDECAR");
    c.snapshot = envSet ("VESKDAW_SNAPSHOT");
    const char* mock = veskdaw::runSettings().get ("VESKDAW_MOCK");
    c.mock = mock != nullptr && juce::String (mock) == "1";
    return c;
}

SidecarSupervisor::SidecarSupervisor (Config c, Window& w, Clock k)
    : config (std::move (c)), window (w), clock (std::move (k))
{
}

SidecarSupervisor::~SidecarSupervisor()
{
    stop();
}

void SidecarSupervisor::say (const juce::String& line) const
{
    window.activity (line);
}

void SidecarSupervisor::setOfflineShown (bool offline)
{
    offlineFlag = offline;
    window.setOffline (offline);
}

bool SidecarSupervisor::ensureLaunched()
{
    if (launchedFlag || config.noSidecar || config.snapshot)
        return false;
    launchedFlag = true;
    return launch();
}

bool SidecarSupervisor::launch()
{
    if (config.noSidecar)
        return false;
    if (proc.isRunning())
        return true;

    Subprocess::Options o;
    o.argv = { config.interpreter, config.script.getFullPathName() };
    if (config.mock)
        o.argv.add ("--mock");
    o.workingDirectory = config.workingDirectory;
    o.setEnv = config.environment;
    o.output = config.output;
    if (proc.start (o))
    {
        launchError.clear();
        return true;
    }
    launchError = proc.errorText();
    say ("[ui] WARNING: could not launch sidecar (python3 missing?)");
    return false;
}

void SidecarSupervisor::restart()
{
    relaunch();
    say (juce::String ("[ui] agent sidecar restarted") + (config.mock ? " (mock)" : ""));
}

void SidecarSupervisor::relaunch()
{
    launchedFlag = true;
    proc.release();
    launch();
}

void SidecarSupervisor::toggleMock()
{
    config.mock = ! config.mock;
    restart();
}

int SidecarSupervisor::parsePid (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty() || t.length() > 9 || ! t.containsOnly ("0123456789"))
        return 0;
    return t.getIntValue();
}

int SidecarSupervisor::parentPid (int pid)
{
    const auto f = statFields (pid);
    return f.size() > 1 ? f[1].getIntValue() : 0;
}

juce::String SidecarSupervisor::commandLine (int pid)
{
    auto mb = readProc (pid, "cmdline");
    auto* bytes = static_cast<char*> (mb.getData());
    for (size_t i = 0; i < mb.getSize(); ++i)
        if (bytes[i] == 0)
            bytes[i] = ' ';
    return juce::String::fromUTF8 (bytes, (int) mb.getSize()).trimEnd();
}

bool SidecarSupervisor::heartbeatFresh() const
{
    const auto aliveFile = config.exchangeDir.getChildFile ("alive");
    if (! aliveFile.existsAsFile())
        return false;
    const auto age = clock.now() - aliveFile.getLastModificationTime();
    return age.inMilliseconds() < kHeartbeatFreshMs;
}

bool SidecarSupervisor::pidFileNamesProducer() const
{
    // For liveness only: a producer another window started also counts.
    // A zombie has ended (its command line reads empty); a pid file left
    // behind by a dead producer may name a reused pid: only a running
    // process whose command line names the producer counts.
    const auto pidFile = config.rootExchangeDir.getChildFile ("sidecar.pid");
    if (! pidFile.existsAsFile() || pidFile.getSize() > 64)
        return false;
    const int pid = parsePid (pidFile.loadFileAsString());
    if (pid <= 0 || ! alive (pid))
        return false;
    return commandLine (pid).contains ("sidecar.py");
}

juce::String SidecarSupervisor::crashLine() const
{
    const auto log = config.rootExchangeDir.getChildFile ("sidecar_crash.log");
    const auto lines = juce::StringArray::fromLines (log.loadFileAsString().trim());
    const auto last = lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
    return last.isEmpty() ? juce::String ("?") : last.substring (0, kCrashLineChars);
}

void SidecarSupervisor::check()
{
    if (config.noSidecar)
        return;
    if (! launchedFlag)
    {
        missCount = 0;
        if (offlineFlag)
            setOfflineShown (false);
        return;
    }

    // The own child is reaped first (a zombie counts as dead). When it was
    // killed by a signal or failed, the outage is known now: the heartbeat
    // it left is no sign of life, and there is no wait for three misses.
    const bool ownRunning = proc.pid() > 0 && proc.isRunning();
    const bool ownDied = ! ownRunning && proc.pid() > 0 && proc.hasExited()
                         && (proc.exitSignal() != 0 || proc.exitCode() != 0);
    const bool isAlive = ownRunning || pidFileNamesProducer() || (! ownDied && heartbeatFresh());
    missCount = isAlive ? 0 : (ownDied ? juce::jmax (missCount + 1, kMissesOffline) : missCount + 1);
    const bool nowOnline = missCount < kMissesOffline;

    if (nowOnline != onlineFlag)
    {
        onlineFlag = nowOnline;
        setOfflineShown (! nowOnline);
        if (nowOnline)
        {
            outageReported = false;
            return;
        }
    }
    else if (nowOnline)
        return;

    const auto nowMs = clock.millis();
    if ((juce::uint32) (nowMs - lastRelaunchMs) <= kRelaunchGapMs)
        return;
    lastRelaunchMs = nowMs;
    if (! outageReported)
    {
        outageReported = true;
        if (config.rootExchangeDir.getChildFile ("sidecar_crash.log").existsAsFile())
            say ("[ui] your producer lost the room: " + crashLine()
                 + "  (full log: agent/ipc/sidecar_crash.log) - restarting");
        else if (ownDied)
            say ("[ui] agent sidecar ended ("
                 + (proc.exitSignal() != 0 ? "signal " + juce::String (proc.exitSignal())
                                            : "exit " + juce::String (proc.exitCode()))
                 + ") - restarting");
        else
            say ("[ui] agent offline - restarting sidecar");
    }
    launch();
}

void SidecarSupervisor::stop()
{
    if (launchedFlag && proc.isRunning())
    {
        const int own = proc.pid();
        // The pid file may name the producer itself, or a process the own child
        // started (its parent is the own child); nothing else is ours to end.
        // Its parent is read before anything is signalled: once the own child
        // ends, its children are handed to another parent.
        int extra = 0;
        juce::String extraStart;
        const auto pidFile = config.rootExchangeDir.getChildFile ("sidecar.pid");
        if (pidFile.existsAsFile())
        {
            const int p = parsePid (pidFile.loadFileAsString());
            if (p > 0 && p != own && parentPid (p) == own)
            {
                extra = p;
                extraStart = startTime (p);
            }
        }

        proc.terminate();
        if (extra > 0)
            ::kill (extra, SIGTERM);

        const auto t0 = std::chrono::steady_clock::now();
        auto elapsed = [&] {
            return (int) std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - t0).count();
        };
        proc.waitForExit (kStopWaitMs);
        while (extra > 0 && alive (extra) && elapsed() < kStopWaitMs)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        // Still there after the wait: killed, the extra one only while the pid
        // is still the same process (same start time).
        if (extra > 0 && alive (extra) && startTime (extra) == extraStart)
            ::kill (extra, SIGKILL);
    }
    proc.release();
}

} // namespace veskdaw
