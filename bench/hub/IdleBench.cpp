// The window at rest: the window-less hub on the heavy song (40 tracks,
// 10,000 notes), transport stopped, nothing moving, on the engine's null
// device. For a few seconds of message loop run as the program runs it
// (sleeping until something arrives) it counts the message thread's
// wake-ups, the frame tick's timer callbacks, the process CPU time and the
// message thread's own.
// The reference in the same run is the same hub held at the frame rate (a
// subscriber that always moves: what every animation ticking every frame
// costs). Prints the figures and idle / held ratios.
// Minimised: the same hub hidden (setVisible (false)), as a minimised window's
// hub is to JUCE: isShowing() false and no paints, with the frame tick told
// the window is minimised as the program's window tells it (the window-less hub paints
// nothing in either case, so this shows what stays awake with nothing on
// screen); its process CPU is printed against the 0.5 % goal, and against
// the same hub whose stopped graph is kept running every block (the
// reference for the resting graph).
// Run under a display (xvfb-run) like the program.

#include <shell/MainComponent.h>

#include "HeavyHub.h"

#include <song/SongJson.h>

// Builds on a tree from before the shared tick too (for before/after figures).
#if __has_include(<commands/FrameTick.h>)
#include <commands/FrameTick.h>
#define VESKDAW_HAS_FRAME_TICK 1
#else
#define VESKDAW_HAS_FRAME_TICK 0
#endif

#include <engine/playback/RenderPlan.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// The message loop's own step (juce_MessageManager.cpp): sleeps until an
// event arrives, dispatches it, returns.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
double cpuSeconds (clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

struct Scratch : benchhub::Scratch
{
    Scratch() : benchhub::Scratch ("idlebench", false) {}
};

struct Figures
{
    double wakeups = 0.0, callbacks = 0.0, cpuPercent = 0.0, messageThreadPercent = 0.0;
};

// The message loop for ms milliseconds as the program runs it.
Figures measure (int ms)
{
#if VESKDAW_HAS_FRAME_TICK
    auto tick = veskdaw::FrameTick::shared();
    const auto callbacks = tick->timerCallbacks();
#endif
    std::atomic<bool> done { false };
    const double cpu0 = cpuSeconds(), thread0 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    const auto t0 = std::chrono::steady_clock::now();
    std::thread stopper ([&] {
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
        juce::MessageManager::callAsync ([&] { done = true; });
    });
    long wakes = 0;
    while (! done.load())
    {
        juce::dispatchNextMessageOnSystemQueue (false);
        ++wakes;
    }
    stopper.join();
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    Figures f;
    f.wakeups = (double) (wakes - 1) / seconds;
#if VESKDAW_HAS_FRAME_TICK
    f.callbacks = (double) (tick->timerCallbacks() - callbacks) / seconds;
#endif
    f.cpuPercent = 100.0 * (cpuSeconds() - cpu0) / seconds;
    f.messageThreadPercent = 100.0 * (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - thread0) / seconds;
    return f;
}

// Per thread (from /proc): name, CPU time (schedstat, nanoseconds) and
// voluntary context switches (each one a sleep, so a wake-up after it).
struct ThreadUse
{
    std::string name;
    double cpuNanos = 0.0, wakes = 0.0;
};

std::map<int, ThreadUse> threadUses()
{
    std::map<int, ThreadUse> uses;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        ThreadUse u;
        u.name = task.getChildFile ("comm").loadFileAsString().trim().toStdString();
        u.cpuNanos = task.getChildFile ("schedstat").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
        juce::StringArray lines;
        lines.addLines (task.getChildFile ("status").loadFileAsString());
        for (auto& line : lines)
            if (line.startsWith ("voluntary_ctxt_switches:"))
                u.wakes = line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();
        uses[task.getFileName().getIntValue()] = u;
    }
    return uses;
}

// The threads that woke or ran between two readings, busiest first.
void printThreads (const std::map<int, ThreadUse>& before, const std::map<int, ThreadUse>& after, double seconds)
{
    std::vector<std::pair<int, ThreadUse>> rows;
    for (auto& [tid, u] : after)
    {
        auto it = before.find (tid);
        ThreadUse d = u;
        if (it != before.end())
        {
            d.cpuNanos -= it->second.cpuNanos;
            d.wakes -= it->second.wakes;
        }
        if (d.wakes > 0.0 || d.cpuNanos > 0.0)
            rows.push_back ({ tid, d });
    }
    std::sort (rows.begin(), rows.end(), [] (auto& a, auto& b) { return a.second.cpuNanos > b.second.cpuNanos; });
    for (auto& [tid, d] : rows)
        std::printf ("  thread %-18s wakeups/s %6.1f  cpu %5.2f %% of a core\n", d.name.c_str(), d.wakes / seconds,
                     100.0 * d.cpuNanos * 1e-9 / seconds);
}

void print (const char* name, const Figures& f)
{
    std::printf ("%-6s wakeups/s %7.1f  tick callbacks/s %5.1f  process cpu %6.2f %%  message thread cpu %5.2f %% of a core\n",
                 name, f.wakeups, f.callbacks, f.cpuPercent, f.messageThreadPercent);
}
} // namespace

int main (int argc, char** argv)
{
    const int seconds = argc > 1 ? juce::jlimit (1, 60, std::atoi (argv[1])) : 4;
    juce::ScopedJuceInitialiser_GUI gui;
    {
        Scratch scratch;
        MainComponent hub;
        hub.setBounds (0, 0, 1680, 1020);
        auto frame = hub.createComponentSnapshot (hub.getLocalBounds());

        // Start-up's own motion ends first.
        measure (2500);
        const auto idle = measure (seconds * 1000);
        std::printf ("hub at rest, heavy song (40 tracks, 10,000 notes), %d s each\n", seconds);
        print ("idle", idle);
#if VESKDAW_HAS_FRAME_TICK
        veskdaw::FrameTick::Client always;
        always.moving = [] { return true; };
        always.frame = [] (int) {};
        auto held = veskdaw::FrameTick::join (std::move (always));
        measure (300);
        const auto awake = measure (seconds * 1000);
        held.reset();
        print ("held", awake);
        std::printf ("ratio idle/held: wakeups %.3f  process cpu %.3f  message thread cpu %.3f\n",
                     idle.wakeups / juce::jmax (awake.wakeups, 1e-9), idle.cpuPercent / juce::jmax (awake.cpuPercent, 1e-9),
                     idle.messageThreadPercent / juce::jmax (awake.messageThreadPercent, 1e-9));
#endif
        hub.setVisible (false);
#if VESKDAW_HAS_FRAME_TICK
        veskdaw::FrameTick::shared()->setMinimised (true);   // what the minimised window tells the tick
#endif
        measure (1000);
        auto* playback = hub.getEdit() != nullptr ? &hub.getEdit()->getPlayback() : nullptr;
        const auto runs0 = playback != nullptr ? playback->getNumGraphRuns() : 0, rests0 = playback != nullptr ? playback->getNumRestingBlocks() : 0;
        const auto threads0 = threadUses();
        const auto hidden = measure (seconds * 1000);
        const auto threads1 = threadUses();
        print ("hidden", hidden);
        printThreads (threads0, threads1, (double) seconds);
        // which plugins keep a stopped graph running, if any do (read from
        // this thread: a diagnostic glance, not what the audio thread decides on)
        if (auto* e = hub.getEdit())
        {
            for (auto* t : e->getTracks())
                for (auto* pl : t->getPluginList())
                    if (pl->isEnabled() && ! pl->isAtRest())
                        std::printf ("not at rest: %s / %s\n", t->getName().toRawUTF8(), pl->getName().toRawUTF8());
            for (auto* pl : e->getMasterPluginList())
                if (pl->isEnabled() && ! pl->isAtRest())
                    std::printf ("not at rest: master / %s\n", pl->getName().toRawUTF8());
        }
        if (playback != nullptr)
            std::printf ("hidden: graph runs %llu, resting blocks %llu\n", (unsigned long long) (playback->getNumGraphRuns() - runs0),
                         (unsigned long long) (playback->getNumRestingBlocks() - rests0));
        std::printf ("minimised: process cpu %.2f %% of a core against 0.5 %% (x%.2f)\n", hidden.cpuPercent,
                     hidden.cpuPercent / 0.5);
        // the same, with the stopped graph running every block (as before it could rest)
        if (auto* edit = hub.getEdit())
        {
            edit->getPlayback().allowRest (false);
            measure (1000);
            const auto running = measure (seconds * 1000);
            edit->getPlayback().allowRest (true);
            print ("graph", running);
            std::printf ("minimised, graph always running: process cpu %.2f %%; resting / running %.3f\n",
                         running.cpuPercent, hidden.cpuPercent / juce::jmax (running.cpuPercent, 1e-9));
        }
        hub.setVisible (true);
#if VESKDAW_HAS_FRAME_TICK
        veskdaw::FrameTick::shared()->setMinimised (false);
#endif
        std::fflush (stdout);
    }
    return 0;
}
