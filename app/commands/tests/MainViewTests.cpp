/*
 * Checks how the current pane follows a pick, how the view passed last decides when the status is
 * stale, and which start-up names count as a view.
 */
#include "commands/MainView.h"

#include <gtest/gtest.h>

using veskdaw::MainView;

TEST (MainView, PicksOneOfTheThreePanesAndTheScoreStaysOnTop)
{
    struct Case
    {
        int before, picked;
        bool changed;
        int after, afterWithScore;
    };
    // Picking score returns true but leaves arrange underneath, so mix -> score gives arrange from
    // current (false). Picking live twice, or the unknown 7, returns false and moves nothing.
    const Case cases[] = {
        { MainView::arrange, MainView::mix, true, MainView::mix, MainView::score },
        { MainView::mix, MainView::live, true, MainView::live, MainView::score },
        { MainView::live, MainView::live, false, MainView::live, MainView::score },
        { MainView::mix, MainView::score, true, MainView::arrange, MainView::score },
        { MainView::live, MainView::arrange, true, MainView::arrange, MainView::score },
        { MainView::arrange, 7, false, MainView::arrange, MainView::score },
    };
    for (const auto& c : cases)
    {
        MainView v;
        v.pick (c.before);
        EXPECT_EQ (v.pick (c.picked), c.changed) << c.before << " -> " << c.picked;
        EXPECT_EQ (v.current (false), c.after) << c.before << " -> " << c.picked;
        EXPECT_EQ (v.current (true), c.afterWithScore);
    }
}

TEST (MainView, TheStatusGoesStaleOnceForEachChangeOfView)
{
    // The calls build on each other: each compares with the view passed last, starting from
    // arrange, which is why the first one already returns false.
    MainView v;
    EXPECT_FALSE (v.statusStale (MainView::arrange));
    EXPECT_TRUE (v.statusStale (MainView::mix));
    EXPECT_FALSE (v.statusStale (MainView::mix));
    EXPECT_TRUE (v.statusStale (MainView::score));
    EXPECT_TRUE (v.statusStale (MainView::arrange));
    EXPECT_FALSE (v.statusStale (MainView::arrange));
}

TEST (MainView, StartUpViewByName)
{
    EXPECT_EQ (MainView::named ("mix"), MainView::mix);
    EXPECT_EQ (MainView::named ("live"), MainView::live);
    EXPECT_EQ (MainView::named ("score"), MainView::score);
    // Names match exactly, case included, and "arrange" gives no value either.
    for (const char* other : { "", "arrange", "Mix", "mixer" })
        EXPECT_FALSE (MainView::named (other).has_value()) << other;
}
