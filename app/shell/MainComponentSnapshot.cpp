// MainComponent: what the diagnostic modes ask of the window.

#include "MainComponent.h"

#include <diagnostics/ChatRigs.h>
#include <diagnostics/SnapshotViews.h>
#include <song/PayloadRoot.h>

#include <cstdio>
#include <cstdlib>

void MainComponent::snapSetView (const juce::String& name)
{
    // "rack_master" is the older spelling of the master rack's view.
    const juce::String view = name == "rack_master" ? juce::String ("rackmaster") : name;
    // VESKDAW_SNAP_AGENTMODE keeps agent mode (and its veil) on over the other views.
    const bool keepAgent = std::getenv ("VESKDAW_SNAP_AGENTMODE") != nullptr;
    if (isRollShown() && ! view.startsWith ("roll"))
        showRoll (false);
    // The demonstration take shows only in the agent view.
    if (view != "agent" && snapTakePlanted)
    {
        snapTakePlanted = false;
        review->clearProposal();
    }
    library->snapView (view);
    connectDock->snapBay (view == "bay");
    if (! view.startsWith ("rack"))
        closeRack();
    if (view == "history")
        return snapHistoryView();
    // The time machine shows only in its own capture.
    if (timeMachine.isOpen())
        historyPanel.onClose();
    // An open roll stays for the roll views (the arrangement view closes it).
    if (! (view.startsWith ("roll") && isRollShown()))
        setView (view == "mix" ? 1 : view == "live" ? 2 : view == "score" ? 3 : 0);
    if (view == "live")
        snapLiveView();
    if (view == "mix")
        snapMixView();
    if (view == "rack" || view == "rackmaster")
        snapRackView (view == "rackmaster");
    if (view == "roll")
        snapRollView();
    else if (view == "rolltop" || view == "rollbot")
        snapRollScroll (view == "rollbot");
    if (view == "agent")
        snapPlantTake();
    setAgentMode (view == "agent" || (keepAgent && agentMode && view != "morph"));
    // The morph: the veil part way out over the arrangement, agent mode off.
    veilLevel = agentMode ? 1.0f : view == "morph" ? 0.35f : 0.0f;
    snapTuneView (view == "tune");
    resized();
    if (view == "agent")
        snapEngineRoom();
    if (view == "arrange")
        snapNavigator();
}

void MainComponent::snapPlantTake()
{
    const auto& t = review->take();
    if (t.takePending || t.ghostShown || store.song.tracks.empty())
        return;
    review->onGhost (veskdaw::demonstrationTake (store.song));
    snapTakePlanted = true;
}

juce::Rectangle<int> MainComponent::snapViewRegion (const juce::String& view)
{
    const auto& r = layout;
    juce::Rectangle<int> area;
    if (view == "agent")
        area = r.factoryPort.isEmpty() ? r.stageVeil : r.factoryPort;
    else if (view == "live")
        area = r.liveGrid;
    else if (view == "mix")
        area = r.mixer;
    else if (view == "score")
        area = r.scorePage;
    else if (view.startsWith ("roll"))
        area = roll.getBounds();
    else if (view == "history")
        area = historyPanel.getBounds();
    else if (view.startsWith ("rack"))
        area = r.rack;
    else if (view == "tune")
        area = r.tunePanel;
    else if (view == "sounds")
        area = r.presets.isEmpty() ? r.browser : r.presets;
    else if (view == "bay")
        area = r.connectorBay;
    else if (view == "songpick")
        area = r.songPicker;
    else
        area = r.lanesViewport;
    return area;
}

void MainComponent::snapRollView()
{
    const auto& tracks = store.song.tracks;
    if (isRollShown() || tracks.empty())
        return;
    int track = 0;
    for (int i = 0; i < (int) tracks.size(); ++i)
        if (! tracks[(size_t) i].notes.empty())
        {
            track = i;
            break;
        }
    openRoll (track, true);
    roll.rangeStart = 4.0;
    roll.rangeEnd = 12.0;
    roll.setPlayheadBeats (6.0);
}

void MainComponent::snapRollScroll (bool bottom)
{
    roll.frameOnPaint = false;
    roll.scrollY = bottom ? roll.geometry().maxScrollY() : 0.0;
    roll.clampViewV();
    if (bottom && ! roll.readOnly)
    {
        // the sounding-key marker at the bottom row, as the brush sounds it
        roll.auditionPitch = 12;
        if (roll.onAuditionOn)
            roll.onAuditionOn (12, 102);
    }
    roll.repaint();
}

void MainComponent::snapPushErrors()
{
    narrate (2, "export failed: render returned 1", "Log", [] {});
    narrate (2, "can't read vocals.m4a (install ffmpeg)");
    narrate (2, "REAPER bridge: parse error at line 40");
    narrate (2, "no audio input device on this machine");
}

void MainComponent::snapFocusRing()
{
    showFocusRingOn (playBtn);
}

namespace
{
void sayLine (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}
} // namespace

veskdaw::ChatRigHost MainComponent::chatRigHost()
{
    return { chat, ipcDir, [this] { return store.songName; }, [this] (const juce::File& f) { loadSong (f); },
             [this] { pollEvents(); }, sayLine };
}

void MainComponent::rigChronicle (const juce::String& name) { veskdaw::runChronicleRig (chatRigHost(), veskdaw::songsDir(), name); }
void MainComponent::rigBlindStage (int stage) { veskdaw::runBlindStage (chatRigHost(), stage); }
