// The page frame (backdrop, sheet, title block, empty page), the system
// block (staff lines, labels and toggles, clefs and key signatures, playing
// band, barlines, measure numbers, loop range, furniture, playhead) and the
// dynamics and hairpins under each staff.

#include "score/paint/ScorePainter.h"

#include "commands/look/Theme.h"
#include "score/paint/PaintShapes.h"

#include <cmath>
#include <map>

namespace veskdaw
{
namespace
{
juce::Rectangle<float> rect (const score::Box& b) { return { b.x, b.y, b.w, b.h }; }

// Rounds to a whole unit, with halves going away from zero (12.5 becomes 13). paintFurniture uses
// it for text boxes whose offsets are multiples of the staff space and so are rarely whole.
float whole (float v) { return std::round (v); }
} // namespace

// Maps a beat to x while keeping the answer inside the given system. If a system covers measures 4
// to 7 and the lookup says 8 for a beat just short of the end, the clamp brings it back to 7 and
// the beat is measured from the start of measure 7. The clamp needs a system with at least one
// measure. An index outside the list skips the clamp and takes the plain lookup.
float ScorePainter::xInSystem (int system, double beat) const
{
    // The measure lookup's tolerance would put a beat a hair before the
    // system's end into the next system's first measure.
    int m = geo.measureAtBeat (beat);
    if (system >= 0 && system < (int) geo.systems.size())
    {
        const auto& sys = geo.systems[(size_t) system];
        m = std::clamp (m, sys.first, sys.first + sys.count - 1);
    }
    return geo.beatToX (m, beat - geo.measureStart (m));
}

// A staff that merges several tracks counts as muted only when all of them are, so one audible
// track keeps it at full strength. A non-empty track list takes precedence over the single track
// number, and a negative number there means not muted.
bool ScorePainter::staffMuted (const score::Staff& st) const
{
    if (! isMuted)
        return false;
    if (! st.tracks.empty())
    {
        for (int t : st.tracks)
            if (! isMuted (t))
                return false;
        return true;
    }
    return st.track >= 0 && isMuted (st.track);
}

// The opposite rule to staffMuted: one soloed track is enough to mark a merged staff as soloed.
bool ScorePainter::staffSoloed (const score::Staff& st) const
{
    if (! isSoloed)
        return false;
    if (! st.tracks.empty())
    {
        for (int t : st.tracks)
            if (isSoloed (t))
                return true;
        return false;
    }
    return st.track >= 0 && isSoloed (st.track);
}

// Works in two coordinate spaces. The backdrop is filled in window coordinates, then the clip is
// set and the origin is shifted by the scroll offset, so everything painted afterwards uses page
// coordinates.
void ScorePainter::paintPage (juce::Graphics& g)
{
    // Both values are sampled once per page paint, and paintSystemBlock reads them for the playing
    // band. A negative beat means there is no playhead.
    playheadBeat = getPlayhead ? getPlayhead() : -1.0;
    playing = isPlaying ? isPlaying() : false;

    {
        // The backdrop, but not under the opaque inside of the sheet, which
        // covers it below the toolbar row.
        juce::Graphics::ScopedSaveState backdrop (g);
        if (song != nullptr && ! model.staves.empty() && geo.paperW > 0.0f && pal().sheet.isOpaque())
        {
            // The same height formula as in paintPaper. The two must stay equal, or the hole cut
            // in the backdrop would no longer fit the sheet drawn over it.
            const float H = (float) std::max (geo.totalHeight - 10.0, 500.0) - 40.0f;
            // Converts the sheet to window coordinates, then shrinks it by the corner radius of 8
            // and one more pixel, because rounding out to integers can grow the rectangle. The
            // rounded corners and soft edges therefore still have backdrop behind them. The
            // intersection keeps the hole inside the scrolled area, so the strips above and below
            // it are always filled.
            const auto inside = juce::Rectangle<float> (geo.paperX, 40.0f - (float) scrollY, geo.paperW, H)
                                    .reduced (8.0f)
                                    .getSmallestIntegerContainer()
                                    .reduced (1)
                                    .getIntersection ({ 0, 34, width, std::max (0, height - 56) });
            if (! inside.isEmpty())
                g.excludeClipRegion (inside);
        }
        g.setGradientFill (juce::ColourGradient (theme::bgHi, 0.0f, 0.0f, theme::bg, 0.0f, (float) height * 0.7f, false));
        g.fillRect (0, 0, width, height);
    }

    juce::Graphics::ScopedSaveState save (g);
    // The clip is set before the translation and so stays fixed to the window while the page
    // scrolls. With a height of 800 it runs from 34 to 778, leaving 34 at the top and 22 at the
    // bottom.
    g.reduceClipRegion (0, 34, width, std::max (0, height - 56));
    g.addTransform (juce::AffineTransform::translation (0.0f, (float) -scrollY));

    if (song != nullptr && ! model.staves.empty())
    {
        paintPaper (g);
        paintTitle (g, 64.0f);
        for (int k = 0; k < (int) geo.systems.size(); ++k)
        {
            const auto& s = geo.systems[(size_t) k];
            // Skips systems that lie wholly outside the view. The margin of 60 allows for marks
            // that reach beyond the system's own box.
            if (s.y - scrollY > height + 60.0 || s.y + s.height - scrollY < -60.0)
                continue;
            paintSystemBlock (g, k);
        }
    }
    else
    {
        paintEmpty (g);
    }
}

void ScorePainter::paintPaper (juce::Graphics& g)
{
    float W = geo.paperW, X = geo.paperX;
    // Without a laid-out paper width the sheet takes the window width less 2 on each side.
    // paintEmpty repeats this fallback so that its text is centred on the same sheet.
    if (W <= 0.0f)
    {
        W = (float) width - 4.0f;
        X = 2.0f;
    }
    // The bottom edge lies at 500 or lower. A total height of 400 gives max (390, 500) - 40 = 460,
    // which from the top at 40 ends at 500; a total of 1200 gives 1150, which ends at 1190.
    const float H = (float) std::max (geo.totalHeight - 10.0, 500.0) - 40.0f;

    const auto& p = pal();
    const juce::Rectangle<float> sheet (X, 40.0f, std::max (0.0f, W), std::max (0.0f, H));

    {
        // The opaque sheet hides the shadows under its inside, so they are
        // only filled round its rim (a whole-page fill each otherwise).
        juce::Graphics::ScopedSaveState rim (g);
        if (p.sheet.isOpaque())
            g.excludeClipRegion (sheet.reduced (8.0f).getSmallestIntegerContainer().reduced (1));
        // Three stacked fills make a soft shadow, darkest at the rim where they overlap. Each step
        // spreads 2.4 further sideways but 3.9 further down, since the top rises only 0.9 while
        // the height grows by 4.8, so the shadow seems to fall below the sheet. Off paper mode the
        // alphas are scaled by 255/135, which takes 0.135 to about 0.255.
        const float alphas[] = { 0.135f, 0.09f, 0.045f };
        for (int i = 0; i < 3; ++i)
        {
            const float d = 2.4f * (float) (i + 1);
            g.setColour (juce::Colours::black.withAlpha (alphas[i] * (paper ? 1.0f : 255.0f / 135.0f)));
            g.fillRoundedRectangle (X - d, 40.0f - 0.9f * (float) (i + 1), std::max (0.0f, W + 2 * d),
                                    std::max (0.0f, H + 2 * d), 11.0f);
        }
    }

    g.setColour (p.sheet);
    g.fillRoundedRectangle (sheet, 8.0f);

    const auto sheen = paper ? juce::Colours::white.withAlpha (0.3f) : theme::accent.withAlpha (0.055f);
    // The gradient fades out at y = 280, exactly where the 240 high fill that starts at 40 ends,
    // so no lower edge shows.
    g.setGradientFill (juce::ColourGradient (sheen, X, 40.0f, juce::Colours::transparentWhite, X, 280.0f, false));
    g.fillRoundedRectangle (X, 40.0f, std::max (0.0f, W), std::max (0.0f, std::min (240.0f, H)), 8.0f);

    g.setColour (p.edge);
    g.drawRoundedRectangle (sheet, 8.0f, 1.2f);

    if (! paper && ! printMode)
    {
        g.setColour (juce::Colours::white.withAlpha (0.055f));
        g.drawRoundedRectangle (X + 1.4f, 41.4f, W - 2.8f, H - 2.8f, 7.0f, 1.0f);
    }
}

void ScorePainter::paintTitle (juce::Graphics& g, float top)
{
    if (song == nullptr)
        return;
    const auto& p = pal();
    const float x0 = geo.contentX;

    g.setColour (p.ink);
    g.setFont (theme::ui (19.0f, 1));
    // The title gives up 220 of the paper width to keep clear of the wordmark on the right, but
    // never gets less than 220 itself.
    g.drawText (titleText ? titleText() : juce::String ("score"),
                juce::Rectangle<float> (x0, top, std::max (220.0f, geo.paperW - 220.0f), 24.0f),
                juce::Justification::centredLeft, true);

    auto sub = model.key.text + "  -  " + fnum (song->bpm) + " BPM  -  " + juce::String (model.measureCount) + " BARS";
    if (model.swing)
        sub << "  -  SWING";
    // A focusTrack of -2 stands for no focus; any other value, -1 included, adds the hint.
    if (focusTrack != -2)
        sub << "  -  FOCUS (dbl-click the staff name to release)";
    g.setColour (p.muted);
    g.setFont (theme::caps (8.5f));
    g.drawText (sub, juce::Rectangle<float> (x0, top + 26.0f, 780.0f, 12.0f), juce::Justification::centredLeft, true);

    if (takeOnStand)
    {
        g.setColour (p.added);
        g.drawText ("TAKE ON THE STAND - read-only - the deck holds the verdict",
                    juce::Rectangle<float> (x0, top + 40.0f, 780.0f, 12.0f), juce::Justification::centredLeft, true);
    }

    const float W = geo.paperW > 0.0f ? geo.paperW : (float) width;
    g.setColour (p.muted.withAlpha (0.7f));
    g.setFont (theme::caps (7.5f));
    g.drawText ("VESK DAW", juce::Rectangle<float> (geo.paperX + W - 140.0f, top + 3.0f, 116.0f, 12.0f),
                juce::Justification::centredRight, true);
}

void ScorePainter::paintEmpty (juce::Graphics& g)
{
    float W = geo.paperW, X = geo.paperX;
    if (W <= 0.0f)
    {
        W = (float) width - 4.0f;
        X = 2.0f;
    }
    // The sheet goes first because it is opaque or tinted and would cover the clef and text.
    paintPaper (g);
    const auto& p = pal();
    if (bravura() != nullptr)
    {
        // The clef stands clear above the heading (it reaches 2.7 spaces below its baseline).
        g.setColour (p.lines.withAlpha (0.16f));
        drawGlyph (g, 0xE050, X + 0.5f * W - 30.0f, 272.0f, 20.0f);
    }
    g.setColour (p.text);
    g.setFont (theme::ui (15.0f, 0));
    g.drawText ("nothing on the stand yet", juce::Rectangle<float> (X, 344.0f, W, 22.0f), juce::Justification::centred, true);
    g.setColour (p.muted);
    g.setFont (theme::ui (11.5f, 0));
    g.drawText ("MIDI tracks appear here as engraved sheet music - ask the agent below,",
                juce::Rectangle<float> (X, 372.0f, W, 16.0f), juce::Justification::centred, true);
    g.drawText ("drop a .mid / .musicxml anywhere, or add a track and write notes",
                juce::Rectangle<float> (X, 390.0f, W, 16.0f), juce::Justification::centred, true);
}

// Paints one system from back to front: staves with their labels, the playing band, barlines and
// loop range, then furniture, notes, marks, ties and the playhead. Changing the order changes what
// covers what.
void ScorePainter::paintSystemBlock (juce::Graphics& g, int system)
{
    if (system < 0 || system >= (int) geo.systems.size())
        return;
    const auto& sys = geo.systems[(size_t) system];
    // Requires the layout to have one staff position for each staff in the model and at least one
    // measure. The front, back and index accesses below, and those in paintFurniture, paintMarks
    // and paintPlayhead, rely on this check and do not repeat it.
    if (sys.count < 1 || sys.staffY.size() != model.staves.size() || model.staves.empty())
        return;
    const auto& p = pal();
    const float sp = scale;
    const float c = geo.contentX;
    const int lastM = sys.first + sys.count - 1;
    const float E = geo.meas[(size_t) lastM].endX;
    const bool haveFont = bravura() != nullptr;

    const score::LabelHit* hitsFor = nullptr;
    for (size_t l = 0; l < model.staves.size(); ++l)
    {
        const auto& st = model.staves[l];
        const float t = sys.staffY[l];
        const bool muted = staffMuted (st);

        g.setColour (muted ? p.lines.withMultipliedAlpha (0.55f) : p.lines);
        // Five lines one staff space apart, starting at t, the top line. Each is 1.1 thick and
        // moved up by half of that, so it is centred on its nominal position.
        for (int i = 0; i < 5; ++i)
            g.fillRect (c, t + (float) i * sp - 0.55f, E - c, 1.1f);

        hitsFor = nullptr;
        // Finds the label and toggle boxes laid out for this staff in this system. If there is
        // none the pointer stays null: the label falls back to a place left of the content, and no
        // toggles are drawn.
        for (const auto& h : geo.labelHits)
            if (h.sys == system && h.staff == (int) l)
                hitsFor = &h;
        const float x = hitsFor != nullptr ? hitsFor->label.x : std::max (2.0f, c - 58.0f);
        // The colour comes from the staff's own track, else from the first merged track, else from
        // track 0.
        const int track = st.track >= 0 ? st.track : (st.tracks.empty() ? 0 : st.tracks.front());

        if (! printMode)
        {
            g.setColour (trackColour ? trackColour (track).withAlpha (0.9f) : p.accent);
            scorepaint::fillRoundedRectangle (g, { x, t + 0.6f * sp, 3.0f, 2.8f * sp }, 1.5f);
        }

        g.setColour (focusTrack == st.track ? p.accent : p.muted.withAlpha (muted ? 0.5f : 1.0f));
        auto name = st.name.toUpperCase();
        // Only the first system shows the full name; later ones show three letters, so PIANO
        // becomes PIA.
        if (system > 0)
            name = name.substring (0, 3);
        drawLabelText (g, name, theme::caps (8.0f), juce::Rectangle<float> (x + 7.0f, t + sp, 46.0f, 2.0f * sp));

        if (! printMode && hitsFor != nullptr)
        {
            auto toggle = [&g] (juce::Rectangle<float> r, bool on, juce::Colour colour, const juce::String& letter)
            {
                g.setColour (on ? colour : colour.withAlpha (0.2f));
                scorepaint::fillEllipse (g, r);
                g.setColour (on ? juce::Colours::black.withAlpha (0.75f) : colour.withAlpha (0.75f));
                g.setFont (theme::caps (6.0f));
                g.drawText (letter, r.toNearestInt(), juce::Justification::centred, false);
            };
            toggle (rect (hitsFor->mute), muted, theme::bad.withAlpha (0.85f), "M");
            toggle (rect (hitsFor->solo), staffSoloed (st), juce::Colour (0xff6fbf73u), "S");
        }

        g.setColour (p.ink);
        if (haveFont)
        {
            // Each clef is drawn from the line it names: F on the second line from the top (t +
            // sp), G on the second from the bottom (t + 3 sp), and percussion on the middle line.
            // Any other clef value is drawn as G.
            if (st.clef == score::clefBass)
                drawGlyph (g, 0xE062, c + 0.6f * sp, t + sp, sp);
            else if (st.clef == score::clefPercussion)
                drawGlyph (g, 0xE069, c + 0.8f * sp, t + 2.0f * sp, sp);
            else
                drawGlyph (g, 0xE050, c + 0.6f * sp, t + 3.0f * sp, sp);

            const int f = model.key.fifths;
            if (! st.drums && f != 0)
            {
                // Staff steps for the sharps and flats in key signature order, written for the
                // treble clef; the bass clef puts each two steps lower. With fifths = 2, the
                // sharps sit at 8 and 5 in treble and at 6 and 3 in bass, at x offsets of 4.0 and
                // 5.1 staff spaces. Capping the count at 7 keeps the index within the tables.
                static const int shT[] = { 8, 5, 9, 6, 3, 7, 4 };
                static const int flT[] = { 4, 7, 3, 6, 2, 5, 1 };
                for (int k = 0; k < std::min (7, std::abs (f)); ++k)
                {
                    const int pos = (f > 0 ? shT[k] : flT[k]) - (st.clef == score::clefBass ? 2 : 0);
                    drawGlyph (g, f > 0 ? 0xE262 : 0xE260, c + 4.0f * sp + (float) k * 1.1f * sp, geo.posY (t, pos), sp);
                }
            }
        }
        else
        {
            // Without the music font a plain letter stands in for the clef, and no key signature
            // is drawn.
            g.setFont (theme::caps (2.4f * sp));
            const auto letter = st.clef == score::clefBass ? "F" : st.clef == score::clefPercussion ? "II" : "G";
            g.drawText (letter, juce::Rectangle<float> (c + sp, t, 3.0f * sp, 4.0f * sp), juce::Justification::centredLeft,
                        false);
        }
    }

    const float T = sys.staffY.front();
    const float B = sys.staffY.back() + 4.0f * sp;

    // Highlights the whole measure being played, across all staves. It is painted before the
    // barlines and notes so that they stay on top of the tint.
    if (! printMode && playing && playheadBeat >= 0.0)
    {
        const int m = geo.measureAtBeat (playheadBeat);
        if (m >= sys.first && m <= lastM)
        {
            const auto& mg = geo.meas[(size_t) m];
            g.setColour (p.accent.withAlpha (paper ? 0.05f : 0.07f));
            g.fillRect (mg.x, T - sp, mg.endX - mg.x, B - T + 2.0f * sp);
        }
    }

    g.setColour (p.ink.withAlpha (0.55f));
    g.fillRect (c, T, 1.4f, B - T);
    // Barlines run unbroken from the top staff to the bottom one. The last measure of the song
    // also gets a thick bar, which reaches 6.2 past the measure's end and so beyond the staff
    // lines.
    for (int m = sys.first; m <= lastM; ++m)
    {
        const auto& mg = geo.meas[(size_t) m];
        const bool songEnd = m == model.measureCount - 1;
        g.fillRect (mg.endX, T, songEnd ? 1.2f : 1.0f, B - T);
        if (songEnd)
            g.fillRect (mg.endX + 2.6f, T, 3.6f, B - T);
    }

    if (system > 0)
    {
        g.setColour (p.muted);
        g.setFont (theme::mono (8.0f, 0));
        // Measures are counted from zero internally, hence the + 1. The first system carries no
        // number.
        g.drawText (juce::String (sys.first + 1), juce::Rectangle<float> (c - 2.0f, T - 2.6f * sp, 40.0f, 10.0f),
                    juce::Justification::centredLeft, false);
    }

    if (! printMode && loopRange)
    {
        const auto [s, e] = loopRange();
        const double S0 = geo.systemStartBeat (system), S1 = geo.systemEndBeat (system);
        if (s < e && s >= 0.0)
        {
            // Cuts the loop to this system. For a loop from 6 to 20 over systems 0-16 and 16-32,
            // the first draws 6-16 and the second 16-20. An empty, reversed or negative range
            // draws nothing.
            const double a = std::max (S0, s), b = std::min (S1, e);
            if (b > a + 1e-6)
            {
                const float x1 = xInSystem (system, a);
                // Stepping back by a hair keeps an end that falls on a barline in the measure it
                // closes, instead of the start of the next one.
                const float x2 = xInSystem (system, b - 1e-6);
                g.setColour (p.accent.withAlpha (0.55f));
                g.fillRect (x1, T - 2.2f * sp, std::max (2.0f, x2 - x1), 1.6f);
                // The end ticks appear only where the loop really starts or ends. In the 6 to 20
                // example the first system gets just the left tick and the second just the right
                // one, so a loop that runs on looks open at the break.
                if (s >= S0 - 1e-6)
                    g.fillRect (x1, T - 2.2f * sp, 1.6f, 0.9f * sp);
                if (e <= S1 + 1e-6)
                    g.fillRect (x2 - 1.6f, T - 2.2f * sp, 1.6f, 0.9f * sp);
            }
        }
    }

    paintFurniture (g, system);
    for (int l = 0; l < (int) model.staves.size(); ++l)
        paintStaffContent (g, system, l, {});
    paintMarks (g, system);
    paintTiesFor (g, system);
    if (! printMode)
        paintPlayhead (g, system);
}

// Rows are stacked above the top staff in staff spaces: section boxes from 6.6 to 4.4, then chord
// symbols from 4.4 to 2.2. Tempo text spans 3.6 to 1.6 and so shares height with the chords, which
// is why it has to move sideways.
void ScorePainter::paintFurniture (juce::Graphics& g, int system)
{
    const auto& sys = geo.systems[(size_t) system];
    const auto& p = pal();
    const float sp = scale;
    const float T0 = sys.staffY.front();
    auto inSystem = [&sys] (int m) { return m >= sys.first && m < sys.first + sys.count; };

    // Where each measure's chord symbol ends, so that a tempo mark on the
    // same measure starts after it.
    std::map<int, float> chordEnd;
    if (! model.chords.empty())
    {
        g.setColour (p.text);
        const auto font = theme::ui (std::max (9.0f, 1.9f * sp), 1);
        g.setFont (font);
        for (const auto& ch : model.chords)
            if (inSystem (ch.measure))
            {
                const float x = whole (geo.meas[(size_t) ch.measure].x);
                g.drawText (ch.symbol, juce::Rectangle<float> (x, whole (T0 - 4.4f * sp), 90.0f, whole (2.2f * sp)),
                            juce::Justification::centredLeft, true);
                auto& end = chordEnd[ch.measure];
                // A new map entry starts at 0, so the maximum works for the first chord too. The
                // width is capped at 90 because the text box cuts longer symbols off there.
                end = std::max (end, x + std::min (90.0f, font.getStringWidthFloat (ch.symbol)));
            }
    }

    for (const auto& sec : model.sections)
    {
        if (! inSystem (sec.measure))
            continue;
        const auto font = theme::caps (8.0f);
        const auto text = sec.name.toUpperCase();
        const juce::Rectangle<float> box (whole (geo.meas[(size_t) sec.measure].x - 2.0f), whole (T0 - 6.6f * sp),
                                          whole (textW (font, text) + 12.0f), whole (2.2f * sp));
        g.setColour (theme::panelHi.withAlpha (0.9f));
        scorepaint::fillRoundedRectangle (g, box, 3.0f);
        g.setColour (theme::accent.withAlpha (0.5f));
        scorepaint::drawRoundedRectangle (g, box, 3.0f, 1.0f);
        g.setColour (theme::text);
        g.setFont (font);
        g.drawText (text, box, juce::Justification::centred, false);
    }

    for (const auto& tm : model.tempos)
    {
        if (! inSystem (tm.measure) || (tm.measure == 0 && system != 0))
            continue;
        // The first measure's mark starts 60 further right. If a chord symbol ends beyond the
        // chosen x, the mark moves to 1.2 staff spaces after it: a chord ending at 230 with a
        // space of 8 gives 239.6.
        float x = geo.meas[(size_t) tm.measure].x + (tm.measure == 0 ? 60.0f : 0.0f);
        if (const auto it = chordEnd.find (tm.measure); it != chordEnd.end())
            x = std::max (x, it->second + 1.2f * sp);
        g.setColour (p.text);
        if (bravura() != nullptr)
            drawGlyph (g, 0xECA5, x, T0 - 2.2f * sp, 0.75f * sp);
        // Whole tempos print without decimals and others with one, so 120 gives "= 120" and 97.5
        // gives "= 97.5". The tolerance absorbs floating-point residue.
        const bool wholeBpm = std::abs (tm.bpm - std::round (tm.bpm)) < 1e-9;
        // A text face with plain figures: a coding face's marked zero reads as an 8.
        g.setFont (theme::ui (std::max (8.5f, 1.7f * sp), 1));
        g.drawText ("= " + (wholeBpm ? juce::String ((juce::int64) std::llround (tm.bpm)) : juce::String (tm.bpm, 1)),
                    juce::Rectangle<float> (whole (x + 1.6f * sp), whole (T0 - 3.6f * sp), 70.0f, whole (2.0f * sp)),
                    juce::Justification::centredLeft, true);
    }
}

void ScorePainter::paintPlayhead (juce::Graphics& g, int system)
{
    if (! getPlayhead)
        return;
    // Asks for the position afresh rather than using the value paintPage stored, and draws the
    // line whether or not playback is running.
    const double b = getPlayhead();
    if (b < 0.0)
        return;
    const auto& sys = geo.systems[(size_t) system];
    // The plain lookup is used on purpose instead of xInSystem: it names a single measure, so only
    // the system that holds it draws the line. Clamping would put a playhead in every system.
    const int m = geo.measureAtBeat (b);
    if (m < sys.first || m >= sys.first + sys.count)
        return;
    const float sp = scale;
    const float x = geo.beatToX (m, b - geo.measureStart (m));
    const float y0 = sys.staffY.front() - 1.5f * sp;
    const float y1 = sys.staffY.back() + 4.0f * sp + 1.5f * sp;
    // A faint band 5 wide lies under a 1.2 wide line, both centred on x.
    g.setColour (theme::accent.withAlpha (0.16f));
    g.fillRect (x - 2.5f, y0, 5.0f, y1 - y0);
    g.setColour (theme::accent.withAlpha (0.85f));
    g.fillRect (x - 0.6f, y0, 1.2f, y1 - y0);
}

// Draws dynamics and hairpins on a row that starts two staff spaces below each staff's bottom
// line, clipped to the beats of this system.
void ScorePainter::paintMarks (juce::Graphics& g, int system)
{
    const auto& sys = geo.systems[(size_t) system];
    const auto& p = pal();
    const float sp = scale;
    const double S0 = geo.systemStartBeat (system), S1 = geo.systemEndBeat (system);
    // Glyphs in rising loudness, pp, p, mp, mf, f, ff, indexed by level; levels outside 0 to 5 are
    // clamped to the nearest end.
    static const juce::juce_wchar glyphs[] = { 0xE52B, 0xE520, 0xE52C, 0xE52D, 0xE522, 0xE52F };
    auto xAt = [this, system] (double beat) { return xInSystem (system, beat); };

    for (size_t l = 0; l < model.staves.size(); ++l)
    {
        const auto& st = model.staves[l];
        if (st.dyns.empty() && st.hairs.empty())
            continue;
        const float yb = sys.staffY[l] + 6.0f * sp;

        if (bravura() != nullptr)
        {
            g.setColour (p.text);
            for (const auto& d : st.dyns)
                if (d.beat >= S0 - 1e-6 && d.beat < S1 - 1e-6)
                    drawGlyph (g, glyphs[std::clamp (d.level, 0, 5)], xAt (d.beat) - 0.4f * sp, yb + 0.9f * sp, 0.9f * sp);
        }

        for (const auto& h : st.hairs)
        {
            // A hairpin that crosses a system break is drawn in pieces: one from 14 to 18 with a
            // break at 16 gives 14-16 here and 16-18 on the next. Each piece is a complete wedge
            // with its own closed tip. A hairpin wholly outside the system gives a zero or
            // negative length and is dropped by the same test as pieces under half a beat.
            const double a = std::max (h.start, S0), b = std::min (h.end, S1);
            if (b - a < 0.5)
                continue;
            float x1 = xAt (a), x2 = xAt (b - 1e-6);
            // Pieces narrower than three staff spaces are dropped. This also keeps the insets
            // below from turning a wedge inside out, as at least 1.6 spaces remain for a crescendo
            // and 2.6 for a diminuendo.
            if (x2 - x1 < 3.0f * sp)
                continue;
            const float ym = yb + 0.55f * sp, half = 0.42f * sp;
            g.setColour (p.text.withAlpha (0.8f));
            if (h.crescendo)
            {
                // Moves the closed tip right, leaving room for a dynamic placed on the same beat.
                x1 += 1.4f * sp;
                scorepaint::line (g, x1, ym, x2, ym - half, 1.1f);
                scorepaint::line (g, x1, ym, x2, ym + half, 1.1f);
            }
            else
            {
                x2 -= 0.4f * sp;
                scorepaint::line (g, x1, ym - half, x2, ym, 1.1f);
                scorepaint::line (g, x1, ym + half, x2, ym, 1.1f);
            }
        }
    }
}

} // namespace veskdaw
