// ScorePage: painting. The sheet through the painter, then the page's own
// overlays (hover preview, step caret, readout, prompt pill, hover bubble,
// help card) and the toolbar with its chips, which records their rectangles
// for the pointer.

#include "score/page/ScorePage.h"

#include "commands/look/Theme.h"
#include "score/Spelling.h"
#include "score/page/PageShared.h"

#include <algorithm>
#include <cmath>

namespace veskdaw
{

using scorepage::maxScale;
using scorepage::minScale;
using scorepage::roundAway;
using scorepage::staffTracks;
using scorepage::toolbarH;

// ---- painting --------------------------------------------------------------------

void ScorePage::paint (juce::Graphics& g)
{
    // The layout must be current first, since the painter and the overlays both read it. The
    // toolbar comes last and so stays on top of the help card's shade, which matches press()
    // testing it first.
    rebuildIfNeeded();
    syncPainter();
    painter.paintPage (g);
    paintOverlays (g);
    paintToolbar (g);
}

void ScorePage::paintToolbar (juce::Graphics& g)
{
    const auto bar = getLocalBounds().withHeight (std::min (getHeight(), toolbarH));
    g.setColour (theme::panel.withAlpha (0.85f));
    g.fillRect (bar);
    g.setColour (theme::line);
    g.fillRect (bar.getX(), bar.getBottom() - 1, bar.getWidth(), 1);

    // The list is rebuilt with each paint and holds only chips that were drawn, so one left out
    // for lack of room cannot be clicked.
    chips.clear();
    float x = (float) chipArea.getX() + 2.0f;
    const float limit = (float) chipArea.getRight() - 4.0f;
    const bool music = ScorePainter::bravura() != nullptr;
    const auto near = [] (double a, double b) { return std::abs (a - b) < 1e-9; };
    // A negative id is a gap of width w, a width of 0 means measure the label, and a glyph of 0
    // means draw the label as text.
    struct Def { juce::String label; int id; bool active; float w; juce::juce_wchar glyph; };
    // The note length chips use 200 plus the denominator as their id, so 216 is the sixteenth. The
    // display grid chips compare with a tolerance because the grid is a fraction held as a double.
    std::vector<Def> defs = {
        { "AUTO", 100, displayGrid <= 0, 0, 0 }, { "8", 101, near (displayGrid, 0.5), 24, 0 },
        { "16", 102, near (displayGrid, 0.25), 26, 0 }, { "32", 103, near (displayGrid, 0.125), 26, 0 },
        { {}, -1, false, 8, 0 },
        { "1", 201, insertDen == 1, 26, 0xECA2 }, { "2", 202, insertDen == 2, 26, 0xECA3 },
        { "4", 204, insertDen == 4, 26, 0xECA5 }, { "8", 208, insertDen == 8, 26, 0xECA7 },
        { "16", 216, insertDen == 16, 26, 0xECA9 }, { "32", 232, insertDen == 32, 26, 0xECAB },
        { ".", 300, insertDotted, 22, 0 }, { "3", 301, insertTriplet, 22, 0 },
        { {}, -1, false, 8, 0 },
        { paper ? "LIGHT" : "DARK", 404, true, 0, 0 }, { "KIT", 400, mergeDrums, 0, 0 },
        { "?", 500, helpShown, 20, 0 }, { scopeTrack < 0 ? "SONG" : "TRACK", 401, scopeTrack >= 0, 0, 0 },
        { "-", 402, false, 20, 0 }, { "+", 403, false, 20, 0 },
    };
    const auto font = theme::caps (8.5f);
    for (const auto& d : defs)
    {
        if (d.id < 0)
        {
            x += d.w;
            continue;
        }
        const float w = d.w > 0 ? d.w : ScorePainter::textW (font, d.label) + 16.0f;
        // A chip that does not fit is skipped without moving x, so a narrower one later in the row
        // can still take the space.
        if (x + w > limit)
            continue;
        const juce::Rectangle<float> r (x, 5.0f, w, 24.0f);
        g.setColour (d.active ? theme::accent.withAlpha (0.22f) : theme::panelHi.withAlpha (0.75f));
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (d.active ? theme::accent.withAlpha (0.8f) : theme::line);
        g.drawRoundedRectangle (x + 0.5f, 5.5f, std::max (w - 1.0f, 0.0f), 23.0f, 5.0f, 1.0f);
        g.setColour (d.active ? theme::text : theme::textDim);
        // Without the music font the note length chips fall back to their number.
        if (d.glyph != 0 && music)
            painter.drawGlyph (g, d.glyph, x + (w - painter.glyphWidth (d.glyph, 4.6f)) * 0.5f, 23.0f, 4.6f);
        else
        {
            g.setFont (font);
            g.drawText (d.label, r, juce::Justification::centred, false);
        }
        chips.push_back ({ r, d.label, d.id, d.active });
        x += w + 4.0f;
    }
}

void ScorePage::paintOverlays (juce::Graphics& g)
{
    {
        // In page coordinates, clipped to the page view.
        juce::Graphics::ScopedSaveState save (g);
        // The clip is set before the transform, so it is in view coordinates and cuts at the
        // toolbar and the 22 px readout strip. The saved state ends with this block; the overlays
        // after it draw unscrolled.
        g.reduceClipRegion (0, toolbarH, getWidth(), std::max (0, getHeight() - toolbarH - 22));
        g.addTransform (juce::AffineTransform::translation (0.0f, (float) -scrollY));
        paintHoverPreview (g);
        paintStepCaret (g);
    }
    paintReadout (g);
    // Uses the same 3 px limit as release(), so a press that will count as a click shows no
    // rectangle.
    if (gesture.marquee && gesture.start.getDistanceFrom (gesture.current) > 3.0f)
    {
        const auto r = juce::Rectangle<float> (gesture.start, gesture.current);
        g.setColour (theme::accent.withAlpha (0.15f));
        g.fillRect (r);
        g.setColour (theme::accent.withAlpha (0.7f));
        g.drawRect (r, 1.0f);
    }
    paintPill (g);
    paintHoverBubble (g);
    paintHelp (g);
}

void ScorePage::paintHoverPreview (juce::Graphics& g)
{
    const auto& t = hoverInsert;
    const auto& gm = geo();
    // The target dates from the last mouse move and the layout may have changed since, so its
    // system and staff are checked against the present one before they index it.
    if (! t.ok || hoverKey.isNotEmpty() || takeOnStand || stepMode || helpShown || gesture.dragNotes || gesture.marquee
        || t.system < 0 || t.system >= (int) gm.systems.size() || t.staff >= (int) gm.systems[(size_t) t.system].staffY.size())
        return;
    const float sp = gm.scale;
    // beatToX wants the beat within the bar, so the start of the bar is taken off first.
    const float x = gm.beatToX (t.measure, t.beat - gm.measureStart (t.measure));
    const float top = gm.systems[(size_t) t.system].staffY[(size_t) t.staff];
    const auto& pal = painter.pal();
    g.setColour (pal.accent.withAlpha (0.28f));
    // Staff lines sit on the even positions 0 to 8, so ledger lines start at 10 above and at -2
    // below. A note at 12 gets lines at 10 and 12, one at 11 only the line at 10, and one at 9
    // none.
    for (int p = 10; p <= t.pos; p += 2)
        g.fillRect (x - 0.45f * sp, gm.posY (top, p), 2.15f * sp, 1.0f);
    for (int p = -2; p >= t.pos; p -= 2)
        g.fillRect (x - 0.45f * sp, gm.posY (top, p), 2.15f * sp, 1.0f);
    const float y = gm.posY (top, t.pos);
    g.setColour (pal.accent.withAlpha (0.42f));
    // Whole and half notes have heads of their own, and all shorter values share one. Without the
    // music font an ellipse of about the same size stands in.
    if (ScorePainter::bravura() != nullptr)
        painter.drawGlyph (g, insertDen == 1 ? 0xE0A2 : insertDen == 2 ? 0xE0A3 : 0xE0A4, x, y, sp);
    else
        g.fillEllipse (x, y - 0.62f * sp, 1.25f * sp, 1.24f * sp);
}

void ScorePage::paintStepCaret (juce::Graphics& g)
{
    const auto& gm = geo();
    if (! stepMode || gm.systems.empty() || gm.meas.empty())
        return;
    // Step entry can move the caret past the last bar, so the bar is clamped to one that exists.
    const int m = juce::jlimit (0, (int) gm.meas.size() - 1, gm.measureAtBeat (stepBeat));
    const auto& s = gm.systems[(size_t) gm.meas[(size_t) m].sys];
    if (s.staffY.empty())
        return;
    // The caret stands on the staff that carries the entry track, also when that staff combines
    // several tracks. If none does, it falls back to the first staff.
    int staff = 0;
    for (int i = 0; i < (int) model().staves.size() && i < (int) s.staffY.size(); ++i)
    {
        const auto tracks = staffTracks (model().staves[(size_t) i]);
        if (std::find (tracks.begin(), tracks.end(), entryTrack) != tracks.end())
        {
            staff = i;
            break;
        }
    }
    const float sp = gm.scale;
    const float x = gm.beatToX (m, stepBeat - gm.measureStart (m));
    // The staff is 4 spaces high, so the caret reaches 1.4 spaces beyond it at both ends.
    const float top = s.staffY[(size_t) staff] - 1.4f * sp, bottom = s.staffY[(size_t) staff] + 5.4f * sp;
    const auto accent = painter.pal().accent;
    const float dashes[] = { 4.0f, 3.0f };
    g.setColour (accent.withAlpha (0.85f));
    g.drawDashedLine ({ x, top, x, bottom }, dashes, 2, 1.6f);
    const juce::Rectangle<float> tag (x + 3.0f, top - 13.0f, 40.0f, 12.0f);
    g.setColour (accent.withAlpha (0.18f));
    g.fillRoundedRectangle (tag, 3.0f);
    g.setColour (accent);
    g.setFont (theme::caps (6.5f));
    g.drawText ("STEP", tag, juce::Justification::centred, false);
}

std::pair<juce::String, juce::String> ScorePage::readoutTexts() const
{
    juce::String left, right;
    if (! selectedKeys.empty())
    {
        // The note described is the first in the map's order, not the one clicked last; with more
        // than one selected, the count goes in front. The branches below run from the most
        // specific state to the plain summary of the score.
        left = describeNote (selectedKeys.begin()->second);
        if (selectedKeys.size() > 1)
            left = juce::String ((int) selectedKeys.size()) + " notes  -  " + left;
    }
    else if (hoverKey.isNotEmpty() && hoverRef.track >= 0)
        left = describeNote (hoverRef);
    else if (hoverInsert.ok)
    {
        // The length shows as a fraction with its marks, so a dotted eighth reads 1/8. with the
        // dot at the end.
        left << "add here: " << hoverInsert.label << "  -  " << posLabel (hoverInsert.beat) << "  -  1/" << insertDen;
        if (insertDotted)
            left << ".";
        if (insertTriplet)
            left << " triplet";
    }
    else if (stepMode && song != nullptr)
        left = "STEP at " + posLabel (stepBeat) + "  -  "
               + (entryTrack >= 0 && entryTrack < (int) song->tracks.size() ? song->tracks[(size_t) entryTrack].name : juce::String ("?"));
    else if (song != nullptr)
        left << (int) model().staves.size() << " staves  -  " << model().measureCount << " bars  -  " << model().key.text;

    if (takeOnStand)
        right = "TAKE ON THE STAND - read-only - verdict in the deck - click = seek";
    else if (stepMode)
        right = "A-G add - R rest - 1-6 length - . dot - t triplet - Backspace - Esc";
    else if (! selectedKeys.empty())
        right = "drag move - Alt chromatic - Shift vel - Ctrl octave - Ctrl C/X/V/D - Del";
    else
        right = "dbl-click add - drag select - click seek - N step - ? keys";
    return { left, right };
}

void ScorePage::paintReadout (juce::Graphics& g)
{
    // The strip's height of 22 is repeated in press(), mouseMove() and the overlay clip; change
    // them together, or clicks on the strip would reach the notes behind it.
    const auto strip = getLocalBounds().removeFromBottom (std::min (getHeight(), 22));
    g.setColour (theme::panel.withAlpha (0.92f));
    g.fillRect (strip);
    g.setColour (theme::line);
    g.fillRect (strip.getX(), strip.getY(), strip.getWidth(), 1);
    const auto [left, right] = readoutTexts();
    const auto inner = strip.reduced (10, 0);
    g.setColour (theme::textDim);
    g.setFont (theme::ui (10.0f, 0));
    // The left text gets a little under half the width: at 800 px the inner strip is 780 and the
    // text gets 380. It is cut with dots beyond that.
    g.drawText (left, inner.withWidth (std::max (0, inner.getWidth() - getWidth() / 2)), juce::Justification::centredLeft, true);
    g.setColour (theme::textMute);
    g.setFont (theme::caps (7.0f));
    g.drawText (right, inner, juce::Justification::centredRight, true);
}

std::vector<std::pair<juce::String, juce::String>> ScorePage::pillPrompts() const
{
    static const std::vector<std::pair<juce::String, juce::String>> mel {
        { "HARMONIZE", "Harmonize the selected notes: add chord-tone harmony under the selected melody on the same track. Keep every selected note exactly as written." },
        { "COUNTER", "Write a counter-melody that answers the selected phrase, on a NEW track in a complementary register. Do not change the selected notes." },
        { "VARY", "Recompose the selected notes as a variation: keep the harmony and groove skeleton, refresh the contour and rhythm, land in the same bars on the same track." },
        { "CONTINUE", "Continue the music from the end of the selection for 8 bars in the same style, developing the selected motif. Do not change existing notes." },
    };
    static const std::vector<std::pair<juce::String, juce::String>> drm {
        { "VARY", "Vary the selected drum bars: same pulse, new detail - ghost notes, hat variation, small displacements. Keep the kick anchors." },
        { "FILL", "Write a drum fill in the last bar of the selection that leads into what follows. Keep everything else as written." },
        { "COUNTER", "Add a counter-rhythm percussion line against the selected drums on a NEW track: a complementary subdivision that locks with the groove." },
    };
    if (selectedKeys.empty())
        return {};
    // The first selected note decides which table is used, so a mix of drums and pitched notes
    // gets one set of prompts and not both.
    return trackIsDrum (selectedKeys.begin()->second.track) ? drm : mel;
}

void ScorePage::paintPill (juce::Graphics& g)
{
    // Cleared before any return, so a pill that is no longer drawn leaves no rectangle behind for
    // press() to hit.
    pills.clear();
    if (selectedKeys.empty() || takeOnStand || stepMode || helpShown)
        return;
    juce::Rectangle<float> u;
    // Joins the boxes of the selected notes, moved into view coordinates, to find where the pill
    // belongs. Boxes without area are left out.
    for (const auto& h : geo().hits)
        if (h.box.w > 0 && h.box.h > 0 && selectedKeys.count (key (h.src)) != 0)
        {
            const juce::Rectangle<float> b (h.box.x, h.box.y - (float) scrollY, h.box.w, h.box.h);
            u = u.isEmpty() ? b : u.getUnion (b);
        }
    // When the selection is scrolled out of view there is nothing to attach the pill to, so none
    // is drawn.
    if (u.isEmpty() || u.getBottom() < (float) toolbarH || u.getY() > (float) getHeight() - 22.0f)
        return;
    const auto table = pillPrompts();
    const auto font = theme::caps (7.5f);
    float W = 8.0f;
    // Each button takes its text plus 14, and 4 more for the gap. Text widths of 40 and 50 give 8
    // + 58 + 68 = 134. The drawing loop below uses the same sizes, so change both together.
    for (const auto& [label, prompt] : table)
        W += ScorePainter::textW (font, label) + 18.0f;
    // Centred on the selection but kept 8 px from the left edge. The inner max keeps the upper
    // limit from falling below the lower one in a narrow view.
    const float x = juce::jlimit (8.0f, std::max (8.0f, (float) getWidth() - W - 18.0f), u.getCentreX() - W / 2.0f);
    // Above the notes if there is room, otherwise below them. A selection whose top is at 90 puts
    // the pill at 56; with the top at 60 it would be at 26, under 40, so it goes below. The limit
    // of 50 from the bottom leaves the 26 px pill just clear of the readout strip.
    const float y = u.getY() - 34.0f >= 40.0f ? u.getY() - 34.0f : std::min (u.getBottom() + 8.0f, (float) getHeight() - 50.0f);
    const juce::Rectangle<float> pill (x, y, W + 8.0f, 26.0f);
    g.setColour (theme::panel.withAlpha (0.94f));
    g.fillRoundedRectangle (pill, 13.0f);
    g.setColour (theme::accent.withAlpha (0.45f));
    g.drawRoundedRectangle (pill, 13.0f, 1.0f);
    float cx = x + 8.0f;
    g.setFont (font);
    for (const auto& [label, prompt] : table)
    {
        const juce::Rectangle<float> r (cx, y + 4.0f, ScorePainter::textW (font, label) + 14.0f, 18.0f);
        g.setColour (theme::accent.withAlpha (0.14f));
        g.fillRoundedRectangle (r, 9.0f);
        g.setColour (theme::text);
        g.drawText (label, r, juce::Justification::centred, false);
        // The rectangle is stored with its prompt, which press() hands to onPrompt on a click.
        pills.push_back ({ r, label, prompt });
        cx = r.getRight() + 4.0f;
    }
}

void ScorePage::paintHoverBubble (juce::Graphics& g)
{
    const auto& t = hoverInsert;
    if (! t.ok || t.label.isEmpty() || hoverKey.isNotEmpty() || takeOnStand || stepMode || helpShown || gesture.dragNotes
        || gesture.marquee)
        return;
    const auto font = theme::mono (9.0f, 0);
    auto r = juce::Rectangle<float> (mousePos.x + 16.0f, mousePos.y - 24.0f, ScorePainter::textW (font, t.label) + 14.0f, 17.0f);
    // Near an edge the bubble is pushed back inside the view, so the name stays readable.
    r = r.constrainedWithin (getLocalBounds().toFloat().reduced (4.0f));
    g.setColour (theme::panel.withAlpha (0.95f));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (theme::accent.withAlpha (0.5f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
    g.setColour (theme::text);
    g.setFont (font);
    g.drawText (t.label, r, juce::Justification::centred, false);
}

void ScorePage::paintHelp (juce::Graphics& g)
{
    if (! helpShown)
        return;
    static const char* const rows[16][2] = {
        { "click note", "select (Ctrl adds) - it sounds" }, { "drag", "move / transpose (Alt = chromatic)" },
        { "right-edge drag", "length" }, { "dbl-click", "insert note (kit staff: nearest role)" },
        { "right-click", "delete" }, { "drag empty", "select many" },
        { "click empty", "seek the transport" }, { "wheel", "scroll - Ctrl+wheel = zoom" },
        { "Up/Down", "step - Alt semi - Ctrl oct - Shift vel" }, { "Left/Right", "nudge by grid (Alt = length)" },
        { "Ctrl A/C/X/V/D", "all / copy / cut / paste / duplicate" }, { "Del", "delete selection" },
        { "N", "step entry: A-G, R rest, 1-6 length" }, { "staff name", "click = select staff, dbl = FOCUS" },
        { "M / S dots", "mute / solo the staff's tracks" }, { "Esc", "exit step / clear / release focus" },
    };
    const auto& pal = painter.pal();
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRect (getLocalBounds());
    // The card has a fixed size and the row positions are offsets from its corner, so it does not
    // shrink with the window.
    const auto card = juce::Rectangle<float> (680.0f, 356.0f).withCentre (getLocalBounds().toFloat().getCentre());
    g.setColour (pal.sheet);
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (pal.edge);
    g.drawRoundedRectangle (card, 10.0f, 1.2f);
    g.setColour (pal.ink);
    g.setFont (theme::ui (14.0f, 1));
    g.drawText ("THE SCORE - keys and hands", juce::Rectangle<float> (card.getX() + 24.0f, card.getY() + 14.0f, 400.0f, 20.0f),
                juce::Justification::centredLeft, false);
    for (int i = 0; i < 16; ++i)
    {
        // Eight rows to a column: row 10 lands in the second column as its third line, 322 px to
        // the right and 38 px down from the first row.
        const float x = card.getX() + 24.0f + (float) (i / 8) * 322.0f, y = card.getY() + 52.0f + (float) (i % 8) * 19.0f;
        g.setColour (pal.ink.withAlpha (0.95f));
        g.setFont (theme::mono (9.0f, 0));
        g.drawText (rows[i][0], juce::Rectangle<float> (x, y, 118.0f, 15.0f), juce::Justification::centredLeft, true);
        g.setColour (pal.ink.withAlpha (0.65f));
        g.setFont (theme::ui (10.0f, 0));
        g.drawText (rows[i][1], juce::Rectangle<float> (x + 122.0f, y, 196.0f, 15.0f), juce::Justification::centredLeft, true);
    }
    g.setColour (pal.ink.withAlpha (0.5f));
    g.setFont (theme::caps (7.0f));
    g.drawText ("any click or key closes this card", juce::Rectangle<float> (card.getX(), card.getY() + 330.0f, 680.0f, 14.0f),
                juce::Justification::centred, false);
}

} // namespace veskdaw
