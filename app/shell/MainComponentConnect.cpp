// MainComponent: the connectors' wiring. The connector dock owns the
// "Connect" button, the bay, the "Export" button and the jobs; the window
// saves, merges an import through the song session, lists the library again
// and plays an exported master in the listening strip.

#include "MainComponent.h"

#include <song/PayloadRoot.h>

void MainComponent::wireConnect()
{
    veskdaw::ConnectorDock::Host h;
    h.status = [this] (const juce::String& s) { setStatus (s); };
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    h.error = [this] (const juce::String& s) { narrate (2, s); };
    h.saveNow = [this] { saveNow(); };
    h.mergeImport = [this] (const veskdaw::Song& imported) {
        const int joined = songSession.mergeImport (imported);
        if (joined > 0)
        {
            viewStart = 0.0;
            applyViewport();
        }
        return joined;
    };
    h.imported = [this] { library->populateBrowser(); };
    h.exported = [this] (const juce::File& wav, const juce::String& title) {
        hearStrip.loadWav (wav, store.song.bpm, title, veskdaw::veskdawRoot());
    };
    connectDock = std::make_unique<veskdaw::ConnectorDock> (store, h);
    connectDock->addTo (*this);
}

void MainComponent::layoutConnect()
{
    if (connectDock != nullptr)
        connectDock->layout (layout.connectBtn, layout.exportBtn, getLocalBounds());
}

void MainComponent::tickConnect()
{
    if (connectDock != nullptr)
        connectDock->tick (ipcDir.getChildFile ("import_progress.json"));
}
