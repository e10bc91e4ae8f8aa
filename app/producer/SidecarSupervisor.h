#pragma once
// The producer sidecar's keeper: starts the producer (the payload's python
// running agent/sidecar.py) lazily, restarts it on request, watches that it
// stays alive and relaunches it while it is gone, telling the user once per
// outage; and ends it when the window closes.
//
// Only a producer this window started is ever signalled: its own child (and
// the child's process group), or the pid in `sidecar.pid` when that process's
// parent is the child this window started. A producer another window started
// keeps this window online through its heartbeat or pid file, and is never
// signalled from here.
//
// Runs on the message thread; the clock and the hooks are injected so the
// timings run on a fake clock in tests.

#include "song/Subprocess.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace veskdaw
{

class SidecarSupervisor
{
public:
    static constexpr int kHeartbeatFreshMs = 5000;  // `alive` younger than this: alive
    static constexpr int kMissesOffline = 3;        // failed checks in a row before offline
    static constexpr juce::uint32 kRelaunchGapMs = 6000;
    static constexpr int kStopWaitMs = 1500;        // SIGTERM, then this long, then SIGKILL
    static constexpr int kCrashLineChars = 140;

    struct Clock
    {
        std::function<juce::uint32()> millis;  // the millisecond counter
        std::function<juce::Time()> now;       // wall time, against the heartbeat's file time
        static Clock system();
    };

    // What the supervisor tells the window.
    class Window
    {
    public:
        virtual ~Window() = default;
        virtual void activity (const juce::String&) = 0; // an activity line for the chat
        virtual void setOffline (bool) = 0;              // the chat's OFFLINE marker (and repaint)
    };

    struct Config
    {
        juce::File exchangeDir;          // holds `alive`
        juce::File rootExchangeDir;      // holds `sidecar.pid` and `sidecar_crash.log`
        juce::String interpreter;        // the payload's python
        juce::File script;               // agent/sidecar.py of the payload root
        juce::File workingDirectory;     // the payload root
        juce::StringPairArray environment;
        Subprocess::Output output = Subprocess::Output::inherit; // never read: must not block it
        bool noSidecar = false;          // VESKDAW_NO_SIDECAR is set
        bool snapshot = false;           // VESKDAW_SNAPSHOT is set
        bool mock = false;               // VESKDAW_MOCK is "1"

        // The payload root's interpreter, script and folders, and the switches
        // from the environment.
        static Config fromEnvironment();
    };

    SidecarSupervisor (Config config, Window& window, Clock clock = Clock::system());
    ~SidecarSupervisor(); // stop()

    SidecarSupervisor (const SidecarSupervisor&) = delete;
    SidecarSupervisor& operator= (const SidecarSupervisor&) = delete;

    // The first request of the run: marks the producer launched and starts it,
    // once, unless the no-sidecar or snapshot switch is set. True when it
    // started the producer now.
    bool ensureLaunched();

    // Starts the producer unless the no-sidecar switch is set or this window's
    // own producer still runs. A start that fails adds the warning line.
    bool launch();

    // Marks launched, kills the own producer, launches, and says so.
    void restart();

    // After the account key changed: marks launched, kills the own producer
    // and launches, without a line.
    void relaunch();

    bool mockMode() const noexcept { return config.mock; }
    // Flips mock mode and restarts.
    void toggleMock();

    // The liveness check (every 2 s from the UI tick).
    void check();

    // Teardown: when this window launched the producer, SIGTERM to its own
    // child's group (and to the pid file's process when its parent is that
    // child), up to kStopWaitMs for them to end, then SIGKILL. The own process
    // is always killed and reaped. Idempotent.
    void stop();

    bool launched() const noexcept { return launchedFlag; }
    bool online() const noexcept { return onlineFlag; }
    int misses() const noexcept { return missCount; }
    bool offlineShown() const noexcept { return offlineFlag; }
    Subprocess& process() noexcept { return proc; }
    juce::String lastError() const { return launchError; }

    // A positive pid from a pid file's text (white space around it ignored);
    // 0 for anything else.
    static int parsePid (const juce::String& text);
    // The parent pid of pid from /proc, 0 when unknown.
    static int parentPid (int pid);
    // /proc/<pid>/cmdline with its NULs as blanks ("" when unreadable).
    static juce::String commandLine (int pid);

private:
    bool heartbeatFresh() const;
    bool pidFileNamesProducer() const;
    void setOfflineShown (bool offline);
    void say (const juce::String& line) const;
    juce::String crashLine() const;

    Config config;
    Window& window;
    Clock clock;
    Subprocess proc;
    bool launchedFlag = false;
    bool onlineFlag = true;
    bool offlineFlag = false;
    bool outageReported = false;
    int missCount = 0;
    juce::uint32 lastRelaunchMs = 0;
    juce::String launchError;
};

} // namespace veskdaw
