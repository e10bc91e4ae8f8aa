#pragma once
// The document store of the main window: the current song, its file and
// name, loading (with recovery from the save journal), saving (song file plus
// a timed journal copy, the newest 15 per song kept), undo and redo through
// whole-song snapshots, re-reading the file after an accepted take or a save
// by another window, the autosave countdown and the other-window check.
//
// Everything the window does around these operations (chat lines, status,
// engine and lane rebuilds ...) goes through the hooks, each optional, so the
// store runs and is tested without a window. All of it runs on the message
// thread.
//
// Every file write is atomic (AtomicFile.h). A damaged song file is kept as
// "<name>.json.damaged-<ms>" before a recovered journal copy replaces it.

#include "song/AtomicFile.h"
#include "song/Song.h"
#include "song/UndoHistory.h"

#include <functional>

namespace veskdaw
{

// What the window does around the store. A hook left empty is skipped.
struct SongStoreHooks
{
    std::function<void()> stopPlayback;
    // One narration line routed by its prefix ("[ui] ...", "[sync] ...").
    std::function<void (const juce::String& line)> appendActivity;
    // A chat message (ChatPanel kind: 1 producer text ...).
    std::function<void (int kind, const juce::String& text)> addChat;
    // Level 0 status line, 1 status line with "! ", 2+ error card.
    std::function<void (int level, const juce::String& text)> narrate;
    // The song chooser shows this name (without notification).
    std::function<void (const juce::String& name)> showSongName;
    // Remember the name as the UI preference "lastSong".
    std::function<void (const juce::String& name)> storeLastSong;
    // A song became current by loadSong: replay its conversation when the
    // chat shows another song's, restore its genre choice, clear every trace
    // of a pending take.
    std::function<void (const juce::String& name)> songSwitched;
    std::function<void (bool canUndo, bool canRedo)> setUndoRedoEnabled;
    // Muted set from the tracks' flags; solo set emptied.
    std::function<void (const Song& song)> resetMuteSolo;
    std::function<void (const Song& song)> rebuildEngine;
    // Patch the live engine; false when it cannot (nothing changed then).
    std::function<bool (const Song& song, bool allowTrackCountChange)> applyEngineDelta;
    std::function<void()> rebuildLanes;
    std::function<void()> refreshTransportLabels;
    std::function<void()> loadHistoryIfShown;
    // A leftover take of the song is to be reviewed: set the surgical verdict
    // to void and open "_prop_" + name as a proposal.
    std::function<void (const juce::String& takeName)> openPendingTake;
    std::function<void (const juce::String& title)> setTitle;
    std::function<void (const juce::String& text)> setStatus;
    // Energy curve (empty name) and chord vote for the current song.
    std::function<void()> startSongAnalysis;
    // The song file was just written (the engine-room picture is redrawn).
    std::function<void()> songSaved;
    std::function<void()> rebuildRollRows;
    // After an undo or redo: the score page drops its selection (unless it
    // shows a take's ghosts), re-lays out and repaints when visible.
    std::function<void()> afterUndoRedo;
    std::function<void()> hearStripShowSong;
};

// How a song file was read by readSongWithRecovery.
struct SongReadResult
{
    bool ok = false;             // `song` was filled (from the file or a copy)
    juce::File recoveredFrom;    // the journal copy used, when the file was damaged
    juce::File keptAside;        // where the damaged file's bytes were kept
    bool rewritten = false;      // the recovered song was written over the file
};

// Reads a song file; when it does not parse or holds no track, the newest of
// the song's journal copies (in journal) that parses is used instead, the
// damaged file is kept aside and the recovered song is written over it.
// `song` is only changed when the result is ok.
SongReadResult readSongWithRecovery (const juce::File& file, const juce::File& journal, Song& song);

// Raises lengthBars so that the song covers its audio clips (clips with a
// length above 0); never lowers it.
void growToCoverClips (Song& song);

// The text of the save chip: seconds to the autosave while dirty, else the
// time since the last save in whole minutes ("saved" for the first minute,
// "2m", then whole hours "3h"), so a song at rest changes it once a minute
// at most.
juce::String saveChipText (bool dirty, int countdownTicks, juce::uint32 nowMs, juce::uint32 lastSaveMs);

class SongStore
{
public:
    static constexpr int kJournalKeep = 15;
    static constexpr int kAutosaveTicks = 30;

    SongStore();

    SongStoreHooks hooks;

    // Document state (the main window's members).
    Song song;
    juce::File songFile;
    juce::String songName;        // file name without ".json"; empty while none is loaded
    UndoHistory history;
    int autosaveCountdown = -1;   // UI ticks to the autosave; -1 nothing pending
    juce::uint32 lastSaveMs = 0;  // millisecond counter at the last save
    juce::int64 songStamp = 0;    // modification time (ms) of the file as last saved or loaded
    bool syncWarned = false;      // the changed-elsewhere warning was given

    // ---- songs folder
    juce::StringArray songList() const;                         // names for the chooser
    juce::File freshSongFile (const juce::String& proposedName) const;

    // ---- load and save
    // Makes the file the current song. Edits of another current song that
    // wait for the autosave are saved first. False (and the current song
    // kept) when neither the file nor a journal copy parses.
    bool loadSong (const juce::File& file);
    // Writes the song file and a journal copy. False when there is no song
    // file or the song file could not be written (reported once per run of
    // failures as an error card). When another window saved the file since
    // this store last read or wrote it, their change is merged into the song
    // first (SongMerge); when both changed the same member or track the file
    // is left as they wrote it, the save refused with an error card, and
    // this window's song kept in the journal.
    bool saveNow();

    // ---- undo
    juce::String songText() const; // the current song as snapshot / file text
    // Records the song before an edit. When that drops old steps to keep the
    // history's bytes bounded, the status line says so (undoLimitNote).
    void snapshot();
    // The same for the song's text from before an edit that has already run
    // (a change that could only be seen to do something afterwards).
    void snapshot (juce::String songTextBefore);
    // Takes the newest undo step back when it holds `text`, the song as it
    // is now: an edit that came back to where it began. True when it did.
    bool dropSnapshotOf (const juce::String& text);
    // What the status line says while undo reaches back fewer steps than
    // usual because old ones were dropped for their size; empty otherwise.
    juce::String undoLimitNote() const;
    void undo();
    void redo();
    // Makes a snapshot text the current song (saved at once). False when the
    // text holds no valid song; then nothing changes.
    bool restore (const juce::String& text);
    // Re-reads the song file after an accepted take or another window's save.
    void reloadAcceptedSong();

    // ---- periodic work of the UI tick
    // An edit that is saved later: the countdown starts at 30 ticks.
    void armAutosave() { autosaveCountdown = kAutosaveTicks; }
    // One tick of the countdown; true when it saved.
    bool tickAutosave();

    enum class SyncOutcome { nothing, warned, deferred, adopted };
    // The check for a song file changed by another window (every 45th tick):
    // adopts the file when nothing is pending here, warns once while edits
    // wait to be saved, waits while busy or while the mouse drags. A change
    // is any new modification time (to the millisecond), inode or size.
    SyncOutcome checkChangedElsewhere (bool busy, bool dragging);

private:
    void updateUndoButtons();
    void report (const juce::String& line);
    void inspectLeftoverTake();
    void noteFileVersion();
    enum class Guard { write, refuse };
    Guard guardAgainstOtherWindows();
    bool saveFailed = false;
    Song base;               // the song as this store last read or wrote it
    bool haveBase = false;
    bool refusedSave = false; // the last save was refused over another window's change
    FileVersion seenVersion;      // songStamp plus inode and size, to see a rewrite within one millisecond
};

} // namespace veskdaw
