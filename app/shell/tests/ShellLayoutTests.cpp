// The main window's layout at the sizes and states where it changes:
// the top bar's region under the menu row, deck, chat column,
// agent stage, bottom panels, live view and track lanes.

#include "shell/PromptRowLayout.h"
#include "shell/ShellLayout.h"

#include <producer/AskRowsLayout.h>

#include <gtest/gtest.h>

#include <algorithm>

using veskdaw::ShellLayout;
using Rect = juce::Rectangle<int>;

namespace
{
// Fields not set here keep the defaults of Input, so a test switches on just the parts it is about
// and changes in the result can be put down to them.
ShellLayout::Input window (int w, int h)
{
    ShellLayout::Input in;
    in.width = w;
    in.height = h;
    return in;
}

// Window height whose work area (after its 4-px top cut) is mh high, for a
// window of 1400 px or more with no deck and no chat.
int heightForWorkArea (int mh) { return mh + 4 + 103 + 10; }

// The producer's rows as the window's five verb and three colour chips place
// themselves in the region the layout gives them.
veskdaw::AskRowsLayout::Result askRows (const ShellLayout::Result& r)
{
    // The chip counts must agree with the 5 and 3 the window uses, or the overlap checks would be
    // made on rows the user does not see.
    return veskdaw::AskRowsLayout::place (r.askRows, r.moreControlsVisible, 5, 3);
}

// The layout gives the strip alone; the slots inside it come from PromptRowLayout, so tests that
// check a button go through here.
veskdaw::PromptRowLayout::Result promptRow (const ShellLayout::Result& r) { return veskdaw::PromptRowLayout::place (r.promptStrip); }
} // namespace

// The top bar's region: 10 px in from the window's edges, under the menu row
// below 1400 px; what is inside it is TopBarLayout's.
TEST (ShellLayoutTopBar, RegionUnderTheMenuRowAndFlagsByWidth)
{
    struct Case { int width; Rect menuBar; bool menuInBar, slimBrand; };
    // The widths stand on either side of the two limits: at 1400 the menu moves into the bar, and
    // at 1600 the brand gets its full width back.
    const Case cases[] = {
        { 1399, { 0, 0, 1399, 26 }, false, false },
        { 1400, {}, true, true },
        { 1599, {}, true, true },
        { 1600, {}, true, false },
    };
    for (const auto& c : cases)
    {
        const auto r = ShellLayout::compute (window (c.width, 900));
        EXPECT_EQ (r.menuBar, c.menuBar) << c.width;
        // Gives 36 below 1400 px, where the 26-px menu row comes first, and 10 from there on.
        const int top = (c.width < 1400 ? 26 : 0) + 10;
        EXPECT_EQ (r.topBar, Rect (10, top, c.width - 20, veskdaw::TopBarLayout::height)) << c.width;
        EXPECT_EQ (r.topBarFlags.menuInBar, c.menuInBar) << c.width;
        EXPECT_EQ (r.topBarFlags.slimBrand, c.slimBrand) << c.width;
        // the body starts 5 px under the bar
        EXPECT_EQ (r.body.getY(), r.topBar.getBottom() + 5) << c.width;
    }
}

TEST (ShellLayoutDeck, HeightWithAndWithoutItemsBar)
{
    auto in = window (1680, 1020);
    // The work area's top without a deck is taken as the base, so the checks below measure just
    // what the deck adds and stay right if the top bar's height changes.
    const int plainTop = ShellLayout::compute (in).arrangement.workArea.getY();

    in.deckVisible = true;
    const auto small = ShellLayout::compute (in);
    // The deck starts where the work area did, 18 px in from both sides. It is 44 px high and
    // pushes the work area down by 48, so 4 px stay free between them.
    EXPECT_EQ (small.deck, Rect (18, plainTop, 1680 - 36, 44));
    EXPECT_EQ (small.arrangement.workArea.getY(), plainTop + 48);

    // The items bar makes the deck 66 px high instead of 44, with the same 4-px gap under it. The
    // badge keeps the width it is given and has a height of 24.
    in.propItemsVisible = true;
    in.surgicalBadgeVisible = true;
    in.surgicalBadgeWidth = 120;
    const auto tall = ShellLayout::compute (in);
    EXPECT_EQ (tall.deck.getHeight(), 66);
    EXPECT_EQ (tall.arrangement.workArea.getY(), plainTop + 70);
    EXPECT_EQ (tall.surgicalBadgeSize, juce::Point<int> (120, 24));
}

TEST (ShellLayoutChat, ColumnRowsAtThreeHundredThirtyPixels)
{
    auto in = window (1680, 1020);
    in.chatShown = true;
    in.moreOpen = true;
    const auto r = ShellLayout::compute (in);
    EXPECT_EQ (r.chatColumn.getWidth(), 330);
    // The column takes its width from the work area, with 6 px between the two.
    EXPECT_EQ (r.arrangement.workArea.getRight() + 6, r.chatColumn.getX());
    EXPECT_EQ (r.agentChatArea, r.chatColumn);
    EXPECT_TRUE (r.chatControlsVisible && r.moreControlsVisible);

    // The producer's rows: 12 px narrower than the column, right on the
    // context tray's piece, as high as their four rows.
    EXPECT_EQ (r.askRows.getWidth(), 318);
    EXPECT_EQ (r.askRows.getX(), r.chatColumn.getX() + 6);
    EXPECT_EQ (r.askRows.getHeight(), veskdaw::AskRowsLayout::height (true));
    EXPECT_EQ (r.askRows.getY(), r.contextTray.getBottom() + 1);
    // The rows and the prompt box come from two separate layouts, so nothing but this check holds
    // them apart.
    EXPECT_GE (promptRow (r).prompt.getY(), r.askRows.getBottom());

    // prompt strip at the bottom, composer card from 6 px above the context tray
    EXPECT_EQ (r.promptStrip.getBottom(), r.chatColumn.getBottom());
    // The lowest strip: 28 px for the least text height plus 22 px around it.
    EXPECT_EQ (r.promptStrip.getHeight(), 28 + 22);
    // The left edge is 68 px in from the column's right; with 60 px of width, Send ends 8 px from
    // that edge. Starting 43 px above the foot with a height of 36 leaves 7 px under it.
    EXPECT_EQ (promptRow (r).send, Rect (r.chatColumn.getRight() - 6 - 64 + 2, r.chatColumn.getBottom() - 43, 60, 36));
    EXPECT_EQ (r.composerArea.getY(), r.contextTray.getY() - 1 - 6);
    EXPECT_EQ (r.composerArea.getBottom(), r.chatColumn.getBottom());
    // The messages end 11 px above the context tray: 7 to the top of the composer card and 4 more
    // as a gap.
    EXPECT_EQ (r.chat.getBottom(), r.contextTray.getY() - 1 - 6 - 4);
    EXPECT_FALSE (r.chatWide);
}

TEST (ShellLayoutChat, LoopCardsLabChipsAndTrayWrap)
{
    auto in = window (1680, 1020);
    in.chatShown = true;
    in.loopCardTextWidths = { 400 };            // wider than the column: starts on row 2
    in.labOn = true;
    int askedWidth = 0;
    // The callback notes the width it was asked with, so the test can check the question as well
    // as the use made of the answer.
    in.labChipsHeight = [&askedWidth] (int w) { askedWidth = w; return 42; }; // two rows
    // Ten chips of 100 px fit at most three to a row in the 330-px column, so they would need four
    // rows or more, well past the tray's limit of two.
    in.attachChipWidths = std::vector<int> (10, 100);
    const auto r = ShellLayout::compute (in);
    const auto q = r.agentChatArea;

    ASSERT_EQ (r.loopCards.size(), 1u);
    // The text's 400 px plus 24 give the card's width. It is not cut to the column, and the 24 px
    // above it are the first row it had to skip.
    EXPECT_EQ (r.loopCards[0], Rect (q.getX(), q.getY() + 24, 424, 22));
    // the lab chips' group: the column's width, as high as it asks
    const int labTop = q.getY() + 24 + 26;
    EXPECT_EQ (askedWidth, q.getWidth());
    EXPECT_TRUE (r.labChipsVisible);
    EXPECT_EQ (r.labChips, Rect (q.getX(), labTop, q.getWidth(), 42));
    EXPECT_EQ (r.chat.getY(), labTop + 42 + 4);

    EXPECT_TRUE (r.attachTrayVisible);
    // Two rows of 34 px and 4 px more, 72 in all.
    EXPECT_EQ (r.attachTray.getHeight(), 2 * 34 + 4) << "never more than two rows";
    EXPECT_EQ (r.attachTray.getBottom(), r.promptStrip.getY());
}

TEST (ShellLayoutChat, VeilLevelSwitchesToTheAgentStage)
{
    auto in = window (1680, 1020);
    in.chatShown = true;
    // The last level still treated as no veil. At 0.002 the stage exists, so the two values pin
    // the limit from both sides.
    in.veilLevel = 0.001f;
    const auto column = ShellLayout::compute (in);
    EXPECT_EQ (column.agentChatArea, column.chatColumn);
    EXPECT_FALSE (column.factoryPortVisible);
    EXPECT_TRUE (column.stageRect.isEmpty());

    in.veilLevel = 0.002f;
    const auto start = ShellLayout::compute (in);
    EXPECT_NE (start.stageRect, Rect());
    // The move to the stage starts from the column's place. A larger difference here would be seen
    // as a jump when the veil begins to rise.
    EXPECT_NEAR (start.agentChatArea.getX(), column.chatColumn.getX(), 2);

    in.veilLevel = 1.0f;
    const auto full = ShellLayout::compute (in);
    const auto body = full.body;
    // The chat gets 46 percent of the width right of the 196-px rail, held between 520 and 820. A
    // width of 1400 gives 644; the lower limit acts below about 1131 px and the upper one from
    // about 1783.
    const int sw = body.getWidth() - 196, aw = juce::jlimit (520, 820, (int) (0.46 * sw));
    EXPECT_EQ (full.agentChatArea.getWidth(), aw);
    // The two halves are rounded separately. With 1400 and 645 this gives 700 - 322 = 378, where
    // (sw - aw) / 2 would give 377, so the form of the expression matters.
    EXPECT_EQ (full.agentChatArea.getX(), body.getX() + 196 + sw / 2 - aw / 2);
    EXPECT_TRUE (full.factoryPortVisible && full.patchFieldVisible);
    EXPECT_TRUE (full.chatWide);
    EXPECT_FALSE (full.lanesShown) << "lanes hide above a veil of 0.6";
    // The engine room's height: with a body of 900 px, 0.205 of it is 184, and the chat gets 900 -
    // 196 = 704 after the 12-px gap. The limits of 160 and 198 act on very low and very high
    // bodies.
    const int fh = juce::jlimit (160, 198, (int) (0.205 * body.getHeight()));
    EXPECT_EQ (full.agentChatArea.getHeight(), body.getHeight() - (fh + 12));
    // The same area counted from the body's corner instead of the window's.
    EXPECT_EQ (full.veilChatRect, full.agentChatArea.translated (-body.getX(), -body.getY()));

    in.veilLevel = 0.5f;
    EXPECT_TRUE (ShellLayout::compute (in).lanesShown);
}

TEST (ShellLayoutWork, BrowserRailsAndBottomPanels)
{
    auto in = window (1680, 1020);
    in.filesOn = in.soundsOn = true;
    const auto rails = ShellLayout::compute (in);
    EXPECT_EQ (rails.browser.getX(), rails.arrangement.workArea.getX());
    // The files rail takes 200 px and a gap of 6.
    EXPECT_EQ (rails.presets.getX(), rails.arrangement.workArea.getX() + 206);
    // Both rails and their gaps, 442 px in all, come before the ruler, so the arrangement starts
    // beside them and not under them.
    EXPECT_EQ (rails.arrangement.ruler.getX(), rails.arrangement.workArea.getX() + 200 + 6 + 230 + 6);

    struct Case { int workHeight; bool rack, tune, history; int expected; };
    // The pairs one pixel apart, such as 449 and 450, must give the same height, so a panel does
    // not jump there while the window is resized. The larger heights show that the panel grows
    // with the room: the rack from 150 to 208 at 700 px.
    const Case cases[] = {
        { 449, true, false, false, 150 }, { 450, true, false, false, 150 }, { 700, true, false, false, 208 },
        { 509, false, true, false, 170 }, { 510, false, true, false, 170 }, { 900, false, true, false, 236 },
        { 499, false, false, true, 200 }, { 500, false, false, true, 200 }, { 900, false, false, true, 324 },
    };
    for (const auto& c : cases)
    {
        auto p = window (1680, heightForWorkArea (c.workHeight));
        p.rackShown = c.rack;
        p.tuneLabShown = c.tune;
        p.historyShown = c.history;
        const auto r = ShellLayout::compute (p);
        // One flag is set per case, and it picks the panel to measure.
        const auto& panel = c.rack ? r.rack : c.tune ? r.tunePanel : r.historyPanel;
        EXPECT_EQ (panel.getHeight(), c.expected) << c.workHeight;
        EXPECT_EQ (panel.getBottom(), r.arrangement.workArea.getBottom()) << c.workHeight;
    }

    // No bottom panels under the piano roll.
    auto roll = window (1680, 1020);
    // The rack is asked for together with the roll, to show that the roll wins.
    roll.rackShown = roll.pianoRollVisible = true;
    const auto r = ShellLayout::compute (roll);
    EXPECT_FALSE (r.rackVisible);
    EXPECT_EQ (r.view, ShellLayout::Result::View::pianoRoll);
    EXPECT_EQ (r.roll.getY(), r.arrangement.workArea.getY() + 4) << "the roll's group takes the whole area";
    EXPECT_EQ (r.roll.getBottom(), r.arrangement.workArea.getBottom());
    EXPECT_FALSE (r.lanesShown);
    EXPECT_FALSE (r.arrangement.shown) << "the arrangement is placed hidden under the roll";
}

TEST (ShellLayoutWork, LiveViewPadGrid)
{
    auto in = window (1680, 1020);
    in.liveGridVisible = true;
    in.sceneNameCount = 3;
    const auto four = ShellLayout::compute (in);
    const auto work = four.arrangement.workArea;
    const int mw = work.getWidth();
    // A column's share of the width after four 5-px gaps and 157 px for the rest, held between 118
    // and 208. From a work area of 1009 px on, the upper limit acts: (1009 - 177) / 4 = 208.
    const int cw = juce::jlimit (118, 208, (mw - 5 * 4 - 157) / 4);
    EXPECT_EQ (four.padGrid.getX(), work.getX() + 143);
    // Four columns, although there are three scene names. At 208 px a column this is 213 * 4 - 3 =
    // 849.
    EXPECT_EQ (four.padGrid.getWidth(), (cw + 5) * 4 - 3);
    EXPECT_EQ (four.padGrid.getHeight(), 78);
    // The jam controls' group at the top strip's right, as big as it asks.
    EXPECT_EQ (four.jamControls, Rect (work.getRight() - 200, work.getY() + 4, 200, 78));
    EXPECT_TRUE (four.jamControlsVisible);
    EXPECT_FALSE (four.jamStripVisible);

    // With nine slots the pads no longer keep to the columns' width. They take the whole strip but
    // for the jam controls' 200 px and a 6-px gap.
    in.longestSlotList = 9;
    in.jamStripActive = true;
    const auto nine = ShellLayout::compute (in);
    EXPECT_EQ (nine.padGrid, Rect (work.getX(), work.getY() + 4, mw - 206, 78));
    EXPECT_EQ (nine.jamStrip.getHeight(), 24);
    // The jam strip pushes the grid down, so the grid's top follows the strip and not the pads.
    EXPECT_EQ (nine.liveGrid.getY(), nine.jamStrip.getBottom() + 2);

    // At the smallest window, with the chat column up, the strip's two groups
    // still sit side by side inside the work area, the grid under them.
    in = window (ShellLayout::minWidth, ShellLayout::minHeight);
    in.chatShown = true;
    in.liveGridVisible = true;
    in.sceneNameCount = 8;
    in.jamStripActive = true;
    const auto tiny = ShellLayout::compute (in);
    EXPECT_EQ (tiny.jamControls.getWidth(), 200);
    EXPECT_TRUE (tiny.arrangement.workArea.contains (tiny.jamControls));
    EXPECT_TRUE (tiny.arrangement.workArea.contains (tiny.padGrid));
    EXPECT_FALSE (tiny.padGrid.intersects (tiny.jamControls));
    EXPECT_GE (tiny.jamStrip.getY(), tiny.jamControls.getBottom());
    // The fixed strips come first, so at this size the grid is what could run out of height.
    EXPECT_GT (tiny.liveGrid.getHeight(), 0);
}

TEST (ShellLayoutLanes, RowHeightFromTheRoomAndDensity)
{
    // A lanes area of 300 px: the work area less ruler, navigator strip,
    // listening strip, scroll row and gaps (117 px).
    struct Case { int lanes; float density; int row; };
    // The base is the room divided by the lanes, at most 100, or 60 with no lanes. It is then
    // multiplied by the density and kept at 18 or more: 300 / 10 * 0.55 = 16.5 becomes 18, and 300
    // / 2 = 150 becomes 100. The 192 for a density of 3.2 shows that the upper limit holds for the
    // base, before the density.
    const Case cases[] = { { 0, 1.0f, 60 }, { 0, 0.2f, 18 }, { 0, 3.2f, 192 }, { 10, 1.0f, 30 }, { 10, 0.55f, 18 }, { 2, 1.0f, 100 } };
    for (const auto& c : cases)
    {
        auto in = window (1680, heightForWorkArea (300 + 117));
        in.lanes.resize ((size_t) c.lanes);
        in.rowDensity = c.density;
        const auto r = ShellLayout::compute (in);
        // Checks the 117 px assumed above. If one of the strips changes its height, this fails
        // first and explains the wrong rows after it.
        EXPECT_EQ (r.arrangement.lanesViewport.getHeight(), 300);
        EXPECT_EQ (r.rowHeight, c.row) << c.lanes << " lanes at " << c.density;
    }
}

TEST (ShellLayoutLanes, FoldedGroupHidesItsLanesUntilTheTakeTouchesOne)
{
    auto in = window (1680, heightForWorkArea (300 + 117));
    in.lanes.resize (4);
    // A group is its first lane, its number of lanes and whether it is folded: lanes 0 and 1 are
    // folded away, 2 and 3 are open.
    in.groups = { { 0, 2, true }, { 2, 2, false } };
    const auto folded = ShellLayout::compute (in);
    EXPECT_TRUE (folded.arrangement.lanes[0].hidden && folded.arrangement.lanes[1].hidden);
    EXPECT_FALSE (folded.arrangement.lanes[0].visible);
    EXPECT_FALSE (folded.arrangement.lanes[2].hidden);
    EXPECT_TRUE (folded.arrangement.lanes[2].visible && folded.arrangement.shown);
    const int lt = folded.arrangement.lanesViewport.getY();
    // A bar has a 20-px place of its own and is drawn 18 px high, one pixel down from the place's
    // top.
    EXPECT_EQ (folded.arrangement.groupBars[0], Rect (folded.arrangement.lanesViewport.getX(), lt + 1, folded.arrangement.lanesViewport.getWidth(), 18));
    EXPECT_EQ (folded.arrangement.groupBars[1].getY(), lt + 20 + 1) << "hidden lanes take no room";
    // Two bars of 20 px come before it, then 2 px of space at the top of the lane's row.
    EXPECT_EQ (folded.arrangement.lanes[2].bounds.getY(), lt + 40 + 2);
    // base = (300 - 40) / 2 visible lanes = 130, clamped to 100
    EXPECT_EQ (folded.rowHeight, 100);

    // The take changes lane 1 alone, yet lane 0 has to appear as well: the group opens as a whole,
    // so a change cannot stay hidden behind a fold.
    in.lanes[1].changedByTake = true;
    const auto opened = ShellLayout::compute (in);
    EXPECT_FALSE (opened.arrangement.lanes[0].hidden || opened.arrangement.lanes[1].hidden);
}

TEST (ShellLayoutLanes, ScrolledLanesGetSlicesAndTheHintNeedsFortyPixels)
{
    auto in = window (1680, heightForWorkArea (300 + 117));
    in.lanes.assign (6, { 80, false });    // 480 px of lanes in 300: scrolls
    // The scroll position is in pixels from the top of the lanes, so a lane's place on screen is
    // its row's start less 90.
    in.vScrollStart = 90;
    const auto r = ShellLayout::compute (in);
    ASSERT_TRUE (r.arrangement.vScrollVisible);
    EXPECT_EQ (r.arrangement.vScrollTotal, 480.0);
    EXPECT_EQ (r.arrangement.vScroll.getWidth(), 10);
    // The scroll bar's 10 px are taken from the lanes, not laid over them.
    EXPECT_EQ (r.arrangement.lanesViewport.getWidth(), r.arrangement.workArea.getWidth() - 10);
    const int lt = r.arrangement.lanesViewport.getY();

    // lane 0 spans -90..-10: out of view
    EXPECT_TRUE (r.arrangement.lanes[0].bounds.isEmpty());
    EXPECT_EQ (r.arrangement.lanes[0].visibleHeight, 16777216);
    // lane 1 spans -10..70: cut by the top edge, full height kept
    EXPECT_EQ (r.arrangement.lanes[1].bounds, Rect (r.arrangement.lanesViewport.getX(), lt - 10 + 2, r.arrangement.lanesViewport.getWidth(), 76));
    // The 8 px that stick out above the viewport, by which drawing can start at the first visible
    // line.
    EXPECT_EQ (r.arrangement.lanes[1].clipTop, 8);
    EXPECT_TRUE (r.addTrackHitBox.isEmpty()) << "no hint while the lanes scroll";

    // The empty-lane hint: 39 px left is too little, 40 is enough.
    for (int free : { 39, 40 })
    {
        auto h = window (1680, heightForWorkArea (300 + 117));
        // One lane of 261 or 260 px in a 300-px area leaves exactly the free room under test.
        h.lanes.assign (1, { 300 - free, false });
        const auto hr = ShellLayout::compute (h);
        EXPECT_EQ (hr.addTrackHitBox.isEmpty(), free < 40) << free;
        if (free >= 40)
            EXPECT_EQ (hr.addTrackHitBox.getHeight(), free);
    }
}

TEST (ShellLayoutClosing, ErrorStackAndNoteCardHeights)
{
    auto in = window (1680, 1020);
    in.errorCards = 4;
    const auto r = ShellLayout::compute (in);
    // The right edge is 10 px from the window's and the bottom 18 px above its foot.
    EXPECT_EQ (r.errorStack, Rect (1680 - 370, 1020 - 12 - 148 - 6, 360, 148));

    // There is too little height for the cards here: the formula above would put even a 148-px
    // stack at 150 - 12 - 148 - 6 = -16. The top is held at 40 instead, so the stack runs out at
    // the bottom and not at the top.
    auto tiny = window (800, 150);
    tiny.errorCards = 5;
    EXPECT_EQ (ShellLayout::compute (tiny).errorStack.getY(), 40);

    in.chatShown = true;
    in.errorCards = 1;
    const auto chat = ShellLayout::compute (in);
    // With the chat open the cards stand on the composer card, not on the window's foot, which
    // keeps them off the controls checked below.
    EXPECT_EQ (chat.errorStack.getBottom(), chat.composerArea.getY() - 6);
    const auto ask = askRows (chat);
    for (const auto& control : { ask.model, ask.make, ask.hum, ask.genre, promptRow (chat).prompt, chat.contextTray })
        EXPECT_FALSE (chat.errorStack.intersects (control));

    // The chat's width, whether there is nothing to show, whether something was dropped, and the
    // height expected.
    struct Case { int qw; bool nothing, dropped; int h; };
    // The height grows with the width but does not go under 118, as the 50-px case shows. With
    // nothing to show it falls to 46, and the dropped state adds 26 px to the 118.
    for (auto c : { Case { 330, false, false, 118 }, Case { 605, false, false, 150 }, Case { 820, false, false, 178 },
                    Case { 50, false, false, 118 }, Case { 330, true, false, 46 }, Case { 330, false, true, 144 } })
        EXPECT_EQ (ShellLayout::chatCardHeight (c.qw, c.nothing, c.dropped), c.h) << c.qw;
}

TEST (ShellLayoutClosing, TinyWindowsGiveNoNegativeSizes)
{
    // Sizes smaller than the fixed margins and bars, down to nothing, so that a plain subtraction
    // would go below zero.
    for (int w : { 0, 50, 300 })
        for (int h : { 0, 60, 200 })
        {
            auto in = window (w, h);
            in.chatShown = true;
            in.moreOpen = true;
            in.lanes.resize (3);
            const auto r = ShellLayout::compute (in);
            const auto bar = veskdaw::TopBarLayout::place (r.topBar, r.topBarFlags);
            for (const auto& rect : { bar.status, bar.swing, r.arrangement.workArea, r.chat, promptRow (r).prompt, r.arrangement.hScroll, r.arrangement.lanesViewport })
            {
                // Width and height are tested directly because isEmpty is also true for a negative
                // size and would hide the fault.
                EXPECT_GE (rect.getWidth(), 0);
                EXPECT_GE (rect.getHeight(), 0);
            }
        }
}

TEST (ShellLayoutViewRegion, EachViewShowsItsOwnPanelsArea)
{
    ShellLayout::Result r;
    int n = 0;
    // Each call gives another rectangle, (1, 1, 10, 10), then (2, 2, 20, 20) and so on. None is
    // empty and no two are equal, so a view that returned the wrong panel's area could not pass by
    // chance.
    auto next = [&n] { ++n; return Rect (n, n, 10 * n, 10 * n); };
    r.stageVeil = next(), r.liveGrid = next(), r.mixer = next(), r.scorePage = next(), r.rack = next();
    r.tunePanel = next(), r.browser = next(), r.connectorBay = next(), r.songPicker = next(), r.arrangement.lanesViewport = next();
    // The roll and the history are handed to viewRegion as arguments, so they are kept apart from
    // the result. The port and the presets wait until the second half.
    const Rect roll = next(), history = next(), port = next(), presets = next();

    struct Case { const char* view; Rect area; };
    // Checked while factoryPort and presets are still empty, so "agent" falls back to the veil and
    // "sounds" to the browser. Several names share one area, such as "roll" and "rollbot".
    const Case bare[] {
        { "agent", r.stageVeil }, { "live", r.liveGrid }, { "mix", r.mixer }, { "score", r.scorePage },
        { "roll", roll }, { "rollbot", roll }, { "history", history }, { "rack", r.rack }, { "rackmaster", r.rack },
        { "tune", r.tunePanel }, { "sounds", r.browser }, { "bay", r.connectorBay }, { "songpick", r.songPicker },
        { "arrange", r.arrangement.lanesViewport }, { "morph", r.arrangement.lanesViewport },
    };
    for (const auto& c : bare)
        EXPECT_EQ (ShellLayout::viewRegion (r, c.view, roll, history), c.area) << c.view;

    // The engine room's port stands for the veil, the presets for the files.
    r.factoryPort = port, r.presets = presets;
    EXPECT_EQ (ShellLayout::viewRegion (r, "agent", roll, history), port);
    EXPECT_EQ (ShellLayout::viewRegion (r, "sounds", roll, history), presets);
}

namespace
{
struct Named
{
    const char* name;
    Rect r;
};

// The controls a user presses or reads, as the layout shows them.
std::vector<Named> shownControls (const ShellLayout::Result& r)
{
    // the top bar's slots, in the window
    const auto bar = veskdaw::TopBarLayout::place (r.topBar, r.topBarFlags);
    // The menu has one of two places, its own row or a slot in the bar, and is listed once under
    // the same name.
    std::vector<Named> out {
        { "menuBar", r.menuBar.isEmpty() ? bar.menu : r.menuBar }, { "play", bar.play }, { "rec", bar.rec },
        { "loop", bar.loop }, { "lcd", bar.lcd }, { "bpm", bar.bpm }, { "tap", bar.tap }, { "click", bar.click },
        { "link", bar.link }, { "swing", bar.swing }, { "agent", bar.agent }, { "history", bar.history },
        { "meter", bar.meter }, { "ears", bar.ears }, { "status", bar.status }, { "viewSwitch", bar.viewSwitch },
        { "files", bar.files }, { "sounds", bar.sounds }, { "undo", bar.undo }, { "redo", bar.redo },
        { "songBox", bar.songBox }, { "new", bar.newSong }, { "saveChip", bar.saveChip }, { "addTrack", bar.addTrack },
        { "export", bar.exportBtn }, { "connect", bar.connect }, { "key", bar.key }, { "acct", bar.acct },
        { "grid", bar.grid }, { "errors", r.errorStack },
    };
    // Parts with a visibility flag are listed only when it is set, since their rectangles alone
    // need not tell whether they are shown.
    if (r.browserVisible)
        out.push_back ({ "browser", r.browser });
    if (r.presetsVisible)
        out.push_back ({ "presets", r.presets });
    const auto ask = askRows (r);
    const auto row = promptRow (r);
    if (r.chatControlsVisible)
        for (const auto& n : std::initializer_list<Named> { { "chat", r.chat }, { "tray", r.contextTray }, { "prompt", row.prompt },
                                                            { "send", row.send }, { "mic", row.mic }, { "+", row.attach }, { "genre", ask.genre },
                                                            { "make", ask.make }, { "hum", ask.hum }, { "+song", ask.bringSong },
                                                            { "finish", ask.finish }, { "more", ask.more } })
            out.push_back (n);
    if (r.moreControlsVisible)
    {
        for (const auto& n : std::initializer_list<Named> { { "model", ask.model }, { "lab", ask.lab }, { "chats", ask.chats },
                                                            { "crate", ask.crate }, { "restyle", ask.restyle }, { "seed", ask.seed } })
            out.push_back (n);
        for (const auto& c : ask.verbChips)
            out.push_back ({ "verb", c });
        for (const auto& c : ask.colourChips)
            out.push_back ({ "colour", c });
    }
    if (r.railsVisible)
    {
        out.push_back ({ "railLeft", r.railLeft });
        out.push_back ({ "railRight", r.railRight });
    }
    if (r.factoryPortVisible)
        out.push_back ({ "engineRoom", r.factoryPort });
    out.push_back ({ "liveRail", r.liveRail });
    // A slot that was given no room has an empty rectangle and is left out here. A control that
    // loses its place thus raises no overlap, which is why the test below asks for the important
    // ones by name.
    out.erase (std::remove_if (out.begin(), out.end(), [] (const Named& n) { return n.r.isEmpty(); }), out.end());
    return out;
}
} // namespace

// At the sizes the window is opened at, its smallest and a few between, in
// the arrange view and on the agent stage, with the Files rail, the "more"
// rows, the Sounds rail and error cards up: no two shown controls overlap,
// each lies inside the window, the arrangement keeps a usable width, and on
// the stage the live rail has its place at every size (with five sections or
// ten, which it may shorten to leave the rails under it their room).
TEST (ShellLayoutClosing, NoShownControlsOverlapAtTheUsualSizes)
{
    // Six sizes, two veil levels, with and without the "more" rows and two section counts make 48
    // layouts.
    const std::pair<int, int> sizes[] = { { ShellLayout::minWidth, ShellLayout::minHeight }, { 1150, 700 }, { 1190, 700 },
                                          { 1220, 720 }, { 1680, 1050 }, { 1920, 1080 } };
    for (auto [w, h] : sizes)
        for (const float veil : { 0.0f, 1.0f })
            for (const bool more : { false, true })
                for (const int sections : { 5, 10 })
                {
                    auto in = window (w, h);
                    in.chatShown = true;
                    in.veilLevel = veil;
                    in.moreOpen = more;
                    in.filesOn = true;
                    // The Sounds rail comes up together with the "more" rows, so that pass is the
                    // most crowded one and the other has a single rail.
                    in.soundsOn = more;
                    in.errorCards = 3;
                    // Five sections ask for 172 + 85 + 30 = 287 px and ten for 372. It is a wish:
                    // the checks below accept a shorter rail as long as 172 px remain.
                    in.liveRailHeight = 172 + sections * 17 + 30;
                    const auto r = ShellLayout::compute (in);
                    const auto shown = shownControls (r);
                    const juce::String where = juce::String (w) + "x" + juce::String (h) + (veil > 0 ? " agent" : " arrange")
                                               + (more ? " more" : "") + " " + juce::String (sections) + " sections";
                    // Error cards float over the chat's messages and the stage's
                    // rails, never over a control.
                    auto floats = [] (const juce::String& a, const juce::String& b) {
                        // Tested in both orders, so the exemption does not depend on which of the
                        // two names comes first in the list.
                        for (auto* y : { "chat", "railLeft", "railRight" })
                            if ((a == "errors" && b == y) || (a == y && b == "errors"))
                                return true;
                        return false;
                    };
                    for (size_t i = 0; i < shown.size(); ++i)
                    {
                        EXPECT_TRUE (r.window.contains (shown[i].r)) << where << ": " << shown[i].name;
                        // Starts after i, so a pair is compared once and a control is not held
                        // against itself.
                        for (size_t j = i + 1; j < shown.size(); ++j)
                            if (! floats (shown[i].name, shown[j].name))
                            EXPECT_FALSE (shown[i].r.intersects (shown[j].r))
                                << where << ": " << shown[i].name << " " << shown[i].r.toString() << " over " << shown[j].name
                                << " " << shown[j].r.toString();
                    }
                    if (veil == 0.0f)
                        EXPECT_GE (r.arrangement.workArea.getWidth(), 400) << where;
                    else
                    {
                        // Asked for by name, as an empty rail would have been dropped from the
                        // list without a failure.
                        EXPECT_FALSE (r.liveRail.isEmpty()) << where << ": the live rail has its place";
                        EXPECT_GE (r.liveRail.getHeight(), 172) << where << ": its facts fit";
                        // With a long section list the live rail must give up height before the
                        // rails under it fall below 160 px.
                        EXPECT_GE (r.browser.getHeight(), 160) << where;
                        if (more)
                            EXPECT_GE (r.presets.getHeight(), 160) << where;
                        EXPECT_FALSE (askRows (r).bringSong.isEmpty()) << where;
                        // In narrower windows, or with the "more" rows open, the action rails may
                        // be missing, so nothing is asked of them there.
                        if (w >= 1220 && ! more)
                            EXPECT_TRUE (r.railsVisible) << where << ": the action rails beside the chat";
                    }
                }
}
