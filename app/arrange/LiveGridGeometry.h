#pragma once
// The live grid's pixel geometry (grid-local; integer division truncates):
// cells, the headers, hit tests and scroll ranges.

#include <juce_graphics/juce_graphics.h>

#include <utility>

namespace veskdaw::livegrid
{

struct Geometry
{
    int width = 0, height = 0, scenes = 4, tracks = 0;
    int scrollX = 0, scrollY = 0;

    static constexpr int headerH = 34;   // scene header row y 0 ... 33
    static constexpr int trackHeaderW = 138; // track header column x 0 ... 137
    static constexpr int gap = 5;

    int cellW() const;
    int cellH() const;
    int maxScrollX() const;
    int maxScrollY() const;
    void clampScroll();

    juce::Rectangle<int> cell (int track, int slot) const;
    // The cell under a point in the cell area (x >= 140, y >= 34), else (-1, -1).
    std::pair<int, int> cellAt (juce::Point<int> p) const;
    // The scene column under x in the header row, or -1 outside the columns.
    int columnAt (int x) const;
    bool inStopButton (juce::Point<int> p) const { return p.y <= 33 && p.x >= 0 && p.x <= 80; }
    bool inCaptureButton (juce::Point<int> p) const { return p.y <= 33 && p.x >= 81 && p.x <= 137; }
};

} // namespace veskdaw::livegrid
