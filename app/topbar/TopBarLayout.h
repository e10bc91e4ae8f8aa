#pragma once
// The top bar's layout as one pure function: the bar's size and two flags
// in, every widget's rectangle in the bar out (the bar's own coordinates).
// The bar is two rows: the top row (the brand, the menu bar on wide
// windows, the transport cluster with the swing slider, the Agent and time
// machine buttons, the "OUT" meter, the analysis chip and the status line)
// and under it the toolbar row (the view switch, the library's buttons,
// undo and redo, the song box, "+ NEW", the save chip, add-track, export,
// connect, key, account and the grid box). The window's layout gives the
// bar its region; TopBar places its own widgets from this, and the window
// puts the other groups' widgets in the slots it leaves.

#include <juce_graphics/juce_graphics.h>

namespace veskdaw
{
struct TopBarLayout
{
    using Rect = juce::Rectangle<int>;

    // The top row, the gap under it and the toolbar row: the bar's height.
    static constexpr int topRowHeight = 52, rowGap = 2, toolbarHeight = 34;
    static constexpr int height = topRowHeight + rowGap + toolbarHeight;

    struct Flags
    {
        bool menuInBar = false;  // the menu bar sits in the top row (else it is the window's own row)
        bool slimBrand = false;  // the brand slot shows the mark only
        bool operator== (const Flags& o) const noexcept { return menuInBar == o.menuInBar && slimBrand == o.slimBrand; }
        bool operator!= (const Flags& o) const noexcept { return ! (*this == o); }
    };
    // From 1400 px the menu moves into the bar, and up to 1600 px the brand
    // is only its mark.
    static Flags flagsForWindow (int windowWidth) noexcept;

    struct Result
    {
        // top row
        Rect brand, menu, transport, play, rec, loop, lcd, bpm, tap, click, link, swing;
        Rect agent, history, meterSlot, meter, ears, status;
        // toolbar row
        Rect toolbar, viewSwitch, files, sounds, undo, redo, songBox, newSong, saveChip, addTrack, exportBtn, connect,
            key, acct, grid;

        // Every rectangle moved by (dx, dy); an empty slot stays empty.
        Result translated (int dx, int dy) const;
    };

    static Result compute (int width, int height, Flags);
    // compute for a bar standing at `region` (its parent's coordinates).
    static Result place (Rect region, Flags);
};
} // namespace veskdaw
