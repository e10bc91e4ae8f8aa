// The default capture run's optional steps: which variable switches each on,
// how many list fields it wants, the order of the staging calls, probe lines
// and captures, and the two timed chains that take over the rest of the run.

#include "FakeHost.h"
#include "diagnostics/DefaultCaptureRun.h"

#include <functional>
#include <map>

using namespace veskdaw;
using namespace veskdaw::testing;

namespace
{
// The host's calls and the run's lines in one order, without the check lines
// and with the capture size cut off.
struct Trace
{
    FakeHost host { 320, 200 };
    Recorder rec;

    SnapshotContext context (const juce::File& folder)
    {
        auto ctx = rec.context (&host, folder);
        ctx.print = [this] (const juce::String& line) {
            rec.out.add (line);
            if (line.startsWith ("[captures]"))
                return;
            host.steps.add (line.startsWith ("[snapshot] ") ? line.upToLastOccurrenceOf (" ", false, false) : line);
        };
        return ctx;
    }
    juce::String steps() const { return host.steps.joinIntoString ("\n"); }
};
} // namespace

class CaptureRunSteps : public GuiTest
{
};

TEST_F (CaptureRunSteps, WithNoSwitchOnlyTheViewListRuns)
{
    Trace t;
    standardCaptureRun().run (t.context (folder), environmentOf ({}));
    EXPECT_EQ (t.steps(), "[snapshot] main.png\n[snapshot] agent_mode.png\n[snapshot] morph_out.png\n[snapshot] live.png\n"
                          "[snapshot] mix.png\n[snapshot] score.png\n[snapshot] roll.png\n[snapshot] history.png\n"
                          "[snapshot] rack.png\n[snapshot] rack_master.png\n[snapshot] tune.png\n[snapshot] sounds.png\n"
                          "[snapshot] bay.png");
    EXPECT_EQ (t.host.viewsAsked.joinIntoString (","),
               "arrange,agent,morph,live,mix,score,roll,history,rack,rackmaster,tune,sounds,bay");
    EXPECT_EQ (folder.getChildFile ("verdict.json").loadFileAsString(), "{\"pass\": 26, \"fail\": 0}");
    EXPECT_EQ (t.rec.quits, 1);
}

TEST_F (CaptureRunSteps, EverySwitchedStepRunsInItsPlaceBeforeTheViewList)
{
    Trace t;
    standardCaptureRun().run (t.context (folder),
                              environmentOf ({ { "VESKDAW_SNAP_ZOOM", "2,48" },
                                               { "VESKDAW_SNAP_MARQUEE", "90,60,10,20" },
                                               { "VESKDAW_SNAP_NOTETOGGLE", "" },
                                               { "VESKDAW_SNAP_REORDER", "0,2" },
                                               { "VESKDAW_SNAP_HELP", "" },
                                               { "VESKDAW_SNAP_RAIL", "pad" },
                                               { "VESKDAW_SNAP_COLOR", "1,#ff0000" },
                                               { "VESKDAW_SNAP_IMPORT", "" },
                                               { "VESKDAW_SNAP_LAB", "" },
                                               { "VESKDAW_SNAP_TIMEMACHINE", "0123abcd" },
                                               { "VESKDAW_SNAP_F4HISTORY", "" },
                                               { "VESKDAW_SNAP_OVERFLOW", "1" },
                                               { "VESKDAW_SNAP_MANY", "" },
                                               { "VESKDAW_SNAP_AUTOEDIT", "0,1,2,3.5,0.25" },
                                               { "VESKDAW_SNAP_ALIVE", "" },
                                               { "VESKDAW_SNAP_SONGPICK", "" },
                                               { "VESKDAW_SNAP_SONGPICK_Q", "demo" },
                                               { "VESKDAW_SNAP_PROMPTGROW", "" },
                                               { "VESKDAW_SNAP_SONGPICK2", "" },
                                               { "VESKDAW_SNAP_ONLY", "main" } }));
    const juce::StringArray expected {
        "zoom:2.00,48.00",
        "marquee:10 20 80 40", // corners in any order: the rectangle between them
        "[marquee] picked=3",
        "NOTETOGGLE before=3 after=2 back=3 lane=0 note=0",
        "reorder:0,2",
        "[snapshot] reorder.png",
        "help:on",
        "[snapshot] help.png",
        "help:off",
        "rail:pad",
        "[rail] filter=\"pad\" rows=2",
        "colour:1,#ff0000",
        "import",
        "[import] status=\"SEPARATING STEMS  83s  47%  hands.wav\" whole=1",
        "[snapshot] import.png",
        "lab",
        "[snapshot] lab.png",
        "timemachine:0123abcd",
        "[snapshot] timemachine.png",
        "history:agent",
        "[f4history] agentMode=1 vis=1 z_ok=1 clearRoom=1 bounds=10 20 300 400",
        "[snapshot] f4_history.png",
        // the time machine stays open: the overflow opens it beside the lanes
        "history:arrange",
        "density:2.20",
        "[overflow] top lanes=8 vis=4 off=4 banded=1 bleed=0 barbleed=0 hist=1 scale=2.20",
        "[snapshot] overflow_top.png",
        "scroll:0.45",
        "[overflow] mid lanes=8 vis=4 off=4 banded=1 bleed=0 barbleed=0 hist=1 scale=2.20",
        "[snapshot] overflow_mid.png",
        "[snapshot] many_open.png",
        "[many] open groups=1 kit:13 lanes=16 vis=16 hidden=0",
        "fold",
        "[snapshot] many_folded.png",
        "[many] folded groups=1 kit:13(folded) lanes=16 vis=3 hidden=13",
        "density:1.80",
        "[snapshot] many_tall.png",
        "[many] tall groups=1 kit:13(folded) lanes=16 vis=3 hidden=13",
        "density:1.00",
        "unfold",
        "auto:0,1,2,3.50,0.25",
        "[snapshot] autoedit.png",
        "alive",
        "[alive] staged lanes=3",
        "songpick:demo",
        "[snapshot] songpick.png",
        "prompt:TEXT",
        "[snapshot] promptgrow.png",
        "SONGPICK first=1 latch1=0 second=1 latch2=0",
        "[snapshot] main.png",
    };
    EXPECT_EQ (t.steps().replace (grownPromptText, "TEXT"), expected.joinIntoString ("\n"));

    // The help overlay is in its own picture and gone from the later ones.
    const auto help = juce::ImageFileFormat::loadFrom (folder.getChildFile ("help.png"));
    const auto main = juce::ImageFileFormat::loadFrom (folder.getChildFile ("main.png"));
    ASSERT_TRUE (help.isValid() && main.isValid());
    EXPECT_EQ (help.getPixelAt (120, 80), helpCard);
    EXPECT_EQ (main.getPixelAt (120, 80), arrangeBg);
    // Every capture of the steps is checked in the verdict (fifteen pictures,
    // two checks each) with what each step reports: the lists' field counts
    // (five), the zoom shown, the notes picked and toggled, the moved track,
    // the rail's rows, the colour's track, the import's status line, the lab's
    // cards, the staged version, the time machine shown, the overflow at both
    // scrolls, the folded groups, the moved point, the playing lanes and the
    // picker opened twice.
    EXPECT_EQ (folder.getChildFile ("verdict.json").loadFileAsString(), "{\"pass\": 51, \"fail\": 0}");
    EXPECT_EQ (t.rec.quits, 1);
}

TEST_F (CaptureRunSteps, AListWithTheWrongFieldCountSkipsItsStep)
{
    struct Case
    {
        const char* variable;
        const char* value;
        const char* steps; // what runs before the view list
    };
    const Case cases[] = {
        { "VESKDAW_SNAP_ZOOM", "2,48,1", "" },
        { "VESKDAW_SNAP_ZOOM", "8", "" },
        { "VESKDAW_SNAP_ZOOM", "2,", "zoom:2.00,0.00" }, // an empty field counts
        { "VESKDAW_SNAP_ZOOM", "x,12.5", "zoom:0.00,12.50" },
        { "VESKDAW_SNAP_COLOR", "1", "" },
        { "VESKDAW_SNAP_COLOR", "1,#ff,00", "" },
        { "VESKDAW_SNAP_COLOR", "x,#abcdef", "colour:0,#abcdef" }, // no digits: index 0
        { "VESKDAW_SNAP_COLOR", "7,not a colour", "colour:7,not a colour" },
        { "VESKDAW_SNAP_AUTOEDIT", "0,0,0,1", "" },
        { "VESKDAW_SNAP_AUTOEDIT", "0,0,0,1,0.5,9", "" },
        // Out of range for the window, still captured.
        { "VESKDAW_SNAP_AUTOEDIT", "9,0,0,1,0.5", "auto:9,0,0,1.00,0.50\n[snapshot] autoedit.png" },
    };
    for (const auto& c : cases)
    {
        Trace t;
        standardCaptureRun().run (t.context (folder), environmentOf ({ { c.variable, c.value }, { "VESKDAW_SNAP_ONLY", "none" } }));
        EXPECT_EQ (t.steps(), juce::String (c.steps)) << c.variable << "=" << c.value;
        EXPECT_EQ (t.rec.quits, 1);
        // A skipped step fails the verdict, naming its variable.
        const bool skipped = juce::String (c.steps).isEmpty();
        EXPECT_EQ (t.rec.out.joinIntoString ("\n").contains (juce::String ("FAIL ") + c.variable + " has"), skipped)
            << c.variable << "=" << c.value;
    }
}

TEST_F (CaptureRunSteps, AStepThatDidNothingFailsTheVerdictByName)
{
    struct Case
    {
        std::map<juce::String, juce::String> env;
        std::function<void (FakeHost&)> window; // the window's state (none: as it starts)
        const char* failing;                    // a text the failing check line holds
        int fails = 1;                          // the checks that fail (the unknown view word aside)
    };
    const Case cases[] = {
        { { { "VESKDAW_SNAP_ZOOM", "200,40" } }, {}, "VESKDAW_SNAP_ZOOM shows the lanes from beat 200.00 at 40.00 px a beat" },
        { { { "VESKDAW_SNAP_MARQUEE", "1,2,3" } }, {}, "VESKDAW_SNAP_MARQUEE has 4 fields" },
        { { { "VESKDAW_SNAP_MARQUEE", "10,10,12,40" } }, {}, "VESKDAW_SNAP_MARQUEE picked notes" },
        // The probe with nothing picked, and a toggle that did not put the note back.
        { { { "VESKDAW_SNAP_NOTETOGGLE", "" } }, {}, "VESKDAW_SNAP_NOTETOGGLE took a picked note out and put it back" },
        { { { "VESKDAW_SNAP_MARQUEE", "10,10,90,40" }, { "VESKDAW_SNAP_NOTETOGGLE", "" } },
          [] (FakeHost& h) { h.toggleSticks = true; }, "VESKDAW_SNAP_NOTETOGGLE took a picked note out and put it back" },
        { { { "VESKDAW_SNAP_REORDER", "1,1" } }, {}, "VESKDAW_SNAP_REORDER moved a track" },
        { { { "VESKDAW_SNAP_REORDER", "0,9" } }, {}, "VESKDAW_SNAP_REORDER moved a track" },
        { { { "VESKDAW_SNAP_RAIL", "zzz" } }, [] (FakeHost& h) { h.railRows = 0; }, "VESKDAW_SNAP_RAIL leaves rows in the Files rail" },
        { { { "VESKDAW_SNAP_COLOR", "7,#ff0000" } }, {}, "VESKDAW_SNAP_COLOR names a track" },
        { { { "VESKDAW_SNAP_IMPORT", "" } }, [] (FakeHost& h) { h.statusShows = false; }, "VESKDAW_SNAP_IMPORT shows the import's file" },
        { { { "VESKDAW_SNAP_IMPORT", "" } }, [] (FakeHost& h) { h.statusWidth = 20; }, "VESKDAW_SNAP_IMPORT shows the import's file" },
        { { { "VESKDAW_SNAP_LAB", "" } }, [] (FakeHost& h) { h.labCards = 3; }, "VESKDAW_SNAP_LAB shows four loop cards" },
        { { { "VESKDAW_SNAP_TIMEMACHINE", "" } }, {}, "VESKDAW_SNAP_TIMEMACHINE staged" },
        { { { "VESKDAW_SNAP_F4HISTORY", "" } }, [] (FakeHost& h) { h.historyOpens = false; },
          "VESKDAW_SNAP_F4HISTORY shows the time machine over the veil" },
        // The overflow opens the time machine itself; closed, both censuses fail.
        { { { "VESKDAW_SNAP_OVERFLOW", "" } }, [] (FakeHost& h) { h.historyOpens = false; },
          "VESKDAW_SNAP_OVERFLOW top: rows overflow the lanes beside the time machine", 2 },
        { { { "VESKDAW_SNAP_OVERFLOW", "" } }, [] (FakeHost& h) { h.bleed = 1; }, "VESKDAW_SNAP_OVERFLOW mid: rows overflow", 2 },
        { { { "VESKDAW_SNAP_MANY", "" } }, [] (FakeHost& h) { h.foldHides = false; }, "VESKDAW_SNAP_MANY folds the groups' lanes away" },
        { { { "VESKDAW_SNAP_AUTOEDIT", "9,0,0,1,0.5" } }, {}, "VESKDAW_SNAP_AUTOEDIT moved an automation point" },
        { { { "VESKDAW_SNAP_ALIVE", "" } }, [] (FakeHost& h) { h.tracks = 0; }, "VESKDAW_SNAP_ALIVE shows the lanes playing" },
        { { { "VESKDAW_SNAP_SONGPICK2", "" } }, [] (FakeHost& h) { h.songPickLine = "SONGPICK first=1 latch1=1 second=0 latch2=1"; },
          "VESKDAW_SNAP_SONGPICK2 opened the song picker both times" },
    };
    for (const auto& c : cases)
    {
        Trace t;
        if (c.window)
            c.window (t.host);
        auto env = c.env;
        env["VESKDAW_SNAP_ONLY"] = "none";
        standardCaptureRun().run (t.context (folder), environmentOf (env));
        const auto out = t.rec.out.joinIntoString ("\n");
        EXPECT_TRUE (out.contains ("FAIL " + juce::String (c.failing))) << c.failing << "\n" << out;
        EXPECT_TRUE (folder.getChildFile ("verdict.json").loadFileAsString().contains ("\"fail\": " + juce::String (c.fails + 1)))
            << c.failing << ": that check and the unknown view word fail, nothing else";
    }
    // The probe runs on whatever is picked, marquee or not, and says so.
    Trace probe;
    standardCaptureRun().run (probe.context (folder), environmentOf ({ { "VESKDAW_SNAP_NOTETOGGLE", "" }, { "VESKDAW_SNAP_ONLY", "none" } }));
    EXPECT_TRUE (probe.steps().contains ("NOTETOGGLE empty"));
}

TEST_F (CaptureRunSteps, ListsSplitAtEveryComma)
{
    struct Case { const char* value; int fields; };
    for (auto c : { Case { "", 1 }, Case { ",", 2 }, Case { "a,,b", 3 }, Case { "1, 2", 2 }, Case { "\"a,b\"", 2 } })
        EXPECT_EQ (listFields (c.value).size(), c.fields) << c.value;
    EXPECT_EQ (listFields ("1, 2")[1], " 2");
}

TEST_F (CaptureRunSteps, TheAuditionStreamChainTakesOverTheRun)
{
    Trace t;
    const auto start = juce::Time::getMillisecondCounter();
    // Both chains asked: only the audition stream runs; steps before it run
    // at once, the later steps and the view list never.
    standardCaptureRun().run (t.context (folder), environmentOf ({ { "VESKDAW_SNAP_ZOOM", "0,20" },
                                                                     { "VESKDAW_SNAP_AUDSTREAM", "" },
                                                                     { "VESKDAW_SNAP_DECKCYCLE", "" },
                                                                     { "VESKDAW_SNAP_MANY", "" } }));
    EXPECT_EQ (t.steps(), "zoom:0.00,20.00\nghost:1");
    EXPECT_EQ (t.rec.quits, 0);
    ASSERT_TRUE (runLoopUntil ([&] { return t.rec.quits > 0; }, 6000));
    const auto took = juce::Time::getMillisecondCounter() - start;

    EXPECT_EQ (t.steps(), "zoom:0.00,20.00\nghost:1\nghost:4\naudition\nghost:1\n"
                          "[audstream] lanes=3 auditioning=1\n[snapshot] aud_stream.png");
    EXPECT_GE (took, 1700u) << "the chain's steps wait 500, 500, 300 and 500 ms";
    EXPECT_FALSE (folder.getChildFile ("main.png").exists());
    // The zoom's field count and its view, and the chain's picture.
    EXPECT_EQ (folder.getChildFile ("verdict.json").loadFileAsString(), "{\"pass\": 4, \"fail\": 0}");
    runLoopUntil ([] { return false; }, 200);
    EXPECT_EQ (t.rec.quits, 1);
}

TEST_F (CaptureRunSteps, TheDeckCycleKeepsATakeAndShowsTheNextWithItsAnalysis)
{
    Trace t;
    standardCaptureRun().run (t.context (folder), environmentOf ({ { "VESKDAW_SNAP_DECKCYCLE", "1" } }));
    ASSERT_TRUE (runLoopUntil ([&] { return t.rec.quits > 0; }, 6000));
    EXPECT_EQ (t.steps(), "ghost:1\nghost:4\n[deckcycle] pending deck ears=-\nghost:5\nghost:1\nears\n"
                          "[deckcycle] compose2 deck ears=-6.16/0/-24.65\n[snapshot] deck_cycle.png");
    EXPECT_EQ (folder.getChildFile ("verdict.json").loadFileAsString(), "{\"pass\": 2, \"fail\": 0}");
}

TEST_F (CaptureRunSteps, AChainWhoseWindowIsGoneStillEndsTheRun)
{
    auto host = std::make_unique<FakeHost>();
    Recorder rec;
    auto ctx = rec.context (nullptr, folder);
    ctx.host = [&host] { return static_cast<SnapshotHost*> (host.get()); };
    standardCaptureRun().run (ctx, environmentOf ({ { "VESKDAW_SNAP_AUDSTREAM", "" } }));
    host.reset();
    ASSERT_TRUE (runLoopUntil ([&] { return rec.quits > 0; }, 6000));
    EXPECT_FALSE (folder.getChildFile ("aud_stream.png").exists());
    EXPECT_EQ (folder.getChildFile ("verdict.json").loadFileAsString(), "{\"pass\": 0, \"fail\": 2}");
}
