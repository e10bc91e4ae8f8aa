// Payload root lookup, crash-safe file writes, song names and paths, the
// journal, and the undo stacks.

#include "song/AtomicFile.h"
#include "song/PayloadRoot.h"
#include "song/SongPaths.h"
#include "song/UndoHistory.h"
#include "StoreTestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace veskdaw;
using veskdaw::testing::EnvGuard;
using veskdaw::testing::TempFolder;

namespace
{
// Lists the plain files directly in the folder, without subfolders, so a test can compare the
// whole content with a literal list. Hidden names are included by default because the temporaries
// of the atomic writer start with a dot; a leftover one then shows up as an extra entry.
juce::StringArray namesIn (const juce::File& folder, bool hidden = true)
{
    juce::StringArray out;
    for (auto& f : folder.findChildFiles (juce::File::findFiles | (hidden ? 0 : juce::File::ignoreHiddenFiles), false))
        out.add (f.getFileName());
    // Folder scans give no fixed order. The sort is case-sensitive, so expected lists must be
    // written in that order.
    out.sort (false);
    return out;
}

// Gives the pid of a process that has really ended, for temporaries whose writer must count as
// dead. The system may hand the number out again later, so use it soon after the call.
int deadPid()
{
    const pid_t pid = ::fork();
    // _exit, not exit: the forked copy must not run the test program's exit handlers or flush its
    // copied output buffers a second time.
    if (pid == 0)
        ::_exit (0);
    // The child has to be reaped before its pid is returned. Until then it is a zombie, and a
    // probe such as kill (pid, 0) would still report it as existing.
    int status = 0;
    ::waitpid (pid, &status, 0);
    return (int) pid;
}
} // namespace

// ---------------------------------------------------------------- payload root

TEST (PayloadRoot, SearchFindsMarkerWithinEightFoldersOnly)
{
    TempFolder tmp;
    const auto build = tmp.dir.getChildFile ("build-tree");
    build.createDirectory();

    // exe folder = a/b/c/d/e/f/g/h/i ; the marker placed at a chosen ancestor
    auto exe = tmp.dir.getChildFile ("r/a/b/c/d/e/f/g/h");
    exe.createDirectory();

    // Level 0 is the executable's folder "h" itself. Seven levels up is "r/a", the eighth folder
    // looked at and the last that counts; eight levels up is "r", where the marker must be missed
    // and the build folder returned.
    struct Case { int levelsUp; bool found; };
    for (auto c : { Case { 0, true }, Case { 2, true }, Case { 7, true }, Case { 8, false } })
    {
        auto holder = exe;
        for (int i = 0; i < c.levelsUp; ++i)
            holder = holder.getParentDirectory();
        // create() also makes the missing "agent" folder.
        auto marker = holder.getChildFile ("agent/sidecar.py");
        ASSERT_TRUE (marker.create().wasOk());
        const auto got = resolvePayloadRoot (build, exe);
        EXPECT_EQ (got, c.found ? holder : build) << "marker " << c.levelsUp << " levels up";
        // A marker left here would be nearer than the one of the next case and win over it. The
        // empty "agent" folder does stay, so the later cases also show that the folder without the
        // file is no match.
        marker.deleteFile();
    }

    // A build folder that holds the marker wins over the executable's folders.
    build.getChildFile ("agent/sidecar.py").create();
    // This marker is at level 0, the nearest place the upward search can find, so the check below
    // is about precedence and not distance.
    exe.getChildFile ("agent/sidecar.py").create();
    EXPECT_EQ (resolvePayloadRoot (build, exe), build);

    // The search stops at the file-system root without looping.
    EXPECT_EQ (resolvePayloadRoot (juce::File(), juce::File ("/")), juce::File());
}

// One process changes the variables between calls, so a root cached in a static would fail at the
// second set. The guards put both variables back afterwards, since the environment is shared with
// the other tests of this program.
TEST (PayloadRoot, EnvironmentIsReadOnEveryCall)
{
    TempFolder tmp;
    EnvGuard root ("VESKDAW_ROOT"), ipc ("VESKDAW_IPC");
    // Neither folder is created here: a root named by the variable is returned even when it does
    // not exist yet.
    const auto a = tmp.dir.getChildFile ("a"), b = tmp.dir.getChildFile ("b");

    root.set (a.getFullPathName());
    EXPECT_EQ (veskdawRoot(), a);
    EXPECT_EQ (songsDir(), a.getChildFile ("songs"));
    EXPECT_EQ (journalDir(), a.getChildFile ("songs/.journal"));
    root.set (b.getFullPathName());
    EXPECT_EQ (veskdawRoot(), b);

    // An empty value counts as unset: the resolved root, never "" or "/".
    root.set ("");
    // The resolved root depends on where the test program lies, so the test can rule out wrong
    // values but not name the right one.
    const auto resolved = veskdawRoot();
    EXPECT_NE (resolved, juce::File());
    EXPECT_NE (resolved, juce::File ("/"));

    // Exchange folder: VESKDAW_IPC when set, else agent/ipc of the root; both created.
    root.set (a.getFullPathName());
    // The variable may be set in the shell that runs the tests, which would hide the default
    // folder.
    ipc.unset();
    EXPECT_EQ (exchangeDir(), a.getChildFile ("agent/ipc"));
    EXPECT_TRUE (a.getChildFile ("agent/ipc").isDirectory());
    ipc.set (tmp.dir.getChildFile ("x/ipc").getFullPathName());
    EXPECT_EQ (exchangeDir(), tmp.dir.getChildFile ("x/ipc"));
    EXPECT_TRUE (tmp.dir.getChildFile ("x/ipc").isDirectory());
    // VESKDAW_IPC still points to x/ipc here; rootExchangeDir ignores it and stays with the root.
    EXPECT_EQ (rootExchangeDir(), a.getChildFile ("agent/ipc"));
}

TEST (PayloadRoot, PythonPrefersTheRootsVenv)
{
    TempFolder tmp;
    EnvGuard root ("VESKDAW_ROOT");
    root.set (tmp.dir.getFullPathName());
    // The scratch root has no .venv yet, so the plain command name comes back instead of a path.
    EXPECT_EQ (pythonExe(), "python3");
    const auto py = tmp.dir.getChildFile (".venv/bin/python");
    // An empty file is enough to make the venv's path win.
    ASSERT_TRUE (py.create().wasOk());
    EXPECT_EQ (pythonExe(), py.getFullPathName());
}

// ---------------------------------------------------------------- atomic files

TEST (AtomicFile, ReplacesWholeFileAndLeavesNoTemporary)
{
    TempFolder tmp;
    // Neither "deep" nor "er" exists, so the writer has to create the missing parent folders
    // itself.
    const auto f = tmp.dir.getChildFile ("deep/er/song.json");
    // The line ending is part of the check: text must reach the disk as given, with no newline
    // conversion.
    ASSERT_TRUE (writeTextAtomically (f, "first\r\n"));
    EXPECT_EQ (f.loadFileAsString(), "first\r\n");

    ::chmod (f.getFullPathName().toRawUTF8(), 0600);
    const juce::String big = juce::String::repeatedString ("0123456789", 100000);
    ASSERT_TRUE (writeTextAtomically (f, big));
    EXPECT_EQ (f.loadFileAsString(), big);
    // Zeroed so that a failed stat leaves mode 0 and the check below fails, instead of comparing
    // leftover memory.
    struct stat st {};
    ::stat (f.getFullPathName().toRawUTF8(), &st);
    // A new file renamed over an old one brings its own mode along, so the old bits have to be
    // carried over on purpose. The mask cuts off the file type bits that st_mode also holds.
    EXPECT_EQ (st.st_mode & 0777, 0600u) << "permission bits of the old file are kept";

    EXPECT_EQ (namesIn (f.getParentDirectory()), juce::StringArray ({ "song.json" }));
}

TEST (AtomicFile, FailureKeepsTheOldFile)
{
    TempFolder tmp;
    // A folder in the way of the target.
    const auto dirTarget = tmp.dir.getChildFile ("isdir");
    dirTarget.createDirectory();
    juce::String err;
    // The error text is an optional last argument; the failing calls further down leave it out.
    EXPECT_FALSE (writeTextAtomically (dirTarget, "x", &err));
    EXPECT_TRUE (err.isNotEmpty());
    EXPECT_TRUE (dirTarget.isDirectory());

    // A file in the way of the target's folder.
    const auto blocker = tmp.dir.getChildFile ("blocker");
    blocker.replaceWithText ("keep");
    // The parent of this target is a plain file, so no folder can be made there and the write
    // fails before the target could exist.
    EXPECT_FALSE (writeTextAtomically (blocker.getChildFile ("song.json"), "x"));
    EXPECT_EQ (blocker.loadFileAsString(), "keep");

    // Copy from a missing source: target untouched.
    const auto target = tmp.dir.getChildFile ("t.json");
    target.replaceWithText ("old");
    EXPECT_FALSE (copyFileAtomically (tmp.dir.getChildFile ("missing.json"), target));
    EXPECT_EQ (target.loadFileAsString(), "old");
    // Covers all three failures at once: none may leave a temporary in this folder. "isdir" is
    // absent because namesIn lists files and not folders.
    EXPECT_EQ (namesIn (tmp.dir), juce::StringArray ({ "blocker", "t.json" }));
}

TEST (AtomicFile, SweepsOnlyTemporariesOfDeadWriters)
{
    TempFolder tmp;
    // The number after ".tmp-" is the pid of the writer, and it alone decides here: this name and
    // the next differ in nothing else, yet one is swept and the other stays.
    const auto dead = ".a.json.tmp-" + juce::String (deadPid()) + "-1-ff";
    const auto mine = ".a.json.tmp-" + juce::String ((int) ::getpid()) + "-1-ff";
    for (auto n : { dead, mine, juce::String ("a.json"), juce::String (".a.json.tmp-x-1") })
        tmp.dir.getChildFile (n).replaceWithText ("x");

    EXPECT_EQ (removeStaleTemporaries (tmp.dir), 1);
    EXPECT_FALSE (tmp.dir.getChildFile (dead).exists());
    EXPECT_TRUE (tmp.dir.getChildFile (mine).exists());
    EXPECT_TRUE (tmp.dir.getChildFile ("a.json").exists());

    EXPECT_TRUE (isAtomicTemporaryName (mine));
    EXPECT_FALSE (isAtomicTemporaryName ("a.json"));
    // Each name breaks the pattern in one way or more: a pid that is no number, a missing last
    // part, no leading dot, no file name before ".tmp-", a last part that is not hexadecimal, and
    // extra text after the end. A looser match could delete a user's file.
    for (auto other : { ".a.json.tmp-x-1", ".a.json.tmp-123-1", "a.json.tmp-123-1-ff", ".tmp-123-1-ff",
                        ".a.json.tmp-123-1-zz", ".notes.tmp-123-4-ff-old" })
        EXPECT_FALSE (isAtomicTemporaryName (other)) << other;
    EXPECT_FALSE (mine.endsWith (".json")) << "temporaries must never look like songs";
}

TEST (AtomicFile, SweepsToolTemporariesOlderThanAnyRunningJob)
{
    TempFolder tmp;
    const auto now = juce::Time::currentTimeMillis();
    // Five minutes past the job limit, so the age is clearly over it. The same "now" is handed to
    // the sweep, which keeps the result independent of how long the test takes.
    const auto old = now - toolJobLimitMs - 5 * 60 * 1000;
    struct Case { const char* name; juce::int64 modifiedMs; bool goes; };
    const Case cases[] = {
        { ".connect-k2j4x9", old, true },            // an import's or export's
        { "riff.mid.part", old, true },              // the MIDI export's
        { ".vox_stem.wav.part", old, true },         // a stem's
        { "groove_1a2b.part.wav", old, true },       // a dropped file's conversion
        { ".connect-fresh", now - 60 * 1000, false },  // a job may still write it
        { "riff.mid.part.keep", old, false },
        { "notes.part", old, false },
        { "song.json", old, false },
        { ".song.json.tmp-1-1-ff", old, false },     // the writers' own, swept by owner
    };
    for (const auto& c : cases)
    {
        const auto f = tmp.dir.getChildFile (c.name);
        ASSERT_TRUE (f.replaceWithText ("x"));
        // The time is set after the text is written, because writing would reset it to the
        // present.
        ASSERT_TRUE (f.setLastModificationTime (juce::Time (c.modifiedMs)));
    }
    // Matches the first case in prefix and age but is a folder, which the sweep must leave alone.
    const auto folder = tmp.dir.getChildFile (".connect-folder");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.setLastModificationTime (juce::Time (old)));

    // Four is the number of rows above with "goes" set; a new row that goes must raise it.
    EXPECT_EQ (removeToolTemporaries (tmp.dir, now), 4);
    for (const auto& c : cases)
        EXPECT_EQ (tmp.dir.getChildFile (c.name).exists(), ! c.goes) << c.name;
    EXPECT_TRUE (folder.isDirectory());
}

// ---------------------------------------------------------------- names and paths

TEST (SongNames, UserTextNeverLeavesTheSongsFolder)
{
    TempFolder tmp;
    const auto songs = tmp.dir.getChildFile ("songs");

    struct Case { juce::String in, clean; };
    // ASCII letters are lowered; digits, "-" and "_" stay; everything else is dropped, not
    // replaced, so an accented letter vanishes instead of turning into its base letter. The
    // literal with "N" is split before the "2" because a hex escape would otherwise swallow that
    // digit.
    const Case cases[] = {
        { "My Song!", "mysong" },
        { "../x", "x" },
        { "../../etc/passwd", "etcpasswd" },
        { "/etc/passwd", "etcpasswd" },
        { "..", "" },
        { "", "" },
        { "   ", "" },
        { "a\\..\\b", "ab" },
        { juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x98\x95 N\xc2\xba" "2"), "cafn2" },
        { juce::CharPointer_UTF8 ("\xd0\x9f\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f"), "" },
        { "Dark_Wave-2", "dark_wave-2" },
        { "a\nb\tc\x01", "abc" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (sanitiseSongName (c.in), c.clean) << c.in;
        // A name with nothing left after cleaning gives an empty File, which callers must check
        // for. "songs" is never created in this test, so these checks concern paths, not files on
        // disk.
        const auto f = songFileForName (songs, c.in);
        if (c.clean.isEmpty())
            EXPECT_EQ (f, juce::File()) << c.in;
        else
        {
            EXPECT_EQ (f, songs.getChildFile (c.clean + ".json"));
            EXPECT_TRUE (isSongFileIn (songs, f));
        }
        // Unlike songFileForName, this one and takeFileFor must give a usable path even for names
        // that clean to nothing.
        const auto fresh = freshSongFile (songs, c.in);
        EXPECT_TRUE (isSongFileIn (songs, fresh)) << c.in;
        const auto take = takeFileFor (songs, c.in, ".json");
        EXPECT_TRUE (isSongFileIn (songs, take)) << c.in;
        EXPECT_TRUE (journalCopiesOf (songs, c.in).isEmpty());
    }
    // A song file lies directly in the folder; a deeper one does not count.
    EXPECT_FALSE (isSongFileIn (songs, songs.getChildFile ("sub/x.json")));
    EXPECT_FALSE (isSongFileIn (songs, tmp.dir.getChildFile ("x.json")));

    // Stems from existing files pass unchanged unless they could step out.
    EXPECT_EQ (safeFileStem ("My Song"), "My Song");
    // safeFileStem keeps case and spaces where sanitiseSongName would not. "../Up" could step out,
    // so it is cleaned to "up", and when nothing remains, as with "..", the stem becomes "song".
    EXPECT_EQ (safeFileStem ("demo-2"), "demo-2");
    EXPECT_EQ (safeFileStem (".."), "song");
    EXPECT_EQ (safeFileStem ("../Up"), "up");
    EXPECT_EQ (safeFileStem (""), "song");
    EXPECT_EQ (takeFileFor (songs, "../../x", ".wav"), songs.getChildFile ("_prop_x.wav"));
}

TEST (SongNames, FreshSongFileNeverReturnsAnExistingFile)
{
    TempFolder tmp;
    const auto songs = tmp.dir.getChildFile ("songs");
    songs.createDirectory();
    EXPECT_EQ (freshSongFile (songs, "My Song!"), songs.getChildFile ("mysong.json"));
    // Nothing of this name survives the cleaning, so the fallback stem "imported" is used.
    EXPECT_EQ (freshSongFile (songs, "?!*"), songs.getChildFile ("imported.json"));

    songs.getChildFile ("mysong.json").create();
    songs.getChildFile ("mysong_2.json").create();
    // "MySong" and "My Song!" clean to the same stem and therefore compete for the same files. The
    // plain name and _2 are taken, so numbering goes on at 3.
    EXPECT_EQ (freshSongFile (songs, "MySong"), songs.getChildFile ("mysong_3.json"));

    // Together with the two files above, the plain name and _2 to _98 now exist, which leaves _99
    // as the first free one.
    for (int n = 3; n <= 98; ++n)
        songs.getChildFile ("mysong_" + juce::String (n) + ".json").create();
    const auto past = freshSongFile (songs, "mysong");
    EXPECT_FALSE (past.exists()) << "all numbered names taken must not give an existing song";
    EXPECT_EQ (past, songs.getChildFile ("mysong_99.json"));
}

TEST (SongNames, SongListSkipsTakesReportsAndNonSongs)
{
    TempFolder tmp;
    const auto songs = tmp.dir.getChildFile ("songs");
    // Two of these are songs: "a.json" and "_draft.json". A leading underscore does not exclude a
    // file, the "_prop_" prefix does, and so do the endings ".report.json" and ".refs.json".
    for (auto n : { "a.json", "_prop_a.json", "a.report.json", "b.refs.json", "_draft.json",
                    "a.json.damaged-1700000000000", ".a.json.tmp-12-1-ff", "notes.txt", "_prop_a.wav" })
        songs.getChildFile (n).create();
    songs.getChildFile (".journal/a-1.json").create();
    // A folder whose name ends like a song, to show that the ending does not suffice.
    songs.getChildFile ("sub.json").createDirectory();

    // Sorted here so that the test does not depend on the order of the listing; "_" comes before
    // "a" in a case-sensitive sort.
    auto names = listSongNames (songs);
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "_draft", "a" }));
}

// ---------------------------------------------------------------- journal

TEST (Journal, KeepsTheNewestFifteenOfEachSongOnly)
{
    TempFolder tmp;
    const auto journal = tmp.dir.getChildFile (".journal");
    // The array holds a third byte, the terminator, so the length 2 is passed explicitly to keep
    // it out of the copies.
    const char bytes[] = "{}";
    // Two copies of a neighbour whose name extends ours.
    writeJournalCopy (journal, "demo-2", bytes, 2, 1000);
    // "demo-2-1001.json" also starts with "demo-", so a plain prefix match would count it as a
    // copy of "demo" and could prune it.
    writeJournalCopy (journal, "demo-2", bytes, 2, 1001);
    // Times with fewer digits must still sort before longer ones.
    for (int i = 0; i < 16; ++i)
        ASSERT_NE (writeJournalCopy (journal, "demo", bytes, 2, i == 0 ? 999 : 1700000000000LL + i), juce::File());

    EXPECT_EQ (journalCopiesOf (journal, "demo").size(), 16);
    // The sixteen copies are time 999 and times ending in 01 to 15. The oldest by number is 999,
    // but as text "demo-999" sorts last; a text sort would keep it as the newest and delete the
    // copy ending in 01.
    EXPECT_EQ (pruneJournal (journal, "demo"), 1);
    const auto left = journalCopiesOf (journal, "demo");
    ASSERT_EQ (left.size(), 15);
    EXPECT_EQ (left.getFirst().getFileName(), "demo-1700000000001.json");
    EXPECT_EQ (left.getLast().getFileName(), "demo-1700000000015.json");
    EXPECT_EQ (journalCopiesOf (journal, "demo-2").size(), 2);
    EXPECT_FALSE (journal.getChildFile ("demo-999.json").exists());

    // Files that only look similar are no copies of "demo".
    for (auto n : { "demo-.json", "demo-12a.json", "demo-2-5.json", "demox-5.json" })
        journal.getChildFile (n).create();
    // In turn: no digits, a time with a letter in it, a copy of the song "demo-2", and a name that
    // merely starts with the same letters.
    EXPECT_EQ (journalCopiesOf (journal, "demo").size(), 15);
}

TEST (Journal, DamagedFileIsKeptBesideAndNeverListed)
{
    TempFolder tmp;
    const auto songs = tmp.dir.getChildFile ("songs");
    const auto f = songs.getChildFile ("demo.json");
    songs.createDirectory();
    f.replaceWithText ("{ broken");

    const auto aside = keepDamagedAside (f, 1234);
    // The suffix goes after ".json", so the kept file no longer ends like a song and stays out of
    // the song list.
    EXPECT_EQ (aside.getFileName(), "demo.json.damaged-1234");
    EXPECT_EQ (aside.loadFileAsString(), "{ broken");
    EXPECT_TRUE (f.existsAsFile()) << "the original stays until a recovered copy replaces it";

    // Replacing the original does not touch the kept bytes.
    ASSERT_TRUE (writeTextAtomically (f, "{}"));
    EXPECT_EQ (aside.loadFileAsString(), "{ broken");
    // Same file and same time again: the second copy gets a number instead of overwriting the
    // first, which may be the sole remainder of the damaged song.
    const auto again = keepDamagedAside (f, 1234);
    EXPECT_EQ (again.getFileName(), "demo.json.damaged-1234-2");
    EXPECT_EQ (listSongNames (songs), juce::StringArray ({ "demo" }));
    EXPECT_EQ (keepDamagedAside (songs.getChildFile ("missing.json"), 1), juce::File());
}

// ---------------------------------------------------------------- undo stacks

TEST (UndoHistory, KeepsNewestSixtyAndNewSnapshotEmptiesRedo)
{
    UndoHistory h;
    // Pushes "0" to "60", one more than the step bound, so "0" falls out.
    for (int i = 0; i < 61; ++i)
        h.push (juce::String (i));
    ASSERT_EQ (h.undoStack.size(), 60u);
    EXPECT_EQ (h.undoStack.front(), "1");
    EXPECT_EQ (h.undoStack.back(), "60");

    // The caller hands in its current text and gets the newest undo step; the current text moves
    // to the redo stack. takeRedo does the same in the other direction, so the undo stack goes
    // from 60 to 59 and back to 60.
    auto u = h.takeUndo ("cur");
    ASSERT_TRUE (u.has_value());
    EXPECT_EQ (*u, "60");
    EXPECT_EQ (h.redoStack, std::vector<juce::String> { "cur" });
    auto r = h.takeRedo ("back");
    ASSERT_TRUE (r.has_value());
    EXPECT_EQ (*r, "cur");
    EXPECT_EQ (h.undoStack.back(), "back");
    EXPECT_EQ (h.undoStack.size(), 60u);

    h.takeUndo ("x");
    EXPECT_TRUE (h.canRedo());
    h.push ("new");
    EXPECT_FALSE (h.canRedo());

    // With nothing to take, the text handed in must not land on the opposite stack, or a failed
    // undo would create a redo step.
    UndoHistory empty;
    EXPECT_FALSE (empty.takeUndo ("cur").has_value());
    EXPECT_FALSE (empty.takeRedo ("cur").has_value());
    EXPECT_TRUE (empty.undoStack.empty());
    EXPECT_TRUE (empty.redoStack.empty());
}

TEST (UndoHistory, BytesBoundDropsTheOldestButKeepsTheNewestSteps)
{
    // texts of 100 bytes under bounds of a few hundred: pushes, then what is
    // kept (oldest first), the bytes held and the steps dropped for size
    struct Case { size_t bound, minKept; int pushes; int firstKept; size_t kept; int dropped; };
    // Second row: 12 texts make 1200 bytes, so two go and "2" is the oldest left. Third row: four
    // texts are 400 bytes, over the bound of 250, but the minimum stops further drops; 9 pushes
    // lose 5. Last row: 70 pushes lose 10 to the limit of sixty steps, and the size counter stays
    // 0.
    const Case cases[] = {
        { 1000, 2, 8, 0, 8, 0 },       // under the bound: all kept
        { 1000, 2, 12, 2, 10, 2 },     // the oldest go first
        { 250, 4, 9, 5, 4, 5 },        // the newest 4 stay though they pass the bound
        { 100000, 2, 70, 10, 60, 0 },  // the step bound is not a drop for size
    };
    for (const auto& c : cases)
    {
        UndoHistory h (c.bound, c.minKept);
        // Padding makes each text exactly 100 bytes while getIntValue still reads its index past
        // the leading zeros.
        for (int i = 0; i < c.pushes; ++i)
            h.push (juce::String (i).paddedLeft ('0', 100));
        SCOPED_TRACE ("bound " + std::to_string (c.bound) + ", pushes " + std::to_string (c.pushes));
        ASSERT_EQ (h.undoStack.size(), c.kept);
        EXPECT_EQ (h.undoStack.front().getIntValue(), c.firstKept);
        EXPECT_EQ (h.undoStack.back().getIntValue(), c.pushes - 1);
        EXPECT_EQ (h.bytes(), 100 * c.kept);
        EXPECT_EQ (h.droppedForSize(), c.dropped);
    }
}

TEST (UndoHistory, RedoTextsCountTowardsTheBoundAndClearForgetsTheDrops)
{
    UndoHistory h (1000, 2);
    for (int i = 0; i < 10; ++i)
        h.push (juce::String (i).paddedLeft ('0', 100));
    // Exactly at the bound nothing is dropped yet; the next byte would be too much.
    ASSERT_EQ (h.bytes(), 1000u);

    // undo with a current text twice the size: the redo side grows, the oldest undo step goes
    auto u = h.takeUndo (juce::String ("c").paddedLeft ('0', 200));
    ASSERT_TRUE (u.has_value());
    EXPECT_EQ (u->getIntValue(), 9);
    // Nine steps of 100 plus the redo text of 200 make 1100 bytes, over the bound of 1000.
    // Dropping "0" leaves steps 1 to 8, 800 bytes, and 200 on the redo side.
    EXPECT_EQ (h.undoStack.size(), 8u);
    EXPECT_EQ (h.undoStack.front().getIntValue(), 1);
    EXPECT_EQ (h.bytes(), 1000u);
    EXPECT_EQ (h.droppedForSize(), 1);

    // redo brings it back, the redo side empties
    auto r = h.takeRedo (*u);
    ASSERT_TRUE (r.has_value());
    EXPECT_FALSE (h.canRedo());
    // The 200 bytes of the redo text leave and the 100 of step 9 return: nine steps, 900 bytes.
    // The step dropped earlier does not come back.
    EXPECT_EQ (h.bytes(), 900u);

    // a new step empties the redo side and its bytes
    h.takeUndo ("x");
    h.push (juce::String ("n").paddedLeft ('0', 100));
    EXPECT_FALSE (h.canRedo());
    EXPECT_EQ (h.bytes(), 100u * h.undoStack.size());

    // the newest step taken back: its bytes go with it, the older steps stay
    const auto steps = h.undoStack.size();
    h.dropNewest();
    ASSERT_EQ (h.undoStack.size(), steps - 1);
    // The dropped step was "n"; below it lies 8, since 9 was taken by the undo before.
    EXPECT_EQ (h.undoStack.back().getIntValue(), 8);
    EXPECT_EQ (h.bytes(), 100u * (steps - 1));

    h.clear();
    EXPECT_EQ (h.bytes(), 0u);
    EXPECT_EQ (h.droppedForSize(), 0);
}

TEST (UndoHistory, SixtyStepsOfABigSongStayUnderSixtyFourMegabytes)
{
    // a song text of 1.3 MB a step, as a 40-track song of 10,000 notes writes
    const auto big = juce::String::repeatedString ("0123456789", 130000);
    UndoHistory h;
    for (int i = 0; i < 60; ++i)
        h.push (juce::String (i) + big);
    EXPECT_LE (h.bytes(), UndoHistory::kMaxBytes);
    // The division ignores the one or two digits in front of each text. It holds while its
    // remainder covers those extra bytes, so keep that in mind when changing the size of the text.
    EXPECT_EQ (h.undoStack.size(), UndoHistory::kMaxBytes / big.getNumBytesAsUTF8());
    EXPECT_EQ (h.undoStack.back().substring (0, 2), "59");
    // Exactly 60 pushes never exceed the step bound, so every missing step was dropped for size.
    EXPECT_EQ (h.droppedForSize(), 60 - (int) h.undoStack.size());

    // a song so big that ten steps pass the bound keeps ten all the same
    const auto huge = juce::String::repeatedString ("0123456789", 800000);
    // Twelve pushes are more than the ten that are kept, so the smaller steps from above, being
    // older, are gone and the count is the minimum alone.
    for (int i = 0; i < 12; ++i)
        h.push (huge);
    EXPECT_EQ (h.undoStack.size(), UndoHistory::kMinKept);
}

TEST (SongNames, StartingSongFollowsEnvironmentThenLastSongAndStaysInSongs)
{
    TempFolder tmp;
    const auto songs = tmp.dir.getChildFile ("songs");
    // A real file just outside the songs folder: "../outside" would find it if the name were
    // joined to the path unchecked.
    tmp.dir.getChildFile ("outside.json").create();

    struct Case { juce::StringArray present; std::optional<juce::String> env; juce::String last; bool snap; juce::String expect; };
    // With the variable set, its song is tried, then "v1_test", then nothing; "demo_track" is not
    // considered, as the row with that song alone shows. Without it the order is the last song,
    // unless a snapshot is taken, then "demo_track", then "v1_test".
    const Case cases[] = {
        { { "demo_track", "v1_test", "mine" }, std::nullopt, "mine", false, "mine" },
        { { "demo_track", "v1_test", "mine" }, std::nullopt, "mine", true, "demo_track" },   // snapshot ignores lastSong
        { { "demo_track", "v1_test" }, std::nullopt, "gone", false, "demo_track" },         // missing lastSong
        { { "demo_track", "v1_test", "mine", "env" }, juce::String ("env"), "mine", false, "env" },
        { { "demo_track", "v1_test", "mine" }, juce::String ("missing"), "mine", false, "v1_test" }, // env wins even when missing
        { { "demo_track" }, juce::String ("missing"), "", false, "" },
        { { "v1_test" }, std::nullopt, "", false, "v1_test" },
        { {}, std::nullopt, "", false, "" },
        { { "demo_track", "v1_test" }, juce::String ("../outside"), "", false, "v1_test" }, // never outside songs
        { { "demo_track", "v1_test" }, std::nullopt, "../outside", false, "demo_track" },
    };
    for (const auto& c : cases)
    {
        // Songs of the case before would otherwise still be there and be picked as fallbacks.
        songs.deleteRecursively();
        songs.createDirectory();
        for (auto& n : c.present)
            songs.getChildFile (n + ".json").create();
        const auto got = startingSongFile (songs, c.env, c.last, c.snap);
        // An empty expectation means that no song is found. It needs its own branch, because
        // adding ".json" to it would name a file in the folder instead of the empty File.
        if (c.expect.isEmpty())
        {
            EXPECT_EQ (got, juce::File()) << c.env.value_or ("-") << " / " << c.last;
        }
        else
        {
            EXPECT_EQ (got, songs.getChildFile (c.expect + ".json")) << c.env.value_or ("-") << " / " << c.last;
        }
    }
}
