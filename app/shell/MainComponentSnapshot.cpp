// MainComponent: what the diagnostic modes ask of the window.

#include "MainComponent.h"

#include <diagnostics/ChatRigs.h>
#include <song/PayloadRoot.h>

#include <cstdio>
#include <cstdlib>

// Carries out the diagnostic runs' requests: staging a view, finding the rectangle to picture,
// showing sample errors and the focus ring, and running the chat rigs. Views are staged through
// the window checks, while the rectangles come from the current layout, so a view has to be staged
// and laid out before its region is asked for.
void MainComponent::snapSetView (const juce::String& view)
{
    // VESKDAW_SNAP_AGENTMODE keeps agent mode (and its veil) on over the other views.
    windowChecks().stageView (view, std::getenv ("VESKDAW_SNAP_AGENTMODE") != nullptr);
}

juce::Rectangle<int> MainComponent::snapViewRegion (const juce::String& view)
{
    const auto& r = layout;
    juce::Rectangle<int> area;
    // The agent view falls back to the whole stage veil while the factory port has no area.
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
    // A name that matches no branch, the plain arrangement included, gets the lanes' viewport.
    return area;
}

void MainComponent::snapPushErrors()
{
    // Only this card carries an action button, with a callback that does nothing.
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
    // Flushed per line, so a reader on a pipe gets it at once.
    std::fflush (stdout);
}
} // namespace

veskdaw::ChatRigHost MainComponent::chatRigHost()
{
    // The callbacks capture this window, so the host must not outlive it.
    return { chat, ipcDir, [this] { return store.songName; }, [this] (const juce::File& f) { loadSong (f); },
             [this] { pollEvents(); }, sayLine };
}

void MainComponent::rigChronicle (const juce::String& name) { veskdaw::runChronicleRig (chatRigHost(), veskdaw::songsDir(), name); }
void MainComponent::rigBlindStage (int stage) { veskdaw::runBlindStage (chatRigHost(), stage); }
