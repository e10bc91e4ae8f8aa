#pragma once
// The main window's own painting: behind the children (backdrop, header band,
// logo and brand, transport and tempo plates, master meter, analysis chip,
// connector job plate, composer card, empty-lanes hint) and over them
// (toolbar dividers, focus ring, marquee, block drag, lane reorder marker,
// help card). MainComponent::paint and paintOverChildren call these with the
// layout result and a small state struct filled from its members.

#include "shell/HelpOverlay.h"
#include "shell/ShellLayout.h"
#include "shell/UiTickPlan.h"

#include <engine/plugins/EarsPoll.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace veskdaw
{
struct ShellPaint
{
    struct ConnectorJob
    {
        bool running = false;
        juce::String label, stage, detail;
        double progress = -1.0;      // 0..1, negative when unknown
        juce::uint32 startMs = 0;
    };

    struct State
    {
        juce::uint32 nowMs = 0;      // millisecond counter
        float glowPhase = 0;         // 0..1
        bool takePending = false;
        bool agentOn = false;        // agentBtn toggle
        bool engineExists = true;
        bool deviceOpen = true;
        MasterMeterFeed master;      // the "OUT" meter's levels and peaks (dB)
        EarsPoll::Reading ears;      // the analysis tap's warning chip
        ConnectorJob job;
        bool otherViewShown = false; // piano roll, mixer or live grid visible (no lanes hint)
        bool fileDragOver = false;
        juce::Point<int> fileDragPos;
    };

    struct LaneReorder
    {
        juce::Rectangle<int> draggedLane;
        juce::Colour colour;
        int insertY = 0;
        juce::Rectangle<int> laneColumn; // x and width of the lanes
    };

    struct Overlays
    {
        std::optional<juce::Rectangle<int>> focusTarget; // bounds in window coordinates
        std::optional<juce::Rectangle<int>> marquee;
        std::vector<juce::Rectangle<float>> blockDragBoxes;
        std::optional<LaneReorder> reorder;
        bool helpShown = false;
        std::vector<HelpOverlay::Action> helpActions;
    };

    // The window's size is the layout's (Result::window).
    static void paint (juce::Graphics&, const ShellLayout::Result&, const State&);
    static void paintOverChildren (juce::Graphics&, const ShellLayout::Result&, const Overlays&);
    // The backdrop, header band and transport and tempo plates are kept as
    // one image per window size and top bar layout;
    // emptying it makes the next paint a cold one (for measuring).
    static void clearChromeCache();

    // Pieces with their own rules, used by paint and open to tests.
    static juce::String earsChipText (const State&, juce::Colour* colour = nullptr);
    static juce::String levelText (float dB);
    static juce::String jobTimeText (const ConnectorJob&, juce::uint32 nowMs);
    // The divider between two toolbar pieces, empty when they get none.
    static juce::Rectangle<float> dividerBetween (juce::Rectangle<int> left, juce::Rectangle<int> right);
    // A block being dragged, drawn on a lane: the span of its selected notes
    // (beats) at the lane's view (ppb <= 0 fits the song), moved by offset.
    static juce::Rectangle<float> blockDragBox (juce::Rectangle<int> lane, double viewStart, double ppb,
                                                double totalBeats, double spanStart, double spanEnd,
                                                juce::Point<int> offset);
    static void meterBar (juce::Graphics&, juce::Rectangle<float> r, float level, float peak);
};
} // namespace veskdaw
