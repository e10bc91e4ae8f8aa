// The music font (Bravura, embedded), glyph drawing and measuring, number
// formatting, the two page palettes and the painters' layout call.

#include "score/paint/ScorePainter.h"

#include "commands/look/Theme.h"
#include "score/BravuraMetrics.h"

#include <MusicTypeface.h>

namespace veskdaw
{
namespace
{
// Linear search through the metrics table. The result points into that table and is null for a
// code it lacks, so callers need a fallback: musicHeightPerSpace uses 4.0, glyphWidth measures
// instead.
const score::bravura::GlyphMetric* metricFor (juce::juce_wchar code)
{
    for (const auto& m : score::bravura::glyphMetrics)
        if (m.code == (int) code)
            return &m;
    return nullptr;
}

// Lays the character out at the origin and takes the width of its box; the count of -1 takes in
// the whole arrangement.
float arrangementWidth (const juce::Font& font, juce::juce_wchar code)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText (font, juce::String::charToString (code), 0.0f, 0.0f);
    return ga.getBoundingBox (0, -1, true).getWidth();
}
} // namespace

// Hands the painter's settings to the geometry and takes scrollY back afterwards, because the
// layout may settle on another scroll position than the one asked for. The paint methods index the
// systems and measures this produces.
void ScorePainter::layout()
{
    score::PageParams p;
    p.scale = scale;
    p.printMode = printMode;
    p.fixedWidth = fixedWidth;
    p.takeOnStand = takeOnStand;
    p.width = width;
    p.height = height;
    p.scrollY = scrollY;
    geo.layout (model, p);
    scrollY = geo.scrollY;
}

juce::Typeface::Ptr ScorePainter::bravura() { return musicTypeface(); }

// Worked out once, on the first call, and kept from then on, the 4.0 fallback included.
float ScorePainter::musicHeightPerSpace()
{
    // JUCE 7 sizes a font by ascent + descent, not by its em square (which is
    // four staff spaces in a SMuFL font): find the height that gives the black
    // note head its metadata width.
    static const float perSpace = []
    {
        const auto tf = bravura();
        const auto* head = metricFor (0xE0A4);
        if (tf == nullptr || head == nullptr)
            return 4.0f;
        const float ref = 100.0f;
        const float w = arrangementWidth (juce::Font (tf).withHeight (ref), 0xE0A4);
        // Width grows in step with height, so one measurement is enough: a head 29.5 wide at
        // height 100 with an advance of 1.18 spaces gives 100 * 1.18 / 29.5 = 4.0 per space.
        return w > 0.0f ? ref * head->advance / w : 4.0f;
    }();
    return perSpace;
}

// Keeps a single font, rebuilt when sp moves more than 0.001 from the cached size. Calls that
// switch between full size and the 0.8 size of small marks rebuild it at each switch.
juce::Font ScorePainter::musicFont (float sp) const
{
    if (std::abs (sp - fontSp) > 0.001f)
    {
        const auto tf = bravura();
        fontCache = tf != nullptr ? juce::Font (tf).withHeight (musicHeightPerSpace() * sp) : theme::ui (3.0f * sp, 0);
        fontSp = sp;
        ++rebuilds;
    }
    return fontCache;
}

// Here y is the baseline, not the top, and the glyph takes the colour already set on g.
void ScorePainter::drawGlyph (juce::Graphics& g, juce::juce_wchar codePoint, float x, float y, float sp) const
{
    juce::GlyphArrangement ga;
    ga.addLineOfText (musicFont (sp), juce::String::charToString (codePoint), x, y);
    ga.draw (g);
}

float ScorePainter::glyphWidth (juce::juce_wchar codePoint, float sp) const
{
    // The table describes the music font only, so without that typeface the fallback font has to
    // be measured.
    if (bravura() != nullptr)
        if (const auto* m = metricFor (codePoint))
            return m->advance * sp;
    return measuredGlyphWidth (codePoint, sp);
}

float ScorePainter::measuredGlyphWidth (juce::juce_wchar codePoint, float sp) const
{
    return arrangementWidth (musicFont (sp), codePoint);
}

float ScorePainter::textW (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText (font, text, 0.0f, 0.0f);
    return ga.getBoundingBox (0, -1, true).getWidth();
}

void ScorePainter::drawLabelText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                                  juce::Rectangle<float> area) const
{
    const auto glyphFor = [] (juce::juce_wchar c) -> juce::juce_wchar
    {
        // Zero means the character is no accidental and stays in the text font.
        return c == 0x266D ? 0xE260 : c == 0x266E ? 0xE261 : c == 0x266F ? 0xE262 : 0;
    };
    const auto tf = bravura();
    bool any = false;
    for (auto c : text)
        any = any || glyphFor (c) != 0;
    g.setFont (font);
    // The plain path shortens long text with an ellipsis; the mixed path below cuts it off at the
    // area's edge instead.
    if (tf == nullptr || ! any)
    {
        g.drawText (text, area, juce::Justification::centredLeft, true);
        return;
    }

    // Runs of text and accidentals on one baseline, clipped to the area; an
    // accidental is about as tall as the capitals.
    const float capH = 0.72f * font.getAscent();
    // Takes a capital as 1.6 staff spaces tall: an ascent of 10 gives capH 7.2 and sp 4.5.
    const float sp = capH / 1.6f;
    const auto music = juce::Font (tf).withHeight (musicHeightPerSpace() * sp);
    // Centres the box from ascent to descent: with ascent 10, descent 3 and centre 20, the
    // baseline is 23.5 and the box runs from 13.5 to 26.5.
    const float baseline = area.getCentreY() + 0.5f * (font.getAscent() - font.getDescent());
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    float x = area.getX();
    juce::String run;
    // Draws the pending text and moves x past it. It must run before each accidental and once
    // after the loop, or text would land out of order or be lost. Only the drawn position is
    // rounded, so rounding doesn't add up in x.
    const auto flush = [&]
    {
        if (run.isEmpty())
            return;
        g.setFont (font);
        g.drawSingleLineText (run, juce::roundToInt (x), juce::roundToInt (baseline));
        x += font.getStringWidthFloat (run);
        run.clear();
    };
    for (auto c : text)
    {
        const auto glyph = glyphFor (c);
        if (glyph == 0)
        {
            run += juce::String::charToString (c);
            continue;
        }
        flush();
        juce::GlyphArrangement ga;
        // A flat stands on the baseline; a sharp and a natural centre on the capitals.
        ga.addLineOfText (music, juce::String::charToString (glyph), x + 0.5f,
                          baseline - (glyph == 0xE260 ? 0.5f * sp : 0.5f * capH));
        ga.draw (g);
        x += 0.5f + arrangementWidth (music, glyph) + 0.6f;
    }
    flush();
}

juce::String ScorePainter::fnum (double v)
{
    auto s = juce::String (v, 2);
    // The test for a dot ends the loop once the dot is gone, so 1.50 becomes 1.5 and 10.00 becomes
    // 10 rather than 1.
    while (s.containsChar ('.') && (s.endsWithChar ('0') || s.endsWithChar ('.')))
        s = s.dropLastCharacters (1);
    return s;
}

// Both palettes are statics built on first use, so the returned reference stays valid between
// calls.
const ScorePainter::Pal& ScorePainter::pal() const
{
    static const Pal paperP = []
    {
        const juce::Colour ink (0xff26211au);
        return Pal { juce::Colour (0xfff6f1e6u), juce::Colour (0xffe3dac2u), ink, ink.withAlpha (0.8f),
                     ink.withAlpha (0.42f), juce::Colour (0xff8a7f6au), theme::accent, theme::agent, theme::bad,
                     juce::Colour (0xffb8860bu), theme::accent };
    }();
    static const Pal slateP = []
    {
        const juce::Colour ink (0xffe9e6dau);
        return Pal { juce::Colour (0xff181a22u), juce::Colour (0xff2b2e3cu), ink, ink.withAlpha (0.82f),
                     ink.withAlpha (0.4f), juce::Colour (0xff8b8fa3u), theme::accent, theme::agent, theme::bad,
                     juce::Colour (0xffe0b34du), theme::accent };
    }();
    // Printing takes the paper palette even when the screen shows slate.
    return paper || printMode ? paperP : slateP;
}

} // namespace veskdaw
