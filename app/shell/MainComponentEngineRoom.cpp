// MainComponent: the engine room's and the song navigator's host. The panel
// group (app/engineroom/EngineRoomDock) owns the widgets and feeds them; each
// of its gestures becomes here what the rest of the window does for the same
// wish: transport commands, the mixer's mix moves, the lane selection, the
// loop region, the viewport.

#include "MainComponent.h"

#include <arrange/LaneModel.h>
#include <mix/MixEdits.h>


#include <cstdio>

veskdaw::EngineRoomDock::Host MainComponent::engineRoomHost()
{
    veskdaw::EngineRoomDock::Host h;
    h.leaveAgentMode = [this] {
        if (agentMode)
            setAgentMode (false);
    };
    h.runCommand = [this] (const juce::String& id) { runCommand (id); };
    h.selectionChanged = [this] {
        arrangement.showPickedTracks (laneSel);
        followSelection();
    };
    h.mixFlags = [this] (int track) { return mixDock.flags (track); };
    h.setMixFlag = [this] (int track, bool on, bool solo) { mixDock.setFlag (track, on, solo); };
    h.trackGain = [this] (int track, double db) { mixDock.trackGain (track, db); };
    h.loop = [this] {
        return loopRange.valid() ? std::pair (loopRange.start, loopRange.end) : std::pair (-1.0, -1.0);
    };
    h.setLoop = [this] (double start, double end) {
        loopRange = start < 0.0 || start >= end ? veskdaw::LoopRegion { -1.0, -1.0 } : veskdaw::LoopRegion { start, end };
        const bool valid = loopRange.valid();
        loopBtn.setToggleState (valid, juce::dontSendNotification);
        ruler.loopStart = valid ? loopRange.start : -1.0;
        ruler.loopEnd = valid ? loopRange.end : -1.0;
        ruler.repaint();
        applyLoop();
        refreshContextChips();
    };
    h.viewFrom = [this] (double start) {
        viewStart = start;
        applyViewport();
    };
    h.zoomTo = [this] (double start, double px) {
        pxPerBeat = px;
        viewStart = start;
        applyViewport();
    };
    h.laneBodyWidth = [this] { return lanes.empty() ? 0 : lanes.front()->getWidth() - 210; };
    h.wheel = [this] (double beat, double direction) { handleWheel (beat, direction, true); };
    h.extentBeats = [this] { return viewTotalBeats (store.song, takeView()); };
    h.rulerSections = [this] { return ruler.sections; };
    // The mixer smooths the master level on its own timer while it shows;
    // otherwise the room's tick takes the meters.
    h.masterLevel = [this] (bool takeMeters) {
        if (takeMeters && ! mixerView.isVisible())
            mixMeters.tick();
        return mixMeters.levelOf (veskdaw::mix::masterCode);
    };
    return h;
}

void MainComponent::layoutEngineRoom()
{
    // The browser's rails lie over the left of the stage.
    std::vector<juce::Rectangle<int>> rails;
    for (const auto& [shown, rail] : { std::pair { layout.browserVisible, layout.browser }, std::pair { layout.presetsVisible, layout.presets } })
        if (shown)
            rails.push_back (rail);
    engineRoom.layout (layout.factoryPort, layout.factoryPortVisible, rails, layout.navigator, layout.navStatsLabel, ruler.isVisible());
}
