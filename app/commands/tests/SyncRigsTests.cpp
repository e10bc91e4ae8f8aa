/*
 * Checks the helpers of two sync rigs by their results alone, with no Link session or MIDI device
 * opened. One turns a tick number and a setting into a tempo request or a play toggle, the other
 * picks outputs by name, and both have log lines whose exact text is checked.
 */
#include "commands/SyncRigs.h"

#include <gtest/gtest.h>

using namespace veskdaw;

TEST (SyncRigs, LinkRigDrivesOnlyWithDrive)
{
    struct Row { int tick; const char* value; bool tempo; double bpm; bool play; };
    // With "drive:", tick 4 asks for the tempo and ticks 6 and 9 toggle play.
    const Row rows[] = {
        { 4, "drive:128", true, 128.0, false },
        { 6, "drive:128", false, 0.0, true },
        { 9, "drive:128", false, 0.0, true },
        { 5, "drive:128", false, 0.0, false },
        { 0, "drive:128", false, 0.0, false },
        { 4, "drive:fast", true, 0.0, false }, // not a number: tempo 0, Link's listener ignores it
        { 4, "observe", false, 0.0, false },
        { 6, "", false, 0.0, false },
    };
    for (auto& r : rows)
    {
        auto s = linkRigStep (r.tick, r.value);
        EXPECT_EQ (s.requestTempo, r.tempo) << r.tick << r.value;
        EXPECT_DOUBLE_EQ (s.tempo, r.bpm) << r.tick << r.value;
        EXPECT_EQ (s.togglePlay, r.play) << r.tick << r.value;
    }
    EXPECT_EQ (linkRigLine (0, 0, 128.0, false), "[link] t0 peers=0 bpm=128.0 playing=0");
    // The tempo is rounded to one decimal: 97.26 gives 97.3.
    EXPECT_EQ (linkRigLine (11, 2, 97.26, true), "[link] t11 peers=2 bpm=97.3 playing=1");
}

TEST (SyncRigs, ClockRigMatchesAndLines)
{
    const juce::StringArray outs { "USB MIDI Interface", "", "Midi Through Port-0", "usb synth" };
    // Matching ignores case and returns indexes into the list. Empty text matches each output
    // except the unnamed one at index 1.
    EXPECT_EQ (clockRigMatches (outs, "usb"), (std::vector<int> { 0, 3 }));
    EXPECT_EQ (clockRigMatches (outs, ""), (std::vector<int> { 0, 2, 3 }));
    EXPECT_TRUE (clockRigMatches (outs, "volca").empty());
    EXPECT_TRUE (clockRigMatches ({}, "").empty());

    EXPECT_EQ (clockArmedLine ("usb synth", 120.0), "[clock] armed \"usb synth\" bpm 120");
    EXPECT_EQ (clockArmedLine ("usb synth", 128.5), "[clock] armed \"usb synth\" bpm 128.5");
    EXPECT_EQ (clockArmedLine ("x", 133.333333333), "[clock] armed \"x\" bpm 133.333");
    EXPECT_EQ (clockNoMatchLine ("volca"), "[clock] NO midi out matching \"volca\"");
}
