// The launcher, live MIDI input with recording, and MIDI clock on the audio
// thread of the null device, under the allocation trap (and, in sanitized
// builds, under ThreadSanitizer instead).

#include <unistd.h>
#include "AllocationTrap.h"
#include "LiveTestUtil.h"

#include "engine/live/EditLive.h"
#include "engine/live/MidiDevices.h"
#include "engine/live/Recording.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

using namespace engine;
using namespace engine::livetest;

namespace
{
// An in-process MIDI backend with one fixed input and one fixed output. Sending does nothing but
// bump an atomic counter, so the backend adds no allocation or lock of its own to the threads
// being watched.
class QuietBackend : public MidiBackend
{
public:
    struct Sink : public MidiOutputPort
    {
        void send (const juce::MidiMessage&) override { sent.fetch_add (1); }
        // Atomic because the test thread reads the count while another thread may still be
        // sending.
        std::atomic<int> sent { 0 };
    };
    std::vector<MidiPortInfo> getInputs() override { return { { "in", "In" } }; }
    std::vector<MidiPortInfo> getOutputs() override { return { { "out", "Out" } }; }
    // Holds one callback at a time, not owned: a second open replaces the first, and closing
    // clears it. The test calls through this pointer to play the part of the MIDI driver.
    bool openInput (const juce::String&, juce::MidiInputCallback* cb) override { callback = cb; return true; }
    void closeInput (const juce::String&, juce::MidiInputCallback*) override { callback = nullptr; }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override
    {
        // The caller owns and may destroy the port it gets, so the port only points at the sink.
        // The count lives in the backend and outlasts any port, but a port must not send once the
        // backend is gone.
        struct Forward : public MidiOutputPort
        {
            Sink* s;
            void send (const juce::MidiMessage& m) override { s->send (m); }
        };
        auto f = std::make_unique<Forward>();
        f->s = &sink;
        return f;
    }
    juce::MidiInputCallback* callback = nullptr;
    Sink sink;
};
} // namespace

TEST (LiveRealtime, LauncherInputsRecordingAndClockDoNotAllocateOnTheAudioThread)
{
    // under a sanitizer the same run checks for races, without the allocation count
    juce::ScopedJuceInitialiser_GUI gui;
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-rt-rec-" + juce::String (::getpid()), "");
    {
        LiveFixture f (folder);
        auto& engine = f.engine;
        auto backendOwner = std::make_unique<QuietBackend>();
        // Taken before ownership moves away on the next line; the test needs it later to inject
        // input and read the sent count.
        auto* backend = backendOwner.get();
        getMidiDevices (engine).setBackend (std::move (backendOwner));
        auto* out = getMidiDevices (engine).findMidiOutDevice ("out");
        out->setEnabled (true);
        out->setSendingClock (true);
        engine.getDeviceManager().setPreferredFormat (rate, 256);
        engine.getDeviceManager().initialise (false);
        {
            // At 240 bpm a beat lasts 0.25 s, so the slot clips below are one, two and three beats
            // long.
            auto edit = f.newEdit (2, 240.0);
            for (auto* t : edit->getTracks())
                LiveFixture::logOf (*t).events.reserve (1 << 16);   // the test's log must not grow on the audio thread
            edit->getSceneList().ensureNumberOfScenes (3);
            edit->getLaunchQuantisation().setType (LaunchQType::quarter);
            for (auto* t : edit->getTracks())
                for (int s = 0; s < 3; ++s)
                {
                    auto* c = t->getClipSlotList().getSlot (s)->insertMIDIClip ("loop", { 0.0, 0.25 * (s + 1) });
                    for (int n = 0; n < 4; ++n)
                        c->getSequence().addNote (60 + n + s, n * 0.25, 0.2, 100, 0);
                    c->getFollowActions().addAction (FollowAction::trackAny, 0.5f);
                    c->getFollowActions().addAction (FollowAction::globalPlayAgain, 0.5f);
                }
            auto* in = getMidiDevices (engine).findMidiInDevice ("in");
            in->setEnabled (true);
            in->setMonitorMode (MonitorMode::on);
            for (auto* inst : edit->getAllInputDevices())
                if (&inst->getInputDevice() == in)
                {
                    // Track 0 both monitors the input and records it, while its slots are playing.
                    inst->setTarget (edit->getTrack (0)->itemID, true);
                    inst->setRecordingEnabled (edit->getTrack (0)->itemID, true);
                }
            // Building the context and applying pending plan changes comes before the watch is
            // installed, so this setup stays out of the watched blocks.
            edit->getTransport().ensureContextAllocated();
            edit->flushPlan();

            watchedBlocks = 0;
            setRealtimeWatch (&watch);
            ASSERT_TRUE (edit->getTransport().record (false, false));
            // At least 1.2 s of load: a scene launch every ten steps (0, 1, 2, 0, 1, 2), and a
            // note event at each step. Odd steps release the note of the step before: step 2
            // starts pitch 42 and step 3 ends it.
            for (int i = 0; i < 60; ++i)
            {
                if (i % 10 == 0)
                    edit->getSceneList().launchScene ((i / 10) % 3);
                if (backend->callback != nullptr)
                    backend->callback->handleIncomingMidiMessage (nullptr, i % 2 == 0 ? juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 90)
                                                                                       : juce::MidiMessage::noteOff (1, 40 + i - 1));
                juce::Thread::sleep (20);
            }
            // a loaded machine may have rendered fewer blocks by now
            for (int i = 0; i < 1000 && watchedBlocks.load() <= 50; ++i)
                juce::Thread::sleep (20);
            // Stops while the watch is still installed, so blocks rendered during the stop are
            // checked too.
            edit->getTransport().stop();
            setRealtimeWatch (nullptr);
            EXPECT_GT (watchedBlocks.load(), 50);
            EXPECT_EQ (edit->getTrack (0)->getNumClips(), 1);   // the recording was kept
            edit->getTransport().freePlaybackContext();
        }
        getMidiDevices (engine).flushOutputs();
        // MIDI clock runs at 24 ticks per quarter note, about 115 in 1.2 s at this tempo, so the
        // bound leaves wide room.
        EXPECT_GT (backend->sink.sent.load(), 10);   // clock went out
        engine.getDeviceManager().closeDevices();
    }
    // Deleted only after the inner scope has destroyed the fixture that was given this folder.
    folder.deleteRecursively();
#if ! defined(ENGINE_TEST_SANITIZED)
    // Exchanging with 0 reads the counter and clears it, so a later check in the same process
    // starts afresh.
    EXPECT_EQ (trappedAllocations.exchange (0), 0) << trappedAllocationSite();
    EXPECT_EQ (trappedLocks.exchange (0), 0) << "blocking locks on the audio threads";
#endif
}
