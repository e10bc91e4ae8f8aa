// MainComponent: the window's side of the keyboard self-test (run by
// diagnostics/KeyboardSelfTest), the hands self-test and the play bench of
// the snapshot mode. The self-tests work on a scratch song and leave the
// user's song as they found it.

#include "MainComponent.h"

#include <diagnostics/CheckLog.h>
#include <diagnostics/HandsSelfTest.h>
#include <diagnostics/KeyboardSelfTest.h>
#include <engine/model/Edit.h>
#include <song/PayloadRoot.h>
#include <song/SongFile.h>

#include <cstdio>

namespace
{
void printLine (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}

void reportLine (const juce::String& problem)
{
    std::fprintf (stderr, "%s\n", problem.toRawUTF8());
}
} // namespace

void MainComponent::keyboardSelfTest (const juce::File& folder)
{
    veskdaw::runKeyboardSelfTest (*this, folder, printLine, reportLine);
}

void MainComponent::keysUseScratch()
{
    keysScratch.file = store.songFile;
    keysScratch.name = store.songName;
    keysScratch.text = store.songText();
    keysScratch.history = store.history;
    keysScratch.scratch = juce::File::createTempFile ("keytest_song.json");
    store.songFile = keysScratch.scratch;
    store.songName = "_keytest_scratch";
    // The run starts with no take pending.
    review->clearProposal();
}

void MainComponent::keysRestore()
{
    // A roll the run left open closes while the scratch file is the song's.
    if (isRollShown())
        closeRoll();
    // The live song goes back to what was loaded, with nothing left to
    // autosave: the user's file never receives the test's notes.
    keysScratch.scratch.deleteFile();
    store.songFile = keysScratch.file;
    store.songName = keysScratch.name;
    veskdaw::Song loaded;
    if (veskdaw::parseSongText (keysScratch.text, loaded))
    {
        store.song = std::move (loaded);
        rebuildEngine (store.song);
        rebuildLanes();
    }
    // The user's undo steps come back as they were; the run's own are gone.
    store.history = keysScratch.history;
    store.autosaveCountdown = -1;
    laneSel = {};
    for (const auto& f : veskdaw::journalDir().findChildFiles (juce::File::findFiles, false, "_keytest_scratch-*.json"))
        f.deleteFile();
    keysScratch = {};
}

veskdaw::Song& MainComponent::keysSong() { return store.song; }
// A real key reaches the open roll first, then the main component.
bool MainComponent::keysArrange (const juce::KeyPress& k) { return (roll.isVisible() && roll.keyPressed (k)) || keyPressed (k); }
bool MainComponent::keysRoll (const juce::KeyPress& k) { return roll.keyPressed (k); }
void MainComponent::keysOpenRoll (int track) { openRoll (track, false); }
void MainComponent::keysCloseRoll() { closeRoll(); }

void MainComponent::keysSetBlock (int track, const std::vector<int>& notes)
{
    laneSel.notes.clear();
    laneSel.clips.clear();
    for (int i : notes)
        if (i >= 0)
            laneSel.notes[track].insert ((unsigned) i);
}

int MainComponent::keysClipboardNotes() const { return (int) blockClip.notes.size(); }

veskdaw::KeyboardCheckHost::Click MainComponent::keysClick() const
{
    return { clickOn, clickCountIn, clickGain, clickRecOnly, clickBars };
}

void MainComponent::keysApplyClick (const veskdaw::KeyboardCheckHost::Click& c)
{
    clickOn = c.on;
    clickCountIn = c.countInBars;
    clickGain = c.gain;
    clickRecOnly = c.recordOnly;
    clickBars = c.emphasiseBars;
    applyClick();
}

veskdaw::KeyboardCheckHost::EngineClick MainComponent::keysEngineClick() const
{
    veskdaw::KeyboardCheckHost::EngineClick out;
    auto* e = getEdit();
    if (e == nullptr)
        return out;
    auto& click = e->getClick();
    out.hasEdit = true;
    out.countInMode = e->getCountInMode();
    out.countInBeats = e->getNumCountInBeats();
    out.gain = click.getGain();
    out.recordOnly = click.isOnlyWhileRecording();
    out.emphasiseBars = click.isEmphasisingBars();
    return out;
}
bool MainComponent::keysPrompt (const juce::KeyPress& k) { return globalKeys.keyPressed (k, this); }
void MainComponent::keysUndoPoint() { snapshot(); }
void MainComponent::keysClearUndo() { store.history.clear(); }

void MainComponent::keysClearSelection()
{
    laneSel = {};
    rebuildLanes();
}

int MainComponent::keysSelectedTracks() const { return (int) laneSel.tracks.size(); }

int MainComponent::keysSelectedNotes (int track) const
{
    const auto it = laneSel.notes.find (track);
    return it != laneSel.notes.end() ? (int) it->second.size() : 0;
}

void MainComponent::keysHoldAutosave() { store.autosaveCountdown = -1; }
void MainComponent::keysLiveChecks (veskdaw::CheckLog& log) { veskdaw::liveSelfChecks (log, *this); }
void MainComponent::keysRebuildLanes() { rebuildLanes(); }

bool MainComponent::keysDropOnLane (const juce::String& description, juce::Point<int> at)
{
    if (lanes.empty())
        return false;
    lanes.front()->itemDropped ({ description, this, at });
    return true;
}

void MainComponent::keysDropOnCanvas (const juce::String& description, juce::Point<int> belowRuler)
{
    itemDropped ({ description, this, { ruler.getX() + belowRuler.x, ruler.getBottom() + belowRuler.y } });
}

void MainComponent::rigPlayBench (bool play, const juce::String& state)
{
    if (getEdit() == nullptr)
        return;
    if (play && state == "agent")
        setAgentMode (true);
    else if (play && state == "roll")
        openRoll (1, true);
    if (isPlaying() != play)
        togglePlay();
}

//==============================================================================
// What the hands self-test (diagnostics/HandsSelfTest) reads and drives.

void MainComponent::handsSelfTest (const juce::File& fixtures)
{
    veskdaw::runHandsSelfTest (*this, fixtures, printLine, reportLine);
}

std::function<void()> MainComponent::handsHoldState()
{
    return [this, clip = blockClip, loop = loopRange, grid = gridChoice, marks = mixMarks()] {
        gridChoice = grid;
        loopRange = loop;
        blockClip = clip;
        setMixMarks (marks);
    };
}

bool MainComponent::handsDragOut (const juce::String& description, juce::StringArray& files)
{
    bool canMove = true;
    return shouldDropFilesWhenDraggedExternally ({ description, this, { 0, 0 } }, files, canMove);
}

bool MainComponent::handsPickView (int segment)
{
    if (! viewSwitch.onPick)
        return false;
    viewSwitch.onPick (segment);
    return true;
}

