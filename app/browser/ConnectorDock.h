#pragma once
// The connectors' widgets as one group: the "Connect" button that opens the
// connector bay over the window, the bay itself and the "Export" button of
// the master export. The group owns them, opens and closes the bay and hands
// a picked tile's id on; the window adds it, places it and runs the tiles.

#include <browser/ConnectorBay.h>

#include <functional>

namespace veskdaw
{

class ConnectorDock
{
public:
    ConnectorDock();

    juce::TextButton connectBtn { "Connect" }, exportBtn { "Export" };
    ConnectorBay bay;

    // The current song's name (the bay's title).
    std::function<juce::String()> current;
    // A tile was picked (the bay has closed).
    std::function<void (const juce::String& id)> onPick;
    // The Export button.
    std::function<void()> onExport;

    void addTo (juce::Component& parent);
    void openBay();
    void layout (juce::Rectangle<int> connect, juce::Rectangle<int> exportArea, juce::Rectangle<int> parentArea);
    // The Export button is off while a master export runs.
    void exportRunning (bool running) { exportBtn.setEnabled (! running); }
};

} // namespace veskdaw
