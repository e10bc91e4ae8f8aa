#include "ConnectorDock.h"

namespace veskdaw
{

ConnectorDock::ConnectorDock()
{
    connectBtn.setTooltip ("connectors: import a world / export this song - Ableton, REAPER, DAWproject, MIDI, stems");
    connectBtn.onClick = [this] { openBay(); };
    exportBtn.setTooltip ("render this song, as you hear it, to a WAV in songs");
    exportBtn.onClick = [this] {
        if (onExport)
            onExport();
    };
    bay.onClose = [this] { bay.setVisible (false); };
    bay.onPick = [this] (const juce::String& id) {
        bay.setVisible (false);
        if (onPick)
            onPick (id);
    };
}

void ConnectorDock::addTo (juce::Component& parent)
{
    parent.addAndMakeVisible (connectBtn);
    parent.addAndMakeVisible (exportBtn);
    parent.addChildComponent (bay);
}

void ConnectorDock::openBay()
{
    bay.open (current ? current() : juce::String());
}

void ConnectorDock::layout (juce::Rectangle<int> connect, juce::Rectangle<int> exportArea, juce::Rectangle<int> parentArea)
{
    connectBtn.setBounds (connect);
    exportBtn.setBounds (exportArea);
    bay.setBounds (parentArea);
}

} // namespace veskdaw
