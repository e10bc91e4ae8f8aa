// The loop cards, auditions and placements on a song session with an
// offline engine.

#include "LoopDock.h"
#include "LoopLab.h"
#include "LoopSession.h"

#include <session/tests/SessionFixture.h>

using namespace veskdaw;
using sessiontest::note;

namespace
{
Song loopSong (double bars = 2)
{
    Song s;
    s.lengthBars = bars;
    s.bpm = 128;
    SongTrack drums;
    drums.name = "drums";
    drums.notes = { note (0, 36), note (1, 36), note (2, 36), note (3, 36) };
    SongTrack bass;
    bass.name = "bass";
    bass.notes = { note (0, 40), note (7.9, 43) };
    s.tracks = { drums, bass };
    return s;
}

// The window and the cards, counted; the session's lines are the rig's.
struct LoopRig : sessiontest::SessionRig, LoopSession::Window, LoopSession::Cards
{
    int stops = 0, plays = 0, cardBuilds = 0, crateRefills = 0, liveGrids = 0;
    LoopSession loops { session, *this, *this };

    LoopRig()
    {
        loops.songs = songs;
        loops.crate = songs.getChildFile ("crate");
        loops.engine = &eng;
        loops.attachPlayback = false;
        for (int i = 1; i <= 4; ++i)
            sessiontest::writeSong (songs.getChildFile ("_loop_demo_" + juce::String (i) + ".json"), loopSong());
    }

    // The window's common stop.
    void stopPlayback() override
    {
        ++stops;
        loops.endAudition();
    }
    void playing() override { ++plays; }
    void crateChanged() override { ++crateRefills; }
    void showLiveGrid() override { ++liveGrids; }
    juce::Time now() override { return juce::Time (2026, 2, 14, 15, 42, 0, 0, true); }
    void cardsChanged() override { ++cardBuilds; }
    void cardsLit() override {}

    void offerFour()
    {
        juce::var items;
        for (int i = 1; i <= 4; ++i)
            items.append ("_loop_demo_" + juce::String (i));
        loops.setLoops (items);
    }

    // The live Edit is the loop's: two tracks and no bus.
    bool loopPlays() const { return session.edit() != nullptr && session.edit()->getNumTracks() == 2; }
    juce::String fileText() const { return songFile().loadFileAsString(); }
};
} // namespace

TEST (LoopCards, EventCardsAuditionStopKeepAndPlace)
{
    LoopRig rig;
    auto& loops = rig.loops;

    // A "loops" event: four cards, then the three actions.
    rig.offerFour();
    EXPECT_EQ (loops.cardTexts(),
               juce::StringArray ({ "Loop 1  >", "Loop 2  >", "Loop 3  >", "Loop 4  >", "-> Song", "Keep", "X" }));
    EXPECT_EQ (rig.lines.strings.getLast(),
               "[ui] loop lab: 4 variations ready - click to audition, '-> Song' to place");

    // Keep and "-> Song" ask for an audition first.
    loops.clickCard (5);
    loops.clickCard (4);
    EXPECT_EQ (rig.lines[rig.lines.size() - 2], "[ui] audition a loop first, then Keep it");
    EXPECT_EQ (rig.lines[rig.lines.size() - 1], "[ui] audition a loop first, then place it");

    // Card 2: lit, the loop's Edit plays looped over its two bars.
    loops.clickCard (1);
    EXPECT_TRUE (loops.auditioning());
    EXPECT_EQ (loops.auditioned(), 1);
    EXPECT_TRUE (loops.cardLit (1));
    EXPECT_FALSE (loops.cardLit (0));
    EXPECT_TRUE (rig.loopPlays());
    const auto range = rig.session.edit()->getTransport().getLoopRange();
    EXPECT_NEAR (range.end, 8 * 60.0 / 128.0, 1e-6);
    EXPECT_TRUE (rig.session.edit()->getTransport().isLooping());
    EXPECT_EQ (rig.statuses.strings.getLast(), "auditioning loop 2 (looping)");

    // Keep twice within the minute: the same crate file, written again.
    loops.clickCard (5);
    loops.clickCard (5);
    const auto kept = rig.songs.getChildFile ("crate/loop-0314-1542-2.json");
    EXPECT_TRUE (kept.existsAsFile());
    EXPECT_EQ (loops.crateFiles().size(), 1);
    EXPECT_EQ (rig.lines.strings.getLast(), "[crate] kept: loop-0314-1542-2.json");
    EXPECT_EQ (rig.crateRefills, 2);

    // Another card: the first gives way (the song's Edit comes back between).
    const int stopsBefore = rig.stops;
    loops.clickCard (2);
    EXPECT_EQ (rig.stops, stopsBefore + 1);
    EXPECT_TRUE (loops.cardLit (2));
    EXPECT_FALSE (loops.cardLit (1));

    // A stop brings the song back; nothing is lit and Keep asks again.
    rig.stopPlayback();
    EXPECT_FALSE (loops.auditioning());
    EXPECT_EQ (loops.auditioned(), -1);
    EXPECT_FALSE (rig.loopPlays());
    EXPECT_TRUE (rig.session.applyEngineDelta (rig.session.store.song, false)); // the Edit is the song's again
    EXPECT_EQ (rig.statuses.strings.getLast(), "back to demo");
    loops.clickCard (5);
    EXPECT_EQ (rig.lines.strings.getLast(), "[ui] audition a loop first, then Keep it");

    // A new event while card 2 plays: new cards, none lit, the loop plays on.
    loops.clickCard (1);
    rig.offerFour();
    EXPECT_TRUE (loops.auditioning());
    EXPECT_FALSE (loops.cardLit (1));
    EXPECT_TRUE (rig.loopPlays());

    // Card 3, then "-> Song": the loop's tracks tiled over the song, no cards.
    loops.clickCard (2);
    const int tracksBefore = (int) rig.session.store.song.tracks.size();
    loops.clickCard (4);
    const auto& tracks = rig.session.store.song.tracks;
    ASSERT_EQ ((int) tracks.size(), tracksBefore + 2);
    EXPECT_EQ (tracks[(size_t) tracksBefore].name, "drums_loop");
    EXPECT_EQ (tracks[(size_t) tracksBefore + 1].notes.size(), 8u); // 8 bars of a 2-bar loop
    EXPECT_TRUE (loops.cardTexts().isEmpty());
    EXPECT_FALSE (loops.auditioning());
    EXPECT_FALSE (rig.loopPlays());
    EXPECT_TRUE (rig.session.applyEngineDelta (rig.session.store.song, false));
    // Saved at once, and one undo step takes it back.
    EXPECT_TRUE (rig.fileText().contains ("drums_loop"));
    rig.session.store.undo();
    EXPECT_EQ ((int) rig.session.store.song.tracks.size(), tracksBefore);
}

TEST (LoopCards, AuditionThenDismissLeavesTheSongByteEqual)
{
    LoopRig rig;
    ASSERT_TRUE (rig.session.store.saveNow());
    const auto fileBefore = rig.fileText();
    const auto songBefore = rig.songText();
    const bool undoBefore = rig.session.store.history.canUndo();

    rig.offerFour();
    rig.loops.clickCard (0);
    ASSERT_TRUE (rig.loopPlays());
    rig.loops.clickCard (6); // "X"
    EXPECT_TRUE (rig.loops.cardTexts().isEmpty());
    EXPECT_FALSE (rig.loops.auditioning());
    EXPECT_FALSE (rig.loopPlays());

    rig.offerFour();
    rig.loops.auditionCrateFile (rig.songs.getChildFile ("_loop_demo_3.json"));
    EXPECT_EQ (rig.statuses.strings.getLast(), "auditioning crate: _loop_demo_3 - stop brings the song back");
    EXPECT_EQ (rig.loops.auditioned(), -1); // a crate audition lights no card
    rig.stopPlayback();

    ASSERT_TRUE (rig.session.store.saveNow());
    EXPECT_EQ (rig.fileText(), fileBefore);
    EXPECT_EQ (rig.songText(), songBefore);
    EXPECT_EQ (rig.session.store.history.canUndo(), undoBefore);
    EXPECT_TRUE (rig.session.applyEngineDelta (rig.session.store.song, false));
}

TEST (LoopCards, BrokenAndEmptyLoopsChangeNothing)
{
    LoopRig rig;
    const auto broken = rig.songs.getChildFile ("_loop_broken.json");
    ASSERT_TRUE (broken.replaceWithText ("{ \"tracks\": [ "));
    auto flat = loopSong();
    flat.lengthBars = 0;
    const auto flatFile = rig.songs.getChildFile ("_loop_flat.json");
    sessiontest::writeSong (flatFile, flat);
    const auto songBefore = rig.songText();

    // Items that are not plain names never become cards.
    juce::var items;
    for (auto name : { "_loop_broken", "../outside", "", "_loop_flat" })
        items.append (name);
    items.append (3);
    rig.loops.setLoops (items);
    EXPECT_EQ (rig.loops.names(), juce::StringArray ({ "_loop_broken", "_loop_flat" }));

    rig.loops.clickCard (0);
    EXPECT_EQ (rig.lines.strings.getLast(), "[ui] bad loop file");
    EXPECT_FALSE (rig.loops.auditioning());
    rig.loops.clickCard (1);
    EXPECT_FALSE (rig.loops.auditioning());

    EXPECT_FALSE (rig.loops.placeLoopFromFile (broken));
    EXPECT_EQ (rig.lines.strings.getLast(), "[ui] bad loop file");
    EXPECT_FALSE (rig.loops.placeLoopFromFile (flatFile));
    EXPECT_TRUE (rig.lines.strings.getLast().contains ("has no length"));
    EXPECT_FALSE (rig.loops.loopToSlots (flatFile));
    EXPECT_FALSE (rig.loops.auditionCrateFile (broken));
    EXPECT_FALSE (rig.loops.placeLoopIntoTrack (7, rig.loops.loopFile (0), 0.0));

    // A "loops" event without items: no cards.
    rig.loops.setLoops (juce::var());
    EXPECT_TRUE (rig.loops.cardTexts().isEmpty());
    EXPECT_EQ (rig.lines.strings.getLast(),
               "[ui] loop lab: 0 variations ready - click to audition, '-> Song' to place");

    EXPECT_EQ (rig.songText(), songBefore);
    EXPECT_FALSE (rig.session.store.history.canUndo());
}

TEST (LoopPlacements, OneLaneAndLauncherSlots)
{
    LoopRig rig;
    const auto file = rig.songs.getChildFile ("_loop_demo_1.json");
    auto& song = rig.session.store.song; // demo: Drums, Bass, Keys over 8 bars
    const auto songBefore = rig.songText();

    // Bass into the lane named Bass, held to 31.75 in a 32-beat song.
    const auto bassBefore = song.tracks[1].notes.size();
    ASSERT_TRUE (rig.loops.placeLoopIntoTrack (1, file, 100.0));
    EXPECT_EQ (rig.lines.strings.getLast(), "[ui] _loop_demo_1 -> Bass @ bar 8 (1 notes)");
    EXPECT_EQ (song.tracks[1].notes.size(), bassBefore + 1);
    EXPECT_EQ (song.tracks[1].notes.back().start, 31.75);
    EXPECT_EQ (song.tracks[1].notes.back().pitch, 40);

    // No loop track matches Keys: the one with the most notes (drums) goes in.
    ASSERT_TRUE (rig.loops.placeLoopIntoTrack (2, file, -3.0));
    EXPECT_EQ (rig.lines.strings.getLast(), "[ui] _loop_demo_1 -> Keys @ bar 1 (4 notes)");

    // Twice to the launcher: two scenes on the same two "_loop" tracks.
    const auto tracksBefore = song.tracks.size();
    ASSERT_TRUE (rig.loops.loopToSlots (file));
    ASSERT_TRUE (rig.loops.loopToSlots (file));
    EXPECT_EQ (song.scenes, juce::StringArray ({ "_loop_demo_1", "_loop_demo_1" }));
    EXPECT_EQ (song.tracks.size(), tracksBefore + 2);
    EXPECT_EQ (song.tracks.back().slots.size(), 2u);
    EXPECT_EQ (rig.lines.strings.getLast(), "[ui] loop -> launcher scene '_loop_demo_1' - jam it in Live");
    EXPECT_EQ (rig.liveGrids, 2);

    // Each placement was one undo step.
    for (int i = 0; i < 4; ++i)
        rig.session.store.undo();
    EXPECT_EQ (rig.songText(), songBefore);
}

TEST (LoopCrate, MenuIdsRunTheActionOnTheLoopTheyName)
{
    LoopRig rig;
    auto& loops = rig.loops;
    rig.offerFour();
    loops.auditionLoop (0);
    ASSERT_TRUE (loops.keepInCrate (0));
    loops.auditionLoop (2);
    ASSERT_TRUE (loops.keepInCrate (2));
    rig.stopPlayback();
    const auto files = loops.crateFiles();
    ASSERT_EQ (files.size(), 2);
    using A = LoopSession::CrateAction;

    // Ids that name no loop or no action change nothing.
    const auto songBefore = rig.songText();
    for (int id : { 0, -3, LoopSession::crateItemId (2, A::audition), LoopSession::crateItemId (0, A::remove) + 1,
                    LoopSession::crateItemId (1, A::audition) - 1 })
    {
        SCOPED_TRACE (id);
        EXPECT_FALSE (loops.crateMenuPick (id, files));
    }
    EXPECT_FALSE (loops.auditioning());
    EXPECT_EQ (loops.crateFiles().size(), 2);
    EXPECT_EQ (rig.songText(), songBefore);

    // Audition the second kept loop: it plays.
    EXPECT_TRUE (loops.crateMenuPick (LoopSession::crateItemId (1, A::audition), files));
    EXPECT_TRUE (loops.auditioning());
    EXPECT_TRUE (rig.loopPlays());
    rig.stopPlayback();

    // Place the first: its tracks join the song.
    const auto tracksBefore = rig.session.store.song.tracks.size();
    EXPECT_TRUE (loops.crateMenuPick (LoopSession::crateItemId (0, A::place), files));
    EXPECT_EQ (rig.session.store.song.tracks.size(), tracksBefore + 2);

    // Delete the second: only the first stays in the crate.
    EXPECT_TRUE (loops.crateMenuPick (LoopSession::crateItemId (1, A::remove), files));
    ASSERT_EQ (loops.crateFiles().size(), 1);
    EXPECT_EQ (loops.crateFiles()[0], files[0]);
}

TEST (LoopLab, ChipsAndTheirRivals)
{
    const auto chips = LoopSession::labChips();
    EXPECT_EQ (chips, juce::StringArray ({ "same key", "same sounds", "denser", "sparser", "drums only", "melody only",
                                           "6 variations to scenes" }));
    for (const auto& chip : chips)
    {
        SCOPED_TRACE (chip);
        const auto rival = LoopSession::labChipRival (chip);
        if (rival.isEmpty())
            continue;
        // Rivals are chips of the lab and give way to each other.
        EXPECT_TRUE (chips.contains (rival));
        EXPECT_EQ (LoopSession::labChipRival (rival), chip);
    }
    EXPECT_EQ (LoopSession::labChipRival ("denser"), "sparser");
    EXPECT_EQ (LoopSession::labChipRival ("drums only"), "melody only");
    EXPECT_TRUE (LoopSession::labChipRival ("same key").isEmpty());
    EXPECT_TRUE (LoopSession::labChipRival ("unknown").isEmpty());
}

TEST (LoopDock, CardsChipsAndTheirPlaces)
{
    LoopRig rig;
    LoopDock dock (rig.loops);
    juce::Component parent;
    dock.addTo (parent);
    std::vector<std::function<void()>> deferred;
    dock.later = [&] (std::function<void()> fn) { deferred.push_back (std::move (fn)); };

    // The cards follow the session's texts; a click runs after its handler.
    rig.offerFour();
    dock.rebuildCards (parent);
    EXPECT_EQ (dock.cardTexts(), rig.loops.cardTexts());
    EXPECT_EQ (parent.getNumChildComponents(), 2 + 1 + 7); // lab, crate, the chips, cards
    dock.cards[1]->onClick();
    EXPECT_FALSE (rig.loops.auditioning());
    ASSERT_EQ (deferred.size(), 1u);
    deferred[0]();
    EXPECT_TRUE (rig.loops.auditioning());
    dock.lightCards();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (dock.cards[k]->getToggleState(), k == 1) << k;

    // Made again: the old cards leave the parent.
    dock.rebuildCards (parent);
    EXPECT_EQ (parent.getNumChildComponents(), 2 + 1 + 7);

    // Rival chips give way; the chips on go into the ask in their order.
    auto chip = [&] (const juce::String& text) {
        for (auto* c : dock.chips.chips)
            if (c->getButtonText() == text)
                return c;
        return (juce::TextButton*) nullptr;
    };
    chip ("sparser")->setToggleState (true, juce::dontSendNotification);
    chip ("same key")->setToggleState (true, juce::dontSendNotification);
    chip ("denser")->setToggleState (true, juce::dontSendNotification);
    chip ("denser")->onClick();
    EXPECT_EQ (dock.chipsOn(), juce::StringArray ({ "same key", "denser" }));

    // Placed: the chips' group in its region, only the cards with a rectangle show.
    const juce::Rectangle<int> chipsArea (0, 30, 330, dock.chips.heightFor (330));
    dock.layout ({ 0, 0, 40, 20 }, true, { 40, 0, 40, 20 }, false, chipsArea, true, { { 0, 60, 60, 22 } });
    EXPECT_TRUE (dock.labBtn.isVisible());
    EXPECT_FALSE (dock.crateBtn.isVisible());
    EXPECT_TRUE (dock.chips.isVisible());
    EXPECT_EQ (dock.chips.getBounds(), chipsArea);
    for (auto* c : dock.chips.chips)
        EXPECT_TRUE (dock.chips.getLocalBounds().contains (c->getBounds())) << c->getButtonText();
    EXPECT_EQ (dock.cards[0]->getBounds(), juce::Rectangle<int> (0, 60, 60, 22));
    EXPECT_FALSE (dock.cards[1]->isVisible());
    dock.layout ({}, false, {}, false, chipsArea, false, {});
    EXPECT_FALSE (dock.chips.isVisible()); // the lab is off: no chips
    const juce::Font font (12.0f);
    EXPECT_EQ (dock.cardTextWidths (font).size(), 7u);
    EXPECT_EQ (dock.chips.textWidths().size(), 7u);
    EXPECT_GT (dock.chips.textWidths()[6], dock.chips.textWidths()[0]); // "6 variations to scenes" > "same key"
    rig.stopPlayback();
}

TEST (LoopLab, TheToggleSaysWhatPromptsDoAndTheCardsFollowTheSession)
{
    LoopRig rig;
    ProducerSession producer { rig.session, {} };
    juce::Component parent;
    std::vector<bool> labStates;
    std::vector<std::function<void()>> deferred;
    int relayouts = 0;
    // The lab's window: its layout, Lab toggle and deferred calls recorded;
    // nothing here plays or keeps a loop.
    struct Window final : LoopLab::Window
    {
        int& relayouts;
        std::vector<bool>& labStates;
        std::vector<std::function<void()>>& deferred;
        Window (int& r, std::vector<bool>& l, std::vector<std::function<void()>>& d) : relayouts (r), labStates (l), deferred (d) {}
        void relayout() override { ++relayouts; }
        void labChanged (bool on) override { labStates.push_back (on); }
        void later (std::function<void()> fn) override { deferred.push_back (std::move (fn)); }
        void stopPlayback() override {}
        void playing() override {}
        void crateChanged() override {}
        void showLiveGrid() override {}
        juce::Time now() override { return juce::Time::getCurrentTime(); }
    } window { relayouts, labStates, deferred };
    LoopLab lab (rig.session, producer, window);
    lab.session.songs = rig.loops.songs;
    lab.session.crate = rig.loops.crate;
    lab.session.engine = &rig.eng;
    lab.session.attachPlayback = false;
    lab.addTo (parent);

    rig.statuses.clear();
    lab.toggleLab();
    EXPECT_TRUE (lab.labOn());
    lab.toggleLab();
    EXPECT_FALSE (lab.labOn());
    EXPECT_EQ (labStates, std::vector<bool> ({ true, false }));
    EXPECT_EQ (rig.statuses, juce::StringArray ({ "LOOP LAB armed - your next prompt generates 4 loop variations",
                                                  "loop lab off - prompts edit the song again" }));
    EXPECT_EQ (relayouts, 2);

    // The session's loops become cards on the parent, and the window lays them out.
    juce::var items;
    for (int i = 1; i <= 4; ++i)
        items.append ("_loop_demo_" + juce::String (i));
    lab.session.setLoops (items);
    EXPECT_EQ (lab.dock.cardTexts(), lab.session.cardTexts());
    ASSERT_EQ (lab.dock.cards.size(), 7);
    EXPECT_EQ (lab.dock.cards[0]->getParentComponent(), &parent);
    EXPECT_EQ (relayouts, 3);

    // A card's click runs after its handler, then lights its card.
    lab.dock.cards[2]->onClick();
    EXPECT_FALSE (lab.session.auditioning());
    ASSERT_EQ (deferred.size(), 1u);
    deferred[0]();
    EXPECT_TRUE (lab.session.auditioning());
    EXPECT_TRUE (lab.dock.cards[2]->getToggleState());
    EXPECT_FALSE (lab.dock.cards[0]->getToggleState());
    lab.afterStop();
    EXPECT_FALSE (lab.session.auditioning());
}
