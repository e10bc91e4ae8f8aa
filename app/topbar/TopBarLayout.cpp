/*
 * Computes the bar's slots as plain rectangles, without touching a component. Strips are cut one
 * after another from what is left of two rows, so the order of the cuts decides both the positions
 * and who loses space first. compute() works from a 0,0 origin, and place() shifts that result
 * into the parent's coordinates.
 */
#include "TopBarLayout.h"

#include <commands/look/LayoutCuts.h>

namespace veskdaw
{
namespace
{
using namespace cuts;
using Rect = TopBarLayout::Rect;

// Negative sizes become zero, so a slot without room is empty rather than inverted.
Rect sized (int x, int y, int w, int h) { return { x, y, juce::jmax (0, w), juce::jmax (0, h) }; }
} // namespace

TopBarLayout::Flags TopBarLayout::flagsForWindow (int windowWidth) noexcept
{
    // A width of 1399 sets neither flag, 1500 sets both, and 1600 sets only the first.
    return { windowWidth >= 1400, windowWidth >= 1400 && windowWidth < 1600 };
}

TopBarLayout::Result TopBarLayout::compute (int width, int height, Flags flags)
{
    Result out;
    Rect c (0, 0, juce::jmax (0, width), juce::jmax (0, height));
    Rect t = cutTop (c, topRowHeight);

    // the brand, and the menu bar beside it on wide windows
    out.brand = cutLeft (t, flags.slimBrand ? 52 : 200);
    if (flags.menuInBar)
    {
        out.menu = inset (cutLeft (t, 380), 0, 12);
        cutLeft (t, 6);
    }

    // the transport cluster
    out.transport = cutLeft (t, 600);
    {
        Rect i = inset (out.transport, 8, 5);
        out.play = inset (cutLeft (i, 44), 1, 0);
        out.rec = inset (cutLeft (i, 44), 1, 0);
        out.loop = inset (cutLeft (i, 44), 1, 0);
        cutLeft (i, 6);
        out.lcd = cutLeft (i, 182);
        cutLeft (i, 6);
        out.bpm = inset (cutLeft (i, 90), 0, 2);
        out.tap = inset (cutLeft (i, 38), 1, 4);
        out.click = inset (cutLeft (i, 38), 1, 4);
        // the Ableton Link keycap beside the metronome, clear of the swing caption
        out.link = inset (cutLeft (i, 38), 1, 4);
        // Swing gets what remains after 530 of the cluster's 600 px are cut, with 19 px kept free
        // above it and 14 below.
        out.swing = sized (i.getX() + 4, t.getY() + 19, i.getWidth() - 8, t.getHeight() - 33);
    }

    // the right end of the top row
    out.agent = inset (cutRight (t, 84), 2, 9);
    out.history = inset (cutRight (t, 84), 2, 9);
    {
        const int r = t.getWidth();
        // Both branches meet at 30 when r is 450. A width of 500 gives 80, and from 630 up the
        // meter stays at 210, leaving further space to the status line.
        const int m = r < 450 ? 30 : juce::jmin (r, 630) - 420;
        out.meterSlot = cutRight (t, m);
        out.meter = inset (out.meterSlot, 7, 3);
    }
    cutRight (t, 4);
    out.ears = inset (cutRight (t, 62), 0, 12);
    out.status = inset (t, 12, 6);

    // the toolbar row
    cutTop (c, rowGap);
    Rect row = cutTop (c, toolbarHeight);
    out.toolbar = row;
    out.viewSwitch = inset (cutLeft (row, 360), 0, 1);
    cutLeft (row, 10);
    out.files = inset (cutLeft (row, 56), 2);
    out.sounds = inset (cutLeft (row, 64), 2);
    cutLeft (row, 10);
    out.undo = inset (cutLeft (row, 34), 2);
    out.redo = inset (cutLeft (row, 34), 2);
    cutLeft (row, 10);
    out.songBox = inset (cutLeft (row, 150), 2);
    out.newSong = inset (cutLeft (row, 58), 2);
    // At 421 the chip takes 46 and the next five buttons 300, leaving 75 for the grid box. Below
    // that the chip's slot stays empty and its room goes to the others.
    if (row.getWidth() >= 421)
        out.saveChip = inset (cutLeft (row, 46), 2, 4);
    out.addTrack = inset (cutLeft (row, 72), 2);
    out.exportBtn = inset (cutLeft (row, 64), 2);
    out.connect = inset (cutLeft (row, 68), 2);
    out.key = inset (cutLeft (row, 44), 2);
    out.acct = inset (cutLeft (row, 52), 2);
    out.grid = inset (cutLeft (row, 96), 2, 3);
    return out;
}

TopBarLayout::Result TopBarLayout::Result::translated (int dx, int dy) const
{
    Result r = *this;
    // A new slot must be added to this list, or it would stay in the bar's own coordinates. Empty
    // slots are reset rather than moved, so they carry no stray position.
    for (Rect* x : { &r.brand, &r.menu, &r.transport, &r.play, &r.rec, &r.loop, &r.lcd, &r.bpm, &r.tap, &r.click, &r.link,
                     &r.swing, &r.agent, &r.history, &r.meterSlot, &r.meter, &r.ears, &r.status, &r.toolbar, &r.viewSwitch,
                     &r.files, &r.sounds, &r.undo, &r.redo, &r.songBox, &r.newSong, &r.saveChip, &r.addTrack, &r.exportBtn,
                     &r.connect, &r.key, &r.acct, &r.grid })
        *x = x->isEmpty() ? Rect() : x->translated (dx, dy);
    return r;
}

TopBarLayout::Result TopBarLayout::place (Rect region, Flags flags)
{
    return compute (region.getWidth(), region.getHeight(), flags).translated (region.getX(), region.getY());
}
} // namespace veskdaw
