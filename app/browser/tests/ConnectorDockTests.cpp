// The connectors' group without a window: the bay opens over its parent and a
// picked tile closes it and runs; tiles that cannot run say why and start no
// job.
#include "browser/ConnectorDock.h"

#include <session/SongSession.h>
#include <session/tests/SessionLines.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// The dock on a song session with no song; the session's lines and the
// window's error lines recorded.
struct DockFixture : ConnectorDock::Window
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component parent;
    veskdaw::testing::RecordedLines said;
    juce::StringArray &statuses { said.statuses }, &lines { said.lines };
    SongSession session { said };
    std::unique_ptr<ConnectorDock> dock;

    DockFixture()
    {
        parent.setSize (1200, 800);
        dock = std::make_unique<ConnectorDock> (session, *this);
        dock->addTo (parent);
        dock->layout ({ 10, 10, 80, 24 }, { 90, 10, 80, 24 }, parent.getLocalBounds());
    }

    void error (const juce::String& s) override { lines.add ("error: " + s); }
    void merged() override {}
    void imported() override {}
    void exported (const juce::File&, const juce::String&) override {}
};
} // namespace

TEST (ConnectorDock, TheBayOpensOverTheWindowAndClosesOnAPick)
{
    DockFixture f;
    auto& dock = *f.dock;
    EXPECT_TRUE (dock.connectBtn.isVisible());
    EXPECT_TRUE (dock.exportBtn.isVisible());
    EXPECT_FALSE (dock.bay.isVisible());
    EXPECT_EQ (dock.bay.getBounds(), f.parent.getLocalBounds());

    dock.connectBtn.onClick();
    EXPECT_TRUE (dock.bay.isVisible());
    dock.bay.onClose();
    EXPECT_FALSE (dock.bay.isVisible());

    dock.openBay();
    dock.bay.onPick ("in_flp");
    EXPECT_FALSE (dock.bay.isVisible());
    EXPECT_EQ (f.statuses, juce::StringArray ({ flpNotRead() }));
}

TEST (ConnectorDock, WithNoSongNothingExportsAndNoJobStarts)
{
    DockFixture f;
    auto& dock = *f.dock;
    const struct
    {
        const char* tile;
        const char* status;   // empty: no line at all
    } cases[] = {
        { "out_midi", "no song to export" },
        { "out_als", "no song to export" },
        { "in_flp", "FL Studio projects are not read: the format is closed - export MIDI or a DAWproject from FL Studio" },
        { "out_master", "" },
        { "no_such_tile", "" },
    };
    for (const auto& c : cases)
    {
        f.statuses.clear();
        dock.pick (c.tile);
        EXPECT_EQ (f.statuses.joinIntoString ("|"), juce::String (c.status)) << c.tile;
    }
    dock.exportBtn.onClick();
    EXPECT_FALSE (dock.exportRunning());
    EXPECT_FALSE (dock.connectorRunning());
    EXPECT_TRUE (dock.exportBtn.isEnabled());
    EXPECT_TRUE (f.lines.isEmpty());
}
