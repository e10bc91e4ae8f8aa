/*
 * Computes the window's rectangles and visibility flags from one Input, without touching a widget.
 * compute cuts strips off the window from the outside in: menu, top bar, deck, chat column, then
 * the work area. A cut sees only what earlier ones left, so their order decides who gives way when
 * space runs short. agentStage must run before chatColumnContents, because it sets the chat area
 * that the latter fills. Rack, tune and history panels leave the work area before the current view
 * takes the rest. viewRegion then looks up a named view in the finished result.
 */
#include "ShellLayout.h"

#include <commands/look/LayoutCuts.h>

#include "LaneHeadLayout.h"
#include "PromptRowLayout.h"

#include <jam/JamControlsLayout.h>
#include <producer/AskRowsLayout.h>

#include <cmath>

namespace veskdaw
{
namespace
{
using namespace cuts;
using Rect = ShellLayout::Rect;

// Subtracting margins from a narrow area can go below zero; such sizes become 0 here.
Rect sized (int x, int y, int w, int h) { return { x, y, juce::jmax (0, w), juce::jmax (0, h) }; }

int truncToInt (double v) { return (int) v; }
int nearest (double v) { return (int) std::lround (v); } // halves away from zero

// Fills agentChatArea from both ends. q is the part still free: cards and chips come off its top,
// the prompt and the rows above it off its bottom, and the chat gets what remains. Swapping two
// cuts swaps the places on screen.
void chatColumnContents (const ShellLayout::Input& in, ShellLayout::Result& out, float a)
{
    const Rect area = out.agentChatArea;
    const int qx = area.getX(), qy = area.getY(), qw = area.getWidth();
    Rect q = area;

    // 1. loop cards
    if (! in.loopCardTextWidths.empty())
    {
        int x = qx, y = qy, rows = 1;
        for (int tw : in.loopCardTextWidths)
        {
            // Cards flow left to right with 4 px between them. In a 330 px column, texts of 100,
            // 120 and 80 px make cards of 124, 144 and 104; the third would end at 276 + 104 =
            // 380, so it starts a second row.
            const int w = tw + 24;
            if (x + w > qx + qw)
            {
                x = qx;
                y += 24;
                ++rows;
            }
            out.loopCards.push_back ({ x, y, w, 22 });
            x += w + 4;
        }
        // Two rows take 24 + 26 = 50 px: two 22 px cards, 2 px between them and 4 px below.
        cutTop (q, (rows - 1) * 24 + 26);
    }

    // 2. the lab chips' group, as high as its rows at the column's width
    out.labChipsVisible = in.labOn;
    if (in.labOn)
    {
        // The height is asked for at the column's width, since the chips' rows depend on it. With
        // no callback the group has height 0, and the 4 px gap is still cut.
        const int h = in.labChipsHeight ? juce::jmax (0, in.labChipsHeight (qw)) : 0;
        out.labChips = sized (qx, q.getY(), qw, h);
        cutTop (q, h + 4);
    }

    // 3. the prompt row (PromptRowLayout places in it)
    out.promptStrip = cutBottom (q, PromptRowLayout::height (in.promptTextHeight));
    out.attachVisible = true;

    // 4. attachment tray
    out.attachTrayVisible = ! in.attachChipWidths.empty();
    if (out.attachTrayVisible)
    {
        const int avail = qw - 12;
        int rows = 1, x = 0, inRow = 0;
        for (int w : in.attachChipWidths)
        {
            // The inRow test lets a chip wider than the tray stand alone in its row instead of
            // leaving an empty row before it.
            if (inRow > 0 && x + w > avail)
            {
                ++rows;
                x = 0;
                inRow = 0;
            }
            x += w + 6;
            ++inRow;
        }
        // At most two rows are given room, so the tray never takes more than 2 * 34 + 4 = 72 px
        // from the chat.
        rows = juce::jmin (rows, 2);
        const auto piece = cutBottom (q, rows * 34 + 4);
        out.attachTray = sized (qx + 6, piece.getY(), qw - 12, piece.getHeight());
    }

    // 6.-7. the producer's rows: the tools row, and the "more" rows above it
    {
        const auto piece = cutBottom (q, AskRowsLayout::height (in.moreOpen));
        out.askRows = sized (qx + 6, piece.getY(), qw - 12, piece.getHeight());
    }

    // 8. context tray and the composer card behind it all
    const auto trayPiece = cutBottom (q, 24);
    out.contextTray = inset (trayPiece, 12, 1);
    // The card begins 6 px above the context tray and runs to the foot of the area, behind the
    // rows cut before. The 6 px cut from q below keeps the chat clear of that overhang.
    const int composerTop = trayPiece.getY() - 6;
    out.composerArea = sized (qx, composerTop, qw, area.getBottom() - composerTop);

    // 9. the chat itself
    cutBottom (q, 6);
    out.chatWide = a > 0.55f;
    out.chat = q.withTrimmedBottom (juce::jmin (4, q.getHeight()));
}

// Places the agent stage for veil level a and moves the chat from its column towards the middle.
// The engine room and then the history panel come off the body's foot; availH is the height left
// above them for the chat and the action rails.
void agentStage (const ShellLayout::Input& in, ShellLayout::Result& out, float a)
{
    const auto body = out.body;
    const int bx = body.getX(), by = body.getY(), bw = body.getWidth(), bh = body.getHeight();
    // Smoothstep: for a from 0 to 1, e starts and ends with no slope, so the movement eases in and
    // out. a = 0.25 gives 0.0625 * 2.5 = 0.156, and a = 0.5 gives 0.5.
    const double e = (double) a * a * (3.0 - 2.0 * a);

    // 1. engine room
    const int fh = juce::jlimit (160, 198, truncToInt (0.205 * bh));
    const int strip = juce::jmin (fh + 12, bh);
    const int stripTop = by + bh - strip;
    int availH = bh - strip;
    const int fw = juce::jlimit (760, 1600, truncToInt (0.8 * bw));
    out.factoryPort = { bx + bw / 2 - fw / 2, stripTop + 2, fw, fh };
    out.factoryPortVisible = a > 0.15f;
    out.patchField = body;
    out.patchFieldVisible = a > 0.6f;

    // 2. history under the stage
    out.historyVisible = in.historyShown && ! in.pianoRollVisible;
    if (out.historyVisible)
    {
        const int hh = juce::jlimit (200, 324, truncToInt (0.34 * availH));
        // For a body 900 px high the engine room takes 184 + 12, which leaves availH = 704. The
        // history panel is then 239 px high and its piece 245, so the panel starts 459 px down and
        // ends 6 px above the engine room's strip.
        const int piece = juce::jmin (hh + 6, juce::jmax (0, availH));
        availH -= piece;
        out.historyPanel = sized (out.factoryPort.getX(), by + availH, fw, hh);
    }

    // 3. stage width and the agent chat. The stage leaves the body's left
    // column to the Files and Sounds rails (their widths and gaps, less the
    // rails' own 14-px inset) and to the live rail above them, at every
    // width; where the action rails then find no room beside the chat they
    // stay hidden rather than lie under those rails.
    const int railsEnd = (in.filesOn ? 206 : 0) + (in.soundsOn ? 236 : 0);
    // With both rails on, railsEnd is 442 and the margin 432. An action rail using the full side
    // starts 14 px further in, at 446, just past the Sounds rail's gap.
    const int margin = juce::jmax (railsEnd - 10, (in.liveRailHeight > 0 || bw >= 1181) ? 196 : 0);
    int sx = bx, sw = bw;
    // The margin is given only while 520 px remain beside it, the chat's smallest stage width;
    // otherwise the stage uses the whole body.
    if (margin > 0 && bw - margin >= 520)
    {
        sx = bx + margin;
        sw = bw - margin;
    }
    const int aw = juce::jlimit (520, 820, truncToInt (0.46 * sw));
    const int ax = sx + sw / 2 - aw / 2;

    // 4. blend from the column to the stage
    const int cw = juce::jmin (bw, 330);
    const int cx = out.chatColumn.getX();
    // At e = 0 this is exactly the chat column, at e = 1 the centred stage rectangle, so there is
    // no jump when agent mode begins. Halfway, a width going from 330 to 600 is 330 + 135 = 465.
    out.agentChatArea = sized (cx + nearest (e * (ax - cx)), by, cw + nearest (e * (aw - cw)),
                               bh + nearest (e * (availH - bh)));

    // 5. action rails
    const int side = (sw - aw) / 2;
    // rs is the room per side, capped at 554. The rails are rs - 34 wide, so the 234 px minimum
    // gives them 200 px and the cap 520.
    const int rs = juce::jmin (side, 554);
    out.railsVisible = rs >= 234 && a > 0.15f;
    Rect stage;
    if (out.railsVisible)
    {
        // The rails slide in from outside: o is how far out they still are, and it reaches 0 at e
        // = 1. With rs = 300 and e = 0.5 it is 163 px.
        const int o = truncToInt ((rs + 26) * (1.0 - e));
        out.railLeft = sized (ax - rs - o + 14, by + 6, rs - 34, availH - 12);
        out.railRight = sized (ax + aw + 20 + o, by + 6, rs - 34, availH - 12);
        out.railAlpha = (float) e;
        stage = sized (ax - rs - 4, by + 2, (ax + aw + rs + 4) - (ax - rs - 4), availH - 4);
    }
    else
    {
        stage = sized (ax - 24, by + 2, aw + 48, availH - 4);
    }

    // 6. the stage rectangle, relative to the veil
    out.stageRect = stage.translated (-bx, -by);
}
} // namespace

// The width class is taken after 46 px of margins: a 330 px column leaves 284 and gives 118, a 500
// px one leaves 454 and gives 150. A card that shows nothing is 46 px whatever its width, and
// dropped lists add 26 to either.
int ShellLayout::chatCardHeight (int qw, bool showsNothing, bool listsDropped)
{
    const int w = juce::jmax (qw, 106) - 46;
    int h = w < 380 ? 118 : w < 560 ? 150 : 178;
    if (showsNothing)
        h = 46;
    if (listsDropped)
        h += 26;
    return juce::jmax (h, 40);
}

ShellLayout::Result ShellLayout::compute (const Input& in)
{
    Result out;
    const int W = juce::jmax (0, in.width), H = juce::jmax (0, in.height);
    const Rect window (0, 0, W, H);
    const float a = in.veilLevel;

    // 1. full-window overlays
    out.window = window;
    out.connectorBay = window;

    // 2.-3. menu row and top bar
    Rect b = window;
    if (W < 1400)
        out.menuBar = cutTop (b, 26);
    Rect c = inset (b, 10);

    // 4.-8. the top bar (its rows are TopBarLayout's)
    out.topBar = cutTop (c, TopBarLayout::height);
    out.topBarFlags = TopBarLayout::flagsForWindow (W);
    if (in.songPickerOpen)
        out.songPicker = window;
    cutTop (c, 5);

    // 9. proposal deck
    out.deckVisible = in.deckVisible;
    if (in.deckVisible)
    {
        if (in.surgicalBadgeVisible)
            out.surgicalBadgeSize = { in.surgicalBadgeWidth, 24 };
        out.deck = inset (cutTop (c, in.propItemsVisible ? 66 : 44), 8, 0);
        cutTop (c, 4);
    }

    // 10.-11. the body: chat column and work area
    out.chatControlsVisible = in.chatShown;
    out.moreControlsVisible = in.chatShown && in.moreOpen;
    out.body = c;
    if (in.chatShown)
    {
        Rect body = c;
        const int cw = juce::jmin (body.getWidth(), 330);
        out.chatColumn = cutRight (body, cw);
        out.arrangement.workArea = cutLeft (body, body.getWidth() - 6);
        // The history block further down tests the same threshold, so the panel is never placed
        // both by the stage and by the work area. Change the two together.
        if (a > 0.001f)
            agentStage (in, out, a);
        else
            out.agentChatArea = out.chatColumn;
        chatColumnContents (in, out, a);
    }
    else
    {
        out.arrangement.workArea = c;
    }

    // 14. stage veil
    out.stageVeil = out.body;
    out.veilAmount = a;
    out.veilChatRect = out.agentChatArea.isEmpty() ? Rect()
                                                   : out.agentChatArea.translated (-out.body.getX(), -out.body.getY());

    // ---- the work area ------------------------------------------------------
    Rect m = out.arrangement.workArea;
    cutTop (m, 4);

    out.browserVisible = in.filesOn;
    if (in.filesOn)
    {
        // This width and the one of the Sounds rail, each with its 6 px gap, are the 206 and 236
        // that agentStage reserves; the numbers must change together.
        out.browser = cutLeft (m, 200);
        cutLeft (m, 6);
    }
    out.presetsVisible = in.soundsOn;
    if (in.soundsOn)
    {
        out.presets = cutLeft (m, 230);
        cutLeft (m, 6);
    }

    // The stage's live rail shows from the veil's level 0.55 on, at the
    // body's top left, where the chat column leaves room for it; the Files
    // and Sounds rails under it start below it and keep at least 160 px, the
    // rail giving up sections (never its facts) to leave them that.
    if (a > 0.55f && in.liveRailHeight > 0 && ! out.agentChatArea.isEmpty()
        && out.agentChatArea.getX() - 10 > out.body.getX() + 24 + 152)
    {
        const int top = out.body.getY() + 18;
        // The rail leaves 40 px of the body's height free, and then shrinks further if a rail
        // below it would keep less than 160 px after the 10 px gap.
        int h = juce::jmin (in.liveRailHeight, out.body.getHeight() - 40);
        for (const Rect* r : { &out.browser, &out.presets })
            if (! r->isEmpty() && r->getX() < out.body.getX() + 24 + 152)
                h = juce::jmin (h, r->getBottom() - 160 - 10 - top);
        const auto railArea = sized (out.body.getX() + 24, top, 152, h);
        // A shrunken rail is shown only from 172 px on; one whose full height is less than that
        // must fit whole. It also stays away when it would cover the left action rail.
        const bool room = h >= juce::jmin (in.liveRailHeight, 172) && ! (out.railsVisible && out.railLeft.intersects (railArea));
        if (room)
        {
            out.liveRail = railArea;
            for (Rect* r : { &out.browser, &out.presets })
                if (! r->isEmpty() && r->intersects (railArea))
                    *r = r->withTop (railArea.getBottom() + 10);
        }
    }

    // The engine room's port starts right of the Files and Sounds rails.
    if (a > 0.001f)
        for (const Rect* r : { &out.browser, &out.presets })
            if (! r->isEmpty() && r->intersects (out.factoryPort) && r->getCentreX() < out.factoryPort.getCentreX())
                out.factoryPort.setLeft (juce::jmin (out.factoryPort.getRight(), r->getRight() + 6));

    // The piano roll and the live grid claim the whole height, so no bottom panel opens beside
    // them. The mixer and the score do allow them.
    const bool bottomAllowed = ! in.pianoRollVisible && ! in.liveGridVisible;
    out.rackVisible = in.rackShown && bottomAllowed;
    if (out.rackVisible)
    {
        const int h = m.getHeight();
        // A third of the height, at most 208, and a flat 150 below 450. Since 450 / 3 is 150, the
        // size does not jump at the switch: 400 gives 150, 600 gives 200, 700 gives 208. The tune
        // and history panels follow the same pattern, each measured on what the panel below it
        // left.
        out.rack = cutBottom (m, juce::jmin (h >= 450 ? juce::jmin (h / 3, 208) : 150, h));
        cutBottom (m, 5);
    }
    out.tuneVisible = in.tuneLabShown && bottomAllowed;
    if (out.tuneVisible)
    {
        const int h = m.getHeight();
        out.tunePanel = cutBottom (m, juce::jmin (h >= 510 ? juce::jmin (h / 3, 236) : 170, h));
        cutBottom (m, 5);
    }
    if (a <= 0.001f)
    {
        // (in agent mode the stage places the history panel)
        out.historyVisible = in.historyShown && bottomAllowed;
        if (out.historyVisible)
        {
            const int h = m.getHeight();
            out.historyPanel = cutBottom (m, juce::jmin (h >= 500 ? juce::jmin (2 * h / 5, 324) : 200, h));
            cutBottom (m, 5);
        }
    }

    out.arrangement.ghostGlass = window;

    const int mx = m.getX(), mw = m.getWidth();
    // Several of these flags may be set at once; the first match wins, in the order roll, mixer,
    // score, live grid, with the arrangement as the fallback.
    if (in.pianoRollVisible)
    {
        // the roll's group (its back button and the roll) in the whole area
        out.view = Result::View::pianoRoll;
        out.roll = m;
    }
    else if (in.mixerVisible)
    {
        out.view = Result::View::mixer;
        out.mixer = m;
    }
    else if (in.scoreVisible)
    {
        out.view = Result::View::score;
        out.scorePage = m;
    }
    else if (in.liveGridVisible)
    {
        out.view = Result::View::live;
        out.padGridVisible = true;
        Rect top = cutTop (m, JamControlsLayout::height);
        Rect k = cutRight (top, JamControlsLayout::width + 6);
        cutLeft (k, 6);
        out.jamControls = k;
        out.jamControlsVisible = true;

        // At least four columns, and enough for both the scene names and the longest slot list.
        const int n = juce::jmax (4, in.sceneNameCount, in.longestSlotList);
        if (n <= 8)
        {
            // Column width from the room left after 5 px per column and 157 fixed. With mw = 1000
            // and n = 4 that is 823 / 4 = 205, and the pad grid becomes 210 * 4 - 3 = 837 wide, or
            // less if the row is shorter.
            const int cw = juce::jlimit (118, 208, (mw - 5 * n - 157) / n);
            cutLeft (top, 143);
            out.padGrid = { top.getX(), top.getY(), juce::jmin (top.getWidth(), (cw + 5) * n - 3), top.getHeight() };
        }
        else
        {
            out.padGrid = top;
        }

        cutTop (m, 4);
        out.jamStripVisible = in.jamStripActive;
        if (in.jamStripActive)
        {
            out.jamStrip = inset (cutTop (m, 24), 2, 0);
            cutTop (m, 2);
        }
        out.liveGrid = m;
    }
    else
    {
        out.view = Result::View::arrangement;
        // the ruler's row and the navigator's row (LaneHeadLayout places in them)
        const Rect head = cutTop (m, LaneHeadLayout::height);
        out.arrangement.ruler = head.withHeight (juce::jmin (head.getHeight(), LaneHeadLayout::rulerRowHeight));
        cutTop (m, 2);

        out.hearStripLeftInset = LaneHeadLayout::headerWidth;
        // The strip and the scrollbar row must be cut before lt, lh and lb are read, because those
        // bound the lanes alone.
        out.hearStrip = cutBottom (m, 46);
        cutBottom (m, 3);
        const Rect scrollRow = cutBottom (m, 10);
        const int lt = m.getY(), lh = m.getHeight(), lb = lt + lh;

        // hidden lanes: folded groups whose lanes the take leaves alone
        const int laneCount = (int) in.lanes.size();
        out.arrangement.lanes.resize ((size_t) laneCount);
        for (const auto& grp : in.groups)
        {
            if (! grp.folded || grp.laneCount <= 0)
                continue;
            // A group may claim more lanes than exist; the range is clipped at both ends to keep
            // the indexing valid.
            const int end = juce::jmin (grp.firstLane + grp.laneCount, laneCount);
            bool changed = false;
            for (int i = juce::jmax (0, grp.firstLane); i < end; ++i)
                changed = changed || in.lanes[(size_t) i].changedByTake;
            if (! changed)
                for (int i = juce::jmax (0, grp.firstLane); i < end; ++i)
                    out.arrangement.lanes[(size_t) i].hidden = true;
        }

        int visibleLanes = 0;
        for (const auto& l : out.arrangement.lanes)
            visibleLanes += l.hidden ? 0 : 1;
        const int groupCount = (int) in.groups.size();
        // Shares the height left by the 20 px group bars among the visible lanes. 600 px with 2
        // groups and 8 lanes gives 560 / 8 = 70, and a density of 1.5 makes rows of 105. The jmax
        // avoids a division by zero when folding hides every lane.
        const int base = laneCount > 0 ? juce::jlimit (22, 100, (lh - 20 * groupCount) / juce::jmax (visibleLanes, 1)) : 60;
        out.rowHeight = juce::jlimit (18, 320, (int) std::lround (in.rowDensity * (float) base));

        // Summed in 64 bits so that many tall lanes cannot overflow. Bars count for folded groups
        // too, because the bar stays when its lanes go.
        long long total = 20LL * groupCount;
        for (int i = 0; i < laneCount; ++i)
        {
            const auto& l = in.lanes[(size_t) i];
            // A negative stored height means the lane has none of its own and follows rowHeight; 0
            // counts as stored.
            out.arrangement.lanes[(size_t) i].height = l.storedHeight >= 0 ? l.storedHeight : out.rowHeight;
            if (! out.arrangement.lanes[(size_t) i].hidden)
                total += out.arrangement.lanes[(size_t) i].height;
        }
        out.arrangement.vScrollTotal = (double) total;

        Rect lanesArea = m;
        // Once the lanes overflow, the scrollbar takes 10 px from the hear strip, the horizontal
        // scrollbar, the lane head and the lanes alike, so their right edges stay in line.
        out.arrangement.vScrollVisible = total > lh;
        if (out.arrangement.vScrollVisible)
        {
            out.arrangement.vScroll = cutRight (lanesArea, 10);
            out.hearStrip.setWidth (juce::jmax (0, out.hearStrip.getWidth() - 10));
        }
        const int lanesWidth = mw - (out.arrangement.vScrollVisible ? 10 : 0);
        out.arrangement.hScroll = sized (mx + juce::jmin (mw, 214), scrollRow.getY(),
                             mw - juce::jmin (mw, 214) - (out.arrangement.vScrollVisible ? 10 : 0), 10);
        out.arrangement.lanesViewport = sized (mx, lt, lanesWidth, lh);
        out.laneHead = sized (mx, head.getY(), lanesWidth, head.getHeight());

        // y is the running top edge in window coordinates and starts above lt by the scrolled
        // amount. When everything fits, an old scroll position is ignored.
        int y = lt - (out.arrangement.vScrollVisible ? (int) in.vScrollStart : 0);
        out.arrangement.groupBars.resize ((size_t) groupCount);
        for (int i = 0; i < laneCount; ++i)
        {
            // Bars are placed before the hidden test below, so a folded group keeps its bar
            // although its first lane is skipped.
            for (int gi = 0; gi < groupCount; ++gi)
            {
                if (in.groups[(size_t) gi].firstLane != i)
                    continue;
                if (y + 20 > lt && y < lb)
                    out.arrangement.groupBars[(size_t) gi] = sized (mx, y + 1, lanesWidth, 18);
                else
                    out.arrangement.groupBars[(size_t) gi] = { mx, juce::jlimit (lt, lb, y), 0, 0 };
                y += 20;
            }

            auto& slot = out.arrangement.lanes[(size_t) i];
            if (slot.hidden)
            {
                // y does not advance, so hidden lanes leave no gap.
                slot.bounds = { mx, y, 0, 0 };
                continue;
            }
            const int h = slot.height;
            // A lane showing even one row of pixels gets its full bounds, which may reach past the
            // viewport; the clip values tell how much of it shows.
            if (y + h > lt && y < lb)
            {
                slot.bounds = sized (mx, y + 2, lanesWidth, h - 4);
                // With lt = 100, y = 80 and h = 70 the bounds start at 82 and are 66 high, and
                // clipTop is 18. visibleHeight is counted from the top of the bounds, so it
                // includes those 18 px.
                slot.clipTop = juce::jmax (lt - (y + 2), 0);
                slot.visibleHeight = juce::jmin (lb - (y + 2), h - 4);
            }
            else
            {
                slot.bounds = { mx, juce::jlimit (lt, lb, y), 0, 0 };
                slot.clipTop = 0;
                slot.visibleHeight = 16777216;
            }
            y += h;
        }

        if (! out.arrangement.vScrollVisible)
        {
            // The free space under the last lane accepts clicks only when it is at least 40 px
            // high.
            const int top = juce::jmin (juce::jmax (y, lt), lb);
            if (lb - top >= 40)
                out.addTrackHitBox = { mx, top, lanesWidth, lb - top };
        }
    }

    // closing steps
    const bool anotherView = in.pianoRollVisible || in.mixerVisible || in.liveGridVisible || in.scoreVisible;
    // Beyond veil level 0.6 with the chat open the lanes are flagged off, though their bounds have
    // been worked out above.
    out.lanesShown = ! anotherView && ! (in.chatShown && a > 0.6f);
    for (auto& l : out.arrangement.lanes)
        l.visible = out.lanesShown && ! l.hidden;
    // Cleared only now, since the widths above depended on it.
    if (! out.lanesShown)
        out.arrangement.vScrollVisible = false;
    out.arrangement.shown = out.lanesShown;

    if (in.errorCards > 0)
    {
        const int n = in.errorCards;
        // Room for at most three cards of 44 px, plus 16 px once there are four or more: 2 cards
        // take 88, 5 take 148.
        const int h = juce::jmin (n, 3) * 44 + (n >= 4 ? 16 : 0);
        // Above every control of the chat column (the tools and "more" rows
        // above the prompt included), never over them.
        const int composer = out.composerArea.isEmpty() ? PromptRowLayout::place (out.promptStrip).prompt.getY()
                                                        : out.composerArea.getY();
        const int bottom = (in.chatShown && composer > 100) ? composer : H - 12;
        // With the composer at 600 and two cards, the stack starts at 600 - 88 - 6 = 506 and ends
        // 6 px above it. The lower bound of 46 keeps its top at 40 or below on a short window.
        out.errorStack = { W - 370, juce::jmax (bottom - h, 46) - 6, 360, h };
    }

    return out;
}
// Names starting with "roll" or "rack" match whatever follows, and an unknown name means the
// lanes. The roll and history areas come from the caller, not from r. The result is empty when the
// named view has no place in this layout.
ShellLayout::Rect ShellLayout::viewRegion (const Result& r, const juce::String& view, Rect rollShown, Rect historyShown)
{
    Rect area;
    if (view == "agent")
        area = r.factoryPort.isEmpty() ? r.stageVeil : r.factoryPort;
    else if (view == "live")
        area = r.liveGrid;
    else if (view == "mix")
        area = r.mixer;
    else if (view == "score")
        area = r.scorePage;
    else if (view.startsWith ("roll"))
        area = rollShown;
    else if (view == "history")
        area = historyShown;
    else if (view.startsWith ("rack"))
        area = r.rack;
    else if (view == "tune")
        area = r.tunePanel;
    else if (view == "sounds")
        area = r.presets.isEmpty() ? r.browser : r.presets;
    else if (view == "bay")
        area = r.connectorBay;
    else if (view == "songpick")
        area = r.songPicker;
    else
        area = r.arrangement.lanesViewport;
    return area;
}
} // namespace veskdaw
