#pragma once
// What the snapshot modes need of the main component. WindowChecks implements
// this over the window's parts; the modes reach the window only through it,
// so they build and run their tests without the shell.

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace engine
{
class Engine;
class Edit;
} // namespace engine

namespace veskdaw
{

// What the producer run checks of the window between its steps.
struct ProducerRunState
{
    bool busy = false;             // a request is in flight
    bool ghostShown = false;       // a take streams in as ghosts
    bool takePending = false;      // a finished take waits for KEEP or PASS
    bool decisionInFlight = false; // KEEP or PASS sent, no answer yet
    int songTracks = 0, takeTracks = 0;
    int liveCards = 0, keptCards = 0; // on both action rails
    juce::String songFileText;     // the current song's file as on disk
};

// The view the lanes show after a zoom (the ruler's when there is no lane).
struct ShownZoom
{
    double startBeat = 0.0, pixelsPerBeat = 0.0;
};

// The note-toggle probe's counts: the notes picked before, after the first
// picked note was toggled off, and after it was toggled on again.
struct NoteToggle
{
    bool picked = false; // false: nothing was picked, nothing toggled
    int before = 0, after = 0, back = 0, lane = -1, note = -1;

    // One note fewer while it was off, all of them again after.
    bool toggled() const noexcept { return picked && after == before - 1 && back == before; }
    // "NOTETOGGLE before= after= back= lane= note=", or "NOTETOGGLE empty".
    juce::String line() const;
};

// What the status line shows: its text, and whether all of it shows (none
// of it cut off for the ellipsis; false, text empty, when no status line
// shows).
struct StatusShown
{
    juce::String text;
    bool whole = false;
};

// The default capture run's staging steps and probes of the window.
class CaptureRunHost
{
public:
    virtual ~CaptureRunHost() = default;

    // The arrangement's view start (beats) and zoom (pixels per beat; 0 or
    // less: the whole song), then the clamped view applied to the lanes and
    // the ruler; the view the lanes show.
    virtual ShownZoom snapZoom (double startBeat, double pixelsPerBeat) = 0;
    // The help overlay shown or hidden, the window repainted.
    virtual void snapShowHelp (bool shown) = 0;
    // The track's colour text as given (not checked) and the lanes rebuilt;
    // nothing saved. False, changing nothing, for an index out of range.
    virtual bool snapTrackColour (int track, const juce::String& colour) = 0;
    // The arrangement's row density, then a relayout.
    virtual void snapRowDensity (float density) = 0;
    // The lane scroll bar's start at fraction x (range end - visible length),
    // notified asynchronously; nothing while the bar is hidden.
    virtual void snapScrollLanes (double fraction) = 0;
    // The time machine opened beside the current view as its toolbar button
    // opens it (a relayout); its census "agentMode= vis= z_ok= clearRoom=
    // bounds=x y w h": the veil below the panel, the panel clear of the
    // engine room.
    virtual juce::String snapF4History() = 0;
    // "lanes= vis= off= banded= bleed= barbleed= hist= scale=" of the last layout.
    virtual juce::String snapOverflowCensus() = 0;
    // "lanes= modeled= auditioning= streaming=".
    virtual juce::String snapLaneCensus() = 0;
    // The piano roll closed, then audition of the pending take switched on
    // when it is not auditioned yet.
    virtual void snapAuditionOn() = 0;
    // The proposal deck's layout dump.
    virtual juce::String snapDeckLayout() = 0;
    // The deck's analysis readout filled as if an analysis had arrived.
    virtual void snapDeckEars (double peakDb, int clipCount, double lufs) = 0;
    // "groups=N key:count[(folded)]... lanes= vis= hidden=".
    virtual juce::String snapManyDump() const = 0;
    // Every lane group folded (or unfolded), the bars synced, a relayout and
    // the ghost glass refreshed.
    virtual void snapFoldAllGroups (bool folded) = 0;
    // One automation point moved to (beat, value) and its lane redrawn. False,
    // changing nothing, when an index is out of range.
    virtual bool snapEditAutomation (int track, int autoLane, int point, double beat, double value) = 0;
    // The arrangement made to look as if playing: lane meters, playheads and
    // the Play button; the lanes that show it (0: none could).
    virtual int snapAlive() = 0;
    // The prompt box's text as typed (with its change notification).
    virtual void snapPromptText (const juce::String& text) = 0;

    // The marquee shown over a rectangle of the window, the notes and clips
    // under it picked; the notes picked.
    virtual int snapMarquee (juce::Rectangle<int> area) = 0;
    // The note-toggle probe: the first picked note toggled off and on again.
    virtual NoteToggle snapNoteToggle() = 0;
    // A track moved to another place without an undo point or a save; false
    // when nothing moved.
    virtual bool snapReorder (int from, int to) = 0;
    // The Files rail's filter typed and applied; the rows it leaves.
    virtual int snapRailFilter (const juce::String& text) = 0;
    // A stems import of `file` shown in progress at `stage`, `progress` and
    // `elapsedSeconds` (no tool runs); what the status line then shows.
    virtual StatusShown snapImportDock (const juce::String& file, const juce::String& stage, float progress,
                                        int elapsedSeconds) = 0;
    // The loop lab open with four demonstration loops, the second lit; the
    // loop cards shown.
    virtual int snapLab() = 0;
    // A version of the song's history staged as the pending take and
    // auditioned; false when it could not be.
    virtual bool snapPreviewHistory (const juce::String& version) = 0;
    // The song box's popup opened twice (the picker closed between):
    // "SONGPICK first= latch1= second= latch2=".
    virtual juce::String snapSongPickReopen() = 0;
};

class SnapshotHost
{
public:
    virtual ~SnapshotHost() = default;

    // The component the modes capture and walk: the main component itself,
    // window-less and already sized by the start-up.
    virtual juce::Component& snapshotRoot() = 0;

    // Puts the window into one of its named views ("agent", "morph", "live",
    // "mix", "score", "rack", "rackmaster", "history", "roll", "rolltop",
    // "rollbot", "tune", "sounds", "bay"); any other name (callers use
    // "arrange") runs only the common steps that close the other views.
    virtual void snapSetView (const juce::String& view) = 0;

    // A timed switch in two halves (the paint bench). First what the view is
    // to show, staged before the clock starts: the agent view's
    // demonstration take arrives, or leaves for the other views, as a take
    // does while the user looks elsewhere. Then the switch itself, without
    // the census lines snapSetView prints (the engine room's renders the
    // room a second time with a made-up state).
    virtual void snapStageContent (const juce::String& view) { juce::ignoreUnused (view); }
    virtual void snapSwitchView (const juce::String& view) { snapSetView (view); }

    // The part of the window a view shows its own panel in (the rest is the
    // chrome every view shares): a capture whose panel region is one flat
    // colour shows an empty view.
    virtual juce::Rectangle<int> snapViewRegion (const juce::String& /*view*/) { return snapshotRoot().getLocalBounds(); }

    // Four error cards on the error stack, reported the way real errors are.
    virtual void snapPushErrors() = 0;

    // The keyboard focus ring around the Play button, as after keyboard
    // navigation (the navigation flag set, the ring computed and painted).
    virtual void snapFocusRing() = 0;

    // The file-drag veil for four dragged files, shown on top.
    virtual void snapDropVeil() {}

    // The plug-in faces VESKDAW_SNAP_FACES names, one "face_<title>.png" each
    // in the folder with its "[face] " line; nothing when it is unset.
    virtual void snapshotFaces (const juce::File& /*folder*/) {}

    // The keyboard self-test: its check lines on standard output and its
    // verdict.json in the folder.
    virtual void keyboardSelfTest (const juce::File& folder) = 0;

    // The hands self-test: scripted hand edits with their check lines on
    // standard output and verdict.json in the fixtures folder.
    virtual void handsSelfTest (const juce::File& fixtures) = 0;

    // The play bench: with play true applies the view state ("agent": agent
    // mode on, "roll": the piano roll forced open on track 1, anything else
    // leaves the view) and starts playback, with false stops it; nothing
    // without a live Edit.
    virtual void rigPlayBench (bool play, const juce::String& state) = 0;
    // The chronicle rig: the "[chronicle] stage=" lines before and after
    // switching to songs/<name>.json (when it exists).
    virtual void rigChronicle (const juce::String& name) = 0;
    // The blind-round rig's stages: 1 plants a round of takes A and B in the
    // event file and polls, 2 prints the census and picks A, 3 prints the
    // census with what reached the request file.
    virtual void rigBlindStage (int stage) = 0;
    // One stage of the ghost run: the producer's files and lines of that
    // stage, the poll, the user's presses, and the "[ghost-e2e] " census.
    virtual void ghostE2EStage (int stage) = 0;

    // The voice dictation rig: clicks the voice button; one pump step of the
    // feed into the voice take (2 when the rig is done, else 0 after copying
    // feed bytes, 1 otherwise); the report line. A host without voice mode
    // is done at once.
    virtual void rigVoiceClick() {}
    virtual int rigVoicePump (int /*counter*/) { return 2; }
    virtual juce::String rigVoiceDump() const { return {}; }

    // The jam rigs. The strip rig fills the jam strip with fixed blocks (and
    // lays out); its probe text. The live rig starts a real jam with an
    // offline phrase player; the jam state text; one second of the player's
    // audio pulled by hand; the number of phrases received; whether the jam
    // still runs; selects the vibe "breakdown" as a user would.
    virtual void rigJamStrip() {}
    virtual juce::String rigJamStripDump() const { return {}; }
    virtual void rigJamLiveBegin() {}
    virtual juce::String rigJamState() const { return {}; }
    virtual void rigJamLivePump() {}
    virtual int rigJamPhrases() const { return 0; }
    virtual bool rigJamRunning() const { return false; }
    virtual void rigJamVibe (const juce::String& /*vibe*/) {}
    virtual void rigJamToggle() {}
    virtual void rigHwAction (const juce::String& /*action*/, float /*value*/) {}

    // What the tempo-link rigs (SnapshotSyncRigs) drive: the engine (its MIDI
    // devices) and the live Edit (Link, transport), null without them; the
    // song's tempo; the Play button and the Link switch as pressed.
    virtual engine::Engine* snapEngine() { return nullptr; }
    virtual engine::Edit* snapEdit() { return nullptr; }
    virtual double snapSongBpm() const { return 0.0; }
    virtual bool snapPlaying() const { return false; }
    virtual void snapTogglePlay() {}
    virtual void snapLinkOn() {}
    // The audio recording rig: select the first audio track and press Rec
    // (the arm line); later release Rec, which harvests, and print the report.
    virtual void rigRecAudioArm() {}
    virtual void rigRecAudioStop() {}
    // The punch play rig: the phrase player's punch, late refusal and
    // overhang measured offline; prints one line.
    virtual void rigPunchPlay() {}
    // The producer run: an ask as the prompt box sends it, Stop while it
    // works, KEEP of the pending take, and the state the run checks. A host
    // without a producer road leaves them as they are.
    virtual void snapAsk (const juce::String&) {}
    virtual void snapStop() {}
    virtual void snapKeep() {}
    virtual ProducerRunState snapProducerState() { return {}; }
    // Prints the score view to a PDF file; false when nothing was written
    // (a host without a score view writes nothing).
    virtual bool snapScorePdf (const juce::File&) { return false; }
    // The song picker opened from the song box, its filter set to the text
    // when one is given; it stays open.
    virtual void snapOpenSongPicker (const std::optional<juce::String>& /*filter*/) {}

    // The default capture run's staging steps and probes.
    virtual CaptureRunHost& captureRun() = 0;
};

} // namespace veskdaw
