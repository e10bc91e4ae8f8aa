#pragma once
// The score's painters: the sheet, the title block, the empty page, and each
// laid-out system with its staves, clefs, key and time signatures, notes,
// rests, beams, ties, dynamics, hairpins, furniture and playhead, drawn into
// any juce::Graphics in page coordinates. Also the music font (Bravura,
// embedded) with its glyph drawing and measuring, and the two page palettes.
//
// The painter owns the engraving model and its layout and reads the page
// state below; the score page component sets that state, calls layout()
// after each model rebuild, and paints through paintPage (or the single
// painters). Everything runs on the message thread.

#include "score/Layout.h"
#include "score/Model.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>

namespace veskdaw
{

class ScorePainter
{
public:
    struct Pal
    {
        juce::Colour sheet, edge, ink, text, lines, muted, accent, added, removed, sounding, selected;
    };

    // ---- the page state the painters read ----------------------------------
    const Song* song = nullptr;
    score::Model model;
    score::Layout geo;
    float scale = 5.0f;        // staff space in pixels
    bool paper = true;         // light paper palette
    bool printMode = false;
    int fixedWidth = 0;
    bool takeOnStand = false;
    int width = 0, height = 0; // component size
    double scrollY = 0.0;
    int focusTrack = -2;       // -2 no focus, -1 the merged drum staff
    double playheadBeat = -1.0;
    bool playing = false;
    std::map<juce::String, score::SrcRef> selectedKeys;
    juce::String hoverKey;

    std::function<double()> getPlayhead;
    std::function<bool()> isPlaying;
    std::function<juce::String()> titleText;
    std::function<juce::Colour (int)> trackColour;
    std::function<std::pair<double, double>()> loopRange;
    std::function<bool (int)> isMuted;
    std::function<bool (int)> isSoloed;

    // Lays the model out for the current state; scrollY is clamped.
    void layout();

    // ---- music font, glyphs and palettes -----------------------------------
    // The embedded music typeface, made once; null when it cannot be loaded.
    static juce::Typeface::Ptr bravura();
    // Font height per staff space, calibrated once so that a black note head
    // is as wide as the font's metadata says (1.18 sp).
    static float musicHeightPerSpace();
    // The music font for a staff space (the interface font at 3 sp without
    // the typeface); cached for the last size within 0.001.
    juce::Font musicFont (float sp) const;
    void drawGlyph (juce::Graphics&, juce::juce_wchar codePoint, float x, float y, float sp) const;
    // Advance width of a glyph at a staff space: from the font's metadata for
    // the glyphs the painters draw, measured otherwise.
    float glyphWidth (juce::juce_wchar codePoint, float sp) const;
    // The same, always measured on a glyph arrangement.
    float measuredGlyphWidth (juce::juce_wchar codePoint, float sp) const;
    static float textW (const juce::Font&, const juce::String&);
    // One line of label text, left-justified and vertically centred in the
    // area, cut with an ellipsis; the accidentals U+266D, U+266E and U+266F,
    // which the interface faces lack, come from the music font.
    void drawLabelText (juce::Graphics&, const juce::String&, const juce::Font&, juce::Rectangle<float>) const;
    // 2 decimals, trailing zeros and a trailing point dropped.
    static juce::String fnum (double);
    const Pal& pal() const;
    static juce::String key (const score::SrcRef& src) { return src.id(); }
    int fontRebuilds() const { return rebuilds; }

    // ---- painters ----------------------------------------------------------
    // Samples the playhead, fills the backdrop, and paints the scrolled sheet
    // with its title and visible systems (or the empty page) below the
    // 34-pixel toolbar row; toolbar and overlays belong to the page.
    void paintPage (juce::Graphics&);
    void paintPaper (juce::Graphics&);
    void paintTitle (juce::Graphics&, float top);
    void paintEmpty (juce::Graphics&);
    void paintSystemBlock (juce::Graphics&, int system);
    void paintFurniture (juce::Graphics&, int system);
    void paintPlayhead (juce::Graphics&, int system);
    void paintStaffContent (juce::Graphics&, int system, int staff, juce::Rectangle<int>);
    void paintNoteElement (juce::Graphics&, int system, int staff, int measure, int voice, int elementIndex,
                           const score::Element&, float x, const score::MeasGeo&);
    void paintRest (juce::Graphics&, int system, int staff, const score::Element&, float x, const score::MeasGeo&);
    void paintBeam (juce::Graphics&, int system, int staff, int measure, const score::Measure::Beam&);
    // A bracketed tuplet: the bracket on the notes' stem side with its number in a gap.
    void paintTuplet (juce::Graphics&, int system, int staff, int measure, const score::Measure::Tuplet&);
    // The tuplet of a measure that holds an element of a voice, or null.
    static const score::Measure::Tuplet* tupletHolding (const score::Measure&, int voice, int element);
    void paintTiesFor (juce::Graphics&, int system);
    void paintTieContinuation (juce::Graphics&, int system, const score::TiePair&);
    void paintMarks (juce::Graphics&, int system);
    float beamTipY (int system, int staff, int measure, const score::Element& e, float stemX) const
    {
        return geo.beamTipY (model, system, staff, measure, e, stemX);
    }

    // x of an absolute beat in the measure of the system that holds it (the
    // system's first or last measure for beats outside it).
    float xInSystem (int system, double beat) const;
    // A staff is muted when every track feeding it is muted.
    bool staffMuted (const score::Staff&) const;
    bool staffSoloed (const score::Staff&) const;

private:
    mutable juce::Font fontCache;
    mutable float fontSp = -1.0f;
    mutable int rebuilds = 0;

    float columnX (int measure, double start) const;
};

} // namespace veskdaw
