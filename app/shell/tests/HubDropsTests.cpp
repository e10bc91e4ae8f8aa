// Drags that end on the window's empty arrangement area ("the canvas") and
// drags that leave the window: a lane header's notes as a MIDI file and a
// clip's audio as a WAV, written into a private folder.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <song/PayloadRoot.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using Details = juce::DragAndDropTarget::SourceDetails;

// The hub stands in as the drag's source component, and the text alone says what is dragged: a
// kind, a line feed, then the name, as in "KITS\n808".
Details drag (MainComponent& hub, const juce::String& text, juce::Point<int> at)
{
    return Details (text, &hub, at);
}

// A point on the canvas: below the last lane, above the listening strip.
juce::Point<int> canvasPoint (MainComponent& hub, double beat)
{
    int lastBottom = 0;
    // getLane answers null past the last lane, which is what ends the loop.
    for (int i = 0; hub.getLane (i) != nullptr; ++i)
        lastBottom = std::max (lastBottom, hub.getLane (i)->getBottom());
    // Halfway between the two edges. If the lanes reached down to the strip, y would not lie above
    // it, so the caller asserts that first.
    const int y = (lastBottom + hub.getHearStrip().getY()) / 2;
    auto* lane = hub.getLane (0);
    int x = lane->getX() + 210;
    // beatAtX counts from the lane's left edge, hence the subtraction. The walk stops at the first
    // pixel at or past the beat, or at the hub's right edge when the beat is out of sight.
    while (lane->beatAtX (x - lane->getX()) < beat && x < hub.getWidth())
        ++x;
    return { x, y };
}
} // namespace

TEST (HubDrops, TheCanvasTakesRailSoundsAsNewTracksAndRefusesGroovesTheRulerAndOtherViews)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    auto& song = hub.getStore().song;
    const auto count = song.tracks.size();
    // Beat 9 lies inside the second bar, so the expected start of 8.0 shows that the drop snaps to
    // the bar and does not use the pointer's own beat.
    const auto at = canvasPoint (hub, 9.0);
    ASSERT_LT (at.y, hub.getHearStrip().getY()) << "room between the last lane and the strip";

    EXPECT_TRUE (hub.isInterestedInDragSource (drag (hub, "KITS\n808", at)));
    EXPECT_FALSE (hub.isInterestedInDragSource (drag (hub, "CTX\ntrack\nkick", at)));
    EXPECT_FALSE (hub.isInterestedInDragSource (drag (hub, "no line feed", at)));
    hub.itemDropped (drag (hub, "KITS\n808", at));
    ASSERT_EQ (song.tracks.size(), count + 1);
    EXPECT_EQ (song.tracks.back().source.kind, "sample");
    ASSERT_EQ (song.tracks.back().notes.size(), 1u);
    EXPECT_DOUBLE_EQ (song.tracks.back().notes[0].start, 8.0) << "the bar under the pointer";

    hub.itemDropped (drag (hub, "GROOVES\nswing 16", at));
    EXPECT_EQ (hub.getStatusText(), "a groove needs a target - drop it ON a lane to apply the feel");
    const auto onRuler = juce::Point<int> (at.x, hub.getArrangement().ruler.getBounds().getCentreY());
    hub.itemDropped (drag (hub, "KITS\n808", onRuler));
    EXPECT_EQ (hub.getStatusText(), "drop sounds on the canvas or a lane (loops too)");
    const auto onStrip = juce::Point<int> (at.x, hub.getHearStrip().getBounds().getCentreY());
    hub.itemDropped (drag (hub, "INSTRUMENTS\npluck2", onStrip));
    // One count covers all three refused drops: the groove, the ruler and the strip.
    EXPECT_EQ (song.tracks.size(), count + 1);

    hub.setView (1);   // the mixer
    // The same text and point were accepted above, so the view alone makes the difference.
    EXPECT_FALSE (hub.isInterestedInDragSource (drag (hub, "KITS\n808", at)));
}

TEST (HubDrops, ALaneHeaderAndAClipLeaveTheWindowAsFilesInAPrivateFolder)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    auto& song = hub.getStore().song;
    ASSERT_FALSE (song.tracks.empty());
    // The space and the exclamation mark must be gone from the file name, while the drag text
    // still has to carry the exact track name.
    song.tracks[0].name = "Bass 1!";
    song.tracks[0].notes = { veskdaw::SongNote() };
    song.tracks[0].notes[0].start = 1.0;
    // Length and velocity both lie below what the export writes, so the file shows its lower
    // limits.
    song.tracks[0].notes[0].len = 0.01;
    song.tracks[0].notes[0].vel = 0.0;

    juce::StringArray files;
    // Starts as true so that the check below proves the hub cleared it: the receiver must copy the
    // file, not move it.
    bool canMove = true;
    ASSERT_TRUE (hub.shouldDropFilesWhenDraggedExternally (drag (hub, "CTX\ntrack\nBass 1!", {}), files, canMove));
    EXPECT_FALSE (canMove);
    ASSERT_EQ (files.size(), 1);
    const juce::File mid (files[0]);
    EXPECT_EQ (mid.getFileName(), "Bass1.mid");
    struct stat st {};
    ASSERT_EQ (::stat (mid.getParentDirectory().getFullPathName().toRawUTF8(), &st), 0);
    // The mask drops the file type bits that stat returns with the permissions.
    EXPECT_EQ (st.st_mode & 0777, 0700u) << "the folder is the user's alone";
    juce::MidiFile read;
    juce::FileInputStream in (mid);
    ASSERT_TRUE (read.readFrom (in));
    EXPECT_EQ (read.getTimeFormat(), 960);
    const auto* t = read.getTrack (0);
    ASSERT_NE (t, nullptr);
    int on = -1, off = -1;
    for (auto* ev : *t)
    {
        // JUCE does not count a note-on with velocity 0 as a note-on, so an unraised velocity
        // would leave "on" at -1 and fail the test.
        if (ev->message.isNoteOn())
        {
            on = (int) ev->message.getTimeStamp();
            EXPECT_EQ (ev->message.getVelocity(), 1) << "vel 0 is written as 1";
        }
        else if (ev->message.isNoteOff())
            off = (int) ev->message.getTimeStamp();
    }
    // Time stamps are still in ticks: beat 1.0 at 960 ticks a beat is 960, and 0.05 beats is 48.
    EXPECT_EQ (on, 960);
    EXPECT_EQ (off - on, 48) << "a 0.01-beat note lasts 0.05 beats";

    // A track without notes offers nothing; the drag stays inside.
    song.tracks[0].notes.clear();
    // The list still holds the MIDI path from before; without this the empty check could not pass.
    files.clear();
    EXPECT_FALSE (hub.shouldDropFilesWhenDraggedExternally (drag (hub, "CTX\ntrack\nBass 1!", {}), files, canMove));
    EXPECT_TRUE (files.isEmpty());

    // A clip: the part of its file that it plays, as a WAV.
    const auto media = veskdaw::veskdawRoot().getChildFile ("songs/media/tone.wav");
    media.getParentDirectory().createDirectory();
    {
        juce::WavAudioFormat fmt;
        // The writer takes over the stream. Both must go out of scope before the hub reads the
        // file, because the WAV is completed when the writer is destroyed.
        std::unique_ptr<juce::AudioFormatWriter> w (fmt.createWriterFor (media.createOutputStream().release(), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (w, nullptr);
        juce::AudioBuffer<float> b (1, 88200);
        // One second of +0.25, then one of -0.25, so the sign of a sample tells which half it came
        // from.
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, i < 44100 ? 0.25f : -0.25f);
        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }
    veskdaw::SongTrack audio;
    audio.name = "room";
    audio.source.kind = "audio";
    veskdaw::SongAudioClip c;
    c.file = "songs/media/tone.wav";
    c.offsetSec = 1.0;
    // Clip lengths are in beats, so the half second is converted with the song's tempo: at 120 bpm
    // it is one beat.
    c.lengthBeats = 0.5 * song.bpm / 60.0;   // half a second
    audio.audioClips = { c };
    song.tracks.push_back (audio);
    files.clear();
    ASSERT_TRUE (hub.shouldDropFilesWhenDraggedExternally (drag (hub, TrackLane::clipDragText ("room", 0), {}), files, canMove));
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (juce::File (files[0]).getFileName(), "room_clip1.wav");
    juce::WavAudioFormat fmt;
    std::unique_ptr<juce::AudioFormatReader> r (fmt.createReaderFor (juce::File (files[0]).createInputStream().release(), true));
    ASSERT_NE (r, nullptr);
    EXPECT_NEAR ((double) r->lengthInSamples / r->sampleRate, 0.5, 0.01);
    juce::AudioBuffer<float> got (1, 100);
    // Reads the first 100 exported samples, left channel only. They must come from second 1.0 of
    // the source, where the tone is negative.
    r->read (&got, 0, 100, 0, true, false);
    EXPECT_NEAR (got.getSample (0, 50), -0.25f, 0.001f) << "from the clip's offset in the file";
    files.clear();
    // The track has a single clip, so index 3 names none and the drag is refused.
    EXPECT_FALSE (hub.shouldDropFilesWhenDraggedExternally (drag (hub, TrackLane::clipDragText ("room", 3), {}), files, canMove));
}
