#include "pianoroll/MidiCard.h"
#include "pianoroll/PianoRollEditor.h"

#include "commands/look/Theme.h"
#include "producer/TakeReview.h"
#include "producer/tests/TakeFakes.h"
#include "song/AtomicFile.h"
#include "song/SongFile.h"
#include "song/SongJson.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
SongNote note (double start, int pitch, double len = 0.5, double vel = 0.8)
{
    return { start, len, pitch, vel, 1.0 };
}

SongTrack track (const juce::String& name, const juce::String& sound, std::vector<SongNote> notes)
{
    SongTrack t;
    t.name = name;
    t.source.id = sound;
    t.notes = std::move (notes);
    return t;
}

// A 32-beat song: Bass, Kick and an empty Pad.
Song song()
{
    Song s;
    s.lengthBars = 8;
    s.tracks = { track ("Bass", "bass_pluck", { note (0, 40), note (4, 43) }), track ("Kick", "kit", { note (0, 36), note (1, 42) }),
                 track ("Pad", "warm_pad", {}) };
    return s;
}

TrackDiff added (std::vector<SongNote> notes)
{
    TrackDiff d;
    d.added = std::move (notes);
    return d;
}

juce::MouseEvent mouse (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
{
    auto src = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (src, p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, p, t, 1, false);
}

const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

juce::Colour pixelAt (juce::Component& c, juce::Point<float> p)
{
    const auto img = c.createComponentSnapshot (c.getLocalBounds());
    return img.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
}

bool greenish (juce::Colour c) { return c.getGreen() > c.getRed() + 30; }
bool reddish (juce::Colour c) { return c.getRed() > c.getGreen() + 30; }

// How many pixels of a card's area pass a test.
template <typename Test>
int count (juce::Component& c, juce::Rectangle<float> area, Test&& test)
{
    const auto img = c.createComponentSnapshot (c.getLocalBounds());
    const auto r = area.getSmallestIntegerContainer();
    int n = 0;
    for (int x = r.getX(); x < r.getRight(); ++x)
        for (int y = r.getY(); y < r.getBottom(); ++y)
            n += test (img.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

struct CardTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::uint32 now = 10000;
    MidiCard card;
    Song s = song();

    CardTest()
    {
        card.clock = [this] { return now; };
        card.setSize (310, 118);
    }
    // The centre of a note in card coordinates.
    juce::Point<float> centreOf (const SongNote& n)
    {
        return card.getRoll().noteRect (n).getCentre() + card.getRoll().getPosition().toFloat();
    }
};
} // namespace

TEST_F (CardTest, NewAddedNotesFlashThenFade)
{
    std::vector<SongNote> five;
    for (int i = 0; i < 5; ++i)
        five.push_back (note (8 + i, 45 + i));
    auto d = added (five);
    card.retarget (s, 0, &d, 1);
    EXPECT_EQ (card.flashCount(), 5u);
    now += 521;
    card.tick();
    EXPECT_EQ (card.flashCount(), 0u);

    d.added.push_back (note (14, 50));
    d.added.push_back (note (15, 52));
    card.retarget (s, 0, &d, 1);
    EXPECT_EQ (card.flashCount(), 2u); // only the new ones
    now += 520;
    card.tick();
    EXPECT_EQ (card.flashCount(), 2u);
    now += 1;
    card.tick();
    EXPECT_EQ (card.flashCount(), 0u);

    std::vector<SongNote> many;
    for (int i = 0; i < 100; ++i)
        many.push_back (note (i * 0.25, 60 + i % 12, 0.25));
    auto big = added (many);
    card.retarget (s, 0, &big, 1);
    EXPECT_EQ (card.flashCount(), 48u); // the newest 48 of 100
    EXPECT_DOUBLE_EQ (card.writeHeadBeat(), 99 * 0.25 + 0.25);
}

TEST_F (CardTest, DrumRowsForDrumTracksAndInstruments)
{
    const struct { const char* name; const char* sound; bool drums; } cases[] = {
        { "Kick", "sine", true }, { "Low end", "tr808", true }, { "Bass", "bass_pluck", false }, { "Keys", "grand", false },
    };
    for (const auto& c : cases)
    {
        Song one;
        one.tracks = { track (c.name, c.sound, { note (0, 36), note (1, 42) }) };
        auto d = added ({ note (2, 38) });
        card.retarget (one, 0, &d, 2);
        EXPECT_EQ (card.getRoll().isDrumMode(), c.drums) << c.name;
        const auto& rows = dynamic_cast<CardNotePainter&> (card.getRoll()).rowPitches();
        if (c.drums)
        {
            EXPECT_EQ (rows, (std::vector<int> { 42, 38, 36 }));
        }
        else
        {
            ASSERT_EQ (rows.size(), 19u); // 42 + 6 down to 36 - 6
            EXPECT_EQ (rows.front(), 48);
            EXPECT_EQ (rows.back(), 30);
        }
    }

    // the copy the card shows keeps the colour of the track's own index
    auto d = added ({ note (2, 38) });
    card.retarget (s, 1, &d, 2);
    ASSERT_NE (card.shownTrack(), nullptr);
    EXPECT_EQ (channelColour (*card.shownTrack(), 0), theme::trackColour (1));
}

// Runs of pixels that pass a test along one row of an image, between x0 and x1.
template <typename Test>
int runsAlong (const juce::Image& img, int y, int x0, int x1, Test&& test)
{
    int runs = 0;
    bool in = false;
    for (int x = x0; x < x1; ++x)
    {
        const bool on = test (img.getPixelAt (x, y));
        runs += on && ! in ? 1 : 0;
        in = on;
    }
    return runs;
}

// A take that writes a kick on every beat of 32 bars: the card is a grid of
// separate hits, one row per drum, in both the card's own painter and the
// compact roll the window uses.
TEST_F (CardTest, DrumCardsPaintSeparateHits)
{
    Song drums;
    drums.lengthBars = 32;
    drums.tracks = { track ("Kick", "kick_808", {}) };
    TrackDiff d;
    for (int b = 0; b < 128; ++b)
        d.added.push_back (note (b, 36, 0.25));
    d.added.push_back (note (2.5, 38, 0.25)); // one snare: a second row
    card.retarget (drums, 0, &d, 2);
    ASSERT_TRUE (card.getRoll().isDrumMode());

    const auto img = card.createComponentSnapshot (card.getLocalBounds());
    const auto rollBox = card.getRoll().getBounds();
    int visible = 0;
    float y = 0;
    for (const auto& n : d.added)
        if (n.pitch == 36)
            if (const auto r = card.getRoll().noteRect (n); ! r.isEmpty() && r.getRight() < (float) card.getRoll().getWidth())
            {
                ++visible;
                y = r.getCentreY() + (float) rollBox.getY();
            }
    ASSERT_GE (visible, 4) << "the card frames a few bars, not the whole song";
    EXPECT_EQ (runsAlong (img, juce::roundToInt (y), rollBox.getX(), rollBox.getRight() - 1, greenish), visible);
    EXPECT_NE (card.getRoll().noteRect (d.added.back()).getY(), card.getRoll().noteRect (d.added[0]).getY());

    // the window's compact roll, zoomed far out: still one run per hit
    PianoRollEditor roll (true);
    roll.drumMode = true;
    roll.setSize (300, 80);
    roll.retarget (drums, 0, &d);
    roll.viewStart = 0;
    roll.zoomPpb = 6.0; // a sixteenth is 1.5 px
    roll.clampView();
    const auto shot = roll.createComponentSnapshot (roll.getLocalBounds());
    const auto first = roll.noteRect (d.added[0]);
    ASSERT_FALSE (first.isEmpty());
    int inView = 0;
    for (size_t i = 0; i + 1 < d.added.size(); ++i)
        if (const auto r = roll.noteRect (d.added[i]); ! r.isEmpty() && r.getRight() < 299.0f)
            ++inView;
    ASSERT_GT (inView, 20);
    EXPECT_EQ (runsAlong (shot, juce::roundToInt (first.getCentreY()), juce::roundToInt (first.getX()), 299, greenish), inView);
}

TEST_F (CardTest, FramesTheTakeAtTheChatWidths)
{
    // one added note from beat 3 to 3.25: eight beats from beat 1
    auto d = added ({ note (3, 50, 0.25) });
    for (int chat : { 100, 330, 420, 560, 606, 900 })
    {
        MidiCard c;
        const int w = TakeFlow::cardWidth (chat), h = TakeFlow::cardHeight (chat, true, false);
        c.setSize (w, h);
        c.retarget (s, 0, &d, 2);
        auto& roll = c.getRoll();
        EXPECT_EQ (roll.getBounds(), juce::Rectangle<int> (5, 24, w - 10, h - 29)) << chat;
        const double u = roll.getWidth() - 14;
        if (u > 60)
        {
            EXPECT_DOUBLE_EQ (roll.effPpb(), u / 8) << chat;
            EXPECT_DOUBLE_EQ (roll.getViewStart(), 1.0) << chat;
        }
        else
            EXPECT_DOUBLE_EQ (roll.effPpb(), roll.getWidth() > 14 ? (roll.getWidth() - 14) / 32.0 : 0.01) << chat; // too narrow: the fit
        // the note is on screen and inside the roll
        const auto r = roll.noteRect (d.added[0]);
        EXPECT_FALSE (r.isEmpty()) << chat;
        EXPECT_TRUE (roll.getLocalBounds().toFloat().contains (r.getCentre())) << chat;
    }

    // a card sized by the chat only after its first retarget frames then
    MidiCard unsized;
    unsized.retarget (s, 0, &d, 1);
    unsized.setSize (310, 118);
    EXPECT_DOUBLE_EQ (unsized.getRoll().effPpb(), 286.0 / 8);
    EXPECT_DOUBLE_EQ (unsized.getRoll().getViewStart(), 1.0);

    // the stated example: a roll 300 wide
    card.retarget (s, 0, &d, 2);
    EXPECT_EQ (card.getRoll().getWidth(), 300);
    EXPECT_DOUBLE_EQ (card.getRoll().effPpb(), 286.0 / 8);

    // a track with notes and no marks frames its notes (0 .. 4.5: 8.5 beats)
    MidiCard plain;
    plain.setSize (310, 118);
    TrackDiff lines;
    lines.changes.add ("gain -3 dB");
    plain.retarget (s, 0, &lines, 2);
    EXPECT_DOUBLE_EQ (plain.getRoll().effPpb(), 286.0 / 8.5);
    EXPECT_DOUBLE_EQ (plain.getRoll().getViewStart(), 0.0);

    // the wheel over the notes zooms about the pointer with command, else scrolls
    auto& painter = dynamic_cast<CardNotePainter&> (card.getRoll());
    juce::MouseWheelDetails notch {};
    notch.deltaY = 1.0f;
    const auto beatAt = [&] (float x) { return painter.getViewStart() + (x - 14) / painter.effPpb(); };
    const double under = beatAt (150);
    painter.mouseWheelMove (mouse (painter, { 150, 40 }, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)), notch);
    EXPECT_NEAR (painter.effPpb(), 286.0 / 8 * 1.18, 1e-9);
    EXPECT_NEAR (beatAt (150), under, 1e-9);
    const double start = painter.getViewStart();
    notch.deltaY = -1.0f;
    painter.mouseWheelMove (mouse (painter, { 150, 40 }), notch);
    EXPECT_NEAR (painter.getViewStart(), start + 286.0 / painter.effPpb() * 0.25, 1e-9);

    // a wheel over the card keeps the user's view from then on
    card.mouseWheelMove (mouse (card, { 50, 50 }), {});
    EXPECT_TRUE (card.isUserZoomed());
    card.getRoll().setView (10, 20);
    auto later = added ({ note (3, 50, 0.25), note (20, 52) });
    card.retarget (s, 0, &later, 2);
    EXPECT_DOUBLE_EQ (card.getRoll().getViewStart(), 10.0);
    EXPECT_DOUBLE_EQ (card.getRoll().effPpb(), 20.0);
}

TEST_F (CardTest, AutomationOnlyCardHidesItsRoll)
{
    TrackDiff d;
    for (const char* line : { "level -3 dB", "pan 0.2", "filter open", "reverb send +2 dB", "width 1.2" })
        d.changes.add (line);
    SongAuto lane;
    lane.target = "cutoff";
    lane.points = { { 0, 0.2, 0 }, { 8, 0.9, 0 } };
    d.automation = { lane };
    card.setSize (310, 72);
    card.retarget (s, 2, &d, 2); // Pad: no notes
    EXPECT_TRUE (card.isEmpty());
    EXPECT_FALSE (card.getRoll().isVisible());
    EXPECT_EQ (card.getRoll().getY(), 50);
    EXPECT_EQ (card.getTrackName(), "Pad");

    // the automation strip's curve runs from low left to high right, in green
    const auto img = card.createComponentSnapshot (card.getLocalBounds());
    int green = 0;
    for (int x = 120; x < 290; ++x)
        for (int y = 30; y <= 45; ++y)
            green += greenish (img.getPixelAt (x, y)) ? 1 : 0;
    EXPECT_GT (green, 40);

    EXPECT_EQ (MidiCard::shortLine ("a change of 23 chars!!"), "a change of 23 chars!!");
    EXPECT_EQ (MidiCard::shortLine ("a change of 23 chars!!!"), "a change of 23 chars!..");
}

TEST_F (CardTest, HeaderClickOpensTheTrackAndGhostClicksToggleHunks)
{
    std::vector<int> opened;
    std::vector<std::pair<juce::String, unsigned>> hunks;
    card.onOpen = [&] (int t) { opened.push_back (t); };
    card.onNoteHunk = [&] (const juce::String& n, unsigned i) { hunks.push_back ({ n, i }); };

    card.mouseUp (mouse (card, { 100, 10 })); // no track yet
    EXPECT_TRUE (opened.empty());

    auto d = added ({ note (2, 45, 1), note (6, 47, 1) });
    card.retarget (s, 0, &d, 2);
    card.mouseUp (mouse (card, { 100, 10 }));
    card.mouseUp (mouse (card, { 100, 10 }, rightButton));
    card.mouseUp (mouse (card, { 100, 60 }));
    card.mouseUp (mouse (card.getRoll(), { 100, 10 })); // a release over the notes
    EXPECT_EQ (opened, std::vector<int> { 0 });

    // a secondary click on an added note of the compact view
    auto& roll = dynamic_cast<CardNotePainter&> (card.getRoll());
    const auto at = roll.noteRect (d.added[1]).getCentre();
    EXPECT_EQ (roll.ghostAt (at.toInt()), 1);
    roll.mouseDown (mouse (roll, at)); // a plain click does nothing
    roll.mouseDown (mouse (roll, at, rightButton));
    roll.mouseDown (mouse (roll, roll.noteRect (s.tracks[0].notes[0]).getCentre(), rightButton)); // the track's own note
    ASSERT_EQ (hunks.size(), 1u);
    EXPECT_EQ (hunks[0].first, "Bass");
    EXPECT_EQ (hunks[0].second, 1u);

    // held back: struck in red, the other still green
    const auto held = roll.noteRect (d.added[1]) + roll.getPosition().toFloat();
    EXPECT_EQ (count (card, held, reddish), 0);
    card.setDrops ({ 1 });
    EXPECT_EQ (roll.dropped(), (std::set<unsigned> { 1 }));
    EXPECT_GT (count (card, held, reddish), 10);
    EXPECT_EQ (count (card, held, greenish), 0);
    EXPECT_TRUE (greenish (pixelAt (card, centreOf (d.added[0]))));

    card.freeze (0);
    roll.mouseDown (mouse (roll, at, rightButton));
    EXPECT_EQ (hunks.size(), 1u); // a frozen card forwards nothing
}

TEST_F (CardTest, FreezesOnceWithItsVerdict)
{
    auto d = added ({ note (2, 45, 1) });
    card.retarget (s, 0, &d, 2);
    const auto live = pixelAt (card, { 155, 0.5f });
    EXPECT_GT (live.getBlue(), live.getGreen()); // pending: the blue accent

    card.freeze (1);
    EXPECT_EQ (card.getFrozen(), 2);
    const auto kept = pixelAt (card, { 155, 0.5f });
    EXPECT_GT (kept.getGreen(), kept.getBlue());
    card.freeze (2);
    EXPECT_EQ (card.getFrozen(), 2);

    auto other = added ({ note (9, 60, 1) });
    card.retarget (s, 1, &other, 1); // ignored once frozen
    EXPECT_EQ (card.getTrackName(), "Bass");
    EXPECT_EQ (card.flashCount(), 0u);
    ASSERT_NE (card.shownTrack(), nullptr);
    EXPECT_EQ (card.shownTrack()->notes.size(), 2u);

    // a card whose track was never in the song shows an empty roll
    MidiCard lost;
    lost.setSize (310, 118);
    auto onlyAdded = added ({ note (1, 50) });
    lost.retarget (s, 7, &onlyAdded, 2);
    lost.freeze (0);
    EXPECT_EQ (lost.shownTrack(), nullptr);
    EXPECT_TRUE (dynamic_cast<CardNotePainter&> (lost.getRoll()).rowPitches().empty());
}

TEST_F (CardTest, WithoutADifferenceTheTrackShowsWithoutMarks)
{
    auto d = added ({ note (2, 45, 1) });
    d.removed = { note (0, 40) };
    d.changes.add ("gain -3 dB");
    card.retarget (s, 0, &d, 2);
    EXPECT_EQ (card.addedNotes(), 1);
    card.retarget (s, 0, nullptr, 2);
    EXPECT_EQ (card.addedNotes(), 0);
    EXPECT_EQ (card.removedNotes(), 0);
    EXPECT_FALSE (card.isEmpty());
    auto& roll = dynamic_cast<CardNotePainter&> (card.getRoll());
    EXPECT_LT (roll.ghostAt (roll.noteRect (d.added[0]).getCentre().toInt()), 0); // no ghosts
    EXPECT_FALSE (greenish (pixelAt (card, centreOf (d.added[0]))));
    EXPECT_FALSE (roll.noteRect (s.tracks[0].notes[1]).isEmpty()); // the track's own notes
}

// The chat flow makes the cards from a take read from its file; hunks toggle
// through the pending take; after the file is deleted and the take cleared,
// the frozen card still shows the take's notes.
TEST (MidiCardFlow, HunksToggleThroughThePendingTakeAndCardsOutliveTheTake)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto songs = juce::File::createTempFile ("songs");
    songs.createDirectory();
    Song current = song();
    Song take = current;
    take.tracks[0].notes.push_back (note (8, 45));
    take.tracks[0].notes.push_back (note (9, 47));
    ASSERT_TRUE (writeTextAtomically (songs.getChildFile ("demo.json"), songToJsonText (current)));
    const auto takeFile = songs.getChildFile ("_prop_demo.json");
    ASSERT_TRUE (writeTextAtomically (takeFile, songToJsonText (take)));

    std::vector<std::unique_ptr<MidiCard>> chat; // what the chat panel owns
    auto flow = std::make_unique<TakeFlow>();
    std::unique_ptr<TakeReview> review;
    // The song as the test holds it; the cards follow the review.
    struct CardsTake : veskdaw::testing::RecordedTake
    {
        CardsTake (const Song& s, std::unique_ptr<TakeFlow>& f, std::unique_ptr<TakeReview>& r) : song (s), cards (f), owner (r) {}
        const Song& currentSong() const override { return song; }
        void freezeCards (int v) override { cards->freeze (v); }
        void viewsChanged() override { cards->refreshDrops (owner->take()); }
        const Song& song;
        std::unique_ptr<TakeFlow>& cards;
        std::unique_ptr<TakeReview>& owner;
    } around { current, flow, review };
    review = std::make_unique<TakeReview> (songs, around, around, around);
    flow->createCard = [&] (const juce::String& name) -> FlowCard*
    {
        chat.push_back (std::make_unique<MidiCard>());
        auto* card = chat.back().get();
        card->setSize (TakeFlow::cardWidth (420), 118);
        card->onNoteHunk = [&, name] (const juce::String& n, unsigned i)
        {
            const int j = flow->diffIndexFor (n, review->take());
            review->toggleHunkFor (n, j >= 0 ? &review->take().takeDiff.tracks[(size_t) j] : nullptr, (int) i);
        };
        card->onHeight = [card] (int height) { card->setSize (card->getWidth(), height); };
        return card;
    };

    ASSERT_TRUE (review->onProposal ("_prop_demo"));
    flow->refresh (review->take(), 420);
    ASSERT_EQ (chat.size(), 1u);
    auto& card = *chat[0];
    EXPECT_EQ (card.getTrackName(), "Bass");
    EXPECT_EQ (card.getHeight(), 118);
    EXPECT_EQ (card.addedNotes(), 2);

    auto& roll = dynamic_cast<CardNotePainter&> (card.getRoll());
    const auto ghost = [&] (int i) { return roll.noteRect (take.tracks[0].notes[(size_t) (2 + i)]).getCentre(); };
    roll.mouseDown (mouse (roll, ghost (1), rightButton));
    EXPECT_EQ (review->take().heldBackHunks.at ("Bass").size(), 1u);
    EXPECT_EQ (roll.dropped(), (std::set<unsigned> { 1 }));
    roll.mouseDown (mouse (roll, ghost (0), rightButton));
    roll.mouseDown (mouse (roll, ghost (1), rightButton)); // restored
    EXPECT_EQ (roll.dropped(), (std::set<unsigned> { 0 }));

    // the view reads the card's own copy, never the flow's song or the take
    ASSERT_NE (roll.shownSong(), nullptr);
    EXPECT_NE (roll.shownSong(), &flow->song());
    EXPECT_NE (roll.shownSong(), &review->take().takeSong);

    ASSERT_TRUE (takeFile.deleteFile());
    review->clearProposal();
    EXPECT_EQ (card.getFrozen(), 1);
    review.reset();
    flow.reset();
    current = Song(); // nothing of the take or the song remains outside the card

    ASSERT_NE (card.shownTrack(), nullptr);
    EXPECT_EQ (card.shownTrack()->notes.size(), 4u);
    EXPECT_EQ (card.shownDiff().added.size(), 2u);
    EXPECT_TRUE (greenish (pixelAt (card, roll.noteRect (take.tracks[0].notes[3]).getCentre() + roll.getPosition().toFloat())));
    songs.deleteRecursively();
}
