#pragma once
// The backdrop of agent mode: a dark equipment stage faded in over the main
// area, with a lit rack card behind the conversation column and the action
// rails, and on the left a small live rail of the song's facts and sections.
// It draws only. The static part is rendered once into a cached image and
// drawn again only when the size, the two areas or the level (in steps of
// 1/64) change; the live rail is drawn over it on every paint. The window's
// frames paint the veil from that image each time (it keeps no second,
// window-buffered image of itself). Every field is written by the shell.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace veskdaw
{
struct Song;
}

namespace faces
{
class StageVeil : public juce::Component
{
public:
    StageVeil();

    float level = 0.0f;                  // 0..1, how far the veil has faded in
    juce::Rectangle<int> stageArea;      // the card behind the centre column and the rails
    juce::Rectangle<int> chatArea;       // the centre conversation column
    juce::Rectangle<int> liveRail;       // where the window's layout puts the live rail; empty: none
    juce::String key;
    double bpm = 120.0;
    int lengthBars = 0;
    int trackCount = 0;
    juce::StringArray sectionNames;
    int currentSection = -1;

    void paint (juce::Graphics&) override;
    void renderStatic (juce::Graphics&);
    void paintLiveRail (juce::Graphics&);

    // The live rail's panel in veil coordinates, empty when it is not drawn:
    // the layout's place for it (never taller than the song's facts and
    // sections need), from the level 0.55 on.
    juce::Rectangle<float> liveRailBounds() const;
    // Its height for a song with or without a key and with this many
    // sections (what the window's layout makes room for).
    static int liveRailHeight (bool hasKey, int sectionCount);
    // Idle time: the static picture made ahead for a hidden veil at `bounds`
    // with this level and these two areas (in veil coordinates), so that its
    // first showing there draws it from the picture kept (the last two made
    // ahead are kept). Nothing else of the veil changes; a veil shown or at
    // level 0 is left alone.
    void prepare (juce::Rectangle<int> bounds, float fadeLevel, juce::Rectangle<int> stage, juce::Rectangle<int> chat);
    // How often the static part has been rendered (for tests and benchmarks).
    int staticRenders() const noexcept { return renders; }

    // The veil takes clicks so that they do not reach the views beneath, and ignores them.
    void mouseDown (const juce::MouseEvent&) override {}

    // Placed and dressed by the window's layout: its bounds, level, two areas
    // and the live rail's place (all three in veil coordinates); shown while
    // the level is above zero, behind every other child of its parent (every
    // agent-mode panel stays above it).
    void place (juce::Rectangle<int> bounds, float fadeLevel, juce::Rectangle<int> stage, juce::Rectangle<int> chat,
                juce::Rectangle<int> liveRailPlace);
    // One UI tick: opaque only while fully shown (it hides everything beneath,
    // so nothing there needs painting); the song's facts taken and the live
    // rail repainted when they changed.
    void settle (bool fullyShown, const veskdaw::Song&, double beat);

    // Takes the song's facts (key, tempo, bars, tracks, section names) and the
    // section under the playhead at quarter beat `beat`; true when any of them
    // changed, so the live rail needs painting again.
    bool showSong (const veskdaw::Song&, double beat);

    // The index of the section under `beat` given the sections' start beats
    // in song order: the last one starting at or before it, -1 for none.
    static int sectionUnder (const std::vector<double>& startBeats, double beat);

    // The number in its shortest general form (at most six significant digits).
    static juce::String shortNumber (double v);

private:
    void renderInto (juce::Image&);
    // The card's rails, screws, top highlight and outline at strength k; its
    // shadow, body, sheen, dots and scanlines go straight into the pixels.
    void paintCardFrame (juce::Graphics&, float k);
    void paintFrame (juce::Graphics&, int width, int height);
    // A static picture with what it was made for (size, areas, level step).
    struct Picture
    {
        juce::Image image;
        bool opaque = false;
        juce::String key;
    };
    juce::String pictureKey (int w, int h) const;
    void render (Picture&, int w, int h, const juce::String& key);
    const Picture* kept (const juce::String& key) const;

    // Draws src at (0, 0) of g as drawImageAt would, copying its rows when
    // every pixel of it is opaque; false when g is not a context it can draw
    // into so.
    static bool drawCached (juce::Graphics&, const juce::Image& src, bool opaque);

    // The picture the last paint rendered, and two made ahead in idle time
    // (the agent stage with and without the take's deck, say), which a fade
    // or another place does not push out.
    Picture working, madeAhead[2];
    int nextAhead = 0;
    int renders = 0;
};
} // namespace faces
