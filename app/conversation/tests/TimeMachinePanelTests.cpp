/*
 * Drives a HistoryPanel with made-up rows and checks its layout, graph dots, key and mouse
 * handling and painting, without opening a window. Each test builds its own Panel, calls setRows,
 * sends input, then reads the panel's getters or what its callbacks recorded. A click or key that
 * stages a version only reports it through onPick; the selection moves when the test calls
 * setSelectedSha, as an owner would. In the items, type 0 is the NOW card, 1 a day separator and 2
 * a version card.
 */
#include "conversation/TimeMachinePanel.h"

#include <gtest/gtest.h>

using veskdaw::HistoryPanel;
using Row = HistoryPanel::Row;

namespace
{
// Midday keeps rows that lie minutes earlier on the same UTC date, and 40 days before it is 6
// October.
constexpr juce::int64 kNoon = 1700049600;   // some day, 12:00 UTC
constexpr juce::int64 kDay = 86400;

// A row counts towards the graph only with stats set; the default leaves the band hidden however
// many rows there are.
Row row (const juce::String& sha, juce::int64 epoch, int kind = 0, juce::StringArray touched = {}, bool stats = false,
         int mass = 0)
{
    Row r;
    r.sha = sha;
    r.epoch = epoch;
    r.kind = kind;
    r.age = "2 hours ago";
    r.subject = "accept proposal on tune: " + sha;
    r.touched = touched;
    r.statsReady = stats;
    r.mass = mass;
    return r;
}

// The callbacks capture this, so a Panel must stay where it was built and not be copied or moved.
struct Panel
{
    // Declared before the component so that JUCE is running when p is constructed and is shut down
    // only after p is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    HistoryPanel p;
    juce::StringArray picks;
    int closes = 0;
    std::vector<bool> scopes;

    Panel()
    {
        // Pinning the clock makes TODAY and YESTERDAY independent of the day the tests run.
        p.nowEpoch = kNoon;
        p.setSize (600, 400);
        // Both arguments are joined with a bar: "b2|" is a version without a path, and a lone "|"
        // is an empty sha, meaning the working state.
        p.onPick = [this] (const juce::String& sha, const juce::String& path) { picks.add (sha + "|" + path); };
        p.onClose = [this] { ++closes; };
        p.onScope = [this] (bool all) { scopes.push_back (all); };
    }
    // Calls mouseDown directly with panel coordinates, so no hit testing takes place and no
    // mouse-up follows.
    void click (int x, int y)
    {
        const juce::Point<float> pos ((float) x, (float) y);
        juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys(), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &p, &p,
                            juce::Time::getCurrentTime(), pos, juce::Time::getCurrentTime(), 1, false);
        p.mouseDown (e);
    }
    // Item positions are relative to the scrolled list, so listTop is added and the scroll taken
    // off to get the card's middle in panel coordinates. A row without a card, such as one hidden
    // by the filter, gives -1.
    int cardY (int rowIndex) const
    {
        for (const auto& it : p.getItems())
            if (it.type == 2 && it.row == rowIndex)
                return p.listTop() + it.y - (int) p.getScrollY() + it.h / 2;
        return -1;
    }
};
} // namespace

TEST (TimeMachinePanel, LayoutHasNowCardDaySeparatorsAndCards)
{
    Panel t;
    t.p.setRows ({ row ("a1", kNoon), row ("b2", kNoon - 600), row ("c3", kNoon - kDay), row ("d4", 0) }, "tune", false,
                 {}, { "bass" });
    const auto& items = t.p.getItems();
    // NOW, TODAY, a1, b2, YESTERDAY, c3, d4 (no time: no separator)
    ASSERT_EQ (items.size(), 7u);
    EXPECT_EQ (items[0].type, 0);
    EXPECT_EQ (items[1].label, "TODAY");
    EXPECT_EQ (items[2].row, 0);
    EXPECT_EQ (items[3].row, 1);
    EXPECT_EQ (items[4].label, "YESTERDAY");
    EXPECT_EQ (items[6].row, 3);
    EXPECT_EQ (items[2].h, 54);
    // The last item is a version card 54 high; 2 and 4 more pixels follow it before the content
    // ends.
    EXPECT_EQ (t.p.getContentHeight(), items.back().y + 54 + 2 + 4);
    EXPECT_EQ (t.p.listTop(), 51);
    EXPECT_EQ (t.p.dayLabel (kNoon - 40 * kDay), "OCT 6");
    EXPECT_NE (t.p.dayLabel (0), "TODAY");

    t.p.setRows ({ row ("a1", kNoon) }, "tune", true, "1 commits", {});
    // The all-songs scope also has lower cards, 22 instead of 54, and its list begins at 30
    // instead of 51.
    EXPECT_EQ (t.p.getItems().front().type, 1);                  // no NOW card in the all-songs scope
    EXPECT_EQ (t.p.getItems().back().h, 22);
    EXPECT_EQ (t.p.listTop(), 30);
}

TEST (TimeMachinePanel, GraphBandNeedsTwoVersionsWithStatistics)
{
    Panel t;
    // Both rows have statistics, but b2 is of kind 3, which leaves a single curve point and so no
    // band.
    t.p.setRows ({ row ("a1", kNoon, 0, {}, true, 10), row ("b2", kNoon - 60, 3, {}, true, 5) }, "tune", false, {}, {});
    EXPECT_FALSE (t.p.graphShown());                              // a let-go take is a marker, not a curve point
    EXPECT_EQ (t.p.listTop(), 51);
    t.p.setRows ({ row ("a1", kNoon, 0, {}, true, 10), row ("b2", kNoon - 60, 1, {}, true, 5),
                   row ("c3", kNoon - 30, 3, {}, true, 0) },
                 "tune", false, {}, {});
    EXPECT_TRUE (t.p.graphShown());
    // The band takes 37 pixels: the list moves from 51 down to 88.
    EXPECT_EQ (t.p.listTop(), 88);
    const auto dots = t.p.graphDots();
    ASSERT_EQ (dots.size(), 3u);
    // Curve points come first, sorted by time, and markers follow them. Row 1 (b2) is a minute
    // older than row 0, so it leads although setRows got it second.
    EXPECT_EQ (dots[0].row, 1);                                   // oldest first, at the left
    EXPECT_FLOAT_EQ (dots[0].x, 24.0f);
    // The curve keeps 24 pixels free on both sides: 600 - 24 = 576 for the newest point.
    EXPECT_FLOAT_EQ (dots[1].x, 24.0f + 552.0f);
    EXPECT_LT (dots[1].y, dots[0].y);                             // heavier stands higher
    EXPECT_TRUE (dots[2].marker);
    // c3 lies 30 s into the 60 s between b2 and a1, so its x is (24 + 576) / 2 = 300.
    EXPECT_FLOAT_EQ (dots[2].x, (dots[0].x + dots[1].x) / 2);     // between the versions around its time
    EXPECT_FLOAT_EQ (dots[2].y, 81.0f);

    t.click ((int) dots[0].x, (int) dots[0].y);                   // a dot stages its version
    EXPECT_EQ (t.picks, juce::StringArray ({ "b2|" }));
}

TEST (TimeMachinePanel, UpAndDownWalkTheVersions)
{
    Panel t;
    t.p.setRows ({ row ("a1", kNoon), row ("b2", kNoon - 60), row ("c3", kNoon - 120) }, "tune", false, {}, {});
    auto key = [&] (int code) { return t.p.keyPressed (juce::KeyPress (code)); };

    // The key still counts as handled, although there is no pick to report.
    EXPECT_TRUE (key (juce::KeyPress::upKey));                   // nothing staged: nothing happens
    EXPECT_TRUE (t.picks.isEmpty());
    key (juce::KeyPress::downKey);                                // stages the newest
    EXPECT_EQ (t.picks.joinIntoString (","), "a1|");
    t.p.setSelectedSha ("b2");
    // Neither key moves the selection itself: both start from b2, so down gives c3 and up gives
    // a1. Had the first press moved it to c3, up would have given b2.
    key (juce::KeyPress::downKey);
    key (juce::KeyPress::upKey);
    EXPECT_EQ (t.picks.joinIntoString (","), "a1|,c3|,a1|");
    t.p.setSelectedSha ("c3");
    key (juce::KeyPress::downKey);                                // the last card: nothing
    t.p.setSelectedSha ("a1");
    key (juce::KeyPress::upKey);                                  // from the newest: back to NOW
    EXPECT_EQ (t.picks.joinIntoString (","), "a1|,c3|,a1|,|");
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_EQ (t.closes, 1);
    // An unhandled key returns false, which lets JUCE offer it to the parent component.
    EXPECT_FALSE (key ('x'));
}

TEST (TimeMachinePanel, ClicksOnCardsNowChipsAndScopes)
{
    Panel t;
    t.p.setRows ({ row ("a1", kNoon, 0, { "bass" }), row ("b2", kNoon - 60, 0, { "keys" }) }, "tune", false, {},
                 { "bass", "keys" });
    t.click (300, t.cardY (1));
    EXPECT_EQ (t.picks, juce::StringArray ({ "b2|" }));
    // The first 4 pixels pass the gap above the NOW card and 15 more land inside it.
    t.click (300, t.p.listTop() + 4 + 15);                         // NOW with nothing staged: nothing
    EXPECT_EQ (t.picks.size(), 1);
    t.p.setSelectedSha ("b2");
    t.click (300, t.p.listTop() + 4 + 15);                         // NOW while staged: back to the working state
    EXPECT_EQ (t.picks[1], "|");

    // The chip starts at 14 + 74 + 6 = 94, so x = 99 is 5 pixels inside it.
    t.click (14 + 74 + 6 + 5, 35);                                 // the first lane chip filters to "bass"
    EXPECT_EQ (t.p.getFilter(), "bass");
    int cards = 0;
    for (const auto& it : t.p.getItems())
        cards += it.type == 2 ? 1 : 0;
    // Only a1 touched "bass"; b2 touched "keys" and loses its card.
    EXPECT_EQ (cards, 1);
    t.click (14 + 74 + 6 + 5, 35);                                 // again: cleared
    EXPECT_EQ (t.p.getFilter(), "");

    t.click (600 - 100, 15);                                       // ALL SONGS
    // The ALL SONGS click only asked for the scope. Until setRows is called with the new one, the
    // panel is still in the song scope, so this click adds nothing to scopes.
    t.click (600 - 200, 15);                                       // THIS SONG while already there: nothing
    t.click (600 - 20, 15);                                        // close mark
    EXPECT_EQ (t.scopes, std::vector<bool> ({ true }));
    EXPECT_EQ (t.closes, 1);

    t.p.setRows ({ row ("a1", kNoon) }, "tune", true, "s", {});   // all songs: cards ignore clicks
    // 18 passes the day separator and 11 is half the height of a 22 pixel card.
    t.click (300, t.p.listTop() + 18 + 11);
    EXPECT_EQ (t.picks.size(), 2);
}

TEST (TimeMachinePanel, SetRowsKeepsOrDropsSelectionScrollAndFilter)
{
    Panel t;
    std::vector<Row> many;
    // Thirty cards of 54 pixels far exceed the 400 pixel panel, so there is something to scroll.
    for (int i = 0; i < 30; ++i)
        many.push_back (row ("s" + juce::String (i), kNoon - i, 0, { "bass" }));
    t.p.setRows (many, "tune", false, {}, { "bass", "keys" });
    t.p.setFilter ("bass");
    t.p.setSelectedSha ("s5");
    t.p.scrollToSha ("s20");
    const auto scrolled = t.p.getScrollY();
    EXPECT_GT (scrolled, 0.0f);

    // "keys" has left the lanes but "bass" is still listed, so the filter survives along with the
    // selection and the scroll position.
    t.p.setRows (many, "tune", false, {}, { "bass" });            // same song and scope: kept
    EXPECT_EQ (t.p.getSelectedSha(), "s5");
    EXPECT_EQ (t.p.getFilter(), "bass");
    EXPECT_FLOAT_EQ (t.p.getScrollY(), scrolled);

    // The rows still touch "bass"; it is the lane list that decides whether a filter may stay.
    t.p.setRows (many, "tune", false, {}, { "keys" });            // the filter lane is gone
    EXPECT_EQ (t.p.getFilter(), "");
    // The rows are the same as before, so the changed song name alone causes the reset.
    t.p.setRows (many, "other", false, {}, { "keys" });           // another song: cleared
    EXPECT_EQ (t.p.getSelectedSha(), "");
    EXPECT_EQ (t.p.getScrollY(), 0.0f);

    // the wheel never scrolls past either end
    juce::MouseWheelDetails w {};
    // Far more than one wheel step, so that the limit and not the distance decides where the
    // scroll stops.
    w.deltaY = -100.0f;
    const juce::Point<float> pos (100, 100);
    juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys(), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &t.p, &t.p,
                        juce::Time::getCurrentTime(), pos, juce::Time::getCurrentTime(), 1, false);
    t.p.mouseWheelMove (e, w);
    // The visible list is 400 - 51 - 6 = 343 pixels high, and the furthest scroll puts the end of
    // the content at its bottom edge.
    EXPECT_FLOAT_EQ (t.p.getScrollY(), (float) (t.p.getContentHeight() - (400 - t.p.listTop() - 6)));
    w.deltaY = 100.0f;
    t.p.mouseWheelMove (e, w);
    EXPECT_EQ (t.p.getScrollY(), 0.0f);
}

TEST (TimeMachinePanel, SubjectsChipsAndPaint)
{
    Panel t;
    juce::StringArray lanes;
    for (int i = 0; i < 15; ++i)
        lanes.add ("lane" + juce::String (i));
    auto r0 = row ("a1", kNoon);
    // These four subjects cover the cases of cleanSubject: "(ui)" gets a phrase of its own, a
    // given reason is trimmed, an empty reason gets a stock phrase, and text without the "on
    // tune:" prefix stays as it is.
    r0.subject = "accept proposal on tune: (ui)";
    auto r1 = row ("b2", kNoon, 3);
    r1.subject = "reject take on tune:   too busy ";
    auto r2 = row ("c3", kNoon, 4);
    r2.subject = "revise take on tune:";
    auto r3 = row ("d4", kNoon, 1);
    r3.subject = "merge branch";
    t.p.setRows ({ r0, r1, r2, r3 }, "tune", false, {}, lanes);
    EXPECT_EQ (t.p.cleanSubject (r0), "accepted from the canvas");
    EXPECT_EQ (t.p.cleanSubject (r1), "too busy");
    EXPECT_EQ (t.p.cleanSubject (r2), "reshaped by feedback");
    EXPECT_EQ (t.p.cleanSubject (r3), "merge branch");

    // Wide enough that the cap of twelve, and not the width, limits the fifteen lanes; at 300 the
    // width does.
    t.p.setSize (2000, 400);
    EXPECT_EQ (t.p.visibleChips(), 12);                            // only the first twelve lanes get chips
    t.p.setSize (300, 400);
    EXPECT_LT (t.p.visibleChips(), 12);

    // the selected card's rail marker is drawn in the accept colour
    t.p.setSize (600, 400);
    juce::Image img (juce::Image::ARGB, 600, 400, true);
    juce::Graphics g (img);
    // Renders straight into the image, so no window or display is needed; the image starts out
    // transparent.
    t.p.paintEntireComponent (g, false);
    const auto marker = img.getPixelAt (21, t.cardY (0));
    EXPECT_GT (marker.getGreen(), 150);
}
