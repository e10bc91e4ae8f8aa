/*
 * Draws a bar ruler and turns mouse input on it into changes of sections, tempo points, meters,
 * the loop and the energy curve. Positions go from bar to beat to pixel, and chipRow() lays out
 * the chips for painting and for hit tests alike. Edits of tempo and meter change the ruler's own
 * lists and then call the matching callback. mouseDown() picks the gesture, mouseDrag() carries it
 * on through shared flags, and mouseUp() reports the result and resets them. Menus and text
 * editors finish later, so their callbacks first check that their target still exists.
 */
#include "Ruler.h"

#include "commands/look/Theme.h"

#include <algorithm>
#include <cmath>

// Offered by both the menu of a meter chip and the submenu of the ruler menu, in this order.
const std::pair<int, int> Ruler::commonSigs[9] = { { 4, 4 }, { 3, 4 }, { 2, 4 }, { 5, 4 }, { 6, 8 },
                                                    { 7, 8 }, { 9, 8 }, { 12, 8 }, { 2, 2 } };

namespace
{
// A left click with Ctrl held counts as a secondary click too.
bool isPopupClick (const juce::MouseEvent& e)
{
    return e.mods.isRightButtonDown() || (e.mods.isLeftButtonDown() && e.mods.isCtrlDown());
}

juce::Font monoBold (float h) { return theme::mono (h, juce::Font::bold); }

} // namespace

Ruler::Ruler() = default;

// Closes an editor: it leaves the ruler now and is deleted after the message
// that is using it (or with the ruler).
void Ruler::dropLater (std::unique_ptr<juce::TextEditor>& slot)
{
    if (slot == nullptr)
        return;
    slot->setVisible (false);
    removeChildComponent (slot.get());
    // The move leaves the slot null, so a late focus-loss or key callback of this editor no longer
    // finds itself there and does nothing.
    retiredEditors.push_back (std::move (slot));
    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<Ruler> (this)] {
        if (self != nullptr)
            self->retiredEditors.clear();
    });
}
Ruler::~Ruler() = default;

// Built anew from the current fields on each call, so there is no stored map to refresh when the
// view, the zoom or the meters change. Code that converts many positions keeps one copy for the
// whole pass.
TimelineMap Ruler::timeline() const
{
    TimelineMap m;
    m.viewStart = viewStartBeat;
    m.pixelsPerBeat = pxPerBeat;
    m.totalBeats = totalBeats;
    m.originX = leftInset;
    // the lane body is the lane width less 218: one fit for ruler and lanes
    m.contentWidth = getWidth() - leftInset - 4;
    m.setMeter (meterPoints);
    return m;
}

// The owner's conversion wins when it is set; otherwise the ruler's own meter list decides.
// toBar() and unitAtBar() choose the same way, and the functions should be set together, or bars
// and beats would come from two different sources.
double Ruler::toBeat (double bar) const
{
    if (beatOfBar)
        return beatOfBar (bar);
    return timeline().barStartBeat (bar);
}

double Ruler::toBar (double beat) const
{
    if (barOfBeat)
        return barOfBeat (beat);
    return timeline().barAtBeat (beat);
}

double Ruler::unitAtBar (double bar) const
{
    if (beatUnitAtBar)
        return beatUnitAtBar (bar);
    return timeline().beatUnitAtBar (bar);
}

// Bars between two labels for a width of p pixels per four beats: at 10 pixels each fourth bar is
// labelled, at 26 or more each bar. The steps are powers of four, which the test for major bars in
// visibleBars() relies on.
int Ruler::labelStep (double p)
{
    return p >= 26.0 ? 1 : p >= 7.0 ? 4 : p >= 2.0 ? 16 : 64;
}

std::vector<RulerBar> Ruler::visibleBars() const
{
    std::vector<RulerBar> out;
    const auto map = timeline();
    // Four beats serve as the measure of zoom whatever the meter, so label density does not jump
    // where a time signature changes.
    const double p = 4.0 * map.effPpb();
    const int step = labelStep (p);
    const double last = map.lastVisibleBeat();
    int bar = std::max (0, (int) std::floor (toBar (viewStartBeat)));
    // Rounds down to a multiple of the step, so the same bars keep their labels while the view
    // scrolls. With a step of 4 and bar 22 at the left edge, the walk starts at bar 20.
    bar -= bar % step;
    // The guard ends the loop even if the bar conversion never gets past the last visible beat.
    for (int guard = 0; guard < 100000; ++guard, bar += step)
    {
        const double b = toBeat (bar);
        if (b > last)
            break;
        const float x = (float) map.xOfBeat (b);
        if (x < leftInset)
            continue;
        RulerBar rb;
        rb.bar = bar;
        rb.x = x;
        // Four steps make a power of two, so the mask picks its multiples: with a step of 4 the
        // mask is 15 and bars 0, 16 and 32 are major.
        rb.major = (bar & (4 * step - 1)) == 0;
        if (p >= 48.0 && step == 1)
        {
            const double u = std::max (0.05, unitAtBar (bar));
            // Rounds the number of beat units in the bar. A bar of 3.5 beats with a unit of 0.5
            // gives 7, so ticks 1 to 6 are added and the bar line itself stands for tick 0. The
            // lower limit of 0.05 above keeps a zero unit out of the division.
            const int n = std::max (1, (int) std::floor ((toBeat (bar + 1) - b) / u + 0.5));
            for (int k = 1; k < n; ++k)
            {
                const float tx = (float) map.xOfBeat (b + k * u);
                if (tx >= leftInset)
                    rb.beatTicks.push_back (tx);
            }
        }
        out.push_back (std::move (rb));
    }
    return out;
}

juce::String Ruler::tempoLabel (double v)
{
    char buf[32];
    // Up to six significant digits without trailing zeros: 120 gives "~120" and 93.25 gives
    // "~93.25".
    std::snprintf (buf, sizeof (buf), "%.6g", v);
    return "~" + juce::String (buf);
}

// Repaints only a strip of 17 pixels around the old and the new position, enough for the 9-pixel
// head of the playhead. A wider playhead in paint() needs wider strips here, or traces of it stay
// behind. A negative beat means no playhead.
void Ruler::tickPlayhead (double beat)
{
    if (beat == playheadBeat)
        return;
    const double old = playheadBeat;
    playheadBeat = beat;
    if (old >= 0.0)
        repaint ((int) xOfBeat (old) - 8, 0, 17, getHeight());
    if (beat >= 0.0)
        repaint ((int) xOfBeat (beat) - 8, 0, 17, getHeight());
}

// Distance from the meter's bar to its chip, including any push to the right that chipRow() gave
// it to clear other chips. `m` must be a valid index.
float Ruler::meterChipOffset (int m) const
{
    const auto row = chipRow();
    return row.meters[(size_t) m].first - xOfBeat (toBeat (meterPoints[(size_t) m].bar));
}

// Lays out the chips in order of priority: sections stay at their bars, then tempo chips and last
// meter chips move right until they are free. Each result list has the same indices as its source
// list, which paint() and the hit tests depend on.
Ruler::ChipRow Ruler::chipRow() const
{
    ChipRow row;
    std::vector<std::pair<float, float>> taken;
    // The first free left edge at or right of `left` for a chip `w` wide.
    auto place = [&taken] (float left, float w) {
        // Looks through all taken spans again after a move, since the new place may hit a span
        // already passed. With 0-40 and 45-60 taken, a chip 20 wide wanted at 10 goes to 43, then
        // to 63. Each move passes the right edge of a taken span, so the search ends.
        for (bool moved = true; moved;)
        {
            moved = false;
            for (auto [a, b] : taken)
                if (a < left + w && left < b)
                {
                    left = b + 3.0f;
                    moved = true;
                }
        }
        taken.push_back ({ left, left + w });
        return std::pair<float, float> { left, left + w };
    };
    const auto capsSmall = theme::caps (7.5f);
    for (const auto& s : sections)
    {
        const float xs = xOfBeat (toBeat (s.startBar));
        // paint() works out the same width and left edge for the section chip; change both
        // together, or clicks and drawing drift apart.
        const float cw = std::min (capsSmall.getStringWidthFloat (s.name.toUpperCase()) + 14.0f, 90.0f);
        row.sections.push_back ({ xs + 1.5f, xs + 1.5f + cw });
        taken.push_back (row.sections.back());
    }
    const auto f8 = monoBold (8.0f);
    for (const auto& t : tempoPoints)
        row.tempos.push_back (place (xOfBeat (toBeat (t.bar)) + 2.0f, f8.getStringWidthFloat (tempoLabel (t.bpm)) + 10.0f));
    for (const auto& m : meterPoints)
        row.meters.push_back (place (xOfBeat (toBeat (m.bar)) + 2.0f,
                                     f8.getStringWidthFloat (juce::String (m.num) + "/" + juce::String (m.den)) + 14.0f));
    return row;
}

// ---- paint -------------------------------------------------------------------

std::vector<Ruler::ChordLabel> Ruler::chordLabels() const
{
    std::vector<ChordLabel> out;
    const auto map = timeline();
    // Below 12 pixels per four beats there is no room for chord names, so none are laid out.
    if (chordRuns.empty() || 4.0 * map.effPpb() < 12.0)
        return out;
    auto x = [&] (double beat) { return (float) map.xOfBeat (beat); };
    const float L = (float) leftInset, w = (float) getWidth();
    std::vector<std::pair<float, float>> spans;
    const auto row = chipRow();
    for (const auto* list : { &row.sections, &row.tempos, &row.meters })
        for (auto [a, b] : *list)
            spans.push_back ({ a - 3.5f, b + 4.0f });
    // Far off to the left, so the first label passes the spacing test.
    float lastRight = -1e9f;
    const auto f = monoBold (8.0f);
    for (size_t i = 0; i < chordRuns.size(); ++i)
    {
        const float xs = x (chordRuns[i].first);
        // A run lasts until the next one starts, the last one until the end of the song.
        const float xe = x (i + 1 < chordRuns.size() ? chordRuns[i + 1].first : totalBeats);
        if (xe < L || xs > w)
            continue;
        // A run that began left of the view keeps its label at the left edge while enough of it
        // still shows.
        const float left = std::max (xs + 2.0f, L + 2.0f);
        const float cw = f.getStringWidthFloat (chordRuns[i].second) + 6.0f;
        // Drops a label that comes within 4 pixels of the previous one or does not fit its run. A
        // run from x = 100 to 120 with a label 18 wide would need 102 to 120, past the limit of
        // 119, and stays unlabelled.
        if (left < lastRight + 4.0f || left + cw > xe - 1.0f)
            continue;
        bool overlaps = false;
        for (auto [a, b] : spans)
            overlaps = overlaps || (a < left + cw && left < b);
        if (overlaps)
            continue;
        out.push_back ({ i, { left, 12.0f, cw, 10.0f }, std::max (xs, L) });
        lastRight = left + cw;
    }
    return out;
}

// Paints from back to front: ground, bar lines, loop, energy, chords, sections, chips and finally
// the playhead, so each layer covers those before it.
void Ruler::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto map = timeline();
    const double p = 4.0 * map.effPpb();
    auto x = [&] (double beat) { return (float) map.xOfBeat (beat); };
    const float L = (float) leftInset;

    g.setGradientFill (juce::ColourGradient (theme::panel.brighter (0.05f), 0, 0, theme::panel.darker (0.06f), 0, h, false));
    g.fillRoundedRectangle (1.0f, 0.0f, w - 2.0f, h, 8.0f);
    g.setColour (juce::Colours::white.withAlpha (0.055f));
    g.fillRect (0.0f, h - 1.0f, w, 1.0f);

    for (const auto& b : visibleBars())
    {
        const float top = h - (b.major ? 14.0f : 8.0f);
        auto c = theme::gridBar.withAlpha (b.major ? 1.0f : 0.65f);
        if (b.major)
            c = c.brighter (0.35f);
        g.setColour (c);
        g.fillRect ((float) (int) b.x, top, 1.0f, h - top);
        g.setColour (theme::gridBar.withAlpha (0.28f));
        for (float t : b.beatTicks)
            g.fillRect ((float) (int) t, h - 4.0f, 1.0f, 4.0f);
        g.setFont (monoBold (8.5f));
        g.setColour (b.major ? theme::textMute.brighter (0.25f) : theme::textMute);
        g.drawText (juce::String (b.bar + 1), (int) b.x + 3, 1, 34, 11, juce::Justification::centredLeft, true);
    }

    // A negative start means no loop, and an empty or reversed one is not drawn either. The left
    // edge is clamped so that the fill stays out of the header area.
    if (loopStart >= 0.0 && loopStart < loopEnd && x (loopEnd) > L)
    {
        const float x0 = std::max (x (loopStart), L), x1 = x (loopEnd), d = x1 - x0;
        auto grad = [&] (float a) {
            return juce::ColourGradient (theme::accent.withMultipliedAlpha (a), x0, 0, theme::accentB.withMultipliedAlpha (a), x1, 0, false);
        };
        g.setGradientFill (grad (0.22f));
        g.fillRect (x0, 0.0f, d, h);
        g.setGradientFill (grad (0.95f));
        g.fillRect (x0, 0.0f, d, 2.5f);
        g.setColour (theme::accent.withAlpha (0.8f));
        g.fillRect (x0, 0.0f, 1.5f, h);
        g.setColour (theme::accentB.withAlpha (0.8f));
        g.fillRect (x1 - 1.5f, 0.0f, 1.5f, h);
    }

    if (! energy.empty())
    {
        const float yb = h - 14.0f, r = yb - 4.0f;
        juce::Path line;
        bool any = false;
        for (size_t j = 0; j < energy.size(); ++j)
        {
            // Entry j is the level of bar j, drawn as a flat step from that bar's start to the
            // next one's.
            const float xa = x (toBeat ((double) j)), xb = x (toBeat ((double) j + 1));
            if (xb < L || xa > w)
                continue;
            const float y = yb - juce::jlimit (0.0f, 1.0f, energy[j]) * r;
            if (! any)
                line.startNewSubPath (std::max (xa, L), y);
            else
                line.lineTo (std::max (xa, L), y);
            line.lineTo (std::min (xb, w), y);
            any = true;
        }
        if (any)
        {
            // The fill copies the open line and closes it along the base line, so the stroke drawn
            // afterwards has no bottom edge.
            juce::Path fill (line);
            fill.lineTo (w, yb);
            fill.lineTo (L, yb);
            fill.closeSubPath();
            g.setGradientFill (juce::ColourGradient (theme::accentB.withAlpha (0.16f), 0, 4, theme::accentB.withAlpha (0.02f), 0, yb, false));
            g.fillPath (fill);
            g.setColour (theme::accentB.withAlpha (energyDrag ? 0.9f : 0.55f));
            g.strokePath (line, juce::PathStrokeType (1.4f));
        }
    }

    // Takes the next list entry as the end of a section, so the list has to be in order of start.
    auto sectionEnd = [&] (size_t i) {
        return i + 1 < sections.size() ? toBeat (sections[i + 1].startBar) : totalBeats;
    };
    if (energyDrag && energySection >= 0 && energySection < (int) sections.size())
    {
        const auto& s = sections[(size_t) energySection];
        const float xs = std::max (x (toBeat (s.startBar)), L), xe = x (sectionEnd ((size_t) energySection));
        g.setColour (theme::accentB.withAlpha (0.12f));
        g.fillRect (xs, 0.0f, xe - xs, h);
        // A negative number brings its own minus sign, so only zero and above get a plus here.
        const auto label = s.name.toUpperCase() + (energyAmount >= 0 ? " +" : " ") + juce::String (energyAmount, 1);
        const auto f = theme::caps (8.0f);
        const float tw = f.getStringWidthFloat (label);
        g.setColour (theme::accentB.withAlpha (0.34f));
        g.fillRoundedRectangle (xs + 3.0f, 2.0f, tw + 14.0f, 13.0f, 6.5f);
        g.setFont (f);
        g.setColour (theme::accentB.brighter (0.5f));
        g.drawText (label, juce::Rectangle<float> (xs + 10.0f, 2.0f, tw + 1.0f, 13.0f).toNearestInt(), juce::Justification::centredLeft, true);
    }

    const auto capsSmall = theme::caps (7.5f);
    for (const auto& label : chordLabels())
    {
        g.setColour (theme::accentB.withAlpha (0.28f));
        g.fillRect ((float) (int) label.lineX, 12.0f, 1.0f, h - 14.0f);
        g.setFont (monoBold (8.0f));
        g.setColour (theme::text.withAlpha (0.62f));
        g.drawText (chordRuns[label.run].second, label.box.toNearestInt(), juce::Justification::centredLeft, true);
    }

    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto& s = sections[i];
        const auto c = theme::sectionColour (s.name);
        const float xs = x (toBeat (s.startBar)), xe = x (sectionEnd (i));
        // Clips the band to the view; a section wholly outside gets a width of zero or less and is
        // skipped below.
        const float bandX = std::max (xs, L), bandW = std::min (xe, w) - bandX;
        if (bandW > 0.0f)
        {
            g.setGradientFill (juce::ColourGradient (c.withAlpha (0.34f), bandX, 0, c.withAlpha (0.1f), bandX + bandW, 0, false));
            g.fillRect (bandX, 0.0f, bandW, 2.5f);
        }
        // The name chip belongs to the start line: once the start has scrolled out to the left,
        // the band alone remains.
        if (xs >= L - 2.0f && xs <= w)
        {
            g.setColour (c.withAlpha (0.65f));
            g.fillRect ((float) (int) xs, 0.0f, 1.0f, h);
            const auto name = s.name.toUpperCase();
            const float cw = std::min (capsSmall.getStringWidthFloat (name) + 14.0f, 90.0f);
            g.setColour (c.withAlpha (0.248f));
            g.fillRoundedRectangle (xs + 1.5f, h - 13.5f, cw, 12.0f, 6.0f);
            g.setFont (capsSmall);
            g.setColour (c.brighter (0.5f));
            g.drawText (name, juce::Rectangle<float> (xs + 8.5f, h - 13.5f, cw - 13.0f, 12.0f).toNearestInt(), juce::Justification::centredLeft, true);
        }
    }

    const auto f8 = monoBold (8.0f);
    g.setFont (f8);
    const auto chips = chipRow();
    for (size_t i = 0; i < tempoPoints.size(); ++i)
    {
        const float tx = x (toBeat (tempoPoints[i].bar));
        // Visibility goes by the bar's position, not the chip's, which may have been pushed
        // further right.
        if (tx < L - 2.0f || tx > w)
            continue;
        const auto [left, right] = chips.tempos[i];
        g.setColour (theme::accent.withAlpha (0.279f));
        g.fillRoundedRectangle (left, 11.0f, right - left, 11.0f, 5.5f);
        g.setColour (theme::accent.brighter (0.5f));
        g.drawSingleLineText (tempoLabel (tempoPoints[i].bpm), (int) (left + 7.0f), 19);
    }
    for (size_t m = 0; m < meterPoints.size(); ++m)
    {
        const auto& mp = meterPoints[m];
        const float mx = x (toBeat (mp.bar));
        if (mx < L - 2.0f || mx > w)
            continue;
        const auto [left, right] = chips.meters[m];
        const auto label = juce::String (mp.num) + "/" + juce::String (mp.den);
        g.setColour (theme::accentB.withAlpha (0.279f));
        g.fillRoundedRectangle (left, 11.0f, right - left, 11.0f, 5.5f);
        g.setColour (theme::accentB.brighter (0.5f));
        g.drawText (label, juce::Rectangle<float> (left + 7.0f, 11.0f, right - left - 13.0f, 11.0f).toNearestInt(),
                    juce::Justification::centredLeft, false);
    }

    if (playheadBeat >= 0.0)
    {
        // Drawn last, above all chips, and left out when it falls in the header area or beyond the
        // right edge.
        const float px = x (playheadBeat);
        if (px >= L && px <= w)
        {
            g.setColour (juce::Colours::white.withAlpha (0.92f));
            g.fillRect (px, 0.0f, 1.0f, h);
            juce::Path tri;
            tri.addTriangle (px - 4.5f, 0.0f, px + 4.5f, 0.0f, px, 6.5f);
            g.fillPath (tri);
        }
    }
}

// ---- hit tests and edits ---------------------------------------------------------

int Ruler::sectionAt (juce::Point<int> p) const
{
    const int h = getHeight();
    const auto row = chipRow();
    // Runs backwards because paint() draws later sections on top: where two chips overlap, the one
    // seen is the one hit. The area reaches from the start line to the chip's right end.
    for (int i = (int) sections.size() - 1; i >= 0; --i)
    {
        const auto [left, right] = row.sections[(size_t) i];
        if (p.x >= left - 1.5f && p.x < right + 0.5f && p.y >= h - 13 && p.y < h)
            return i;
    }
    return -1;
}

int Ruler::tempoAt (juce::Point<int> p) const
{
    const auto row = chipRow();
    for (int i = (int) tempoPoints.size() - 1; i >= 0; --i)
    {
        const auto [left, right] = row.tempos[(size_t) i];
        // Matches the rows paint() fills for a chip: 11 pixels high from y = 11, so up to 21.
        if (p.y >= 11 && p.y <= 21 && p.x >= left && p.x < right)
            return i;
    }
    return -1;
}

int Ruler::meterAt (juce::Point<int> p) const
{
    const auto f = monoBold (8.0f);
    for (int i = (int) meterPoints.size() - 1; i >= 0; --i)
    {
        const auto& m = meterPoints[(size_t) i];
        // Bar position plus offset gives the chip's left edge as chipRow() placed it, and the 14
        // pixels of padding below are the same as there.
        const float x = xOfBeat (toBeat (m.bar)) + meterChipOffset (i);
        const float tw = f.getStringWidthFloat (juce::String (m.num) + "/" + juce::String (m.den));
        if (p.y >= 11 && p.y <= 21 && p.x >= x && p.x < x + tw + 14.0f)
            return i;
    }
    return -1;
}

// Gate in front of edits: in a preview it reports the hint and returns true, and the caller has to
// leave without changing anything. It has a visible effect, so ask it only when an edit is really
// about to happen.
bool Ruler::refused()
{
    if (! previewOnly)
        return false;
    if (onRefused)
        onRefused (previewHint);
    return true;
}

void Ruler::setMeterAt (double bar, int num, int den)
{
    if (refused())
        return;
    // Bars are doubles, so a meter within a millionth of a bar counts as the same place and is
    // replaced instead of doubled.
    auto it = std::find_if (meterPoints.begin(), meterPoints.end(), [&] (const auto& m) { return std::abs (m.bar - bar) < 1e-6; });
    if (it != meterPoints.end())
    {
        it->num = num;
        it->den = den;
    }
    else
    {
        meterPoints.push_back ({ bar, num, den });
        // Keeps the list in bar order, which the lookup of the meter at a bar needs.
        std::stable_sort (meterPoints.begin(), meterPoints.end(), [] (const auto& a, const auto& b) { return a.bar < b.bar; });
    }
    if (onMeterChanged)
        onMeterChanged();
    repaint();
}

void Ruler::addSectionAtBar (int bar)
{
    if (refused())
        return;
    veskdaw::SongSection s;
    s.name = "part " + juce::String ((int) sections.size() + 1);
    s.startBar = std::max (bar, 0);
    sections.push_back (s);
    if (onSectionsChanged)
        onSectionsChanged(); // the owner sorts and copies the list back
    repaint();
    // The callback may have reordered or replaced the list, so the new section is looked up again
    // by name and start before its name editor opens. If the owner dropped it, no editor opens.
    for (int i = 0; i < (int) sections.size(); ++i)
        if (sections[(size_t) i].name == s.name && std::abs (sections[(size_t) i].startBar - s.startBar) < 1e-9)
        {
            beginRename (i);
            break;
        }
}

void Ruler::addTempoPointAtBar (int bar)
{
    if (refused())
        return;
    const double c = std::max (bar, 0);
    double tempo = bpm;
    // The last point at or before the bar wins, which needs the list in order. With 120 at bar 0
    // and 90 at bar 8, a point added at bar 4 starts at 120; before the first point the base tempo
    // is used.
    for (const auto& t : tempoPoints)
        if (t.bar <= c)
            tempo = t.bpm;
    const bool exists = std::any_of (tempoPoints.begin(), tempoPoints.end(), [&] (const auto& t) { return std::abs (t.bar - c) < 1e-6; });
    if (! exists)
    {
        // A curve of 1 is the hold mode, as the toggle in showTempoMenu() treats it.
        tempoPoints.push_back ({ c, tempo, 1.0 });
        std::stable_sort (tempoPoints.begin(), tempoPoints.end(), [] (const auto& a, const auto& b) { return a.bar < b.bar; });
        if (onTempoChanged)
            onTempoChanged();
    }
    // Runs for an existing point as well: asking for a point where one already stands just opens
    // its editor.
    for (int i = 0; i < (int) tempoPoints.size(); ++i)
        if (std::abs (tempoPoints[(size_t) i].bar - c) < 1e-6)
        {
            beginTempoEdit (i);
            break;
        }
}

// Does not ask refused(), so a section can be looped in a preview too. The last section loops to
// the end of the song.
void Ruler::loopSection (int i)
{
    if (i < 0 || i >= (int) sections.size())
        return;
    loopStart = toBeat (sections[(size_t) i].startBar);
    loopEnd = i + 1 < (int) sections.size() ? toBeat (sections[(size_t) i + 1].startBar) : totalBeats;
    if (onLoopChanged)
        onLoopChanged (loopStart, loopEnd);
    repaint();
}

void Ruler::commitTempo (int index, const juce::String& text)
{
    const double v = text.getDoubleValue();
    // Text outside 40 to 240, text without a number (read as 0) and a change of 0.01 or less leave
    // the point alone. The index is checked again, since the list may have shrunk while the editor
    // was open. The editor closes in each case.
    if (index >= 0 && index < (int) tempoPoints.size() && v >= 40.0 && v <= 240.0
        && std::abs (v - tempoPoints[(size_t) index].bpm) > 0.01)
    {
        tempoPoints[(size_t) index].bpm = v;
        if (onTempoChanged)
            onTempoChanged();
    }
    dropLater (tempoEditor);
    repaint();
}

void Ruler::commitRename (int index, const juce::String& text)
{
    const auto name = text.trim();
    // A blank name keeps the old one. An unchanged name still reports a change, unlike
    // commitTempo().
    if (index >= 0 && index < (int) sections.size() && name.isNotEmpty())
    {
        sections[(size_t) index].name = name;
        if (onSectionsChanged)
            onSectionsChanged();
    }
    dropLater (renameEditor);
    repaint();
}

void Ruler::beginTempoEdit (int index)
{
    if (index < 0 || index >= (int) tempoPoints.size() || refused())
        return;
    // Retires an editor that is still open without committing its text.
    dropLater (tempoEditor);
    tempoEditor = std::make_unique<juce::TextEditor>();
    auto* ed = tempoEditor.get();
    ed->setInputRestrictions (6, "0123456789.");
    ed->setFont (monoBold (10.0f));
    // The second argument suppresses the change notification for text set by code.
    ed->setText (juce::String (tempoPoints[(size_t) index].bpm, 1), false);
    ed->setBounds ((int) xOfBeat (toBeat (tempoPoints[(size_t) index].bar)) + 1, 8, 62, 15);
    addAndMakeVisible (ed);
    ed->selectAll();
    ed->grabKeyboardFocus();
    // Return closes the editor, and the focus loss that follows calls the same function again. The
    // comparison lets the first call through and stops the second, so one edit is committed once.
    ed->onReturnKey = [this, index, ed] { if (tempoEditor.get() == ed) commitTempo (index, ed->getText()); };
    ed->onFocusLost = ed->onReturnKey;
    // Empties the slot without committing; the focus loss afterwards then fails the comparison and
    // the typed text is dropped.
    ed->onEscapeKey = [this, ed] { if (tempoEditor.get() == ed) { dropLater (tempoEditor); repaint(); } };
}

void Ruler::beginRename (int index)
{
    if (index < 0 || index >= (int) sections.size() || refused())
        return;
    // Follows beginTempoEdit(): one editor at a time, and its callbacks act only while the slot
    // still holds it.
    dropLater (renameEditor);
    renameEditor = std::make_unique<juce::TextEditor>();
    auto* ed = renameEditor.get();
    ed->setFont (juce::Font (10.0f));
    ed->setText (sections[(size_t) index].name, false);
    ed->setBounds ((int) xOfBeat (toBeat (sections[(size_t) index].startBar)) + 1, getHeight() - 15, 92, 14);
    addAndMakeVisible (ed);
    ed->selectAll();
    ed->grabKeyboardFocus();
    ed->onReturnKey = [this, index, ed] { if (renameEditor.get() == ed) commitRename (index, ed->getText()); };
    ed->onFocusLost = ed->onReturnKey;
    ed->onEscapeKey = [this, ed] { if (renameEditor.get() == ed) { dropLater (renameEditor); repaint(); } };
}

// ---- menus -------------------------------------------------------------------

void Ruler::showSectionMenu (int i)
{
    juce::PopupMenu m;
    juce::Component::SafePointer<Ruler> self (this);
    // The menu is asynchronous, so the safe pointer guards against a ruler deleted while it is
    // open. The ruler changes nothing itself here: it hands the command word and the section index
    // to the owner.
    auto cmd = [self, i] (const char* c) { return [self, i, c] { if (self != nullptr && self->onSectionCommand) self->onSectionCommand (c, i); }; };
    m.addItem ("Duplicate section (another chorus)", cmd ("duplicate"));
    m.addItem ("Insert 4 bars before", cmd ("insert_before"));
    m.addItem ("Delete section (remove its bars)", cmd ("delete_time"));
    m.addSeparator();
    m.addItem ("Remove marker only", cmd ("remove_marker"));
    m.showMenuAsync ({});
}

void Ruler::showMeterMenu (int i)
{
    // A copy, since the list may change before the user picks an item. `i` must be valid on entry.
    const auto mp = meterPoints[(size_t) i];
    juce::PopupMenu m;
    juce::Component::SafePointer<Ruler> self (this);
    m.addSectionHeader (juce::String (mp.num) + "/" + juce::String (mp.den) + " @ bar " + juce::String ((int) mp.bar + 1));
    for (auto [num, den] : commonSigs)
        m.addItem (juce::String (num) + "/" + juce::String (den), true, num == mp.num && den == mp.den,
                   [self, bar = mp.bar, num = num, den = den] { if (self != nullptr) self->setMeterAt (bar, num, den); });
    m.addSeparator();
    // Works by index, so the range is checked again at the time of the choice.
    m.addItem ("Remove time signature", [self, i] {
        if (self == nullptr || i >= (int) self->meterPoints.size())
            return;
        self->meterPoints.erase (self->meterPoints.begin() + i);
        if (self->onMeterChanged)
            self->onMeterChanged();
        self->repaint();
    });
    m.showMenuAsync ({});
}

void Ruler::showTempoMenu (int i)
{
    const auto tp = tempoPoints[(size_t) i];
    juce::PopupMenu m;
    juce::Component::SafePointer<Ruler> self (this);
    m.addSectionHeader (tempoLabel (tp.bpm) + " BPM @ bar " + juce::String ((int) tp.bar + 1));
    m.addItem ("Set BPM... (click the chip)", [self, i] { if (self != nullptr) self->beginTempoEdit (i); });
    // The text names the present mode, with the one a click switches to in brackets. A curve up to
    // 0.01 counts as linear, and the toggle writes exactly 0 or 1.
    m.addItem (tp.curve <= 0.01 ? "Ramp: linear (switch to hold)" : "Hold-then-step (switch to ramp)", [self, i] {
        if (self == nullptr || i >= (int) self->tempoPoints.size())
            return;
        auto& c = self->tempoPoints[(size_t) i].curve;
        c = c <= 0.01 ? 1.0 : 0.0;
        if (self->onTempoChanged)
            self->onTempoChanged();
    });
    m.addItem ("Remove tempo point", [self, i] {
        if (self == nullptr || i >= (int) self->tempoPoints.size())
            return;
        self->tempoPoints.erase (self->tempoPoints.begin() + i);
        if (self->onTempoChanged)
            self->onTempoChanged();
    });
    m.showMenuAsync ({});
}

void Ruler::showRulerMenu (double b)
{
    // The nearest bar line, not the bar under the pointer: 7.6 becomes bar 8, shown as "9" because
    // labels count from 1.
    const int bar = std::max (0, (int) std::floor (toBar (b) + 0.5));
    int under = -1;
    // Ends on the last section starting at or before the exact beat clicked. It stays -1 ahead of
    // the first section, and the loop item is then left out.
    for (int i = 0; i < (int) sections.size(); ++i)
        if (toBeat (sections[(size_t) i].startBar) <= b)
            under = i;
    juce::PopupMenu m;
    juce::Component::SafePointer<Ruler> self (this);
    const auto barText = juce::String (bar + 1);
    m.addItem ("Add section at bar " + barText + " (2x-click)", [self, bar] { if (self != nullptr) self->addSectionAtBar (bar); });
    juce::PopupMenu sigs;
    for (auto [num, den] : commonSigs)
        sigs.addItem (juce::String (num) + "/" + juce::String (den),
                      [self, bar, num = num, den = den] { if (self != nullptr) self->setMeterAt (bar, num, den); });
    m.addSubMenu ("Time signature at bar " + barText, sigs);
    m.addItem ("Add tempo point at bar " + barText, [self, bar] { if (self != nullptr) self->addTempoPointAtBar (bar); });
    if (under >= 0)
        m.addItem ("Loop '" + sections[(size_t) under].name + "'", [self, under] { if (self != nullptr) self->loopSection (under); });
    m.addItem ("Clear loop region", loopStart >= 0.0 && loopStart < loopEnd, false, [self] {
        if (self == nullptr)
            return;
        // -1 in both fields is the ruler's mark for no loop, and the callback gets the same pair.
        self->loopStart = self->loopEnd = -1.0;
        if (self->onLoopChanged)
            self->onLoopChanged (-1.0, -1.0);
        self->repaint();
    });
    m.showMenuAsync ({});
}

// ---- mouse -------------------------------------------------------------------------

void Ruler::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Section chips are tested before anything else, so a press on one starts neither a loop nor
    // an energy drag.
    pressedSection = sectionAt (p);
    sectionDragging = sectionMoved = false;
    if (pressedSection >= 0)
    {
        // Start bar and pointer position at the press; mouseDrag() measures from these, not from
        // the last position.
        sectionPressBar = sections[(size_t) pressedSection].startBar;
        sectionPressX = p.x;
    }
    const bool popup = isPopupClick (e);
    if (pressedSection >= 0 && popup)
    {
        const int i = pressedSection;
        // Cleared before the menu opens, so the drag and release of this click do not move or
        // click the section.
        pressedSection = -1;
        if (refused())
            return;
        // Without a handler for section commands there is no menu, and a secondary click removes
        // the marker directly.
        if (! onSectionCommand)
        {
            sections.erase (sections.begin() + i);
            if (onSectionsChanged)
                onSectionsChanged();
            repaint();
        }
        else
            showSectionMenu (i);
        return;
    }
    // A secondary click in the header area takes this path as well and opens no menu.
    if (! popup || p.x < leftInset)
    {
        if (const int t = tempoAt (p); t >= 0)
        {
            anchorSet = false; // the release after opening the editor leaves the loop alone
            beginTempoEdit (t);
            return;
        }
        // The fixed end of a possible loop. mouseUp() reads the anchor only while anchorSet is
        // true, so the flag has to be set along with it.
        dragAnchorBeat = snappedBeatAtX (p.x);
        anchorSet = true;
        return;
    }
    // Meter chips come before tempo chips here, and the general menu opens only where neither was
    // hit.
    if (const int m = meterAt (p); m >= 0)
    {
        if (! refused())
            showMeterMenu (m);
    }
    else if (const int t = tempoAt (p); t >= 0)
    {
        if (! refused())
            showTempoMenu (t);
    }
    else
        showRulerMenu (snappedBeatAtX (p.x));
    // A menu click leaves no anchor behind, so its release does not change the loop.
    anchorSet = false;
}

void Ruler::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const auto d = e.getOffsetFromDragStart();
    if (pressedSection >= 0 && pressedSection < (int) sections.size())
    {
        if (previewOnly)
            return; // a preview's sections stay where they are
        if (! sectionDragging && std::abs (d.x) < sectionDragPx)
            return; // a press that wobbles, or goes up or down, moves nothing
        sectionDragging = true;
        // Measures the distance in bars between press and pointer, so a chip grabbed away from its
        // start does not jump. Pressed at bar 5.2 and dragged to 7.1 gives 1.9, rounded to 2, and
        // a section at bar 4 moves to 6.
        const double bars = toBar (snappedBeatAtX (p.x)) - toBar (snappedBeatAtX (sectionPressX));
        const double bar = std::max (0.0, sectionPressBar + std::floor (bars + 0.5));
        // Changes the start but not the order of the list, so pressedSection stays the right index
        // during the drag. The owner hears of it on release.
        sections[(size_t) pressedSection].startBar = bar;
        // Stays true once set: a section dragged away and back again reports a change and not a
        // click.
        sectionMoved = sectionMoved || bar != sectionPressBar;
    }
    else if (! anchorSet)
        return;
    else
    {
        // Needs at least 15 pixels up or down and more than twice the sideways distance: 8 across
        // and 20 up qualifies, 12 across and 20 up remains a loop drag. Once begun, the energy
        // drag holds until release.
        if (! energyDrag && ! energy.empty() && ! sections.empty() && std::abs (d.y) >= 15 && std::abs (d.y) > 2 * std::abs (d.x))
        {
            energyDrag = true;
            loopStart = loopEnd = -1.0;
            // Picks the section at the anchor beat, not under the present pointer; a press ahead
            // of the first section takes section 0.
            energySection = 0;
            for (int i = 0; i < (int) sections.size(); ++i)
                if (toBeat (sections[(size_t) i].startBar) <= dragAnchorBeat)
                    energySection = i;
        }
        if (energyDrag)
            energyAmount = juce::jlimit (-1.0f, 1.0f, -(float) d.y / 60.0f);
        else
        {
            const double b = snappedBeatAtX (p.x);
            // Ordering the two ends lets the loop be drawn leftwards as well.
            loopStart = std::min (dragAnchorBeat, b);
            loopEnd = std::max (dragAnchorBeat, b);
        }
    }
    repaint();
}

void Ruler::mouseUp (const juce::MouseEvent& e)
{
    if (pressedSection >= 0)
    {
        const int i = pressedSection;
        // A press ends as one of three things: a move to report, a click that passes on the
        // section's start beat, or a drag that came to nothing and stays silent.
        if (sectionMoved)
        {
            if (onSectionsChanged)
                onSectionsChanged();
        }
        else if (! sectionDragging && onSectionClicked && i < (int) sections.size())
            onSectionClicked (toBeat (sections[(size_t) i].startBar));
        pressedSection = -1;
        sectionMoved = sectionDragging = false;
    }
    else if (energyDrag)
    {
        // Amounts below 0.1, less than 6 pixels from the press, are dropped, so moving back to the
        // start cancels the nudge.
        if (energySection >= 0 && energySection < (int) sections.size() && std::abs (energyAmount) >= 0.1f && onEnergyNudge)
            onEnergyNudge (sections[(size_t) energySection].name, energyAmount);
        energyDrag = false;
        energySection = -1;
        energyAmount = 0.0f;
    }
    else if (anchorSet)
    {
        // A release within half a beat of the anchor is a plain click and clears the loop; the
        // callback then receives -1 twice.
        if (std::abs (snappedBeatAtX (e.getPosition().x) - dragAnchorBeat) < 0.5)
            loopStart = loopEnd = -1.0;
        if (onLoopChanged)
            onLoopChanged (loopStart, loopEnd);
    }
    anchorSet = false;
    repaint();
}

void Ruler::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // On a section chip the double click renames it; elsewhere in the bar area it adds a section
    // at the nearest bar line.
    if (const int s = sectionAt (p); s >= 0)
    {
        beginRename (s);
        return;
    }
    if (p.x < leftInset)
        return;
    if (refused())
        return;
    addSectionAtBar (std::max (0, (int) std::floor (toBar (snappedBeatAtX (p.x)) + 0.5)));
}

void Ruler::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    if (! onWheel)
        return;
    // Vertical movement wins. A sideways wheel counts with its sign reversed, and only when there
    // is no vertical part.
    const double delta = w.deltaY != 0.0f ? w.deltaY : -w.deltaX;
    // Passes the beat under the pointer, the movement and whether Ctrl or Command is held; the
    // ruler changes neither scroll nor zoom itself.
    onWheel (beatAtX (e.position.x), delta, e.mods.isCtrlDown() || e.mods.isCommandDown());
}
