#pragma once
// The tune lab panel: the choices of a pass (style, strength, ears, guide),
// the target state the window writes into it, and the report of the last
// finished pass as rows, biggest correction first. It owns no job and edits
// no song: the window runs the pass, switches the live effect and moves the
// playhead through the four callbacks. Paints everything itself; never takes
// the keyboard focus.

#include "tune/TuneJob.h"
#include "tune/TuneReport.h"

#include <engine/bridge/LiveParams.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace veskdaw::tune
{

// Where the controls of a panel `w` pixels wide sit: the style chips and
// TUNE in the top row; strength, ears, guide, region and LIVE in the second.
// LIVE stands under TUNE near the right edge when the row has room and
// follows the region chip otherwise; a row too narrow for every chip shrinks
// the chips, so no two ever overlap.
struct ControlLayout
{
    juce::Rectangle<int> styles[kStyleCount];
    juce::Rectangle<int> tune, strength, ears, guide, region, live;
};
ControlLayout controlLayout (int w);

// What a press at (x, y) of a panel of size (w, h) hits, before the report
// rows: the first test that matches wins.
enum class Hit { none, close, style, strength, ears, guide, tune, live };
Hit hitAt (float x, float y, int w, int h, bool running, bool hasAudio, int& styleIndex);

class TunePanel : public juce::Component
{
public:
    TunePanel();
    ~TunePanel() override;

    std::function<void (const juce::String& style, float strength, bool wetEars, const juce::String& guideTrack,
                        bool regionOnly)>
        onTune;
    std::function<void (bool on, float amount, float retuneMs)> onLive;
    std::function<void (double beat)> onAudition;
    std::function<void()> onClose;

    int scroll = 0;
    juce::String trackName;
    juce::String region;
    juce::StringArray guides;
    juce::var report;
    std::vector<std::pair<juce::Rectangle<int>, double>> rowHits;
    bool hasAudio = false;
    bool running = false;
    bool wetEars = false;
    bool liveOn = false;
    bool tuned = false;
    int style = 1;
    int guide = -1;
    float strength = 0.85f;
    float phase = 0.0f;
    // The row last clicked (an index into the sorted rows; -1 none) and the
    // running pass's progress (percent; shown beside the listening text).
    int selectedRow = -1;
    int progress = 0;

    // The target as the window works it out (tuneTargetOf); false, with no
    // repaint, when the panel shows it already.
    bool showTarget (const veskdaw::TuneTarget&);
    // The pass's state: running, progress and its report. A report the panel
    // has not shown yet starts at its top with no row picked.
    void showPass (bool isRunning, int percent, const juce::var& passReport);

    // A press and a drag at a point of the panel (the mouse overrides forward here).
    void press (juce::Point<float> p);
    void drag (juce::Point<float> p);
    // One UI tick while a pass runs: the phase moves on, the animated areas repaint.
    void tick();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    juce::Rectangle<int> reportArea() const { return { 14, 98, getWidth() - 28, getHeight() - 108 }; }

private:
    void paintReport (juce::Graphics&, juce::Rectangle<int> rows);
    void paintPlaceholder (juce::Graphics&);

    const void* reportShown = nullptr;   // the report object last taken from a pass
    bool dragStrength = false;
    juce::Point<int> hover { -1, -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunePanel)
};

} // namespace veskdaw::tune
