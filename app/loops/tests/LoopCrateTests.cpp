// The loop crate: file names, the written file, listing and deleting.

#include "LoopCrate.h"

#include <song/AtomicFile.h>
#include <song/SongFile.h>
#include <song/SongJson.h>
#include <song/tests/StoreTestUtil.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// JUCE counts months from 0, so the 2 is March and the file names below carry 0314-1542. The 7
// seconds do not appear in the names.
const juce::Time keptAt (2026, 2, 14, 15, 42, 7, 0, true); // 14 March, local time

// A minimal song of one track and one note; its tempo of 128 and the note's start of 1.5 are read
// back after the keep to show that the content survived.
Song loopSong()
{
    Song s;
    s.lengthBars = 2;
    s.bpm = 128;
    SongTrack t;
    t.name = "bass";
    SongNote n;
    n.start = 1.5;
    t.notes.push_back (n);
    s.tracks.push_back (t);
    return s;
}
} // namespace

// The name is a stem from the prompt, then month and day, hour and minute, and the card number.
TEST (LoopCrate, FileNamesFromThePrompt)
{
    struct Case
    {
        const char* prompt;
        int card;
        const char* expected;
    };
    // The first stem is cut at 24 characters, in the middle of "BPM". Punctuation is dropped and
    // each inner space becomes an underscore, so the two spaces in the Funky case give two. A
    // prompt of punctuation alone falls back to "loop", path separators vanish, and accented
    // letters are dropped rather than replaced by plain ones.
    for (const auto& c : std::vector<Case> {
             { "Dark Techno Rumble, 128 BPM", 2, "dark_techno_rumble_128_b-0314-1542-2.json" },
             { "", 1, "loop-0314-1542-1.json" },
             { "!!! ,,, ???", 4, "loop-0314-1542-4.json" },
             { " Funky,  bass", 3, "funky__bass-0314-1542-3.json" },
             { "../../etc/passwd", 1, "etcpasswd-0314-1542-1.json" },
             { "\xc3\xa9t\xc3\xa9 groove", 1, "t_groove-0314-1542-1.json" },
         })
        EXPECT_EQ (loops::crateFileName (juce::String::fromUTF8 (c.prompt), keptAt, c.card), c.expected) << c.prompt;
}

TEST (LoopCrate, KeptFileIsTheSongWithItsProvenanceLast)
{
    veskdaw::testing::TempFolder tmp;
    const auto songs = tmp.dir.getChildFile ("songs");
    const auto loopFile = songs.getChildFile ("_loop_demo_2.json");
    ASSERT_TRUE (writeTextAtomically (loopFile, songToJsonText (loopSong())));
    // The render is found by sharing the loop's name with a wav extension. Its content only has to
    // be recognisable after the copy, not be real audio.
    ASSERT_TRUE (writeTextAtomically (loopFile.withFileExtension ("wav"), "RIFF-not-really"));

    loops::KeepRequest r;
    r.loopFile = loopFile;
    r.crate = loops::crateFolder (tmp.dir);
    r.prompt = "Dark Techno Rumble, 128 BPM";
    r.fromSong = "demo";
    r.at = keptAt;
    r.cardNumber = 2;
    const auto kept = loops::keep (r);
    ASSERT_TRUE (kept.kept) << kept.error;
    EXPECT_EQ (kept.file, r.crate.getChildFile ("dark_techno_rumble_128_b-0314-1542-2.json"));
    EXPECT_EQ (kept.file.withFileExtension ("wav").loadFileAsString(), "RIFF-not-really");

    const auto text = kept.file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    // With each CRLF pair removed, a remaining line feed would mean mixed line endings.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    juce::var v;
    ASSERT_TRUE (parseJsonText (text, v));
    // JUCE keeps an object's properties in the order they were read, so the last index shows what
    // stands last in the file.
    const auto* props = &v.getDynamicObject()->getProperties();
    EXPECT_EQ (props->getName (props->size() - 1).toString(), "_crate");
    const auto crateRecord = v["_crate"];
    const auto& c = crateRecord.getDynamicObject()->getProperties();
    ASSERT_EQ (c.size(), 3);
    EXPECT_EQ (c.getName (0).toString(), "prompt");
    EXPECT_EQ (c.getName (1).toString(), "keptAt");
    EXPECT_EQ (c.getName (2).toString(), "fromSong");
    EXPECT_EQ (crateRecord["prompt"].toString(), r.prompt);
    // The stamp is compared in full, so unlike the file name it keeps the seconds.
    EXPECT_EQ (crateRecord["keptAt"].toString(), keptAt.toISO8601 (true));
    EXPECT_EQ (crateRecord["fromSong"].toString(), "demo");

    // The kept loop reads back as the same song, the provenance in extras.
    Song back;
    ASSERT_TRUE (parseSong (kept.file, back));
    EXPECT_EQ (back.tracks[0].notes[0].start, 1.5);
    EXPECT_EQ (back.bpm, 128.0);
    // The song reader has no field of its own for the record, yet it must not lose it; extras is
    // where it has to turn up.
    EXPECT_EQ (back.extras["_crate"]["fromSong"].toString(), "demo");

    // Kept again from the crate file: one "_crate", the new one, still last.
    r.loopFile = kept.file;
    r.fromSong = "other";
    // Prompt and time are unchanged, so the card number alone gives this copy a different name and
    // keeps it from overwriting the first.
    r.cardNumber = 3;
    const auto again = loops::keep (r);
    ASSERT_TRUE (again.kept);
    juce::var w;
    ASSERT_TRUE (parseJsonText (again.file.loadFileAsString(), w));
    EXPECT_EQ (w["_crate"]["fromSong"].toString(), "other");
    // Checked on the raw text, because a parsed object holds one value per name and would hide a
    // repeated "_crate".
    EXPECT_EQ (again.file.loadFileAsString().indexOf ("\"_crate\""), again.file.loadFileAsString().lastIndexOf ("\"_crate\""));
    EXPECT_TRUE (again.file.withFileExtension ("wav").exists()); // the crate loop's render came along

    // The same name kept again from a loop without a render: the old render goes with the old file.
    ASSERT_TRUE (loopFile.withFileExtension ("wav").deleteFile());
    r.loopFile = loopFile;
    // Back to card 2, which produces the very name of the first keep, so that file is replaced.
    // Its wav must then go too, or the crate would pair the loop with a render that is not its
    // own.
    r.cardNumber = 2;
    ASSERT_TRUE (loops::keep (r).kept);
    EXPECT_TRUE (kept.file.existsAsFile());
    EXPECT_FALSE (kept.file.withFileExtension ("wav").exists());

    // An unreadable loop writes nothing and says nothing.
    r.loopFile = songs.getChildFile ("missing.json");
    r.cardNumber = 4;
    const auto none = loops::keep (r);
    EXPECT_FALSE (none.kept);
    EXPECT_TRUE (none.error.isEmpty());
    // The files of cards 2 and 3 remain; the failed keep for card 4 added none.
    EXPECT_EQ (loops::listCrate (r.crate).size(), 2);
}

TEST (LoopCrate, ListedByNameIgnoringCaseAndDeletedWithItsRender)
{
    veskdaw::testing::TempFolder tmp;
    const auto crate = loops::crateFolder (tmp.dir);
    EXPECT_TRUE (loops::listCrate (crate).isEmpty()); // not made yet
    // A mix on purpose: three loops whose names differ in case, a text file, and a wav that is the
    // render of Acid. The listing must show only the loops.
    for (auto name : { "bass.json", "Chords.json", "Acid.json", "notes.txt", "Acid.wav" })
        ASSERT_TRUE (writeTextAtomically (crate.getChildFile (name), "{}"));
    crate.getChildFile ("sub").createDirectory();
    // A json one folder down checks that the listing does not descend.
    ASSERT_TRUE (writeTextAtomically (crate.getChildFile ("sub/deeper.json"), "{}"));

    juce::StringArray names;
    for (const auto& f : loops::listCrate (crate))
        names.add (f.getFileName());
    // Ordering by character code would put "Chords.json" before "bass.json", since capitals sort
    // first.
    EXPECT_EQ (names, juce::StringArray ({ "Acid.json", "bass.json", "Chords.json" }));

    EXPECT_TRUE (loops::deleteFromCrate (crate, crate.getChildFile ("Acid.json")));
    EXPECT_FALSE (crate.getChildFile ("Acid.wav").exists());
    EXPECT_TRUE (loops::deleteFromCrate (crate, crate.getChildFile ("bass.json"))); // no render: fine
    // Only crate files of that folder go.
    EXPECT_FALSE (loops::deleteFromCrate (crate, crate.getChildFile ("notes.txt")));
    // A loop file by its extension, but in a folder below the crate, so it is refused.
    EXPECT_FALSE (loops::deleteFromCrate (crate, crate.getChildFile ("sub/deeper.json")));
    // Already deleted above, so a file that no longer exists reports false.
    EXPECT_FALSE (loops::deleteFromCrate (crate, crate.getChildFile ("bass.json")));
    EXPECT_TRUE (crate.getChildFile ("notes.txt").exists());
    // Chords.json is the one loop left.
    EXPECT_EQ (loops::listCrate (crate).size(), 1);
}
