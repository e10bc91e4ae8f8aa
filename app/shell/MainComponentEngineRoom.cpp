// MainComponent: the engine room's place on the agent stage. The panel group
// (app/engineroom/EngineRoomDock) owns the widgets and feeds them; what it
// needs of the window is windows/RoomWindow.cpp's.

#include "MainComponent.h"
#include "LaneHeadLayout.h"

#include <cstdio>

void MainComponent::layoutEngineRoom()
{
    // The browser's rails lie over the left of the stage.
    std::vector<juce::Rectangle<int>> rails;
    for (const auto& [shown, rail] : { std::pair { layout.browserVisible, layout.browser }, std::pair { layout.presetsVisible, layout.presets } })
        if (shown)
            rails.push_back (rail);
    const auto head = veskdaw::LaneHeadLayout::place (layout.laneHead);
    engineRoom.layout (layout.factoryPort, layout.factoryPortVisible, rails, head.navigator, head.stats, ruler.isVisible());
}
