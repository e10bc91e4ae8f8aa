#pragma once
// The listening strip ("EARS") under the lanes: a heat map of the rendered
// song (or a take's render, or a finished export), its onsets, a bar grid,
// its length and the transport playhead; a click asks the owner to seek
// there. The render and the analysis run in live/HearWorker; the strip
// paints what it gives and forwards clicks.

#include <live/HearWorker.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace veskdaw
{

class HearStrip : public juce::Component
{
public:
    HearStrip();
    ~HearStrip() override;

    // A fraction 0..1 of the song; the owner moves the transport there.
    std::function<void (double)> onSeekFraction;
    // Pixels kept for the label corner on the left (0: none); the layout sets 210.
    int cornerWidth = 0;

    void clear (const juce::String& label);
    // Missing files are ignored (the picture stays).
    void loadWav (const juce::File& wav, double bpm, const juce::String& label, const juce::File& root);
    void loadRender (const juce::File& songFile, double bpm, const juce::String& label, const juce::File& root);

    // The song's own time line: its length and the start of every bar, in
    // seconds of the render. The render runs on past the song's end (the
    // tail of reverbs and releases); with a time line the playhead, clicks
    // and the bar grid cover the song and the tail is drawn apart. Without
    // one (empty) the whole render counts as the song.
    struct Timeline
    {
        double songS = 0.0;           // the song's end
        std::vector<double> barS;     // bar starts, the first at 0
        bool operator== (const Timeline& o) const { return songS == o.songS && barS == o.barS; }
    };
    void setTimeline (Timeline);
    const Timeline& getTimeline() const noexcept { return timeline; }

    // -1 when stopped; changes under 0.0005 are ignored; repaints two narrow columns.
    void setPlayheadNorm (double p);
    // The visible part of the arrangement as fractions of the song, (-1, -1)
    // for all of it; values within 0.0005 of the stored ones change nothing.
    void setViewWindow (double start, double end);

    juce::String getLabel() const { return label; }
    double getPlayhead() const noexcept { return playhead; }
    HearWorker& worker() noexcept { return hear; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // Geometry, shared by painting, repainting and clicks ---------------------
    // songShare is the part of the drawing width the song takes (the rest is
    // the render's tail), 1 when the whole render is the song.
    // The x of a playhead fraction, or nothing (-1) when it lies outside the view.
    static double playheadX (double playhead, double viewStart, double viewEnd, int width, int cornerWidth,
                             double songShare = 1.0);
    // The seek fraction of a click at x (a click in the tail seeks to the end).
    static double seekFraction (int x, int width, int cornerWidth, double songShare = 1.0);
    // The song's share of a render of durS seconds under a time line.
    static double songShare (const Timeline&, double durS);
    struct BarLine
    {
        float x;
        bool bright;   // every 4th bar
    };
    // The bar lines over an area of the given width starting at x0.
    static std::vector<BarLine> barLines (double durS, double bpm, float x0, float width);
    // The same from a song's time line: a line at the start of every bar
    // but the first (every 4th bright), none at or past the song's end.
    static std::vector<BarLine> barLines (const Timeline&, double durS, float x0, float width);
    // "3:07 | 96 BARS", "0:04", or "EARS"; the bars are the time line's when it has any.
    static juce::String cornerText (const HearAnalysis&);
    static juce::String cornerText (const HearAnalysis&, const Timeline&);

private:
    HearWorker hear;
    HearAnalysis shown;        // the message thread's copy of the worker's analysis
    Timeline timeline;
    juce::String label;
    double playhead = -1.0, viewStart = -1.0, viewEnd = -1.0;

    void takeAnalysis();
    void paintCorner (juce::Graphics&, juce::Rectangle<int> area);
    void paintChip (juce::Graphics&, float x, float y, float maxWidth, float alpha);
    void repaintColumn (double p);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HearStrip)
};

} // namespace veskdaw
