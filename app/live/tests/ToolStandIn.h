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

// The host of the tests: records status lines, activity lines and reports.
struct HostLog
{
    juce::StringArray status, activity, reports;
    juce::String songName = "demo";
    juce::File songFile;

    ToolHost make (Scheduler& sched, const StandInRoot& r)
    {
        ToolHost h;
        h.later = [&sched] (int ms, std::function<void()> fn) { sched.later (ms, std::move (fn)); };
        h.setStatus = [this] (const juce::String& t) { status.add (t); };
        h.appendActivity = [this] (const juce::String& t) { activity.add (t); };
        h.narrate = [this] (int level, const juce::String& t) { reports.add (juce::String (level) + ":" + t); };
        h.songName = [this] { return songName; };
        h.songFile = [this] { return songFile; };
        h.root = [root = r.root] { return root; };
        h.python = [] { return juce::String ("/bin/sh"); };
        return h;
    }
};

} // namespace veskdaw::testing
