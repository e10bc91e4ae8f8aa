// The time machine on a song session: a version staged as the take, left
// again, and restored as the working state.

#include "SessionFixture.h"

#include "session/TimeMachine.h"

using namespace veskdaw;
using sessiontest::SessionRig;

namespace
{
// An older version of "demo": two tracks, a slower tempo.
Song olderSong()
{
    // Starts from the fixture's three-track song, so the two differ in track count (2 against 3)
    // and tempo. The tests tell by those numbers which song is staged.
    auto s = sessiontest::demoSong();
    s.tracks.pop_back();
    s.bpm = 96;
    return s;
}

juce::String olderText()
{
    // Serialised the same way as the texts it is compared with, so a restored song can be checked
    // by plain string equality.
    return songToJsonText (olderSong());
}
} // namespace

TEST (TimeMachine, StagesAVersionAsTheTakeAndLeavesItAgain)
{
    SessionRig rig;
    // Built on the rig's session, so it is declared after the rig and destroyed before it.
    TimeMachine machine (rig.session);
    // Memory and disk are captured separately, because staging must leave both alone.
    const auto songBefore = rig.songText();
    const auto fileBefore = rig.songFile().loadFileAsString();
    auto& review = rig.review();

    const auto staged = machine.stage ("abc1234", "demo", olderText(), {});
    // A failed stage ends the test here and prints its status, as every later check depends on a
    // staged version.
    ASSERT_TRUE (staged.staged) << staged.status;
    EXPECT_TRUE (machine.shown());
    EXPECT_EQ (machine.previewSha(), "abc1234");
    EXPECT_FALSE (machine.blocked()); // another row may replace the version
    EXPECT_TRUE (review.take().takePending);
    EXPECT_TRUE (review.take().auditionTake);
    EXPECT_EQ (rig.session.shownSong().tracks.size(), 2u); // the engine plays the version
    EXPECT_EQ (review.take().takeSong.tracks.size(), 2u);
    EXPECT_EQ (review.take().takeSong.bpm, 96.0);
    // The marker file holds the bare sha, with no newline or other text around it.
    EXPECT_EQ (review.takeFile (".preview").loadFileAsString(), "abc1234");
    // The song itself is untouched.
    EXPECT_EQ (rig.songText(), songBefore);
    EXPECT_EQ (rig.songFile().loadFileAsString(), fileBefore);

    // Another version replaces it.
    ASSERT_TRUE (machine.stage ("def5678", "demo", rig.songFile().loadFileAsString(), {}).staged);
    EXPECT_EQ (machine.previewSha(), "def5678");
    EXPECT_TRUE (review.take().auditionTake);
    // The second version is the song file's own text, so the count going from 2 to 3 shows that
    // the content was replaced along with the sha.
    EXPECT_EQ (review.take().takeSong.tracks.size(), 3u);

    EXPECT_TRUE (machine.leave());
    EXPECT_FALSE (machine.shown());
    EXPECT_FALSE (review.take().takePending);
    EXPECT_FALSE (review.takeFile (".json").exists());
    EXPECT_FALSE (review.takeFile (".preview").exists());
    EXPECT_EQ (rig.songText(), songBefore);
    EXPECT_FALSE (machine.leave()); // nothing shown any more
}

TEST (TimeMachine, VersionsThatCannotBeStaged)
{
    // `late` marks a result for a song the session is no longer on. That refusal carries an empty
    // status, while the other two explain themselves.
    struct Case { const char* name; const char* song; const char* content; const char* error; bool late; juce::String status; };
    const Case cases[] = {
        { "another song now", "other", "{}", "", true, {} },
        { "git could not read it", "demo", "", "git: bad object", false, "git: bad object" },
        { "not a song", "demo", "this is not json", "", false,
          "time machine: could not read abc1234 (not a song at that version)" },
    };
    for (const auto& c : cases)
    {
        // The rows share the same EXPECT lines, so the trace is what tells which row failed.
        SCOPED_TRACE (c.name);
        // A fresh rig for each row keeps files or state left by one case from deciding the next.
        SessionRig rig;
        TimeMachine machine (rig.session);
        const auto staged = machine.stage ("abc1234", c.song, c.content, c.error);
        EXPECT_FALSE (staged.staged);
        EXPECT_EQ (staged.late, c.late);
        EXPECT_EQ (staged.status, c.status);
        EXPECT_FALSE (machine.shown());
        EXPECT_FALSE (rig.review().take().takePending);
        EXPECT_FALSE (rig.review().takeFile (".json").exists());
        EXPECT_FALSE (rig.review().takeFile (".preview").exists());
    }
}

TEST (TimeMachine, AProducersTakeWaitingBlocksTheVersion)
{
    SessionRig rig;
    rig.propose();
    TimeMachine machine (rig.session);
    const auto takeText = rig.takeFile().loadFileAsString();

    // A pending take alone does not block: the first test has one pending too, but it is the
    // machine's own version and blocked() is false there.
    EXPECT_TRUE (machine.blocked());
    const auto staged = machine.stage ("abc1234", "demo", olderText(), {});
    EXPECT_FALSE (staged.staged);
    EXPECT_EQ (staged.status, TimeMachine::resolveFirst);
    // The producer's take is still the one under review.
    EXPECT_EQ (rig.takeFile().loadFileAsString(), takeText);
    // Four tracks can only be the proposed take, since the staged version would have had two.
    EXPECT_EQ (rig.review().take().takeSong.tracks.size(), 4u);
    EXPECT_FALSE (machine.shown());
    // With no version shown, restore() and leave() must both refuse and leave the producer's take
    // pending.
    EXPECT_EQ (machine.restore(), TimeMachine::Restore::notShown);
    EXPECT_FALSE (machine.leave());
    EXPECT_TRUE (rig.review().take().takePending);
}

TEST (TimeMachine, RestoreMakesTheVersionTheWorkingStateWithOneUndoStep)
{
    SessionRig rig;
    TimeMachine machine (rig.session);
    const auto songBefore = rig.songText();
    EXPECT_EQ (machine.restore(), TimeMachine::Restore::notShown);

    ASSERT_TRUE (machine.stage ("abc1234", "demo", olderText(), {}).staged);
    EXPECT_EQ (machine.restore(), TimeMachine::Restore::restored);
    EXPECT_EQ (rig.songText(), olderText());
    Song onDisk;
    // The file is parsed and serialised again, so the comparison is about the song it holds and
    // not the file's formatting.
    ASSERT_TRUE (parseSong (rig.songFile(), onDisk));
    EXPECT_EQ (songToJsonText (onDisk), olderText());
    EXPECT_FALSE (rig.review().take().takePending);
    EXPECT_FALSE (machine.shown());
    for (auto ext : { ".json", ".preview", ".wav" })
        EXPECT_FALSE (rig.review().takeFile (ext).exists()) << ext;

    // A single undo must bring back both the dropped track and the old tempo.
    rig.session.store.undo();
    EXPECT_EQ (rig.songText(), songBefore);
}

TEST (TimeMachine, AnUnreadableStagedFileRestoresNothing)
{
    SessionRig rig;
    TimeMachine machine (rig.session);
    const auto songBefore = rig.songText();
    ASSERT_TRUE (machine.stage ("abc1234", "demo", olderText(), {}).staged);
    // Broken only after staging has succeeded, so the failure has to come from restore() reading
    // the file again.
    ASSERT_TRUE (rig.review().takeFile (".json").replaceWithText ("{ broken"));

    EXPECT_EQ (machine.restore(), TimeMachine::Restore::unreadable);
    EXPECT_EQ (rig.songText(), songBefore);
    EXPECT_TRUE (machine.shown()); // the version waits; PASS or another row goes on
}
