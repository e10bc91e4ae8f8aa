// The Faust instrument host: notes to gate edges, the retrigger gap,
// parameters, stored values and the hand-over of DSPs built off the audio thread.

#include "FaustTestUtil.h"

#include "engine/playback/RenderPlan.h"
#include "engine/playback/Renderer.h"
#include "engine/model/Track.h"

#include <atomic>
#include <functional>
#include <cmath>
#include <thread>

using namespace fausttest;
using veskdaw::FaustInstrumentPlugin;

namespace
{
struct Instrument : public EngineFixture
{
    // Plays a note and renders until the strike has died away (the clave's
    // envelope ends after about 4000 samples), leaving the gate open.
    void holdNoteUntilSilent(FaustInstrumentPlugin& p, int note = 60)
    {
        auto first = renderBlock(p, 512, { noteOn(note, 100, 0) });
        ASSERT_GT(peak(first), 0.0f);
        for (int i = 0; i < 9; ++i)
            renderBlock(p, 512);
        ASSERT_EQ(peak(renderBlock(p, 512)), 0.0f);
        ASSERT_EQ(p.getHeldNote(), note);
    }

    float zone(FaustInstrumentPlugin& p, const std::string& label)
    {
        auto* z = p.getZones();
        return z != nullptr && z->has(label) ? *z->zoneByLabel.at(label) : std::nanf("");
    }
};
} // namespace

TEST_F(Instrument, SilentBeforeTheFirstNoteAndWithoutDsp)
{
    auto voice = make<FaustInstrumentPlugin>(strikeVoice(payload));
    ASSERT_TRUE(voice->hasDsp());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(peak(renderBlock(*voice, 512)), 0.0f);

    // A name without built-in class or source: no DSP, and the destination is left as it was.
    auto none = make<FaustInstrumentPlugin>("no_such_voice");
    EXPECT_FALSE(none->hasDsp());
    EXPECT_EQ(none->getBuiltName(), "no_such_voice");
    juce::AudioBuffer<float> buf(2, 64);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill(buf.getWritePointer(ch), 0.3f, 64);
    std::vector<engine::MidiEvent> ev { noteOn(60, 100, 0) };
    engine::PluginRenderContext c;
    c.destBuffer = &buf;
    c.bufferNumSamples = 64;
    c.bufferForMidiMessages = { ev.data(), 1 };
    none->applyToBuffer(c);
    EXPECT_EQ(buf.getSample(0, 10), 0.3f);
    EXPECT_EQ(buf.getSample(1, 63), 0.3f);
}

TEST_F(Instrument, NoteOnAndOffInsideOneBlockGiveTheVoiceAGateEdge)
{
    struct Case { int on, off; };
    for (auto tc : { Case { 100, 300 }, Case { 100, 100 }, Case { 0, 0 }, Case { 511, 511 } })
    {
        SCOPED_TRACE("on " + std::to_string(tc.on) + " off " + std::to_string(tc.off));
        auto voice = make<FaustInstrumentPlugin>(strikeVoice(payload));
        auto out = renderBlock(*voice, 512, { noteOn(62, 120, tc.on), noteOff(62, tc.off) });
        EXPECT_EQ(firstSound(out), tc.on);   // the strike starts on the note-on's own sample
        EXPECT_EQ(voice->getHeldNote(), -1);
        EXPECT_EQ(zone(*voice, "gate"), 0.0f);
    }
}

TEST_F(Instrument, NoteOffOnTheSampleOfARetriggeredNoteStillSounds)
{
    // The gap pushes the new note to the block's end; its note-off on the same
    // sample closes the gate only after the voice has seen one open sample.
    auto voice = make<FaustInstrumentPlugin>(strikeVoice(payload));
    holdNoteUntilSilent(*voice);
    auto a = renderBlock(*voice, 512, { noteOn(64, 100, 504), noteOff(64, 504) });
    EXPECT_EQ(peak(a), 0.0f);
    EXPECT_EQ(voice->getHeldNote(), 64);
    auto b = renderBlock(*voice, 512);
    EXPECT_EQ(firstSound(b), 0);
    EXPECT_EQ(voice->getHeldNote(), -1);
}

TEST_F(Instrument, RetriggerClosesTheGateForEightSamples)
{
    struct Case { int offset; int block; int index; };   // where the new strike starts (-1: none)
    for (auto tc : { Case { 100, 0, 108 }, Case { 0, 0, 8 }, Case { 504, 1, 0 }, Case { 505, -1, -1 } })
    {
        SCOPED_TRACE("note-on at " + std::to_string(tc.offset));
        auto voice = make<FaustInstrumentPlugin>(strikeVoice(payload));
        holdNoteUntilSilent(*voice);
        auto a = renderBlock(*voice, 512, { noteOn(67, 100, tc.offset) });
        auto b = renderBlock(*voice, 512);
        EXPECT_EQ(firstSound(a), tc.block == 0 ? tc.index : -1);
        if (tc.block != 0)
        {
            EXPECT_EQ(firstSound(b), tc.block == 1 ? tc.index : -1);
        }
        EXPECT_EQ(voice->getHeldNote(), 67);
        EXPECT_FLOAT_EQ(zone(*voice, "freq"), 440.0f * std::pow(2.0f, -2.0f / 12.0f));
    }

    // Three notes at one sample: three gaps back to back, only the last note strikes.
    auto voice = make<FaustInstrumentPlugin>(strikeVoice(payload));
    holdNoteUntilSilent(*voice);
    auto out = renderBlock(*voice, 512, { noteOn(60, 100, 0), noteOn(62, 100, 0), noteOn(69, 127, 0) });
    EXPECT_EQ(firstSound(out), 24);
    EXPECT_EQ(voice->getHeldNote(), 69);
    EXPECT_FLOAT_EQ(zone(*voice, "freq"), 440.0f);
    EXPECT_FLOAT_EQ(zone(*voice, "gain"), 1.0f);

    // The note-off of an older note leaves the gate open; the sounding note's closes it.
    renderBlock(*voice, 512, { noteOff(60, 0) });
    EXPECT_EQ(zone(*voice, "gate"), 1.0f);
    renderBlock(*voice, 512, { noteOff(69, 0) });
    EXPECT_EQ(zone(*voice, "gate"), 0.0f);
}

TEST_F(Instrument, TransportStopClosesTheGateExceptWhileRendering)
{
    auto voice = make<FaustInstrumentPlugin>(strikeVoice(payload));
    renderBlock(*voice, 512, { noteOn(60, 100, 0) }, true);
    renderBlock(*voice, 512, {}, false, true);   // offline render: the note goes on
    EXPECT_EQ(voice->getHeldNote(), 60);
    renderBlock(*voice, 512, {}, true);
    renderBlock(*voice, 512, {}, false);
    EXPECT_EQ(voice->getHeldNote(), -1);
    EXPECT_EQ(zone(*voice, "gate"), 0.0f);
}

TEST_F(Instrument, EveryControlButTheVoiceControlsIsAParameterNamedByItsLabel)
{
    auto voice = make<FaustInstrumentPlugin>(strikeVoice(payload));
    juce::StringArray ids;
    for (auto* p : voice->getAutomatableParameters())
        ids.add(p->paramID);
    EXPECT_EQ(ids.joinIntoString(","), "decay,tone");
    auto* decay = voice->getAutomatableParameterByID("decay");
    ASSERT_NE(decay, nullptr);
    EXPECT_FLOAT_EQ(decay->getValueRange().start, 0.02f);
    EXPECT_FLOAT_EQ(decay->getValueRange().end, 0.4f);
    EXPECT_FLOAT_EQ(decay->getCurrentValue(), 0.09f);

    // A parameter's current value (automation, modulation, the face) reaches the control every block.
    decay->setParameter(0.3f, juce::dontSendNotification);
    renderBlock(*voice, 64);
    EXPECT_FLOAT_EQ(zone(*voice, "decay"), 0.3f);

    // A control whose maximum is not above its minimum gets 0..max(init, 1).
    const auto odd = uniqueName("odd_range");
    payload.write(odd, "process = hslider(\"odd\", 0, 0, 0, 0) + nentry(\"two\", 2, 2, 2, 0) <: _, _;");
    auto v2 = make<FaustInstrumentPlugin>(odd);
    ASSERT_TRUE(v2->hasDsp()) << v2->getLastError();
    auto* p1 = v2->getAutomatableParameterByID("odd");
    auto* p2 = v2->getAutomatableParameterByID("two");
    ASSERT_TRUE(p1 != nullptr && p2 != nullptr);
    EXPECT_EQ(p1->getValueRange().end, 1.0f);
    EXPECT_EQ(p2->getValueRange().start, 0.0f);
    EXPECT_EQ(p2->getValueRange().end, 2.0f);
}

TEST_F(Instrument, SetZoneHoldsValuesToTheDeclaredRangeAndReappliesThemAfterARebuild)
{
    const auto second = uniqueName("second_voice");
    payload.write(second, "process = hslider(\"drive\", 1, 0.5, 5, 0.01) * button(\"gate\") <: _, _;");

    auto voice = make<FaustInstrumentPlugin>(strikeVoice(payload));
    voice->setZone("decay", 99.0f);           // above the range
    voice->setZone("tone", std::nanf(""));    // not a number: the initial value
    voice->setZone("freq", 1.0e9f);           // a voice control: no parameter, still held to its range
    voice->setZone("drive", 10.0f);           // this voice has no such control: only kept
    EXPECT_FLOAT_EQ(voice->getAutomatableParameterByID("decay")->getCurrentValue(), 0.4f);
    EXPECT_FLOAT_EQ(voice->getAutomatableParameterByID("tone")->getCurrentValue(), 60.0f);
    EXPECT_EQ(voice->getAutomatableParameterByID("drive"), nullptr);
    EXPECT_EQ(voice->getStoredValues().at("drive"), 10.0f);

    renderBlock(*voice, 64);
    EXPECT_FLOAT_EQ(zone(*voice, "decay"), 0.4f);
    EXPECT_FLOAT_EQ(zone(*voice, "tone"), 60.0f);
    EXPECT_FLOAT_EQ(zone(*voice, "freq"), 4000.0f);

    // A rebuild at another rate starts a fresh DSP and writes the stored values again.
    voice->initialise({ 48000.0, 256 });
    EXPECT_FLOAT_EQ(zone(*voice, "freq"), 4000.0f);
    renderBlock(*voice, 64);
    EXPECT_FLOAT_EQ(zone(*voice, "decay"), 0.4f);

    // Another DSP: the kept value reaches its control, held to that control's range.
    voice->setDspName(second);
    ASSERT_TRUE(voice->hasDsp()) << voice->getLastError();
    auto* drive = voice->getAutomatableParameterByID("drive");
    ASSERT_NE(drive, nullptr);
    EXPECT_FLOAT_EQ(drive->getCurrentValue(), 5.0f);
    renderBlock(*voice, 64);
    EXPECT_FLOAT_EQ(zone(*voice, "drive"), 5.0f);
    // parameters of the old DSP stay on the plugin, unbound
    EXPECT_NE(voice->getAutomatableParameterByID("tone"), nullptr);
    EXPECT_EQ(voice->getBoundParams().size(), 1u);
}

TEST_F(Instrument, RestoredStateRebuildsTheNamedDsp)
{
    auto voice = make<FaustInstrumentPlugin>("");
    EXPECT_FALSE(voice->hasDsp());
    juce::ValueTree saved("PLUGIN");
    saved.setProperty("dsp", juce::String(strikeVoice(payload)), nullptr);
    voice->restorePluginStateFromValueTree(saved);
    EXPECT_TRUE(voice->hasDsp());
    EXPECT_EQ(voice->getDspName(), saved["dsp"].toString());
    EXPECT_EQ(voice->state["dsp"].toString(), saved["dsp"].toString());
    EXPECT_GT(peak(renderBlock(*voice, 512, { noteOn(60, 100, 0) })), 0.0f);

    // A state without "dsp" empties the name: no DSP, no sound.
    voice->restorePluginStateFromValueTree(juce::ValueTree("PLUGIN"));
    EXPECT_EQ(voice->getDspName(), "");
    EXPECT_FALSE(voice->hasDsp());
    EXPECT_EQ(peak(renderBlock(*voice, 512, { noteOn(60, 100, 0) })), 0.0f);
}

TEST_F(Instrument, ABlockNeverBuildsOrCompilesTheDsp)
{
    const auto jit = uniqueName("level_voice");
    payload.write(jit, "process = hslider(\"level\", 0.25, 0, 1, 0.01) <: _, _;");

    auto voice = make<FaustInstrumentPlugin>(strikeVoice(payload));
    const int compiles = veskdaw::faustjit::compileCount();
    const int refused = veskdaw::faustjit::refusedOnAudioThread();

    // The name changes in the state; blocks go on with the DSP they have.
    voice->state.setProperty("dsp", juce::String(jit), nullptr);
    for (int i = 0; i < 4; ++i)
        renderBlock(*voice, 512);
    EXPECT_EQ(veskdaw::faustjit::compileCount(), compiles);
    EXPECT_EQ(veskdaw::faustjit::refusedOnAudioThread(), refused);
    EXPECT_EQ(voice->getBuiltName(), juce::String(strikeVoice(payload)));

    // Built off the audio thread, taken at the next block.
    voice->rebuildDsp();
    EXPECT_EQ(veskdaw::faustjit::compileCount(), compiles + 1);
    auto out = renderBlock(*voice, 64);
    EXPECT_FLOAT_EQ(out.getSample(0, 0), 0.25f);
    EXPECT_FLOAT_EQ(out.getSample(1, 63), 0.25f);

    // Inside a block render the builder refuses outright.
    {
        veskdaw::faustjit::ScopedAudioThreadMark mark;
        auto unit = veskdaw::buildFaustDspUnit(jit, 44100.0);
        EXPECT_FALSE(unit->hasDsp());
        auto builtIn = veskdaw::buildFaustDspUnit(strikeVoice(payload), 44100.0);
        EXPECT_FALSE(builtIn->hasDsp());
    }
    EXPECT_EQ(veskdaw::faustjit::refusedOnAudioThread(), refused + 2);
}

TEST_F(Instrument, DspsSwappedWhileAnotherThreadRendersArriveWhole)
{
    const auto a = uniqueName("quarter");
    const auto b = uniqueName("half");
    payload.write(a, "process = hslider(\"level\", 0.25, 0, 1, 0.01) <: _, _;");
    payload.write(b, "process = hslider(\"level\", 0.5, 0, 1, 0.01) * 1 <: _, _;");
    auto voice = make<FaustInstrumentPlugin>(a);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, badBlocks { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buf(2, 128);
        engine::PluginRenderContext c;
        c.destBuffer = &buf;
        c.bufferNumSamples = 128;
        c.isPlaying = true;
        while (!stop.load())
        {
            buf.clear();
            voice->applyToBuffer(c);
            const float v = buf.getSample(0, 0);
            // every block comes whole from one DSP (its level is one of the values set below)
            if (buf.getSample(1, 127) != v)
                badBlocks.fetch_add(1);
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 60; ++i)
    {
        voice->setDspName(juce::String(i % 2 == 0 ? b : a));
        voice->setZone("level", (float) (i % 5) / 10.0f);
    }
    voice->setDspName(juce::String(b));
    voice->setZone("level", 0.5f);
    const int seen = blocks.load();
    while (blocks.load() < seen + 3)
        std::this_thread::yield();
    stop = true;
    audio.join();

    EXPECT_EQ(badBlocks.load(), 0);
    voice->collectGarbage();
    auto out = renderBlock(*voice, 64);
    EXPECT_FLOAT_EQ(out.getSample(0, 10), 0.5f);
}

TEST_F(Instrument, InAnEngineRenderANoteShorterThanABlockStrikesOnItsOwnSample)
{
    edit->ensureNumberOfAudioTracks(1);
    auto* track = edit->getTrack(0);
    ASSERT_NE(track, nullptr);
    auto voice = make<FaustInstrumentPlugin>(strikeVoice(payload), 48000.0);
    track->getPluginList().insertPlugin(voice, 0);

    // 120 bpm: beat 0.25 is 0.125 s, sample 6000 at 48 kHz; the note lasts 48 samples,
    // so its note-on and note-off fall inside one 512-sample device block.
    auto* clip = track->insertMIDIClip({ 0.0, 1.0 });
    clip->getSequence().addNote(72, 0.25, 0.002, 110, 0);

    juce::AudioBuffer<float> out;
    engine::RenderOptions o;
    o.range = { 0.0, 0.25 };
    o.sampleRate = 48000.0;
    o.blockSize = 512;
    ASSERT_TRUE(engine::renderToBuffer(*edit, o, out));
    EXPECT_EQ(firstSound(out), 6000);
    EXPECT_GT(peak(out, 6000, 6048), 0.0f);
}

TEST_F(Instrument, StoppedASilentVoiceSleepsAfterItsTailAndWakesForANoteAsAFreshVoice)
{
    // a note played with the transport stopped (a live key), then silence
    auto slept = make<FaustInstrumentPlugin>(strikeVoice(payload));
    const bool stopped = false;
    renderBlock(*slept, 512, { noteOn(60, 100, 0), noteOff(60, 40) }, stopped);

    // the strike dies away, a tenth of a second of silence later the DSP stops running
    int blocks = 1;
    while (!slept->isAsleep() && blocks < 100)
    {
        renderBlock(*slept, 512, {}, stopped);
        ++blocks;
    }
    ASSERT_TRUE(slept->isAsleep());
    EXPECT_LE(blocks, 30) << "the strike ends after about 4000 samples; sleep follows 4410 samples later";
    const auto calls = slept->getComputeCalls();
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(peak(renderBlock(*slept, 512, {}, stopped)), 0.0f);
    EXPECT_EQ(slept->getComputeCalls(), calls) << "a sleeping voice still runs its DSP";

    // A note wakes it on its own sample, and it sounds as a fresh voice (within -90 dB): what
    // rang on silently behind the closed envelope was cleared when it went to sleep.
    auto fresh = make<FaustInstrumentPlugin>(strikeVoice(payload));
    const auto a = renderBlock(*slept, 512, { noteOn(64, 90, 200) }, stopped);
    const auto b = renderBlock(*fresh, 512, { noteOn(64, 90, 200) }, stopped);
    EXPECT_FALSE(slept->isAsleep());
    EXPECT_EQ(firstSound(a), 200);
    ASSERT_GT(peak(b), 0.0f);
    float diff = 0.0f;
    for (int i = 0; i < 512; ++i)
        diff = std::max(diff, std::abs(a.getSample(0, i) - b.getSample(0, i)));
    EXPECT_LE(diff, peak(b) * 3.2e-5f);
}

TEST_F(Instrument, AStoppedEditWhoseVoicesSleepRestsUntilANoteAControlOrANewDspArrives)
{
    edit->ensureNumberOfAudioTracks(2);
    auto voice = make<FaustInstrumentPlugin>(strikeVoice(payload));
    auto other = make<FaustInstrumentPlugin>(strikeVoice(payload));
    edit->getTrack(0)->getPluginList().insertPlugin(voice, 0);
    edit->getTrack(1)->getPluginList().insertPlugin(other, 0);
    edit->flushPlan();
    auto& playback = edit->getPlayback();
    auto run = [&] {
        juce::AudioBuffer<float> out(2, 512);
        out.clear();
        playback.process(out.getArrayOfWritePointers(), 2, 512);
        return out;
    };
    auto settle = [&] {
        for (int i = 0; i < 100; ++i)
        {
            const auto rested = playback.getNumRestingBlocks();
            run();
            if (playback.getNumRestingBlocks() > rested)
                return true;
        }
        return false;
    };

    edit->getTrack(0)->playGuideNote(60, 100);
    EXPECT_GT(peak(run()), 0.0f) << "a note played while stopped sounds in its own block";
    run();
    EXPECT_EQ(playback.getNumRestingBlocks(), 0u) << "a held note keeps the graph running";
    edit->getTrack(0)->turnOffGuideNotes();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(voice->isAsleep());
    EXPECT_TRUE(other->isAsleep());

    // resting: neither DSP nor graph runs
    const auto calls = voice->getComputeCalls() + other->getComputeCalls();
    const auto runs = playback.getNumGraphRuns();
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(peak(run()), 0.0f);
    EXPECT_EQ(voice->getComputeCalls() + other->getComputeCalls(), calls);
    EXPECT_EQ(playback.getNumGraphRuns(), runs);

    // each of these reaches the voice at the next block
    struct Case { const char* what; std::function<void()> act; };
    const std::vector<Case> cases {
        { "note", [&] { edit->getTrack(1)->playGuideNote(64, 90); edit->getTrack(1)->turnOffGuideNotes(); } },
        { "control", [&] { other->getAutomatableParameterByID("tone")->setParameter(0.3f, juce::dontSendNotification); } },
        { "new DSP", [&] { other->rebuildDsp(); } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(settle());
        const auto before = other->getComputeCalls();
        c.act();
        run();
        EXPECT_GT(other->getComputeCalls(), before);
    }
}

TEST_F(Instrument, PlayingRenderingAHeldGateOrAChangedControlKeepTheVoiceAwake)
{
    // Playing or rendering, a voice never sleeps: a render is the same with or without sleep.
    for (const bool rendering : { false, true })
    {
        auto voice = make<FaustInstrumentPlugin>(strikeVoice(payload));
        auto reference = make<FaustInstrumentPlugin>(strikeVoice(payload));
        reference->allowSleep(false);
        float diff = 0.0f;
        for (int i = 0; i < 60; ++i)
        {
            std::vector<engine::MidiEvent> ev;
            if (i % 25 == 0)
                ev = { noteOn(60 + i / 25, 100, 17), noteOff(60 + i / 25, 300) };
            const auto a = renderBlock(*voice, 512, ev, !rendering, rendering);
            const auto b = renderBlock(*reference, 512, ev, !rendering, rendering);
            for (int k = 0; k < 512; ++k)
                diff = std::max(diff, std::abs(a.getSample(0, k) - b.getSample(0, k)));
        }
        EXPECT_FALSE(voice->isAsleep());
        EXPECT_EQ(diff, 0.0f) << (rendering ? "rendering" : "playing");
        EXPECT_EQ(voice->getComputeCalls(), reference->getComputeCalls());
    }

    // a live key held (transport stopped) after its strike has died away: silent, but the gate is open
    auto held = make<FaustInstrumentPlugin>(strikeVoice(payload));
    renderBlock(*held, 512, { noteOn(60, 100, 0) }, false);
    for (int i = 0; i < 40; ++i)
        renderBlock(*held, 512, {}, false);
    EXPECT_EQ(held->getHeldNote(), 60);
    EXPECT_FALSE(held->isAsleep());

    // asleep, a parameter change (automation, a knob) or the transport starting runs the DSP again
    auto voice = make<FaustInstrumentPlugin>(strikeVoice(payload));
    const auto sleep = [&] {
        for (int i = 0; i < 30 && !voice->isAsleep(); ++i)
            renderBlock(*voice, 512, {}, false);
        return voice->isAsleep();
    };
    ASSERT_TRUE(sleep());
    auto calls = voice->getComputeCalls();
    voice->getAutomatableParameterByID("tone")->setParameter(0.2f, juce::dontSendNotification);
    renderBlock(*voice, 512, {}, false);
    EXPECT_GT(voice->getComputeCalls(), calls);
    ASSERT_TRUE(sleep());
    calls = voice->getComputeCalls();
    renderBlock(*voice, 512, {}, true);
    EXPECT_GT(voice->getComputeCalls(), calls);
    EXPECT_FALSE(voice->isAsleep());
}

TEST_F(Instrument, OverSilenceTheVoiceWritesWhatItWouldAddAndAGuardedSpikeLeavesSilence)
{
    // A voice over a destination the engine reports silent writes its output
    // in place: the same samples it adds over audio, a mono voice on both
    // sides, a note inside the block included, stopped or rendering.
    struct Case { const char* what; const char* source; bool rendering; };
    const Case cases[] = {
        { "stereo, rendering", "process = os.osc(hslider(\"freq\", 440, 20, 4000, 1)) * hslider(\"gain\", 1, 0, 1, 0.01)"
                               " * button(\"gate\") <: _, _ * 0.5;", true },
        { "mono, stopped", "process = os.osc(hslider(\"freq\", 440, 20, 4000, 1)) * hslider(\"gain\", 1, 0, 1, 0.01)"
                           " * button(\"gate\");", false },
    };
    for (auto& k : cases)
    {
        const auto name = uniqueName("inplace_voice");
        payload.write(name, std::string("import(\"stdfaust.lib\");\n") + k.source);
        auto inPlace = make<FaustInstrumentPlugin>(name);
        auto added = make<FaustInstrumentPlugin>(name);
        ASSERT_TRUE(inPlace->hasDsp()) << k.what << ": " << inPlace->getLastError();
        constexpr float under = 0.25f;
        for (int block = 0; block < 3; ++block)
        {
            std::vector<engine::MidiEvent> ev;
            if (block == 0)
                ev = { noteOn(69, 127, 100) };
            juce::AudioBuffer<float> silent(2, 256), busy(2, 256);
            silent.clear();
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill(busy.getWritePointer(ch), under, 256);
            for (auto* b : { &silent, &busy })
            {
                engine::PluginRenderContext c;
                c.destBuffer = b;
                c.bufferNumSamples = 256;
                c.bufferForMidiMessages = { ev.data(), (int) ev.size() };
                c.isPlaying = k.rendering;
                c.isRendering = k.rendering;
                c.destIsSilent = b == &silent;
                (b == &silent ? *inPlace : *added).applyToBuffer(c);
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_NEAR(silent.getSample(ch, i) + under, busy.getSample(ch, i), 1.0e-6f)
                        << k.what << " block " << block << " channel " << ch << " sample " << i;
            if (block == 0)
            {
                EXPECT_EQ(silent.getSample(0, 99), 0.0f) << k.what << ": before the note";
                EXPECT_GT(peak(silent, 100), 0.1f) << k.what;
            }
        }
    }

    // an output of infinity written in place is replaced by silence and counted
    const auto spike = uniqueName("inplace_spike");
    payload.write(spike, "process = 1.0 / hslider(\"den\", 1, 0, 1, 0.01);");
    auto voice = make<FaustInstrumentPlugin>(spike);
    voice->setZone("den", 0.0f);
    juce::AudioBuffer<float> b(2, 64);
    b.clear();
    engine::PluginRenderContext c;
    c.destBuffer = &b;
    c.bufferNumSamples = 64;
    c.isRendering = true;
    c.destIsSilent = true;
    voice->applyToBuffer(c);
    EXPECT_EQ(peak(b), 0.0f);
    EXPECT_EQ(b.getMagnitude(1, 0, 64), 0.0f);
    EXPECT_EQ(voice->getNonFiniteBlockCount(), 1);
}
