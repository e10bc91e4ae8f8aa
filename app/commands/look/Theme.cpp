/*
 * Supplies colours, fonts and painting routines that draw straight onto the Graphics they are
 * handed. The colour lookups depend on their arguments alone, and the painters build each shape
 * from back to front, so the order of their fills is part of the result. The window background
 * takes a longer path: backdrop looks for a finished image of the same size, has renderBackdrop
 * paint one on a miss, and that in turn lays sheets composed from dotTile and grain. Tiles and
 * sheets are built on first use and kept from then on.
 */
#include "Theme.h"

#include <map>

namespace theme
{
namespace
{
const juce::Colour white = juce::Colours::white;
const juce::Colour black = juce::Colours::black;

// A negative width or height becomes zero while the corner stays put. Insets on a tiny area rely
// on this: a width of 0.5 less 1 gives 0, not -0.5, and the two helpers below then skip the shape.
juce::Rectangle<float> clampSize (float x, float y, float w, float h)
{
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

void fillRounded (juce::Graphics& g, juce::Rectangle<float> r, float radius)
{
    if (! r.isEmpty())
        g.fillRoundedRectangle (r, radius);
}

// The stroke is centred on the rectangle's edge, half inside and half outside, which is why card
// and chip inset by 0.5 to land a 1 pixel outline on whole pixels.
void strokeRounded (juce::Graphics& g, juce::Rectangle<float> r, float radius, float width)
{
    if (! r.isEmpty())
        g.drawRoundedRectangle (r, radius, width);
}
} // namespace

// ---- colours ---------------------------------------------------------------

juce::Colour trackColour (int index)
{
    static const juce::uint32 ring[10] = { 0xff7aa2f7, 0xff81c995, 0xfff8b48a, 0xffe8837b, 0xffc792ea,
                                           0xff6cd9d3, 0xfff2d97f, 0xff8bd45f, 0xffef8fb7, 0xff9aa7ff };
    // In C++ the remainder of a negative number is negative, so 10 is added and the remainder
    // taken again: -3 gives -3, then 7, while 12 gives 2, then 12, then 2.
    return juce::Colour (ring[((index % 10) + 10) % 10]);
}

juce::Colour sectionColour (const juce::String& name)
{
    static const juce::uint32 sections[5] = { 0xff7c9bff, 0xff3ddc97, 0xffa78bfa, 0xffffb86b, 0xffffd36b };
    // Dropping digits and spaces gives numbered repeats of a section one colour: "Verse 1" and
    // "VERSE 2" both become "verse". A name such as "12" leaves nothing, so the name itself is
    // hashed.
    auto key = name.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz");
    if (key.isEmpty())
        key = name;
    const auto h = (juce::int32) key.hashCode();
    // The hash is widened to 64 bits before its sign is flipped, because the lowest 32-bit value
    // has no positive counterpart: -2147483648 becomes 2147483648, which modulo 5 picks entry 3.
    const juce::uint32 magnitude = h < 0 ? (juce::uint32) (-(juce::int64) h) : (juce::uint32) h;
    return juce::Colour (sections[magnitude % 5]);
}

juce::Colour familyColour (const juce::String& name)
{
    struct Family { std::initializer_list<const char*> words; juce::uint32 colour; };
    // The order of the groups matters, since words match anywhere in the name and the first hit
    // wins. "bassdrum" is coloured by "drum" before "bass" is tried, and "clave" is found among
    // the drums before "clav" in the keys group could claim it.
    static const Family families[] = {
        { { "fx_", "reverb", "delay", "filter", "saturate", "widen", "pump", "trim", "brickwall", "compress" }, 0xff9aa7ff },
        { { "marimba", "kalimba", "steel", "vibra", "log_", "bell", "glock", "harp", "chime" }, 0xff81c995 },
        { { "kick", "snare", "hat", "clap", "perc", "808", "909", "drum", "shaker", "rim", "cymbal", "tom",
            "timpani", "clave" }, 0xffe8837b },
        { { "bass", "sub", "reese", "wobble" }, 0xffc792ea },
        { { "key", "organ", "rhodes", "clav", "piano", "accordion" }, 0xfff2d97f },
        { { "brass", "sax", "horn", "trumpet" }, 0xfff8b48a },
        { { "lead", "saw", "pluck", "acid", "arp", "flute", "whistle" }, 0xff6cd9d3 },
        { { "pad", "string", "vox", "choir", "drone" }, 0xff7aa2f7 },
    };

    const auto lower = name.toLowerCase();
    for (const auto& f : families)
        for (auto* w : f.words)
            if (lower.contains (w))
                return juce::Colour (f.colour);
    return juce::Colour (0xff8fa1b3);
}

// ---- fonts -----------------------------------------------------------------

juce::Font caps (float height)
{
    juce::Font f (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::bold);
    // The factor is a share of the font height, so at height 9 it adds about 0.8 pixels between
    // letters. The text is not upper-cased here; that is left to the caller.
    f.setExtraKerningFactor (0.09f);
    return f;
}

juce::Font ui (float height, int styleFlags)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, styleFlags);
}

juce::Font mono (float height, int styleFlags)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, styleFlags);
}

float measure (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement ga;
    ga.addLineOfText (font, text, 0.0f, 0.0f);
    // The count of -1 takes in the glyphs up to the last one, and true keeps whitespace in the
    // box.
    return ga.getBoundingBox (0, -1, true).getWidth();
}

// ---- helpers ---------------------------------------------------------------

juce::ColourGradient brand (juce::Rectangle<float> a, float k)
{
    // Both end points share one y, so the blend runs purely from left to right and the area's
    // height plays no part.
    return juce::ColourGradient (accent.withMultipliedAlpha (k), a.getX(), a.getY(),
                                 accentB.withMultipliedAlpha (k), a.getRight(), a.getY(), false);
}

// Paints two offset shadows, the body, a sheen along the top, an outline and a highlight line, in
// that order. The factor e scales the alpha of the last two and nothing else, so 0 leaves a card
// without edges.
void card (juce::Graphics& g, juce::Rectangle<float> a, juce::Colour colour, float r, float e)
{
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    g.setColour (black.withAlpha (0.24f));
    fillRounded (g, clampSize (x - 2, y + 2, w + 4, h + 4), r + 2);
    g.setColour (black.withAlpha (0.4f));
    fillRounded (g, clampSize (x - 0.5f, y + 1.1f, w + 1, h + 1), r + 0.5f);

    if (a.isEmpty())
        return;
    g.setGradientFill (juce::ColourGradient (colour.brighter (0.13f), x, y, colour.darker (0.09f), x, y + h, false));
    g.fillRoundedRectangle (a, r);

    // The sheen covers 28% of the height up to 40 pixels: a card 100 high gets 28, and from about
    // 143 the cap holds. Its top corners are rounded to follow the body and its lower ones are
    // square, where the gradient has already faded out.
    const float s = juce::jmin (40.0f, 0.28f * h);
    if (s > 0)
    {
        juce::Path sheen;
        sheen.addRoundedRectangle (x, y, w, s, r, r, true, true, false, false);
        g.setGradientFill (juce::ColourGradient (white.withAlpha (0.055f), x, y, white.withAlpha (0.0f), x, y + s, false));
        g.fillPath (sheen);
    }

    g.setColour (white.withAlpha (0.13f * e));
    strokeRounded (g, clampSize (x + 0.5f, y + 0.5f, w - 1, h - 1), r, 1.0f);
    g.setColour (white.withAlpha (0.2f * e));
    // The row is snapped to a whole pixel, and the line starts 0.8 of the radius in from each side
    // to stay clear of the rounded corners.
    const float row = std::floor (y) + 1;
    g.drawHorizontalLine ((int) row, x + 0.8f * r, x + w - 0.8f * r);
}

void chip (juce::Graphics& g, juce::Rectangle<float> a, juce::Colour colour, const juce::String& label,
           const juce::Font& font, float fill, float edge, bool dot)
{
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    // The cap keeps the label readable on strong fills: 0.2 gives 0.31, and from about 0.22
    // upwards the alpha stays at 0.34. A radius of half the height makes the ends round.
    g.setColour (colour.withAlpha (juce::jmin (1.55f * fill, 0.34f)));
    fillRounded (g, a, h / 2);
    g.setColour (colour.withAlpha (0.55f * edge));
    strokeRounded (g, clampSize (x + 0.5f, y + 0.5f, w - 1, h - 1), h / 2, 1.0f);

    float tx = x + 7;
    if (dot)
    {
        g.setColour (colour.brighter (0.3f));
        g.fillEllipse (x + 6, y + h / 2 - 2, 4, 4);
        tx += 6;
    }
    g.setColour (colour.brighter (0.5f));
    g.setFont (font);
    // The label has 7 pixels before it, or 13 with a dot, and 6 after it. In a chip 60 wide that
    // leaves 47 or 41, and a chip too narrow for its margins gets a width of zero.
    g.drawText (label, clampSize (tx, y, x + w - tx - 6, h).toNearestInt(), juce::Justification::centredLeft, true);
}

// Three strokes grow outwards as they fade, at 0.5, 1 and 1.5 times s. They lie outside the area
// given, so the caller must leave room: with s at 1.5 the outermost reaches nearly 3 pixels beyond
// it.
void glowRing (juce::Graphics& g, juce::Rectangle<float> a, juce::Colour colour, float r, float s)
{
    const float alphas[3] = { 0.165f, 0.11f, 0.055f };
    const float grow[3] = { 0.5f, 1.0f, 1.5f };
    for (int i = 0; i < 3; ++i)
    {
        g.setColour (colour.withAlpha (alphas[i]));
        strokeRounded (g, a.expanded (grow[i] * s), r + 1.5f, 1.4f);
    }
}

void spark (juce::Graphics& g, juce::Rectangle<float> a, juce::Colour colour)
{
    // The width alone sets the size of the star; the height serves to find its centre.
    const float R = a.getWidth() / 2;
    const float cx = a.getX() + R, cy = a.getY() + a.getHeight() / 2;
    g.setColour (colour);
    g.fillPath (sparkPath (cx, cy, R, 0.128f * R));
}

// Each control point sits on a diagonal, and the curve is pulled towards it without reaching it.
// With tip 10 and off 1.28 the middle of a side lies 3.14 from the centre on both axes. An off of
// half the tip would give straight sides, and a smaller one pinches the star.
juce::Path sparkPath (float cx, float cy, float tip, float off)
{
    juce::Path p;
    p.startNewSubPath (cx, cy - tip);
    p.quadraticTo (cx + off, cy - off, cx + tip, cy);
    p.quadraticTo (cx + off, cy + off, cx, cy + tip);
    p.quadraticTo (cx - off, cy + off, cx - tip, cy);
    p.quadraticTo (cx - off, cy - off, cx, cy - tip);
    p.closeSubPath();
    return p;
}

void ledMeter (juce::Graphics& g, juce::Rectangle<float> a, float level, juce::Colour lo, juce::Colour hi,
               bool vertical)
{
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    g.setColour (inset);
    fillRounded (g, a, 2.5f);

    // Levels outside 0 to 1 are clamped, so the fill cannot run past the ends. At 0.004 or less
    // just the dark well and its dividing lines are drawn.
    const float v = juce::jlimit (0.0f, 1.0f, level);
    if (v > 0.004f)
    {
        juce::Rectangle<float> fill;
        if (vertical)
        {
            // For a height of 100 and a level of 0.75 the fill starts 25 below the top. The
            // gradient spans the whole meter rather than the fill, so a given height keeps its
            // colour whatever the level.
            const float top = y + (1 - v) * h;
            fill = clampSize (x, top, w, y + h - top);
            g.setGradientFill (juce::ColourGradient (lo, x + w / 2, y + h, hi, x + w / 2, y, false));
        }
        else
        {
            fill = clampSize (x, y, v * w, h);
            g.setGradientFill (juce::ColourGradient (lo, x, y + h / 2, hi, x + w, y + h / 2, false));
        }
        fillRounded (g, fill, 2.0f);

        if (v > 0.66f)
        {
            // The glow at the leading end starts from nothing, so it does not pop in: its alpha is
            // 0 at 0.66, 0.16 at 0.83 and 0.32 at 1. It spills 2 pixels over either side of the
            // meter.
            g.setColour (hi.withAlpha ((v - 0.66f) * 0.32f / 0.34f));
            if (vertical)
                fillRounded (g, clampSize (x - 2, fill.getY(), w + 4, juce::jmin (14.0f, fill.getHeight())), 3.0f);
            else
                fillRounded (g, clampSize (x + juce::jmax (fill.getWidth() - 14, 0.0f), y - 2,
                                           juce::jmin (14.0f, fill.getWidth()), h + 4), 3.0f);
        }

        g.setColour (white.withAlpha (0.22f));
        if (vertical)
            g.fillRect (clampSize (x, fill.getY(), w, 1.5f));
        else
            g.fillRect (clampSize (x + fill.getWidth() - 1.5f, y, 1.5f, h));
    }

    // Dark lines every 3 pixels cut the bar into segments, so they have to come after the fill.
    // They are counted from the end where the level starts; a vertical meter 12 high gets them at
    // 9, 6 and 3 from its top.
    g.setColour (inset.withAlpha (0.85f));
    if (vertical)
        for (float row = y + h - 3; row > y; row -= 3)
            g.fillRect (clampSize (x, row, w, 1));
    else
        for (float col = x + 3; col < x + w; col += 3)
            g.fillRect (clampSize (col, y, 1, h));
}

int sevenSegMask (juce::juce_wchar c)
{
    static const int masks[10] = { 0x7e, 0x30, 0x6d, 0x79, 0x33, 0x5b, 0x5f, 0x70, 0x7f, 0x7b };
    if (c >= '0' && c <= '9')
        return masks[c - '0'];
    return c == '-' ? 0x01 : 0;
}

void sevenSeg (juce::Graphics& g, juce::Rectangle<float> a, const juce::String& label, juce::Colour colour)
{
    // The digits' width at a height: a text wider than the area is drawn
    // smaller (vertically centred) rather than losing its leading digits.
    auto widthAt = [&label] (float height) {
        // These proportions must stay equal to the ones used for drawing below, or the text will
        // not end at the right edge. At height 40 a digit takes 20.8 plus a gap of 7.07, and
        // "-12.5" comes to about 121.
        const float t = juce::jmax (0.115f * height, 1.6f), dw = 0.52f * height, gap = 0.34f * dw;
        float total = 0;
        for (auto p = label.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (juce::CharacterFunctions::isDigit (c) || c == '-')
                total += dw + gap;
            else if (c == '.')
                total += gap / 2 + 1.35f * t;
        }
        return total;
    };
    float H = a.getHeight();
    if (const float full = widthAt (H); full > a.getWidth() && full > 0)
    {
        // Width follows height in proportion until the stroke reaches its floor of 1.6, at a
        // height just under 14. Below that the dot stops shrinking, so the loop takes off quarter
        // pixels until the text fits or the height is down to 1.
        const float fit = H * a.getWidth() / full;
        a = a.withSizeKeepingCentre (a.getWidth(), fit);
        H = fit;
        while (H > 1.0f && widthAt (H) > a.getWidth())
            H -= 0.25f;   // the minimum stroke width keeps the dot a little wide
        a = a.withSizeKeepingCentre (a.getWidth(), H);
    }
    const float t = juce::jmax (0.115f * H, 1.6f);
    const float dw = 0.52f * H, gap = 0.34f * dw, advance = dw + gap;
    const float dot = 1.35f * t, dotAdvance = gap / 2 + dot;
    const float total = widthAt (H);

    const float x = a.getX(), y = a.getY();
    // The text is set against the right edge, so its last digits hold their place as the number
    // grows or shrinks on the left.
    float px = x + a.getWidth() - total;
    const float m = y + H / 2 - t / 2;
    const float rad = 0.45f * t;
    const float half = H / 2 - t;

    for (auto p = label.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '.')
        {
            g.setColour (colour);
            g.fillEllipse (px, y + H - dot, dot, dot);
            px += dotAdvance;
            continue;
        }
        // Other characters are skipped without moving on, just as widthAt gives them no width.
        if (! (juce::CharacterFunctions::isDigit (c) || c == '-'))
            continue;

        const int mask = sevenSegMask (c);
        const juce::Rectangle<float> segs[7] = {
            clampSize (px + 0.6f * t, y, dw - 1.2f * t, t),           // a
            clampSize (px + dw - t, y + 0.6f * t, t, half),          // b
            clampSize (px + dw - t, m + 0.4f * t, t, half),          // c
            clampSize (px + 0.6f * t, y + H - t, dw - 1.2f * t, t),   // d
            clampSize (px, m + 0.4f * t, t, half),                   // e
            clampSize (px, y + 0.6f * t, t, half),                   // f
            clampSize (px + 0.6f * t, m, dw - 1.2f * t, t),           // g
        };
        // The rectangles run from a to g while the mask holds a in bit 6, hence the 6 - s. Unlit
        // segments are still drawn, faintly, as on a real display.
        for (int s = 0; s < 7; ++s)
        {
            const bool lit = (mask >> (6 - s)) & 1;
            g.setColour (lit ? colour : colour.withAlpha (0.1f));
            fillRounded (g, segs[s], rad);
        }
        px += advance;
    }
}

juce::Image dragChip (const juce::String& label, juce::Colour colour)
{
    const auto font = ui (12, 1);
    const int tw = (int) std::floor (measure (font, label));
    // The two cases meet at 30, where 30 + 34 is also 64. Long labels stop at 206, making the chip
    // 240 wide, and the text is shortened when drawn.
    const int W = tw < 30 ? 64 : juce::jmin (tw, 206) + 34;
    juce::Image img (juce::Image::ARGB, 2 * W, 48, true);
    {
        juce::Graphics g (img);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        const juce::Rectangle<float> shape (0.5f, 0.5f, (float) W - 1, 23);
        g.setColour (juce::Colour (0xf011131cu));
        g.fillRoundedRectangle (shape, 11);
        g.setColour (colour.withAlpha (0.2f));
        g.fillRoundedRectangle (shape, 11);
        g.setColour (colour.withAlpha (0.9f));
        g.drawRoundedRectangle (shape, 11, 1.2f);
        g.setColour (colour.brighter (0.25f));
        g.fillEllipse (9, 9, 6, 6);
        g.setColour (white.withAlpha (0.95f));
        g.setFont (font);
        g.drawText (label, juce::Rectangle<float> (21, 0, (float) W - 27, 24), juce::Justification::centredLeft, true);
    }
    // Scale 2: the image holds twice the logical size.
    return img;
}

namespace
{
std::map<juce::uint64, juce::Image>& backdropCache()
{
    static std::map<juce::uint64, juce::Image> cache;
    return cache;
}
} // namespace

int backdropCacheSize()
{
    return (int) backdropCache().size();
}

void clearBackdropCache()
{
    backdropCache().clear();
}

void backdrop (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (area.getWidth() < 2 || area.getHeight() < 2)
        return;

    auto& cache = backdropCache();
    // Width and height share one key without clashing as long as the height stays below 2 to the
    // 24th. Position is left out, so areas of equal size share an image, which is why it is
    // rendered at the origin.
    const juce::uint64 key = ((juce::uint64) (juce::uint32) area.getWidth() << 24) ^ (juce::uint64) area.getHeight();
    auto it = cache.find (key);
    if (it == cache.end())
    {
        // While a window is being resized nearly each paint can bring a new size, and the images
        // are as large as the area. The tenth size empties the cache instead of letting it grow;
        // the iterator is then set afresh by emplace.
        if (cache.size() > 8)
            cache.clear();
        juce::Image img (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics ig (img);
            renderBackdrop (ig, area.withPosition (0, 0));
        }
        it = cache.emplace (key, img).first;
    }
    juce::Graphics::ScopedSaveState save (g);
    g.setOpacity (1.0f); // images take the current colour's opacity
    g.drawImageAt (it->second, area.getX(), area.getY());
}

namespace
{
// Tiles composed into larger sheets once, so that tiling an area takes a few
// dozen image copies instead of a per-pixel tiled fill.
juce::Image sheetOf (const juce::Image& tile, int repeats)
{
    juce::Image sheet (juce::Image::ARGB, tile.getWidth() * repeats, tile.getHeight() * repeats, true);
    juce::Graphics g (sheet);
    for (int y = 0; y < repeats; ++y)
        for (int x = 0; x < repeats; ++x)
            g.drawImageAt (tile, x * tile.getWidth(), y * tile.getHeight());
    return sheet;
}

const juce::Image& dotSheet()
{
    static const juce::Image sheet = sheetOf (dotTile(), 9);
    return sheet;
}

const juce::Image& grainSheet()
{
    static const juce::Image sheet = sheetOf (grain(), 2);
    return sheet;
}

// Draws the sheet repeated across the area, the repeat anchored at (0, 0).
void tileFrom00 (juce::Graphics& g, const juce::Image& sheet, juce::Rectangle<int> area)
{
    const int tw = sheet.getWidth(), th = sheet.getHeight();
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (area);
    g.setOpacity (1.0f);
    // Rounding down, not towards zero, is what covers areas with negative coordinates: with a
    // sheet 252 wide, x = -10 starts at -252, where integer division would start at 0 and leave a
    // strip bare. The clip cuts off what the first and last sheets spill.
    const int x0 = (int) std::floor ((double) area.getX() / tw) * tw;
    const int y0 = (int) std::floor ((double) area.getY() / th) * th;
    for (int y = y0; y < area.getBottom(); y += th)
        for (int x = x0; x < area.getRight(); x += tw)
            g.drawImageAt (sheet, x, y);
}
} // namespace

void renderBackdrop (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto r = area.toFloat();
    const float X = r.getX(), Y = r.getY(), W = r.getWidth(), H = r.getHeight();

    // The base is opaque and must come first. For an area at the origin, as backdrop passes, the
    // blend ends at 55% of the height and stays bg below that.
    g.setGradientFill (juce::ColourGradient (bgHi, X, Y, bg, X, 0.55f * H, false));
    g.fillRect (r);

    juce::ColourGradient wash (accent.withAlpha (0.0f), X, 0.72f * (Y + H), accentB.withAlpha (0.22f), 0.82f * (X + W), Y, false);
    wash.addColour (0.45, accent.withAlpha (0.18f));
    wash.addColour (0.8, accentB.withAlpha (0.2f));
    g.setGradientFill (wash);
    g.fillRect (r);

    // A glow fades to nothing at its radius: only the square round its
    // circle needs filling.
    auto radial = [&] (juce::Colour c, float a, float cx, float cy, float ey)
    {
        // The radius is the distance from the centre to a rim point given by its y. The two lower
        // glows have their rim above the centre, so the difference is negative without the abs.
        const float radius = std::abs (ey - cy);
        g.setGradientFill (juce::ColourGradient (c.withAlpha (a), cx, cy, c.withAlpha (0.0f), cx, ey, true));
        g.fillRect (r.getIntersection ({ cx - radius - 1, cy - radius - 1, 2 * radius + 2, 2 * radius + 2 }));
    };
    radial (accent, 0.28f, X + 0.82f * W, Y + 20, Y + 0.7f * H);
    radial (accentB, 0.21f, X + 0.12f * W, Y + H, Y + 0.38f * H);
    radial (good, 0.08f, X + 0.9f * W, Y + H, Y + 0.55f * H);

    // The texture goes over the glows but under the vignette, which darkens it along with the
    // rest.
    tileFrom00 (g, dotSheet(), area);
    tileFrom00 (g, grainSheet(), area);

    const float vx = X + W / 2, vy = 0.95f * (Y + H / 2);
    juce::ColourGradient vignette (juce::Colours::transparentBlack, vx, vy, black.withAlpha (0.3f), X, Y, true);
    vignette.addColour (0.68, juce::Colours::transparentBlack);
    {
        // Inside 0.68 of its radius the vignette is clear: the square inside
        // that circle needs no filling.
        juce::Graphics::ScopedSaveState save (g);
        // Half the side of the square inscribed in the clear circle, less 2 pixels. An area of
        // 1600 by 1000 has a radius of about 930, a clear circle of 633 and a half side of 445,
        // which spares about half the pixels. On tiny areas the result is not positive and nothing
        // is excluded.
        const float half = 0.68f * juce::Point<float> (vx, vy).getDistanceFrom ({ X, Y }) / std::sqrt (2.0f) - 2.0f;
        if (half > 0)
            g.excludeClipRegion (juce::Rectangle<float> (vx - half, vy - half, 2 * half, 2 * half).getSmallestIntegerContainer().reduced (1));
        g.setGradientFill (vignette);
        g.fillRect (r);
    }
}

const juce::Image& dotTile()
{
    static const juce::Image tile = []
    {
        juce::Image img (juce::Image::ARGB, 28, 28, true);
        juce::Graphics g (img);
        g.setColour (white.withAlpha (0.055f));
        g.fillEllipse (13.2f, 13.2f, 1.7f, 1.7f);
        return img;
    }();
    return tile;
}

const juce::Image& grain()
{
    static const juce::Image tile = []
    {
        juce::Image img (juce::Image::ARGB, 128, 128, true);
        // The fixed seed makes the grain the same on each run. One number is drawn per pixel:
        // about 3.8% turn faintly light, 3.5% faintly dark, and the rest stay clear.
        juce::Random random (1356466705);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
            {
                const float v = random.nextFloat();
                if (v > 0.962f)
                    img.setPixelAt (x, y, juce::Colour ((juce::uint8) 255, 255, 255, (juce::uint8) 14));
                else if (v < 0.035f)
                    img.setPixelAt (x, y, juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) 18));
            }
        return img;
    }();
    return tile;
}

DimScope::DimScope (juce::Graphics& g, bool dim) : graphics (g)
{
    if (dim)
    {
        // A layer fades the finished group as a whole, so overlapping shapes in it do not show
        // through one another as they would if each were drawn at 0.38.
        graphics.beginTransparencyLayer (0.38f);
        opened = true;
    }
}

DimScope::~DimScope()
{
    // Runs on early returns too, and ends a layer only if one was begun. State saved on the same
    // Graphics inside the scope must be restored before this point.
    if (opened)
        graphics.endTransparencyLayer();
}
} // namespace theme

juce::Colour channelColour (const veskdaw::SongTrack& track, int index)
{
    if (track.color.isEmpty())
        return theme::trackColour (index);

    // "ff" in front makes six digits opaque; of more than eight digits the
    // last eight count, and characters that are not hex digits are skipped.
    const auto hex = "ff" + track.color.removeCharacters ("#");
    juce::uint32 argb = 0;

    // Each digit shifts the earlier ones up by four bits, and what passes 32 bits is lost.
    // "#81c995" gives 0xff81c995, while in "#8081c995" the added "ff" is pushed out and 0x8081c995
    // remains.
    for (auto p = hex.getCharPointer(); ! p.isEmpty();)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());
        if (digit >= 0)
            argb = (argb << 4) | (juce::uint32) digit;
    }

    return juce::Colour (argb);
}
