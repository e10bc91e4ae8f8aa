/*
 * Carries out the editor's hand gestures on the live session and logs a named pass or fail for
 * each. runHandsSelfTest keeps copies of the session's state, points the store at a scratch file
 * and sets up a Guard that puts things back when the function is left. It then works through
 * drops, block edits, roll and chat, track structure, clips, sections, commands, views and note
 * chance. These share one song and change it as they go, so some checks read what earlier ones
 * left, while others first set the shape they need.
 */
#include "diagnostics/HandsSelfTest.h"
#include "diagnostics/CheckSongs.h"

#include <edits/LaneSelection.h>
#include <edits/TrackEdits.h>
#include <media/FileDrops.h>
#include <engine/bridge/Clips.h>
#include <session/SongSession.h>
#include <song/PayloadRoot.h>
#include <song/SongFile.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace veskdaw
{

namespace
{
using checks::keepTracks;
using checks::testNote;

// Runs the clean-up once, however the test is left.
struct Guard
{
    // It is called without a test for empty, so a Guard must be given a function when it is made.
    // It must not be copied either, as each copy would run the clean-up again.
    std::function<void()> cleanUp;
    ~Guard() { cleanUp(); }
};

std::vector<double> blockStarts (const Song& s, const LaneSelection& sel)
{
    // Gathers the starts over all selected tracks and passes over track or note indices the song
    // no longer has. Sorting makes the lists before and after a move comparable pair by pair,
    // whatever order the notes are stored in.
    std::vector<double> out;
    for (const auto& [t, set] : sel.notes)
        if (t >= 0 && t < (int) s.tracks.size())
            for (auto i : set)
                if (i < s.tracks[(size_t) t].notes.size())
                    out.push_back (s.tracks[(size_t) t].notes[i].start);
    std::sort (out.begin(), out.end());
    return out;
}

int receiptLines (const juce::File& f)
{
    // Trimming keeps blank lines at either end out of the count, and a file that does not exist
    // reads as empty text and gives 0.
    const auto text = f.loadFileAsString().trim();
    return text.isEmpty() ? 0 : juce::StringArray::fromLines (text).size();
}

bool near (double a, double b, double tol = 1e-6)
{
    return std::abs (a - b) < tol;
}

// One second of silence at 44.1 kHz: the clip checks' audio file.
bool writeSilence (const juce::File& f)
{
    f.getParentDirectory().createDirectory();
    // An output stream on an existing file would write on at its end, so an old file is removed
    // first.
    f.deleteFile();
    std::unique_ptr<juce::OutputStream> out (f.createOutputStream());
    if (out == nullptr)
        return false;
    juce::WavAudioFormat wav;
    // The writer takes over the stream only when it was created. Until that is certain the
    // unique_ptr keeps it, so a failure frees it here; after the release the writer alone owns it,
    // and its end, on return, completes and closes the file.
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (out.get(), 44100.0, 1, 16, {}, 0));
    if (w == nullptr)
        return false;
    out.release();
    juce::AudioBuffer<float> silence (1, 44100);
    silence.clear();
    return w->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
}

//==============================================================================
// The drops: the fixtures' files dropped where a hand drops them, through
// the same route the window's drop handler takes.
void dropChecks (HandsCheckHost& host, CheckLog& log, const juce::File& fixtures)
{
    // These refer to the session's own song and selection, so they show each drop's result without
    // being fetched again.
    auto& song = host.handsSession().store.song;
    auto& sel = host.handsSession().selection;
    const auto wav = fixtures.getChildFile ("hands.wav"), mid = fixtures.getChildFile ("hands.mid"),
               mp3 = fixtures.getChildFile ("hands.mp3");
    auto count = [&] { return (int) song.tracks.size(); };
    auto lastClipStart = [&] (int t) {
        const auto& clips = song.tracks[(size_t) t].audioClips;
        return clips.empty() ? -1.0 : clips.back().startBeat;
    };

    // A file from outside the payload is copied into songs/media by a drop
    // job before its clip lands (a conversion too): each check waits for the
    // drop's jobs to end, as a hand would wait for the clip to appear.
    const auto drop = [&host] (const juce::File& f, int lane, double beat) {
        host.handsDropFile (f, lane, beat);
        // The message loop has to run while waiting, or results handed to the message thread would
        // never arrive. The wait ends after 600 turns of 100 ms, about a minute, and a job that
        // hangs then shows up as a failed check.
        for (int i = 0; i < 600 && host.handsDropsBusy(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    };

    // 1-3: audio onto the empty rail, a MIDI lane and an audio lane.
    const int n0 = count();
    // The clip must land on the start of the bar under the hand: beat 9.7 lies in the bar from 8
    // to 12, so 8, the third bar. In the same way 17.3 below gives 16 and 5.0 gives 4.
    drop (wav, -1, 9.7);
    log.check ("wav -> empty rail = new audio track, clip AT bar 3",
               count() == n0 + 1 && ! song.tracks.back().audioClips.empty()
                   && near (song.tracks.back().audioClips.front().startBeat, 8.0) && song.tracks.back().source.kind == "audio");
    const int n1 = count();
    drop (wav, 0, 17.3);
    log.check ("wav -> MIDI lane = NEW audio track BELOW it, clip AT the bar",
               count() == n1 + 1 && song.tracks[0].audioClips.empty() && count() >= 2 && song.tracks[1].source.kind == "audio"
                   && near (lastClipStart (1), 16.0));
    // The second drop put a track in at index 1 and moved those below down by one. With two tracks
    // at first, the first drop's track was at index 2 and is now at 3, which is n0 + 1; it already
    // holds the clip at beat 8, so this drop makes two.
    const int layered = n0 + 1;
    drop (wav, layered, 17.3);
    log.check ("wav -> audio lane layers AT the bar", count() == n1 + 1 && layered < count()
                                                          && song.tracks[(size_t) layered].audioClips.size() == 2
                                                          && near (lastClipStart (layered), 16.0));

    // 4: audio the readers refuse goes through the converter first.
    if (mp3.existsAsFile())
    {
        const int before = count();
        drop (mp3, -1, 1.0);
        bool ok = count() == before + 1 && ! song.tracks.back().audioClips.empty();
        if (ok)
        {
            // The clip names its file relative to the payload root. A length above zero shows that
            // the converted file can really be opened and read, which its ending alone would not.
            const auto file = song.tracks.back().audioClips.back().file;
            ok = file.endsWithIgnoreCase (".wav") && drops::audioFileSeconds (veskdawRoot().getChildFile (file)) > 0.0;
        }
        log.check ("mp3 -> transcoded to a readable WAV clip on a new track", ok);
    }

    // 5-6: past the end the timeline grows, the ruler with it.
    double length = song.lengthBars;
    // The target lies well past the end: a song of 8 bars is dropped on at beat 69 and must grow
    // to hold at least that beat. The length is read again before the MIDI drop, as this one has
    // changed it.
    drop (wav, -1, 4.0 * length + 37.0);
    log.check ("audio past the end GROWS the timeline (the world follows the music)",
               song.lengthBars > length && song.totalBeats() >= 4.0 * length + 37.0
                   && host.handsRulerBeats() >= song.totalBeats() - 1.0e-6);
    length = song.lengthBars;
    const int n5 = count();
    drop (mid, -1, 4.0 * length + 4.0);
    log.check ("midi past the end grows the timeline too (no silent discard)",
               count() == n5 + 1 && ! song.tracks.back().notes.empty() && song.totalBeats() >= 4.0 * length + 4.0);

    // 7: a drop in agent mode answers on the stage and leaves agent mode.
    const int n6 = count();
    host.testSetAgentMode (true);
    // Lane 0 holds MIDI, so the new audio track appears at index 1 as it did in the second check.
    drop (wav, 0, 5.0);
    log.check ("agent-mode drop mints the track AND the stage answers (veil exits)",
               count() == n6 + 1 && ! host.testAgentMode() && song.tracks[1].source.kind == "audio"
                   && near (lastClipStart (1), 4.0));

    // 8: MIDI onto a lane merges and selects what it brought.
    const size_t notes0 = song.tracks[0].notes.size();
    drop (mid, 0, 0.0);
    log.check ("mid -> lane merges notes; selection = THE BLOCK",
               song.tracks[0].notes.size() > notes0 && sel.notes.count (0) > 0);
}
} // namespace

void runHandsSelfTest (HandsCheckHost& host, const juce::File& fixtures, const CheckLog::Printer& print,
                       const CheckLog::Printer& report)
{
    auto& session = host.handsSession();
    auto& store = session.store;
    auto& laneSel = session.selection;
    // The saved values are copies, not references, since the run overwrites the originals. The
    // song itself is kept as its text and parsed again at the end.
    const auto savedFile = store.songFile;
    const auto savedName = store.songName;
    const auto savedText = store.songText();
    const auto savedHistory = store.history;
    const auto savedSel = laneSel;
    const auto restoreState = host.handsHoldState();
    const juce::String scratchName = "_handstest_scratch";
    const auto scratch = juce::File::createTempFile ("handstest_song.json");
    const auto media = veskdawRoot().getChildFile ("songs").getChildFile (scratchName);
    // Dropped files from outside the payload are copied into songs/media:
    // the copies the run makes go again at its end.
    const auto mediaDir = veskdawRoot().getChildFile ("songs").getChildFile ("media");
    // Whether the folder was there, and which files it held, is noted before the first drop; the
    // clean-up can then remove just what the run added and leave the user's own media in place.
    const bool mediaExisted = mediaDir.isDirectory();
    juce::StringArray mediaBefore;
    for (const auto& f : mediaDir.findChildFiles (juce::File::findFiles, false))
        mediaBefore.add (f.getFileName());
    // The store is turned to the scratch file before the first edit, so that saves made through it
    // during the run go there and not into the user's song.
    store.songFile = scratch;
    store.songName = scratchName;
    store.history.clear();

    // The clean-up holds references to the locals above, so the Guard must be declared after them:
    // locals end in reverse order, and it then runs while they still exist.
    Guard guard { [&] {
        scratch.deleteFile();
        media.deleteRecursively();
        // Running drops are stopped before the media folder is swept, since a job still at work
        // could add a file after the sweep.
        if (host.handsDropsBusy())
            host.handsStopDrops(); // kills a conversion still running
        for (const auto& f : mediaDir.findChildFiles (juce::File::findFiles, false))
            if (! mediaBefore.contains (f.getFileName()))
                f.deleteFile();
        if (! mediaExisted)
            mediaDir.deleteRecursively();
        for (const auto& f : journalDir().findChildFiles (juce::File::findFiles, false, scratchName + "-*.json"))
            f.deleteFile();
        store.songFile = savedFile;
        store.songName = savedName;
        Song loaded;
        if (parseSongText (savedText, loaded))
            store.song = std::move (loaded);
        store.history = savedHistory;
        // Drops a countdown that a test edit may have started, so it does not lead to a save now
        // that the store points at the user's file again.
        store.autosaveCountdown = -1;
        session.edits.abandon();
        restoreState();
        // The engine and the lanes are rebuilt only once the old song is back in the store, as
        // both are made from it.
        session.rebuildEngine (store.song);
        host.testRebuildLanes();
        // The selection goes back last, after the lanes are rebuilt, and without its selected
        // notes and clips; the rest of it is kept.
        laneSel = savedSel;
        laneSel.notes.clear();
        laneSel.clips.clear();
    } };

    CheckLog log ("hands", print);
    auto& song = store.song;
    const auto receiptsFile = host.handsReceiptsFile();
    // The receipts file is the window's own and may already hold lines, so the later check counts
    // only from this number on.
    const int baseline = receiptLines (receiptsFile);

    // A block to carry: two tracks at least, notes on the first.
    keepTracks (song, std::max<size_t> (2, song.tracks.size()));
    if (song.tracks[0].notes.empty())
        song.tracks[0].notes = { testNote (0, 60), testNote (2, 64), testNote (4, 67) };
    session.rebuildEngine (song);
    host.testRebuildLanes();

    dropChecks (host, log, fixtures);

    host.handsSelectNotes (0);
    log.check ("lane menu: all notes of a lane = THE BLOCK", laneSel.notes.count (0) > 0
                                                               && laneSel.notes[0].size() == song.tracks[0].notes.size());
    const auto s0 = blockStarts (song, laneSel);
    const int undoBefore = (int) store.history.undoStack.size();
    host.testBlockMove (4.0, 0, false);
    const auto s1 = blockStarts (song, laneSel);
    bool moved = ! s0.empty() && s1.size() == s0.size();
    // A start may not pass the end of the song less 0.05 beats: in a song of 32 beats a note at 30
    // goes to 31.95, not 34. The limit never changes the order of the sorted starts, so comparing
    // them by index stays right.
    for (size_t i = 0; moved && i < s0.size(); ++i)
        moved = near (s1[i], std::min (s0[i] + 4.0, song.totalBeats() - 0.05));
    log.check ("BLOCK move +4 beats, block stays under the hand", moved);
    log.check ("one gesture = one undo step", (int) store.history.undoStack.size() == undoBefore + 1);

    // The clone must add one note to track 1 for each note in the block, and the selection must
    // pass to the copies: the delete that follows is right only if it takes those and leaves track
    // 1 with its m notes.
    const size_t m = song.tracks[1].notes.size();
    host.testBlockMove (0.0, 1, true);
    log.check ("BLOCK clone -> next lane (retrack copy)", song.tracks[1].notes.size() == m + s1.size());
    host.handsBlockDelete();
    log.check ("BLOCK delete removes the clone", song.tracks[1].notes.size() == m && laneSel.blockEmpty());

    host.handsSelectNotes (0);
    std::vector<int> pitches;
    for (const auto& n : song.tracks[0].notes)
        pitches.push_back (n.pitch);
    host.handsBlockTranspose (12);
    bool up = ! pitches.empty();
    // Pitches stop at 127, so 120 becomes 127 and not 132. That is why the way back is tested
    // through undo: moving down by 12 would give 115.
    for (size_t i = 0; up && i < pitches.size(); ++i)
        up = song.tracks[0].notes[i].pitch == std::min (127, pitches[i] + 12);
    host.testUndo();
    bool back = song.tracks[0].notes.size() == pitches.size();
    for (size_t i = 0; back && i < pitches.size(); ++i)
        back = song.tracks[0].notes[i].pitch == pitches[i];
    log.check ("BLOCK transpose +12, undo brings the pitches back", up && back);

    host.handsSelectNotes (0);
    const size_t before = song.tracks[0].notes.size();
    host.handsBlockCopy();
    host.handsBlockPaste();
    // Doubling the count shows that no note was lost or put elsewhere, and a selection with a
    // single track shows that the pasted block lies on track 0 alone.
    log.check ("BLOCK copy + paste: the notes land on their own track again",
               song.tracks[0].notes.size() == 2 * before && laneSel.notes.count (0) > 0 && laneSel.notes.size() == 1);
    // Move, clone, delete, transpose and paste make five edits. It is a lower bound, as the drops
    // before them may have filed receipts too.
    log.check ("hand receipts filed (origin:hand)", receiptLines (receiptsFile) >= baseline + 5);

    checkKeymapOverlay (log, host);

    {
        juce::StringArray files;
        const bool out = host.handsDragOut ("CTX\ntrack\n" + song.tracks[0].name, files);
        log.check ("lane header drags OUT as .mid", out && files.size() == 1 && juce::File (files[0]).getSize() >= 21);
    }
    checkRollPromptAndChat (log, host);

    // Structure: duplicated names stay unique, even at 24 characters.
    song.tracks[0].name = "abcdefghijklmnopqrstuvwx";
    // The name already has the full 24 characters, so a copy cannot simply add a number; it must
    // be shortened to make room and still differ from the other copy.
    host.handsDuplicateTrack (0);
    host.handsDuplicateTrack (0);
    juce::StringArray names;
    bool unique = song.tracks.size() >= 4;
    for (const auto& t : song.tracks)
    {
        unique = unique && ! names.contains (t.name) && t.name.length() <= 24;
        names.add (t.name);
    }
    log.check ("duplicate track: names stay unique at 24 characters", unique);
    const auto count = song.tracks.size();
    // The original leaves the front and one track behind the new first one is deleted, so the list
    // must be one shorter and must begin with a track of another name.
    host.handsMoveTrack (0, 2);
    host.handsDeleteTrack (1);
    log.check ("move then delete a track: the list follows", song.tracks.size() == count - 1
                                                                  && song.tracks[0].name != "abcdefghijklmnopqrstuvwx");

    // Clip verbs on an audio track made for them.
    const auto wav = media.getChildFile ("hands.wav");
    if (writeSilence (wav))
    {
        SongTrack clipTrack;
        clipTrack.name = uniqueTrackName (song, "hands clip");
        clipTrack.source.kind = "audio";
        SongAudioClip c;
        c.file = "songs/" + scratchName + "/hands.wav";
        c.startBeat = 0;
        c.lengthBeats = 4;
        c.sourceBpm = 120;
        clipTrack.audioClips = { c };
        // The track is added to the song directly and not through an edit, so the lanes have to be
        // rebuilt by hand to show it.
        song.tracks.push_back (clipTrack);
        host.testRebuildLanes();
        const int t = (int) song.tracks.size() - 1;
        // The clip is looked up at each use, because an edit may replace or move the list and
        // leave a kept reference pointing at nothing.
        auto clip0 = [&] () -> const SongAudioClip& { return song.tracks[(size_t) t].audioClips[0]; };
        // The third argument picks the verb and the fourth is its value; the name of each check
        // below tells which verb its number stands for.
        host.handsEditClip (t, 0, 0, 8.0);
        log.check ("clip: move to beat 8", near (clip0().startBeat, 8.0));
        host.handsEditClip (t, 0, 2, 4.0);
        log.check ("clip: trim-right = 4 beats", near (clip0().lengthBeats, 4.0));
        host.handsEditClip (t, 0, 3, 1.0);
        // The first fade is read before the next call overwrites it. The 999 that follows is far
        // longer than the clip's 4 beats and must be held to them.
        const double fadeIn = clip0().fadeInBeats;
        host.handsEditClip (t, 0, 3, 999.0);
        log.check ("clip: fade-in sets + clamps to length", near (fadeIn, 1.0) && clip0().fadeInBeats <= clip0().lengthBeats + 1e-6);
        host.handsEditClip (t, 0, 5, -6.0);
        log.check ("clip: gain -6 dB", near (clip0().gainDb, -6.0));
        host.handsEditClip (t, 0, 3, 0.0);
        const auto file = clip0().file;
        const size_t clips = song.tracks[(size_t) t].audioClips.size();
        // The clip runs from beat 8 to 12, so a cut at 10 must give two clips of 2 beats. At a
        // source tempo of 120 those 2 beats last 1 second, and the tail must start that far into
        // the same file.
        host.handsEditClip (t, 0, 6, 10.0);
        bool head = false, tail = false;
        for (const auto& k : song.tracks[(size_t) t].audioClips)
        {
            head |= near (k.startBeat, 8) && near (k.lengthBeats, 2) && k.file == file;
            tail |= near (k.startBeat, 10) && near (k.lengthBeats, 2) && k.file == file && near (k.offsetSec, 1.0, 0.001);
        }
        log.check ("clip: KNIFE = 2 clips share the file, tail offset picks up",
                   song.tracks[(size_t) t].audioClips.size() == clips + 1 && head && tail);
        // The first half begins at the very start of its file, so there is no earlier sound to
        // uncover: pulling the left edge to beat 0 must leave it at beat 8 with offset 0.
        host.handsEditClip (t, 0, 1, 0.0);
        log.check ("clip: trim-left stops at the file's start (the audio never slides)",
                   near (clip0().startBeat, 8.0) && near (clip0().offsetSec, 0.0));
        const size_t n = song.tracks[(size_t) t].audioClips.size();
        host.handsEditClip (t, 0, 8, 0.0);
        log.check ("clip: remove", song.tracks[(size_t) t].audioClips.size() == n - 1);
    }
    else
        log.check ("clip: audio track present for clip verbs", false);

    // The fixed song shape of the section checks, set on the records.
    keepTracks (song, 1);
    // With 8 bars of 4 beats the song has 32 beats. The intro covers beats 0 to 8 and holds the
    // first two notes; the third, of pitch 40, opens the verse at bar 2, beat 8.
    song.tracks[0].notes = { testNote (0, 36), testNote (4, 38), testNote (8, 40) };
    for (auto& n : song.tracks[0].notes)
        n.len = 0.5, n.vel = 1.0;
    song.tracks[0].audioClips.clear();
    song.sections = { { "intro", 0 }, { "verse", 2 } };
    song.meterMap.clear();
    song.lengthBars = 8;
    host.testRebuildLanes();
    auto hasNote = [&] (double start, int pitch) {
        for (const auto& n : song.tracks[0].notes)
            if (near (n.start, start) && n.pitch == pitch)
                return true;
        return false;
    };
    // Doubling the intro's 8 beats takes the song from 32 to 40. Its notes at 0 and 4 must appear
    // again at 8 and 12, and the verse, with its note, moves two bars on to bar 4.
    host.handsSection ("duplicate", 0);
    log.check ("section: duplicate grows length by the section + adds a marker", near (song.totalBeats(), 40.0) && song.sections.size() == 3);
    log.check ("section: duplicate copied the intro CONTENT into the new bars", hasNote (8, 36) && hasNote (12, 38));
    bool verse4 = false;
    for (const auto& s : song.sections)
        verse4 |= s.name == "verse" && near (s.startBar, 4.0);
    log.check ("section: later markers rippled forward (verse bar2 -> bar4)", verse4);
    // Takes out beats 8 to 16, the copy just made, so the verse's note comes back from beat 16 to
    // 8 and the length to 32.
    host.handsDeleteBars (8.0, 8.0);
    log.check ("section: delete time shrinks length + ripples content back", near (song.totalBeats(), 32.0) && hasNote (8, 40));
    song.meterMap = { { 0, 4, 4 }, { 4, 3, 4 } };
    // Eight beats put in at beat 8 are two bars of 4/4, so the change to 3/4 must move from bar 4
    // to bar 6.
    host.handsInsertBars (8.0, 8.0);
    log.check ("section: inserted time carries the meter change with the music", song.meterMap.size() == 2 && near (song.meterMap[1].bar, 6.0));
    // The commands: number entry, the palette and the keymap dialects.
    checkNumbersAndPalette (log, host);
    checkPaletteDrop (log, host);
    // The view switch, the inline ask and the note-chance dice.
    {
        if (host.handsPickView (0))
        {
            // The mode is read before the second pick, since ARRANGE is expected to end it again.
            const bool in = host.testAgentMode();
            host.handsPickView (1);
            log.check ("view switch: AGENT segment = F4 in, ARRANGE leaves it",
                       in && ! host.testAgentMode() && ! host.handsOtherViewShown());
        }
        else
            log.check ("view switch: AGENT segment = F4 in, ARRANGE leaves it", false);

        // The command checks before this may have changed the song, and the ask needs a note to be
        // about; track 0 gets one if it has none, so that index 0 below is a real note.
        if (song.tracks.empty() || song.tracks[0].notes.empty())
        {
            song.tracks.resize (juce::jmax<size_t> (1, song.tracks.size()));
            song.tracks[0].notes.push_back (testNote (0, 60));
            host.testRebuildLanes();
        }
        laneSel.notes.clear();
        laneSel.clips.clear();
        laneSel.notes[0].insert (0u);
        host.handsShowInlineAsk();
        const auto shown = host.handsInlineAsk();
        log.check ("inline ask opens with a selection (Cmd+Enter)", shown.first && shown.second);
        host.handsCloseInlineAsk();
        const auto closed = host.handsInlineAsk();
        log.check ("inline ask closes (esc)", ! closed.first && ! closed.second);

        // The dice: 200 notes a sixteenth apart over two octaves.
        auto sounding = [] (double chance) {
            int n = 0;
            for (int j = 0; j < 200; ++j)
            {
                // Starts run from 0 to 49.75 and pitches from 48 to 71, so the 200 notes differ in
                // place and pitch, and their index is passed along as well.
                SongNote note = testNote (j * 0.25, 48 + j % 24);
                note.chance = chance;
                n += chanceKeepsNote (note, j) ? 1 : 0;
            }
            return n;
        };
        log.check ("chance: 1.0 always renders, 0.0 never renders", sounding (1.0) == 200 && sounding (0.0) == 0);
        // The window is 100 plus or minus 39. For 200 fair throws the usual spread is about 7, so
        // an even draw stays well inside it, while the second count must give exactly the same
        // number to show that the draw can be repeated.
        const int half = sounding (0.5);
        log.check ("chance: 0.5 keeps ~half, deterministic (reproducible render)", half >= 61 && half <= 139 && half == sounding (0.5));
    }
    checkDialects (log, host);

    // The result is closed here while the test song is still loaded; the Guard puts the user's
    // session back afterwards, when the function returns.
    log.finish (fixtures, report);
}

} // namespace veskdaw
