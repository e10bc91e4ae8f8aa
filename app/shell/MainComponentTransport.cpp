// MainComponent: the transport dock's wiring (the dock carries the transport
// out; what it needs of the window is windows/TopBarWindow.cpp's), the song
// time and the program's scale.

#include "MainComponent.h"
#include "UiPrefs.h"

#include <engine/model/Edit.h>
#include <engine/live/LinkSession.h>
#include <engine/model/Tempo.h>

void MainComponent::wireTransport()
{
    const auto prefs = veskdaw::UiPrefs::forUser();
    veskdaw::ClickSettings click;
    click.countIn = (int) prefs.clickCountIn();
    click.gain = (float) prefs.clickGain();
    click.recOnly = prefs.clickRecOnly();
    click.bars = prefs.clickBars();
    // The top bar holds the transport's and the top bar dock's widgets.
    topBarGroup.addTo (*this, prefs.click(), click);
    store.hooks.setUndoRedoEnabled = [this] (bool u, bool r) { transportDock.setUndoRedoEnabled (u, r); };
}

const veskdaw::Song& MainComponent::shownSong() const { return songSession.shownSong(); }

double MainComponent::timeAtQuarter (double q) const { return veskdaw::timeAtQuarter (shownSong(), getEdit(), q); }
double MainComponent::quarterAtTime (double t) const { return veskdaw::quarterAtTime (shownSong(), getEdit(), t); }

void MainComponent::setUiScale (double scale)
{
    uiScale = veskdaw::UiPrefs::forUser().setUiScale (scale);
    juce::Desktop::getInstance().setGlobalScaleFactor ((float) uiScale);
    setStatus (veskdaw::UiPrefs::uiScaleStatus (uiScale));
}
