/*
 * Checks how chat messages are laid out: markdown lines become styled runs, words wrap into lines,
 * and each kind of message gets its height. Most tests build a ChatMsg, pass it to layoutText() or
 * measure(), and read back the lines, offsets and heights written into it. The welcome tests work
 * on rectangles instead: the free height above the messages goes into welcomeLayout(), and the
 * parts that come back must fit in it.
 */
#include "conversation/ChatLayout.h"
#include "conversation/ChatStore.h"

#include <commands/look/Theme.h>
#include <gtest/gtest.h>

using namespace veskdaw;
using namespace veskdaw::chatlayout;

namespace
{
struct Gui : ::testing::Test
{
    // Fonts are measured in these tests, which needs JUCE running. GoogleTest builds a new fixture
    // for each test, so JUCE starts and shuts down around each one.
    juce::ScopedJuceInitialiser_GUI gui;
};

ChatMsg msgOf (ChatKinds::Kind k, const juce::String& text)
{
    ChatMsg m;
    m.kind = k;
    m.text = text;
    return m;
}

// The bar marks where one run ends and the next begins, so a single string comparison checks both
// the text and the split: "10. |ten" is two runs.
juce::String runTexts (const std::vector<ChatRun>& runs)
{
    juce::StringArray a;
    for (const auto& r : runs)
        a.add (r.text);
    return a.joinIntoString ("|");
}
} // namespace

using ChatLayoutTest = Gui;

TEST_F (ChatLayoutTest, MarkdownLineRules)
{
    const auto c = theme::text;
    struct Case { juce::String line; juce::String runs; float firstSize; bool firstBold; };
    // The rows come in pairs of a marker that counts and a near miss. A heading or bullet needs a
    // space after its mark, spaces before a bullet are dropped, and a list number may have one or
    // two digits, so "100. x" stays plain text. A bar makes a table row when it opens the line,
    // not when it stands in the middle.
    const Case cases[] = {
        { "## Plan", "Plan", 12.5f, true },
        { "# Title here", "Title here", 12.5f, true },
        { "##Plan", "##Plan", 12.5f, false },
        { "- one", juce::String::fromUTF8 ("\xe2\x80\xa2 one"), 12.0f, false },
        { "* one", juce::String::fromUTF8 ("\xe2\x80\xa2 one"), 12.0f, false },
        { "   - one", juce::String::fromUTF8 ("\xe2\x80\xa2 one"), 12.0f, false },
        { "-one", "-one", 12.5f, false },
        { "10. ten", "10. |ten", 12.0f, true },
        { "3. three", "3. |three", 12.0f, true },
        { "100. x", "100. x", 12.5f, false },
        { "a | b", "a | b", 12.5f, false },
        { "| a | b |", "| a | b |", 9.5f, false },
    };
    for (const auto& k : cases)
    {
        const auto runs = lineRuns (k.line, c);
        SCOPED_TRACE (k.line.toStdString());
        // This is an assertion because the checks below read runs[0], which an empty result does
        // not have.
        ASSERT_FALSE (runs.empty());
        EXPECT_EQ (runTexts (runs), k.runs);
        EXPECT_FLOAT_EQ (runs[0].font.getHeight(), k.firstSize);
        EXPECT_EQ (runs[0].font.isBold(), k.firstBold);
    }
    // The number and its text are separate runs: the number takes the accent colour, the text
    // keeps the colour passed in.
    const auto numbered = lineRuns ("10. ten", c);
    EXPECT_EQ (numbered[0].colour, theme::accent.withAlpha (0.9f));
    EXPECT_EQ (numbered[1].colour, c);
}

TEST_F (ChatLayoutTest, InlineCodeAndStrong)
{
    std::vector<ChatRun> runs;
    inlineRuns (runs, "use `tq` to **check** it", theme::ui (12.0f), theme::text);
    // The markers split the sentence into five runs and vanish from the text. Runs 1 and 3 are the
    // marked words; code drops from 12 to 10 in size, while strong text turns bold and brighter.
    ASSERT_EQ (runs.size(), 5u);
    EXPECT_EQ (runTexts (runs), "use |tq| to |check| it");
    EXPECT_EQ (runs[1].colour, theme::accentB);
    EXPECT_FLOAT_EQ (runs[1].font.getHeight(), 10.0f);
    EXPECT_TRUE (runs[3].font.isBold());
    EXPECT_EQ (runs[3].colour, theme::text.brighter (0.22f));

    runs.clear();
    // A marker without a partner stays in the text and does not split the run, so one run comes
    // back unchanged.
    inlineRuns (runs, "a ` lone tick and ** lone stars", theme::ui (12.0f), theme::text);
    ASSERT_EQ (runs.size(), 1u);
    EXPECT_EQ (runs[0].text, "a ` lone tick and ** lone stars");
    runs.clear();
    // The first pair closes around x. The three stars at the end find no closing pair and are kept
    // as typed.
    inlineRuns (runs, "**x** and ***", theme::ui (12.0f), theme::text);
    EXPECT_EQ (runTexts (runs), "x| and ***");
}

TEST_F (ChatLayoutTest, WrapsWordsAndBreaksLongOnes)
{
    ChatMsg m;
    const float maxW = 80.0f;
    layoutText (m, "alpha beta gamma delta epsilon zeta", theme::text, true, maxW);
    EXPECT_GT (m.lines.size(), 1u);
    for (const auto& l : m.lines)
        for (const auto& r : l.runs)
            EXPECT_LE (r.x + r.w, maxW + juce::Font (12.0f).getStringWidthFloat (" ") + 0.01f);
    EXPECT_EQ (m.plain, "alpha beta gamma delta epsilon zeta");

    ChatMsg w;
    const auto word = juce::String::repeatedString ("m", 60);
    layoutText (w, word, theme::text, true, 50.0f);
    ASSERT_GT (w.lines.size(), 2u);
    // The last line is left out because it holds whatever remains of the word and may be short.
    // The earlier ones must be full, which the check with one more "m" proves.
    for (size_t i = 0; i + 1 < w.lines.size(); ++i)
    {
        EXPECT_LE (w.lines[i].runs[0].w, 50.0f);
        // the last character that fits: one more would overflow
        const auto t = w.lines[i].runs[0].text + "m";
        EXPECT_GT (theme::ui (12.0f).getStringWidthFloat (t), 50.0f);
    }
    EXPECT_EQ (w.plain, word);
    // A line's start is its offset in the plain text. The pieces of a broken word follow each
    // other with nothing between them, so each start is the sum of the lengths before it.
    int start = 0;
    for (const auto& l : w.lines)
    {
        EXPECT_EQ (l.start, start);
        start += l.runs[0].text.length();
    }

    ChatMsg tiny;   // the width never falls below 24 px
    layoutText (tiny, "WWWWWW", theme::text, true, 1.0f);
    EXPECT_GE (tiny.lines.size(), 2u);
    for (const auto& l : tiny.lines)
        EXPECT_LE (l.runs[0].w, 24.0f);
}

TEST_F (ChatLayoutTest, EmptySourceLineHeights)
{
    ChatMsg md, pl;
    layoutText (md, "a\n\nb", theme::text, false, 300.0f);
    layoutText (pl, "a\n\nb", theme::text, true, 300.0f);
    ASSERT_EQ (md.lines.size(), 3u);
    ASSERT_EQ (pl.lines.size(), 3u);
    // An empty source line still takes up a line of its own, and its height differs between
    // markdown (15.7) and plain text (15.2).
    EXPECT_FLOAT_EQ (md.lines[1].h, 15.7f);
    EXPECT_FLOAT_EQ (pl.lines[1].h, 15.2f);
    EXPECT_EQ (md.plain, "a\n\nb");
    // Line breaks count in the offsets: "a" is at 0, the two breaks are at 1 and 2, and "b" starts
    // at 3.
    EXPECT_EQ (md.lines[2].start, 3);
}

TEST_F (ChatLayoutTest, LongTextsCollapse)
{
    // find a text whose laid-out height passes 248
    juce::String text = "line";
    ChatMsg m = msgOf (ChatKinds::Producer, text);
    // The text grows by one line per pass until it is just over the limit, so the test does not
    // depend on the exact line height. The 40 passes are a stop, and the assertion after the loop
    // catches a text that never got there.
    for (int i = 0; i < 40; ++i)
    {
        measure (m, 400.0f);
        if (m.textHeight > kCollapseAbove)
            break;
        m.text << "\nline";
    }
    ASSERT_GT (m.textHeight, kCollapseAbove);
    // A collapsed message is 250 high however long its text is. Expanded, a text of 258 would give
    // 16 + 258 + 8 + 18 = 300.
    EXPECT_FLOAT_EQ (m.height, 250.0f);
    m.expanded = true;
    // Setting expanded does not change the height by itself; the message has to be measured again.
    measure (m, 400.0f);
    EXPECT_FLOAT_EQ (m.height, 16.0f + m.textHeight + 8.0f + 18.0f);

    ChatMsg s = msgOf (ChatKinds::User, "short");
    measure (s, 400.0f);
    // Without the need to collapse, the extra 18 of the expanded form is missing.
    EXPECT_FLOAT_EQ (s.height, 16.0f + s.textHeight + 8.0f);
}

TEST_F (ChatLayoutTest, FixedHeightsPerKind)
{
    struct Case { ChatKinds::Kind kind; juce::String text; int items; float height; };
    // Some heights depend on the number of items or lines. A blind round has four items to a row
    // of 26, so 12 items give 3 * 26 + 38 = 116, and 6 items count as one full row and give 64. A
    // report takes 13 per line plus 32, here 71.
    const Case cases[] = {
        { ChatKinds::ToolPill, "get_song", 0, 25 },
        { ChatKinds::ActionPill, "set gain", 0, 28 },
        { ChatKinds::Info, "saved", 0, 15 },
        { ChatKinds::Ears, "", 4, 66 },
        { ChatKinds::BlindRound, "", 12, 3 * 26 + 38 },
        { ChatKinds::BlindRound, "", 6, 26 + 38 },
        { ChatKinds::RunHeader, "12:00 \"x\" - 1 action", 1, 24 },
        { ChatKinds::Report, "[lint] PASS\nline two\nFAIL three", 0, 3 * 13 + 32 },
    };
    for (const auto& c : cases)
    {
        auto m = msgOf (c.kind, c.text);
        for (int i = 0; i < c.items; ++i)
            m.items.add ("x");
        measure (m, 300.0f);
        EXPECT_FLOAT_EQ (m.height, c.height) << (int) c.kind;
    }
    // A thinking message shrinks to one line of 18, with its line break turned into a space.
    auto thinking = msgOf (ChatKinds::Producer, "hmm\nlet me see");
    thinking.thinking = true;
    measure (thinking, 300.0f);
    EXPECT_FLOAT_EQ (thinking.height, 18.0f);
    ASSERT_EQ (thinking.lines.size(), 1u);
    EXPECT_EQ (thinking.plain, "hmm let me see");

    // A folded message keeps its place in the list but takes no height and has no lines, so
    // nothing of it is laid out.
    auto folded = msgOf (ChatKinds::Producer, "hidden");
    folded.folded = true;
    measure (folded, 300.0f);
    EXPECT_FLOAT_EQ (folded.height, 0.0f);
    EXPECT_TRUE (folded.lines.empty());

    auto take = msgOf (ChatKinds::TakeCard, "two tracks changed");
    measure (take, 300.0f);
    // The card is measured first without items and peaks, so that the second measure shows the 52
    // they add together.
    const float base = take.height;
    EXPECT_FLOAT_EQ (base, take.textHeight + 90.0f);
    take.items.add ("bass");
    take.peaks = { 0.5f };
    measure (take, 300.0f);
    EXPECT_FLOAT_EQ (take.height, base + 52.0f);
}

TEST_F (ChatLayoutTest, ReportsAndPerceptionTables)
{
    auto r = msgOf (ChatKinds::Report, "[lint] PASS all clean\nwarn FAIL x\nplain");
    measure (r, 300.0f);
    ASSERT_EQ (r.lines.size(), 3u);
    // The tag in brackets is cut from the first line, and the colour of a line follows the verdict
    // word found in it.
    EXPECT_EQ (r.lines[0].runs[0].text, "PASS all clean");
    EXPECT_EQ (r.lines[0].runs[0].colour, theme::good.withAlpha (0.9f));
    EXPECT_EQ (r.lines[1].runs[0].colour, theme::warn);
    EXPECT_EQ (r.lines[2].runs[0].colour, theme::textDim);
    auto nob = msgOf (ChatKinds::Report, "[lint]\nrow");
    measure (nob, 300.0f);
    // When the tag is the whole first line, the line stays but has no runs, so code that reads
    // runs[0] has to check first.
    EXPECT_TRUE (nob.lines[0].runs.empty());

    // The row height follows the width and the text, and these two calls land on its ends: a long
    // row gives 11 and a short one in a wide room 17.5. The call after them falls between, at
    // 12.92 + 2.5 = 15.42.
    EXPECT_FLOAT_EQ (tensorRowH (480.0f, juce::String::repeatedString ("x", 120)), 11.0f);
    EXPECT_FLOAT_EQ (tensorRowH (2000.0f, "short"), 17.5f);
    const float mid = tensorRowH (400.0f, "short");   // (372) / 28.8 = 12.9
    EXPECT_NEAR (mid, 372.0f / 28.8f + 2.5f, 1e-3f);

    // The first row is a muted heading colour; the hues then run from 0.03 in row 1 to 0.58 in the
    // last row.
    EXPECT_EQ (perceptionRowColour (0, 4), theme::textMute);
    EXPECT_NEAR (perceptionRowColour (1, 4).getHue(), 0.03f, 0.01f);
    EXPECT_NEAR (perceptionRowColour (3, 4).getHue(), 0.58f, 0.01f);
}

TEST_F (ChatLayoutTest, HeightsAtThreeWidths)
{
    const juce::String text = "Here is the plan:\n- **drums** at 120 bpm with `swing 0.6`\n"
                              "1. bass follows the kick\n| track | gain |\nand a long closing paragraph that "
                              "surely wraps at the narrow width but not at the wide one";
    // The widths go up, so the height may stay or fall but not rise. The huge first value lets the
    // narrowest width pass.
    float previous = 1e9f;
    for (float w : { 180.0f, 360.0f, 900.0f })
    {
        auto m = msgOf (ChatKinds::Producer, text);
        measure (m, w);
        EXPECT_LE (m.height, previous) << w;
        previous = m.height;
        // The text width has a floor of 24, as in the wrapping test, and the 8 leaves room for a
        // space at the end of a line.
        EXPECT_LE (m.maxLineWidth, juce::jmax (24.0f, bubbleTextWidth (w)) + 8.0f);
        float sum = 0;
        for (const auto& l : m.lines)
            sum += l.h;
        EXPECT_FLOAT_EQ (sum, m.textHeight);
    }
    // Both results are the argument less 12.
    EXPECT_FLOAT_EQ (messageWidth (72), 60.0f);
    EXPECT_FLOAT_EQ (messageWidth (73), 61.0f);
}

TEST_F (ChatLayoutTest, LongStreamedTextsLayOutInLinearTime)
{
    // 400 KB of streamed producer text: non-ASCII words with code and strong
    // runs, and one word of 100,000 characters. The old scan indexed the UTF-8
    // text by position (minutes); this must take well under the bound below
    // on any machine, and keep every character in order.
    const juce::String piece = juce::String::fromUTF8 ("n\xc3\xb6te **bold** `code` caf\xc3\xa9 ");
    const juce::String shown = juce::String::fromUTF8 ("n\xc3\xb6te bold code caf\xc3\xa9 ");
    juce::String text, expected;
    {
        // The two lists grow side by side, one with the markers and one without, so the expected
        // text is built without help from the code under test.
        juce::StringArray parts, plain;
        for (int i = 0; i < 10000; ++i)
        {
            parts.add (piece);
            plain.add (shown);
        }
        // The long word has no space to break at, so it exercises the splitting by width on a
        // large scale.
        parts.add (juce::String::repeatedString ("x", 100000));
        plain.add (juce::String::repeatedString ("x", 100000));
        text = parts.joinIntoString ({});
        expected = plain.joinIntoString ({});
    }
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    ChatMsg m;
    layoutText (m, text, theme::text, false, 300.0f);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - t0, 30000.0); // a hang guard, not a timing
    EXPECT_EQ (m.plain.length(), expected.length());
    EXPECT_EQ (m.plain, expected);
    // The text has no line breaks, so the run lengths alone must add up to each line's start; a
    // lost or doubled character would shift the starts that follow.
    int start = 0;
    for (const auto& l : m.lines)
    {
        EXPECT_EQ (l.start, start);
        for (const auto& r : l.runs)
            start += r.text.length();
    }
    EXPECT_EQ (start, expected.length());
    EXPECT_GT (m.lines.size(), 300u);
}

// A long info line (a remedy the user has to read whole) wraps to the chat's
// width instead of running off its edge; a short one stays one line.
TEST_F (ChatLayoutTest, LongInfoLinesWrap)
{
    const juce::String remedy = "no microphone could be opened - check that one is plugged in, that no other program holds it, "
                                "and that this user may record (the audio group), then press the voice button again";
    auto m = msgOf (ChatKinds::Info, remedy);
    measure (m, 300.0f);
    ASSERT_GT (m.lines.size(), 1u);
    // Each wrapped line is as high as the single line of a short message. The text gets at most
    // 260 of the 300 width.
    EXPECT_FLOAT_EQ (m.height, 15.0f * (float) m.lines.size());
    EXPECT_LE (m.maxLineWidth, 260.0f);
    juce::StringArray words;
    for (const auto& l : m.lines)
        for (const auto& r : l.runs)
            words.addTokens (r.text, " ", "");
    EXPECT_EQ (words.joinIntoString (" "), remedy) << "every word is kept, in order";

    auto shortLine = msgOf (ChatKinds::Info, "saved");
    measure (shortLine, 300.0f);
    EXPECT_EQ (shortLine.lines.size(), 1u);
    EXPECT_FLOAT_EQ (shortLine.height, 15.0f);
}

namespace
{
// The tier the welcome shows: 0 nothing, 1 the head, 2 the cards, 3 with
// their subtitles, 4 with the starters.
int tierOf (const WelcomeLayout& w)
{
    // The checks go from the head down, so a part counts only if the ones before it show: starters
    // without subtitles would still be tier 2.
    return ! w.head ? 0 : w.cards.empty() ? 1 : ! w.subtitles ? 2 : w.starters.empty() ? 3 : 4;
}

std::vector<juce::Rectangle<float>> partsOf (const WelcomeLayout& w)
{
    std::vector<juce::Rectangle<float>> parts;
    // The four head rectangles are taken only while head is set, so a hidden head adds nothing to
    // the bounds checks.
    if (w.head)
        parts = { w.halo, w.spark, w.title, w.hint };
    parts.insert (parts.end(), w.cards.begin(), w.cards.end());
    parts.insert (parts.end(), w.starters.begin(), w.starters.end());
    return parts;
}
} // namespace

// What shows of the welcome in a room of a given height, at the chat's
// usual width: parts give way whole, the starters first and the head last.
TEST_F (ChatLayoutTest, WelcomeGivesWayWholeAsTheRoomShrinks)
{
    struct Case { float gap; int tier; };
    // Neighbouring heights pin the limits: 461 shows the starters and 460 does not, 381 and 380 do
    // the same for the subtitles, and 251 and 250 for the cards. The head is bracketed more
    // loosely, between 108 and 140.
    const Case cases[] = { { 900, 4 }, { 461, 4 }, { 460, 3 }, { 381, 3 }, { 380, 2 },
                           { 276, 2 }, { 251, 2 }, { 250, 1 }, { 140, 1 }, { 108, 0 },
                           { 91, 0 }, { 90, 0 }, { 0, 0 } };
    for (const auto& c : cases)
    {
        const auto w = welcomeLayout (c.gap, 328.0f);
        SCOPED_TRACE (c.gap);
        EXPECT_EQ (tierOf (w), c.tier);
        EXPECT_TRUE (w.cards.empty() || w.cards.size() == 3);
        EXPECT_TRUE (w.starters.empty() || w.starters.size() == 2);
        // This holds at a gap of 0 too, so an empty welcome must report a bottom of 0 or less.
        EXPECT_LE (w.bottom(), c.gap);
        for (size_t k = 1; k < w.cards.size(); ++k)
            EXPECT_GE (w.cards[k].getY(), w.cards[k - 1].getBottom());
        if (! w.cards.empty())
        {
            EXPECT_GE (w.cards.front().getY(), w.hint.getBottom());
        }
    }
}

// Column heights from generous to none, under no messages, the producer's
// first line, and that line followed by two take cards: what shows of the
// welcome stays inside the column and ends above the first message (whose
// avatar sits at its top), and a taller column never shows less.
TEST_F (ChatLayoutTest, WelcomeStaysClearOfTheFirstMessage)
{
    const juce::String ready = "Ready. Tell me what to build - I compose, mix and automate, and your world comes in "
                               "through Connect (.als / .rpp / .dawproject / .mid / MusicXML / any mp3 as stems) or a "
                               "file dropped on the canvas. Bold asks get bold moves.";
    for (const float width : { 328.0f, 200.0f, 60.0f })
    {
        for (int set = 0; set < 3; ++set)
        {
            ChatStore store;
            store.setWidth (width);
            if (set >= 1)
                store.add (ChatStore::Producer, ready);
            if (set >= 2)
            {
                store.add (ChatStore::TakeCard, "KICK", { "kick" });
                store.add (ChatStore::TakeCard, "SNARE", { "snare" });
            }
            int lastTier = 0;
            bool sawCompressed = false;
            // Steps of one pixel leave no limit out: 1201 heights for each of the nine pairs of
            // width and message set.
            for (float column = 0.0f; column <= 1200.0f; column += 1.0f)
            {
                SCOPED_TRACE (juce::String (width) + " wide, set " + juce::String (set) + ", column " + juce::String (column));
                // The free space is what the messages leave of the column. It feeds both the
                // welcome and the place of the first message, so the two are checked against the
                // same number.
                const float gap = topGap (column, store.getTotalHeight());
                const float firstTop = gap + kMessagesTop;
                const auto w = welcomeLayout (gap, width);
                const int tier = tierOf (w);
                // Assertions are used in this loop so that the first bad height ends the test
                // instead of thousands repeating the same failure.
                ASSERT_GE (tier, lastTier);
                lastTier = tier;
                sawCompressed |= tier == 2;
                for (const auto& r : partsOf (w))
                {
                    ASSERT_GE (r.getY(), 0.0f);
                    ASSERT_LE (r.getBottom(), firstTop);
                    ASSERT_LE (r.getBottom(), column);
                    ASSERT_GE (r.getX(), 0.0f);
                    ASSERT_LE (r.getRight(), width);
                }
            }
            // The tallest column must reach the full welcome, and the tier of cards without
            // subtitles must have come up on the way; otherwise the loop could pass with nothing
            // shown.
            EXPECT_EQ (lastTier, 4);
            EXPECT_TRUE (sawCompressed);
        }
    }
}
