#pragma once
// A temporary payload root whose tools are stand-in shell scripts (run by
// /bin/sh in place of the interpreter), and a scheduler that plays the
// window's one-shot delayed calls in order, with short real pauses so the
// child processes get on.

#include "live/ToolAnswer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

namespace veskdaw::testing
{

struct StandInRoot
{
    // A name of this process's own: test programs run side by side, and a
    // name that is merely free now can be taken by another one a moment later.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("veskdaw-live-test-" + juce::String (juce::Time::getHighResolutionTicks())
                                         + "-" + juce::String::toHexString (juce::Random().nextInt64()));

    StandInRoot()
    {
        root.getChildFile ("tools").createDirectory();
        root.getChildFile ("songs").createDirectory();
    }
    ~StandInRoot() { root.deleteRecursively(); }

    // Writes tools/<script> with a shell body; $ARGS_FILE gets the arguments, one a line.
    void tool (const juce::String& script, const juce::String& body) const
    {
        root.getChildFile ("tools").getChildFile (script).replaceWithText (
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + argsFile (script).getFullPathName() + "\"\n" + body,
            false, false, "\n");
    }
    juce::File argsFile (const juce::String& script) const { return root.getChildFile (script + ".args"); }
    juce::StringArray argsOf (const juce::String& script) const
    {
        juce::StringArray a;
        a.addLines (argsFile (script).loadFileAsString());
        a.removeEmptyStrings (false);
        return a;
    }
    juce::File song (const juce::String& name) const { return root.getChildFile ("songs").getChildFile (name + ".json"); }
};

struct Scheduler
{
    struct Call
    {
        int ms;
        std::function<void()> fn;
    };
    std::deque<Call> calls;
    std::vector<int> delays;   // every delay asked for, in order
    int pauseMs = 10;

    void later (int ms, std::function<void()> fn)
    {
        delays.push_back (ms);
        calls.push_back ({ ms, std::move (fn) });
    }

    // Runs the calls (and those they arm) until none is left; false when
    // maxCalls were run first.
    bool run (int maxCalls = 3000)
    {
        for (int i = 0; i < maxCalls; ++i)
        {
            if (calls.empty())
                return true;
            auto c = std::move (calls.front());
            calls.pop_front();
            std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs));
            c.fn();
        }
        return calls.empty();
    }
};

// The host of the tests: records status lines, activity lines and reports;
// its calls for later go to the scheduler and its tools run from the
// stand-in root with /bin/sh.
struct HostLog : ToolHost
{
    juce::StringArray statuses, activities, reports;
    juce::String songName = "demo";
    juce::File songFile;
    Scheduler* sched = nullptr;
    juce::File toolRoot;
    juce::String interpreter { "/bin/sh" };

    // The log as the host of jobs on `sched` and the stand-in root.
    ToolHost& make (Scheduler& s, const StandInRoot& r)
    {
        sched = &s;
        toolRoot = r.root;
        return *this;
    }

    void later (int ms, std::function<void()> fn) override
    {
        if (sched != nullptr)
            sched->later (ms, std::move (fn));
    }
    void status (const juce::String& t) override { statuses.add (t); }
    void activity (const juce::String& t) override { activities.add (t); }
    void report (int level, const juce::String& t) override { reports.add (juce::String (level) + ":" + t); }
    juce::File root() override { return toolRoot; }
    juce::String python() override { return interpreter; }
    juce::String currentName() override { return songName; }
    juce::File currentFile() override { return songFile; }
};

} // namespace veskdaw::testing
