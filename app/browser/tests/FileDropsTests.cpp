/*
 * Runs the drop functions and the drop veil on real files in temporary folders: routing by name
 * and content, background conversion and copying, landing audio, notes and voices, and dragging
 * parts of a song back out. Each test builds its own folder and song, and small helpers write the
 * WAV, MIDI and AIFF bytes, by hand where a header must claim something its file does not hold.
 * Background jobs hand over their results through poll, so the tests loop with a time limit and
 * then check how many results came. Expected lengths are worked out from frames, ticks and tempo,
 * mostly 44.1 kHz, 480 ticks to a beat and 120 bpm.
 */
#include "browser/DropVeil.h"
#include "media/FileDrops.h"

#include <song/Subprocess.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace veskdaw;
using namespace veskdaw::drops;

namespace
{
// A folder for one test, deleted with its contents when the object leaves scope. Declare it before
// a job list that works in it: locals are destroyed in reverse order, so the list ends its
// converters before their folder goes.
struct TempDir
{
    // The process id keeps parallel test runs apart. Within one run the constructor creates the
    // folder at once, so a second object finds the name taken and gets a numbered one; tests that
    // need a root and an outside folder rely on that.
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("filedrops-" + juce::String (::getpid()), "", false);
    TempDir() { dir.createDirectory(); }
    // Links are deleted but not followed by default, so a link planted in the folder by a test
    // takes nothing outside with it.
    ~TempDir() { dir.deleteRecursively(); }
};

// Writes 16-bit mono at half of full scale, with the frame count cut to a whole number: 2 s at
// 44100 Hz gives 88200 frames. A failed ASSERT here only leaves this helper; the calling test goes
// on.
void writeSine (const juce::File& file, double hz, double seconds, double sr = 44100.0)
{
    const int n = (int) (seconds * sr);
    juce::AudioBuffer<float> buf (1, n);
    for (int i = 0; i < n; ++i)
        buf.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sr));
    juce::WavAudioFormat wav;
    // The writer takes over the released stream. Its destructor completes the WAV header, so the
    // file is whole only once this function has returned.
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (file.createOutputStream().release(), sr, 1, 16, {}, 0));
    ASSERT_NE (w, nullptr);
    w->writeFromAudioSampleBuffer (buf, 0, n);
}

// Decodes a whole file to float samples. If no reader accepts it, the buffer comes back empty and
// sr keeps the caller's value, which is why callers start it at 0 and then check it.
juce::AudioBuffer<float> readAll (const juce::File& file, double& sr)
{
    juce::AudioFormatManager m;
    m.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> r (m.createReaderFor (file));
    juce::AudioBuffer<float> buf;
    if (r == nullptr)
        return buf;
    sr = r->sampleRate;
    buf.setSize ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&buf, 0, (int) r->lengthInSamples, 0, true, true);
    return buf;
}

// Gathers results until the list is empty or maxMs have passed. Running out of time is no failure
// here; it shows as too few results, so callers check the size first.
std::vector<DropTranscoder::Finished> pollUntilDone (DropTranscoder& t, int maxMs)
{
    std::vector<DropTranscoder::Finished> all;
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) maxMs;
    while (! t.empty() && juce::Time::getMillisecondCounter() < until)
    {
        // Results are appended before the list is tested again, so those from the poll that
        // empties it are kept.
        for (auto& f : t.poll())
            all.push_back (f);
        juce::Thread::sleep (20);
    }
    return all;
}

// Writes one track whose events come from fill. Their times are ticks, timeFormat of them to a
// quarter note, so with 480 an event at tick 960 lies on beat 2.
void writeMidi (const juce::File& file, const std::function<void (juce::MidiMessageSequence&)>& fill, short timeFormat = 480)
{
    juce::MidiFile mf;
    mf.setTicksPerQuarterNote (timeFormat);
    juce::MidiMessageSequence seq;
    fill (seq);
    mf.addTrack (seq);
    // JUCE's file output stream appends to an existing file, so an old one must go first or its
    // bytes would stay in front of the new header.
    file.deleteFile();
    auto out = file.createOutputStream();
    mf.writeTo (*out, 1);
}
} // namespace

// The route by extension alone, with upper and lower case treated alike. An xml file counts as a
// score at this stage; only the check of its content, tested next, can turn it away.
TEST (FileDrops, RouteTableByExtension)
{
    struct Case { const char* ext; bool routable; const char* kind; };
    const Case cases[] = {
        { "wav", true, "audio" }, { "WAV", true, "audio" }, { "Mp3", true, "audio" }, { "oga", true, "audio" },
        { "MID", true, "midi" },  { "midi", true, "midi" }, { "json", true, "json" }, { "dsp", true, "dsp" },
        { "als", true, "als" },   { "FLP", false, "flp" },   { "rpp", true, "rpp" },   { "dawproject", true, "dawproject" },
        { "mxl", true, "musicxml" }, { "XML", true, "musicxml" }, { "txt", false, "unknown" }, { "", false, "unknown" },
    };
    for (auto& c : cases)
    {
        const auto r = dropRoute (c.ext);
        EXPECT_EQ (r.routable, c.routable) << c.ext;
        EXPECT_EQ (r.kind, juce::String (c.kind)) << c.ext;
    }
    // The hint quotes the extension in lower case, however the file spelled it.
    EXPECT_EQ (dropRoute ("TXT").hint,
               "can't take .txt - I speak wav/mp3/flac/mid/musicxml/als/rpp/dawproject/json/dsp");
    // an FL Studio project is named and refused, never sent to a tool
    EXPECT_TRUE (dropRoute ("flp").hint.startsWith ("FL Studio projects are not read"));
    // The lookup takes a route's kind, such as audio, and an empty name means that no import tool
    // handles that kind.
    EXPECT_TRUE (connectorToolFor ("flp").isEmpty());
    EXPECT_EQ (dropRoute ("mp3").hint, "audio onto a lane (drop ON the lane you want)");
    EXPECT_TRUE (thresholdAudio ("flac"));
    EXPECT_FALSE (thresholdAudio ("FLAC"));   // callers pass lower case
    EXPECT_EQ (connectorToolFor ("rpp"), "reaper_bridge.py");
    EXPECT_EQ (connectorToolFor ("musicxml"), "musicxml_import.py");
    EXPECT_TRUE (connectorToolFor ("audio").isEmpty());
}

// Here the files exist and their content decides. An xml file is judged by its root element, a
// file with an unknown extension is still taken if it holds MIDI or WAV data, and plain text stays
// refused.
TEST (FileDrops, RouteByContent)
{
    TempDir t;
    auto score = t.dir.getChildFile ("song.xml");
    score.replaceWithText ("<?xml version=\"1.0\"?>\n<score-partwise version=\"4.0\"><part-list/></score-partwise>");
    EXPECT_EQ (routeForFile (score).kind, "musicxml");

    auto collection = t.dir.getChildFile ("rekordbox.XML");
    collection.replaceWithText ("<?xml version=\"1.0\"?>\n<DJ_PLAYLISTS Version=\"1.0.0\"/>");
    // By its extension this file would pass as a score; the foreign root element is what refuses
    // it.
    const auto refused = routeForFile (collection);
    EXPECT_FALSE (refused.routable);
    EXPECT_TRUE (refused.hint.startsWith ("can't take"));

    auto midiNoExt = t.dir.getChildFile ("riff.bin");
    writeMidi (midiNoExt, [] (juce::MidiMessageSequence& s) { s.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0); });
    EXPECT_EQ (routeForFile (midiNoExt).kind, "midi");

    auto wavNoExt = t.dir.getChildFile ("take.dat");
    writeSine (wavNoExt, 440.0, 0.1);
    EXPECT_EQ (routeForFile (wavNoExt).kind, "audio");

    auto text = t.dir.getChildFile ("notes.txt");
    text.replaceWithText ("hello");
    EXPECT_FALSE (routeForFile (text).routable);
}

// Seven paths give five rows and a count of two. A refused file keeps its row and shows its hint,
// and none of these paths has to exist, since a missing file is routed by its name.
TEST (FileDrops, VeilListsFiveRowsAndCountsTheRest)
{
    DropVeil veil;
    veil.feed ({ "/x/groove.mp3", "/x/riff.mid", "/x/session.als", "/x/notes.docx", "/x/a.wav", "/x/b.wav", "/x/c.wav" });
    ASSERT_EQ (veil.rows.size(), 5);
    EXPECT_EQ (veil.moreCount, 2);
    EXPECT_TRUE (veil.anyAudio);
    EXPECT_TRUE (veil.isVisible());
    EXPECT_FALSE (veil.rows[3].routable);
    EXPECT_EQ (veil.rows[3].hint, dropRoute ("docx").hint);
    EXPECT_EQ (veil.rows[1].hint, dropRoute ("mid").hint);
    EXPECT_EQ (veil.title(), "DROP ANYWHERE - AUDIO LANDS ON THE LANE UNDER THE HAND");
    // The chat flag outranks the audio wording: the same files now give the other title, without
    // being fed again.
    veil.overChat = true;
    EXPECT_EQ (veil.title(), "DROP ON THE CHAT - ANY FILE BECOMES AGENT CONTEXT");

    veil.setSize (900, 600);
    // The image starts fully transparent, so the alpha values read below come from paint alone:
    // nearly opaque in the middle, see-through at the corner.
    juce::Image img (juce::Image::ARGB, 900, 600, true);
    juce::Graphics g (img);
    veil.paint (g);
    EXPECT_GT (img.getPixelAt (450, 300).getAlpha(), 200);   // the card
    EXPECT_LT (img.getPixelAt (5, 5).getAlpha(), 120);       // the dim veil around it
}

// The target name is the source's stem, reduced to lower-case letters here, followed by an
// underscore and a part that changes with the modification time. An unchanged source therefore
// finds its earlier result again, while an edited one gets a new file.
TEST (FileDrops, TargetNameFollowsPathAndModificationTime)
{
    TempDir t;
    auto media = t.dir.getChildFile ("songs/media");
    auto src = t.dir.getChildFile ("My Song!.MP3");
    src.replaceWithText ("x");
    const auto a = transcodeTargetFor (src, media);
    // Asking for the name also creates the media folder; the test never makes it.
    EXPECT_TRUE (media.isDirectory());
    EXPECT_TRUE (a.getFileName().startsWith ("mysong_"));
    EXPECT_TRUE (a.getFileName().endsWith (".wav"));
    // The converter writes under this second name, so a file that bears the target's own name is a
    // finished one.
    EXPECT_EQ (partialFor (a).getFileName(), a.getFileNameWithoutExtension() + ".part.wav");
    EXPECT_EQ (transcodeTargetFor (src, media), a);
    src.setLastModificationTime (juce::Time (2020, 1, 1, 0, 0));
    EXPECT_NE (transcodeTargetFor (src, media), a);

    const auto argv = transcodeCmd (juce::File ("/usr/bin/ffmpeg"), src, partialFor (a));
    // ffmpeg applies an option to the next file named after it, so the whitelist has to stand
    // before -i to bind the input. With only the file protocol allowed, an input that refers to a
    // network address cannot make ffmpeg open it.
    const int wl = argv.indexOf ("-protocol_whitelist");
    ASSERT_GE (wl, 0);
    EXPECT_EQ (argv[wl + 1], "file");
    EXPECT_LT (wl, argv.indexOf ("-i"));
    EXPECT_EQ (argv[argv.indexOf ("-i") + 1], src.getFullPathName());
    EXPECT_EQ (argv[argv.size() - 1], partialFor (a).getFullPathName());
}

// Follows one drop all the way with a real ffmpeg: a sine is encoded to MP3 outside the payload,
// converted into the media folder, decoded again to compare the sound, and landed as a clip.
// Without ffmpeg the test is skipped.
TEST (FileDrops, RealMp3ConvertsAndLandsAsAMatchingClip)
{
    const auto ffmpeg = ffmpegPath();
    if (ffmpeg == juce::File())
        GTEST_SKIP() << "no ffmpeg";
    TempDir t;
    auto root = t.dir;
    auto media = root.getChildFile ("songs/media");
    auto wav = t.dir.getChildFile ("sine.wav");
    writeSine (wav, 440.0, 2.0);
    // A drop from outside the payload: the mp3 lies in a folder of its own.
    TempDir outside;
    auto mp3 = outside.dir.getChildFile ("Sine Tone.mp3");
    Subprocess enc;
    ASSERT_TRUE (enc.start (juce::StringArray { ffmpeg.getFullPathName(), "-nostdin", "-loglevel", "error", "-y",
                                                "-i", wav.getFullPathName(), mp3.getFullPathName() }));
    ASSERT_EQ (enc.readAllUntilExit (60000).exitCode, 0);

    // An empty File means that nothing can be played yet. If the readers took the MP3 directly,
    // the drop would need no conversion and the rest would prove nothing.
    ASSERT_EQ (readableAudioNow (mp3, media), juce::File()) << "the test needs a file the readers refuse";

    // The list gets each command line from this function, called with the source and the output
    // file. That lets the tests below put a shell script or /bin/false in ffmpeg's place.
    DropTranscoder jobs ([ffmpeg] (const juce::File& s, const juce::File& o) { return transcodeCmd (ffmpeg, s, o); });
    const auto target = transcodeTargetFor (mp3, media);
    ASSERT_EQ (jobs.begin ({ mp3, target, "bass", 8.0 }), DropTranscoder::Begin::started);
    // A second request for a target in progress starts nothing, and the single result below
    // confirms it.
    EXPECT_EQ (jobs.begin ({ mp3, target, "bass", 8.0 }), DropTranscoder::Begin::alreadyRunning);
    const auto done = pollUntilDone (jobs, 60000);
    ASSERT_EQ (done.size(), 1u);
    ASSERT_TRUE (done[0].ok) << done[0].error;
    EXPECT_FALSE (partialFor (target).exists());
    EXPECT_EQ (readableAudioNow (mp3, media), target);   // a second drop lands at once

    double sr = 0;
    auto audio = readAll (target, sr);
    ASSERT_EQ (sr, 44100.0);
    ASSERT_EQ (audio.getNumChannels(), 2);
    // MP3 works in frames of 1152 samples and pads the ends, so the length is only close. The
    // allowance of 0.08 s is 3528 samples, about three frames.
    EXPECT_NEAR (audio.getNumSamples() / sr, 2.0, 0.08);
    // The sine survives: 440 Hz crosses zero 1760 times in two seconds; the
    // mono source reaches each stereo channel at -3 dB (0.5 peak -> 0.25 rms).
    int crossings = 0;
    for (int i = 1; i < audio.getNumSamples(); ++i)
        crossings += (audio.getSample (0, i - 1) < 0.0f) != (audio.getSample (0, i) < 0.0f) ? 1 : 0;
    EXPECT_NEAR (crossings, 1760, 20);
    // The measurement starts 4410 samples in, a tenth of a second, to stay clear of the padding at
    // the start. It reads the second channel, which the mono source must have reached as well.
    EXPECT_NEAR (audio.getRMSLevel (1, 4410, 44100), 0.25, 0.03);

    Song song;
    song.bpm = 120;
    song.lengthBars = 4;
    // The only track is no audio track, so the clip cannot go on it and must get a new one at
    // index 1.
    song.tracks.resize (1);
    const auto ref = clipFileRef (target, root, media);
    EXPECT_TRUE (ref.startsWith ("songs/media/"));
    const auto landed = landAudioClip (song, 0, mp3.getFileNameWithoutExtension(), ref, audioFileSeconds (target), 8.0);
    EXPECT_TRUE (landed.newTrack);
    ASSERT_EQ (landed.track, 1);
    const auto& clip = song.tracks[1].audioClips.at (0);
    EXPECT_EQ (song.tracks[1].source.kind, "audio");
    EXPECT_EQ (song.tracks[1].name, "Sine Tone");
    EXPECT_EQ (clip.startBeat, 8.0);
    // Two seconds at 120 bpm are 2 * 120 / 60 = 4 beats. The allowance of 0.2 beats is 0.1 s, room
    // for the MP3 padding.
    EXPECT_NEAR (clip.lengthBeats, 4.0, 0.2);
    EXPECT_EQ (root.getChildFile (clip.file), target);
}

// Three converters that never finish, with a limit of 300 ms each and two slots, show both the
// time limit and the queue.
TEST (FileDrops, HungConverterIsKilledAtTheLimitAndOnlyTwoRunAtOnce)
{
    TempDir t;
    auto media = t.dir.getChildFile ("media");
    juce::Array<juce::File> sources;
    for (auto name : { "a.mp3", "b.mp3", "c.mp3" })
    {
        sources.add (t.dir.getChildFile (name));
        sources.getLast().replaceWithText ("not audio");
    }
    // The argument after a sh -c script becomes its $0, here the output path, so a partial file
    // exists when the limit strikes. The exec puts sleep in the shell's place, so killing the
    // process that was started ends the sleep too.
    DropTranscoder jobs ([] (const juce::File&, const juce::File& out) {
        return juce::StringArray { "/bin/sh", "-c", "echo x > \"$0\"; exec sleep 30", out.getFullPathName() };
    }, 300, 2);
    EXPECT_EQ (jobs.begin ({ sources[0], transcodeTargetFor (sources[0], media), {}, 0 }), DropTranscoder::Begin::started);
    EXPECT_EQ (jobs.begin ({ sources[1], transcodeTargetFor (sources[1], media), {}, 0 }), DropTranscoder::Begin::started);
    // The third job waits for a free slot, and its own limit has to run out as well. The whole run
    // thus takes about two limits, some 600 ms plus the polling steps.
    EXPECT_EQ (jobs.begin ({ sources[2], transcodeTargetFor (sources[2], media), {}, 0 }), DropTranscoder::Begin::queued);
    EXPECT_EQ (jobs.runningCount(), 2);

    const auto start = juce::Time::getMillisecondCounter();
    const auto done = pollUntilDone (jobs, 20000);
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 10000u);   // the limits, not the 30 s sleeps
    ASSERT_EQ (done.size(), 3u);
    for (auto& f : done)
    {
        EXPECT_FALSE (f.ok);
        EXPECT_TRUE (f.timedOut);
        EXPECT_EQ (f.error, "can't decode " + f.request.source.getFileName() + " (timed out)");
        // Neither the partial file nor the target may stay, or a later drop of the same source
        // could take a broken file for a finished conversion.
        EXPECT_FALSE (partialFor (f.request.target).exists());
        EXPECT_FALSE (f.request.target.exists());
    }
}

TEST (FileDrops, ConverterThatFailsReportsAndTeardownKills)
{
    TempDir t;
    auto src = t.dir.getChildFile ("x.m4a");
    src.replaceWithText ("junk");
    {
        // The program starts but exits with a failure, so the error comes as a finished job
        // without the note about time.
        DropTranscoder jobs ([] (const juce::File&, const juce::File&) { return juce::StringArray { "/bin/false" }; });
        jobs.begin ({ src, transcodeTargetFor (src, t.dir), {}, 0 });
        const auto done = pollUntilDone (jobs, 20000);
        ASSERT_EQ (done.size(), 1u);
        EXPECT_FALSE (done[0].timedOut);
        EXPECT_EQ (done[0].error, "can't decode x.m4a");
    }
    {
        DropTranscoder jobs ([] (const juce::File&, const juce::File&) { return juce::StringArray { "/nonexistent/ffmpeg" }; });
        // A program that cannot be started is reported by begin itself, with the reason in
        // lastError, and there is no finished job to wait for.
        EXPECT_EQ (jobs.begin ({ src, transcodeTargetFor (src, t.dir), {}, 0 }), DropTranscoder::Begin::cannotStart);
        EXPECT_EQ (jobs.lastError(), "can't start ffmpeg for x.m4a");
    }
    auto pidFile = t.dir.getChildFile ("pid");
    {
        // The shell writes its own process id and then becomes sleep by exec, which keeps the id.
        // The number in the file is therefore that of the process the list has to kill.
        DropTranscoder jobs ([pidFile] (const juce::File&, const juce::File&) {
            return juce::StringArray { "/bin/sh", "-c", "echo $$ > \"$0\"; exec sleep 30", pidFile.getFullPathName() };
        });
        jobs.begin ({ src, transcodeTargetFor (src, t.dir), {}, 0 });
        // Waits up to 1000 * 20 ms = 20 s for the id. Without this the list could go before the
        // shell had written it, and there would be no process to check.
        for (int i = 0; i < 1000 && pidFile.loadFileAsString().trim().isEmpty(); ++i)
            juce::Thread::sleep (20);
    }
    const int pid = pidFile.loadFileAsString().trim().getIntValue();
    ASSERT_GT (pid, 0);
    // Signal 0 delivers nothing and only asks whether the process exists. A killed child that has
    // not been waited for still counts as existing, so the list must also collect its exit status.
    EXPECT_NE (::kill (pid, 0), 0) << "the converter outlived the job list";
}

TEST (FileDrops, MidiFixturesLandAsNotes)
{
    TempDir t;
    auto mid = t.dir.getChildFile ("A very long riff name indeed.mid");
    writeMidi (mid, [] (juce::MidiMessageSequence& s) {
        s.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 0);      // 60 bpm: ignored, positions stay beats
        s.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        s.addEvent (juce::MidiMessage::noteOff (1, 60), 480);
        s.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 127), 960);   // never released
        s.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 1), 1920);
        s.addEvent (juce::MidiMessage::noteOff (1, 64), 1925);                  // shorter than 0.05 beats
    });
    // The second argument is the beat on which the file's start lands. Ticks 0, 960 and 1920 are
    // beats 0, 2 and 4, so the notes begin at 8, 10 and 12.
    const auto read = readMidiNotes (mid, 8.0);
    ASSERT_TRUE (read.ok);
    ASSERT_EQ (read.notes.size(), 3u);
    EXPECT_DOUBLE_EQ (read.notes[0].start, 8.0);
    EXPECT_DOUBLE_EQ (read.notes[0].len, 1.0);
    EXPECT_NEAR (read.notes[0].vel, 100.0 / 127.0, 1e-9);
    EXPECT_DOUBLE_EQ (read.notes[1].start, 10.0);
    // A note that is never released gets a quarter of a beat.
    EXPECT_DOUBLE_EQ (read.notes[1].len, 0.25);
    EXPECT_DOUBLE_EQ (read.notes[1].vel, 1.0);
    EXPECT_DOUBLE_EQ (read.notes[2].start, 12.0);
    // Five ticks are 5 / 480 = 0.0104 beats, raised to the least length of 0.05. The velocity, 1 /
    // 127 = 0.008, is likewise raised to 0.05.
    EXPECT_DOUBLE_EQ (read.notes[2].len, 0.05);
    EXPECT_DOUBLE_EQ (read.notes[2].vel, 0.05);
    EXPECT_EQ (read.notes[2].pitch, 64);

    Song song;
    song.lengthBars = 3;
    song.tracks.resize (1);
    song.tracks[0].notes.resize (2);
    const auto onLane = landMidiNotes (song, 0, "riff", read.notes);
    EXPECT_EQ (onLane.track, 0);
    // The lane already holds two notes, so the new ones get indexes 2 to 4. The result names them
    // so that a caller can tell the landed notes from the old ones.
    EXPECT_EQ (onLane.appended, (std::vector<int> { 2, 3, 4 }));
    EXPECT_EQ (song.lengthBars, 4.0);   // the last end, 12.05, needs a fourth bar

    const auto below = landMidiNotes (song, -1, mid.getFileNameWithoutExtension(), read.notes);
    ASSERT_EQ (below.track, 1);
    // Lane -1 asks for a new last track. Its name is the file's stem cut to 24 characters, and it
    // gets an instrument at once so that the notes have something to play them.
    EXPECT_EQ (song.tracks[1].name, "A very long riff name in");
    EXPECT_EQ (song.tracks[1].source.kind, "faust");
    EXPECT_EQ (song.tracks[1].source.id, "pluck2");
    EXPECT_EQ (song.tracks[1].notes.size(), 3u);

    auto junk = t.dir.getChildFile ("junk.mid");
    // The first four letters are those of a MIDI file, but no valid header follows, so a check of
    // the letters alone would not do.
    junk.replaceWithText ("MThd but not really");
    EXPECT_FALSE (readMidiNotes (junk, 0).ok);
    auto smpte = t.dir.getChildFile ("smpte.mid");
    writeMidi (smpte, [] (juce::MidiMessageSequence& s) { s.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0); }, 0);
    {
        juce::MidiFile mf;
        // In SMPTE format a tick is a part of a second, here 25 * 40 = 1000 to the second, and not
        // of a beat. Such times give no beat positions, so the file is refused.
        mf.setSmpteTimeFormat (25, 40);
        juce::MidiMessageSequence seq;
        seq.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);
        mf.addTrack (seq);
        smpte.deleteFile();
        auto out = smpte.createOutputStream();
        mf.writeTo (*out, 1);
    }
    EXPECT_FALSE (readMidiNotes (smpte, 0).ok);
}

// Each case lists raw events and the notes they must give. Offs are matched by channel and key,
// the oldest open note first; a note left open gets 0.25 beats.
TEST (FileDrops, MidiNoteOffsEndTheEarliestNoteOfTheirChannelAndKey)
{
    using M = juce::MidiMessage;
    struct Ev { double tick; M msg; };
    struct Case
    {
        const char* name;
        std::vector<Ev> events;
        std::vector<std::pair<double, double>> notes;   // (start, length) in beats, in note-on order
    };
    // In the first case the offs at ticks 960 and 1920 end the notes begun at 0 and 480, in that
    // order: 960 / 480 = 2 beats and 1440 / 480 = 3 beats. In the last one 4 ticks are 0.0083
    // beats, raised to 0.05.
    const std::vector<Case> cases = {
        { "overlapping on one key: first in, first out",
          { { 0, M::noteOn (1, 60, (juce::uint8) 90) }, { 480, M::noteOn (1, 60, (juce::uint8) 90) },
            { 960, M::noteOff (1, 60) }, { 1920, M::noteOff (1, 60) } },
          { { 0, 2 }, { 1, 3 } } },
        { "velocity 0 ends a note",
          { { 0, M::noteOn (1, 60, (juce::uint8) 90) }, { 240, M::noteOn (1, 60, (juce::uint8) 0) } },
          { { 0, 0.5 } } },
        { "another channel's or key's note-off ends nothing",
          { { 0, M::noteOn (1, 60, (juce::uint8) 90) }, { 480, M::noteOff (2, 60) }, { 480, M::noteOff (1, 61) } },
          { { 0, 0.25 } } },
        { "a note-off before any note-on ends nothing",
          { { 0, M::noteOff (1, 60) }, { 480, M::noteOn (1, 60, (juce::uint8) 90) }, { 1440, M::noteOff (1, 60) } },
          { { 1, 2 } } },
        { "more note-ons than offs: the latest stay unpaired",
          { { 0, M::noteOn (1, 60, (juce::uint8) 90) }, { 480, M::noteOn (1, 60, (juce::uint8) 90) },
            { 960, M::noteOn (1, 60, (juce::uint8) 90) }, { 1440, M::noteOff (1, 60) } },
          { { 0, 3 }, { 1, 0.25 }, { 2, 0.25 } } },
        { "an off at the note's own tick: the least length",
          { { 0, M::noteOn (1, 60, (juce::uint8) 90) }, { 4, M::noteOff (1, 60) } },
          { { 0, 0.05 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MidiMessageSequence seq;
        // The messages carry time 0, and addEvent adds its second argument to that, so the tick
        // from the table becomes the event's time.
        for (const auto& e : c.events)
            seq.addEvent (e.msg, e.tick);
        juce::MidiFile mf;
        mf.setTicksPerQuarterNote (480);
        mf.addTrack (seq);
        juce::MemoryOutputStream bytes;
        ASSERT_TRUE (mf.writeTo (bytes, 1));
        const auto read = readMidiNotes (bytes.getData(), bytes.getDataSize(), 0.0);
        ASSERT_TRUE (read.ok);
        ASSERT_EQ (read.notes.size(), c.notes.size());
        for (size_t i = 0; i < c.notes.size(); ++i)
        {
            EXPECT_DOUBLE_EQ (read.notes[i].start, c.notes[i].first) << i;
            EXPECT_DOUBLE_EQ (read.notes[i].len, c.notes[i].second) << i;
        }
    }

    // 200,000 note-ons of one key held at once, then as many note-offs:
    // the framework's pairing takes about 8 s here and grows with the square
    // of the count (ends the held notes at the next note-on, too); paired
    // first in, first out, every note lasts the same 200,000 ticks.
    constexpr int count = 200000;
    juce::MemoryOutputStream track;
    // Writes seven bits to a byte with the high bit set on all but the last. The groups are
    // collected lowest first and written backwards: 200 is 1 * 128 + 72, collected as 0x48, 0x81
    // and written as 0x81, 0x48. Four bytes hold 28 bits, ample for the steps of 0 and 1 used
    // here.
    auto delta = [&track] (int ticks) {   // variable-length quantity
        unsigned char b[4];
        int n = 0;
        b[n++] = (unsigned char) (ticks & 0x7f);
        while ((ticks >>= 7) > 0)
            b[n++] = (unsigned char) (0x80 | (ticks & 0x7f));
        while (n > 0)
            track.writeByte ((char) b[--n]);
    };
    // The events lie one tick apart: note-on i at tick i and note-off i at tick 200000 + i.
    // Matched in order, each note lasts 200000 / 480, about 416.7 beats.
    for (int i = 0; i < 2 * count; ++i)
    {
        delta (i == 0 ? 0 : 1);
        const unsigned char ev[3] = { (unsigned char) (i < count ? 0x90 : 0x80), 60, 64 };
        track.write (ev, 3);
    }
    delta (0);
    // The end-of-track event contains a zero byte, so its length is given; as a C string it would
    // stop short.
    track.write ("\xff\x2f\x00", 3);
    juce::MemoryOutputStream file;
    file.write ("MThd", 4);
    // The header is six bytes long: format 0, one track, 480 ticks to a beat, all big-endian as
    // MIDI files require.
    file.writeIntBigEndian (6);
    file.writeShortBigEndian (0);
    file.writeShortBigEndian (1);
    file.writeShortBigEndian (480);
    file.write ("MTrk", 4);
    // The chunk's length stands before its data, so the events had to be collected in a stream of
    // their own first.
    file.writeIntBigEndian ((int) track.getDataSize());
    file.write (track.getData(), track.getDataSize());
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    const auto read = readMidiNotes (file.getData(), file.getDataSize(), 0.0);
    const auto ms = juce::Time::getMillisecondCounterHiRes() - t0;
    ASSERT_TRUE (read.ok);
    ASSERT_EQ (read.notes.size(), (size_t) count);
    // Every 997th note is enough of a sample, 201 in all. The last index reached is 199400, so the
    // final note is checked separately below.
    for (size_t i = 0; i < read.notes.size(); i += 997)
    {
        EXPECT_DOUBLE_EQ (read.notes[i].start, (double) i / 480.0);
        EXPECT_DOUBLE_EQ (read.notes[i].len, count / 480.0);
    }
    EXPECT_DOUBLE_EQ (read.notes.back().len, count / 480.0);
    // The time is only printed; no limit is asserted, since it depends on the machine.
    std::printf ("[ timing ] %d overlapping notes paired in %.0f ms\n", count, ms);
}

TEST (FileDrops, AudioLandingPicksTheTrackAndGrowsTheSong)
{
    Song song;
    song.bpm = 120;
    song.lengthBars = 4;
    song.tracks.resize (2);
    song.tracks[1].source.kind = "audio";
    song.tracks[1].name = "vox";

    // On an instrument lane: a new audio track just below it.
    auto a = landAudioClip (song, 0, "clap", "songs/clap.wav", 0.1, 4.0);
    EXPECT_TRUE (a.newTrack);
    // The new track goes in at index 1 and pushes the audio track from 1 to 2, which is why the
    // next landing aims at lane 2.
    EXPECT_EQ (a.track, 1);
    // A tenth of a second at 120 bpm is 0.2 beats, raised to the least clip length of 0.25. The
    // clip ends at beat 4.25, well inside the four bars, so the song does not grow.
    EXPECT_EQ (song.tracks[1].audioClips[0].lengthBeats, 0.25);
    EXPECT_FALSE (a.grew);

    // On an audio lane: layered, no new track.
    auto b = landAudioClip (song, 2, "clap", "songs/clap.wav", 10.0, 0.0);
    EXPECT_FALSE (b.newTrack);
    EXPECT_EQ (b.track, 2);
    EXPECT_EQ (song.tracks[2].name, "vox");
    EXPECT_EQ (song.tracks[2].audioClips[0].lengthBeats, 20.0);
    EXPECT_TRUE (b.grew);
    // Ten seconds are 20 beats, and 20 / 4 beats to the bar makes five bars, one more than the
    // song had.
    EXPECT_EQ (song.lengthBars, 5.0);

    // Below the lanes: a new last track; 30 s at 120 bpm from bar 1 makes 15 bars.
    song.lengthBars = 4;
    auto c = landAudioClip (song, -1, "pad", "songs/pad.wav", 30.0, 0.0);
    EXPECT_EQ (c.track, 3);
    EXPECT_EQ (song.lengthBars, 15.0);

    // Tracks are told apart by name: a second "clap" track is numbered,
    // within 24 characters, and so is a MIDI file's new track.
    auto d = landAudioClip (song, -1, "clap", "songs/clap.wav", 1.0, 0.0);
    // The first landing in this test already made a track called clap, so this one gets the next
    // number.
    EXPECT_EQ (song.tracks[(size_t) d.track].name, "clap 2");
    landAudioClip (song, -1, "a_very_long_file_name_over_24", "songs/x.wav", 1.0, 0.0);
    auto e = landAudioClip (song, -1, "a_very_long_file_name_over_24", "songs/x.wav", 1.0, 0.0);
    EXPECT_EQ (song.tracks[(size_t) e.track - 1].name, "a_very_long_file_name_ov");
    // The number counts toward the 24 characters: the name is cut to 22 and the space and digit
    // fill the rest. Cutting after the number was added would leave both tracks with the same
    // name.
    EXPECT_EQ (song.tracks[(size_t) e.track].name, "a_very_long_file_name_ 2");
    SongNote n;
    auto m = landMidiNotes (song, -1, "clap", { n });
    EXPECT_EQ (song.tracks[(size_t) m.track].name, "clap 3");

    // Beat 9.7 lies in the bar from 8 to 12 and goes to its start; a position before the song
    // becomes 0.
    EXPECT_EQ (snapToBar (song, 9.7), 8.0);
    EXPECT_EQ (snapToBar (song, -3.0), 0.0);
}

TEST (FileDrops, OutsideMediaIsCopiedIntoTheMediaFolder)
{
    TempDir root, outside;
    auto media = root.dir.getChildFile ("songs/media");
    media.createDirectory();
    auto inside = root.dir.getChildFile ("songs/take.wav");
    writeSine (inside, 220.0, 0.2);
    // A file already under the root is referred to by its path from there and is not copied.
    EXPECT_EQ (clipFileRef (inside, root.dir, media), "songs/take.wav");

    auto far = outside.dir.getChildFile ("Kick.WAV");
    writeSine (far, 60.0, 0.2);
    const auto ref = clipFileRef (far, root.dir, media);
    ASSERT_TRUE (ref.startsWith ("songs/media/kick_")) << ref;
    EXPECT_TRUE (ref.endsWith (".wav"));
    // The copy holds the same bytes as the source; only the name changes, in lower case with a
    // part added after the stem.
    EXPECT_TRUE (root.dir.getChildFile (ref).hasIdenticalContentTo (far));
    EXPECT_EQ (clipFileRef (far, root.dir, media), ref);   // reused, not copied twice
}

TEST (FileDrops, TrackDragsOutAsAStandardMidiFile)
{
    Song song;
    song.bpm = 0;   // written as 20 bpm
    SongTrack track;
    track.name = "Bass 1!";
    track.notes.push_back ({ 0.0, 0.01, 60, 0.0, 1.0 });   // vel 0 -> 1, 0.01 beats -> 48 ticks
    track.notes.push_back ({ 1.0, 1.0, 62, 1.0, 0.0 });    // chance is not applied
    const auto bytes = trackMidiBytes (song, track);
    // The division 0x03C0 is 960 ticks to a beat, and the tempo 0x2DC6C0 is 3,000,000 microseconds
    // to a beat, or 20 bpm. The first note ends after 0x30 = 48 ticks. The step 0x87 0x10 is 7 *
    // 128 + 16 = 912, which brings the second note to 960, beat 1; 0x87 0x40 is 960, its length of
    // one beat.
    const unsigned char expected[] = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xC0,
        'M', 'T', 'r', 'k', 0, 0, 0, 29,
        0x00, 0xFF, 0x51, 0x03, 0x2D, 0xC6, 0xC0,
        0x00, 0x90, 60, 1,
        0x30, 0x80, 60, 0,
        0x87, 0x10, 0x90, 62, 127,
        0x87, 0x40, 0x80, 62, 0,
        0x00, 0xFF, 0x2F, 0x00,
    };
    ASSERT_EQ (bytes.getSize(), sizeof (expected));
    for (size_t i = 0; i < sizeof (expected); ++i)
        EXPECT_EQ ((int) static_cast<const unsigned char*> (bytes.getData())[i], (int) expected[i]) << "byte " << i;

    const auto folder = dragOutFolder();
    ASSERT_TRUE (folder.isDirectory());
    struct stat st {};
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &st), 0);
    // Only the owner may enter the folder, so other users of the machine cannot read what is
    // dragged out. The mask leaves the permission bits and drops the file type.
    EXPECT_EQ (st.st_mode & 0777, 0700u);
    EXPECT_EQ (dragOutFolder(), folder);

    const auto file = writeDragOutFile (folder, dragOutStem (track.name), "mid", bytes);
    // The stem loses the space and the exclamation mark but keeps its capitals.
    EXPECT_EQ (file.getFileName(), "Bass1.mid");
    juce::MemoryBlock back;
    ASSERT_TRUE (file.loadFileAsData (back));
    EXPECT_EQ (back, bytes);
    // A second drag replaces the file; a planted link is never followed.
    auto victim = folder.getSiblingFile (folder.getFileName() + "-victim");
    victim.replaceWithText ("keep me");
    file.deleteFile();
    // The link is created at the argument's path and points to the object it is called on, so the
    // drag-out name now leads to the victim. Writing through it would overwrite that text; the
    // link itself has to be replaced.
    ASSERT_TRUE (victim.createSymbolicLink (file, true));
    EXPECT_EQ (writeDragOutFile (folder, "Bass1", "mid", bytes), file);
    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    // This file lies beside the drag-out folder and not in a TempDir, so the test removes it
    // itself.
    victim.deleteFile();
    // If no character of the name survives, a fixed stem is used so that the file still has a
    // name.
    EXPECT_EQ (dragOutStem ("???"), "track");
}

TEST (FileDrops, ClipDragsOutAsTheAudioItPlays)
{
    TempDir root;
    auto src = root.dir.getChildFile ("songs/loop.wav");
    src.getParentDirectory().createDirectory();
    writeSine (src, 440.0, 4.0);
    Song song;
    song.bpm = 120;
    SongAudioClip clip;
    clip.file = "songs/loop.wav";
    clip.offsetSec = 1.0;
    clip.lengthBeats = 2.0;   // one second at 120 bpm
    // The clip starts one second into a source of four and lasts 2 beats, one second at 120 bpm.
    // The result must therefore hold 44100 frames, the part the clip plays and not the whole file.
    const auto bytes = clipWavBytes (song, clip, root.dir);
    ASSERT_FALSE (bytes.isEmpty());
    auto out = root.dir.getChildFile ("out.wav");
    out.replaceWithData (bytes.getData(), bytes.getSize());
    double sr = 0;
    auto audio = readAll (out, sr);
    EXPECT_EQ (sr, 44100.0);
    EXPECT_EQ (audio.getNumSamples(), 44100);
    clip.file = "songs/missing.wav";
    // An empty block is how the function says there is nothing to offer.
    EXPECT_TRUE (clipWavBytes (song, clip, root.dir).isEmpty());
}

TEST (FileDrops, DroppedJsonOpensASongOrPlacesALoop)
{
    TempDir tmp;
    auto write = [&] (const char* name, const juce::String& text) {
        auto f = tmp.dir.getChildFile (name);
        f.replaceWithText (text);
        return f;
    };
    const auto song = write ("song.json", R"({"bpm":120,"tracks":[]})");
    const auto loopSong = write ("loop.json", R"({"_loop":{"bars":2},"tracks":[]})");
    const auto crateSong = write ("crate.json", R"({"_crate":1,"tracks":[]})");
    const auto notes = write ("notes.json", R"({"notes":[]})");
    const auto list = write ("list.json", "[1,2]");
    const auto broken = write ("broken.json", "{\"tracks\": [");
    // A hundred nested arrays are valid JSON, so this file is refused for its depth and not for
    // its syntax.
    const auto deep = write ("deep.json", juce::String::repeatedString ("[", 100) + juce::String::repeatedString ("]", 100));

    struct Case { juce::File file; JsonDrop offLane, onLane; };
    // An object with tracks and no mark opens as a song wherever it falls. A loop or crate mark
    // makes it a loop when dropped on a lane, and other readable JSON can only go to a lane. Files
    // that cannot be read give the same answer in both places.
    const Case cases[] = {
        { song,      JsonDrop::song,       JsonDrop::song },
        { loopSong,  JsonDrop::song,       JsonDrop::loop },
        { crateSong, JsonDrop::song,       JsonDrop::loop },
        { notes,     JsonDrop::needsLane,  JsonDrop::loop },
        { list,      JsonDrop::needsLane,  JsonDrop::loop },
        { broken,    JsonDrop::unreadable, JsonDrop::unreadable },
        { deep,      JsonDrop::unreadable, JsonDrop::unreadable },
        { tmp.dir.getChildFile ("missing.json"), JsonDrop::unreadable, JsonDrop::unreadable },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName().toStdString());
        EXPECT_EQ (jsonDropKind (c.file, false), c.offLane);
        EXPECT_EQ (jsonDropKind (c.file, true), c.onLane);
    }
}

TEST (FileDrops, ADroppedVoiceLandsInInstrumentsAndNeverReplacesOne)
{
    TempDir tmp;
    // The folder is only named here and not created, so the landing has to make both it and its
    // instruments folder.
    const auto root = tmp.dir.getChildFile ("payload");
    auto dsp = tmp.dir.getChildFile ("My Lead!.dsp");
    dsp.replaceWithText ("process = _;");
    auto v = landVoiceFile (dsp, root);
    EXPECT_TRUE (v.ok);
    EXPECT_FALSE (v.existed);
    // The path is built from the name the call returns. The parent check below would catch a
    // returned name that carried a folder part.
    const auto target = root.getChildFile ("instruments").getChildFile (v.voice + ".dsp");
    EXPECT_EQ (target.getParentDirectory(), root.getChildFile ("instruments")) << "the name stays in its folder";
    EXPECT_EQ (target.loadFileAsString(), "process = _;");

    // The source changes before the second landing, so the text read back tells whether the old
    // voice was kept or replaced.
    dsp.replaceWithText ("process = 0;");
    v = landVoiceFile (dsp, root);
    EXPECT_TRUE (v.ok);
    EXPECT_TRUE (v.existed);
    EXPECT_EQ (target.loadFileAsString(), "process = _;") << "the voice already there is kept";

    EXPECT_FALSE (landVoiceFile (tmp.dir.getChildFile ("gone.dsp"), root).ok);
}

TEST (FileDrops, DragOutOffersTheDescribedPart)
{
    TempDir tmp;
    const auto root = tmp.dir.getChildFile ("payload");
    const auto songs = root.getChildFile ("songs");
    const auto out = tmp.dir.getChildFile ("out");
    out.createDirectory();
    songs.getChildFile ("crate").createDirectory();
    songs.getChildFile ("crate/funk_1.json").replaceWithText ("{}");
    writeSine (root.getChildFile ("songs/loop.wav"), 220.0, 2.0);

    Song song;
    song.bpm = 120;
    SongTrack bass;
    bass.name = "Bass";
    bass.notes.push_back ({ 0.0, 1.0, 40, 0.8, 1.0 });
    SongTrack empty;
    empty.name = "Empty";
    SongTrack audio;
    audio.name = "Vox";
    SongAudioClip clip;
    clip.file = "songs/loop.wav";
    clip.lengthBeats = 2.0;
    audio.audioClips.push_back (clip);
    song.tracks = { bass, empty, audio };

    struct Case { const char* description; const char* fileName; };
    // A description is split at line feeds: the kind of thing first, then what names it. Clips
    // count from 0 in the description and from 1 in the file name, so clip 0 of Vox becomes
    // Vox_clip1. A null name stands for an offer of no files.
    const Case cases[] = {
        { "CRATE\nfunk_1", "funk_1.json" },
        { "CRATE\n../../etc/passwd", nullptr },
        { "CTX\ntrack\nBass", "Bass.mid" },
        { "CTX\ntrack\nEmpty", nullptr },       // no notes to offer
        { "CTX\ntrack\nNobody", nullptr },
        { "CTX\nclip\nVox\n0", "Vox_clip1.wav" },
        { "CTX\nclip\nVox\n1", nullptr },
        { "CTX\nclip\nVox", nullptr },
        { "CTX\nnotes\nBass", nullptr },
        { "INSTRUMENTS\npluck", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto files = dragOutFiles (c.description, song, root, songs, out);
        if (c.fileName == nullptr)
        {
            EXPECT_TRUE (files.isEmpty()) << files.joinIntoString (" ");
            continue;
        }
        ASSERT_EQ (files.size(), 1);
        const juce::File f (files[0]);
        EXPECT_EQ (f.getFileName(), c.fileName);
        EXPECT_GT (f.getSize(), 0);
    }
    EXPECT_EQ (trackNamed (song, "Vox"), 2);
    // Names match exactly, capitals included, and an empty name finds no track.
    EXPECT_EQ (trackNamed (song, "vox"), -1);
    EXPECT_EQ (trackNamed (song, ""), -1);
}

namespace
{
// Runs fn and says whether it came back within a few seconds. A call stuck
// in the open or a read of a FIFO is freed by opening the write side (and
// closing it: end of file), so a fault fails the test instead of hanging it.
bool returnsWithoutBlocking (const std::function<void()>& fn, const juce::StringArray& fifos)
{
    // The flag is set on the worker thread and read on this one, so it has to be atomic.
    std::atomic<bool> done { false };
    std::thread worker ([&] { fn(); done = true; });
    // a blocked open never returns; seconds leave a loaded machine room
    const auto until = juce::Time::getMillisecondCounter() + 20000;
    while (! done && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep (5);
    // Read before the freeing loop below, so a call that returns only because it was freed still
    // counts as blocked.
    const bool inTime = done;
    // Repeats until the worker is done, because fn may open several FIFOs in turn. With
    // O_NONBLOCK, opening the write side fails at once when no reader waits, so this loop cannot
    // get stuck itself.
    while (! done)
    {
        for (auto& f : fifos)
            if (const int fd = ::open (f.toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close (fd);
        juce::Thread::sleep (5);
    }
    // The worker must end before the return: fn refers to the caller's locals, and destroying a
    // thread that was not joined ends the program.
    worker.join();
    return inTime;
}

// A WAV of 16-bit mono at 44.1 kHz whose data chunk claims `claimed` bytes
// and holds `held`.
juce::MemoryBlock wavWithClaim (juce::uint32 claimed, size_t held)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size counts what follows it: 4 bytes for WAVE, 24 for the format chunk and 8 for
    // the data chunk's header make 36, plus the claimed data.
    out.writeInt ((int) (36 + claimed));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (44100);
    // Bytes per second: 44100 frames of 2 bytes. These fields must agree with the 16 bits and one
    // channel given around them.
    out.writeInt (88200);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) claimed);
    for (size_t i = 0; i < held; ++i)
        out.writeByte ((char) (i * 7));
    return out.getMemoryBlock();
}
} // namespace

TEST (FileDrops, NothingThatIsNotARegularFileIsEverOpened)
{
    TempDir t;
    juce::StringArray fifos;
    // The endings differ so that each way of routing by name meets a FIFO, including an unknown
    // ending, where the content would have to be looked at.
    for (const char* name : { "pipe.wav", "pipe.mid", "pipe.json", "pipe.xml", "pipe.bin", "pipe.als", "pipe.dsp" })
    {
        const auto path = t.dir.getChildFile (name).getFullPathName();
        ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0);
        fifos.add (path);
    }
    auto media = t.dir.getChildFile ("songs/media");
    for (const auto& path : fifos)
    {
        const juce::File fifo (path);
        SCOPED_TRACE (fifo.getFileName().toStdString());
        ASSERT_TRUE (fifo.existsAsFile());   // why the framework's test is not enough
        EXPECT_EQ (droppedFileProblem (fifo), "not a regular file (a FIFO, socket or device)");
        // Opening a FIFO for reading waits for a writer, and none ever comes. A function that
        // opened the path before looking at its type would hang here.
        const bool inTime = returnsWithoutBlocking ([&] {
            const auto route = routeForFile (fifo);
            EXPECT_FALSE (route.routable);
            EXPECT_TRUE (route.hint.contains ("not a regular file")) << route.hint;
            EXPECT_EQ (audioFileSeconds (fifo), 0.0);
            EXPECT_EQ (readableAudioNow (fifo, media), juce::File());
            EXPECT_FALSE (readMidiNotes (fifo, 0.0).ok);
            EXPECT_EQ (jsonDropKind (fifo, true), JsonDrop::unreadable);
            // The other root makes the FIFO a file from outside, which would have to be copied and
            // so read. An empty reference says that it was not.
            EXPECT_EQ (clipFileRef (fifo, t.dir.getChildFile ("elsewhere"), media), juce::String());
            EXPECT_FALSE (landVoiceFile (fifo, t.dir).ok);
            EXPECT_EQ (openRegularFile (fifo), nullptr);
            Song song;
            song.bpm = 120;
            SongAudioClip clip;
            clip.file = fifo.getFileName();
            clip.lengthBeats = 4;
            EXPECT_TRUE (clipWavBytes (song, clip, t.dir).isEmpty());
        }, fifos);
        EXPECT_TRUE (inTime) << "blocked on the FIFO";
    }
    // A folder and a missing path: refused with their reason, or routed by name.
    EXPECT_EQ (droppedFileProblem (t.dir), "a folder, not a file");
    EXPECT_TRUE (routeForFile (t.dir.getChildFile ("missing.wav")).routable);
    // Taken while the path does not exist, so the name alone decides. Once a folder stands there,
    // the same path is refused.
    const auto dirRoute = routeForFile (t.dir.getChildFile ("folder.wav"));
    t.dir.getChildFile ("folder.wav").createDirectory();
    EXPECT_FALSE (routeForFile (t.dir.getChildFile ("folder.wav")).routable);
    EXPECT_TRUE (dirRoute.routable);
}

TEST (FileDrops, AudioLengthIsWhatTheBytesHoldNotWhatTheHeaderClaims)
{
    TempDir t;
    struct Case { const char* name; juce::uint32 claimed; size_t held; int frames; };
    // The length follows the smaller of the claimed and the held bytes, at 2 bytes to a frame: 100
    // held give 50 frames, and 400 claimed of 1000 held give 200.
    const Case cases[] = {
        { "lying.wav",  0x7ffff000u, 100,  50 },    // 144 bytes claiming 2 GB
        { "honest.wav", 2000,        2000, 1000 },
        { "short.wav",  400,         1000, 200 },    // more bytes than claimed: the claim
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = t.dir.getChildFile (c.name);
        const auto bytes = wavWithClaim (c.claimed, c.held);
        ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_NEAR (audioFileSeconds (f), c.frames / 44100.0, 1e-9);
    }
    // An AIFF of 0-bit samples: the framework reads its header, and its
    // first read divides by zero. It is no audio to land or drag out.
    juce::MemoryOutputStream aiff;
    aiff.write ("FORM", 4);
    // The size covers the AIFF tag (4), the COMM chunk with its header (8 + 18), the SSND header
    // (8) and its 16 bytes. AIFF numbers are big-endian, unlike those of WAV.
    aiff.writeIntBigEndian (4 + 26 + 8 + 16);
    aiff.write ("AIFFCOMM", 8);
    aiff.writeIntBigEndian (18);
    aiff.writeShortBigEndian (1);                 // channels
    aiff.writeIntBigEndian (1000);                // frames
    aiff.writeShortBigEndian (0);                 // bits per sample
    // The rate is an 80-bit float: the exponent 0x400e less the bias 0x3fff is 15, and with the
    // top of the mantissa at 0xac44 that makes 44100.
    const unsigned char rate44k[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    aiff.write (rate44k, 10);
    aiff.write ("SSND", 4);
    aiff.writeIntBigEndian (16);
    aiff.writeIntBigEndian (0);
    aiff.writeIntBigEndian (0);
    aiff.writeInt64 (0);
    const auto zeroBit = t.dir.getChildFile ("zero.aiff");
    ASSERT_TRUE (zeroBit.replaceWithData (aiff.getData(), aiff.getDataSize()));
    EXPECT_EQ (audioFileSeconds (zeroBit), 0.0);
    {
        Song s;
        s.bpm = 120;
        SongAudioClip clip;
        clip.file = "zero.aiff";
        clip.lengthBeats = 4;
        EXPECT_TRUE (clipWavBytes (s, clip, t.dir).isEmpty());
    }

    // An AIFF whose marker chunk of 2 bytes counts 30,000 markers: the
    // framework's reader would spend most of a second making map entries for
    // them at every drop. Refused as damaged; without the count it reads.
    auto aiffWithMarkers = [] (int count, int claimedSize) {
        juce::MemoryOutputStream a;
        a.write ("FORM", 4);
        a.writeIntBigEndian (4 + 26 + 10 + 36);
        a.write ("AIFFCOMM", 8);
        a.writeIntBigEndian (18);
        a.writeShortBigEndian (1);
        a.writeIntBigEndian (10);
        a.writeShortBigEndian (16);
        const unsigned char rate44k[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        a.write (rate44k, 10);
        a.write ("MARK", 4);
        // Only the header takes the claimed size; the chunk really holds the two bytes of the
        // count and nothing more.
        a.writeIntBigEndian (claimedSize);
        a.writeShortBigEndian ((short) count);
        a.write ("SSND", 4);
        // Two 4-byte fields and ten frames of 2 bytes make 28.
        a.writeIntBigEndian (28);
        a.writeIntBigEndian (0);
        a.writeIntBigEndian (0);
        for (int i = 0; i < 10; ++i)
            a.writeShortBigEndian ((short) (i * 100));
        return a.getMemoryBlock();
    };
    struct Marks { int count, claimedSize; double seconds; };
    for (const auto& m : { Marks { 0, 2, 10 / 44100.0 }, Marks { 30000, 2, 0.0 },
                           Marks { 30000, 0x60001, 0.0 } })   // a chunk size past the file's end
    {
        const auto f = t.dir.getChildFile ("markers.aiff");
        const auto bytes = aiffWithMarkers (m.count, m.claimedSize);
        ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_NEAR (audioFileSeconds (f), m.seconds, 1e-9) << m.count << " " << m.claimedSize;
    }

    // The lying file lands a clip of its real length: the song keeps its bar.
    Song song;
    song.bpm = 120;
    song.lengthBars = 1;
    // By its claim the file would last over 24,000 s and stretch the song to some 12,000 bars. Its
    // 50 real frames are about 0.002 beats, raised to the least length of 0.25.
    const auto landing = landAudioClip (song, -1, "lying", "songs/lying.wav",
                                        audioFileSeconds (t.dir.getChildFile ("lying.wav")), 0.0);
    EXPECT_FALSE (landing.grew);
    EXPECT_EQ (song.lengthBars, 1);
    EXPECT_DOUBLE_EQ (song.tracks[(size_t) landing.track].audioClips[0].lengthBeats, 0.25);
}

TEST (FileDrops, ClipDragOutFollowsThePathRule)
{
    TempDir t;
    const auto root = t.dir.getChildFile ("payload");
    auto inside = root.getChildFile ("songs/loop.wav");
    inside.getParentDirectory().createDirectory();
    writeSine (inside, 440.0, 1.0);
    auto outside = t.dir.getChildFile ("secret.wav");
    writeSine (outside, 440.0, 1.0);
    // The link lies inside the root but leads out of it, so a check of the path's text alone would
    // let it through.
    ASSERT_TRUE (outside.createSymbolicLink (root.getChildFile ("songs/link.wav"), true));

    Song song;
    song.bpm = 120;
    struct Case { juce::String file; bool offered; };
    // What counts is where the path ends up, not how it is written: absolute paths and dots are
    // fine as long as the file lies under the root. An empty name and a folder offer nothing
    // either.
    const Case cases[] = {
        { "songs/loop.wav", true },
        { inside.getFullPathName(), true },                 // absolute, but inside the root
        { "./songs/loop.wav", true },
        { "../secret.wav", false },
        { "songs/../../secret.wav", false },
        { outside.getFullPathName(), false },
        { "songs/link.wav", false },                        // a link out of the root
        { "", false },
        { "songs", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.toStdString());
        SongAudioClip clip;
        clip.file = c.file;
        clip.lengthBeats = 1.0;
        EXPECT_EQ (! clipWavBytes (song, clip, root).isEmpty(), c.offered);
    }
    // Numbers a song file may hold do not make a buffer of their size.
    SongAudioClip huge;
    huge.file = "songs/loop.wav";
    huge.lengthBeats = 1e300;
    huge.offsetSec = -1e300;
    const auto bytes = clipWavBytes (song, huge, root);
    // One second of 16-bit audio at 44.1 kHz takes 88,200 bytes in mono and 176,400 in stereo, so
    // the limit holds for both while ruling out a buffer sized by the clip's numbers.
    EXPECT_LT (bytes.getSize(), (size_t) 200000);   // the one second the file holds
}

TEST (FileDrops, MidiDataBytesOfEightBitsAreNoNotes)
{
    // A note-on whose key and velocity bytes are 0xff (a damaged file): the
    // framework hands the bytes on; no pitch above 127 may land.
    const unsigned char damaged[] = { 0x4d, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x01, 0x01, 0xe0, 0x4d, 0x54, 0x72, 0x6b, 0x00, 0x00, 0x00, 0x21, 0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x00, 0x90, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x29, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00 };
    // The damaged file still reads as a whole. The rule applies to each note that comes out, so a
    // result without notes meets it too.
    const auto read = readMidiNotes (damaged, sizeof damaged, 0.0);
    ASSERT_TRUE (read.ok);
    for (const auto& n : read.notes)
    {
        EXPECT_GE (n.pitch, 0);
        EXPECT_LE (n.pitch, 127);
    }
}

TEST (FileDrops, ACopyJobStoppedByTheListsEndLeavesNothing)
{
    // A 1 GiB sparse file: the list goes while the copy runs; neither the
    // target nor a temporary stays, and the end does not wait for the copy.
    TempDir t;
    const auto source = t.dir.getChildFile ("long.wav");
    {
        const int fd = ::open (source.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (fd, 0);
        // Stretching the file to 1 GiB writes no data; the hole reads as zeros. The copy gets long
        // enough to be caught halfway at almost no cost in disk space.
        ASSERT_EQ (::ftruncate (fd, (off_t) 1 << 30), 0);
        ::close (fd);
    }
    const auto media = t.dir.getChildFile ("media");
    ASSERT_TRUE (media.createDirectory());
    DropTranscoder::Request r;
    r.source = source;
    r.target = media.getChildFile ("long_1.wav");
    // A plain copy needs no converter, so the command function can return nothing.
    auto running = std::make_unique<DropTranscoder> ([] (const juce::File&, const juce::File&) { return juce::StringArray(); });
    EXPECT_EQ (running->beginCopy (r), DropTranscoder::Begin::started);
    EXPECT_EQ (running->beginCopy (r), DropTranscoder::Begin::alreadyRunning);
    // Waits up to about a second for the progress to leave 0%, so that the list is ended in the
    // middle of the copy and not before it has begun.
    for (int i = 0; i < 500 && running->progressLine().endsWith (" 0%"); ++i)
        juce::Thread::sleep (2);
    EXPECT_TRUE (running->progressLine().startsWith ("copying long.wav into songs/media - ")) << running->progressLine();
    EXPECT_TRUE (running->poll().empty());   // still copying
    const auto t0 = juce::Time::getMillisecondCounter();
    running.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - t0, 2000u);
    EXPECT_TRUE (media.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).isEmpty());

    // A copy that cannot read its source ends with the reason.
    DropTranscoder list ([] (const juce::File&, const juce::File&) { return juce::StringArray(); });
    r.source = t.dir.getChildFile ("gone.wav");
    // The missing source does not stop the job from starting. It is found in the background and
    // reported through poll like any other result.
    ASSERT_EQ (list.beginCopy (r), DropTranscoder::Begin::started);
    std::vector<DropTranscoder::Finished> done;
    // Stops at the first result. Another poll would overwrite done, and the finished job might no
    // longer be in it.
    for (int i = 0; i < 500 && done.empty(); ++i)
    {
        done = list.poll();
        juce::Thread::sleep (2);
    }
    ASSERT_EQ (done.size(), 1u);
    EXPECT_FALSE (done[0].ok);
    EXPECT_EQ (done[0].error, "couldn't copy gone.wav into songs/media - not found");
}

namespace
{
// The CRC of an Ogg page (polynomial 0x04c11db7, not reflected, from 0).
juce::uint32 oggCrc (const unsigned char* p, size_t n)
{
    // The page's own checksum field must be zero while this runs, so the caller clears those four
    // bytes first.
    juce::uint32 crc = 0;
    for (size_t i = 0; i < n; ++i)
    {
        // Each byte enters at the top and the bits leave to the left, highest first, as a checksum
        // that is not reflected requires.
        crc ^= (juce::uint32) p[i] << 24;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// Encodes a quiet mono sine in memory with the given format and quality. The block comes back
// empty if the format gives no writer, and the size checks in the test catch that.
juce::MemoryBlock encoded (juce::AudioFormat& format, int frames, int quality)
{
    juce::MemoryBlock bytes;
    {
        // The writer owns the stream, and both go at the end of this inner scope. Only then has
        // the encoder written its last data, so the block must not be returned earlier.
        std::unique_ptr<juce::AudioFormatWriter> w (
            format.createWriterFor (new juce::MemoryOutputStream (bytes, false), 44100.0, 1, 16, {}, quality));
        if (w == nullptr)
            return {};
        juce::AudioBuffer<float> buf (1, frames);
        for (int i = 0; i < frames; ++i)
            buf.setSample (0, i, 0.3f * (float) std::sin (i * 0.05));
        w->writeFromAudioSampleBuffer (buf, 0, frames);
    }
    return bytes;
}
} // namespace

TEST (FileDrops, CompressedLengthsAreBoundByWhatTheBytesCanHold)
{
    // A FLAC whose stream info claims 0xf0000000 frames (about 27 hours) is
    // refused; an Ogg Vorbis whose last page claims as many reads as the
    // second it holds; the honest ones read.
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const auto honestFlac = encoded (flac, 44100, 0);
    const auto honestOgg = encoded (ogg, 44100, 4);
    // The FLAC marker (4), a block header (4) and STREAMINFO (34) make 42 bytes, so the bytes
    // patched below exist.
    ASSERT_GT (honestFlac.getSize(), 42u);
    ASSERT_GT (honestOgg.getSize(), 100u);

    auto lyingFlac = honestFlac;
    {
        auto* b = static_cast<unsigned char*> (lyingFlac.getData());
        ASSERT_EQ (std::memcmp (b, "fLaC", 4), 0);
        // STREAMINFO from byte 8: 36 bits of total samples from bit 4 of byte 21.
        const juce::uint64 claim = 0xf0000000u;
        // The upper half of byte 21 belongs to the field before and is kept. The claim fits in 32
        // bits, so the lower half becomes 0 and bytes 22 to 25 become f0 00 00 00.
        b[21] = (unsigned char) ((b[21] & 0xf0) | ((claim >> 32) & 0x0f));
        for (int i = 0; i < 4; ++i)
            b[22 + i] = (unsigned char) (claim >> (24 - 8 * i));
    }
    auto lyingOgg = honestOgg;
    {
        auto* b = static_cast<unsigned char*> (lyingOgg.getData());
        const auto n = lyingOgg.getSize();
        size_t last = 0;
        // Finds the last page by its OggS mark. The bound keeps the 27 fixed bytes of a page
        // header inside the block, so the fields used below can be reached.
        for (size_t i = 0; i + 27 < n; ++i)
            if (std::memcmp (b + i, "OggS", 4) == 0)
                last = i;
        ASSERT_GT (last, 0u);
        juce::uint32 stored = 0;
        for (int i = 0; i < 4; ++i)
            stored |= (juce::uint32) b[last + 22 + (size_t) i] << (8 * i);
        std::memset (b + last + 22, 0, 4);
        // A match shows that this page runs to the end of the file and that the helper computes
        // the checksum as the encoder does. Both are needed for the new checksum to be right.
        ASSERT_EQ (oggCrc (b + last, n - last), stored);   // the checksum as the writer made it
        const juce::int64 claim = 0xf0000000LL;
        // Bytes 6 to 13 of a page hold its position, lowest byte first: the number of samples
        // finished by the end of that page. On the last page this is the claimed length of the
        // stream.
        for (int i = 0; i < 8; ++i)
            b[last + 6 + (size_t) i] = (unsigned char) (claim >> (8 * i));
        std::memset (b + last + 22, 0, 4);
        // With the old checksum a decoder would drop the page as damaged, and the false length
        // would never come into play.
        const auto crc = oggCrc (b + last, n - last);
        for (int i = 0; i < 4; ++i)
            b[last + 22 + (size_t) i] = (unsigned char) (crc >> (8 * i));
    }

    TempDir t;
    struct Case { const char* name; const juce::MemoryBlock* bytes; double seconds; };
    const Case cases[] = {
        { "honest.flac", &honestFlac, 1.0 },
        { "honest.ogg", &honestOgg, 1.0 },
        { "lying.flac", &lyingFlac, 0.0 },
        { "lying.ogg", &lyingOgg, 1.0 },
    };
    Song song;
    song.bpm = 120;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = t.dir.getChildFile (c.name);
        ASSERT_TRUE (f.replaceWithData (c.bytes->getData(), c.bytes->getSize()));
        EXPECT_NEAR (audioFileSeconds (f), c.seconds, 0.05);   // never the claim
        SongAudioClip clip;
        clip.file = c.name;
        clip.lengthBeats = 1.0;
        // A file whose length counts as 0 must give nothing to drag out either; the Ogg with the
        // false claim still plays its one second.
        EXPECT_EQ (clipWavBytes (song, clip, t.dir).isEmpty(), c.seconds == 0.0);
    }
}

TEST (FileDrops, AWavChunkThatClaimsMoreThanTheFileIsDamaged)
{
    // A WAV of 100 frames with a metadata chunk before its data: the
    // framework's reader allocates what a chunk claims, so a claim past the
    // file's end is no readable audio; one that fits reads.
    auto wav = [] (const char* chunk, juce::uint32 claimed, size_t held) {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        // This size is far too large in each case, also in the one that must read, so the result
        // depends on the inner chunk's claim alone.
        out.writeInt (0x7fffffff);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort (1);
        out.writeInt (44100);
        out.writeInt (88200);
        out.writeShort (2);
        out.writeShort (16);
        out.write (chunk, 4);
        out.writeInt ((int) claimed);
        for (size_t i = 0; i < held; ++i)
            out.writeByte (0);
        out.write ("data", 4);
        // 200 bytes of 16-bit mono are the 100 frames that the first case expects.
        out.writeInt (200);
        for (int i = 0; i < 200; ++i)
            out.writeByte ((char) i);
        return out.getMemoryBlock();
    };
    struct Case { const char* name; const char* chunk; juce::uint32 claimed; size_t held; double seconds; };
    // The first two cases hold the same 602 bytes and differ only in the claim. That number is
    // even, so no padding byte is needed before the data chunk.
    const Case cases[] = {
        { "a broadcast chunk that fits", "bext", 602, 602, 100 / 44100.0 },
        { "a broadcast chunk of 1.6 GB", "bext", 0x61746164u, 602, 0.0 },
        { "a list of 1 GB", "LIST", 0x40000000u, 16, 0.0 },
    };
    TempDir t;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = wav (c.chunk, c.claimed, c.held);
        const auto f = t.dir.getChildFile ("meta.wav");
        ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_NEAR (audioFileSeconds (f), c.seconds, 1e-9);
    }
}
