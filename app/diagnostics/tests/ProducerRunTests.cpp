/*
 * Feeds hand-written states and a made-up clock to ProducerRunCheck and judges it by the action
 * and the line each step returns. A run starts from an idle state, which makes the check ask;
 * later states then show cards, a ghost, a take or an end, and the check answers with none, keep
 * or stop. The song file text seen at the start is what the end is compared with, so the order of
 * the states matters. A kept run must end with a changed song file, a cancelled one with the same
 * file. The last test looks up the run's row in the mode table.
 */
#include "diagnostics/ProducerRunMode.h"
#include "diagnostics/SnapshotModes.h"

#include <gtest/gtest.h>

using namespace veskdaw;
using Action = ProducerRunCheck::Action;

namespace
{
// The track counts are the same in each state, 5 in the take against 4 in the song, so the tests
// differ only in flags, song text and card counts.
ProducerRunState state (bool busy, bool ghost, bool take, const char* song, int live = 0, int kept = 0)
{
    ProducerRunState s;
    s.busy = busy;
    s.ghostShown = ghost;
    s.takePending = take;
    s.songFileText = song;
    s.liveCards = live;
    s.keptCards = kept;
    s.takeTracks = 5;
    s.songTracks = 4;
    return s;
}

struct RunRig
{
    ProducerRunCheck check;
    // Time is just this number, so a case of many seconds runs without waiting.
    juce::uint32 now = 1000;
    std::vector<Action> actions;
    juce::StringArray lines;

    explicit RunRig (bool cancel) : check (cancel, "add a melody", 10000) {}
    // Moves the clock on before asking the check. Actions get one entry per call but lines only
    // the non-empty ones, so the two lists do not share an index.
    void see (const ProducerRunState& s, juce::uint32 advance = 250)
    {
        now += advance;
        const auto step = check.next (s, now);
        actions.push_back (step.action);
        if (step.line.isNotEmpty())
            lines.add (step.line);
    }
};
} // namespace

TEST (ProducerRun, KeptRunAsksKeepsAndChecksTheSongFile)
{
    RunRig r (false);
    r.see (state (false, false, false, "old"));
    EXPECT_EQ (r.actions.back(), Action::ask);
    r.see (state (true, true, false, "old", 2));
    EXPECT_EQ (r.actions.back(), Action::none);
    r.see (state (true, false, true, "old", 3));
    EXPECT_EQ (r.actions.back(), Action::keep);
    r.see (state (false, false, true, "old", 3));             // KEEP still in flight
    // The clock does not move here: the take being gone ends the run. The file still reads "old",
    // which turns the end into a failure.
    r.see (state (false, false, false, "old", 3, 0), 0);
    ASSERT_TRUE (r.check.finished());
    EXPECT_TRUE (r.check.failed()) << "an unchanged song file is not a kept take";
    EXPECT_TRUE (r.lines[r.lines.size() - 1].startsWith ("[producer-run] FAIL the song file did not change"));

    RunRig ok (false);
    ok.see (state (false, false, false, "old"));
    ok.see (state (true, false, true, "old", 3));
    // A good end needs the new song text; the three live cards of the state before are now counted
    // as kept.
    ok.see (state (false, false, false, "new", 0, 3));
    ASSERT_TRUE (ok.check.finished());
    EXPECT_FALSE (ok.check.failed());
    EXPECT_TRUE (ok.lines[ok.lines.size() - 1].startsWith ("[producer-run] ok: kept"));
}

TEST (ProducerRun, KeptRunFailuresAreFailLines)
{
    struct Case { const char* name; std::vector<ProducerRunState> seen; juce::uint32 step; const char* why; };
    // The step is how far the clock moves before the state is shown. For "too slow", 11,000 ms
    // pass after the ask, more than the 10,000 ms the rig allows.
    const Case cases[] = {
        { "no cards", { state (true, false, true, "old", 0) }, 250, "the take came without a card" },
        { "ended without a take", { state (false, false, false, "old") }, 2000, "the run ended without a take" },
        { "too slow", { state (true, false, false, "old") }, 11000, "no take within 10 s" },
    };
    for (const auto& c : cases)
    {
        RunRig r (false);
        r.see (state (false, false, false, "old"));
        for (const auto& s : c.seen)
            r.see (s, c.step);
        ASSERT_TRUE (r.check.failed()) << c.name;
        EXPECT_TRUE (r.lines[r.lines.size() - 1].startsWith (juce::String ("[producer-run] FAIL ") + c.why)) << c.name;
        EXPECT_TRUE (r.check.finished()) << c.name;
    }
    // A run that has not ended yet is given its time.
    RunRig waiting (false);
    waiting.see (state (false, false, false, "old"));
    // Idle 1,000 ms after the ask is still waiting, while the same state after 2,000 ms fails in
    // the cases above.
    waiting.see (state (false, false, false, "old"), 1000);
    EXPECT_FALSE (waiting.check.finished());
}

TEST (ProducerRun, CancelledRunStopsWhileStreamingAndLeavesTheSong)
{
    RunRig r (true);
    r.see (state (false, false, false, "old"));
    // A busy run with a live card is not enough to stop it; the stop comes with the ghost in the
    // next state.
    r.see (state (true, false, false, "old", 1));
    EXPECT_EQ (r.actions.back(), Action::none);
    r.see (state (true, true, false, "old", 1));
    EXPECT_EQ (r.actions.back(), Action::stop);
    // After the stop the run may stay busy for a while. The check finishes only when busy is
    // false, here with no live cards left.
    r.see (state (true, false, false, "old", 1));
    EXPECT_FALSE (r.check.finished());
    r.see (state (false, false, false, "old", 0));
    ASSERT_TRUE (r.check.finished());
    EXPECT_FALSE (r.check.failed());

    struct Case { const char* name; ProducerRunState end; const char* why; };
    // Each end differs in one value from the good end above: a pending take, a new song text, or
    // two live cards.
    const Case cases[] = {
        { "take left", state (false, false, true, "old"), "a stopped run left a take" },
        { "song changed", state (false, false, false, "new"), "a stopped run changed the song file" },
        { "cards pulse", state (false, false, false, "old", 2), "cards of a stopped run still pulse" },
    };
    for (const auto& c : cases)
    {
        RunRig f (true);
        f.see (state (false, false, false, "old"));
        f.see (state (true, true, false, "old", 1));
        f.see (c.end);
        ASSERT_TRUE (f.check.failed()) << c.name;
        EXPECT_TRUE (f.lines[f.lines.size() - 1].endsWith (c.why)) << c.name;
    }
    RunRig early (true);
    early.see (state (false, false, false, "old"));
    // The take arrives before a ghost was seen, so there was no moment to stop, and the run counts
    // as failed.
    early.see (state (false, false, true, "old"));
    EXPECT_TRUE (early.check.failed());
}

TEST (ProducerRun, TheModeHasItsRow)
{
    const auto table = standardSnapshotModes();
    const auto choice = table.choose (environmentOf ({ { "VESKDAW_SNAP_PRODUCER", "cancel" } }));
    ASSERT_NE (choice.mode, nullptr);
    EXPECT_EQ (choice.mode->variable, "VESKDAW_SNAP_PRODUCER");
    EXPECT_EQ (choice.value, "cancel");
    // An earlier row's switch still wins.
    EXPECT_EQ (table.choose (environmentOf ({ { "VESKDAW_SNAP_PRODUCER", "" }, { "VESKDAW_SNAP_ERRORS", "" } })).mode->row, 6);
}
