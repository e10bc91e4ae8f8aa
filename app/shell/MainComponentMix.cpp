// MainComponent: the mixer's meters. The panel group (app/mix/MixerDock)
// turns each gesture into one move of the song session (what it needs of the
// window is windows/MixWindow.cpp's); here the strip meters and the lanes'
// meters are attached to the live Edit's level meters.

#include "MainComponent.h"

#include <edits/MixEdits.h>

void MainComponent::detachMeters()
{
    arrangement.detachLaneMeters();
    masterReader = nullptr;
    mixMeters.detachAll();
}

void MainComponent::attachMeters()
{
    detachMeters();
    auto* e = getEdit();
    if (e == nullptr || updater == nullptr)
        return;
    const int engineTracks = (int) updater->getEngineSong().tracks.size();
    mixMeters.attach (*e, engineTracks);
    masterReader = mixMeters.masterChannelsReader();
    arrangement.attachLaneMeters (engineTracks, (int) store.song.buses.size(), [this] (int j) { return mixMeters.readerFor (j); });
}
