/*
 * Checks the glass laid over the lanes in two halves. The first covers plain functions: which mode
 * the take's state gives, which lanes earn a pane, and how long note lists are thinned. The second
 * drives a GhostGlass component through fade, mode change, flash and hiding, with a hand-moved
 * clock in place of real time.
 */
#include "arrange/GhostGlass.h"
#include "commands/look/Theme.h"

#include <gtest/gtest.h>

TEST (GhostGlass, ModesPanesAndThinning)
{
    struct Case { bool streaming, pending, auditioning, live; int mode; };
    // The rows fix the precedence: pending beats streaming (2, not 1), and auditioning beats
    // pending (3, not 2).
    const Case cases[] = { { false, false, false, false, 0 }, { true, false, false, false, 1 },
                           { true, true, false, false, 2 },   { false, true, true, false, 3 },
                           { false, false, false, true, 3 } };
    for (const auto& c : cases)
        EXPECT_EQ (ghostModeFor (c.streaming, c.pending, c.auditioning, c.live), c.mode);

    TrackDiff notes, autoOnly, none;
    notes.added.resize (1);
    autoOnly.automation.resize (1);
    EXPECT_TRUE (diffShowsPane (&notes));
    EXPECT_FALSE (diffShowsPane (&autoOnly)); // no pane, but it still opens a folded group
    EXPECT_TRUE (diffChangesLane (&autoOnly));
    EXPECT_FALSE (diffChangesLane (&none));

    // three changed lanes, the second scrolled out; a 10-px sliver gives no pane
    const juce::Rectangle<int> region (0, 24, 1000, 400);
    // The region spans y 24 to 424. Pad starts at 414 and shows 10 px, Keys starts at 500 and
    // shows none, and Arp is fully in view but has only an automation change.
    std::vector<PaneLane> lanes { { { 0, 30, 1000, 60 }, true, &notes, "Bass" },
                                  { { 0, 500, 1000, 60 }, true, &notes, "Keys" },
                                  { { 0, 100, 1000, 60 }, true, &notes, "Lead" },
                                  { { 0, 414, 1000, 60 }, true, &notes, "Pad" },
                                  { { 0, 200, 1000, 60 }, true, &autoOnly, "Arp" } };
    std::vector<juce::Rectangle<int>> panes;
    juce::StringArray names;
    gatherPanes (lanes, region, panes, names);
    EXPECT_EQ (names, (juce::StringArray { "Bass", "Lead" }));
    lanes[3].bounds.setY (413); // 11 px now show
    // The same output containers are passed again, so gatherPanes must replace their contents;
    // appending would give five names.
    gatherPanes (lanes, region, panes, names);
    EXPECT_EQ (names, (juce::StringArray { "Bass", "Lead", "Pad" }));
    EXPECT_EQ (panes.back(), juce::Rectangle<int> (0, 413, 1000, 11));

    // 4000 notes pass untouched. 4001 give 2001, as keeping every second note does, and 10000 give
    // 3334, as keeping every third does.
    const struct { size_t in, out; } thin[] = { { 10000, 3334 }, { 4000, 4000 }, { 4001, 2001 } };
    for (const auto& t : thin)
    {
        std::vector<veskdaw::SongNote> in (t.in), out;
        for (size_t i = 0; i < in.size(); ++i)
            in[i].start = (double) i;
        thinNotes (out, in);
        EXPECT_EQ (out.size(), t.out);
        EXPECT_EQ (out.front().start, 0.0);
    }
}

TEST (GhostGlass, PanesFadeInFlashAndHide)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The setting is static and outlives this glass, so the test ends by passing -1 to keep later
    // tests from inheriting it.
    GhostGlass::setInstantForTesting (0);
    juce::uint32 now = 5000;
    GhostGlass glass;
    // Captures now by reference, so adding to it moves the glass's time without sleeping.
    glass.clock = [&] { return now; };
    glass.setSize (800, 400);
    glass.flash (true); // before the first tick: nothing
    EXPECT_TRUE (glass.flashRects.empty());
    glass.tick();
    glass.setPanes ({ { 10, 10, 300, 60 } }, 2, { "Bass" });
    EXPECT_TRUE (glass.isVisible());
    EXPECT_FLOAT_EQ (glass.paneAlpha (0, now), 0.0f);
    EXPECT_FLOAT_EQ (glass.paneAlpha (0, now + 100), 0.5f);
    now += 300;
    glass.setPanes ({ { 10, 10, 300, 60 } }, 3, { "Bass" }); // names that stay keep their fade
    // A restarted fade would read 0 here, as no time has passed since the second setPanes.
    EXPECT_FLOAT_EQ (glass.paneAlpha (0, now), 1.0f);
    EXPECT_EQ (glass.prevMode, 2);

    // the outline sits in the pane's edge, tinted by the mode colour
    now += 400;
    auto img = glass.createComponentSnapshot (glass.getLocalBounds());
    // One pixel inside the pane's left edge at x 10, halfway down its height.
    const auto edge = img.getPixelAt (11, 40);
    EXPECT_GT (edge.getAlpha(), 60);
    EXPECT_GT (edge.getGreen(), edge.getRed()); // good: green-ish
    EXPECT_EQ (img.getPixelAt (500, 300).getAlpha(), 0);

    glass.flash (false); // passed: red, 380 ms
    EXPECT_EQ (glass.flashMs, 380);
    glass.setPanes ({}, 0, {});
    EXPECT_TRUE (glass.isVisible()); // the flash keeps it up
    now += 100;
    glass.tick();
    EXPECT_TRUE (glass.isVisible());
    // 400 ms after the flash began, past its 380; the tick at 100 ms was still inside it.
    now += 300;
    glass.tick();
    EXPECT_FALSE (glass.isVisible());
    GhostGlass::setInstantForTesting (-1);
}
