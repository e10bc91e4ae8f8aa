/*
 * Draws the song as a pill-shaped console of lanes, with a front and a back side, and turns mouse
 * gestures on it into callbacks. feed stores the state of each tick and compares a fingerprint of
 * it with the last one, so the costly picture is rendered into roomImage when its content changes,
 * while paint lays playhead, meter, buttons and glows over it each time. Rendering also fills the
 * lists of lane, fader and section rectangles that the mouse code tests against, so before a first
 * render no lane can be hit. A press runs through down, drag and up: down decides what the gesture
 * is, and the other two follow the flags it set.
 */
#include "engineroom/FactoryPort.h"
#include <song/RunSettings.h>

#include <commands/look/Theme.h>
#include <producer/PatchCords.h>

#include <cmath>

namespace veskdaw
{
namespace
{
using Pt = juce::Point<float>;
using Rect = juce::Rectangle<float>;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// With this setting present the cached picture is not reused: renderIfStale draws the room anew on
// each paint.
bool lagLegacy()
{
    return veskdaw::runSettings().has ("VESKDAW_LAG_LEGACY");
}

// Sets the fill and draws nothing itself. Both points have x 0, so the colour changes with y
// alone; y0 and y1 are positions in the component, not offsets, and beyond them the end colours
// carry on.
void vGradient (juce::Graphics& g, juce::Colour top, juce::Colour bottom, float y0, float y1)
{
    g.setGradientFill (juce::ColourGradient (top, 0.0f, y0, bottom, 0.0f, y1, false));
}

// The area is rounded to whole pixels, and the false means that text too long for it gets no dots
// at the end.
void textIn (juce::Graphics& g, const juce::String& text, Rect area, juce::Justification j)
{
    g.drawText (text, area.toNearestInt(), j, false);
}

// Fills a slanted band whose bottom edge lies `lean` pixels further left than its top edge. It
// uses whatever colour or gradient the caller has set.
void shaft (juce::Graphics& g, float x0, float w, float top, float bottom, float lean)
{
    juce::Path p;
    p.startNewSubPath (x0, top);
    p.lineTo (x0 + w, top);
    p.lineTo (x0 + w - lean, bottom);
    p.lineTo (x0 - lean, bottom);
    p.closeSubPath();
    g.fillPath (p);
}

void rivet (juce::Graphics& g, float x, float y)
{
    g.setColour (juce::Colour (0xff0c0e13));
    g.fillEllipse (x - 3.0f, y - 3.0f, 6.0f, 6.0f);
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.drawEllipse (x - 3.0f, y - 3.0f, 6.0f, 6.0f, 0.9f);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawLine (x - 1.8f, y + 1.8f, x + 1.8f, y - 1.8f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.fillEllipse (x - 1.5f, y - 2.2f, 1.5f, 1.5f);
}

void sidePlate (juce::Graphics& g, Rect P)
{
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (P.expanded (1.0f).translated (0.0f, 2.0f), 5.0f);
    vGradient (g, juce::Colour (0xff3d434f), juce::Colour (0xff14161c), P.getY(), P.getBottom());
    g.fillRoundedRectangle (P, 5.0f);
    g.setColour (juce::Colours::white.withAlpha (0.14f));
    g.drawLine (P.getX() + 4.0f, P.getY() + 1.2f, P.getRight() - 4.0f, P.getY() + 1.2f, 1.0f);
    rivet (g, P.getCentreX(), P.getY() + 7.0f);
    rivet (g, P.getCentreX(), P.getBottom() - 7.0f);
}

// The lead from the well's top edge to lineEnd is drawn first, so the socket covers it where the
// two overlap. The last line ties the ring back to the well's edge.
void jack (juce::Graphics& g, Pt j, float wellTop, float lineEnd, float lineAlpha)
{
    g.setColour (theme::accent.withAlpha (lineAlpha));
    g.drawLine (j.x, wellTop + 1.0f, j.x, lineEnd, 1.4f);
    g.setColour (juce::Colour (0xff262c38));
    g.fillEllipse (j.x - 4.5f, j.y - 4.5f, 9.0f, 9.0f);
    g.setColour (theme::accent.withAlpha (0.55f));
    g.drawEllipse (j.x - 3.2f, j.y - 3.2f, 6.4f, 6.4f, 1.1f);
    g.drawLine (j.x, j.y + 3.0f, j.x, wellTop + 1.5f, 1.2f);
}

juce::PathStrokeType roundStroke (float w)
{
    return juce::PathStrokeType (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

juce::Path star (float cx, float cy, float s)
{
    return theme::sparkPath (cx, cy, s, 0.128f * s);
}
} // namespace

FactoryPort::FactoryPort()
{
    // The room takes the clicks itself and lets no child have them, since the buttons are painted
    // shapes found by zoneAt and not components.
    setInterceptsMouseClicks (true, false);
    if (veskdaw::runSettings().has ("VESKDAW_SNAP_FLIP"))
    {
        // The target and the current position are both set, so the first render already shows the
        // back with no turn to wait for.
        flipped = true;
        flipAmount = 1.0f;
    }
}

FactoryPort::~FactoryPort() = default;

//==============================================================================
void FactoryPort::feed (const FeedIn& in)
{
    mode = in.mode;
    // Without an edit the room counts as stopped and the playhead becomes -1, which paintLive
    // reads as no playhead at all.
    playing = in.hasEdit && in.playing;
    playheadBeat = in.hasEdit ? in.playheadBeat : -1.0;
    // Primary, selected and soloed tracks are compared before being stored, because the outlines
    // and the dimming they cause are part of the rendered picture and not of the live layer.
    if (primaryTrack != in.primaryTrack)
    {
        primaryTrack = in.primaryTrack;
        roomDirty = true;
    }
    if (selectedTracks != in.selectedTracks)
    {
        selectedTracks = in.selectedTracks;
        roomDirty = true;
    }
    if (soloTracks != in.soloTracks)
    {
        soloTracks = in.soloTracks;
        roomDirty = true;
    }
    loopStart = in.loopStart;
    loopEnd = in.loopEnd;
    // Kept as pointers: paint and the mouse handlers read them between ticks, so the caller's song
    // and diff must stay alive until the next feed replaces them.
    song = in.song;
    diff = in.diff;
    songName = in.songName;
    // With no song the tempo line falls back to 120 and shows no key.
    bpm = song != nullptr ? song->bpm : 120.0;
    keyText = song != nullptr ? song->key : juce::String();
    levelDb = in.levelDb;
    // The peak is noted before feedLevel changes it. That way a peak mark still moving after the
    // level has dropped to silence counts as movement and keeps the repaints coming.
    const float peakBefore = level.peakDb;
    room::feedLevel (level, levelDb);
    const bool levelMoving = levelDb > -99.0f || level.peakDb != peakBefore;

    // This runs before the visibility test, so a change that arrives while the room is hidden
    // still marks the picture stale.
    const auto h = feedFingerprint();
    if (h != lastFingerprint)
    {
        lastFingerprint = h;
        roomDirty = true;
    }
    // A hidden room takes in its state but neither animates nor repaints. roomDirty stays set
    // until the next render.
    if (! isVisible())
        return;
    const float target = flipped ? 1.0f : 0.0f;
    const bool turning = std::abs (flipAmount - target) > 0.001f;
    // At rest the tick costs nothing more than this test, unless the picture is stale and needs
    // one repaint to bring it up to date.
    if (! room::portMoves (playing, mode, mouseInside, turning, levelMoving))
    {
        if (roomDirty)
            repaint();
        return;
    }
    // One pulse takes about 126 ticks (6.283 / 0.05). Subtracting a full turn instead of setting 0
    // keeps the overshoot, so the sine has no jump.
    pulsePhase += 0.05f;
    if (pulsePhase > twoPi)
        pulsePhase -= twoPi;
    // The light sweep crosses once in about 286 ticks (1 / 0.0035).
    sweepPhase += 0.0035f;
    if (sweepPhase > 1.0f)
        sweepPhase -= 1.0f;
    if (turning)
    {
        // The turn moves at most 0.11 per tick and the limit also trims the last step. From 0 it
        // passes 0.55 on the fifth tick, where the other side has to be rendered, and lands
        // exactly on 1 with a tenth step of 0.01.
        flipAmount += juce::jlimit (-0.11f, 0.11f, target - flipAmount);
        if ((flipAmount > 0.5f) != renderedBack)
            roomDirty = true;
    }
    repaint();
}

// Covers what renderRoom puts in the picture. Playhead, level and loop are left out on purpose of
// speed: paintLive draws them, and including them would make the room render again on nearly every
// tick of playback. Anything new drawn in renderRoom needs either a place here or a call that
// marks the room dirty.
juce::uint64 FactoryPort::feedFingerprint() const
{
    room::FingerprintInput in;
    in.mode = mode;
    in.songName = songName;
    in.keyText = keyText;
    in.bpm = bpm;
    in.song = song;
    in.primaryTrack = primaryTrack;
    in.back = flipAmount > 0.5f;
    in.selectedTracks = selectedTracks;
    in.soloTracks = soloTracks;
    in.diff = diff;
    return room::fingerprint (in);
}

// Worked out afresh from the current bounds and the clip latch, so hit tests follow a resize at
// once, even before the next render.
FactoryPort::Geom FactoryPort::geom() const
{
    return room::geometry (getLocalBounds().toFloat(), level.clipLatched);
}

int FactoryPort::zoneAt (Pt p) const { return room::zoneAt (geom(), p); }

// Returns a position in laneRects, not a track number; callers translate it through laneTracks. -1
// means no lane, which is also the answer while nothing has been rendered.
int FactoryPort::laneAt (Pt p) const
{
    for (size_t i = 0; i < laneRects.size(); ++i)
        if (room::holds (laneRects[i], p))
            return (int) i;
    return -1;
}

double FactoryPort::beatAt (float x) const { return room::beatAtX (geom(), song, x); }
Rect FactoryPort::rulerBand() const { return geom().ruler; }
Rect FactoryPort::floorBand() const { return geom().floor; }
Rect FactoryPort::sectionBand() const { return geom().sections; }

juce::Colour FactoryPort::modeColour() const
{
    // Modes 0 and 2 share the accent colour; 1 and 3 have their own. The numbers are the same ones
    // that index the titles in renderRoom.
    return mode == 3 ? theme::good : mode == 1 ? theme::accentB : theme::accent;
}

juce::String FactoryPort::census() const
{
    // Buses are counted as the highest index in use plus one, so runs on buses 0 and 2 give 3. The
    // front side leaves `runs` empty and therefore reports no cables and no buses.
    int buses = 0;
    for (const auto& r : runs)
        buses = juce::jmax (buses, r.bus + 1);
    return juce::String ("side=") + (renderedBack ? "back" : "front") + " machines=" + juce::String ((int) laneRects.size())
           + " faders=" + juce::String ((int) faderRects.size()) + " sections=" + juce::String ((int) sectionSpans.size())
           + " cables=" + juce::String ((int) runs.size()) + " buses=" + juce::String (buses)
           + " jack=" + juce::String (masterJack != Pt() ? 1 : 0) + " renders=" + juce::String (renders);
}

//==============================================================================
void FactoryPort::renderIfStale (const Geom& geo)
{
    // The image's own size is compared with the component's, so a resize needs no separate notice
    // to get a new picture.
    if (! (roomDirty || roomImage.getWidth() != getWidth() || roomImage.getHeight() != getHeight() || lagLegacy()))
        return;
    // The image starts fully transparent, so the area outside the rounded shell lets the
    // background through.
    roomImage = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
    juce::Graphics ig (roomImage);
    renderRoom (ig, geo);
    roomDirty = false;
    // The picture shows the state as it is now: the next tick's
    // fingerprint of the same state must not ask for it again.
    lastFingerprint = feedFingerprint();
    ++renders;
}

void FactoryPort::prepare (juce::Rectangle<int> area)
{
    // Does nothing while the room is visible, since paint renders it then. Below 16 pixels paint
    // draws nothing either, so a picture would be wasted.
    if (isVisible() || area.getWidth() < 16 || area.getHeight() < 16)
        return;
    // hidden, it moves without a repaint or a word to the window system
    setBounds (area);
    renderIfStale (geom());
}

void FactoryPort::paint (juce::Graphics& g)
{
    if (getWidth() < 16 || getHeight() < 16)
        return;
    const auto geo = geom();
    renderIfStale (geo);
    // The picture is dimmest halfway through the turn, where the sides are swapped. A flipAmount
    // of 0 or 1 gives 1.0, 0.25 gives 0.5 * 0.6 + 0.4 = 0.7, and 0.5 gives 0.4.
    const float opacity = std::abs (1.0f - 2.0f * flipAmount) * 0.6f + 0.4f;
    g.setOpacity (opacity < 0.995f ? opacity : 1.0f);
    g.drawImageAt (roomImage, 0, 0);
    // Full opacity is restored before the live layer, so playhead and buttons do not fade with the
    // turn.
    g.setOpacity (1.0f);
    paintLive (g, geo);
}

void FactoryPort::renderRoom (juce::Graphics& g, const Geom& geo)
{
    // The layers go from back to front: shadow and shell, then the well with the machine in it,
    // then the glass effects over the machine, and last the rivets and side plates. Moving a step
    // changes what covers what.
    const auto b = geo.bounds, c = geo.content;
    const float R = b.getHeight() / 2.0f, r = c.getHeight() / 2.0f, p = geo.pad;
    const auto mc = modeColour();
    const float W0 = geo.fullWidth();

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (b.getX() - 2.5f, b.getY() + 1.5f, juce::jmax (b.getWidth() + 5.0f, 0.0f),
                            juce::jmax (b.getHeight() + 5.0f, 0.0f), R + 2.5f);
    vGradient (g, juce::Colour (0xff363c47), juce::Colour (0xff0f1116), b.getY(), b.getBottom());
    g.fillRoundedRectangle (b, R);
    {
        // The clip holds the highlight and the fine lines inside the rounded shell; it is lifted
        // when this block ends.
        juce::Graphics::ScopedSaveState s (g);
        juce::Path shell;
        shell.addRoundedRectangle (b, R);
        g.reduceClipRegion (shell);
        vGradient (g, juce::Colours::white.withAlpha (0.16f), juce::Colours::white.withAlpha (0.0f), b.getY(), b.getY() + 1.6f * p);
        g.fillRect (b.withHeight (1.6f * p));
        g.setColour (juce::Colours::white.withAlpha (0.015f));
        for (float y = b.getY() + 3.0f; y < b.getBottom(); y += 3.0f)
            g.drawHorizontalLine ((int) y, b.getX() + 4.0f, b.getRight() - 4.0f);
    }
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawRoundedRectangle (b.translated (0.5f, 0.5f).withSizeKeepingCentre (b.getWidth() - 1.0f, b.getHeight() - 1.0f), R, 1.1f);

    {
        // The machine and the glass effects are drawn as plain rectangles and rely on this clip to
        // keep out of the well's rounded ends.
        juce::Graphics::ScopedSaveState s (g);
        juce::Path well;
        well.addRoundedRectangle (c, r);
        g.reduceClipRegion (well);
        vGradient (g, juce::Colour (0xff0a0f1a), juce::Colour (0xff04060c), c.getY(), c.getBottom());
        g.fillRect (c);
        g.setGradientFill (juce::ColourGradient (mc.withAlpha (0.07f), c.getCentreX(), c.getBottom(), mc.withAlpha (0.0f),
                                                 c.getCentreX(), c.getY() + 0.3f * c.getHeight(), false));
        // above its clear end the glow leaves every pixel as it is
        g.fillRect (c.withTop (juce::jmax (c.getY(), std::floor (c.getY() + 0.3f * c.getHeight()) - 2.0f)));
        vGradient (g, mc.withAlpha (0.05f), mc.withAlpha (0.0f), c.getY(), c.getY() + 40.0f);
        g.fillRect (c.withHeight (juce::jmin (40.0f, c.getHeight())));

        // The hit lists are emptied before the machine fills them again. With no song, or one
        // without tracks, they stay empty, so clicks cannot reach lanes that are no longer drawn.
        laneRects.clear();
        laneTracks.clear();
        sectionSpans.clear();
        faderRects.clear();
        faderTracks.clear();
        runs.clear();
        masterJack = {};
        // Records the side this picture shows. feed compares it with flipAmount during a turn to
        // see when the other side is due.
        renderedBack = flipAmount > 0.5f;
        if (song != nullptr && ! song->tracks.empty())
        {
            if (renderedBack)
                drawMachineBack (g, geo);
            else
                drawMachine (g, geo);
        }

        // The shade covers the lowest 44 pixels, or the whole well when it is lower than that. The
        // gradient keeps its 44-pixel run either way.
        const float shade = juce::jmin (44.0f, c.getHeight());
        vGradient (g, juce::Colours::black.withAlpha (0.0f), juce::Colours::black.withAlpha (0.38f), c.getBottom() - 44.0f, c.getBottom());
        g.fillRect (c.withTop (c.getBottom() - shade));

        const float lx = c.getX() + 0.07f * c.getWidth(), lw = 0.86f * c.getWidth();
        g.setColour (juce::Colours::white.withAlpha (0.28f));
        g.fillRoundedRectangle (lx - 2.2f, c.getY() + 2.7f, juce::jmax (lw + 4.4f, 0.0f), 6.6f, 3.0f);
        g.setColour (juce::Colours::white.withAlpha (0.88f));
        g.fillRoundedRectangle (lx, c.getY() + 4.5f, lw, 3.0f, 1.5f);
        vGradient (g, juce::Colours::white.withAlpha (0.16f), juce::Colours::white.withAlpha (0.0f), c.getY() + 7.5f, c.getY() + 16.5f);
        g.fillRect (lx, c.getY() + 7.5f, lw, 9.0f);

        // A narrower well has no room for title, readout and tempo in one row. paintLive uses the
        // same limit for the lamp and the bar readout.
        if (c.getWidth() > 480.0f)
        {
            static const char* titles[] = { "ENGINE ROOM  --  LIVE FEED", "ENGINE ROOM  --  COMPOSING", "ENGINE ROOM  --  TAKE PENDING",
                                            "ENGINE ROOM  --  HEARING" };
            g.setColour (theme::text.withAlpha (0.85f));
            g.setFont (theme::caps (8.5f));
            // The index is clamped to the four titles, so an unexpected mode shows the nearest one
            // instead of reading outside the array.
            textIn (g, titles[juce::jlimit (0, 3, mode)],
                    Rect (c.getX() + geo.cap + 12.0f, c.getY() + 11.0f, juce::jmax (W0 - 12.0f, 0.0f), 14.0f),
                    juce::Justification::centredLeft);
            // The length is limited before it is rounded and cast, so a huge value cannot overflow
            // the int. A song of 0.2 bars rounds to 0 and is shown as 1; with no song at all the
            // count is 0.
            const int bars = song != nullptr ? juce::jmax (1, (int) std::lround (juce::jlimit (0.0, 1.0e6, song->lengthBars))) : 0;
            auto tempo = juce::String (bpm) + " BPM  " + juce::String (bars) + " BARS";
            if (keyText.isNotEmpty())
                tempo << "  " << keyText.toUpperCase();
            g.setColour (theme::textDim);
            g.setFont (theme::mono (8.5f));
            textIn (g, tempo, Rect (c.getX() + geo.cap, c.getY() + 11.0f, W0, 14.0f), juce::Justification::centredRight);
        }

        g.setColour (juce::Colour (0xffbfe0ff).withAlpha (0.018f));
        g.fillRoundedRectangle (c, r);
        vGradient (g, juce::Colours::black.withAlpha (0.26f), juce::Colours::transparentBlack, c.getY(), c.getY() + 0.22f * c.getHeight());
        g.fillRect (c.withHeight (0.22f * c.getHeight()));
        vGradient (g, juce::Colours::transparentBlack, juce::Colours::black.withAlpha (0.3f), c.getBottom() - 0.2f * c.getHeight(), c.getBottom());
        g.fillRect (c.withTop (c.getBottom() - 0.2f * c.getHeight()));

        const float lean = 0.55f * c.getHeight();
        // Position and width are fractions of the well, and the third number is the opacity at the
        // top. In a well 1000 wide and starting at 0, the first shaft begins at x 55 and is 75
        // wide; the second begins at 155 and is 28 wide.
        for (auto [fx, fw, a] : { std::tuple { 0.055f, 0.075f, 0.06f }, std::tuple { 0.155f, 0.028f, 0.045f } })
        {
            const float x0 = c.getX() + fx * c.getWidth();
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (a), x0, c.getY(), juce::Colours::white.withAlpha (a / 4.0f),
                                                     x0 - lean, c.getBottom(), false));
            shaft (g, x0, fw * c.getWidth(), c.getY(), c.getBottom(), lean);
        }
        const float reach = 0.34f * c.getHeight();
        for (auto corner : { c.getTopLeft(), c.getTopRight(), c.getBottomLeft(), c.getBottomRight() })
        {
            // The signs point the gradient from each corner towards the middle. For a well 100
            // high the reach is 34 both ways, the radius hypot(34, 34) is 48.1, and the square
            // filled below extends ceil(48.1) + 2 = 51 pixels from the corner.
            const float ix = corner.x < c.getCentreX() ? reach : -reach, iy = corner.y < c.getCentreY() ? reach : -reach;
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.05f), corner, juce::Colours::white.withAlpha (0.0f),
                                                     corner + Pt (ix, iy), true));
            // past its radius the glow is fully clear and leaves every pixel
            // as it is: only the square around the corner is filled
            const float radius = std::ceil (std::hypot (ix, iy)) + 2.0f;
            g.fillRect (c.getIntersection (Rect (corner.x - radius, corner.y - radius, 2.0f * radius, 2.0f * radius)));
        }
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawLine (c.getX() + r, c.getBottom() - 1.4f, c.getRight() - r, c.getBottom() - 1.4f, 1.0f);
    }

    for (auto pt : { Pt (b.getX() + 0.75f * R, b.getY() + 0.52f * p), Pt (b.getRight() - 0.75f * R, b.getY() + 0.52f * p),
                     Pt (b.getX() + 0.75f * R, b.getBottom() - 0.52f * p), Pt (b.getRight() - 0.75f * R, b.getBottom() - 0.52f * p) })
        rivet (g, pt.x, pt.y);
    sidePlate (g, Rect (b.getX() + 0.5f, b.getY() + R - 21.0f, 15.0f, 42.0f));
    sidePlate (g, Rect (b.getRight() - 15.5f, b.getY() + R - 21.0f, 15.0f, 42.0f));
}

//==============================================================================
void FactoryPort::drawMachine (juce::Graphics& g, const Geom& geo)
{
    // renderRoom calls this only with a song that has at least one track, so the pointer is used
    // without a test.
    const auto& s = *song;
    const auto& fl = geo.floor;
    // Beats turn into pixels against this one length throughout. paintLive takes it from the same
    // function, which keeps the playhead in line with the notes in the picture.
    const double T = room::timelineBeats (song);
    auto X = [&] (double beat) { return room::xOfBeat (geo, T, beat); };
    if (geo.hasSide())
    {
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.drawVerticalLine ((int) (geo.side.getX() - 7.0f), geo.side.getY() + 4.0f, geo.side.getBottom() - 4.0f);
    }
    const auto block = room::frontLanes (geo, s);
    // Leaving here skips the side panel too, so no fader can be hit and masterJack stays at the
    // default point that means there is no jack.
    if (block.count < 1)
        return;

    // Kept as a member because a click in the section band looks up its target beat here. Span i
    // belongs to section i of the song, which the name lookup below depends on.
    sectionSpans = room::sectionSpans (geo, s);
    for (size_t i = 0; i < sectionSpans.size(); ++i)
    {
        const auto& sp = sectionSpans[i];
        g.setColour (theme::trackColour ((int) (i + 2) % 10).withAlpha (0.55f));
        g.fillRect (sp.x0, fl.getY(), juce::jmax (sp.x1 - sp.x0 - 1.0f, 1.0f), 3.4f);
        // A span of 38 pixels or less keeps its colour bar but gets no name, as too few letters
        // would fit.
        if (sp.x1 - sp.x0 > 38.0f)
        {
            g.setColour (theme::text.withAlpha (0.42f));
            g.setFont (theme::caps (6.6f));
            textIn (g, s.sections[i].name.toUpperCase().substring (0, 14), Rect (sp.x0 + 3.0f, fl.getY() + 4.0f, sp.x1 - sp.x0 - 6.0f, 8.0f),
                    juce::Justification::centredLeft);
        }
    }

    const float L = block.height;
    for (int i = 0; i < block.count; ++i)
    {
        const auto& t = s.tracks[(size_t) i];
        const float y = block.top + (float) i * L;
        const auto ci = channelColour (t, i);
        const bool soloed = soloTracks.count (i) > 0;
        // Brightness of the whole lane. Mute gives 0.32, and a solo elsewhere multiplies by 0.45,
        // so a muted lane beside a soloed one ends at 0.144. A soloed lane is not dimmed by the
        // solos of others.
        float k = t.muted ? 0.32f : 1.0f;
        if (! soloTracks.empty() && ! soloed)
            k *= 0.45f;
        // Rectangle and track number are pushed together; laneAt finds a position in the first
        // list and its callers read the second at the same position.
        laneRects.push_back ({ fl.getX(), y, fl.getWidth(), L });
        laneTracks.push_back (i);

        vGradient (g, ci.withAlpha (0.19f * k), ci.withAlpha (0.09f * k), y, y + L);
        g.fillRect (fl.getX(), y, fl.getWidth(), juce::jmax (L - 1.0f, 1.0f));
        g.setColour (ci.withAlpha (0.45f * k));
        g.fillRect (fl.getX() - 1.0f, y + 0.5f, 5.2f, juce::jmax (L - 1.5f, 1.0f));
        g.setColour (ci.brighter (0.2f).withAlpha (k));
        g.fillRect (fl.getX(), y + 1.0f, 2.6f, juce::jmax (L - 2.5f, 1.0f));

        const float nh = juce::jmax (L - 3.5f, 1.5f);
        // At most 600 notes of a track are drawn, so a very dense lane cannot make a render
        // arbitrarily slow. Later notes in the list do not show.
        const size_t shown = juce::jmin ((size_t) 600, t.notes.size());
        for (size_t n = 0; n < shown; ++n)
        {
            const auto& note = t.notes[n];
            // The 0.4 leaves a hairline between neighbouring notes and the 1.2 keeps short ones
            // visible. With 64 beats on 640 pixels, a note of 1 beat is 9.6 wide, while one of
            // 1/16 beat would be 0.225 and is raised to 1.2.
            const float nw = juce::jmax ((float) (note.len / T) * fl.getWidth() - 0.4f, 1.2f);
            const float nx = X (note.start);
            // Even the softest note stays readable: a vel of 0 gives 0.55 of the lane's brightness
            // and a vel of 1 gives all of it.
            g.setColour (ci.withAlpha ((float) (note.vel * 0.45 + 0.55) * k));
            g.fillRect (nx, y + 1.8f, nw, nh);
            if (nw > 2.5f && nh > 2.5f && ! t.muted)
            {
                g.setColour (ci.brighter (0.7f).withAlpha (0.55f));
                g.fillRect (nx, y + 1.8f, nw, 1.0f);
            }
        }
        g.setColour (ci.withAlpha (0.75f * k));
        for (const auto& clip : t.audioClips)
            g.fillRoundedRectangle (X (clip.startBeat), y + 1.8f, juce::jmax ((float) (clip.lengthBeats / T) * fl.getWidth(), 1.6f), nh, 1.5f);
        // The diff is matched to the lanes by position and may hold fewer tracks than the song,
        // hence the size test. Added notes lie over the existing ones and ignore the lane's
        // dimming, so they show on muted lanes too.
        if (diff != nullptr && (size_t) i < diff->tracks.size())
            for (const auto& note : diff->tracks[(size_t) i].added)
            {
                g.setColour (theme::good.withAlpha ((float) (note.vel * 0.4 + 0.6)));
                g.fillRect (X (note.start), y + 1.8f, juce::jmax ((float) (note.len / T) * fl.getWidth() - 0.4f, 1.2f), nh);
            }
        // Lanes lower than 8 pixels have no height for a curve. Higher ones show the first two
        // automations at most, the first in white and the second in a lighter lane colour.
        if (L >= 8.0f)
            for (size_t a = 0; a < t.automation.size() && a < 2; ++a)
            {
                const auto& pts = t.automation[a].points;
                if (pts.size() < 2)
                    continue;
                // The curve is scaled to its own lowest and highest value, so it shows shape and
                // not absolute amount. A range of 0 to 1 puts 1 at the top of the note area and 0
                // at nine tenths of its height.
                double lo = pts.front().v, hi = lo;
                for (const auto& pt : pts)
                {
                    lo = juce::jmin (lo, pt.v);
                    hi = juce::jmax (hi, pt.v);
                }
                // A flat curve has a range of 0; the small minimum avoids dividing by it, and the
                // line then runs along the bottom.
                const double span = juce::jmax (hi - lo, 1e-6);
                juce::Path line;
                for (size_t q = 0; q < pts.size(); ++q)
                {
                    const Pt at (X (pts[q].beat), y + 1.8f + (float) (1.0 - (pts[q].v - lo) / span) * 0.9f * nh);
                    if (q == 0)
                        line.startNewSubPath (at);
                    else
                        line.lineTo (at);
                }
                g.setColour ((a == 0 ? juce::Colours::white : ci.brighter (0.6f)).withAlpha (0.34f * k));
                g.strokePath (line, roundStroke (1.1f));
            }
        g.setFont (theme::caps (6.5f));
        if (t.muted)
        {
            g.setColour (theme::textMute.withAlpha (0.85f));
            textIn (g, "M", Rect (fl.getX() + 7.0f, y, 10.0f, L), juce::Justification::centredLeft);
        }
        const Rect outline (fl.getX() - 2.0f, y - 0.5f, fl.getWidth() + 4.0f, L);
        if (soloed)
        {
            g.setColour (theme::warn.withAlpha (0.75f));
            g.drawRoundedRectangle (outline, 2.5f, 1.0f);
            // On a lane that is also muted the S moves from 7 to 16 pixels, to clear the M.
            textIn (g, "S", Rect (fl.getX() + (t.muted ? 16.0f : 7.0f), y, 10.0f, L), juce::Justification::centredLeft);
        }
        // The primary track gets the stronger outline and its name. The else keeps it from being
        // outlined again as one of the selected tracks. A primary of -1 matches no lane.
        if (i == primaryTrack)
        {
            g.setColour (juce::Colours::white.withAlpha (0.72f));
            g.drawRoundedRectangle (outline, 2.5f, 1.1f);
            g.setColour (theme::text.withAlpha (0.85f));
            g.setFont (theme::caps (6.8f));
            textIn (g, t.name.toUpperCase().substring (0, 18), Rect (fl.getX() + 18.0f, y, 150.0f, L), juce::Justification::centredLeft);
        }
        else if (selectedTracks.count (i) > 0)
        {
            g.setColour (juce::Colours::white.withAlpha (0.48f));
            g.drawRoundedRectangle (outline, 2.5f, 0.9f);
        }
    }

    if (! geo.hasSide())
        return;
    const auto parts = room::sideParts (geo);
    const auto& C = parts.inner;
    const auto& M = parts.mixer;
    const Rect trace (C.getX(), C.getY() + 1.0f, C.getWidth(), juce::jmax (parts.trace.getHeight() - 2.0f, 0.0f));
    g.setColour (juce::Colour (0xff05060b).withAlpha (0.85f));
    g.fillRoundedRectangle (trace, 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawRoundedRectangle (trace, 2.0f, 0.7f);
    // paintLive asks the same function for the columns while a fader is dragged, so its ring falls
    // on the cap drawn here.
    for (const auto& col : room::faderColumns (geo, s))
    {
        const auto ci = channelColour (s.tracks[(size_t) col.track], col.track);
        // The two lists are filled side by side, and down reads the track number at the position
        // of the rectangle that was hit.
        faderRects.push_back (col.area);
        faderTracks.push_back (col.track);
        const float cx = col.area.getCentreX();
        g.setColour (ci.withAlpha (0.12f));
        g.fillRect (cx - 0.9f, M.getY() + 2.0f, 1.8f, juce::jmax (M.getHeight() - 4.0f, 0.0f));
        g.setColour (ci.withAlpha (0.35f));
        g.fillRoundedRectangle (cx - 4.6f, col.capY - 2.8f, 9.2f, 5.6f, 2.2f);
        g.setColour (ci.brighter (0.25f));
        g.fillRoundedRectangle (cx - 3.2f, col.capY - 1.6f, 6.4f, 3.2f, 1.2f);
    }
    g.setColour (juce::Colour (0xff05060b));
    g.fillRoundedRectangle (parts.meter, 2.5f);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle (parts.meter.reduced (0.5f), 2.5f, 0.8f);
    // Remembered for the patch cords, which look for the jack outside this class.
    masterJack = room::frontMasterJack (geo);
    jack (g, masterJack, geo.content.getY(), M.getY() - 1.5f, 0.28f);
}

//==============================================================================
void FactoryPort::drawMachineBack (juce::Graphics& g, const Geom& geo)
{
    const auto& s = *song;
    const auto& fl = geo.floor;
    // The back has one plate behind everything, so it spans the floor and, where there is one, the
    // side panel.
    const auto U = geo.hasSide() ? fl.getUnion (geo.side) : fl;
    const Rect plate (U.getX() - 6.0f, U.getY() - 2.0f, juce::jmax (U.getWidth() + 12.0f, 0.0f), juce::jmax (U.getHeight() + 4.0f, 0.0f));
    vGradient (g, juce::Colour (0xff141821), juce::Colour (0xff07090e), plate.getY(), plate.getBottom());
    g.fillRoundedRectangle (plate, 6.0f);
    g.setColour (juce::Colours::white.withAlpha (0.028f));
    for (float y = plate.getY() + 6.0f; y < plate.getBottom(); y += 5.0f)
        g.drawHorizontalLine ((int) y, plate.getX() + 6.0f, plate.getRight() - 6.0f);

    // The positions of boxes, lanes and cables come from this single layout, so the cable ends
    // meet the modules and bus rows drawn from it.
    const auto back = room::backLayout (geo, s);
    const auto& B = back.busArea;
    masterJack = back.masterJack;
    jack (g, masterJack, geo.content.getY(), back.masterBox.getY() - 1.0f, 0.3f);

    // Rows and bus names are parallel lists; busIds must have an entry for each row.
    for (size_t j = 0; j < back.busRows.size(); ++j)
    {
        const auto& row = back.busRows[j];
        g.setColour (juce::Colour (0xff1a2029));
        g.fillRoundedRectangle (row, 3.0f);
        g.setColour (theme::warn.withAlpha (0.45f));
        g.drawRoundedRectangle (row.reduced (0.5f), 3.0f, 0.8f);
        g.setColour (theme::text.withAlpha (0.62f));
        g.setFont (theme::caps (6.0f));
        textIn (g, "RET " + back.busIds[j].toUpperCase().substring (0, 7),
                Rect (B.getX() + 9.0f, row.getY(), juce::jmax (B.getWidth() - 18.0f, 0.0f), row.getHeight()), juce::Justification::centredLeft);
    }
    const auto& box = back.masterBox;
    vGradient (g, juce::Colour (0xff252c3a), juce::Colour (0xff12151d), box.getY(), box.getBottom());
    g.fillRoundedRectangle (box, 3.5f);
    g.setColour (theme::accent.withAlpha (0.6f));
    g.drawRoundedRectangle (box.reduced (0.5f), 3.5f, 1.0f);
    g.setColour (theme::text.withAlpha (0.8f));
    g.setFont (theme::caps (6.6f));
    textIn (g, "MASTER BUS", box, juce::Justification::centred);

    const float L = back.lanes.height, Mw = back.moduleWidth;
    for (int i = 0; i < back.lanes.count; ++i)
    {
        const auto& t = s.tracks[(size_t) i];
        const auto ci = channelColour (t, i);
        const float y = back.lanes.top + (float) i * L;
        // The back fills the lane lists as well, so selecting, muting and soloing work on both
        // sides. It adds no fader rectangles, so there is nothing to drag there.
        laneRects.push_back ({ fl.getX(), y, fl.getWidth(), L });
        laneTracks.push_back (i);
        const float mh = juce::jmax (L - 1.6f, 2.0f);
        const Rect module (fl.getX(), y + 0.8f, Mw, mh);
        vGradient (g, juce::Colour (0xff20242e), juce::Colour (0xff10131a), module.getY(), module.getBottom());
        g.fillRoundedRectangle (module, 2.5f);
        g.setColour (ci.withAlpha (t.muted ? 0.3f : 0.7f));
        g.fillRoundedRectangle (fl.getX() + 1.0f, module.getY() + 1.0f, 2.6f, mh - 2.0f, 1.2f);
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawRoundedRectangle (module.reduced (0.4f), 2.5f, 0.7f);
        // Modules of 7 pixels or less stay blank, since no text would be readable in them.
        if (mh > 7.0f)
        {
            g.setColour (theme::text.withAlpha (t.muted ? 0.4f : 0.78f));
            g.setFont (theme::caps (6.4f));
            textIn (g, t.name.toUpperCase().substring (0, 14), Rect (fl.getX() + 8.0f, module.getY(), 120.0f, mh), juce::Justification::centredLeft);
            g.setFont (theme::mono (5.8f));
            // The effect chain starts 130 pixels in and ends 60 before the module's right edge,
            // which keeps it off the gain figure. A module 300 wide leaves it 110 pixels; at 190
            // or less it is dropped.
            if (! t.fx.empty() && Mw - 190.0f > 0.0f)
            {
                g.setColour (theme::textDim.withAlpha (0.7f));
                textIn (g, room::chainText (t), Rect (fl.getX() + 130.0f, module.getY(), Mw - 190.0f, mh), juce::Justification::centredLeft);
            }
            g.setColour (theme::textMute.withAlpha (0.85f));
            textIn (g, juce::String (t.gainDb, 1), Rect (fl.getX() + 6.0f, module.getY(), juce::jmax (Mw - 12.0f, 0.0f), mh),
                    juce::Justification::centredRight);
        }
    }

    // The runs are copied into the member because census counts them after the render.
    runs = back.runs;
    for (const auto& run : runs)
    {
        // One path is stroked four times: an offset shadow, a dark edge, the cable's colour and a
        // thin highlight shifted upwards. All four scale with the run's alpha, so a faint cable
        // fades as a whole.
        const auto path = cords::hangPath (run.from, { 1.0f, 0.0f }, run.to, run.toDir, room::cableSlack (run, geo), 0.0f, 8.0f);
        auto layer = [&] (Pt shift, juce::Colour col, float w) {
            g.setColour (col);
            g.strokePath (path, roundStroke (w), juce::AffineTransform::translation (shift));
        };
        layer ({ 1.4f, 2.4f }, juce::Colours::black.withAlpha (0.56f * run.alpha), run.width + 0.3f);
        layer ({}, juce::Colours::black.withAlpha (0.45f * run.alpha), run.width + 1.0f);
        layer ({}, run.colour.darker (0.3f).withMultipliedSaturation (0.85f).withAlpha (run.alpha), run.width);
        layer ({ -0.2f, -0.75f }, run.colour.brighter (0.55f).withAlpha (0.4f * run.alpha), 0.8f);
    }
    // Plugs have a loop of their own after all the cables; drawn with each cable, they would be
    // covered by the ones that follow.
    for (const auto& run : runs)
    {
        PatchField::drawPlug (g, run.from, { 1.0f, 0.0f }, run.colour, run.alpha < 0.4f, false);
        PatchField::drawPlug (g, run.to, run.toDir, run.colour, run.alpha < 0.4f, false);
    }
}

//==============================================================================
void FactoryPort::paintLive (juce::Graphics& g, const Geom& geo)
{
    const auto b = geo.bounds, c = geo.content;
    const float R = b.getHeight() / 2.0f, r = c.getHeight() / 2.0f;
    const auto mc = modeColour();
    // Turns the phase into a value between 0 and 1 that all the breathing lights below share, so
    // they swell together.
    const float pulse = 0.5f + 0.5f * std::sin (pulsePhase);
    // Splits the turn at the same point as renderRoom, so playhead, loop and meter appear over the
    // front picture and never over the back.
    const bool front = flipAmount <= 0.5f;
    const double T = room::timelineBeats (song);
    auto X = [&] (double beat) { return room::xOfBeat (geo, T, beat); };
    const auto& fl = geo.floor;
    {
        juce::Graphics::ScopedSaveState s (g);
        juce::Path well;
        well.addRoundedRectangle (c, r);
        g.reduceClipRegion (well);
        if (front && song != nullptr && ! song->tracks.empty())
        {
            // A playhead of -1, or one past the timeline, is not drawn at all rather than pinned
            // to an edge.
            if (playheadBeat >= 0.0 && playheadBeat <= T)
            {
                const float x = X (playheadBeat);
                // The trail and the white core mark playback; a stopped playhead is just the
                // fainter bar.
                if (playing)
                {
                    g.setGradientFill (juce::ColourGradient (theme::accent.withAlpha (0.0f), x - 26.0f, 0.0f, theme::accent.withAlpha (0.22f), x, 0.0f, false));
                    g.fillRect (x - 26.0f, fl.getY(), 26.0f, fl.getHeight());
                }
                g.setColour (theme::accent.withAlpha (playing ? 0.45f : 0.3f));
                g.fillRect (x - 1.6f, fl.getY(), 3.2f, fl.getHeight());
                if (playing)
                {
                    g.setColour (juce::Colours::white);
                    g.fillRect (x - 0.5f, fl.getY(), 1.0f, fl.getHeight());
                }
            }
            // While a loop is being dragged its own range replaces the one from the feed, as
            // nothing is reported until the release. The test below then hides the unset pair (-1,
            // -1) and a drag that has not moved yet.
            const double ls = loopDragging ? loopDragStart : loopStart, le = loopDragging ? loopDragEnd : loopEnd;
            if (ls >= 0.0 && ls < le)
            {
                const auto& Q = geo.ruler;
                const float x0 = X (ls), x1 = X (le);
                g.setColour (theme::accent.withAlpha (loopDragging ? 0.2f : 0.13f));
                g.fillRect (x0, Q.getY() + 2.0f, juce::jmax (x1 - x0, 2.0f), Q.getHeight() - 4.0f);
                g.setColour (theme::accent.withAlpha (0.85f));
                g.fillRect (x0 - 1.0f, Q.getY() + 1.0f, 2.0f, Q.getHeight() - 2.0f);
                g.fillRect (x1 - 1.0f, Q.getY() + 1.0f, 2.0f, Q.getHeight() - 2.0f);
                g.fillRect (x0, Q.getY() + 1.0f, juce::jmax (x1 - x0, 2.0f), 1.4f);
            }
            if (geo.hasSide())
            {
                const auto parts = room::sideParts (geo);
                const auto& C = parts.inner;
                const float h = juce::jmax (parts.trace.getHeight() - 5.0f, 0.0f);
                const float bottom = C.getY() + 2.5f + h;
                juce::Path trace;
                for (int j = 0; j < 96; ++j)
                {
                    // Reads the ring from ringPos onwards and wraps at 96: with ringPos at 90 the
                    // order is 90 to 95 and then 0 to 89. The 96 must match the ring's length.
                    const float v = level.levelRing[(size_t) ((level.ringPos + j) % 96)];
                    // 96 points have 95 gaps between them, so dividing by 95 puts the first at the
                    // left edge and the last at the right. A level of -30 dB gives (-30 + 60) / 60
                    // = 0.5, half the height.
                    const Pt at (C.getX() + 2.0f + (float) j * (C.getWidth() - 4.0f) / 95.0f,
                                 bottom - juce::jlimit (0.0f, 1.0f, (v + 60.0f) / 60.0f) * h);
                    if (j == 0)
                        trace.startNewSubPath (at);
                    else
                        trace.lineTo (at);
                }
                g.setColour (theme::good.withAlpha (0.75f));
                g.strokePath (trace, roundStroke (1.1f));

                const auto& well = parts.meter;
                // Maps -60 to 0 dB onto 0 to 1, so -15 dB fills three quarters. Above 0.9, which
                // is -6 dB, the top of the bar changes from the warning colour to the bad one.
                const float f = juce::jlimit (0.0f, 1.0f, (levelDb + 60.0f) / 60.0f);
                if (f > 0.003f)
                {
                    const float bh = f * (well.getHeight() - 4.0f);
                    g.setGradientFill (juce::ColourGradient (theme::good, 0.0f, well.getBottom(), f > 0.9f ? theme::bad : theme::warn, 0.0f,
                                                             well.getY(), false));
                    g.fillRoundedRectangle (well.getX() + 2.0f, well.getBottom() - 2.0f - bh, juce::jmax (well.getWidth() - 4.0f, 0.0f), bh, 1.5f);
                }
                // A peak near the bottom of the scale is left out, so a silent meter shows no
                // stray line.
                if (level.peakDb > -59.0f)
                {
                    const float y = well.getBottom() - juce::jlimit (0.0f, 1.0f, (level.peakDb + 60.0f) / 60.0f) * well.getHeight() - 0.6f;
                    g.setColour (juce::Colours::white.withAlpha (0.75f));
                    g.fillRect (well.getX() + 1.5f, y, well.getWidth() - 3.0f, 1.2f);
                }
                // The lamp stays lit after the level has dropped, until a click on it clears the
                // latch in up.
                if (level.clipLatched)
                {
                    const Rect led (well.getX() + 1.5f, well.getY() + 1.5f, well.getWidth() - 3.0f, 8.5f);
                    g.setColour (theme::bad.withAlpha (0.35f + 0.3f * pulse));
                    g.fillRoundedRectangle (led, 3.0f);
                    g.setColour (theme::bad.brighter (0.35f));
                    g.fillRoundedRectangle (led.withSizeKeepingCentre (4.5f, 4.5f), 2.0f);
                }
                // The ring and gain figure show while a fader is held. Going through the columns
                // of the current song means a track that is gone matches none, so the gain is not
                // read out of range.
                if (faderTrack >= 0 && song != nullptr)
                    for (const auto& col : room::faderColumns (geo, *song))
                        if (col.track == faderTrack)
                        {
                            const float cx = col.area.getCentreX();
                            g.setColour (juce::Colours::white.withAlpha (0.85f));
                            g.drawEllipse (cx - 6.0f, col.capY - 4.4f, 12.0f, 8.8f, 1.1f);
                            g.setFont (theme::mono (7.0f));
                            textIn (g, juce::String (song->tracks[(size_t) faderTrack].gainDb, 1),
                                    Rect (cx - 24.0f, col.area.getY() - 11.0f, 48.0f, 10.0f), juce::Justification::centred);
                        }
            }
        }

        // An empty rectangle means the geometry has no place for this button. `hovered` gives a
        // steady light, `active` a pulsing one with an outer ring.
        auto button = [&] (Rect P, juce::Colour K, bool hovered, bool active) {
            if (P.isEmpty())
                return;
            g.setColour (juce::Colours::black.withAlpha (0.35f));
            g.fillEllipse (P.translated (0.0f, 1.5f));
            vGradient (g, juce::Colour (0xff2c323d), juce::Colour (0xff11141a), P.getY(), P.getBottom());
            g.fillEllipse (P);
            if (hovered || active)
            {
                g.setColour (K.withAlpha (active ? 0.3f + 0.15f * pulse : 0.16f));
                g.fillEllipse (P);
            }
            g.setColour (juce::Colours::white.withAlpha (hovered ? 0.45f : 0.22f));
            g.drawEllipse (P, 1.0f);
            if (active)
            {
                g.setColour (K.withAlpha (0.35f + 0.25f * pulse));
                g.drawEllipse (P.expanded (2.2f), 1.6f);
            }
        };
        // Buttons are drawn outside the front-only block above, so they work and look the same on
        // both sides. An empty play rectangle leaves out stop and dive as well.
        if (! geo.play.isEmpty())
        {
            // hoverZone holds a number from zoneAt; the literals compared with it here and below
            // must stay in step with the zone constants that up switches on.
            button (geo.play, theme::good, hoverZone == 1, playing);
            const auto pc = geo.play.getCentre();
            g.setColour (juce::Colours::white.withAlpha (0.92f));
            if (playing)
            {
                g.fillRoundedRectangle (pc.x - 4.6f, pc.y - 5.0f, 3.4f, 10.0f, 1.0f);
                g.fillRoundedRectangle (pc.x + 1.2f, pc.y - 5.0f, 3.4f, 10.0f, 1.0f);
            }
            else
            {
                juce::Path tri;
                tri.addTriangle (pc.x - 3.6f, pc.y - 5.2f, pc.x - 3.6f, pc.y + 5.2f, pc.x + 5.8f, pc.y);
                g.fillPath (tri);
            }
            button (geo.stop, theme::accent, hoverZone == 2, false);
            g.setColour (juce::Colours::white.withAlpha (0.88f));
            g.fillRoundedRectangle (geo.stop.withSizeKeepingCentre (6.2f, 6.2f), 1.2f);
            button (geo.dive, mc, hoverZone == 3, false);
            const auto dc = geo.dive.getCentre();
            g.setColour (juce::Colours::white.withAlpha (hoverZone == 3 ? 0.95f : 0.72f));
            for (float off : { 0.0f, 6.0f })
            {
                juce::Path chevron;
                chevron.startNewSubPath (dc.x - 7.2f + off, dc.y - 4.2f);
                chevron.lineTo (dc.x - 3.0f + off, dc.y);
                chevron.lineTo (dc.x - 7.2f + off, dc.y + 4.2f);
                g.strokePath (chevron, roundStroke (1.7f));
            }
        }
        if (! geo.flip.isEmpty())
        {
            const auto& F = geo.flip;
            g.setColour (juce::Colours::black.withAlpha (0.35f));
            g.fillRoundedRectangle (F.translated (0.0f, 1.0f), 6.5f);
            vGradient (g, juce::Colour (0xff2c323d), juce::Colour (0xff11141a), F.getY(), F.getBottom());
            g.fillRoundedRectangle (F, 6.5f);
            // The back side keeps this button lit without a hover, as the sign that the room is
            // turned over.
            if (! front || hoverZone == 5)
            {
                g.setColour (mc.withAlpha (! front ? 0.3f : 0.15f));
                g.fillRoundedRectangle (F, 6.5f);
            }
            g.setColour (juce::Colours::white.withAlpha (hoverZone == 5 ? 0.5f : 0.25f));
            g.drawRoundedRectangle (F, 6.5f, 1.0f);
            g.setColour (juce::Colours::white.withAlpha (! front ? 0.95f : 0.7f));
            g.setFont (theme::caps (6.2f));
            textIn (g, "FLIP", F, juce::Justification::centred);
        }

        const float slant = 0.3f * c.getHeight();
        // The sweep begins and ends 150 pixels outside the well: 1000 wide from 0, it runs from
        // -150 to 1150. The jump back to the start therefore happens away from the middle of the
        // picture.
        const float X0 = (c.getWidth() + 300.0f) * sweepPhase + c.getX() - 150.0f;
        g.setColour (juce::Colours::white.withAlpha (0.055f));
        shaft (g, X0 - 28.0f, 64.0f, c.getY(), c.getBottom(), slant);
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        shaft (g, X0 - 4.0f, 16.0f, c.getY(), c.getBottom(), slant);

        if (mode == 1)
            for (float k : { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f })
            {
                // Three sparks a third of the way apart run along the lamp strip twice per pulse.
                // At a quarter of the phase they stand at 0.5, 0.83 and 0.17, the last wrapped
                // from 1.17. The factor must stay a whole number, or they would jump when the
                // phase wraps.
                float u = 2.0f * pulsePhase / twoPi + k;
                u -= std::floor (u);
                const float x = c.getX() + 0.07f * c.getWidth() + u * 0.86f * c.getWidth();
                g.setGradientFill (juce::ColourGradient (theme::accentB.withAlpha (0.0f), x - 22.0f, 0.0f,
                                                         theme::accentB.brighter (0.3f).withAlpha (0.85f), x, 0.0f, false));
                g.fillRect (x - 22.0f, c.getY() + 3.6f, 22.0f, 4.6f);
            }

        if (c.getWidth() > 480.0f)
        {
            // In mode 0 the lamp is grey and steady; the others take the mode's colour and pulse.
            const auto lamp = mode == 0 ? theme::textMute : mc;
            g.setColour (lamp.withAlpha (mode == 0 ? 0.8f : 0.3f + 0.5f * pulse));
            g.fillEllipse (c.getX() + geo.cap, c.getY() + 15.0f, 6.0f, 6.0f);
            g.setColour (lamp);
            g.fillEllipse (c.getX() + geo.cap + 1.3f, c.getY() + 16.3f, 3.4f, 3.4f);
            if (playheadBeat >= 0.0)
            {
                g.setColour (playing ? theme::accent.brighter (0.2f).withAlpha (0.95f) : theme::textDim.withAlpha (0.95f));
                g.setFont (theme::mono (8.5f));
                // The readout is drawn live because it moves with the playhead, while title and
                // tempo beside it are in the cached picture.
                textIn (g, room::barReadout (song, playheadBeat), Rect (c.getX() + geo.cap, c.getY() + 11.0f, geo.fullWidth(), 14.0f),
                        juce::Justification::centred);
            }
        }

        // The hint shows over the open area and goes away on a button or other zone. Its text
        // follows the side, since the gestures named for the front include the ruler.
        if (mouseInside && hoverZone == 0)
        {
            g.setColour (theme::text.withAlpha (0.55f));
            g.setFont (theme::caps (8.0f));
            const float lh = juce::jmin (18.0f, c.getHeight());
            textIn (g,
                    front ? "DRAG = SCRUB   CTRL+LANE = ADD SELECT   SHIFT+RULER = LOOP   MID-CLICK = SOLO   DBL = DIVE"
                          : "THE BACK: SIGNAL ROUTING - TRUNKS + SENDS   (FLIP TO RETURN)",
                    c.withTop (c.getBottom() - lh), juce::Justification::centred);
        }
    }

    // The outer ring is centred 2.8 pixels outside the shell and 4.2 wide, so it reaches 4.9
    // beyond it. The geometry must leave that margin within the component or the glow is cut off.
    g.setColour (mc.withAlpha (0.07f + 0.04f * pulse));
    g.drawRoundedRectangle (b.expanded (2.8f), R + 2.8f, 4.2f);
    g.setColour (mc.withAlpha (0.32f + 0.22f * pulse + (mouseInside ? 0.12f : 0.0f)));
    g.drawRoundedRectangle (b.expanded (1.4f), R + 1.4f, 2.6f);
    g.setColour (mc.brighter (0.35f).withAlpha (0.88f));
    g.drawRoundedRectangle (b, R, 1.5f);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawLine (b.getX() + R, b.getY() + 0.9f, b.getRight() - R, b.getY() + 0.9f, 1.1f);
    theme::glowRing (g, b.expanded (2.0f), mc, R + 2.0f, 1.25f);
    g.setColour (mc.withAlpha (0.45f + 0.4f * pulse));
    g.fillRoundedRectangle (b.getX() + 8.0f - 1.4f, b.getY() + R - 4.0f, 2.8f, 8.0f, 1.4f);
    g.fillRoundedRectangle (b.getRight() - 8.0f - 1.4f, b.getY() + R - 4.0f, 2.8f, 8.0f, 1.4f);

    const auto& badge = geo.badge;
    juce::Path tag;
    // Of the four corners, only the top right and the bottom left are rounded.
    tag.addRoundedRectangle (badge.getX(), badge.getY(), badge.getWidth(), badge.getHeight(), 7.0f, 7.0f, false, true, true, false);
    g.setColour (mc.withAlpha (0.18f + 0.1f * pulse));
    g.fillPath (tag);
    g.setColour (mc.withAlpha (0.5f));
    g.strokePath (tag, juce::PathStrokeType (1.0f));
    g.setColour (mc.withAlpha (0.35f + 0.3f * pulse));
    g.fillPath (star (badge.getX() + 13.0f, badge.getY() + 8.0f, 7.0f));
    g.setColour (juce::Colours::white.withAlpha (0.92f));
    g.fillPath (star (badge.getX() + 13.0f, badge.getY() + 8.0f, 4.5f));
}

//==============================================================================
// Gestures.

void FactoryPort::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const int z = zoneAt (p);
    // Repaints when the pointer enters another zone, not on each move.
    if (z != hoverZone)
    {
        hoverZone = z;
        repaint();
    }
    // The ruler is no zone of its own, so it is asked for separately to get the hand cursor too.
    setMouseCursor (z != 0 || room::holds (rulerBand(), p) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void FactoryPort::mouseEnter (const juce::MouseEvent&)
{
    mouseInside = true;
    repaint();
}

void FactoryPort::mouseExit (const juce::MouseEvent&)
{
    mouseInside = false;
    // No further move arrives once the pointer is outside, so the hovered zone has to be cleared
    // here or its button would stay lit.
    hoverZone = 0;
    repaint();
}

void FactoryPort::mouseDown (const juce::MouseEvent& e)
{
    // The event is reduced to plain values, so press can run the same gesture code without a mouse
    // event.
    down (e.position, e.mods.isShiftDown(), e.mods.isPopupMenu(), e.mods.isMiddleButtonDown());
}

void FactoryPort::mouseDrag (const juce::MouseEvent& e)
{
    drag (e.position, e.mouseDownPosition);
}

void FactoryPort::mouseUp (const juce::MouseEvent& e)
{
    // Left is whatever is neither the popup nor the middle button. Control and command both count
    // as the key that adds to the selection.
    up (e.position, e.mouseWasDraggedSinceMouseDown(), e.getNumberOfClicks(), ! e.mods.isPopupMenu() && ! e.mods.isMiddleButtonDown(),
        e.mods.isCtrlDown() || e.mods.isCommandDown());
}

void FactoryPort::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Dives from open areas alone, so two quick clicks on a button do not leave the room. The
    // second release has already been passed over by up.
    if (zoneAt (e.position) == 0 && onDive)
        onDive();
}

void FactoryPort::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    // A purely sideways wheel turn has a deltaY of 0 and is left alone, so it does not seek to the
    // same beat again.
    if (! onSeek || song == nullptr || w.deltaY == 0.0f)
        return;
    onSeek (room::wheelBeat (playheadBeat, w.deltaY, e.mods.isShiftDown(), *song));
}

void FactoryPort::down (Pt p, bool shift, bool popup, bool middle)
{
    // Each press starts from a clean state, so a gesture whose release never arrived cannot carry
    // over into this one.
    pressZone = zoneAt (p);
    scrubbing = false;
    loopDragging = false;
    faderTrack = -1;
    if (popup || middle)
    {
        const int lane = laneAt (p);
        if (lane >= 0)
        {
            // Mute and solo act on the press itself and come before the zone tests. The lane's
            // position is turned into a track number before it is reported.
            auto& report = popup ? onLaneMute : onLaneSolo;
            if (report)
                report (laneTracks[(size_t) lane]);
        }
        // With -1 the release is not taken for a click on a button.
        pressZone = -1;
        return;
    }
    // A button that overlaps the ruler wins, because its zone is not 0.
    if (pressZone == 0 && room::holds (rulerBand(), p))
    {
        if (shift)
        {
            loopDragging = true;
            // The range starts with no length at the anchor, which stays fixed while drag moves
            // the other end.
            loopAnchor = loopDragStart = loopDragEnd = beatAt (p.x);
            repaint();
        }
        else
        {
            // A plain press seeks at once and goes straight into scrubbing, without the distance a
            // drag on the floor needs first.
            if (onSeek)
                onSeek (beatAt (p.x));
            scrubbing = true;
        }
        return;
    }
    // The side is tested as well as the rectangles, since these come from the last render and may
    // still be the front's while the room is turning.
    if (pressZone == 0 && flipAmount < 0.5f)
        for (size_t i = 0; i < faderRects.size(); ++i)
            if (room::holds (faderRects[i], p))
            {
                faderTrack = faderTracks[i];
                faderStartY = p.y;
                // The gain at the press is kept as the base for the whole drag. The track may have
                // gone since the render, in which case the base is 0.
                faderStartDb = song != nullptr && faderTrack < (int) song->tracks.size() ? song->tracks[(size_t) faderTrack].gainDb : 0.0;
                return;
            }
}

void FactoryPort::drag (Pt p, Pt start)
{
    if (loopDragging)
    {
        const double b = beatAt (p.x);
        // Sorting the two ends lets the drag go either way: anchored at 8 and pulled to 4, the
        // loop is 4 to 8.
        loopDragStart = juce::jmin (b, loopAnchor);
        loopDragEnd = juce::jmax (b, loopAnchor);
        repaint();
        return;
    }
    if (faderTrack >= 0)
    {
        // The gain comes from the starting value and the whole distance since the press, not from
        // the last step, so rounding cannot add up and returning to the start restores it.
        if (onLaneGain)
            onLaneGain (faderTrack, room::faderGain (faderStartDb, faderStartY, p.y));
        repaint();
        return;
    }
    // A press that began on a button never turns into a scrub, however far it moves.
    if (pressZone > 0)
        return;
    // Movement under 5 pixels stays a click, so a shaky hand can still select a lane. The starting
    // point decides, so a scrub goes on when the pointer leaves the floor.
    if (! scrubbing && p.getDistanceFrom (start) >= 5.0f && room::holds (floorBand(), start))
        scrubbing = true;
    if (scrubbing && onSeek)
        onSeek (beatAt (p.x));
}

void FactoryPort::up (Pt p, bool moved, int clicks, bool left, bool additive)
{
    // The state is copied and cleared first, so whichever way the function returns, and whatever a
    // callback does, the gesture is over.
    const int zone = pressZone;
    const bool wasScrubbing = scrubbing;
    pressZone = -1;
    scrubbing = false;
    if (loopDragging)
    {
        loopDragging = false;
        // A drag shorter than half a beat clears the loop: 4.0 to 4.3 reports (-1, -1), while 4.0
        // to 4.5 sets it.
        const bool long_ = loopDragEnd - loopDragStart >= 0.5;
        if (onLoop)
            onLoop (long_ ? loopDragStart : -1.0, long_ ? loopDragEnd : -1.0);
        loopDragStart = loopDragEnd = -1.0;
        repaint();
        return;
    }
    // Nothing is reported on release, as the last drag step has already sent the gain.
    if (faderTrack >= 0)
    {
        faderTrack = -1;
        repaint();
        return;
    }
    // What follows is for single clicks that stayed in place. The second release of a double click
    // stops here, so it does not toggle or select again.
    if (moved || clicks >= 2)
        return;
    if (zone > 0)
    {
        // The release has to be in the zone that was pressed, so sliding off a button cancels it.
        if (zoneAt (p) != zone)
            return;
        switch (zone)
        {
            case room::zonePlay: if (onPlayPause) onPlayPause(); break;
            case room::zoneStop: if (onStop) onStop(); break;
            case room::zoneDive:
            case room::zoneBadge: if (onDive) onDive(); break;
            // Changes the target alone; feed then turns the room towards it tick by tick, and a
            // second click during the turn simply reverses it.
            case room::zoneFlip: flipped = ! flipped; break;
            case room::zoneClip: level.clipLatched = false; repaint(); break;
            default: break;
        }
        return;
    }
    // A press on the ruler has already done its seek and must not go on to select anything.
    if (wasScrubbing)
        return;
    // Sections are tried before lanes, so a click in their band seeks and leaves the selection
    // alone. The left edge belongs to a span and the right edge does not, so a click on a border
    // goes to the later section.
    if (room::holds (sectionBand(), p))
        for (const auto& s : sectionSpans)
            if (p.x >= s.x0 && p.x < s.x1)
            {
                if (onSeek)
                    onSeek (s.beat);
                return;
            }
    if (left)
    {
        const int lane = laneAt (p);
        if (lane >= 0 && onLaneClick)
            onLaneClick (laneTracks[(size_t) lane], additive);
    }
}

void FactoryPort::press (const Press& pr)
{
    // Replays a gesture in the order real events take, with the whole movement as a single drag
    // step. Skipping down would leave the flags of the previous gesture in charge.
    down (pr.at, pr.shift, pr.right, pr.middle);
    const bool moved = pr.to != pr.at;
    if (moved)
        drag (pr.to, pr.at);
    up (moved ? pr.to : pr.at, moved, pr.clicks, ! pr.right && ! pr.middle, pr.ctrl);
    // The double click is handled here by the same rule as in mouseDoubleClick, because up ignores
    // clicks of 2 or more.
    if (pr.clicks >= 2 && zoneAt (pr.at) == 0 && onDive)
        onDive();
}

} // namespace veskdaw
