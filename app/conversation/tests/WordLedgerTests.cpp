#include "conversation/VoiceExchange.h"
#include "conversation/WordLedger.h"

#include <gtest/gtest.h>

using veskdaw::VoiceAnswer;
using veskdaw::VoiceJobs;
using veskdaw::WordLedger;

TEST (WordLedger, TypedTextStaysFirstAndFinalsReplaceTheirPartials)
{
    WordLedger l;
    l.reset ("");
    l.partial ("", "make the");
    EXPECT_EQ (l.paint(), "make the");
    l.finalStart (l.painted(), 1);                 // the utterance ended: its partial folds into segment 1
    EXPECT_EQ (l.paint(), "make the");
    l.partial (l.painted(), "add a");              // the next utterance already speaks
    EXPECT_EQ (l.paint(), "make the add a");
    l.final (l.painted(), 1, "make the drums louder");
    EXPECT_EQ (l.paint(), "make the drums louder add a");
    l.final (l.painted(), 1, "");                  // an empty final leaves the words standing
    EXPECT_EQ (l.paint(), "make the drums louder add a");

    // the user types between two utterances: the edit is the new base
    l.rebaseIfEdited ("make the drums louder,   and  ");
    l.finalStart ("make the drums louder,   and  ", 2);
    l.final (l.painted(), 2, "add a bass line");
    EXPECT_EQ (l.paint(), "make the drums louder,   and add a bass line");
    EXPECT_EQ (l.rebases, 1);
    EXPECT_EQ (l.partials, 2);
    EXPECT_EQ (l.finals, 3);
    EXPECT_EQ (l.folds, 2);
}

TEST (WordLedger, AFinalWithoutItsSegmentIsAppendedAndAClearedPromptStartsFresh)
{
    WordLedger l;   // the user typed before any word came
    l.final ("hello", 9, "world");
    EXPECT_EQ (l.paint(), "hello world");      // "hello" became the base on the first answer
    EXPECT_FALSE (l.clearedFromOutside);

    EXPECT_TRUE (l.rebaseIfEdited (""));        // emptied from outside while words were there
    EXPECT_EQ (l.paint(), "");
    EXPECT_FALSE (l.rebaseIfEdited (""));       // nothing changed since
    l.partial ("", "again");
    EXPECT_EQ (l.paint(), "again");
}

TEST (WordLedger, FinalLineIsQuotedAndShortened)
{
    EXPECT_EQ (WordLedger::finalLine ("hi"), "[voice] \"hi\"");
    const auto line = WordLedger::finalLine (juce::String::repeatedString ("a", 100));
    EXPECT_EQ (line, "[voice] \"" + juce::String::repeatedString ("a", 90) + "...\"");
}

TEST (VoiceJobs, StalePartialsAndCancelledAnswersAreDropped)
{
    VoiceJobs j;
    VoiceAnswer words { true, "make it", {} };

    const int p1 = j.nextGen (false);
    j.sent (p1);
    const int p2 = j.nextGen (false);
    j.sent (p2);
    auto d = j.deliver (p2, 0, false, words);
    EXPECT_EQ (d.partialText, "make it");
    d = j.deliver (p1, 0, false, words);          // older than a partial already shown
    EXPECT_FALSE (d.dropped);
    EXPECT_EQ (d.partialText, "");

    const int p3 = j.nextGen (false);
    j.sent (p3);
    const int f4 = j.nextGen (true);              // the final is cut before p3's answer is in
    j.sent (f4);
    EXPECT_EQ (j.deliver (p3, 0, false, words).partialText, "");
    d = j.deliver (f4, 0, true, { true, "make it louder", {} });
    EXPECT_EQ (d.finalText, "make it louder");
    EXPECT_EQ (j.pendingJobs, 0);
    EXPECT_EQ (j.inFlightGen, -1);

    // answers made before a hard cancel change nothing
    const int p5 = j.nextGen (false);
    j.sent (p5);
    const int atSend = j.cancelGen.load();
    j.cancelAll();
    EXPECT_TRUE (j.deliver (p5, atSend, false, words).dropped);
    EXPECT_EQ (j.pendingJobs, 0);
}

TEST (VoiceJobs, ErrorsReachTheUserOnlyForFinals)
{
    juce::var err (new juce::DynamicObject());
    err.getDynamicObject()->setProperty ("gen", 3);
    err.getDynamicObject()->setProperty ("error", "model missing");
    EXPECT_EQ (veskdaw::voice::readAnswer (err, true).err, "[voice] model missing");
    EXPECT_EQ (veskdaw::voice::readAnswer (err, false).err, "");
    EXPECT_FALSE (veskdaw::voice::readAnswer (err, true).gotText);

    const auto one = veskdaw::voice::readOneShotOutput ("loading\n  {\"gen\": 0, \"text\": \" hi \"}\nbye\n", true);
    EXPECT_TRUE (one.gotText);
    EXPECT_EQ (one.text, "hi");
    EXPECT_EQ (veskdaw::voice::readOneShotOutput ("{broken\n", true).err, "[voice] transcriber said nothing parseable");
    EXPECT_EQ (veskdaw::voice::readOneShotOutput ("", false).err, "");
}
