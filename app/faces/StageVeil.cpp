#include "StageVeil.h"

#include <commands/Theme.h>

#include <cmath>
#include <cstdio>

namespace faces
{
namespace
{
juce::Colour white (float a) { return juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, a)); }
juce::Colour black (float a) { return juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, a)); }
juce::Colour argb (juce::uint32 c, float a) { return juce::Colour (c).withAlpha (juce::jlimit (0.0f, 1.0f, a)); }

// One tile of a repeating pattern: a w x h transparent image with `mark`
// drawn into it in white (the fill's alpha gives the strength).
template <typename Fn>
juce::Image tile (int w, int h, Fn mark)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    g.setColour (juce::Colours::white);
    mark (g);
    return img;
}

const juce::Image& dotTile()
{
    static const juce::Image t = tile (24, 24, [] (juce::Graphics& g) { g.fillEllipse (17.0f, 17.0f, 2.0f, 2.0f); });
    return t;
}

const juce::Image& lineTile()
{
    static const juce::Image t = tile (4, 3, [] (juce::Graphics& g) { g.fillRect (0, 0, 4, 1); });
    return t;
}

// Fills `area` with the tile repeated from (ax, ay), at alpha a.
void tiled (juce::Graphics& g, const juce::Image& t, float ax, float ay, float a, juce::Rectangle<float> area)
{
    if (a <= 0.0f || area.isEmpty())
        return;
    g.setTiledImageFill (t, juce::roundToInt (ax), juce::roundToInt (ay), juce::jmin (1.0f, a));
    g.fillRect (area);
}

void screw (juce::Graphics& g, float cx, float cy, float d, juce::Colour body, float a, juce::Colour ring, float ringW,
            float slot, float slotW)
{
    g.setColour (body);
    g.fillEllipse (cx - d / 2, cy - d / 2, d, d);
    g.setColour (ring);
    g.drawEllipse (cx - d / 2, cy - d / 2, d, d, ringW);
    g.setColour (black (0.8f * a));
    g.drawLine (cx - slot, cy + slot, cx + slot, cy - slot, slotW);
}
} // namespace

StageVeil::StageVeil()
{
    setInterceptsMouseClicks (true, false);
    setOpaque (false);
}

juce::String StageVeil::shortNumber (double v)
{
    char buf[32];
    std::snprintf (buf, sizeof (buf), "%.6g", v);
    return buf;
}

int StageVeil::sectionUnder (const std::vector<double>& startBeats, double beat)
{
    int under = -1;
    for (size_t i = 0; i < startBeats.size(); ++i)
        if (startBeats[i] <= beat + 1e-9)
            under = (int) i;
    return under;
}

void StageVeil::paint (juce::Graphics& g)
{
    if (level <= 0.01f)
        return;
    const int w = getWidth(), h = getHeight();
    const auto keyText = juce::String (w) + "x" + juce::String (h) + "|" + stageArea.toString() + "|" + chatArea.toString()
                         + "|" + juce::String (juce::roundToInt (level * 64.0f));
    if (! cache.isValid() || keyText != cacheKey)
    {
        cache = juce::Image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
        juce::Graphics cg (cache);
        renderStatic (cg);
        cacheKey = keyText;
        ++renders;
    }
    g.drawImageAt (cache, 0, 0);
    paintLiveRail (g);
}

void StageVeil::renderStatic (juce::Graphics& g)
{
    const float x = 0.0f, y = 0.0f, w = (float) getWidth(), h = (float) getHeight();
    const float L = level;

    g.setGradientFill (juce::ColourGradient (argb (0xff0b0c13, L), x, y, argb (0xff050609, L), x, y + h, false));
    g.fillRect (x, y, w, h);
    g.setGradientFill (juce::ColourGradient (theme::accentB.withAlpha (0.12f * L), x + w / 2, y - 40.0f,
                                             theme::accentB.withAlpha (0.0f), x + w / 2, y + 0.66f * h, true));
    g.fillRect (x, y, w, h);
    g.setColour (white (0.018f * L));
    for (float gx = x + 72.0f; gx < x + w; gx += 72.0f)
        g.fillRect (gx, y, 1.0f, h);
    for (float gy = y + 72.0f; gy < y + h; gy += 72.0f)
        g.fillRect (x, gy, w, 1.0f);

    if (stageArea.getWidth() >= 1 && L > 0.35f)
    {
        const float k = juce::jmin (1.0f, (L - 0.35f) / 0.65f);
        const auto card = stageArea.toFloat();
        const float bx = card.getX(), by = card.getY(), bw = card.getWidth(), bh = card.getHeight();
        g.setColour (black (0.3f * k));
        g.fillRoundedRectangle (bx - 1.5f, by + 1.5f, juce::jmax (0.0f, bw + 3.0f), juce::jmax (0.0f, bh + 3.0f), 17.0f);
        g.setGradientFill (juce::ColourGradient (argb (0xff181d31, 0.95f * k), bx, by, argb (0xff0d101a, 0.95f * k), bx, by + bh, false));
        g.fillRoundedRectangle (card, 16.0f);
        {
            juce::Graphics::ScopedSaveState save (g);
            juce::Path clip;
            clip.addRoundedRectangle (card, 16.0f);
            g.reduceClipRegion (clip);
            const float sheen = juce::jmin (170.0f, 0.42f * bh);
            g.setGradientFill (juce::ColourGradient (white (0.065f * k), bx, by, white (0.0f), bx, by + sheen, false));
            g.fillRect (bx, by, bw, sheen);
            // dots of diameter 2 at (bx + 18 + 24 i, by + 18 + 24 j); lines every 3 px from by + 2
            tiled (g, dotTile(), bx, by, 0.028f * k, card);
            tiled (g, lineTile(), bx, by + 2.0f, 0.006f * k, card.withTrimmedTop (2.0f));
            for (float rx : { bx + 6.0f, bx + bw - 20.0f })
            {
                const juce::Rectangle<float> rail (rx, by + 10.0f, 14.0f, bh - 20.0f);
                g.setColour (argb (0xff090b10, 0.85f * k));
                g.fillRoundedRectangle (rail, 4.0f);
                g.setColour (white (0.05f * k));
                g.drawRoundedRectangle (rx + 0.5f, by + 10.5f, 13.0f, juce::jmax (0.0f, bh - 21.0f), 4.0f, 1.0f);
                for (float sy = by + 24.0f; sy < by + bh - 18.0f; sy += 46.0f)
                    screw (g, rx + 7.0f, sy, 6.4f, argb (0xff05060a, k), k, white (0.16f * k), 0.9f, 1.9f, 1.0f);
            }
            g.setColour (white (0.055f * k));
            g.fillRect (bx + 14.0f, by + 1.0f, juce::jmax (0.0f, bw - 28.0f), 1.0f);
        }
        g.setColour (white (0.09f * k));
        g.drawRoundedRectangle (card.reduced (0.5f), 16.0f, 1.0f);
        g.setColour (theme::accent.withAlpha (0.12f * k));
        g.drawRoundedRectangle (card.expanded (0.5f), 17.0f, 1.0f);
    }

    if (chatArea.getWidth() >= 1 && L > 0.35f)
    {
        const float k = juce::jmin (1.0f, (L - 0.35f) / 0.65f);
        const float cw = (float) chatArea.getWidth();
        const float left = (float) chatArea.getX() - 0.3f * cw, bandW = 1.6f * cw;
        juce::ColourGradient beam (theme::accentB.withAlpha (0.0f), left, y, theme::accentB.withAlpha (0.0f), left + bandW, y, false);
        beam.addColour (0.5, theme::accentB.withAlpha (0.05f * k));
        g.setGradientFill (beam);
        g.fillRect (left, y, bandW, h);
    }

    g.setGradientFill (juce::ColourGradient (black (0.0f), x + w / 2, y + h / 2, black (0.34f * L), x, y, true));
    g.fillRect (x, y, w, h);

    if (L > 0.4f)
    {
        const float k = juce::jmin (1.0f, (L - 0.4f) / 0.6f);
        tiled (g, lineTile(), x, y + 24.0f, 0.007f * k, { x, y + 24.0f, w, juce::jmax (0.0f, h - 24.0f) });
        g.setGradientFill (juce::ColourGradient (argb (0xff1c1f28, k), x, y, argb (0xff0c0e14, k), x, y + 15.0f, false));
        g.fillRect (x, y, w, 15.0f);
        g.setColour (black (0.28f * k));
        for (float sx = x - 15.0f; sx < x + w; sx += 6.0f)
        {
            g.drawLine (sx, y, sx + 15.0f, y + 15.0f, 1.0f);
            g.drawLine (sx + 15.0f, y, sx, y + 15.0f, 1.0f);
        }
        g.setColour (white (0.055f * k));
        g.fillRect (x, y + 15.0f, w, 1.0f);
        for (auto c : { juce::Point<float> (x + 26, y + 30), juce::Point<float> (x + w - 26, y + 30),
                        juce::Point<float> (x + 26, y + h - 26), juce::Point<float> (x + w - 26, y + h - 26) })
            screw (g, c.x, c.y, 8.0f, argb (0xff0b0c11, k), k, white (0.14f * k), 1.0f, 2.4f, 1.1f);
    }

    if (L > 0.5f)
    {
        g.setColour (theme::accent.withAlpha ((L - 0.5f) * 0.56f));
        const float len = 26.0f, t = 1.4f, in = 18.0f;
        g.fillRect (x + in, y + in, len, t);
        g.fillRect (x + in, y + in, t, len);
        g.fillRect (x + w - in - len, y + in, len, t);
        g.fillRect (x + w - in - t, y + in, t, len);
        g.fillRect (x + in, y + h - in - t, len, t);
        g.fillRect (x + in, y + h - in - len, t, len);
        g.fillRect (x + w - in - len, y + h - in - t, len, t);
        g.fillRect (x + w - in - t, y + h - in - len, t, len);
    }
}

juce::Rectangle<float> StageVeil::liveRailBounds() const
{
    if (level <= 0.55f)
        return {};
    const float x = 0.0f, y = 0.0f;
    if (! chatArea.isEmpty() && (float) chatArea.getX() - 10.0f <= x + 24.0f + 152.0f)
        return {};
    const float base = key.isNotEmpty() ? 172.0f : 142.0f;
    const float list = sectionNames.isEmpty() ? 0.0f : (float) juce::jmin (sectionNames.size(), 10) * 17.0f + 30.0f;
    return { x + 24.0f, y + 18.0f, 152.0f, juce::jmin (base + list, (float) getHeight() - 40.0f) };
}

void StageVeil::paintLiveRail (juce::Graphics& g)
{
    const auto panel = liveRailBounds();
    if (panel.isEmpty())
        return;
    const float k = juce::jmin (1.0f, (level - 0.55f) / 0.35f);
    g.setColour (argb (0xff0c0e15, 0.8f * k));
    g.fillRoundedRectangle (panel, 10.0f);
    g.setColour (theme::accent.withAlpha (0.14f * k));
    g.drawRoundedRectangle (panel.getX() + 0.5f, panel.getY() + 0.5f, 151.0f, panel.getHeight() - 1.0f, 10.0f, 1.0f);

    const float cl = panel.getX() + 14.0f, ct = panel.getY() + 12.0f;
    theme::spark (g, juce::Rectangle<float> (8.0f, 8.0f).withCentre ({ cl + 4.0f, ct + 5.0f }), theme::agent.withAlpha (k));
    g.setFont (theme::caps (8.5f));
    g.setColour (theme::text.withAlpha (0.82f * k));
    g.drawText ("SESSION", juce::Rectangle<float> (cl + 13.0f, ct, 111.0f, 11.0f), juce::Justification::centredLeft, true);
    float cursor = ct + 22.0f;

    auto fact = [&] (const juce::String& label, const juce::String& value, juce::Colour c) {
        g.setFont (theme::ui (8.0f));
        g.setColour (theme::textMute.withAlpha (0.65f * k));
        g.drawText (label, juce::Rectangle<float> (cl, cursor, 124.0f, 10.0f), juce::Justification::topLeft, false);
        g.setFont (theme::mono (13.0f, 1));
        g.setColour (c.withAlpha (k));
        g.drawText (value, juce::Rectangle<float> (cl, cursor + 9.0f, 124.0f, 15.0f), juce::Justification::topLeft, false);
        cursor += 30.0f;
    };
    fact ("TEMPO", shortNumber (bpm) + " BPM", theme::accent);
    if (key.isNotEmpty())
        fact ("KEY", key.toUpperCase(), theme::accentB);
    fact ("LENGTH", juce::String (lengthBars) + " BARS", theme::text);
    fact ("TRACKS", juce::String (trackCount), theme::text);

    if (sectionNames.isEmpty())
        return;
    g.setColour (white (0.06f * k));
    g.fillRect (cl, cursor, 124.0f, 1.0f);
    cursor += 9.0f;
    g.setFont (theme::ui (8.0f));
    g.setColour (theme::textMute.withAlpha (0.65f * k));
    g.drawText ("ARRANGEMENT", juce::Rectangle<float> (cl, cursor, 124.0f, 10.0f), juce::Justification::topLeft, false);
    cursor += 14.0f;
    for (int i = 0; i < sectionNames.size() && cursor < panel.getBottom() - 12.0f; ++i)
    {
        const auto& name = sectionNames[i];
        const auto c = theme::sectionColour (name);
        const bool current = i == currentSection;
        if (current)
        {
            g.setColour (c.withAlpha (0.16f * k));
            g.fillRoundedRectangle (cl, cursor, 124.0f, 15.0f, 4.0f);
        }
        g.setColour (c.withAlpha ((current ? 1.0f : 0.7f) * k));
        g.fillEllipse (cl + 2.0f, cursor + 5.5f, 4.0f, 4.0f);
        g.setFont (current ? theme::ui (9.5f, 1) : theme::ui (9.5f));
        g.setColour ((current ? theme::text : theme::textDim).withAlpha (k));
        g.drawText (name, juce::Rectangle<float> (cl + 12.0f, cursor, 112.0f, 15.0f), juce::Justification::centredLeft, true);
        cursor += 17.0f;
    }
}
} // namespace faces
