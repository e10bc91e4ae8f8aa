/*
 * Checks the rail that collects action cards: when a repeated action merges into the newest card,
 * how cards are stacked and scrolled, and which of them offer a jack. Most tests go through
 * RailRig, which owns a small song and a clock that stands still until a test moves it, so times
 * can be compared exactly. Placement, entrance, jack position and star width are also tested as
 * plain functions with numbers alone. Card state is often set directly on the reference that
 * addAction returns, since that state decides about merging, retargeting, freezing and jacks.
 */
#include "producer/ActionRail.h"

#include <gtest/gtest.h>

#include <array>

using namespace veskdaw;
using Kind = ActionCard::Kind;

namespace
{
SongTrack track (const juce::String& name, int fxCount = 0)
{
    SongTrack t;
    t.name = name;
    for (int i = 0; i < fxCount; ++i)
    {
        SongFx f;
        f.id = "fx_eq" + juce::String (i);
        t.fx.push_back (f);
    }
    return t;
}

// One framework start for the whole program: the rigs below are many and small.
class GuiEnvironment : public ::testing::Environment
{
public:
    // The test framework calls this once before the first test and TearDown once after the last,
    // so rigs can create components without starting the GUI themselves.
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
// Registered while globals are initialised, before the tests run. The test framework takes
// ownership of the object and deletes it, so nothing here may free it; the variable exists only
// for its initialiser.
[[maybe_unused]] auto* const guiEnvironment = ::testing::AddGlobalTestEnvironment (new GuiEnvironment);

// A rail with a known song and a clock under the test's control. The rail's callback holds a
// pointer to this rig, so a rig must not be copied or moved. The clock is declared before the rail
// so that it has its value when the rail is built.
struct RailRig
{
    juce::uint32 clock = 100000;
    ActionRail rail;
    Song song;

    explicit RailRig (ActionRail::Side side = ActionRail::left, int w = 300, int h = 400)
        : rail (side, [this] { return clock; })
    {
        // The indices and device counts matter to the selection test: drums is 0 with two devices,
        // bass is 1 with none, and pad is 2 with one.
        song.tracks = { track ("drums", 2), track ("bass"), track ("pad", 1) };
        rail.setSize (w, h);
    }
    ActionCard& add (Kind k, const juce::String& label, const juce::String& target, const juce::String& summary = "s")
    {
        return rail.addAction (k, label, target, summary, song);
    }
    const ActionCard& card (size_t i) const { return *rail.getCards()[i]; }
    size_t size() const { return rail.getCards().size(); }
};
} // namespace

TEST (ActionRail, MergesOnlyRepeatsOfTheNewestLiveCard)
{
    struct Step { Kind kind; const char* label; const char* target; const char* summary; };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        size_t cards;
        int lastCount;
        const char* lastSummary;
    };
    // Each row gives the receipts in order, then the number of cards and the count and summary of
    // the newest. In the row bass, pad, bass the third receipt matches the first card, but pad
    // lies between them, so three cards remain.
    const Case cases[] = {
        { "same kind, label, target", { { Kind::Mix, "set_gain", "bass", "one" }, { Kind::Mix, "set_gain", "bass", "two" } }, 1, 2, "two" },
        { "empty summary keeps the old", { { Kind::Mix, "set_gain", "bass", "one" }, { Kind::Mix, "set_gain", "bass", "" } }, 1, 2, "one" },
        { "another label", { { Kind::Mix, "set_gain", "bass", "one" }, { Kind::Mix, "set_pan", "bass", "two" } }, 2, 1, "two" },
        { "another kind", { { Kind::Mix, "t", "bass", "one" }, { Kind::Sends, "t", "bass", "two" } }, 2, 1, "two" },
        { "label compared exactly", { { Kind::Mix, "t", "bass", "one" }, { Kind::Mix, "T", "bass", "two" } }, 2, 1, "two" },
        { "only the newest card merges",
          { { Kind::Mix, "t", "bass", "a" }, { Kind::Mix, "t", "pad", "b" }, { Kind::Mix, "t", "bass", "c" } }, 3, 1, "c" },
        { "three in a row", { { Kind::Mix, "t", "bass", "a" }, { Kind::Mix, "t", "bass", "b" }, { Kind::Mix, "t", "bass", "c" } }, 1, 3, "c" },
    };
    for (const auto& c : cases)
    {
        RailRig rig;
        for (const auto& s : c.steps)
            rig.add (s.kind, s.label, s.target, s.summary);
        ASSERT_EQ (rig.size(), c.cards) << c.name;
        EXPECT_EQ (rig.card (rig.size() - 1).count, c.lastCount) << c.name;
        EXPECT_EQ (rig.card (rig.size() - 1).summary, juce::String (c.lastSummary)) << c.name;
    }

    RailRig rig;
    rig.add (Kind::Mix, "set_gain", "bass");
    // Moving the clock between the two receipts shows that a merge also renews lastTouch; with a
    // still clock the old and new times would be equal.
    rig.clock += 5000;
    auto& merged = rig.add (Kind::Mix, "set_gain", "bass");
    EXPECT_EQ (merged.headerLabel(), "set_gain x2");
    EXPECT_EQ (merged.lastTouch, rig.clock);
}

TEST (ActionRail, NeverMergesIntoSettledKeptPassedOrSelectionCards)
{
    // Both receipts are identical, so without the state set on the first they would merge into one
    // card with count 2. Only the state keeps them apart.
    for (int state : { 0, 1, 2, 3 })
    {
        RailRig rig;
        rig.add (Kind::Mix, "set_gain", "bass").state = state;
        rig.add (Kind::Mix, "set_gain", "bass");
        ASSERT_EQ (rig.size(), 2u) << state;
        EXPECT_EQ (rig.card (0).count, 1) << state;
        EXPECT_EQ (rig.card (1).state, ActionCard::kLive) << state;
    }
}

TEST (ActionRail, TheFortyNinthCardEvictsTheOldest)
{
    RailRig rig;
    for (int i = 1; i <= 49; ++i)
        rig.add (Kind::Mix, "t", "track" + juce::String (i));
    ASSERT_EQ (rig.size(), (size_t) ActionRail::kMaxCards);
    EXPECT_EQ (rig.card (0).target, "track2");
    EXPECT_EQ (rig.card (47).target, "track49");
    // The evicted card must leave the content component too, not just the list, hence the count of
    // children as well as of cards.
    EXPECT_EQ (rig.rail.getContent().getNumChildComponents(), 48);
}

TEST (ActionRail, NewCardsEnterFromTheConversationSide)
{
    RailRig left (ActionRail::left), right (ActionRail::right);
    EXPECT_EQ (left.add (Kind::Mix, "t", "bass").entranceDx, 46.0f);
    EXPECT_EQ (right.add (Kind::Master, "t", "master").entranceDx, -46.0f);
    EXPECT_EQ (left.card (0).entranceStart, left.clock);

    struct Frame { juce::uint32 ms; float alpha; bool done; };
    // The entrance lasts 420 ms, and times past the end stay at the final frame. At 210 ms the
    // movement is half done: the shift goes from 46 to 23 and the scale from 0.955 to 0.9775,
    // midway to 1. These points fit a straight ramp as well as a symmetric ease.
    for (auto f : { Frame { 0, 0.0f, false }, Frame { 210, 0.5f, false }, Frame { 420, 1.0f, true }, Frame { 5000, 1.0f, true } })
    {
        const auto e = cardEntranceAt (f.ms, 46.0f);
        EXPECT_NEAR (e.alpha, f.alpha, 1e-4) << f.ms;
        EXPECT_EQ (e.done, f.done) << f.ms;
    }
    const auto start = cardEntranceAt (0, -46.0f);
    EXPECT_NEAR (start.scale, 0.955f, 1e-5);
    EXPECT_NEAR (start.shiftX, -46.0f, 1e-5);
    EXPECT_NEAR (start.shiftY, 14.0f, 1e-5);
    const auto half = cardEntranceAt (210, 46.0f);
    EXPECT_NEAR (half.shiftX, 23.0f, 1e-4);
    EXPECT_NEAR (half.scale, 0.9775f, 1e-4);
}

TEST (ActionRail, CardHeightsFollowTheirContentAndWidth)
{
    auto withFx = [] (Kind k, int n) {
        auto c = std::make_unique<ActionCard> (k, "t", "x", "s");
        for (int i = 0; i < n; ++i)
            c->fx.push_back ({});
        return c;
    };
    struct Case { Kind kind; int fx; int width; int height; };
    // Device tiles wrap with the width, and a second row adds 59 px: three devices need 161 at 250
    // px but 102 at 400. Nine at 130 px still give 161, so there are at most two rows. Master
    // grows by the same 59, from 120 to 179. The unknown kind 9 gets the plain 59.
    const Case cases[] = {
        { Kind::Devices, 0, 300, 102 }, { Kind::Devices, 1, 130, 102 }, { Kind::Devices, 3, 250, 161 },
        { Kind::Devices, 3, 400, 102 }, { Kind::Devices, 9, 130, 161 }, { Kind::Devices, 2, 10, 161 },
        { Kind::Master, 0, 300, 120 },  { Kind::Master, 7, 400, 179 },  { Kind::Master, 2, 400, 120 },
        { Kind::Mix, 0, 300, 73 },      { Kind::Ears, 0, 300, 62 },     { (Kind) 9, 0, 300, 59 },
    };
    for (auto c : cases)
        EXPECT_EQ (withFx (c.kind, c.fx)->preferredHeight (c.width), c.height) << (int) c.kind << " fx " << c.fx << " w " << c.width;

    ActionCard sound (Kind::Sound, "t", "x", "s");
    EXPECT_EQ (sound.preferredHeight (300), 75);
    sound.dots.push_back ({});
    EXPECT_EQ (sound.preferredHeight (300), 89);
    // The dots added 14 px, from 75 to 89. With a parameter present the height is 95 even though
    // the dots are still there, so the two parts are not simply added up.
    sound.params["cutoff"] = 1000.0f;
    EXPECT_EQ (sound.preferredHeight (300), 95);

    ActionCard sends (Kind::Sends, "t", "x", "s"), buses (Kind::Buses, "t", "x", "s"), motion (Kind::Motion, "t", "x", "s");
    EXPECT_EQ (sends.preferredHeight (300), 59);
    sends.sends.resize (5);
    EXPECT_EQ (sends.preferredHeight (300), 91);
    buses.buses.resize (2);
    EXPECT_EQ (buses.preferredHeight (300), 75);
    motion.lanes.resize (1);
    EXPECT_EQ (motion.preferredHeight (300), 79);
    motion.lanes.resize (2);
    EXPECT_EQ (motion.preferredHeight (300), 93);
}

TEST (ActionRail, CardsStackFromTheBottomAndFollowItOnlyWhenNearIt)
{
    // Every card is 50 px whatever is asked, so with the gap of 10 it takes 60. Three take 180,
    // the first starts at 400 - 180 - 4 = 216 and the last ends at 386, which is the 14 px margin.
    auto fixed = [] (int, int) { return 50; };
    // Fits: the list ends 14 px above the bottom, at width W - 8.
    auto p = placeRailCards (300, 400, 0, 400, 3, fixed);
    ASSERT_EQ (p.cards.size(), 3u);
    EXPECT_EQ (p.cards[2].getBottom(), 400 - 14);
    EXPECT_EQ (p.cards[0].getY(), 400 - 180 - 4);
    EXPECT_EQ (p.cards[1].getY() - p.cards[0].getBottom(), 10);
    EXPECT_EQ (p.cards[0].getWidth(), 292);
    EXPECT_EQ (p.contentHeight, 400);
    EXPECT_TRUE (p.followBottom);
    // Narrow rails are at least 68 wide; no cards leave the content as tall as the view.
    EXPECT_EQ (placeRailCards (20, 400, 0, 400, 1, fixed).contentWidth, 68);
    EXPECT_EQ (placeRailCards (300, 100, 0, 0, 0, fixed).contentHeight, 100);

    // Overflowing: the first card sits 4 px from the top and the content grows.
    const int tall = 20; // 20 cards of 60 px each = 1200
    auto over = placeRailCards (300, 400, 0, 400, tall, fixed);
    EXPECT_EQ (over.cards[0].getY(), 4);
    EXPECT_EQ (over.contentHeight, 4 + tall * 60);
    EXPECT_EQ (over.viewY, over.contentHeight - 400);

    // Scrolled up by more than 80 px: the view stays; within 80 px it follows.
    const int C = 1204;
    // The old content is 1204 px and the view 400, so the bottom position is 804. Position 723 is
    // 81 away and stays, while 724 below is 80 away and follows. With the 21st card the content
    // becomes 1264, which puts the following view at 864.
    EXPECT_FALSE (placeRailCards (300, 400, C - 400 - 81, C, tall + 1, fixed).followBottom);
    EXPECT_EQ (placeRailCards (300, 400, 100, C, tall + 1, fixed).viewY, 100);
    auto near = placeRailCards (300, 400, C - 400 - 80, C, tall + 1, fixed);
    EXPECT_TRUE (near.followBottom);
    EXPECT_EQ (near.viewY, near.contentHeight - 400);
}

TEST (ActionRail, AddingKeepsAScrolledViewButFollowsANearBottom)
{
    RailRig rig (ActionRail::left, 300, 300);
    for (int i = 0; i < 10; ++i)
        rig.add (Kind::Mix, "t", "track" + juce::String (i)); // 10 x 83 px
    auto& vp = rig.rail.getViewport();
    EXPECT_EQ (vp.getViewPositionY(), rig.rail.getContent().getHeight() - 300);
    // Ten cards make 4 + 830 = 834 px of content, so the bottom position is 534. Position 100 is
    // far more than 80 px from it, and the next card must not move the view.
    vp.setViewPosition (0, 100);
    rig.add (Kind::Mix, "t", "more");
    EXPECT_EQ (vp.getViewPositionY(), 100);
    // Now the view is only 60 px short of the bottom, inside the 80 px limit, so the next card
    // pulls it down again.
    vp.setViewPosition (0, rig.rail.getContent().getHeight() - 300 - 60);
    rig.add (Kind::Mix, "t", "again");
    EXPECT_EQ (vp.getViewPositionY(), rig.rail.getContent().getHeight() - 300);
}

TEST (ActionRail, SelectionCardsReplaceOnlyPinnedCards)
{
    RailRig rig;
    rig.add (Kind::Mix, "set_gain", "bass");
    // Track 0 has devices and gives a rack card, track 1 has none and gives a voice card, and
    // index 7 lies beyond the three tracks and is skipped. With the receipt that makes three
    // cards.
    rig.rail.setSelection (rig.song, { 0, 1, 7 });
    ASSERT_EQ (rig.size(), 3u);
    EXPECT_EQ (rig.card (1).kind, Kind::Devices);
    EXPECT_EQ (rig.card (1).summary, "selected rack");
    EXPECT_EQ (rig.card (1).fx.size(), 2u);
    EXPECT_EQ (rig.card (2).kind, Kind::Sound);
    EXPECT_EQ (rig.card (2).summary, "selected voice");
    for (size_t i : { 1u, 2u })
    {
        EXPECT_TRUE (rig.card (i).pinned);
        EXPECT_EQ (rig.card (i).state, ActionCard::kSelection);
        EXPECT_EQ (rig.card (i).label, "selected");
    }
    // A receipt never merges into a selection card.
    rig.add (Kind::Sound, "selected", "bass");
    EXPECT_EQ (rig.size(), 4u);

    rig.rail.setSelection (rig.song, {});
    ASSERT_EQ (rig.size(), 2u);
    EXPECT_EQ (rig.card (0).target, "bass");
    rig.rail.showMaster (rig.song, true); // the left rail shows no master cards
    EXPECT_EQ (rig.size(), 2u);

    RailRig right (ActionRail::right);
    right.rail.setSelection (right.song, { 0 });
    EXPECT_EQ (right.size(), 0u);
    right.rail.showMaster (right.song, true);
    ASSERT_EQ (right.size(), 1u);
    EXPECT_EQ (right.card (0).target, "master");
    right.song.buses.push_back ({ "verb", 0.0, {} });
    // A second call replaces the pinned master card instead of adding another, so the total is 2
    // and not 3. The buses card appears only now that the song has a bus.
    right.rail.showMaster (right.song, true);
    ASSERT_EQ (right.size(), 2u);
    EXPECT_EQ (right.card (1).kind, Kind::Buses);
    EXPECT_EQ (right.card (1).summary, "returns");
    right.rail.showMaster (right.song, false);
    EXPECT_EQ (right.size(), 0u);
}

TEST (ActionRail, JacksComeFromVisibleLiveKeptAndSelectionCardsNewestFirst)
{
    RailRig rig (ActionRail::left, 300, 600);
    for (int i = 0; i < 6; ++i)
        rig.add (Kind::Mix, "t", "track" + juce::String (i));
    EXPECT_TRUE (rig.rail.railJacks (0).empty());
    auto jacks = rig.rail.railJacks (5);
    ASSERT_EQ (jacks.size(), 5u);
    EXPECT_EQ (jacks[0].target, "track5");
    EXPECT_TRUE (jacks[0].live);
    EXPECT_EQ (jacks[4].target, "track1");

    // The settled and the passed card lose their jacks, which leaves four of six although five are
    // allowed. The order stays newest first: track3 is kept and so not live, then comes the pinned
    // track2.
    rig.rail.getCards()[5]->state = ActionCard::kSettled;
    rig.rail.getCards()[4]->state = ActionCard::kPassed;
    rig.rail.getCards()[3]->state = ActionCard::kKept;
    rig.rail.getCards()[2]->state = ActionCard::kSelection;
    rig.rail.getCards()[2]->pinned = true;
    jacks = rig.rail.railJacks (5);
    ASSERT_EQ (jacks.size(), 4u);
    EXPECT_EQ (jacks[0].target, "track3");
    EXPECT_FALSE (jacks[0].live);
    EXPECT_TRUE (jacks[1].pinned);

    // Jack points and the visible band (4 px margins top and bottom).
    EXPECT_EQ (railJackPoint ({ 0, 100, 200, 80 }, true), juce::Point<int> (4, 168));
    EXPECT_EQ (railJackPoint ({ 0, 100, 200, 80 }, false), juce::Point<int> (196, 168));
    const juce::Rectangle<int> view (0, 100, 300, 200);
    struct Probe { int x, y; bool visible; };
    // Vertically the band runs from 104 up to but not including 296; sideways there is no margin,
    // so 299 is inside and 300 is not.
    for (auto p : { Probe { 4, 104, true }, Probe { 4, 103, false }, Probe { 4, 295, true }, Probe { 4, 296, false },
                    Probe { 299, 200, true }, Probe { 300, 200, false }, Probe { -1, 200, false } })
        EXPECT_EQ (railJackVisible ({ p.x, p.y }, view), p.visible) << p.x << "," << p.y;
}

TEST (ActionRail, ACardScrolledOutOfViewHasNoJack)
{
    RailRig rig (ActionRail::right, 300, 200);
    for (int i = 0; i < 8; ++i)
        rig.add (Kind::Mix, "t", "track" + juce::String (i));
    auto jacks = rig.rail.railJacks (4);
    ASSERT_FALSE (jacks.empty());
    EXPECT_EQ (jacks[0].target, "track7");
    for (auto& j : jacks)
        EXPECT_NE (j.target, "track0");
    // At the top the cards end at 77, 160 and 243, which puts their jacks at 65, 148 and 231. The
    // view is 200 px tall and its band ends at 196, so track2 drops out and track1 is the newest
    // left.
    rig.rail.getViewport().setViewPosition (0, 0);
    jacks = rig.rail.railJacks (4);
    ASSERT_FALSE (jacks.empty());
    EXPECT_EQ (jacks[0].target, "track1");
}

TEST (ActionRail, RetargetCopiesTheSongWhileLiveAndKeepsWhatItHasOtherwise)
{
    RailRig rig;
    rig.song.tracks[1].gainDb = -6.0;
    rig.song.tracks[1].pan = 0.25;
    rig.song.automation.push_back ({ "master.gain", { { 0.0, 0.5, 0.0 } } });
    auto& fx = rig.add (Kind::Devices, "t", "drums");
    auto& mix = rig.add (Kind::Mix, "t", "bass");
    // No track or lane has this name, yet the card still gets the song's one lane instead of
    // staying empty.
    auto& motion = rig.add (Kind::Motion, "t", "nosuch");
    EXPECT_EQ (fx.fx.size(), 2u);
    EXPECT_TRUE (mix.hasMix);
    EXPECT_EQ (mix.gainDb, -6.0);
    ASSERT_EQ (motion.lanes.size(), 1u);
    EXPECT_EQ (motion.lanes[0].target, "master.gain");

    Song other; // no track by those names
    // The card is live, so retarget runs and returns true, but with no such track in the song it
    // keeps the two devices it had.
    fx.target = "gone";
    EXPECT_TRUE (fx.retarget (other));
    EXPECT_EQ (fx.fx.size(), 2u);
    mix.state = ActionCard::kKept;
    // The song changes after the card was kept. The refusal keeps -6 dB on the card, so a decided
    // card goes on showing what was decided.
    rig.song.tracks[1].gainDb = 0.0;
    EXPECT_FALSE (mix.retarget (rig.song));
    EXPECT_EQ (mix.gainDb, -6.0);

    // A long track is sampled down to at most 319 dots.
    SongTrack lead = track ("lead");
    for (int i = 0; i < 1000; ++i)
        lead.notes.push_back ({ i * 0.5, 0.25, 60 + i % 12, 0.8, 1.0 });
    rig.song.tracks.push_back (lead);
    auto& sound = rig.add (Kind::Sound, "t", "lead");
    // Every sixth of the 1000 notes is taken, from 0 to 996, which makes 167 dots. The end is that
    // of the last note taken, 498 + 0.25, and not of note 999; dot 1 is note 6 at beat 3.
    EXPECT_EQ (sound.dots.size(), 167u); // step 6
    EXPECT_FLOAT_EQ (sound.notesEnd, 996 * 0.5f + 0.25f);
    EXPECT_FLOAT_EQ (sound.dots[1].start, 3.0f);

    auto& master = rig.add (Kind::Master, "t", "master");
    rig.song.masterGainDb = -2.0;
    rig.rail.retargetLive (rig.song);
    EXPECT_EQ (master.gainDb, -2.0);
}

TEST (ActionRail, FreezeSettlesOnlyLiveCards)
{
    RailRig rig;
    rig.add (Kind::Mix, "t", "a");
    rig.add (Kind::Mix, "t", "b").state = ActionCard::kPassed;
    rig.rail.setSelection (rig.song, { 1 });
    auto c = rig.rail.counts();
    // The selection card counts in the total but not among the producer's cards, and the passed
    // card is neither live nor kept. After the freeze only the one live card moves from live to
    // kept.
    EXPECT_EQ ((std::array { c.all, c.producers, c.live, c.kept }), (std::array { 3, 2, 1, 0 }));
    rig.rail.freeze (ActionCard::kKept);
    EXPECT_EQ (rig.card (0).state, ActionCard::kKept);
    EXPECT_EQ (rig.card (1).state, ActionCard::kPassed);
    EXPECT_EQ (rig.card (2).state, ActionCard::kSelection);
    c = rig.rail.counts();
    EXPECT_EQ ((std::array { c.all, c.producers, c.live, c.kept }), (std::array { 3, 2, 0, 1 }));
}

TEST (ActionRail, AnalysisCardsCarryTheirReadings)
{
    RailRig rig (ActionRail::right);
    auto& ears = rig.rail.addEars ("proposal", -1.5, 3, -11.9);
    EXPECT_EQ (ears.kind, Kind::Ears);
    EXPECT_EQ (ears.label, "analyze");
    EXPECT_EQ (ears.earsWhich, "proposal");
    EXPECT_EQ (ears.earsClipped, 3);
    EXPECT_DOUBLE_EQ (ears.earsLufs, -11.9);
    EXPECT_TRUE (ears.summary.isEmpty());
}

TEST (ActionRail, AClickCopiesTheCardUnlessTheMouseWasDragged)
{
    RailRig rig;
    auto& card = rig.add (Kind::Mix, "set_gain", "bass", "bass -6 dB");
    juce::StringArray copied;
    // Replaces the card's copy callback, so the test reads the text from a list and leaves the
    // system clipboard alone.
    card.copyToClipboard = [&copied] (const juce::String& t) { copied.add (t); };
    auto src = juce::Desktop::getInstance().getMainMouseSource();
    auto event = [&] (bool dragged) {
        const juce::Point<float> at (10.0f, 10.0f);
        // Press and release share one position and time, so the last argument alone tells the card
        // whether the mouse was dragged.
        return juce::MouseEvent (src, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &card, &card, juce::Time::getCurrentTime(), at,
                                 juce::Time::getCurrentTime(), 1, dragged);
    };
    card.mouseUp (event (true));
    EXPECT_TRUE (copied.isEmpty());
    EXPECT_EQ (card.copiedAt, 0u);
    card.mouseUp (event (false));
    ASSERT_EQ (copied.size(), 1);
    EXPECT_EQ (copied[0], "set_gain bass: bass -6 dB");
    EXPECT_EQ (card.copiedAt, rig.clock);
}

TEST (ActionRail, TheStarNeedsAWideCardAndAShortLabel)
{
    // The card must be wider than 150 px, and the label, taken at 6 px a character, must leave
    // room: set_gain needs 48 px of a 200 px card and passes.
    EXPECT_TRUE (cardShowsStar (200, "set_gain"));
    EXPECT_FALSE (cardShowsStar (150, "t"));
    EXPECT_TRUE (cardShowsStar (151, "t"));
    EXPECT_FALSE (cardShowsStar (200, "a_very_long_tool_name_here")); // 26 x 6 = 156 >= 140
}
