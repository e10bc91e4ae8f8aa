/*
 * Computes the mixer's geometry and converts between pixels and values. Layout::make fixes the
 * strip width and a valid scroll position, the strip rectangles follow from those, and stripZones
 * cuts one rectangle into rows. The remaining functions map pointer positions to dB, pan or scroll
 * and back, clamping their results so that a drag may leave its zone.
 */
#include "MixerLayout.h"

#include <cmath>

namespace veskdaw::mix
{

Zones stripZones (juce::Rectangle<int> r, bool master)
{
    Zones z;
    const int x = r.getX() + 6;
    const int w = juce::jmax (0, r.getWidth() - 12);
    int y = r.getY() + 6;
    int left = juce::jmax (0, r.getHeight() - 12);
    // Hands out rows from the top, each cut to the height left, so in a short strip the lower rows
    // shrink to zero instead of overlapping. For a strip at y 8 and 400 high, the rows end at 93,
    // the fader covers 95 to 386 and the readout 388 to 402.
    auto take = [&] (int size) {
        const int h = juce::jmin (size, left);
        juce::Rectangle<int> row (x, y, w, h);
        y += h;
        left -= h;
        return row;
    };
    z.name = take (16);
    z.pan = take (12);
    z.muteSolo = take (14);
    z.sends = take (18);
    z.inserts = take (17);
    take (2);
    const int readoutH = juce::jmin (14, left);
    z.readout = { x, y + left - readoutH, w, readoutH };
    z.fader = { r.getX() + 16, y + 2, juce::jmax (0, r.getWidth() - 32), juce::jmax (0, left - readoutH - 4) };
    if (master)
    {
        if (w == 0 || z.pan.getHeight() == 0 || z.sends.getHeight() == 0)
            z.vu = z.sends;
        else
            z.vu = { x, z.pan.getY(), w, z.sends.getBottom() - z.pan.getY() };
    }
    return z;
}

int stripWidthFor (int width, int strips)
{
    const int n = juce::jmax (1, strips);
    // With a width of 1200, 10 strips would get 111 and are held to 100, 14 get 78, and 20 would
    // get 52 and are raised to 76.
    int sw = juce::jmin (100, (width - 6 * n - 22) / n);
    return sw < 77 ? 76 : sw;
}

Layout Layout::make (int width, int height, int tracks, int buses, int scrollX)
{
    Layout l;
    l.width = width;
    l.height = height;
    l.tracks = juce::jmax (0, tracks);
    l.buses = juce::jmax (0, buses);
    l.stripW = stripWidthFor (width, l.tracks + l.buses + 1);
    // Must come last, since clampScroll reads the width, the counts and stripW set above.
    l.scrollX = l.clampScroll (scrollX);
    return l;
}

int Layout::stripH() const
{
    const int room = overflow() > 0 ? height - 12 : height;
    return juce::jmin (room - 16, 1040);
}

juce::Rectangle<int> Layout::thumb() const
{
    const int L = barLength();
    const int ov = maxScroll();
    // The thumb's share of the bar equals the visible share of the content: a bar of 600 with 300
    // px of overflow gives 600 * 600 / 900 = 400. At scroll 150 its left edge is 8 + 150 * 200 /
    // 300 = 108.
    int len = (int) ((double) L * L / (double) (ov + L));
    if (len < 25)
        len = 24;
    const int x = 8 + scrollX * (L - len) / juce::jmax (1, ov);
    return { x, stripH() + 12, len, 6 };
}

bool Layout::inScrollBand (int x, int y) const
{
    if (overflow() <= 0)
        return false;
    const int ty = thumb().getY();
    return x >= 8 && x < busLeft() - 40 && y >= ty - 5 && y < ty + 11;
}

int Layout::scrollForThumbX (float x) const
{
    const int L = barLength();
    const int len = thumb().getWidth();
    // Inverse of the position in thumb: with those figures x 108 gives 300 * 100 / 200 = 150. The
    // limit below keeps the cast to int in range for far-off pointers.
    const long s = std::lround ((float) maxScroll() * (x - 8.0f) / (float) juce::jmax (1, L - len));
    return clampScroll ((int) juce::jlimit (-1000000L, 1000000L, s));
}

int Layout::scrollForWheel (float deltaX, float deltaY) const
{
    const float d = deltaX != 0.0f ? deltaX : deltaY;
    return clampScroll (scrollX - (int) (d * 140.0f));
}

double faderDbAt (juce::Rectangle<int> fader, int y, bool master)
{
    // Halfway up the zone gives -9 dB on a track or bus and -3 dB on the master.
    const double t = juce::jlimit (0.0, 1.0, (double) (fader.getBottom() - y) / (double) juce::jmax (1, fader.getHeight()));
    const double lo = faderFloor (master);
    return lo + (faderTop - lo) * t;
}

float faderYOf (juce::Rectangle<float> fader, double db, bool master)
{
    const double lo = faderFloor (master);
    const double t = juce::jlimit (0.0, 1.0, (db - lo) / (faderTop - lo));
    return fader.getBottom() - (float) t * fader.getHeight();
}

double panAt (juce::Rectangle<int> pan, int x)
{
    const double w = juce::jmax (1, pan.getWidth());
    return juce::jlimit (-1.0, 1.0, ((x - pan.getX()) / w - 0.5) * 2.0);
}

double sendDbAt (juce::Rectangle<int> sends, int y)
{
    // At the row's bottom edge this is 14 * 1.4 - 60 = -40.4 dB and at its top edge -15.2 dB, so
    // both ends of the range lie outside the row and are reached by dragging.
    return juce::jlimit (-60.0, 0.0, (sends.getBottom() - y + 14) * 1.4 - 60.0);
}

int sendCellAt (juce::Rectangle<int> sends, int buses, int x)
{
    if (buses <= 0)
        return -1;
    const int cell = juce::jmax (1, sends.getWidth() / buses);
    // The limit also takes up the division's remainder: 64 px for 3 buses gives cells of 21, and
    // offset 63 would otherwise fall in a fourth cell.
    return juce::jlimit (0, buses - 1, (x - sends.getX()) / cell);
}

float meterFraction (float db)
{
    return juce::jlimit (0.0f, 1.0f, (db + 48.0f) / 48.0f);
}

float sendFraction (double db)
{
    return (float) juce::jlimit (0.0, 1.0, (db + 60.0) / 60.0);
}

juce::String chipLabel (const juce::String& id, const juce::String& type)
{
    auto s = id;
    if (s.startsWith ("fx_"))
        s = s.substring (3);
    else if (s.startsWith ("vst3:"))
        s = s.substring (5);
    if (id.isEmpty())
        s = type;
    return s.substring (0, 3).toUpperCase();
}

} // namespace veskdaw::mix
