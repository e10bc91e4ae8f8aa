/*
 * Carries out the snapshot modes' and self tests' requests on the real window, using the parts and
 * the Window interface it was built with. stageView moves the window from one named view to the
 * next, and the other methods stage a detail, drive an edit as the user's controls would, or
 * report what is shown. Three pieces of state last between calls: the planted demonstration take
 * with its file, the scratch record of the keyboard test, and the voice feed's position.
 * keysUseScratch and keysRestore must enclose a keyboard run, since its edits act on the open
 * song.
 */
#include "diagnostics/WindowChecks.h"
#include <song/AtomicFile.h>
#include <song/RunSettings.h>
#include "diagnostics/ArrangeProbes.h"
#include "diagnostics/CardCensus.h"
#include "diagnostics/ChatRigs.h"
#include "diagnostics/SnapshotViews.h"

#include <arrange/ArrangementView.h>
#include <arrange/LaneEditDock.h>
#include <commands/ViewSwitch.h>
#include <commands/look/IconButton.h>
#include <topbar/TransportDock.h>
#include <commands/PromptPalette.h>
#include <conversation/ChatPanel.h>
#include <conversation/InlineAsk.h>
#include <conversation/PromptBox.h>
#include <conversation/TimeMachineDock.h>
#include <conversation/VoiceDock.h>
#include <engine/model/Edit.h>
#include <engineroom/FactoryPort.h>
#include <loops/LibraryGroup.h>
#include <pianoroll/PianoRollEditor.h>
#include <producer/PickerDock.h>
#include <producer/ProducerRails.h>
#include <producer/ProposalDeck.h>
#include <producer/RequestWriter.h>
#include <session/ProducerSession.h>
#include <session/SongSession.h>
#include <song/PayloadRoot.h>
#include <song/PrintLine.h>
#include <song/SongFile.h>
#include <song/SongJson.h>

#include <cstdio>
#include <cstdlib>

namespace veskdaw
{

namespace
{
void reportLine (const juce::String& problem)
{
    std::fprintf (stderr, "%s\n", problem.toRawUTF8());
}
} // namespace

WindowChecks::WindowChecks (Parts p, Window& w) : parts (p), window (w) {}

//==============================================================================
// The snapshot mode's runs.

void WindowChecks::snapSetView (const juce::String& view)
{
    // VESKDAW_SNAP_AGENTMODE keeps agent mode (and its veil) on over the other views.
    stageView (view, veskdaw::runSettings().has ("VESKDAW_SNAP_AGENTMODE"));
}

// plantTake must run first, because arriveTake does nothing unless the take on show was planted
// here. A view other than "agent" removes the planted take.
void WindowChecks::snapStageContent (const juce::String& view)
{
    if (view == "agent")
    {
        plantTake();
        arriveTake();
    }
    else
        clearTake();
}

// The streamed take arrives whole, as the producer's finished take does: it
// waits for KEEP or PASS instead of streaming on (a stream keeps the window
// busy, and no idle-time preparation runs while it does).
void WindowChecks::arriveTake()
{
    auto& review = *parts.session.review;
    // A take that came from elsewhere is left alone, and one already waiting is not delivered a
    // second time.
    if (! takePlanted || review.take().takePending)
        return;
    const auto file = review.takeFile (".json");
    const auto text = songToJsonText (demonstrationTake (parts.session.store.song));
    // The file is remembered only after a successful write, so clearTake deletes just what was
    // written here. On a failed write the take stays as the ghost that plantTake showed.
    if (writeTextAtomically (file, text))
    {
        takeFile = file;
        review.onProposal (file.getFileNameWithoutExtension());
    }
}

// Stages the view with census off, which leaves out the engine room and navigator steps and passes
// false on to the tune step.
void WindowChecks::snapSwitchView (const juce::String& view)
{
    stageView (view, veskdaw::runSettings().has ("VESKDAW_SNAP_AGENTMODE"), false);
}

void WindowChecks::keyboardSelfTest (const juce::File& folder) { runKeyboardSelfTest (*this, folder, printLine, reportLine); }
void WindowChecks::handsSelfTest (const juce::File& fixtures) { runHandsSelfTest (*this, fixtures, printLine, reportLine); }

void WindowChecks::ghostE2EStage (int stage)
{
    const bool cards = veskdaw::runSettings().has ("VESKDAW_SNAP_CARDS");
    runGhostStage (*this, stage, cards, printLine, veskdaw::runSettings().has ("VESKDAW_SNAP_AGENTMODE"));
}

void WindowChecks::ghostSetAgentMode (bool on)
{
    // The snapshot mode's veil takes its end state at once; the lanes' glass
    // follows the lanes the view shows.
    window.setAgentMode (on);
    window.veil (on ? 1.0f : 0.0f);
    parts.arrangement.refreshGhostGlass();
    window.layout();
    parts.window.repaint();
}

// The state is looked at only when starting: "agent" and "roll" change the window first, and
// another text, the empty one included, leaves it as it is. Without an edit nothing happens.
void WindowChecks::rigPlayBench (bool play, const juce::String& state)
{
    if (parts.session.edit() == nullptr)
        return;
    if (play && state == "agent")
        window.setAgentMode (true);
    else if (play && state == "roll")
        window.openRoll (1, true);
    // The transport offers a toggle, so it is pressed only when its state differs from the wanted
    // one. A second start would otherwise stop the playback.
    if (parts.transport.isPlaying() != play)
        parts.transport.togglePlay();
}

void WindowChecks::rigChronicle (const juce::String& name)
{
    const ChatRig rig { parts.chat, parts.exchange, parts.session, parts.producer, *this };
    runChronicleRig (rig, songsDir(), name);
}

void WindowChecks::rigBlindStage (int stage)
{
    const ChatRig rig { parts.chat, parts.exchange, parts.session, parts.producer, *this };
    runBlindStage (rig, stage);
}

// Four messages of the same level with texts of different length. Only the first has a label,
// "Log", and its callback does nothing.
void WindowChecks::snapPushErrors()
{
    window.narrate (2, "export failed: render returned 1", "Log", [] {});
    window.narrate (2, "can't read vocals.m4a (install ffmpeg)", {}, {});
    window.narrate (2, "REAPER bridge: parse error at line 40", {}, {});
    window.narrate (2, "no audio input device on this machine", {}, {});
}

//==============================================================================
// The voice rig: VESKDAW_VOICE_FEED played into the take file.

void WindowChecks::rigVoiceClick() { parts.voice.micBtn.triggerClick(); }

// The step number is not used, as the position is held in voiceFeed from one call to the next.
// Without VESKDAW_VOICE_FEED it returns 1, never 2, so runVoiceRig goes on to its step limit.
int WindowChecks::rigVoicePump (int)
{
    const auto feedName = veskdaw::runSettings().text ("VESKDAW_VOICE_FEED");
    if (feedName.isEmpty())
        return 1;
    const auto& mic = parts.voice.micBtn;
    const auto& ledger = parts.voice.ledger;
    return voiceFeed.pump (juce::File::getCurrentWorkingDirectory().getChildFile (feedName), mic.getTakeFile(), mic.isActive(),
                           mic.getState(), ledger.finals, ledger.folds, parts.prompt.getText().length());
}

juce::String WindowChecks::rigVoiceDump() const
{
    const auto& ipcDir = parts.exchange;
    // Either file name counts as a request, so the flag is also 1 when only the ".working" file is
    // there at the time of the dump.
    const bool request = ipcDir.getChildFile ("request.json").exists() || ipcDir.getChildFile ("request.json.working").exists();
    return "mode=" + juce::String (parts.voice.micBtn.isActive() ? 1 : 0) + " busy=" + juce::String (parts.producer.runState.busy() ? 1 : 0)
           + " " + parts.voice.counters() + " realtime=" + juce::String (voiceFeed.realtime ? 1 : 0) + " prompt=\""
           + parts.prompt.getText() + "\" request=" + juce::String (request ? 1 : 0);
}

//==============================================================================
// The named views of the snapshot mode.

void WindowChecks::stageView (const juce::String& name, bool keepAgent, bool census)
{
    // "rack_master" is the older spelling of the master rack's view.
    const juce::String view = name == "rack_master" ? juce::String ("rackmaster") : name;
    // What the previous view left is taken down before the new one goes up. The roll stays for the
    // names that start with "roll", because "rolltop" and "rollbot" only scroll a roll that is
    // already open.
    if (parts.roll.isVisible() && ! view.startsWith ("roll"))
        window.hideRoll();
    // The demonstration take shows only in the agent view.
    if (view != "agent")
        clearTake();
    window.browser (view);
    window.bay (view == "bay");
    if (! view.startsWith ("rack"))
        window.closeRack();
    // Leaves early, so the main view, the agent mode, the veil and the tune lab stay as the
    // previous view had them.
    if (view == "history")
        return window.history();
    // The panels that take the time machine's place close it; over the other
    // views it stays as a staging step left it.
    if (view.startsWith ("rack") || view == "tune" || view == "sounds" || view == "bay")
        window.closeHistory();
    // An open roll stays for the roll views (the arrangement view closes it).
    if (! (view.startsWith ("roll") && parts.roll.isVisible()))
        window.setView (view == "mix" ? 1 : view == "live" ? 2 : view == "score" ? 3 : 0);
    if (view == "live")
        window.live();
    if (view == "mix")
        window.mix();
    if (view == "rack" || view == "rackmaster")
        window.rack (view == "rackmaster");
    // Only "roll" opens the roll. The two scrolling views need it staged before them to have
    // something to show.
    if (view == "roll")
        stageRoll();
    else if (view == "rolltop" || view == "rollbot")
        scrollRoll (view == "rollbot");
    // Does nothing when a take is already shown or waiting, so this is harmless after
    // snapStageContent has planted one.
    if (view == "agent")
        plantTake();
    // keepAgent only keeps agent mode on when it is on already; it does not switch it on for
    // another view. This comes before the veil, which reads the new mode: with agent mode kept on
    // "mix" gets 1.0, "morph" turns it off and gets 0.35, and otherwise the veil is 0.
    window.setAgentMode (view == "agent" || (keepAgent && window.agentMode() && view != "morph"));
    // The morph: the veil part way out over the arrangement, agent mode off.
    window.veil (window.agentMode() ? 1.0f : view == "morph" ? 0.35f : 0.0f);
    // Called for the other views too, with false, so that a lab left open by "tune" is told to
    // close.
    window.tune (view == "tune", census);
    window.layout();
    if (view == "agent" && census)
        window.engineRoom();
    if (view == "arrange" && census)
        window.navigator();
}

// takePlanted guards a take that was not planted here, for instance one from the producer, against
// being cleared by a change of view.
void WindowChecks::clearTake()
{
    if (! takePlanted)
        return;
    takePlanted = false;
    parts.session.review->clearProposal();
    // The file is unset when the take was planted but never delivered by arriveTake, and then
    // there is nothing to delete.
    if (takeFile != juce::File())
        takeFile.deleteFile();
    takeFile = juce::File();
}

void WindowChecks::plantTake()
{
    auto& review = *parts.session.review;
    const auto& t = review.take();
    const auto& song = parts.session.store.song;
    // Refuses when a take is waiting, a ghost is shown or the song has no tracks. In these cases
    // takePlanted is not set, so a later clearTake leaves the existing take in place.
    if (t.takePending || t.ghostShown || song.tracks.empty())
        return;
    review.onGhost (demonstrationTake (song));
    takePlanted = true;
}

// "roll": the roll forced open on the first track with notes, a beat range
// of 4..12 and the playhead at 6.
void WindowChecks::stageRoll()
{
    const auto& tracks = parts.session.store.song.tracks;
    auto& roll = parts.roll;
    // A roll that is already open keeps its track, range and playhead.
    if (roll.isVisible() || tracks.empty())
        return;
    // Track 0 is the fallback when no track has notes, so the roll opens even on a song without
    // any.
    int track = 0;
    for (int i = 0; i < (int) tracks.size(); ++i)
        if (! tracks[(size_t) i].notes.empty())
        {
            track = i;
            break;
        }
    window.openRoll (track, true);
    roll.rangeStart = 4.0;
    roll.rangeEnd = 12.0;
    roll.setPlayheadBeats (6.0);
}

// "rolltop" / "rollbot": the open roll scrolled to its top or bottom row.
void WindowChecks::scrollRoll (bool bottom)
{
    auto& roll = parts.roll;
    roll.frameOnPaint = false;
    // The wanted position is set first and then clamped by the roll itself.
    roll.scrollY = bottom ? roll.geometry().maxScrollY() : 0.0;
    roll.clampViewV();
    if (bottom && ! roll.readOnly)
    {
        // the sounding-key marker at the bottom row, as the brush sounds it
        roll.auditionPitch = 12;
        // The callback is optional. When it is set it gets the same pitch as the marker, 12, so
        // that what is drawn and what is reported agree.
        if (roll.onAuditionOn)
            roll.onAuditionOn (12, 102);
    }
    roll.repaint();
}

//==============================================================================
// The shared steps: the song session's song, selection, block move and undo.

Song& WindowChecks::testSong() { return parts.session.store.song; }
// A pointer to the session's live selection, not a copy. Like the song from testSong, what the
// test changes through it is changed in the open session.
LaneSelection* WindowChecks::testSelection() { return &parts.session.selection; }
void WindowChecks::testBlockMove (double dBeats, int dLanes, bool clone) { parts.session.moveBlock (dBeats, dLanes, clone); }
void WindowChecks::testUndo() { parts.session.undo(); }

//==============================================================================
// The keyboard test.

void WindowChecks::keysUseScratch()
{
    // The file, name, text and undo history are saved before the store is pointed at the scratch
    // file, and keysRestore needs all four. The song itself stays loaded, so the test edits it in
    // memory while the store's file is the scratch one.
    auto& store = parts.session.store;
    scratch.file = store.songFile;
    scratch.name = store.songName;
    scratch.text = store.songText();
    scratch.history = store.history;
    // Yields an unused name in the temporary folder, so two runs do not share a scratch file.
    scratch.scratch = juce::File::createTempFile ("keytest_song.json");
    store.songFile = scratch.scratch;
    store.songName = "_keytest_scratch";
    // The run starts with no take pending.
    parts.session.review->clearProposal();
}

void WindowChecks::keysRestore()
{
    auto& store = parts.session.store;
    // A roll the run left open closes while the scratch file is the song's.
    if (parts.roll.isVisible())
        window.closeRoll();
    // The live song goes back to what was loaded, with nothing left to
    // autosave: the user's file never receives the test's notes.
    scratch.scratch.deleteFile();
    // The file and name go back before the song is replaced, so that the rebuild below already
    // runs under the user's own song.
    store.songFile = scratch.file;
    store.songName = scratch.name;
    Song loaded;
    // Parsed into a separate song first. If the saved text cannot be read, the store keeps its
    // present song and neither the engine nor the lanes are rebuilt.
    if (parseSongText (scratch.text, loaded))
    {
        store.song = std::move (loaded);
        parts.session.rebuildEngine (store.song);
        window.rebuildLanes();
    }
    // The user's undo steps come back as they were; the run's own are gone.
    store.history = scratch.history;
    // Set after the rebuild, so that a countdown started by the steps above is cancelled too.
    store.autosaveCountdown = -1;
    // The selection may name tracks, notes or clips that only the test's song had.
    parts.session.selection = {};
    // The pattern must match the song name set in keysUseScratch; if that name changes, change it
    // here too, or the run's journal files stay behind.
    for (const auto& f : journalDir().findChildFiles (juce::File::findFiles, false, "_keytest_scratch-*.json"))
        f.deleteFile();
    // Drops the saved text and history, which are no longer needed. The next run has to start with
    // keysUseScratch again.
    scratch = {};
}

// A real key reaches the open roll first, then the window.
bool WindowChecks::keysArrange (const juce::KeyPress& k)
{
    return (parts.roll.isVisible() && parts.roll.keyPressed (k)) || parts.window.keyPressed (k);
}

bool WindowChecks::keysPrompt (const juce::KeyPress& k) { return parts.promptKeys.keyPressed (k, &parts.window); }
bool WindowChecks::keysRoll (const juce::KeyPress& k) { return parts.roll.keyPressed (k); }
void WindowChecks::keysUndoPoint() { parts.session.store.snapshot(); }
void WindowChecks::keysClearUndo() { parts.session.store.history.clear(); }

// The lanes are rebuilt because clearing the session's selection does not by itself change what
// they show.
void WindowChecks::keysClearSelection()
{
    parts.session.selection = {};
    window.rebuildLanes();
}

int WindowChecks::keysSelectedTracks() const { return (int) parts.session.selection.tracks.size(); }

int WindowChecks::keysSelectedNotes (int track) const
{
    const auto& notes = parts.session.selection.notes;
    // Looks the track up with find, as operator[] would add an empty entry for an unknown track
    // and is not available on a const map. A track without an entry counts as 0.
    const auto it = notes.find (track);
    return it != notes.end() ? (int) it->second.size() : 0;
}

void WindowChecks::keysHoldAutosave() { parts.session.store.autosaveCountdown = -1; }

// Hands the drop to the first lane directly, with the window as its source. It returns false when
// the arrangement has no lane, so the test can tell a missing lane from a drop without effect.
bool WindowChecks::keysDropOnLane (const juce::String& description, juce::Point<int> at)
{
    auto* lane = parts.arrangement.getLane (0);
    if (lane == nullptr)
        return false;
    lane->itemDropped ({ description, &parts.window, at });
    return true;
}

void WindowChecks::keysDropOnCanvas (const juce::String& description, juce::Point<int> belowRuler)
{
    const auto& ruler = parts.arrangement.ruler;
    // The point is given from the ruler's lower left corner. With the ruler at x 100 and its
    // bottom at 40, the point (20, 10) is dropped at (120, 50).
    parts.canvas.itemDropped ({ description, &parts.window, { ruler.getX() + belowRuler.x, ruler.getBottom() + belowRuler.y } });
}

// Replaces the selected notes and clips but leaves the selected tracks as they are. With {0, 3,
// -1} notes 0 and 3 are selected; an empty list leaves no entry for the track at all.
void WindowChecks::keysSetBlock (int track, const std::vector<int>& notes)
{
    auto& sel = parts.session.selection;
    sel.notes.clear();
    sel.clips.clear();
    // Negative indices are skipped, because the cast to unsigned would turn them into very large
    // ones.
    for (int i : notes)
        if (i >= 0)
            sel.notes[track].insert ((unsigned) i);
}

int WindowChecks::keysClipboardNotes() const { return (int) parts.session.clipboard.notes.size(); }

KeyboardCheckHost::Click WindowChecks::keysClick() const
{
    const auto& t = parts.transport;
    // The values are matched to Click's fields by position: on, count-in bars, gain, record only,
    // emphasise bars. Keep this order in step with the struct and with keysApplyClick.
    return { t.clickOn, t.click.countIn, t.click.gain, t.click.recOnly, t.click.bars };
}

// All five values are written before the one applyClick call, so the engine is not given a mix of
// old and new settings.
void WindowChecks::keysApplyClick (const Click& c)
{
    auto& t = parts.transport;
    t.clickOn = c.on, t.click.countIn = c.countInBars, t.click.gain = c.gain, t.click.recOnly = c.recordOnly, t.click.bars = c.emphasiseBars;
    t.applyClick();
}

// Reads the engine's edit instead of the transport's fields, so a test can check that applyClick
// has reached the engine. Without an edit the result keeps its default values.
KeyboardCheckHost::EngineClick WindowChecks::keysEngineClick() const
{
    EngineClick out;
    auto* e = parts.session.edit();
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

void WindowChecks::keysClipPick (int track, int clip, bool toggle) { parts.laneEdits.clipPick (track, clip, toggle); }
void WindowChecks::keysMarquee (juce::Rectangle<int> r) { parts.laneEdits.applyMarquee (r); }
void WindowChecks::keysSelectAll() { parts.laneEdits.selectAll(); }
void WindowChecks::keysPushClipViews() { parts.arrangement.showSelectedClips (parts.session.selection); }

void WindowChecks::keysEditClipsGroup (int track, const std::vector<int>& clips, double beats)
{
    parts.session.editClips (track, clips, beats, false);
}

juce::Rectangle<int> WindowChecks::keysFirstLaneBounds() const
{
    // An arrangement without lanes gives an empty rectangle.
    const auto* lane = parts.arrangement.getLane (0);
    return lane != nullptr ? lane->getBounds() : juce::Rectangle<int>();
}

bool WindowChecks::keysFirstLaneMixed() const
{
    const auto* lane = parts.arrangement.getLane (0);
    return lane != nullptr && lane->notesAlsoSelected;
}

bool WindowChecks::keysModelAboveVeil() const
{
    // A higher child index is nearer the front. An index of -1 means the component is not a direct
    // child of the window, and then the answer is false.
    const int model = parts.window.getIndexOfChildComponent (&parts.modelBox),
              veil = parts.window.getIndexOfChildComponent (&parts.veil);
    return model >= 0 && veil >= 0 && model > veil;
}

bool WindowChecks::keysSeed() const { return parts.seed.getToggleState(); }
// Sets the button without telling its listeners, so the test can put the state back without
// running what a click would run.
void WindowChecks::keysSetSeed (bool on) { parts.seed.setToggleState (on, juce::dontSendNotification); }

//==============================================================================
// The hands test: the hand edits the song session runs as the lanes' and the
// menus' do, and the window's state it holds for the run.

std::function<void()> WindowChecks::handsHoldState()
{
    // Takes copies of the grid choice, the loop range, the clipboard and the mix marks now, and
    // returns a function that writes them back. The function refers to the live session and
    // transport, so it must be called while these still exist.
    auto& session = parts.session;
    int& grid = parts.gridChoice;
    auto& loop = parts.transport.loopRange;
    return [&session, &grid, &loop, gridWas = grid, loopWas = loop, clip = session.clipboard, marks = session.mixMarks()] {
        grid = gridWas, loop = loopWas;
        session.clipboard = clip;
        session.setMixMarks (marks);
    };
}

// The drops run through the library group's drop dock.
bool WindowChecks::handsDragOut (const juce::String& description, juce::StringArray& files)
{
    // dragOut also reports through this whether the files may be moved. The test does not use that
    // answer.
    bool canMove = true;
    return parts.library.drops.dragOut (description, files, canMove);
}

void WindowChecks::handsDropFile (const juce::File& f, int lane, double beat) { parts.library.drops.routeDroppedFile (f, lane, beat); }
bool WindowChecks::handsDropsBusy() const { return parts.library.drops.busy(); }
void WindowChecks::handsStopDrops() { parts.library.drops.stopJobs(); }

void WindowChecks::handsSelectNotes (int track) { parts.laneEdits.selectNotesOnTrack (track); }
void WindowChecks::handsBlockCopy() { parts.laneEdits.copyBlock(); }
void WindowChecks::handsBlockPaste() { parts.laneEdits.pasteBlock(); }
void WindowChecks::handsDuplicateTrack (int track) { parts.laneEdits.duplicateTrack (track); }
void WindowChecks::handsCloseInlineAsk() { parts.inlineAsk.close(); }
std::pair<bool, bool> WindowChecks::handsInlineAsk() const { return { parts.inlineAsk.isOpen(), parts.inlineAsk.isVisible() }; }
void WindowChecks::handsBlockDelete() { parts.session.deleteBlock(); }
void WindowChecks::handsBlockTranspose (int semitones) { parts.session.transposeBlock (semitones); }
void WindowChecks::handsMoveTrack (int from, int to) { parts.session.moveTrack (from, to, true); }
void WindowChecks::handsDeleteTrack (int track) { parts.session.deleteTrack (track); }
void WindowChecks::handsEditClip (int track, int clip, int kind, double value) { parts.session.editClip (track, clip, kind, value); }
void WindowChecks::handsSection (const juce::String& command, int index) { parts.session.sectionCommand (command, index); }
void WindowChecks::handsInsertBars (double atBeat, double lenBeats) { parts.session.insertBars (atBeat, lenBeats, -1.0, {}); }
void WindowChecks::handsDeleteBars (double atBeat, double lenBeats) { parts.session.deleteBars (atBeat, lenBeats); }
double WindowChecks::handsRulerBeats() const { return parts.arrangement.ruler.totalBeats; }

bool WindowChecks::handsPickView (int segment)
{
    // Calls the picker's own callback, which takes the same path as a pick by hand. It returns
    // false when no callback is set.
    auto& views = parts.views;
    if (! views.onPick)
        return false;
    views.onPick (segment);
    return true;
}

bool WindowChecks::handsOtherViewShown() const { return parts.mixer.isVisible() || parts.liveGrid.isVisible(); }
const juce::Component* WindowChecks::checkPromptInput() const { return &parts.prompt; }
// -1 stands for a hidden list, which differs from 0, an open list without rows.
int WindowChecks::checkPaletteRows() const { return parts.palette.drop.isVisible() ? parts.palette.drop.getNumRows() : -1; }
int WindowChecks::checkPaletteHits() const { return (int) parts.palette.hits().size(); }
const ModelChoice* WindowChecks::checkModels() const { return parts.pickers.modelChoice.get(); }
void WindowChecks::checkSetModel (const juce::String& id) { parts.pickers.setModelChoice (id, false); }

//==============================================================================
// The default capture run's staging steps and probes.

ShownZoom WindowChecks::snapZoom (double startBeat, double pixelsPerBeat)
{
    auto& view = parts.arrangement;
    stageZoom (view, startBeat, pixelsPerBeat);
    // Returns what is shown after the staging, not what was asked for, so a difference between the
    // two can be seen. The first lane is read when there is one, otherwise the ruler.
    if (const auto* lane = view.getLane (0))
        return { lane->viewStart, lane->pixelsPerBeat };
    return { view.ruler.viewStartBeat, view.ruler.pxPerBeat };
}

void WindowChecks::snapRowDensity (float density)
{
    // The layout must follow, since changing the scale alone does not place the rows anew.
    parts.arrangement.rowScale = density;
    window.layout();
}
void WindowChecks::snapScrollLanes (double fraction) { stageLaneScroll (parts.arrangement, fraction); }

bool WindowChecks::snapTrackColour (int track, const juce::String& colour)
{
    auto& tracks = parts.session.store.song.tracks;
    // The colour goes into the live song, and the lanes are rebuilt from it. A track out of range
    // changes nothing and returns false.
    if (track < 0 || track >= (int) tracks.size())
        return false;
    tracks[(size_t) track].color = colour;
    window.rebuildLanes();
    return true;
}

juce::String WindowChecks::snapF4History()
{
    // The history is opened first, so that the order of the children and the bounds are read from
    // the opened panel.
    window.openHistory();
    const auto& root = parts.window;
    const int veil = root.getIndexOfChildComponent (&parts.veil), panel = root.getIndexOfChildComponent (&parts.history);
    const auto b = parts.history.getBounds();
    // The engine room is the factory port among the window's children.
    bool clear = true;
    // A visible port can only turn the flag to false. When no port is visible, clearRoom stays 1.
    for (auto* child : root.getChildren())
        if (dynamic_cast<FactoryPort*> (child) != nullptr && child->isVisible())
            clear = clear && ! b.intersects (child->getBounds());
    auto flag = [] (bool v) { return juce::String (v ? "1" : "0"); };
    return "agentMode=" + flag (window.agentMode()) + " vis=" + flag (parts.history.isVisible())
           + " z_ok=" + flag (veil >= 0 && panel >= 0 && veil < panel) + " clearRoom=" + flag (clear)
           + " bounds=" + juce::String (b.getX()) + " " + juce::String (b.getY()) + " " + juce::String (b.getWidth()) + " "
           + juce::String (b.getHeight());
}

juce::String WindowChecks::snapOverflowCensus()
{
    return overflowCensus (parts.arrangement, window.lanesViewport(), parts.history.isVisible());
}

juce::String WindowChecks::snapLaneCensus() { return laneCensus (parts.arrangement, parts.session.review->take()); }

void WindowChecks::snapAuditionOn()
{
    // The roll the ghost stage opened closes first, as the user would.
    window.closeRoll();
    // The call is a toggle, so the state is tested first; with the audition already on it would
    // switch it off.
    if (! parts.session.review->take().auditionTake)
        parts.session.review->toggleAudition();
}

juce::String WindowChecks::snapDeckLayout() { return parts.deck.layoutTruth(); }

void WindowChecks::snapDeckEars (double peakDb, int clipCount, double lufs)
{
    // The repaint makes the new values part of the next drawing, which the capture takes.
    parts.deck.setEars (peakDb, clipCount, lufs);
    parts.deck.repaint();
}

juce::String WindowChecks::snapManyDump() const { return groupCensus (parts.arrangement); }

void WindowChecks::snapFoldAllGroups (bool folded)
{
    // The run saves nothing: the song's kept fold state stays as it was.
    stageFoldAll (parts.arrangement, folded);
    window.layout();
    parts.arrangement.refreshGhostGlass();
}

bool WindowChecks::snapEditAutomation (int track, int autoLane, int point, double beat, double value)
{
    return stageAutomationPoint (parts.session.store.song, parts.arrangement, track, autoLane, point, beat, value);
}

// Makes the window look as if it were playing without starting the transport. The button's beat
// phase is fixed at 0.22, so it does not depend on when the picture is taken.
int WindowChecks::snapAlive()
{
    stagePlayingLanes (parts.arrangement, parts.session.store.song.totalBeats());
    parts.play.setButtonText ("Stop");
    parts.play.beatPhase = [] { return 0.22f; };
    parts.window.repaint();
    int playing = 0;
    // A lane counts only when its playhead is at 0 or later and its meter is above -100 dB. The &&
    // binds before the ?:, so both conditions decide between adding 1 and 0.
    for (const auto& lane : parts.arrangement.lanes)
        playing += lane->playheadBeat >= 0.0 && lane->meterLevels.meterDb > -100.0f ? 1 : 0;
    return playing;
}

void WindowChecks::snapPromptText (const juce::String& text)
{
    window.promptText (text);
    // The editor reports its change later; the row grows now, as the
    // capture that follows must show it.
    if (auto& editor = parts.prompt.getEditor(); editor.onTextChange)
        editor.onTextChange();
}

// Returns the number of notes selected afterwards, read from the session and not from the
// rectangle.
int WindowChecks::snapMarquee (juce::Rectangle<int> area)
{
    parts.laneEdits.stageMarquee (area);
    return parts.session.selection.noteCount();
}

NoteToggle WindowChecks::snapNoteToggle()
{
    return noteToggleProbe (parts.session.selection, [this] (int lane, int note) { parts.laneEdits.toggleNote (lane, note); });
}

bool WindowChecks::snapReorder (int from, int to)
{
    // The session rebuilds the lanes when the track moved.
    return parts.session.moveTrack (from, to, false);
}

int WindowChecks::snapRailFilter (const juce::String& text) { return parts.library.library.snapRailFilter (text); }

StatusShown WindowChecks::snapImportDock (const juce::String& file, const juce::String& stage, float progress,
                                          int elapsedSeconds)
{
    parts.library.connect.snapImportProgress (file, stage, progress, elapsedSeconds);
    parts.window.repaint();
    // The first direct child that is a label titled "Status" decides the result, so the title has
    // to stay as it is. If that label is hidden or has no area, the result is the same empty one
    // as when none is found.
    for (auto* child : parts.window.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getTitle() == "Status")
        {
            if (! label->isVisible() || label->getWidth() <= 0 || label->getHeight() <= 0)
                return {};
            // Laid out as the label draws it (as many lines as its height
            // holds, squeezed up to its limit): whole when no character gave
            // way to the ellipsis.
            const auto text = label->getText();
            auto& look = label->getLookAndFeel();
            const auto font = look.getLabelFont (*label);
            const auto area = look.getLabelBorderSize (*label).subtractedFrom (label->getLocalBounds()).toFloat();
            juce::GlyphArrangement glyphs;
            // The number of lines is the height divided by the font's height, rounded down and at
            // least 1: an area 40 high with a font of 16 allows 2 lines.
            glyphs.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                  label->getJustificationType(), juce::jmax (1, (int) (area.getHeight() / font.getHeight())),
                                  label->getMinimumHorizontalScale());
            juce::String drawn;
            for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
                drawn << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
            // Spaces are removed on both sides because a line break can swallow one. "Import done"
            // set on two lines still compares equal, while a text shortened with an ellipsis does
            // not.
            return { text, drawn.removeCharacters (" ") == text.removeCharacters (" ") };
        }
    return {};
}

int WindowChecks::snapLab()
{
    // The cards are placed first and the window is laid out after, so that a capture has room for
    // them. The returned number is the lab's own count.
    const int cards = parts.library.lab.snapLoops ({ "lab_a", "lab_b", "lab_c", "lab_d" }, 1);
    window.layout();
    return cards;
}

bool WindowChecks::snapPreviewHistory (const juce::String& version)
{
    return parts.timeMachine.previewNow (version, {});
}

juce::String WindowChecks::snapSongPickReopen() { return parts.library.library.snapSongPickReopen(); }

//==============================================================================
// The ghost run.

juce::File WindowChecks::ghostSongsDir() const { return songsDir(); }

// The window's polling: the events, then the receipts.
void WindowChecks::ghostPoll()
{
    parts.producer.poll();
    parts.rails.pollReceipts();
}
juce::String WindowChecks::ghostSongName() const { return parts.session.store.songName; }
juce::File WindowChecks::ghostSongFile() const { return parts.session.store.songFile; }

juce::String WindowChecks::ghostFirstTrack() const
{
    const auto& tracks = parts.session.store.song.tracks;
    return tracks.empty() ? juce::String() : tracks.front().name;
}

void WindowChecks::ghostOpenRoll (int track, bool takeTrack)
{
    // takeTrack decides whose track is opened: one of the proposed take, or one of the current
    // song. In the second case the roll is opened without the forcing that stageRoll uses.
    if (takeTrack)
        window.openTakeRoll (track);
    else
        window.openRoll (track, false);
    // Hold back the roll's first note hunk, as a click on it would.
    const auto& roll = parts.roll;
    juce::String name;
    // The name is read from the song the roll shows, which need not be the session's song. If the
    // roll has no song or its track is out of range, the name stays empty.
    if (roll.song != nullptr && roll.track >= 0 && roll.track < (int) roll.song->tracks.size())
        name = roll.song->tracks[(size_t) roll.track].name;
    parts.session.review->toggleHunkFor (name, window.rollGhost(), 0);
}

void WindowChecks::ghostPass() { parts.session.review->requestReject(); }
bool WindowChecks::ghostPassArmed() const { return parts.deck.isRejectArmed(); }
void WindowChecks::ghostPassNote (const juce::String& text) { parts.deck.getNoteBox().setText (text, true); }
void WindowChecks::ghostPassPreset (int index) { parts.deck.pressPreset (index); }

void WindowChecks::ghostChatPass()
{
    // The chat's pass callback is optional; without it this does nothing.
    if (parts.chat.onPass)
        parts.chat.onPass();
}

juce::String WindowChecks::ghostCensus (int stage) const
{
    auto& keep = parts.deck.getKeepButton();
    // The button must be the deck's own child and lie wholly inside it. A button that is partly
    // cut off counts as not in the deck, even when its visible flag is set.
    const bool keepInDeck = keep.getParentComponent() == &parts.deck && parts.deck.getLocalBounds().contains (keep.getBounds());
    const auto& requests = parts.producer.requestWriter;
    // Filled by position, so the order here must follow the fields of GhostCensusParts. Several
    // neighbours are plain flags, and two swapped ones would compile without a complaint.
    const GhostCensusParts census { parts.session.review->take(), parts.session.store.song, parts.arrangement, parts.chat,
                                    parts.deck, keepInDeck, keep.isVisible(), parts.deck.getAuditionButton().isVisible(),
                                    parts.deck.getItemsBar().isVisible(), window.agentMode(),
                                    rollCensus (parts.roll, window.rollGhost()), flowCensus (parts.flow),
                                    railCensus (parts.rails.left, parts.rails.right), requests->lastId(), parts.exchange };
    return ghostCensusLine (census, stage);
}

juce::String WindowChecks::ghostCardsLine (int stage) const { return cardsLine (parts.flow, stage); }

} // namespace veskdaw
