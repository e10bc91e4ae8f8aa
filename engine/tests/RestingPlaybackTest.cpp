// A stopped edit in which nothing can sound skips its graph: what wakes it,
// that it sounds at once when woken, and that a session with rests renders
// the same as one whose graph always runs.

#include "DeviceWaits.h"
#include "TestPlugins.h"
#include "engine/model/NullDeviceClock.h"
#include "engine/playback/RenderPlan.h"
#include "engine/processors/Compressor.h"
#include "engine/processors/Equaliser.h"

#include <gtest/gtest.h>

#include <functional>

using namespace engine;
using namespace engine::testing;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

class Behaviour : public EngineBehaviour
{
public:
    double getDefaultSampleRate() override { return rate; }
    int getDefaultBlockSize() override { return block; }
};

/** A voice that rests: a note starts a decaying level (velocity, halving
    every `halfLife` samples) scaled by its "level" parameter as it was at its
    last block; below -120 dB it falls silent and rests. Counts its blocks. */
class FadingVoice : public Plugin
{
public:
    static inline const char* xmlTypeName = "testFadingVoice";
    explicit FadingVoice (PluginCreationInfo i) : Plugin (i) { level = addParam ("level", "Level", { 0.0f, 1.0f }, 0.5f); }
    juce::String getName() const override { return "Fading voice"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override { amp = 0.0f; }
    void deinitialise() override {}
    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }
    bool isAtRest() const noexcept override { return amp == 0.0f && applied == 0.0f; }
    void applyToBuffer (const PluginRenderContext& c) override
    {
        ++blocks;
        for (auto& e : c.bufferForMidiMessages)
            if (e.message.isNoteOn())
                amp = e.message.getFloatVelocity();
        // a drone while "level" holds a value above its floor: the control alone can sound
        applied = level->getCurrentValue() > 0.9f ? level->getCurrentValue() : 0.0f;
        const float k = std::pow (0.5f, 1.0f / (float) halfLife);
        for (int i = 0; i < c.bufferNumSamples; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                c.destBuffer->addSample (ch, c.bufferStartSample + i, amp + applied);
            amp *= k;
            if (amp < 1.0e-6f)
                amp = 0.0f;
        }
    }
    AutomatableParameter* level;
    int halfLife = 200;
    std::atomic<int> blocks { 0 };

private:
    float amp = 0.0f, applied = 0.0f;
};

/** Reports a latency and passes its input: the plan delays the other tracks
    to match, so their lines still hold audio when their voices rest. */
class LatentPass : public Plugin
{
public:
    static inline const char* xmlTypeName = "testLatentPass";
    explicit LatentPass (PluginCreationInfo i) : Plugin (i) {}
    juce::String getName() const override { return "Latent pass"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    int getLatencySamples() override { return 3000; }
    bool isAtRest() const noexcept override { return true; }
    void applyToBuffer (const PluginRenderContext&) override {}
};

/** Hands MIDI to its track when asked, from the audio thread, as a live input does. */
struct KeyInput : public TrackInputSource
{
    std::atomic<int> pendingNote { -1 };
    void process (const TrackInputBlock& ib) override
    {
        const int n = pendingNote.exchange (-1);
        if (n >= 0 && ib.midi != nullptr)
            ib.midi->add (juce::MidiMessage::noteOn (1, n, (juce::uint8) 127), 0);
    }
    bool isAtRest() noexcept override { return pendingNote.load() < 0; }
};

struct RestingPlayback : public ::testing::Test
{
    Engine engine { "test", std::make_unique<Behaviour>() };
    RestingPlayback()
    {
        registerTestPlugins (engine);
        engine.getPluginManager().createBuiltInType<FadingVoice>();
        engine.getPluginManager().createBuiltInType<LatentPass>();
    }

    struct Song
    {
        std::unique_ptr<Edit> edit;
        std::vector<juce::ReferenceCountedObjectPtr<FadingVoice>> voices;
        std::shared_ptr<KeyInput> keys = std::make_shared<KeyInput>();
        EditPlayback& playback() { return edit->getPlayback(); }
    };

    // Three voiced tracks behind the default fader and meter; the second
    // through an equaliser and a compressor, the third sent to a bus; a
    // live key input on the first.
    Song song()
    {
        Song s;
        s.edit = std::make_unique<Edit> (engine);
        s.edit->ensureNumberOfAudioTracks (4);
        for (int t = 0; t < 3; ++t)
        {
            auto v = make<FadingVoice> (*s.edit);
            s.edit->getTrack (t)->getPluginList().insertPlugin (v, 0);
            s.voices.push_back (v);
        }
        auto& second = s.edit->getTrack (1)->getPluginList();
        auto eq = s.edit->getPluginCache().createNewPlugin (EqualiserPlugin::xmlTypeName);
        eq->getAutomatableParameterByID ("Mid gain 1")->setParameter (9.0f, juce::dontSendNotification);
        second.insertPlugin (eq, 1);
        auto comp = s.edit->getPluginCache().createNewPlugin (CompressorPlugin::xmlTypeName);
        comp->getAutomatableParameterByID ("threshold")->setParameter (0.1f, juce::dontSendNotification);
        comp->getAutomatableParameterByID ("release")->setParameter (5.0f, juce::dontSendNotification);
        second.insertPlugin (comp, 2);
        auto send = s.edit->getPluginCache().createNewPlugin (AuxSendPlugin::xmlTypeName);
        dynamic_cast<AuxSendPlugin&> (*send).setBusNumber (1);
        s.edit->getTrack (2)->getPluginList().insertPlugin (send, 1);
        auto ret = s.edit->getPluginCache().createNewPlugin (AuxReturnPlugin::xmlTypeName);
        dynamic_cast<AuxReturnPlugin&> (*ret).setBusNumber (1);
        s.edit->getTrack (3)->getPluginList().insertPlugin (ret, 0);
        s.edit->getTrack (0)->setInputSource (s.keys);
        s.edit->flushPlan();
        return s;
    }

    static juce::AudioBuffer<float> run (Song& s, int blocks = 1)
    {
        juce::AudioBuffer<float> out (2, block * blocks);
        out.clear();
        for (int b = 0; b < blocks; ++b)
        {
            float* chans[2] = { out.getWritePointer (0, b * block), out.getWritePointer (1, b * block) };
            s.playback().process (chans, 2, block);
        }
        return out;
    }

    // Runs stopped blocks until the graph rests; false if it never does.
    static bool settle (Song& s)
    {
        for (int i = 0; i < 400; ++i)
        {
            const auto rested = s.playback().getNumRestingBlocks();
            run (s);
            if (s.playback().getNumRestingBlocks() > rested)
                return true;
        }
        return false;
    }

    static int blocksOf (Song& s)
    {
        int n = 0;
        for (auto& v : s.voices)
            n += v->blocks.load();
        return n;
    }
};
} // namespace

TEST_F (RestingPlayback, AStoppedSilentEditStopsRunningItsGraphOnceTailsEnd)
{
    auto s = song();
    ASSERT_TRUE (settle (s));

    // a guide note sounds on the block it is played in, then its tail rings out
    s.edit->getTrack (1)->playGuideNote (60, 127);
    const auto note = run (s);
    EXPECT_GT (note.getMagnitude (0, 0, 1), 0.5f);
    const auto graphRuns = s.playback().getNumGraphRuns();
    ASSERT_TRUE (settle (s));
    EXPECT_GT (s.playback().getNumGraphRuns(), graphRuns + 20) << "the tail (-120 dB after about 4000 samples) was cut";

    // at rest: no block reaches a plugin and the output is silence
    const auto runs = s.playback().getNumGraphRuns();
    const int voiceBlocks = blocksOf (s);
    const auto quiet = run (s, 200);
    EXPECT_EQ (s.playback().getNumGraphRuns(), runs);
    EXPECT_EQ (blocksOf (s), voiceBlocks);
    EXPECT_EQ (quiet.getMagnitude (0, quiet.getNumSamples()), 0.0f);
    EXPECT_EQ (s.playback().getNumRestingBlocks() >= 200, true);

    // with rest turned off the graph runs every block
    s.playback().allowRest (false);
    run (s, 10);
    EXPECT_EQ (s.playback().getNumGraphRuns(), runs + 10);
}

TEST_F (RestingPlayback, WhatCanSoundWakesTheGraphAndSoundsInTheFirstBlock)
{
    struct Case
    {
        const char* what;
        std::function<void (Song&)> act;
        bool sounds;   // at the first sample of the next block
    };
    const std::vector<Case> cases {
        { "guide note", [] (Song& s) { s.edit->getTrack (0)->playGuideNote (64, 127); }, true },
        { "live key", [] (Song& s) { s.keys->pendingNote = 62; }, true },
        { "a control that sounds", [] (Song& s) { s.voices[2]->level->setParameter (0.95f, juce::dontSendNotification); }, true },
        { "a control that does not", [] (Song& s) { s.voices[2]->level->setParameter (0.3f, juce::dontSendNotification); }, false },
        { "bypass", [] (Song& s) { s.voices[1]->setEnabled (false); }, false },
        { "seek", [] (Song& s) { s.edit->getTransport().setPosition (1.0); }, false },
        { "start", [] (Song& s) { s.edit->getTransport().play (false); }, false },
        { "a patch", [] (Song& s) { s.edit->getTrack (1)->setName ("x"); s.edit->getTrack (1)->changed(); s.edit->flushPlan(); }, false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto s = song();
        ASSERT_TRUE (settle (s));
        const auto runs = s.playback().getNumGraphRuns();
        c.act (s);
        const auto out = run (s);
        EXPECT_EQ (s.playback().getNumGraphRuns(), runs + 1);
        EXPECT_EQ (out.getSample (0, 0) != 0.0f, c.sounds);
        if (! c.sounds)
        {
            // nothing new sounds: the graph rests again at once
            s.edit->getTransport().stop (false, false);
            ASSERT_TRUE (settle (s));
            const auto later = s.playback().getNumGraphRuns();
            run (s, 20);
            EXPECT_EQ (s.playback().getNumGraphRuns(), later);
        }
    }
}

TEST_F (RestingPlayback, ASessionWithRestsSoundsAsOneWhoseGraphAlwaysRuns)
{
    // One track's voice goes through a latent plugin: the others' outputs are
    // delayed by the plan to match, and a rest must wait for those lines to empty.
    auto withRests = song(), reference = song();
    reference.playback().allowRest (false);
    for (auto* s : { &withRests, &reference })
    {
        auto lat = make<LatentPass> (*s->edit);
        auto* t = s->edit->insertNewAudioTrack (s->edit->getTrack (3));
        t->getPluginList().insertPlugin (lat, 0);
        s->voices[0]->halfLife = 20;   // rests long before the delay line has played it out
        s->edit->flushPlan();
    }

    // stopped: notes, live keys and knob moves with gaps long enough to rest in
    double worst = 0.0;
    for (int step = 0; step < 24; ++step)
    {
        for (auto* s : { &withRests, &reference })
        {
            switch (step % 6)
            {
                case 0: s->edit->getTrack (step % 3)->playGuideNote (60 + step, 100); break;
                case 2: s->keys->pendingNote = 70; break;
                case 3: s->voices[1]->level->setParameter (step % 12 == 3 ? 0.95f : 0.0f, juce::dontSendNotification); break;
                case 4: s->edit->getTrack (1)->turnOffGuideNotes(); break;
                default: break;
            }
        }
        const auto a = run (withRests, 60), b = run (reference, 60);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = std::max (worst, (double) std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    }
    EXPECT_GT (withRests.playback().getNumRestingBlocks(), 400u) << "of 1440 blocks";
    EXPECT_EQ (reference.playback().getNumRestingBlocks(), 0u);
    EXPECT_LE (worst, 1.0e-6) << "more than -120 dB apart";
}

// On the null device (its own real-time thread): while every playback rests
// the device sleeps until something can sound, and each such thing wakes it.
// The backstop is set far beyond the test's waits, so a missed wake fails.
TEST_F (RestingPlayback, TheNullDeviceSleepsWhileEverythingRestsAndWakesForWhatCanSound)
{
    auto& dm = engine.getDeviceManager();
    dm.initialise (false);
    ASSERT_TRUE (dm.isUsingNullDevice());
    dm.setNullDeviceBackstop (600000);
    auto s = song();
    ASSERT_TRUE (s.playback().attachToDevice());

    ASSERT_TRUE (deviceFallsAsleep (dm));
    {
        // at rest: not one block in half a second (the old device looked again every few blocks)
        const auto blocks = dm.getNumBlocksRendered();
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        EXPECT_EQ (dm.getNumBlocksRendered(), blocks);
    }

    struct Case
    {
        const char* what;
        std::function<void (Song&)> act, undo;
        bool sounds;   // a voice renders
    };
    const std::vector<Case> cases {
        { "guide note", [] (Song& s) { s.edit->getTrack (0)->playGuideNote (64, 127); }, {}, true },
        { "a control that sounds", [] (Song& s) { s.voices[2]->level->setParameter (0.95f, juce::dontSendNotification); },
          [] (Song& s) { s.voices[2]->level->setParameter (0.0f, juce::dontSendNotification); }, true },
        { "bypass", [] (Song& s) { s.voices[1]->setEnabled (false); }, [] (Song& s) { s.voices[1]->setEnabled (true); }, false },
        { "seek", [] (Song& s) { s.edit->getTransport().setPosition (2.0); }, {}, false },
        { "start", [] (Song& s) { s.edit->getTransport().play (false); },
          [] (Song& s) { s.edit->getTransport().stop (false, false); }, false },
        { "a patch", [] (Song& s) { s.edit->getTrack (1)->setName ("y"); s.edit->getTrack (1)->changed(); s.edit->flushPlan(); }, {}, false },
        { "rest turned off", [] (Song& s) { s.playback().allowRest (false); }, [] (Song& s) { s.playback().allowRest (true); }, false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto runs = s.playback().getNumGraphRuns();
        const int voiceBlocks = blocksOf (s);
        c.act (s);
        ASSERT_TRUE (holdsSoon ([&] { return s.playback().getNumGraphRuns() > runs; })) << "the device slept through it";
        if (c.sounds)
            EXPECT_TRUE (holdsSoon ([&] { return blocksOf (s) > voiceBlocks; }));
        if (c.undo)
            c.undo (s);
        ASSERT_TRUE (deviceFallsAsleep (dm));
    }
    s.playback().detachFromDevice();
    dm.closeDevices();
}

// The null device on a clock of the test's: its rests and waits take no real
// time, and once the edit has settled every look at the clock may find it
// `late` ms later than the last (a thread that a busy machine keeps waiting,
// or a render that takes that long). A resting edit keeps no count of late
// blocks however late its device runs; an edit whose graph runs counts every
// block that ends more than a block late, and none that end on time.
TEST_F (RestingPlayback, TheNullDeviceCountsLateBlocksOnlyWhileSomethingCanSound)
{
    struct FakeClock : NullDeviceClock
    {
        std::atomic<double> t { 0.0 }, late { 0.0 };
        void advance (double ms) { t.store (t.load() + ms); }
        double nowMs() override { advance (late.load()); return t.load(); }
        void sleepMs (int ms) override { advance (ms); std::this_thread::yield(); }
        void waitForWake (juce::WaitableEvent& wake, int backstopMs) override
        {
            advance (backstopMs);
            wake.wait (1.0);
        }
    };
    struct Case { const char* what; bool playing; double lateMs; bool counts; };
    const Case cases[] = {
        { "at rest, on time", false, 0.0, false },
        { "at rest, every look late", false, 30.0, false },
        { "playing, on time", true, 0.0, false },
        { "playing, every look late", true, 30.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Engine e ("xruns", std::make_unique<Behaviour>());
        registerTestPlugins (e);
        e.getPluginManager().createBuiltInType<FadingVoice>();
        auto clock = std::make_shared<FakeClock>();
        auto& dm = e.getDeviceManager();
        setNullDeviceClock (clock);
        dm.setNullDeviceBackstop (1000);
        dm.initialise (false);
        setNullDeviceClock (nullptr);   // the devices of other tests keep the real one
        ASSERT_TRUE (dm.isUsingNullDevice());
        auto edit = std::make_unique<Edit> (e);
        edit->ensureNumberOfAudioTracks (1);
        edit->getTrack (0)->getPluginList().insertPlugin (make<FadingVoice> (*edit), 0);
        edit->flushPlan();
        ASSERT_TRUE (edit->getPlayback().attachToDevice());
        if (c.playing)
            edit->getTransport().play (false);
        else
            ASSERT_TRUE (holdsSoon ([&] { return edit->getPlayback().getNumRestingBlocks() > 0; }));
        const int before = dm.getXRunCount();
        // ten seconds on the device's clock
        clock->late.store (c.lateMs);
        const double end = clock->t.load() + 10000.0;
        ASSERT_TRUE (holdsSoon ([&] { return clock->t.load() >= end; })) << "the device's clock stood still";
        const int xruns = dm.getXRunCount() - before;
        if (c.counts)
            EXPECT_GT (xruns, 10);
        else
            EXPECT_EQ (xruns, 0);
        edit->getTransport().stop (false, false);
        edit->getPlayback().detachFromDevice();
        dm.closeDevices();
        edit.reset();
    }
}
