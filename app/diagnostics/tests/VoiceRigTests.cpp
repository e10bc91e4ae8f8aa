/*
 * Tests the voice rig in two layers. VoiceFeed is stepped by hand through three passes over the
 * same audio, with its caller moving the offset and supplying the dictation's counts. The whole
 * rig then runs on a fake host, which is clicked once and pumped from the message loop until it
 * reports the end or the step limit is passed. Only after that does the rig quit.
 */
#include "FakeHost.h"

#include "diagnostics/SnapshotModes.h"
#include "diagnostics/SnapshotVoiceRig.h"

using namespace veskdaw;
using namespace veskdaw::testing;
using A = VoiceFeed::Action;

TEST (VoiceFeed, ThreePassesEachWaitingForTheDictationToCatchUp)
{
    VoiceFeed f;
    const juce::int64 size = 32000;   // one second: 20 steps of 1,600 bytes
    int copies = 0;
    // A step only says what to do; the offset moves because the caller adds to it. The loop ends
    // when the offset reaches the size.
    while (f.step (size, true, 1, 0, 0, 0) == A::copy)
    {
        f.offset += 1600;
        ++copies;
    }
    EXPECT_EQ (copies, 20);
    EXPECT_EQ (f.step (size, true, 2, 0, 0, 0), A::silence);     // still inside an utterance
    EXPECT_EQ (f.step (size, true, 1, 0, 0, 0), A::silence);     // no final yet
    EXPECT_EQ (f.step (size, false, 1, 1, 0, 0), A::silence);    // voice mode is off: no phase change
    // The prompt length 7 is kept as the start of the next pass. Length 11 is 4 more and changes
    // nothing, while 12 is 5 more and switches realtime on.
    EXPECT_EQ (f.step (size, true, 1, 1, 0, 7), A::changedPhase);
    EXPECT_EQ (f.phase, 1);
    EXPECT_EQ (f.offset, 0);
    EXPECT_EQ (f.step (size, true, 1, 1, 0, 11), A::copy);      // the prompt grew by 4: not yet
    EXPECT_FALSE (f.realtime);
    EXPECT_EQ (f.step (size, true, 1, 1, 0, 12), A::copy);
    EXPECT_TRUE (f.realtime);
    f.offset = size;
    EXPECT_EQ (f.step (size, true, 1, 1, 1, 12), A::silence);    // the second pass waits for two folds
    EXPECT_EQ (f.step (size, true, 1, 1, 2, 12), A::changedPhase);
    f.offset = size;
    EXPECT_EQ (f.step (size, true, 1, 2, 2, 12), A::silence);    // the third for more than two finals
    EXPECT_EQ (f.step (size, true, 1, 3, 2, 12), A::done);
    EXPECT_EQ (VoiceFeed().step (0, true, 1, 0, 0, 0), A::silence);   // an empty feed: silence only
}

namespace
{
struct VoiceHost : FakeHost
{
    int clicks = 0, pumps = 0, finishAt = 1000000;
    void rigVoiceClick() override { ++clicks; }
    // Returns 1 to go on and 2 once finishAt pumps are reached. The default of a million is out of
    // reach, so a test that leaves it alone ends by the step limit.
    int rigVoicePump (int) override { return ++pumps >= finishAt ? 2 : 1; }
    juce::String rigVoiceDump() const override { return "mode=1 prompt=\"a \"quote\"\""; }
};
} // namespace

class VoiceRig : public GuiTest
{
};

TEST_F (VoiceRig, PumpsUntilTheHostIsDoneThenCapturesReportsAndQuits)
{
    VoiceHost host;
    host.finishAt = 5;
    Recorder rec;
    runVoiceRig (rec.context (&host, folder));
    EXPECT_EQ (host.clicks, 1);
    ASSERT_TRUE (runLoopUntil ([&] { return rec.quits == 1; }));
    EXPECT_EQ (host.pumps, 5);
    EXPECT_TRUE (folder.getChildFile ("voice.png").existsAsFile());
    EXPECT_EQ (rec.out[rec.out.size() - 1], "[voice] mode=1 prompt=\"a \"quote\"\"");   // unescaped
}

TEST_F (VoiceRig, EndsByItsStepLimitAndIsTheVoiceSwitchsMode)
{
    VoiceHost host;
    Recorder rec;
    runVoiceRig (rec.context (&host, folder), 10);
    ASSERT_TRUE (runLoopUntil ([&] { return rec.quits == 1; }));
    // With a limit of 10 the run ends on the pump after it, hence 11.
    EXPECT_EQ (host.pumps, 11);
    EXPECT_EQ (standardSnapshotModes().choose (environmentOf ({ { "VESKDAW_SNAP_VOICE", "" } })).mode->row, 4);
}
