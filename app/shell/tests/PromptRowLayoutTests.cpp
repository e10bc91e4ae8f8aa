// The prompt row at the chat's foot: "+", the prompt box, the microphone and
// Send placed in the row's strip.

#include "shell/PromptRowLayout.h"

#include <gtest/gtest.h>

using veskdaw::PromptRowLayout;
using Rect = juce::Rectangle<int>;

// In the 330-px chat column: Send and the microphone at the right, 7 px above
// the foot, "+" at the left, the prompt box between them; the strip as high
// as the text plus 22, from 28 to 36 px of text.
TEST (PromptRowLayout, ButtonsAtTheEndsAndThePromptBoxBetween)
{
    const auto r = PromptRowLayout::place ({ 1350, 970, 330, 50 });
    EXPECT_EQ (r.send, Rect (1612, 977, 60, 36));
    EXPECT_EQ (r.mic, Rect (1572, 977, 36, 36));
    EXPECT_EQ (r.attach, Rect (1358, 983, 24, 24));
    EXPECT_EQ (r.prompt, Rect (1386, 976, 182, 38));

    EXPECT_EQ (PromptRowLayout::height (10), 50);
    EXPECT_EQ (PromptRowLayout::height (31), 53);
    EXPECT_EQ (PromptRowLayout::height (80), 58);
}

// From the agent stage's width down past the smallest column: every slot
// inside the strip, none over another, no negative size; the prompt box gives
// way first, then "+", then the microphone, Send last, and a strip too low
// for a button leaves it out.
TEST (PromptRowLayout, SlotsStayInsideAndApartAndGiveWayInTurn)
{
    const struct
    {
        int w, h;
        int send, mic, attach, promptW, promptH;
    } cases[] = {
        { 808, 58, 60, 36, 24, 660, 46 }, { 330, 50, 60, 36, 24, 182, 38 }, { 148, 50, 60, 36, 24, 0, 38 },
        { 140, 50, 60, 36, 0, 0, 38 },    { 100, 50, 60, 0, 0, 0, 38 },     { 60, 50, 0, 0, 0, 0, 38 },
        { 330, 40, 0, 0, 24, 182, 28 },   { 330, 30, 0, 0, 0, 182, 18 },    { 0, 0, 0, 0, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const Rect strip (200, 700, c.w, c.h);
        const auto r = PromptRowLayout::place (strip);
        const juce::String where = juce::String (c.w) + "x" + juce::String (c.h);
        const std::pair<const char*, Rect> all[] = { { "+", r.attach }, { "prompt", r.prompt }, { "mic", r.mic }, { "send", r.send } };
        for (size_t i = 0; i < std::size (all); ++i)
        {
            const auto& [name, rect] = all[i];
            EXPECT_GE (rect.getWidth(), 0) << where << ": " << name;
            EXPECT_GE (rect.getHeight(), 0) << where << ": " << name;
            EXPECT_TRUE (rect.isEmpty() || strip.contains (rect)) << where << ": " << name << " " << rect.toString();
            for (size_t j = i + 1; j < std::size (all); ++j)
                EXPECT_FALSE (rect.intersects (all[j].second)) << where << ": " << name << " over " << all[j].first;
        }
        EXPECT_EQ (r.send.getWidth(), c.send) << where;
        EXPECT_EQ (r.mic.getWidth(), c.mic) << where;
        EXPECT_EQ (r.attach.getWidth(), c.attach) << where;
        EXPECT_EQ (r.prompt.getWidth(), c.promptW) << where;
        EXPECT_EQ (r.prompt.getHeight(), c.promptH) << where;
    }
}
