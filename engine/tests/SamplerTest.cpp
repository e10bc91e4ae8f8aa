// The sampler: key and range mapping, pitch, velocity and gain, note-off
// against open-ended sounds, excerpts, single-note layer sounds as a kit lays
// them out, refused files, and the sounds kept in the plugin's state.

#include "MediaTestUtil.h"

#include "engine/processors/Sampler.h"

using namespace engine;
using namespace engine::testing;

namespace
{
struct SamplerFixture : public MediaFixture
{
    std::unique_ptr<Edit> edit = newEdit (1);
    AudioTrack& track = *edit->getTrack (0);
    juce::ReferenceCountedObjectPtr<SamplerPlugin> sampler = make<SamplerPlugin> (*edit);

    SamplerFixture() { track.getPluginList().insertPlugin (sampler, 0); }

    /** One note per entry: (note, start beat, length in beats, velocity); 120 BPM. */
    void notes (std::initializer_list<std::tuple<int, double, double, int>> list)
    {
        auto* c = track.insertMIDIClip ({ 0.0, 20.0 });
        for (auto& [n, start, len, vel] : list)
            c->getSequence().addNote (n, start, len, vel, 0);
    }
};

int at (double seconds) { return (int) std::ceil (seconds * testRate - 1.0e-6); }
} // namespace

TEST_F (SamplerFixture, KeyAndRangeMapping)
{
    auto sine = writeSine ("a440.wav", 1.0, 440.0, 0.5f);
    ASSERT_EQ (sampler->addSound (sine.getFullPathName(), "a", 0.0, 0.0, 0.0f), "");
    EXPECT_EQ (sampler->getKeyNote (0), 60);   // defaults
    EXPECT_EQ (sampler->getMinKey (0), 0);
    EXPECT_EQ (sampler->getMaxKey (0), 127);
    sampler->setSoundParams (0, 69, 80, 60);   // a reversed range is put in order
    EXPECT_EQ (sampler->getMinKey (0), 60);
    EXPECT_EQ (sampler->getMaxKey (0), 80);

    struct Case { int note; double hz; };   // hz 0: outside the range, silent
    const Case cases[] = { { 69, 440.0 }, { 76, 440.0 * std::pow (2.0, 7.0 / 12.0) }, { 60, 440.0 * std::pow (2.0, -9.0 / 12.0) },
                           { 80, 440.0 * std::pow (2.0, 11.0 / 12.0) }, { 59, 0.0 }, { 81, 0.0 } };
    int beat = 0;
    auto* c = track.insertMIDIClip ({ 0.0, 20.0 });
    for (auto& k : cases)
        c->getSequence().addNote (k.note, beat++ * 2.0, 1.0, 127, 0);   // a note every second

    auto out = render (*edit, (double) beat);
    beat = 0;
    for (auto& k : cases)
    {
        const int from = at (beat * 1.0 + 0.05), num = at (0.4);
        ++beat;
        if (k.hz == 0.0)
        {
            EXPECT_EQ (peakOf (out, from, num), 0.0f) << k.note;
        }
        else
        {
            EXPECT_NEAR (zeroCrossingHz (out, from, num, testRate), k.hz, k.hz * 0.002) << k.note;
            EXPECT_NEAR (peakOf (out, from, num), 0.5f, 0.01f) << k.note;
        }
    }
}

TEST_F (SamplerFixture, VelocityGainReleaseAndOpenEnded)
{
    auto one = writeConstant ("one.wav", 48000, 1.0f);
    sampler->addSound (one.getFullPathName(), "held", 0.0, 0.0, -6.0f);
    sampler->setSoundParams (0, 60, 60, 60);
    sampler->addSound (one.getFullPathName(), "open", 0.0, 0.0, 0.0f);
    sampler->setSoundParams (1, 62, 62, 62);
    sampler->setSoundOpenEnded (1, true);
    EXPECT_TRUE (sampler->isSoundOpenEnded (1));
    EXPECT_FALSE (sampler->isSoundOpenEnded (0));

    notes ({ { 60, 0.0, 0.2, 127 }, { 60, 2.0, 0.2, 64 }, { 62, 4.0, 0.2, 127 } });   // at 0 s, 1 s and 2 s, 0.1 s long
    auto out = render (*edit, 3.5);
    const float g = juce::Decibels::decibelsToGain (-6.0f);
    EXPECT_NEAR (out.getSample (0, at (0.05)), g, 1.0e-5f);
    EXPECT_NEAR (out.getSample (0, at (1.05)), g * 64.0f / 127.0f, 1.0e-5f);
    // a note-off ends the held sound within its short release
    EXPECT_EQ (peakOf (out, at (0.1 + 0.011), at (0.5)), 0.0f);
    EXPECT_GT (out.getSample (0, at (0.1) + 5), 0.0f);
    // the open-ended sound plays to the end of its file
    EXPECT_NEAR (out.getSample (0, at (2.5)), 1.0f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (0, at (3.0) - 1), 1.0f, 1.0e-6f);
    EXPECT_EQ (out.getSample (0, at (3.0) + 1), 0.0f);
}

TEST_F (SamplerFixture, ExcerptOfTheFile)
{
    auto ramp = writeWav ("ramp.wav", 48000, testRate, [] (int, int i) { return (float) i / 48000.0f; });
    sampler->addSound (ramp.getFullPathName(), "", 0.5, 0.1, 0.0f);
    EXPECT_EQ (sampler->getSoundName (0), "ramp");   // the file name when none is given
    sampler->setSoundParams (0, 60, 0, 127);
    sampler->setSoundOpenEnded (0, true);
    notes ({ { 60, 0.0, 0.5, 127 } });
    auto out = render (*edit, 0.5);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (0, 100), (24000.0f + 100.0f) / 48000.0f);
    EXPECT_EQ (peakOf (out, at (0.1) + 1, 1000), 0.0f);   // 0.1 s long
}

TEST_F (SamplerFixture, SingleNoteLayerSoundsAndLayeredRanges)
{
    // a kit's velocity layers and round-robin files sit on notes of their own
    const float levels[] = { 0.1f, 0.2f, 0.3f };
    for (int i = 0; i < 3; ++i)
    {
        auto f = writeConstant ("layer" + juce::String (i) + ".wav", 4800, levels[i]);
        ASSERT_EQ (sampler->addSound (f.getFullPathName(), "l" + juce::String (i), 0.0, 0.0, 0.0f), "");
        sampler->setSoundParams (i, 100 + i, 100 + i, 100 + i);
        sampler->setSoundOpenEnded (i, true);
    }
    // and a sound whose range overlaps a layer note plays along with it
    auto f = writeConstant ("wide.wav", 4800, 0.05f);
    sampler->addSound (f.getFullPathName(), "wide", 0.0, 0.0, 0.0f);
    sampler->setSoundParams (3, 102, 102, 110);

    notes ({ { 100, 0.0, 0.1, 127 }, { 102, 1.0, 0.1, 127 }, { 101, 2.0, 0.1, 127 }, { 105, 3.0, 0.1, 127 } });
    auto out = render (*edit, 2.0);
    EXPECT_NEAR (out.getSample (0, at (0.01)), 0.1f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (0, at (0.505)), 0.3f + 0.05f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (0, at (1.01)), 0.2f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (0, at (1.505)), 0.05f, 1.0e-6f);   // pitched up 3 semitones, still sounding
}

TEST_F (SamplerFixture, RefusedFilesAndVoiceLimit)
{
    EXPECT_NE (sampler->addSound (folder.getChildFile ("missing.wav").getFullPathName(), "m", 0.0, 0.0, 0.0f), "");
    folder.createDirectory();
    auto text = folder.getChildFile ("text.wav");
    text.replaceWithText ("not audio");
    EXPECT_NE (sampler->addSound (text.getFullPathName(), "t", 0.0, 0.0, 0.0f), "");
    EXPECT_EQ (sampler->getNumSounds(), 0);

    // more notes at once than voices: the oldest are taken over, nothing breaks
    auto one = writeConstant ("one.wav", 48000, 0.01f);
    sampler->addSound (one.getFullPathName(), "one", 0.0, 0.0, 0.0f);
    auto* c = track.insertMIDIClip ({ 0.0, 4.0 });
    for (int n = 0; n < 40; ++n)
        c->getSequence().addNote (30 + n, 0.0, 2.0, 127, 0);
    auto out = render (*edit, 0.5);
    EXPECT_NEAR (out.getSample (0, 1000), 0.01f * SamplerPlugin::maxVoices, 1.0e-4f);
}

TEST_F (SamplerFixture, SoundsAreKeptInTheState)
{
    auto one = writeConstant ("one.wav", 4800, 0.25f);
    sampler->addSound (one.getFullPathName(), "kick", 0.01, 0.05, -3.0f);
    sampler->setSoundParams (0, 36, 35, 37);
    sampler->setSoundOpenEnded (0, true);
    sampler->addSound (one.getFullPathName(), "snare", 0.0, 0.0, 0.0f);
    sampler->removeSound (1);

    auto copy = edit->getPluginCache().createNewPlugin (sampler->state.createCopy());
    auto* restored = dynamic_cast<SamplerPlugin*> (copy.get());
    ASSERT_NE (restored, nullptr);
    ASSERT_EQ (restored->getNumSounds(), 1);
    EXPECT_EQ (restored->getSoundName (0), "kick");
    EXPECT_EQ (restored->getSoundFile (0), one.getFullPathName());
    EXPECT_EQ (restored->getKeyNote (0), 36);
    EXPECT_EQ (restored->getMinKey (0), 35);
    EXPECT_EQ (restored->getMaxKey (0), 37);
    EXPECT_FLOAT_EQ (restored->getSoundGainDb (0), -3.0f);
    EXPECT_DOUBLE_EQ (restored->getSoundStartTime (0), 0.01);
    EXPECT_DOUBLE_EQ (restored->getSoundLength (0), 0.05);
    EXPECT_TRUE (restored->isSoundOpenEnded (0));

    // and the restored sampler plays
    track.getPluginList().removePlugin (*sampler);
    track.getPluginList().insertPlugin (copy, 0);
    notes ({ { 36, 0.0, 0.5, 127 } });
    auto out = render (*edit, 0.2);
    EXPECT_NEAR (out.getSample (0, 10), 0.25f * juce::Decibels::decibelsToGain (-3.0f), 1.0e-6f);
}
