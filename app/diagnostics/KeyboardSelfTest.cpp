#include "diagnostics/KeyboardSelfTest.h"

namespace veskdaw
{

namespace
{
juce::String signature (const Song& s)
{
    juce::String sig;
    if (! s.tracks.empty())
        for (const auto& n : s.tracks.front().notes)
            sig << juce::String (n.start, 4) << ":" << n.pitch << ";";
    return sig;
}

SongNote testNote (double start, int pitch)
{
    SongNote n;
    n.start = start;
    n.pitch = pitch;
    n.len = 1.0;
    n.vel = 0.8;
    n.chance = 1.0;
    return n;
}

void keepTracks (Song& s, size_t count)
{
    while (s.tracks.size() < count)
        s.tracks.emplace_back();
    s.tracks.resize (count);
}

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
    Restore restore { host };

    CheckLog log ("keys", print);
    auto& song = host.keysSong();
    const int cmd = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;
    auto arrange = [&host] (const juce::KeyPress& k) { return host.keysArrange (k); };
    auto prompt = [&host] (const juce::KeyPress& k) { return host.keysPrompt (k); };
    const juce::KeyPress cmdZ ('Z', cmd, 0), cmdShiftZ ('Z', cmd | shift, 0), cmdY ('Y', cmd, 0), cmdS ('S', cmd, 0);

    // Undo and redo in the arrangement.
    keepTracks (song, 1);
    song.tracks[0].notes = { testNote (0, 60), testNote (2, 64) };
    host.keysClearUndo();
    const auto a = signature (song);
    host.keysUndoPoint();
    song.tracks[0].notes.push_back (testNote (3, 67));
    const auto b = signature (song);
    log.check ("ctrl+Z is consumed by the app (arrange)", arrange (cmdZ));
    log.check ("ctrl+Z REVERTS the edit (arrange)", b != a && signature (song) == a);
    log.check ("ctrl+shift+Z redoes", arrange (cmdShiftZ) && signature (song) == b);
    arrange (cmdZ);
    log.check ("ctrl+Y also redoes", arrange (cmdY) && signature (song) == b);

    // Selection in the arrangement: ctrl+A picks every track and note (the
    // block), ctrl+D repeats the block to the right.
    keepTracks (song, 2);
    song.tracks[0].notes = { testNote (0, 60), testNote (2, 64) };
    host.keysClearSelection();
    const auto n = (int) song.tracks[0].notes.size();
    const juce::KeyPress cmdA ('A', cmd, 0), cmdD ('D', cmd, 0);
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

    host.keysLiveChecks (log);

    log.finish (folder, report);
}

} // namespace veskdaw
