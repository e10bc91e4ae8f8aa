#pragma once
// One mapping between quarter beats and pixels, shared by the lanes, the ruler
// and the piano roll so that they never drift apart.
//
// The content of the timeline starts at `originX` and is `contentWidth`
// pixels wide. A zoom (`pixelsPerBeat`) of 0 or less fits the whole song into
// the content width. Bars follow the song's meter map.

#include "song/Song.h"

#include <optional>

class TimelineMap
{
public:
    static constexpr double minFitPpb = 0.01;
    static constexpr double maxPpb = 80.0;
    static constexpr double zoomFactor = 1.18;

    double viewStart = 0.0;      // first visible beat
    double pixelsPerBeat = 0.0;  // 0: fit the song
    double totalBeats = 16.0;    // timeline extent in beats
    double originX = 214.0;      // x of the content's left edge
    double contentWidth = 0.0;   // width of the content in pixels

    // Copies the meter map (the only part of the song the map needs).
    void setMeter (const std::vector<veskdaw::SongMeterPoint>& points);
    const std::vector<veskdaw::SongMeterPoint>& meter() const { return meterSong.meterMap; }

    // The fit zoom: the song in the content width, never below 0.01.
    double fitPpb() const;
    // The zoom in force: `pixelsPerBeat` when above 0, else the fit.
    double effPpb() const;
    bool isFit() const { return pixelsPerBeat <= 0.0; }

    double xOfBeat (double beat) const;
    double beatAtX (double x) const;
    // The beat under x rounded to a whole beat (halves away from zero),
    // clamped to 0..totalBeats.
    double wholeBeatAtX (double x) const;
    double lastVisibleBeat() const;

    // Bars (0-based, fractions allowed) through the meter map.
    double barStartBeat (double bar) const { return meterSong.barStartBeat (bar); }
    double barAtBeat (double beat) const { return meterSong.barAtBeat (beat); }
    // Quarter beats in one beat of the meter in force at a bar: 4 / den of
    // the last meter point at or before it, 1 without one.
    double beatUnitAtBar (double bar) const;

private:
    veskdaw::Song meterSong;
};

// The horizontal view of the arrangement after clamping: the first visible
// beat, the zoom (0 in fit mode) and the visible extent in beats.
struct ClampedView
{
    double start = 0.0;
    double zoom = 0.0;
    double visible = 0.0;
    bool fit() const { return zoom <= 0.0; }
};

// Clamps a requested view (first beat, zoom; zoom at or below the fit means
// fit mode) to a canvas of `canvasWidth` pixels and `totalBeats` beats.
ClampedView clampView (double viewStartBeat, double viewPpb, double canvasWidth, double totalBeats);

// One wheel or zoom-button step on the timeline: multiplies the effective
// zoom by 1.18 (steps > 0) or 1 / 1.18 (otherwise), clamped to fit..80,
// keeping `anchorBeat` where it was on screen. Returns the new (start, ppb)
// request, ppb 0 when the result is the fit.
struct ViewRequest
{
    double start = 0.0;
    double ppb = 0.0;
};
ViewRequest zoomTimeline (double anchorBeat, double steps, double viewStartBeat, double viewPpb,
                          double canvasWidth, double totalBeats);

// The anchor of the zoom buttons and keys: the middle of the visible part.
double zoomAnchor (double viewStartBeat, double viewPpb, double canvasWidth, double totalBeats);

// Auto-scroll while playing: the new view start when the playhead left the
// visible span (before it, or beyond 85 % of it); nothing while the whole
// song is in view.
std::optional<double> autoScrollStart (double beat, double viewStart, double pxPerBeat, double canvasWidth,
                                       double viewTotalBeats, double songEndBeats);
