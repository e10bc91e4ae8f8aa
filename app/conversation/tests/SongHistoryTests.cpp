/*
 * Covers reading a song's past from git and from journal copies. The first tests feed text
 * straight to the checks and parsers: ids, paths, log lines and statistics lines. The next ones
 * build real repositories in temporary folders with the Repo helper and read logs and versions
 * back. The last one runs the asynchronous SongHistory, where log and version results arrive as
 * callbacks on the message thread, while statistics have to be polled until the job reports that
 * it is done.
 */
#include "conversation/SongHistory.h"

#include <gtest/gtest.h>

namespace history = veskdaw::history;

namespace
{
// A payload root that is a git repository of its own, with the producer's
// commit subjects.
struct Repo
{
    // Only supplies an unused path; root becomes a directory there, and the destructor deletes it
    // with everything in it.
    juce::TemporaryFile tmp;
    juce::File root;

    Repo() : root (tmp.getFile())
    {
        root.getChildFile ("songs").createDirectory();
        git ({ "init", "-q" });
    }
    ~Repo() { root.deleteRecursively(); }

    // Passes the name and email on each call, so commits work on a machine without a git identity.
    // A failed ASSERT here returns only from this helper; the calling test is marked as failed but
    // goes on.
    void git (juce::StringArray args)
    {
        juce::StringArray argv { "git", "-C", root.getFullPathName(), "-c", "user.name=t", "-c", "user.email=t@t" };
        argv.addArray (args);
        veskdaw::Subprocess p;
        ASSERT_TRUE (p.start (argv));
        ASSERT_EQ (p.readAllUntilExit (20000).exitCode, 0) << argv.joinIntoString (" ");
    }
    // Writes the song file and commits it, so each call with new text adds one commit. The file
    // goes into the songs folder made by the constructor.
    void commit (const juce::String& song, const juce::String& text, const juce::String& subject)
    {
        root.getChildFile ("songs/" + song + ".json").replaceWithText (text);
        git ({ "add", "songs/" + song + ".json" });
        git ({ "commit", "-q", "-m", subject });
    }
};
} // namespace

TEST (SongHistory, IdsAndPathsThatMayReachGit)
{
    const juce::File root ("/tmp/payload");
    struct Case { const char* sha; bool commit; bool journal; };
    // A commit id is hex in either case: four digits pass, three are too short and the last entry,
    // with 41, is too long. Symbolic names, options and "id:path" forms are refused. A journal id
    // is "journal" alone or followed by a dash and a number, so "journal-../x" fails.
    const Case ids[] = {
        { "a1b2c3d", true, false },     { "A1B2", true, false },        { "abc", false, false },
        { "--output=/tmp/x", false, false }, { "-p", false, false },  { "HEAD", false, false },
        { "a1b2c3d:songs/x.json", false, false }, { "journal-1700000000000", false, true },
        { "journal", false, true },     { "journal-../x", false, false },
        { "0123456789012345678901234567890123456789a", false, false },
    };
    for (const auto& c : ids)
    {
        EXPECT_EQ (history::looksLikeCommitId (c.sha), c.commit) << c.sha;
        EXPECT_EQ (history::isJournalId (c.sha), c.journal) << c.sha;
    }
    struct PathCase { const char* path; bool ok; };
    // A path has to lie below songs/ and name something there. Parent steps, empty parts,
    // backslashes, absolute paths and a leading dash are all refused, while the journal subfolder
    // is allowed.
    const PathCase paths[] = {
        { "songs/tune.json", true },  { "songs/.journal/tune-1.json", true }, { "songs/../etc/passwd", false },
        { "/etc/passwd", false },     { "songs", false },     { "songs/", false },  { "tools/x.py", false },
        { "--output=songs/x", false }, { "songs//x.json", false }, { "songs\\x.json", false },
    };
    for (const auto& c : paths)
        EXPECT_EQ (history::isSongPath (root, c.path), c.ok) << c.path;
}

TEST (SongHistory, LogLinesBecomeRows)
{
    // The fields are id, epoch, age and subject, and only the first three bars separate them. The
    // blank line gives no row. An accept for the asked song is kind 0, another subject naming it
    // is kind 2, and "notes for the drums", which names no song, is kind 1. Case and extra spaces
    // around the name don't matter.
    const auto r = history::parseLog ("abc1234|1700000000|2 hours ago|accept proposal on  Tune : darker bass\n"
                                      "  \n"
                                      "def5678|1690000000|3 weeks ago|fix: TUNE tempo | and more\n"
                                      "0000aaa|0|1 year ago|accept proposal on other: x\n"
                                      "1111bbb|1|1 year ago|accept proposal on Tune: again\n"
                                      "2222ccc|1|1 year ago|notes for the drums\n",
                                      "tune");
    ASSERT_EQ (r.rows.size(), 5u);
    EXPECT_EQ (r.rows[0].sha, "abc1234");
    EXPECT_EQ (r.rows[0].epoch, 1700000000);
    EXPECT_EQ (r.rows[0].age, "2 hours ago");
    EXPECT_EQ (r.rows[0].kind, 0);
    EXPECT_EQ (r.rows[0].song, "Tune");
    EXPECT_EQ (r.rows[1].subject, "fix: TUNE tempo | and more");   // "|" stays in the subject
    EXPECT_EQ (r.rows[1].kind, 2);                                  // names the song, other case
    EXPECT_EQ (r.rows[4].kind, 1);
    for (const auto& row : r.rows)
        EXPECT_FALSE (row.statsReady);
    // Accepts are counted for all songs, here two for Tune and one for other, which also gives the
    // two distinct songs.
    EXPECT_EQ (r.accepts, 3);
    EXPECT_EQ (r.songs, 2);
    EXPECT_EQ (r.summary, "5 commits - 3 accepts - 2 songs - the whole DAW so far");
}

TEST (SongHistory, StatisticsLinesBecomeRowsAndOtherLinesAreSkipped)
{
    // The warning and the broken JSON are skipped without stopping the read. A note is start,
    // pitch and length, so [1,40,0.5] is kept and [2,41] is dropped for lacking a length. An
    // object with only an id still becomes a row.
    const auto rows = history::parseStats (
        "warning: something\n"
        "{\"sha\":\"abc1234\",\"kind\":0,\"added\":3,\"removed\":1,\"epoch\":1700000000,\"beats\":64,\"mass\":12,"
        "\"path\":\"songs/t.json\",\"touched\":[\"bass\"],\"strips\":[{\"n\":\"bass\",\"pr\":1,\"g\":[\"0f\"],"
        "\"a\":[[1,40,0.5],[2,41]],\"r\":[[3,42,1]]}]}\n"
        "{broken\n"
        "{\"sha\":\"def\"}\n");
    ASSERT_EQ (rows.size(), 2u);
    const auto& r = rows[0];
    EXPECT_TRUE (r.statsReady);
    EXPECT_EQ (r.added, 3);
    EXPECT_EQ (r.beats, 64.0);
    EXPECT_EQ (r.touched, juce::StringArray ({ "bass" }));
    ASSERT_EQ (r.strips.size(), 1u);
    EXPECT_TRUE (r.strips[0].marked);
    ASSERT_EQ (r.strips[0].added.size(), 1u);                 // the short entry is skipped
    EXPECT_EQ (r.strips[0].added[0].pitch, 40);
    EXPECT_FLOAT_EQ (r.strips[0].added[0].len, 0.5f);
    EXPECT_EQ (r.strips[0].removed[0].start, 3.0f);
    EXPECT_EQ (rows[1].kind, 2);                                // defaults
    EXPECT_TRUE (rows[1].song.isEmpty());
}

TEST (SongHistory, ReadsATemporaryRepositoryAndRefusesIdsThatWouldBeOptions)
{
    Repo repo;
    repo.commit ("tune", "{\"v\":1}", "start");
    repo.commit ("tune", "{\"v\":2}", "accept proposal on tune: added lead");
    repo.commit ("other", "{}", "accept proposal on other: x");

    // With false, only commits touching the asked song's file are listed, newest first; the commit
    // to "other" is absent.
    auto log = history::readLog (repo.root, false, "tune");
    ASSERT_EQ (log.rows.size(), 2u);
    EXPECT_EQ (log.rows[0].subject, "accept proposal on tune: added lead");
    // "start" doesn't name the song, so it is kind 1 although it changed the song's file.
    EXPECT_EQ (log.rows[1].kind, 1);
    EXPECT_TRUE (history::looksLikeCommitId (log.rows[1].sha));
    EXPECT_GT (log.rows[0].epoch, 1600000000);

    // With true, the commits of all songs are listed.
    const auto all = history::readLog (repo.root, true, "tune");
    EXPECT_EQ (all.rows.size(), 3u);
    EXPECT_EQ (all.songs, 2);

    // The older commit must give the older text, not what is now on disk.
    auto v = history::readVersion (repo.root, log.rows[1].sha, "songs/tune.json");
    EXPECT_EQ (v.content, "{\"v\":1}");
    v = history::readVersion (repo.root, log.rows[0].sha, "songs/missing.json");
    EXPECT_TRUE (v.content.isEmpty());
    EXPECT_TRUE (v.error.startsWith ("time machine: could not read " + log.rows[0].sha));

    // an id that git would take as an option writing a file is never run:
    // "git show --output=<dir>/trap:songs/tune.json" would write that file
    repo.root.getChildFile ("trap:songs").createDirectory();
    const auto victim = repo.root.getChildFile ("trap:songs/tune.json");
    v = history::readVersion (repo.root, "--output=" + repo.root.getChildFile ("trap").getFullPathName(), "songs/tune.json");
    EXPECT_TRUE (v.content.isEmpty());
    EXPECT_TRUE (v.error.startsWith ("time machine: refused"));
    EXPECT_FALSE (victim.exists());
    EXPECT_TRUE (history::readVersion (repo.root, log.rows[0].sha, "../outside.json").content.isEmpty());

    // a journal copy is read from its file, without git
    repo.root.getChildFile ("songs/.journal").createDirectory();
    // The number in the id matches the one in the file name: journal-5 belongs to tune-5.json.
    repo.root.getChildFile ("songs/.journal/tune-5.json").replaceWithText ("{\"v\":9}");
    EXPECT_EQ (history::readVersion (repo.root, "journal-5", "songs/.journal/tune-5.json").content, "{\"v\":9}");

    // not a repository: nothing, quietly
    juce::TemporaryFile empty;
    empty.getFile().getChildFile ("songs").createDirectory();
    EXPECT_TRUE (history::readLog (empty.getFile(), false, "tune").rows.empty());
    empty.getFile().deleteRecursively();
}

TEST (SongHistory, APayloadInsideALargerRepositoryShowsNoOuterHistory)
{
    // The outer checkout has songs/tune.json at its own top and under the
    // payload folder; the payload has no repository of its own.
    Repo outer;
    outer.commit ("tune", "{\"outer\":1}", "outer top-level song");
    const auto payload = outer.root.getChildFile ("payload");
    payload.getChildFile ("songs").createDirectory();
    // The two copies differ in content, so a read from the wrong one would show.
    payload.getChildFile ("songs/tune.json").replaceWithText ("{\"outer\":2}");
    outer.git ({ "add", "payload/songs/tune.json" });
    outer.git ({ "commit", "-q", "-m", "accept proposal on tune: outer" });
    const auto outerLog = history::readLog (outer.root, false, "tune");
    // The second commit changed only payload/songs/tune.json, so it is not part of the top-level
    // song's history.
    ASSERT_EQ (outerLog.rows.size(), 1u);

    // Git looks for a repository in parent folders too, so run from the payload it would find the
    // outer one. Both log modes have to come back empty instead.
    EXPECT_TRUE (history::readLog (payload, false, "tune").rows.empty());
    EXPECT_TRUE (history::readLog (payload, true, "tune").rows.empty());
    // The id does exist in the outer repository, and git resolves "id:path" from the repository's
    // top, which is how the outer song could slip in.
    const auto v = history::readVersion (payload, outerLog.rows[0].sha, "songs/tune.json");
    EXPECT_TRUE (v.content.isEmpty()) << v.content; // not the outer top level's songs/tune.json

    // Once the payload is a repository of its own, its history is read from its root.
    Repo inner;
    inner.commit ("tune", "{\"inner\":1}", "start");
    // Moves the song in a second commit, so the old path exists only in the first.
    inner.git ({ "mv", "songs/tune.json", "songs/tune2.json" });
    inner.git ({ "commit", "-q", "-m", "rename" });
    const auto innerLog = history::readLog (inner.root, true, "tune");
    ASSERT_EQ (innerLog.rows.size(), 2u);
    // The version is read by the path it had in that commit, though the file is no longer there on
    // disk.
    EXPECT_EQ (history::readVersion (inner.root, innerLog.rows[1].sha, "songs/tune.json").content, "{\"inner\":1}");
}

TEST (SongHistory, WorkerResultsArriveOnTheMessageThreadAndStatisticsArePolled)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Repo repo;
    repo.commit ("tune", "{\"tracks\":[]}", "accept proposal on tune: one");
    repo.root.getChildFile ("tools").createDirectory();
    // The statistics job needs the script and the python folder inside the payload root, so both
    // are copied from the source tree.
    juce::File (VESKDAW_SOURCE_DIR).getChildFile ("tools/song_history.py").copyFileTo (repo.root.getChildFile ("tools/song_history.py"));
    juce::File (VESKDAW_SOURCE_DIR).getChildFile ("python").copyDirectoryTo (repo.root.getChildFile ("python"));

    veskdaw::SongHistory h (repo.root, "/usr/bin/python3");
    bool gotLog = false, gotVersion = false;
    h.loadLog (false, "tune", [&] (history::LogResult r) {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        gotLog = r.rows.size() == 1;
        // Started from inside the log callback because it needs the id that the log delivered.
        h.loadVersion (r.rows[0].sha, "songs/tune.json", [&] (history::Version v) {
            gotVersion = v.content == "{\"tracks\":[]}";
        });
    });
    // The callbacks come through the message queue, so this thread has to run the loop. It gives
    // up after about 1000 x 20 ms = 20 seconds.
    for (int i = 0; i < 1000 && ! gotVersion; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (gotLog);
    EXPECT_TRUE (gotVersion);

    ASSERT_TRUE (h.startStats ("tune"));
    EXPECT_FALSE (h.startStats ("tune"));   // a running job is not started twice
    std::vector<veskdaw::HistoryRow> rows;
    bool done = false;
    // Statistics need no message loop: pollStats is asked every 20 ms, for about 30 seconds at
    // most, and returns true once the rows are complete.
    for (int i = 0; i < 1500 && ! done; ++i)
    {
        done = h.pollStats (rows);
        juce::Thread::sleep (20);
    }
    ASSERT_TRUE (done);
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_TRUE (rows[0].statsReady);
    EXPECT_EQ (rows[0].kind, 0);
    // After the finishing poll the job no longer counts as running.
    EXPECT_FALSE (h.statsRunning());
}
