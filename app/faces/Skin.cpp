/*
 * Turns a plug-in's name into a look and paints that look. skinFor derives two colours from the
 * name's family colour and stores the word kindOf picks; paintBackdrop later compares that word
 * with its own literals to choose a motif. The two lists of words must therefore stay in step: a
 * kind without a branch of its own gets the slanted strokes at the end. No state survives a call,
 * and the random numbers come from fixed seeds, so repainting doesn't make the picture flicker.
 */
#include "Skin.h"

#include <commands/look/Theme.h>

#include <cmath>

namespace faces
{
namespace
{
// The comparison is case-sensitive, so the caller passes text already in lower case, and the words
// must be lower case too.
bool containsAny (const juce::String& s, std::initializer_list<const char*> words)
{
    for (auto* w : words)
        if (s.contains (w))
            return true;
    return false;
}

juce::PathStrokeType stroke (float width, juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::butt)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, cap);
}
} // namespace

// The first matching rule wins, so the order of the tests is part of the result: "Bass Drum" is a
// drum because drums are tested before basses, and "fx_gain" is a utility because "gain" is tested
// before the prefix.
juce::String kindOf (const juce::String& name)
{
    const auto n = name.toLowerCase();
    // The short form counts only as the whole name or its first word; a plain search for "eq"
    // would also catch "Sequencer".
    if (n.contains ("equal") || n == "eq" || n.startsWith ("eq "))
        return "eq";
    if (containsAny (n, { "compress", "limit" }))
        return "dynamics";
    if (n.contains ("sampler"))
        return "sampler";
    if (containsAny (n, { "volume", "trim" }))
        return "utility";
    if (containsAny (n, { "gain", "pan", "level" }))
        return "utility";
    if (n.startsWith ("fx_"))
        return "effect";
    if (containsAny (n, { "kick", "snare", "hat", "clap", "perc", "drum" }))
        return "drum";
    if (containsAny (n, { "bass", "sub", "reese" }))
        return "bass";
    // Tested before the keys, so "Keypad" becomes a pad.
    if (containsAny (n, { "pad", "string", "vox" }))
        return "pad";
    if (containsAny (n, { "key", "organ", "clav", "rhodes", "piano" }))
        return "keys";
    return "voice";
}

Skin skinFor (const juce::String& name)
{
    const auto family = theme::familyColour (name);
    Skin s;
    s.primary = family.brighter (0.1f);
    // The hue turns by 0.09 of a full circle, about 32 degrees, which keeps the second colour
    // related to the first yet distinct from it.
    s.secondary = family.withRotatedHue (0.09f).darker (0.15f);
    s.kind = kindOf (name);
    s.accent = juce::Colour (0x00000000u);
    return s;
}

void paintBackdrop (juce::Graphics& g, juce::Rectangle<float> area, const Skin& skin, float top)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float by = y + top;
    // A top strip taller than the area leaves a height of 0 rather than a negative one: with h =
    // 20 and top = 30, bh is 0 and bottom equals by.
    const float bh = juce::jmax (0.0f, y + h - by);
    const float bottom = by + bh;
    // withAlpha replaces the colour's own alpha, so the figures passed below are the final
    // opacities.
    auto P = [&skin] (float a) { return skin.primary.withAlpha (a); };
    auto S = [&skin] (float a) { return skin.secondary.withAlpha (a); };
    auto W = [] (float a) { return juce::Colours::white.withAlpha (a); };

    g.setGradientFill (juce::ColourGradient (theme::panel.brighter (0.03f), x, by, theme::panel.darker (0.1f), x, bottom, false));
    g.fillRect (juce::Rectangle<float> (x, by, w, bh));

    // Seeded from the primary colour, so a skin gets the same dots at every repaint.
    juce::Random rnd ((juce::int64) skin.primary.getARGB());
    const auto& kind = skin.kind;

    if (kind == "drum")
    {
        const float cx = x + 0.22f * w, cy = bottom - 8.0f;
        const float radii[] = { 26, 52, 78, 104, 130 };
        const float alphas[] = { 0.084f, 0.068f, 0.052f, 0.036f, 0.02f };
        for (int i = 0; i < 5; ++i)
        {
            g.setColour (P (alphas[i]));
            g.drawEllipse (cx - radii[i], cy - radii[i], 2 * radii[i], 2 * radii[i], 2.2f);
        }
        g.setColour (P (0.1f));
        for (int i = 0; i < 14; ++i)
        {
            // Each dot takes two numbers from the sequence, x before y; an extra draw in between
            // would move all later dots.
            const float dx = x + rnd.nextFloat() * w;
            const float dy = by + rnd.nextFloat() * bh;
            g.fillEllipse (dx - 1.25f, dy - 1.25f, 2.5f, 2.5f);
        }
    }
    else if (kind == "bass")
    {
        const float yb = bottom - 18.0f;
        struct Wave { float base, amp, freq, phase, width, alpha; };
        const Wave waves[] = { { yb, 10.0f, 0.016f, 0.0f, 3.4f, 0.1f },
                               { yb - 26.0f, 7.5f, 0.013f, 1.7f, 2.6f, 0.075f },
                               { yb - 52.0f, 5.0f, 0.01f, 3.4f, 1.8f, 0.05f } };
        for (auto& wv : waves)
        {
            juce::Path p;
            for (float px = x; px <= x + w; px += 3.0f)
            {
                const float py = wv.base - wv.amp * std::sin (wv.freq * px + wv.phase);
                if (p.isEmpty()) p.startNewSubPath (px, py); else p.lineTo (px, py);
            }
            g.setColour (P (wv.alpha));
            g.strokePath (p, stroke (wv.width));
        }
    }
    else if (kind == "pad")
    {
        const float bases[] = { 0.35f, 0.51f, 0.67f, 0.83f };
        const float phases[] = { 0.0f, 2.1f, 4.2f, 6.3f };
        for (int i = 0; i < 4; ++i)
        {
            juce::Path p;
            // Starting and ending on the bottom edge closes the area under the curve. The four
            // translucent layers overlap, so the tint builds up downwards.
            p.startNewSubPath (x, bottom);
            for (float px = x; px <= x + w; px += 4.0f)
                p.lineTo (px, by + bases[i] * bh + 14.0f * std::sin (0.012f * px + phases[i]));
            p.lineTo (x + w, bottom);
            p.closeSubPath();
            g.setColour (i % 2 == 0 ? P (0.05f) : S (0.05f));
            g.fillPath (p);
        }
    }
    else if (kind == "keys")
    {
        const float kh = juce::jmin (bh, 26.0f);
        // With bh of 26 or more the keys are 18 px high and end 4 px above the bottom.
        const float kt = bottom - kh + 4.0f;
        const float kw = juce::jmax (0.0f, w - 20.0f) / 21.0f;
        const float kx = x + 10.0f;
        const float wh = juce::jmax (0.0f, kh - 8.0f);
        for (int i = 0; i < 21; ++i)
        {
            g.setColour (W (0.05f));
            g.fillRoundedRectangle (kx + i * kw + 0.8f, kt, kw - 1.6f, wh, 1.5f);
            const int m = i % 7;
            // In each group of seven white keys, the third and seventh have no black key after
            // them, as on a piano.
            if (m != 2 && m != 6)
            {
                g.setColour (P (0.13f));
                g.fillRoundedRectangle (kx + i * kw + 0.62f * kw, kt, 0.7f * kw, 0.6f * wh, 1.2f);
            }
        }
    }
    else if (kind == "effect")
    {
        const float yb = bottom - 22.0f;
        g.setColour (P (0.14f));
        g.drawLine (x + 12.0f, yb, x + w - 12.0f, yb, 1.6f);
        for (float f : { 0.16f, 0.38f, 0.6f, 0.82f })
        {
            const float cx = x + f * w;
            g.setColour (P (0.22f));
            g.fillEllipse (cx - 3.5f, yb - 3.5f, 7.0f, 7.0f);
            g.setColour (S (0.12f));
            g.drawEllipse (cx - 7.0f, yb - 7.0f, 14.0f, 14.0f, 1.0f);
        }
    }
    else if (kind == "eq")
    {
        const float ix = x + 14.0f, iy = by + 18.0f, iw = juce::jmax (0.0f, w - 28.0f), ih = juce::jmax (0.0f, bh - 36.0f);
        g.setColour (W (0.035f));
        for (float f : { 0.12f, 0.3f, 0.5f, 0.7f, 0.88f })
            g.drawLine (ix + f * iw, iy, ix + f * iw, iy + ih, 1.0f);
        const float cy = iy + 0.5f * ih;
        g.setColour (W (0.05f));
        g.drawLine (ix, cy, ix + iw, cy, 1.0f);
        juce::Path p;
        p.startNewSubPath (ix, cy + 6.0f);
        // The test of iw stops the loop in an area 28 px wide or less, where t would be 0 / 0.
        for (float px = ix; px <= ix + iw && iw > 0.0f; px += 3.0f)
        {
            const float t = (px - ix) / iw;
            const float bell = (6.5f * (t - 0.42f));
            // A bell 26 px high centred at t = 0.42 plus a smooth 6 px step around t = 0.78,
            // subtracted because y grows downwards. At t = 0.42 this gives about cy - 20, where
            // the first handle is drawn; at t = 1 it is back near cy.
            p.lineTo (px, cy + 6.0f - 26.0f * std::exp (-bell * bell) - 6.0f / (1.0f + std::exp (-18.0f * (t - 0.78f))));
        }
        g.setColour (P (0.22f));
        g.strokePath (p, stroke (2.4f));
        g.setColour (S (0.3f));
        g.fillEllipse (ix + 0.42f * iw - 4.0f, cy - 20.0f - 4.0f, 8.0f, 8.0f);
        g.fillEllipse (ix + 0.78f * iw - 4.0f, cy + 4.4f - 4.0f, 8.0f, 8.0f);
    }
    else if (kind == "dynamics")
    {
        const float ix = x + 18.0f, iy = by + 16.0f, iw = juce::jmax (0.0f, w - 36.0f), ih = juce::jmax (0.0f, bh - 32.0f);
        g.setColour (W (0.04f));
        g.drawLine (ix, iy + ih, ix + iw, iy, 1.0f);
        const float kx = ix + 0.55f * iw, ky = iy + ih - 0.55f * ih;
        juce::Path p;
        p.startNewSubPath (ix, iy + ih);
        p.lineTo (kx, ky);
        // Past the knee the curve climbs 0.13 of the height over the remaining 0.45 of the width,
        // a slope of about 0.29 against the diagonal's 1.
        p.lineTo (ix + iw, ky - 0.13f * ih);
        g.setColour (P (0.24f));
        g.strokePath (p, stroke (2.4f, juce::PathStrokeType::rounded));
        g.setColour (S (0.35f));
        g.fillEllipse (kx - 4.0f, ky - 4.0f, 8.0f, 8.0f);
        const float alphas[] = { 0.16f, 0.14f, 0.12f, 0.10f, 0.08f, 0.06f };
        for (int k = 0; k < 6; ++k)
        {
            g.setColour (P (alphas[k]));
            // The bars run leftwards from the right edge, growing from 8 to 23 px as they fade.
            g.fillRect (ix + iw - 10.0f - 7.0f * k, iy, 3.5f, 8.0f + 3.0f * k);
        }
    }
    else if (kind == "sampler")
    {
        const float ix = x + 14.0f, iy = by + 20.0f, iw = juce::jmax (0.0f, w - 28.0f), ih = juce::jmax (0.0f, bh - 40.0f);
        const float my = iy + 0.5f * ih;
        // A fixed seed of its own, so sampler skins share one waveform whatever their colour.
        juce::Random wave (5904334);
        const float bw = iw / 46.0f;
        for (int j = 0; j < 46; ++j)
        {
            const float e = std::abs (std::sin (0.33f * j)) * 0.75f + 0.25f;
            const float r = 0.55f + 0.45f * wave.nextFloat();
            // e lies between 0.25 and 1 and r between 0.55 and 1, so a bar never exceeds ih and
            // never shrinks below about 0.14 of it.
            const float hj = e * ih * r;
            // Integer division makes runs of 12 bars: 0 to 11 primary, 12 to 23 secondary, and so
            // on.
            g.setColour ((j / 12) % 2 == 1 ? S (0.16f) : P (0.14f));
            g.fillRoundedRectangle (ix + j * bw + 0.8f, my - hj / 2.0f, bw - 1.6f, hj, 1.2f);
        }
        g.setColour (P (0.3f));
        // Five markers bound four equal slices, hence the inclusive end.
        for (int k = 0; k <= 4; ++k)
        {
            const float mx = ix + k * iw / 4.0f;
            g.drawLine (mx, iy - 6.0f, mx, iy + ih + 6.0f, 1.0f);
            g.fillEllipse (mx - 2.5f, iy - 9.0f, 5.0f, 5.0f);
        }
    }
    else if (kind == "utility")
    {
        const float ix = x + 24.0f, iy = by + 18.0f, iw = juce::jmax (0.0f, w - 48.0f), ih = juce::jmax (0.0f, bh - 36.0f);
        const float tracks[] = { 0.14f, 0.38f, 0.62f, 0.86f };
        const float caps[] = { 0.25f, 0.41f, 0.57f, 0.73f };
        for (int i = 0; i < 4; ++i)
        {
            const float tx = ix + tracks[i] * iw;
            g.setColour (W (0.05f));
            g.drawLine (tx, iy, tx, iy + ih, 1.0f);
            g.setColour (P (0.2f));
            // The caps sit lower from left to right: with ih = 100 their centres are 25, 41, 57
            // and 73 px below iy.
            g.fillRoundedRectangle (tx - 7.0f, iy + caps[i] * ih - 3.0f, 14.0f, 6.0f, 2.0f);
        }
    }
    else
    {
        g.setColour (P (0.055f));
        // The strokes lean right by 0.7 of bh, so they start bh left of the area to cover its
        // upper left corner as well.
        for (float sx = x - bh; sx < x + w; sx += 26.0f)
        {
            juce::Path p;
            p.startNewSubPath (sx, bottom);
            p.lineTo (sx + 0.7f * bh, by + 10.0f);
            g.strokePath (p, stroke (7.0f));
        }
    }
}
} // namespace faces
