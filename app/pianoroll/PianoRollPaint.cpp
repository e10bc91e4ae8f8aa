// PianoRollEditor: painting. Rows and keys, grid, time range, form strip,
// chord names, the velocity lane, other tracks, the open track's notes, the
// take's ghosts, the playhead, the marquee, then the header chips, which
// record their rectangles for the mouse. Only visible rows and notes are
// drawn.

#include "PianoRollEditor.h"

#include <arrange/BarShapes.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

using veskdaw::SongNote;
namespace roll = veskdaw::roll;

namespace
{
const juce::Colour blackKey { 0xff23262bu }, whiteKey { 0xffd4d7dcu };

// Going from beat to nearest whole bar and back to a beat follows the song's own bar lengths. If
// bar 2 starts at beat 8, beat 8.0000005 passes a tolerance of 1e-6 and beat 9 does not.
bool onBarStart (const veskdaw::Song& s, double beat, double tolerance)
{
    const double bar = std::round (s.barAtBeat (beat));
    return std::abs (s.barStartBeat (bar) - beat) <= tolerance;
}

// A rounded shape costs a path; on shapes only a few pixels across its
// corners would not show, so a plain rectangle is drawn there instead.
bool roundedShows (juce::Rectangle<float> r, float radius) { return std::min (r.getWidth(), r.getHeight()) >= 3.0f * radius; }

// Notes, keys and hits are drawn by the hundred: as rectangles in one fill
// (rounded by bands at the corners), never as paths.
void fillRounded (juce::Graphics& g, juce::Rectangle<float> r, float radius)
{
    // With a radius of 3 the shorter side must reach 9 px; a note 8 px high is filled as a plain
    // rectangle.
    if (! roundedShows (r, radius))
        return g.fillRect (r);
    veskdaw::bars::fill (g, r, radius);
}

void outlineRounded (juce::Graphics& g, juce::Rectangle<float> r, float radius, float thickness)
{
    if (! roundedShows (r, radius))
        return g.drawRect (r, thickness);
    // Callers pass a rectangle reduced by 0.5, and growing it by half the thickness undoes that
    // for a 1 px line: the shape handed on is then the full note again.
    veskdaw::bars::edge (g, r.expanded (0.5f * thickness), radius, thickness);
}

void strike (juce::Graphics& g, juce::Rectangle<float> r, float thickness)
{
    // The saved state limits the clip to this one stroke, so the caller's own clip is back in
    // force when the function returns.
    juce::Graphics::ScopedSaveState keep (g);
    g.reduceClipRegion (r.getSmallestIntegerContainer().expanded (2));
    g.drawLine (r.getX() + 1.5f, r.getBottom() - 1.5f, r.getRight() - 1.5f, r.getY() + 1.5f, thickness);
}

} // namespace

void PianoRollEditor::paint (juce::Graphics& g)
{
    g.fillAll (theme::panel);
    auto* list = notes();
    // The code below reads rows by index and divides by their number, so an empty list ends the
    // painting with just the background.
    if (list == nullptr || rows.empty())
        return;
    if (cardMode && drumMode)
    {
        paintDrumGrid (g);
        return;
    }
    // Framing has to come before geometry() is read, so that everything drawn below uses the
    // framed position. A grid under 5 px high is not framed.
    if (frameOnPaint && gridArea().getHeight() >= 5)
        frameContentV();

    const auto geo = geometry();
    const auto grid = geo.gridArea();
    const auto gf = grid.toFloat();
    const double r = geo.rowH();
    const double ppb = geo.effPpb();
    const double viewEnd = geo.viewEnd();
    const bool full = ! cardMode;
    // The last visible row is included, which is why the loop below also checks against
    // rows.size().
    const auto visible = geo.visibleRows();

    // 3. Rows and keys.
    for (int i = visible.getStart(); i <= visible.getEnd() && i < (int) rows.size(); ++i)
    {
        const int p = rows[(size_t) i];
        const int pc = p % 12;
        const float y = (float) geo.rowTop (i);
        const float h = (float) r;
        const bool black = roll::isBlackKey (p);
        // The row's layers (key colour, octave band, scale tint) are solid:
        // they are composed first and filled once.
        auto row = black ? theme::bg : theme::panel.interpolatedWith (theme::accent, 0.055f).brighter (0.025f);
        // Every second octave gets the faint band: pitches 60 to 71 divide to 5 and stay plain, 72
        // to 83 divide to 6 and are tinted.
        if ((p / 12) % 2 == 0)
            row = row.overlaidWith (theme::accent.withAlpha (0.04f));
        if (scaleMode > 0 && keyValid && keyMask[(size_t) pc])
        {
            // Tall rows get a weaker tint, as they cover more area: up to 14 px the factor is 1,
            // at 17.5 px it is 0.8, and from about 21.5 px on it stays at 0.65.
            const float k = (float) juce::jlimit (0.65, 1.0, 14.0 / r);
            row = row.overlaidWith (theme::accent.withAlpha ((pc == keyRoot ? 0.18f : 0.10f) * k));
        }
        g.setColour (row);
        // The fill stops one pixel short of the row's height, which leaves a thin line between
        // rows. Under each C that pixel is painted in the bar colour, marking the octave.
        g.fillRect (gf.getX(), y, gf.getWidth(), h - 1.0f);
        if (pc == 0)
        {
            g.setColour (theme::gridBar);
            g.fillRect (gf.getX(), y + h - 1.0f, gf.getWidth(), 1.0f);
        }
        // A card gets only a 10 px strip of keys with a mark at each C. The continue skips the
        // full keyboard, so the steps after it can assume the full view.
        if (! full)
        {
            g.setColour (black ? blackKey : whiteKey);
            g.fillRect (2.0f, y, 10.0f, std::max (1.0f, h - 1.0f));
            if (pc == 0)
            {
                g.setColour (theme::accent.withAlpha (0.85f));
                g.fillRect (2.0f, y + h - 3.5f, 12.0f, 1.5f);
            }
            continue;
        }
        // A black key is 34 px wide and the 12 px after it are painted as white key, so both kinds
        // of row end at x = 48.
        if (black)
        {
            g.setColour (blackKey);
            fillRounded (g, { 2.0f, y, 34.0f, h - 1.0f }, 2.0f);
            g.setColour (juce::Colours::white.withAlpha (0.1f));
            g.fillRect (3.0f, y + 1.0f, 32.0f, 1.5f);
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            outlineRounded (g, { 2.5f, y + 0.5f, 33.0f, h - 2.0f }, 2.0f, 1.0f);
            g.setColour (whiteKey);
            g.fillRect (36.0f, y, 12.0f, h - 1.0f);
        }
        else
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe6e9eeu), 0.0f, y, juce::Colour (0xffccd0d7u), 0.0f, y + h, false));
            g.fillRect (2.0f, y, 46.0f, h - 1.0f);
            g.setColour (juce::Colour (0xffb2b5bbu));
            g.fillRect (2.0f, y + h - 1.0f, 46.0f, 1.0f);
            // Pitch 60 gives 60 / 12 - 1 = 4, so it is labelled C4. The text box is at least 10 px
            // high even when the row is only 9.
            if (pc == 0 && r >= 9.0)
            {
                g.setColour (juce::Colour (0xff3a3d44u));
                g.setFont (theme::ui (9.0f, 1));
                g.drawText ("C" + juce::String (p / 12 - 1), juce::Rectangle<float> (4.0f, y, 40.0f, (float) std::max (r, 10.0)),
                            juce::Justification::centredRight, false);
            }
        }
        // In this mode a row outside the key gets a small mark across the right edge of the keys,
        // from x = 46 to 50.
        if (scaleMode == 2 && keyValid && ! keyMask[(size_t) pc])
        {
            g.setColour (theme::bad.withAlpha (0.85f));
            g.fillRect (46.0f, y + h / 2.0f - 1.0f, 4.0f, 2.0f);
        }
        if (p == auditionPitch)
        {
            g.setColour (theme::accent.withAlpha (0.55f));
            fillRounded (g, { 2.0f, y, black ? 34.0f : 46.0f, h - 1.0f }, 2.0f);
        }
    }

    // 4. Track tint.
    {
        // The tint fades over the upper 58 percent of the grid and continues as a nearly equal
        // flat colour below, so no hard edge shows at the split.
        const float split = gf.getY() + gf.getHeight() * 0.58f;
        g.setGradientFill (juce::ColourGradient (trackColour.withAlpha (0.15f), 0.0f, gf.getY(), trackColour.withAlpha (0.015f), 0.0f, split, false));
        g.fillRect (gf.withBottom (split));
        g.setColour (trackColour.withAlpha (0.02f));
        g.fillRect (gf.withTop (split));
    }

    // 5. Bar shading over [8k, 8k + 4).
    g.setColour (theme::accent.withAlpha (0.03f));
    // The pattern counts beats, four shaded and four plain, whatever the song's bar lengths.
    // Rounding down catches a block that began before the view: from beat 10, k = 1 shades 8 to
    // 12, cut at the grid's left edge.
    for (double k = std::floor (viewStart / 8.0); 8.0 * k <= viewEnd; k += 1.0)
    {
        const float x0 = std::max (gf.getX(), (float) geo.xOf (8.0 * k));
        const float x1 = std::min (gf.getRight(), (float) geo.xOf (8.0 * k + 4.0));
        if (x1 > x0)
            g.fillRect (x0, gf.getY(), x1 - x0, gf.getHeight());
    }

    // 6. Sixteenth lines.
    if (0.25 * ppb >= 5.0)
    {
        g.setColour (theme::grid.withAlpha (0.5f));
        // Starting at the sixteenth at or before the view keeps the lines fixed to the song while
        // scrolling: a view from 2.6 starts at 2.5. Steps of 0.25 are exact in binary, so the sum
        // does not drift.
        for (double t = std::floor (viewStart * 4.0) / 4.0; t <= viewEnd; t += 0.25)
        {
            const float x = (float) geo.xOf (t);
            if (x >= gf.getX())
                g.fillRect (x, gf.getY(), 1.0f, gf.getHeight());
        }
    }

    // 7. Beat lines, through the velocity lane.
    {
        // When a beat is narrower than 5 px only every fourth beat gets a line, counted from beat
        // 0.
        const double step = ppb >= 5.0 ? 1.0 : 4.0;
        for (double t = std::floor (viewStart / step) * step; t <= viewEnd; t += step)
        {
            const float x = (float) geo.xOf (t);
            if (x < gf.getX())
                continue;
            // The bar colour comes from the song's bar starts and not from the step, so bars of
            // other lengths are marked where they really begin.
            g.setColour (onBarStart (*song, t, 1e-6) ? theme::gridBar : theme::grid);
            g.fillRect (x, 0.0f, 1.0f, (float) getHeight());
        }
    }

    // 8. Time range.
    if (rangeStart >= 0.0 && rangeEnd > rangeStart)
    {
        // Both ends are clamped to the grid, so a range partly out of view shows its visible part
        // and one wholly outside leaves x1 <= x0 and draws nothing.
        const float x0 = std::max ((float) geo.xOf (rangeStart), gf.getX());
        const float x1 = std::min ((float) geo.xOf (rangeEnd), gf.getRight());
        if (x1 > x0)
        {
            const juce::Rectangle<float> band (x0, gf.getY(), x1 - x0, gf.getHeight());
            g.setGradientFill (theme::brand (band, 0.05f));
            g.fillRect (band);
            g.setGradientFill (theme::brand (band, 0.75f));
            g.fillRect (band.withHeight (2.0f));
        }
    }

    // 9. Form strip.
    paintFormStrip (g, grid, ppb, viewEnd);

    // 10. Chord names.
    if (full && ! song->chords.empty() && 4.0 * ppb >= 22.0)
    {
        const auto font = theme::caps (7.0f);
        g.setFont (font);
        const veskdaw::SongChord* sounding = nullptr;
        if (playheadBeat >= 0.0)
        {
            // The sounding chord is the one with the latest start not after the playhead. The
            // whole list is scanned, so this search does not depend on its order, and of equal
            // starts the first wins.
            double best = -1e300;
            for (const auto& c : song->chords)
            {
                const double s = song->barStartBeat (c.bar - 1.0);
                if (s <= playheadBeat + 1e-6 && s > best)
                {
                    best = s;
                    sounding = &c;
                }
            }
        }
        double lastRight = -1e300;
        for (const auto& c : song->chords)
        {
            if (c.symbol.isEmpty())
                continue;
            // Chord bars count from 1 and may have a fraction, which is spread over that bar's
            // real length. Bar 3.5 gives bar0 = 2 and a half; if that bar runs from beat 8 to 12,
            // the name stands at beat 10.
            const double bar0 = std::floor (c.bar - 1.0);
            const double s0 = song->barStartBeat (bar0), s1 = song->barStartBeat (bar0 + 1.0);
            const double beat = s0 + (c.bar - 1.0 - bar0) * (s1 - s0);
            const double x = geo.xOf (beat);
            // A name is dropped when it would start within 8 px of the end of the last one drawn.
            // Skipped names do not move lastRight, so they cannot push out the names after them.
            if (beat > viewEnd || x < gf.getX() - 2.0 || x <= lastRight + 8.0)
                continue;
            // The comparison is by address, so a repeated symbol elsewhere in the song is not lit
            // along with the sounding one.
            const float alpha = &c == sounding ? 0.95f : chordLock ? 0.7f : 0.42f;
            g.setColour (theme::accent.withAlpha (alpha));
            g.drawText (c.symbol, juce::Rectangle<float> ((float) x + 3.0f, gf.getY() + 22.0f, 72.0f, 9.0f), juce::Justification::centredLeft, false);
            lastRight = x + theme::measure (font, c.symbol);
        }
    }

    // 11. Velocity lane.
    const int lane = geo.velocityHeight();
    const bool stalks = lane > 0 && ! drumMode;
    if (stalks)
    {
        // The lane is measured up from the bottom of the component, where the stalks below are
        // anchored too.
        const juce::Rectangle<float> laneArea (gf.getX(), (float) (getHeight() - lane), gf.getWidth(), (float) lane);
        g.setColour (theme::inset.withAlpha (0.75f));
        g.fillRect (laneArea);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (laneArea.withHeight (1.0f));
        if (full)
        {
            g.setColour (theme::textMute);
            g.setFont (theme::ui (8.5f, 1));
            g.drawText ("VEL", juce::Rectangle<float> (gf.getX() - 6.0f - 44.0f, laneArea.getY() + 3.0f, 44.0f, 10.0f), juce::Justification::centredRight, false);
        }
    }

    // From here to the matching restoreState, drawing is kept off the keys and the navigation
    // side. The clip spans the full height because the stalks and the playhead go beyond the grid.
    g.saveState();
    g.reduceClipRegion (juce::Rectangle<int> (grid.getX(), 0, grid.getWidth(), getHeight()));

    // 12. Other tracks.
    otherSpans.resize (song->tracks.size());
    for (int t = 0; t < (int) song->tracks.size(); ++t)
    {
        if (t == track)
            continue;
        g.setColour (channelColour (song->tracks[(size_t) t], t).withAlpha (0.16f));
        const auto& notesOf = song->tracks[(size_t) t].notes;
        // Each track has its own span entry at the same index as in song->tracks. collect then
        // refills the shared inView with indexes into that track's notes.
        otherSpans[(size_t) t].update (notesOf);
        otherSpans[(size_t) t].collect (viewStart, viewEnd, inView);
        for (const auto k : inView)
        {
            const auto& n = notesOf[k];
            // A pitch may have no row at all, which gives a negative number, or a row scrolled out
            // of view; both are skipped.
            const int row = roll::rowOfPitch (rows, n.pitch);
            if (row < 0 || row < visible.getStart() || row > visible.getEnd())
                continue;
            fillRounded (g, { (float) geo.xOf (n.start), (float) (geo.rowTop (row) + 2.5), (float) std::max (n.len * ppb - 1.0, 3.0),
                              (float) std::max (r - 5.0, 3.0) }, 2.0f);
        }
    }

    // 13. The open track's notes.
    const auto& own = *list;
    ownSpans.update (own);
    ownSpans.collect (viewStart, viewEnd, inView);
    // This copy is needed: the ghosts refill inView, while the stalks and the playhead's glow
    // still have to go through the open track's notes.
    const auto ownInView = inView;
    for (const auto k : ownInView)
    {
        const size_t i = k;
        const auto& n = own[i];
        const auto rect = geo.noteRect (n, rows);
        if (rect.isEmpty())
            continue;
        // The focused note is drawn like a selected one even when the selection does not contain
        // it.
        const bool sel = selection.count ((unsigned) i) > 0 || (int) i == focusNote;
        const float s = (float) juce::jlimit (0.0, 1.0, n.chance);
        const float v = (float) juce::jlimit (0.0, 1.0, n.vel);
        const auto base = sel ? theme::warn : trackColour;
        // Only notes that are both loud and nearly certain get a halo. Its strength starts at 0
        // for velocity 0.6 and reaches 0.3 at full velocity, so it does not appear abruptly.
        if (v >= 0.6f && s > 0.9f)
        {
            g.setColour (base.withAlpha ((v - 0.6f) * 0.75f));
            fillRounded (g, rect.expanded (2.0f), 4.0f);
        }
        // Velocity and chance both dim the note without hiding it. Full velocity and chance give
        // 1.0; both at zero still give 0.78 * 0.28, about 0.22.
        const float a = (0.78f + 0.22f * v) * (0.28f + 0.72f * s);
        const auto topColour = base.interpolatedWith (juce::Colours::white, 0.12f + 0.26f * v).withAlpha (a);
        const auto bottomColour = base.darker (0.1f).withAlpha (a);
        // A flat body with a lit top band: a gradient per note costs more than
        // the note and shows little at these heights.
        g.setColour (topColour.interpolatedWith (bottomColour, 0.5f));
        fillRounded (g, rect, 3.0f);
        g.setColour (juce::Colours::white.withAlpha (0.22f * a));
        g.fillRect (rect.getX() + 2.0f, rect.getY() + 1.0f, rect.getWidth() - 4.0f, 1.0f);
        g.setColour ((sel ? juce::Colours::white : base.darker (0.45f)).withAlpha (0.9f));
        // A dashed edge marks a note whose chance is below 1, whereas a certain note gets a solid
        // outline.
        if (s < 0.999f)
        {
            // dashes of 3 with gaps of 2 along the top and bottom edges, in one fill
            // (only those over the grid: a note may reach far past the view)
            juce::RectangleList<float> dashes;
            // The first dash is moved by whole periods of 5 px, so the pattern stays fixed to the
            // note while scrolling. A note at x = -1000 with the grid at 50 skips 209 periods and
            // starts at 45, just before the visible part.
            const float firstDash = rect.getX() + 5.0f * std::max (0.0f, std::floor ((gf.getX() - rect.getX()) / 5.0f) - 1.0f);
            const float dashEnd = std::min (rect.getRight(), gf.getRight() + 5.0f);
            for (float dx = firstDash; dx < dashEnd; dx += 5.0f)
            {
                // The last dash is shortened so that it does not stick out past the note's end.
                const float w = std::min (3.0f, rect.getRight() - dx);
                dashes.addWithoutMerging ({ dx, rect.getY(), w, 1.0f });
                dashes.addWithoutMerging ({ dx, rect.getBottom() - 1.0f, w, 1.0f });
            }
            g.fillRectList (dashes);
        }
        else
            outlineRounded (g, rect.reduced (0.5f), 3.0f, sel ? 1.4f : 1.0f);
        // This light bar at the note's left edge brightens with velocity; it is left out where it
        // would fill most of a small note.
        if (rect.getWidth() > 14.0f && r > 7.0)
        {
            g.setColour (juce::Colours::white.withAlpha (0.35f + 0.35f * v));
            fillRounded (g, { rect.getX() + 2.0f, rect.getY() + 2.0f, 3.0f, std::max (rect.getHeight() - 4.0f, 2.0f) }, 1.5f);
        }
        if (r >= 15.0 && rect.getWidth() >= 34.0f && full)
        {
            g.setFont (theme::mono ((float) juce::jlimit (8.0, 10.5, 0.42 * r), 1));
            // Black or white is chosen by the brightness of the note's colour to keep the name
            // readable, and its opacity follows the chance.
            g.setColour ((base.getPerceivedBrightness() > 0.55f ? juce::Colours::black : juce::Colours::white)
                             .withAlpha (std::min (1.0f, (0.4f + 0.28f * s) * (sel ? 1.25f : 1.0f))));
            g.drawText (veskdaw::notes::pitchName (n.pitch), rect.withTrimmedLeft (7.0f).withWidth (rect.getWidth() - 10.0f), juce::Justification::centredLeft, false);
        }
    }

    // Velocity stalks, in the lane under the grid.
    if (stalks && (full || lane == 24))
    {
        // Full velocity is 52 px tall in the full view. In a card's 24 px lane it is 18 px, which
        // together with the 5 px margin below stays inside the lane.
        const float scale = full ? 52.0f : 18.0f;
        for (const auto k : ownInView)
        {
            const size_t i = k;
            const auto& n = own[i];
            const bool sel = selection.count ((unsigned) i) > 0 || (int) i == focusNote;
            const auto base = sel ? theme::warn : trackColour;
            const float v = (float) juce::jlimit (0.0, 1.0, n.vel);
            const float x = (float) geo.xOf (n.start);
            // The stalk's foot is 5 px above the bottom edge, so a velocity of 0.5 in the full
            // view puts its top 31 px above it.
            const float top = (float) getHeight() - 5.0f - v * scale;
            if (v >= 0.6f)
            {
                g.setColour (base.withAlpha ((v - 0.6f) * 0.85f));
                veskdaw::bars::fill (g, { x - 4.5f, top - 5.0f, 11.0f, 11.0f }, 4.0f);
            }
            g.setColour (base.withAlpha (sel ? 0.95f : 0.7f));
            g.fillRect (x, top, 2.0f, v * scale);
            g.setColour (base.interpolatedWith (juce::Colours::white, 0.25f * v).withAlpha (sel ? 1.0f : 0.9f));
            g.fillRect (x - 2.0f, top - 2.5f, 6.0f, 6.0f);
            if (sel)
            {
                g.setColour (juce::Colours::white.withAlpha (0.85f));
                veskdaw::bars::edge (g, { x - 3.0f, top - 3.5f, 8.0f, 8.0f }, 3.0f, 1.0f);
            }
        }
    }

    // 14. Ghosts of the take.
    if (ghostDiff != nullptr)
    {
        addedSpans.update (ghostDiff->added);
        addedSpans.collect (viewStart, viewEnd, inView);
        for (const auto k : inView)
        {
            const size_t i = k;
            const auto& n = ghostDiff->added[i];
            const auto rect = geo.noteRect (n, rows);
            if (rect.isEmpty())
                continue;
            const float v = (float) juce::jlimit (0.0, 1.0, n.vel);
            // droppedGhosts holds indexes into ghostDiff->added, so this lookup is valid only for
            // that list. Dropped additions are shown struck out instead of in the colour of
            // accepted ones.
            if (droppedGhosts.count ((unsigned) i) > 0)
            {
                g.setColour (theme::bad.withAlpha (0.1f));
                fillRounded (g, rect, 3.0f);
                g.setColour (theme::bad.withAlpha (0.85f));
                outlineRounded (g, rect.reduced (0.5f), 3.0f, 1.1f);
                strike (g, rect, 1.2f);
            }
            else if (full)
            {
                g.setColour (theme::good.withAlpha (0.16f + 0.22f * v));
                fillRounded (g, rect, 3.0f);
                g.setColour (theme::good.withAlpha (0.9f));
                outlineRounded (g, rect.reduced (0.5f), 3.0f, 1.2f);
            }
            else
            {
                g.setColour (theme::good.interpolatedWith (juce::Colours::white, 0.3f * v).withAlpha (0.45f + 0.5f * v));
                fillRounded (g, rect, 2.5f);
                g.setColour (theme::good.withAlpha (0.5f));
                outlineRounded (g, rect.reduced (0.5f), 2.5f, 0.8f);
            }
        }
        // Removed notes get an outline and a stroke but no fill, which sets them apart from
        // dropped additions with their faint fill.
        removedSpans.update (ghostDiff->removed);
        removedSpans.collect (viewStart, viewEnd, inView);
        for (const auto k : inView)
        {
            const auto& n = ghostDiff->removed[k];
            const auto rect = geo.noteRect (n, rows);
            if (rect.isEmpty())
                continue;
            g.setColour (theme::bad.withAlpha (0.85f));
            outlineRounded (g, rect.reduced (0.5f), 3.0f, 1.1f);
            strike (g, rect, 1.2f);
        }
    }

    // 15. Playhead and its trailing glow.
    if (playheadBeat >= 0.0 && playheadBeat >= viewStart && playheadBeat <= viewEnd)
    {
        const float x = (float) geo.xOf (playheadBeat);
        const float bottom = (float) getHeight() - 2.0f;
        // The glow is cut at the grid's left edge. With the playhead exactly there it would have
        // no width, hence the test before the gradient is built.
        const float from = std::max (x - 34.0f, gf.getX());
        if (x > from)
        {
            g.setGradientFill (juce::ColourGradient (theme::accent.withAlpha (0.0f), from, 0.0f, theme::accent.withAlpha (0.16f), x, 0.0f, false));
            g.fillRect (from, 0.0f, x - from, bottom);
        }
        g.setColour (theme::accent.withAlpha (0.26f));
        g.fillRect (x - 2.0f, 0.0f, 5.0f, bottom);
        g.setColour (juce::Colours::white.withAlpha (0.95f));
        g.fillRect (x, 0.0f, 1.0f, bottom);
        g.saveState();
        // The clip limits the lit notes to the 72 px behind the playhead plus its own column, so
        // long notes light up only where it has just passed.
        g.reduceClipRegion (juce::Rectangle<float> (x - 72.0f, 0.0f, 73.0f, (float) getHeight()).getSmallestIntegerContainer());
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.0f), x - 72.0f, 0.0f, juce::Colours::white.withAlpha (0.45f), x, 0.0f, false));
        // A note qualifies if it has started and did not end before the 72 px trail. At 36 px per
        // beat the trail is 2 beats long, so a note that ended 3 beats ago is skipped.
        for (const auto k : ownInView)
            if (const auto& n = own[k]; n.start <= playheadBeat && n.start + n.len >= playheadBeat - 72.0 / ppb)
                if (const auto rect = geo.noteRect (n, rows); ! rect.isEmpty())
                    fillRounded (g, rect, 3.0f);
        g.restoreState();
    }
    // This ends the clip set before the other tracks, so the marquee and the chips are not cut at
    // the grid's edges.
    g.restoreState();

    // 16. Marquee.
    if (dragKind == 5)
    {
        // The rectangle is built from two corner points, so the drag may go in any direction.
        const auto box = juce::Rectangle<int> (marqueeFrom, marqueeTo).toFloat();
        g.setColour (theme::accent.withAlpha (0.15f));
        g.fillRect (box);
        g.setColour (theme::accent.withAlpha (0.7f));
        g.drawRect (box, 1.0f);
    }

    // 17. Chips and overlays.
    paintChips (g, geo);
}

//==============================================================================
void PianoRollEditor::paintChips (juce::Graphics& g, const roll::Geometry& geo)
{
    // Every chip is emptied before any is drawn. One that is left out in this pass then has no
    // area, and the mouse cannot meet it at its earlier place.
    keyChip = chaseChip = scaleChip = followChip = {};
    for (auto& c : scrubChips)
        c = {};
    const auto grid = geo.gridArea().toFloat();
    // The chips stand in a row under the form strip (bar numbers, sections
    // and chord names), so they never cover it; a card has no strip room.
    const float top = grid.getY() + (cardMode ? 6.0f : chipRowTop);
    float x = grid.getX() + 6.0f;
    float lastRight = -1.0f; // right edge of the last chip drawn

    // 1. Key chip.
    if (keyValid && ! (cardMode && getWidth() < 261) && song != nullptr)
    {
        // A chord lock takes precedence in the label when both locks are on; either one makes the
        // chip stronger.
        const auto text = song->key.toUpperCase() + (chordLock ? "  CHORD-LOCK" : scaleLock ? "  LOCKED" : "");
        const auto font = theme::caps (8.0f);
        keyChip = { x, top, theme::measure (font, text) + 28.0f, 15.0f };
        const bool locked = chordLock || scaleLock;
        theme::chip (g, keyChip, theme::accent, text, font, locked ? 0.34f : 0.16f, locked ? 0.95f : 0.45f, true);
        lastRight = keyChip.getRight();
    }
    const bool controls = ! cardMode && ! readOnly && ! drumMode;
    // 2. CHASE.
    if (controls)
    {
        const auto font = theme::caps (7.0f);
        // A negative lastRight means that no key chip was drawn, and this chip then takes the
        // first place in the row.
        const float cx = lastRight >= 0.0f ? lastRight + 6.0f : grid.getX() + 6.0f;
        chaseChip = { cx, top, theme::measure (font, "CHASE") + 26.0f, 15.0f };
        theme::chip (g, chaseChip, theme::accent, "CHASE", font, chase ? 0.3f : 0.08f, chase ? 0.9f : 0.35f, true);
        lastRight = chaseChip.getRight();
    }
    // 3. SCALE.
    if (controls && keyValid)
    {
        static const char* const names[] = { "SCALE ALL", "SCALE TINT", "SCALE FOLD" };
        static const float fills[] = { 0.08f, 0.16f, 0.3f }, edges[] = { 0.4f, 0.7f, 0.92f };
        // The mode indexes three tables of three entries, so it is clamped to stay inside them.
        const int m = juce::jlimit (0, 2, scaleMode);
        const auto font = theme::caps (7.0f);
        scaleChip = { lastRight + 6.0f, top, theme::measure (font, names[m]) + 26.0f, 15.0f };
        theme::chip (g, scaleChip, theme::good, names[m], font, fills[m], edges[m], true);
    }
    // 4. Property chips of the selection.
    auto* list = notes();
    // The loop below visits the whole selection on each paint, so beyond 20000 notes the property
    // chips are left out. They also need a grid wider than 560 px.
    if (! cardMode && ! readOnly && list != nullptr && ! selection.empty() && selection.size() <= 20000 && grid.getWidth() > 560.0f)
    {
        // The starting values lie outside the normal ranges, so the first note replaces them. If
        // no selected index lies in the list, hi stays at -1 and no chips are drawn.
        int lo = 128, hi = -1, vlo = 1000, vhi = -1;
        double earliest = 1e300, shortest = 1e300, longest = -1.0;
        for (auto i : selection)
            if (i < list->size())
            {
                const auto& n = (*list)[i];
                lo = std::min (lo, n.pitch);
                hi = std::max (hi, n.pitch);
                // Velocity is shown on the 0 to 127 scale: 0.8 becomes 101.6 and is rounded to
                // 102. Notes that round to the same number therefore read as one value and not as
                // a range.
                const int v = (int) std::round (n.vel * 127.0);
                vlo = std::min (vlo, v);
                vhi = std::max (vhi, v);
                earliest = std::min (earliest, n.start);
                shortest = std::min (shortest, n.len);
                longest = std::max (longest, n.len);
            }
        if (hi >= 0)
        {
            // The position of a text here is also its index in scrubChips, and openPropEditor
            // looks its rectangle up by kind, so the order must match the property kinds. For
            // mixed lengths the shortest is shown after a tilde.
            const juce::String texts[] = {
                "PITCH " + (lo == hi ? veskdaw::notes::pitchName (lo) : veskdaw::notes::pitchName (lo) + "~" + veskdaw::notes::pitchName (hi)),
                "VEL " + (vlo == vhi ? juce::String (vlo) : juce::String (vlo) + "~" + juce::String (vhi)),
                "AT " + veskdaw::notes::barBeat16 (song, earliest),
                "LEN " + juce::String (longest - shortest >= 1e-6 ? "~" : "") + veskdaw::notes::lenName (shortest),
            };
            const auto font = theme::caps (7.0f);
            // The chips follow the rightmost one drawn before them, which is found by testing from
            // right to left; empty rectangles mean absent chips.
            float cx = ! scaleChip.isEmpty() ? scaleChip.getRight() + 10.0f
                     : ! chaseChip.isEmpty() ? chaseChip.getRight() + 10.0f
                     : ! keyChip.isEmpty()   ? keyChip.getRight() + 6.0f
                                             : grid.getX() + 6.0f;
            for (int k = 0; k < 4; ++k)
            {
                // Room for the dot and the text's margins: the value is never cut.
                const juce::Rectangle<float> chipRect (cx, top, theme::measure (font, texts[k]) + 24.0f, 15.0f);
                // The first chip that does not fit ends the row, so what remains is always the
                // leading part of the list. The rest keep their empty rectangles.
                if (chipRect.getRight() > grid.getRight() - 8.0f)
                    break;
                scrubChips[(size_t) k] = chipRect;
                const bool dragged = dragKind == 9 && scrubIndex == k;
                theme::chip (g, chipRect, dragged ? theme::accent : juce::Colours::white, texts[k], font, dragged ? 0.3f : 0.1f,
                             dragged ? 0.95f : 0.72f, true);
                cx = chipRect.getRight() + 6.0f;
            }
        }
    }
    // 5. FOLLOW OFF.
    if (playheadBeat >= 0.0 && (! follow || followSuspended) && ! cardMode && ! readOnly)
    {
        const auto font = theme::caps (7.5f);
        const float w = theme::measure (font, "FOLLOW OFF - F") + 18.0f;
        // This chip is placed from the right and bottom edges of the grid, so it does not take
        // part in the row of chips above.
        followChip = { grid.getRight() - w - 10.0f, grid.getBottom() - 40.0f, w, 16.0f };
        theme::chip (g, followChip, theme::warn, "FOLLOW OFF - F", font, 0.3f, 0.92f, true);
    }
    // 6. Hint pill.
    if (! cardMode)
    {
        // With two or more notes selected the hint lists what can be done to them; otherwise it
        // lists navigation and drawing gestures.
        const auto text = selection.size() >= 2
                              ? juce::String ((int) selection.size())
                                    + " notes | Q=quantize  H=humanize  alt+wheel=vel  Z=zoom  ctrl+L=legato  ctrl+B=repeat  ctrl+rclick=OPS  del"
                              : juce::String ("wheel=OCTAVES  drag the keys=fly  ctrl+wheel=zoom  ctrl+shift+wheel=row size | hold B=brush  K=knife  "
                                              "drag=move  edge=resize  right-DRAG=erase  ctrl+rclick=OPS");
        const auto font = theme::ui (9.0f);
        const float w = theme::measure (font, text) + 18.0f;
        // The pill is aligned to the right edge and lies 20 px below the chip row, so neither
        // overlaps the other.
        const juce::Rectangle<float> pill (grid.getRight() - w - 8.0f, grid.getY() + chipRowTop + 20.0f, w, 17.0f);
        g.setColour (theme::inset.withAlpha (0.82f));
        g.fillRoundedRectangle (pill, 8.5f);
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.drawRoundedRectangle (pill, 8.5f, 1.0f);
        g.setColour (theme::textDim);
        g.setFont (font);
        g.drawText (text, pill.withTrimmedLeft (9.0f).withWidth (w - 18.0f), juce::Justification::centredLeft, false);
    }
    // 7. Pitch navigation band.
    const auto band = geo.pitchNavBand().toFloat();
    if (! cardMode && ! drumMode && band.getWidth() > 0.0f && ! rows.empty())
    {
        const float n = (float) rows.size();
        g.setColour (theme::inset.withAlpha (0.72f));
        g.fillRect (band);
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.fillRect (band.withWidth (1.0f));
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        // One line per octave C, from pitch 0 to 120. A C without a row has no place on the band
        // and is skipped.
        for (int p = 0; p <= 120; p += 12)
            if (const int row = roll::rowOfPitch (rows, p); row >= 0)
                g.fillRect (band.getX() + 1.0f, band.getY() + row / n * band.getHeight(), band.getWidth() - 2.0f, 1.0f);
        // Positions on the band are by row and not by pitch: row 20 of 80 stands a quarter of the
        // way down, even where the rows leave out pitches.
        auto tick = [&] (int pitch) {
            if (const int row = roll::rowOfPitch (rows, pitch); row >= 0)
                g.fillRect (band.getX() + 1.5f, band.getY() + row / n * band.getHeight(), band.getWidth() - 3.0f, 1.4f);
        };
        // one tick per pitch in use, however many notes share it
        auto ticks = [&] (const std::vector<SongNote>& notes) {
            // The flags also limit the drawing to 128 ticks for a list of any length. Pitches
            // outside 0 to 127 are tested first, as they would index past the array.
            std::array<bool, 128> used {};
            for (const auto& note : notes)
                if (note.pitch >= 0 && note.pitch < 128 && ! used[(size_t) note.pitch])
                {
                    used[(size_t) note.pitch] = true;
                    tick (note.pitch);
                }
        };
        g.setColour (trackColour.withAlpha (0.6f));
        if (list != nullptr)
            ticks (*list);
        if (ghostDiff != nullptr)
        {
            g.setColour (theme::good.withAlpha (0.65f));
            ticks (ghostDiff->added);
        }
        // The thumb shows the visible share of all rows. With 1200 px of rows, a 300 px grid and a
        // 300 px band, it is 75 px high, and a scroll of 600 puts it at 150. It never gets lower
        // than 10 px.
        const double all = geo.rowH() * n;
        if (all > 1.0)
        {
            const juce::Rectangle<float> thumb (band.getX() + 1.0f, band.getY() + (float) (geo.effectiveScroll() / all) * band.getHeight(),
                                                band.getWidth() - 2.0f,
                                                std::max ((float) (geo.gridArea().getHeight() * band.getHeight() / all), 10.0f));
            g.setColour (theme::accent.withAlpha (0.2f));
            g.fillRoundedRectangle (thumb, 2.5f);
            g.setColour (theme::accent.withAlpha (0.8f));
            g.drawRoundedRectangle (thumb.reduced (0.5f), 2.5f, 1.0f);
        }
    }
    // 8. Read-out bubble.
    if (readout.isNotEmpty())
    {
        const auto font = theme::caps (9.0f);
        const float w = theme::measure (font, readout) + 20.0f;
        float bx = readoutAt.x + 14.0f, by = readoutAt.y - 26.0f;
        // The right limit is applied first and the left one last, so a bubble too wide for the
        // grid keeps its beginning visible.
        bx = std::max (std::min (bx, grid.getRight() - w - 4.0f), grid.getX() + 2.0f);
        by = std::max (std::min (by, (float) getHeight() - 24.0f), grid.getY() + 2.0f);
        const juce::Rectangle<float> bubble (bx, by, w, 17.0f);
        g.setColour (theme::inset.withAlpha (0.92f));
        g.fillRoundedRectangle (bubble, 8.5f);
        g.setColour (theme::accent.withAlpha (0.55f));
        g.drawRoundedRectangle (bubble, 8.5f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.92f));
        g.setFont (font);
        g.drawText (readout, bubble, juce::Justification::centred, false);
    }
}

//==============================================================================
void PianoRollEditor::paintDrumGrid (juce::Graphics& g)
{
    auto* list = notes();
    if (list == nullptr || rows.empty())
        return;
    const auto geo = geometry();
    const auto grid = geo.gridArea();
    const auto gf = grid.toFloat();
    const double ppb = geo.effPpb();
    const double viewEnd = geo.viewEnd();
    // The lanes share the grid's height evenly instead of using the row height of the normal view,
    // so all of them are visible at once.
    const float laneH = gf.getHeight() / (float) (rows.size() < 2 ? 1 : rows.size());
    const float sixteenth = (float) (0.25 * ppb);

    // 1. Cells, beats alternating, with their left edges.
    for (double t = std::floor (viewStart * 4.0) / 4.0; t <= viewEnd + 0.25; t += 0.25)
    {
        const float x = (float) geo.xOf (t);
        // fmod keeps the sign of its argument, so a cell just before beat 0 is moved up by 64
        // beats, a multiple of the 2-beat pattern. Beat 5.25 gives pos = 5 and gets the second
        // shade, beat 4.75 gives 3 and the first.
        const double tt = t < 0.0 ? t + 64.0 : t;
        const int pos = (int) std::round (4.0 * std::fmod (tt, 2.0));
        g.setColour (pos < 4 ? theme::inset.withAlpha (0.55f) : theme::panel.brighter (0.03f));
        g.fillRect (x, gf.getY(), sixteenth, gf.getHeight());
        const bool bar = onBarStart (*song, t, 2e-6);
        const double whole = std::floor (t + 1e-6);
        // Adding 1e-6 before rounding down lets a value slightly below a whole beat count as that
        // beat too; the difference then lies between 0 and 2e-6.
        const bool beat = t + 1e-6 - whole <= 2e-6;
        g.setColour (bar ? theme::gridBar : beat ? theme::grid : theme::grid.withAlpha (0.35f));
        g.fillRect (x, gf.getY(), 1.0f, gf.getHeight());
    }
    // 2. Lane lines.
    g.setColour (theme::line.withAlpha (0.45f));
    // The loop runs one past the last lane to draw the closing line at the bottom.
    for (size_t i = 0; i <= rows.size(); ++i)
        g.fillRect (gf.getX(), gf.getY() + laneH * (float) i, gf.getWidth(), 1.0f);

    // 3. Hits.
    auto hit = [&] (const SongNote& n, juce::Colour colour, bool struck) {
        // The lane is the pitch's place in rows; a hit whose pitch is not listed there is not
        // drawn.
        const auto it = std::find (rows.begin(), rows.end(), n.pitch);
        if (it == rows.end())
            return;
        // Only the drawing is rounded, the note keeps its start: 1.1 is shown at 1.0 and 1.2 at
        // 1.25. The note's length plays no part, as each hit fills one cell.
        const double pos = roll::roundTo (n.start, 0.25);
        if (pos < viewStart - 0.25 || pos > viewEnd)
            return;
        const float top = gf.getY() + laneH * (float) (it - rows.begin());
        // Hits stay apart at any zoom: a gap of a fifth of the cell (at most 3.2 px), never wider than the cell.
        const float gap = std::min (3.2f, std::max (0.8f, sixteenth * 0.2f));
        // Half of the gap goes to each side, so the hit is centred in its cell. At 10 px per
        // sixteenth the gap is 2 px and the hit 8 px wide, starting 1 px in.
        const juce::Rectangle<float> cell ((float) geo.xOf (pos) + gap * 0.5f, top + 2.0f, std::max (sixteenth - gap, 1.0f),
                                           std::max (laneH - 4.0f, 3.0f));
        const float v = (float) juce::jlimit (0.0, 1.0, n.vel);
        if (struck)
        {
            g.setColour (theme::bad.withAlpha (0.12f));
            fillRounded (g, cell, 2.5f);
            g.setColour (theme::bad.withAlpha (0.85f));
            outlineRounded (g, cell.reduced (0.5f), 2.5f, 1.0f);
            strike (g, cell, 1.0f);
            return;
        }
        g.setColour (colour.withAlpha (0.32f + 0.55f * v));
        fillRounded (g, cell, 2.5f);
        g.setColour (colour.brighter (0.55f).withAlpha (0.45f + 0.45f * v));
        // A brighter cap covers the top 30 percent of the hit, but at least 1.5 px so that it
        // shows in low lanes.
        fillRounded (g, cell.withHeight (std::max (0.3f * cell.getHeight(), 1.5f)), 2.0f);
    };
    // Hits sit at their rounded sixteenth and the first cell starts before
    // the view: the span looked at is a little wider; hit() keeps the exact test.
    const double from = viewStart - 0.5, to = viewEnd + 0.25;
    ownSpans.update (*list);
    ownSpans.collect (from, to, inView);
    // inView is used up here before the next collect refills it, so no copy is needed as in paint.
    for (const auto k : inView)
        hit ((*list)[k], trackColour, false);
    if (ghostDiff != nullptr)
    {
        addedSpans.update (ghostDiff->added);
        addedSpans.collect (from, to, inView);
        // The index k refers to ghostDiff->added, the list droppedGhosts is kept for. A dropped
        // hit is struck, and hit() then ignores the colour passed in.
        for (const auto k : inView)
            hit (ghostDiff->added[k], theme::good, droppedGhosts.count (k) > 0);
        removedSpans.update (ghostDiff->removed);
        removedSpans.collect (from, to, inView);
        for (const auto k : inView)
            hit (ghostDiff->removed[k], theme::bad, true);
    }

    // 4. Playhead.
    if (playheadBeat >= viewStart && playheadBeat <= viewEnd && playheadBeat >= 0.0)
    {
        g.setColour (theme::accent.withAlpha (0.18f));
        // The whole cell under the playhead is lit first, then the exact position is drawn as a
        // line: at beat 2.6 the cell starts at 2.5.
        g.fillRect ((float) geo.xOf (std::floor (4.0 * playheadBeat) / 4.0), gf.getY(), sixteenth, gf.getHeight());
        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.fillRect ((float) geo.xOf (playheadBeat), gf.getY(), 1.0f, gf.getHeight());
    }
    // 5. The track's colour strip.
    g.setColour (trackColour.withAlpha (0.9f));
    g.fillRect (0.0f, gf.getY(), 3.0f, gf.getHeight());
    // 6. Form strip.
    paintFormStrip (g, grid, ppb, viewEnd);
}

// Both callers pass their pixels per beat as p, and the thresholds on 4.0 * p measure the width of
// four beats.
void PianoRollEditor::paintFormStrip (juce::Graphics& g, juce::Rectangle<int> grid, double p, double viewEnd)
{
    if (song == nullptr)
        return;
    const auto geo = geometry();
    const float x = (float) grid.getX(), y = (float) grid.getY(), w = (float) grid.getWidth();

    // 1. Sections.
    const auto& sections = song->sections;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const double start = song->barStartBeat (sections[i].startBar);
        // A section lasts until the next one starts. The last has no successor and runs to the end
        // of the view, or for at least 4 beats if it starts near or beyond that.
        const double end = i + 1 < sections.size() ? song->barStartBeat (sections[i + 1].startBar) : std::max (start + 4.0, viewEnd);
        const float x0 = std::max ((float) geo.xOf (start), x);
        const float x1 = std::min ((float) geo.xOf (end), x + w);
        if (x1 <= x0)
            continue;
        const auto colour = theme::sectionColour (sections[i].name);
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.3f), x0, y, colour.withAlpha (0.08f), x1, y, false));
        g.fillRect (x0, y, x1 - x0, 2.0f);
        // The name is drawn only at a section's real start, with 2 px of leeway. A section that
        // began left of the view shows its coloured line alone.
        if (4.0 * p >= 30.0 && geo.xOf (start) >= x - 2.0)
        {
            g.setColour (colour.withAlpha (0.7f));
            g.setFont (theme::caps (7.0f));
            g.drawText (sections[i].name.toUpperCase(), juce::Rectangle<float> ((float) geo.xOf (start) + 14.0f, y + 3.0f, 86.0f, 9.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    // 2. Bar numbers.
    const double step = 4.0 * p >= 26.0 ? 1.0 : 4.0 * p >= 7.0 ? 4.0 : 16.0;
    // The small addition keeps a playhead on a bar line from being counted in the bar before
    // through rounding error.
    const double playBar = playheadBeat >= 0.0 ? std::floor (song->barAtBeat (playheadBeat) + 1e-9) : -1.0;
    g.setFont (theme::mono (8.0f, 1));
    // The first label is aligned down to a multiple of step, so the same bars stay numbered while
    // scrolling: with a step of 4 and bar index 7 at the left, counting starts at 4.
    for (double b = std::floor (std::floor (song->barAtBeat (viewStart)) / step) * step; song->barStartBeat (b) <= viewEnd; b += step)
    {
        const double bx = geo.xOf (song->barStartBeat (b));
        if (bx < x)
            continue;
        // Every fourth label is stronger; at a step of 4 those are the indexes 0, 16 and 32, shown
        // as 1, 17 and 33.
        const bool major = std::fmod (b, 4.0 * step) == 0.0;
        g.setColour (b == playBar ? theme::accent : major ? theme::textMute.brighter (0.3f).withAlpha (0.9f) : theme::textMute.withAlpha (0.55f));
        g.drawText (juce::String ((int) b + 1), juce::Rectangle<float> ((float) bx + 3.0f, y + 1.0f, 30.0f, 10.0f), juce::Justification::centredLeft, false);
    }

    // 3. Beat and sixteenth labels when zoomed in.
    if (p < 36.0 || cardMode)
        return;
    g.setFont (theme::mono (7.0f));
    // The labels fade in with the zoom: beats go from 0.3 at 36 px per beat to 0.6 at 54,
    // sixteenths from 0.25 at 28 px each to 0.5 at 38.
    const auto beatColour = theme::textMute.withAlpha ((float) juce::jlimit (0.3, 0.6, (p - 36.0) / 60.0 + 0.3));
    const auto sixteenthColour = theme::textMute.withAlpha ((float) juce::jlimit (0.25, 0.5, (p / 4.0 - 28.0) / 40.0 + 0.25));
    // Both maxima keep the count from going below bar 0, so nothing is labelled before the song's
    // start.
    for (double bar = std::max (0.0, std::floor (song->barAtBeat (std::max (viewStart, 0.0)))); song->barStartBeat (bar) <= viewEnd; bar += 1.0)
    {
        const double s0 = song->barStartBeat (bar), s1 = song->barStartBeat (bar + 1.0);
        const auto barText = juce::String ((int) bar + 1) + ".";
        g.setColour (beatColour);
        // The first beat is left out because the bar number already stands there. The small margin
        // at the end keeps the next bar's first beat from being labelled as part of this one.
        for (double t = s0 + 1.0; t < s1 - 1e-9 && t <= viewEnd; t += 1.0)
        {
            const double bx = geo.xOf (t);
            if (bx >= x)
                g.drawText (barText + juce::String ((int) (t - s0) + 1), juce::Rectangle<float> ((float) bx + 2.0f, y + 1.0f, 26.0f, 9.0f),
                            juce::Justification::centredLeft, false);
        }
        // Sixteenths need 28 px each, that is 112 px per beat; below that only the beats are
        // labelled.
        if (p / 4.0 < 28.0)
            continue;
        g.setColour (sixteenthColour);
        for (double t = s0; t < std::min (viewEnd, s1) - 1e-9; t += 0.25)
        {
            // Whole beats were labelled by the loop above or carry the bar number.
            if (std::abs (t - std::round (t)) <= 1e-9)
                continue;
            const double bx = geo.xOf (t);
            if (bx < x)
                continue;
            // The margins keep rounding error from lowering either number by one. With s0 = 8 and
            // t = 9.75, k is 1 and j is 3, so the third bar's label reads 3.2.4.
            const double k = std::floor (t - s0 + 1e-9);
            const double j = std::floor (4.0 * (t - s0 - k) + 1e-6);
            g.drawText (barText + juce::String ((int) k + 1) + "." + juce::String ((int) j + 1),
                        juce::Rectangle<float> ((float) bx + 2.0f, y + 11.0f, 30.0f, 8.0f), juce::Justification::centredLeft, false);
        }
    }
}
