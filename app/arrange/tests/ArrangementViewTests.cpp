#include "ViewSession.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
veskdaw::SongTrack track (const juce::String& name, std::initializer_list<int> pitches)
{
    veskdaw::SongTrack t;
    t.name = name;
    t.source.id = "epiano";
    double beat = 0.0;
    for (int p : pitches)
    {
        veskdaw::SongNote n;
        n.start = beat;
        n.len = 0.5;
        n.pitch = p;
        n.vel = 0.8;
        t.notes.push_back (n);
        beat += 1.0;
    }
    return t;
}

// A window with an arrangement bound to a song session's live song and,
// when streaming, its ghost take. The window's wiring records the track index
// each lane was wired with, as the window's callbacks capture it.
struct ArrangementFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component window;
    arrangetest::ViewSession rig;
    veskdaw::Song& live { rig.live };
    arrangetest::RecordedWindow asks;
    std::map<const TrackLane*, int> wiredIndex;
    int wireCalls = 0;
    ArrangementView view { window, rig.session, asks };

    void SetUp() override
    {
        TrackLane::setInstantForTesting (1);
        window.setSize (1200, 800);
        live.bpm = 120.0;
        live.lengthBars = 8.0;
        live.tracks = { track ("drums", { 36, 38 }), track ("bass", { 40, 43 }), track ("keys", { 60, 64 }) };
        asks.wire = [this] (TrackLane& lane, const LaneSpec& spec) {
            ++wireCalls;
            wiredIndex[&lane] = spec.trackIndex;
            lane.onDelete = [this, &lane, t = spec.trackIndex] { wiredIndex[&lane] = 1000 + t; };
        };
    }
    void TearDown() override { TrackLane::setInstantForTesting (-1); }

    void streamGhost (const veskdaw::Song& take) { rig.stream (take); }
    std::vector<TrackLane*> lanePointers() const
    {
        std::vector<TrackLane*> out;
        for (const auto& lane : view.lanes)
            out.push_back (lane.get());
        return out;
    }
    static std::vector<int> addedPitches (const TrackLane& lane)
    {
        std::vector<int> out;
        if (lane.diff != nullptr)
            for (const auto& n : lane.diff->added)
                out.push_back (n.pitch);
        return out;
    }
};
} // namespace

TEST_F (ArrangementFixture, AGhostArrivingAgainKeepsEveryLaneAndShowsItsNewNotes)
{
    view.updateLanes();
    const auto before = lanePointers();
    ASSERT_EQ (before.size(), 3u);

    auto first = live;
    first.tracks[1].notes[0].pitch = 41;
    streamGhost (first);
    auto changes = view.updateLanes();
    EXPECT_EQ (changes.kept, 3);
    EXPECT_EQ (changes.made, 0);
    EXPECT_EQ (lanePointers(), before);
    EXPECT_EQ (addedPitches (*view.getLane (1)), std::vector<int> { 41 });

    auto second = live;
    second.tracks[1].notes[1].pitch = 47;
    second.tracks[2].notes[0].pitch = 62;
    streamGhost (second);
    changes = view.updateLanes();
    EXPECT_EQ (changes.kept, 3);
    EXPECT_EQ (changes.made + changes.retired, 0);
    EXPECT_EQ (lanePointers(), before);
    EXPECT_EQ (view.lanesMadeSoFar(), 3);
    // The kept lanes read the newer ghost, not the one they were made with.
    EXPECT_EQ (addedPitches (*view.getLane (1)), std::vector<int> { 47 });
    EXPECT_EQ (addedPitches (*view.getLane (2)), std::vector<int> { 62 });
    EXPECT_TRUE (addedPitches (*view.getLane (0)).empty());
    for (auto* lane : before)
        EXPECT_EQ (lane->getParentComponent(), &window);
}

TEST_F (ArrangementFixture, ChangedTrackListsMakeOrRetireOnlyTheirOwnLanes)
{
    struct Case
    {
        const char* what;
        std::function<void (ArrangementFixture&)> change;
        int made, retired;
        std::vector<juce::String> names; // the lanes after the change, in order
    };
    const std::vector<Case> cases = {
        { "a ghost adds a track",
          [] (ArrangementFixture& f) {
              auto take = f.live;
              take.tracks.push_back (track ("lead", { 72 }));
              f.streamGhost (take);
          },
          1, 0, { "drums", "bass", "keys", "lead" } },
        { "the ghost's extra track goes with the run",
          [] (ArrangementFixture& f) {
              auto take = f.live;
              take.tracks.push_back (track ("lead", { 72 }));
              f.streamGhost (take);
              f.view.updateLanes();
              f.rig.endStreaming();
          },
          0, 1, { "drums", "bass", "keys" } },
        { "a track added above the others",
          [] (ArrangementFixture& f) { f.live.tracks.insert (f.live.tracks.begin(), track ("perc", { 50 })); },
          1, 0, { "perc", "drums", "bass", "keys" } },
        { "a track removed from the middle",
          [] (ArrangementFixture& f) { f.live.tracks.erase (f.live.tracks.begin() + 1); },
          0, 1, { "drums", "keys" } },
        { "a return bus added",
          [] (ArrangementFixture& f) { f.live.buses.push_back ({ "verb", 0.0, {} }); },
          1, 0, { "drums", "bass", "keys", "verb" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        live.tracks = { track ("drums", { 36, 38 }), track ("bass", { 40, 43 }), track ("keys", { 60, 64 }) };
        live.buses.clear();
        rig.endStreaming();
        view.updateLanes();
        std::map<juce::String, TrackLane*> byName;
        for (const auto& lane : view.lanes)
            byName[lane->getTrack()->name] = lane.get();

        c.change (*this);
        const auto changes = view.updateLanes();
        EXPECT_EQ (changes.made, c.made);
        EXPECT_EQ (changes.retired, c.retired);

        std::vector<juce::String> names;
        for (int i = 0; i < view.getNumLanes(); ++i)
        {
            auto* lane = view.getLane (i);
            const auto* t = lane->getTrack();
            ASSERT_NE (t, nullptr);
            names.push_back (t->name.startsWith ("bus:") ? t->name.fromFirstOccurrenceOf ("bus:", false, false) : t->name);
            // A lane its track had before stays the same component.
            if (byName.count (t->name) > 0)
            {
                EXPECT_EQ (lane, byName[t->name]) << t->name;
            }
            EXPECT_EQ (lane->getParentComponent(), &window);
        }
        EXPECT_EQ (names, c.names);
        // Retired lanes left the window; the window holds exactly the lanes.
        int laneChildren = 0;
        for (auto* child : window.getChildren())
            laneChildren += dynamic_cast<TrackLane*> (child) != nullptr ? 1 : 0;
        EXPECT_EQ (laneChildren, view.getNumLanes());
    }
}

TEST_F (ArrangementFixture, AKeptLaneIsRewiredWithItsNewIndex)
{
    view.updateLanes();
    auto* keys = view.getLane (2);
    live.tracks.insert (live.tracks.begin(), track ("perc", { 50 }));
    view.updateLanes();
    ASSERT_EQ (view.getLane (3), keys);
    EXPECT_EQ (keys->trackIndex, 3);
    EXPECT_EQ (keys->getTrack()->name, "keys");
    // The window's callbacks act on the track's new place, not the old one.
    keys->onDelete();
    EXPECT_EQ (wiredIndex[keys], 1003);
    EXPECT_EQ (wireCalls, 3 + 4);
}

TEST_F (ArrangementFixture, AKeptLaneDropsItsPickedNotes)
{
    view.updateLanes();
    auto* bass = view.getLane (1);
    bass->selectedNotes = { 0, 1 };
    bass->selectedClips = { 0 };
    auto take = live;
    take.tracks[1].notes.pop_back();
    streamGhost (take);
    view.updateLanes();
    ASSERT_EQ (view.getLane (1), bass);
    EXPECT_TRUE (bass->selectedNotes.empty());
    EXPECT_TRUE (bass->selectedClips.empty());
    ASSERT_NE (bass->diff, nullptr);
    EXPECT_EQ (bass->diff->removed.size(), 1u);
}

// The view puts its own widgets into the window: the ruler and the bar under
// the lanes at once, the stack's bar and the glass hidden until the layout
// or a take calls for them; the glass stays above lanes made later.
TEST_F (ArrangementFixture, TheViewAddsItsOwnWidgetsToTheWindow)
{
    view.addWidgets();
    for (juce::Component* c : { (juce::Component*) &view.ruler, (juce::Component*) &view.hScroll,
                                (juce::Component*) &view.vScroll, (juce::Component*) &view.ghostGlass })
        EXPECT_EQ (c->getParentComponent(), &window);
    EXPECT_TRUE (view.ruler.isVisible());
    EXPECT_TRUE (view.hScroll.isVisible());
    EXPECT_FALSE (view.vScroll.isVisible());
    EXPECT_FALSE (view.ghostGlass.isVisible());

    view.updateLanes();
    ASSERT_EQ (view.getNumLanes(), 3);
    EXPECT_GT (window.getIndexOfChildComponent (&view.ghostGlass), window.getIndexOfChildComponent (view.getLane (2)));
    EXPECT_GT (window.getIndexOfChildComponent (view.getLane (0)), window.getIndexOfChildComponent (&view.vScroll));

    ArrangementView::Placement p;
    p.shown = true;
    p.ruler = { 0, 0, 800, 24 };
    p.hScroll = { 0, 700, 800, 10 };
    p.vScroll = { 800, 24, 10, 600 };
    p.vScrollVisible = true;
    view.place (p);
    EXPECT_EQ (view.ruler.getBounds(), p.ruler);
    EXPECT_TRUE (view.vScroll.isVisible());
    p.shown = false;
    p.vScrollVisible = false;
    view.place (p);
    EXPECT_FALSE (view.ruler.isVisible());
    EXPECT_FALSE (view.hScroll.isVisible());
    EXPECT_FALSE (view.vScroll.isVisible());
}

// A rail about to take a column: the lanes are drawn ahead at the width it
// leaves them, and the placement there draws no lane body again; a lane out
// of view is drawn ahead too once it has shown (a panel under the lanes may
// close with the same move), one never shown is left alone.
TEST_F (ArrangementFixture, LanesDrawnAheadForAnotherPlacementShowItWithoutDrawing)
{
    view.addWidgets();
    view.updateLanes();
    ASSERT_EQ (view.getNumLanes(), 3);
    auto placement = [] (int left, bool thirdInView) {
        ArrangementView::Placement p;
        p.shown = true;
        for (int i = 0; i < 3; ++i)
        {
            ArrangementView::LaneSlot s;
            s.bounds = { left, 30 + 90 * i, 1150 - left, 86 };
            s.visible = i < 2 || thirdInView;
            p.lanes.push_back (s);
        }
        return p;
    };
    auto paint = [this] { (void) window.createComponentSnapshot (window.getLocalBounds()); };
    auto renders = [this] {
        std::vector<juce::uint64> out;
        for (int i = 0; i < 3; ++i)
            out.push_back (view.getLane (i)->bodyRenders);
        return out;
    };
    view.place (placement (0, false));
    paint();
    view.prepare (placement (236, true));
    EXPECT_TRUE (view.getLane (2)->keptSize.cache.isNull());   // never shown: nothing drawn for it
    const auto before = renders();
    const auto ahead = view.getLane (0)->keptSize.cache;
    view.place (placement (236, false));
    paint();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (view.getLane (i)->cache.getWidth(), 1150 - 236 - 218);
    EXPECT_EQ (renders(), before);
    EXPECT_TRUE (view.getLane (0)->cache == ahead);   // the image drawn ahead, taken as it was

    // the third lane shown once, then out of view: drawn ahead with the rest
    view.place (placement (0, true));
    paint();
    view.place (placement (0, false));
    view.prepare (placement (236, true));
    const auto third = renders();
    const auto thirdAhead = view.getLane (2)->keptSize.cache;
    view.place (placement (236, true));
    paint();
    EXPECT_EQ (renders(), third);
    EXPECT_EQ (view.getLane (2)->cache.getWidth(), 1150 - 236 - 218);
    EXPECT_TRUE (view.getLane (2)->cache == thirdAhead);

    // the arrangement not shown (another view): nothing is drawn ahead
    auto away = placement (0, true);
    away.shown = false;
    const auto kept = view.getLane (0)->keptSize.cache;
    view.prepare (away);
    EXPECT_TRUE (view.getLane (0)->keptSize.cache == kept);
}

// Another view's note selection lights the lanes' notes.
TEST_F (ArrangementFixture, AnotherViewsNoteSelectionLightsTheLanes)
{
    view.updateLanes();
    ASSERT_EQ (view.getNumLanes(), 3);
    view.getLane (2)->selectedNotes = { 0 };
    view.showSelectedNotes (std::map<int, std::set<size_t>> { { 1, { 0, 1 } }, { 7, { 3 } } });
    EXPECT_TRUE (view.getLane (0)->selectedNotes.empty());
    EXPECT_EQ (view.getLane (1)->selectedNotes, std::set<unsigned> ({ 0, 1 }));
    EXPECT_TRUE (view.getLane (2)->selectedNotes.empty());
    view.showSelectedNotes (std::map<int, std::set<size_t>> {});
    EXPECT_TRUE (view.getLane (1)->selectedNotes.empty());
}

TEST_F (ArrangementFixture, TheSelectionIsMirroredIntoTheLanes)
{
    view.updateLanes();
    veskdaw::LaneSelection sel;
    sel.selectTrack (0, false);
    sel.selectTrack (2, true);
    sel.notes[1] = { 1 };
    sel.clips[2] = { 0 };
    view.showPickedTracks (sel);
    view.showSelectedNotes (sel.notes);
    view.showSelectedClips (sel);
    const auto* drums = view.getLane (0);
    const auto* bass = view.getLane (1);
    const auto* keys = view.getLane (2);
    EXPECT_TRUE (drums->selected);
    EXPECT_FALSE (bass->selected);
    EXPECT_TRUE (keys->selected);
    EXPECT_EQ (bass->selectedNotes, std::set<unsigned> ({ 1 }));
    EXPECT_TRUE (drums->selectedNotes.empty());
    EXPECT_EQ (keys->selectedClips, std::set<int> ({ 0 }));
    EXPECT_FALSE (keys->clipsElsewhere) << "the only lane with picked clips";
    EXPECT_TRUE (keys->notesAlsoSelected);
    EXPECT_TRUE (drums->notesAlsoSelected);

    // Clips on two lanes: each knows of the other's; dropping the notes clears the mixed mark.
    sel.notes.clear();
    sel.clips[0] = { 0 };
    view.showSelectedNotes (sel.notes);
    view.showSelectedClips (sel);
    EXPECT_TRUE (bass->selectedNotes.empty());
    EXPECT_TRUE (keys->clipsElsewhere);
    EXPECT_TRUE (drums->clipsElsewhere);
    EXPECT_TRUE (bass->clipsElsewhere) << "a lane without clips sees them elsewhere";
    EXPECT_FALSE (keys->notesAlsoSelected);
}

// The mixer's strips find their lanes (bus lanes come last), and the lanes'
// meters read the engine track each lane stands for: a track the engine
// plays at its own index, a bus after the engine's tracks, nothing for a
// track the engine does not play yet.
TEST_F (ArrangementFixture, StripsFindTheirLanesAndLanesReadTheirEngineTracksMeters)
{
    live.buses.push_back ({ "verb", 0.0, {} });
    view.updateLanes();
    ASSERT_EQ (view.lanes.size(), 4u);
    EXPECT_EQ (view.stripLane (1, 1), view.lanes[1].get());
    EXPECT_EQ (view.stripLane (-2, 1), view.lanes[3].get());
    EXPECT_EQ (view.stripLane (-3, 1), nullptr);
    EXPECT_EQ (view.stripLane (4, 1), nullptr);

    // The engine plays the first two tracks only (the third is new).
    view.attachLaneMeters (2, 1, [] (int j) { return std::function<float()> ([j] { return (float) j; }); });
    std::vector<float> read;
    for (const auto& lane : view.lanes)
        read.push_back (lane->takePeakDb ? lane->takePeakDb() : -1.0f);
    EXPECT_EQ (read, (std::vector<float> { 0.0f, 1.0f, -1.0f, 2.0f }));

    view.lanes[0]->meterLevels.meterDb = -3.0f;
    view.detachLaneMeters();
    for (const auto& lane : view.lanes)
    {
        EXPECT_FALSE (lane->takePeakDb);
        EXPECT_FLOAT_EQ (lane->meterLevels.meterDb, -100.0f);
    }
}

// A song lane's mute, solo, fader and pan are the mixer's: a track lane's
// name its track, a bus lane's its bus (a bus has no pan), and the buttons
// show the mixer's flags; a lane of the take's own has none of them.
TEST_F (ArrangementFixture, ALanesMixControlsReachTheMixerForItsTrackOrBus)
{
    live.buses.push_back ({ "verb", 0.0, {} });
    auto take = live;
    take.tracks.push_back (track ("lead", { 72 }));
    streamGhost (take);
    asks.flags = 2; // soloed
    view.updateLanes();
    ASSERT_EQ (view.getNumLanes(), 5);
    auto& bass = *view.getLane (1);
    auto& lead = *view.getLane (3);
    auto& verb = *view.getLane (4);
    ASSERT_EQ (lead.getTrack()->name, "lead");
    EXPECT_TRUE (bass.soloButton.getToggleState());
    EXPECT_FALSE (bass.muteButton.getToggleState());

    bass.onMute (true);
    bass.onSolo (false);
    bass.onVolume (-6.0);
    bass.onPan (0.5);
    verb.onMute (true);
    verb.onVolume (-3.0);
    if (verb.onPan)
        verb.onPan (0.25);
    EXPECT_EQ (asks.calls, (juce::StringArray { "flag 1/-1 mute on", "flag 1/-1 solo off", "gain 1/-1 -6.0", "pan 1 0.50",
                                                 "flag -1/0 mute on", "gain -1/0 -3.0" }));
    EXPECT_FALSE (lead.muteButton.isEnabled());
    EXPECT_FALSE (lead.soloButton.isEnabled());
}
