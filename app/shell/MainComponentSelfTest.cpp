// MainComponent: the keyboard self-test and the play bench of the snapshot
// mode. The self-test hands built key presses to the same handlers real keys
// reach, on a scratch song, and leaves the user's song as it found it.

#include "MainComponent.h"

#include <diagnostics/CheckLog.h>
#include <engine/model/Edit.h>
#include <song/PayloadRoot.h>
#include <song/SongFile.h>

#include <cstdio>

namespace
{
juce::String signature (const veskdaw::Song& s)
{
    juce::String sig;
    if (! s.tracks.empty())
        for (const auto& n : s.tracks.front().notes)
            sig << juce::String (n.start, 4) << ":" << n.pitch << ";";
    return sig;
}

veskdaw::SongNote testNote (double start, int pitch)
{
    veskdaw::SongNote n;
    n.start = start;
    n.pitch = pitch;
    n.len = 1.0;
    n.vel = 0.8;
    n.chance = 1.0;
    return n;
}

void keepTracks (veskdaw::Song& s, size_t count)
{
    while (s.tracks.size() < count)
        s.tracks.emplace_back();
    s.tracks.resize (count);
}

// Runs the clean-up once, however the test is left.
struct Guard
{
    std::function<void()> cleanUp;
    ~Guard() { cleanUp(); }
};
} // namespace

void MainComponent::keyboardSelfTest (const juce::File& folder)
{
    const auto savedFile = store.songFile;
    const auto savedName = store.songName;
    const auto savedText = store.songText();
    const auto scratch = juce::File::createTempFile ("keytest_song.json");
    store.songFile = scratch;
    store.songName = "_keytest_scratch";

    // The live song goes back to what was loaded, with nothing left to
    // autosave: the user's file never receives the test's notes.
    Guard guard { [this, savedFile, savedName, savedText, scratch] {
        scratch.deleteFile();
        store.songFile = savedFile;
        store.songName = savedName;
        veskdaw::Song loaded;
        if (veskdaw::parseSongText (savedText, loaded))
        {
            store.song = std::move (loaded);
            rebuildEngine (store.song);
            rebuildLanes();
        }
        store.history.clear();
        store.autosaveCountdown = -1;
        for (const auto& f : veskdaw::journalDir().findChildFiles (juce::File::findFiles, false, "_keytest_scratch-*.json"))
            f.deleteFile();
    } };

    veskdaw::CheckLog log ("keys", [] (const juce::String& line) {
        std::printf ("%s\n", line.toRawUTF8());
        std::fflush (stdout);
    });
    auto& song = store.song;
    const int cmd = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;
    auto arrange = [this] (const juce::KeyPress& k) { return keyPressed (k); };
    auto prompt = [this] (const juce::KeyPress& k) { return globalKeys.keyPressed (k, this); };
    const juce::KeyPress cmdZ ('Z', cmd, 0), cmdShiftZ ('Z', cmd | shift, 0), cmdY ('Y', cmd, 0), cmdS ('S', cmd, 0);

    // Undo and redo in the arrangement.
    keepTracks (song, 1);
    song.tracks[0].notes = { testNote (0, 60), testNote (2, 64) };
    store.history.clear();
    const auto a = signature (song);
    snapshot();
    song.tracks[0].notes.push_back (testNote (3, 67));
    const auto b = signature (song);
    log.check ("ctrl+Z is consumed by the app (arrange)", arrange (cmdZ));
    log.check ("ctrl+Z REVERTS the edit (arrange)", b != a && signature (song) == a);
    log.check ("ctrl+shift+Z redoes", arrange (cmdShiftZ) && signature (song) == b);
    arrange (cmdZ);
    log.check ("ctrl+Y also redoes", arrange (cmdY) && signature (song) == b);

    // Save in the arrangement.
    store.autosaveCountdown = -1;
    log.check ("ctrl+S is bound (save)", arrange (cmdS));

    // The same keys from the prompt: chords are the song's, letters the text's.
    keepTracks (song, 1);
    song.tracks[0].notes = { testNote (0, 60) };
    store.history.clear();
    const auto d = signature (song);
    snapshot();
    song.tracks[0].notes.push_back (testNote (1, 62));
    const auto e = signature (song);
    log.check ("ctrl+Z reverts even with the AGENT PROMPT focused (no text-undo swallow)", prompt (cmdZ) && signature (song) == d);
    log.check ("ctrl+Y redoes from the agent prompt", prompt (cmdY) && signature (song) == e);
    log.check ("ctrl+S saves from the agent prompt", prompt (cmdS));
    log.check ("plain typing falls through to the prompt (only chords are global)", ! prompt (juce::KeyPress ('a', 0, 'a')));

    log.finish (folder, [] (const juce::String& problem) { std::fprintf (stderr, "%s\n", problem.toRawUTF8()); });
}

void MainComponent::rigPlayBench (bool play)
{
    if (getEdit() == nullptr)
        return;
    if (isPlaying() != play)
        togglePlay();
}
