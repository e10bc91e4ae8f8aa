/*
 * Shows a centred card over a dimmed backdrop, with one column of import tiles and one of export
 * tiles, and reports the chosen tile's id through onPick and a wish to leave through onClose. The
 * two tile tables drive everything: layoutFor() and columnTiles() turn them into rectangles, and
 * paint() draws those and records them in lastHits and cardArea. The mouse handlers read these
 * two, so they react to what was last painted. The component shows itself in open() but does not
 * hide itself; that is left to the onClose handler.
 */
#include "browser/ConnectorBay.h"

#include <commands/look/Theme.h>

namespace veskdaw
{

// The id is what onPick receives and what the hover state is compared with, so it has to be unique
// across both tables and differ from "close". Row order is display order, from the top down. The
// table is built once, on the first call, so the returned reference stays valid.
const std::vector<ConnectorBay::Tile>& ConnectorBay::imports()
{
    // Blurbs say what this build's tools really do: the stems are a band
    // split with sketched notes, and the set import takes no devices.
    static const std::vector<Tile> tiles {
        { "in_audio", "WAV", "Song audio -> stems session", "any mp3/wav/flac: band-split stems + editable MIDI sketches" },
        { "in_als", "ALS", "Ableton Live set", "tracks and MIDI clips land as a session" },
        { "in_flp", "FLP", "FL Studio project", "not read: the format is closed" },
        { "in_dawproject", "DWP", "DAWproject", "Bitwig / Cubase / Nuendo / Studio One, round-trip exact" },
        { "in_rpp", "RPP", "REAPER project", "round-trip exact at MIDI resolution" },
        { "in_midi", "MID", "Standard MIDI file", "any DAW's notes -> lanes, byte-idempotent bridge" },
        { "in_rekordbox", "RBX", "Rekordbox collection", "tempo, Camelot key, first beat -> a DJ set plan" },
    };
    return tiles;
}

const std::vector<ConnectorBay::Tile>& ConnectorBay::exports()
{
    static const std::vector<Tile> tiles {
        { "out_master", "WAV", "Master WAV (unsigned)", "bounce the song as you hear it" },
        { "out_als", "ALS", "Ableton Live set", "open this song in Live, lanes intact" },
        { "out_dawproject", "DWP", "DAWproject", "Bitwig / Cubase / Nuendo / Studio One" },
        { "out_rpp", "RPP", "REAPER project", "round-trip exact - come back any time" },
        { "out_midi", "MID", "Standard MIDI file", "the notes, for anything with a piano roll" },
    };
    return tiles;
}

std::vector<juce::Rectangle<float>> ConnectorBay::columnTiles (juce::Rectangle<float> c, int n)
{
    std::vector<juce::Rectangle<float>> out;
    const float hh = juce::jmin (c.getHeight(), 20.0f);
    float avail = c.getHeight() - hh;
    const float g0 = juce::jmin (avail, 7.0f);
    avail -= g0;
    const float t = n > 0 ? juce::jmin (48.0f, (avail - 7.0f * (float) (n - 1)) / (float) n) : 0.0f;
    float ty = c.getY() + hh + g0;
    const float bottom = c.getBottom();

    for (int i = 0; i < n; ++i)
    {
        // In a column too short for its gaps t is negative; the clamp makes such tiles empty, and
        // ty stops at the bottom edge instead of running past it.
        const float th = juce::jmax (0.0f, juce::jmin (t, bottom - ty));
        out.emplace_back (c.getX(), ty, c.getWidth(), th);
        ty = juce::jmin (ty + th + 7.0f, bottom);
    }

    return out;
}

// Works out the geometry from the size alone, without painting. A 1000 x 700 area gives a 760 x
// 472 card at 120, 114 and an inner area of 716 x 440 at 142, 130. Small sizes shrink parts down
// to zero but never to a negative width or height.
ConnectorBay::Layout ConnectorBay::layoutFor (float w, float h)
{
    Layout l;
    const float cw = juce::jmax (0.0f, juce::jmin (w - 60.0f, 760.0f));
    const float ch = juce::jmax (0.0f, juce::jmin (h - 60.0f, 472.0f));
    l.card = { (w - cw) / 2.0f, (h - ch) / 2.0f, cw, ch };

    const float X0 = l.card.getX() + 22.0f, Y0 = l.card.getY() + 16.0f;
    const float IW = juce::jmax (0.0f, cw - 44.0f), IH = juce::jmax (0.0f, ch - 32.0f);
    l.inner = { X0, Y0, IW, IH };
    l.titleBand = juce::jmin (IH, 34.0f);
    l.close = { X0 + IW - 24.0f, Y0 - 2.0f, 24.0f, 24.0f };
    // The close button goes in first, so it wins over a tile if a small card makes them overlap.
    l.hits.push_back ({ l.close, "close" });

    // Title band, gap and footer take their height in turn and the columns get what is left: 440 -
    // 34 - 6 - 18 = 382. On a low card the columns are therefore the first to vanish.
    const float rest = IH - l.titleBand;
    const float gap = juce::jmin (rest, 6.0f);
    const float rest2 = rest - gap;
    l.footerHeight = juce::jmin (rest2, 18.0f);

    const float top = Y0 + l.titleBand + gap, colH = rest2 - l.footerHeight;
    // Two equal columns with 18 px between them: from 716, each gets 349, and the export column
    // starts 367 px right of the import one.
    const float lw = juce::jmin (IW, IW / 2.0f - 9.0f);
    const float gutter = juce::jmin (IW - lw, 18.0f);
    l.importColumn = { X0, top, juce::jmax (0.0f, lw), juce::jmax (0.0f, colH) };
    l.exportColumn = { X0 + lw + gutter, top, juce::jmax (0.0f, IW - lw - gutter), juce::jmax (0.0f, colH) };

    const auto in = columnTiles (l.importColumn, (int) imports().size());
    for (size_t i = 0; i < in.size(); ++i)
        l.hits.push_back ({ in[i], imports()[i].id });

    const auto out = columnTiles (l.exportColumn, (int) exports().size());
    for (size_t i = 0; i < out.size(); ++i)
        l.hits.push_back ({ out[i], exports()[i].id });

    return l;
}

// Answers from a given layout, so no paint is needed before it. The first match wins, as in the
// mouse handlers, which search lastHits instead. An empty string means no hit.
juce::String ConnectorBay::hitAt (const Layout& l, juce::Point<float> p)
{
    for (const auto& h : l.hits)
        if (h.area.contains (p)) // left and top inclusive, right and bottom exclusive
            return h.id;

    return {};
}

// The component takes clicks over its whole area, backdrop included, so they don't reach what lies
// beneath and mouseUp() can treat them as a wish to close. Keyboard focus is needed for the Escape
// key.
ConnectorBay::ConnectorBay()
{
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
}

void ConnectorBay::open (const juce::String& name)
{
    songName = name;
    repaint();
    // Has to come before grabKeyboardFocus(), as a component that isn't showing can't take the
    // focus and Escape would then go elsewhere.
    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
}

void ConnectorBay::setHovered (const juce::String& id)
{
    // mouseMove() calls this for every movement; returning early limits the repaint of the whole
    // card to real changes of tile.
    if (id == hoveredId)
        return;

    hoveredId = id;
    setMouseCursor (id.isNotEmpty() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void ConnectorBay::mouseMove (const juce::MouseEvent& e)
{
    juce::String id;

    for (const auto& h : lastHits)
        if (h.area.contains (e.position))
        {
            id = h.id;
            break;
        }

    setHovered (id);
}

void ConnectorBay::mouseExit (const juce::MouseEvent&)
{
    hoveredId.clear();
    repaint();
}

// Decides by where the button is released; the place of the press isn't looked at. In a 1000 x 700
// area, a release at 500, 200 falls between the columns and does nothing, while one at 100, 300 is
// left of the card and closes.
void ConnectorBay::mouseUp (const juce::MouseEvent& e)
{
    for (const auto& h : lastHits)
    {
        if (h.area.contains (e.position))
        {
            if (h.id == "close")
            {
                if (onClose)
                    onClose();
            }
            else if (onPick)
            {
                onPick (h.id);
            }
            // A hit ends the matter even when no callback is set, so the outside test below sees
            // only releases that hit nothing.
            return;
        }
    }

    if (! cardArea.contains (e.position) && onClose)
        onClose();
}

// Escape counts as handled even without an onClose handler; other keys return false and so pass on
// to the parent.
bool ConnectorBay::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        if (onClose)
            onClose();
        return true;
    }

    return false;
}

void ConnectorBay::paint (juce::Graphics& g)
{
    // Each paint adds every hit again, so without this the list would grow and keep areas from an
    // earlier size. Nothing below is skipped for the clip region, so the list is complete after a
    // partial repaint too.
    lastHits.clear();
    const auto l = layoutFor ((float) getWidth(), (float) getHeight());
    cardArea = l.card;
    const auto c = l.card;

    g.fillAll (juce::Colour (0xff05060a).withAlpha (0.62f));
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // The shadow sticks out 2 px at each side and 8 px below the card, since it starts 4 px lower
    // and is 4 px taller.
    g.fillRoundedRectangle (c.getX() - 2.0f, c.getY() + 4.0f, juce::jmax (0.0f, c.getWidth() + 4.0f),
                            juce::jmax (0.0f, c.getHeight() + 4.0f), 16.0f);
    g.setColour (theme::panel.withAlpha (0.985f));
    g.fillRoundedRectangle (c, 14.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.075f), c.getX(), c.getY(),
                                             juce::Colours::white.withAlpha (0.0f), c.getX(), c.getY() + 90.0f, false));
    g.fillRoundedRectangle (c, 14.0f);
    g.setColour (theme::accent.withAlpha (0.3f));
    g.drawRoundedRectangle (c.reduced (0.5f), 14.0f, 1.2f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawRoundedRectangle (c.reduced (2.5f), 12.0f, 1.0f);

    const auto in = l.inner;
    g.setFont (theme::caps (13.0f));
    g.setColour (theme::text);
    g.drawText ("CONNECTORS", juce::Rectangle<float> (in.getX(), in.getY(), in.getWidth(), l.titleBand),
                juce::Justification::topLeft, false);
    g.setFont (theme::ui (10.0f));
    g.setColour (theme::textMute);
    // Shares the title band with the heading: from 17 px down, it has 17 of the 34 px, and no
    // height at all once the band shrinks to 17.
    g.drawText ("bridges between this song and every other world",
                juce::Rectangle<float> (in.getX(), in.getY() + 17.0f, in.getWidth(), juce::jmax (0.0f, l.titleBand - 17.0f)),
                juce::Justification::topLeft, false);

    const bool closeLit = hoveredId == "close";
    g.setColour (theme::inset.withAlpha (closeLit ? 1.0f : 0.75f));
    g.fillRoundedRectangle (l.close, 7.0f);
    g.setColour ((closeLit ? theme::text : theme::textDim).withAlpha (0.9f));
    const auto cc = l.close.getCentre();
    g.drawLine (cc.x - 4.0f, cc.y - 4.0f, cc.x + 4.0f, cc.y + 4.0f, 1.4f);
    g.drawLine (cc.x - 4.0f, cc.y + 4.0f, cc.x + 4.0f, cc.y - 4.0f, 1.4f);
    // Added before the tiles, as in layoutFor(), so both lists have the same order and an overlap
    // is settled the same way.
    lastHits.push_back ({ l.close, "close" });

    g.setFont (theme::ui (9.5f));
    g.setColour (theme::textMute.withAlpha (0.75f));
    g.drawText ("or just drop any .als / .rpp / .dawproject / .mid / audio file straight onto the canvas",
                juce::Rectangle<float> (in.getX(), in.getBottom() - l.footerHeight, in.getWidth(), l.footerHeight),
                juce::Justification::centred, true);

    paintColumn (g, l.importColumn, "IMPORT A WORLD", imports(), false);
    paintColumn (g, l.exportColumn, "EXPORT THIS SONG", exports(), true);
}

// Draws one column and records its tiles as hits. The rectangles come from columnTiles(), the
// function layoutFor() uses, so drawn tiles and computed hits can't drift apart.
void ConnectorBay::paintColumn (juce::Graphics& g, juce::Rectangle<float> a, const juce::String& heading,
                                const std::vector<Tile>& tiles, bool exportColumn)
{
    const auto tint = exportColumn ? theme::good : theme::accent;
    // Must match the heading height in columnTiles(), which places the first tile 7 px below the
    // line drawn at this height.
    const float hh = juce::jmin (a.getHeight(), 20.0f);
    const juce::Rectangle<float> head (a.getX(), a.getY(), a.getWidth(), hh);

    g.setFont (theme::caps (9.0f));
    g.setColour (tint.withAlpha (0.9f));
    g.drawText (heading, head, juce::Justification::centredLeft, false);

    if (exportColumn && songName.isNotEmpty())
    {
        g.setFont (theme::mono (9.0f));
        g.setColour (theme::textMute);
        g.drawText (songName, head, juce::Justification::centredRight, true);
    }

    g.setColour (theme::line.withAlpha (0.7f));
    g.drawHorizontalLine ((int) (a.getY() + hh), a.getX(), a.getRight());

    const auto rects = columnTiles (a, (int) tiles.size());

    for (size_t i = 0; i < tiles.size(); ++i)
    {
        const auto& tile = tiles[i];
        const auto R = rects[i];
        const bool lit = hoveredId == tile.id;

        if (lit)
        {
            // Three outlines, each wider and fainter, make the glow. They are drawn before the
            // tile, so its fill covers their inner part and the glow shows only outside the edge.
            const float grow[] = { 0.4f, 0.8f, 1.2f }, alpha[] = { 0.165f, 0.11f, 0.055f };
            for (int k = 0; k < 3; ++k)
            {
                g.setColour (tint.withAlpha (alpha[k]));
                g.drawRoundedRectangle (R.expanded (grow[k]), 7.5f, 1.4f);
            }
        }

        g.setColour (theme::panelHi.withAlpha (lit ? 1.0f : 0.96f));
        g.fillRoundedRectangle (R, 9.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (lit ? 0.09f : 0.05f), R.getX(), R.getY(),
                                                 juce::Colours::white.withAlpha (0.0f), R.getX(), R.getY() + R.getHeight() / 2.0f,
                                                 false));
        g.fillRoundedRectangle (R, 9.0f);
        g.setColour (tint.withAlpha (lit ? 0.75f : 0.28f));
        g.drawRoundedRectangle (R.reduced (0.5f), 9.0f, 1.0f);

        const float inner = juce::jmax (0.0f, R.getWidth() - 20.0f);
        const float bw = juce::jmin (inner, 40.0f), bh = juce::jmax (0.0f, R.getHeight() - 12.0f);
        const juce::Rectangle<float> box (R.getX() + 10.0f, R.getY() + 6.0f, bw, bh);
        // The badge keeps its 38 x 20 size however small the tile gets; only its centre follows
        // the box. In a normal tile it lies 11 to 49 px from the left edge.
        const auto badge = juce::Rectangle<float> (38.0f, 20.0f).withCentre (box.getCentre());
        g.setColour (theme::inset);
        g.fillRoundedRectangle (badge, 5.0f);
        g.setColour (tint.withAlpha (lit ? 0.55f : 0.3f));
        g.drawRoundedRectangle (badge.reduced (0.5f), 5.0f, 1.0f);
        g.setFont (theme::mono (9.5f, juce::Font::bold));
        g.setColour (lit ? theme::text : theme::textDim);
        g.drawText (tile.badge, badge, juce::Justification::centred, false);

        const float bx = badge.getX(), cy = badge.getY() + 10.0f;
        juce::Path arrow;
        // The arrow tells the direction: away from the badge for an export, towards it for an
        // import. It spans 55 to 60.4 px from the tile's left edge, between the badge and the text
        // at 64.
        if (exportColumn)
            arrow.addTriangle (bx + 44.0f, cy - 3.4f, bx + 44.0f, cy + 3.4f, bx + 49.4f, cy);
        else
            arrow.addTriangle (bx + 49.4f, cy - 3.4f, bx + 49.4f, cy + 3.4f, bx + 44.0f, cy);
        g.setColour (tint.withAlpha (0.8f));
        g.fillPath (arrow);

        const float gap = juce::jmin (inner - bw, 14.0f);
        // In a tile 349 wide, 329 are left inside the margins; 40 for the badge box and 14 for the
        // gap leave 275 for the text, which starts at 64.
        const float tx = R.getX() + 10.0f + bw + gap, tw = juce::jmax (0.0f, inner - bw - gap);
        // Title and blurb meet at this split, one aligned to its bottom and the other to its top,
        // so they stay together at any tile height. A 48 px tile has 36 px inside, about 18.7 for
        // the title and 17.3 for the blurb.
        const float titleH = 0.52f * bh;
        g.setFont (theme::ui (12.0f, juce::Font::bold));
        g.setColour (lit ? theme::text : theme::text.withAlpha (0.92f));
        g.drawText (tile.title, juce::Rectangle<float> (tx, R.getY() + 6.0f, tw, titleH), juce::Justification::bottomLeft, true);
        g.setFont (theme::ui (9.5f));
        g.setColour (theme::textMute.withAlpha (lit ? 1.0f : 0.85f));
        g.drawText (tile.blurb, juce::Rectangle<float> (tx, R.getY() + 6.0f + titleH, tw, bh - titleH),
                    juce::Justification::topLeft, true);

        // The hit is the plain tile without its glow, so lighting a tile doesn't enlarge the area
        // that keeps it lit.
        lastHits.push_back ({ R, tile.id });
    }
}

} // namespace veskdaw
