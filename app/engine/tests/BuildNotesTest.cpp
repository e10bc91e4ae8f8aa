// Note writing: the chance dice, swing, velocity and kit layers.
#include "BridgeTestUtil.h"

#include <engine/bridge/Clips.h>

using namespace bridgetest;

namespace
{
// The dice as written out in plain arithmetic, to check the implementation against.
bool referenceDice (double start, int pitch, int index, double chance)
{
    // The ends are decided before any hashing, so a chance of nearly 1 or nearly 0 does not depend
    // on the dice.
    if (chance >= 0.999) return true;
    if (chance <= 0.001) return false;
    // The start becomes a whole number of 480ths of a beat, fraction cut off: 0.25 gives 120.
    // Going through a signed 64-bit integer keeps the conversion defined for a negative start.
    const std::uint32_t t = (std::uint32_t) (std::int64_t) (start * 480.0);
    // The products are meant to wrap at 32 bits. A wider type would give other results and no
    // longer match the implementation.
    std::uint32_t h = ((std::uint32_t) pitch * 2654435761u) ^ ((std::uint32_t) index * 2246822519u) ^ (t * 40503u);
    h ^= h >> 13;
    h *= 1540483477u;
    // Keeps 24 bits, 0 to 16777215, so the scaled value is at least 0 and below 1. A chance of 0.5
    // keeps the note when r is below 8388608.
    const std::uint32_t r = (h ^ (h >> 15)) & 0xFFFFFFu;
    return chance > r * (1.0 / 16777216.0);
}
} // namespace

TEST (BuildNotes, ChanceDiceIsRepeatableAndMatchesTheFormula)
{
    auto n = note (0, 1);
    // Both limits are inclusive: exactly 0.999 is kept and exactly 0.001 is dropped.
    n.chance = 0.999;
    EXPECT_TRUE (veskdaw::chanceKeepsNote (n, 5));
    n.chance = 0.001;
    EXPECT_FALSE (veskdaw::chanceKeepsNote (n, 5));

    int kept = 0, differsByIndex = 0;
    for (int i = 0; i < 400; ++i)
    {
        auto x = note (i * 0.25, 0.25, 36 + i % 24);
        x.chance = 0.5;
        const bool k = veskdaw::chanceKeepsNote (x, i);
        EXPECT_EQ (k, referenceDice (x.start, x.pitch, i, 0.5)) << i;
        EXPECT_EQ (k, veskdaw::chanceKeepsNote (x, i));
        kept += k ? 1 : 0;
        // The same note is asked again with the next index, which changes one input of the hash
        // and nothing else.
        differsByIndex += k != veskdaw::chanceKeepsNote (x, i + 1) ? 1 : 0;
    }
    // About 200 of 400 are expected. The dice have no random seed, so the count is the same on
    // every run.
    EXPECT_GT (kept, 150);
    EXPECT_LT (kept, 250);
    EXPECT_GT (differsByIndex, 0); // moving a note in the list can change its fate
}

TEST (BuildNotes, SwingMovesOnlyOddGridSteps)
{
    auto s = song();
    // The amount is where the odd step falls within its pair. A pair of 16ths lasts 0.5 beats, so
    // 0.25 moves to 0.75 * 0.5 = 0.375, and 1.75 moves to 1.5 + 0.375. At 0.5 nothing moves.
    s.swing = { "16th", 0.75 };
    EXPECT_DOUBLE_EQ (veskdaw::swungStart (s, 0.25), 0.375);
    EXPECT_DOUBLE_EQ (veskdaw::swungStart (s, 0.5), 0.5);
    // Slightly off the grid, so it counts as no grid step and stays where it is.
    EXPECT_DOUBLE_EQ (veskdaw::swungStart (s, 0.2501), 0.2501);
    EXPECT_DOUBLE_EQ (veskdaw::swungStart (s, 1.75), 1.875);
    s.swing = { "16th", 0.5 };
    EXPECT_DOUBLE_EQ (veskdaw::swungStart (s, 0.25), 0.25);
    s.swing = { "8th", 1.0 };
    EXPECT_DOUBLE_EQ (veskdaw::swungStart (s, 0.5), 1.0);
    EXPECT_DOUBLE_EQ (veskdaw::swungStart (s, 1.0), 1.0);
}

TEST (BuildNotes, VelocityRounding)
{
    // 0.5 * 127 is 63.5 and rounds up to 64. The floor is 1 because a MIDI note-on with velocity 0
    // means note-off.
    const std::pair<double, int> cases[] = { { 0.0, 1 }, { 0.5, 64 }, { 1.0, 127 }, { 1.7, 127 }, { -1.0, 1 } };
    for (auto [v, expected] : cases)
        EXPECT_EQ (veskdaw::noteVelocity (v), expected) << v;
}

TEST (BuildNotes, KitLayersRoundRobinPerStoredNote)
{
    veskdaw::KitLayerMap layers;
    // The first number is the upper velocity of a layer. 1.01 lies above full velocity, so the
    // last layer also takes 1.0.
    layers[36] = { { 0.5, { 100 } }, { 1.01, { 101, 102 } } };
    // The counter belongs to the key, not the layer. The soft hit uses count 0, so the first hard
    // hit has count 1 and takes 102, and the next has count 2 and returns to 101. Key 38 has no
    // layers and keeps its number.
    std::map<int, int> rr;
    EXPECT_EQ (veskdaw::kitNoteFor (layers, rr, 36, 0.4), 100);
    EXPECT_EQ (veskdaw::kitNoteFor (layers, rr, 36, 0.9), 102);
    EXPECT_EQ (veskdaw::kitNoteFor (layers, rr, 36, 0.9), 101);
    EXPECT_EQ (veskdaw::kitNoteFor (layers, rr, 38, 0.9), 38);
}

TEST (BuildNotes, ClipHoldsKeptNotesSortedWithSwingAndDroppedByChance)
{
    auto s = song();
    s.swing = { "16th", 0.75 };
    auto dropped = note (0.5, 0.25);
    dropped.chance = 0.0;
    // The notes are given out of order, so the clip must sort them; the note at 0.25 is also swung
    // to 0.375.
    s.tracks = { track ("t", { note (1.0, 0.5, 62, 0.5), note (0.25, 0.25, 60), dropped }) };
    auto eng = makeTestEngine();
    veskdaw::EditBuildReport rep;
    auto edit = veskdaw::buildEdit (*eng, s, engine::Edit::forEditing, nullptr, &rep);
    auto* clip = dynamic_cast<engine::MidiClip*> (edit->getTrack (0)->getClips()[0].get());
    ASSERT_NE (clip, nullptr);
    EXPECT_DOUBLE_EQ (clip->getPosition().getStart(), 0.0);
    // The clip runs to the end time in the report, not to its last note.
    EXPECT_DOUBLE_EQ (clip->getPosition().getEnd(), rep.songEndTime);
    auto& seq = clip->getSequence();
    ASSERT_EQ (seq.getNumNotes(), 2);
    EXPECT_DOUBLE_EQ (seq.getNote (0).startBeat, 0.375);
    EXPECT_EQ (seq.getNote (0).noteNumber, 60);
    EXPECT_DOUBLE_EQ (seq.getNote (1).startBeat, 1.0);
    EXPECT_EQ (seq.getNote (1).velocity, 64);

    // a track without notes gets no clip
    s.tracks = { track ("empty") };
    auto edit2 = veskdaw::buildEdit (*eng, s);
    EXPECT_EQ (edit2->getTrack (0)->getNumClips(), 0);
}
