// MainComponent: the library group's wiring. The group (loops/LibraryGroup)
// owns the library dock, the drop dock, the loop lab and the connector dock
// and wires them on the sessions; the window gives it what only it
// knows: the play button, the prompt's hint, the view and the listening
// strip through the library's window, and the chat's area, the canvas and the
// lanes under the pointer, the roll and the agent stage through the drops'
// window (windows/LibraryWindows.cpp).

#include "MainComponent.h"

#include <song/PayloadRoot.h>

void MainComponent::wireLibrary()
{
    libraryGroup = std::make_unique<veskdaw::LibraryGroup> (songSession, producerSession, engine.get(),
                                                            veskdaw::veskdawRoot(), veskdaw::songsDir(), libraryWindow,
                                                            dropWindow);
    libraryGroup->addTo (*this);
}

void MainComponent::tickConnect()
{
    if (libraryGroup != nullptr)
        libraryGroup->connect.tick (ipcDir.getChildFile ("import_progress.json"));
}

// The producer's view of the pointed library item, and its chip.
void MainComponent::addBrowserContext (veskdaw::AskContext& ctx) const
{
    if (libraryGroup != nullptr)
        libraryGroup->addContext (ctx);
}

void MainComponent::addBrowserChip (juce::StringArray& chips) const
{
    if (libraryGroup != nullptr)
        libraryGroup->addChip (chips);
}
