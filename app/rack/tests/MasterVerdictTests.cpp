// The master check card from fixture verdicts (a failed check, a pass,
// missing fields, not an object) and the prompt it sends; the card painted
// by the panel, with its hits, while jobs run and when they do not; the
// master rack capture's card laid out whole at the rack's heights.

#include "rack/FxRackPanel.h"
#include "rack/MasterVerdict.h"
#include "rack/RackDock.h"

#include <commands/look/Theme.h>
#include <commands/look/VeskLookAndFeel.h>

#include <gtest/gtest.h>

using namespace veskdaw;
using namespace veskdaw::rack;

namespace
{
// Text that does not parse gives a void var, which the card reads as no verdict.
juce::var json (const char* text)
{
    return juce::JSON::parse (juce::String::fromUTF8 (text));
}

// Two failed checks around a passed one, each with its own hint, and one `got` that is an object
// instead of a number: this lets the tests tell the first failure from later ones and numbers from
// structured values.
const char* const fixVerdict = R"({"pass": false, "score": 0.62, "target": "techno", "fix_first": "loudness",
    "checks": [{"name": "loudness", "ok": false, "got": -16.2, "want": "-9..-7 LUFS integrated", "hint": "push the limiter"},
               {"name": "true peak", "ok": true, "got": -1.1, "want": "<= -1 dBTP", "hint": "fine"},
               {"name": "bands", "ok": false, "got": {"sub": -12}, "want": "balanced", "hint": "second hint"}]})";

// The part of the prompt that does not depend on the verdict. It starts with the full stop that
// ends the list of failed checks and stops just before the genre, so each expectation adds the
// target and a final full stop.
const juce::String fixedSentence = ". Fix at the source per the mastering-verdict and mix-headroom skills, then run "
                                   "master_report after each change until pass is true. Genre lane: ";
} // namespace

// Reads one verdict both ways: the card shortens its texts to fit, while the prompt keeps them in
// full for the agent.
TEST (MasterVerdict, AFailedVerdict)
{
    const auto card = VerdictCard::read (json (fixVerdict));
    ASSERT_TRUE (card.valid);
    EXPECT_FALSE (card.pass);
    EXPECT_EQ (card.scorePercent, 62);
    EXPECT_EQ (card.target, "techno");
    ASSERT_EQ (card.checks.size(), 3u);
    // `fix_first` holds "loudness", the name of the first check, and that check failed.
    EXPECT_TRUE (card.checks[0].fixFirst);
    EXPECT_FALSE (card.checks[1].fixFirst) << "passed checks are never emphasised";
    // The number is written with two decimals, two spaces follow, and "-9..-7 LUFS integrated"
    // keeps its first 14 characters, "-9..-7 LUFS in".
    EXPECT_EQ (VerdictCard::valuesText (card.checks[0]), "-16.20  -9..-7 LUFS in") << "want cut to 14";
    // An object has no single number to show, so the card writes a placeholder; the prompt below
    // carries the same object as JSON.
    EXPECT_EQ (card.checks[2].got, "(bands)");
    EXPECT_EQ (card.hint, "push the limiter") << "the first failed check's hint";

    // Only the two failed checks are listed, in the verdict's order. "true peak" passed and is
    // left out.
    EXPECT_EQ (askPrompt (json (fixVerdict)), "MASTER CHECK failed on loudness (got -16.20, want -9..-7 LUFS integrated), "
                                             "bands (got {\"sub\": -12}, want balanced)"
                                                 + fixedSentence + "techno.");
}

TEST (MasterVerdict, PassMissingFieldsAndNoVerdict)
{
    const auto pass = VerdictCard::read (json (R"({"pass": true, "score": 0.91, "checks": [{"name": "loudness", "ok": true, "got": -8, "hint": "x"}]})"));
    EXPECT_TRUE (pass.valid && pass.pass);
    EXPECT_EQ (pass.scorePercent, 91);
    // The card leaves a missing target empty, whereas the prompt further down names "generic" in
    // its place.
    EXPECT_EQ (pass.target, "");
    EXPECT_EQ (pass.hint, "") << "hints come from failed checks only";

    // Every key missing: the defaults.
    const auto bare = VerdictCard::read (json (R"({"checks": [{}], "score": "high"})"));
    // Being an object is enough to be valid, even with no usable field in it.
    EXPECT_TRUE (bare.valid);
    EXPECT_FALSE (bare.pass);
    // A score that is text, not a number, counts as 0.
    EXPECT_EQ (bare.scorePercent, 0);
    ASSERT_EQ (bare.checks.size(), 1u);
    EXPECT_EQ (bare.checks[0].name, "?");
    // A check without `ok` counts as failed, which is why the prompt below lists it.
    EXPECT_FALSE (bare.checks[0].ok);
    // Both values are empty, so just the two separating spaces remain.
    EXPECT_EQ (VerdictCard::valuesText (bare.checks[0]), "  ");
    EXPECT_EQ (askPrompt (json (R"({"checks": [{}]})")), "MASTER CHECK failed on ? (got , want )" + fixedSentence + "generic.");
    // No failed check: the sentence follows at once.
    EXPECT_EQ (askPrompt (json (R"({"pass": false, "checks": "none"})")), "MASTER CHECK failed on " + fixedSentence + "generic.");
    // `checks` that is not an array reads as an empty list.
    EXPECT_TRUE (VerdictCard::read (json (R"({"checks": "none"})")).checks.empty());

    // Void, array, text and number: none is an object, so there is no card and the empty prompt
    // leaves nothing to send.
    for (auto v : { juce::var(), json ("[1, 2]"), juce::var ("pass"), juce::var (3) })
    {
        EXPECT_FALSE (VerdictCard::read (v).valid);
        EXPECT_EQ (askPrompt (v), "");
    }
    // The arguments are the checking and mastering flags. The "|" makes the line break visible:
    // the idle text takes two lines, each busy text one.
    EXPECT_EQ (idleLines (false, false).joinIntoString ("|"),
               "CHECK judges vs the genre target;|AUTO converges the chain until it passes");
    EXPECT_EQ (idleLines (true, false).joinIntoString ("|"), "rendering + measuring...");
    EXPECT_EQ (idleLines (false, true).joinIntoString ("|"), "auto-master: converging (renders + measures)...");
}

TEST (MasterVerdict, TheCardOnTheMasterChain)
{
    // Declared first so that it is destroyed last: JUCE components need its message manager for as
    // long as they live.
    juce::ScopedJuceInitialiser_GUI gui;
    Song song;
    FxRackPanel panel;
    panel.song = &song;
    panel.setSize (900, 200);
    panel.open ({ Kind::master, 0 });
    juce::StringArray said;
    panel.onCheck = [&] { said.add ("check"); };
    panel.onAskAgent = [&] (const juce::String& p) { said.add (p); };

    // Paints into an image of the panel's own size, so no window is needed. The test calls it
    // after each change of state, before it looks for hits.
    auto paint = [&] {
        juce::Image img (juce::Image::ARGB, 900, 200, true);
        juce::Graphics g (img);
        panel.paint (g);
    };
    // Only looks a button up and clicks nothing. It scans in steps of 2 px from the card's left
    // edge, 900 - 276 = 624, and returns a point 2 px inside the first match.
    auto press = [&] (const char* id) {
        // the centre of the first hit with that id, found by scanning the card
        for (int y = 30; y < 200; y += 2)
            for (int x = 900 - 276; x < 900; x += 2)
                if (panel.hitAt ({ (float) x, (float) y }) == id)
                    return juce::Point<float> ((float) x + 2.0f, (float) y + 2.0f);
        // No hit: the negative x is what the expectations test for.
        return juce::Point<float> (-1.0f, -1.0f);
    };

    paint();
    EXPECT_GE (press ("check").x, 0.0f);
    EXPECT_GE (press ("auto").x, 0.0f);
    EXPECT_LT (press ("fix").x, 0.0f) << "no verdict, no ask button";

    panel.verdict = json (fixVerdict);
    // A job is running while the verdict of an earlier check is still set: the start buttons must
    // go and the ask button must stay.
    panel.checking = true;
    paint();
    EXPECT_LT (press ("check").x, 0.0f) << "nothing starts while a job runs";
    EXPECT_LT (press ("auto").x, 0.0f);
    const auto fix = press ("fix");
    ASSERT_GE (fix.x, 0.0f) << "an old verdict's ask button stays";
    panel.askAgent();
    // One entry only: the lookups before it ran no callback, so the prompt is all that was said.
    ASSERT_EQ (said.size(), 1);
    EXPECT_TRUE (said[0].startsWith ("MASTER CHECK failed on loudness (got -16.20"));

    panel.verdict = json (R"({"pass": true, "score": 1})");
    panel.checking = false;
    paint();
    EXPECT_LT (press ("fix").x, 0.0f) << "a pass asks nothing";
    EXPECT_TRUE (panel.census().endsWith ("verdict=PASS:0"));
}

// The card the master rack's capture shows, at the rack's full height and at
// its smallest, in the typefaces the program draws with: every check line and
// the hint inside the card, every row of text no wider than its box and no
// character left out; a list taller than its window scrolls until each line
// and the hint have shown whole.
TEST (MasterVerdict, TheCapturedCardShowsEveryLineWhole)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VeskLookAndFeel laf;
    // The look and feel is a local, so it is uninstalled at the end of the test before it is
    // destroyed. The inner block makes the panel go first, while the typefaces it draws with are
    // still installed.
    VeskLookAndFeel::install (&laf);
    {
        Song song;
        FxRackPanel panel;
        panel.song = &song;
        panel.open ({ Kind::master, 0 });
        panel.verdict = RackDock::snapVerdict();
        const auto card = VerdictCard::read (panel.verdict);
        // Pins the fixture: the loops below index five lines and compare against this target's
        // card.
        ASSERT_EQ (card.checks.size(), 5u);
        ASSERT_EQ (card.target, "kg:house_mix");
        ASSERT_TRUE (card.hint.startsWith ("inter-sample overs"));

        using Text = FxRackPanel::VerdictLayout::Text;
        auto whole = [] (const Text& t, const juce::String& text, int rowHeight, juce::Rectangle<int> list) {
            // Wrapping drops the spaces at row ends, so both sides are compared without spaces; a
            // character lost or replaced by an ellipsis still fails.
            EXPECT_EQ (t.rows.joinIntoString ("").removeCharacters (" "), text.removeCharacters (" ")) << text;
            // Measured in the font the text was laid out with, as another font would give other
            // widths.
            for (const auto& row : t.rows)
                EXPECT_LE (theme::measure (t.font, row), (float) t.box.getWidth()) << "'" << row << "' of " << text;
            EXPECT_LE (t.rows.size() * rowHeight, t.box.getHeight()) << text;
            // Only the sides are checked here. Boxes may lie above or below the list's window when
            // it scrolls, and the scroll loop covers that.
            EXPECT_GE (t.box.getX(), list.getX()) << text;
            EXPECT_LE (t.box.getRight(), list.getRight()) << text;
        };
        struct Case
        {
            int height;
            bool scrolls;
        };
        // At 208 the card is 208 - 36 = 172 px high and holds the whole list; at 150 it is 114 px
        // high and the list must scroll.
        for (const auto c : { Case { 208, false }, Case { 150, true } })
        {
            panel.setSize (900, c.height);
            // The case before leaves the panel scrolled to its end, so each case starts again from
            // the top.
            panel.scrollVerdict (0);
            const auto top = panel.verdictLayout();
            ASSERT_EQ (top.lines.size(), 5u) << c.height;
            EXPECT_EQ (top.card, juce::Rectangle<int> (900 - 276, 30, 268, c.height - 36));
            EXPECT_TRUE (top.card.contains (top.list)) << c.height;
            EXPECT_FALSE (top.ask.isEmpty()) << "a failed check keeps its ask button";
            // The button lies outside the list, so scrolling never moves a line beneath it.
            EXPECT_FALSE (top.ask.intersects (top.list.toFloat()));
            EXPECT_EQ (top.scrollMax > 0, c.scrolls) << c.height << ": content " << top.contentHeight << " in " << top.list.getHeight();
            for (size_t i = 0; i < 5; ++i)
            {
                whole (top.lines[i].name, card.checks[i].name, top.rowHeight, top.list);
                whole (top.lines[i].values, VerdictCard::valuesText (card.checks[i]), top.rowHeight, top.list);
            }
            whole (top.hint, card.hint, top.hintRowHeight, top.list);

            // Each line and the hint wholly in the list's window at some scroll.
            std::vector<bool> seen (6, false);
            // Includes both ends. With nothing to scroll this is a single pass at 0, so every line
            // must show at once.
            for (int s = 0; s <= top.scrollMax; ++s)
            {
                panel.scrollVerdict (s);
                const auto L = panel.verdictLayout();
                ASSERT_EQ (L.scroll, s);
                // Name and values must be in view at the same scroll position; seeing them at
                // different ones does not count.
                for (size_t i = 0; i < 5; ++i)
                    seen[i] = seen[i] || (L.list.contains (L.lines[i].name.box) && L.list.contains (L.lines[i].values.box));
                seen[5] = seen[5] || L.list.contains (L.hint.box);
            }
            for (size_t i = 0; i < 6; ++i)
                EXPECT_TRUE (seen[i]) << (i < 5 ? card.checks[i].name : juce::String ("the hint")) << " at " << c.height;
            panel.scrollVerdict (top.scrollMax + 100);
            EXPECT_EQ (panel.verdictLayout().scroll, top.scrollMax) << "the scroll stops at the list's end";
            // The wheel over the card moves the list down and back.
            panel.scrollVerdict (0);
            const auto at = top.list.getCentre().toFloat();
            const auto now = juce::Time::getCurrentTime();
            // A made-up event at the list's centre, so that the wheel lands on the card.
            const juce::MouseEvent over (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         &panel, &panel, now, at, now, 1, false);
            // A negative delta moves the list down. At 208 there is no room to scroll, so the
            // position must stay 0.
            panel.mouseWheelMove (over, { 0.0f, -0.5f, false, false, false });
            EXPECT_EQ (panel.verdictLayout().scroll > 0, c.scrolls) << c.height;
            panel.mouseWheelMove (over, { 0.0f, 0.5f, false, false, false });
            EXPECT_EQ (panel.verdictLayout().scroll, 0);

            // The painted hint is the laid-out one: its box is not one flat colour.
            panel.scrollVerdict (top.scrollMax);
            // Read again after scrolling, since the boxes move with the scroll position.
            const auto L = panel.verdictLayout();
            juce::Image img (juce::Image::ARGB, 900, c.height, true);
            {
                juce::Graphics g (img);
                panel.paint (g);
            }
            const auto box = L.hint.box.getIntersection (L.list);
            // Guards the pixel read below, which needs at least one visible pixel of the hint.
            ASSERT_FALSE (box.isEmpty());
            // The corner pixel stands for the background; the first pixel that differs from it
            // counts as ink and ends both loops.
            const auto first = img.getPixelAt (box.getX(), box.getY());
            bool inked = false;
            for (int y = box.getY(); y < box.getBottom() && ! inked; ++y)
                for (int x = box.getX(); x < box.getRight() && ! inked; ++x)
                    inked = img.getPixelAt (x, y) != first;
            EXPECT_TRUE (inked) << "the hint is painted where it is laid out";
        }
        // Off the master chain there is no card.
        panel.open ({ Kind::track, 0 });
        // The verdict is still set on the panel, so it is the target alone that takes the card
        // away.
        EXPECT_TRUE (panel.verdictLayout().lines.empty());
    }
    VeskLookAndFeel::install (nullptr);
}
