// The analysis tap: its figures, the frame line, the shared writer's file
// (where it lives, whole lines from several taps, trimming) and the main
// window's poll of it.

#include <engine/plugins/EarsPoll.h>
#include <engine/plugins/EarsTap.h>

#include <engine/model/Edit.h>
#include <engine/model/Engine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

using namespace veskdaw;

namespace
{
std::vector<float> stereoSine (double hz, double rate, int frames, float level, bool rightToo = true)
{
    std::vector<float> x ((size_t) frames * 2);
    for (int i = 0; i < frames; ++i)
    {
        const float v = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
        x[(size_t) (2 * i)] = v;
        x[(size_t) (2 * i + 1)] = rightToo ? v : 0.0f;
    }
    return x;
}

struct TempIpc
{
    juce::TemporaryFile dir;
    TempIpc()
    {
        dir.getFile().createDirectory();
        setenv ("VESKDAW_IPC", dir.getFile().getFullPathName().toRawUTF8(), 1);
    }
    ~TempIpc() { dir.getFile().deleteRecursively(); }
    juce::File ears() const { return dir.getFile().getChildFile ("ears.jsonl"); }
};

double toDbTest (double v) { return 20.0 * std::log10 (v); }

juce::StringArray linesOf (const juce::File& f)
{
    juce::StringArray l;
    l.addLines (f.loadFileAsString());
    l.removeEmptyStrings();
    return l;
}

void feed (EarsTapPlugin& tap, juce::AudioBuffer<float>& buf, double t0, bool playing = true)
{
    engine::PluginRenderContext c;
    c.destBuffer = &buf;
    c.bufferNumSamples = buf.getNumSamples();
    c.editTime = { t0, t0 + buf.getNumSamples() / 48000.0 };
    c.editBeats = { c.editTime.start * 2.0, c.editTime.end * 2.0 };   // 120 bpm
    c.isPlaying = playing;
    tap.applyToBuffer (c);
}
} // namespace

//==============================================================================
TEST (EarsMeter, FullScaleSineFigures)
{
    EarsMeter m;
    m.setSampleRate (48000.0);
    const auto x = stereoSine (997.0, 48000.0, 4800, 1.0f);
    EarsFrame f;
    ASSERT_TRUE (m.measure (x.data(), 4800, f));
    EXPECT_NEAR (f.rmsDb[0], -3.01, 0.05);
    EXPECT_NEAR (f.rmsDb[1], -3.01, 0.05);
    EXPECT_NEAR (f.peakDb[0], 0.0, 0.01);
    EXPECT_GE (f.dbtp, std::max (f.peakDb[0], f.peakDb[1]) - 1e-9);
    EXPECT_LE (f.dbtp, 0.01);
    EXPECT_NEAR (f.crestDb, 3.01, 0.05);
    // a 1 kHz tone sits between the two band-passes, far above the low-pass and below the high-pass
    EXPECT_LT (f.bandsDb[0], -15.0);
    EXPECT_LT (f.bandsDb[3], -15.0);
    EXPECT_GT (f.bandsDb[1], -15.0);
    EXPECT_GT (f.bandsDb[2], -15.0);
}

TEST (EarsMeter, BandsFollowTheTone)
{
    struct Case { double hz; int loudest; };
    const Case cases[] = { { 80.0, 0 }, { 447.0, 1 }, { 1789.0, 2 }, { 9000.0, 3 } };
    for (auto& c : cases)
    {
        EarsMeter m;
        m.setSampleRate (44100.0);
        const auto x = stereoSine (c.hz, 44100.0, 8820, 0.5f);
        EarsFrame f;
        m.measure (x.data(), 4410, f);   // settle the filters
        m.measure (x.data() + 8820, 4410, f);
        const auto* b = f.bandsDb;
        EXPECT_EQ ((int) (std::max_element (b, b + 4) - b), c.loudest) << c.hz << " Hz";
        EXPECT_NEAR (b[c.loudest], -9.03, 1.0) << c.hz << " Hz";   // 0.5 peak: -9 dB RMS, passband ~0 dB
    }
}

TEST (EarsMeter, SilenceAndTooFewFrames)
{
    EarsMeter m;
    m.setSampleRate (44100.0);
    std::vector<float> zeros (200, 0.0f);
    EarsFrame f;
    EXPECT_FALSE (m.measure (zeros.data(), 1, f));
    EXPECT_EQ (f.rmsDb[0], -120.0);   // untouched
    ASSERT_TRUE (m.measure (zeros.data(), 100, f));
    EXPECT_NEAR (f.rmsDb[0], -240.0, 1e-9);   // silence while playing: the 1e-12 floor
    EXPECT_NEAR (f.bandsDb[2], -240.0, 1e-9);
}

TEST (EarsLine, FormatKeysAndNumbers)
{
    EarsFrame f;
    f.t = 1700000000.126;
    f.beat = 3.5;
    f.sec = 1.75;
    f.playing = true;
    f.rmsDb[0] = -3.04;
    f.rmsDb[1] = -240.0;
    f.xruns = 4;
    f.cpu = 0.333;
    const auto line = formatEarsLine (f);
    EXPECT_EQ (line,
               "{\"t\":1700000000.13,\"beat\":3.50,\"sec\":1.75,\"playing\":true,\"rms_db\":[-3.0,-240.0],"
               "\"peak_db\":[-120.0,-120.0],\"dbtp_q\":-120.0,\"bands_db\":[-120.0,-120.0,-120.0,-120.0],"
               "\"crest_db\":0.0,\"xruns\":4,\"cpu\":0.33}\n");
    EXPECT_TRUE (juce::JSON::parse (line).hasProperty ("xruns"));
}

//==============================================================================
TEST (EarsFile, TrimsToTheNewestLinesBeforeAppending)
{
    juce::TemporaryFile tmp (".jsonl");
    const auto f = tmp.getFile();
    juce::String text;
    for (int i = 0; i < 2500; ++i)
        text << "{\"n\":" << i << "}\n";
    f.replaceWithText (text);

    EarsWriter::appendLine (f, "{\"n\":\"new\"}");
    auto lines = linesOf (f);
    ASSERT_EQ (lines.size(), 1501);
    EXPECT_EQ (lines[0], "{\"n\":1000}");
    EXPECT_EQ (lines[1500], "{\"n\":\"new\"}");

    // the writer keeps counting: 500 more appends reach 2,001 lines, the next one cuts again
    for (int i = 0; i < 500; ++i)
        EarsWriter::appendLine (f, "{\"k\":" + juce::String (i) + "}");
    EXPECT_EQ (linesOf (f).size(), 2001);
    EarsWriter::appendLine (f, "{\"k\":\"last\"}");
    lines = linesOf (f);
    EXPECT_EQ (lines.size(), 1501);
    EXPECT_EQ (lines[1500], "{\"k\":\"last\"}");
    EXPECT_FALSE (f.loadFileAsString().contains ("\r"));
}

TEST (EarsTap, WritesIntoTheExchangeFolderAndPassesAudio)
{
    TempIpc ipc;
    engine::Engine eng ("ears-test");
    engine::Edit edit (eng);
    juce::ReferenceCountedObjectPtr<EarsTapPlugin> tap (new EarsTapPlugin ({ edit, juce::ValueTree ("PLUGIN"), true }));
    tap->initialise ({ 48000.0, 480 });
    EXPECT_EQ (tap->getEarsFile(), ipc.ears());
    EXPECT_TRUE (EarsWriter::isRunning());

    // mono master: both channels of the frame carry the one channel
    juce::AudioBuffer<float> mono (1, 4800);
    const auto x = stereoSine (997.0, 48000.0, 4800, 1.0f);
    for (int i = 0; i < 4800; ++i)
        mono.setSample (0, i, x[(size_t) (2 * i)]);
    const juce::AudioBuffer<float> before (mono);
    feed (*tap, mono, 2.0);
    EXPECT_EQ (0, std::memcmp (before.getReadPointer (0), mono.getReadPointer (0), 4800 * sizeof (float)));

    EarsWriter::runCycleNow();
    tap->deinitialise();
    EXPECT_FALSE (EarsWriter::isRunning());

    const auto lines = linesOf (ipc.ears());
    juce::var measured;
    for (auto& l : lines)
        if (auto v = juce::JSON::parse (l); (bool) v["playing"])
            measured = v;
    ASSERT_FALSE (measured.isVoid()) << ipc.ears().loadFileAsString();
    EXPECT_NEAR ((double) measured["rms_db"][0], -3.0, 0.05);
    EXPECT_EQ ((double) measured["rms_db"][0], (double) measured["rms_db"][1]);
    EXPECT_NEAR ((double) measured["sec"], 2.0, 1e-9);
    EXPECT_NEAR ((double) measured["beat"], 4.0, 1e-9);   // 120 bpm
}

TEST (EarsTap, SilentFrameOncePerSecondWithoutAudio)
{
    TempIpc ipc;
    engine::Engine eng ("ears-test");
    engine::Edit edit (eng);
    juce::ReferenceCountedObjectPtr<EarsTapPlugin> tap (new EarsTapPlugin ({ edit, juce::ValueTree ("PLUGIN"), true }));
    tap->initialise ({ 48000.0, 480 });
    EarsWriter::runCycleNow();   // the first silent frame is due at once
    EarsWriter::runCycleNow();   // ... the next only a second later
    const auto lines = linesOf (ipc.ears());
    tap->deinitialise();
    ASSERT_GE (lines.size(), 1);
    EXPECT_LE (lines.size(), 2);   // the writer thread may have added its own second's frame
    const auto v = juce::JSON::parse (lines[0]);
    EXPECT_FALSE ((bool) v["playing"]);
    EXPECT_EQ ((double) v["rms_db"][0], -120.0);
    EXPECT_EQ ((double) v["crest_db"], 0.0);
}

TEST (EarsTap, TheWriterDozesWithoutAudioAndWakesForIt)
{
    // At the default pace an idle writer runs about once a second, never on
    // the 100 ms round it keeps while audio comes. A slow machine can only
    // make the count smaller, so the bound holds under load.
    {
        TempIpc ipc;
        engine::Engine eng ("ears-test");
        engine::Edit edit (eng);
        juce::ReferenceCountedObjectPtr<EarsTapPlugin> tap (new EarsTapPlugin ({ edit, juce::ValueTree ("PLUGIN"), true }));
        tap->initialise ({ 48000.0, 480 });
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        const auto idle0 = EarsWriter::cyclesRun();
        std::this_thread::sleep_for (std::chrono::milliseconds (2000));
        EXPECT_LE (EarsWriter::cyclesRun() - idle0, 3u);
        tap->deinitialise();
    }

    // With a minute's pace, a writer that measures a block within seconds
    // can only have been woken by the block itself.
    struct Pace
    {
        Pace() { EarsWriter::setIdlePace (60000); }
        ~Pace() { EarsWriter::setIdlePace (1000); }
    } pace;
    TempIpc ipc;
    engine::Engine eng ("ears-test");
    engine::Edit edit (eng);
    juce::ReferenceCountedObjectPtr<EarsTapPlugin> tap (new EarsTapPlugin ({ edit, juce::ValueTree ("PLUGIN"), true }));
    tap->initialise ({ 48000.0, 480 });

    auto waitFor = [] (auto&& done, int ms) {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (! done() && juce::Time::getMillisecondCounter() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        return done();
    };
    // the thread's first round finds nothing and it goes to sleep
    const auto start = EarsWriter::cyclesRun();
    ASSERT_TRUE (waitFor ([&] { return EarsWriter::cyclesRun() > start; }, 10000));
    const auto asleep = EarsWriter::cyclesRun();
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    EXPECT_EQ (EarsWriter::cyclesRun(), asleep);   // no round while nothing is heard

    juce::AudioBuffer<float> buf (2, 480);
    const auto x = stereoSine (440.0, 48000.0, 480, 0.5f);
    for (int i = 0; i < 480; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buf.setSample (ch, i, x[(size_t) (2 * i + ch)]);
    feed (*tap, buf, 1.0);
    auto heard = [&] {
        for (auto& l : linesOf (ipc.ears()))
            if ((bool) juce::JSON::parse (l)["playing"])
                return true;
        return false;
    };
    EXPECT_TRUE (waitFor (heard, 20000));
    tap->deinitialise();
    EXPECT_FALSE (EarsWriter::isRunning());
}

TEST (EarsTap, TwoEditsWriteWholeLinesIntoOneFile)
{
    TempIpc ipc;
    engine::Engine eng ("ears-test");
    engine::Edit a (eng), b (eng);
    juce::ReferenceCountedObjectPtr<EarsTapPlugin> tapA (new EarsTapPlugin ({ a, juce::ValueTree ("PLUGIN"), true }));
    juce::ReferenceCountedObjectPtr<EarsTapPlugin> tapB (new EarsTapPlugin ({ b, juce::ValueTree ("PLUGIN"), true }));
    tapA->initialise ({ 48000.0, 480 });
    tapB->initialise ({ 48000.0, 480 });

    auto play = [] (EarsTapPlugin& tap, float level) {
        juce::AudioBuffer<float> buf (2, 480);
        for (int block = 0; block < 80; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buf.getWritePointer (ch), level, 480);
            feed (tap, buf, block * 0.01);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    };
    std::thread ta (play, std::ref (*tapA), 0.5f), tb (play, std::ref (*tapB), 0.25f);
    ta.join();
    tb.join();
    EarsWriter::runCycleNow();
    tapA->deinitialise();
    tapB->deinitialise();

    const auto lines = linesOf (ipc.ears());
    int loud = 0, soft = 0;
    for (auto& l : lines)
    {
        const auto v = juce::JSON::parse (l);
        ASSERT_TRUE (v.hasProperty ("xruns")) << "broken line: " << l;
        const double rms = v["rms_db"][0];
        loud += std::abs (rms - toDbTest (0.5)) < 0.1;
        soft += std::abs (rms - toDbTest (0.25)) < 0.1;
    }
    EXPECT_GT (loud, 2);
    EXPECT_GT (soft, 2);
}

//==============================================================================
namespace
{
juce::String frameLine (int xruns, double cpu)
{
    EarsFrame f;
    f.xruns = xruns;
    f.cpu = cpu;
    return formatEarsLine (f);
}
} // namespace

TEST (EarsPoll, FreshXrunsLightTheChipForEightSeconds)
{
    juce::TemporaryFile tmp (".jsonl");
    const auto f = tmp.getFile();
    f.replaceWithText (frameLine (12, 0.1));   // already there when the window is built
    EarsPoll poll (f, true);
    juce::StringArray probe;
    poll.onProbeLine = [&probe] (const juce::String& s) { probe.add (s); };

    EXPECT_FALSE (poll.poll (1000));   // unchanged size: nothing read
    f.appendText (frameLine (12, 0.1));
    EXPECT_FALSE (poll.poll (1100));   // the first read only remembers the count
    EXPECT_FALSE (poll.isChipLit());

    f.appendText (frameLine (15, 0.1));
    EXPECT_TRUE (poll.poll (1200));
    EXPECT_TRUE (poll.isChipLit());
    EXPECT_EQ (poll.chipText (1200), "XRUN 3");
    EXPECT_EQ (probe.joinIntoString ("|"), "EARSCHIP fresh=3 cpu=0.10");

    f.appendText ("{\"xruns\":17,\"cp");   // a line still being written is skipped
    EXPECT_FALSE (poll.poll (5000));
    EXPECT_EQ (poll.getFreshXruns(), 3);

    EXPECT_FALSE (poll.poll (9199));
    EXPECT_TRUE (poll.poll (9200));    // 8 s after the last fresh xrun
    EXPECT_FALSE (poll.isChipLit());
    EXPECT_EQ (poll.chipText (9200), "");
    EXPECT_EQ (probe[1], "EARSCHIP clear");
}

TEST (EarsPoll, HighCpuHoldsTheChipAndShrinkingResets)
{
    juce::TemporaryFile tmp (".jsonl");
    const auto f = tmp.getFile();
    EarsPoll poll (f);
    f.replaceWithText (frameLine (40, 0.9));
    EXPECT_TRUE (poll.poll (100));
    EXPECT_EQ (poll.chipText (100), "CPU 90%");
    f.appendText (frameLine (40, 0.92));
    poll.poll (20000);
    EXPECT_TRUE (poll.isChipLit());    // stays while the load stays high

    // a new device counts from 0: the file is replaced by a shorter one
    f.replaceWithText (frameLine (2, 0.2));
    poll.poll (21000);                  // reads the new count; the load is low again ...
    EXPECT_TRUE (poll.poll (21100));    // ... so the next poll clears the chip
    EXPECT_FALSE (poll.isChipLit());
    f.appendText (frameLine (1, 0.2));   // the count going down lights nothing
    poll.poll (21200);
    EXPECT_FALSE (poll.isChipLit());
    f.appendText (frameLine (3, 0.2));
    poll.poll (21300);
    EXPECT_EQ (poll.chipText (21300), "XRUN 2");
}

TEST (EarsPoll, FrameFileIsTheExchangeFoldersUnlessTheProbeNamesAPath)
{
    const juce::File dir ("/tmp/exchange");
    EXPECT_EQ (EarsPoll::frameFile (dir, {}), dir.getChildFile ("ears.jsonl"));
    EXPECT_EQ (EarsPoll::frameFile (dir, "1"), dir.getChildFile ("ears.jsonl"));
    EXPECT_EQ (EarsPoll::frameFile (dir, "/tmp/probe/ears.jsonl"), juce::File ("/tmp/probe/ears.jsonl"));
}
