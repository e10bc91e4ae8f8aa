#pragma once
// The time ruler above the lanes: bar numbers and ticks that follow the zoom,
// sections, tempo and meter chips, chord symbols, the energy curve, the loop
// region and the playhead; its gestures edit its own copies and report
// through the callbacks.

#include "TimelineMap.h"

#include "song/EditRefusal.h"
#include "song/Song.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// One numbered bar of the ruler at the current zoom.
struct RulerBar
{
    int bar = 0;        // 0-based
    float x = 0.0f;
    bool major = false;
    std::vector<float> beatTicks; // x of the beat ticks inside the bar
};

class Ruler : public juce::Component
{
public:
    Ruler();
    ~Ruler() override;

    std::function<void (double, double)> onLoopChanged;
    std::function<void (double, double, bool)> onWheel;
    std::function<void (double)> onSectionClicked;
    std::function<void()> onSectionsChanged, onTempoChanged, onMeterChanged;
    double bpm = 120.0;
    std::function<void (const juce::String&, int)> onSectionCommand;
    std::function<void (const juce::String&, float)> onEnergyNudge;
    std::vector<float> energy;
    double totalBeats = 16.0;
    double loopStart = -1.0, loopEnd = -1.0;
    double playheadBeat = -1.0;
    double viewStartBeat = 0.0;
    double pxPerBeat = 0.0;
    std::vector<veskdaw::SongSection> sections;
    std::vector<veskdaw::SongTempoPoint> tempoPoints;
    std::vector<veskdaw::SongMeterPoint> meterPoints;
    std::vector<std::pair<double, juce::String>> chordRuns;
    const int leftInset = 214;
    std::function<double (double)> beatOfBar, barOfBeat, beatUnitAtBar;
    std::unique_ptr<juce::TextEditor> tempoEditor;
    double dragAnchorBeat = 0.0;
    int pressedSection = -1;
    bool sectionMoved = false;
    // A pressed section moves only once the pointer has gone this far
    // sideways; it then moves by whole bars from where it was.
    static constexpr int sectionDragPx = 6;
    bool sectionDragging = false;
    double sectionPressBar = 0.0;
    int sectionPressX = 0;
    bool energyDrag = false;
    int energySection = -1;
    float energyAmount = 0.0f;
    std::unique_ptr<juce::TextEditor> renameEditor;

    // While the lanes show a take's preview the ruler shows the take's maps:
    // edits of sections, tempo and meter are refused (they would copy the
    // take's maps into the live song) and `onRefused` gets the hint. The loop
    // region, clicks on sections and the wheel still work.
    bool previewOnly = false;
    std::function<void (const juce::String&)> onRefused;
    static constexpr const char* previewHint = veskdaw::takePreviewShown;

    static const std::pair<int, int> commonSigs[9];

    // The mapping in force (shared with the lanes: the same fit).
    TimelineMap timeline() const;
    float xOfBeat (double beat) const { return (float) timeline().xOfBeat (beat); }
    double beatAtX (double x) const { return timeline().beatAtX (x); }
    double snappedBeatAtX (double x) const { return timeline().wholeBeatAtX (x); }
    double toBeat (double bar) const;
    double toBar (double beat) const;
    double unitAtBar (double bar) const;

    // Bars labelled at the current zoom: 1, 4, 16 or 64 bars a label.
    static int labelStep (double pxPerFourBeats);
    std::vector<RulerBar> visibleBars() const;
    static juce::String tempoLabel (double bpm);

    void tickPlayhead (double beat);

    // The chips of the ruler's lower row, never one over another: section
    // chips at their bars, then each tempo chip and each meter chip at its
    // bar or pushed right past the chips already there. x spans in the
    // ruler's coordinates (left, right), one per point of each list.
    struct ChipRow
    {
        std::vector<std::pair<float, float>> sections, tempos, meters;
    };
    ChipRow chipRow() const;

    // The chord labels drawn in the upper row: a run's name where it fits
    // inside its run, clear of the previous label and of every chip of the
    // lower row (a label that would touch one is left out). In the ruler's
    // coordinates, with the run's start line.
    struct ChordLabel
    {
        size_t run = 0;
        juce::Rectangle<float> box;
        float lineX = 0.0f;
    };
    std::vector<ChordLabel> chordLabels() const;

    int sectionAt (juce::Point<int> p) const;
    int tempoAt (juce::Point<int> p) const;
    int meterAt (juce::Point<int> p) const;
    void beginTempoEdit (int index);
    void setMeterAt (double bar, int num, int den);
    void beginRename (int index);
    void addSectionAtBar (int bar);
    void addTempoPointAtBar (int bar);
    void loopSection (int index);
    // Commits of the in-place editors (Return or focus loss).
    void commitTempo (int index, const juce::String& text);
    void commitRename (int index, const juce::String& text);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override;

private:
    float meterChipOffset (int meterIndex) const;
    void showSectionMenu (int index);
    void showTempoMenu (int index);
    void showMeterMenu (int index);
    void showRulerMenu (double beat);
    bool anchorSet = false;
    std::vector<std::unique_ptr<juce::TextEditor>> retiredEditors;
    void dropLater (std::unique_ptr<juce::TextEditor>& slot);
    bool refused();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Ruler)
};
