// The punch play probe on the real phrase player: a punch at the phrase's
// half crossfades without a click, a late punch is refused, and the overhang
// of a longer phrase is mixed over the next one at the player's gain.

#include "diagnostics/PunchPlayProbe.h"

#include <gtest/gtest.h>

TEST (PunchPlayProbe, MeasuresThePunchTheLateRefusalAndTheOverhang)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioDeviceManager dm;
    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    const auto r = veskdaw::runPunchPlayProbe (dm, folder);
    EXPECT_TRUE (r.armed);
    EXPECT_TRUE (r.lateDrop);
    EXPECT_NEAR (r.pre, 0.5, 0.001);
    EXPECT_NEAR (r.post, -0.5, 0.001);
    // the 768-sample fade from sample 44,100: it crosses zero half way
    EXPECT_NEAR (r.crossAt, 44100 + 384, 2);
    EXPECT_NEAR (r.maxStep, 1.0 / 768.0, 0.00002);
    EXPECT_NEAR (r.tailHead, 0.25, 0.001);
    EXPECT_NEAR (r.tailMix, 0.375, 0.001);
    EXPECT_NEAR (r.tailAfter, 0.25, 0.001);
    for (auto* name : { "phrase.wav", "punch.wav", "tail_phrase.wav", "next_phrase.wav" })
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    EXPECT_TRUE (r.line().startsWith ("[punchplay] armed=1 pre=0.500 post=-0.500 maxStep=0.0013")) << r.line();
    EXPECT_TRUE (r.line().endsWith (" lateDrop=1 tailHead=0.250 tailMix=0.375 tailAfter=0.250")) << r.line();
    folder.deleteRecursively();
}
