#include "shell/ShellText.h"

#include <gtest/gtest.h>

TEST (ShellText, WindowTitle)
{
    const auto u8 = [] (const char* s) { return juce::String (juce::CharPointer_UTF8 (s)); };
    EXPECT_EQ (veskdaw::windowTitle (true, "groove", 124.0, "Am"), u8 ("\xe2\x97\x8f groove \xe2\x80\x94 124bpm Am \xe2\x80\x94 VESK DAW"));
    EXPECT_EQ (veskdaw::windowTitle (false, "", 120.0, ""), u8 ("VESK DAW \xe2\x80\x94 120bpm \xe2\x80\x94 VESK DAW"));
    EXPECT_EQ (veskdaw::windowTitle (false, "a", 119.97, ""), u8 ("a \xe2\x80\x94 120bpm \xe2\x80\x94 VESK DAW"));
    EXPECT_EQ (veskdaw::windowTitle (false, "a", 119.9, ""), u8 ("a \xe2\x80\x94 119.9bpm \xe2\x80\x94 VESK DAW"));
    EXPECT_EQ (veskdaw::windowTitle (false, "a", 0.0, "C"), u8 ("a C \xe2\x80\x94 VESK DAW"));
}

TEST (ShellText, BpmLabelDropsTrailingZeros)
{
    EXPECT_EQ (veskdaw::bpmLabelText (120.0), "120 BPM");
    EXPECT_EQ (veskdaw::bpmLabelText (124.5), "124.5 BPM");
    EXPECT_EQ (veskdaw::bpmLabelText (133.333333333), "133.333 BPM");
}
