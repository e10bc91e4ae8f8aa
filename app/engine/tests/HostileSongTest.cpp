// Songs that try to crash, hang or lose data: what the engine cannot hold is
// refused with the limit named, media that is not a regular audio file is
// never opened and is named, JSON from outside is depth-limited, and every
// part left out is recorded.

#include "BridgeTestUtil.h"

#include <engine/bridge/Clips.h>
#include <engine/bridge/EditDelta.h>
#include <engine/hosting/MediaReaders.h>
#include <engine/hosting/PayloadPaths.h>
#include <engine/plugins/SpectralVoicePlugin.h>
#include <engine/bridge/TrackSources.h>

#include <engine/model/AudioFileCache.h>
#include <engine/live/Launcher.h>
#include <engine/processors/Sampler.h>
#include <engine/model/WaveClip.h>

#include <song/SongJson.h>

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <string>

namespace
{
using veskdaw::LeftOut;

struct HostileSong : bridgetest::TempHome
{
};

// Returns the first entry whose line contains the text, or null. The pointer leads into the
// caller's list and is good only while that list lives unchanged.
const LeftOut* findLeftOut (const veskdaw::LeftOutList& list, const juce::String& text)
{
    for (auto& l : list)
        if (l.line().contains (text))
            return &l;
    return nullptr;
}

// nested (2) gives {"a":{"a":1}}. It is built with loops, so a depth of 100000 costs no stack here
// and any overflow would be the parser's.
std::string nested (int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "{\"a\":";
    s += "1";
    for (int i = 0; i < depth; ++i)
        s += "}";
    return s;
}

// Runs `f` on another thread and fails (instead of hanging the test run)
// when it has not returned within a few seconds.
template <typename F>
bool finishesSoon (F&& f)
{
    // The future of std::async waits for its task when it is destroyed. Returning false after a
    // timeout would therefore hang on the very call under test, so the timeout path ends the
    // process with _Exit, which runs no destructors. After a true return, the caller can read what
    // `f` wrote through its captures.
    auto done = std::async (std::launch::async, std::forward<F> (f));
    if (done.wait_for (std::chrono::seconds (10)) == std::future_status::ready)
        return true;
    std::fprintf (stderr, "blocked: the process cannot end cleanly\n");
    std::_Exit (1);
}

TEST_F (HostileSong, TracksPastTheEngineLimitAreLeftOutWithTheLimitNamed)
{
    auto s = bridgetest::song();
    // 401 tracks and 2 buses make 403 against a limit of 400. The buses take 2 places, which
    // leaves 398 for t0 to t397, so t398, t399 and t400 are left out.
    for (int i = 0; i < 401; ++i)
        s.tracks.push_back (bridgetest::track ("t" + juce::String (i)));
    s.buses.resize (2);
    s.buses[0].id = "a";
    s.buses[1].id = "b";
    veskdaw::SongSend send;
    // The send goes to the last bus, the first to fall off if the list were simply cut at 400. The
    // missing "unknown send bus" error below shows that it was kept.
    send.bus = "b";
    s.tracks[0].sends = { send };

    auto eng = bridgetest::makeTestEngine();
    veskdaw::EditBuildReport report;
    auto edit = veskdaw::buildEdit (*eng, s, engine::Edit::forRendering, nullptr, &report);
    ASSERT_NE (edit, nullptr);

    // buses kept (the sends need them), then the song's tracks in order
    ASSERT_EQ (edit->getNumTracks(), 400);
    EXPECT_EQ (edit->getTrack (397)->getName(), "t397");
    EXPECT_EQ (edit->getTrack (398)->getName(), "bus:a");
    EXPECT_EQ (edit->getTrack (399)->getName(), "bus:b");
    // The report keeps one entry per song track, left out or not, so its indexes match the song's.
    // A track left out has a null pointer there.
    EXPECT_EQ (report.tracks.size(), 401u);
    EXPECT_EQ (report.tracks[398].track, nullptr);
    EXPECT_EQ (report.tracks[397].track, edit->getTrack (397));
    EXPECT_TRUE (report.errors.contains ("song: 3 track(s) left out: the engine holds at most 400 tracks and buses; "
                                         "this song has 403"))
        << report.errors;
    EXPECT_FALSE (report.errors.contains ("unknown send bus"));
    ASSERT_EQ (report.leftOut.size(), 3u);
    for (auto& l : report.leftOut)
    {
        EXPECT_EQ (l.kind, LeftOut::Kind::track);
        EXPECT_EQ (l.reason, LeftOut::Reason::limit);
    }
    // Entries follow song order: the first is t398 and the third t400.
    EXPECT_EQ (report.leftOut[0].where, "t398");
    EXPECT_EQ (report.leftOut[2].where, "t400");

    // a delta that would pass the limit declines, so the rebuild names what is left out
    auto under = bridgetest::song();
    // 399 tracks fit, and the two added below make 401. The delta must return false before
    // changing anything, so the live edit still has 399 tracks and not 400.
    for (int i = 0; i < 399; ++i)
        under.tracks.push_back (bridgetest::track ("u" + juce::String (i)));
    auto over = under;
    over.tracks.push_back (bridgetest::track ("u399"));
    over.tracks.push_back (bridgetest::track ("u400"));
    auto live = veskdaw::buildEdit (*eng, under);
    EXPECT_FALSE (veskdaw::applyEditDelta (*live, under, over, nullptr, true));
    EXPECT_EQ (live->getNumTracks(), 399);

    // buses alone past the limit: the first 400 buses, no song track
    auto many = bridgetest::song();
    many.tracks = { bridgetest::track ("lead") };
    // 401 buses and one track: the limit drops bus b400 and leaves no place for "lead", which
    // makes the two entries checked below.
    many.buses.resize (401);
    for (int j = 0; j < 401; ++j)
        many.buses[(size_t) j].id = "b" + juce::String (j);
    veskdaw::EditBuildReport r2;
    auto e2 = veskdaw::buildEdit (*eng, many, engine::Edit::forRendering, nullptr, &r2);
    EXPECT_EQ (e2->getNumTracks(), 400);
    EXPECT_EQ (r2.tracks[0].track, nullptr);
    EXPECT_EQ (r2.leftOut.size(), 2u);
}

TEST_F (HostileSong, OnlyRegularAudioFilesAreOpenedAndEveryOtherClipIsNamed)
{
    const auto media = root.getChildFile ("songs/media");
    media.createDirectory();
    bridgetest::writeWav (media.getChildFile ("good.wav"), 0.5);
    // Opening a FIFO for reading normally blocks until something opens it for writing. Nothing
    // here does, so a build that opened it would never return, hence finishesSoon() around the
    // call.
    ASSERT_EQ (mkfifo (media.getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0644), 0);
    media.getChildFile ("folder.wav").createDirectory();
    media.getChildFile ("empty.wav").create();
    media.getChildFile ("text.wav").replaceWithText ("not audio at all");
    const auto outside = dir.getFile().getChildFile ("elsewhere");
    bridgetest::writeWav (outside.getChildFile ("loop.wav"), 0.5);

    struct Case
    {
        juce::String file;
        LeftOut::Reason reason;
        juce::String line; // the error line, "" for a clip that plays
    };
    // The reason in the first row is a filler, since rows with an empty line are skipped before
    // reasons are compared. The position of the outside loop matters: it is picked out again by
    // index 5 further down.
    const Case cases[] = {
        { "songs/media/good.wav", LeftOut::Reason::failed, "" },
        { "songs/media/pipe.wav", LeftOut::Reason::unreadable,
          "drums: audio clip songs/media/pipe.wav not a regular file (a FIFO, socket or device)" },
        { "songs/media/folder.wav", LeftOut::Reason::unreadable, "drums: audio clip songs/media/folder.wav a folder, not a file" },
        { "songs/media/empty.wav", LeftOut::Reason::unreadable, "drums: audio clip songs/media/empty.wav empty" },
        { "songs/media/text.wav", LeftOut::Reason::unreadable,
          "drums: audio clip songs/media/text.wav not an audio file this program reads" },
        { outside.getChildFile ("loop.wav").getFullPathName(), LeftOut::Reason::refused,
          "drums: audio clip " + outside.getChildFile ("loop.wav").getFullPathName()
              + " refused: outside the payload and media folders" },
        { "songs/media/none.wav", LeftOut::Reason::missing, "drums: missing audio file songs/media/none.wav" },
    };

    auto s = bridgetest::song();
    auto t = bridgetest::track ("drums");
    t.source.kind = "audio";
    for (auto& c : cases)
    {
        veskdaw::SongAudioClip clip;
        clip.file = c.file;
        t.audioClips.push_back (clip);
    }
    s.tracks = { t };

    // Start with no media folders, so that the loop outside the payload is sure to be refused.
    veskdaw::setUserMediaFolders ({});
    auto eng = bridgetest::makeTestEngine();
    veskdaw::EditBuildReport report;
    std::unique_ptr<engine::Edit> edit;
    ASSERT_TRUE (finishesSoon ([&] { edit = veskdaw::buildEdit (*eng, s, engine::Edit::forRendering, nullptr, &report); }));

    EXPECT_EQ (edit->getTrack (0)->getClips().size(), 1);
    // Seven clips, one of which plays, so six must be recorded. One bad clip does not stop those
    // after it.
    EXPECT_EQ (report.leftOut.size(), std::size (cases) - 1);
    for (auto& c : cases)
    {
        if (c.line.isEmpty())
            continue;
        // The added newline makes the text match up to the end of its line, so extra words after
        // the reason would fail.
        EXPECT_TRUE (report.errors.contains (c.line + "\n")) << c.line << "\n" << report.errors;
        // Drops the "drums: " prefix, because the search is for what was left out and not for the
        // track: "drums: missing audio file songs/media/none.wav" becomes "missing audio file
        // songs/media/none.wav".
        auto* l = findLeftOut (report.leftOut, c.line.fromFirstOccurrenceOf (": ", false, false));
        ASSERT_NE (l, nullptr) << c.line;
        EXPECT_EQ (l->reason, c.reason) << c.line;
        EXPECT_EQ (l->kind, LeftOut::Kind::clip);
    }

    // the same folder given as a media folder: the clip plays
    veskdaw::setUserMediaFolders ({ outside });
    veskdaw::EditBuildReport allowed;
    // Index 5 is the clip refused above for its place. The file is unchanged, so only the folder
    // setting explains that it now plays.
    s.tracks[0].audioClips = { s.tracks[0].audioClips[5] };
    edit = veskdaw::buildEdit (*eng, s, engine::Edit::forRendering, nullptr, &allowed);
    EXPECT_TRUE (allowed.leftOut.empty()) << allowed.errors;
    EXPECT_EQ (edit->getTrack (0)->getClips().size(), 1);
    veskdaw::setUserMediaFolders ({});

    // the engine itself never opens a FIFO, whoever asks
    juce::String error;
    EXPECT_TRUE (finishesSoon ([&] {
        // This goes straight to the engine's cache and file classes, past the checks made while
        // building a song, so they need a guard of their own.
        EXPECT_EQ (engine::AudioFileCache::getInstance().load (media.getChildFile ("pipe.wav"), &error), nullptr);
        EXPECT_FALSE (engine::AudioFile (media.getChildFile ("pipe.wav")).isValid());
    }));
    EXPECT_TRUE (error.contains ("not a regular file")) << error;
}

TEST_F (HostileSong, ClipsPastTheTrackLimitAndMissingSlotFilesAreRecorded)
{
    const auto media = root.getChildFile ("songs/media");
    bridgetest::writeWav (media.getChildFile ("hit.wav"), 0.05);
    ASSERT_EQ (mkfifo (media.getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0644), 0);

    auto s = bridgetest::song (4000.0);
    auto t = bridgetest::track ("hats");
    t.source.kind = "audio";
    // One clip more than the 1500 a track may hold, all naming the same good file, so that only
    // the count can cause the loss.
    for (int i = 0; i < 1501; ++i)
    {
        veskdaw::SongAudioClip c;
        c.file = "songs/media/hit.wav";
        c.startBeat = i;
        t.audioClips.push_back (c);
    }
    t.slots.resize (2);
    t.slots[0].present = true;
    t.slots[0].audioFile = "songs/media/gone.wav";
    t.slots[1].present = true;
    // The two slots fail in different ways: the first names a file that does not exist, the second
    // a FIFO. Only the second is expected in the error text.
    t.slots[1].audioFile = "songs/media/pipe.wav";
    s.tracks = { t };

    auto eng = bridgetest::makeTestEngine();
    veskdaw::EditBuildReport report;
    auto edit = veskdaw::buildEdit (*eng, s, engine::Edit::forRendering, nullptr, &report);
    EXPECT_EQ (edit->getTrack (0)->getClips().size(), 1500);
    auto* limit = findLeftOut (report.leftOut, "left out: the engine holds at most 1500 clips a track");
    ASSERT_NE (limit, nullptr) << report.errors;
    EXPECT_EQ (limit->reason, LeftOut::Reason::limit);

    // a missing slot file leaves its slot empty without an error line, but it is recorded
    EXPECT_FALSE (report.errors.contains ("gone.wav"));
    // Messages count slots from 1, so slots[0] is reported as slot 1.
    ASSERT_NE (findLeftOut (report.leftOut, "slot 1 audio file songs/media/gone.wav not found"), nullptr);
    EXPECT_TRUE (report.errors.contains ("hats: slot 2 audio file songs/media/pipe.wav not a regular file"))
        << report.errors;
}

TEST_F (HostileSong, MidiSlotsLoopOverTheirLengthAsWaveSlotsDo)
{
    bridgetest::writeWav (root.getChildFile ("songs/media/loop.wav"), 1.0);
    auto s = bridgetest::song();
    // The song names one scene while the track has two slots, and the second slot must still get
    // its clip.
    s.scenes = { "a" };
    auto t = bridgetest::track ("keys");
    t.slots.resize (2);
    t.slots[0].present = true;
    // Both slots get the same length, so the notes and the wave can be held to the same rule. The
    // only note ends at beat 1, yet the loop has to run to beat 6, the slot's length and not the
    // end of its content.
    t.slots[0].lengthBeats = 6.0;
    t.slots[0].notes = { bridgetest::note (0.0, 1.0) };
    t.slots[1].present = true;
    t.slots[1].lengthBeats = 6.0;
    t.slots[1].audioFile = "songs/media/loop.wav";
    s.tracks = { t };

    auto eng = bridgetest::makeTestEngine();
    auto edit = veskdaw::buildEdit (*eng, s);
    auto& slots = edit->getTrack (0)->getClipSlotList();
    // A slot holding the other kind of clip gives null here, which the assertions stop on before
    // either pointer is used.
    auto* midi = dynamic_cast<engine::MidiClip*> (slots.getSlot (0)->getClip());
    auto* wave = dynamic_cast<engine::WaveClip*> (slots.getSlot (1)->getClip());
    ASSERT_NE (midi, nullptr);
    ASSERT_NE (wave, nullptr);
    EXPECT_TRUE (wave->isLooping());
    EXPECT_TRUE (midi->isLooping());
    EXPECT_DOUBLE_EQ (midi->getLoopStartBeat(), 0.0);
    EXPECT_DOUBLE_EQ (midi->getLoopEndBeat(), 6.0);
}

TEST_F (HostileSong, TempoOutOfRangeIsReportedAndManyTempoPointsBuild)
{
    // The second argument is the song's bpm. Zero is outside 1..1000, so the build falls back to
    // 120 and records that as one entry.
    auto s = bridgetest::song (2.0, 0.0);
    s.tracks = { bridgetest::track ("a") };
    // The points run from bar 1.0 to bar 20.999, with bpm going round from 60 to 159. That many
    // are there to show that building copes with a long tempo map.
    for (int i = 0; i < 20000; ++i)
    {
        veskdaw::SongTempoPoint p;
        p.bar = 1.0 + i * 0.001;
        p.bpm = 60.0 + (i % 100);
        s.tempoMap.push_back (p);
    }
    veskdaw::SongTempoPoint bad;
    bad.bar = 1.5;
    // Above the top of the 1..1000 range, so this is the one point reported as left out.
    bad.bpm = 4000.0;
    s.tempoMap.push_back (bad);
    veskdaw::SongTempoPoint start; // repeats the song's bpm at bar 0: nothing left out
    start.bar = 0.0;
    // This copies the bpm of 0, which is out of range as well, but the point only repeats the
    // song's own setting and must not be counted a second time.
    start.bpm = s.bpm;
    s.tempoMap.push_back (start);

    auto eng = bridgetest::makeTestEngine();
    veskdaw::EditBuildReport report;
    auto edit = veskdaw::buildEdit (*eng, s, engine::Edit::forRendering, nullptr, &report);
    EXPECT_TRUE (report.errors.contains ("song: bpm 0 is outside 1..1000; playing at 120 bpm")) << report.errors;
    EXPECT_TRUE (report.errors.contains ("song: 1 tempo point(s) left out")) << report.errors;
    auto& tempo = edit->getTempoSequence();
    EXPECT_DOUBLE_EQ (tempo.getTempo (0).bpm, 120.0);
    // The 20000 good points plus the starting tempo at index 0. The last is therefore index 20000,
    // made with i = 19999: 60 + 99 = 159 bpm.
    EXPECT_EQ (tempo.getNumTempos(), 20001);
    EXPECT_DOUBLE_EQ (tempo.getTempo (20000).bpm, 60.0 + 19999 % 100);
    // One entry for the song's bpm and one for the 4000 bpm point.
    EXPECT_EQ (report.leftOut.size(), 2u);
}

TEST_F (HostileSong, JsonMediaFilesAreDepthLimitedAndRegularOnly)
{
    // a capture nested far past any sane depth: no notes, no stack overflow
    const auto deep = nested (60000);
    EXPECT_TRUE (veskdaw::parseCaptureText (juce::String (deep), "partials").empty());

    const auto folder = root.getChildFile ("songs");
    folder.createDirectory();
    const auto deepFile = folder.getChildFile ("deep.json");
    deepFile.replaceWithText (juce::String (deep));
    juce::var v;
    juce::String why;
    // The reader gives up at 64 levels and says so, long before the 60000 in the file could use up
    // the stack.
    EXPECT_FALSE (veskdaw::readJsonFile (deepFile, v, &why));
    EXPECT_TRUE (why.contains ("nested deeper than 64")) << why;

    const auto pipe = folder.getChildFile ("pipe.json");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_TRUE (finishesSoon ([&] { EXPECT_FALSE (veskdaw::readJsonFile (pipe, v, &why)); }));
    // The text left by the deep file is still in `why`, so the exact match shows that each failing
    // call replaces it.
    EXPECT_EQ (why, "not a regular file");
    EXPECT_FALSE (veskdaw::readJsonFile (folder, v, &why));
    EXPECT_EQ (why, "a folder, not a file");

    // a spectral voice on a FIFO capture builds, says so, and never blocks
    auto s = bridgetest::song();
    auto t = bridgetest::track ("voice");
    t.source.kind = "spectral";
    // The part after # is not part of the file name: the expected error names only
    // songs/pipe.json.
    t.source.id = "songs/pipe.json#partials";
    s.tracks = { t };
    auto eng = bridgetest::makeTestEngine();
    // The test registers the spectral voice type itself, before the build, so that the engine can
    // create the plug-in from its type name.
    eng->getPluginManager().getRegistry().registerType (veskdaw::plugintypes::spectralVoice,
                                                         [] (engine::PluginCreationInfo i) { return veskdaw::SpectralVoicePlugin::create (i); });
    veskdaw::EditBuildReport report;
    EXPECT_TRUE (finishesSoon ([&] { veskdaw::buildEdit (*eng, s, engine::Edit::forRendering, nullptr, &report); }));
    EXPECT_TRUE (report.errors.contains ("voice: capture songs/pipe.json: not a regular file")) << report.errors;

    // a kit: nested too deep, and with a sound that is a FIFO
    const auto kits = root.getChildFile ("kits");
    kits.getChildFile ("deep").createDirectory();
    // The 100 nested levels are past the limit of 64, so the kit is refused as a whole and not
    // sound by sound.
    kits.getChildFile ("deep/kit.json").replaceWithText (juce::String ("{\"samples\": [") + juce::String (nested (100)) + "]}");
    kits.getChildFile ("odd").createDirectory();
    bridgetest::writeWav (kits.getChildFile ("odd/a.wav"), 0.1);
    ASSERT_EQ (mkfifo (kits.getChildFile ("odd/b.wav").getFullPathName().toRawUTF8(), 0644), 0);
    // Three sounds: a readable one with a keyNote far past any MIDI note, a FIFO, and a path
    // leading out of the kit. The message below names only the last two, so the odd keyNote does
    // not cost the first its place.
    kits.getChildFile ("odd/kit.json").replaceWithText (
        R"({"samples": [{"file": "a.wav", "keyNote": 1e300}, {"file": "b.wav"}, {"file": "../../../x.wav"}]})");

    engine::Edit edit (*eng);
    auto sampler = edit.getPluginCache().createNewPlugin ("sampler");
    ASSERT_NE (sampler, nullptr);
    EXPECT_EQ (veskdaw::loadKitInto (*sampler, "deep", nullptr),
               "kit deep cannot be read: not JSON (or nested deeper than 64 levels)");
    juce::String problem;
    EXPECT_TRUE (finishesSoon ([&] { problem = veskdaw::loadKitInto (*sampler, "odd", nullptr); }));
    EXPECT_EQ (problem, "kit odd: sounds left out: b.wav (not a regular file (a FIFO, socket or device)), "
                        "../../../x.wav (outside the payload and media folders)");
}

TEST_F (HostileSong, MediaFoldersComeFromThePreferenceFile)
{
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    const auto prefs = veskdaw::uiPreferencesFile();
    EXPECT_EQ (prefs, home.getChildFile (".config/veskdaw/ui.json"));

    struct Case
    {
        const char* text; // null: no file
        juce::Array<juce::File> folders;
    };
    // No file, no key, unparsable text and a value that is not an array all give the music folder.
    // An empty array is a real choice and gives no folders. In the last row five entries become
    // two: "~" becomes the home folder, while the relative path, the number and the repeat are
    // dropped.
    const Case cases[] = {
        { nullptr, { music } },
        { "{}", { music } },
        { "not json", { music } },
        { "{\"mediaFolders\": \"/srv\"}", { music } },
        { "{\"mediaFolders\": []}", {} },
        { "{\"mediaFolders\": [\"/srv/samples\", \"~/loops\", \"relative\", 3, \"/srv/samples\"]}",
          { juce::File ("/srv/samples"), home.getChildFile ("loops") } },
    };
    for (auto& c : cases)
    {
        // Each case starts without a file, so the null case really has none and nothing carries
        // over from the one before.
        prefs.deleteFile();
        if (c.text != nullptr)
        {
            prefs.getParentDirectory().createDirectory();
            prefs.replaceWithText (c.text);
        }
        EXPECT_EQ (veskdaw::mediaFoldersFromPreferences(), c.folders) << (c.text != nullptr ? c.text : "(none)");
    }

    // a hostile preference file does not crash the reader
    prefs.replaceWithText (juce::String ("{\"mediaFolders\": ") + juce::String (nested (100000)) + "}");
    EXPECT_EQ (veskdaw::mediaFoldersFromPreferences(), juce::Array<juce::File> { music });
}

TEST_F (HostileSong, RenderCountsSamplesIn64BitsAndStreamsBlocks)
{
    auto s = bridgetest::song (1.0);
    s.tracks = { bridgetest::track ("a", { bridgetest::note (0.0, 1.0) }) };
    auto eng = bridgetest::makeTestEngine();
    auto edit = veskdaw::buildEdit (*eng, s, engine::Edit::forRendering);

    // 200,000 s at 44.1 kHz: 8,820,000,000 samples, past 2^32
    engine::RenderOptions o;
    o.range = { 0.0, 200000.0 };
    o.sampleRate = 44100.0;
    // Counted in 32 bits this would wrap to 230,065,408 samples, about 87 minutes, and look like a
    // valid shorter render.
    EXPECT_EQ (engine::renderLengthInSamples (o), (juce::int64) 8820000000LL);
    juce::AudioBuffer<float> tooLong;
    // An AudioBuffer counts samples in an int, which cannot hold this length.
    EXPECT_FALSE (engine::renderToBuffer (*edit, o, tooLong)); // refused, not cut short

    // the blocks come in order, contiguous, and stop when the sink says so
    juce::int64 next = 0;
    int blocks = 0;
    // The range is still the 200,000 s one that a buffer refused, so streaming must not need the
    // whole length in memory. The sink returns false on its tenth call; the function then returns
    // false, and the count of 10 shows that it was not called again.
    EXPECT_FALSE (engine::renderBlocks (*edit, o, [&] (const float* const*, int n, juce::int64 pos)
    {
        EXPECT_EQ (pos, next);
        next = pos + n;
        return ++blocks < 10;
    }));
    EXPECT_EQ (blocks, 10);

    // streamed blocks are the buffer render, sample for sample
    o.range = { 0.0, 2.5 };
    juce::AudioBuffer<float> whole;
    ASSERT_TRUE (engine::renderToBuffer (*edit, o, whole));
    // JUCE leaves the content of a new buffer undefined, so blocks that missed a stretch would not
    // leave dependable silence there.
    juce::AudioBuffer<float> streamed (2, whole.getNumSamples());
    ASSERT_TRUE (engine::renderBlocks (*edit, o, [&] (const float* const* ch, int n, juce::int64 pos)
    {
        // The cast is fine for this range: 2.5 s at 44.1 kHz is 110,250 samples.
        for (int c = 0; c < 2; ++c)
            streamed.copyFrom (c, (int) pos, ch[c], n);
        return true;
    }));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < whole.getNumSamples(); ++i)
            ASSERT_EQ (whole.getSample (c, i), streamed.getSample (c, i)) << i;
    // Two silent renders would also be equal, so this makes sure that the note sounded.
    EXPECT_GT (whole.getMagnitude (0, 0, whole.getNumSamples()), 0.5f);
}

} // namespace
