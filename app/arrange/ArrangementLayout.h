#pragma once
// The arrangement's side of the window's layout as plain values: what its
// lanes and groups ask of the layout, and where the layout puts the lanes and
// their companions (ruler, scroll bars, group bars, ghost glass). The
// window's layout pass (veskdaw::ShellLayout) takes the needs and returns the
// placement with no component at hand; ArrangementView gives the one and
// applies the other.

#include <juce_graphics/juce_graphics.h>

#include <vector>

struct ArrangementLayout
{
    // What a lane asks of the layout.
    struct LaneNeeds
    {
        int storedHeight = -1;      // the lane's entry in laneHeights, -1 for none
        bool changedByTake = false; // its track's take difference is not empty
    };
    struct GroupNeeds
    {
        int firstLane = 0, laneCount = 0;
        bool folded = false;        // its name is in foldedGroups
    };

    // Where the window's layout puts the lanes and their companions.
    struct LaneSlot
    {
        juce::Rectangle<int> bounds;
        bool hidden = false, visible = false;
        int clipTop = 0, visibleHeight = 16777216;
        int height = 0;             // the lane's row height before the 4-px inset
    };
    struct Placement
    {
        bool shown = false; // the arrangement is the view and its area is shown
        std::vector<LaneSlot> lanes;
        std::vector<juce::Rectangle<int>> groupBars;
        juce::Rectangle<int> ruler, ghostGlass, hScroll, vScroll, lanesViewport, workArea;
        bool vScrollVisible = false;
        double vScrollTotal = 0.0;
    };
};
