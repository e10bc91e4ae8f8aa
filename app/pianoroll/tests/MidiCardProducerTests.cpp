// The chat's note cards against the real stand-in producer: a prompt brings a
// take, the flow makes a card per changed track, a secondary click on a card's
// added note holds it back through the pending take, KEEP writes the song
// without it, and the card stays, frozen as kept, with the take's notes.

#include "pianoroll/MidiCard.h"

#include "producer/AskContext.h"
#include "producer/EventReader.h"
#include "producer/RequestWriter.h"
#include "producer/tests/RequestFake.h"
#include "producer/TakeReview.h"
#include "producer/tests/StandInPython.h"
#include "producer/tests/TakeFakes.h"
#include "song/SongFile.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace veskdaw;

namespace
{
// Joins the request writer, event reader, take review and card flow around a producer running as a
// child process in a temporary folder. Requests leave through the writer, but answers arrive only
// while untilDone polls, so the test decides when the review hears of them. The current song and
// its name live in the base.
struct Studio : veskdaw::testing::RecordedTake
{
    // First of the struct's own members, so JUCE is up before a card is made and shuts down after
    // the last card is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    // The Uuid gives each run its own folder, so parallel runs cannot read each other's songs or
    // events.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesk-card-rt-" + juce::Uuid().toString());
    juce::File songs = root.getChildFile ("songs");
    juce::File ipc = root.getChildFile ("ipc");
    juce::ChildProcess proc;
    veskdaw::testing::RecordedRequestHost requestSide;
    std::unique_ptr<RequestWriter> writer;
    std::unique_ptr<EventReader> reader;
    std::unique_ptr<TakeReview> review;
    TakeFlow flow;
    std::vector<std::unique_ptr<MidiCard>> chat; // the chat panel's live messages
    std::vector<int> opened;
    bool started = false;

    Studio()
    {
        juce::File src (VESKDAW_SOURCE_DIR);
        songs.createDirectory();
        ipc.createDirectory();
        src.getChildFile ("songs/v1_test.json").copyFileTo (songs.getChildFile ("tune.json"));
        src.getChildFile ("instruments").createSymbolicLink (root.getChildFile ("instruments"), true);
        EXPECT_TRUE (parseSong (songs.getChildFile ("tune.json"), current));
        ::setenv ("VESKDAW_ROOT", root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("VESKDAW_IPC", ipc.getFullPathName().toRawUTF8(), 1);

        writer = std::make_unique<RequestWriter> (ipc, requestSide, false);
        reader = std::make_unique<EventReader> (ipc.getChildFile ("events.jsonl"));
        reader->startAtEnd();

        name = "tune";
        // The fixture fills all three roles itself, so the review's calls come back to the
        // overrides below.
        review = std::make_unique<TakeReview> (songs, *this, *this, *this);

        flow.createCard = [this] (const juce::String&) -> FlowCard*
        {
            // The chat owns the cards and the flow gets a plain pointer. Holding them by
            // unique_ptr keeps that pointer valid when the vector grows.
            chat.push_back (std::make_unique<MidiCard>());
            auto* card = chat.back().get();
            card->setSize (TakeFlow::cardWidth (420), 150);
            card->onNoteHunk = [this] (const juce::String& n, unsigned i)
            {
                // The card knows only a track name and a note index, so the difference is looked
                // up afresh at each click; a negative index means there is none and null is
                // passed.
                const int j = flow.diffIndexFor (n, review->take());
                review->toggleHunkFor (n, j >= 0 ? &review->take().takeDiff.tracks[(size_t) j] : nullptr, (int) i);
            };
            card->onOpen = [this] (int track) { opened.push_back (track); };
            card->onHeight = [card] (int height) { card->setSize (card->getWidth(), height); };
            return card;
        };

        // Started last: the child inherits the two environment variables set above, and the reader
        // already stands at the end of the events file, so whatever the producer writes counts as
        // new.
        started = proc.start (juce::StringArray { standInPython(), src.getChildFile ("agent/sidecar.py").getFullPathName(), "--mock" }, 0);
    }

    // Wired as the hub wires them: the verdicts to the stand-in, KEEP reads
    // its song file back, the cards follow the review.
    RequestWriter::Outcome writeRequest (const juce::String& type, const RequestBody& body) override
    {
        return writer->writeRequest (type, body);
    }
    void reloadAcceptedSong() override { parseSong (songs.getChildFile ("tune.json"), current); }
    void viewsChanged() override
    {
        // The width must match the 420 used in createCard. Cards are refreshed before their drops,
        // so a card made by this very call gets its marks too.
        flow.refresh (review->take(), 420);
        flow.refreshDrops (review->take());
    }
    void freezeCards (int v) override { flow.freeze (v); }

    ~Studio() override
    {
        // The process must be gone before its folder is deleted, or it could still be writing
        // there.
        proc.kill();
        proc.waitForProcessToFinish (2000);
        ::unsetenv ("VESKDAW_ROOT");
        ::unsetenv ("VESKDAW_IPC");
        // By default this does not follow symbolic links, so the instruments link goes and the
        // source folder stays.
        root.deleteRecursively();
    }

    void untilDone()
    {
        // 400 polls with 50 ms sleeps give the producer about 20 seconds. Running out records a
        // failure without stopping the test, so the assertions after the call still run.
        for (int i = 0; i < 400; ++i)
        {
            juce::StringArray notices;
            for (auto& e : reader->poll ("tune", notices))
            {
                if (e.kind == "proposal")
                    review->onProposal (proposalStemFor (e.text ("proposal"), "tune"), e.value.getProperty ("surgical", {}));
                else if (e.kind == "accepted")
                    review->onAccepted();
                else if (e.kind == "done")
                    return;
            }
            juce::Thread::sleep (50);
        }
        ADD_FAILURE() << "no done event from the producer";
    }
};

// The point is in the component's own coordinates. Press and current position are the same, with
// one click and no drag.
juce::MouseEvent secondaryClick (juce::Component& c, juce::Point<float> p)
{
    auto src = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (src, p, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, t, p, t, 1, false);
}
} // namespace

TEST (MidiCardProducer, HunkHeldBackOnACardStaysOutOfTheKeptSong)
{
    Studio s;
    // A constructor cannot use ASSERT, so the start result is kept in a field and checked here
    // before waiting on the process.
    ASSERT_TRUE (s.started);
    // A copy, because KEEP reloads the current song. Its track count is the index of the track the
    // take appends.
    const auto before = s.current;
    AskContext ctx;
    ctx.totalBeats = 32;
    ASSERT_EQ (s.writer->writeRequest ("prompt", RequestBody { contextMember (ctx), textMember ("text", "add a melody") }),
               RequestWriter::Outcome::written);
    s.untilDone();
    ASSERT_TRUE (s.review->take().takePending);

    // the new track's card
    const size_t newIndex = before.tracks.size();
    const auto name = s.review->take().takeSong.tracks[newIndex].name;
    auto* card = dynamic_cast<MidiCard*> (s.flow.liveCard (name));
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (card->getMode(), 2);
    // Copied as well, since it is compared with the card after the take is settled. Two notes are
    // needed: the second is held back and the first shows that the rest are kept.
    const auto added = s.review->take().takeDiff.tracks[newIndex].added;
    ASSERT_GE (added.size(), 2u);
    EXPECT_EQ (card->addedNotes(), (int) added.size());

    auto& roll = dynamic_cast<CardNotePainter&> (card->getRoll());
    const auto at = roll.noteRect (added[1]).getCentre();
    // Checked before the click, so a layout that puts another note under the point fails here and
    // not as a wrong hunk.
    ASSERT_EQ (roll.ghostAt (at.toInt()), 1);
    roll.mouseDown (secondaryClick (roll, at));
    EXPECT_EQ (roll.dropped(), (std::set<unsigned> { 1 }));
    // The card marks a drop by index, while the take stores the note's key under the track name;
    // both must name the same note.
    EXPECT_EQ (s.review->take().heldBackHunks.at (name).count (noteKey (added[1])), 1u);

    s.review->decideProposal (true, "");
    // The verdict is only a request; the take stops pending once the accepted event has been
    // polled.
    s.untilDone();
    EXPECT_FALSE (s.review->take().takePending);
    // Verdict 1 is stored as 2.
    EXPECT_EQ (card->getFrozen(), 2); // kept

    Song song;
    // Read from disk, so the check covers the written file and not the copy in memory.
    ASSERT_TRUE (parseSong (s.songs.getChildFile ("tune.json"), song));
    ASSERT_GT (song.tracks.size(), newIndex);
    juce::StringArray keys;
    for (const auto& n : song.tracks[newIndex].notes)
        keys.add (noteKey (n));
    EXPECT_FALSE (keys.contains (noteKey (added[1])));
    EXPECT_TRUE (keys.contains (noteKey (added[0])));

    // the frozen card still shows the take as it was reviewed, and opens its track
    ASSERT_NE (card->shownTrack(), nullptr);
    EXPECT_EQ (card->shownDiff().added.size(), added.size());
    // The point lies in the header, above the notes. A frozen card ignores clicks on notes but
    // still opens its track.
    card->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 60, 10 }, {}, 0, 0, 0, 0, 0, card, card,
                                     juce::Time::getCurrentTime(), { 60, 10 }, juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ (s.opened, std::vector<int> { (int) newIndex });
}
