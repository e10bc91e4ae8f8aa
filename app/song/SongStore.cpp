/*
 * Keeps one song in memory in step with its file, its journal copies and the undo history, and
 * tells the window through hooks. Loading, undo, redo and adopting another window's file replace
 * the whole song, then ask for engine, lane and label rebuilds. Saving first compares the file
 * with the version last seen; when they differ, the song remembered from that moment is the common
 * ancestor for a three-way merge. While the autosave countdown runs, switching songs saves first
 * and a changed file is not adopted.
 */
#include "song/SongStore.h"
#include <song/RunSettings.h>
#include "song/SongMerge.h"

#include "song/AtomicFile.h"
#include "song/PayloadRoot.h"
#include "song/SongFile.h"
#include "song/SongJson.h"
#include "song/SongPaths.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace veskdaw
{

// ------------------------------------------------------------------ free functions

SongReadResult readSongWithRecovery (const juce::File& file, const juce::File& journal, Song& song)
{
    SongReadResult result;
    {
        Song scratch;
        if (parseSong (file, scratch))
        {
            song = std::move (scratch);
            result.ok = true;
            return result;
        }
    }

    const auto copies = journalCopiesOf (journal, file.getFileNameWithoutExtension());
    // The copies come oldest first, so the walk runs backwards: with three copies it tries index
    // 2, then 1, then 0, and stops at the first that parses.
    for (int i = copies.size(); --i >= 0;)
    {
        Song scratch;
        if (! parseSong (copies.getReference (i), scratch))
            continue;

        result.ok = true;
        result.recoveredFrom = copies.getReference (i);

        // Keep whatever the damaged file holds before it is replaced; when it
        // cannot be kept, leave it in place (the song still loads).
        const bool present = file.existsAsFile();
        if (present)
            result.keptAside = keepDamagedAside (file, juce::Time::currentTimeMillis());
        // A file that is not there has nothing to keep and is written straight away; an existing
        // one is replaced only once its bytes are kept aside. This must come before scratch is
        // moved from.
        if (! present || result.keptAside != juce::File())
            result.rewritten = writeTextAtomically (file, songToJsonText (scratch));

        song = std::move (scratch);
        return result;
    }
    return result;
}

// Takes the latest clip end in beats, turns it into a bar position and rounds up: a position of
// 2.5 gives 3 bars, while 4.0000000001 less 1e-9 still gives 4.
void growToCoverClips (Song& song)
{
    double end = 0.0;
    for (const auto& t : song.tracks)
        for (const auto& c : t.audioClips)
            if (c.lengthBeats > 0.0)
                end = std::max (end, c.startBeat + c.lengthBeats);
    // A clip that ends exactly on a bar line must not gain a bar from
    // rounding noise in the meter walk.
    const double bars = std::ceil (song.barAtBeat (end) - 1e-9);
    if (song.lengthBars < bars)
        song.lengthBars = bars;
}

juce::String saveChipText (bool dirty, int countdownTicks, juce::uint32 nowMs, juce::uint32 lastSaveMs)
{
    // Counts 30 ticks to the second and adds 1 so that the chip does not show 0s: 29 ticks give
    // 1s, 30 give 2s, and -1 is raised to 0 and gives 1s.
    if (dirty)
        return juce::String (std::max (0, countdownTicks) / 30 + 1) + "s";
    // A song at rest changes the chip once a minute at most.
    const juce::uint32 elapsed = nowMs - lastSaveMs; // the counter may wrap
    // Unsigned subtraction stays right across a wrap: a save at 4294967000 seen at 500 gives 796
    // ms, still "saved".
    if (elapsed < 60000u)
        return "saved";
    if (elapsed < 3600000u)
        return juce::String (elapsed / 60000u) + "m";
    return juce::String (elapsed / 3600000u) + "h";
}

// ------------------------------------------------------------------ SongStore

SongStore::SongStore() : lastSaveMs (juce::Time::getMillisecondCounter()) {}

void SongStore::report (const juce::String& line)
{
    if (hooks.appendActivity)
        hooks.appendActivity (line);
}

void SongStore::updateUndoButtons()
{
    if (hooks.setUndoRedoEnabled)
        hooks.setUndoRedoEnabled (history.canUndo(), history.canRedo());
}

// Marks the file's present state as known to this store. Call it right after a read or write,
// since base becomes the ancestor of the next merge. It also lifts a refusal, so
// checkChangedElsewhere may adopt the file again.
void SongStore::noteFileVersion()
{
    seenVersion = fileVersionOf (songFile);
    songStamp = seenVersion.modifiedMs;
    base = song;
    haveBase = true;
    refusedSave = false;
}

// Decides for saveNow whether the file may be overwritten, without writing the song file itself.
// On Guard::write a merge may have replaced song, so the caller has to make its text afterwards.
SongStore::Guard SongStore::guardAgainstOtherWindows()
{
    if (! haveBase || songFile == juce::File())
        return Guard::write;
    const auto onDisk = fileVersionOf (songFile);
    if (onDisk.modifiedMs == 0 && onDisk.inode == 0)
        return Guard::write; // gone: nothing of theirs to lose
    if (onDisk == seenVersion)
        return Guard::write;

    Song theirs;
    if (! parseSong (songFile, theirs))
    {
        // not a song (a damaged or foreign write): its bytes are kept aside
        const auto aside = songFile.getSiblingFile (songFile.getFileName() + ".damaged-"
                                                    + juce::String (juce::Time::currentTimeMillis()));
        // Without a copy set aside, overwriting would destroy the bytes of that write, so the save
        // is refused.
        if (! songFile.copyFileTo (aside))
            return Guard::refuse;
        report ("[sync] kept the unreadable " + songFile.getFileName() + " as " + aside.getFileName());
        return Guard::write;
    }
    Song merged;
    juce::String conflict;
    if (! mergeSongs (base, song, theirs, merged, conflict))
    {
        if (hooks.narrate)
            hooks.narrate (2, "not saved: '" + songName + "' changed in another window, and both windows changed "
                                  + conflict + " - this window's version is kept in the journal; open the song again to see theirs");
        return Guard::refuse;
    }
    // Compared before the move, while song still holds this window's version. Equal text means the
    // merge brought nothing new here, so the engine and lanes need no rebuild.
    const bool tookTheirs = songToJsonText (merged) != songToJsonText (song);
    song = std::move (merged);
    if (tookTheirs)
    {
        report ("[sync] merged the changes another window saved into this save");
        // The full rebuild runs when the patch returns false or no patch hook is set. Passing true
        // lets the track count change, since the other window may have added or removed tracks.
        const bool patched = hooks.applyEngineDelta && hooks.applyEngineDelta (song, true);
        if (! patched && hooks.rebuildEngine)
            hooks.rebuildEngine (song);
        if (hooks.rebuildLanes)
            hooks.rebuildLanes();
        if (hooks.refreshTransportLabels)
            hooks.refreshTransportLabels();
    }
    return Guard::write;
}

juce::StringArray SongStore::songList() const
{
    return listSongNames (songsDir());
}

juce::File SongStore::freshSongFile (const juce::String& proposedName) const
{
    return veskdaw::freshSongFile (songsDir(), proposedName);
}

juce::String SongStore::songText() const
{
    return songToJsonText (song);
}

// A failed read returns before songFile and songName change. After a good one the members are set
// first, because the hooks and inspectLeftoverTake work on the new song.
bool SongStore::loadSong (const juce::File& file)
{
    if (hooks.stopPlayback)
        hooks.stopPlayback();

    // Edits of the song being left that still wait for the autosave are
    // written first; otherwise switching songs within a second of an edit
    // would drop it. (Not when the same file is read again: that file may be
    // damaged and is about to be recovered, so it must not be overwritten.)
    if (autosaveCountdown > 0 && songFile != juce::File() && songFile != file)
        saveNow();

    // Temporaries of writers that were killed mid-save are of no use.
    removeStaleTemporaries (songsDir());
    removeStaleTemporaries (journalDir());
    // and so are the tools' temporaries that no running job can still own.
    const auto now = juce::Time::currentTimeMillis();
    removeToolTemporaries (songsDir(), now);
    removeToolTemporaries (songsDir().getChildFile ("media"), now);
    removeStaleToolFolders (juce::File ("/tmp"), now);

    Song loaded;
    const auto read = readSongWithRecovery (file, journalDir(), loaded);
    if (! read.ok)
    {
        if (hooks.narrate)
        {
            const auto why = songFileProblem (file);
            hooks.narrate (2, "failed to parse " + file.getFileName() + (why.isNotEmpty() ? " - " + why : juce::String()));
        }
        return false;
    }
    if (read.recoveredFrom != juce::File())
    {
        report ("[ui] RECOVERED " + file.getFileName() + " from journal " + read.recoveredFrom.getFileName());
        if (read.keptAside != juce::File())
            report ("[ui] kept the damaged file as " + read.keptAside.getFileName());
        if (hooks.addChat)
            hooks.addChat (1, "Recovered your session from the crash journal (" + read.recoveredFrom.getFileName()
                                  + "). Nothing was lost - the journal keeps your last 15 saves per song.");
    }

    song = std::move (loaded);
    growToCoverClips (song);

    songFile = file;
    songName = file.getFileNameWithoutExtension();
    if (hooks.showSongName)
        hooks.showSongName (songName);

    if (! veskdaw::runSettings().snapshot() && ! songName.startsWith ("_") && hooks.storeLastSong)
        hooks.storeLastSong (songName);

    if (hooks.songSwitched)
        hooks.songSwitched (songName);

    // The undo steps are whole texts of the song being left. If they were kept, an undo would
    // write that song into the new song's file, because restore saves at once.
    history.clear();
    updateUndoButtons();
    if (hooks.resetMuteSolo)
        hooks.resetMuteSolo (song);

    if (hooks.rebuildEngine)
        hooks.rebuildEngine (song);
    if (hooks.rebuildLanes)
        hooks.rebuildLanes();
    if (hooks.refreshTransportLabels)
        hooks.refreshTransportLabels();
    if (hooks.loadHistoryIfShown)
        hooks.loadHistoryIfShown();

    // Has to follow songSwitched, which clears the traces of a pending take and would wipe the one
    // opened here.
    inspectLeftoverTake();

    if (hooks.setTitle)
        hooks.setTitle ("VESK DAW - " + songName);
    if (hooks.setStatus)
        hooks.setStatus (songName + "  |  " + juce::String ((int) song.tracks.size()) + " tracks");

    // Taken after any recovery has rewritten the file, so that rewrite is not later mistaken for
    // another window's change.
    noteFileVersion();
    syncWarned = false;

    if (hooks.startSongAnalysis)
        hooks.startSongAnalysis();
    return true;
}

// Decides by which take files exist: a take with a preview is deleted whole, a take equal to the
// song is deleted, another take is opened for a decision, and a preview without a take is deleted.
void SongStore::inspectLeftoverTake()
{
    const auto songs = songsDir();
    const auto json = takeFileFor (songs, songName, ".json");
    const auto wav = takeFileFor (songs, songName, ".wav");
    const auto preview = takeFileFor (songs, songName, ".preview");

    if (json.existsAsFile() && preview.existsAsFile())
    {
        json.deleteFile();
        preview.deleteFile();
        wav.deleteFile();
        report ("[ui] cleared an orphaned time-machine preview");
        return;
    }
    if (json.existsAsFile())
    {
        Song take;
        // Both sides go through songToJsonText, so spacing in the take file does not count as a
        // difference. A take that does not parse goes on to openPendingTake.
        if (parseSong (json, take) && songToJsonText (take) == songToJsonText (song))
        {
            json.deleteFile();
            wav.deleteFile();
            report ("[ui] cleared a no-op leftover take (identical to the song)");
            return;
        }
    }
    if (json.existsAsFile())
    {
        report ("[ui] found a pending take for " + songName);
        if (hooks.openPendingTake)
            hooks.openPendingTake ("_prop_" + songName);
        return;
    }
    preview.deleteFile();
}

bool SongStore::saveNow()
{
    lastSaveMs = juce::Time::getMillisecondCounter();
    if (songFile == juce::File())
    {
        autosaveCountdown = -1;
        return false;
    }

    // The file may have been saved by another window since this one read or
    // wrote it: their change is merged in, or this save is refused.
    const bool refused = guardAgainstOtherWindows() == Guard::refuse;

    // Made after the guard, which may have merged changes into song. The text must live until the
    // journal copy is written, since bytes points into it.
    const auto text = songToJsonText (song);
    const char* bytes = text.toRawUTF8();
    const size_t size = std::strlen (bytes);

    juce::String error;
    const bool written = ! refused && writeFileAtomically (songFile, bytes, size, &error);
    if (refused)
    {
        // The countdown ends at -1 even after a refusal, so this flag is what stops
        // checkChangedElsewhere from adopting the other window's file over the edits.
        refusedSave = true;
        syncWarned = true;
    }
    else if (written)
    {
        noteFileVersion();
        syncWarned = false;
        saveFailed = false;
        if (hooks.songSaved)
            hooks.songSaved();
    }
    else if (! saveFailed)
    {
        // Reported once until a save succeeds again, so that the autosave
        // does not pile up error cards.
        saveFailed = true;
        if (hooks.narrate)
            hooks.narrate (2, "could not save " + songFile.getFileName() + " - " + error);
    }

    // The journal copy holds the same bytes; it is written even when the
    // song file could not be, so the edit survives in the journal.
    const auto name = songName.isNotEmpty() ? songName : songFile.getFileNameWithoutExtension();
    const auto journal = journalDir();
    // Old copies are pruned only after a new one was written, so failing writes do not shrink the
    // journal.
    if (writeJournalCopy (journal, name, bytes, size, juce::Time::currentTimeMillis()) != juce::File())
        pruneJournal (journal, name, kJournalKeep);

    autosaveCountdown = -1;
    return written;
}

void SongStore::snapshot()
{
    snapshot (songText());
}

void SongStore::snapshot (juce::String songTextBefore)
{
    // Read before and after the push, so the note appears only when this very push dropped steps.
    const int droppedBefore = history.droppedForSize();
    history.push (std::move (songTextBefore));
    updateUndoButtons();
    if (history.droppedForSize() > droppedBefore && hooks.setStatus)
        hooks.setStatus (undoLimitNote());
}

bool SongStore::dropSnapshotOf (const juce::String& text)
{
    if (history.undoStack.empty() || history.undoStack.back() != text)
        return false;
    history.dropNewest();
    updateUndoButtons();
    return true;
}

juce::String SongStore::undoLimitNote() const
{
    if (history.droppedForSize() == 0)
        return {};
    // The shift divides by 1048576, so a limit of 8388608 bytes would read as 8 MB.
    return "undo reaches back " + juce::String ((int) history.undoStack.size())
           + " steps - older ones were dropped to keep the history under "
           + juce::String ((int) (UndoHistory::kMaxBytes >> 20)) + " MB";
}

void SongStore::undo()
{
    auto text = history.takeUndo (songText());
    if (! text)
    {
        report ("[ui] nothing to undo");
        return;
    }
    restore (*text);
    updateUndoButtons();
    if (hooks.afterUndoRedo)
        hooks.afterUndoRedo();
    report ("[ui] undo");
}

void SongStore::redo()
{
    auto text = history.takeRedo (songText());
    if (! text)
        return;
    restore (*text);
    updateUndoButtons();
    if (hooks.afterUndoRedo)
        hooks.afterUndoRedo();
    report ("[ui] redo");
}

// The song is replaced before saveNow, which writes that member. The rebuild hooks come after it,
// because the save may merge in another window's changes.
bool SongStore::restore (const juce::String& text)
{
    Song restored;
    if (! parseSongText (text, restored))
        return false;
    song = std::move (restored);
    saveNow();
    if (hooks.rebuildEngine)
        hooks.rebuildEngine (song);
    if (hooks.rebuildLanes)
        hooks.rebuildLanes();
    if (hooks.rebuildRollRows)
        hooks.rebuildRollRows();
    if (hooks.refreshTransportLabels)
        hooks.refreshTransportLabels();
    return true;
}

void SongStore::reloadAcceptedSong()
{
    Song fresh;
    if (! parseSong (songFile, fresh))
    {
        // Unlike this method, loadSong can recover from the journal, and it does its own resets
        // and rebuilds.
        loadSong (songFile);
        return;
    }
    song = std::move (fresh);
    // Noted before growToCoverClips, so base holds the song as the file has it, without a length
    // raised in memory.
    noteFileVersion();
    growToCoverClips (song);

    history.clear();
    updateUndoButtons();
    if (hooks.resetMuteSolo)
        hooks.resetMuteSolo (song);

    const bool patched = hooks.applyEngineDelta && hooks.applyEngineDelta (song, true);
    if (! patched && hooks.rebuildEngine)
        hooks.rebuildEngine (song);

    if (hooks.rebuildLanes)
        hooks.rebuildLanes();
    if (hooks.refreshTransportLabels)
        hooks.refreshTransportLabels();
    if (hooks.hearStripShowSong)
        hooks.hearStripShowSong();
    if (hooks.startSongAnalysis)
        hooks.startSongAnalysis();
}

// From 30, the first 29 calls return false and the thirtieth saves. True says that saveNow ran,
// not that the write succeeded.
bool SongStore::tickAutosave()
{
    if (autosaveCountdown <= 0)
        return false;
    if (--autosaveCountdown > 0)
        return false;
    saveNow();
    return true;
}

SongStore::SyncOutcome SongStore::checkChangedElsewhere (bool busy, bool dragging)
{
    if (songFile == juce::File() || ! songFile.existsAsFile())
        return SyncOutcome::nothing;
    const auto now = fileVersionOf (songFile);
    // With no recorded stamp there is nothing to compare, so the present version becomes the
    // starting point and nothing is reloaded.
    if (songStamp == 0)
    {
        seenVersion = now;
        songStamp = now.modifiedMs;
        return SyncOutcome::nothing;
    }
    if (now == seenVersion && now.modifiedMs == songStamp)
        return SyncOutcome::nothing;

    // The recorded version stays untouched here, so the next saveNow still sees the difference and
    // merges.
    if (autosaveCountdown >= 0 || refusedSave)
    {
        if (syncWarned)
            return SyncOutcome::nothing;
        syncWarned = true;
        report ("[sync] '" + songName + "' changed in another window while this one has edits pending - your next save merges theirs in, or says why it cannot");
        if (hooks.setStatus)
            hooks.setStatus ("song changed in another window (edits pending here)");
        return SyncOutcome::warned;
    }
    // Deferring records nothing, so the next check finds the same difference and tries again.
    if (busy || dragging)
        return SyncOutcome::deferred;

    // Recorded before the reload: when neither the file nor a journal copy can be read,
    // noteFileVersion is not reached, and without this each check would try the same file again.
    seenVersion = now;
    songStamp = now.modifiedMs;
    syncWarned = false;
    reloadAcceptedSong();
    report ("[sync] adopted changes from another window");
    if (hooks.setStatus)
        hooks.setStatus ("synced from another window");
    return SyncOutcome::adopted;
}

} // namespace veskdaw
