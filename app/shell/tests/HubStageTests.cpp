// The agent stage against the rest of the window: the view keys and menu
// items leave it before they show their view, "+ SONG" sits in the stage's
// tools row and opens the song import, and every menu item has a command
// behind it.

#include "HubFixture.h"
#include "shell/MainComponent.h"
#include <browser/ConnectorDock.h>
#include <faces/StageVeil.h>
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

// Whether c and every parent up to the window are visible.
bool shownIn (const juce::Component& window, const juce::Component& c)
{
    for (auto* p = &c; p != nullptr && p != &window; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return true;
}

const faces::StageVeil* veilOf (const juce::Component& window)
{
    for (auto* c : window.getChildren())
        if (auto* v = dynamic_cast<const faces::StageVeil*> (c))
            return v;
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
            // The view's own panel shows, the others and the stage's do not.
            EXPECT_EQ (shownIn (hub, *hub.getLane (0)), c.view == 0);
            EXPECT_EQ (shownIn (hub, hub.getMixer()), c.view == 1);
            EXPECT_EQ (shownIn (hub, hub.getLiveDock().grid), c.view == 2);
            EXPECT_EQ (shownIn (hub, hub.getScorePage()), c.view == 3);
            ASSERT_NE (veilOf (hub), nullptr);
            EXPECT_FALSE (veilOf (hub)->isVisible());
            EXPECT_FALSE (r.factoryPortVisible);
        }

    // Agent mode still takes the stage back from any view.
    hub.setAgentMode (false);
    hub.setView (1);
    EXPECT_TRUE (hub.runCommand ("view.agentMode"));
    EXPECT_TRUE (hub.isAgentMode());
    EXPECT_EQ (hub.currentView(), 0);
}

// The stage's live rail stands where the window's layout puts it, at every
// size from the smallest window up, clear of the Files rail, the action
// rails and the engine room.
TEST (HubStage, TheLiveRailHasItsPlaceAtEverySize)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setInstantVeil (true);
    hub.setAgentMode (true);
    for (auto [w, h] : { std::pair { veskdaw::ShellLayout::minWidth, veskdaw::ShellLayout::minHeight }, std::pair { 1150, 700 },
                         std::pair { 1220, 720 }, std::pair { 1680, 1050 }, std::pair { 1920, 1080 } })
    {
        SCOPED_TRACE (juce::String (w) + "x" + juce::String (h));
        hub.setSize (w, h);
        const auto& r = hub.getLayout();
        const auto* veil = veilOf (hub);
        ASSERT_NE (veil, nullptr);
        ASSERT_FALSE (r.liveRail.isEmpty());
        const auto drawn = veil->liveRailBounds().toNearestInt() + veil->getPosition();
        EXPECT_FALSE (drawn.isEmpty());
        EXPECT_TRUE (r.liveRail.contains (drawn)) << drawn.toString() << " outside " << r.liveRail.toString();
        auto& rails = hub.getRoad().rails;
        for (const auto* c : { static_cast<const juce::Component*> (&rails.left), static_cast<const juce::Component*> (&rails.right) })
        {
            if (c->isVisible())
            {
                EXPECT_FALSE (c->getBounds().intersects (drawn)) << "an action rail over it";
            }
        }
        for (const auto& [shown, rail] : { std::pair { r.browserVisible, r.browser }, std::pair { r.presetsVisible, r.presets } })
        {
            if (shown)
            {
                EXPECT_FALSE (rail.intersects (drawn)) << "a browser rail over it";
            }
        }
        if (r.factoryPortVisible)
        {
            EXPECT_FALSE (r.factoryPort.intersects (drawn));
        }
    }
}

// Agent mode is the chat-first layout: the chat drops its header once the
// stage is up and takes it back when the stage goes.
TEST (HubStage, AgentModeMakesTheChatBare)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setInstantVeil (true);
    hub.setSize (1680, 1050);
    auto& chat = hub.getChat();
    ASSERT_TRUE (chat.isVisible());
    EXPECT_FALSE (chat.isBare());
    hub.setAgentMode (true);
    EXPECT_TRUE (chat.isBare());
    hub.setAgentMode (false);
    EXPECT_FALSE (chat.isBare());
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

    // The empty chat's "BRING A SONG" door runs the button's action: the
    // song import asks for its file (a stand-in that answers nothing here,
    // since a window-less test cannot open the chooser).
    juce::StringArray asked;
    veskdaw::ConnectorDock::askForFile() = [&asked] (const juce::String&, const juce::String& patterns,
                                                     std::function<void (const juce::File&)>) { asked.add (patterns); };
    struct Reset { ~Reset() { veskdaw::ConnectorDock::askForFile() = nullptr; } } reset;
    song.onClick();
    hub.getChat().onDoor (0);
    EXPECT_EQ (asked, juce::StringArray ({ "*.mp3;*.wav;*.flac;*.m4a", "*.mp3;*.wav;*.flac;*.m4a" }));
}

// Every item of the six menus is enabled wherever its operation can run;
// only a feature the README names as not built stays grey. The window is
// set up so that every operation can run: a song of fourteen lanes with a
// family folded under its bar, a selected track that plays in the loop, the
// row density changed, an edit to undo and one to redo, both crash logs;
// then a take waiting for its verdict, then a run in flight.
TEST (HubStage, EveryMenuItemIsEnabledWhereItsOperationCanRunAndTheLoopAndDockItemsRun)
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
    // A track that plays in the first two bars, copied into fourteen lanes
    // of which the first four fold under one kit bar.
    int pick = -1;
    for (int t = 0; t < (int) store.song.tracks.size() && pick < 0; ++t)
        for (const auto& note : store.song.tracks[(size_t) t].notes)
            if (note.start < 8.0)
                pick = t;
    ASSERT_GE (pick, 0);
    {
        const auto player = store.song.tracks[(size_t) pick];
        store.song.tracks.clear();
        store.song.buses.clear();
        for (const char* n : { "kick", "snare", "hat", "clap", "bass", "keys", "lead", "pad", "arp", "pluck", "string",
                               "brass", "organ", "bell" })
        {
            auto t = player;
            t.name = n;
            t.muted = false;
            store.song.tracks.push_back (t);
        }
    }
    hub.rebuildLanes();
    ASSERT_EQ (hub.getArrangement().groups.size(), 1u);
    pick = 5;
    hub.selectTrack (pick, false);
    hub.getTransportDock().loopRange = { 0.0, 8.0 };
    EXPECT_TRUE (hub.runCommand ("view.foldAll"));
    hub.getArrangement().groupBar (0)->onWheel (1.0, true);
    ASSERT_TRUE (hub.runCommand ("edit.duplicateLoopRegion"));
    ASSERT_TRUE (hub.runCommand ("edit.duplicateLoopRegion"));
    ASSERT_TRUE (hub.runCommand ("edit.undo"));
    for (const char* log : { "sidecar_crash.log", "app_crash.log" })
        ASSERT_TRUE (env.ipc.getChildFile (log).replaceWithText ("a crash\n"));

    // The README's not built: FL Studio projects are a closed format.
    auto notBuilt = [] (const veskdaw::MenuEntry& e) { return e.text.startsWith ("FL Studio (.flp)"); };
    // What only a waiting take or a run in flight lets run.
    const juce::StringArray takeItems { "agent.keep", "agent.pass", "agent.audition" }, runItems { "agent.stop" };
    auto greyItems = [&] {
        juce::StringArray grey;
        std::function<void (const std::vector<veskdaw::MenuEntry>&, const juce::String&)> walk
            = [&] (const std::vector<veskdaw::MenuEntry>& items, const juce::String& path) {
                  for (const auto& e : items)
                  {
                      walk (e.sub, path + " > " + e.text);
                      // (an entry with no command is a note such as "no MIDI inputs found")
                      if (e.kind == veskdaw::MenuEntry::Kind::item && e.action.isNotEmpty() && ! e.enabled() && ! notBuilt (e))
                          grey.add (e.action + " (" + path + " > " + e.text + (e.wired ? "" : ", no command") + ")");
                  }
              };
        const auto names = veskdaw::menuBarNames();
        const auto now = hub.menuState();
        for (int m = 0; m < 6; ++m)
            walk (veskdaw::buildMenu (m, now).items, names[m]);
        return grey;
    };
    auto only = [] (const juce::StringArray& grey, const juce::StringArray& allowed) {
        juce::StringArray left;
        for (const auto& g : grey)
            if (! allowed.contains (g.upToFirstOccurrenceOf (" ", false, false)))
                left.add (g);
        return left.joinIntoString ("\n");
    };
    juce::StringArray waiting (takeItems);
    waiting.addArray (runItems);
    EXPECT_EQ (only (greyItems(), waiting), "");
    st = hub.menuState();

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

    // A run in flight: Stop runs.
    {
        hub.setPromptText ("add a melody");
        hub.sendPrompt();
        ASSERT_TRUE (hub.isAgentBusy());
        EXPECT_EQ (greyItems().joinIntoString ("\n").indexOf ("agent.stop ("), -1);
        ASSERT_TRUE (hub.runCommand ("agent.stop"));
    }

    // A take waiting for its verdict: its items run.
    {
        auto take = store.song;
        take.tracks[0].notes.push_back (take.tracks[0].notes.front());
        take.tracks[0].notes.back().start += 0.5;
        auto& review = hub.getReview();
        ASSERT_TRUE (review.takeFile (".json").replaceWithText (veskdaw::songToJsonText (take)));
        ASSERT_TRUE (review.onProposal (review.takeFile (".json").getFileNameWithoutExtension()));
        ASSERT_TRUE (hub.isTakePending());
        const auto grey = greyItems();
        for (const auto& id : takeItems)
            EXPECT_EQ (grey.joinIntoString ("\n").indexOf (id + " ("), -1) << id << " with a take waiting";
    }
}

TEST (HubStage, AFixAskedFromTheMasterCheckIsAFixInLoopLabMode)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.getLoopLab().toggleLab();
    ASSERT_TRUE (hub.getLoopLab().labOn());
    const auto requestFile = env.ipc.getChildFile ("request.json");

    // The prompt box's own asks still make loops while the lab is on.
    hub.setPromptText ("dusty breakbeat");
    hub.sendPrompt();
    EXPECT_EQ (juce::JSON::parse (requestFile)["type"].toString(), "loops");
    // (the loop run ends)
    env.ipc.getChildFile ("events.jsonl").appendText ("{\"kind\": \"done\", \"song\": \"" + hub.getStore().songName + "\", \"t\": 1}\n");
    hub.pollEvents();
    ASSERT_FALSE (hub.isAgentBusy());

    // A fix asked from the master check is a fix.
    requestFile.deleteFile();
    auto& rack = hub.getRack();
    ASSERT_TRUE (rack.onAskAgent != nullptr);
    rack.onAskAgent ("the master check failed: fix the true peak");
    const auto request = juce::JSON::parse (requestFile);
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

namespace
{
// The controls a user presses or reads, in the window's coordinates: every
// shown button, label, box, text field and slider, clipped by the panels
// that hold it.
struct ShownControl
{
    const juce::Component* c;
    juce::String name;
    juce::Rectangle<int> area;
};

std::vector<ShownControl> shownControls (const juce::Component& window)
{
    std::vector<ShownControl> out;
    std::function<void (const juce::Component&, juce::Rectangle<int>)> walk = [&] (const juce::Component& parent,
                                                                                   juce::Rectangle<int> clip) {
        for (auto* c : parent.getChildren())
        {
            if (! c->isVisible())
                continue;
            const auto area = window.getLocalArea (&parent, c->getBounds()).getIntersection (clip);
            if (area.isEmpty())
                continue;
            juce::String text;
            if (auto* b = dynamic_cast<const juce::Button*> (c))
                text = b->getButtonText();
            else if (auto* l = dynamic_cast<const juce::Label*> (c))
                text = l->getText();
            else if (auto* box = dynamic_cast<const juce::ComboBox*> (c))
                text = box->getText();
            const bool control = dynamic_cast<const juce::Button*> (c) != nullptr || dynamic_cast<const juce::Label*> (c) != nullptr
                                 || dynamic_cast<const juce::ComboBox*> (c) != nullptr
                                 || dynamic_cast<const juce::TextEditor*> (c) != nullptr
                                 || dynamic_cast<const juce::Slider*> (c) != nullptr;
            if (control)
                out.push_back ({ c, juce::String (typeid (*c).name()).fromLastOccurrenceOf ("N", false, false) + " '"
                                        + (text.isNotEmpty() ? text : c->getName()) + "'",
                                 area });
            else
                walk (*c, area);
        }
    };
    walk (window, window.getLocalBounds());
    return out;
}
} // namespace

// The window's own widgets at the sizes users open it, in the arrange view
// and on the agent stage: no two shown controls overlap, and every shown
// label's text fits its width (the status line aside: a message line whose
// messages outgrow any slot).
TEST (HubStage, NoTwoShownWidgetsOverlapAndNoLabelIsCutAtTheUsualSizes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setInstantVeil (true);
    for (auto [w, h] : { std::pair { 1220, 720 }, std::pair { 1680, 1050 }, std::pair { 1920, 1080 } })
        for (const bool agent : { false, true })
        {
            hub.setSize (w, h);
            hub.setAgentMode (agent);
            SCOPED_TRACE (juce::String (w) + "x" + juce::String (h) + (agent ? " agent" : " arrange"));
            const auto shown = shownControls (hub);
            EXPECT_GT (shown.size(), 20u);
            for (size_t i = 0; i < shown.size(); ++i)
            {
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE (shown[i].area.intersects (shown[j].area))
                        << shown[i].name << " " << shown[i].area.toString() << " over " << shown[j].name << " "
                        << shown[j].area.toString();
                auto* l = dynamic_cast<const juce::Label*> (shown[i].c);
                if (l == nullptr || l->getText().isEmpty() || l->getText() == hub.getStatusText())
                    continue;
                const float need = l->getFont().getStringWidthFloat (l->getText()) + (float) l->getBorderSize().getLeftAndRight();
                EXPECT_LE (need, (float) l->getWidth() + 0.5f) << shown[i].name << " is cut";
            }
        }
}
