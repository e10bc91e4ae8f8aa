// The spectral voice: capture files, the shared cache, note matching within
// 0.6 beats, gains, releases, the voice limit, and loading on the message
// thread with the hand-over to the audio thread.

#include <engine/plugins/SpectralVoicePlugin.h>

#include <engine/model/Edit.h>
#include <engine/model/Engine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

using veskdaw::SpectralVoicePlugin;

namespace
{
constexpr double rate = 44100.0;   // at 120 bpm one beat is 22,050 samples

const char* captureJson = R"({"tracks":{
  "partials":[{"start":4.0,"len":2.0,"pitch":60,"vel":0.4,"sp":{"peak":0.5,"bend":[[0,100]],"gain":[[0,1],[2,1]]}}],
  "lead":[{"start":1.0,"pitch":64,"sp":{"gain":[[0,0.5],"junk",[1],[1,1]]}},
          {"start":8.0,"len":1.0,"pitch":67,"vel":0.9,"sp":{"peak":0.3}}]}})";

struct TempRoot
{
    juce::TemporaryFile dir;
    TempRoot()
    {
        dir.getFile().getChildFile ("captures").createDirectory();
        dir.getFile().getChildFile ("captures/take.json").replaceWithText (captureJson);
        setenv ("VESKDAW_ROOT", dir.getFile().getFullPathName().toRawUTF8(), 1);
        SpectralVoicePlugin::clearCache();
    }
    ~TempRoot()
    {
        unsetenv ("VESKDAW_ROOT");
        dir.getFile().deleteRecursively();
    }
    juce::File file() const { return dir.getFile().getChildFile ("captures/take.json"); }
};

struct VoiceRig
{
    engine::Engine engine { "spectral-test" };
    engine::Edit edit { engine };
    juce::ReferenceCountedObjectPtr<SpectralVoicePlugin> plugin { make() };
    juce::AudioBuffer<float> buf { 2, 256 };

    SpectralVoicePlugin* make() { return new SpectralVoicePlugin ({ edit, juce::ValueTree ("PLUGIN"), true }); }

    // One block of n samples starting at `beat`, with optional MIDI at its start.
    juce::AudioBuffer<float>& block (double beat, int n, std::vector<juce::MidiMessage> midi = {}, bool playing = true)
    {
        buf.setSize (2, n, false, false, true);
        buf.clear();
        std::vector<engine::MidiEvent> events;
        for (auto& m : midi)
            events.push_back ({ m, 0 });
        engine::PluginRenderContext c;
        c.destBuffer = &buf;
        c.bufferNumSamples = n;
        c.bufferForMidiMessages = { events.data(), (int) events.size() };
        c.editTime = { beat * 0.5, beat * 0.5 + n / rate };
        c.editBeats = { c.editTime.start * 2.0, c.editTime.end * 2.0 };   // 120 bpm
        c.isPlaying = playing;
        plugin->applyToBuffer (c);
        return buf;
    }
};

float peakOf (const juce::AudioBuffer<float>& b, int from = 0)
{
    float p = 0.0f;
    for (int i = from; i < b.getNumSamples(); ++i)
        p = std::max (p, std::abs (b.getSample (0, i)));
    return p;
}
} // namespace

TEST (SpectralCapture, ParsesLanesPointsAndDefaults)
{
    const auto partials = SpectralVoicePlugin::parseCapture (captureJson, "partials");
    ASSERT_EQ (partials.size(), 1u);
    EXPECT_EQ (partials[0].bend.values, std::vector<float> { 100.0f });

    const auto lead = SpectralVoicePlugin::parseCapture (captureJson, "lead");
    ASSERT_EQ (lead.size(), 2u);
    EXPECT_EQ (lead[0].len, 0.25);      // defaults
    EXPECT_FLOAT_EQ (lead[0].vel, 0.8f);
    EXPECT_FLOAT_EQ (lead[0].peak, 0.1f);
    EXPECT_EQ (lead[0].gain.times, (std::vector<float> { 0.0f, 1.0f }));   // "junk" and [1] skipped
    EXPECT_TRUE (SpectralVoicePlugin::parseCapture (captureJson, "missing").empty());
    EXPECT_TRUE (SpectralVoicePlugin::parseCapture ("not json", "partials").empty());
}

TEST (SpectralCapture, CurveValuesAndCursor)
{
    SpectralVoicePlugin::Env e;
    e.times = { 0.0f, 1.0f, 1.0f, 3.0f };
    e.values = { 0.0f, 10.0f, 20.0f, 40.0f };
    unsigned cursor = 0;
    struct Case { double u; float value; };
    const Case forward[] = { { -1.0, 0.0f }, { 0.5, 5.0f }, { 1.0, 20.0f }, { 2.0, 30.0f }, { 5.0, 40.0f } };
    for (auto& c : forward)
        EXPECT_FLOAT_EQ (SpectralVoicePlugin::curveAt (e, c.u, cursor), c.value) << c.u;
    EXPECT_FLOAT_EQ (SpectralVoicePlugin::curveAt (e, 0.25, cursor), 2.5f);   // backwards too
    EXPECT_EQ (SpectralVoicePlugin::curveAt ({}, 1.0, cursor), 0.0f);
}

TEST (SpectralVoice, RelativeCaptureWithLaneLoadsBelowTheRootAndIsShared)
{
    TempRoot root;
    VoiceRig a, b;
    a.plugin->capture = "captures/take.json#lead";   // loads at once, on this thread
    ASSERT_NE (a.plugin->getNotes(), nullptr);
    EXPECT_EQ (a.plugin->getNotes()->size(), 2u);
    b.plugin->capture = "captures/take.json#lead";
    EXPECT_EQ (a.plugin->getNotes(), b.plugin->getNotes());   // one parse for both

    // a touched file is read again by the next load
    root.file().replaceWithText (juce::String (captureJson).replace ("\"start\":8.0", "\"start\":9.0"));
    root.file().setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    b.plugin->initialise ({ rate, 256 });
    b.plugin->loadCapture();
    EXPECT_NE (a.plugin->getNotes(), b.plugin->getNotes());
    EXPECT_EQ ((*b.plugin->getNotes())[1].start, 9.0);
}

TEST (SpectralVoice, MatchesCapturedNotesWithinSixTenthsOfABeat)
{
    TempRoot root;
    struct Case { double beat; bool matched; };
    const Case cases[] = { { 4.0, true }, { 4.5, true }, { 3.45, true }, { 4.7, false }, { 3.3, false } };
    for (auto& c : cases)
    {
        VoiceRig rig;
        rig.plugin->capture = root.file().getFullPathName();
        rig.plugin->initialise ({ rate, 256 });
        auto& out = rig.block (c.beat, 2205, { juce::MidiMessage::noteOn (1, 60, 0.8f) });
        ASSERT_EQ (rig.plugin->getNumVoices(), 1);
        EXPECT_EQ (rig.plugin->getVoice (0).note != nullptr, c.matched) << c.beat;
        if (c.matched)
        {
            EXPECT_NEAR (rig.plugin->getVoice (0).gain, 2.0f, 0.01f);   // played 0.8 (as MIDI 102) over captured 0.4
            EXPECT_NEAR (peakOf (out), 0.5f * 2.0f, 0.02f);          // peak x gain curve x velocity ratio
            // the bend of +100 cents: C4 (261.6 Hz) sounds as C#4 (277.2 Hz)
            int crossings = 0;
            for (int i = 1; i < out.getNumSamples(); ++i)
                crossings += (out.getSample (0, i - 1) < 0.0f) != (out.getSample (0, i) < 0.0f);
            EXPECT_NEAR (crossings / 2.0 / 0.05, 277.18, 12.0);
        }
        else
        {
            EXPECT_LT (peakOf (out), 0.8f * 0.2f + 1e-4f);   // fallback sine: 0.2 x velocity at most
            EXPECT_GT (peakOf (out), 0.05f);
        }
    }
}

TEST (SpectralVoice, FallbackEndsAfterAQuarterBeatAndNoteOffFadesIn4ms)
{
    VoiceRig rig;
    rig.plugin->initialise ({ rate, 256 });
    rig.block (0.0, 256, { juce::MidiMessage::noteOn (1, 72, 1.0f) });
    EXPECT_EQ (rig.plugin->getNumVoices(), 1);
    rig.block (0.0 + 256 / 22050.0, 5600);   // past 0.25 beats (5,512 samples)
    EXPECT_EQ (rig.plugin->getNumVoices(), 0);

    // a captured-length note released by its note-off: silent after 4 ms (176 samples)
    TempRoot root;
    VoiceRig held;
    held.plugin->capture = root.file().getFullPathName();
    held.plugin->initialise ({ rate, 256 });
    held.block (4.0, 256, { juce::MidiMessage::noteOn (1, 60, 0.4f) });
    auto& out = held.block (4.0 + 256 / 22050.0, 512, { juce::MidiMessage::noteOff (1, 60) });
    EXPECT_GT (std::abs (out.getSample (0, 10)) + std::abs (out.getSample (0, 11)), 0.0f);
    EXPECT_EQ (peakOf (out, 178), 0.0f);
    EXPECT_EQ (held.plugin->getNumVoices(), 0);
}

TEST (SpectralVoice, TransportStopReleasesAndTheLimitIs96)
{
    VoiceRig rig;
    rig.plugin->initialise ({ rate, 256 });
    std::vector<juce::MidiMessage> ons;
    for (int i = 0; i < 97; ++i)
        ons.push_back (juce::MidiMessage::noteOn (1, 20 + i, 0.5f));
    rig.block (0.0, 64, ons);
    EXPECT_EQ (rig.plugin->getNumVoices(), 96);

    rig.block (0.1, 64, {}, false);   // stopped (not rendering): every voice fades out
    for (int i = 0; i < rig.plugin->getNumVoices(); ++i)
        EXPECT_TRUE (rig.plugin->getVoice (i).released);
    rig.block (0.2, 256, {}, false);
    EXPECT_EQ (rig.plugin->getNumVoices(), 0);
}

TEST (SpectralVoice, ANewCaptureReachesTheAudioThreadAndDropsVoices)
{
    TempRoot root;
    VoiceRig rig;
    rig.plugin->capture = root.file().getFullPathName();
    rig.plugin->initialise ({ rate, 256 });
    rig.block (4.0, 64, { juce::MidiMessage::noteOn (1, 60, 0.5f) });
    ASSERT_EQ (rig.plugin->getNumVoices(), 1);
    const auto oldNotes = rig.plugin->getNotes();

    rig.plugin->capture = root.file().getFullPathName() + "#lead";   // parsed here, not in the block
    EXPECT_EQ (rig.plugin->getNotes()->size(), 2u);
    EXPECT_EQ (rig.plugin->getNumVoices(), 1);   // the audio side has not looked yet
    rig.block (4.1, 64);
    EXPECT_EQ (rig.plugin->getNumVoices(), 0);
    rig.plugin->collectGarbage();
    EXPECT_EQ (oldNotes.use_count(), 2);   // this copy and the cache; the plugin let go

    // a missing file gives no captured notes: every note is a fallback
    rig.plugin->capture = "/nonexistent/capture.json";
    rig.block (0.0, 64, { juce::MidiMessage::noteOn (1, 60, 0.5f) });
    EXPECT_EQ (rig.plugin->getVoice (0).note, nullptr);
}

TEST (SpectralVoice, CapturesOutsideThePayloadAreNotRead)
{
    TempRoot root;
    juce::TemporaryFile outside (".json");
    outside.getFile().replaceWithText (captureJson);
    VoiceRig rig;
    rig.plugin->capture = outside.getFile().getFullPathName();
    rig.plugin->initialise ({ rate, 256 });
    EXPECT_TRUE (rig.plugin->getNotes()->empty());

    rig.plugin->capture = "../" + outside.getFile().getFileName();   // climbing out of the root
    EXPECT_TRUE (rig.plugin->getNotes()->empty());

    rig.plugin->capture = root.file().getFullPathName();            // the same text inside is read
    EXPECT_FALSE (rig.plugin->getNotes()->empty());
}

TEST (SpectralVoice, CaptureChangesWhilePlayingStaySafe)
{
    // the message thread swaps captures while an audio thread renders: every
    // block sees a whole note list, and old lists are freed only once let go
    TempRoot root;
    VoiceRig rig;
    rig.plugin->capture = root.file().getFullPathName();
    rig.plugin->initialise ({ rate, 256 });
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buf (2, 128);
        const auto on = juce::MidiMessage::noteOn (1, 60, 0.5f);
        std::vector<engine::MidiEvent> events { { on, 0 } };
        double beat = 3.8;
        while (! stop.load())
        {
            buf.clear();
            engine::PluginRenderContext c;
            c.destBuffer = &buf;
            c.bufferNumSamples = 128;
            c.bufferForMidiMessages = { events.data(), rig.plugin->getNumVoices() < 8 ? 1 : 0 };
            c.editTime = { beat * 0.5, beat * 0.5 + 128 / rate };
            c.editBeats = { c.editTime.start * 2.0, c.editTime.end * 2.0 };   // 120 bpm
            c.isPlaying = true;
            rig.plugin->applyToBuffer (c);
            for (int i = 0; i < 128; ++i)
                ASSERT_TRUE (std::isfinite (buf.getSample (0, i)));
            beat = beat > 4.4 ? 3.8 : beat + 0.01;
        }
    });
    for (int i = 0; i < 200; ++i)
    {
        rig.plugin->capture = root.file().getFullPathName() + (i % 2 ? "#lead" : "#partials");
        rig.plugin->collectGarbage();
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    stop = true;
    audio.join();
    EXPECT_EQ (rig.plugin->getNotes()->size(), 2u);   // the last load was "lead"
}
