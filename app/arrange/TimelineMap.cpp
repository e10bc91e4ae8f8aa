/*
 * Maps quarter beats to pixels and back with one linear formula, and works out clamped, zoomed and
 * auto-scrolled views as plain values. The free functions keep no state: they take the current
 * view and return a new one, which the caller has to store. Beat totals are raised to at least 1
 * before they divide, so an empty song still gives a finite fit zoom.
 */
#include "TimelineMap.h"

#include <algorithm>
#include <cmath>

void TimelineMap::setMeter (const std::vector<veskdaw::SongMeterPoint>& points)
{
    meterSong.meterMap = points;
}

double TimelineMap::fitPpb() const
{
    return std::max (std::max (contentWidth, 0.0) / std::max (totalBeats, 1.0), minFitPpb);
}

double TimelineMap::effPpb() const
{
    return pixelsPerBeat > 0.0 ? pixelsPerBeat : fitPpb();
}

double TimelineMap::xOfBeat (double beat) const
{
    return originX + (beat - viewStart) * effPpb();
}

double TimelineMap::beatAtX (double x) const
{
    return viewStart + (x - originX) / effPpb();
}

double TimelineMap::wholeBeatAtX (double x) const
{
    const double b = std::round (beatAtX (x));
    return std::clamp (b, 0.0, std::max (totalBeats, 0.0));
}

double TimelineMap::lastVisibleBeat() const
{
    return viewStart + std::max (contentWidth, 0.0) / effPpb();
}

double TimelineMap::beatUnitAtBar (double bar) const
{
    double unit = 1.0;
    // The last match wins, so the points must be in rising bar order. A denominator of 8 gives
    // half a quarter beat.
    for (const auto& p : meterSong.meterMap)
        if (p.bar <= bar + 1e-9 && p.den > 0)
            unit = 4.0 / p.den;
    return unit;
}

ClampedView clampView (double viewStartBeat, double viewPpb, double canvasWidth, double totalBeats)
{
    ClampedView v;
    const double total = std::max (totalBeats, 0.0);
    const double fit = canvasWidth / std::max (totalBeats, 1.0);
    if (viewPpb <= fit || viewPpb <= 0.0)
    {
        v.visible = total;
        return v;
    }
    v.visible = canvasWidth / viewPpb;
    // A canvas of 800 pixels at 20 pixels per beat shows 40 beats, so a song of 64 can start at
    // most at beat 24.
    v.start = std::clamp (viewStartBeat, 0.0, std::max (total - v.visible, 0.0));
    v.zoom = viewPpb;
    return v;
}

ViewRequest zoomTimeline (double anchorBeat, double steps, double viewStartBeat, double viewPpb,
                          double canvasWidth, double totalBeats)
{
    const double factor = steps > 0.0 ? TimelineMap::zoomFactor : 1.0 / TimelineMap::zoomFactor;
    const double fit = std::max (canvasWidth / std::max (totalBeats, 1.0), TimelineMap::minFitPpb);
    const auto now = clampView (viewStartBeat, viewPpb, canvasWidth, totalBeats);
    const double eff = now.fit() ? fit : now.zoom;
    const double anchorX = (anchorBeat - now.start) * eff;
    const double next = std::clamp (eff * factor, fit, std::max (fit, TimelineMap::maxPpb));
    if (next <= fit)
        return {};
    // The anchor stays anchorX pixels from the left edge. The start is not clamped here and can be
    // negative.
    return { anchorBeat - anchorX / next, next };
}

double zoomAnchor (double viewStartBeat, double viewPpb, double canvasWidth, double totalBeats)
{
    const double fit = canvasWidth / std::max (totalBeats, 1.0);
    if (viewPpb > fit && viewPpb > 0.0)
        return viewStartBeat + canvasWidth / viewPpb / 2.0;
    return viewStartBeat + totalBeats / 2.0;
}

std::optional<double> autoScrollStart (double beat, double viewStart, double pxPerBeat, double canvasWidth,
                                       double viewTotalBeats, double songEndBeats)
{
    if (pxPerBeat <= 0.0)
        return std::nullopt;
    const double fit = canvasWidth / std::max (viewTotalBeats, 1.0);
    const double span = pxPerBeat <= fit ? viewTotalBeats : canvasWidth / pxPerBeat;
    // With 40 beats visible from 0, scrolling begins past beat 34 and puts the playhead 6 beats
    // into the new view.
    if (span < songEndBeats - 0.5 && (beat < viewStart || beat > viewStart + 0.85 * span))
        return std::max (0.0, beat - 0.15 * span);
    return std::nullopt;
}
