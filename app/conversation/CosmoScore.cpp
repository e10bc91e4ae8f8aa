/*
 * Paints an animated band of music notation along the bottom of an area: motes, a waving five-line
 * staff, nine drifting notes and a fade, in that order. draw() works out every position from the
 * elapsed seconds and keeps no animation state, so equal times and sizes give equal positions.
 * Only the glyph outlines stay between frames, in glyphPath()'s cache. glow scales the opacity of
 * each layer.
 */
#include "CosmoScore.h"

#include <commands/look/Theme.h>

#include <MusicTypeface.h>

#include <cmath>
#include <map>

namespace veskdaw::cosmo
{
namespace
{
// Each note glyph fades between two shapes as it drifts (SMuFL code points).
constexpr juce::juce_wchar glyphA[9] = { 0xE050, 0xECA5, 0xECA7, 0xECA9, 0xE4E5, 0xECA5, 0xE262, 0xECA7, 0xE0A4 };
// Paired with glyphA by index. Where both hold the same code, draw() paints one steady glyph
// instead of a crossfade.
constexpr juce::juce_wchar glyphB[9] = { 0xE050, 0xECA7, 0xECA9, 0xECA3, 0xE4E6, 0xECA9, 0xE262, 0xECA5, 0xECA7 };

// floor() brings negative values into range as well: wrap (-3, 10) is 7. A span of zero or less
// returns v and avoids the division.
float wrap (float v, float span) { return span <= 0.0f ? v : v - span * std::floor (v / span); }

// A glyph's outline at a size, made once (message thread only): the frames
// only fill paths.
const juce::Path& glyphPath (const juce::Font& font, juce::juce_wchar code, float size)
{
    static std::map<std::pair<int, int>, juce::Path> cache;
    // The size is keyed in tenths, so 23.4 becomes 234. The font is not in the key, so all calls
    // must use the same one.
    const auto key = std::make_pair ((int) code, juce::roundToInt (size * 10.0f));
    auto it = cache.find (key);
    if (it == cache.end())
    {
        juce::GlyphArrangement ga;
        ga.addLineOfText (font.withHeight (size), juce::String::charToString (code), 0.0f, 0.0f);
        juce::Path p;
        ga.createPath (p);
        it = cache.emplace (key, std::move (p)).first;
    }
    // Inserting into a std::map moves no elements, so references handed out earlier stay valid.
    return it->second;
}

void drawGlyph (juce::Graphics& g, const juce::Font* font, juce::juce_wchar code, juce::Point<float> at, float size,
                float tilt, juce::Colour c)
{
    // A soft shadow under every note.
    g.setColour (juce::Colours::black.withAlpha (c.getFloatAlpha() * 0.5f));
    g.fillEllipse (at.x - size * 0.28f, at.y + size * 0.16f, size * 0.56f, size * 0.16f);
    g.setColour (c);
    // Without a music font a plain note head and stem are drawn; code and tilt are then unused.
    if (font == nullptr)
    {
        const float r = size * 0.17f;
        g.fillEllipse (at.x - r, at.y - r * 0.75f, 2.0f * r, 1.5f * r);
        g.fillRect (at.x + r - 1.0f, at.y - 14.0f, 1.0f, 14.0f);
        return;
    }
    // Rotation comes before translation, so the glyph tilts about its own origin and not about the
    // component's corner.
    g.fillPath (glyphPath (*font, code, size), juce::AffineTransform::rotation (tilt).translated (at.x - size * 0.2f, at.y));
}
} // namespace

bool drawn (float width, float height, float glow) noexcept
{
    return glow > 0.01f && width >= 160.0f && height >= 148.0f;
}

void draw (juce::Graphics& g, float w, float h, float glow, double seconds)
{
    if (! drawn (w, h, glow))
        return;
    const float y0 = h - bandHeight;
    juce::Graphics::ScopedSaveState save (g);
    // The clip keeps the shapes inside the band; the saved state above restores the caller's clip
    // on return.
    g.reduceClipRegion (juce::Rectangle<float> (0.0f, y0, w, bandHeight).getSmallestIntegerContainer());
    const float t = (float) seconds;
    // Swings between 0 and 1 about every 27 seconds and drives the tint and the brightness of
    // motes and notes.
    const float b = 0.5f + 0.5f * std::sin (0.23f * t);
    const auto tint = theme::agent.interpolatedWith (juce::Colour (0xff58b7ff), 0.55f * b);

    // Motes: near ones larger and brighter, far ones smaller.
    for (int j = 0; j < 26; ++j)
    {
        const float phase = 2.399963f * (float) j;
        const bool near = (j % 2) == 1;
        const float depth = near ? 1.0f : 0.55f, size = near ? 1.6f : 1.0f;
        // The 24 extra pixels, shifted by 12, let a mote wrap out of sight: at width 160 x runs
        // from -12 to 172.
        const float x = wrap (phase * 53.0f + t * (4.0f + 6.0f * b) * depth, w + 24.0f) - 12.0f;
        const float y = y0 + 14.0f + 40.0f + 40.0f * std::sin (phase + 0.31f * t * depth);
        const float alpha = (0.04f + 0.1f * (0.5f + 0.5f * std::sin (phase * 1.7f + 0.5f * t))) * b * depth * glow;
        g.setColour (tint.withAlpha (alpha));
        g.fillEllipse (x - size, y - size, 2.0f * size, 2.0f * size);
    }

    // The staff: five wavy lines.
    const float mid = y0 + 56.16f;
    for (int j = -2; j <= 2; ++j)
    {
        juce::Path p;
        for (float x = -8.0f; x <= w + 8.0f; x += 14.0f)
        {
            // The last term grows with the line's distance from the middle, so the outer lines
            // spread and close while the middle one only waves.
            const float y = mid + 5.2f * (float) j + 7.0f * std::sin (0.011f * x + 0.37f * t)
                            + 3.0f * std::sin (0.023f * x - 0.21f * t) + 1.3f * (float) j * std::sin (0.05f * x + 0.5f * t);
            if (x <= -8.0f)
                p.startNewSubPath (x, y);
            else
                p.lineTo (x, y);
        }
        g.setColour (tint.withAlpha ((j == 0 ? 0.16f : 0.10f) * glow));
        g.strokePath (p, juce::PathStrokeType (j == 0 ? 1.1f : 0.8f));
    }

    // Notes drifting along the staff.
    const auto tf = musicTypeface();
    const juce::Font font = tf != nullptr ? juce::Font (tf) : juce::Font();
    for (int j = 0; j < 9; ++j)
    {
        const float phase = 2.399963f * (float) j;
        // Past the first note only four sizes occur, 21 to 28.2, which keeps the outline cache
        // small.
        const float size = j == 0 ? 34.0f : 21.0f + 2.4f * (float) (j % 4);
        const float x = wrap ((float) j * 97.0f + t * (9.0f + 2.0f * (float) (j % 3)), w + 90.0f) - 45.0f;
        const float y = mid + 10.0f * std::sin (phase + 0.6f * t) + (j == 0 ? 8.0f : 0.0f);
        const float tilt = 0.16f * std::sin (phase * 0.7f + 0.45f * t);
        const float mix = 0.5f + 0.5f * std::sin (phase + 0.3f * t);
        const float alpha = (0.22f + 0.12f * b) * glow;
        if (glyphA[j] == glyphB[j])
            drawGlyph (g, tf != nullptr ? &font : nullptr, glyphA[j], { x, y }, size, tilt, tint.withAlpha (alpha));
        else
        {
            // The two opacities add up to alpha: a mix of 0.25 gives the first shape three
            // quarters and the second one quarter.
            drawGlyph (g, tf != nullptr ? &font : nullptr, glyphA[j], { x, y }, size, tilt, tint.withAlpha (alpha * (1.0f - mix)));
            drawGlyph (g, tf != nullptr ? &font : nullptr, glyphB[j], { x, y }, size, tilt, tint.withAlpha (alpha * mix));
        }
    }

    // A fade over the band's top.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0a0b12).withAlpha (0.0f), 0.0f, y0,
                                             juce::Colour (0xff0a0b12).withAlpha (0.2f * glow), 0.0f, y0 + 24.0f, false));
    g.fillRect (0.0f, y0, w, 24.0f);
}

} // namespace veskdaw::cosmo
