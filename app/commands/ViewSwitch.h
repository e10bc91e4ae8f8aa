#pragma once
// The five-segment switch of the main views: AGENT, ARRANGE, SCORE, MIX,
// LIVE. It asks its owner which view is up (currentView) and reports a click
// (onPick); the frame tick's watch beat repaints it when the owner's view
// changes.

#include "FrameTick.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ViewSwitch : public juce::Component
{
public:
    ViewSwitch();
    ~ViewSwitch() override;

    static constexpr int numSegments = 5;
    static const char* segmentLabel (int index);
    // The window's views (0 arrange, 1 mix, 2 live, 3 score) on the segments:
    // the segment lit for a view (AGENT while agent mode is on), and the view
    // a segment picks (-1 for AGENT, which flips agent mode instead).
    static int segmentOfView (bool agentMode, int view);
    static int viewOfSegment (int segment);

    std::function<int()> currentView;
    std::function<void (int)> onPick;
    int hoverIndex = -1;
    int shownIndex = -1;

    // The segment under a local x position, clamped to 0..4.
    int segmentAt (float x) const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    // Repaints when the owner's view is not the one shown.
    void followView();

private:
    veskdaw::FrameTick::Subscription frameTick;
};
