/*
 * Checks the exact wording of the shell's text helpers by passing fixed values and comparing whole
 * strings, except the greeting and first-run text, which are only sampled. The skills status is
 * read from a temporary file rewritten for each case.
 */
#include "shell/ShellText.h"

#include <gtest/gtest.h>

TEST (ShellText, WindowTitle)
{
    // The titles hold UTF-8 bytes above ASCII, which a juce::String built from a plain char
    // pointer would not decode.
    const auto u8 = [] (const char* s) { return juce::String (juce::CharPointer_UTF8 (s)); };
    EXPECT_EQ (veskdaw::windowTitle (true, "groove", 124.0, "Am"), u8 ("\xe2\x97\x8f groove \xe2\x80\x94 124bpm Am \xe2\x80\x94 VESK DAW"));
    EXPECT_EQ (veskdaw::windowTitle (false, "", 120.0, ""), u8 ("VESK DAW \xe2\x80\x94 120bpm \xe2\x80\x94 VESK DAW"));
    // Tempo is rounded to one decimal and a zero decimal is dropped: 119.97 gives 120, while 119.9
    // stays.
    EXPECT_EQ (veskdaw::windowTitle (false, "a", 119.97, ""), u8 ("a \xe2\x80\x94 120bpm \xe2\x80\x94 VESK DAW"));
    EXPECT_EQ (veskdaw::windowTitle (false, "a", 119.9, ""), u8 ("a \xe2\x80\x94 119.9bpm \xe2\x80\x94 VESK DAW"));
    // A zero tempo drops the bpm part but keeps the key.
    EXPECT_EQ (veskdaw::windowTitle (false, "a", 0.0, "C"), u8 ("a C \xe2\x80\x94 VESK DAW"));
}

TEST (ShellText, BpmLabelDropsTrailingZeros)
{
    EXPECT_EQ (veskdaw::bpmLabelText (120.0), "120 BPM");
    EXPECT_EQ (veskdaw::bpmLabelText (124.5), "124.5 BPM");
    EXPECT_EQ (veskdaw::bpmLabelText (133.333333333), "133.333 BPM");
}

TEST (ShellText, FirstChatLines)
{
    EXPECT_TRUE (veskdaw::greetingText().startsWith ("Ready. Tell me what to build"));
    const auto firstRun = juce::StringArray::fromLines (veskdaw::firstRunText());
    EXPECT_EQ (firstRun.size(), 9);
    EXPECT_EQ (firstRun[1], "- make a house track");
    EXPECT_EQ (veskdaw::audioLineText (47999.6, 512),
               "audio: 48000 Hz / 512 samples (VESKDAW_BUFFER=1024 if you hear crackles on battery)");

    juce::TemporaryFile tmp;
    const auto file = tmp.getFile();
    struct Case { const char* text; const char* status; };
    // Only an object under "skills" with entries gives a count; an empty object, an array, cut-off
    // JSON or an empty file falls back to the plain text.
    const Case cases[] = {
        { R"({"skills": {"a": {}, "b": {}, "c": {}}})", "3 skills - KG online" },
        { R"({"skills": {}})", "KG online" },
        { R"({"skills": ["a", "b"]})", "KG online" },
        { R"({"skills": {"a": )", "KG online" },
        { "", "KG online" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText (c.text));
        EXPECT_EQ (veskdaw::skillsStatusText (file), c.status) << c.text;
    }
    file.deleteFile();
    EXPECT_EQ (veskdaw::skillsStatusText (file), "KG online");
}
