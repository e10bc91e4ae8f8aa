// Captures: the PNG a capture writes, its "[snapshot]" line, the default run's
// view list with VESKDAW_SNAP_ONLY and its verdict, and the overlay modes.

#include "FakeHost.h"
#include "diagnostics/CaptureView.h"
#include "diagnostics/DefaultCaptureRun.h"
#include "diagnostics/SnapshotModes.h"

using namespace veskdaw;
using namespace veskdaw::testing;

namespace
{
juce::Image loadPng (const juce::File& f)
{
    // An undecodable or absent file yields a null image rather than an error, so callers assert
    // isValid() before they probe pixels.
    return juce::ImageFileFormat::loadFrom (f);
}
} // namespace

class Capture : public GuiTest
{
};

TEST_F (Capture, WritesAPngOfTheComponentInTheAskedView)
{
    // An odd size, different from the fake's default 320x200, shows that the line and the picture
    // take their size from the component.
    FakeHost host (333, 211);
    Recorder rec;
    const auto ctx = rec.context (&host, folder);
    // Plain text under the target name: if the capture left it in place, the decode below would
    // fail.
    folder.getChildFile ("mix.png").replaceWithText ("an old file of that name");
    // The host's constructor already laid the root out through setBounds, so the baseline is taken
    // after it and the capture must add to it.
    const int layoutsBefore = host.root.layouts;

    ASSERT_TRUE (captureView (ctx, "mix", "mix.png"));
    EXPECT_EQ (host.viewsAsked.joinIntoString (","), "mix");
    EXPECT_GT (host.root.layouts, layoutsBefore) << "the capture lays the component out before painting";
    ASSERT_EQ (rec.out.size(), 1);
    EXPECT_EQ (rec.out[0], "[snapshot] mix.png 333x211");

    const auto png = loadPng (folder.getChildFile ("mix.png"));
    ASSERT_TRUE (png.isValid());
    EXPECT_EQ (png.getWidth(), 333);
    EXPECT_EQ (png.getHeight(), 211);
    // This pixel lies outside the marker square, so it shows the background. Getting mixBg rather
    // than arrangeBg proves the view was switched before painting.
    EXPECT_EQ (png.getPixelAt (200, 100), mixBg);
    EXPECT_EQ (png.getPixelAt (15, 15), marker);
    EXPECT_TRUE (rec.err.isEmpty());
    // Nothing but the picture is left in the folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
}

TEST_F (Capture, FailedCapturesPrintNoLineAndLeaveNoFile)
{
    Recorder rec;
    {
        // The snapshot folder is missing.
        FakeHost host;
        // The folder is named but not created. The capture must fail without creating it on the
        // way.
        const auto gone = folder.getChildFile ("missing");
        EXPECT_FALSE (captureView (rec.context (&host, gone), "arrange", "main.png"));
        EXPECT_FALSE (gone.exists());
    }
    {
        // The component has no area; an earlier picture of that name goes.
        FakeHost host (0, 0);
        // A picture left from an earlier run must not pass for this run's result, so the failed
        // capture has to remove it.
        folder.getChildFile ("main.png").replaceWithText ("stale");
        EXPECT_FALSE (captureView (rec.context (&host, folder), "arrange", "main.png"));
        EXPECT_FALSE (folder.getChildFile ("main.png").exists());
    }
    // The main component is gone.
    EXPECT_FALSE (captureView (rec.context (nullptr, folder), "arrange", "main.png"));
    EXPECT_TRUE (rec.out.isEmpty());
    // Three captures failed above but two warnings are expected in total, so at least one of these
    // failures is reported by its return value alone.
    EXPECT_EQ (rec.err.size(), 2) << rec.err.joinIntoString ("\n");
}

TEST_F (Capture, OnlyPicksOneViewListEntryByItsExactKey)
{
    DefaultCaptureRun run;
    // Each entry is key, view, file and an optional extra step. The first one's key "main" differs
    // from its view "arrange", which lets the cases below tell key matching from view matching.
    run.views = { { "main", "arrange", "main.png", {} }, { "mix", "mix", "mix.png", {} }, { "roll", "roll", "roll.png", {} } };
    struct Case { std::optional<juce::String> only; juce::String files; };
    // Unset and empty both select the whole list. "arrange" is a view but no key, "Main" differs
    // in case and "mai" is a prefix, so those three select nothing.
    for (auto& c : { Case { std::nullopt, "main.png mix.png roll.png" }, Case { "", "main.png mix.png roll.png" },
                     Case { "main", "main.png" }, Case { "mix", "mix.png" }, Case { "arrange", "" },
                     Case { "Main", "" }, Case { "mai", "" } })
    {
        std::map<juce::String, juce::String> env;
        // With nullopt the variable stays out of the map altogether, which keeps the unset case
        // distinct from the empty one.
        if (c.only)
            env["VESKDAW_SNAP_ONLY"] = *c.only;
        juce::StringArray files;
        for (auto* e : run.selected (environmentOf (env)))
            files.add (e->file);
        EXPECT_EQ (files.joinIntoString (" "), c.files) << c.only.value_or ("(unset)");
    }
    const auto standard = standardCaptureRun();
    juce::StringArray keys, views, files;
    for (auto& e : standard.views)
    {
        keys.add (e.key);
        views.add (e.view);
        files.add (e.file);
    }
    // The three joined strings pin the order as well as the content: adding, renaming or moving a
    // standard view means updating all three.
    EXPECT_EQ (keys.joinIntoString (" "), "main agent morph live mix score roll history rack rackmaster tune sounds bay");
    EXPECT_EQ (views.joinIntoString (" "), "arrange agent morph live mix score roll history rack rackmaster tune sounds bay");
    EXPECT_EQ (files.joinIntoString (" "), "main.png agent_mode.png morph_out.png live.png mix.png score.png roll.png "
                                           "history.png rack.png rack_master.png tune.png sounds.png bay.png");
    // The roll alone, then with the tower: its top and bottom scrolls follow.
    {
        FakeHost host (300, 180);
        Recorder rec;
        // This run comes before the tower run because both write to the same folder. Afterwards
        // roll_top.png would exist and the check below would prove nothing.
        standardCaptureRun().run (rec.context (&host, folder), environmentOf ({ { "VESKDAW_SNAP_ONLY", "roll" } }));
        EXPECT_EQ (host.viewsAsked.joinIntoString (","), "roll");
        EXPECT_FALSE (folder.getChildFile ("roll_top.png").exists());
    }
    FakeHost host (300, 180);
    Recorder rec;
    // The tower variable is set to an empty value: its presence is enough to switch the extra
    // captures on.
    standardCaptureRun().run (rec.context (&host, folder),
                              environmentOf ({ { "VESKDAW_SNAP_ONLY", "roll" }, { "VESKDAW_SNAP_TOWER", "" } }));
    EXPECT_EQ (host.viewsAsked.joinIntoString (","), "roll,rolltop,rollbot");
    for (auto* file : { "roll.png", "roll_top.png", "roll_bottom.png" })
        EXPECT_TRUE (folder.getChildFile (file).existsAsFile()) << file;
    // Three pictures with two checks each, written and painted, give 6 passes. The verdict of the
    // earlier run in this folder has been replaced, not added to.
    EXPECT_EQ (folder.getChildFile ("verdict.json").loadFileAsString(), "{\"pass\": 6, \"fail\": 0}");
}

TEST_F (Capture, AnOnlyWordThatNamesNoViewFailsTheVerdictButTheRunEnds)
{
    // A view name that is no key, a word unknown to the list, and a key in the wrong case.
    for (auto* word : { "arrange", "engineroom", "Main" })
    {
        FakeHost host (300, 180);
        Recorder rec;
        DefaultCaptureRun run = standardCaptureRun();
        int finished = 0;
        run.finish.push_back ([&] (const SnapshotContext&, const Environment&, CheckLog&) { ++finished; });
        run.run (rec.context (&host, folder), environmentOf ({ { "VESKDAW_SNAP_ONLY", word } }));
        EXPECT_TRUE (host.viewsAsked.isEmpty()) << word;
        EXPECT_EQ (finished, 1) << "the faces still follow";
        EXPECT_TRUE (rec.out.contains ("[captures] FAIL VESKDAW_SNAP_ONLY=" + juce::String (word) + " names a view of the list"))
            << rec.out.joinIntoString ("\n");
        // The unmatched word is itself the one failed check. Without it a mistyped word would
        // capture nothing and still end with no failures.
        EXPECT_EQ (folder.getChildFile ("verdict.json").loadFileAsString(), "{\"pass\": 0, \"fail\": 1}") << word;
        EXPECT_EQ (rec.quits, 1);
    }
}

TEST_F (Capture, AViewWhosePanelIsEmptyFailsThoughTheChromeIsPainted)
{
    // The window around the panel carries the marker; the mix panel's own
    // region is one flat colour.
    FakeHost host (300, 180);
    // This region spans x 150 to 249 and y 60 to 139, clear of the marker at 10 to 29. The whole
    // picture has two colours, yet the region has one, so a check of the whole picture would
    // wrongly pass.
    host.regions["mix"] = { 150, 60, 100, 80 };
    host.regions["live"] = { 0, 0, 60, 60 }; // over the marker: painted
    Recorder rec;
    // Check lines go to the same list as the printed lines, so both can be looked up in rec.out.
    CheckLog log ("captures", [&] (const juce::String& l) { rec.out.add (l); });
    EXPECT_FALSE (captureChecked (rec.context (&host, folder), log, "mix", "mix.png"));
    EXPECT_TRUE (captureChecked (rec.context (&host, folder), log, "live", "live.png"));
    EXPECT_TRUE (rec.out.contains ("[captures] FAIL mix.png shows a painted view, not one flat colour"));
    // One failure, not two: mix.png was written and readable, and just its painted check failed.
    EXPECT_EQ (log.failed(), 1);
    // A view with no panel laid out at all fails too.
    host.regions["score"] = {};
    // The empty region still gets its picture written, so this too adds a single failure and the
    // count goes from 1 to 2.
    EXPECT_FALSE (captureChecked (rec.context (&host, folder), log, "score", "score.png"));
    EXPECT_EQ (log.failed(), 2);
}

TEST_F (Capture, DefaultRunCapturesTheSelectionWritesItsVerdictAndQuits)
{
    FakeHost host (300, 180);
    Recorder rec;
    DefaultCaptureRun run = standardCaptureRun();
    juce::StringArray order;
    run.prepare.push_back ([&] (const SnapshotContext&, const Environment&, CheckLog&) { order.add ("prepare"); });
    // A second entry with the key "mix", carrying an extra step. With "main" selected neither its
    // capture nor its step may run, which is why "mix extra" is absent from the order below.
    run.views.push_back ({ "mix", "mix", "mix.png", [&] (const SnapshotContext&, const Environment&, CheckLog&) { order.add ("mix extra"); } });
    run.finish.push_back ([&] (const SnapshotContext&, const Environment&, CheckLog&) { order.add ("finish"); });
    // A passing verdict from before. If the run did not replace it, a reader would take the old 9
    // passes for this run's result.
    folder.getChildFile ("verdict.json").replaceWithText ("{\"pass\": 9, \"fail\": 0}");

    run.run (rec.context (&host, folder), environmentOf ({ { "VESKDAW_SNAP_ONLY", "main" } }));

    EXPECT_EQ (order.joinIntoString (","), "prepare,finish") << "the finishing steps run whatever the view list selected";
    EXPECT_EQ (host.viewsAsked.joinIntoString (","), "arrange");
    EXPECT_TRUE (folder.getChildFile ("main.png").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("mix.png").exists());
    // The full output is compared, so the order counts too: the snapshot line first, then its two
    // checks, then the summary.
    EXPECT_EQ (rec.out.joinIntoString ("\n"),
               "[snapshot] main.png 300x180\n"
               "[captures] PASS main.png written and readable at 300x180\n"
               "[captures] PASS main.png shows a painted view, not one flat colour\n"
               "[captures] 2/2 passed");
    EXPECT_EQ (folder.getChildFile ("verdict.json").loadFileAsString(), "{\"pass\": 2, \"fail\": 0}");
    EXPECT_EQ (rec.quits, 1);
}

TEST_F (Capture, ABlankOrMissingPictureFailsTheVerdict)
{
    Recorder rec;
    FakeHost host (200, 120);
    // The root now stops painting after its background, so the pictures are valid files of one
    // colour.
    host.root.flat = true;
    DefaultCaptureRun run = standardCaptureRun();
    run.views.resize (1); // the main view alone
    run.views.push_back ({ "mix", "mix", "mix.png", {} });
    run.run (rec.context (&host, folder), environmentOf ({}));
    EXPECT_TRUE (rec.out.contains ("[captures] FAIL main.png shows a painted view, not one flat colour"));
    EXPECT_TRUE (rec.out.contains ("[captures] 2/4 passed")); // main and mix: written, each flat
    EXPECT_EQ (folder.getChildFile ("verdict.json").loadFileAsString(), "{\"pass\": 2, \"fail\": 2}");

    // No component: nothing captured, the verdict says so, the run still ends.
    Recorder gone;
    // The folder still holds the 2/2 verdict from above. The run without a component must
    // overwrite it with its single failure and still ask to quit once.
    standardCaptureRun().run (gone.context (nullptr, folder), environmentOf ({}));
    EXPECT_EQ (folder.getChildFile ("verdict.json").loadFileAsString(), "{\"pass\": 0, \"fail\": 1}");
    EXPECT_EQ (gone.quits, 1);

    // A capture that cannot be written fails both its checks.
    Recorder nowhere;
    FakeHost fine;
    CheckLog log ("captures", [&] (const juce::String& l) { nowhere.out.add (l); });
    // Nothing can be written into a folder that does not exist, so there is no picture to read or
    // to inspect, and both checks count as failed.
    EXPECT_FALSE (captureChecked (nowhere.context (&fine, folder.getChildFile ("nope")), log, "arrange", "main.png"));
    EXPECT_EQ (log.failed(), 2);
}

TEST_F (Capture, OverlayModesStageTheirOverlayBeforeTheCaptureThenQuit)
{
    struct Case
    {
        void (*mode) (const SnapshotContext&);
        const char* file;
        juce::Point<int> probe;
        juce::Colour colour;
    };
    // Each probe sits on its overlay for a 320x200 root. The card covers x 260 to 309 and y 160 to
    // 189, which holds (270, 180); (40, 45) is on the ring's left edge.
    for (auto& c : { Case { runErrorCardCapture, "errors.png", { 270, 180 }, errorCard },
                     Case { runFocusRingCapture, "focusring.png", { 40, 45 }, focusRing } })
    {
        FakeHost host (320, 200);
        // Starting from another view makes the switch visible: without it the background probed at
        // (200, 100) would be mixBg.
        host.root.view = "mix";
        Recorder rec;
        c.mode (rec.context (&host, folder));
        EXPECT_EQ (host.viewsAsked.joinIntoString (","), "arrange") << c.file;
        ASSERT_EQ (rec.out.size(), 1) << c.file;
        EXPECT_EQ (rec.out[0], juce::String ("[snapshot] ") + c.file + " 320x200");
        const auto png = loadPng (folder.getChildFile (c.file));
        ASSERT_TRUE (png.isValid()) << c.file;
        EXPECT_EQ (png.getPixelAt (c.probe.x, c.probe.y), c.colour) << c.file;
        EXPECT_EQ (png.getPixelAt (200, 100), arrangeBg) << c.file;
        EXPECT_EQ (rec.quits, 0) << "the quit request waits 200 ms";
        // The loop has to be pumped here, while rec is alive, because the delayed quit calls back
        // into it through a raw pointer.
        EXPECT_TRUE (runLoopUntil ([&] { return rec.quits == 1; }, 2000)) << c.file;
    }
}
