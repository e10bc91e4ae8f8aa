/*
 * Pins down how activity lines are sorted by prefix into a message kind, the text to show and a
 * flag for the final answer. A table drives routeActivity, and isBareToolPill is checked with
 * single lines that share its length limit.
 */
#include "conversation/Narration.h"

#include <gtest/gtest.h>

using veskdaw::routeActivity;

TEST (Narration, RoutesEachPrefixToItsKind)
{
    // Built from the code point, because a JUCE string made from a plain char literal expects
    // ASCII.
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    struct Case { juce::String line; int kind; juce::String text; bool final; };
    // After "agent: " a single word of up to 39 characters is kind 2, while 40 characters or
    // several words make it kind 1, and a leading ellipsis makes it kind 4. A "[ui]" line loses
    // its prefix only when it has no line break; with one it stays whole as kind 9.
    const Case cases[] = {
        { "you: make it darker", 0, "make it darker", false },
        { "ERROR: render failed: disk full", 5, "render failed: disk full", false },
        { "ERROR without colon", 5, "", false },
        { "agent: write_instrument", 2, "write_instrument", false },
        { "agent: " + juce::String::repeatedString ("x", 39), 2, juce::String::repeatedString ("x", 39), false },
        { "agent: " + juce::String::repeatedString ("x", 40), 1, juce::String::repeatedString ("x", 40), false },
        { "agent: built the skeleton at 134", 1, "built the skeleton at 134", false },
        { "agent: " + ellipsis + "thinking", 4, ellipsis + "thinking", false },
        { "loop-lab: denser", 2, "denser", false },
        { "[ui] two\nlines", 9, "[ui] two\nlines", false },
        { "[ui] track added: bass", 4, "track added: bass", false },
        { "agent done: kept the groove", 1, "kept the groove", true },
        { "analysis[ears] -14 LUFS", 4, "analysis[ears] -14 LUFS", false },
        { "cost: 0.02", 4, "cost: 0.02", false },
        { "[sync] adopted the song", 4, "[sync] adopted the song", false },
        { "[error] export failed", 4, "[error] export failed", false },
        { "plain words", 4, "plain words", false },
    };
    for (const auto& c : cases)
    {
        const auto r = routeActivity (c.line);
        EXPECT_EQ (r.kind, c.kind) << c.line;
        EXPECT_EQ (r.text, c.text) << c.line;
        EXPECT_EQ (r.final, c.final) << c.line;
    }
}

// A pill is one word shorter than 40 characters after "agent", "planner" or "maker"; nothing after
// the prefix doesn't count.
TEST (Narration, BareToolPill)
{
    EXPECT_TRUE (veskdaw::isBareToolPill ("agent: get_song"));
    EXPECT_TRUE (veskdaw::isBareToolPill ("planner: plan"));
    EXPECT_TRUE (veskdaw::isBareToolPill ("maker: render"));
    EXPECT_FALSE (veskdaw::isBareToolPill ("agent: "));
    EXPECT_FALSE (veskdaw::isBareToolPill ("agent: two words"));
    EXPECT_FALSE (veskdaw::isBareToolPill ("agent: " + juce::String::repeatedString ("y", 40)));
    EXPECT_FALSE (veskdaw::isBareToolPill ("status: get_song"));
}
