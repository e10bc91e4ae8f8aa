/*
 * Drives the arrange view through a whole hub and checks that lanes, group bars, ruler, streamed
 * takes and the song stay in step. The tests start JUCE, then a scratch environment, then the hub,
 * and give it a size so that the layout has room to place lanes. Most gestures are made by calling
 * the callbacks the hub has hung on its lanes, bars and ruler; the results are read from the
 * store's song, the saved files or the layout. A test that replaces the store's song or its
 * sections directly must call rebuildLanes before it looks at the view.
 */
#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <engine/model/Edit.h>
#include <song/SongFile.h>

#include <gtest/gtest.h>

TEST (HubArrange, LanesFollowTheSongAndTheirMixControlsReachIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    const auto& song = hub.getStore().song;
    // Buses have lanes too, so the count is the sum of both. For the track lanes used here the
    // lane index equals the track index, which is why lane 1 is checked against tracks[1] below.
    ASSERT_EQ (hub.getNumLanes(), (int) (song.tracks.size() + song.buses.size()));
    auto* lane = hub.getLane (1);
    ASSERT_NE (lane, nullptr);
    EXPECT_TRUE (lane->isVisible());
    EXPECT_FALSE (lane->getBounds().isEmpty());

    ASSERT_TRUE (lane->onVolume);
    // Stands for a move of the lane's volume control. The gain reaches the song at once, while
    // saving is only scheduled: the countdown is above zero, unlike the tempo edit further down,
    // which is on disk immediately.
    lane->onVolume (-9.5);
    EXPECT_DOUBLE_EQ (song.tracks[1].gainDb, -9.5);
    EXPECT_GT (hub.getStore().autosaveCountdown, 0);

    // The mixer view hides the lanes.
    hub.setView (1);
    EXPECT_FALSE (lane->isVisible());
    hub.setView (0);
    EXPECT_TRUE (lane->isVisible());
}

TEST (HubArrange, WheelZoomKeepsTheBeatUnderThePointer)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    auto* lane = hub.getLane (0);
    ASSERT_NE (lane, nullptr);
    // The scale at which the whole song fits, kept as the reference for both zooming in and coming
    // back out.
    const double before = lane->effPpb();
    hub.handleWheel (32.0, 1.0, true);
    hub.handleWheel (32.0, 1.0, true);
    EXPECT_GT (lane->effPpb(), before * 1.3);
    // Measured after two steps in, so the next check compares the beat's place across one further
    // step. The tolerance is 1.5 pixels.
    const double x = lane->geometry().xOfBeat (32.0);
    hub.handleWheel (32.0, 1.0, true);
    EXPECT_NEAR (lane->geometry().xOfBeat (32.0), x, 1.5);
    // Back out past the fit: the whole song shows again.
    for (int i = 0; i < 20; ++i)
        hub.handleWheel (32.0, -1.0, true);
    // Twenty steps out far outnumber the three steps in, so the zoom has to stop at the fitted
    // scale and not keep shrinking.
    EXPECT_NEAR (lane->effPpb(), before, 1e-6);
}

TEST (HubArrange, RulerTempoEditsBecomeTheSongsAndUndoBringsThemBack)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    const double before = hub.getStore().song.bpm;
    auto& ruler = hub.getArrangement().ruler;
    ruler.bpm = 131.0;
    // The ruler holds its own tempo, and the callback is what carries it into the song. Calling an
    // empty std::function would throw, hence the assertion first.
    ASSERT_TRUE (ruler.onTempoChanged);
    ruler.onTempoChanged();
    EXPECT_DOUBLE_EQ (hub.getStore().song.bpm, 131.0);
    veskdaw::Song saved;
    ASSERT_TRUE (veskdaw::parseSong (hub.getStore().songFile, saved));
    EXPECT_DOUBLE_EQ (saved.bpm, 131.0);   // a map edit saves at once
    hub.undo();
    EXPECT_DOUBLE_EQ (hub.getStore().song.bpm, before);

    // The loop callback is only called here, with no check of its own. The section click at beat 8
    // must move the transport, whose position is in seconds; at 120 bpm that beat would be at 4 s.
    ruler.onLoopChanged (4.0, 12.0);
    ruler.onSectionClicked (8.0);
    EXPECT_GT (hub.getEdit()->getTransport().getPosition(), 0.0);
}

namespace
{
// Builds a song whose tracks differ only by name, so a grouping seen in the tests can come from
// nothing else. The base needs at least one track, because its first one is the template; the rest
// of the base song is kept, apart from its buses.
veskdaw::Song groupedSong (const veskdaw::Song& base)
{
    // Fourteen lanes: a run of four kit pieces, then ten others.
    veskdaw::Song s = base;
    s.tracks.clear();
    s.buses.clear();
    const char* names[] = { "kick", "snare", "hat", "clap", "bass", "keys", "lead", "pad", "arp", "pluck",
                            "string", "brass", "organ", "bell" };
    for (const char* n : names)
    {
        // Copied from the base and not from s, whose track list has just been cleared. Mute is
        // switched off so that the group mute test starts from a known state.
        veskdaw::SongTrack t = base.tracks.front();
        t.name = n;
        t.muted = false;
        s.tracks.push_back (t);
    }
    return s;
}
} // namespace

TEST (HubArrange, KitLanesFoldUnderOneBarAndATakeOpensTheirGroupUnderGlass)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    auto& store = hub.getStore();
    ASSERT_FALSE (store.song.tracks.empty());
    store.song = groupedSong (store.song);
    // The song was replaced directly in the store, so the lanes and groups have to be rebuilt
    // before they are read.
    hub.rebuildLanes();

    // The ten other tracks form no group, so the kit's bar is the only one and has index 0.
    ASSERT_EQ (hub.getArrangement().groups.size(), 1u);
    EXPECT_EQ (hub.getArrangement().groups[0].key, "kit");
    EXPECT_EQ (hub.getArrangement().groups[0].count, 4);
    auto* bar = hub.getArrangement().groupBar (0);
    ASSERT_NE (bar, nullptr);
    EXPECT_TRUE (bar->isVisible());
    EXPECT_EQ (bar->laneColours.size(), 4u);

    // Folding hides the kit's lanes; the others stay.
    bar->onToggle();
    EXPECT_TRUE (bar->collapsed);
    for (int j = 0; j < 4; ++j)
        EXPECT_FALSE (hub.getLane (j)->isVisible()) << j;
    // Lane 4 is the bass, the first lane after the kit.
    EXPECT_TRUE (hub.getLane (4)->isVisible());

    // Group mute reaches every kit track of the song, and comes back off.
    bar->onMute (true);
    for (int j = 0; j < 4; ++j)
        EXPECT_TRUE (store.song.tracks[(size_t) j].muted) << j;
    EXPECT_FALSE (store.song.tracks[4].muted);
    // The bar is fetched again after the mute, so the check does not depend on the earlier pointer
    // still being the bar in use.
    EXPECT_TRUE (hub.getArrangement().groupBar (0)->allMuted);
    hub.getArrangement().groupBar (0)->onMute (false);
    EXPECT_FALSE (store.song.tracks[0].muted);

    // A streaming take that changes the snare opens the folded group while it
    // shows, and lays one pane of glass over the snare's lane.
    auto take = store.song;
    // This one note is the only difference between the take and the song, which is why exactly one
    // pane is expected, named after tracks[1].
    veskdaw::SongNote n;
    n.pitch = 38;
    n.start = 1.0;
    n.len = 0.5;
    take.tracks[1].notes.push_back (n);
    hub.getReview().onGhost (take);
    EXPECT_TRUE (hub.getLane (1)->isVisible());
    EXPECT_TRUE (hub.getArrangement().groupBar (0)->takeChanges);
    const auto& glass = hub.getArrangement().ghostGlass;
    EXPECT_EQ (glass.mode, 1);
    ASSERT_EQ (glass.panes.size(), 1u);
    EXPECT_EQ (glass.paneNames[0], "snare");
    EXPECT_TRUE (glass.panes[0].intersects (hub.getLane (1)->getBounds()));
    // The proposal deck makes room for itself while the take streams.
    EXPECT_TRUE (hub.getDeck().isVisible());
    EXPECT_GT (hub.getDeck().getHeight(), 0);

    // The take gone, the fold the user chose comes back and the glass empties.
    hub.getReview().endStreaming();
    // The streamed take opened the group without changing the stored fold, so ending the stream is
    // enough to hide the lane again; nothing here calls onToggle a second time.
    EXPECT_FALSE (hub.getLane (1)->isVisible());
    EXPECT_TRUE (hub.getArrangement().ghostGlass.panes.empty());
}

TEST (HubArrange, TheViewMenusLaneCommandsDoWhatTheySay)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    auto& store = hub.getStore();
    store.song = groupedSong (store.song);
    hub.rebuildLanes();
    ASSERT_EQ (hub.getArrangement().groups.size(), 1u);
    // Checks that the commands are available before any of them is run, so a missing one is
    // reported by its id.
    for (const char* id : { "edit.openRoll", "edit.deleteTrack", "view.agentMode", "view.foldAll", "view.unfoldAll",
                            "view.resetDensity" })
        EXPECT_TRUE (hub.getCommands().isAvailable (id)) << id;

    EXPECT_TRUE (hub.runCommand ("view.foldAll"));
    EXPECT_TRUE (hub.getArrangement().groupBar (0)->collapsed);
    EXPECT_TRUE (hub.runCommand ("view.unfoldAll"));
    EXPECT_FALSE (hub.getArrangement().groupBar (0)->collapsed);

    // Moves the row scale away from 1 first; otherwise the reset command below would pass without
    // doing anything.
    hub.getArrangement().groupBar (0)->onWheel (1.0, true);
    EXPECT_NE (hub.getArrangement().rowScale, 1.0f);
    EXPECT_TRUE (hub.runCommand ("view.resetDensity"));
    EXPECT_EQ (hub.getArrangement().rowScale, 1.0f);

    // One command switches the mode both ways, so it is run twice and leaves the hub as it was.
    EXPECT_TRUE (hub.runCommand ("view.agentMode"));
    EXPECT_TRUE (hub.isAgentMode());
    EXPECT_TRUE (hub.runCommand ("view.agentMode"));
    EXPECT_FALSE (hub.isAgentMode());

    // The second argument picks the track. The roll is closed again before the same track is
    // deleted below.
    EXPECT_TRUE (hub.runCommand ("edit.openRoll", 0));
    EXPECT_TRUE (hub.isRollShown());
    hub.closeRoll();

    const auto before = store.song.tracks.size();
    // A copy of the name, because the deletion shifts the list: "kick" goes and "snare" becomes
    // tracks[0], with 13 tracks left of 14.
    const auto firstName = store.song.tracks[0].name;
    EXPECT_TRUE (hub.runCommand ("edit.deleteTrack", 0));
    EXPECT_EQ (store.song.tracks.size(), before - 1);
    EXPECT_NE (store.song.tracks[0].name, firstName);
}

TEST (HubArrange, LaneHeightsAreKeptByNameAndTheStackScrollsAndReveals)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    const auto file = ArrangementView::laneHeightsFile();
    // Stops the test before anything is written if the heights file lies outside the scratch home,
    // where it could be a user's own.
    ASSERT_TRUE (file.isAChildOf (env.home)) << "the test's home holds the heights";
    juce::String name;
    {
        // The hub lives in its own block, so it is gone before the next one is built and the
        // second can know the height only from the file. The lane's name is kept outside the block
        // for the same reason.
        MainComponent hub;
        hub.setSize (1680, 1020);
        auto* lane = hub.getLane (0);
        ASSERT_NE (lane, nullptr);
        name = lane->getTrack()->name;
        // Sets the height as a drag would: the layout follows at once, but the file is written
        // only by onHeightCommit. A gesture that never commits would leave nothing for the next
        // window.
        lane->onHeight (97);
        EXPECT_EQ (hub.getLayout().arrangement.lanes[0].height, 97);
        EXPECT_EQ (hub.getLane (0)->getHeight(), 97 - 4);   // the row's inset
        EXPECT_FALSE (file.existsAsFile()) << "written at the end of the gesture";
        lane->onHeightCommit();
        EXPECT_TRUE (file.loadFileAsString().contains ("\"" + name + "\": 97")) << file.loadFileAsString();
        // Heights are limited to 320. This leaves 320 in memory, so 97 is set and committed again
        // below for the second window to find.
        lane->onHeight (5000);
        EXPECT_EQ (hub.getArrangement().laneHeights.at (name), 320);
        lane->onHeight (97);
        lane->onHeightCommit();
    }
    {
        // The next window reads them; a double-click on the edge forgets them.
        MainComponent hub;
        hub.setSize (1680, 1020);
        auto* lane = hub.getLane (0);
        ASSERT_NE (lane, nullptr);
        EXPECT_EQ (hub.getLayout().arrangement.lanes[0].height, 97);
        // Lane 1 was never resized, so its height shows what lane 0 must return to once its own is
        // forgotten.
        const int other = hub.getLayout().arrangement.lanes[1].height;
        // Zero is not a height but the request to forget: the lane's entry leaves the file at the
        // commit and the lane takes the common height again.
        lane->onHeight (0);
        lane->onHeightCommit();
        EXPECT_EQ (hub.getLayout().arrangement.lanes[0].height, other);
        EXPECT_FALSE (file.loadFileAsString().contains (name)) << file.loadFileAsString();

        // Ctrl+wheel over a header scales the rows; with tall rows the plain
        // wheel scrolls the stack, and revealing the last lane brings it in.
        const float before = hub.getArrangement().rowScale;
        hub.getLane (0)->onRowsWheel (1.0, true);
        EXPECT_GT (hub.getArrangement().rowScale, before);
        // Makes the rows tall enough to overflow the lane area, which the scrolling checks rely
        // on. The two assertions below confirm this, empty bounds marking a lane that is out of
        // sight.
        hub.windowChecks().snapRowDensity (3.0f);
        const int lastIndex = hub.getNumLanes() - 1;
        ASSERT_TRUE (hub.getLayout().arrangement.vScrollVisible) << "the rows overflow the lane area";
        ASSERT_TRUE (hub.getLayout().arrangement.lanes[(size_t) lastIndex].bounds.isEmpty()) << "the last lane starts out of sight";
        const int top0 = hub.getLane (0)->getY();
        EXPECT_TRUE (hub.getLane (0)->onScrollLanes (-1.0));
        // Lets the message loop run for 50 ms before the lane's position is read, so work posted
        // by the scroll can take effect.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_LT (hub.getLane (0)->getY(), top0) << "the stack scrolled";
        hub.getArrangement().revealLane (lastIndex);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        // Looked up only after the message loop has run, so it reflects the layout after the
        // reveal. No clipping at the top and a visible height no smaller than the bounds together
        // mean the lane is not cut at either end.
        const auto& slot = hub.getLayout().arrangement.lanes[(size_t) lastIndex];
        EXPECT_FALSE (slot.bounds.isEmpty());
        EXPECT_EQ (slot.clipTop, 0);
        EXPECT_GE (slot.visibleHeight, slot.bounds.getHeight()) << "the whole lane shows";
        EXPECT_TRUE (hub.getLane (lastIndex)->highlight);
    }
}

TEST (HubArrange, StreamedGhostsUpdateTheLanesInPlace)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    const auto& song = hub.getStore().song;
    ASSERT_FALSE (song.tracks.empty());
    // The lanes' addresses are kept to prove that streaming reuses the same components; equal
    // counts alone would not show a rebuild.
    std::vector<TrackLane*> before;
    for (int i = 0; i < hub.getNumLanes(); ++i)
        before.push_back (hub.getLane (i));

    // Each call starts from a fresh copy of the song, so snapshots do not add up: the second holds
    // pitch 66 but not 61. The extra track is copied after the note went in and carries it too.
    auto ghost = [&song] (int pitch, bool extraTrack) {
        auto take = song;
        veskdaw::SongNote n;
        n.pitch = pitch;
        n.start = 2.0;
        n.len = 0.5;
        take.tracks[0].notes.push_back (n);
        if (extraTrack)
        {
            auto lead = take.tracks[0];
            lead.name = "ghost_lead";
            take.tracks.push_back (lead);
        }
        return take;
    };
    // A missing lane, a missing diff and an empty diff all give an empty list, so the last check
    // holds however the lane drops its ghost notes.
    auto addedPitches = [] (const TrackLane* lane) {
        std::vector<int> p;
        if (lane != nullptr && lane->diff != nullptr)
            for (const auto& n : lane->diff->added)
                p.push_back (n.pitch);
        return p;
    };

    hub.getReview().onGhost (ghost (61, false));
    ASSERT_EQ (hub.getNumLanes(), (int) before.size());
    for (int i = 0; i < hub.getNumLanes(); ++i)
        EXPECT_EQ (hub.getLane (i), before[(size_t) i]) << i;
    EXPECT_EQ (addedPitches (hub.getLane (0)), std::vector<int> { 61 });

    // The next snapshot adds a track: one lane more, every other kept and
    // showing the newer notes.
    hub.getReview().onGhost (ghost (66, true));
    ASSERT_EQ (hub.getNumLanes(), (int) before.size() + 1);
    // Kept lanes are looked up by address and not by index, since the new track's lane may push
    // later ones, such as the buses' lanes, down the list.
    std::set<TrackLane*> now;
    for (int i = 0; i < hub.getNumLanes(); ++i)
        now.insert (hub.getLane (i));
    for (auto* lane : before)
        EXPECT_EQ (now.count (lane), 1u);
    EXPECT_EQ (hub.getLane (0), before[0]);
    // Only 66 is left: the newer snapshot replaced the lane's diff and did not add to it.
    EXPECT_EQ (addedPitches (hub.getLane (0)), std::vector<int> { 66 });
    EXPECT_TRUE (hub.getLane (0)->isVisible());

    // The run ends: the take's own lane goes, the song's lanes stay.
    hub.getReview().endStreaming();
    ASSERT_EQ (hub.getNumLanes(), (int) before.size());
    for (int i = 0; i < hub.getNumLanes(); ++i)
        EXPECT_EQ (hub.getLane (i), before[(size_t) i]) << i;
    EXPECT_TRUE (addedPitches (hub.getLane (0)).empty());
}

// An upward drag on the ruler's energy curve over a section asks the
// producer to push that section harder: the request, the chat's line and
// the status line.
TEST (HubArrange, AnEnergyDragOnTheRulerAsksTheProducerForTheSection)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    auto& store = hub.getStore();
    // The chorus starts at 4 and is the last section, so the press at bar 7 falls inside it.
    store.song.sections = { { "verse", 0.0 }, { "chorus", 4.0 } };
    hub.rebuildLanes();
    auto& ruler = hub.getArrangement().ruler;
    ASSERT_EQ (ruler.sections.size(), 2u);
    ruler.energy = std::vector<float> (16, 0.5f);   // the analysis's curve, one value a bar
    ASSERT_TRUE (ruler.isVisible());

    const float x = ruler.xOfBeat (store.song.barStartBeat (7.0));
    // Makes sure the press lands on the ruler's drawn part, to the right of its inset, before any
    // event is sent.
    ASSERT_GT (x, (float) ruler.leftInset);
    ASSERT_LT (x, (float) ruler.getWidth());
    // (above the chips' row, so the press picks no chip)
    const juce::Point<float> press (x, 6.0f), up (x, -34.0f);
    // Every event carries the press point as its mouse-down position, so the ruler can measure the
    // drag from it: from y 6 to y -34 is 40 pixels up. The last argument marks the event as
    // dragged once the pointer has left the press point.
    auto event = [&] (juce::Point<float> at) {
        auto src = juce::Desktop::getInstance().getMainMouseSource();
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent (src, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &ruler,
                                 &ruler, t, press, t, 1, at != press);
    };
    const auto request = env.ipc.getChildFile ("request.json");
    // Removes any earlier request, so what is parsed below can only come from this drag. If
    // nothing is sent, the parse gives an empty value and the checks fail without a crash.
    request.deleteFile();
    ruler.mouseDown (event (press));
    ruler.mouseDrag (event (up));
    ruler.mouseUp (event (up));

    const auto sent = juce::JSON::parse (request);
    EXPECT_EQ (sent["type"].toString(), "verb");
    EXPECT_EQ (sent["verb"].toString(), "intensify");
    EXPECT_EQ (sent["args"]["section"].toString(), "chorus");
    // The amount comes from the length of the drag; 40 pixels up are expected to give about 0.67.
    EXPECT_NEAR ((double) sent["args"]["amount"], 0.67, 0.01);
    EXPECT_TRUE (hub.getStatusText().startsWith ("chorus harder")) << hub.getStatusText();
    const auto& said = hub.getChat().messages();
    ASSERT_FALSE (said.empty());
    EXPECT_EQ (said.back().text, "ENERGY: chorus harder");
}
