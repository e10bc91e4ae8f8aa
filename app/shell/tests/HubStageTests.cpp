// The agent stage against the rest of the window: the view keys and menu
// items leave it before they show their view, "+ SONG" sits in the stage's
// tools row and opens the song import, and every menu item has a command
// behind it.

#include "HubFixture.h"
#include "shell/MainComponent.h"
#include <song/SongJson.h>

#include <gtest/gtest.h>

namespace
{
const veskdaw::MenuEntry* findAction (const std::vector<veskdaw::MenuEntry>& items, const juce::String& action)
{
    for (const auto& e : items)
    {
        if (e.action == action)
            return &e;
        if (auto* inner = findAction (e.sub, action))
            return inner;
    }
    return nullptr;
}

} // namespace

TEST (HubStage, ViewKeysAndMenuItemsLeaveAgentModeFirst)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setInstantVeil (true);
    hub.setSize (1680, 1050);

    using View = veskdaw::ShellLayout::Result::View;
    struct Case
    {
        const char* command;
        int key;          // the default key, 0: menu only
        int view;         // the view that shows afterwards
        View layoutView;
    };
    const Case cases[] = {
        { "view.arrange", juce::KeyPress::F5Key, 0, View::arrangement },
        { "view.mix", juce::KeyPress::F6Key, 1, View::mixer },
        { "view.live", juce::KeyPress::F7Key, 2, View::live },
        { "view.score", juce::KeyPress::F8Key, 3, View::score },
        { "view.flipLive", 0, 2, View::live },
    };
    for (const auto& c : cases)
        for (int way = 0; way < 2; ++way)
        {
            const bool byKey = way == 0;
            if (byKey && c.key == 0)
                continue;
            SCOPED_TRACE (juce::String (c.command) + (byKey ? " by key" : " by menu"));
            hub.setView (0);
            hub.setAgentMode (true);
            ASSERT_TRUE (hub.getLayout().railsVisible);
            if (byKey)
                EXPECT_TRUE (hub.keyPressed (juce::KeyPress (c.key)));
            else
            {
                const auto menu = veskdaw::buildMenu (2, hub.menuState());
                const auto* item = findAction (menu.items, c.command);
                if (item == nullptr)
                    continue; // a command of the keys only
                ASSERT_TRUE (item->enabled());
                hub.getCommandDock().runMenuAction (*item);
            }
            EXPECT_FALSE (hub.isAgentMode());
            EXPECT_EQ (hub.currentView(), c.view);
            const auto& r = hub.getLayout();
            EXPECT_FALSE (r.railsVisible);
            EXPECT_FALSE (r.patchFieldVisible);
            EXPECT_FALSE (hub.getRoad().rails.left.isVisible());
            EXPECT_EQ (r.view, c.layoutView);
            EXPECT_EQ (hub.getScorePage().isVisible(), c.view == 3);
            EXPECT_EQ (r.lanesShown, c.view == 0);
        }

    // Agent mode still takes the stage back from any view.
    hub.setAgentMode (false);
    hub.setView (1);
    EXPECT_TRUE (hub.runCommand ("view.agentMode"));
    EXPECT_TRUE (hub.isAgentMode());
    EXPECT_EQ (hub.currentView(), 0);
}

TEST (HubStage, BringASongSitsBetweenHumAndFinishAndOpensTheSongImport)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setInstantVeil (true);
    hub.setSize (1920, 1080);
    hub.setAgentMode (true);
    auto& dock = hub.getRoad().askDock;
    auto& song = dock.bringSongBtn;
    EXPECT_EQ (song.getButtonText(), "+ SONG");
    ASSERT_TRUE (song.isVisible());
    EXPECT_GT (song.getWidth(), 40);
    EXPECT_GE (song.getX(), dock.humBtn.getRight());
    EXPECT_LE (song.getRight(), dock.finishBtn.getX());
    EXPECT_EQ (song.getY(), dock.humBtn.getY());
    EXPECT_TRUE (song.getTooltip().contains ("editable session"));

    // A narrow chat column has no room for it: it hides with FINISH.
    hub.setAgentMode (false);
    EXPECT_FALSE (song.isVisible());

    // The empty chat's "BRING A SONG" door runs the button's action (the
    // song import's chooser, which a window-less test cannot open).
    ASSERT_TRUE (dock.host.bringSong != nullptr);
    int brought = 0;
    dock.host.bringSong = [&brought] { ++brought; };
    song.onClick();
    hub.getChat().onDoor (0);
    EXPECT_EQ (brought, 2);
}

TEST (HubStage, EveryMenuItemHasItsCommandAndTheLoopAndDockItemsRun)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1050);
    auto& store = hub.getStore();
    ASSERT_FALSE (store.song.tracks.empty());

    // The Edit menu's loop items need a loop and a selected track.
    auto st = hub.menuState();
    auto edit = veskdaw::buildMenu (1, st);
    EXPECT_FALSE (findAction (edit.items, "edit.clearLoopRegion")->enabled());
    // A track that plays in the first two bars.
    int pick = -1;
    for (int t = 0; t < (int) store.song.tracks.size() && pick < 0; ++t)
        for (const auto& note : store.song.tracks[(size_t) t].notes)
            if (note.start < 8.0)
                pick = t;
    ASSERT_GE (pick, 0);
    hub.selectTrack (pick, false);
    hub.getTransportDock().loopRange = { 0.0, 8.0 };
    st = hub.menuState();

    // Every item of the six menus runs a command of this build; only a
    // feature the README names as not built may show disabled for that.
    // (The connector commands are the connector group's, bound and tested with it.)
    const juce::StringArray notBuilt { "connectors.importRekordbox" };
    const juce::StringArray connectorGroup { "connectors.import", "connectors.export", "connectors.importMidi",
                                             "file.exportMidi" };
    std::function<void (const std::vector<veskdaw::MenuEntry>&)> walk = [&] (const std::vector<veskdaw::MenuEntry>& items) {
        for (const auto& e : items)
        {
            walk (e.sub);
            if (e.kind != veskdaw::MenuEntry::Kind::item || e.action.isEmpty() || notBuilt.contains (e.action)
                || connectorGroup.contains (e.action))
                continue;
            EXPECT_TRUE (e.wired) << e.text << " (" << e.action << "): " << e.reason;
        }
    };
    for (int m = 0; m < 6; ++m)
        walk (veskdaw::buildMenu (m, st).items);

    // The loop items enabled, and each one edits the selected track's notes.
    edit = veskdaw::buildMenu (1, st);
    const auto* duplicate = findAction (edit.items, "edit.duplicateLoopRegion");
    const auto* clear = findAction (edit.items, "edit.clearLoopRegion");
    ASSERT_TRUE (duplicate != nullptr && clear != nullptr);
    ASSERT_TRUE (duplicate->enabled());
    ASSERT_TRUE (clear->enabled());
    auto inRegion = [&] {
        int n = 0;
        for (const auto& note : store.song.tracks[(size_t) pick].notes)
            n += note.start < 8.0 ? 1 : 0;
        return n;
    };
    auto after = [&] {
        int n = 0;
        for (const auto& note : store.song.tracks[(size_t) pick].notes)
            n += note.start >= 8.0 && note.start < 16.0 ? 1 : 0;
        return n;
    };
    const int first = inRegion(), next = after();
    ASSERT_GT (first, 0);
    hub.getCommandDock().runMenuAction (*duplicate);
    EXPECT_EQ (after(), next + first) << "the region's notes repeat right after it";
    hub.getCommandDock().runMenuAction (*clear);
    EXPECT_EQ (inRegion(), 0);
    EXPECT_EQ (after(), next + first);

    // "Agent Dock" is ticked with the Agent toggle and flips it.
    auto& agent = hub.getTopBar().agentBtn;
    ASSERT_TRUE (agent.getToggleState());
    auto view = veskdaw::buildMenu (2, hub.menuState());
    const auto* dock = findAction (view.items, "view.agentDock");
    ASSERT_NE (dock, nullptr);
    EXPECT_TRUE (dock->enabled());
    EXPECT_TRUE (dock->ticked);
    hub.getCommandDock().runMenuAction (*dock);
    EXPECT_FALSE (agent.getToggleState());
    EXPECT_FALSE (hub.getChat().isVisible());
    view = veskdaw::buildMenu (2, hub.menuState());
    EXPECT_FALSE (findAction (view.items, "view.agentDock")->ticked);
}

TEST (HubStage, AFixAskedFromTheMasterCheckIsAFixInLoopLabMode)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.getLoopLab().toggleLab();
    ASSERT_TRUE (hub.getLoopLab().labOn());
    auto& rack = hub.getRack();
    ASSERT_TRUE (rack.onAskAgent != nullptr);
    rack.onAskAgent ("the master check failed: fix the true peak");
    const auto request = juce::JSON::parse (env.ipc.getChildFile ("request.json"));
    EXPECT_EQ (request["type"].toString(), "prompt");
    EXPECT_TRUE (request["text"].toString().contains ("fix the true peak"));

}

TEST (HubStage, WhileATakeWaitsATracksRollShowsTheTakesVersion)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1050);
    auto& store = hub.getStore();
    auto take = store.song;
    ASSERT_FALSE (take.tracks.empty());
    veskdaw::SongNote extra;
    extra.start = 1.5;
    extra.pitch = 67;
    take.tracks[0].notes.push_back (extra);
    auto& review = hub.getReview();
    ASSERT_TRUE (review.takeFile (".json").replaceWithText (veskdaw::songToJsonText (take)));
    ASSERT_TRUE (review.onProposal (review.takeFile (".json").getFileNameWithoutExtension()));
    ASSERT_TRUE (hub.isTakePending());

    hub.openRoll (0, false);
    ASSERT_TRUE (hub.isRollShown());
    auto& roll = hub.getRoll();
    EXPECT_TRUE (roll.readOnly);
    ASSERT_NE (roll.notes(), nullptr);
    EXPECT_EQ (roll.notes()->size(), take.tracks[0].notes.size()) << "the take's notes, not the song's";
    EXPECT_EQ (store.song.tracks[0].notes.size() + 1, take.tracks[0].notes.size());
}
