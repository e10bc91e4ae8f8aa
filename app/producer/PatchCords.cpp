#include "producer/PatchCords.h"

#include <cmath>

namespace veskdaw
{

using Pt = juce::Point<float>;

namespace cords
{
juce::Path hangPath (Pt A, Pt dA, Pt B, Pt dB, float sag, float sway, float lead)
{
    const Pt a1 = A + dA * lead, b1 = B + dB * lead;
    const float s = juce::jmax (sag, 2.0f);
    const float f = a1.y > b1.y ? 0.42f : 0.58f;
    const Pt L (a1.x + (b1.x - a1.x) * f + sway, juce::jmax (a1.y, b1.y) + s);
    const float c = 1.1f * lead;
    juce::Path p;
    p.startNewSubPath (A);
    p.lineTo (a1);
    p.cubicTo (a1 + dA * c, { L.x - 0.45f * (L.x - a1.x), L.y }, L);
    p.cubicTo ({ L.x + 0.45f * (b1.x - L.x), L.y }, b1 + dB * c, b1);
    p.lineTo (B);
    return p;
}

juce::Path routedPath (Pt A, Pt dA, Pt B, Pt dB, const std::vector<Pt>& via, float lead, float sway)
{
    std::vector<Pt> P;
    P.push_back (A);
    P.push_back (A + dA * lead);
    const int m = (int) via.size();
    for (int k = 1; k <= m; ++k)
        P.push_back (via[(size_t) k - 1]
                     + Pt (sway * std::sin ((float) k * juce::MathConstants<float>::pi / (float) (m + 1)), 0.0f));
    P.push_back (B + dB * lead);
    P.push_back (B);
    const int N = (int) P.size();

    juce::Path path;
    path.startNewSubPath (P[0]);
    path.lineTo (P[1]);
    for (int i = 2; i <= N - 2; ++i)
    {
        const Pt C = P[(size_t) i], Pp = P[(size_t) i - 1], Pn = P[(size_t) i + 1];
        const Pt u = C - Pp, v = Pn - C;
        const float w = u.getDistanceFromOrigin(), dv = v.getDistanceFromOrigin();
        float r = juce::jmin (0.42f * w, 24.0f);
        if (w > 0.5f && dv > 0.5f)
        {
            r = juce::jmin (r, 0.42f * dv);
            if (r > 1.0f)
            {
                const Pt F = C + (Pp - C) * (r / w);
                if (std::abs (u.y) < 8.0f && w > 56.0f)
                {
                    const Pt ctrl = (Pp + F) * 0.5f + Pt (0.0f, juce::jmin (0.06f * w, 12.0f));
                    path.quadraticTo (ctrl, F);
                }
                else
                    path.lineTo (F);
                path.quadraticTo (C, C + v * (r / dv));
                continue;
            }
        }
        path.lineTo (C);
    }
    path.lineTo (P[(size_t) N - 1]);
    return path;
}

float phaseOf (const juce::String& key)
{
    const auto h = (long long) key.hashCode();
    return (float) (std::llabs (h) % 628) * 0.01f;
}

float sagOf (const PatchWire& w, float clock, float phase)
{
    const auto d = w.to - w.from;
    return juce::jmin (0.12f * std::abs (d.x) + 8.0f + 0.025f * std::abs (d.y), 46.0f) * w.slack
           + 0.4f * std::sin (0.8f * clock + phase);
}

float swayOf (float clock, float phase, float wobble)
{
    return std::sin (0.7f * clock + phase) + 0.9f * wobble * std::sin (4.6f * clock + phase);
}

std::pair<float, float> flowFractions (float clock, float flow, float phase)
{
    const float pos = clock * flow * 0.11f + phase * 0.1f;
    return { std::fmod (pos, 1.0f), std::fmod (pos + 0.5f, 1.0f) };
}
} // namespace cords

namespace
{
// The field's kept frame: the cords rendered into an image as the window's
// buffered panels are, but handed to the window only within the cords'
// boxes (the rest of the field is clear), so a frame blends the cords' area
// and not the whole body of the window the field lies over.
struct CordFrame final : juce::CachedComponentImage
{
    explicit CordFrame (PatchField& f) : field (f) {}

    void paint (juce::Graphics& g) override
    {
        juce::RectangleList<int> ink;
        const auto bounds = field.getLocalBounds();
        for (const auto& c : field.getCords())
            ink.addWithoutMerging (PatchField::repaintBox (c).getIntersection (bounds));
        if (ink.isEmpty())
            return;
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto imageBounds = bounds * scale;
        if (image.isNull() || image.getBounds() != imageBounds)
        {
            image = juce::Image (juce::Image::ARGB, juce::jmax (1, imageBounds.getWidth()), juce::jmax (1, imageBounds.getHeight()), true);
            valid.clear();
        }
        if (! valid.containsRectangle (bounds))
        {
            juce::Graphics ig (image);
            auto& lg = ig.getInternalContext();
            lg.addTransform (juce::AffineTransform::scale (scale));
            for (const auto& r : valid)
                lg.excludeClipRectangle (r);
            lg.setFill (juce::Colours::transparentBlack);
            lg.fillRect (bounds, true);
            lg.setFill (juce::Colours::black);
            field.paintEntireComponent (ig, true);
        }
        valid = bounds;
        juce::Graphics::ScopedSaveState save (g);
        if (! g.reduceClipRegion (ink))
            return;
        g.setColour (juce::Colours::black.withAlpha (field.getAlpha()));
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) bounds.getWidth() / (float) imageBounds.getWidth(),
                                                                     (float) bounds.getHeight() / (float) imageBounds.getHeight()),
                                false);
    }

    bool invalidateAll() override
    {
        valid.clear();
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        valid.subtract (area);
        return true;
    }
    void releaseResources() override { image = juce::Image(); }

    PatchField& field;
    juce::Image image;
    juce::RectangleList<int> valid;
};
} // namespace

PatchField::PatchField()
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
    setCachedComponentImage (new CordFrame (*this));
}

void PatchField::setWires (std::vector<PatchWire> wires)
{
    std::vector<Live> next;
    next.reserve (wires.size());
    for (auto& w : wires)
    {
        Live l;
        static_cast<PatchWire&> (l) = std::move (w);
        l.phase = cords::phaseOf (l.key);
        l.wobble = 8.0f;
        for (auto& old : cords)
            if (old.key == l.key)
            {
                const bool calm = old.from.getDistanceFrom (l.from) <= 14.0f && old.to.getDistanceFrom (l.to) <= 14.0f;
                l.wobble = calm ? old.wobble : juce::jmax (5.0f, old.wobble);
                break;
            }
        next.push_back (std::move (l));
    }
    const bool cleared = next.empty() && ! cords.empty();
    cords = std::move (next);
    if (cleared)
        repaint();
}

juce::Rectangle<int> PatchField::repaintBox (const PatchWire& w)
{
    float x0 = juce::jmin (w.from.x, w.to.x), x1 = juce::jmax (w.from.x, w.to.x);
    float y0 = juce::jmin (w.from.y, w.to.y), y1 = juce::jmax (w.from.y, w.to.y);
    for (auto& v : w.via)
    {
        x0 = juce::jmin (x0, v.x);
        x1 = juce::jmax (x1, v.x);
        y0 = juce::jmin (y0, v.y);
        y1 = juce::jmax (y1, v.y);
    }
    auto box = juce::Rectangle<float>::leftTopRightBottom (x0, y0, x1, y1).expanded (32.0f);
    box.setHeight (box.getHeight() + 54.0f);
    return box.getSmallestIntegerContainer();
}

void PatchField::tick()
{
    if (! isVisible() || cords.empty())
        return;
    clock += 0.033f;
    if (clock > 6283.0f)
        clock -= 6283.0f;
    for (auto& c : cords)
    {
        c.wobble *= 0.94f;
        repaint (repaintBox (c));
    }
}

juce::Path PatchField::pathOf (const Live& c) const
{
    const float sway = cords::swayOf (clock, c.phase, c.wobble);
    if (c.via.empty())
        return cords::hangPath (c.from, c.fromDir, c.to, c.toDir, cords::sagOf (c, clock, c.phase), sway, 24.0f);
    return cords::routedPath (c.from, c.fromDir, c.to, c.toDir, c.via, 24.0f, sway);
}

void PatchField::strokeCable (juce::Graphics& g, const juce::Path& path, juce::Colour colour, bool dim)
{
    const float W = dim ? 3.4f : 6.2f;
    const float a = dim ? 0.55f : 1.0f;
    auto layer = [&] (float dx, float dy, juce::Colour c, float width) {
        g.setColour (c);
        g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      juce::AffineTransform::translation (dx, dy));
    };
    layer (2.4f, 5.0f, juce::Colours::black.withAlpha (0.1f * a), W + 4.0f);
    layer (1.6f, 3.2f, juce::Colours::black.withAlpha (0.2f * a), W + 1.2f);
    layer (0.0f, 0.0f, juce::Colours::black.withAlpha (0.6f * a), W + 1.7f);
    layer (0.0f, 0.0f, colour.darker (0.3f).withMultipliedSaturation (1.06f).withAlpha (dim ? 0.6f : 0.98f), W);
    layer (0.0f, 0.2f * W, colour.darker (0.85f).withAlpha (0.35f * a), 0.52f * W);
    layer (0.0f, -0.22f * W, colour.brighter (0.42f).withAlpha (dim ? 0.16f : 0.42f), 0.4f * W);
    layer (0.0f, -0.30f * W, juce::Colours::white.withAlpha (dim ? 0.1f : 0.3f), 0.17f * W);
}

void PatchField::drawPlug (juce::Graphics& g, Pt p, Pt dir, juce::Colour colour, bool dim, bool socket)
{
    const float a = dim ? 0.62f : 1.0f;
    auto col = [a] (juce::uint32 rgb, float alpha) { return juce::Colour (0xff000000u | rgb).withAlpha (alpha * a); };
    {
        juce::Graphics::ScopedSaveState save (g);
        g.addTransform (juce::AffineTransform::rotation (std::atan2 (dir.y, dir.x)).translated (p));
        if (socket)
        {
            const juce::Rectangle<float> plate (-13.0f, -8.5f, 18.0f, 17.0f);
            g.setColour (juce::Colours::black.withAlpha (0.3f * a));
            g.fillRoundedRectangle (plate.translated (0.6f, 1.6f), 4.0f);
            g.setColour (col (0x1d2230, 0.96f));
            g.fillRoundedRectangle (plate, 4.0f);
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.1f * a), 0.0f, plate.getY(),
                                                     juce::Colours::white.withAlpha (0.015f * a), 0.0f, plate.getBottom(), false));
            g.fillRoundedRectangle (plate, 4.0f);
            g.setColour (juce::Colours::white.withAlpha (0.09f * a));
            g.drawRoundedRectangle (plate, 4.0f, 1.0f);
            for (float sy : { -5.4f, 5.4f })
            {
                g.setColour (col (0x10141c, 1.0f));
                g.fillEllipse (-9.8f - 1.5f, sy - 1.5f, 3.0f, 3.0f);
                g.setColour (juce::Colours::white.withAlpha (0.3f * a));
                g.drawLine (-9.8f - 0.95f, sy - 0.3f, -9.8f + 0.95f, sy + 0.3f, 0.7f);
            }
        }
        const juce::Rectangle<float> barrel (2.0f, -3.6f, 11.0f, 7.2f);
        g.setColour (juce::Colours::black.withAlpha (0.35f * a));
        g.fillRoundedRectangle (barrel.translated (0.6f, 1.4f), 2.4f);
        g.setColour (col (0x8f97a6, 1.0f));
        g.fillRoundedRectangle (barrel, 2.4f);
        g.setColour (col (0xd7dde8, 0.92f));
        g.fillRoundedRectangle (2.0f, -2.8f, 11.0f, 2.4f, 1.2f);
        g.setColour (col (0x3a404d, 0.9f));
        g.fillRoundedRectangle (2.0f, 1.0f, 11.0f, 2.0f, 1.0f);
        g.setColour (col (0x14171f, 1.0f));
        g.fillRoundedRectangle (13.0f, -3.3f, 2.4f, 6.6f, 1.0f);

        juce::Path boot;
        boot.startNewSubPath (15.4f, -4.1f);
        boot.lineTo (26.5f, -2.6f);
        boot.quadraticTo (28.6f, 0.0f, 26.5f, 2.6f);
        boot.lineTo (15.4f, 4.1f);
        boot.closeSubPath();
        g.setColour (juce::Colours::black.withAlpha (0.28f * a));
        g.fillPath (boot, juce::AffineTransform::translation (0.5f, 1.3f));
        g.setColour (colour.darker (0.25f).withAlpha (0.97f * a));
        g.fillPath (boot);
        g.setColour (colour.darker (0.75f).withAlpha (0.55f * a));
        for (float rx : { 17.4f, 20.0f, 22.6f })
            g.drawLine (rx, -3.5f, rx, 3.5f, 1.1f);
        g.setColour (juce::Colours::white.withAlpha (0.24f * a));
        g.drawLine (16.0f, -2.5f, 25.6f, -1.6f, 1.0f);
    }

    // The nut, upright whatever the direction.
    g.setColour (juce::Colours::black.withAlpha (0.42f * a));
    g.fillEllipse (p.x - 8.0f, p.y - 8.0f + 1.2f, 16.0f, 16.0f);
    juce::Path hex;
    for (int k = 0; k < 6; ++k)
    {
        const float ang = juce::degreesToRadians (30.0f + 60.0f * (float) k);
        const Pt c (p.x + 7.4f * std::cos (ang), p.y + 7.4f * std::sin (ang));
        if (k == 0)
            hex.startNewSubPath (c);
        else
            hex.lineTo (c);
    }
    hex.closeSubPath();
    g.setColour (col (0x2a3140, 1.0f));
    g.fillPath (hex);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.22f * a), p.x, p.y - 8.0f,
                                             juce::Colours::white.withAlpha (0.0f), p.x, p.y + 8.0f, false));
    g.fillPath (hex);
    g.setColour (juce::Colours::black.withAlpha (0.4f * a));
    g.strokePath (hex, juce::PathStrokeType (1.0f));
    g.setColour (col (0x454e60, 1.0f));
    g.fillEllipse (p.x - 5.2f, p.y - 5.2f, 10.4f, 10.4f);
    g.setColour (juce::Colours::white.withAlpha (0.34f * a));
    g.drawEllipse (p.x - 5.2f, p.y - 5.2f, 10.4f, 10.4f, 1.0f);
    g.setColour (col (0x07090d, 1.0f));
    g.fillEllipse (p.x - 3.3f, p.y - 3.3f, 6.6f, 6.6f);
    g.setColour (colour.brighter (0.1f).withAlpha (0.85f * a));
    g.fillEllipse (p.x - 2.1f, p.y - 2.1f, 4.2f, 4.2f);
    g.setColour (juce::Colours::white.withAlpha (0.75f * a));
    g.fillEllipse (p.x - 1.9f, p.y - 2.3f, 1.6f, 1.6f);
}

void PatchField::paint (juce::Graphics& g)
{
    auto drawn = [] (const Live& c) { return c.from.getDistanceFrom (c.to) >= 8.0f; };
    for (auto& c : cords)
    {
        if (! drawn (c))
            continue;
        const auto path = pathOf (c);
        strokeCable (g, path, c.colour, c.dim);
        if (c.flow <= 0.001f)
            continue;
        const float W = c.dim ? 3.4f : 6.2f;
        const float len = path.getLength();
        const auto [f1, f2] = cords::flowFractions (clock, c.flow, c.phase);
        for (float fr : { f1, f2 })
        {
            const float d = fr * len;
            if (d < 34.0f || d > len - 34.0f)
                continue;
            const auto pa = path.getPointAlongPath (juce::jmax (0.0f, d - 8.0f));
            const auto pb = path.getPointAlongPath (juce::jmin (d + 8.0f, len));
            g.setColour (c.colour.brighter (0.65f).withAlpha (0.45f));
            g.drawLine ({ pa, pb }, 0.52f * W);
            g.setColour (juce::Colours::white.withAlpha (0.38f));
            g.drawLine ({ pa.translated (0.0f, -0.16f * W), pb.translated (0.0f, -0.16f * W) }, 0.22f * W);
        }
    }
    for (auto& c : cords)
    {
        if (! drawn (c))
            continue;
        drawPlug (g, c.from, c.fromDir, c.colour, c.dim, c.plugFrom);
        drawPlug (g, c.to, c.toDir, c.colour, c.dim, c.plugTo);
    }
}

} // namespace veskdaw
