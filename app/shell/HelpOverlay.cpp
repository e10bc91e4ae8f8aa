/*
 * Turns the keymap's actions and a fixed gesture table into a help card in two stages. build makes
 * an ordered row list and derives the column heights, text scale and card rectangle from the
 * window size, without drawing. paint then dims the context and blits a picture of the card,
 * calling renderCard only when the content or size differs from the last picture. That picture is
 * static state shared by every caller of paint, while the model is rebuilt and passed in each
 * time.
 */
#include "HelpOverlay.h"

#include "commands/Keymap.h"
#include "commands/look/Theme.h"

#include <map>

namespace veskdaw
{
// The table is built on the first call and handed out by reference afterwards. Its order matters:
// build takes the order of the groups and of the rows inside a group from it.
const std::vector<HelpOverlay::Gesture>& HelpOverlay::gestures()
{
    // The first value is the column, 0 to 2 from the left. Entries of one group should carry the
    // same number, since build keeps only the first column it meets for a group.
    static const std::vector<Gesture> table = {
        { 0, "TRANSPORT + VIEW", "click LCD", "type a position (17.3 / 1:23)" },
        { 0, "TRANSPORT + VIEW", "TAP x3", "tap the tempo" },
        { 0, "TRANSPORT + VIEW", "ctrl+wheel", "zoom at the cursor" },
        { 0, "AGENT", "enter", "send the prompt" },
        { 0, "AGENT", "/ in prompt", "command palette (fuzzy-run any verb)" },
        { 0, "AGENT", "drag -> dock", "pin anything as context" },
        { 0, "AGENT", "select", "selection IS the agent's context" },
        { 0, "MIXER", "M / S", "mute / solo on any strip" },
        { 0, "MIXER", "2x-click", "fader = unity - pan = centre" },
        { 0, "MIXER", "right-click", "the strip's menu (rename, learn, colour)" },
        { 1, "ARRANGE", "shift+drag", "box-select notes across lanes" },
        { 1, "ARRANGE", "drag a pill", "carry THE BLOCK - alt drops a clone" },
        { 1, "ARRANGE", "drop files", "wav mid json dsp land AT the bar" },
        { 1, "ARRANGE", "drag out", "header -> .mid - crate card -> file" },
        { 1, "ARRANGE", "clip drag", "move audio - edges trim - alt clones" },
        { 1, "ARRANGE", "clip K / rgt", "knife splits - right-click = fades/gain" },
        { 1, "ARRANGE", "section rgt", "duplicate (another chorus) / insert / delete time" },
        { 1, "ARRANGE", "click / ctrl", "select track / add to selection" },
        { 1, "ARRANGE", "ctrl+A", "select ALL - tracks AND notes (the block)" },
        { 1, "ARRANGE", "ctrl+B / D", "repeat / duplicate the selection right" },
        { 1, "ARRANGE", "right-click", "the track's WHOLE menu (change sound...)" },
        { 1, "ARRANGE", "drag ruler", "set the loop region" },
        { 1, "ARRANGE", "rail -> lane", "drop a sound on a track" },
        { 1, "ARRANGE", "drag spine", "reorder tracks (colour bar)" },
        { 1, "ARRANGE", "group bar", "fold a family - its M/S hit the WHOLE family" },
        { 1, "ARRANGE", "wheel", "scroll rows (overflow) - shift = pan time" },
        { 1, "ARRANGE", "ctrl+wheel", "zoom time - on headers = row density" },
        { 1, "ARRANGE", "ctrl+shift+wheel", "row density anywhere - or the -/=/+ ruler pips" },
        { 1, "ARRANGE", "alt", "curve hand: drag / add / right-click deletes" },
        { 1, "ARRANGE", "2x-click", "lane = piano roll - name = rename" },
        { 1, "ARRANGE", "esc", "clear selection" },
        { 1, "LIVE (session grid)", "click cell", "launch / stop a clip" },
        { 1, "LIVE (session grid)", "right-click", "cell story: follow + chance" },
        { 1, "LIVE (session grid)", "glyphs", ">> next  :: any  [] stop" },
        { 1, "LIVE (session grid)", "cap", "capture -> notes in the song" },
        { 1, "LIVE (session grid)", "2x-click", "seed empty cell - header = rename scene" },
        { 2, "PIANO ROLL", "ctrl+drag", "marquee notes" },
        { 2, "PIANO ROLL", "drag / edges", "move - right edge = length, left = start" },
        { 2, "PIANO ROLL", "ctrl+A C V D", "all / copy / paste-at-playhead / dup" },
        { 2, "PIANO ROLL", "arrows", "nudge / transpose (shift = fine / octave)" },
        { 2, "PIANO ROLL", "del", "delete selection" },
        { 2, "PIANO ROLL", "right-drag", "erase sweep (mow notes)" },
        { 2, "PIANO ROLL", "Q / shift+Q", "quantize 100% / 50%" },
        { 2, "PIANO ROLL", "H", "humanize (deterministic)" },
        { 2, "PIANO ROLL", "hold B", "brush: paint notes (stamps ride it)" },
        { 2, "PIANO ROLL", "hold K", "knife: click a note = split" },
        { 2, "PIANO ROLL", "ctrl+B", "repeat selection right" },
        { 2, "PIANO ROLL", "alt+wheel", "scale selected velocities (shift = fine)" },
        { 2, "PIANO ROLL", "Z / shift+Z", "zoom to selection (Z again = back) / fit song" },
        { 2, "PIANO ROLL", "ctrl+L", "legato: each note reaches the next" },
        { 2, "PIANO ROLL", "F / pill", "follow on-off - CHASE chip = open on NOW" },
        { 2, "PIANO ROLL", "props strip", "PITCH VEL AT LEN - drag scrubs, 2x-click types" },
        { 2, "PIANO ROLL", "SCALE chip", "ALL - TINT - FOLD (in-key rows; blue notes keep a red tick)" },
        { 2, "PIANO ROLL", "2x-click", "select same pitch (note or key)" },
        { 2, "PIANO ROLL", "ctrl+rclick", "OPS: legato mirror retro stretch stamps" },
        { 2, "PIANO ROLL", "key chip", "toggle SCALE LOCK (in-key hands)" },
        { 2, "PIANO ROLL", "vel lane", "drag sets velocity" },
    };
    return table;
}

std::vector<HelpOverlay::Action> HelpOverlay::actionsFrom (const Keymap& keymap)
{
    // Action is filled by position, so this order has to match its field order; the keymap's
    // hidden flag lands in alias, which build uses to leave the row out.
    std::vector<Action> out;
    // A key whose command this build does not have is not a gesture of it.
    for (const auto& a : keymap.getActions())
        if (a.run)
            out.push_back ({ a.label, a.group, a.helpColumn, a.keyText, a.hidden });
    return out;
}

// Works in three passes: collect the groups and their columns, emit the rows group by group, then
// measure. It touches no component or graphics context, so it can run on hand-made actions and
// sizes.
HelpOverlay::Model HelpOverlay::build (const std::vector<Action>& actions, int W, int H)
{
    Model m;
    m.windowWidth = W;
    m.windowHeight = H;
    // The map only answers which column a group has. It sorts by name, so m.groups separately
    // keeps the order of first appearance.
    std::map<juce::String, int> columnOf;
    // The first mention of a group fixes its column and later ones are ignored. If an action puts
    // "MIXER" in column 1, the table's MIXER gestures follow it there despite their 0.
    auto see = [&] (const juce::String& group, int column)
    {
        if (columnOf.find (group) == columnOf.end())
        {
            // The column indexes three-element arrays here and in renderCard, so a number outside
            // 0 to 2 from the keymap must not get through.
            columnOf[group] = juce::jlimit (0, 2, column);
            m.groups.push_back (group);
        }
    };
    // Actions go before gestures, so the keymap decides the column of a group both name. A group
    // made up of aliases alone gets no header from this loop.
    for (const auto& a : actions)
        if (! a.alias)
            see (a.group, a.section);
    for (const auto& gst : gestures())
        see (gst.group, gst.column);

    // Each header is followed directly by its actions and then its gestures. renderCard draws in
    // list order without looking at groups, so this order is what keeps rows under their heading.
    for (const auto& group : m.groups)
    {
        const int col = columnOf[group];
        m.rows.push_back ({ col, true, {}, group });
        for (const auto& a : actions)
            if (! a.alias && a.group == group)
                m.rows.push_back ({ col, false, a.keyLabel, a.description });
        for (const auto& gst : gestures())
            if (group == gst.group)
                m.rows.push_back ({ col, false, gst.key, gst.description });
    }

    bool firstHeader[3] = { true, true, true };
    for (const auto& r : m.rows)
    {
        if (r.isHeader())
        {
            m.columnHeight[r.column] += firstHeader[r.column] ? 10.0f : 22.0f;
            firstHeader[r.column] = false;
        }
        else
        {
            m.columnHeight[r.column] += 22.0f;
        }
    }
    // The tallest column sets one scale for all three, so text and row height are the same across
    // the card.
    m.hmax = juce::jmax (m.columnHeight[0], m.columnHeight[1], m.columnHeight[2]);

    // A third of the window less 200 px, within limits: 1220 wide gives 340, while anything under
    // 956 stays at 252 and anything from 1268 up stays at 356.
    m.columnWidth = juce::jlimit (252, 356, (W - 200) / 3);
    // 132 is the card's 92 px around the rows plus 40 px of window margin. Between the limits the
    // rows therefore fill H - 132 and the card H - 40, leaving 20 px above and below. The inner
    // jmax avoids a division by zero.
    m.scale = juce::jlimit (0.68f, 1.0f, (float) (H - 132) / juce::jmax (m.hmax, 1.0f));
    // Text shrinks half as fast as the rows to stay readable: at scale 0.68 the fonts are at 0.84.
    m.fontFactor = 0.5f * m.scale + 0.5f;
    // A window too short for the rows keeps the card at 360 px at least; the
    // last rows then run past its bottom edge.
    const float ch = m.hmax * m.scale + 92 < 360 ? 360.0f
                                                 : juce::jmax (360.0f, juce::jmin ((float) H - 40, m.hmax * m.scale + 92));
    // The 68 px are renderCard's 20 at the left, two gaps of 22 and 4 at the right, so a change to
    // its column positions needs one here. At the minimum column width the card is 824 px wide,
    // and a narrower window cuts it equally on both sides.
    const float cwd = 3.0f * (float) m.columnWidth + 68;
    m.card = { (float) W / 2 - cwd / 2, (float) H / 2 - ch / 2, cwd, ch };
    return m;
}

namespace
{
void helpSpark (juce::Graphics& g, float cx, float cy, float tip, float off, juce::Colour colour)
{
    g.setColour (colour);
    g.fillPath (theme::sparkPath (cx, cy, tip, off));
}
} // namespace

// The cache is kept in unlocked statics, so calls have to come from a single thread. Alternating
// between two different models redraws the card each time.
void HelpOverlay::paint (juce::Graphics& g, const Model& m)
{
    g.fillAll (juce::Colours::black.withAlpha (0.58f));

    // The card is drawn once per size and content into an image and blitted
    // afterwards: its text is the costly part of a paint. The key holds every
    // row, so a rebound key shows on the next paint.
    static juce::Image cached;
    static juce::int64 cachedKey = 0;
    // fontFactor is left out because it follows from scale. Anything new that renderCard reads
    // from the model must be added here, or the old picture stays up.
    juce::String key;
    key << m.card.toString() << "|" << m.scale << "|" << m.columnWidth;
    for (const auto& r : m.rows)
        key << "|" << r.column << (r.header ? "h" : "k") << r.key << "\t" << r.text;
    const auto hash = key.hashCode64();

    // The card with its shadow, and rows that may run past its bottom edge.
    const auto box = m.card.getSmallestIntegerContainer().expanded (4)
                         .withBottom (juce::jmax (m.windowHeight, (int) m.card.getBottom() + 6));
    // Without an area there is no image to create; the dimming above has already been drawn.
    if (box.isEmpty())
        return;
    // The size check also covers windowHeight, which can move the bottom of the box but is not
    // part of the key.
    if (cached.isNull() || hash != cachedKey || cached.getBounds() != box.withZeroOrigin())
    {
        // Cleared to transparent, so the dimmed window shows through around the card's rounded
        // corners.
        cached = juce::Image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics ig (cached);
        // renderCard draws in window coordinates. With the card at (66, 20) the box starts at (62,
        // 16), and this shift puts the card's corner at (4, 4) in the image.
        ig.setOrigin (-box.getPosition());
        renderCard (ig, m);
        cachedKey = hash;
    }
    juce::Graphics::ScopedSaveState save (g);
    g.setOpacity (1.0f); // images take the current colour's opacity
    g.drawImageAt (cached, box.getX(), box.getY());
}

// Draws in the coordinates of m.card and expects rows in the order build emits them. Sizes
// multiplied by s shrink with the window; the title strip and footer keep theirs.
void HelpOverlay::renderCard (juce::Graphics& g, const Model& m)
{
    using namespace theme;
    const auto white = juce::Colours::white;

    const auto card = m.card;
    const float kx = card.getX(), ky = card.getY(), cwd = card.getWidth(), ch = card.getHeight();
    const float s = m.scale, f = m.fontFactor;
    const float cw = (float) m.columnWidth;

    theme::card (g, card, panel, 14, 1);
    g.setGradientFill (juce::ColourGradient (accent.withMultipliedAlpha (0.85f), kx, 0,
                                             accentB.withMultipliedAlpha (0.85f), kx + cwd, 0, false));
    g.fillRoundedRectangle (kx + 8, ky + 1, juce::jmax (0.0f, cwd - 16), 2.2f, 1.1f);
    helpSpark (g, kx + 27, ky + 22, 7, 0.896f, agent);
    g.setColour (text);
    g.setFont (caps (13));
    g.drawText ("EVERY GESTURE", juce::Rectangle<float> (kx + 42, ky + 11, 260, 22), juce::Justification::centredLeft, true);
    g.setColour (textMute);
    g.setFont (ui (10.5f));
    g.drawText ("? or esc closes  -  everything here also lives in the menus",
                juce::Rectangle<float> (kx + 20, ky + 14, juce::jmax (0.0f, cwd - 40), juce::jmax (0.0f, ch - 28)),
                juce::Justification::topRight, true);

    // One cursor per column, starting below the title strip. Only the order of rows within a
    // column affects their position.
    float y[3] = { ky + 48, ky + 48, ky + 48 };
    const auto keyFont = mono (9.5f * f, 1);
    const auto headFont = caps (9.5f * f);
    const auto descFont = ui (11 * f);

    for (const auto& r : m.rows)
    {
        // With 340 px columns the three start 20, 382 and 744 px from the card's left edge.
        const float x = kx + 20 + (float) r.column * (cw + 22);
        // A reference, so advancing cy below moves this column's cursor for its next row.
        float& cy = y[r.column];
        if (r.isHeader())
        {
            // The cursor is still at ky + 48 only for a column's first header, which needs no gap
            // above it. Even at the smallest scale one header moves it to about ky + 63, well past
            // the test.
            const float yy = cy > ky + 50 ? cy + 10 * s : cy;
            g.setColour (accent.withAlpha (0.85f));
            g.setFont (headFont);
            g.drawText (r.text, juce::Rectangle<float> (x, yy, cw, 14), juce::Justification::centredLeft, true);
            g.setColour (white.withAlpha (0.07f));
            g.drawHorizontalLine ((int) (yy + 16 * s), x, x + cw - 8);
            cy = yy + 22 * s;
            continue;
        }

        // Capped at 96 px so that the chip ends 8 px before the description, which starts at x +
        // 104. A longer key text is cut with an ellipsis.
        const float kw = juce::jmin (measure (keyFont, r.key) + 13, 96.0f);
        // At scale 0.68 the chip would be 10.9 px high, too low for its text, so it stays at 12;
        // that still fits the row step of about 15.
        const float kh = juce::jmax (16 * s, 12.0f);
        const juce::Rectangle<float> chip (x, cy + 1.5f * s, kw, kh);
        g.setColour (inset.withAlpha (0.85f));
        g.fillRoundedRectangle (chip, 4.5f);
        g.setColour (white.withAlpha (0.1f));
        g.drawRoundedRectangle (chip.reduced (0.5f), 4.5f, 1);
        g.setColour (white.withAlpha (0.06f));
        g.drawHorizontalLine ((int) chip.getY() + 1, chip.getX() + 3, chip.getRight() - 3);
        g.setColour (text.withAlpha (0.92f));
        g.setFont (keyFont);
        g.drawText (r.key, chip, juce::Justification::centred, true);

        g.setColour (textDim);
        g.setFont (descFont);
        // One line only: a long description is squeezed to 82% of its width before it is
        // shortened.
        g.drawFittedText (r.text, juce::Rectangle<float> (x + 104, cy, juce::jmax (0.0f, cw - 104), juce::jmax (22 * s - 3, 13.0f)).toNearestInt(),
                          juce::Justification::centredLeft, 1, 0.82f);
        cy += 22 * s;
    }

    // Drawn after the rows, so on a short window it lies over those that reach the card's last 30
    // px.
    const float fh = juce::jmin (ch, 30.0f);
    g.setColour (agent.withAlpha (0.75f));
    g.setFont (ui (11));
    g.drawText ("the fastest gesture of all: just tell the producer what you want",
                juce::Rectangle<float> (kx, ky + ch - fh, cwd, fh), juce::Justification::centred, true);
}

// The model is rebuilt from the current size on each paint, so resizing needs no extra step.
// Assigning actions does not repaint by itself; the owner has to ask for it.
void HelpOverlayView::paint (juce::Graphics& g)
{
    HelpOverlay::paint (g, HelpOverlay::build (actions, getWidth(), getHeight()));
}
} // namespace veskdaw
