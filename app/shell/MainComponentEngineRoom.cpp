// MainComponent: the engine room's place on the agent stage. The panel group
// (app/engineroom/EngineRoomDock) owns the widgets and feeds them; what it
// needs of the window is windows/RoomWindow.cpp's.

#include "MainComponent.h"
#include "LaneHeadLayout.h"

#include <cstdio>

namespace
{
// The browser's rails lie over the left of the stage.
std::vector<juce::Rectangle<int>> railsOverStage (const veskdaw::ShellLayout::Result& r)
{
    std::vector<juce::Rectangle<int>> rails;
    for (const auto& [shown, rail] : { std::pair { r.browserVisible, r.browser }, std::pair { r.presetsVisible, r.presets } })
        if (shown)
            rails.push_back (rail);
    return rails;
}
} // namespace

void MainComponent::layoutEngineRoom()
{
    const auto head = veskdaw::LaneHeadLayout::place (layout.laneHead);
    engineRoom.layout (layout.factoryPort, layout.factoryPortVisible, railsOverStage (layout), head.navigator, head.stats, ruler.isVisible());
}

void MainComponent::prepareEngineRoom (const veskdaw::ShellLayout::Result& r)
{
    if (r.factoryPortVisible)
        engineRoom.prepare (r.factoryPort, railsOverStage (r));
}
