// MainComponent: the transport.

#include "MainComponent.h"

#include <engine/Edit.h>

bool MainComponent::isPlaying() const
{
    auto* e = getEdit();
    return e != nullptr && e->getTransport().isPlaying();
}

void MainComponent::togglePlay()
{
    if (isPlaying())
    {
        stopPlayback();
        return;
    }
    // Note and block edits left the Edit behind: bring it up to date first.
    if (engineStale || getEdit() == nullptr)
        swapEngine (store.song, true);
    if (auto* e = getEdit())
    {
        e->getTransport().play();
        playBtn.setButtonText ("Stop");
    }
}

void MainComponent::stopPlayback()
{
    if (auto* e = getEdit())
        e->getTransport().stop();
    playBtn.setButtonText ("Play");
}
