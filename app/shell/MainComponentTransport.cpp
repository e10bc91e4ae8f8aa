// MainComponent: the transport dock's host and wiring (the dock carries the
// transport out), the song time and the program's scale.

#include "MainComponent.h"
#include "UiPrefs.h"

#include <engine/model/Edit.h>
#include <engine/live/LinkSession.h>
#include <engine/model/Tempo.h>

veskdaw::TransportDock::Host MainComponent::transportHost()
{
    veskdaw::TransportDock::Host h;
    h.edit = [this] { return getEdit(); };
    h.song = [this]() -> const veskdaw::Song& { return store.song; };
    h.shownSong = [this]() -> const veskdaw::Song& { return shownSong(); };
    h.timeAtQuarter = [this] (double q) { return timeAtQuarter (q); };
    h.quarterAtTime = [this] (double t) { return quarterAtTime (t); };
    h.catchUpEngine = [this] { return songSession.catchUpEngine(); };
    h.followTempo = [this] (double bpm) { return songSession.followTempo (bpm); };
    h.status = [this] (const juce::String& t) { setStatus (t); };
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    h.stirred = [this] { stirred(); };
    h.typeTempo = [this] (double bpm) { songSession.typeTempo (bpm); };
    h.refreshLabels = [this] { refreshTransportLabels(); };
    h.afterStop = [this] { loopsAfterStop(); };
    h.runCommand = [this] (const juce::String& id, const juce::var& arg) { return runCommand (id, arg); };
    h.savePrefBool = [] (const juce::String& key, bool v) { veskdaw::UiPrefs::forUser().saveBool (key, v); };
    h.savePrefDouble = [] (const juce::String& key, double v) { veskdaw::UiPrefs::forUser().saveDouble (key, v); };
    return h;
}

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
