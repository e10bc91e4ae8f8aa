// The phrase player pulled offline, every pull under the allocation trap:
// what the audio thread does must neither allocate nor take a blocking lock.
#include "engine/tests/AllocationTrap.h"

// Names the trap header's `watch` so that this file counts as using it; nothing reads the pointer,
// hence maybe_unused.
[[maybe_unused]] static const auto jamTrapWatch = &watch;
#include "JamTestUtil.h"

#include "jam/JamPlayer.h"

#include <gtest/gtest.h>

#include <cmath>

using veskdaw::JamPlayer;

namespace
{
constexpr double kRate = 44100.0;

// Two equal channels made of constant runs, so one output sample tells which part of which phrase
// it came from: { 0.5, 1000 }, { 0.1, 500 } gives 1500 samples, with 0.1 from index 1000 on.
std::unique_ptr<JamPlayer::Buffer> levels (std::vector<std::pair<float, int>> runs)
{
    int total = 0;
    for (auto& r : runs)
        total += r.second;
    // The constructor leaves the samples unset, so the size has to be the exact sum of the runs
    // that fill them.
    auto b = std::make_unique<JamPlayer::Buffer> (2, total);
    int at = 0;
    for (auto& r : runs)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (b->getWritePointer (c, at), r.first, r.second);
        at += r.second;
    }
    return b;
}

struct Rig
{
    // Declared before the player, which takes a reference to it: members are built in this order
    // and destroyed in the reverse one.
    juce::AudioDeviceManager dm;   // never opened: the player is offline
    JamPlayer player { dm };
    Rig() { player.offline = true; }

    // Pulls n samples in blocks of `block` on a two-channel buffer (a
    // scratch buffer made before the trap is armed); channel 0 and 1 kept.
    std::vector<float> pull (int n, int block = 512, std::vector<float>* right = nullptr)
    {
        std::vector<float> left;
        left.reserve ((size_t) n);
        juce::AudioBuffer<float> scratch (2, block);
        for (int done = 0; done < n; done += block)
        {
            const int len = std::min (block, n - done);
            const juce::AudioSourceChannelInfo info (&scratch, 0, len);
            // Armed for the player's call alone; the inserts below may allocate, since `right` has
            // nothing reserved.
            trapArmed = true;
            player.getNextAudioBlock (info);
            trapArmed = false;
            left.insert (left.end(), scratch.getReadPointer (0), scratch.getReadPointer (0) + len);
            if (right != nullptr)
                right->insert (right->end(), scratch.getReadPointer (1), scratch.getReadPointer (1) + len);
        }
        return left;
    }
};

// The trap's counters outlive a test, so they are zeroed before the body and checked after it; a
// test that pulls through Rig needs no trap checks of its own.
class JamPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        trappedAllocations = 0;
        trappedLocks = 0;
    }
    void TearDown() override
    {
        EXPECT_EQ (trappedAllocations.exchange (0), 0) << "the pull allocated" << trappedAllocationSite();
        EXPECT_EQ (trappedLocks.exchange (0), 0) << "the pull took a blocking lock";
    }
};
} // namespace

TEST_F (JamPlayerTest, QueuedPhrasesPlayWithoutAGapAndThenFinish)
{
    Rig r;
    ASSERT_TRUE (r.player.enqueueBuffer (levels ({ { 0.25f, 1000 } }), kRate, 0.0));
    ASSERT_TRUE (r.player.enqueueBuffer (levels ({ { 0.5f, 1500 } }), kRate, 0.0));
    std::vector<float> right;
    const auto out = r.pull (3000, 300, &right);   // a boundary inside a block
    EXPECT_FLOAT_EQ (out[999], 0.25f);
    EXPECT_FLOAT_EQ (out[1000], 0.5f);             // the sample after the first one's length
    EXPECT_FLOAT_EQ (out[2499], 0.5f);
    EXPECT_FLOAT_EQ (out[2500], 0.0f);
    EXPECT_FLOAT_EQ (right[1200], 0.5f);
    EXPECT_TRUE (r.player.finished.load());
}

TEST_F (JamPlayerTest, APhraseLongerThanItsLengthRingsOverTheNext)
{
    Rig r;
    // 1000 samples to play, 500 more ring on at 0.1
    ASSERT_TRUE (r.player.enqueueBuffer (levels ({ { 0.5f, 1000 }, { 0.1f, 500 } }), kRate, 1000.0 / kRate));
    // The length argument sets where the next phrase begins, apart from how much audio the buffer
    // holds; 0.0, as here, means the buffer's own length.
    ASSERT_TRUE (r.player.enqueueBuffer (levels ({ { 0.3f, 1000 } }), kRate, 0.0));
    r.player.gain = 0.5f;
    const auto out = r.pull (2200);
    EXPECT_FLOAT_EQ (out[500], 0.25f);
    EXPECT_FLOAT_EQ (out[1000], 0.2f);   // (0.3 + 0.1) x 0.5
    EXPECT_FLOAT_EQ (out[1499], 0.2f);
    EXPECT_FLOAT_EQ (out[1500], 0.15f);
}

TEST_F (JamPlayerTest, APunchCrossfadesOverExactly768Samples)
{
    Rig r;
    ASSERT_TRUE (r.player.enqueueBuffer (levels ({ { 0.5f, 4000 } }), kRate, 0.0));
    ASSERT_TRUE (r.player.enqueueBuffer (levels ({ { 0.2f, 1000 } }), kRate, 0.0));
    // Fraction 0.5 of phrase 0's 4000 samples puts the punch at sample 2000, and its 2000 samples
    // end just where the phrase would have.
    ASSERT_TRUE (r.player.punchInBuffer (0, 0.5, levels ({ { -0.5f, 2000 } }), kRate, 0.0));
    const auto out = r.pull (6000);
    EXPECT_FLOAT_EQ (out[1999], 0.5f);
    EXPECT_FLOAT_EQ (out[2000], 0.5f);                                   // weight 0
    // Sample k of the fade is 0.5 - k / 768, as the replacement's weight is k / 768: 0 at k = 384,
    // and one step short of -0.5 at k = 767.
    EXPECT_NEAR (out[2000 + 384], 0.0f, 1e-6);                             // half way
    EXPECT_NEAR (out[2000 + 767], -0.5f + 1.0f / 768.0f, 1e-6);          // the last faded sample
    EXPECT_FLOAT_EQ (out[2000 + 768], -0.5f);                            // the replacement alone
    // A click would show as a jump larger than one fade step of 1 / 768. Counting the samples
    // strictly between the two levels gives the fade's length: k = 1 to 767, as weight 0 still
    // equals 0.5.
    float maxStep = 0.0f;
    int between = 0;
    for (size_t i = 1; i < 4000; ++i)
        maxStep = std::max (maxStep, std::abs (out[i] - out[i - 1]));
    for (size_t i = 0; i < 4000; ++i)
        between += (out[i] > -0.5f + 1e-7f && out[i] < 0.5f - 1e-7f) ? 1 : 0;
    EXPECT_NEAR (maxStep, 1.0f / 768.0f, 1e-6);
    EXPECT_EQ (between, 767);
    EXPECT_FLOAT_EQ (out[3999], -0.5f);   // the replacement plays its own length
    EXPECT_FLOAT_EQ (out[4000], 0.2f);    // and the next phrase follows it
    EXPECT_FLOAT_EQ (out[4999], 0.2f);
    EXPECT_FLOAT_EQ (out[5000], 0.0f);
}

TEST_F (JamPlayerTest, LatePunchesAreTakenWithin100msAndRefusedBeyond)
{
    const int tenth = (int) (kRate * 0.1);
    struct Case { double behindS; bool taken; };
    for (auto c : { Case { 0.05, true }, Case { 0.09, true }, Case { 0.2, false } })
    {
        Rig r;
        ASSERT_TRUE (r.player.enqueueBuffer (levels ({ { 0.5f, 44100 } }), kRate, 0.0));
        r.pull (22050);   // half way through phrase 0
        // Where the punch should have begun, as a fraction of the phrase: 0.05 s is 2205 samples,
        // so (22050 - 2205) / 44100 = 0.45. The limit of 100 ms is 4410 samples, which 0.2 s
        // (8820) exceeds.
        const double fraction = (22050.0 - c.behindS * kRate) / 44100.0;
        const bool taken = r.player.punchInBuffer (0, fraction, levels ({ { 0.25f, 1000 }, { -0.25f, 20000 } }), kRate, 0.0);
        EXPECT_EQ (taken, c.taken) << c.behindS << " s behind";
        if (taken)
        {
            const auto out = r.pull (2000);
            // begun at once, reading the replacement from the offset already
            // passed: its first 1000 samples are behind, so it fades to -0.25
            const int offset = (int) std::llround (c.behindS * kRate);
            ASSERT_GT (offset, 1000);
            EXPECT_FLOAT_EQ (out[0], 0.5f);
            // Sample 800 is past the 768 of the fade. Read from its start, the replacement would
            // still be at 0.25 here.
            EXPECT_FLOAT_EQ (out[800], -0.25f);
            EXPECT_LT (offset, tenth);
        }
    }
    Rig r;
    ASSERT_TRUE (r.player.enqueueBuffer (levels ({ { 0.5f, 1000 } }), kRate, 0.0));
    ASSERT_TRUE (r.player.enqueueBuffer (levels ({ { 0.5f, 1000 } }), kRate, 0.0));
    r.pull (1500);
    EXPECT_FALSE (r.player.punchInBuffer (0, 0.0, levels ({ { 0.1f, 100 } }), kRate, 0.0)) << "a phrase already played";
    EXPECT_FALSE (r.player.punchInBuffer (2, 0.0, levels ({ { 0.1f, 100 } }), kRate, 0.0)) << "a phrase not queued";
    EXPECT_FALSE (r.player.punchInBuffer (-1, 0.0, levels ({ { 0.1f, 100 } }), kRate, 0.0));
}

TEST_F (JamPlayerTest, AnEmptyQueueIsSilentAndNotFinished)
{
    Rig r;
    const auto out = r.pull (2048);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return x == 0.0f; }));
    // A player that has had no phrase yet must not look like one that has played out its queue.
    EXPECT_FALSE (r.player.finished.load());
    EXPECT_EQ (r.player.progress().queued, 0);
}

TEST_F (JamPlayerTest, LoudSamplesBendBelowOneAndQuietOnesPass)
{
    // Above 0.9 the excess is bent: (1.5 - 0.9) / 0.1 = 6 goes through tanh and is scaled by 0.1,
    // so the result stays just under 1. At 0.9 itself the sample passes unchanged.
    EXPECT_FLOAT_EQ (JamPlayer::softClip (1.5f), 0.9f + 0.1f * std::tanh (6.0f));
    EXPECT_FLOAT_EQ (JamPlayer::softClip (-1.5f), -(0.9f + 0.1f * std::tanh (6.0f)));
    EXPECT_FLOAT_EQ (JamPlayer::softClip (-0.5f), -0.5f);
    EXPECT_FLOAT_EQ (JamPlayer::softClip (0.9f), 0.9f);
    Rig r;
    ASSERT_TRUE (r.player.enqueueBuffer (levels ({ { 1.5f, 100 } }), kRate, 0.0));
    r.player.gain = 1.5f;
    const auto out = r.pull (100);
    // 1.5 x gain 1.5 is 2.25; a clip applied before the gain would give about 1.5 here. LE rather
    // than LT, as tanh of 13.5 rounds to 1 in a float.
    EXPECT_LE (out[50], 1.0f);
    EXPECT_GT (out[50], 0.99f);
}

TEST_F (JamPlayerTest, PlayedPhrasesAreFreedSoALongJamHoldsLittle)
{
    Rig r;
    const size_t phraseBytes = 2 * 4410 * sizeof (float);
    // Queues three times kRing phrases, with retire() called between the pulls, outside the trap;
    // the bytes held must stay within two phrases (2 x 35280) however many have gone by.
    for (int i = 0; i < 3 * JamPlayer::kRing; ++i)
    {
        ASSERT_TRUE (r.player.enqueueBuffer (levels ({ { 0.1f, 4410 } }), kRate, 0.0)) << "phrase " << i;
        r.pull (4410, 441);
        r.player.retire();
        EXPECT_LE (r.player.heldBytes(), 2 * phraseBytes);
    }
    // Whether the end reads as (n, 0) or (n - 1, 4410), this sum comes to the same sample count.
    const auto pr = r.player.progress();
    EXPECT_EQ ((juce::int64) pr.phrase * 4410 + pr.position, (juce::int64) 3 * JamPlayer::kRing * 4410);
}

TEST_F (JamPlayerTest, FinishAfterCurrentDropsWhatFollowsAndItsPunch)
{
    Rig r;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (r.player.enqueueBuffer (levels ({ { 0.5f, 1000 } }), kRate, 0.0));
    ASSERT_TRUE (r.player.punchInBuffer (2, 0.0, levels ({ { -0.5f, 1000 } }), kRate, 0.0));
    r.pull (500);
    // Phrase 0 has 500 samples left. Phrases 1 and 2 go, and the punch waiting in phrase 2 goes
    // with them.
    r.player.finishAfterCurrent();
    EXPECT_EQ (r.player.numQueued(), 1);
    const auto out = r.pull (1000);
    EXPECT_FLOAT_EQ (out[499], 0.5f);
    EXPECT_FLOAT_EQ (out[500], 0.0f);
    EXPECT_TRUE (r.player.finished.load());
}

// Files: only from the jam folder, mono on both sides, a size cap.
TEST (JamPlayerFiles, ReadsOnlyPhraseFilesOfItsFolder)
{
    jamtest::TempRoot root;
    juce::AudioDeviceManager dm;
    JamPlayer p (dm);
    p.offline = true;
    p.setAllowedFolder (root.ipc());

    const auto mono = root.ipc().getChildFile ("mono.wav");
    ASSERT_TRUE (jamtest::writeLevels (mono, { { 0.5f, 1000 } }, 1));
    ASSERT_TRUE (p.enqueue (mono, 0.0));
    juce::AudioBuffer<float> b (2, 1000);
    p.getNextAudioBlock (juce::AudioSourceChannelInfo (&b, 0, 1000));
    EXPECT_FLOAT_EQ (b.getSample (0, 10), 0.5f);
    EXPECT_FLOAT_EQ (b.getSample (1, 10), 0.5f) << "a mono file plays on both sides";

    const auto outside = root.songs().getChildFile ("outside.wav");
    ASSERT_TRUE (jamtest::writeLevels (outside, { { 0.5f, 100 } }));
    EXPECT_FALSE (p.enqueue (outside, 0.0));
    EXPECT_FALSE (p.enqueue (root.ipc().getChildFile ("../outside.wav"), 0.0));
    // The link's own path lies inside the folder, so comparing paths as written would let it in;
    // its target has to be looked at.
    const auto link = root.ipc().getChildFile ("link.wav");
    ASSERT_TRUE (outside.createSymbolicLink (link, true));
    EXPECT_FALSE (p.enqueue (link, 0.0)) << "a link out of the folder";

    const auto huge = root.ipc().getChildFile ("huge.wav");
    ASSERT_TRUE (jamtest::writeLevels (huge, { { 0.5f, 100 } }));
    ASSERT_TRUE (huge.getFileName().isNotEmpty());
    {
        // The stream opens the existing file without truncating it, so the header stays valid and
        // the size is the reason for refusal. One byte written past the cap leaves kMaxFileBytes +
        // 2 bytes, and the closing brace flushes them before enqueue looks.
        juce::FileOutputStream grow (huge);
        ASSERT_TRUE (grow.openedOk());
        ASSERT_TRUE (grow.setPosition (JamPlayer::kMaxFileBytes + 1));
        grow.writeByte (0);
    }
    EXPECT_FALSE (p.enqueue (huge, 0.0));
    EXPECT_TRUE (p.lastError().startsWith ("too large"));

    const auto junk = root.ipc().getChildFile ("junk.wav");
    junk.replaceWithText ("not audio");
    EXPECT_FALSE (p.enqueue (junk, 0.0));
    EXPECT_EQ (p.numQueued(), 1);
}
