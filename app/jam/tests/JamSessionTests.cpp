// The jam session's state machine with a fake clock, fake processes and a
// fake band that writes the feed and its phrase files as the scheduler does.
#include "JamTestUtil.h"

#include "jam/JamSession.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// Answers everything the session asks of its host: the calls are recorded, and a test moves time
// and ends the processes by setting the fields, so nothing runs or waits by itself.
struct FakeHost : JamHost
{
    juce::AudioDeviceManager dm;
    std::unique_ptr<JamPlayer> jamPlayer;
    bool engine = true;
    // Starts at the real time because the session weighs it against the time of song files on
    // disk; clockMs is a separate count that moves when a test adds to it.
    juce::int64 wallMs = juce::Time::currentTimeMillis();
    double clockMs = 1000.0;
    bool schedulerStarts = true, schedulerRunning = false;
    juce::StringArray schedulerArgv, earArgv;
    juce::String schedulerOutput;
    int schedulerKills = 0, earKills = 0;
    bool earRunning = false;
    juce::StringArray statuses, activities, pills;
    juce::String button = "JAM";
    bool micBack = false;
    juce::String vibe;

    juce::int64 nowMs() override { return wallMs; }
    double counterMs() override { return clockMs; }
    bool startProcess (JamProc p, const juce::StringArray& argv, juce::String&) override
    {
        if (p == JamProc::scheduler)
        {
            schedulerArgv = argv;
            schedulerRunning = schedulerStarts;
            return schedulerStarts;
        }
        earArgv = argv;
        earRunning = true;
        return true;
    }
    bool isRunning (JamProc p) override { return p == JamProc::scheduler ? schedulerRunning : earRunning; }
    // Counts the calls, also for a process that has already ended, so a test can tell a kill from
    // a process that stopped by itself.
    void killProcess (JamProc p) override
    {
        if (p == JamProc::scheduler)
        {
            ++schedulerKills;
            schedulerRunning = false;
        }
        else
        {
            ++earKills;
            earRunning = false;
        }
    }
    juce::String takeOutput (JamProc p) override { return p == JamProc::scheduler ? schedulerOutput : juce::String(); }
    // Null until the session first asks with create set; the host keeps the ownership, and later
    // calls return the same player.
    JamPlayer* player (bool create) override
    {
        if (jamPlayer == nullptr && create && engine)
        {
            jamPlayer = std::make_unique<JamPlayer> (dm);
            jamPlayer->offline = true;
        }
        return jamPlayer.get();
    }
    void status (const juce::String& s) override { statuses.add (s); }
    void activity (const juce::String& s) override { activities.add (s); }
    void pill (const juce::String& s, const juce::StringArray&) override { pills.add (s); }
    void jamButton (const juce::String& t) override { button = t; }
    void stripChanged() override {}
    void songsChanged() override {}
    void micSpringBack() override { micBack = true; }
    void selectVibe (const juce::String& v) override { vibe = v; }
};

// The band: appends feed lines and writes phrase files into the jam folder.
struct FakeBand
{
    juce::File ipc;
    // Adds no newline, so a test can leave a line half written; the stream opens at the end of an
    // existing file, so calls append.
    void line (const juce::String& text) const
    {
        juce::FileOutputStream out (ipc.getChildFile ("live.jsonl"));
        out.writeText (text, false, false, nullptr);
    }
    // Returns the bare name, which is what the feed's "wav" field gives, relative to the jam
    // folder.
    juce::String phrase (int n, double seconds, double level = 0.3) const
    {
        const auto name = "phrase_" + juce::String (n) + ".wav";
        jamtest::writeLevels (ipc.getChildFile (name), { { (float) level, (int) (seconds * 44100) } });
        return name;
    }
};

struct Jam
{
    jamtest::TempRoot root;
    FakeHost host;
    JamStripModel strip;
    // Built after the host, strip and root it is given, and destroyed before them; keep this
    // order.
    JamSession session { host, strip, root.dir, "/usr/bin/python3" };
    FakeBand band { root.ipc() };
    JamChoices choices;
    JamTransport stopped;

    Jam() { choices.genreBox = "Techno"; }
    void start() { session.toggle (stopped, choices); }
    // Plays by hand in steps of 4410 samples, 0.1 s at 44.1 kHz, with a rest below 0.1 s dropped.
    // The session must have made the player first, as jamPlayer is null until then.
    void pull (double seconds)
    {
        juce::AudioBuffer<float> b (2, 4410);
        for (int i = 0; i < (int) (seconds * 10); ++i)
            host.jamPlayer->getNextAudioBlock (juce::AudioSourceChannelInfo (&b, 0, 4410));
    }
    void writeSong (const juce::File& f)
    {
        f.replaceWithText (R"({"bpm": 124, "tracks": [{"name": "band", "source": {"kind": "faust", "id": "pluck"}, "notes": []}]})");
    }
};

// A transport playing in bars of four beats: bar numbers count from 0 and may be fractional, so
// beat 6 is bar 1.5.
JamTransport playingAt (double beat)
{
    JamTransport t;
    t.editExists = t.playing = t.hasTracks = true;
    t.beat = beat;
    t.bpm = 97.5;
    t.key = "A minor";
    t.barAtBeat = [] (double b) { return b / 4.0; };
    t.barStartBeat = [] (double bar) { return bar * 4.0; };
    return t;
}
} // namespace

TEST (JamSession, StartsAtOnceWhileStoppedAndArmsAtTheNextBarWhilePlaying)
{
    Jam j;
    j.start();
    EXPECT_EQ (j.session.state(), JamSession::State::running);
    EXPECT_EQ (j.host.button, "STOP");
    // the words come after "--", lower-cased: never an option
    const auto& a = j.host.schedulerArgv;
    ASSERT_GE (a.size(), 3);
    EXPECT_EQ (a[a.size() - 3], "--");
    EXPECT_EQ (a[a.size() - 2], "techno");
    EXPECT_EQ (a[a.size() - 1], "build");
    EXPECT_FALSE (a.joinIntoString (" ").contains ("--bpm"));
    EXPECT_TRUE (j.root.ipc().getChildFile ("human.jsonl").existsAsFile());

    Jam k;
    // The signs -, =, . and / are dropped from the typed words, which leaves "namex" below.
    k.choices.genreBox = "--name=../x";
    k.choices.vibe = "Breakdown";
    // The bar line at 8 is too near to arm for, so the jam waits for the one at 12.
    k.session.toggle (playingAt (7.97), k.choices);   // 0.03 before a bar line
    EXPECT_EQ (k.session.state(), JamSession::State::armed);
    EXPECT_DOUBLE_EQ (k.session.armedBeat(), 12.0);   // the bar after it
    k.session.tickArmed (playingAt (9.0), k.choices);
    EXPECT_EQ (k.session.state(), JamSession::State::armed);
    // 0.015 beats short of the armed beat already counts as reached: ticks come at intervals and
    // seldom land on it exactly, so waiting for 12 itself would start late.
    k.session.tickArmed (playingAt (11.985), k.choices);
    EXPECT_EQ (k.session.state(), JamSession::State::running);
    const auto& b = k.host.schedulerArgv;
    EXPECT_TRUE (b.contains ("--bpm=97.50"));
    EXPECT_TRUE (b.contains ("--key=A minor"));
    EXPECT_EQ (b[b.size() - 2], "namex");
    EXPECT_EQ (b[b.size() - 1], "breakdown");

    Jam m;
    m.session.toggle (playingAt (5.0), m.choices);
    m.session.toggle (playingAt (5.1), m.choices);
    EXPECT_EQ (m.session.state(), JamSession::State::idle) << "a second press disarms";
    EXPECT_EQ (m.host.button, "JAM");
}

TEST (JamSession, TheFeedIsReadLineByLineAsItArrives)
{
    Jam j;
    j.start();
    // Sets the tempo that turns dur_s into bars: 8 s x 120 / 60 = 16 beats, 4 bars of four.
    j.band.line (R"({"ev": "session", "bpm": 120, "phrases": 0, "genre": "techno"})" "\n");
    const auto wav = j.band.phrase (0, 8.0);
    // The cut falls inside the key "phrase", so a reader that took this for a whole line would get
    // broken JSON.
    j.band.line (R"({"ev": "phrase_ready", "wav": ")" + wav + R"(", "dur_s": 8, "start_beat": 0, "phr)");
    j.session.pollFeed();
    EXPECT_TRUE (j.session.phrases().empty()) << "half a line waits for its end";
    j.band.line ("ase\": 0}\n\n");
    j.session.pollFeed();
    // A second poll with nothing new must not queue the phrase again.
    j.session.pollFeed();
    ASSERT_EQ (j.session.phrases().size(), 1u);
    EXPECT_DOUBLE_EQ (j.strip.blocks[0].bars, 4.0) << "8 s at 120 bpm";
    EXPECT_EQ (j.host.jamPlayer->numQueued(), 1);
    EXPECT_GT (j.session.firstPhraseMs(), 0.0);

    // a punch half way through phrase 0, a decide that follows the human
    const auto punch = j.band.phrase (90, 2.0, -0.3);
    j.band.line (R"({"ev": "punch_ready", "phrase": 0, "wav": ")" + punch + R"(", "at_beat": 8, "dur_s": 2})" "\n");
    // The decide for phrase 0 puts its mark on phrase 1, whose block does not exist yet; the strip
    // keeps it.
    j.band.line (R"({"ev": "decide", "phrase": 0, "human": {"notes": 3}, "heard": 3, "target": 4, "move": "follow"})" "\n");
    // "heard" and "target" are left out here and read as 0 in the status checked below.
    j.band.line (R"({"ev": "decide", "phrase": 1, "human": {}, "move": "hold"})" "\n");
    // A line that is not JSON and an event of unknown name are passed over, and the line after
    // them still counts.
    j.band.line ("not json\n{\"ev\": \"mystery\"}\n");
    j.band.line (R"({"ev": "vibe_change", "vibe": "Chill"})" "\n");
    j.session.pollFeed();
    EXPECT_EQ (j.strip.punches.size(), 1u);
    EXPECT_EQ (j.strip.followMarks.size(), 2u);
    EXPECT_TRUE (j.strip.followMarks[1]);
    EXPECT_EQ (j.host.vibe, "chill");
    EXPECT_TRUE (j.host.statuses.contains ("band ph1: heard 0 vs 0 -> hold"));

    // a phrase file outside the jam folder is refused, its block still drawn
    j.writeSong (j.root.songs().getChildFile ("x.json"));
    j.band.line (R"({"ev": "phrase_ready", "wav": "../x.json", "dur_s": 4, "bars": 2, "phrase": 1})" "\n");
    j.session.pollFeed();
    EXPECT_TRUE (j.host.activities.contains ("ERROR: jam phrase failed to load - x.json"));
    EXPECT_EQ (j.strip.blocks.size(), 2u);
    EXPECT_EQ (j.host.jamPlayer->numQueued(), 1);
}

TEST (JamSession, HumanNotesAreWrittenOnlyAfterTheFirstPhrase)
{
    Jam j;
    j.start();
    const auto human = j.root.ipc().getChildFile ("human.jsonl");
    // Before the first phrase there is no start to count beats from, so the note is dropped and
    // the file stays empty.
    j.session.appendHumanNote (60, 0.8f);
    EXPECT_EQ (human.getSize(), 0);
    j.band.line (R"({"ev": "phrase_ready", "wav": ")" + j.band.phrase (0, 1.0) + R"(", "dur_s": 1, "bars": 0.5})" "\n");
    j.session.pollFeed();
    j.host.clockMs += 1500.0;   // 3 beats at 120
    j.session.appendHumanNote (64, 0.5f);
    // Another writer shares this file: its line must survive between two notes, so the session has
    // to append at the file's current end.
    human.appendText ("{\"from\": \"ear\"}\n");
    j.session.appendHumanNote (67, 1.0f);
    juce::StringArray lines;
    human.readLines (lines);
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[0], R"({"start": 3.000, "len": 0.25, "pitch": 64, "vel": 0.50})");
    EXPECT_EQ (lines[1], R"({"from": "ear"})");
}

// The first press asks the band to stop through the stop file and drops the phrases not yet begun;
// the second kills the scheduler, empties the queue and keeps no take.
TEST (JamSession, PressingTwiceEndsGracefullyThenDiscards)
{
    Jam j;
    j.start();
    for (int n = 0; n < 3; ++n)
        j.band.line (R"({"ev": "phrase_ready", "wav": ")" + j.band.phrase (n, 0.5) + R"(", "dur_s": 0.5, "phrase": )" + juce::String (n) + "}\n");
    j.session.pollFeed();
    j.session.toggle (j.stopped, j.choices);
    EXPECT_EQ (j.session.state(), JamSession::State::ending);
    EXPECT_EQ (j.root.ipc().getChildFile ("stop").loadFileAsString(), "1");
    EXPECT_EQ (j.host.jamPlayer->numQueued(), 1) << "only the current phrase plays on";
    j.session.toggle (j.stopped, j.choices);
    EXPECT_EQ (j.session.state(), JamSession::State::idle);
    EXPECT_EQ (j.host.schedulerKills, 1);
    EXPECT_EQ (j.host.jamPlayer->numQueued(), 0);
    EXPECT_TRUE (j.host.statuses.contains ("jam discarded"));
    EXPECT_TRUE (j.session.takeName().isEmpty());
}

TEST (JamSession, DoneKeepsTheBandsSongUnderFreshNames)
{
    Jam j;
    const auto song = j.root.songs().getChildFile ("_jamlive.json");
    j.writeSong (song);
    // The source song is the same file in both rounds, so the second number comes from the name
    // jam_techno_1 being taken already.
    for (int round = 1; round <= 2; ++round)
    {
        j.start();
        j.band.line (R"({"ev": "done", "song": ")" + song.getFullPathName() + "\"}\n");
        j.session.pollFeed();
        EXPECT_EQ (j.session.takeName(), "jam_techno_" + juce::String (round));
        EXPECT_TRUE (j.root.songs().getChildFile ("jam_techno_" + juce::String (round) + ".json").existsAsFile());
        // The done line keeps the take; the jam itself ends when the scheduler has stopped and
        // nothing is left queued.
        j.host.schedulerRunning = false;
        j.session.pollFeed();
        EXPECT_EQ (j.session.state(), JamSession::State::idle);
        j.root.ipc().getChildFile ("live.jsonl").deleteFile();
    }
    // Handing the name over clears it, so one take is not merged twice.
    EXPECT_EQ (j.session.takeForMerge(), "jam_techno_2");
    EXPECT_TRUE (j.session.takeName().isEmpty());
}

TEST (JamSession, OnlyASongOfTheSongsFolderIsKept)
{
    Jam j;
    j.start();
    const auto secret = j.root.dir.getChildFile ("agent/.byok");
    secret.create();
    secret.replaceWithText ("sk-secret");
    const auto notSong = j.root.songs().getChildFile ("notes.json");
    notSong.replaceWithText ("{\"hello\": 1}");
    const auto outsideSong = j.root.dir.getChildFile ("elsewhere.json");
    j.writeSong (outsideSong);
    const auto link = j.root.songs().getChildFile ("link.json");
    outsideSong.createSymbolicLink (link, true);
    // Each file fails for its own reason: outside the songs folder, outside by way of "..", JSON
    // that is no song, a song in the wrong folder, a link leading out, and no file at all.
    for (const auto& f : { secret, j.root.songs().getChildFile ("../agent/.byok"), notSong, outsideSong, link,
                           j.root.songs().getChildFile ("missing.json") })
    {
        EXPECT_FALSE (j.session.keepTake (f)) << f.getFullPathName();
        EXPECT_TRUE (j.session.takeName().isEmpty());
    }
    EXPECT_FALSE (j.root.songs().getChildFile ("jam_techno_1.json").exists());
    EXPECT_TRUE (j.host.activities[0].startsWith ("ERROR: jam take not kept"));

    // all 99 names taken: nothing copied, and the messages say so
    for (int n = 1; n <= 99; ++n)
        j.root.songs().getChildFile ("jam_techno_" + juce::String (n) + ".json").create();
    const auto song = j.root.songs().getChildFile ("_jamlive.json");
    j.writeSong (song);
    EXPECT_FALSE (j.session.keepTake (song));
    EXPECT_TRUE (j.host.activities.strings.getLast().contains ("no free name"));
}

TEST (JamSession, ASchedulerThatEndsEarlyEndsTheJamAndSalvagesAFreshSong)
{
    Jam j;
    j.host.schedulerStarts = false;
    j.start();
    EXPECT_TRUE (j.host.activities.contains ("ERROR: the jam scheduler would not start"));
    EXPECT_EQ (j.session.state(), JamSession::State::idle);
    EXPECT_FALSE (j.strip.live);

    Jam k;
    k.start();
    k.host.schedulerRunning = false;
    // The last line of the output goes into the message, as that is where the cause stands;
    // "loading" is left out.
    k.host.schedulerOutput = "loading\nModuleNotFoundError: numpy\n";
    k.session.pollFeed();
    EXPECT_TRUE (k.host.activities.contains ("ERROR: jam scheduler exited early - ModuleNotFoundError: numpy"));
    EXPECT_EQ (k.session.state(), JamSession::State::idle);

    Jam s;
    s.start();
    // With a session line read and a song written after the start, the same early exit gives a
    // take where k above got an error.
    s.band.line (R"({"ev": "session", "bpm": 120})" "\n");
    s.writeSong (s.session.schedulerSong());
    s.host.schedulerRunning = false;
    s.session.pollFeed();
    EXPECT_TRUE (s.host.activities.contains ("the band exited early - take salvaged"));
    EXPECT_EQ (s.session.takeName(), "jam_techno_1");

    Jam t;   // a song left from an earlier jam is not this jam's take
    t.writeSong (t.session.schedulerSong());
    // Moving the wall clock makes the song a minute older than the jam's start, though its
    // contents are as good as in the case above.
    t.host.wallMs += 60'000;
    t.start();
    t.band.line (R"({"ev": "session", "bpm": 120})" "\n");
    t.host.schedulerRunning = false;
    t.session.pollFeed();
    EXPECT_FALSE (t.session.isRunning());
    EXPECT_TRUE (t.session.takeName().isEmpty());
    EXPECT_FALSE (t.root.songs().getChildFile ("jam_techno_1.json").exists());
}

TEST (JamSession, AJamWhosePhrasesAreNeverPulledEndsByATimeLimit)
{
    Jam j;
    j.start();
    j.band.line (R"({"ev": "phrase_ready", "wav": ")" + j.band.phrase (0, 2.0) + R"(", "dur_s": 2})" "\n");
    j.session.pollFeed();
    j.host.schedulerRunning = false;   // the band is done; no device pulls the player
    j.session.pollFeed();
    EXPECT_TRUE (j.session.isRunning()) << "the queued phrase may still play";
    // The limit is the 2000 ms still queued plus kDrainGraceMs: this step stops 100 ms short of it
    // and the next goes 100 ms past.
    j.host.clockMs += 2000.0 + JamSession::kDrainGraceMs - 100.0;
    j.session.pollFeed();
    EXPECT_TRUE (j.session.isRunning());
    j.host.clockMs += 200.0;
    j.session.pollFeed();
    EXPECT_FALSE (j.session.isRunning());
    EXPECT_EQ (j.host.button, "JAM");

    Jam k;   // a player that plays out ends the jam without waiting
    k.start();
    k.band.line (R"({"ev": "phrase_ready", "wav": ")" + k.band.phrase (0, 0.5) + R"(", "dur_s": 0.5})" "\n");
    k.session.pollFeed();
    // Six pulls of 0.1 s play out the 0.5 s phrase, so the jam ends on the next poll though
    // clockMs has not moved.
    k.pull (0.6);
    EXPECT_NEAR (k.session.playerProgress(), 1.0, 1e-9);
    k.host.schedulerRunning = false;
    k.session.pollFeed();
    EXPECT_FALSE (k.session.isRunning());
}

TEST (JamSession, TheMicEarRunsFromTheFirstPhraseAndStopsByItsGroup)
{
    Jam j;
    // An empty file will do: the session looks for the script before it starts the ear, and the
    // host here runs nothing.
    j.root.dir.getChildFile ("tools/audio_follow.py").create();
    j.choices.mic = true;
    j.start();
    EXPECT_TRUE (j.host.earArgv.isEmpty());
    j.band.line (R"({"ev": "phrase_ready", "wav": ")" + j.band.phrase (0, 1.0) + R"(", "dur_s": 1})" "\n");
    j.session.pollFeed();
    ASSERT_FALSE (j.host.earArgv.isEmpty());
    EXPECT_TRUE (j.host.earArgv.contains ("--max-sec"));
    EXPECT_EQ (j.host.earArgv[j.host.earArgv.size() - 1], j.root.ipc().getChildFile ("mic_take.wav").getFullPathName());
    j.session.micToggled (false);
    EXPECT_EQ (j.host.earKills, 1);

    Jam k;   // no ear tool: the MIC button springs back
    k.choices.mic = true;
    // The host would start any ear, so the failure comes from the script's absence from this root.
    k.start();
    k.band.line (R"({"ev": "phrase_ready", "wav": ")" + k.band.phrase (0, 1.0) + R"(", "dur_s": 1})" "\n");
    k.session.pollFeed();
    EXPECT_TRUE (k.host.micBack);
    EXPECT_TRUE (k.host.activities.contains ("ERROR: the audio ear would not start (is arecord installed?)"));
}

TEST (JamStripModel, BlocksMarksAndProgress)
{
    JamStripModel m;
    m.markFollow (1);
    m.addBlock (0, 0, 2, false);
    // Phrases 1 and 2 have not come, so gaps of 0 bars fill the places up to index 3; the 0.1 bars
    // are raised to the minimum of 0.25.
    m.addBlock (3, 12, 0.1, true);
    EXPECT_EQ (m.blocks.size(), 4u);
    EXPECT_DOUBLE_EQ (m.blocks[1].bars, 0.0) << "a gap";
    EXPECT_DOUBLE_EQ (m.blocks[3].bars, 0.25);
    m.addBlock (1, 8, 1, false);
    EXPECT_TRUE (m.blocks[1].follow) << "the mark made before the block";
    m.addPunch (4);
    // Phrase 1 starts at beat 8 and lasts 1 bar of 4 beats, so progress 1.5 is 8 + 0.5 x 4 = 10.
    m.playedBeats = m.beatsAtProgress (1.5);
    EXPECT_EQ (m.dump(), "blocks=4 follow=1 repeats=1 punches=1 playedBeats=10.0");
    EXPECT_DOUBLE_EQ (m.beatsAtProgress (0.0), 0.0);
}

TEST (JamChoicesLists, VibesGenresAndTheMergeArguments)
{
    EXPECT_EQ (JamSession::genres()[0], "house");
    EXPECT_TRUE (JamSession::genres().contains ("dnb"));
    // The order matters as much as the names: vibeIndex returns positions in this list, and the
    // first entry is what the dock shows for an unknown saved vibe.
    EXPECT_EQ (JamSession::vibes(), juce::StringArray ({ "build", "groove", "chill", "breakdown", "peak", "drop" }));
    // The band names its vibe in any case; unknown vibes select nothing.
    EXPECT_EQ (JamSession::vibeIndex ("chill"), 2);
    EXPECT_EQ (JamSession::vibeIndex ("DROP"), 5);
    EXPECT_EQ (JamSession::vibeIndex ("polka"), -1);
    EXPECT_EQ (JamSession::vibeIndex (""), -1);

    // Quotes, a backslash and a line break would spoil the JSON if pasted in unescaped; the name
    // must come back unchanged, non-ASCII letters included.
    for (auto take : { "jam_house_1", "a \"quoted\" \\ take", "ümlaut\nline" })
    {
        const auto parsed = juce::JSON::parse (JamSession::mergeArgs (juce::String::fromUTF8 (take)));
        ASSERT_TRUE (parsed.isObject()) << take;
        EXPECT_EQ (parsed["take"].toString(), juce::String::fromUTF8 (take));
    }
}
