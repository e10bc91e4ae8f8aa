// The strip meters: hold and fall of the held values, the VU needle, the
// smoothing, and the taps reading a real render's peaks.

#include "mix/MixerMeters.h"

#include <engine/bridge/EditBuilder.h>
#include <engine/plugins/EngineSetup.h>
#include <engine/model/Engine.h>
#include <engine/playback/Renderer.h>

#include <gtest/gtest.h>

using namespace veskdaw;
using namespace veskdaw::mix;

TEST (MixerMeters, HeldValuesHoldTwentyFourPaintsThenFall)
{
    HeldMeters h;
    h.ensureSize (3);
    EXPECT_FLOAT_EQ (h.update (1, -6.0f), -6.0f);
    for (int i = 0; i < 24; ++i)
        EXPECT_FLOAT_EQ (h.update (1, -100.0f), -6.0f) << i;
    EXPECT_FLOAT_EQ (h.update (1, -100.0f), -7.1f);
    EXPECT_FLOAT_EQ (h.update (1, -100.0f), -8.2f);
    // A new high holds again at once.
    EXPECT_FLOAT_EQ (h.update (1, -3.0f), -3.0f);
    EXPECT_TRUE (h.anyAbove (-90.0f));
    // Another strip count resets every held value.
    h.ensureSize (4);
    EXPECT_FLOAT_EQ (h.held (1), -100.0f);
    EXPECT_FALSE (h.anyAbove (-90.0f));
    h.ensureSize (4);
    EXPECT_FLOAT_EQ (h.update (7, 0.0f), -100.0f); // out of range: nothing
}

TEST (MixerMeters, VuNeedleSettlesOnTheClampedLevel)
{
    VuNeedle vu;
    EXPECT_FLOAT_EQ (vu.vuDb, -30.0f);
    for (int i = 0; i < 200; ++i)
        vu.step (0.0f);
    EXPECT_NEAR (vu.vuDb, 0.0f, 1e-3f);
    EXPECT_NEAR (VuNeedle::angleOf (0.0f), 32.14f, 0.01f);
    EXPECT_FLOAT_EQ (VuNeedle::angleOf (-24.0f), -45.0f);
    EXPECT_FLOAT_EQ (VuNeedle::angleOf (20.0f), 45.0f);
    // Levels above +5 dB count as +5.
    VuNeedle hot;
    hot.vuDb = 5.0f;
    EXPECT_FLOAT_EQ (hot.step (40.0f), 5.0f);
}

TEST (MixerMeters, SmoothingRisesAtOnceAndFallsByItsRule)
{
    EXPECT_FLOAT_EQ (smoothLevel (-40.0f, -6.0f, false), -6.0f);
    EXPECT_FLOAT_EQ (smoothLevel (-6.0f, -100.0f, false), 0.85f * -6.0f + 0.15f * -100.0f - 0.3f);
    EXPECT_FLOAT_EQ (smoothLevel (-6.0f, -100.0f, true), 0.9f * -6.0f + 0.1f * -100.0f - 0.2f);
    float l = 0.0f;
    for (int i = 0; i < 200; ++i)
        l = smoothLevel (l, -100.0f, false);
    EXPECT_FLOAT_EQ (l, -100.0f); // never below silence
    EXPECT_TRUE (meterRepaintDue (5, true));
    EXPECT_FALSE (meterRepaintDue (5, false));
    EXPECT_TRUE (meterRepaintDue (8, false));
}

TEST (MixerMeters, TapsReadThePeaksOfAnOfflineRender)
{
    juce::ScopedJuceInitialiser_GUI gui;
    engine::Engine eng { "mix-meter-test" };
    registerVeskdawPlugins (eng);
    Song song;
    song.bpm = 120.0;
    song.lengthBars = 1;
    SongTrack kick;
    kick.name = "kick";
    kick.source.kind = "faust";
    kick.source.id = "kick_808";
    for (double b : { 0.0, 1.0, 2.0, 3.0 })
        kick.notes.push_back ({ b, 0.5, 36, 1.0, 1.0 });
    SongTrack quiet;
    quiet.name = "quiet";
    quiet.source.kind = "faust";
    quiet.source.id = "kick_808";
    song.tracks = { kick, quiet };
    song.buses.push_back ({ "verb", 0.0, {} });
    auto edit = buildEdit (eng, song);
    ASSERT_NE (edit, nullptr);

    MixMeters meters;
    meters.attach (*edit, 2);
    EXPECT_EQ (meters.trackTaps(), 3); // two tracks and the bus
    EXPECT_TRUE (meters.masterAttached());
    auto laneReader = meters.readerFor (0);
    ASSERT_TRUE ((bool) laneReader);
    EXPECT_FALSE ((bool) meters.readerFor (9));

    juce::AudioBuffer<float> out;
    engine::RenderOptions o;
    o.range = { 0.0, 1.0 };
    ASSERT_TRUE (engine::renderToBuffer (*edit, o, out));
    ASSERT_GT (out.getMagnitude (0, out.getNumSamples()), 0.01f);

    meters.tick();
    EXPECT_GT (meters.levelOf (0), -30.0f);
    EXPECT_LE (meters.levelOf (0), 12.0f);
    EXPECT_GT (meters.levelOf (masterCode), -30.0f);
    EXPECT_FLOAT_EQ (meters.levelOf (1), -100.0f);      // no notes
    EXPECT_FLOAT_EQ (meters.levelOf (busCode (0)), -100.0f); // nothing sent
    EXPECT_TRUE (meters.anyAbove (-90.0f));
    // The lane's reader saw the same peak on its own client.
    EXPECT_GT (laneReader(), -30.0f);
    // Read peaks are cleared: a tick without audio lets the level fall.
    const float before = meters.levelOf (0);
    meters.tick();
    EXPECT_LT (meters.levelOf (0), before);

    meters.detachAll();
    EXPECT_FLOAT_EQ (meters.levelOf (0), -100.0f);
    EXPECT_FALSE (meters.masterAttached());
}
