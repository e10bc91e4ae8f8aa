// The document store: load (with journal recovery and leftover takes), save
// with the journal, undo and redo, the accepted-take reload, the autosave
// countdown and the other-window check. Runs against a scratch payload root.

#include "song/AtomicFile.h"
#include "song/PayloadRoot.h"
#include "song/SongFile.h"
#include "song/SongJson.h"
#include "song/SongPaths.h"
#include "song/SongStore.h"
#include "StoreTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace veskdaw;
using veskdaw::testing::EnvGuard;
using veskdaw::testing::TempFolder;

namespace
{

// Builds a song file text with tracks t0, t1 and so on, each with one note. extraTrackKeys is
// pasted as it stands in front of "notes", so it must end with a comma or the JSON breaks.
juce::String songJson (double bpm, int tracks = 1, const juce::String& extraTrackKeys = {}, double lengthBars = 4)
{
    juce::String t;
    for (int i = 0; i < tracks; ++i)
        t << (i ? "," : "") << R"({"name": "t)" << i << R"(", "source": {"kind": "faust", "id": "bass_sub"},)"
          << extraTrackKeys << R"( "notes": [{"start": 0, "len": 1, "pitch": 40, "vel": 0.8}]})";
    return R"({"version": 1, "bpm": )" + juce::String (bpm) + R"(, "lengthBars": )" + juce::String (lengthBars)
           + R"(, "tracks": [)" + t + "]}";
}

// Records every hook call as one text, in order.
struct Recorder
{
    juce::StringArray calls;
    // The answer applyEngineDelta gives the store. Set to false, it makes a reload go on to a full
    // engine rebuild.
    bool deltaResult = true;

    // The hooks capture this recorder by address, so it must neither move nor go away while the
    // store can still call them.
    void install (SongStore& s)
    {
        auto& h = s.hooks;
        h.stopPlayback = [this] { calls.add ("stop"); };
        h.appendActivity = [this] (const juce::String& l) { calls.add ("activity:" + l); };
        h.addChat = [this] (int k, const juce::String& t) { calls.add ("chat" + juce::String (k) + ":" + t); };
        h.narrate = [this] (int lv, const juce::String& t) { calls.add ("narrate" + juce::String (lv) + ":" + t); };
        h.showSongName = [this] (const juce::String& n) { calls.add ("show:" + n); };
        h.storeLastSong = [this] (const juce::String& n) { calls.add ("lastSong:" + n); };
        h.songSwitched = [this] (const juce::String& n) { calls.add ("switched:" + n); };
        h.setUndoRedoEnabled = [this] (bool u, bool r) { calls.add ("buttons:" + juce::String ((int) u) + juce::String ((int) r)); };
        h.resetMuteSolo = [this] (const Song&) { calls.add ("mutes"); };
        h.rebuildEngine = [this] (const Song& s) { calls.add ("rebuild:" + juce::String (s.bpm)); };
        h.applyEngineDelta = [this] (const Song& s, bool allow) {
            calls.add ("delta:" + juce::String (s.bpm) + (allow ? ":any" : ":same"));
            return deltaResult;
        };
        h.rebuildLanes = [this] { calls.add ("lanes"); };
        h.refreshTransportLabels = [this] { calls.add ("labels"); };
        h.loadHistoryIfShown = [this] { calls.add ("history"); };
        h.openPendingTake = [this] (const juce::String& n) { calls.add ("take:" + n); };
        h.setTitle = [this] (const juce::String& t) { calls.add ("title:" + t); };
        h.setStatus = [this] (const juce::String& t) { calls.add ("status:" + t); };
        h.startSongAnalysis = [this] { calls.add ("analysis"); };
        h.songSaved = [this] { calls.add ("saved"); };
        h.rebuildRollRows = [this] { calls.add ("roll"); };
        h.afterUndoRedo = [this] { calls.add ("score"); };
        h.hearStripShowSong = [this] { calls.add ("hear"); };
    }
    bool has (const juce::String& c) const { return calls.contains (c); }
    // Matches the start of an entry, for texts that end in a changing part such as a reason or a
    // copy time. has() needs the whole entry.
    int count (const juce::String& prefix) const
    {
        int n = 0;
        for (auto& c : calls)
            n += c.startsWith (prefix) ? 1 : 0;
        return n;
    }
};

class StoreTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    EnvGuard rootEnv { "VESKDAW_ROOT" }, snapEnv { "VESKDAW_SNAPSHOT" };
    juce::File songs, journal;
    SongStore store;
    Recorder rec;

    void SetUp() override
    {
        // This must come before the first load or save, because the store finds its songs and
        // journal folders through this root.
        rootEnv.set (tmp.dir.getFullPathName());
        // With this variable set, a load does not store the last song's name, so a value left in
        // the environment would change what the load tests see.
        snapEnv.unset();
        songs = tmp.dir.getChildFile ("songs");
        journal = songs.getChildFile (".journal");
        // Only songs/ is made here. The journal folder is left for the store to create, and the
        // test of a save without a file checks that it is still missing.
        songs.createDirectory();
        rec.install (store);
    }

    // Writes a file below the scratch root, making missing parent folders and replacing an older
    // file, so tests can also use it to overwrite.
    juce::File put (const juce::String& rel, const juce::String& text)
    {
        auto f = tmp.dir.getChildFile (rel);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }

    // Reads the tempo from disk and not from the store, so a test can tell a saved edit from one
    // that is only in memory. A file that does not parse gives -1, which no test expects.
    static double bpmOf (const juce::File& f)
    {
        Song s;
        return parseSong (f, s) ? s.bpm : -1.0;
    }
};

} // namespace

// ---------------------------------------------------------------- load

TEST_F (StoreTest, LoadMakesTheFileCurrentAndDrivesTheWindow)
{
    const auto f = put ("songs/demo.json", songJson (97, 2));
    ASSERT_TRUE (store.loadSong (f));

    EXPECT_EQ (store.songFile, f);
    EXPECT_EQ (store.songName, "demo");
    EXPECT_EQ (store.song.bpm, 97.0);
    EXPECT_EQ (store.song.tracks.size(), 2u);
    // The stamp must be the file's own modified time. The check against 0 below keeps two failed
    // reads from passing as equal.
    EXPECT_EQ (store.songStamp, fileVersionOf (f).modifiedMs);
    EXPECT_NE (store.songStamp, 0);

    // Playback must stop before the song is replaced, and the analysis starts only when all other
    // hooks have run. The hooks in between are checked for presence, and a few of them for order.
    EXPECT_EQ (rec.calls[0], "stop");
    EXPECT_EQ (rec.calls[rec.calls.size() - 1], "analysis");
    for (auto c : { "show:demo", "lastSong:demo", "switched:demo", "buttons:00", "mutes", "rebuild:97",
                    "lanes", "labels", "history", "title:VESK DAW - demo", "status:demo  |  2 tracks" })
        EXPECT_TRUE (rec.has (c)) << c;
    // The engine is built only after the song is in place, the title only after the engine.
    EXPECT_LT (rec.calls.indexOf ("switched:demo"), rec.calls.indexOf ("rebuild:97"));
    EXPECT_LT (rec.calls.indexOf ("rebuild:97"), rec.calls.indexOf ("title:VESK DAW - demo"));
}

TEST_F (StoreTest, LoadForgetsUndoAndSkipsLastSongForDraftsAndSnapshots)
{
    ASSERT_TRUE (store.loadSong (put ("songs/a.json", songJson (120))));
    // Puts one step on the undo stack, so that canUndo() below turns false only if the load clears
    // it. Otherwise undo could put a's content into the next song.
    store.snapshot();
    ASSERT_TRUE (store.loadSong (put ("songs/_draft.json", songJson (121))));
    EXPECT_FALSE (store.history.canUndo());
    EXPECT_FALSE (rec.has ("lastSong:_draft"));

    // In snapshot mode an ordinary song is not remembered either. The single entry counted below
    // is the one from loading a.
    snapEnv.set ("1");
    ASSERT_TRUE (store.loadSong (put ("songs/b.json", songJson (122))));
    EXPECT_FALSE (rec.has ("lastSong:b"));
    EXPECT_EQ (rec.count ("lastSong:"), 1);
}

TEST_F (StoreTest, SwitchingSongsSavesEditsWaitingForTheAutosave)
{
    const auto a = put ("songs/a.json", songJson (120));
    const auto b = put ("songs/b.json", songJson (90));
    ASSERT_TRUE (store.loadSong (a));
    // The edit exists only in memory here. Arming the countdown marks it as pending, and that
    // mark, not a comparison of the songs, makes the load of b save a first.
    store.song.bpm = 126;
    store.armAutosave();
    ASSERT_TRUE (store.loadSong (b));
    EXPECT_EQ (bpmOf (a), 126.0) << "the edit of a must not be lost";
    EXPECT_EQ (store.autosaveCountdown, -1);

    // Nothing pending: the file being left is not touched.
    store.song.bpm = 91;
    ASSERT_TRUE (store.loadSong (a));
    EXPECT_EQ (bpmOf (b), 90.0);

    // Reading the same file again never writes over it first.
    store.song.bpm = 127;
    store.armAutosave();
    ASSERT_TRUE (store.loadSong (a));
    // 126 is the value saved when a was left, so the pending 127 is dropped. Loading the current
    // file again therefore discards unsaved edits.
    EXPECT_EQ (store.song.bpm, 126.0);
}

TEST_F (StoreTest, LoadGrowsTheSongToCoverItsClips)
{
    // The song starts with 4 bars of 4/4, 16 beats. An end at beat 37 is 9.25 bars and rounds up
    // to 10, while an end at 36 is exactly 9 and must not gain an empty bar.
    struct Case { juce::String clips; double bars; };
    const Case cases[] = {
        { R"("audioClips": [{"file": "a.wav", "startBeat": 33, "lengthBeats": 4}],)", 10 },  // ends at 37
        { R"("audioClips": [{"file": "a.wav", "startBeat": 32, "lengthBeats": 4}],)", 9 },   // ends on a bar line
        { R"("audioClips": [{"file": "a.wav", "startBeat": 60}],)", 4 },                     // no length: ignored
        { R"("audioClips": [{"file": "a.wav", "startBeat": 0, "lengthBeats": 2}],)", 4 },    // never shrinks
    };
    for (const auto& c : cases)
    {
        const auto f = put ("songs/clips.json", songJson (120, 1, c.clips));
        ASSERT_TRUE (store.loadSong (f)) << c.clips;
        EXPECT_EQ (store.song.lengthBars, c.bars) << c.clips;
    }

    Song s;
    s.meterMap.push_back ({ 0.0, 3, 4 });
    s.tracks.emplace_back();
    s.tracks[0].audioClips.emplace_back();
    s.tracks[0].audioClips[0].startBeat = 0;
    s.tracks[0].audioClips[0].lengthBeats = 30; // 10 bars of 3/4
    // Called directly to test another meter. Counted in 4/4 the same clip would need 7.5 bars,
    // rounded up to 8, so 10 shows that the meter map is used.
    growToCoverClips (s);
    EXPECT_EQ (s.lengthBars, 10.0);
}

TEST_F (StoreTest, DamagedFileIsKeptAsideAndRecoveredFromTheNewestGoodCopy)
{
    const auto f = put ("songs/demo.json", "{\"tracks\": [ {\"name\": \"cut off");
    // Copies are tried from the highest number down: 003 does not parse, so 002 is taken and 001
    // is not needed. The copy of demo-2 also begins with "demo-" and has a higher number, so the
    // song name must be matched exactly and not as a prefix.
    put ("songs/.journal/demo-1700000000001.json", songJson (101));
    put ("songs/.journal/demo-1700000000002.json", songJson (102));
    put ("songs/.journal/demo-1700000000003.json", "{ torn");                    // newest, broken
    put ("songs/.journal/demo-2-1800000000000.json", songJson (999));             // another song's copy

    ASSERT_TRUE (store.loadSong (f));
    EXPECT_EQ (store.song.bpm, 102.0);
    EXPECT_EQ (bpmOf (f), 102.0) << "the recovered copy is written over the damaged file";
    EXPECT_TRUE (rec.has ("activity:[ui] RECOVERED demo.json from journal demo-1700000000002.json"));
    EXPECT_TRUE (rec.has ("chat1:Recovered your session from the crash journal (demo-1700000000002.json). "
                          "Nothing was lost - the journal keeps your last 15 saves per song."));

    // The damaged bytes are still there, beside the song, and not a song.
    auto aside = songs.findChildFiles (juce::File::findFiles, false, "demo.json.damaged-*");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_EQ (aside[0].loadFileAsString(), "{\"tracks\": [ {\"name\": \"cut off");
    EXPECT_EQ (store.songList(), juce::StringArray ({ "demo" }));
}

TEST_F (StoreTest, FileWithoutTracksIsRecoveredAndMissingFileToo)
{
    // This text is valid JSON, but a song without tracks counts as damaged. It is kept aside and
    // replaced from the journal like a torn file.
    const auto f = put ("songs/demo.json", R"({"bpm": 90, "tracks": []})");
    put ("songs/.journal/demo-1700000000001.json", songJson (101));
    ASSERT_TRUE (store.loadSong (f));
    EXPECT_EQ (store.song.bpm, 101.0);
    EXPECT_EQ (songs.findChildFiles (juce::File::findFiles, false, "demo.json.damaged-*").size(), 1);

    // The file was never written, so a journal copy alone is enough to load the song, and the load
    // creates the file from it.
    const auto gone = songs.getChildFile ("lost.json");
    put ("songs/.journal/lost-1700000000009.json", songJson (109));
    ASSERT_TRUE (store.loadSong (gone));
    EXPECT_EQ (bpmOf (gone), 109.0);
}

TEST_F (StoreTest, UnrecoverableFileChangesNothing)
{
    const auto a = put ("songs/a.json", songJson (111));
    ASSERT_TRUE (store.loadSong (a));
    const auto b = put ("songs/b.json", "not json");
    // The copy parses but has no tracks, so it is no use for recovery and the load has to fail.
    put ("songs/.journal/b-1700000000001.json", "{\"tracks\": []}");

    // Clears what the load of a recorded, so a "rebuild:111" found below could only come from the
    // failed load.
    rec.calls.clear();
    EXPECT_FALSE (store.loadSong (b));
    EXPECT_EQ (rec.count ("narrate2:failed to parse b.json - "), 1); // with the reason
    EXPECT_FALSE (rec.has ("rebuild:111"));
    EXPECT_EQ (store.songFile, a);
    EXPECT_EQ (store.songName, "a");
    EXPECT_EQ (store.song.bpm, 111.0);
    // Without a good copy to put in its place, the unreadable file stays where it is with its
    // bytes unchanged, so it can still be repaired by hand.
    EXPECT_EQ (b.loadFileAsString(), "not json");
}

TEST_F (StoreTest, LeftoverTakesAreClearedOrReopened)
{
    const auto song = songJson (120);
    // takeText goes into the .json file only, the others get a dummy text. left lists the
    // extensions that must still exist after the load, and an empty expect means that no message
    // is checked.
    struct Case { const char* name; juce::StringArray files; juce::String takeText; juce::String expect; juce::StringArray left; };
    // A .preview file marks the take as a mere preview, so the whole set is deleted. Without it, a
    // take equal to the song is deleted and a different one is opened. A take that cannot be
    // parsed is opened too and not deleted, since it may hold work.
    const Case cases[] = {
        { "orphan", { ".json", ".preview", ".wav" }, songJson (130), "activity:[ui] cleared an orphaned time-machine preview", {} },
        { "noop", { ".json", ".wav" }, song, "activity:[ui] cleared a no-op leftover take (identical to the song)", {} },
        { "pending", { ".json", ".wav" }, songJson (130), "take:_prop_pending", { ".json", ".wav" } },
        { "broken", { ".json" }, "{ nope", "take:_prop_broken", { ".json" } },
        { "stray", { ".preview" }, {}, {}, {} },
    };
    for (const auto& c : cases)
    {
        rec.calls.clear();
        const juce::String n (c.name);
        for (auto& ext : c.files)
            put ("songs/_prop_" + n + ext, ext == ".json" ? c.takeText : juce::String ("x"));
        ASSERT_TRUE (store.loadSong (put ("songs/" + n + ".json", song)));
        if (c.expect.isNotEmpty())
        {
            EXPECT_TRUE (rec.has (c.expect)) << n << ": " << rec.calls.joinIntoString (" | ");
        }
        if (n == "pending")
        {
            EXPECT_TRUE (rec.has ("activity:[ui] found a pending take for pending"));
        }
        // Checks all three extensions in each case, so a file deleted by mistake fails the test
        // just as a forgotten one does.
        for (auto ext : { ".json", ".wav", ".preview" })
            EXPECT_EQ (songs.getChildFile ("_prop_" + n + ext).exists(), c.left.contains (ext)) << n << ext;
    }
}

// ---------------------------------------------------------------- save and journal

TEST_F (StoreTest, SaveWritesTheFileAndKeepsFifteenJournalCopies)
{
    const auto f = put ("songs/demo.json", songJson (120));
    put ("songs/.journal/demo-2-1700000000000.json", songJson (1)); // a neighbour's copy
    ASSERT_TRUE (store.loadSong (f));

    // Sixteen saves with tempos 100 to 115 are one more than the journal keeps. The copy with 100
    // is dropped, which leaves 101 as the oldest.
    for (int i = 0; i < 16; ++i)
    {
        store.song.bpm = 100 + i;
        store.armAutosave();
        ASSERT_TRUE (store.saveNow());
        EXPECT_EQ (store.autosaveCountdown, -1);
        std::this_thread::sleep_for (std::chrono::milliseconds (2)); // distinct copy times
    }
    EXPECT_EQ (bpmOf (f), 115.0);
    const auto text = f.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    // songText() must equal the file byte for byte, line ends included, because other code
    // compares such texts to decide whether two songs are the same.
    EXPECT_EQ (text, store.songText());

    const auto copies = journalCopiesOf (journal, "demo");
    ASSERT_EQ (copies.size(), 15);
    EXPECT_EQ (copies.getLast().loadFileAsString(), text) << "the copy is a byte copy of the saved file";
    EXPECT_EQ (bpmOf (copies.getFirst()), 101.0);
    // The neighbour's copy is older than all the others. It survives only if pruning counts and
    // deletes copies of the exact song name.
    EXPECT_TRUE (journal.getChildFile ("demo-2-1700000000000.json").exists());
    EXPECT_EQ (rec.count ("saved"), 16);
    EXPECT_EQ (store.songStamp, fileVersionOf (f).modifiedMs);
}

TEST_F (StoreTest, SaveWithoutFileOnlyClearsTheCountdown)
{
    // No song was loaded, so there is no file to write. The countdown must still end, or each
    // later tick would try the same impossible save again.
    store.armAutosave();
    EXPECT_FALSE (store.saveNow());
    EXPECT_EQ (store.autosaveCountdown, -1);
    EXPECT_FALSE (journal.exists());
    EXPECT_FALSE (rec.has ("saved"));
}

TEST_F (StoreTest, FailedSaveIsReportedOnceAndStillJournaled)
{
    ASSERT_TRUE (store.loadSong (put ("songs/demo.json", songJson (120))));
    put ("songs/blocker", "a file where a folder should be");
    // The parent of this path is a plain file, so the write fails on any platform without touching
    // permissions.
    store.songFile = songs.getChildFile ("blocker/demo.json");
    store.song.bpm = 133;
    // Saves twice, since the autosave would keep repeating a failing save and must not fill the
    // chat with the same message.
    EXPECT_FALSE (store.saveNow());
    EXPECT_FALSE (store.saveNow());
    EXPECT_EQ (rec.count ("narrate2:could not save demo.json"), 1);
    const auto copies = journalCopiesOf (journal, "demo");
    ASSERT_FALSE (copies.isEmpty());
    // The edit reached the journal although the song file could not be written, so it can still be
    // recovered from there.
    EXPECT_EQ (bpmOf (copies.getLast()), 133.0);
}

TEST_F (StoreTest, NamesNeverReachOutsideTheSongsFolder)
{
    ASSERT_TRUE (store.loadSong (put ("songs/demo.json", songJson (120))));
    for (auto evil : { "../../evil", "/etc/passwd", "", ".." })
    {
        // Only the name changes. songFile still points to songs/demo.json, so each save must
        // succeed whatever the name holds.
        store.songName = evil;
        ASSERT_TRUE (store.saveNow());
    }
    // Everything written stays in songs/ and songs/.journal.
    for (auto& f : tmp.dir.findChildFiles (juce::File::findFiles, true))
        EXPECT_TRUE (f.isAChildOf (songs)) << f.getFullPathName();
    // Stricter than the check above: the copies must lie directly in the journal folder, so a
    // slash in a name may not create a subfolder there either.
    for (auto& f : journal.findChildFiles (juce::File::findFiles, false))
        EXPECT_EQ (f.getParentDirectory(), journal);
    EXPECT_EQ (store.freshSongFile ("../x").getParentDirectory(), songs);
}

// ---------------------------------------------------------------- undo and redo

TEST_F (StoreTest, UndoRedoRestoreAndSaveAtOnce)
{
    const auto f = put ("songs/demo.json", songJson (120));
    ASSERT_TRUE (store.loadSong (f));
    rec.calls.clear();

    // A snapshot holds the state before an edit, so it must be taken before the song is changed.
    // The two digits in the entry below stand for undo and redo: undo possible, redo not.
    store.snapshot();
    EXPECT_EQ (rec.calls[0], "buttons:10");
    store.song.bpm = 150;

    // Undo puts the current state, with 150, on the redo stack before it restores 120. That is
    // where the redo below gets its tempo from.
    store.undo();
    EXPECT_EQ (store.song.bpm, 120.0);
    EXPECT_EQ (bpmOf (f), 120.0) << "undo writes the song file at once";
    EXPECT_EQ (bpmOf (journalCopiesOf (journal, "demo").getLast()), 120.0);
    EXPECT_TRUE (rec.has ("rebuild:120"));
    EXPECT_TRUE (rec.has ("roll"));
    EXPECT_TRUE (rec.has ("score"));
    // The buttons are set after the stacks have changed, third from the end, and the activity line
    // comes last. A new hook call at the end of undo or redo would shift these positions.
    EXPECT_EQ (rec.calls[rec.calls.size() - 3], "buttons:01");
    EXPECT_EQ (rec.calls[rec.calls.size() - 1], "activity:[ui] undo");

    store.redo();
    EXPECT_EQ (store.song.bpm, 150.0);
    EXPECT_EQ (bpmOf (f), 150.0);
    EXPECT_EQ (rec.calls[rec.calls.size() - 3], "buttons:10");
    EXPECT_EQ (rec.calls[rec.calls.size() - 1], "activity:[ui] redo");

    store.undo();
    store.snapshot(); // a new snapshot after an undo empties the redo stack
    EXPECT_FALSE (store.history.canRedo());

    rec.calls.clear();
    store.history.clear();
    store.undo();
    store.redo();
    // Both calls ran on empty stacks, yet there is one entry: undo says that there is nothing to
    // undo, redo stays silent.
    EXPECT_EQ (rec.calls, juce::StringArray ({ "activity:[ui] nothing to undo" }));
}

TEST_F (StoreTest, SnapshotWithoutTracksIsConsumedWithoutEffect)
{
    ASSERT_TRUE (store.loadSong (put ("songs/demo.json", songJson (120))));
    // Keeps the tracks so that the snapshot can be taken of an empty song and the song filled
    // again afterwards.
    const auto tracks = store.song.tracks;
    store.song.tracks.clear();
    store.snapshot();
    store.song.tracks = tracks;
    store.song.bpm = 140;

    rec.calls.clear();
    // A state without tracks is not applied, as with a file that has none. The step still leaves
    // the undo stack and redo becomes possible, but the song keeps its tempo of 140 and nothing is
    // saved.
    store.undo();
    EXPECT_EQ (store.song.bpm, 140.0);
    EXPECT_EQ (store.song.tracks.size(), 1u);
    EXPECT_FALSE (store.history.canUndo());
    ASSERT_TRUE (store.history.canRedo());
    EXPECT_TRUE (rec.has ("activity:[ui] undo"));
    EXPECT_FALSE (rec.has ("saved"));
}

TEST_F (StoreTest, DroppingOldStepsForTheirSizeIsSaidInTheStatusLine)
{
    ASSERT_TRUE (store.loadSong (put ("songs/demo.json", songJson (120, 4))));
    const auto stepBytes = store.songText().getNumBytesAsUTF8();
    // The song does not change between the snapshots, so the steps are equally large and a budget
    // of 3.5 steps holds three. The fourth pushes out the oldest. Equal snapshots are not merged,
    // or the limit would not be reached.
    store.history = UndoHistory (stepBytes * 3 + stepBytes / 2, 2);   // room for three steps
    rec.calls.clear();

    for (int i = 0; i < 3; ++i)
        store.snapshot();
    EXPECT_EQ (rec.count ("status:"), 0) << "nothing dropped yet";
    EXPECT_TRUE (store.undoLimitNote().isEmpty());

    store.snapshot();
    ASSERT_EQ (rec.count ("status:"), 1);
    EXPECT_EQ (store.history.undoStack.size(), 3u);
    EXPECT_EQ (store.undoLimitNote(), "undo reaches back 3 steps - older ones were dropped to keep the history under 64 MB");
    EXPECT_TRUE (rec.has ("status:" + store.undoLimitNote()));

    store.history.clear();   // a song loaded or reloaded starts a fresh history
    EXPECT_TRUE (store.undoLimitNote().isEmpty());
}

// ---------------------------------------------------------------- reload and sync

TEST_F (StoreTest, ReloadReadsTheFileAndForgetsUndo)
{
    const auto f = put ("songs/demo.json", songJson (120));
    ASSERT_TRUE (store.loadSong (f));
    store.snapshot();
    // Replaces the file behind the store's back, as an accepted take does. The clip ends at beat
    // 48, so the reload must also grow the song from 4 to 12 bars.
    f.replaceWithText (songJson (140, 2, R"("audioClips": [{"file": "a.wav", "startBeat": 40, "lengthBeats": 8}],)"));

    // The first pass lets the engine take the change as a delta, the second refuses it. Only the
    // refusal may lead to a full rebuild, and all other steps must be the same in both.
    for (bool patched : { true, false })
    {
        rec.calls.clear();
        rec.deltaResult = patched;
        store.reloadAcceptedSong();
        EXPECT_EQ (store.song.bpm, 140.0);
        EXPECT_EQ (store.song.tracks.size(), 2u);
        EXPECT_EQ (store.song.lengthBars, 12.0);
        EXPECT_FALSE (store.history.canUndo());
        EXPECT_TRUE (rec.has ("buttons:00"));
        EXPECT_TRUE (rec.has ("delta:140:any"));
        EXPECT_EQ (rec.has ("rebuild:140"), ! patched);
        for (auto c : { "mutes", "lanes", "labels", "hear", "analysis" })
            EXPECT_TRUE (rec.has (c)) << c;
        // Unlike a load, a reload lets playback run on and leaves the window title alone, since
        // the song is still the same one.
        EXPECT_FALSE (rec.has ("stop"));
        EXPECT_EQ (rec.count ("title:"), 0);
        EXPECT_EQ (store.songName, "demo");
    }
}

TEST_F (StoreTest, ReloadOfDamagedFileFallsBackToJournalRecovery)
{
    const auto f = put ("songs/demo.json", songJson (120));
    ASSERT_TRUE (store.loadSong (f));
    // Makes sure that the journal holds a copy with 120 before the file is torn, as there would be
    // nothing to recover from without it.
    store.saveNow();
    f.replaceWithText ("{ half a song");
    rec.calls.clear();
    store.reloadAcceptedSong();
    EXPECT_EQ (store.song.bpm, 120.0);
    EXPECT_EQ (rec.calls[0], "stop") << "the ordinary load runs";
    // Counted by its beginning, because the rest of the line holds the time of the copy, which
    // differs from run to run.
    EXPECT_EQ (rec.count ("activity:[ui] RECOVERED demo.json from journal demo-"), 1);
    EXPECT_EQ (bpmOf (f), 120.0);
}

TEST_F (StoreTest, ChangedElsewhereAdoptsOrWarnsOnce)
{
    const auto f = put ("songs/demo.json", songJson (120));
    ASSERT_TRUE (store.loadSong (f));
    EXPECT_EQ (store.checkChangedElsewhere (false, false), SongStore::SyncOutcome::nothing);

    // Stands for a save by another window. The time is set 5 seconds past the stamp this store
    // knows, so the change is visible however fast the test runs.
    auto otherWindowSaves = [&] (double bpm) {
        f.replaceWithText (songJson (bpm));
        f.setLastModificationTime (juce::Time (store.songStamp + 5000));
    };

    // Edits pending here: one warning, however many checks, nothing reloaded.
    otherWindowSaves (130);
    // Only the countdown is armed, the song itself is not edited. This is enough to count as
    // pending, and it lets the merge below take the other tempo without a conflict.
    store.armAutosave();
    rec.calls.clear();
    EXPECT_EQ (store.checkChangedElsewhere (false, false), SongStore::SyncOutcome::warned);
    EXPECT_EQ (store.checkChangedElsewhere (false, false), SongStore::SyncOutcome::nothing);
    EXPECT_EQ (rec.count ("activity:[sync] 'demo' changed in another window while this one has edits pending"), 1);
    EXPECT_TRUE (rec.has ("status:song changed in another window (edits pending here)"));
    EXPECT_EQ (store.song.bpm, 120.0);

    // This window saves: their tempo is merged in (this window did not change
    // it), the save becomes the known state, no adoption follows.
    store.saveNow();
    EXPECT_FALSE (store.syncWarned);
    EXPECT_EQ (store.song.bpm, 130.0);
    EXPECT_EQ (bpmOf (f), 130.0);
    // The save took over the state of the file it had just written. Otherwise the store would see
    // its own save as a change from another window.
    EXPECT_EQ (store.checkChangedElsewhere (false, false), SongStore::SyncOutcome::nothing);

    // Nothing pending: waits while busy or dragging, then adopts.
    otherWindowSaves (140);
    // A deferred check must not mark the change as seen, or the later check would return nothing
    // and the tempo of 140 would never arrive.
    EXPECT_EQ (store.checkChangedElsewhere (true, false), SongStore::SyncOutcome::deferred);
    EXPECT_EQ (store.checkChangedElsewhere (false, true), SongStore::SyncOutcome::deferred);
    EXPECT_EQ (store.song.bpm, 130.0);
    rec.calls.clear();
    EXPECT_EQ (store.checkChangedElsewhere (false, false), SongStore::SyncOutcome::adopted);
    EXPECT_EQ (store.song.bpm, 140.0);
    EXPECT_TRUE (rec.has ("activity:[sync] adopted changes from another window"));
    EXPECT_TRUE (rec.has ("status:synced from another window"));
    EXPECT_EQ (store.checkChangedElsewhere (false, false), SongStore::SyncOutcome::nothing);
}

TEST_F (StoreTest, ChangeWithinTheSameSecondIsStillSeen)
{
    // The framework's file times have whole seconds; a save by another window
    // right after this one's must not go unnoticed (and be overwritten later).
    const auto f = put ("songs/demo.json", songJson (120));
    ASSERT_TRUE (store.loadSong (f));
    ASSERT_TRUE (store.saveNow());
    // This follows the save within moments, so both files can show the same whole second. Adoption
    // here means that more than that time is compared.
    ASSERT_TRUE (writeTextAtomically (f, songJson (150)));
    EXPECT_EQ (store.checkChangedElsewhere (false, false), SongStore::SyncOutcome::adopted);
    EXPECT_EQ (store.song.bpm, 150.0);

    // An in-place rewrite of another size is seen too.
    f.replaceWithText (songJson (151, 2));
    EXPECT_EQ (store.checkChangedElsewhere (false, false), SongStore::SyncOutcome::adopted);
    EXPECT_EQ (store.song.tracks.size(), 2u);
}

TEST_F (StoreTest, AutosaveSavesOnTheThirtiethTick)
{
    const auto f = put ("songs/demo.json", songJson (120));
    ASSERT_TRUE (store.loadSong (f));
    store.song.bpm = 125;
    store.armAutosave();
    // Arming starts the count at 30 ticks. The first 29 must neither save nor report a save, which
    // the unchanged file confirms.
    for (int i = 0; i < 29; ++i)
        EXPECT_FALSE (store.tickAutosave());
    EXPECT_EQ (bpmOf (f), 120.0);
    EXPECT_TRUE (store.tickAutosave());
    EXPECT_EQ (bpmOf (f), 125.0);
    EXPECT_EQ (store.autosaveCountdown, -1);
    // After the save the countdown rests at -1, which means idle, so further ticks do nothing
    // until an edit arms it again.
    EXPECT_FALSE (store.tickAutosave());
}

TEST (SaveChip, TextShowsCountdownOrAge)
{
    // A clean song shows the age now - last: 59999 ms is still "saved", 60000 is "1m", and 150000
    // rounds down to "2m". A dirty one shows the time left, at least "1s" even for a negative
    // count.
    struct Case { bool dirty; int ticks; juce::uint32 now, last; const char* text; };
    // In the wrap cases last is 1000 ms before the 32-bit counter returns to 0. Unsigned
    // subtraction then gives 1500 + 1000 = 2500 ms and 60500 + 1000 = 61500 ms, so no special case
    // is needed.
    const Case cases[] = {
        { false, -1, 10000, 10000, "saved" },
        { false, -1, 69999, 10000, "saved" },
        { false, -1, 70000, 10000, "1m" },
        { false, -1, 160000, 10000, "2m" },
        { false, -1, 3609999, 10000, "59m" },
        { false, -1, 3610000, 10000, "1h" },
        { false, -1, 7210000, 10000, "2h" },
        { true, 10, 0, 0, "1s" },
        { true, 30, 0, 0, "2s" },
        { true, -5, 0, 0, "1s" },
        { false, -1, 1500, 0xFFFFFC18u, "saved" },  // the millisecond counter wrapped
        { false, -1, 60500, 0xFFFFFC18u, "1m" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (saveChipText (c.dirty, c.ticks, c.now, c.last), c.text);
}

// The bundled songs load through the store, and saving is stable: a song read
// back from its own save writes the same bytes again (what undo texts and the
// no-op take check compare).
TEST_F (StoreTest, BundledSongsSaveStably)
{
    const auto bundled = buildTimeRoot().getChildFile ("songs");
    ASSERT_TRUE (bundled.isDirectory()) << bundled.getFullPathName();
    int checked = 0;
    for (auto name : { "demo_track", "v1_test" })
    {
        const auto src = bundled.getChildFile (juce::String (name) + ".json");
        // A song that is not there is skipped, and the count at the end keeps the test from
        // passing with none checked.
        if (! src.existsAsFile())
            continue;
        // Works on a copy in the scratch folder, because the saves below would otherwise rewrite
        // the bundled song.
        const auto f = songs.getChildFile (src.getFileName());
        ASSERT_TRUE (src.copyFileTo (f));
        ASSERT_TRUE (store.loadSong (f)) << name;
        ASSERT_TRUE (store.saveNow());
        // The comparison starts from the store's own first save and not from the bundled file,
        // whose formatting may differ. From then on, loading and saving must not change a byte.
        const auto first = f.loadFileAsString();
        ASSERT_TRUE (store.loadSong (f));
        EXPECT_EQ (store.songText(), first) << name;
        ASSERT_TRUE (store.saveNow());
        EXPECT_EQ (f.loadFileAsString(), first) << name;
        ++checked;
    }
    EXPECT_GT (checked, 0);
}

TEST_F (StoreTest, TwoWindowsOnOneFileNeverOverwriteEachOther)
{
    // Two stores on one song file stand for two windows. Each edits notes of
    // a track (a block edit) and saves by the autosave; a save finds the file
    // changed by the other and merges, or refuses with a message when both
    // changed the same track. Nothing either saved is lost.
    const auto f = put ("songs/demo.json", songJson (120, 3));
    // The second store has its own history, countdown and known file state. It shares the song
    // file and the journal folder with the first, as two windows would.
    SongStore other;
    Recorder otherRec;
    otherRec.install (other);
    ASSERT_TRUE (store.loadSong (f));
    ASSERT_TRUE (other.loadSong (f));

    auto moveNote = [] (SongStore& s, int track, double start) {
        s.song.tracks[(size_t) track].notes[0].start = start;
        s.armAutosave();
    };
    // Runs the ticks until the countdown is idle. It ends only if a refused save clears the
    // countdown too, or the conflict below would loop forever.
    auto autosave = [] (SongStore& s) {
        while (s.autosaveCountdown >= 0)
            s.tickAutosave();
    };
    auto onDisk = [&] {
        Song s;
        EXPECT_TRUE (parseSong (f, s));
        return s;
    };

    // Different tracks, then the tempo against a track: merged both ways.
    moveNote (store, 0, 1.0);
    autosave (store);
    // The other store loaded before the first one saved, so its track 0 still starts at 0. Writing
    // its song as it stands would undo the move to 1.0, so the save has to merge.
    moveNote (other, 1, 2.0);
    autosave (other);
    auto disk = onDisk();
    EXPECT_EQ (disk.tracks[0].notes[0].start, 1.0);
    EXPECT_EQ (disk.tracks[1].notes[0].start, 2.0);
    EXPECT_EQ (other.song.tracks[0].notes[0].start, 1.0); // the merge shows in the saving window
    EXPECT_TRUE (otherRec.has ("activity:[sync] merged the changes another window saved into this save"));

    // This store has not yet seen track 1 moved to 2.0. It did not change that track itself, so
    // the merge must take the file's version and only add the tempo.
    store.song.bpm = 99;
    store.armAutosave();
    autosave (store);
    disk = onDisk();
    EXPECT_EQ (disk.bpm, 99.0);
    EXPECT_EQ (disk.tracks[1].notes[0].start, 2.0);

    // A track added here and one removed there.
    auto added = other.song.tracks[2];
    added.name = "new";
    other.song.tracks.push_back (added);
    other.armAutosave();
    store.song.tracks.erase (store.song.tracks.begin() + 2);
    store.armAutosave();
    // The file first gets four tracks: t0, t1, t2 and new. The second save then removes t2 but
    // must keep the track it does not know, which leaves "new" at index 2. The tempo of 99 must
    // survive a save by the window that still had 120.
    autosave (other);
    autosave (store);
    disk = onDisk();
    ASSERT_EQ (disk.tracks.size(), 3u);
    EXPECT_EQ (disk.tracks[2].name, "new");
    EXPECT_EQ (disk.bpm, 99.0);

    // Both move the first note of one track: the later save is refused, the
    // file keeps the first window's, the second keeps its own in the journal.
    const auto before = juce::File (f).loadFileAsString();
    // The file gets 3.0 while the other store still knows 1.0 and moves the same note to 5.0. Both
    // sides then differ from the last common state, so neither value can be chosen without losing
    // an edit.
    moveNote (store, 0, 3.0);
    autosave (store);
    moveNote (other, 0, 5.0);
    // Cleared after the first store has saved, so the entries checked below come from the refused
    // save alone.
    rec.calls.clear();
    otherRec.calls.clear();
    autosave (other);
    EXPECT_EQ (onDisk().tracks[0].notes[0].start, 3.0);
    EXPECT_EQ (otherRec.count ("narrate2:not saved: 'demo' changed in another window, and both windows changed track 't0'"), 1);
    EXPECT_FALSE (otherRec.has ("saved"));
    EXPECT_EQ (other.song.tracks[0].notes[0].start, 5.0); // its edit is still shown
    Song newest;
    // Both stores write to this journal, so the newest copy need not be the refused one. Any copy
    // with a start of 5.0 will do, since only the other store used that value.
    const auto copies = journal.findChildFiles (juce::File::findFiles, false, "demo*");
    ASSERT_FALSE (copies.isEmpty());
    bool journaled = false;
    for (const auto& c : copies)
        journaled = journaled || (parseSong (c, newest) && newest.tracks[0].notes[0].start == 5.0);
    EXPECT_TRUE (journaled);
    // The refused window does not silently adopt theirs either.
    EXPECT_NE (other.checkChangedElsewhere (false, false), SongStore::SyncOutcome::adopted);
    EXPECT_EQ (other.song.tracks[0].notes[0].start, 5.0);
    // Opening the song again is the way out: theirs, then saves work again.
    ASSERT_TRUE (other.loadSong (f));
    EXPECT_EQ (other.song.tracks[0].notes[0].start, 3.0);
    moveNote (other, 1, 7.0);
    autosave (other);
    EXPECT_EQ (onDisk().tracks[1].notes[0].start, 7.0);
    EXPECT_NE (juce::File (f).loadFileAsString(), before);
}
