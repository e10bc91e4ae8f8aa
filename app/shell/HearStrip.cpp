/*
 * Draws an analysed render as a heat map with bar lines and a playhead, and turns clicks into song
 * fractions. Loading hands a file to the worker; its callback posts takeAnalysis to the message
 * thread, which copies the result into `shown`, and painting and clicks read that copy. The
 * setters store new positions and repaint only on a real change. playheadX, seekFraction and paint
 * must agree on the margins: 6 pixels at the right, and the wider of 6 and cornerWidth at the
 * left.
 */
#include "HearStrip.h"

#include <commands/look/Theme.h>

#include <cmath>

namespace veskdaw
{
namespace
{
// Blends blue to violet over the lower half of 0..9 and violet to near white over the upper;
// opacity rises too, from 0.25 at 0 to full at 9. Values outside the range are clamped.
juce::Colour heat (int v)
{
    const float f = juce::jlimit (0.0f, 1.0f, (float) v / 9.0f);
    const juce::Colour c = f < 0.5f ? juce::Colour (0xff2437c8).interpolatedWith (juce::Colour (0xff8a4dff), 2.0f * f)
                                     : juce::Colour (0xff8a4dff).interpolatedWith (juce::Colour (0xffffe9ff), 2.0f * (f - 0.5f));
    return c.withAlpha (0.25f + 0.75f * f);
}
} // namespace

HearStrip::HearStrip()
{
    setOpaque (false);
    // The callback may run off the message thread, so it only posts. The SafePointer turns null if
    // the strip is deleted before the message arrives, and the message then does nothing.
    hear.onAnalysis = [safe = juce::Component::SafePointer<HearStrip> (this)] {
        juce::MessageManager::callAsync ([safe] {
            if (auto* s = safe.getComponent())
                s->takeAnalysis();
        });
    };
}

HearStrip::~HearStrip()
{
    hear.onAnalysis = nullptr;
}

void HearStrip::takeAnalysis()
{
    shown = hear.analysis();
    repaint();
}

void HearStrip::clear (const juce::String& newLabel)
{
    hear.clear();
    shown = {};
    label = newLabel;
    viewStart = viewEnd = -1.0;
    repaint();
}

// Only the label changes at once. `shown` is left alone, so the old picture stays up until the new
// analysis comes in through takeAnalysis.
void HearStrip::loadWav (const juce::File& wav, double bpm, const juce::String& newLabel, const juce::File& root)
{
    if (! wav.existsAsFile())
        return;
    label = newLabel;
    hear.loadWav (wav, bpm, root);
    repaint();
}

void HearStrip::loadRender (const juce::File& songFile, double bpm, const juce::String& newLabel, const juce::File& root)
{
    if (! songFile.existsAsFile())
        return;
    label = newLabel;
    hear.loadRender (songFile, bpm, root);
    repaint();
}

//==============================================================================
double HearStrip::songShare (const Timeline& t, double durS)
{
    if (t.songS <= 0.0 || durS <= 0.0)
        return 1.0;
    // A 180 s song in a 200 s render takes 0.9 of the width. A song longer than its render counts
    // as all of it, and the floor keeps the share usable as a divisor in seekFraction.
    return juce::jlimit (0.05, 1.0, t.songS / durS);
}

// Places p within the view, then scales it to the song's part of the width. With p 0.5, a view of
// 0.25 to 0.75, width 1000, corner 210 and share 0.9, pos is 0.5 and x is 0.5 * 784 * 0.9 + 210 =
// 562.8.
double HearStrip::playheadX (double p, double vs, double ve, int width, int corner, double share)
{
    if (p < 0.0)
        return -1.0;
    double pos = p;
    if (vs >= 0.0)
    {
        // An empty or reversed view would divide by 0 or flip the axis, so p is used as it stands.
        pos = vs < ve ? (p - vs) / (ve - vs) : p;
        if (pos < 0.0 || pos > 1.0)
            return -1.0;
    }
    else if (pos > 1.0)
        return -1.0;
    const int left = std::max (corner, 6);
    return pos * std::max (width - left - 6, 1) * share + left;
}

// Undoes playheadX for the full view: with width 1000, corner 210 and share 0.9, x 562 gives 352 /
// 705.6, about 0.5. Returns -1 when there is no room to draw.
double HearStrip::seekFraction (int x, int width, int corner, double share)
{
    const int left = std::max (corner, 6);
    const int w = width - left - 6;
    if (w <= 1)
        return -1.0;
    return juce::jlimit (0.0, 1.0, (double) (x - left) / ((double) w * juce::jlimit (0.05, 1.0, share)));
}

std::vector<HearStrip::BarLine> HearStrip::barLines (double durS, double bpm, float x0, float width)
{
    std::vector<BarLine> out;
    if (durS <= 0.5 || bpm <= 0.0 || width <= 0.0f)
        return out;
    // Assumes four beats to a bar: at 120 bpm a bar lasts 2 s, so a 7 s render gets lines at 2, 4
    // and 6 s.
    const double bar = 240.0 / bpm;
    const int bars = (int) (durS / bar);
    if (bars < 1 || bars > 400)
        return out;
    for (int j = 1; j <= bars; ++j)
    {
        const float x = x0 + (float) (j * bar / durS) * width;
        if (x >= x0 + width)
            break;
        out.push_back ({ x, j % 4 == 0 });
    }
    return out;
}

std::vector<HearStrip::BarLine> HearStrip::barLines (const Timeline& t, double durS, float x0, float width)
{
    std::vector<BarLine> out;
    if (durS <= 0.5 || width <= 0.0f || t.barS.size() < 2 || t.barS.size() > 400)
        return out;
    // Entry 0 is the left edge and gets no line. Positions are divided by the render's length, not
    // the song's, so the lines fit the heat map, which covers the tail as well.
    for (size_t j = 1; j < t.barS.size(); ++j)
    {
        if (t.barS[j] >= t.songS - 1e-6)
            break;
        out.push_back ({ x0 + (float) (t.barS[j] / durS) * width, j % 4 == 0 });
    }
    return out;
}

juce::String HearStrip::cornerText (const HearAnalysis& a)
{
    return cornerText (a, Timeline());
}

juce::String HearStrip::cornerText (const HearAnalysis& a, const Timeline& line)
{
    if (a.empty() || a.durS <= 0.5)
        return "EARS";
    // Seconds are cut, not rounded: 187.9 shows as 3:07.
    const int secs = (int) a.durS;
    auto t = juce::String (secs / 60) + ":" + juce::String (secs % 60).paddedLeft ('0', 2);
    if (! line.barS.empty())
        t << " | " << (int) line.barS.size() << " BARS";
    else if (a.bpm > 0.0)
        t << " | " << (int) std::floor (a.durS * a.bpm / 240.0) << " BARS";
    return t;
}

void HearStrip::setTimeline (Timeline t)
{
    // HearDock::follow sends a time line on every tick; without this test each would repaint the
    // whole strip.
    if (t == timeline)
        return;
    timeline = std::move (t);
    repaint();
}

//==============================================================================
void HearStrip::setPlayheadNorm (double p)
{
    // Compared with the stored value, so steps too small to show add up until they pass the limit.
    if ((p < 0.0 && playhead < 0.0) || std::abs (p - playhead) < 0.0005)
        return;
    const double old = playhead;
    playhead = p;
    if (shown.empty())
        return;
    repaintColumn (old);
    repaintColumn (p);
}

void HearStrip::repaintColumn (double p)
{
    const int left = std::max (cornerWidth, 6);
    if (getWidth() - left - 6 <= 1)
        return;
    const double x = playheadX (p, viewStart, viewEnd, getWidth(), cornerWidth, songShare (timeline, shown.durS));
    if (x < 0.0)
        return;
    // Nine pixels cover the playhead's 5-pixel glow, which paint starts 2 pixels left of x, at
    // whatever fraction x falls.
    repaint ((int) std::floor (x) - 4, 0, 9, getHeight());
}

void HearStrip::setViewWindow (double start, double end)
{
    if (std::abs (start - viewStart) < 0.0005 && std::abs (end - viewEnd) < 0.0005)
        return;
    viewStart = start;
    viewEnd = end;
    repaint();
}

void HearStrip::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown() || shown.empty() || ! onSeekFraction)
        return;
    const double f = seekFraction (e.x, getWidth(), cornerWidth, songShare (timeline, shown.durS));
    if (f >= 0.0)
        onSeekFraction (f);
}

//==============================================================================
void HearStrip::paintChip (juce::Graphics& g, float cx, float cy, float maxWidth, float alpha)
{
    const auto font = theme::caps (7.5f);
    // The 24 pixels hold the small square, the gaps and the right margin; a label too long for
    // maxWidth is shortened with an ellipsis when drawn.
    const float w = std::min (maxWidth, theme::measure (font, label) + 24.0f);
    if (w <= 0.0f)
        return;
    const auto colour = theme::accentB.withAlpha (alpha);
    g.setColour (colour);
    g.fillRoundedRectangle ({ cx, cy, w, 12.0f }, 6.0f);
    g.setColour (colour.brighter (0.3f));
    g.fillRect (cx + 6.0f, cy + 4.0f, 4.0f, 4.0f);
    g.setColour (colour.brighter (0.5f));
    g.setFont (font);
    g.drawText (label, juce::Rectangle<float> (cx + 13.0f, cy, std::max (0.0f, w - 19.0f), 12.0f),
                juce::Justification::centredLeft, true);
}

void HearStrip::paintCorner (juce::Graphics& g, juce::Rectangle<int> area)
{
    const int h1 = std::min (15, area.getHeight());
    const bool has = ! shown.empty();
    if (label.isNotEmpty())
        paintChip (g, (float) area.getX(), (float) area.getY() + 1.0f,
                   std::min (theme::measure (theme::caps (7.5f), label) + 24.0f, (float) area.getWidth() - 6.0f),
                   has ? 0.217f : 0.155f);
    g.setColour (theme::textMute.withAlpha (has ? 0.8f : 0.55f));
    g.setFont (theme::caps (7.5f));
    g.drawText (cornerText (shown, timeline), juce::Rectangle<int> (area.getX() + 2, area.getY() + h1 + 1, area.getWidth() - 12,
                                                          area.getHeight() - h1 - 2),
                juce::Justification::topLeft, true);
}

void HearStrip::paint (juce::Graphics& g)
{
    const auto inner = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (theme::inset);
    g.fillRoundedRectangle (inner, 6.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.35f), 0.0f, inner.getY(),
                                             juce::Colours::black.withAlpha (0.0f), 0.0f, inner.getY() + 8.0f, false));
    g.fillRoundedRectangle (inner, 6.0f);
    g.setColour (theme::accentB.withAlpha (0.18f));
    g.drawRoundedRectangle (inner.reduced (0.5f), 6.0f, 1.0f);

    const int cw0 = getWidth() < 13 ? 0 : getWidth() - 12;
    juce::Rectangle<int> area (6, 4, cw0, std::max (0, getHeight() - 8));
    const bool corner = cornerWidth > 6;
    if (corner)
    {
        // area already starts at 6, so taking cornerWidth - 6 makes the map start at cornerWidth,
        // where playheadX puts fraction 0.
        const int take = std::min (area.getWidth(), cornerWidth - 6);
        paintCorner (g, area.removeFromLeft (take));
    }

    if (shown.empty())
    {
        auto field = area;
        field.removeFromBottom (std::min (5, field.getHeight()));
        const int baseline = field.getBottom();
        field.removeFromBottom (std::min (4, field.getHeight()));
        const int cols = std::max (24, field.getWidth() / 22), rows = std::max (3, field.getHeight() / 7);
        const float cw = (float) field.getWidth() / (float) cols, rh = (float) field.getHeight() / (float) rows;
        for (int j = 0; j < rows; ++j)
        {
            const double level = (double) j / rows;
            for (int k = 0; k < cols; ++k)
            {
                const double n = (k + 0.5) / cols;
                // Placeholder picture: two bell curves on a base of 0.3, lit where they exceed the
                // row's level. Near n = 0.3 the curve reaches about 0.72, so of 6 rows the lower
                // five, up to level 0.67, are lit.
                const double v = 0.42 * std::exp (-26.0 * (n - 0.3) * (n - 0.3)) + 0.34 * std::exp (-34.0 * (n - 0.74) * (n - 0.74))
                                 + 0.3 - level;
                if (v > 0.02)
                {
                    g.setColour (theme::accentB.withAlpha ((float) std::min (0.22, 0.05 + 0.18 * v)));
                    g.fillRect ((float) field.getX() + k * cw, (float) field.getBottom() - (j + 1) * rh, cw - 1.0f, rh - 1.0f);
                }
            }
        }
        g.setColour (theme::accentB.withAlpha (0.14f));
        g.fillRect ((float) field.getX(), (float) baseline - 2.5f, (float) field.getWidth(), 1.0f);
        if (! corner)
        {
            if (label.isNotEmpty())
                paintChip (g, 6.0f, 3.0f, (float) getWidth() - 12.0f, 0.155f);
            else
            {
                g.setColour (theme::textMute.withAlpha (0.8f));
                g.setFont (theme::caps (7.5f));
                g.drawText ("EARS", juce::Rectangle<int> (13, 6, getWidth() - 26, getHeight() - 12), juce::Justification::topLeft, true);
            }
        }
        return;
    }

    auto mapArea = area;
    if (! corner)
    {
        paintChip (g, 6.0f, 3.0f, (float) getWidth() - 12.0f, 0.217f);
        mapArea.removeFromTop (std::min (11, mapArea.getHeight()));
    }
    // front() needs at least one row, so this must stay after the return for an empty analysis.
    const int cols = (int) shown.grid.front().size(), rows = (int) shown.grid.size();
    const float mapTop = (float) mapArea.getY();
    const float mapH = (float) std::max (0, mapArea.getHeight() - 5);
    const float cw = cols > 0 ? (float) mapArea.getWidth() / (float) cols : 0.0f;
    const float rh = rows > 0 ? mapH / (float) rows : 0.0f;
    for (int r = 0; r < rows; ++r)
    {
        const auto& row = shown.grid[(size_t) r];
        for (int c = 0; c < cols && c < (int) row.size(); ++c)
            if (row[(size_t) c] > 0)
            {
                g.setColour (heat (row[(size_t) c]));
                g.fillRect ((float) mapArea.getX() + c * cw, mapTop + mapH - (r + 1) * rh, cw - 0.5f, rh - 0.5f);
            }
    }
    g.setColour (juce::Colour (0xffffc24d).withAlpha (0.8f));
    for (int j = 0; j < cols && j < (int) shown.onsets.size(); ++j)
        if (shown.onsets[(size_t) j] > 4)
            g.fillRect ((float) mapArea.getX() + j * cw, mapTop + mapH, cw - 0.5f, 4.0f);

    const float bottom = (float) area.getBottom();
    const double share = songShare (timeline, shown.durS);
    const auto lines = timeline.barS.empty() ? barLines (shown.durS, shown.bpm, (float) mapArea.getX(), (float) mapArea.getWidth())
                                             : barLines (timeline, shown.durS, (float) mapArea.getX(), (float) mapArea.getWidth());
    for (const auto& b : lines)
    {
        g.setColour (juce::Colours::white.withAlpha (b.bright ? 0.2f : 0.075f));
        g.drawVerticalLine ((int) b.x, mapTop, bottom);
    }
    // Painted over the cells and bar lines, so what the render holds after the song still shows,
    // but dimmed.
    if (share < 1.0)
    {
        // The render's tail, past the song's end: shaded, behind an end line.
        const float end = (float) mapArea.getX() + (float) share * (float) mapArea.getWidth();
        g.setColour (theme::inset.withAlpha (0.6f));
        g.fillRect (end, mapTop, (float) mapArea.getRight() - end, bottom - mapTop);
        g.setColour (juce::Colours::white.withAlpha (0.45f));
        g.fillRect (end - 0.5f, mapTop, 1.5f, bottom - mapTop);
    }

    // Drawn last, so the playhead stays on top of the map and the shading.
    const double x = playheadX (playhead, viewStart, viewEnd, getWidth(), cornerWidth, share);
    if (x >= 0.0)
    {
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.fillRect ((float) x - 2.0f, mapTop, 5.0f, bottom - mapTop);
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.drawVerticalLine ((int) x, mapTop, bottom);
    }
}

} // namespace veskdaw
