// The listening strip's worker with stand-in tools (shell scripts run by
// /bin/sh): the command lines, the analysis read from output after log lines,
// a render followed by its analysis, a newer job or a clear killing a slow
// tool and dropping its result, and the choice of what a song shows.

#include "ToolStandIn.h"

#include "live/HearWorker.h"

#include <chrono>
#include <thread>

using namespace veskdaw;
using veskdaw::testing::StandInRoot;

namespace
{
const char* answer = "echo 'hear: reading'; echo '{\"grid\": [[1,2,3],[4,5,9]], \"onsets\": [0,7,2], \"dur_s\": 12.5, \"bpm\": 96}'";

struct Worker
{
    HearWorker w;
    std::atomic<int> answers { 0 };
    explicit Worker (int analyseLimitMs = 20000)
    {
        w.interpreter = [] (const juce::File&) { return juce::String ("/bin/sh"); };
        w.analyseLimitMs = analyseLimitMs;
        w.onAnalysis = [this] { ++answers; };
    }
    // Waits until the worker is idle (a job done or dropped).
    bool settle (int ms = 10000)
    {
        for (int i = 0; i < ms / 10; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
            if (! w.busy())
                return true;
        }
        return false;
    }
};

juce::File touch (const juce::File& f, const juce::String& text = "x")
{
    f.replaceWithText (text);
    return f;
}
} // namespace

TEST (HearAnswer, ReadsTheMapAfterLogLinesAndRefusesAnswersWithoutAGrid)
{
    HearAnalysis a;
    ASSERT_TRUE (parseHearAnswer ("loading\n{\"grid\": [[0,9],[3]], \"onsets\": [5], \"dur_s\": 3.5, \"bpm\": 120, \"x\": 1}", a));
    ASSERT_EQ (a.grid.size(), 2u);
    EXPECT_EQ (a.grid[0], (std::vector<int> { 0, 9 }));
    EXPECT_EQ (a.grid[1], (std::vector<int> { 3 }));
    EXPECT_EQ (a.onsets, (std::vector<int> { 5 }));
    EXPECT_DOUBLE_EQ (a.durS, 3.5);
    EXPECT_DOUBLE_EQ (a.bpm, 120.0);

    // Each of these leaves what was there.
    for (const char* bad : { "no json here", "{\"onsets\": [1]}", "{\"grid\": 3}", "{\"grid\": [[1,2]", "[1,2]" })
    {
        HearAnalysis kept = a;
        EXPECT_FALSE (parseHearAnswer (bad, kept)) << bad;
        EXPECT_EQ (kept.grid, a.grid) << bad;
    }
    HearAnalysis noExtras;
    ASSERT_TRUE (parseHearAnswer ("{\"grid\": [[1]], \"dur_s\": -4}", noExtras));
    EXPECT_TRUE (noExtras.onsets.empty());
    EXPECT_EQ (noExtras.durS, 0.0);
    EXPECT_EQ (noExtras.bpm, 0.0);
}

TEST (HearSource, MasterFirstThenTheMixThenARenderUnlessScratchOrRendersAreOff)
{
    StandInRoot r;
    const auto songs = r.root.getChildFile ("songs");
    const auto song = touch (r.song ("tune"), "{}");
    auto s = hearSourceFor (r.root, "tune", song, true);
    EXPECT_EQ (s.render, song);
    EXPECT_EQ (s.wav, juce::File());
    EXPECT_EQ (hearSourceFor (r.root, "tune", song, false).render, juce::File());          // the snapshot mode
    EXPECT_EQ (hearSourceFor (r.root, "_scratch", touch (r.song ("_scratch"), "{}"), true).render, juce::File());
    EXPECT_EQ (hearSourceFor (r.root, "", song, true).render, juce::File());

    const auto mix = touch (songs.getChildFile ("tune.wav"));
    EXPECT_EQ (hearSourceFor (r.root, "tune", song, true).wav, mix);
    const auto master = touch (songs.getChildFile ("tune_master.wav"));
    s = hearSourceFor (r.root, "tune", song, true);
    EXPECT_EQ (s.wav, master);
    EXPECT_EQ (s.render, juce::File());
    // A WAV next to a scratch song shows even though it is never rendered.
    touch (songs.getChildFile ("_scratch.wav"));
    EXPECT_TRUE (hearSourceFor (r.root, "_scratch", r.song ("_scratch"), false).wav.existsAsFile());
}

TEST (HearWorker, AnalysesAWavWithTheTempoAndIgnoresAMissingFile)
{
    StandInRoot r;
    r.tool ("hear.py", answer);
    Worker k;
    const auto wav = touch (r.root.getChildFile ("songs/a.wav"));
    EXPECT_FALSE (k.w.loadWav (r.root.getChildFile ("songs/none.wav"), 120, r.root));
    ASSERT_TRUE (k.w.loadWav (wav, 96.5, r.root));
    ASSERT_TRUE (k.settle());
    const auto a = k.w.analysis();
    ASSERT_EQ (a.grid.size(), 2u);
    EXPECT_EQ (a.onsets, (std::vector<int> { 0, 7, 2 }));
    EXPECT_DOUBLE_EQ (a.durS, 12.5);
    EXPECT_EQ (k.answers.load(), 1);
    EXPECT_EQ (r.argsOf ("hear.py"), (juce::StringArray { wav.getFullPathName(), "--json", "--bpm", "96.5" }));

    // No tempo: no --bpm. A tool that answers with no grid keeps the picture.
    ASSERT_TRUE (k.w.loadWav (wav, 0, r.root));
    ASSERT_TRUE (k.settle());
    EXPECT_EQ (r.argsOf ("hear.py"), (juce::StringArray { wav.getFullPathName(), "--json" }));
    r.tool ("hear.py", "echo '{\"error\": \"bad file\"}'");
    ASSERT_TRUE (k.w.loadWav (wav, 0, r.root));
    ASSERT_TRUE (k.settle());
    EXPECT_EQ (k.w.analysis().grid.size(), 2u);
    EXPECT_EQ (k.answers.load(), 2);
}

TEST (HearWorker, RendersASongThenAnalysesTheRender)
{
    StandInRoot r;
    r.tool ("render_cache.py", "printf 'RIFF' > \"$3\"");
    r.tool ("hear.py", answer);
    Worker k;
    const auto song = touch (r.song ("tune"), "{}");
    ASSERT_TRUE (k.w.loadRender (song, 120, r.root));
    ASSERT_TRUE (k.settle());
    EXPECT_EQ (r.argsOf ("render_cache.py"),
               (juce::StringArray { "render", song.getFullPathName(), k.w.renderTarget().getFullPathName() }));
    EXPECT_EQ (r.argsOf ("hear.py")[0], k.w.renderTarget().getFullPathName());
    EXPECT_EQ (k.w.analysis().grid.size(), 2u);

    // A render that leaves no file: nothing is analysed, the picture stays.
    r.tool ("render_cache.py", "exit 1");
    r.argsFile ("hear.py").deleteFile();
    ASSERT_TRUE (k.w.loadRender (song, 120, r.root));
    ASSERT_TRUE (k.settle());
    EXPECT_FALSE (r.argsFile ("hear.py").exists());
    EXPECT_EQ (k.answers.load(), 1);
}

TEST (HearWorker, ANewerJobKillsTheSlowToolAndItsResultIsDropped)
{
    StandInRoot r;
    // The first file's analysis hangs; the second answers at once.
    r.tool ("hear.py", "case \"$1\" in *slow.wav) sleep 30; " + juce::String (answer) + ";; *) echo '{\"grid\": [[7]]}';; esac");
    Worker k;
    const auto slow = touch (r.root.getChildFile ("slow.wav")), quick = touch (r.root.getChildFile ("quick.wav"));
    const auto t0 = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (k.w.loadWav (slow, 0, r.root));
    std::this_thread::sleep_for (std::chrono::milliseconds (300));   // the slow tool runs now
    ASSERT_TRUE (k.w.loadWav (quick, 0, r.root));
    ASSERT_TRUE (k.settle());
    EXPECT_LT (juce::Time::getMillisecondCounter() - t0, 10000u);
    EXPECT_EQ (k.w.analysis().grid, (std::vector<std::vector<int>> { { 7 } }));
    EXPECT_EQ (k.answers.load(), 1);

    // clear kills the tool too and leaves nothing shown.
    ASSERT_TRUE (k.w.loadWav (slow, 0, r.root));
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    const auto gen = k.w.generation();
    k.w.clear();
    EXPECT_GT (k.w.generation(), gen);
    ASSERT_TRUE (k.settle());
    EXPECT_TRUE (k.w.analysis().empty());
    EXPECT_EQ (k.answers.load(), 1);
}

TEST (HearWorker, AnAnalysisOverItsTimeLimitIsKilledAndDropped)
{
    StandInRoot r;
    r.tool ("hear.py", "sleep 30; " + juce::String (answer));
    Worker k (400);
    const auto t0 = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (k.w.loadWav (touch (r.root.getChildFile ("a.wav")), 0, r.root));
    ASSERT_TRUE (k.settle());
    EXPECT_LT (juce::Time::getMillisecondCounter() - t0, 10000u);
    EXPECT_TRUE (k.w.analysis().empty());
}
