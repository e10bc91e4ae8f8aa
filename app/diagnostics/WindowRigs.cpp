// WindowChecks: the snapshot mode's rigs on the window's docks: the focus
// ring, the drop veil, the face pictures, the jam, the tempo-link reach, the
// audio recording, the punch play probe, the producer run's Stop, the
// score's print and the song picker.

#include "diagnostics/WindowChecks.h"
#include <song/RunSettings.h>
#include "diagnostics/JamStaging.h"
#include "diagnostics/PunchPlayProbe.h"
#include "diagnostics/RecordRigs.h"

#include <arrange/ArrangementView.h>
#include <commands/FocusRing.h>
#include <commands/look/IconButton.h>
#include <commands/midi/MidiDock.h>
#include <topbar/TransportDock.h>
#include <engine/live/EditLive.h>
#include <engine/model/Engine.h>
#include <faces/FaceDock.h>
#include <jam/JamDock.h>
#include <loops/LibraryGroup.h>
#include <score/page/ScorePage.h>
#include <session/ProducerSession.h>
#include <session/SongSession.h>
#include <song/PrintLine.h>

#include <cstdlib>

namespace veskdaw
{

// Drives the window's parts directly and reads them back as plain values or text lines, so a
// snapshot run can stage a state, act on it and check it. The state lives in the parts and the
// window, so what one call sets, later calls see. Some rigs therefore need an order: the offline
// jam is begun before it is pumped, and the recording is armed before its stop reports.
void WindowChecks::snapFocusRing() { parts.focusRing.showOn (parts.play); }
void WindowChecks::snapDropVeil() { parts.library.drops.snapVeil(); }

void WindowChecks::snapshotFaces (const juce::File& folder)
{
    // Only a null result skips the pictures; an empty string would still be passed on.
    if (const auto* items = veskdaw::runSettings().get ("VESKDAW_SNAP_FACES"))
        parts.faces.snapshot (juce::String (items), folder);
}

//==============================================================================
// The jam rigs.

void WindowChecks::rigJamStrip()
{
    stageJamStrip (parts.jam.strip);
    // Laid out after the staging, so the window places its parts with the strip already in its
    // staged state.
    window.layout();
}

juce::String WindowChecks::rigJamStripDump() const
{
    // isVisible() reads a component's own flag, not its parents', so lanes can count here while
    // the view around them is hidden. Three lanes with one hidden give lanesVisible=2.
    int lanesVisible = 0;
    for (const auto& lane : parts.arrangement.lanes)
        lanesVisible += lane->isVisible() ? 1 : 0;
    const auto& jam = parts.jam;
    // liveBtn comes from the window's view number, not from a button. vibeIdx is -1 when the box
    // has no item selected.
    return jam.strip.dump() + " liveVis=" + juce::String (parts.liveGrid.isVisible() ? 1 : 0) + " padVis="
           + juce::String (parts.pads.isVisible() ? 1 : 0) + " stripVis=" + juce::String (jam.strip.isVisible() ? 1 : 0)
           + " lanesVisible=" + juce::String (lanesVisible) + " liveBtn=" + juce::String (window.view() == 2 ? 1 : 0)
           + " vibeIdx=" + juce::String (jam.vibeBox.getSelectedItemIndex());
}

void WindowChecks::rigJamLiveBegin()
{
    snapSetView ("live");
    startOfflineJam (parts.jam);
}

juce::String WindowChecks::rigJamState() const
{
    auto& jam = parts.jam;
    return jamStateLine (jam.jamBtn.getButtonText(), jam.getSession(), jam.strip);
}

void WindowChecks::rigJamLivePump() { pumpOfflineJam (parts.jam); }
int WindowChecks::rigJamPhrases() const { return (int) parts.jam.getSession().phrases().size(); }
bool WindowChecks::rigJamRunning() const { return parts.jam.getSession().isRunning(); }
void WindowChecks::rigJamVibe (const juce::String& vibe) { pickItem (parts.jam.vibeBox, vibe); }
void WindowChecks::rigJamToggle() { parts.jam.toggle(); }
void WindowChecks::rigHwAction (const juce::String& action, float value) { parts.midi.applyHwAction (action, value); }

//==============================================================================
// What the tempo-link rigs drive.

engine::Edit* WindowChecks::snapEdit() { return parts.session.edit(); }
// Read from the stored song, not from the Edit that snapEdit() returns, so a rig can compare the
// two.
double WindowChecks::snapSongBpm() const { return parts.session.store.song.bpm; }
bool WindowChecks::snapPlaying() const { return parts.transport.isPlaying(); }
void WindowChecks::snapTogglePlay() { parts.transport.togglePlay(); }
void WindowChecks::snapLinkOn() { parts.transport.setLinkOn (true); } // every live Edit has the tempo listener

//==============================================================================
// The audio recording and punch play rigs.

void WindowChecks::rigRecAudioArm()
{
    const auto& song = parts.session.store.song;
    const int lane = firstAudioTrack (song);
    // A missing engine counts as zero inputs, so the arm line is printed either way.
    const int waveIns = parts.engine != nullptr ? (int) parts.engine->getLive().waves.getWaveInDevices().size() : 0;
    printLine (recordArmLine (waveIns, lane));
    // A negative index means there is no audio track: the line above has reported it, and neither
    // the selection nor the button is touched.
    if (lane < 0)
        return;
    // The lane must be primary before the toggle, because the synchronous notification runs the
    // button's listeners inside that call.
    parts.session.selection.primary = lane;
    parts.rec.setToggleState (true, juce::sendNotificationSync);
}

void WindowChecks::rigRecAudioStop()
{
    // Synchronous again, so the listeners have handled the stop before the next line reads the
    // recorder and the song.
    parts.rec.setToggleState (false, juce::sendNotificationSync);
    printLine (recordReportLine (parts.recorder, parts.session.store.song));
}

void WindowChecks::rigPunchPlay()
{
    // With no engine the rig prints nothing at all, unlike the arm rig.
    if (parts.engine == nullptr)
        return;
    const auto r = runPunchPlayProbe (parts.engine->getDeviceManager().deviceManager, parts.exchange.getChildFile ("punchplay"));
    printLine (r.line());
}

//==============================================================================
// The producer run's Stop (Send while a request runs), the score's print and
// the song picker step: the picker open, filtered when asked.

void WindowChecks::snapStop()
{
    // Send acts as Stop only during a run, so an idle producer is left alone.
    if (parts.producer.runState.busy())
        window.send();
}

bool WindowChecks::snapScorePdf (const juce::File& file) { return parts.score.exportPdf (file); }

void WindowChecks::snapOpenSongPicker (const std::optional<juce::String>& filter)
{
    snapSetView ("songpick");
    // No filter leaves the picker as it opened, while an empty string is still applied as a
    // filter.
    if (filter.has_value())
        parts.library.library.snapFilterPicker (*filter);
}

} // namespace veskdaw
