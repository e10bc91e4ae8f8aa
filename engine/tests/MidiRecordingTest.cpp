/*
 * Drives MIDI and audio input through an engine whose ports and recording device are fakes, and
 * checks what gets played, recorded and sent. Messages enter through the fake backend's play() and
 * leave through its shared port, which is read after flushing the outputs. In most tests time
 * moves only when run() renders on the test thread, so an event placed between two runs has an
 * exact sample position. The tests of sleeping threads wait in real time instead and compare wake
 * or render counters.
 */
#include <unistd.h>
#include "DeviceWaits.h"
#include "LiveTestUtil.h"

#include "engine/live/EditLive.h"
#include "engine/live/MidiDevices.h"
#include "engine/live/Recording.h"
#include "engine/model/WaveClip.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

using namespace engine;
using namespace engine::livetest;

namespace
{
/** Ports that exist only in the test. */
class FakeMidiBackend : public MidiBackend
{
public:
    struct Port : public MidiOutputPort
    {
        void send (const juce::MidiMessage& m) override
        {
            // The engine may send from its output thread while the test reads, so both sides take
            // the lock.
            const juce::ScopedLock sl (lock);
            sent.push_back (m);
        }
        std::vector<juce::MidiMessage> messages()
        {
            // Returns a copy made under the lock, so the caller can walk it while more messages
            // arrive.
            const juce::ScopedLock sl (lock);
            return sent;
        }
        juce::CriticalSection lock;
        std::vector<juce::MidiMessage> sent;
    };

    // A test unplugs a port by erasing it here; nothing is announced, so it has to ask for a
    // rescan afterwards.
    std::vector<MidiPortInfo> inputs { { "in-a", "Keys A" }, { "in-b", "Pads B" } };
    std::vector<MidiPortInfo> outputs { { "out-a", "Synth Out" } };
    // Holds the callback of each input that is open right now, so a missing entry means the port
    // is closed.
    std::map<juce::String, juce::MidiInputCallback*> open;
    // Shared with the handles given out by openOutput, so the sent messages survive when the
    // engine closes its output.
    std::shared_ptr<Port> port = std::make_shared<Port>();

    std::vector<MidiPortInfo> getInputs() override { return inputs; }
    std::vector<MidiPortInfo> getOutputs() override { return outputs; }
    bool openInput (const juce::String& id, juce::MidiInputCallback* cb) override { open[id] = cb; return true; }
    void closeInput (const juce::String& id, juce::MidiInputCallback*) override { open.erase (id); }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override
    {
        // The engine needs an output it can own and destroy. This handle passes messages on to the
        // shared port, whichever identifier was asked for.
        struct Forward : public MidiOutputPort
        {
            std::shared_ptr<Port> p;
            void send (const juce::MidiMessage& m) override { p->send (m); }
        };
        auto f = std::make_unique<Forward>();
        f->p = port;
        return f;
    }

    /** A message arriving from a port (nothing when the port is not open). */
    void play (const juce::String& id, const juce::MidiMessage& m)
    {
        // The callback runs on the calling thread and has returned before play() does, so the next
        // run() comes after the message. The engine gets a null source device.
        if (auto it = open.find (id); it != open.end())
            it->second->handleIncomingMidiMessage (nullptr, m);
    }
};

/** A temporary recordings folder, made before the engine that uses it. */
struct RecordingsFolder
{
    RecordingsFolder() { dir.createDirectory(); }
    ~RecordingsFolder() { dir.deleteRecursively(); }
    // The process id and the search for an unused name keep parallel test runs in separate
    // folders.
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-recordings-" + juce::String (::getpid()), "");
};

// The order of the bases matters: the folder is built before LiveFixture, which is given its path,
// and is deleted after the engine that writes into it has gone.
struct MidiTest : public ::testing::Test, public RecordingsFolder, public LiveFixture
{
    MidiTest() : LiveFixture (dir)
    {
        auto b = std::make_unique<FakeMidiBackend>();
        // The raw pointer is taken before ownership moves to the MIDI devices; it is valid for as
        // long as they keep this backend.
        backend = b.get();
        getMidiDevices (engine).setBackend (std::move (b));
    }

    /** Routes input "in-a" to track t, monitored, recording when asked. */
    InputDeviceInstance& route (Edit& e, AudioTrack& t, bool record)
    {
        // Enabling and monitoring are set on the device, which belongs to the engine, while target
        // and recording are set on the edit's own instance of it. A second edit therefore needs
        // its own route() call.
        auto* dev = getMidiDevices (engine).findMidiInDevice ("in-a");
        dev->setEnabled (true);
        dev->setMonitorMode (MonitorMode::on);
        for (auto* inst : e.getAllInputDevices())
            if (&inst->getInputDevice() == dev)
            {
                EXPECT_TRUE (inst->setTarget (t.itemID, true, nullptr, 0));
                inst->setRecordingEnabled (t.itemID, record);
                return *inst;
            }
        // There is no instance to return a reference to; the exception makes the test fail here.
        throw std::runtime_error ("no instance");
    }

    juce::ScopedJuceInitialiser_GUI gui;
    FakeMidiBackend* backend = nullptr;
};

/** The MIDI log at rest between events: a stopped edit with it may rest. */
class RestingMidiLog : public MidiLogPlugin
{
public:
    // Hides the base's name, and getPluginType returns this one, so both log types can be
    // registered in the same engine; the fixture has already registered the plain one.
    static inline const char* xmlTypeName = "testRestingMidiLog";
    using MidiLogPlugin::MidiLogPlugin;
    juce::String getPluginType() override { return xmlTypeName; }
    bool isAtRest() const noexcept override { return true; }
};

// Leaves out length and velocity and is compared with exact doubles, so it suits starts that come
// out exactly, such as beat 1.0.
std::vector<std::pair<int, double>> notesOf (const std::vector<MidiList::Note>& notes)
{
    std::vector<std::pair<int, double>> r;
    for (auto& n : notes)
        r.push_back ({ n.noteNumber, n.startBeat });
    return r;
}
} // namespace

//==============================================================================
TEST_F (MidiTest, InputsAreEnabledByIdentifierAndReachOnlyTheTrackTheyAreRoutedTo)
{
    auto& devices = getMidiDevices (engine);
    auto ins = devices.getMidiInDevices();
    ASSERT_EQ (ins.size(), 2u);
    EXPECT_EQ (ins[0]->identifier, "in-a");
    EXPECT_EQ (ins[1]->getName(), "Pads B");
    EXPECT_EQ (ins[0]->getDeviceType(), InputDeviceType::physicalMidiDevice);

    auto edit = newEdit (2);
    route (*edit, *edit->getTrack (1), false);
    EXPECT_TRUE (devices.findMidiInDevice ("in-a")->isEnabled());
    EXPECT_FALSE (devices.findMidiInDevice ("in-b")->isEnabled());

    // run() flushes the plan before each block, so this block is already rendered with the new
    // route. The notes then arrive between two blocks.
    run (*edit, 512);
    backend->play ("in-a", juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90));
    backend->play ("in-b", juce::MidiMessage::noteOn (1, 65, (juce::uint8) 90));   // not enabled: never heard
    run (*edit, 512);
    EXPECT_TRUE (logOf (*edit->getTrack (0)).noteOns().empty());
    auto ons = logOf (*edit->getTrack (1)).noteOns();
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].message.getNoteNumber(), 64);
    // The log adds the block's edit start to the event's offset. One block was rendered before,
    // yet the start is still 0 because a stopped transport does not advance.
    EXPECT_EQ (ons[0].sample, 0);   // the transport is stopped: live input still sounds

    // monitoring off: routed but silent
    devices.findMidiInDevice ("in-a")->setMonitorMode (MonitorMode::off);
    backend->play ("in-a", juce::MidiMessage::noteOn (1, 66, (juce::uint8) 90));
    run (*edit, 512);
    // The log keeps growing over the test, so the one entry is the earlier note 64 and note 66
    // added nothing.
    EXPECT_EQ (logOf (*edit->getTrack (1)).noteOns().size(), 1u);

    // an unplugged port disappears from the list and stops delivering
    backend->inputs.erase (backend->inputs.begin());
    devices.rescanMidiDeviceList();
    EXPECT_EQ (devices.getMidiInDevices().size(), 1u);
    // The device object can still be found after its port has gone; it is just no longer enabled.
    EXPECT_FALSE (devices.findMidiInDevice ("in-a")->isEnabled());
    EXPECT_EQ (backend->open.count ("in-a"), 0u);
}

// At 120 bpm a beat is 0.5 s or 24000 samples, so the recording starts at beat 2 and each run
// below ends on a whole or half beat.
TEST_F (MidiTest, RecordingFromAPositionKeepsTheNotesAsAClipWhenStopped)
{
    auto edit = newEdit (1);
    auto& track = *edit->getTrack (0);
    route (*edit, track, true);
    edit->getTransport().setPosition (1.0);
    ASSERT_TRUE (edit->getTransport().record (false, false));
    EXPECT_TRUE (edit->getTransport().isRecording());

    run (*edit, 24000, 480);                                   // to 1.5 s (beat 3)
    backend->play ("in-a", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    run (*edit, 12000, 480);                                   // to 1.75 s
    backend->play ("in-a", juce::MidiMessage::noteOff (1, 60));
    backend->play ("in-a", juce::MidiMessage::noteOn (1, 67, (juce::uint8) 50));   // held at the stop
    run (*edit, 12000, 480);
    // The clip is made before stop() returns; no further block is rendered before it is looked
    // for.
    edit->getTransport().stop();
    EXPECT_FALSE (edit->getTransport().isRecording());

    ASSERT_EQ (track.getNumClips(), 1);
    auto* clip = dynamic_cast<MidiClip*> (track.getClips()[0].get());
    ASSERT_NE (clip, nullptr);
    EXPECT_NEAR (clip->getPosition().getStart(), 1.0, 1.0e-9);
    // The clip covers everything rendered, not just the notes: 24000 + 12000 + 12000 samples are
    // 1.0 s after the start at 1.0.
    EXPECT_NEAR (clip->getPosition().getEnd(), 2.0, 1.0e-9);
    auto& notes = clip->getSequence().getNotes();
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].noteNumber, 60);
    // Note starts count from the clip: played at beat 3, less the clip's start at beat 2. Its
    // 12000 samples until the note-off are half a beat.
    EXPECT_NEAR (notes[0].startBeat, 1.0, 1.0e-9);
    EXPECT_NEAR (notes[0].lengthInBeats, 0.5, 1.0e-9);
    EXPECT_EQ (notes[0].velocity, 100);
    EXPECT_EQ (notes[1].noteNumber, 67);
    EXPECT_NEAR (notes[1].lengthInBeats, 0.5, 1.0e-9);   // closed at the stop

    // a discarded recording leaves nothing
    ASSERT_TRUE (edit->getTransport().record (false, false));
    run (*edit, 4800, 480);
    backend->play ("in-a", juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100));
    run (*edit, 4800, 480);
    edit->getTransport().stop (true);
    // The one clip left is that of the first recording.
    EXPECT_EQ (track.getNumClips(), 1);
}

TEST_F (MidiTest, LoopRecordingKeepsEachPassAsATakeUnlessMerging)
{
    // Each mode gets a fresh edit, but the input device stays with the engine, so the merge
    // setting has to be written in both rounds.
    for (bool merge : { false, true })
    {
        auto edit = newEdit (1);
        auto& track = *edit->getTrack (0);
        route (*edit, track, true);
        getMidiDevices (engine).findMidiInDevice ("in-a")->setMergeRecordings (merge);
        auto& transport = edit->getTransport();
        transport.setLoopRange ({ 0.0, 1.0 });                  // two beats, 48000 samples
        transport.setLooping (true);
        transport.setPosition (0.0);
        ASSERT_TRUE (transport.record (false, false));

        // The three runs add up to 48000 samples, exactly one loop, so each pass begins at the
        // loop start and its note lands on beat 1. The note numbers 60, 61 and 62 tell the passes
        // apart.
        for (int p = 0; p < 3; ++p)
        {
            run (*edit, 24000, 480);                             // to beat 1 of the pass
            backend->play ("in-a", juce::MidiMessage::noteOn (1, 60 + p, (juce::uint8) 100));
            run (*edit, 12000, 480);
            backend->play ("in-a", juce::MidiMessage::noteOff (1, 60 + p));
            run (*edit, 12000, 480);                             // to the loop end
        }
        // Goes 4800 samples into a fourth pass, so the stop falls inside a pass in which no note
        // was played.
        run (*edit, 4800, 480);
        transport.stop();

        ASSERT_EQ (track.getNumClips(), 1) << merge;
        auto* clip = dynamic_cast<MidiClip*> (track.getClips()[0].get());
        ASSERT_NE (clip, nullptr);
        // The clip is as long as the loop, though 3.1 s were rendered.
        EXPECT_NEAR (clip->getPosition().getEnd(), 1.0, 1.0e-9);
        if (merge)
        {
            // Merged, the notes of all passes lie over each other in one sequence, each at its
            // beat within the loop.
            EXPECT_FALSE (clip->hasAnyTakes());
            EXPECT_EQ (notesOf (clip->getSequence().getNotes()),
                       (std::vector<std::pair<int, double>> { { 60, 1.0 }, { 61, 1.0 }, { 62, 1.0 } }));
        }
        else
        {
            // three passes; the fourth, stopped before anything was played, is not kept
            ASSERT_EQ (clip->getNumTakes(), 3);
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ (notesOf (clip->getTake (p)), (std::vector<std::pair<int, double>> { { 60 + p, 1.0 } })) << p;
            // Takes count from 0 and the last kept pass is the current one. The clip's sequence
            // shows the current take, so choosing take 1 swaps note 62 for note 61.
            EXPECT_EQ (clip->getCurrentTakeIndex(), 2);
            EXPECT_EQ (notesOf (clip->getSequence().getNotes()), (std::vector<std::pair<int, double>> { { 62, 1.0 } }));
            clip->setCurrentTake (1);
            EXPECT_EQ (notesOf (clip->getSequence().getNotes()), (std::vector<std::pair<int, double>> { { 61, 1.0 } }));
        }
    }
}

TEST_F (MidiTest, ClockFollowsTheTransportWithStartStopAndSongPosition)
{
    auto& devices = getMidiDevices (engine);
    auto outs = devices.getMidiOutDevices();
    ASSERT_EQ (outs.size(), 1u);
    outs[0]->setEnabled (true);
    outs[0]->setSendingClock (true);
    EXPECT_TRUE (outs[0]->isSendingClock());

    auto edit = newEdit (1, 90.0);   // a clock every 48000 * 60 / 90 / 24 = 1333.33 samples
    auto& transport = edit->getTransport();
    run (*edit, 1024);               // stopped: nothing
    transport.play();
    // 333 does not divide the clock interval, so clocks fall inside blocks and their offsets are
    // tested too. The last block is cut to 20 samples to end at 20000.
    run (*edit, 20000, 333);
    transport.stop();
    // Rendered with the transport stopped: it must add no clock, and the one stop expected carries
    // sample 20000, where playing ended.
    run (*edit, 333);
    transport.setPosition (4.0);     // 6 beats = 24 sixteenths
    transport.play();
    run (*edit, 5000, 500);
    transport.stop();
    run (*edit, 500);
    // Sending is done by a separate thread, so the port is complete only after the flush.
    devices.flushOutputs();

    auto sent = backend->port->messages();
    std::vector<juce::int64> clocks;
    std::vector<juce::String> others;
    for (auto& m : sent)
    {
        // Time stamps are edit time in seconds: after the jump to 4.0 s the first one becomes
        // sample 192000, not the number of samples rendered so far.
        const auto sample = (juce::int64) std::llround (m.getTimeStamp() * rate);
        if (m.isMidiClock())
            clocks.push_back (sample);
        else if (m.isMidiStart())
            others.push_back ("start@" + juce::String (sample));
        else if (m.isMidiStop())
            others.push_back ("stop@" + juce::String (sample));
        else if (m.isMidiContinue())
            others.push_back ("continue@" + juce::String (sample));
        else if (m.isSongPositionPointer())
            others.push_back ("spp" + juce::String (m.getSongPositionPointerMidiBeat()));
    }
    // Playing from 0 sends a start. Playing from elsewhere sends the song position, here 24
    // sixteenths, and then a continue. The second stop is at 192000 + 5000.
    EXPECT_EQ (others, (std::vector<juce::String> { "start@0", "stop@20000", "spp24", "continue@192000", "stop@197000" }));

    std::vector<juce::int64> expected;
    const double perClock = rate * 60.0 / 90.0 / 24.0;
    // A clock belongs to the first whole sample at or after its exact time: 0, 1334, 2667, 4000.
    // Taking off 1e-6 keeps a product a hair above 4000 from becoming 4001. The last one is k = 14
    // at 18667, since k = 15 falls on 20000, where playing has stopped.
    for (int k = 0; k * perClock < 20000.0; ++k)
        expected.push_back ((juce::int64) std::ceil (k * perClock - 1.0e-6));
    // 6 beats are 144 whole clocks, so the grid starts afresh exactly at 192000. Four clocks fit,
    // the last at 196000; the next would be at 197333.
    for (int k = 0; 192000 + k * perClock < 197000.0; ++k)
        expected.push_back ((juce::int64) std::ceil (192000 + k * perClock - 1.0e-6));
    EXPECT_EQ (clocks, expected);

    // a stopped edit beside the playing one (a rebuild) does not stop the clock
    auto other = newEdit (1, 90.0);
    transport.setPosition (0.0);
    transport.play();
    run (*edit, 4000, 500);
    // Both edits use the outputs of the same engine, so this stopped edit renders into the middle
    // of the other one's clock.
    run (*other, 4000, 500);
    run (*edit, 4000, 500);
    transport.stop();
    run (*edit, 500);
    devices.flushOutputs();
    int stops = 0, clocksSeen = 0;
    // `sent` is still the earlier snapshot, so counting begins with the first message of this
    // part.
    for (size_t i = sent.size(); i < backend->port->messages().size(); ++i)
    {
        stops += backend->port->messages()[i].isMidiStop() ? 1 : 0;
        clocksSeen += backend->port->messages()[i].isMidiClock() ? 1 : 0;
    }
    EXPECT_EQ (stops, 1);
    EXPECT_EQ (clocksSeen, 6);   // 8000 samples of playing: clocks at 0, 1333.3, ... 6666.7
    // A new snapshot, so that the last check compares against everything sent up to here.
    sent = backend->port->messages();

    // clock off: the next run sends nothing but a stop was already sent
    outs[0]->setSendingClock (false);
    transport.play();
    run (*edit, 2000);
    devices.flushOutputs();
    // The total is unchanged, so neither a start nor a clock went out.
    EXPECT_EQ (backend->port->messages().size(), sent.size());
}

//==============================================================================
TEST_F (MidiTest, AudioInputIsWrittenToAWaveFileAndBecomesAClipWhereItWasRecorded)
{
    auto* device = openFakeRecordingDevice (engine.getDeviceManager());
    ASSERT_NE (device, nullptr);

    auto edit = newEdit (1);
    auto& track = *edit->getTrack (0);
    WaveInputDevice* wave = nullptr;
    InputDeviceInstance* instance = nullptr;
    // The edit lists its MIDI inputs here as well; the cast picks out the wave input, and its
    // instance is kept for routing.
    for (auto* i : edit->getAllInputDevices())
        if (auto* w = dynamic_cast<WaveInputDevice*> (&i->getInputDevice()))
        {
            wave = w;
            instance = i;
        }
    ASSERT_NE (wave, nullptr);
    // The two channels of the fake device form one stereo input.
    EXPECT_EQ (wave->getName(), "In 1 + In 2");
    EXPECT_EQ (wave->getDeviceType(), InputDeviceType::waveDevice);
    wave->setEnabled (true);
    wave->setMonitorMode (MonitorMode::off);
    ASSERT_TRUE (instance->setTarget (track.itemID, true));
    instance->setRecordingEnabled (track.itemID, true);

    auto& transport = edit->getTransport();
    transport.setPosition (0.5);
    ASSERT_TRUE (transport.record (false, false));
    // Each turn delivers 480 input samples and then moves the edit on by 480, so the two stay
    // level. 100 turns make 48000 samples, or 1.0 s.
    for (int i = 0; i < 100; ++i)
    {
        device->pump (480);
        run (*edit, 480, 480);
    }
    transport.stop();

    ASSERT_EQ (track.getNumClips(), 1);
    auto* clip = dynamic_cast<WaveClip*> (track.getClips()[0].get());
    ASSERT_NE (clip, nullptr);
    // The fake device reports no latency either way, so the clip starts exactly where the
    // recording did.
    EXPECT_NEAR (clip->getPosition().getStart(), 0.5, 1.0e-9);
    EXPECT_NEAR (clip->getPosition().getLength(), 1.0, 1.0e-9);
    const auto file = clip->getSourceFile();
    EXPECT_TRUE (file.isAChildOf (dir));

    juce::WavAudioFormat wav;
    // The reader takes over the stream, and the flag deletes it if the file cannot be opened as
    // WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, 48000);
    juce::AudioBuffer<float> data (2, 48000);
    reader->read (&data, 0, 48000, 0, true, true);
    // The device's signal rises by 1e-5 per sample, so a value tells its place: sample 47999 is
    // 0.57999 on the left and 0.67999 on the right. A shift of two samples, or swapped channels,
    // would fail. 4799 is the last sample of the tenth block.
    for (int i : { 0, 1, 4799, 47999 })
    {
        EXPECT_NEAR (data.getSample (0, i), 0.1 + i * 1.0e-5, 1.0e-5) << i;
        EXPECT_NEAR (data.getSample (1, i), 0.2 + i * 1.0e-5, 1.0e-5) << i;
    }

    // a discarded recording leaves neither a clip nor a file
    ASSERT_TRUE (transport.record (false, false));
    for (int i = 0; i < 10; ++i)
    {
        device->pump (480);
        run (*edit, 480, 480);
    }
    transport.stop (true);
    EXPECT_EQ (track.getNumClips(), 1);
    // The one file is that of the clip kept above, and discarding is not reported as a problem.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_TRUE (edit->getLive().inputs.getRecordingProblems().isEmpty());

    // a recordings folder that cannot take a file: the recording does not
    // start and says why (a file where the folder should be stops root too)
    const auto moved = dir.getSiblingFile (dir.getFileName() + "-kept");
    // Moves the folder aside with the kept recording in it, then puts a plain file at its path.
    ASSERT_TRUE (dir.moveFileTo (moved));
    ASSERT_TRUE (dir.replaceWithText ("not a folder"));
    EXPECT_FALSE (transport.record (false, false));
    EXPECT_FALSE (transport.isRecording());
    const auto problems = edit->getLive().inputs.getRecordingProblems();
    ASSERT_EQ (problems.size(), 1);
    EXPECT_TRUE (problems[0].startsWith ("cannot write the recording of")) << problems[0];
    EXPECT_EQ (track.getNumClips(), 1);
    // Puts the folder back under its own name, or the fixture's teardown would leave the moved one
    // behind.
    dir.deleteFile();
    ASSERT_TRUE (moved.moveFileTo (dir));
}

TEST_F (MidiTest, TheOutputThreadSleepsWhileNoOutputIsOpenAndWakesWhenOneOpens)
{
    auto& devices = getMidiDevices (engine);
    auto* out = devices.findMidiOutDevice ("out-a");
    ASSERT_NE (out, nullptr);
    ASSERT_FALSE (out->isEnabled());

    // a message sent while nothing is open goes nowhere, and the thread stays asleep
    out->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    // The counter is read after the send, so a wake during the wait counts. Up to two are
    // tolerated; a thread polling every 100 ms would reach about four.
    const auto before = devices.outputThreadWakeups();
    juce::Thread::sleep (400);
    EXPECT_LE (devices.outputThreadWakeups() - before, 2u) << "the thread polls with no output open";

    // opening the port wakes it: a message reaches the port promptly, and the dropped one never does
    out->setEnabled (true);
    out->sendMessageNow (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90));
    devices.flushOutputs (20000);
    const auto sent = backend->port->messages();
    // A single message shows that note 60 was dropped rather than kept until the port opened.
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].getNoteNumber(), 64);

    // closed again, it goes back to sleep
    out->setEnabled (false);
    // Gives the thread time to deal with the closing before the counter is read.
    juce::Thread::sleep (50);
    const auto closed = devices.outputThreadWakeups();
    juce::Thread::sleep (400);
    EXPECT_LE (devices.outputThreadWakeups() - closed, 2u);
}

// The null device sleeps while the stopped edit rests; a note from a MIDI
// input and a launched clip each wake it (the backstop is far beyond the
// test's waits, so a missed wake fails).
TEST_F (MidiTest, ALiveNoteAndALaunchedClipWakeASleepingNullDevice)
{
    engine.getPluginManager().createBuiltInType<RestingMidiLog>();
    auto& dm = engine.getDeviceManager();
    dm.initialise (false);
    dm.setNullDeviceBackstop (600000);
    {
        // Built by hand instead of with newEdit, whose plain log does not declare itself at rest.
        // The scope destroys the edit before the devices are closed.
        Edit e (engine);
        e.ensureNumberOfAudioTracks (1);
        auto* t = e.getTrack (0);
        t->getPluginList().insertPlugin (e.getPluginCache().createNewPlugin (RestingMidiLog::xmlTypeName), 0);
        route (e, *t, false);
        e.getSceneList().ensureNumberOfScenes (1);
        // Without quantisation the launch is not held back to a beat or bar.
        e.getLaunchQuantisation().setType (LaunchQType::none);
        auto* clip = t->getClipSlotList().getSlot (0)->insertMIDIClip ("loop", { 0.0, 1.0 });
        clip->getSequence().addNote (60, 0.0, 0.5, 100, 0);
        // The device renders this edit, not run(), so the changes above have to be flushed here
        // before attaching.
        e.flushPlan();
        auto& playback = e.getPlayback();
        ASSERT_TRUE (playback.attachToDevice());
        // The device must be asleep before each step; while awake it renders anyway, and a rising
        // count would prove nothing.
        ASSERT_TRUE (engine::testing::deviceFallsAsleep (dm));

        auto runs = playback.getNumGraphRuns();
        backend->play ("in-a", juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100));
        EXPECT_TRUE (engine::testing::holdsSoon ([&] { return playback.getNumGraphRuns() > runs; })) << "a live note was not heard";
        // Ends the live note, then waits for sleep again so that the next step starts from rest.
        backend->play ("in-a", juce::MidiMessage::noteOff (1, 50));
        ASSERT_TRUE (engine::testing::deviceFallsAsleep (dm));

        // stopped, a launch is taken in by the next block and waits for the transport
        runs = playback.getNumGraphRuns();
        clip->getLaunchHandle()->play();
        EXPECT_TRUE (engine::testing::holdsSoon ([&] { return playback.getNumGraphRuns() > runs; })) << "a launch was not taken in";
        ASSERT_TRUE (engine::testing::deviceFallsAsleep (dm));
        // Read again while asleep, because the launch itself has raised the count.
        runs = playback.getNumGraphRuns();
        clip->getLaunchHandle()->stop();
        EXPECT_TRUE (engine::testing::holdsSoon ([&] { return playback.getNumGraphRuns() > runs; })) << "a stop was not taken in";
        ASSERT_TRUE (engine::testing::deviceFallsAsleep (dm));
        // Takes the edit off the device before the edit is destroyed at the end of the scope.
        playback.detachFromDevice();
    }
    dm.closeDevices();
}
