// Recording into the song on a real Edit: fake MIDI ports and a fake audio
// device feed the engine's recording path, the recorder harvests.
#include <unistd.h>
#include "engine/tests/LiveTestUtil.h"

#include "live/TakeRecorder.h"

#include "engine/live/EditLive.h"
#include "engine/model/WaveClip.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

using namespace veskdaw;
using engine::livetest::LiveFixture;

namespace
{
// The fake device plays in real time: on a loaded machine a note may arrive
// a block or two late (a 512-sample block is about 0.023 beats at 120 bpm).
constexpr double blockSlack = 0.05;

// Stands in for the machine's MIDI ports. It remembers the callback the engine registers for a
// port id, and play() calls the open ones directly on the test's thread, so a message is delivered
// before play() returns.
class FakeMidiIn : public engine::MidiBackend
{
public:
    std::vector<engine::MidiPortInfo> inputs { { "in-a", "Keys A" } };
    std::map<juce::String, juce::MidiInputCallback*> open;
    std::vector<engine::MidiPortInfo> getInputs() override { return inputs; }
    std::vector<engine::MidiPortInfo> getOutputs() override { return {}; }
    bool openInput (const juce::String& id, juce::MidiInputCallback* cb) override { open[id] = cb; return true; }
    void closeInput (const juce::String& id, juce::MidiInputCallback*) override { open.erase (id); }
    std::unique_ptr<engine::MidiOutputPort> openOutput (const juce::String&) override { return {}; }
    void play (const juce::MidiMessage& m)
    {
        for (auto& [id, cb] : open)
            cb->handleIncomingMidiMessage (nullptr, m);
    }
};

// Members are initialised in the order they are declared, and recordings and root are both derived
// from base, so base has to stay first. The destructor removes the whole tree, including whatever
// a test recorded.
struct Folders
{
    Folders()
    {
        base.createDirectory();
        recordings.createDirectory();
        root.getChildFile ("songs").createDirectory();
    }
    ~Folders() { base.deleteRecursively(); }
    juce::File base = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-rec-" + juce::String (::getpid()), "");
    juce::File recordings = base.getChildFile ("recordings");
    juce::File root = base.getChildFile ("root");
};

// Lane 0 takes MIDI and lane 1 audio. The four bars are 16 beats, the limit the growth tests
// record past, and the audio lane's name carries characters that must not reach a file name.
Song twoLaneSong()
{
    Song s;
    s.bpm = 120.0;
    s.lengthBars = 4.0;
    SongTrack keys;
    keys.name = "Keys";
    SongTrack vox;
    vox.name = "Vox: Lead/../x";
    vox.source.kind = "audio";
    s.tracks = { keys, vox };
    return s;
}

// The order of the bases matters: Folders comes before LiveFixture because the fixture is given
// the recordings folder. Teardown runs backwards, so the recorder and the edit go before the
// fixture, and the folders are deleted last.
struct RecorderTest : public ::testing::Test, public Folders, public LiveFixture
{
    RecorderTest() : LiveFixture (recordings)
    {
        auto b = std::make_unique<FakeMidiIn>();
        // The raw pointer is taken before ownership moves to the device list. It is only borrowed,
        // for changing the ports and playing notes.
        midi = b.get();
        engine::getMidiDevices (engine).setBackend (std::move (b));
        edit = newEdit (2, 120.0);
    }

    /** 120 BPM at 48 kHz: a quarter beat is 24000 samples. */
    static constexpr int beat = 24000;
    // Converts beats to samples and renders them in blocks of 480, so 1.5 beats become 36000
    // samples, or 75 blocks.
    void runBeats (double beats) { run (*edit, (juce::int64) std::llround (beats * beat), 480); }
    void note (int pitch, int vel, double lenBeats)
    {
        renderHere (*edit);   // a note played now is heard by the next block this test renders
        midi->play (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) vel));
        runBeats (lenBeats);
        midi->play (juce::MidiMessage::noteOff (1, pitch));
    }

    juce::ScopedJuceInitialiser_GUI gui;
    FakeMidiIn* midi = nullptr;
    std::unique_ptr<engine::Edit> edit;
    Song song = twoLaneSong();
    TakeRecorder rec;
};
} // namespace

TEST (TakeRecorderNames, TakeFilesKeepOnlySafeCharactersAndCountUp)
{
    Folders f;
    const auto dir = f.root.getChildFile ("songs");
    struct Case { const char* song; const char* track; const char* want; };
    // The wanted names show the rules: letters become lower case, a colon turns into an
    // underscore, and spaces, dots and slashes are dropped. An empty song name becomes "song", so
    // "::" gives "song", a joining underscore, two for the colons and one before "take".
    for (auto c : { Case { "Demo", "Bass:Sub", "demo_bass_sub_take.wav" },
                    Case { "x", "../../etc/passwd", "x_etcpasswd_take.wav" },
                    Case { "", "::", "song____take.wav" },
                    Case { "a b", "Lead Vox", "ab_leadvox_take.wav" } })
        EXPECT_EQ (TakeRecorder::takeFileFor (dir, c.song, c.track).getFileName(), juce::String (c.want)) << c.track;

    // The counter looks at what is on disk: with the plain name taken the next is (2), and with
    // that taken too it is (3).
    dir.getChildFile ("demo_bass_take.wav").create();
    EXPECT_EQ (TakeRecorder::takeFileFor (dir, "demo", "bass").getFileName(), "demo_bass_take (2).wav");
    dir.getChildFile ("demo_bass_take (2).wav").create();
    EXPECT_EQ (TakeRecorder::takeFileFor (dir, "demo", "bass").getFileName(), "demo_bass_take (3).wav");
    // Whatever the track is called, the take must stay inside the folder it was asked for.
    EXPECT_TRUE (TakeRecorder::takeFileFor (dir, "demo", "../bass").isAChildOf (dir));
}

TEST_F (RecorderTest, MidiBecomesQuarterBeatNotesWithFloorsAndTheSongGrowsToHoldThem)
{
    song.lengthBars = 4.0;
    auto armed = rec.arm (*edit, song, { 0 });
    ASSERT_TRUE (armed.ok) << armed.status;
    EXPECT_EQ (rec.armedInputs, 1);
    EXPECT_TRUE (armed.status.startsWith ("REC on 'Keys'  |  1/1 midi inputs armed")) << armed.status;

    runBeats (1.0);
    // Velocity 1 of 127 is about 0.008 and the length is 0.005 beats, so both fall below the floor
    // of 0.05 checked further down.
    note (60, 1, 0.005);           // velocity 1, a sliver of a beat
    runBeats (1.0);
    note (64, 127, 1.0);
    // Adding up the steps gives 1 + 0.005 + 1 + 1 + 15 = 18.005 beats for the start of the last
    // note. With its 1.5 beats it ends near 19.5, which needs a fifth bar.
    runBeats (15.0);               // past the song's 16 beats
    note (67, 64, 1.5);
    runBeats (0.5);
    auto h = rec.stopAndHarvest (*edit, song, root, "demo");

    ASSERT_TRUE (h.changed);
    EXPECT_EQ (h.notesAdded, 3);
    EXPECT_EQ (h.outcome.status, "3 notes recorded");
    EXPECT_TRUE (h.outcome.activity.endsWith ("(now part of the song)"));
    const auto& notes = song.tracks[0].notes;
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_NEAR (notes[0].start, 1.0, blockSlack);
    EXPECT_DOUBLE_EQ (notes[0].len, 0.05);
    EXPECT_DOUBLE_EQ (notes[0].vel, 0.05);
    EXPECT_EQ (notes[1].pitch, 64);
    EXPECT_NEAR (notes[1].len, 1.0, 0.002);
    EXPECT_DOUBLE_EQ (notes[1].vel, 1.0);
    // Kept past the old end; the fake device plays in real time, so a loaded
    // machine may deliver this note a block or two late.
    EXPECT_GT (notes[2].start, 16.0);
    EXPECT_NEAR (notes[2].start, 18.005, 0.05);
    EXPECT_DOUBLE_EQ (song.lengthBars, 5.0);     // 19.5 beats -> 5 bars

    // a short recording later never shrinks the song
    ASSERT_TRUE (rec.arm (*edit, song, { 0 }).ok);
    // Played straight after arming, so it starts near beat 0, ahead of the first take's note at
    // beat 1. It must therefore sort to the front although it was recorded last.
    note (50, 100, 0.5);
    runBeats (0.5);
    rec.stopAndHarvest (*edit, song, root, "demo");
    EXPECT_EQ (song.tracks[0].notes.size(), 4u);
    EXPECT_EQ (song.tracks[0].notes[0].pitch, 50);   // sorted by start
    EXPECT_DOUBLE_EQ (song.lengthBars, 5.0);

    // nothing played: nothing changes, and it says so
    ASSERT_TRUE (rec.arm (*edit, song, { 0 }).ok);
    // Time passes without a note. The harvest has to leave the four notes alone and report no
    // change.
    runBeats (1.0);
    h = rec.stopAndHarvest (*edit, song, root, "demo");
    EXPECT_FALSE (h.changed);
    EXPECT_EQ (h.outcome.activity, "[rec] nothing recorded (no MIDI input played?)");
    EXPECT_EQ (song.tracks[0].notes.size(), 4u);
}

TEST_F (RecorderTest, LoopPassesAreBankedAsTakesAndTheLastPassIsKept)
{
    TakeRecorder::ArmOptions o;
    o.lane = 0;
    o.loopButton = true;
    o.loopStartBeat = 4.0;
    o.loopEndBeat = 8.0;
    // The second round uses the same song and recorder, to show that banked takes are added to and
    // their numbering goes on instead of starting again at 1.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE (rec.arm (*edit, song, o).ok);
        // One pass is 1 + 1 + 2 = 4 beats, exactly the length of the region from 4 to 8. The note
        // therefore starts at beat 5 in each pass, and only its pitch (60, 61, 62) tells the
        // passes apart.
        for (int p = 0; p < 3; ++p)
        {
            runBeats (1.0);
            note (60 + p, 100, 1.0);
            runBeats (2.0);
        }
        // Runs a little way into a fourth pass so that the third is surely complete. That last
        // pass holds no notes and must not count: two passes are banked and the third is the one
        // kept.
        runBeats (0.2);
        auto h = rec.stopAndHarvest (*edit, song, root, "demo");
        EXPECT_EQ (h.passesBanked, 2);
        EXPECT_EQ (h.notesAdded, 1);
        EXPECT_TRUE (h.outcome.activity.contains ("+ 2 earlier pass(es) banked as takes[]")) << h.outcome.activity;
    }
    const auto& notes = song.tracks[0].notes;
    // One kept note from each round: the second harvest adds to the lane's notes and does not
    // replace them.
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].pitch, 62);   // the third pass of each round
    EXPECT_NEAR (notes[0].start, 5.0, blockSlack);
    auto* takes = song.tracks[0].extras.getProperty ("takes", {}).getArray();
    ASSERT_NE (takes, nullptr);
    ASSERT_EQ (takes->size(), 4);
    const char* names[] = { "take 1 (rec)", "take 2 (rec)", "take 3 (rec)", "take 4 (rec)" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ ((*takes)[i]["name"].toString(), juce::String (names[i]));
        auto* pn = (*takes)[i]["notes"].getArray();
        ASSERT_NE (pn, nullptr);
        ASSERT_EQ (pn->size(), 1);
        // Pitches 60 and 61 were banked in each round, so the four takes read 60, 61, 60, 61.
        // Pitch 62 is never among them, since it went into the song.
        EXPECT_EQ ((int) (*pn)[0]["pitch"], 60 + i % 2);
        EXPECT_NEAR ((double) (*pn)[0]["start"], 5.0, blockSlack);
    }
    // The notes end at about beat 6, well inside the 16 beats, so the length stays as it was.
    EXPECT_DOUBLE_EQ (song.lengthBars, 4.0);
}

TEST_F (RecorderTest, AnEmptyLoopRegionRecordsFromZeroAndMergesPasses)
{
    TakeRecorder::ArmOptions o;
    o.lane = 0;
    o.loopButton = true;
    // Start and end are equal, so there is no region to go round. The button alone must not make
    // the recorder start at beat 4 or split the recording into passes.
    o.loopStartBeat = o.loopEndBeat = 4.0;
    ASSERT_TRUE (rec.arm (*edit, song, o).ok);
    EXPECT_NEAR (edit->getTransport().getPosition(), 0.0, 0.05);
    note (60, 100, 0.5);
    runBeats (1.0);
    note (61, 100, 0.5);
    // The notes were played at 0 and at 0.5 + 1 = 1.5 beats. With no passes to separate, both go
    // into the song and no takes entry is made.
    auto h = rec.stopAndHarvest (*edit, song, root, "demo");
    EXPECT_EQ (h.passesBanked, 0);
    ASSERT_EQ (song.tracks[0].notes.size(), 2u);
    EXPECT_NEAR (song.tracks[0].notes[0].start, 0.0, blockSlack);
    EXPECT_NEAR (song.tracks[0].notes[1].start, 1.5, blockSlack);
    EXPECT_TRUE (song.tracks[0].extras.getProperty ("takes", {}).isVoid());
}

TEST_F (RecorderTest, WithoutInputsTheArmFailsAndSaysWhy)
{
    // The port disappears after the edit was built, so arming has to go by the ports there are
    // now. A refused arm must leave neither the recorder armed nor the transport recording.
    midi->inputs.clear();
    auto r = rec.arm (*edit, song, { 0 });
    EXPECT_FALSE (r.ok);
    EXPECT_TRUE (r.error);
    EXPECT_FALSE (rec.isArmed());
    EXPECT_FALSE (edit->getTransport().isRecording());
    EXPECT_EQ (r.status, "no MIDI input on this machine - connect a keyboard, then record");

    // no audio device: the audio lane has no wave input
    r = rec.arm (*edit, song, { 1 });
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.status, "no audio input device on this machine - cannot record the room");
    EXPECT_FALSE (edit->getTransport().isRecording());

    // The song has lanes 0 and 1, so these are the nearest indices outside it on both sides.
    for (int lane : { -1, 2 })
    {
        r = rec.arm (*edit, song, { lane });
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.status, "select an instrument lane first (click its header)");
    }
}

//==============================================================================
struct AudioRecorderTest : public RecorderTest
{
    // The device pointer can come back null, which is why the tests of this fixture check it
    // before anything else.
    AudioRecorderTest()
    {
        device = engine::livetest::openFakeRecordingDevice (engine.getDeviceManager());
    }

    /** Feeds the input and renders the edit, block by block. */
    void record (int samples)
    {
        // Works in whole blocks of 480, so a count that is not a multiple is rounded up. A beat of
        // 24000 samples is exactly 50 blocks.
        for (int done = 0; done < samples; done += 480)
        {
            // The input is fed first. The edit is rendered by hand only while no play context is
            // active; otherwise pumping the device is all that is done for the block.
            device->pump (480);
            if (! edit->getTransport().isPlayContextActive())
                run (*edit, 480, 480);
        }
    }

    engine::livetest::FakeAudioDevice* device = nullptr;
};

TEST_F (AudioRecorderTest, AudioIsCopiedIntoTakesSampleForSampleAndBecomesAClip)
{
    ASSERT_NE (device, nullptr);
    // One bar is 4 beats, and the 5 beats recorded below do not fit, so the song has to grow to
    // two bars.
    song.lengthBars = 1.0;
    auto armed = rec.arm (*edit, song, { 1 });
    ASSERT_TRUE (armed.ok) << armed.status;
    EXPECT_EQ (rec.armedInputs, 1);
    EXPECT_TRUE (armed.status.startsWith ("REC (audio) on 'Vox: Lead/../x'  |  1 wave input(s) armed")) << armed.status;
    // The feed's sample count just before recording. The take's first sample is traced back to its
    // place in the feed below and must not lie before this.
    const auto fedFrom = device->pumped;
    record (5 * beat);
    auto h = rec.stopAndHarvest (*edit, song, root, "Demo");
    ASSERT_TRUE (h.changed) << h.outcome.activity;
    EXPECT_EQ (h.audioAdded, 1);
    EXPECT_EQ (h.outcome.status, "audio take recorded");
    ASSERT_EQ (song.tracks[1].audioClips.size(), 1u);
    const auto& clip = song.tracks[1].audioClips[0];
    // The path is relative to the root, as the lookup further down relies on. The lane's colon
    // became an underscore, and its space, slashes and dots are gone.
    EXPECT_EQ (clip.file, "songs/takes/demo_vox_leadx_take.wav");
    EXPECT_DOUBLE_EQ (clip.startBeat, 0.0);
    EXPECT_NEAR (clip.lengthBeats, 5.0, 0.05);
    EXPECT_DOUBLE_EQ (song.lengthBars, 2.0);    // grew to hold 5 beats
    EXPECT_EQ (rec.lastAudioTake.file, clip.file);
    EXPECT_GT (rec.lastAudioTake.bytes, 0);
    EXPECT_EQ (recordings.getNumberOfChildFiles (juce::File::findFiles), 0);   // the engine's copy is gone

    const auto take = root.getChildFile (clip.file);
    juce::WavAudioFormat wav;
    // The stream is released to the format, which deletes it if no reader can be made (the true
    // argument). Otherwise the reader owns it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (take.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    const auto n = (int) reader->lengthInSamples;
    ASSERT_GT (n, 4 * beat);
    juce::AudioBuffer<float> data (2, n);
    reader->read (&data, 0, n, 0, true, true);
    // the fake input carries (c + 1) * 0.1 + k * 1e-5 at its k-th sample: find
    // where the take begins in the feed, then every sample must follow (to the
    // file's 24-bit resolution; a lost or repeated sample is off by 1e-5)
    const double k0 = (data.getSample (0, 0) - 0.1) / 1.0e-5;
    // Solving the ramp for channel 0: a first sample of 0.15 means the take begins at feed sample
    // 5000. The half sample of slack absorbs the file's rounding.
    EXPECT_GE (k0, (double) fedFrom - 0.5);
    int mismatches = 0;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
        {
            // (the ramp passes full scale late in the take, where the file clips it)
            const float want = (float) std::min ((c + 1) * 0.1 + (double) (std::llround (k0) + i) * 1.0e-5, 8388607.0 / 8388608.0);
            // The tolerance is about 1.8e-7, while a slip of one sample is off by 1e-5, over fifty
            // times as much. The counter goes up only for samples out of tolerance, and just the
            // first one is printed, so a shifted take does not flood the log.
            if (std::abs (data.getSample (c, i) - want) > 1.5f / 8388607.0f && mismatches++ == 0)
                ADD_FAILURE() << "first mismatch at " << i << " channel " << c << ": " << data.getSample (c, i) << " vs " << want;
        }
    EXPECT_EQ (mismatches, 0);

    // a second take of the lane gets the next free name
    armed = rec.arm (*edit, song, { 1 });
    ASSERT_TRUE (armed.ok) << armed.status;
    record (beat);
    h = rec.stopAndHarvest (*edit, song, root, "Demo");
    // The first clip stays and the second is added beside it, with a file of its own, so the
    // earlier audio is not overwritten.
    ASSERT_EQ (song.tracks[1].audioClips.size(), 2u);
    EXPECT_EQ (song.tracks[1].audioClips[1].file, "songs/takes/demo_vox_leadx_take (2).wav");
    EXPECT_DOUBLE_EQ (song.lengthBars, 2.0);   // never shrinks
}

TEST_F (AudioRecorderTest, AFailedCopyIsReportedAndTheRecordingKept)
{
    ASSERT_NE (device, nullptr);
    // A plain file sits where the takes folder belongs, so the folder cannot be created and the
    // copy is bound to fail.
    root.getChildFile ("songs/takes").replaceWithText ("a file where the folder should be");
    ASSERT_TRUE (rec.arm (*edit, song, { 1 }).ok);
    record (beat);
    auto h = rec.stopAndHarvest (*edit, song, root, "demo");
    EXPECT_FALSE (h.changed);
    EXPECT_TRUE (h.outcome.error);
    EXPECT_EQ (h.copyFailures, 1);
    EXPECT_TRUE (h.outcome.status.startsWith ("take copy failed")) << h.outcome.status;
    EXPECT_TRUE (song.tracks[1].audioClips.empty());
    // The engine's file is the only copy of the performance left, so it must not be deleted when
    // the copy fails. After a good copy the same folder is empty.
    EXPECT_EQ (recordings.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (AudioRecorderTest, ATakeStartedBeforeZeroKeepsItsOffset)
{
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (rec.arm (*edit, song, { 1 }).ok);
    record (3 * beat);
    // Stopped separately and harvested later, instead of with stopAndHarvest, because the recorded
    // clip has to be moved in between.
    edit->getTransport().stop();
    // a take placed half a second before the song (as a count-in or a
    // latency shift leaves it)
    auto* wave = dynamic_cast<engine::WaveClip*> (edit->getTrack (1)->getClips().getLast().get());
    ASSERT_NE (wave, nullptr);
    auto pos = wave->getPosition();
    // Both ends move by the same half second, so the length is kept. Three beats are 1.5 s at 120
    // bpm, so the clip now runs from -0.5 s to 1.0 s. That leaves 1.0 s, or 2 beats, after zero.
    pos.time = { -0.5, pos.getEnd() - 0.5 };
    wave->setPosition (pos);
    auto h = rec.harvest (*edit, song, root, "demo");
    ASSERT_EQ (h.audioAdded, 1) << h.outcome.activity;
    const auto& clip = song.tracks[1].audioClips[0];
    EXPECT_DOUBLE_EQ (clip.startBeat, 0.0);
    EXPECT_NEAR (clip.offsetSec, 0.5, 1.0e-6);   // the part before 0 is skipped in the file
    EXPECT_NEAR (clip.lengthBeats, 2.0, 0.05);   // what lies after 0
}

TEST_F (AudioRecorderTest, LoopOnPunchesAnAudioLaneInAtTheRegionAndOutAtItsEnd)
{
    ASSERT_NE (device, nullptr);
    song.lengthBars = 4.0;
    // Lane 1 is the audio lane. The same loop options that make a MIDI lane go round in passes
    // make this one a single punch from 2 to 4.
    TakeRecorder::ArmOptions o { 1 };
    o.loopButton = true;
    o.loopStartBeat = 2.0;
    o.loopEndBeat = 4.0;
    auto armed = rec.arm (*edit, song, o);
    ASSERT_TRUE (armed.ok) << armed.status;
    EXPECT_TRUE (armed.status.endsWith ("(punch 2.00 - 4.00)")) << armed.status;
    EXPECT_FALSE (edit->getTransport().isLooping()) << "a punch runs through its out point, it does not wrap";
    EXPECT_DOUBLE_EQ (rec.getPunchOutBeat(), 4.0);
    // The out point itself already counts as past: 3.99 is still inside, 4.0 is not.
    EXPECT_FALSE (rec.pastPunchOut (3.99));
    EXPECT_TRUE (rec.pastPunchOut (4.0));
    record (2 * beat);
    auto h = rec.stopAndHarvest (*edit, song, root, "demo");
    ASSERT_EQ (h.audioAdded, 1) << h.outcome.activity;
    // The clip must sit where the punch began, not at the start of the song.
    EXPECT_NEAR (song.tracks[1].audioClips[0].startBeat, 2.0, 0.01);
    EXPECT_EQ (rec.getPunchOutBeat(), -1.0) << "no punch once disarmed";

    // Loop on with an empty region, or a MIDI lane's loop: no punch out.
    o.loopEndBeat = 2.0;
    // The region is now 2 to 2. Arming still succeeds, but with -1, the value for no punch, even
    // while armed.
    ASSERT_TRUE (rec.arm (*edit, song, o).ok);
    EXPECT_EQ (rec.getPunchOutBeat(), -1.0);
    // Ends the recording before the fixture is torn down; its result is of no interest here.
    rec.stopAndHarvest (*edit, song, root, "demo");
}
