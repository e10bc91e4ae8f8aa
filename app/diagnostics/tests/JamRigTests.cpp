/*
 * Drives the jam strip rig and the live jam rig with a scripted band, then checks the repeating
 * step on its own. The band's only clock is the pump count: the phrases, and the end of the jam
 * after the toggle, follow from it, so the expected stage lines are exact whatever the pace of the
 * timer. The tests run the message loop until the recorder has seen one quit.
 */
#include "FakeHost.h"

#include "diagnostics/SnapshotJamRig.h"
#include "diagnostics/SnapshotModes.h"

using namespace veskdaw;
using namespace veskdaw::testing;

namespace
{
// A jam whose band sends one phrase every `every` pumps and ends `endAfter`
// pumps after the toggle; the rig's calls are logged in order.
struct JamHost : FakeHost
{
    juce::StringArray calls;
    // stoppedAt is the pump count at the toggle, and -1 until then. With the defaults a toggle at
    // pump 4 ends the jam at pump 6.
    int pumps = 0, every = 1, endAfter = 2, stoppedAt = -1;
    bool running = false;
    void rigJamStrip() override { calls.add ("strip"); }
    juce::String rigJamStripDump() const override { return "blocks=3"; }
    void rigHwAction (const juce::String& a, float) override { calls.add (a); }
    void rigJamLiveBegin() override
    {
        calls.add ("begin");
        running = true;
    }
    void rigJamLivePump() override
    {
        ++pumps;
        if (stoppedAt >= 0 && pumps >= stoppedAt + endAfter)
            running = false;
    }
    // An every of 0 is a band that plays nothing, and must stay out of the division.
    int rigJamPhrases() const override { return every > 0 ? pumps / every : 0; }
    bool rigJamRunning() const override { return running; }
    void rigJamVibe (const juce::String& v) override { calls.add ("vibe " + v); }
    void rigJamToggle() override
    {
        calls.add ("toggle");
        stoppedAt = pumps;
    }
    juce::String rigJamState() const override { return "phrases=" + juce::String (rigJamPhrases()); }
};
} // namespace

class JamRigs : public GuiTest
{
};

TEST_F (JamRigs, TheStripRigStepsTheVibeTwiceCapturesAndReports)
{
    JamHost host;
    Recorder rec;
    runJamStripRig (rec.context (&host, folder));
    EXPECT_EQ (host.calls.joinIntoString ("|"), "strip|jam.vibe.next|jam.vibe.next");
    EXPECT_EQ (host.viewsAsked[0], "live");
    EXPECT_TRUE (folder.getChildFile ("jamstrip.png").existsAsFile());
    EXPECT_TRUE (rec.out.contains ("[jamstrip] blocks=3"));
    ASSERT_TRUE (runLoopUntil ([&] { return rec.quits == 1; }));
    EXPECT_EQ (standardSnapshotModes().choose (environmentOf ({ { "VESKDAW_SNAP_JAMSTRIP", "" } })).mode->row, 10);
}

TEST_F (JamRigs, TheLiveRigFlipsAtTwoPhrasesStopsAfterFourAndEndsWhenTheJamDoes)
{
    JamHost host;
    Recorder rec;
    runJamLiveRig (rec.context (&host, folder), 5, 300);
    ASSERT_TRUE (runLoopUntil ([&] { return rec.quits == 1; }));
    juce::StringArray stages;
    for (const auto& l : rec.out)
        if (l.startsWith ("[jamlive] "))
            stages.add (l.fromFirstOccurrenceOf ("[jamlive] ", false, false));
    // With one phrase a pump, the rig flips at 2 and toggles at 4; endAfter is 2, so running turns
    // false at pump 6 and the last line reports 6 phrases.
    EXPECT_EQ (stages.joinIntoString ("|"), "begin phrases=0|warming phrases=2|flip phrases=2|stop phrases=4|done phrases=6");
    EXPECT_EQ (host.calls.joinIntoString ("|"), "begin|vibe breakdown|toggle");
    EXPECT_TRUE (folder.getChildFile ("jamlive_live.png").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("jamlive_done.png").existsAsFile());
    EXPECT_EQ (standardSnapshotModes().choose (environmentOf ({ { "VESKDAW_SNAP_JAMLIVE", "" } })).mode->row, 11);
}

TEST_F (JamRigs, ABandThatNeverPlaysEndsTheLiveRigByItsTickLimit)
{
    JamHost host;
    host.every = 0;
    Recorder rec;
    runJamLiveRig (rec.context (&host, folder), 2, 20);
    ASSERT_TRUE (runLoopUntil ([&] { return rec.quits == 1; }));
    // The limit is 20, so the rig gives up on the 21st pump, the first one past it.
    EXPECT_EQ (host.pumps, 21);
    EXPECT_TRUE (rec.out[rec.out.size() - 1].startsWith ("[jamlive] TIMEOUT"));
    EXPECT_FALSE (rec.out.joinIntoString ("\n").contains ("flip"));
}

// A repeating step that ends itself may still read its captures on the way
// out (the jam rig schedules its quit from them), and once ended it is gone:
// no further calls and nothing it captured is kept alive.
TEST_F (JamRigs, ARepeatingStepEndsItselfSafelyAndIsReleased)
{
    auto held = std::make_shared<juce::String> ("still here");
    std::weak_ptr<juce::String> watch = held;
    int calls = 0;
    juce::String lastRead;
    SnapshotContext::every (2, [held, &calls, &lastRead] {
        ++calls;
        if (calls < 3)
            return true;
        lastRead = *held;
        return false;
    });
    // From here only the step's own copy keeps the string alive, so watch expires just when the
    // step has been destroyed.
    held.reset();
    ASSERT_TRUE (runLoopUntil ([&] { return calls == 3 && watch.expired(); }));
    EXPECT_EQ (lastRead, "still here");
    // A condition that is never met keeps the loop running for the full 40, long enough for a step
    // still repeating at 2 to be called again.
    runLoopUntil ([] { return false; }, 40);
    EXPECT_EQ (calls, 3);
}
