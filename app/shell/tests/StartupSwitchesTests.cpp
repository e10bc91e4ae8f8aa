// The window's start-up switches read from a table of environments.

#include "shell/StartupSwitches.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using veskdaw::StartupSwitches;

namespace
{
// Stands in for the process environment: a missing name gives null, as getenv does, and an empty
// value gives an empty string. The returned pointer belongs to the table, so it is good only while
// the table lives.
StartupSwitches readFrom (const std::map<std::string, std::string>& vars)
{
    return StartupSwitches::read ([&vars] (const char* name) -> const char* {
        const auto it = vars.find (name);
        return it != vars.end() ? it->second.c_str() : nullptr;
    });
}
} // namespace

TEST (StartupSwitches, ViewNamesAndTheRoll)
{
    struct Case
    {
        const char* value; // null: unset
        int view;
        bool roll;
    };
    // The piano roll is a flag and not a view, so "roll" leaves the view at 0. Unknown, empty or
    // differently cased names also fall back to view 0.
    const Case cases[] = {
        { nullptr, 0, false }, { "mix", 1, false },  { "live", 2, false }, { "score", 3, false },
        { "roll", 0, true },   { "Mix", 0, false },  { "", 0, false },     { "arrange", 0, false },
    };
    for (const auto& c : cases)
    {
        std::map<std::string, std::string> vars;
        if (c.value != nullptr)
            vars["VESKDAW_VIEW"] = c.value;
        const auto s = readFrom (vars);
        EXPECT_EQ (s.view, c.view) << (c.value != nullptr ? c.value : "unset");
        EXPECT_EQ (s.rollOnFirstTrack, c.roll) << (c.value != nullptr ? c.value : "unset");
    }
}

TEST (StartupSwitches, SetMeansOnWhateverTheValue)
{
    const auto none = readFrom ({});
    EXPECT_FALSE (none.chatDemo || none.songNamed || none.snapshotMode);
    EXPECT_TRUE (none.faceTrack.isEmpty());

    // Being present is what counts for these three: even an empty value or "0" turns the switch
    // on. The face track, in contrast, takes its text from the value.
    const auto all = readFrom ({ { "VESKDAW_CHAT_DEMO", "" }, { "VESKDAW_SONG", "0" }, { "VESKDAW_SNAPSHOT", "" },
                                 { "VESKDAW_TEST_PLUGINUI", "lead synth" } });
    EXPECT_TRUE (all.chatDemo && all.songNamed && all.snapshotMode);
    EXPECT_EQ (all.faceTrack, "lead synth");
}
