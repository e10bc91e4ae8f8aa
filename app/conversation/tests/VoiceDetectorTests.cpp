#include "conversation/VoiceDetector.h"
#include "conversation/VoiceRecorders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using veskdaw::VoiceDetector;

namespace
{
struct CountingRecorder : veskdaw::VoiceRecorder
{
    int starts = 0, stops = 0;
    bool ok = true, isWatched = true;
    bool start (const juce::File&) override { ++starts; return ok; }
    void stop() override { ++stops; }
    juce::String label() const override { return "test-rec"; }
    bool watched() const override { return isWatched; }
};

struct Slice
{
    juce::int64 from, to;
    bool final;
};

// A detector driven tick by tick with a growing take: each tick adds 1,333
// bytes (one 24th of a second of 16 kHz s16 mono) at the given level.
struct Rig : VoiceDetector::Sink
{
    CountingRecorder rec;
    std::vector<Slice> slices;
    juce::StringArray lines;
    int stateChanges = 0, ends = 0;
    VoiceDetector det { rec, *this };
    juce::int64 size = 0;
    juce::uint32 now = 1000;

    Rig() { det.begin (juce::File(), now); }

    void sendSlice (juce::int64 f, juce::int64 t, bool fin) override { slices.push_back ({ f, t, fin }); }
    void stateChanged() override { ++stateChanges; }
    void say (const juce::String& s) override { lines.add (s); }
    void endVoice() override { ++ends; }
    void tick (float d, int bytes = 1333)
    {
        size += bytes;
        now += 42;
        det.tick (size, d, now);
    }
    void loud (int n) { for (int i = 0; i < n; ++i) tick (0.2f); }
    void quiet (int n) { for (int i = 0; i < n; ++i) tick (0.0005f); }
};
} // namespace

TEST (VoiceDetector, OnsetNeedsFiveLoudTicksAndKeepsThePreRoll)
{
    struct Case { int quietFirst; int loud; int expectState; juce::int64 expectStart; };
    const Case cases[] = {
        { 0, 4, 1, 0 },                      // four loud ticks: still listening
        { 0, 5, 2, 0 },                      // the fifth starts it; the pre-roll clips at 0
        { 40, 5, 2, 40 * 1333 + 1333 - 24000 }, // 0.75 s before the first loud tick
    };
    for (const auto& c : cases)
    {
        Rig r;
        r.quiet (c.quietFirst);
        r.loud (c.loud);
        EXPECT_EQ (r.det.state, c.expectState) << c.quietFirst << "/" << c.loud;
        if (c.expectState == 2)
        {
            EXPECT_EQ (r.det.uttStart, c.expectStart);
        }
    }

    Rig broken;   // four loud, one quiet, four loud: never five in a row
    broken.loud (4);
    broken.quiet (1);
    broken.loud (4);
    EXPECT_EQ (broken.det.state, 1);
}

TEST (VoiceDetector, TwentySixQuietTicksEndTheUtteranceWithOneFinalSlice)
{
    Rig r;
    r.quiet (30);
    r.loud (5);
    const auto start = r.det.uttStart;
    r.quiet (25);
    EXPECT_EQ (r.det.state, 2);
    auto finals = [&] { int n = 0; for (auto& s : r.slices) n += s.final ? 1 : 0; return n; };
    EXPECT_EQ (finals(), 0);
    r.quiet (1);
    EXPECT_EQ (r.det.state, 1);
    ASSERT_EQ (finals(), 1);
    EXPECT_EQ (r.slices.back().from, start);
    EXPECT_EQ (r.slices.back().to, r.size);
    EXPECT_EQ (r.det.uttStart, -1);
    // partials went out while hearing, every one starting at the utterance
    ASSERT_GE (r.slices.size(), 2u);
    EXPECT_FALSE (r.slices.front().final);
    EXPECT_EQ (r.slices.front().from, start);
}

TEST (VoiceDetector, PartialsWaitForTheRequestInFlight)
{
    Rig r;
    r.loud (5);
    r.det.inFlightGen = 7;            // an answer is still awaited
    r.det.lastRequestMs = r.now;
    r.loud (20);                      // under 2.5 s: no partial may go
    EXPECT_TRUE (r.slices.empty());
    r.loud (60);                      // the request is older than 2.5 s now
    EXPECT_FALSE (r.slices.empty());
}

TEST (VoiceDetector, LongSpeechIsCutAtAPauseAfter14sOrAnywayAfter22s)
{
    {
        Rig r;   // a 30 s monologue without pauses
        r.loud (5);
        const auto start = r.det.uttStart;
        r.loud (30 * 24);
        std::vector<Slice> finals;
        for (auto& s : r.slices)
            if (s.final)
                finals.push_back (s);
        ASSERT_EQ (finals.size(), 1u);
        EXPECT_EQ (finals[0].from, start);
        EXPECT_GT (finals[0].to - finals[0].from, VoiceDetector::cutAnywayBytes);
        EXPECT_LE (finals[0].to - finals[0].from, VoiceDetector::cutAnywayBytes + 1333);
        EXPECT_EQ (r.det.state, 2);                 // still hearing: a new segment
        EXPECT_EQ (r.det.uttStart, finals[0].to);
    }
    {
        Rig r;   // 15 s of speech, then a short pause of 6 quiet ticks
        r.loud (5);
        r.loud (15 * 24);
        r.quiet (5);
        for (auto& s : r.slices)
            EXPECT_FALSE (s.final);
        r.quiet (1);
        ASSERT_TRUE (r.slices.back().final);
        EXPECT_EQ (r.det.state, 2);
    }
}

TEST (VoiceDetector, RecyclesABigTakeOnlyWhileListening)
{
    Rig r;
    r.loud (5);
    r.tick (0.2f, (int) VoiceDetector::recycleBytes);  // huge growth while hearing
    EXPECT_EQ (r.rec.starts, 0);
    r.quiet (26);                                      // back to listening; the next quiet tick recycles
    r.quiet (1);
    EXPECT_EQ (r.rec.stops, 1);
    EXPECT_EQ (r.rec.starts, 1);
    EXPECT_EQ (r.det.readPos, 0);
    EXPECT_EQ (r.det.uttStart, -1);

    Rig dead;
    dead.rec.ok = false;
    dead.tick (0.0005f, (int) VoiceDetector::recycleBytes + 10);
    EXPECT_EQ (dead.ends, 1);
    EXPECT_TRUE (dead.lines.contains ("[voice] recorder died on recycle"));
}

TEST (VoiceDetector, AStalledTakeRestartsOnceThenEndsVoiceMode)
{
    Rig r;
    r.quiet (3);
    r.now += 2300;
    r.det.tick (r.size, 0.0f, r.now);   // no growth for 2.3 s
    EXPECT_EQ (r.rec.starts, 1);
    EXPECT_TRUE (r.lines.contains ("[voice] the ear stalled - reconnected (test-rec)"));
    EXPECT_EQ (r.ends, 0);
    r.now += 2300;
    r.det.tick (0, 0.0f, r.now);         // the restart gave nothing either
    EXPECT_EQ (r.ends, 1);
    EXPECT_TRUE (r.lines.contains ("[voice] the recorder keeps dying - voice mode off (is another app holding the mic?)"));

    Rig fed;                             // a take fed from outside has no stall watch
    fed.rec.isWatched = false;
    fed.now += 5000;
    fed.det.tick (0, 0.0f, fed.now);
    EXPECT_EQ (fed.rec.starts, 0);
    EXPECT_EQ (fed.ends, 0);

    Rig stuck;
    stuck.rec.ok = false;
    stuck.now += 2300;
    stuck.det.tick (0, 0.0f, stuck.now);
    EXPECT_EQ (stuck.ends, 1);
    EXPECT_TRUE (stuck.lines.contains ("[voice] the recorder died and would not restart (device busy?)"));
}

TEST (VoiceDetector, WarnsOnceAboutASilentMic)
{
    Rig r;
    r.quiet (100);   // about 4.2 s of near silence
    EXPECT_EQ (r.lines.size(), 1);
    EXPECT_TRUE (r.lines[0].startsWith ("[voice] the mic is silent"));
    r.quiet (100);
    EXPECT_EQ (r.lines.size(), 1);
}

TEST (VoiceDetector, LevelOfTheNewestBytesOfTheTake)
{
    juce::TemporaryFile tmp;
    juce::MemoryBlock mb;
    for (int i = 0; i < 40000; ++i)   // quiet samples, then loud ones at the end
    {
        const juce::int16 s = i < 30000 ? 10 : (i % 2 ? 16384 : -16384);
        mb.append (&s, 2);
    }
    ASSERT_TRUE (tmp.getFile().replaceWithData (mb.getData(), mb.getSize()));
    const auto size = tmp.getFile().getSize();
    EXPECT_NEAR (VoiceDetector::newestLevel (tmp.getFile(), size - 2000, size), 0.5f, 1e-3f);
    // only the newest 64 KiB count, however far behind readPos is
    EXPECT_NEAR (VoiceDetector::newestLevel (tmp.getFile(), 0, size), std::sqrt (10000 * 0.25 / 32768), 1e-3);
    EXPECT_EQ (VoiceDetector::newestLevel (tmp.getFile(), size - 1, size), 0.0f);
}

TEST (VoiceRecorders, FindsParecThenArecordOnTheSearchPathWithAClearMessageForNeither)
{
    juce::TemporaryFile dirA, dirB;
    const auto a = dirA.getFile(), b = dirB.getFile();
    a.createDirectory();
    b.createDirectory();
    auto makeExe = [] (const juce::File& f) {
        f.replaceWithText ("#!/bin/sh\nexit 0\n");
        f.setExecutePermission (true);
    };
    const auto take = juce::File ("/tmp/x y/voice_take.raw");

    veskdaw::SystemVoiceRecorder none (a.getFullPathName());
    EXPECT_TRUE (none.commandFor (take).isEmpty());
    EXPECT_FALSE (none.start (take));
    EXPECT_EQ (none.failureText(), veskdaw::SystemVoiceRecorder::noRecorderText);

    makeExe (b.getChildFile ("arecord"));
    veskdaw::SystemVoiceRecorder alsa (a.getFullPathName() + ":" + b.getFullPathName());
    const auto ac = alsa.commandFor (take);
    ASSERT_FALSE (ac.isEmpty());
    EXPECT_EQ (ac[0], b.getChildFile ("arecord").getFullPathName());
    EXPECT_EQ (ac[ac.size() - 1], take.getFullPathName());   // one argument, blanks and all

    makeExe (a.getChildFile ("parec"));
    const auto pc = alsa.commandFor (take, "alsa_input.usb");
    EXPECT_EQ (pc[0], a.getChildFile ("parec").getFullPathName());
    EXPECT_TRUE (pc.contains ("--device=alsa_input.usb"));
    EXPECT_TRUE (pc.contains ("--rate=16000"));
    EXPECT_EQ (pc[pc.size() - 1], take.getFullPathName());

    // a file without the execute bit is not a program
    juce::TemporaryFile dirC;
    dirC.getFile().createDirectory();
    dirC.getFile().getChildFile ("parec").replaceWithText ("x");
    EXPECT_TRUE (veskdaw::SystemVoiceRecorder (dirC.getFile().getFullPathName()).commandFor (take).isEmpty());
}

TEST (VoiceRecorders, MonitorSourcesAreNeverChosen)
{
    using R = veskdaw::SystemVoiceRecorder;
    EXPECT_EQ (R::chooseSource ("alsa_input.pci\n", {}), "alsa_input.pci");
    EXPECT_EQ (R::chooseSource ("alsa_output.pci.monitor", "0\talsa_output.pci.monitor\tmod\n1\talsa_input.usb\tmod"),
               "alsa_input.usb");
    EXPECT_EQ (R::chooseSource ("Connection failure: Connection refused", "x"), "");
    EXPECT_EQ (R::chooseSource ({}, "0 a.monitor\n"), "");
}

TEST (VoiceRecorders, StartsTheFoundRecorderWithItsArgvAndStopsIt)
{
    juce::TemporaryFile dir;
    const auto bin = dir.getFile();
    bin.createDirectory();
    const auto args = bin.getChildFile ("args.txt");
    const auto parec = bin.getChildFile ("parec");
    // written whole, then renamed: the test reads it as soon as it exists
    parec.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args.getFullPathName() + ".part'\n/bin/mv '"
                               + args.getFullPathName() + ".part' '" + args.getFullPathName() + "'\nexec sleep 30\n",
                           false, false, "\n");
    parec.setExecutePermission (true);

    veskdaw::SystemVoiceRecorder rec (bin.getFullPathName());
    const auto take = bin.getChildFile ("a take.raw");
    ASSERT_TRUE (rec.start (take)) << rec.failureText();
    EXPECT_EQ (rec.label(), "parec");   // no pactl on this path: parec's own default source
    for (int i = 0; i < 2000 && ! args.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    const auto lines = juce::StringArray::fromLines (args.loadFileAsString().trim());
    EXPECT_EQ (lines[lines.size() - 1], take.getFullPathName());
    EXPECT_TRUE (lines.contains ("--format=s16le"));
    const auto t0 = juce::Time::getMillisecondCounter();
    rec.stop();
    EXPECT_LT (juce::Time::getMillisecondCounter() - t0, 10000u);   // the recorder's 30 s sleep is not waited out
    bin.deleteRecursively();
}
