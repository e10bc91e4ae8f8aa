#pragma once
// The song navigator: a strip of the whole song across the arrangement, one
// thin band per track showing in which bars it has notes (brighter where it
// has more) and audio clips, the sections as tinted spans, a faint grid
// every four bars, the loop, the part the arrangement shows (the window), a
// hover line and the playhead. Bands, sections and grid are rendered once
// into a cached image, redrawn only when the model's hash or the size
// changes; the rest is painted over it. The model is built window-free
// (`buildModel`) from the song and the arrangement's extent.

#include <song/Song.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace veskdaw
{

class Navigator : public juce::Component
{
public:
    struct Sec
    {
        juce::String name;
        double beat = 0.0;
    };
    struct Band
    {
        juce::Colour colour;
        bool muted = false;
        std::vector<float> density;          // per bar, 0..1
        std::vector<juce::uint8> clipBars;   // per bar, 1 where a clip covers it
    };
    struct Model
    {
        double totalBeats = 16.0;
        double loopStart = -1.0, loopEnd = -1.0;
        std::vector<Band> bands;
        std::vector<Sec> secs;
        std::vector<double> barBeats;        // start beat of bars 0..n
        juce::int64 hash = 0;
    };

    // The bars counted are capped so that a song of absurd length (a hostile
    // file) cannot make the strip allocate without bound.
    static constexpr int mostBars = 16384;

    // A model of the song: `extentBeats` is the arrangement's extent, the
    // sections are the ruler's (name and start bar).
    static Model buildModel (const Song& song, double extentBeats, double loopStart, double loopEnd,
                             const std::vector<SongSection>& sections);
    // "12 BARS | 0:24 | 5 TRACKS".
    static juce::String statsText (const Song& song);
    // The arrangement's zoom (pixels a beat) that fits a swept range of
    // `lengthBeats` into lanes `laneBodyWidth` wide (800 when unknown), at
    // most 80.
    static double zoomToFit (double lengthBeats, int laneBodyWidth);

    Navigator();
    ~Navigator() override;

    std::function<void (double startBeat)> onViewStart;
    std::function<void (double beat)> onDoubleClick;
    std::function<void (double beat, float deltaY)> onWheel;
    std::function<void (double startBeat, double lengthBeats)> onRangeSelect;

    // Takes the model when it is the first or its hash differs; true when taken.
    bool setModel (Model m);
    const Model& getModel() const noexcept { return model; }
    bool hasAModel() const noexcept { return hasModel; }
    // The arrangement's view; repaints when either moved by more than 1e-9.
    void setView (double start, double span);
    double getViewStart() const noexcept { return viewStart; }
    double getViewSpan() const noexcept { return viewSpan; }
    void tickPlayhead (double beat);
    double getPlayhead() const noexcept { return playhead; }
    // Cache renders since construction.
    int cacheRenders() const noexcept { return renders; }

    float xOf (double beat) const;
    double beatAt (float x) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // The press, drag and release steps the mouse handlers run, for tests.
    void pressAt (float x, bool popup);
    void dragTo (float x);
    void releaseAt (float x);

private:
    void rebuildCache();

    Model model;
    juce::Image cache;
    bool hasModel = false, cacheDirty = true;
    bool draggingWindow = false, selectingRange = false;
    double viewStart = 0.0, viewSpan = 0.0, playhead = -1.0, hover = -1.0;
    double grabOffset = 0.0, rangeAnchor = 0.0, rangeCurrent = 0.0;
    int renders = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Navigator)
};

} // namespace veskdaw
