// MainComponent: the listening strip under the lanes (the hear dock, on the
// song session: what the song sounds like, the playhead, click to seek).

#include "MainComponent.h"

void MainComponent::hearTick (double beat, bool playing)
{
    const double canvas = laneCanvasWidth();
    const double viewEnd = pxPerBeat > 0.0 && canvas > 0.0 ? viewStart + canvas / pxPerBeat : viewStart;
    hearDock.follow (beat, playing, viewTotalBeats (store.song, takeView()), viewStart, viewEnd);
}
