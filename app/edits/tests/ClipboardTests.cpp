/*
 * Checks the text form of a copied block, written by clipboardText and read back by
 * readClipboardText or, for notes alone, notesFromClipText. Reading treats the text as foreign:
 * numbers are clamped, malformed entries are skipped, and a clip is kept only if the caller's file
 * check accepts its path. Text over the size cap is reported in the refused field, while text that
 * is no block simply gives empty content.
 */
#include "EditFixture.h"
#include "edits/Clipboard.h"

#include "song/SongLimits.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// Accepts every path, so tests about values and parsing do not depend on files on disk.
const ClipFileCheck anyFile = [] (const juce::String&) { return true; };
}

TEST (Clipboard, RoundTripKeepsNotesAndClips)
{
    auto n = edits::note (1.5, 64, 0.25, 0.7, 0.5);
    auto c = edits::clip ("audio/loop.wav", 2, 4, 96);
    c.offsetSec = 0.25;
    c.gainDb = -3;
    c.stretch = "beats";
    c.fadeInBeats = 0.5;
    c.fadeCurve = "s";
    const auto text = clipboardText ({ n, edits::note (0, 60) }, { c });
    // Compares the exact key order and number format, so a change in how the writer prints values
    // shows here even if the reader still copes.
    EXPECT_TRUE (text.startsWith ("{\"veskdaw_notes\": [{\"s\": 1.5, \"l\": 0.25, \"p\": 64, \"v\": 0.7, \"c\": 0.5}, {"));
    EXPECT_FALSE (text.containsChar ('\n'));
    const auto back = readClipboardText (text, anyFile);
    ASSERT_EQ (back.notes.size(), 2u);
    EXPECT_DOUBLE_EQ (back.notes[0].chance, 0.5);
    EXPECT_DOUBLE_EQ (back.notes[1].chance, 1.0);
    ASSERT_EQ (back.clips.size(), 1u);
    const auto& d = back.clips[0];
    EXPECT_EQ (d.file, c.file);
    EXPECT_EQ (d.stretch, "beats");
    EXPECT_EQ (d.fadeCurve, "s");
    EXPECT_DOUBLE_EQ (d.offsetSec, 0.25);
    EXPECT_DOUBLE_EQ (d.sourceBpm, 96.0);
    EXPECT_DOUBLE_EQ (d.fadeInBeats, 0.5);
    // Without clips the clip key is left out altogether rather than written as an empty list.
    EXPECT_EQ (clipboardText ({}, {}), "{\"veskdaw_notes\": []}");
}

TEST (Clipboard, ReadingClampsValues)
{
    // The bare 7 is no object and is skipped without losing its neighbours. A negative start
    // survives, since times in a block are relative, but length 0 becomes 0.05, pitch 200 becomes
    // 127 and pitch -5 becomes 0.
    const auto notes = notesFromClipText ("{\"veskdaw_notes\": [{\"s\": -2, \"l\": 0, \"p\": 200, \"v\": 3}, 7, {\"p\": -5}]}");
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_DOUBLE_EQ (notes[0].start, -2.0);
    EXPECT_DOUBLE_EQ (notes[0].len, 0.05);
    EXPECT_EQ (notes[0].pitch, 127);
    EXPECT_DOUBLE_EQ (notes[0].vel, 1.0);
    EXPECT_EQ (notes[1].pitch, 0);

    // Times and gains a producer or another program can put there.
    const auto content = readClipboardText (
        R"({"veskdaw_notes": [{"s": 1e308, "l": 1e308, "p": 60, "v": 1}], "veskdaw_clips": [)"
        R"({"file": "songs/a.wav", "s": -1e308, "len": 1e308, "g": 1e308, "fi": 1e308, "off": 1e308},)"
        R"({"file": "songs/b.wav", "s": 2, "len": 1e9, "g": 3}]})",
        anyFile);
    ASSERT_EQ (content.notes.size(), 1u);
    ASSERT_EQ (content.clips.size(), 2u);
    EXPECT_EQ (content.notes[0].start, songlimits::maxBeats);
    EXPECT_EQ (content.notes[0].len, songlimits::maxBeats);
    EXPECT_EQ (content.clips[0].startBeat, -songlimits::maxBeats);
    EXPECT_EQ (content.clips[0].lengthBeats, songlimits::maxBeats);
    EXPECT_EQ (content.clips[0].gainDb, songlimits::maxGainDb);
    EXPECT_EQ (content.clips[0].fadeInBeats, songlimits::maxBeats);
    EXPECT_EQ (content.clips[0].offsetSec, songlimits::maxOffsetSec);
    EXPECT_EQ (content.clips[1].lengthBeats, songlimits::maxBeats);
    EXPECT_EQ (content.clips[1].gainDb, 3.0);
    EXPECT_TRUE (content.refused.isEmpty());
}

TEST (Clipboard, HostileTextGivesNothing)
{
    // Brackets nested 100000 deep must be turned down without a recursive parse running out of
    // stack.
    const juce::String deep = "{\"veskdaw_notes\": " + juce::String::repeatedString ("[", 100000)
                              + juce::String::repeatedString ("]", 100000) + "}";
    // Each repeated element is 9 characters, so this many copies always exceed the cap. The text
    // is otherwise well formed, which leaves its size as the only ground for refusal.
    const juce::String huge = "{\"veskdaw_notes\": [" + juce::String::repeatedString ("{\"s\": 1},", maxClipboardChars / 9 + 1)
                              + "{}]}";
    // The short cases cover plain text, a list that is never closed, an array at the top level and
    // an object where the note list belongs.
    const juce::String cases[] = { "", "hello", " {\"veskdaw_notes\": []}", "{\"veskdaw_notes\": [", "[1, 2]",
                                   "{\"veskdaw_notes\": {\"s\": 1}}", deep, huge };
    for (const auto& t : cases)
    {
        EXPECT_TRUE (notesFromClipText (t).empty()) << t.substring (0, 40);
        EXPECT_TRUE (readClipboardText (t, anyFile).empty()) << t.substring (0, 40);
    }
    // The one over the cap says so; the others are quietly not blocks.
    EXPECT_TRUE (readClipboardText (huge, anyFile).refused.startsWith ("not pasted: the clipboard's block is ")) ;
    EXPECT_TRUE (readClipboardText (deep, anyFile).refused.isEmpty());
    EXPECT_TRUE (readClipboardText ("hello", anyFile).refused.isEmpty());
}

TEST (Clipboard, ClipsNeedAFileTheReaderMayOpen)
{
    const juce::String text = "{\"veskdaw_notes\": [], \"veskdaw_clips\": [{\"file\": \"\", \"len\": 1}, {\"file\": 3}, "
                              "{\"file\": \"/etc/shadow\"}, {\"file\": \"songs/a.wav\", \"len\": 0}]}";
    juce::StringArray asked;
    // An empty name and a number are no usable paths, and the check turns down the absolute one,
    // so one clip remains, its length raised from 0 to 0.05. Recording the questions shows the
    // reader really consulted the check.
    const auto r = readClipboardText (text, [&] (const juce::String& f) {
        asked.add (f);
        return ! f.startsWith ("/");
    });
    ASSERT_EQ (r.clips.size(), 1u);
    EXPECT_EQ (r.clips[0].file, "songs/a.wav");
    EXPECT_DOUBLE_EQ (r.clips[0].lengthBeats, 0.05);
    EXPECT_TRUE (asked.contains ("/etc/shadow"));
    // A null check admits no clips at all: without a rule the reader refuses instead of accepting.
    EXPECT_TRUE (readClipboardText (text, nullptr).clips.empty());
}

TEST (Clipboard, SameContentIgnoresChance)
{
    BlockClipboard b;
    b.notes = { edits::note (1, 60, 0.5, 0.8, 0.3) };
    ClipboardContent c;
    c.notes = { edits::note (1, 60, 0.5, 0.8, 1.0) };
    // The chances differ, 0.3 against 1.0, and the two still count as equal; a pitch one semitone
    // off does not.
    EXPECT_TRUE (sameContent (c, b));
    c.notes[0].pitch = 61;
    EXPECT_FALSE (sameContent (c, b));
}
