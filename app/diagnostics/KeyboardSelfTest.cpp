/*
 * Sends built key presses to the arrangement, piano roll and prompt handlers and compares the song
 * before and after them. The run moves the host to a scratch song, then works through one long
 * script: undo and redo, roll editing, selection, save, prompt keys, the block clipboard and the
 * metronome, with grouped checks in between and after. The steps share the song, the undo history,
 * the selection and the clipboard, so several expected counts rest on what an earlier step left,
 * and their order matters. One CheckLog gathers the results and is finished before Restore puts
 * the song back.
 */
#include "diagnostics/KeyboardSelfTest.h"
#include "diagnostics/CheckSongs.h"

#include <cmath>

namespace veskdaw
{

namespace
{
// Text fingerprint of the first track alone: start to four decimals and pitch of each note, in
// list order. A note with start 2 and pitch 64 gives "2.0000:64;". Without tracks or notes the
// text is empty, and changes to other tracks or other note properties do not show.
juce::String signature (const Song& s)
{
    juce::String sig;
    if (! s.tracks.empty())
        for (const auto& n : s.tracks.front().notes)
            sig << juce::String (n.start, 4) << ":" << n.pitch << ";";
    return sig;
}

using checks::keepTracks;
using checks::testNote;

// Runs the clean-up once, however the test is left.
struct Restore
{
    KeyboardCheckHost& host;
    ~Restore() { host.keysRestore(); }
};
} // namespace

void runKeyboardSelfTest (KeyboardCheckHost& host, const juce::File& folder, const CheckLog::Printer& print,
                          const CheckLog::Printer& report)
{
    host.keysUseScratch();
    // Declared after the switch to scratch, so the destructor restores on return or exception,
    // once the log is finished.
    Restore restore { host };

    CheckLog log ("keys", print);
    auto& song = host.testSong();
    const int cmd = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;
    auto arrange = [&host] (const juce::KeyPress& k) { return host.keysArrange (k); };
    auto prompt = [&host] (const juce::KeyPress& k) { return host.keysPrompt (k); };
    const juce::KeyPress cmdZ ('Z', cmd, 0), cmdShiftZ ('Z', cmd | shift, 0), cmdY ('Y', cmd, 0), cmdS ('S', cmd, 0);

    // Undo and redo in the arrangement.
    keepTracks (song, 1);
    song.tracks[0].notes = { testNote (0, 60), testNote (2, 64) };
    // Empties the history so that the point taken below is the only one and a single undo has to
    // land on a.
    host.keysClearUndo();
    const auto a = signature (song);
    host.keysUndoPoint();
    song.tracks[0].notes.push_back (testNote (3, 67));
    const auto b = signature (song);
    log.check ("ctrl+Z is consumed by the app (arrange)", arrange (cmdZ));
    // Requiring b != a keeps this from passing when the added note never showed in the signature.
    log.check ("ctrl+Z REVERTS the edit (arrange)", b != a && signature (song) == a);
    log.check ("ctrl+shift+Z redoes", arrange (cmdShiftZ) && signature (song) == b);
    // Undoes once more, since ctrl+Y needs a redo step and the check above has just used it.
    arrange (cmdZ);
    log.check ("ctrl+Y also redoes", arrange (cmdY) && signature (song) == b);

    // The same with the piano roll open: undo passes through it, its own
    // note keys stay its own.
    const juce::KeyPress cmdA ('A', cmd, 0), cmdC ('C', cmd, 0), cmdV ('V', cmd, 0), cmdD ('D', cmd, 0), cmdX ('X', cmd, 0);
    auto roll = [&host] (const juce::KeyPress& k) { return host.keysRoll (k); };
    auto notes0 = [&song] { return song.tracks.empty() ? 0 : (int) song.tracks[0].notes.size(); };
    host.testOpenRoll (0);
    // False is the pass here: the roll must decline the chord, and the undo itself goes through
    // arrange below.
    log.check ("roll passes ctrl+Z through (no swallow)", ! roll (cmdZ));
    const auto c = signature (song);
    host.keysUndoPoint();
    song.tracks[0].notes.push_back (testNote (5, 72));
    log.check ("ctrl+Z REVERTS with the piano roll open", arrange (cmdZ) && signature (song) == c);
    log.check ("ctrl+A selects notes in the roll", roll (cmdA));
    log.check ("ctrl+C copies notes", roll (cmdC));
    int before = notes0();
    log.check ("ctrl+V pastes notes", roll (cmdV) && notes0() > before);
    // Counted again so that the pasted notes cannot make the duplicate check pass.
    before = notes0();
    log.check ("ctrl+D duplicates notes", roll (cmdD) && notes0() > before);
    host.testCloseRoll();

    // Selection in the arrangement: ctrl+A picks every track and note (the
    // block), ctrl+D repeats the block to the right.
    keepTracks (song, 2);
    song.tracks[0].notes = { testNote (0, 60), testNote (2, 64) };
    host.keysClearSelection();
    const auto n = (int) song.tracks[0].notes.size();
    log.check ("ctrl+A selects all tracks AND all notes (arrange = the block)",
               arrange (cmdA) && host.keysSelectedTracks() == 2 && host.keysSelectedNotes (0) == n && n > 0);
    log.check ("ctrl+D duplicates the arrange selection right", arrange (cmdD) && (int) song.tracks[0].notes.size() > n);

    // Save in the arrangement.
    host.keysHoldAutosave();
    log.check ("ctrl+S is bound (save)", arrange (cmdS));

    // The same keys from the prompt: chords are the song's, letters the text's.
    keepTracks (song, 1);
    song.tracks[0].notes = { testNote (0, 60) };
    host.keysClearUndo();
    const auto d = signature (song);
    host.keysUndoPoint();
    song.tracks[0].notes.push_back (testNote (1, 62));
    const auto e = signature (song);
    log.check ("ctrl+Z reverts even with the AGENT PROMPT focused (no text-undo swallow)", prompt (cmdZ) && signature (song) == d);
    log.check ("ctrl+Y redoes from the agent prompt", prompt (cmdY) && signature (song) == e);
    log.check ("ctrl+S saves from the agent prompt", prompt (cmdS));
    log.check ("plain typing falls through to the prompt (only chords are global)", ! prompt (juce::KeyPress ('a', 0, 'a')));

    // The block keys: copy, paste at the playhead, cut, transpose, and the
    // one clipboard the roll fills too.
    host.keysSetBlock (0, { 0, 1 });
    // The redo from the prompt left two notes on track 0, so block indices 0 and 1 exist. The
    // track then goes from 2 notes to 4 with the paste and back to 2 with the cut.
    log.check ("ctrl+C copies the block into the shared clipboard", arrange (cmdC) && host.keysClipboardNotes() == 2);
    log.check ("ctrl+V pastes at the playhead; the paste lands selected",
               arrange (cmdV) && notes0() == 4 && host.keysSelectedNotes (0) == 2);
    log.check ("ctrl+X cuts the paste back out (clipboard keeps it)",
               arrange (cmdX) && notes0() == 2 && host.keysClipboardNotes() == 2 && host.keysSelectedNotes (0) == 0);
    host.keysSetBlock (0, { 0 });
    const int pitch = notes0() > 0 ? song.tracks[0].notes[0].pitch : -1;
    // The fallback differs from the -1 used for pitch, so a missing note cannot pass: the checks
    // would expect 0 and -12 but read -1000.
    auto pitch0 = [&song] { return song.tracks.empty() || song.tracks[0].notes.empty() ? -1000 : song.tracks[0].notes[0].pitch; };
    log.check ("up-arrow transposes the block +1 st", arrange (juce::KeyPress (juce::KeyPress::upKey)) && pitch0() == pitch + 1);
    // Counts from the pitch before both moves: 60 goes to 61, then to 49.
    log.check ("shift+down transposes the block an octave down",
               arrange (juce::KeyPress (juce::KeyPress::downKey, shift, 0)) && pitch0() == pitch + 1 - 12);
    host.testOpenRoll (0);
    const bool all = roll (cmdA);
    const bool copied = all && roll (cmdC);
    log.check ("roll ctrl+C fills the SAME clipboard (one store, two surfaces)",
               all && copied && host.keysClipboardNotes() == notes0());
    host.testCloseRoll();
    host.keysSetBlock (0, {});
    // The expected gain of 2 comes from the roll's copy: the cut left two notes on the track and
    // select-all took both.
    before = notes0();
    log.check ("roll-born notes paste onto the canvas (lane-less -> selected track)", arrange (cmdV) && notes0() == before + 2);

    checkDrops (log, host);
    checkScrollRanges (log, song);

    // The metronome's settings reach the engine; the user's come back after.
    const auto saved = host.keysClick();
    KeyboardCheckHost::Click click;
    click.on = true;
    click.countInBars = 2;
    click.gain = 1.0f;
    click.recordOnly = click.emphasiseBars = true;
    host.keysApplyClick (click);
    const auto engine = host.keysEngineClick();
    // Four beats is a lower bound, two bars of at least two beats each; in 4/4 the count would be
    // 8.
    log.check ("count-in reaches the engine (2 bars -> beats)",
               engine.hasEdit && engine.countInMode == 2 && engine.countInBeats >= 4);
    log.check ("click volume + record-only + bar emphasis reach the engine",
               engine.hasEdit && std::abs (engine.gain - 1.0f) < 0.01f && engine.recordOnly && engine.emphasiseBars);
    host.keysApplyClick (saved);

    checkFaceFrame (log);
    checkClipPair (log, host);
    checkMixerThumb (log, song);
    checkGridEdgesAndPads (log, song);
    checkCrossLaneBlocks (log, host);
    checkTuneReportClamp (log);
    checkMarqueeAndMixed (log, host);
    checkStackPillAndSeed (log, host);

    log.finish (folder, report);
}

} // namespace veskdaw
