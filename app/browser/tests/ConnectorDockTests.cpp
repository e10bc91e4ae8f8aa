// The connectors' widget group without a window: the bay opens over its
// parent, a picked tile closes it and goes on, the Export button follows the
// master export.
#include "browser/ConnectorDock.h"

#include <gtest/gtest.h>

using namespace veskdaw;

TEST (ConnectorDock, TheBayOpensPicksAndCloses)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component parent;
    parent.setSize (1200, 800);
    ConnectorDock dock;
    juce::StringArray picks;
    int exports = 0;
    dock.current = [] { return juce::String ("demo"); };
    dock.onPick = [&] (const juce::String& id) { picks.add (id); };
    dock.onExport = [&] { ++exports; };
    dock.addTo (parent);
    dock.layout ({ 10, 10, 80, 24 }, { 90, 10, 80, 24 }, parent.getLocalBounds());
    EXPECT_TRUE (dock.connectBtn.isVisible());
    EXPECT_FALSE (dock.bay.isVisible());
    EXPECT_EQ (dock.bay.getBounds(), parent.getLocalBounds());

    dock.connectBtn.onClick();
    EXPECT_TRUE (dock.bay.isVisible());
    dock.bay.onClose();
    EXPECT_FALSE (dock.bay.isVisible());
    EXPECT_TRUE (picks.isEmpty());

    dock.openBay();
    dock.bay.onPick ("in_midi");
    EXPECT_FALSE (dock.bay.isVisible());
    EXPECT_EQ (picks, juce::StringArray ({ "in_midi" }));

    dock.exportBtn.onClick();
    EXPECT_EQ (exports, 1);
    dock.exportRunning (true);
    EXPECT_FALSE (dock.exportBtn.isEnabled());
    dock.exportRunning (false);
    EXPECT_TRUE (dock.exportBtn.isEnabled());
}
