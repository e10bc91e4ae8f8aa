// The rack's panel group on a song session, with what it asks of the window
// recorded: which strip's rack opens, what the window is told on opening and
// closing, and the prompt sent from the rack (refused while a take waits).

#include "rack/RackDock.h"

#include <session/tests/SessionFixture.h>

#include <gtest/gtest.h>

using namespace veskdaw;
using namespace veskdaw::rack;

namespace
{
struct RackRig : sessiontest::SessionRig, RackDock::Window
{
    juce::StringArray calls;
    RackDock dock { session, *this };

    void relayout (bool repaintAll) override { calls.add (repaintAll ? "relayout all" : "relayout"); }
    void openFace (Target t, int entry, engine::Plugin*) override
    {
        calls.add ("face " + juce::String ((int) t.kind) + ":" + juce::String (t.owner) + " " + juce::String (entry));
    }
    void runCheck() override { calls.add ("check"); }
    void runAutoMaster() override { calls.add ("auto"); }
    void jobsChanged() override { calls.add ("jobs"); }
    void askAgent (const juce::String& text) override { calls.add ("ask " + text); }
    void contextChanged() override { calls.add ("context"); }
    void stripSelected (int code) override { calls.add ("strip " + juce::String (code)); }
    engine::Engine* engine() override { return nullptr; }
};
} // namespace

TEST (RackDock, AStripsRackOpensOnItsChainAndSelectsTheStrip)
{
    struct Case
    {
        int code;
        Kind kind;
        int owner;
        const char* name;
    };
    const Case cases[] = {
        { 1, Kind::track, 1, "Bass" },
        { -1, Kind::master, 0, "master" },
        { -2, Kind::bus, 0, "verb" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        RackRig r;
        r.dock.openOfStrip (c.code);
        EXPECT_TRUE (r.dock.shown);
        EXPECT_EQ (r.dock.panel.target().kind, c.kind);
        EXPECT_EQ (r.dock.panel.target().owner, c.owner);
        EXPECT_EQ (r.calls, juce::StringArray ("jobs", "relayout", "strip " + juce::String (c.code)));
        ASSERT_FALSE (r.statuses.isEmpty());
        EXPECT_TRUE (r.statuses.strings.getLast().startsWith ("rack: ")) << r.statuses.strings.getLast();
        EXPECT_TRUE (r.statuses.strings.getLast().containsIgnoreCase (c.name)) << r.statuses.strings.getLast();

        // Closing lays the window out and repaints it whole, once.
        r.calls.clear();
        r.dock.close();
        r.dock.close();
        EXPECT_FALSE (r.dock.shown);
        EXPECT_EQ (r.calls, juce::StringArray ("relayout all"));
    }
}

TEST (RackDock, ThePanelsActionsReachTheWindowAndAnAskWaitsForTheTake)
{
    RackRig r;
    r.dock.openOfStrip (-1);
    r.calls.clear();
    r.dock.panel.onCheck();
    r.dock.panel.onAuto();
    r.dock.panel.onPointChanged();
    r.dock.panel.onOpenFace (0); // the master has no module there
    r.dock.panel.onAskAgent ("fix the master");
    EXPECT_EQ (r.calls, juce::StringArray ("check", "auto", "context", "ask fix the master"));
    EXPECT_EQ (r.statuses.strings.getLast(), "no plugin there to open");

    // While a take waits for its verdict, the ask stays with the rack.
    r.propose();
    r.calls.clear();
    r.lines.clear();
    r.dock.panel.onAskAgent ("fix the master");
    EXPECT_TRUE (r.calls.isEmpty());
    EXPECT_TRUE (r.lines.contains (juce::String ("[ui] ") + resolveTakeFirst)) << r.lines.joinIntoString ("|");

    // No engine: no plug-in inserts to offer.
    EXPECT_TRUE (r.dock.vst3Inserts().isEmpty());
}
