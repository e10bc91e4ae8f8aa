/*
 * Reduces a song to per-bar figures, draws them as a strip and turns pointer gestures on it into
 * callbacks. The static model builder also produces a hash, and a new model is accepted only when
 * that hash differs, which marks the cached image stale for the next paint. Two inverse mappings
 * between beats and pixels tie drawing and mouse handling together. A press picks one of two
 * modes, moving the window or sweeping a range, and drag and release act on the mode that was set.
 * The view start is never changed by a gesture itself: the owner is told and answers through
 * setView.
 */
#include "engineroom/Navigator.h"

#include <commands/look/Theme.h>

#include <cmath>

namespace veskdaw
{
namespace
{
// trunc toward zero into 64 bits, kept inside the range for values far out.
juce::int64 truncOf (double v)
{
    // Casting NaN or infinity to an integer is undefined, so both become 0 first.
    if (! std::isfinite (v))
        return 0;
    return (juce::int64) juce::jlimit (-9.0e18, 9.0e18, std::trunc (v));
}

// Multiplying before adding makes the order count: from 0, adding 1 then 2 gives 33, while 2 then
// 1 gives 63. The arithmetic is unsigned so that it may wrap.
juce::uint64 step (juce::uint64 h, juce::int64 add) { return h * 31u + (juce::uint64) add; }
juce::int64 textHash (const juce::String& s) { return (juce::int64) s.hashCode(); }
} // namespace

// Folds the hash along the way while filling the model, in song order, so reordering tracks or
// sections feeds the steps in another order. Beat positions enter the hash in eighths of a beat:
// 2.5 becomes 20.
Navigator::Model Navigator::buildModel (const Song& song, double extentBeats, double loopStart, double loopEnd,
                                        const std::vector<SongSection>& sections)
{
    Model m;
    m.totalBeats = juce::jmax (std::isfinite (extentBeats) ? extentBeats : 4.0, 4.0);
    m.loopStart = loopStart;
    m.loopEnd = loopEnd;
    const double atEnd = song.barAtBeat (m.totalBeats);
    // A partly filled last bar counts as a whole one, so 7.25 bars give 8. The cap is applied
    // while the value is still a double, because a huge one would not fit the int.
    const int n = juce::jlimit (1, mostBars, std::isfinite (atEnd) ? (int) juce::jmin (std::ceil (atEnd), (double) mostBars) : 1);
    // One entry more than there are bars, so that bar j ends at entry j + 1, the last bar
    // included.
    m.barBeats.resize ((size_t) n + 1);
    for (int j = 0; j <= n; ++j)
        m.barBeats[(size_t) j] = song.barStartBeat (j);

    // The casts to unsigned come before the shifts because an unset loop has negative ends.
    juce::uint64 h = ((juce::uint64) truncOf (loopEnd * 8) << 9) ^ ((juce::uint64) truncOf (m.barBeats[(size_t) n] * 8) << 5)
                     ^ ((juce::uint64) truncOf (loopStart * 8) << 3) ^ ((juce::uint64) n * 1315423911u);
    for (size_t i = 0; i < song.tracks.size(); ++i)
    {
        const auto& t = song.tracks[i];
        Band b;
        b.colour = channelColour (t, (int) i);
        b.muted = t.muted;
        std::vector<int> counts ((size_t) n, 0);
        b.clipBars.assign ((size_t) n, 0);
        for (const auto& note : t.notes)
        {
            // A note counts only in the bar where it starts, however long it is. One outside the
            // counted bars adds no density but still goes into the hash.
            const auto bar = truncOf (song.barAtBeat (note.start));
            if (bar >= 0 && bar < n)
                ++counts[(size_t) bar];
            h = step (h, truncOf (note.start * 8) + note.pitch);
        }
        // Starting at 1 keeps a track without notes from dividing by zero. Density is relative to
        // the track's own busiest bar: counts of 2, 8 and 0 become 0.25, 1 and 0.
        int most = 1;
        for (int c : counts)
            most = juce::jmax (most, c);
        b.density.resize ((size_t) n);
        for (int j = 0; j < n; ++j)
            b.density[(size_t) j] = (float) counts[(size_t) j] / (float) most;
        for (const auto& clip : t.audioClips)
        {
            // A clip without a positive length is taken to run to the end of the model.
            const double len = clip.lengthBeats > 0.0 ? clip.lengthBeats : juce::jmax (m.totalBeats - clip.startBeat, 0.0);
            const auto first = juce::jmax (truncOf (song.barAtBeat (clip.startBeat)), (juce::int64) 0);
            // The 0.01 keeps a clip that ends on a bar line out of the next bar: with four-beat
            // bars, start 4 and length 4 look up beat 7.99 and mark bar 1 alone. A clip starting
            // past the end gets first above last, and the loop does not run.
            const auto last = juce::jmin (truncOf (song.barAtBeat (clip.startBeat + len - 0.01)), (juce::int64) n - 1);
            for (auto j = first; j <= last; ++j)
                b.clipBars[(size_t) j] = 1;
            h = step (h, truncOf (clip.startBeat * 8) + textHash (clip.file));
        }
        h = step (h, textHash (t.name) + (t.muted ? 77 : 0) + (juce::int64) b.colour.getARGB());
        m.bands.push_back (std::move (b));
    }
    for (const auto& s : sections)
    {
        // The order is kept as given, and rebuildCache ends each section where the next one
        // begins, so the sections must come sorted by start.
        m.secs.push_back ({ s.name, song.barStartBeat (s.startBar) });
        h = step (h, textHash (s.name) + truncOf (s.startBar * 4));
    }
    m.hash = (juce::int64) h;
    return m;
}

double Navigator::zoomToFit (double lengthBeats, int laneBodyWidth)
{
    // With 800 pixels, 16 beats give 50 pixels a beat, and 4 beats give 200, which is held at 80.
    // The length should be positive; zero divides to infinity and also ends at 80.
    return juce::jmin ((laneBodyWidth >= 1 ? laneBodyWidth : 800) / lengthBeats, 80.0);
}

juce::String Navigator::statsText (const Song& song)
{
    const double bars = std::isfinite (song.lengthBars) ? juce::jlimit (0.0, 1.0e9, song.lengthBars) : 0.0;
    const double beats = song.totalBeats();
    // The tempo is raised to at least 1 before dividing, and the clamp keeps the result well
    // inside 64 bits. 48 beats at 120 give 24 seconds.
    const double secs = std::isfinite (beats) ? juce::jlimit (0.0, 1.0e12, beats * 60.0 / juce::jmax (song.bpm, 1.0)) : 0.0;
    const auto total = (juce::int64) std::round (secs);
    return juce::String ((juce::int64) bars) + " BARS | " + juce::String (total / 60) + ":"
           + juce::String (total % 60).paddedLeft ('0', 2) + " | " + juce::String ((int) song.tracks.size()) + " TRACKS";
}

//==============================================================================
Navigator::Navigator()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

Navigator::~Navigator() = default;

bool Navigator::setModel (Model m)
{
    // hasModel is tested too, since the hash of a first model could equal the default 0.
    if (hasModel && m.hash == model.hash)
        return false;
    model = std::move (m);
    hasModel = true;
    // Rendering waits for paint, so several models taken between two paints cost one render.
    cacheDirty = true;
    repaint();
    return true;
}

void Navigator::setView (double start, double span)
{
    if (std::abs (start - viewStart) <= 1e-9 && std::abs (span - viewSpan) <= 1e-9)
        return;
    viewStart = start;
    viewSpan = span;
    // The cache stays valid here, as the window is painted over it.
    repaint();
}

float Navigator::xOf (double b) const
{
    const double W = getWidth();
    // Leaves 2 pixels free at each side and pins beats outside the song to the ends. At 404 pixels
    // and 100 beats, beat 50 lands at 202; beatAt must undo exactly this, so change both together.
    return (float) (juce::jlimit (0.0, model.totalBeats, b) / juce::jmax (model.totalBeats, 1.0) * juce::jmax (W - 4.0, 1.0) + 2.0);
}

double Navigator::beatAt (float x) const
{
    return juce::jlimit (0.0, model.totalBeats, (x - 2.0) / juce::jmax (getWidth() - 4.0, 1.0) * model.totalBeats);
}

void Navigator::tickPlayhead (double beat)
{
    if (beat == playhead)
        return;
    const double old = playhead;
    // Stored before the visibility test, so a strip shown later paints the current position.
    playhead = beat;
    if (! isShowing())
        return;
    // Both the old and the new place need repainting, or the old line would stay. Seven pixels
    // cover the 3-pixel glow after xOf is truncated; negative beats mean no playhead.
    for (double b : { old, beat })
        if (b >= 0.0)
            repaint ((int) xOf (b) - 3, 0, 7, getHeight());
}

void Navigator::resized() { cacheDirty = true; }

//==============================================================================
void Navigator::rebuildCache()
{
    const int W = juce::jmax (getWidth(), 1), H = juce::jmax (getHeight(), 1);
    // An image of the right size is cleared and reused; otherwise a new, already transparent one
    // is made.
    if (cache.getWidth() == W && cache.getHeight() == H)
        cache.clear (cache.getBounds());
    else
        cache = juce::Image (juce::Image::ARGB, W, H, true);
    cacheDirty = false;
    ++renders;
    juce::Graphics g (cache);
    g.setColour (theme::bg.brighter (0.06f));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) W, (float) H, 3.0f);

    const float strip = model.secs.empty() ? 0.0f : 9.0f;
    for (size_t i = 0; i < model.secs.size(); ++i)
    {
        const double end = i + 1 < model.secs.size() ? model.secs[i + 1].beat : model.totalBeats;
        const float x0 = xOf (model.secs[i].beat), x1 = xOf (end);
        const auto col = theme::sectionColour (model.secs[i].name);
        g.setColour (col.withAlpha (0.07f));
        g.fillRect (x0, 0.0f, x1 - x0, (float) H);
        g.setColour (col.withAlpha (0.30f));
        g.fillRect (x0, 0.0f, 1.0f, (float) H);
        if (x1 - x0 > 26.0f)
        {
            g.setColour (col.withAlpha (0.6f));
            g.setFont (juce::Font (8.0f, juce::Font::bold));
            g.drawText (model.secs[i].name.toUpperCase(), (int) x0 + 3, 0, (int) (x1 - x0) - 6, 9, juce::Justification::centredLeft, true);
        }
    }

    g.setColour (juce::Colours::white.withAlpha (0.05f));
    // This is -1 for a model without bar starts, and the code below then assumes four beats a bar.
    const int nb = (int) model.barBeats.size() - 1;
    // The loop ends inside its body, at the song's end or past mostBars. Beyond the last known bar
    // start it goes on in four-beat steps.
    for (int bar = 4;; bar += 4)
    {
        const double beat = bar <= nb ? model.barBeats[(size_t) bar]
                                      : (nb >= 0 ? model.barBeats.back() + 4.0 * (bar - nb) : 4.0 * bar);
        if (beat >= model.totalBeats || bar > mostBars)
            break;
        g.fillRect (xOf (beat), strip, 1.0f, (float) H - strip);
    }

    const int n = model.barBeats.empty() ? (int) std::ceil (model.totalBeats / 4.0) : nb;
    const int m = (int) model.bands.size();
    if (n <= 0 || m == 0)
    {
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.drawRoundedRectangle (0.5f, 0.5f, (float) W - 1.0f, (float) H - 1.0f, 3.0f, 1.0f);
        return;
    }
    // Rows share the height but never go below 1 pixel, so very many tracks run off the bottom.
    // With H 60, a 9-pixel strip and 7 bands, L is 7 and the bars are 6 high with a gap of 1.
    const float L = juce::jmax ((juce::jmax ((float) H - strip, 2.0f) - 2.0f) / (float) m, 1.0f);
    const float gap = L > 2.5f ? 1.0f : 0.0f;
    const float bh = juce::jmax (L - gap, 1.0f);
    auto barStart = [&] (int j) { return j < (int) model.barBeats.size() ? model.barBeats[(size_t) j] : 4.0 * j; };
    for (int i = 0; i < m; ++i)
    {
        const auto& band = model.bands[(size_t) i];
        const float y = strip + 1.0f + (float) i * L;
        const int bars = juce::jmin (n, (int) band.density.size());
        for (int j = 0; j < bars; ++j)
        {
            const bool clip = j < (int) band.clipBars.size() && band.clipBars[(size_t) j] == 1;
            const float d = band.density[(size_t) j];
            if (! clip && d <= 0.001f)
                continue;
            // A clip outranks notes and has a fixed strength. Density 0.5 gives 0.525, or about
            // 0.18 when the track is muted.
            float alpha = clip ? 0.85f : 0.2f + 0.65f * d;
            if (band.muted)
                alpha *= 0.35f;
            const float x0 = xOf (barStart (j));
            float w = xOf (barStart (j + 1)) - x0;
            // Wide bars give up a pixel to part them from their neighbours; narrow ones keep it,
            // so that they do not vanish.
            if (w > 3.0f)
                w -= 1.0f;
            w = juce::jmax (w, 1.0f);
            g.setColour (band.colour.withAlpha (alpha));
            g.fillRect (x0, y, w, bh);
        }
    }
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) W - 1.0f, (float) H - 1.0f, 3.0f, 1.0f);
}

void Navigator::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    if (W <= 0 || H <= 0)
        return;
    if (cacheDirty || cache.getWidth() != W || cache.getHeight() != H)
        rebuildCache();
    g.drawImageAt (cache, 0, 0);

    // No window is drawn when the view is empty or covers practically the whole song.
    if (viewSpan > 0.01 && viewSpan < model.totalBeats - 0.01)
    {
        const float x0 = xOf (viewStart), x1 = xOf (viewStart + viewSpan);
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.fillRect (0.0f, 0.0f, x0, (float) H);
        g.fillRect (x1, 0.0f, (float) W - x1, (float) H);
        const juce::Rectangle<float> win (x0, 1.0f, juce::jmax (x1 - x0, 6.0f), (float) H - 2.0f);
        g.setColour (theme::accent.withAlpha (0.10f));
        g.fillRoundedRectangle (win, 3.0f);
        g.setColour (theme::accent.withAlpha (draggingWindow ? 0.95f : 0.65f));
        g.drawRoundedRectangle (win, 3.0f, 1.2f);
    }
    if (model.loopStart >= 0.0 && model.loopEnd > model.loopStart)
    {
        g.setColour (juce::Colour (0xffe8b84b).withAlpha (0.85f));
        g.fillRect (xOf (model.loopStart), 0.0f, juce::jmax (xOf (model.loopEnd) - xOf (model.loopStart), 2.0f), 2.0f);
    }
    if (hover >= 0.0 && ! draggingWindow)
    {
        g.setColour (juce::Colours::white.withAlpha (0.10f));
        g.fillRect ((int) xOf (hover), 0, 1, H);
    }
    if (selectingRange)
    {
        // The pointer may have swept leftwards, so the ends are sorted first.
        const double a = juce::jmin (rangeAnchor, rangeCurrent), b = juce::jmax (rangeAnchor, rangeCurrent);
        const juce::Rectangle<float> sweep (xOf (a), 1.0f, juce::jmax (xOf (b) - xOf (a), 2.0f), (float) H - 2.0f);
        g.setColour (theme::accentB.withAlpha (0.16f));
        g.fillRoundedRectangle (sweep, 3.0f);
        g.setColour (theme::accentB.withAlpha (0.468f));
        g.drawRoundedRectangle (sweep, 3.0f, 1.2f);
    }
    if (playhead >= 0.0)
    {
        const float p = xOf (playhead);
        g.setColour (juce::Colours::white.withAlpha (0.16f));
        g.fillRect (p - 1.5f, 0.0f, 3.0f, (float) H);
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.fillRect (p - 0.5f, 0.0f, 1.0f, (float) H);
    }
}

//==============================================================================
void Navigator::mouseMove (const juce::MouseEvent& e)
{
    const double h = beatAt (e.position.x);
    if (std::abs (h - hover) < 0.01)
        return;
    const double old = hover;
    hover = h;
    for (double b : { old, h })
        if (b >= 0.0)
            repaint ((int) xOf (b) - 1, 0, 3, getHeight());
}

void Navigator::mouseExit (const juce::MouseEvent&)
{
    const double old = hover;
    hover = -1.0;
    if (old >= 0.0)
        repaint ((int) xOf (old) - 1, 0, 3, getHeight());
}

void Navigator::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
        return;
    // A filtered press sets no mode, so the drag that follows it does nothing.
    pressAt (e.position.x, false);
}

void Navigator::mouseDrag (const juce::MouseEvent& e) { dragTo (e.position.x); }
void Navigator::mouseUp (const juce::MouseEvent& e) { releaseAt (e.position.x); }

void Navigator::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (onDoubleClick)
        onDoubleClick (juce::jmax (beatAt (e.position.x), 0.0));
}

void Navigator::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    if (onWheel)
        onWheel (beatAt (e.position.x), w.deltaY);
}

void Navigator::pressAt (float x, bool popup)
{
    if (popup)
        return;
    const double b = beatAt (x);
    // A window that shows the whole song has nowhere to go: a press in it
    // sweeps a range to zoom to instead of grabbing it.
    const bool wholeSong = viewStart <= 1e-6 && viewSpan >= 0.95 * model.totalBeats;
    // With the view at 8 spanning 16, a press at 10 stores an offset of 2, and a drag to 20
    // reports a start of 18. The grabbed beat thus stays under the pointer.
    if (viewSpan > 0.01 && viewStart <= b && b <= viewStart + viewSpan && ! (wholeSong && onRangeSelect))
    {
        grabOffset = b - viewStart;
        draggingWindow = true;
    }
    else if (onRangeSelect)
    {
        selectingRange = true;
        rangeAnchor = rangeCurrent = b;
    }
    else
    {
        // Half the span as offset keeps the window centred on the pointer during the drag that
        // follows. The reported start is not clamped: a press at 2 with span 16 gives -6, so the
        // receiver must handle negatives.
        grabOffset = viewSpan / 2.0;
        draggingWindow = true;
        if (onViewStart)
            onViewStart (b - viewSpan / 2.0);
    }
    repaint();
}

void Navigator::dragTo (float x)
{
    if (selectingRange)
    {
        rangeCurrent = beatAt (x);
        repaint();
    }
    else if (draggingWindow && onViewStart)
    {
        onViewStart (beatAt (x) - grabOffset);
    }
}

void Navigator::releaseAt (float x)
{
    if (selectingRange)
    {
        selectingRange = false;
        const double a = juce::jmin (rangeAnchor, rangeCurrent), b = juce::jmax (rangeAnchor, rangeCurrent);
        // A shorter sweep counts as a click and centres the view instead. The limit is 0.5 beats
        // in a song of 100 and 4 beats in one of 1000.
        if (b - a >= juce::jmax (0.004 * model.totalBeats, 0.5))
        {
            if (onRangeSelect)
                onRangeSelect (a, b - a);
        }
        else if (onViewStart)
        {
            onViewStart (beatAt (x) - viewSpan / 2.0);
        }
    }
    draggingWindow = false;
    repaint();
}

} // namespace veskdaw
