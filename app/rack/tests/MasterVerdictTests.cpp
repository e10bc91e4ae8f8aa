// The master check card from fixture verdicts (a failed check, a pass,
// missing fields, not an object) and the prompt it sends; the card painted
// by the panel, with its hits, while jobs run and when they do not.

#include "rack/FxRackPanel.h"
#include "rack/MasterVerdict.h"

#include <gtest/gtest.h>

using namespace veskdaw;
using namespace veskdaw::rack;

namespace
{
juce::var json (const char* text)
{
    return juce::JSON::parse (juce::String::fromUTF8 (text));
}

const char* const fixVerdict = R"({"pass": false, "score": 0.62, "target": "techno", "fix_first": "loudness",
    "checks": [{"name": "loudness", "ok": false, "got": -16.2, "want": "-9..-7 LUFS integrated", "hint": "push the limiter"},
               {"name": "true peak", "ok": true, "got": -1.1, "want": "<= -1 dBTP", "hint": "fine"},
               {"name": "bands", "ok": false, "got": {"sub": -12}, "want": "balanced", "hint": "second hint"}]})";

const juce::String fixedSentence = ". Fix at the source per the mastering-verdict and mix-headroom skills, then run "
                                   "master_report after each change until pass is true. Genre lane: ";
} // namespace

TEST (MasterVerdict, AFailedVerdict)
{
    const auto card = VerdictCard::read (json (fixVerdict));
    ASSERT_TRUE (card.valid);
    EXPECT_FALSE (card.pass);
    EXPECT_EQ (card.scorePercent, 62);
    EXPECT_EQ (card.target, "techno");
    ASSERT_EQ (card.checks.size(), 3u);
    EXPECT_TRUE (card.checks[0].fixFirst);
    EXPECT_FALSE (card.checks[1].fixFirst) << "passed checks are never emphasised";
    EXPECT_EQ (VerdictCard::valuesText (card.checks[0]), "-16.20  -9..-7 LUFS in") << "want cut to 14";
    EXPECT_EQ (card.checks[2].got, "(bands)");
    EXPECT_EQ (card.hint, "push the limiter") << "the first failed check's hint";

    EXPECT_EQ (askPrompt (json (fixVerdict)), "MASTER CHECK failed on loudness (got -16.20, want -9..-7 LUFS integrated), "
                                             "bands (got {\"sub\": -12}, want balanced)"
                                                 + fixedSentence + "techno.");
}

TEST (MasterVerdict, PassMissingFieldsAndNoVerdict)
{
    const auto pass = VerdictCard::read (json (R"({"pass": true, "score": 0.91, "checks": [{"name": "loudness", "ok": true, "got": -8, "hint": "x"}]})"));
    EXPECT_TRUE (pass.valid && pass.pass);
    EXPECT_EQ (pass.scorePercent, 91);
    EXPECT_EQ (pass.target, "");
    EXPECT_EQ (pass.hint, "") << "hints come from failed checks only";

    // Every key missing: the defaults.
    const auto bare = VerdictCard::read (json (R"({"checks": [{}], "score": "high"})"));
    EXPECT_TRUE (bare.valid);
    EXPECT_FALSE (bare.pass);
    EXPECT_EQ (bare.scorePercent, 0);
    ASSERT_EQ (bare.checks.size(), 1u);
    EXPECT_EQ (bare.checks[0].name, "?");
    EXPECT_FALSE (bare.checks[0].ok);
    EXPECT_EQ (VerdictCard::valuesText (bare.checks[0]), "  ");
    EXPECT_EQ (askPrompt (json (R"({"checks": [{}]})")), "MASTER CHECK failed on ? (got , want )" + fixedSentence + "generic.");
    // No failed check: the sentence follows at once.
    EXPECT_EQ (askPrompt (json (R"({"pass": false, "checks": "none"})")), "MASTER CHECK failed on " + fixedSentence + "generic.");
    EXPECT_TRUE (VerdictCard::read (json (R"({"checks": "none"})")).checks.empty());

    for (auto v : { juce::var(), json ("[1, 2]"), juce::var ("pass"), juce::var (3) })
    {
        EXPECT_FALSE (VerdictCard::read (v).valid);
        EXPECT_EQ (askPrompt (v), "");
    }
    EXPECT_EQ (idleLines (false, false).joinIntoString ("|"),
               "CHECK judges vs the genre target;|AUTO converges the chain until it passes");
    EXPECT_EQ (idleLines (true, false).joinIntoString ("|"), "rendering + measuring...");
    EXPECT_EQ (idleLines (false, true).joinIntoString ("|"), "auto-master: converging (renders + measures)...");
}

TEST (MasterVerdict, TheCardOnTheMasterChain)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Song song;
    FxRackPanel panel;
    panel.song = &song;
    panel.setSize (900, 200);
    panel.open ({ Kind::master, 0 });
    juce::StringArray said;
    panel.onCheck = [&] { said.add ("check"); };
    panel.onAskAgent = [&] (const juce::String& p) { said.add (p); };

    auto paint = [&] {
        juce::Image img (juce::Image::ARGB, 900, 200, true);
        juce::Graphics g (img);
        panel.paint (g);
    };
    auto press = [&] (const char* id) {
        // the centre of the first hit with that id, found by scanning the card
        for (int y = 30; y < 200; y += 2)
            for (int x = 900 - 276; x < 900; x += 2)
                if (panel.hitAt ({ (float) x, (float) y }) == id)
                    return juce::Point<float> ((float) x + 2.0f, (float) y + 2.0f);
        return juce::Point<float> (-1.0f, -1.0f);
    };

    paint();
    EXPECT_GE (press ("check").x, 0.0f);
    EXPECT_GE (press ("auto").x, 0.0f);
    EXPECT_LT (press ("fix").x, 0.0f) << "no verdict, no ask button";

    panel.verdict = json (fixVerdict);
    panel.checking = true;
    paint();
    EXPECT_LT (press ("check").x, 0.0f) << "nothing starts while a job runs";
    EXPECT_LT (press ("auto").x, 0.0f);
    const auto fix = press ("fix");
    ASSERT_GE (fix.x, 0.0f) << "an old verdict's ask button stays";
    panel.askAgent();
    ASSERT_EQ (said.size(), 1);
    EXPECT_TRUE (said[0].startsWith ("MASTER CHECK failed on loudness (got -16.20"));

    panel.verdict = json (R"({"pass": true, "score": 1})");
    panel.checking = false;
    paint();
    EXPECT_LT (press ("fix").x, 0.0f) << "a pass asks nothing";
    EXPECT_TRUE (panel.census().endsWith ("verdict=PASS:0"));
}
