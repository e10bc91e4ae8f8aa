// The pictures inside the action cards, one painter per kind, and the small
// helpers they share (knob, knob position, effect chip label, gain label).
// They read only the card's own copies, never the song.

#include "producer/ActionCard.h"

#include <commands/look/Theme.h>

#include <cmath>

namespace veskdaw
{

namespace
{
const char* const kDeviceKnobPriority[] = { "ceiling", "cutoff", "mix", "level", "amount", "drive", "knob", "gain",
                                            "res",     "time",   "size", "freq", "width", "depth", "feedback" };
const char* const kSoundKnobPriority[] = { "cutoff", "filter", "reso", "res",   "env",    "osc",     "amp gain",
                                           "gain",   "drive",  "detune", "mix", "attack", "release", "pan" };

juce::Rectangle<int> whole (float x, float y, float w, float h)
{
    return { (int) x, (int) y, (int) w, (int) h };
}

// The sound face's colours and family word, from the source's name.
struct Skin
{
    juce::Colour main, second;
    juce::String family;
};

Skin skinFor (const juce::String& name)
{
    Skin s;
    s.main = theme::familyColour (name);
    s.second = s.main.withRotatedHue (0.08f).darker (0.2f);
    auto stem = name.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf (":", false, false);
    s.family = stem.upToFirstOccurrenceOf ("_", false, false).upToFirstOccurrenceOf (" ", false, false);
    if (s.family.isEmpty())
        s.family = "voice";
    return s;
}
} // namespace

juce::String ActionCard::gainLabel() const
{
    return "gain " + juce::String (gainDb, 1) + "dB";
}

float ActionCard::knobNorm (const juce::String& n, float v)
{
    auto clamp01 = [] (float x) { return juce::jlimit (0.0f, 1.0f, x); };
    if (n == "mix" || n == "amount" || n == "width" || n == "depth" || n == "feedback")
        return clamp01 (v);
    if (n == "ceiling")
        return clamp01 ((v + 3.0f) / 3.0f);
    if (n == "level" || n == "gain" || n == "makeup")
        return v < -24.0f ? 0.0f : (juce::jmin (v, 6.0f) + 24.0f) / 30.0f;
    if (n == "cutoff" || n == "freq")
        return clamp01 (std::log (juce::jmax (v, 20.0f) / 20.0f) / std::log (1000.0f));
    if (n == "knob" || n == "pan")
        return clamp01 (v * 0.5f + 0.5f);
    if (n == "drive" || n == "res" || n == "size")
        return clamp01 (v * 0.25f);
    if (n == "time")
        return clamp01 (v / 1.5f);
    return clamp01 (v / (std::abs (v) + 1.0f) * 0.5f + 0.5f);
}

juce::String ActionCard::chipLabel (const SongFx& f)
{
    auto s = f.id;
    if (s.startsWith ("fx_"))
        s = s.substring (3);
    if (s.startsWith ("vst3:"))
        s = s.substring (5);
    if (f.bypass)
        s = "(" + s + ")";
    if (! f.params.empty())
        s << " ." << (int) f.params.size();
    return s;
}

juce::String ActionCard::deviceName (const juce::String& id)
{
    juce::String s;
    if (id.startsWith ("fx_"))
        s = id.substring (3);
    else if (id.startsWith ("vst3:"))
        s = id.substring (5);
    else
        s = id.fromLastOccurrenceOf ("/", false, false);
    return s.toUpperCase().substring (0, 13);
}

juce::String ActionCard::panText (double p)
{
    if (std::abs (p) < 0.005)
        return "pan C";
    return juce::String ("pan ") + (p < 0 ? "L" : "R") + juce::String ((int) std::round (std::abs (p) * 50.0));
}

namespace
{
using Knobs = std::vector<std::pair<juce::String, float>>;

bool chosenKnob (const Knobs& out, const juce::String& name)
{
    for (auto& o : out)
        if (o.first == name)
            return true;
    return false;
}

// After the preferred ones, the rest of the parameters in name order.
template <typename Map>
void fillKnobs (Knobs& out, const Map& params, int most)
{
    for (auto& [n, v] : params)
    {
        if ((int) out.size() >= most)
            break;
        if (! chosenKnob (out, n))
            out.emplace_back (n, v);
    }
}
} // namespace

std::vector<std::pair<juce::String, float>> ActionCard::deviceKnobs (const ParamMap& params, int most)
{
    Knobs out;
    for (auto* name : kDeviceKnobPriority)
    {
        if ((int) out.size() >= most)
            break;
        auto it = params.find (name);
        if (it != params.end())
            out.emplace_back (it->first, it->second);
    }
    fillKnobs (out, params, most);
    return out;
}

std::vector<std::pair<juce::String, float>> ActionCard::soundKnobs (const ParamMap& params, int most)
{
    Knobs out;
    for (auto* word : kSoundKnobPriority)
    {
        if ((int) out.size() >= most)
            break;
        for (auto& [n, v] : params)
            if (n.toLowerCase().contains (word) && ! chosenKnob (out, n))
            {
                out.emplace_back (n, v);
                break;
            }
    }
    fillKnobs (out, params, most);
    return out;
}

void ActionCard::drawKnob (juce::Graphics& g, float cx, float cy, float r, float v, juce::Colour k, bool dim)
{
    const float a = dim ? 0.5f : 1.0f;
    const float sw = juce::jmax (2.0f, 0.17f * r);
    const float pi = juce::MathConstants<float>::pi;
    g.setColour (theme::inset.withAlpha (a));
    g.fillEllipse (cx - r - 2.5f, cy - r - 2.5f, 2.0f * (r + 2.5f), 2.0f * (r + 2.5f));
    g.setGradientFill (juce::ColourGradient (theme::panelHi.brighter (0.12f), cx, cy - r, theme::panel.darker (0.25f), cx,
                                             cy + r, false));
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setColour (theme::inset.brighter (0.35f).withAlpha (dim ? 0.4f : 0.9f));
    g.drawEllipse (cx - r / 2.0f, cy - r / 2.0f, r, r, 1.0f);

    const juce::PathStrokeType stroke (sw, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, 1.25f * pi, 2.75f * pi, true);
    g.setColour (theme::grid.withAlpha (a));
    g.strokePath (track, stroke);

    const float A = 1.25f * pi + juce::jlimit (0.0f, 1.0f, v) * 1.5f * pi;
    if (v > 0.004f)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, r, r, 0.0f, 1.25f * pi, A, true);
        g.setGradientFill (juce::ColourGradient (k.darker (0.25f), cx - r, cy + r, k.brighter (0.25f), cx + r, cy - r, false));
        g.strokePath (arc, stroke);
    }
    const float L = r - 1.6f * sw;
    const juce::Point<float> tip (cx + std::sin (A) * L, cy - std::cos (A) * L);
    if (r > 8.0f)
    {
        g.setColour (theme::text.withAlpha (dim ? 0.5f : 0.85f));
        g.drawLine (cx + std::sin (A) * 0.34f * r, cy - std::cos (A) * 0.34f * r, tip.x, tip.y, juce::jmax (1.4f, 0.5f * sw));
    }
    g.setColour (k.withAlpha (dim ? 0.3f : 0.4f));
    g.fillEllipse (tip.x - sw, tip.y - sw, 2.0f * sw, 2.0f * sw);
    g.setColour (theme::text.withAlpha (dim ? 0.55f : 1.0f));
    const float d = 0.9f * sw;
    g.fillEllipse (tip.x - d / 2.0f, tip.y - d / 2.0f, d, d);
}

void ActionCard::paintDevices (juce::Graphics& g, float x, float y, float w, float, juce::Colour accent) const
{
    const int columns = juce::jmax (1, (int) w / 110);
    float tx = x, ty = y + 1.0f;
    int inRow = 0, row = 0;
    int undrawn = 0;
    juce::Point<float> lastTile;
    for (size_t i = 0; i < fx.size(); ++i)
    {
        if (inRow == columns)
        {
            ++row;
            inRow = 0;
            tx = x;
            ty += 59.0f;
        }
        if (row >= 2)
        {
            undrawn = (int) (fx.size() - i);
            break;
        }
        const auto& f = fx[i];
        const bool byp = f.bypass;
        g.setColour (juce::Colour (0xff05060a).withAlpha (byp ? 0.45f : 0.8f));
        g.fillRoundedRectangle (tx, ty, 104.0f, 54.0f, 5.0f);
        g.setColour (accent.withAlpha (byp ? 0.16f : 0.35f));
        g.drawRoundedRectangle (tx + 0.5f, ty + 0.5f, 103.0f, 53.0f, 5.0f, 1.0f);
        g.setFont (theme::caps (7.6f));
        g.setColour (byp ? theme::textMute : theme::text.withAlpha (0.92f));
        g.drawText (deviceName (f.id), whole (tx + 5.0f, ty + 1.0f, 94.0f, 11.0f), juce::Justification::centredLeft, true);
        if (byp)
        {
            g.setFont (theme::caps (6.0f));
            g.setColour (theme::textMute.withAlpha (0.8f));
            g.drawText ("BYP", whole (tx + 4.0f, ty, 96.0f, 11.0f), juce::Justification::centredRight, false);
        }
        const auto knobs = deviceKnobs (f.params, 3);
        if (knobs.empty())
        {
            g.setFont (theme::mono (7.0f));
            g.setColour (theme::textMute.withAlpha (byp ? 0.35f : 0.6f));
            g.drawText ("default", whole (tx, ty + 14.0f, 104.0f, 40.0f), juce::Justification::centred, false);
        }
        const float n = (float) knobs.size();
        for (size_t k = 0; k < knobs.size(); ++k)
        {
            const float cx = tx + ((float) k + 0.5f) * 104.0f / n;
            drawKnob (g, cx, ty + 24.0f, 9.5f, knobNorm (knobs[k].first, knobs[k].second), accent, byp);
            g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 6.4f, juce::Font::plain));
            g.setColour (theme::textMute.withAlpha (byp ? 0.4f : 0.8f));
            g.drawText (knobs[k].first.substring (0, 8), whole (cx - 20.0f, ty + 35.5f, 40.0f, 9.0f), juce::Justification::centred,
                        true);
        }
        lastTile = { tx, ty };
        tx += 110.0f;
        ++inRow;
    }
    // Devices beyond two rows: their count sits in the last drawn tile's
    // lower right corner, inside the card.
    if (undrawn > 0)
    {
        g.setFont (theme::mono (8.5f));
        g.setColour (theme::textDim);
        g.drawText ("+" + juce::String (undrawn), whole (lastTile.x + 104.0f - 29.0f, lastTile.y + 54.0f - 13.0f, 26.0f, 12.0f),
                    juce::Justification::centredRight, false);
    }
    if (fx.empty() && kind == Kind::Devices)
    {
        g.setFont (theme::mono (9.5f));
        g.setColour (theme::textMute.withAlpha (0.5f));
        g.drawText ("chain cleared", whole (x, y, w, 18.0f), juce::Justification::centredLeft, false);
    }
    if (kind == Kind::Master)
    {
        const int rows = juce::jmin (2, ((int) juce::jmin<size_t> (6, fx.size()) + columns - 1) / columns);
        const float s = fx.empty() ? y + 59.0f + 4.0f : y + 59.0f * (float) rows + 4.0f;
        const float sw = w - 64.0f;
        const bool off = std::abs (gainDb) > 0.01;
        g.setColour (theme::inset);
        g.fillRoundedRectangle (x, s + 4.0f, juce::jmax (0.0f, sw), 5.0f, 2.5f);
        const double t = gainDb < -24.0 ? 0.0 : juce::jmin (6.0, gainDb) + 24.0;
        const float mx = x + 3.0f + (float) t * (sw - 6.0f) / 30.0f - 2.6f;
        g.setColour ((off ? theme::warn : accent).withAlpha (0.95f));
        g.fillRoundedRectangle (mx, s + 1.0f, 5.2f, 11.0f, 2.0f);
        g.setFont (theme::mono (8.0f));
        g.setColour (off ? theme::warn : theme::textDim);
        g.drawText (gainLabel(), juce::Rectangle<int> ((int) (x + sw) + 6, (int) s, 60, 13), juce::Justification::centredLeft, false);
    }
}

void ActionCard::paintSound (juce::Graphics& g, float x, float y, float w, float h) const
{
    const float fh = juce::jmax (26.0f, h - 3.0f);
    const juce::Rectangle<float> face (x, y, w, fh);
    const auto name = sourceId.isNotEmpty() ? sourceId : summary;
    const auto skin = skinFor (name);
    juce::Graphics::ScopedSaveState save (g);
    juce::Path clip;
    clip.addRoundedRectangle (face, 5.0f);
    g.reduceClipRegion (clip);

    g.setColour (skin.main.darker (0.8f).withAlpha (0.55f));
    g.fillRect (face);
    g.setGradientFill (juce::ColourGradient (skin.main.withAlpha (0.16f), x, y, skin.second.withAlpha (0.05f), x + w, y + fh, false));
    g.fillRect (face);
    g.setColour (skin.main.withAlpha (0.248f));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, fh - 1.0f), 5.0f, 1.0f);

    const float iw = juce::jmax (0.0f, w - 16.0f);
    g.setFont (theme::ui (10.5f, 1));
    g.setColour (theme::text.withAlpha (0.94f));
    g.drawText (name, whole (x + 8.0f, y + 8.0f, iw, fh), juce::Justification::centredLeft, true);
    g.setFont (theme::caps (6.5f));
    g.setColour (skin.main.brighter (0.2f).withAlpha (0.9f));
    g.drawText (skin.family.toUpperCase(), whole (x + 8.0f, y + 3.0f, iw, juce::jmax (0.0f, fh - 6.0f)), juce::Justification::topRight,
                true);
    if (sourcePreset.isNotEmpty())
    {
        g.setFont (theme::mono (7.5f));
        g.setColour (theme::textDim.withAlpha (0.9f));
        g.drawText (sourcePreset.fromLastOccurrenceOf ("/", false, false), whole (x + 8.0f, y + 2.0f, iw, juce::jmax (0.0f, fh - 4.0f)),
                    juce::Justification::bottomLeft, true);
    }

    if (params.empty() && ! dots.empty() && fh > 36.0f)
    {
        const float bt = y + 18.0f;
        const float bh = juce::jmax (0.0f, juce::jmax (0.0f, fh - 8.0f) - 14.0f);
        const float span = juce::jmax (1.0f, notesEnd);
        float lo = dots.front().pitch, hi = dots.front().pitch;
        for (auto& d : dots)
        {
            lo = juce::jmin (lo, d.pitch);
            hi = juce::jmax (hi, d.pitch);
        }
        const float range = juce::jmax (1.0f, hi - lo);
        g.setColour (skin.main.withAlpha (0.1f));
        for (float b = 0.0f; b <= span; b += 4.0f)
        {
            const float lx = (float) (int) (x + 8.0f + b / span * iw);
            g.fillRect (lx, bt, 1.0f, bh);
        }
        for (auto& d : dots)
        {
            const float cx = x + 8.0f + d.start / span * iw;
            const float cy = bt + bh - (d.pitch - lo) / range * bh;
            g.setColour (skin.main.withAlpha (0.3f + 0.55f * juce::jlimit (0.0f, 1.0f, d.vel)));
            g.fillEllipse (cx - 1.1f, cy - 1.1f, 2.2f, 2.2f);
        }
    }

    if (! params.empty() && fh > 40.0f)
    {
        const auto knobs = soundKnobs (params, 4);
        const float n = (float) knobs.size();
        const float cy = y + 19.0f + juce::jmax (0.0f, fh - 20.0f) / 2.0f;
        const bool dim = state == kSettled || state == kKept || state == kPassed;
        for (size_t i = 0; i < knobs.size(); ++i)
        {
            const float cx = x + 8.0f + ((float) i + 0.5f) * iw / n;
            drawKnob (g, cx, cy, 9.0f, knobNorm (knobs[i].first, knobs[i].second), state == kLive ? theme::accentB : theme::accent, dim);
            g.setFont (theme::mono (6.0f));
            g.setColour (theme::textMute.withAlpha (0.8f));
            g.drawText (knobs[i].first.fromLastOccurrenceOf (" ", false, false).substring (0, 8), whole (cx - 22.0f, cy + 10.0f, 44.0f, 8.0f),
                        juce::Justification::centred, false);
        }
    }
}

void ActionCard::paintMix (juce::Graphics& g, float x, float y, float w, float) const
{
    if (! hasMix)
        return;
    const auto c = state == kLive ? theme::accentB : theme::textMute;
    const float fw = w - 106.0f;
    g.setColour (theme::inset);
    g.fillRoundedRectangle (x + 2.0f, y + 10.0f, juce::jmax (0.0f, fw), 5.0f, 2.5f);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    for (int k = 0; k <= 5; ++k)
        g.fillRect (x + 2.0f + fw * (float) k / 5.0f, y + 8.0f, 1.0f, 2.0f);
    const double t = gainDb < -24.0 ? 0.0 : juce::jmin (6.0, gainDb) + 24.0;
    const float mx = x + 5.0f + (float) t * (fw - 6.0f) / 30.0f;
    g.setColour (c.withAlpha (0.35f));
    g.fillRoundedRectangle (mx - 4.5f, y + 4.5f, 9.0f, 16.0f, 3.0f);
    g.setColour (c.brighter (0.2f));
    g.fillRoundedRectangle (mx - 3.0f, y + 6.0f, 6.0f, 13.0f, 2.2f);
    g.setFont (theme::mono (8.5f));
    g.setColour (theme::text.withAlpha (0.9f));
    g.drawText (juce::String (gainDb, 1) + "dB", juce::Rectangle<int> ((int) (x + 2.0f + fw) + 6, (int) y + 3, 44, 14),
                juce::Justification::centredLeft, false);
    drawKnob (g, x + w - 26.0f, y + 12.0f, 8.0f, (float) (pan * 0.5 + 0.5), c, false);
    g.setFont (theme::mono (6.2f));
    g.setColour (theme::textMute.withAlpha (0.8f));
    g.drawText (panText (pan), juce::Rectangle<int> ((int) (x + w) - 46, (int) y + 22, 42, 9), juce::Justification::centred, false);
}

void ActionCard::paintSends (juce::Graphics& g, float x, float y, float w, float) const
{
    if (sends.empty())
    {
        g.setFont (theme::mono (9.5f));
        g.setColour (theme::textMute.withAlpha (0.5f));
        g.drawText ("sends cleared", whole (x, y, w, 15.0f), juce::Justification::centredLeft, false);
        return;
    }
    const auto c = state == kLive ? theme::accentB : theme::accent;
    for (size_t i = 0; i < sends.size() && i < 3; ++i)
    {
        const auto& s = sends[i];
        const float ry = y + 16.0f * (float) i;
        g.setColour (theme::inset.withAlpha (0.7f));
        g.fillRoundedRectangle (x, ry, w, 14.0f, 3.0f);
        const double f = s.gainDb < -30.0 ? 0.06 : 0.06 + (juce::jmin (6.0, s.gainDb) + 30.0) * 0.94 / 36.0;
        g.setColour (c.withAlpha (0.32f));
        g.fillRoundedRectangle (x, ry, juce::jmax (0.0f, (float) f * w), 14.0f, 3.0f);
        g.setColour (c.withAlpha (0.85f));
        g.fillEllipse (x + 4.0f, ry + 5.0f, 4.0f, 4.0f);
        g.setFont (theme::caps (7.5f));
        g.setColour (theme::text.withAlpha (0.92f));
        g.drawText ("-> " + s.bus.toUpperCase(), whole (x + 12.0f, ry, w - 12.0f, 14.0f), juce::Justification::centredLeft, true);
        g.setFont (theme::mono (7.5f));
        g.setColour (theme::textDim);
        g.drawText (juce::String (s.gainDb) + " dB", whole (x, ry, juce::jmax (0.0f, w - 5.0f), 14.0f), juce::Justification::centredRight,
                    false);
    }
}

void ActionCard::paintMotion (juce::Graphics& g, float x, float y, float w, float, juce::Colour accent) const
{
    g.setFont (theme::mono (8.5f));
    if (lanes.empty())
    {
        g.setColour (theme::textMute.withAlpha (0.5f));
        g.drawText ("motion cleared", whole (x, y, w, 13.0f), juce::Justification::centredLeft, false);
        return;
    }
    float ry = y;
    g.setColour (theme::text.withAlpha (0.8f));
    for (size_t i = lanes.size() >= 2 ? lanes.size() - 2 : 0; i < lanes.size(); ++i)
    {
        g.drawText (lanes[i].target + "  (" + juce::String ((int) lanes[i].points.size()) + " pts)", whole (x, ry, w, 13.0f),
                    juce::Justification::centredLeft, true);
        ry += 14.0f;
    }
    const auto& last = lanes.back().points;
    if (last.size() < 2)
        return;
    const float yb = ry + 18.0f;
    const double b0 = last.front().beat;
    double b1 = last.back().beat;
    if (b1 <= b0)
        b1 = b0 + 1.0;
    double lo = last.front().v, hi = last.front().v;
    for (auto& p : last)
    {
        lo = juce::jmin (lo, p.v);
        hi = juce::jmax (hi, p.v);
    }
    if (hi <= lo)
        hi = lo + 1.0;
    juce::Path curve;
    std::vector<juce::Point<float>> pts;
    for (auto& p : last)
        pts.push_back ({ x + (float) ((p.beat - b0) / (b1 - b0)) * w, yb - (float) ((p.v - lo) / (hi - lo)) * 16.0f });
    curve.startNewSubPath (pts.front());
    for (size_t i = 1; i < pts.size(); ++i)
        curve.lineTo (pts[i]);
    g.setColour (accent.withAlpha (0.65f));
    g.strokePath (curve, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (accent.withAlpha (0.85f));
    for (auto& p : pts)
        g.fillEllipse (p.x - 1.6f, p.y - 1.6f, 3.2f, 3.2f);
}

void ActionCard::paintBuses (juce::Graphics& g, float x, float y, float w, float, juce::Colour accent) const
{
    if (buses.empty())
    {
        g.setFont (theme::mono (9.5f));
        g.setColour (theme::textMute.withAlpha (0.5f));
        g.drawText ("no buses", whole (x, y, w, 15.0f), juce::Justification::centredLeft, false);
        return;
    }
    for (size_t i = 0; i < buses.size() && i < 3; ++i)
    {
        const float ry = y + 16.0f * (float) i;
        g.setFont (theme::caps (8.0f));
        g.setColour (accent.brighter (0.1f).withAlpha (0.9f));
        g.drawText (buses[i].id.toUpperCase(), whole (x, ry, 52.0f, 14.0f), juce::Justification::centredLeft, true);
        juce::StringArray chain;
        for (auto& f : buses[i].fx)
            chain.add (chipLabel (f));
        g.setFont (theme::mono (8.5f));
        g.setColour (theme::text.withAlpha (0.78f));
        g.drawText (chain.joinIntoString (" > "), whole (x + 54.0f, ry, w - 54.0f, 14.0f), juce::Justification::centredLeft, true);
    }
}

void ActionCard::paintEars (juce::Graphics& g, float x, float y, float w, float) const
{
    const float cw = w / 3.0f;
    const char* const captions[] = { "peak dBFS", "clipped", "LUFS" };
    const juce::String values[] = { juce::String (earsPeak, 1), juce::String (earsClipped), juce::String (earsLufs, 1) };
    const juce::Colour colours[] = { theme::text, earsClipped == 0 ? theme::good : theme::bad, theme::text };
    for (int i = 0; i < 3; ++i)
    {
        const float cx = x + cw * (float) i;
        g.setFont (theme::ui (8.0f));
        g.setColour (theme::textMute);
        g.drawText (captions[i], whole (cx, y, cw - 6.0f, 32.0f), juce::Justification::topLeft, false);
        g.setFont (theme::mono (12.5f, 1));
        g.setColour (colours[i]);
        g.drawText (values[i], whole (cx, y + 11.0f, cw - 6.0f, 21.0f), juce::Justification::topLeft, false);
    }
}

} // namespace veskdaw
