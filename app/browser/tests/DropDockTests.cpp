// The drop group on a song session, without a window: where files dropped
// from the desktop go (the chat, a lane, a refusal), where a rail item
// dropped on the window goes (the canvas or nowhere), and the lit lane while
// files hover.
#include "browser/DropDock.h"

#include <session/tests/SessionFixture.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace veskdaw;

namespace
{
// The demo song (Drums, Bass, Keys) on a session with an offline engine.
// Two lanes of 100 px from y 100; the chat at the right; the canvas below
// the lanes. Every status and error line and every call to the window and
// the group goes into one log, in order.
struct DropRig : sessiontest::SessionRig, DropDock::Window, DropDock::Group
{
    juce::Component window;
    juce::StringArray calls, refs;
    int lit = -2;
    DropDock dock { session, tmp.dir, tmp.dir.getChildFile ("songs"), tmp.dir.getChildFile ("crate"), *this, *this };

    DropRig()
    {
        window.setSize (1000, 600);
        said.log = &calls;
        session.receiptsFile = tmp.dir.getChildFile ("receipts.jsonl");
        dock.addTo (window);
    }

    void error (const juce::String& s) override { calls.add ("error " + s); }
    juce::Rectangle<int> chatArea() override { return { 800, 0, 200, 600 }; }
    juce::Rectangle<int> canvas() override { return { 0, 300, 800, 200 }; }
    int laneAt (juce::Point<int> p) override { return p.x < 800 && p.y >= 100 && p.y < 300 ? (p.y - 100) / 100 : -1; }
    double beatAt (int, juce::Point<int> p) override { return p.x / 100.0; }
    void lightLane (int lane) override { lit = lane; }
    void attachToChat (const juce::StringArray& f) override { calls.add ("chat " + f.joinIntoString (",")); }
    int rollTrack() override { return -1; }
    bool openSong (const juce::File&) override { return true; }
    // The clip that landed: its track's name and start; its file among the refs.
    void audioLanded() override
    {
        for (const auto& t : session.store.song.tracks)
            for (const auto& c : t.audioClips)
                if (const auto key = t.name + " " + juce::String (c.startBeat); ! clips.contains (key))
                {
                    clips.add (key);
                    refs.add (c.file);
                    calls.add ("audio " + key);
                }
    }
    juce::StringArray clips;
    // The notes that landed are the selection: the track and how many.
    void notesLanded() override
    {
        for (const auto& [track, notes] : session.selection.notes)
            calls.add ("notes " + juce::String (track) + " " + juce::String ((int) notes.size()));
    }

    bool loopLands = true;
    bool placeLoopIntoTrack (int lane, const juce::File& f, double beat) override
    {
        calls.add ("loop into " + juce::String (lane) + " " + f.getFileName() + " " + juce::String (beat));
        return loopLands;
    }
    void importProject (const juce::File& f, const juce::String& tool) override
    {
        calls.add ("import " + f.getFileName() + " " + tool);
    }
    void addPresetTrack (const juce::String& plugin, const juce::String& name) override
    {
        calls.add ("preset " + plugin + " " + name);
    }
    void placeLoop (const juce::File& f) override { calls.add ("loop " + f.getFileName()); }
    void addTrack (const juce::String& shelf, const juce::String& name, double beat) override
    {
        calls.add ("track " + shelf + " " + name + " " + juce::String (beat));
    }

    // The hand receipts written for the producer, one line each.
    juce::StringArray receipts() const
    {
        juce::StringArray lines;
        session.receiptsFile.readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }
    // Whether the receipt line holds the tool, the track and the summary.
    static bool receiptOf (const juce::String& line, const juce::String& tool, const juce::String& track,
                           const juce::String& what)
    {
        return line.contains (tool) && line.contains ("track:" + track + ":") && line.contains (what);
    }

    // The first line of the log that starts with `prefix` (empty: none).
    juce::String lineStarting (const juce::String& prefix) const
    {
        for (const auto& c : calls)
            if (c.startsWith (prefix))
                return c;
        return {};
    }
};
} // namespace

TEST (DropDock, HoverLightsTheLaneUnderThePointerAndLeavingHidesTheVeil)
{
    DropRig rig;
    rig.dock.enter ({ "/x/a.wav" }, { 50, 150 });
    EXPECT_TRUE (rig.dock.veil.isVisible());
    EXPECT_EQ (rig.dock.veil.getParentComponent(), &rig.window);
    EXPECT_EQ (rig.lit, 0);
    EXPECT_FALSE (rig.dock.veil.overChat);
    rig.dock.thresholdHover ({ "/x/a.wav" }, { 900, 150 });
    EXPECT_EQ (rig.lit, -1);
    EXPECT_TRUE (rig.dock.veil.overChat);
    rig.dock.leave();
    EXPECT_FALSE (rig.dock.veil.isVisible());
    EXPECT_EQ (rig.lit, -1);
}

TEST (DropDock, DroppedFilesGoToTheChatALaneOrTheConnectorsAndTheFirstRefusalIsSaid)
{
    DropRig rig;
    const auto midi = rig.tmp.dir.getChildFile ("riff.mid");
    {
        juce::MidiMessageSequence seq;
        seq.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        seq.addEvent (juce::MidiMessage::noteOff (1, 60), 480);
        juce::MidiFile mf;
        mf.setTicksPerQuarterNote (480);
        mf.addTrack (seq);
        juce::FileOutputStream out (midi);
        ASSERT_TRUE (mf.writeTo (out));
    }
    const auto project = rig.tmp.dir.getChildFile ("set.als");
    project.replaceWithText ("x");
    juce::StringArray paths;
    paths.addArray ({ midi.getFullPathName(), project.getFullPathName(), "/x/notes.docx", "/x/slides.pptx" });

    // Over the chat: every file goes with the next ask, none is routed.
    rig.dock.drop (paths, { 900, 150 });
    EXPECT_EQ (rig.calls, juce::StringArray ({ "chat " + paths.joinIntoString (",") }));
    EXPECT_FALSE (rig.dock.veil.isVisible());

    // On lane 1 at beat 5.5: the notes land at the start of its bar, the set
    // goes to its import, the first refused file's hint is the status line.
    rig.calls.clear();
    rig.dock.drop (paths, { 550, 250 });
    // The session's line on the landing comes first, with a receipt for the producer.
    const int n = rig.calls.size();
    ASSERT_GE (n, 3) << rig.calls.joinIntoString (" | ");
    ASSERT_EQ (rig.receipts().size(), 1);
    EXPECT_TRUE (DropRig::receiptOf (rig.receipts()[0], "hand.drop_midi", "Bass", "riff.mid")) << rig.receipts()[0];
    EXPECT_EQ (rig.calls[n - 3], "notes 1 1");
    const auto landed = *rig.session.selection.notes.at (1).begin();
    EXPECT_EQ (rig.session.store.song.tracks[1].notes[(size_t) landed].start, 4.0);
    EXPECT_EQ (rig.calls[n - 2], "import set.als als_import.py");
    EXPECT_EQ (rig.calls[n - 1], "status " + drops::routeForFile (juce::File ("/x/notes.docx")).hint);
}

TEST (DropDock, ALoopDroppedOnALaneGoesToTheLoopLabAndOnlyALandingLeavesAReceipt)
{
    DropRig rig;
    const auto loop = rig.tmp.dir.getChildFile ("groove.json");
    loop.replaceWithText (R"({"_loop": true, "tracks": []})");
    rig.dock.routeDroppedFile (loop, 1, 4.0);
    EXPECT_EQ (rig.calls, juce::StringArray ({ "loop into 1 groove.json 4" }));
    ASSERT_EQ (rig.receipts().size(), 1);
    EXPECT_TRUE (DropRig::receiptOf (rig.receipts()[0], "hand.drop_loop", "Bass", "groove.json")) << rig.receipts()[0];

    rig.calls.clear();
    rig.loopLands = false;
    rig.dock.routeDroppedFile (loop, 1, 4.0);
    EXPECT_EQ (rig.calls, juce::StringArray ({ "loop into 1 groove.json 4" }));
    EXPECT_EQ (rig.receipts().size(), 1) << "no landing, no receipt";

    // Off the lanes a loop has nowhere to go.
    rig.calls.clear();
    rig.dock.routeDroppedFile (loop, -1, 0.0);
    ASSERT_EQ (rig.calls.size(), 1);
    EXPECT_TRUE (rig.calls[0].startsWith ("status ")) << rig.calls[0];
}

TEST (DropDock, AFifoDroppedAnywhereIsRefusedAndNeverOpened)
{
    DropRig rig;
    juce::StringArray fifos;
    for (const char* name : { "p.wav", "p.mid", "p.json", "p.xml", "p.bin", "p.als", "p.dsp" })
    {
        const auto f = rig.tmp.dir.getChildFile (name);
        ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0);
        fifos.add (f.getFullPathName());
    }
    // The drop runs on this thread; a watchdog frees a blocked open (a writer
    // opens and closes each FIFO), so a fault fails instead of hanging.
    std::atomic<bool> done { false }, freed { false };
    std::thread watchdog ([&] {
        // a blocked open never returns; seconds leave a loaded machine room
        const auto until = juce::Time::getMillisecondCounter() + 20000;
        while (! done && juce::Time::getMillisecondCounter() < until)
            juce::Thread::sleep (5);
        while (! done)
        {
            freed = true;
            for (auto& f : fifos)
                if (const int fd = ::open (f.toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                    ::close (fd);
            juce::Thread::sleep (5);
        }
    });
    for (const auto& f : fifos)
    {
        rig.calls.clear();
        rig.dock.enter ({ f }, { 50, 150 });                       // the veil routes it while it hovers
        rig.dock.drop ({ f }, { 550, 250 });                       // on a lane
        rig.dock.routeDroppedFile (juce::File (f), 0, 0.0);       // routed directly
        rig.dock.drop ({ f }, { 900, 150 });                       // on the chat
        const auto name = juce::File (f).getFileName();
        const juce::String why = " - not a regular file (a FIFO, socket or device)";
        juce::StringArray expected;
        expected.add ("status can't take " + name + why);
        expected.add ("status can't take " + name + why);
        expected.add ("status can't attach " + name + why);
        EXPECT_EQ (rig.calls, expected);
    }
    done = true;
    watchdog.join();
    EXPECT_FALSE (freed) << "a drop blocked on a FIFO";
}

TEST (DropDock, ARailItemBecomesANewTrackOnlyOnTheCanvas)
{
    DropRig rig;
    const struct
    {
        const char* description;
        juce::Point<int> at;
        const char* call; // empty: nothing
    } cases[] = {
        { "KITS\n808", { 350, 400 }, "track KITS 808 3.5" },
        { "PRESETS\nTAL-NoiseMaker|Bass 1", { 350, 400 }, "preset TAL-NoiseMaker Bass 1" },
        // a crate name stays inside the crate
        { "CRATE\n../dark loop", { 350, 400 }, "loop darkloop.json" },
        { "GROOVES\nswing 16", { 350, 400 }, "status a groove needs a target - drop it ON a lane to apply the feel" },
        { "KITS", { 350, 400 }, "" },
        { "KITS\n808", { 350, 150 }, "status drop sounds on the canvas or a lane (loops too)" },
    };
    for (const auto& c : cases)
    {
        rig.calls.clear();
        rig.dock.dropItem (c.description, c.at);
        EXPECT_EQ (rig.calls.joinIntoString ("|"), juce::String (c.call)) << c.description;
    }
    EXPECT_TRUE (DropDock::takesItem ("KITS\n808"));
    EXPECT_FALSE (DropDock::takesItem ("CTX\ntrack\nbass"));
    EXPECT_FALSE (DropDock::takesItem ("no line feed"));
}

// A 16-bit mono WAV of `frames` frames at 44.1 kHz whose data chunk is
// sparse (a hole of the file's size, not bytes written), of `bytes` in all.
static void writeSparseWav (const juce::File& f, juce::int64 bytes)
{
    juce::MemoryOutputStream head;
    head.write ("RIFF", 4);
    head.writeInt ((int) 0xffffffffu);
    head.write ("WAVEfmt ", 8);
    head.writeInt (16);
    head.writeShort (1);
    head.writeShort (1);
    head.writeInt (44100);
    head.writeInt (88200);
    head.writeShort (2);
    head.writeShort (16);
    head.write ("data", 4);
    head.writeInt ((int) std::min<juce::int64> (bytes - 44, 0xfffffff0));
    const int fd = ::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::write (fd, head.getData(), head.getDataSize()), (ssize_t) head.getDataSize());
    ASSERT_EQ (::ftruncate (fd, (off_t) bytes), 0);
    ::close (fd);
}

TEST (DropDock, AudioFromOutsideIsCopiedInTheBackgroundWithinALimit)
{
    veskdaw::testing::TempFolder outside;
    struct Case
    {
        const char* name;
        juce::int64 bytes;
        bool inside;          // the file lies under the payload root
        bool landsAtOnce;
        bool copied;          // lands after the background copy
        const char* says;     // the start of a status or error line, or of the landed clip
    };
    const Case cases[] = {
        { "take.wav", 24 << 20, false, false, true, "status copying take.wav into songs/media in the background" },
        { "inside.wav", 1 << 20, true, true, false, "audio inside 4" },
        { "huge.wav", drops::maxDroppedCopyBytes + 4096, false, false, false, "error can't take huge.wav - " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DropRig rig;
        const auto folder = c.inside ? rig.tmp.dir.getChildFile ("songs") : outside.dir;
        folder.createDirectory();
        const auto file = folder.getChildFile (c.name);
        writeSparseWav (file, c.bytes);
        rig.dock.drop ({ file.getFullPathName() }, { 450, 150 });
        ASSERT_FALSE (rig.calls.isEmpty());
        EXPECT_TRUE (rig.lineStarting (c.says).isNotEmpty()) << rig.calls.joinIntoString (" | ");
        EXPECT_EQ (rig.refs.size(), c.landsAtOnce ? 1 : 0);
        for (int i = 0; i < 1000 && rig.dock.busy(); ++i)
        {
            rig.dock.pollDropJobs();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        EXPECT_FALSE (rig.dock.busy());
        const auto media = rig.tmp.dir.getChildFile ("songs/media");
        const auto inMedia = media.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
        if (c.copied)
        {
            ASSERT_EQ (rig.refs.size(), 1);
            EXPECT_TRUE (rig.refs[0].startsWith ("songs/media/take_")) << rig.refs[0];
            EXPECT_EQ (rig.tmp.dir.getChildFile (rig.refs[0]).getSize(), c.bytes);
            // on a new track below the lane, at the start of the bar under the drop
            EXPECT_TRUE (rig.calls.contains ("audio take 4")) << rig.calls.joinIntoString (" | ");
            ASSERT_EQ (inMedia.size(), 1);   // no temporary beside it

            // Dropped again: the copy is reused at once.
            rig.refs.clear();
            rig.dock.drop ({ file.getFullPathName() }, { 450, 150 });
            EXPECT_EQ (rig.refs.size(), 1);
            EXPECT_FALSE (rig.dock.busy());
        }
        else if (! c.landsAtOnce)
        {
            EXPECT_TRUE (rig.refs.isEmpty());
            EXPECT_TRUE (inMedia.isEmpty());
            EXPECT_TRUE (rig.calls[0].contains ("songs/media")) << rig.calls[0];
        }
        file.deleteFile();
    }
}
