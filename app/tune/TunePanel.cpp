/*
 * Draws the tune lab and turns presses into callbacks; it changes no song data itself.
 * controlLayout gives paint and hitAt the same chip and button rectangles, so a control is pressed
 * where it is drawn. showTarget and showPass bring in the state of the song and of the pass, press
 * and drag change the panel's own settings, and TUNE and LIVE hand those out. Painting has an
 * effect the mouse code relies on: it rebuilds rowHits and settles scroll, and press finds report
 * rows through both.
 */
#include "tune/TunePanel.h"

#include "tune/TuneJob.h"

#include "commands/look/Theme.h"

#include <cmath>

namespace veskdaw::tune
{

namespace
{
using R = juce::Rectangle<float>;

void chip (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label, bool on, juce::Colour colour)
{
    const auto r = area.toFloat();
    g.setColour (on ? colour.withAlpha (0.18f) : theme::inset);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (on ? colour : theme::line);
    // Inset by half a pixel so that the one-pixel outline falls inside the chip and on whole
    // pixels.
    g.drawRoundedRectangle (r.reduced (0.5f), 6.0f, 1.0f);
    g.setColour (on ? theme::text : theme::textDim);
    g.setFont (theme::ui (10.5f, on ? 1 : 0));
    g.drawText (label, area, juce::Justification::centred, true);
}

juce::Colour toneColour (Tone t)
{
    // There is no default case, so a compiler can warn when a new tone is not handled; such a tone
    // is drawn in the muted colour.
    switch (t)
    {
        case Tone::accent: return theme::accent;
        case Tone::warn: return theme::warn;
        case Tone::guide: return theme::accentB;
        case Tone::mute: break;
    }
    return theme::textMute;
}

// Cuts a column of `want` pixels off the left of what is left of the row.
juce::Rectangle<int> column (juce::Rectangle<int>& row, int want)
{
    // With 30 pixels left and 44 wanted, the column gets 30 and the row is empty, so the columns
    // after it come out with no width and do not run past the edge.
    return row.removeFromLeft (juce::jmin (want, row.getWidth()));
}
} // namespace

// Pure arithmetic on the panel's width, so paint, hitAt and tick can each call it and get the same
// rectangles.
ControlLayout controlLayout (int w)
{
    ControlLayout c;
    constexpr int gap = 8;
    c.strength = { 14, 66, 170, 26 };

    // Ears, guide, region and LIVE from x0 on, shrunk alike when the row
    // between x0 and the right margin cannot hold them at their own widths.
    {
        constexpr int x0 = 196, natural = 116 + 150 + 120 + 120;
        int widths[] = { 116, 150, 120, 120 };
        // The room for the four widths alone: 14 pixels of right margin, the start at 196 and
        // three gaps are taken off. The controls shrink once w is below 740.
        const int space = juce::jmax (0, w - 14 - x0 - 3 * gap);
        if (space < natural)
        {
            int used = 0;
            for (int i = 0; i < 3; ++i)
                used += (widths[i] = widths[i] * space / natural);
            // The last width takes what rounding left over, so the row ends exactly at the margin.
            // At w = 600 the space is 366, the first three get 83, 108 and 86, and LIVE gets 89,
            // running from 497 to 586.
            widths[3] = space - used;
        }
        int x = x0;
        juce::Rectangle<int>* row[] = { &c.ears, &c.guide, &c.region };
        for (int i = 0; i < 3; ++i)
        {
            *row[i] = { x, 70, widths[i], 22 };
            x += widths[i] + gap;
        }
        // LIVE keeps to the right on a wide panel but does not overlap the region chip: at w = 900
        // it sits at 690, while at w = 600 the chips push it from 390 to 497.
        c.live = { juce::jmax (x, w - 210), 70, widths[3], 22 };
    }

    // The style chips and TUNE, likewise; TUNE stands over LIVE where it can.
    {
        constexpr int natural = kStyleCount * 88 + 120;
        int chipW = 88, tuneW = 120;
        const int space = juce::jmax (0, w - 28 - kStyleCount * gap);
        if (space < natural)
        {
            chipW = 88 * space / natural;
            // TUNE takes the rounding rest here. At w = 500 the space is 440, each chip gets 82
            // and TUNE 112.
            tuneW = space - kStyleCount * chipW;
        }
        for (int i = 0; i < kStyleCount; ++i)
            c.styles[i] = { 14 + (chipW + gap) * i, 36, chipW, 24 };
        const int first = c.styles[kStyleCount - 1].getRight() + gap;
        // Lined up with LIVE, then pulled left to stay inside the margin, then kept clear of the
        // last chip. At w = 900 that is LIVE's own 690; at w = 600 the margin wins and gives 466.
        c.tune = { juce::jmax (first, juce::jmin (c.live.getX(), w - 14 - tuneW)), 36, tuneW, 30 };
    }
    return c;
}

// Maps a point to a control with no side effect except styleIndex, which is written only for
// Hit::style. Points on no control give Hit::none, and press then tries the report rows.
Hit hitAt (float fx, float fy, int w, int h, bool running, bool hasAudio, int& styleIndex)
{
    juce::ignoreUnused (h);
    // Floor rather than a plain cast, which would round -0.5 up to 0 and count a point just
    // outside as inside.
    const int x = (int) std::floor (fx), y = (int) std::floor (fy);
    const auto c = controlLayout (w);
    const auto in = [x, y] (juce::Rectangle<int> r) { return r.contains (x, y); };
    // The same 20 by 20 square that paint draws the "x" in.
    if (x >= w - 30 && x < w - 10 && y >= 8 && y <= 27)
        return Hit::close;
    for (int i = 0; i < kStyleCount; ++i)
        if (in (c.styles[i]))
        {
            styleIndex = i;
            return Hit::style;
        }
    if (in (c.strength))
        return Hit::strength;
    if (in (c.ears))
        return Hit::ears;
    if (in (c.guide))
        return Hit::guide;
    if (in (c.tune))
        return running || ! hasAudio ? Hit::none : Hit::tune;
    if (in (c.live))
        return Hit::live;
    return Hit::none;
}

bool TunePanel::showTarget (const veskdaw::TuneTarget& t)
{
    // The dock calls this every few ticks, so an unchanged target returns early without a repaint.
    // A field added to the panel's target state must be compared here as well as copied below, or
    // its changes will not show.
    if (trackName == t.trackName && hasAudio == t.hasAudioClips && guides == t.guideCandidates && region == t.regionText
        && liveOn == t.liveRetuneOn && tuned == t.hasTunedClips && guide == t.selectedGuide)
        return false;
    trackName = t.trackName;
    hasAudio = t.hasAudioClips;
    guides = t.guideCandidates;
    region = t.regionText;
    liveOn = t.liveRetuneOn;
    tuned = t.hasTunedClips;
    guide = t.selectedGuide;
    repaint();
    return true;
}

void TunePanel::showPass (bool isRunning, int percent, const juce::var& passReport)
{
    running = isRunning;
    progress = percent;
    // Called on progress polls too, with the same report each time. Comparing the object's
    // identity keeps the scroll position and the selected row until a different report arrives; a
    // void report leaves the one on show.
    if (passReport.getDynamicObject() != nullptr && passReport.getDynamicObject() != reportShown)
    {
        reportShown = passReport.getDynamicObject();
        report = passReport;
        scroll = 0;
        selectedRow = -1;
    }
    repaint();
}

TunePanel::TunePanel()
{
    setTitle ("Tune lab");
    setDescription ("pitch correction of the selected track's audio clip: style, strength, ears, guide, TUNE and LIVE");
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

TunePanel::~TunePanel()
{
    onTune = nullptr;
    onLive = nullptr;
    onAudition = nullptr;
    onClose = nullptr;
}

void TunePanel::press (juce::Point<float> p)
{
    const int w = getWidth(), h = getHeight();
    int si = -1;
    // Reset on every press, so a drag that began elsewhere does not move the slider.
    dragStrength = false;
    switch (hitAt (p.x, p.y, w, h, running, hasAudio, si))
    {
        case Hit::close:
            if (onClose)
                onClose();
            return;
        case Hit::style:
            style = si;
            // Choosing a style overwrites the strength with its preset; the slider can then move
            // it.
            strength = styleAt (si).strength;
            repaint();
            return;
        case Hit::strength:
            dragStrength = true;
            // The track is 170 pixels wide from x = 14, so a press at x = 99 gives 0.5. drag uses
            // the same mapping, and the clamp there holds the value at 0 or 1 when the pointer
            // leaves the track.
            strength = juce::jlimit (0.0f, 1.0f, (p.x - 14.0f) / 170.0f);
            repaint();
            return;
        case Hit::ears:
            wetEars = ! wetEars;
            repaint();
            return;
        case Hit::guide:
            // Steps through the guides and back to the chords, which are -1: with two guides the
            // order is -1, 0, 1, -1.
            guide = guide + 1 < guides.size() ? guide + 1 : -1;
            repaint();
            return;
        case Hit::tune:
            if (onTune)
                onTune (styleAt (style).name, strength, wetEars, guide >= 0 && guide < guides.size() ? guides[guide] : juce::String(),
                        region.isNotEmpty());
            return;
        case Hit::live:
            // Flipped before the callback so that the new state is what goes out. The callback may
            // refresh the target, and liveOn then holds the song's state.
            liveOn = ! liveOn;
            if (onLive)
                onLive (liveOn, 1.0f, styleAt (style).retuneMs);
            repaint();
            return;
        case Hit::none:
            break;
    }
    const auto pi = p.toInt();
    for (size_t i = 0; i < rowHits.size(); ++i)
        if (rowHits[i].first.contains (pi))
        {
            // The hits are listed from the first visible row and scroll is that row's index, so
            // with scroll at 6 the third hit (i = 2) selects row 8.
            selectedRow = scroll + (int) i;
            repaint (reportArea());
            if (onAudition)
                onAudition (rowHits[i].second);
            return;
        }
}

void TunePanel::drag (juce::Point<float> p)
{
    if (! dragStrength)
        return;
    strength = juce::jlimit (0.0f, 1.0f, (p.x - 14.0f) / 170.0f);
    repaint();
}

void TunePanel::tick()
{
    if (! isVisible() || ! running)
        return;
    // One sweep takes about 34 ticks; phase wraps and stays below 1.
    phase += 0.03f;
    if (phase >= 1.0f)
        phase -= 1.0f;
    const int w = getWidth(), h = getHeight();
    // Only the report area and the TUNE button move during a pass, so the rest is not drawn again.
    repaint (12, 96, w - 24, h - 104);
    repaint (controlLayout (w).tune.expanded (3));
}

void TunePanel::mouseMove (const juce::MouseEvent& e)
{
    hover = e.getPosition();
    // The hover highlight exists only on report rows, so without them a mouse move costs no
    // repaint.
    if (report.getDynamicObject() != nullptr && ! rowHits.empty())
        repaint (reportArea());
}

void TunePanel::mouseDown (const juce::MouseEvent& e)
{
    press (e.position);
}

void TunePanel::mouseDrag (const juce::MouseEvent& e)
{
    drag (e.position);
}

void TunePanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = e.getPosition();
    if (report.getDynamicObject() == nullptr || wheel.deltaY == 0.0f || p.x < 14 || p.x >= getWidth() - 14 || p.y < 98
        || p.y >= getHeight() - 10)
        return;
    // Three rows for each wheel event, held at 0 here. The lower end of the list is not known
    // here; paintReport takes over the first row that planRows settles on.
    scroll = juce::jmax (0, scroll + (wheel.deltaY < 0.0f ? 3 : -3));
    repaint (reportArea());
}

void TunePanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto all = getLocalBounds().toFloat();

    // 1. Background.
    g.setGradientFill (juce::ColourGradient (theme::panel.brighter (0.1f), 0.0f, 0.0f, theme::panel.darker (0.07f), 0.0f,
                                             (float) h, false));
    g.fillRoundedRectangle (all, 10.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (R (10.0f, 1.0f, juce::jmax (0.0f, (float) w - 20.0f), 1.0f));
    g.setColour (theme::line);
    g.drawRoundedRectangle (all.reduced (0.5f), 10.0f, 1.0f);

    // 2. Title, target, close.
    const int titleW = juce::jmin (w - 28, 86);
    g.setColour (theme::text);
    g.setFont (theme::ui (14.0f, 1));
    g.drawText ("TUNE LAB", juce::Rectangle<int> (14, 10, titleW, juce::jmin (h - 20, 20)), juce::Justification::centredLeft, true);
    g.setColour (theme::textDim);
    g.setFont (theme::ui (12.0f));
    g.drawText (trackName + (hasAudio ? juce::String() : juce::String ("  -  (no audio clip on this track)")),
                juce::Rectangle<int> (14 + titleW, 10, w - 28 - titleW, 20), juce::Justification::centredLeft, true);
    g.setColour (theme::textMute);
    g.drawText ("x", juce::Rectangle<int> (w - 30, 8, 20, 20), juce::Justification::centred, false);

    // 3. Style chips.
    const auto layout = controlLayout (w);
    for (int i = 0; i < kStyleCount; ++i)
        chip (g, layout.styles[i], styleAt (i).label, style == i, i == 3 ? theme::warn : theme::accent);

    // 4. Strength.
    g.setColour (theme::textMute);
    g.setFont (theme::ui (10.0f));
    g.drawText ("STRENGTH", juce::Rectangle<int> (14, 66, 170, 11), juce::Justification::centredLeft, false);
    g.setColour (theme::textDim);
    g.setFont (theme::mono (9.0f, 1));
    g.drawText (juce::String (juce::roundToInt (strength * 100.0f)) + "%", juce::Rectangle<int> (14, 66, 170, 11),
                juce::Justification::centredRight, false);
    g.setColour (theme::inset);
    g.fillRoundedRectangle (R (14.0f, 82.0f, 170.0f, 5.0f), 3.0f);
    // At zero strength there is nothing to fill, and the gradient's two ends would coincide.
    if (strength > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (theme::accent, 14.0f, 0.0f, theme::accentB, 14.0f + strength * 170.0f, 0.0f, false));
        g.fillRoundedRectangle (R (14.0f, 82.0f, strength * 170.0f, 5.0f), 3.0f);
    }

    // 5. Ears, guide, region.
    chip (g, layout.ears, wetEars ? "EARS: WET (fcpe)" : "EARS: DRY", wetEars, theme::accentB);
    const bool guided = guide >= 0 && guide < guides.size();
    chip (g, layout.guide, guided ? "GUIDE: " + guides[guide] : juce::String ("GUIDE: chords"), guided, theme::accentB);
    chip (g, layout.region, region.isNotEmpty() ? "REGION " + region : juce::String ("WHOLE TAKE"), region.isNotEmpty(),
          theme::accent);

    // 6. TUNE.
    const R tuneBtn = layout.tune.toFloat();
    // A pulse between 0 and 1 that follows phase: at 0.25 it is 1 and the button's alpha is 0.75,
    // at 0.75 it is 0 and the alpha is 0.45. When idle the button is opaque.
    const float p = running ? 0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi * phase) : 1.0f;
    if (running)
    {
        const float gr = 2.0f + 1.5f * p;
        const float alphas[] = { 0.165f, 0.11f, 0.055f };
        for (int k = 1; k <= 3; ++k)
        {
            g.setColour (theme::accentB.withAlpha (alphas[k - 1]));
            g.drawRoundedRectangle (tuneBtn.expanded ((float) k * gr / 2.0f), 8.5f, 1.4f);
        }
    }
    const float a = running ? 0.45f + 0.3f * p : 1.0f;
    g.setGradientFill (juce::ColourGradient (theme::accent.withAlpha (a), tuneBtn.getX(), 0.0f, theme::accentB.withAlpha (a),
                                             tuneBtn.getRight(), 0.0f, false));
    g.fillRoundedRectangle (tuneBtn, 7.0f);
    g.setColour (running ? juce::Colours::white.withAlpha (0.85f) : juce::Colour (0xff0a0b10));
    g.setFont (theme::ui (13.0f, 1));
    g.drawText (running ? "TUNING" : "TUNE", tuneBtn.toNearestInt(), juce::Justification::centred, false);

    // 7. LIVE.
    const juce::Rectangle<int> live = layout.live;
    // The glow marks a track with a tuned clip, which is separate from the live effect: the chip
    // can be lit while its label still says just LIVE.
    if (tuned)
    {
        const float alphas[] = { 0.165f, 0.11f, 0.055f };
        for (int k = 1; k <= 3; ++k)
        {
            g.setColour (theme::good.withAlpha (alphas[k - 1]));
            g.drawRoundedRectangle (live.toFloat().expanded (1.25f * (float) k), 8.5f, 1.4f);
        }
    }
    chip (g, live, liveOn ? "LIVE ON (fx_retune)" : "LIVE", liveOn || tuned, theme::good);

    // 8. Report area, with the sweep while a pass runs.
    const auto area = reportArea().toFloat();
    g.setColour (theme::inset);
    g.fillRoundedRectangle (area, 6.0f);
    if (running)
    {
        // The band reaches 70 pixels to each side of its centre. With w = 600 and phase 0.5 the
        // centre is 300, so it covers 230 to 370 and fades to nothing at both ends.
        const float cx = 14.0f + phase * (float) (w - 28);
        juce::ColourGradient sweep (theme::accentB.withAlpha (0.0f), cx - 70.0f, 0.0f, theme::accentB.withAlpha (0.0f), cx + 70.0f,
                                    0.0f, false);
        sweep.addColour (0.5, theme::accentB.withAlpha (0.13f));
        g.setGradientFill (sweep);
        g.fillRoundedRectangle (area, 6.0f);
    }

    // 9. Report or empty state.
    if (report.getDynamicObject() != nullptr)
    {
        g.setColour (theme::textDim);
        g.setFont (theme::ui (11.0f));
        g.drawText (summaryLine (report), juce::Rectangle<int> (24, 104, juce::jmax (w - 48, 0), juce::jmin (juce::jmax (h - 120, 0), 14)),
                    juce::Justification::centredLeft, true);
        paintReport (g, { 24, 104 + 14 + 2, juce::jmax (w - 48, 0), juce::jmax (h - 130, 0) });
        return;
    }
    // No rows are drawn from here on, so no press may find one.
    rowHits.clear();
    if (running)
    {
        g.setColour (theme::textMute);
        g.setFont (theme::ui (11.0f));
        g.drawText ("listening, segmenting, choosing targets from the arrangement..."
                        + (progress > 0 ? "  " + juce::String (progress) + "%" : juce::String()),
                    juce::Rectangle<int> (24, 104, juce::jmax (w - 48, 0), juce::jmax (h - 120, 0)), juce::Justification::centred, true);
        return;
    }
    paintPlaceholder (g);
}

void TunePanel::paintReport (juce::Graphics& g, juce::Rectangle<int> rowsArea)
{
    // Cleared before the notes are checked, so a report without a list of notes leaves no rows to
    // press.
    rowHits.clear();
    if (! report["notes"].isArray())
        return;
    const auto rows = sortedRows (report);
    const auto plan = planRows ((int) rows.size(), rowsArea.getHeight(), scroll);
    // Written back so that press and the next wheel step count from the row really drawn first.
    scroll = plan.first;

    int y = rowsArea.getY();
    int remaining = rowsArea.getHeight();
    int drawn = 0;
    g.setFont (theme::ui (11.0f));
    // A row needs its full 15 pixels: of 50 pixels at most three rows are used, and the 5 left
    // over are too few for the footer.
    for (int i = plan.first; i < (int) rows.size() && drawn < plan.shown && remaining > 14; ++i, ++drawn)
    {
        const int rh = juce::jmin (remaining, 15);
        juce::Rectangle<int> row (rowsArea.getX(), y, rowsArea.getWidth(), rh);
        // Stored in drawing order with the note's beat, which press hands to onAudition.
        rowHits.emplace_back (row, rows[(size_t) i].beat0);
        if (row.contains (hover) || i == selectedRow)
        {
            g.setColour (theme::accent.withAlpha (i == selectedRow ? 0.14f : 0.07f));
            g.fillRoundedRectangle (row.toFloat(), 3.0f);
        }
        const auto& r = rows[(size_t) i];
        const auto colour = toneColour (toneOf (r));
        auto rest = row;
        g.setColour (theme::textDim);
        g.drawText ("b" + juce::String (r.beat0, 1), column (rest, 44), juce::Justification::centredLeft, true);
        g.setColour (theme::text);
        g.drawText (r.sung + "  ->  " + r.target, column (rest, 150), juce::Justification::centredLeft, true);
        const auto bar = column (rest, 110);
        if (bar.getWidth() > 0)
        {
            // Taken from the column's full 110 pixels and not from its cut width, so the zero line
            // stays put when the row is narrow and is left out once it falls beyond the edge.
            const float cx = (float) bar.getX() + 110.0f / 2.0f;
            const float top = (float) row.getY() + 4.0f, bottom = (float) row.getBottom() - 4.0f;
            if (cx <= (float) bar.getRight())
            {
                g.setColour (theme::grid);
                g.fillRect (R (cx, top, 1.0f, juce::jmax (0.0f, bottom - top)));
            }
            // 150 cents or more fill the half column of 55 pixels: 75 cents give 27.5 to the
            // right, -300 is held at 55 to the left.
            const float len = 55.0f * juce::jlimit (-1.0f, 1.0f, (float) r.cents / 150.0f);
            // A negative length moves the left edge instead, as a rectangle needs a positive width
            // to be drawn.
            auto b = len >= 0.0f ? R (cx, top, len, bottom - top) : R (cx + len, top, -len, bottom - top);
            b = b.getIntersection (bar.toFloat());
            g.setColour (colour);
            g.fillRoundedRectangle (b, 2.0f);
        }
        g.setColour (colour);
        g.drawText (centsText (r.cents), column (rest, 46), juce::Justification::centredLeft, true);
        g.setColour (theme::textMute);
        g.drawText (r.reason, rest, juce::Justification::centredLeft, true);
        y += rh;
        remaining -= rh;
    }
    if (plan.footer && remaining >= 12)
    {
        g.setColour (theme::textMute);
        g.setFont (theme::caps (8.0f));
        // With 40 rows, the first at 6 and 10 drawn, 24 remain below.
        const int below = (int) rows.size() - (plan.first + drawn);
        g.drawText (footerText (plan.first, below), juce::Rectangle<int> (rowsArea.getX(), y, rowsArea.getWidth(), juce::jmin (remaining, 12)),
                    juce::Justification::centredLeft, true);
    }
}

// Draws up to three faint rows that stand where a report's columns will be. The line at 273 is the
// bar column's centre in paintReport: 24 + 44 + 150 + 55. Changing the column widths there means
// changing the numbers here.
void TunePanel::paintPlaceholder (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // Below a height of 139 not even the first row fits, as it ends at 123 and the area at h - 16.
    if (juce::jmax (h - 120, 0) < 19)
        return;
    const juce::Rectangle<int> rowsArea (24, 104, juce::jmax (w - 48, 0), juce::jmax (h - 120, 0));
    const float alphas[] = { 0.26f, 0.20f, 0.14f };
    const int pitchW[] = { 108, 96, 84 };
    const int barW[] = { 26, -17, 9 };
    const int reasonW[] = { 58, 44, 30 };
    for (int i = 0; i < 3; ++i)
    {
        const int top = 108 + 15 * i;
        if (top + 15 > rowsArea.getBottom())
            break;
        const float a = alphas[i];
        const float y0 = (float) top + 5.0f, hh = 5.0f;
        const float right = (float) rowsArea.getRight();
        auto bar = [&] (float x, float width, float alpha) {
            // Cut at the right edge; a bar that would start beyond it is not drawn.
            const float wcut = juce::jmin (width, right - x);
            if (wcut <= 0.0f)
                return;
            g.setColour (theme::textMute.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)));
            g.fillRoundedRectangle (R (x, y0, wcut, hh), 2.0f);
        };
        bar (28.0f, 36.0f, a);
        bar (72.0f, (float) pitchW[i], a);
        if (273.0f < right)
        {
            g.setColour (theme::grid.withAlpha (0.9f));
            g.fillRect (R (273.0f, (float) top + 4.0f, 1.0f, 7.0f));
        }
        if (barW[i] >= 0)
            bar (273.0f, (float) barW[i], a + 0.04f);
        else
            bar (273.0f + (float) barW[i], (float) -barW[i], a + 0.04f);
        bar (332.0f, 38.0f, a - 0.04f);
        bar (376.0f, (float) reasonW[i], a);
    }
}

} // namespace veskdaw::tune
