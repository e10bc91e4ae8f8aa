// What stands on a staff: time signatures, notes and chords (ledger lines,
// heads, accidentals, dots, stems, flags, triplet and articulation marks),
// rests, beams, ghost strikes and lyrics; and the ties of a system.

#include "score/paint/ScorePainter.h"

#include "commands/look/Theme.h"
#include "score/paint/PaintShapes.h"

#include <algorithm>
#include <cmath>

namespace veskdaw
{

// Gives the x of the column where this onset stands, or the measure's left x if the onset has no
// column. The measure index must be valid.
float ScorePainter::columnX (int measure, double start) const
{
    const int k = geo.onsetIndex (measure, start);
    const auto& g = geo.meas[(size_t) measure];
    return k >= 0 && k < (int) g.xs.size() ? g.xs[(size_t) k] : g.x;
}

// Paints one staff of one system, measure by measure: meter, both voices, then beams, tuplet
// brackets and ghost strikes over them. Lyrics come last, once for the whole system.
void ScorePainter::paintStaffContent (juce::Graphics& g, int system, int staff, juce::Rectangle<int>)
{
    const auto& sys = geo.systems[(size_t) system];
    const auto& st = model.staves[(size_t) staff];
    const auto& p = pal();
    const float sp = scale;
    const float t = sys.staffY[(size_t) staff];
    const bool haveFont = bravura() != nullptr;

    auto number = [&] (int n, float x, float y)
    {
        for (auto c : juce::String (n))
        {
            // Adding the character code lands on the font's digits: '4' is 0x34, which gives
            // 0xE084. The lambda moves its own copy of x, so numerator and denominator both start
            // at the x passed in.
            const auto cp = (juce::juce_wchar) (c + 0xE050);
            drawGlyph (g, cp, x, y, sp);
            x += glyphWidth (cp, sp) + 0.1f * sp;
        }
    };

    // A staff may hold fewer measures than the system spans, so the range stops at whichever ends
    // first.
    const int end = std::min (sys.first + sys.count, (int) st.measures.size());
    for (int m = sys.first; m < end; ++m)
    {
        const auto& mm = st.measures[(size_t) m];
        const auto& mg = geo.meas[(size_t) m];

        if (mm.showMeter && haveFont)
        {
            // The font centres its time-signature digits on the baseline
            // (one space above and below), so the numerator stands on the
            // second line from the top and the denominator on the second
            // from the bottom: the upper and lower halves of the staff.
            g.setColour (p.ink);
            number (mm.num, mg.x + sp, t + sp);
            number (mm.den, mg.x + sp, t + 3.0f * sp);
        }

        for (int v = 0; v < 2; ++v)
        {
            const auto& elements = mm.voices[(size_t) v];
            for (int i = 0; i < (int) elements.size(); ++i)
            {
                const auto& e = elements[(size_t) i];
                const int k = geo.onsetIndex (m, e.start);
                // An element whose onset has no column has no x to stand on and is skipped.
                if (k < 0 || k >= (int) mg.xs.size())
                    continue;
                if (e.rest)
                    paintRest (g, system, staff, e, mg.xs[(size_t) k], mg);
                else
                    paintNoteElement (g, system, staff, m, v, i, e, mg.xs[(size_t) k], mg);
            }
        }

        for (const auto& beam : mm.beams)
            paintBeam (g, system, staff, m, beam);
        // A tuplet without a bracket gets its number from paintBeam instead.
        for (const auto& tu : mm.tuplets)
            if (tu.bracket)
                paintTuplet (g, system, staff, m, tu);

        // The strikes are one list for the staff, so each measure picks out its own. A strike is a
        // cross with a level line through it, centred a little right of the onset to cover the
        // head.
        for (const auto& gs : st.ghostStrikes)
        {
            if (gs.measure != m)
                continue;
            const float x = geo.beatToX (m, gs.offset);
            const float y = geo.posY (t, gs.pos);
            g.setColour (p.removed.withAlpha (0.75f));
            scorepaint::line (g, x - 0.9f * sp, y - 0.9f * sp, x + 1.4f * sp, y + 0.9f * sp, 1.4f);
            scorepaint::line (g, x - 0.9f * sp, y + 0.9f * sp, x + 1.4f * sp, y - 0.9f * sp, 1.4f);
            scorepaint::line (g, x - 1.4f * sp, y, x + 1.8f * sp, y, 1.1f);
        }
    }

    if (staff == model.lyricStaff && ! model.lyrics.empty())
    {
        g.setColour (p.text);
        g.setFont (theme::ui (std::max (8.5f, 1.85f * sp), 0));
        // The staff is four spaces high and the text starts 2.6 below it, or 4.5 if the staff has
        // dynamics or hairpins. At sp 10 that is 66 or 85 below the top line. The test covers the
        // whole staff, so the lyrics keep one distance in each system.
        float y = t + 4.0f * sp + 2.6f * sp;
        if (! st.dyns.empty() || ! st.hairs.empty())
            y += 1.9f * sp;
        y = std::round (y);
        for (const auto& syl : model.lyrics)
        {
            const int a = geo.measureAtBeat (syl.beat);
            if (a < sys.first || a >= sys.first + sys.count)
                continue;
            // beatToX wants the beat within the measure, so the measure's start comes off first.
            const float x = geo.beatToX (a, syl.beat - geo.measureStart (a)) - 1.5f * sp;
            g.drawText (syl.text,
                        juce::Rectangle<float> (std::round (x), y, std::round (12.0f * sp), std::round (2.4f * sp)),
                        juce::Justification::centredLeft, true);
        }
    }
}

// Positions count half spaces upwards from the bottom line: 0 to 8 is the staff, and even numbers
// are lines. The heads must be ordered from low to high, because the first and last serve as the
// chord's outer notes for stem, tip and marks.
void ScorePainter::paintNoteElement (juce::Graphics& g, int system, int staff, int measure, int voice, int elementIndex,
                                     const score::Element& e, float x, const score::MeasGeo&)
{
    if (e.heads.empty())
        return;
    const auto& p = pal();
    const float sp = scale;
    const float t = geo.systems[(size_t) system].staffY[(size_t) staff];
    const double s = geo.measureStart (measure);
    const bool up = e.stemUp;
    const int lo = e.heads.front().pos, hi = e.heads.back().pos;
    const bool haveFont = bravura() != nullptr;
    auto y = [&] (int pos) { return geo.posY (t, pos); };

    // The end is exclusive: a note at beat 4 lasting 1 lights up from 4 until just before 5, so it
    // and the next note never light together.
    const bool sounding = playing && ! printMode && s + e.start <= playheadBeat && playheadBeat < s + e.start + e.dur;
    // A displaced head moves one head width to the other side of the stem: right for an up stem,
    // left for a down stem.
    auto shiftOf = [&] (const score::Head& h) { return h.displaced ? (up ? 1.25f * sp : -1.25f * sp) : 0.0f; };

    g.setColour (p.ink.withAlpha (0.45f));
    for (const auto& h : e.heads)
    {
        const float d = shiftOf (h);
        // Starts at the first line position above the staff and stops at the head: position 13
        // gets lines at 10 and 12, position 9 none. The loop below mirrors this from -2 downwards.
        for (int j = 10; j <= h.pos; j += 2)
            g.fillRect (x + d - 0.45f * sp, y (j) - 0.5f, 2.15f * sp, 1.0f);
        for (int j = -2; j >= h.pos; j -= 2)
            g.fillRect (x + d - 0.45f * sp, y (j) - 0.5f, 2.15f * sp, 1.0f);
    }

    const float sx = geo.stemX (e, x);
    // An unbeamed stem ends 3.5 spaces past the outer head. A beamed one asks beamTipY with the
    // same stem x that paintBeam uses, so stem and beam meet.
    const float tip = e.beam < 0 ? (up ? y (hi) - 3.5f * sp : y (lo) + 3.5f * sp) : beamTipY (system, staff, measure, e, sx);

    for (const auto& h : e.heads)
    {
        const float hx = x + shiftOf (h), hy = y (h.pos);
        const auto id = key (h.src);
        const bool selected = selectedKeys.count (id) > 0;
        auto colour = p.ink;
        // The later test wins: selected over sounding, sounding over added, added over plain ink.
        if (h.added)
            colour = p.added;
        if (sounding)
            colour = p.sounding;
        if (selected)
            colour = p.selected;
        // Velocity sets the opacity, from 0.55 at zero to full at 1; a velocity of 0.5 gives
        // 0.775. The clamp keeps values outside that range from producing an invalid alpha.
        colour = colour.withAlpha (0.55f + 0.45f * std::clamp (h.vel, 0.0f, 1.0f));
        g.setColour (colour);

        if (haveFont)
        {
            // The kind of head comes before the note value, so a cross stays a cross on a half
            // note. Types 1 and 2 take the whole and half heads, the rest the black one.
            const juce::juce_wchar glyph = h.kind == score::headCross       ? 0xE0A9
                                           : h.kind == score::headCircledCross ? 0xE0B3
                                           : e.val.type == 1                  ? 0xE0A2
                                           : e.val.type == 2                  ? 0xE0A3
                                                                              : 0xE0A4;
            drawGlyph (g, glyph, hx, hy, sp);
        }
        else
        {
            juce::Path head;
            // Without the music font a head is an ellipse tilted about its own centre, filled for
            // values shorter than a half note and outlined otherwise.
            head.addEllipse (hx, hy - 0.62f * sp, 1.25f * sp, 1.24f * sp);
            head.applyTransform (juce::AffineTransform::rotation (-0.35f, hx + 0.625f * sp, hy));
            if (e.val.type > 2)
                scorepaint::fillPath (g, head);
            else
                scorepaint::strokePath (g, head, 1.4f);
        }

        // The ring for selection and hover belongs to the screen only and is left out of print.
        if (! printMode && (selected || id == hoverKey))
        {
            g.setColour (selected ? p.selected.withAlpha (0.5f) : p.ink.withAlpha (0.25f));
            scorepaint::drawEllipse (g, { hx - 0.35f * sp, hy - sp, 1.95f * sp, 2.0f * sp }, 1.2f);
        }

        if (haveFont && h.accidental != score::noAccidental)
        {
            // The last case takes whatever is below -1, the double flat. The glyph is placed from
            // x, not hx, so a displaced head doesn't shift its accidental.
            const juce::juce_wchar acc = h.accidental == -1  ? 0xE260
                                         : h.accidental == 0 ? 0xE261
                                         : h.accidental == 1 ? 0xE262
                                         : h.accidental >= 2 ? 0xE263
                                                             : 0xE264;
            g.setColour (colour.withAlpha (0.95f));
            drawGlyph (g, acc, x - 1.35f * sp, hy, sp);
        }

        if (e.val.dots > 0)
        {
            g.setColour (colour.withAlpha (0.9f));
            // dy is the dot's top, hence the 0.22, half its size. A head on a line lifts its dot
            // into the space above: at sp 10 and hy 100 the dot's centre is at 95 for an even
            // position and 100 for an odd one.
            const float dy = hy - 0.22f * sp - (h.pos % 2 == 0 ? 0.5f * sp : 0.0f);
            // Dots also start from x, so those of a chord line up even when a head is displaced.
            for (int i = 0; i < e.val.dots; ++i)
                scorepaint::fillEllipse (g, { x + 1.7f * sp + (float) i * 0.8f * sp, dy, 0.44f * sp, 0.44f * sp });
        }
    }

    // Whole notes have no stem. For the others it starts at the head farthest from the tip and so
    // passes through the whole chord.
    if (e.val.type > 1)
    {
        g.setColour (p.ink.withAlpha (0.9f));
        const float from = up ? y (lo) : y (hi);
        g.fillRect (sx - 0.55f, std::min (tip, from), 1.1f, std::abs (from - tip));
    }

    // Beamed notes show their value through the beam. Type 32 and anything shorter share the last
    // pair of flags.
    if (e.beam < 0 && e.val.type > 7 && haveFont)
    {
        g.setColour (p.ink.withAlpha (0.9f));
        const juce::juce_wchar flag = e.val.type == 8 ? (up ? 0xE240 : 0xE241)
                                      : e.val.type == 16 ? (up ? 0xE242 : 0xE243)
                                                         : (up ? 0xE244 : 0xE245);
        drawGlyph (g, flag, sx - 0.55f, tip, sp);
    }

    // Only a triplet that no tuplet entry holds gets its own 3 here; otherwise the number drawn by
    // paintTuplet or paintBeam would appear twice.
    if (e.beam < 0 && e.val.triplet && haveFont
        && tupletHolding (model.staves[(size_t) staff].measures[(size_t) measure], voice, elementIndex) == nullptr)
    {
        g.setColour (p.ink.withAlpha (0.9f));
        drawGlyph (g, 0xE883, x + 0.25f * sp, up ? tip - 0.6f * sp : tip + 1.8f * sp, 0.8f * sp);
    }

    if (e.marks != 0)
    {
        // Marks go on the side away from the stem, beyond the outer head there: below the lowest
        // for an up stem, above the highest for a down stem.
        const int r = up ? lo : hi;
        float my = up ? y (r) + 1.15f * sp : y (r) - 1.15f * sp;
        // From a head on a line, 1.15 spaces would put the mark almost on the next line; the extra
        // 0.3 moves it to 1.45, near the middle of the space.
        if (r % 2 == 0 && r >= 0 && r <= 8)
            my += up ? 0.3f * sp : -0.3f * sp;
        const float xc = x + 0.625f * sp;
        g.setColour (p.ink.withAlpha (0.9f));
        if ((e.marks & score::markStaccato) != 0)
            scorepaint::fillEllipse (g, { xc - 0.21f * sp, my - 0.21f * sp, 0.42f * sp, 0.42f * sp });
        // The accent is set farther out than the staccato dot, so a note can carry both.
        if ((e.marks & score::markAccent) != 0 && haveFont)
        {
            if (up)
                drawGlyph (g, 0xE4A1, xc - 0.55f * sp, my + 1.1f * sp, 0.8f * sp);
            else
                drawGlyph (g, 0xE4A0, xc - 0.55f * sp, my - 0.5f * sp, 0.8f * sp);
        }
    }
}

void ScorePainter::paintRest (juce::Graphics& g, int system, int staff, const score::Element& e, float x,
                              const score::MeasGeo& mg)
{
    const auto& p = pal();
    const float sp = scale;
    const float t = geo.systems[(size_t) system].staffY[(size_t) staff];
    g.setColour (p.ink.withAlpha (0.55f));
    // A full-measure rest ignores its onset column and stands in the middle of the measure; 0.7
    // spaces is roughly half its width.
    if (e.fullMeasure)
        x = mg.x + mg.w / 2.0f - 0.7f * sp;

    if (bravura() != nullptr)
    {
        const int type = e.val.type;
        // A full measure takes the whole rest whatever its value says. Types not listed, quarters
        // among them, take the last glyph.
        const juce::juce_wchar glyph = e.fullMeasure ? 0xE4E3
                                       : type == 1   ? 0xE4E3
                                       : type == 2   ? 0xE4E4
                                       : type == 8   ? 0xE4E6
                                       : type == 16  ? 0xE4E7
                                       : type == 32  ? 0xE4E8
                                                     : 0xE4E5;
        // The whole rest hangs from the second line from the top, while the others are placed on
        // the middle line.
        const bool high = e.fullMeasure || type == 1;
        drawGlyph (g, glyph, x, high ? t + sp : t + 2.0f * sp, sp);
        // A dot spans 1.3 to 1.7 spaces below the top line, so it sits in the middle of the second
        // space.
        for (int i = 0; i < e.val.dots; ++i)
            scorepaint::fillEllipse (g, { x + 1.6f * sp + (float) i * 0.8f * sp, t + 1.3f * sp, 0.4f * sp, 0.4f * sp });
    }
    else
    {
        g.fillRect (x, e.val.type < 3 ? t + sp : t + 2.0f * sp, 1.2f * sp, 0.5f * sp);
    }
}

// Draws one beam group: the main beam, the extra beams for shorter values, and the tuplet number
// if no bracket carries it. Each index is checked before an element is read, and one bad index
// drops the whole group.
void ScorePainter::paintBeam (juce::Graphics& g, int system, int staff, int measure, const score::Measure::Beam& beam)
{
    if (beam.elements.size() < 2 || beam.voice < 0 || beam.voice > 1)
        return;
    const auto& voice = model.staves[(size_t) staff].measures[(size_t) measure].voices[(size_t) beam.voice];
    for (int i : beam.elements)
        if (i < 0 || i >= (int) voice.size())
            return;
    const float sp = scale;
    std::vector<const score::Element*> els;
    std::vector<float> stems;
    for (int i : beam.elements)
    {
        els.push_back (&voice[(size_t) i]);
        // Found the same way as the stem in paintNoteElement, so the bands start and end on the
        // drawn stems.
        stems.push_back (geo.stemX (*els.back(), columnX (measure, els.back()->start)));
    }
    const auto& A = *els.front();
    const auto& Z = *els.back();
    const float gA = stems.front(), gZ = stems.back();
    const float yA = beamTipY (system, staff, measure, A, gA);
    const float yZ = beamTipY (system, staff, measure, Z, gZ);
    // The beam is a straight line between the first and last tips: from (0, 50) to (100, 40),
    // L(50) is 45. If the last stem isn't right of the first, it stays level, which also avoids
    // dividing by zero.
    auto L = [&] (float X) { return gZ > gA ? yA + (X - gA) * (yZ - yA) / (gZ - gA) : yA; };

    g.setColour (pal().ink.withAlpha (0.92f));
    const bool up = A.stemUp;
    auto band = [&] (int n, float X1, float X2)
    {
        // Further beams stack from the tip towards the heads, down for up stems and up for down
        // stems. Each is 0.5 spaces thick at steps of 0.72, leaving a gap of 0.22.
        const float o = up ? (float) n * 0.72f * sp : -(float) n * 0.72f * sp;
        const float h = up ? 0.5f * sp : -0.5f * sp;
        juce::Path path;
        path.startNewSubPath (X1, L (X1) + o);
        path.lineTo (X2, L (X2) + o);
        path.lineTo (X2, L (X2) + o + h);
        path.lineTo (X1, L (X1) + o + h);
        path.closeSubPath();
        scorepaint::fillPath (g, path);
    };

    band (0, gA, gZ);
    auto count = [] (const score::Element* e) { return e->val.type < 16 ? 1 : e->val.type < 32 ? 2 : 3; };
    const size_t n = els.size();
    for (int level = 1; level <= 2; ++level)
        for (size_t i = 0; i + 1 < n; ++i)
        {
            // Two neighbours that both need this level are joined. A note that needs it alone gets
            // a stub to the right, unless the note before already joined it; the last note's stub
            // points left. So 8, 16, 8 puts a stub on the middle note, 8, 16 a left stub on the
            // last, and 16, 16, 8 only the join.
            const bool pHas = count (els[i]) > level, qHas = count (els[i + 1]) > level;
            if (pHas && qHas)
                band (level, stems[i], stems[i + 1]);
            else if (pHas && (i == 0 || count (els[i - 1]) <= level))
                band (level, stems[i], stems[i] + 1.1f * sp);
            else if (qHas && i + 2 == n)
                band (level, stems[i + 1] - 1.1f * sp, stems[i + 1]);
        }

    // The tuplet's number over its beam; a bracketed tuplet carries its own.
    const auto* tuplet = tupletHolding (model.staves[(size_t) staff].measures[(size_t) measure], beam.voice, beam.elements.front());
    if (A.val.triplet && bravura() != nullptr && (tuplet == nullptr || ! tuplet->bracket))
    {
        const float mid = (gA + gZ) / 2.0f;
        // A triplet without a tuplet entry shows 3. The number is held to 0 to 9 because one glyph
        // shows one digit.
        const auto glyph = (juce::juce_wchar) (0xE880 + (tuplet != nullptr ? juce::jlimit (0, 9, tuplet->number) : 3));
        drawGlyph (g, glyph, mid - 0.4f * sp, up ? L (mid) - 0.7f * sp : L (mid) + 2.0f * sp, 0.8f * sp);
    }
}

// Both ends of the range are inclusive and the first match wins. The pointer leads into the
// measure's own list, so it holds only while that list is unchanged; null means no tuplet.
const score::Measure::Tuplet* ScorePainter::tupletHolding (const score::Measure& m, int voice, int element)
{
    for (const auto& t : m.tuplets)
        if (t.voice == voice && t.first <= element && element <= t.last)
            return &t;
    return nullptr;
}

void ScorePainter::paintTuplet (juce::Graphics& g, int system, int staff, int measure, const score::Measure::Tuplet& tu)
{
    const auto& mm = model.staves[(size_t) staff].measures[(size_t) measure];
    const auto& voice = mm.voices[(size_t) tu.voice];
    if (tu.first < 0 || tu.last >= (int) voice.size() || tu.first > tu.last)
        return;
    const float sp = scale;
    const float t = geo.systems[(size_t) system].staffY[(size_t) staff];
    const auto& A = voice[(size_t) tu.first];
    const auto& Z = voice[(size_t) tu.last];
    const int ka = geo.onsetIndex (measure, A.start), kz = geo.onsetIndex (measure, Z.start);
    const auto& mg = geo.meas[(size_t) measure];
    if (ka < 0 || kz < 0 || ka >= (int) mg.xs.size() || kz >= (int) mg.xs.size())
        return;

    // On the stem side of the first note (above for a rest), clear of the
    // staff and of every head and stem in the group.
    bool up = true;
    // The first element that isn't a rest decides the side; a group of rests keeps the bracket
    // above.
    for (int i = tu.first; i <= tu.last; ++i)
        if (! voice[(size_t) i].rest)
        {
            up = voice[(size_t) i].stemUp;
            break;
        }
    // Starts 1.2 spaces outside the staff: above the top line, or below the bottom line at 4.
    float y = up ? t - 1.2f * sp : t + 5.2f * sp;
    for (int i = tu.first; i <= tu.last; ++i)
    {
        const auto& e = voice[(size_t) i];
        if (e.rest || e.heads.empty())
            continue;
        // Can only push the bracket outwards. Four spaces from the outer head clears an unbeamed
        // stem of 3.5: at sp 10 with the staff top at 100, y starts at 88, and a head at 110 moves
        // it to 70.
        if (up)
            y = std::min (y, geo.posY (t, e.heads.back().pos) - 4.0f * sp);
        else
            y = std::max (y, geo.posY (t, e.heads.front().pos) + 4.0f * sp);
    }

    const float x1 = mg.xs[(size_t) ka] - 0.2f * sp;
    const float x2 = mg.xs[(size_t) kz] + 1.4f * sp;
    // The hooks point back towards the notes, down from a bracket above and up from one below.
    const float hook = up ? 0.6f * sp : -0.6f * sp;
    const float mid = (x1 + x2) / 2.0f;
    const float gap = 0.75f * sp;
    g.setColour (pal().ink.withAlpha (0.85f));
    scorepaint::line (g, x1, y + hook, x1, y, 1.0f);
    // The level line is drawn in two pieces, leaving 0.75 spaces free on each side of the middle
    // for the number.
    scorepaint::line (g, x1, y, mid - gap, y, 1.0f);
    scorepaint::line (g, mid + gap, y, x2, y, 1.0f);
    scorepaint::line (g, x2, y, x2, y + hook, 1.0f);
    if (bravura() != nullptr)
        drawGlyph (g, (juce::juce_wchar) (0xE880 + juce::jlimit (0, 9, tu.number)), mid - 0.4f * sp, y + 0.4f * sp, 0.8f * sp);
    else
    {
        g.setFont (theme::ui (1.6f * sp, 1));
        g.drawText (juce::String (tu.number), juce::Rectangle<float> (mid - gap, y - 0.8f * sp, 2.0f * gap, 1.6f * sp),
                    juce::Justification::centred, false);
    }
}

// Goes through the whole list of ties and draws the part that falls in this system: the full arc,
// the first half of a tie that leaves it, or, through paintTieContinuation, the second half of one
// that arrives.
void ScorePainter::paintTiesFor (juce::Graphics& g, int system)
{
    const auto& sys = geo.systems[(size_t) system];
    const float sp = scale;
    g.setColour (pal().ink.withAlpha (0.75f));
    auto inSystem = [&sys] (int m) { return m >= sys.first && m < sys.first + sys.count; };
    for (const auto& tie : geo.ties)
    {
        if (tie.staff < 0 || tie.staff >= (int) model.staves.size() || tie.toMeasure >= (int) geo.meas.size())
            continue;
        if (! inSystem (tie.fromMeasure))
        {
            // The second half of a tie over a system break: from the start of
            // this system's first measure into the tied note.
            if (inSystem (tie.toMeasure) && tie.fromMeasure >= 0 && tie.fromMeasure < (int) geo.meas.size())
                paintTieContinuation (g, system, tie);
            continue;
        }
        const auto& st = model.staves[(size_t) tie.staff];
        const auto& from = st.measures[(size_t) tie.fromMeasure].voices[(size_t) tie.voice][(size_t) tie.fromElement];
        const auto& to = st.measures[(size_t) tie.toMeasure].voices[(size_t) tie.voice][(size_t) tie.toElement];
        const int ta = geo.onsetIndex (tie.fromMeasure, from.start);
        const int zb = geo.onsetIndex (tie.toMeasure, to.start);
        if (ta < 0 || zb < 0)
            continue;
        const bool crosses = geo.meas[(size_t) tie.fromMeasure].sys != geo.meas[(size_t) tie.toMeasure].sys;
        // Starts just past the right edge of the head: 1.25 spaces for its width and 0.2 for
        // clearance.
        const float a = geo.meas[(size_t) tie.fromMeasure].xs[(size_t) ta] + 1.25f * sp + 0.2f * sp;
        // A tie that leaves the system ends just before its measure's right edge instead of at the
        // target note.
        const float b = crosses ? geo.meas[(size_t) tie.fromMeasure].endX - 0.3f * sp
                                : geo.meas[(size_t) tie.toMeasure].xs[(size_t) zb] - 0.35f * sp;
        // Keeps the arc at least 1.5 spaces long when notes stand close: at sp 10, a 100 and b
        // 105, it ends at 115.
        const float e = std::max (a + 1.5f * sp, b);
        const float t = sys.staffY[(size_t) tie.staff];
        for (const auto& h : from.heads)
        {
            // Within one system a head is tied only if the target chord has a head at the same
            // position, so chords that share some notes get arcs for those alone.
            if (! crosses
                && std::none_of (to.heads.begin(), to.heads.end(), [&h] (const score::Head& o) { return o.pos == h.pos; }))
                continue;
            const float y = geo.posY (t, h.pos) + (from.stemUp ? 0.85f * sp : -0.85f * sp);
            juce::Path path;
            path.startNewSubPath (a, y);
            // The arc bends away from the stem. A quadratic curve reaches half the height of its
            // control point, so the 0.8 gives a bulge of 0.4 spaces.
            path.quadraticTo ((a + b) / 2.0f, from.stemUp ? y + 0.8f * sp : y - 0.8f * sp, e, y);
            scorepaint::strokePath (g, path, 1.2f);
        }
    }
}

// The caller must have checked the staff and both measures. Heads and stem direction come from the
// starting note, so this half has the same heights and bend as the first, measured from this
// system's staff.
void ScorePainter::paintTieContinuation (juce::Graphics& g, int system, const score::TiePair& tie)
{
    const auto& sys = geo.systems[(size_t) system];
    const float sp = scale;
    const auto& st = model.staves[(size_t) tie.staff];
    const auto& from = st.measures[(size_t) tie.fromMeasure].voices[(size_t) tie.voice][(size_t) tie.fromElement];
    const auto& to = st.measures[(size_t) tie.toMeasure].voices[(size_t) tie.voice][(size_t) tie.toElement];
    const int zb = geo.onsetIndex (tie.toMeasure, to.start);
    if (zb < 0)
        return;
    const float b = geo.meas[(size_t) tie.toMeasure].xs[(size_t) zb] - 0.35f * sp;
    // Here the end is fixed at the note and the start gives way to keep 1.5 spaces of length. At
    // sp 10 with the measure at 100, b 120 starts the arc at 94, while b 100 moves the start to
    // 85.
    const float a = std::min (geo.meas[(size_t) tie.toMeasure].x - 0.6f * sp, b - 1.5f * sp);
    const float t = sys.staffY[(size_t) tie.staff];
    for (const auto& h : from.heads)
    {
        const float y = geo.posY (t, h.pos) + (from.stemUp ? 0.85f * sp : -0.85f * sp);
        juce::Path path;
        path.startNewSubPath (a, y);
        path.quadraticTo ((a + b) / 2.0f, from.stemUp ? y + 0.8f * sp : y - 0.8f * sp, b, y);
        scorepaint::strokePath (g, path, 1.2f);
    }
}

} // namespace veskdaw
