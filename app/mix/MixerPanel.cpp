/*
 * Paints the mixer strips and turns frames, mouse input and menu picks into meter steps, gesture
 * calls and callbacks. Geometry is not stored: layout() works it out again from the size, the song
 * and scrollX, so painting and hit testing agree. Frames advance the strip levels and ask for
 * repaints, while the held peaks and the VU needle advance in the live painting pass. Painting has
 * two passes over the same code: a still one into a kept image, redrawn when layerKey changes, and
 * a live one on top of it. Edits leave through gestures.actions and the on... callbacks, which are
 * tested before use because they may be unset.
 */
#include "MixerPanel.h"

#include "edits/MixEdits.h"

#include <commands/look/Theme.h>

#include <cmath>

namespace veskdaw::mix
{

namespace
{
const juce::Colour muteColour { 0xfff0a35cu };

// Rounds two corners and leaves the other two square: the upper pair when top is true, the lower
// pair when it is false. Strip headers and the well's shade use the first, strip feet the second.
void fillTopRounded (juce::Graphics& g, juce::Rectangle<float> r, float radius, bool top)
{
    juce::Path p;
    p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, top, top, ! top, ! top);
    g.fillPath (p);
}

// Paints back to front: shadow, glow when lit, face, highlight line, label. The glow reaches 2 px
// beyond b, so neighbouring buttons need a gap.
void button (juce::Graphics& g, juce::Rectangle<float> b, const juce::String& label, juce::Colour c, bool lit)
{
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (b.expanded (0.5f).translated (0.0f, 0.8f), 4.5f);
    if (lit)
    {
        g.setColour (c.withAlpha (0.3f));
        g.fillRoundedRectangle (b.expanded (2.0f), 5.5f);
        g.setGradientFill ({ c.brighter (0.25f), b.getX(), b.getY(), c.darker (0.15f), b.getX(), b.getBottom(), false });
    }
    else
        g.setGradientFill ({ juce::Colour (0xff2a2f40u), b.getX(), b.getY(), juce::Colour (0xff191d29u), b.getX(),
                             b.getBottom(), false });
    g.fillRoundedRectangle (b, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.35f : 0.1f));
    g.drawHorizontalLine ((int) b.getY() + 1, b.getX() + 2.5f, b.getRight() - 2.5f);
    g.setColour (lit ? theme::inset : theme::textMute);
    g.setFont (theme::ui (8.5f, juce::Font::bold));
    g.drawText (label, b, juce::Justification::centred, false);
}

// Angles are degrees clockwise from 12 o'clock, as addCentredArc takes them. An arc that passes
// the top has to run beyond 360 rather than wrap: 225 to 495 is a sweep of 270 degrees through the
// top.
void arc (juce::Graphics& g, float cx, float cy, float radius, float fromDeg, float toDeg, float thickness)
{
    juce::Path p;
    p.addCentredArc (cx, cy, radius, radius, 0.0f, juce::degreesToRadians (fromDeg), juce::degreesToRadians (toDeg), true);
    g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

MixerPanel::MixerPanel()
{
    setOpaque (true);
    setTitle ("Mixer");
    // Watches at rest: the taps are read on the watch beat, and a level
    // that rises brings the frames back.
    veskdaw::FrameTick::Client c;
    // While this is true the panel needs full frames. It turns false once the levels, the held
    // marks and the needle have all settled, or when the panel is not showing.
    c.moving = [this] { return isShowing() && ! metersAtRest(); };
    c.frame = [this] (int n) { frames (n); };
    c.watches = true;
    frameTick = veskdaw::FrameTick::join (std::move (c));
}

MixerPanel::~MixerPanel()
{
    // Both callbacks capture this, so the panel leaves the frame tick before its members are
    // destroyed.
    frameTick.reset();
}

// Without a song this is a layout of no tracks and no buses. The scrollX in the result may differ
// from the one passed in, so resized and the paint path store it back.
Layout MixerPanel::layout() const
{
    const int nt = song != nullptr ? (int) song->tracks.size() : 0;
    const int nb = song != nullptr ? (int) song->buses.size() : 0;
    return Layout::make (getWidth(), getHeight(), nt, nb, scrollX);
}

void MixerPanel::resized()
{
    scrollX = layout().scrollX;
}

// x is where the left edge of the thumb should go, in panel coordinates; the callers have already
// taken off the grab offset. A move that gives the same scroll value costs no repaint.
void MixerPanel::setScrollFromThumbX (float x)
{
    const int s = layout().scrollForThumbX (x);
    if (s != scrollX)
    {
        scrollX = s;
        repaint();
    }
}

// Held marks and the needle move when painted, not when ticked, so they are part of the test: if
// the frames stopped as soon as the levels fell silent, both would freeze part of the way down. No
// meters counts as silence.
bool MixerPanel::metersAtRest() const
{
    return ! (meters != nullptr && meters->anyAbove (-90.0f)) && ! held.anyAbove (-90.0f) && vu.vuDb < -25.9f;
}

void MixerPanel::frames (int count)
{
    if (! isShowing())
        return;
    // Meter movement is counted in steps taken from the frame count, not in calls, so one late
    // call can carry several steps. A hidden panel returns before this and takes none.
    const int steps = meterSteps.take (count);
    if (! metersAtRest())
    {
        // The rest test is made once for the whole batch, so the remaining steps still run if the
        // levels settle halfway through.
        for (int i = 0; i < steps; ++i)
            meterTick();
        return;
    }
    // At rest only the taps are read; nothing is repainted until a level rises.
    ticks += steps;
    // With meterTicks off the levels are not advanced from here, but ticks keeps counting, which
    // keeps the every-fourth-tick repaint rule going.
    if (meters != nullptr && meterTicks)
        for (int i = 0; i < steps; ++i)
            meters->tick();
    // Tested again because the taps have just been read. One repaint shows the risen level, and
    // from the next call on the branch above takes over.
    if (! metersAtRest())
        repaint();
}

// One step while something still moves. The levels are advanced before they are tested, so a peak
// that arrives in this tick is repainted in this tick.
void MixerPanel::meterTick()
{
    ++ticks;
    if (meters != nullptr && meterTicks)
        meters->tick();
    // The needle is left out here on purpose of the rule below: when it alone is still falling,
    // loud is false and the panel repaints at ticks 4, 8, 12 and so on instead of at every one.
    const bool loud = (meters != nullptr && meters->anyAbove (-90.0f)) || held.anyAbove (-90.0f);
    if (meterRepaintDue (ticks, loud))
        repaint();
}

// A one-line state summary. Lit counts strips above -90 dB, scrolled-away tracks included, while
// shown counts visible tracks. Three visible tracks and one bus, all silent, 60 px strips and no
// overflow give "tracks=3 buses=1 master=1 shown=3 sw=60 lit=0 scroll=0".
juce::String MixerPanel::census() const
{
    const auto l = layout();
    int lit = 0;
    for (int i = 0; i < l.tracks; ++i)
        lit += levelOf (i) > -90.0f ? 1 : 0;
    for (int k = 0; k < l.buses; ++k)
        lit += levelOf (busCode (k)) > -90.0f ? 1 : 0;
    lit += levelOf (masterCode) > -90.0f ? 1 : 0;
    int shown = 0;
    for (int i = 0; i < l.tracks; ++i)
        shown += l.trackVisible (i) ? 1 : 0;
    return "tracks=" + juce::String (l.tracks) + " buses=" + juce::String (l.buses) + " master=1 shown="
           + juce::String (shown) + " sw=" + juce::String (l.stripW) + " lit=" + juce::String (lit)
           + " scroll=" + juce::String (l.overflow() > 0 ? 1 : 0);
}

// ---- gestures ----------------------------------------------------------------

void MixerPanel::mouseDown (const juce::MouseEvent& e)
{
    // The gesture object holds its own song pointer, so press, drag and double-click refresh it
    // first. It is set before the null test, so it also follows the panel when there is no song.
    // Below, the first match wins: plus column, context menu, scroll band, then the strip
    // controls.
    gestures.song = song;
    const auto l = layout();
    const auto p = e.getPosition();
    if (song == nullptr)
        return;
    // Tested before the popup modifier, so either mouse button opens the add-bus menu here.
    if (l.plusColumn().contains (p))
    {
        // The menu answers later, when the panel may already be gone, hence the SafePointer. A
        // result of 0 means dismissed, and ids start at 1, so id 3 picks busKinds[2].
        busAddMenu().showMenuAsync (
            juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (l.plusColumn())),
            [safe = juce::Component::SafePointer<MixerPanel> (this)] (int r) {
                if (safe != nullptr && r > 0 && r <= 5 && safe->onAddBus)
                    safe->onAddBus (busKinds[r - 1]);
            });
        return;
    }
    // A context click ends here whether or not it hit a strip, so it never starts a gesture. The
    // menu's callback keeps the strip code found at the press, not the one under the pointer when
    // an item is picked.
    if (e.mods.isPopupMenu())
    {
        int code = 0;
        if (MixerGestures::stripAt (l, p, code))
            stripMenu (code).showMenuAsync (juce::PopupMenu::Options(),
                                            [safe = juce::Component::SafePointer<MixerPanel> (this), code] (int r) {
                                                if (safe != nullptr && r > 0)
                                                    safe->runStripMenu (code, r);
                                            });
        return;
    }
    if (l.inScrollBand (p.x, p.y))
    {
        const auto t = l.thumb();
        thumbDrag = true;
        // Distance from the thumb's left edge to the pointer, kept for the whole drag. With a
        // thumb at x 100 and 40 wide, a press at 110 gives 10 and the thumb stays put; a press at
        // 200 misses it, gives 20 and puts the left edge at 180, centred under the pointer.
        thumbGrab = t.getHorizontalRange().contains (p.x) ? (float) (p.x - t.getX()) : t.getWidth() * 0.5f;
        setScrollFromThumbX ((float) p.x - thumbGrab);
        repaint();
        return;
    }
    if (gestures.press (l, p, { e.mods.isShiftDown() }))
        repaint();
}

void MixerPanel::mouseDrag (const juce::MouseEvent& e)
{
    // Matches mouseDown, which starts neither a scroll nor a gesture for a context click.
    if (e.mods.isPopupMenu())
        return;
    // While the thumb is held the gesture object gets no drags, so scrolling cannot move a fader
    // under the pointer.
    if (thumbDrag)
    {
        setScrollFromThumbX ((float) e.x - thumbGrab);
        return;
    }
    gestures.song = song;
    if (gestures.drag (layout(), e.getPosition()))
        repaint();
}

void MixerPanel::mouseUp (const juce::MouseEvent&)
{
    // The repaint is needed even if nothing scrolled, because the thumb is drawn thicker and
    // brighter while it is held.
    if (thumbDrag)
    {
        thumbDrag = false;
        repaint();
    }
    // Runs after a thumb drag too; its return value says whether there is anything to repaint.
    if (gestures.release())
        repaint();
}

void MixerPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    gestures.song = song;
    if (gestures.doubleClick (layout(), e.getPosition()))
        repaint();
}

void MixerPanel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& w)
{
    const int s = layout().scrollForWheel (w.deltaX, w.deltaY);
    if (s != scrollX)
    {
        scrollX = s;
        repaint();
    }
}

// ---- menus -------------------------------------------------------------------

juce::PopupMenu MixerPanel::stripMenu (int code) const
{
    // Track items use ids 1 to 10, bus items 21 to 25, master items 31 to 33 and colours 9100 to
    // 9110. runStripMenu switches on these numbers, so the two must change together. Without a
    // song the menu is empty. Items whose handler is unset are shown greyed out.
    juce::PopupMenu m;
    if (song == nullptr)
        return m;
    auto& a = gestures.actions;
    // Bit 1 is mute and bit 2 is solo, so 3 ticks both items. paintStrip reads the same bits for
    // its buttons.
    const int f = flags (code);
    if (code >= 0 && code < (int) song->tracks.size())
    {
        m.addSectionHeader (song->tracks[(size_t) code].name.toUpperCase());
        m.addItem (1, "Device rack (chain)", (bool) a.openRack);
        m.addItem (2, "Plugin face (2x-click)", (bool) a.openFace);
        m.addSeparator();
        m.addItem (3, "Mute", (bool) a.toggleMute, (f & 1) != 0);
        m.addItem (4, "Solo", (bool) a.toggleSolo, (f & 2) != 0);
        m.addItem (5, "Fader to unity (2x-click it)", (bool) a.trackGain);
        m.addItem (6, "Pan to centre (2x-click it)", (bool) a.trackPan);
        m.addSeparator();
        m.addItem (7, "Rename...", (bool) onRename);
        if (onColour)
        {
            juce::PopupMenu colours;
            for (int j = 0; j < 10; ++j)
            {
                // The text is only spaces; the colour tells the items apart. The id carries the
                // palette index, which runStripMenu gets back by subtracting 9100.
                juce::PopupMenu::Item item ("          ");
                item.itemID = 9100 + j;
                item.colour = theme::trackColour (j);
                colours.addItem (item);
            }
            colours.addSeparator();
            colours.addItem (9110, "Auto (position ring)");
            m.addSubMenu ("Channel colour", colours);
        }
        m.addItem (8, "MIDI learn: volume", (bool) a.learn);
        m.addItem (9, "MIDI learn: pan", (bool) a.learn);
        m.addSeparator();
        m.addItem (10, "Delete track", (bool) onDeleteTrack);
    }
    else if (code == masterCode)
    {
        m.addSectionHeader ("MASTER");
        m.addItem (31, "Master rack + verdict", (bool) a.openRack);
        m.addItem (32, "Master to unity (0 dB)", (bool) a.masterGain);
        // Enabled even when onPointMaster is unset, since the panel keeps this flag itself and
        // draws the outline from it.
        m.addItem (33, "Point the producer at the master", true, pointedAtMaster);
    }
    else if (busOfCode (code) < (int) song->buses.size())
    {
        m.addSectionHeader (song->buses[(size_t) busOfCode (code)].id.toUpperCase() + " (RETURN)");
        m.addItem (21, "Bus rack (chain)", (bool) a.openRack);
        m.addItem (22, "Mute", (bool) a.toggleMute, (f & 1) != 0);
        m.addItem (23, "Solo", (bool) a.toggleSolo, (f & 2) != 0);
        m.addItem (24, "Return to unity", (bool) a.busGain);
        m.addItem (25, "Delete bus", (bool) onDeleteBus);
    }
    return m;
}

// Carries out a menu id for the strip the menu was opened on. Rack, mute, solo and learn take the
// strip code, whereas busGain and onDeleteBus take a bus index, so those two go through busOfCode:
// code -3 is bus 1.
void MixerPanel::runStripMenu (int code, int r)
{
    auto& a = gestures.actions;
    // Calls a handler if it is set and does nothing otherwise, so an id whose handler is missing
    // is harmless to pass on.
    auto call = [] (auto& f, auto... args) {
        if (f)
            f (args...);
    };
    switch (r)
    {
        case 1: case 21: case 31: call (a.openRack, code); break;
        case 2: call (a.openFace, code); break;
        case 3: case 22: call (a.toggleMute, code); break;
        case 4: case 23: call (a.toggleSolo, code); break;
        case 5: call (a.trackGain, code, 0.0); break;
        case 6: call (a.trackPan, code, 0.0); break;
        case 7: call (onRename, code); break;
        // The flag picks what is learned: false is volume, true is pan.
        case 8: call (a.learn, code, false); break;
        case 9: call (a.learn, code, true); break;
        case 10: call (onDeleteTrack, code); break;
        case 24: call (a.busGain, busOfCode (code), 0.0); break;
        case 25: call (onDeleteBus, busOfCode (code)); break;
        case 32: call (a.masterGain, 0.0); break;
        // The flag is flipped before the handler runs, and flips without one too. Picking the item
        // a second time turns the outline off again.
        case 33:
            pointedAtMaster = ! pointedAtMaster;
            call (onPointMaster);
            break;
        default:
            // The colour travels as text: toDisplayString (false) leaves out the alpha, so ARGB
            // fff0a35c would be sent as "#f0a35c". The Auto item sends a default-constructed
            // string in its place.
            if (r >= 9100 && r <= 9109)
                call (onColour, code, "#" + theme::trackColour (r - 9100).toDisplayString (false).toLowerCase());
            else if (r == 9110)
                call (onColour, code, juce::String());
            break;
    }
    repaint();
}

// Ids are the kind's index plus one, because 0 is what a dismissed menu returns. mouseDown takes
// the one off again.
juce::PopupMenu MixerPanel::busAddMenu()
{
    juce::PopupMenu m;
    m.addSectionHeader ("NEW RETURN BUS");
    for (int i = 0; i < 5; ++i)
        m.addItem (i + 1, busKindLabels[i]);
    return m;
}

// ---- painting ----------------------------------------------------------------

juce::String MixerPanel::layerKey (const Layout& l) const
{
    // Collects what the still pass shows, so that a change in any of it redraws the image.
    // Something new drawn in that pass must be added here, or the old picture stays on screen. An
    // 800 by 400 panel, unscrolled, with 60 px strips starts "800x400/0/60". The song must not be
    // null.
    juce::String key;
    key << l.width << "x" << l.height << "/" << l.scrollX << "/" << l.stripW;
    auto chain = [&key] (const std::vector<SongFx>& fx) {
        // The bypass state is part of the key because the chips are coloured by it; the order of
        // the effects counts as well, as the chips follow it.
        for (auto& e : fx)
            key << "," << e.id << ":" << e.type << (e.bypass ? "-" : "+");
    };
    for (int i = 0; i < l.tracks; ++i)
    {
        const auto& t = song->tracks[(size_t) i];
        key << "|" << t.name << "#" << t.color;
        chain (t.fx);
    }
    for (auto& b : song->buses)
    {
        key << "|b:" << b.id;
        chain (b.fx);
    }
    key << "|m";
    chain (song->master);
    return key;
}

// Needs a song for anything beyond the backdrop. The layout's scrollX is stored back first, so
// later mouse events start from the position that was painted.
void MixerPanel::paint (juce::Graphics& g)
{
    if (song == nullptr)
    {
        theme::backdrop (g, getLocalBounds());
        return;
    }
    const auto l = layout();
    scrollX = l.scrollX;
    // Held values are indexed tracks first, then buses, then the master. Four tracks and two buses
    // need 7: 0 to 3, 4 and 5, and 6. This must come before the live pass, which updates those
    // indices.
    held.ensureSize ((size_t) (l.tracks + l.buses + 1));
    // The strips' still parts (cards, names, chips, wells and scales, the
    // columns and beams) come from a kept image, redrawn when what they show
    // changes; levels, faders, pans, sends and buttons are drawn over it.
    keepLayer (l);
    g.drawImageAt (layer, 0, 0);
    paintScene (g, l, true);
    // Back to both bits, the setting in which paintStrip draws a strip whole.
    stripParts = 3;
}

// Redraws the image when the key or the size differs, and otherwise returns at once. layerRenders
// counts the redraws.
void MixerPanel::keepLayer (const Layout& l)
{
    const auto key = layerKey (l);
    if (key == layerKeyNow && layer.getWidth() == l.width && layer.getHeight() == l.height)
        return;
    // Each side is at least one pixel, as an image needs. It is not cleared, because the still
    // pass begins by painting the backdrop over the bounds.
    layer = juce::Image (juce::Image::RGB, juce::jmax (1, l.width), juce::jmax (1, l.height), false);
    juce::Graphics lg (layer);
    paintScene (lg, l, false);
    stripParts = 3;
    layerKeyNow = key;
    ++layerRenders;
}

// Renders the image ahead of time, so that the next paint finds a matching key and has just the
// live parts left to draw. It takes the same first steps as paint, since a different scrollX would
// give a different key.
void MixerPanel::prepareLayer()
{
    if (song == nullptr || getWidth() < 1 || getHeight() < 1)
        return;
    // as a paint at this size starts
    const auto l = layout();
    scrollX = l.scrollX;
    held.ensureSize ((size_t) (l.tracks + l.buses + 1));
    keepLayer (l);
}

// Runs once for the still parts and once for the live ones. It tells paintStrip which through
// stripParts: 1 is still, 2 is live. Held values are stepped in the live pass alone, so redrawing
// the image does not make the peaks fall faster.
void MixerPanel::paintScene (juce::Graphics& g, const Layout& l, bool live)
{
    stripParts = live ? 2 : 1;
    if (! live)
        theme::backdrop (g, getLocalBounds());
    const int W = getWidth(), H = getHeight(), sw = l.stripW, sh = l.stripH();
    const int nt = l.tracks, nb = l.buses;

    // Track strips, clipped to the track area.
    int hidden = 0;
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (0, 0, juce::jmax (0, l.trackAreaEnd()), H);
        for (int i = 0; i < nt; ++i)
        {
            // Updated before the visibility test, so a track scrolled out of view keeps its peak
            // mark falling and shows the right value when it comes back.
            const float level = levelOf (i);
            const float h = live ? held.update ((size_t) i, level) : silentDb;
            if (! l.trackVisible (i))
            {
                ++hidden;
                continue;
            }
            const auto& t = song->tracks[(size_t) i];
            paintStrip (g, l.trackStrip (i), t.name, channelColour (t, i), t.gainDb, t.pan, level, false, h,
                        flags (i) & 3, true, &t, &t.fx, i);
        }
    }
    if (hidden > 0 && ! live)
    {
        g.setColour (theme::textMute);
        g.setFont (theme::caps (8.0f));
        g.drawText ("+" + juce::String (hidden), l.busLeft() - 40, 8, 30, sh, juce::Justification::centred);
    }
    // Drawn live because the look of the thumb depends on thumbDrag, which is not part of the
    // layer key.
    if (l.overflow() > 0 && live)
    {
        const auto t = l.thumb();
        g.setColour (theme::line.withAlpha (0.45f));
        g.fillRoundedRectangle (8.0f, t.getY() + t.getHeight() / 2.0f - 1.5f, (float) l.barLength(), 3.0f, 1.5f);
        g.setColour (theme::textDim.withAlpha (thumbDrag ? 1.0f : 0.8f));
        auto tf = t.toFloat();
        // While held, the thumb grows by 1.5 px above and below and keeps its centre.
        if (thumbDrag)
            tf = tf.withY (tf.getY() - 1.5f).withHeight (tf.getHeight() + 3.0f);
        g.fillRoundedRectangle (tf, 3.0f);
    }

    // Return buses.
    if (nb > 0 && ! live)
    {
        g.setColour (theme::line);
        g.drawVerticalLine (l.busLeft() - 4, 10.0f, (float) sh);
    }
    for (int k = 0; k < nb; ++k)
    {
        const auto& b = song->buses[(size_t) k];
        const int code = busCode (k);
        const float level = levelOf (code);
        const float h = live ? held.update ((size_t) (nt + k), level) : silentDb;
        // A return has no pan and no sends: showPan false leaves its pan row without a marker, and
        // the null track skips the knobs.
        paintStrip (g, l.busStrip (k), b.id, theme::warn, b.gainDb, 0.0, level, false, h, flags (code) & 3, false,
                    nullptr, &b.fx, code);
        if (live)
            continue;
        g.setColour (theme::warn.withAlpha (0.75f));
        g.setFont (theme::caps (6.5f));
        g.drawText ("RETURN", l.busX (k), sh + 10, sw, 10, juce::Justification::centred);
    }
    if (! live)
    {
        g.setColour (theme::line);
        g.drawVerticalLine (W - sw - 18, 10.0f, (float) sh);
    }

    // The "+" column.
    if (! live)
    {
        const auto pc = l.plusColumn().toFloat();
        g.setColour (theme::panel.withAlpha (0.55f));
        g.fillRoundedRectangle (pc, 5.0f);
        g.setColour (theme::warn.withAlpha (0.35f));
        g.drawRoundedRectangle (pc.getX() + 0.5f, 8.5f, 19.0f, sh - 1.0f, 5.0f, 1.0f);
        g.setColour (theme::warn.withAlpha (0.8f));
        g.setFont (theme::caps (10.0f));
        g.drawText ("+", (int) pc.getX(), 8, 20, 22, juce::Justification::centred);
        juce::GlyphArrangement ga;
        ga.addLineOfText (theme::caps (6.5f), "BUS", 0.0f, 0.0f);
        juce::Path p;
        ga.createPath (p);
        // A quarter turn anticlockwise, so the word reads upwards. The translation comes after the
        // turn and places the start of the baseline.
        p.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi)
                              .translated (pc.getX() + 13.0f, sh / 2.0f + 20.0f));
        g.fillPath (p);
    }

    // The master strip.
    const float masterLevel = levelOf (masterCode);
    const float mh = live ? held.update ((size_t) (nt + nb), masterLevel) : silentDb;
    // The -1 in place of mute and solo bits leaves the two buttons out.
    paintStrip (g, l.masterStrip(), "MASTER", theme::accent.interpolatedWith (theme::text, 0.55f), song->masterGainDb,
                0.0, masterLevel, true, mh, -1, true, nullptr, &song->master, masterCode);

    // Light beams under the strips.
    if (H - (sh + 22) >= 47 && ! live)
    {
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.drawHorizontalLine (sh + 19, 8.0f, (float) W - 8.0f);
        const float top = (float) sh + 22.0f, bh = juce::jmin ((float) H - top - 4.0f, 150.0f);
        // A trapezoid that fades out downwards. Its foot is 32% of its top width: a 64 px strip
        // gives 60 px at the top and 19.2 at the bottom.
        auto beam = [&g, top, bh] (int x, int w, juce::Colour c, float a) {
            const float bw = (w - 4) * 0.32f, cx = x + w / 2.0f;
            juce::Path p;
            p.startNewSubPath ((float) x + 2.0f, top);
            p.lineTo ((float) (x + w) - 2.0f, top);
            p.lineTo (cx + bw / 2.0f, top + bh);
            p.lineTo (cx - bw / 2.0f, top + bh);
            p.closeSubPath();
            g.setGradientFill ({ c.withAlpha (a), 0.0f, top, c.withAlpha (0.0f), 0.0f, top + bh, false });
            g.fillPath (p);
        };
        {
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (0, 0, juce::jmax (0, l.trackAreaEnd()), H);
            for (int i = 0; i < nt; ++i)
                if (l.trackVisible (i))
                    beam (l.trackX (i), sw, channelColour (song->tracks[(size_t) i], i), 0.13f);
        }
        for (int k = 0; k < nb; ++k)
            beam (l.busX (k), sw, theme::warn, 0.09f);
        beam (l.masterX(), sw, theme::accent, 0.15f);
    }

    // The MIDI-learn ring.
    if (! live)
        return;
    // Without a learnTrackOf function the track is -1, which draws no ring.
    const int learnTrack = learnTrackOf ? learnTrackOf() : -1;
    if (learnTrack >= 0 && learnTrack < nt && l.trackVisible (learnTrack))
    {
        // The same zones paintStrip uses for a track, so the ring lies exactly around the fader or
        // the pan row.
        const auto z = stripZones (l.trackStrip (learnTrack), false);
        const bool learnPan = learnPanOf && learnPanOf();
        const auto ring = (learnPan ? z.pan : z.fader).expanded (3).toFloat();
        // A pulse from 0 to 1 and back about every 0.9 seconds (2 pi / 0.007 ms). It follows the
        // clock, so its speed does not depend on how often the panel is painted.
        const float p = 0.5f + 0.5f * std::sin (0.007f * (float) juce::Time::getMillisecondCounter());
        const float gr = 2.0f + 1.5f * p;
        // Three outlines, fainter as they go out, stand in for a glow. At pulse 0 they lie 1, 2
        // and 3 px outside the ring, at pulse 1 they lie 1.75, 3.5 and 5.25 px outside.
        const float alphas[3] = { 0.165f, 0.11f, 0.055f }, grow[3] = { gr / 2.0f, gr, 1.5f * gr };
        for (int i = 0; i < 3; ++i)
        {
            g.setColour (theme::rec.withAlpha (alphas[i]));
            g.drawRoundedRectangle (ring.expanded (grow[i]), 6.5f, 1.4f);
        }
        g.setColour (theme::rec.withAlpha (0.45f + 0.35f * p));
        g.drawRoundedRectangle (ring, 5.0f, 1.6f);
    }

    // Also live, because pointedAtMaster is not in the layer key.
    if (pointedAtMaster)
    {
        const float mx = (float) l.masterX();
        g.setColour (theme::agent.withAlpha (0.9f));
        g.drawRoundedRectangle (mx - 1.5f, 6.5f, sw + 3.0f, sh + 3.0f, 8.0f, 1.6f);
        g.setFont (theme::caps (8.0f));
        g.drawText ("PRODUCER CONTEXT", (int) mx, sh + 11, sw, 12, juce::Justification::centred);
    }
}

// Draws the parts of one strip that stripParts asks for; both passes split r in the same way, so
// the live parts land on the still ones. Some arguments switch parts off: a negative muteSolo the
// buttons, a null track the sends, a null fx the insert chips. code is compared with the gesture's
// target to find the strip being edited.
void MixerPanel::paintStrip (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& name, juce::Colour c,
                             double gainDb, double pan, float levelDb, bool master, float heldDb, int muteSolo,
                             bool showPan, const SongTrack* track, const std::vector<SongFx>* fx, int code)
{
    const auto z = stripZones (r, master);
    const auto rf = r.toFloat();
    const bool still = (stripParts & 1) != 0, live = (stripParts & 2) != 0;
    if (still)
    {
    theme::card (g, rf, master ? theme::panelHi : theme::panel, 7.0f, 1.0f);
    g.setColour (c.withAlpha (master ? 0.04f : 0.05f));
    g.fillRoundedRectangle (rf.reduced (1.0f), 7.0f);
    if (master)
    {
        g.setGradientFill ({ theme::accent.withMultipliedAlpha (0.55f), rf.getX(), 0.0f,
                             theme::accentB.withMultipliedAlpha (0.55f), rf.getRight(), 0.0f, false });
        juce::Path outline;
        outline.addRoundedRectangle (rf.getX() + 0.5f, rf.getY() + 0.5f, rf.getWidth() - 1.0f, rf.getHeight() - 1.0f, 7.0f);
        g.strokePath (outline, juce::PathStrokeType (1.2f));
    }
    // Header and colour bar.
    g.setGradientFill ({ c.withAlpha (0.2f), 0.0f, rf.getY(), c.withAlpha (0.02f), 0.0f, rf.getY() + 22.0f, false });
    fillTopRounded (g, rf.withHeight (22.0f), 7.0f, true);
    g.setColour (c.withAlpha (0.9f));
    g.fillRoundedRectangle (rf.getX() + 10.0f, rf.getY() + 1.5f, rf.getWidth() - 20.0f, 2.5f, 1.25f);
    g.setColour (c.brighter (0.15f));
    g.setFont (master ? theme::caps (9.5f) : theme::ui (10.5f, juce::Font::bold));
    g.drawText (name, z.name, juce::Justification::centred, true);

    }

    // Pan row.
    if (! z.pan.isEmpty())
    {
        const auto row = z.pan.toFloat().reduced (4.0f, 2.0f);
        if (still)
        {
        g.setColour (theme::inset);
        g.fillRoundedRectangle (row, 4.0f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.drawRoundedRectangle (row.reduced (0.5f), 4.0f, 1.0f);
        g.setColour (theme::grid.brighter (0.12f));
        g.drawVerticalLine ((int) row.getCentreX(), row.getY() + 2.0f, row.getBottom() - 2.0f);
        }
        if (showPan && ! master && live)
        {
            // Maps pan from -1..1 onto the row: 0 is the middle, where the still line is, and 0.5
            // lies at 75% of the width.
            const float px = row.getX() + ((float) pan * 0.5f + 0.5f) * row.getWidth();
            g.setColour (c.withAlpha (0.3f));
            g.fillRoundedRectangle (px - 4.0f, row.getY(), 8.0f, row.getHeight(), 3.0f);
            g.setColour (c.brighter (0.35f));
            g.fillRoundedRectangle (px - 1.25f, row.getY() + 1.5f, 2.5f, row.getHeight() - 3.0f, 1.25f);
        }
    }

    // Mute and solo.
    if (muteSolo >= 0 && z.muteSolo.getHeight() >= 12 && live)
    {
        const auto mc = z.muteSolo.toFloat().getCentre();
        button (g, { mc.x - 20.0f, mc.y - 6.0f, 18.0f, 12.0f }, "M", muteColour, (muteSolo & 1) != 0);
        button (g, { mc.x + 2.0f, mc.y - 6.0f, 18.0f, 12.0f }, "S", theme::good, (muteSolo & 2) != 0);
    }

    // Send knobs.
    const int nb = song != nullptr ? (int) song->buses.size() : 0;
    if (track != nullptr && nb > 0 && ! z.sends.isEmpty() && live)
    {
        // Whole-pixel cells, one per bus in the song's order; a remainder stays empty on the
        // right. 50 px for three buses gives cells of 16 and leaves 2.
        const int cellW = z.sends.getWidth() / nb;
        for (int k = 0; k < nb; ++k)
        {
            auto cell = juce::Rectangle<int> (z.sends.getX() + k * cellW, z.sends.getY(), cellW, z.sends.getHeight())
                            .getIntersection (z.sends);
            const auto& id = song->buses[(size_t) k].id;
            const double v = sendLevel (*track, id);
            const auto box = cell.toFloat().withSizeKeepingCentre (15.0f, 15.0f);
            const float cx = box.getCentreX(), cy = box.getCentreY();
            g.setColour (theme::inset);
            arc (g, cx, cy, 6.5f, 225.0f, 495.0f, 2.6f);
            // A value of -99 or less counts as no send: the ring stays empty and the letter is
            // dim.
            if (v > -99.0)
            {
                g.setColour (theme::warn.withAlpha (0.9f));
                // The arc fills clockwise from 225 degrees, so a fraction of 0.5 ends at 360,
                // straight up. The half degree minimum keeps a dot visible at the very bottom of
                // the range.
                arc (g, cx, cy, 6.5f, 225.0f, 225.0f + juce::jmax (0.5f, sendFraction (v) * 270.0f), 2.2f);
            }
            g.setColour (theme::warn.withAlpha (v > -99.0 ? 0.85f : 0.28f));
            g.setFont (theme::caps (5.8f));
            g.drawText (id.substring (0, 1).toUpperCase(), box, juce::Justification::centred, false);
            // The figure appears above the knob that is being dragged, once its value has changed.
            // Track code and bus index must both match, or the figure would show on other strips
            // too.
            if (gestures.mode() == MixerGestures::Mode::send && gestures.sendChanged() && gestures.target() == code
                && gestures.sendBus() == k && v > -99.0)
            {
                g.setColour (theme::warn);
                g.setFont (theme::mono (8.5f, juce::Font::bold));
                g.drawText (juce::String (v, 1), cell.getX(), z.sends.getY() - 13, cell.getWidth(), 11,
                            juce::Justification::centred, false);
            }
        }
    }

    // Insert chips (the master shows its VU in their place above).
    if (! z.inserts.isEmpty() && fx != nullptr && still)
    {
        const auto A = z.inserts.reduced (3, 2);
        const int n = (int) fx->size();
        if (n > 0)
        {
            const int shown = juce::jmin (n, 3);
            // At most three chips, 2 px apart, with 12 px kept for the "+n" when there are more.
            // For 62 px and five effects: (62 - 12 - 4) / 3 = 15 px a chip, which leaves 11 px for
            // "+2".
            const int chipW = (A.getWidth() - (n >= 4 ? 12 : 0) - 2 * shown + 2) / shown;
            int x = A.getX();
            for (int i = 0; i < shown; ++i)
            {
                const auto& e = (*fx)[(size_t) i];
                const int w = juce::jmin (chipW, A.getRight() - x);
                if (w <= 0)
                    break;
                const juce::Rectangle<float> chip ((float) x, (float) A.getY(), (float) w, (float) A.getHeight());
                g.setGradientFill ({ juce::Colour (0xff262c3eu), 0.0f, chip.getY(), juce::Colour (0xff1a1f2cu), 0.0f,
                                     chip.getBottom(), false });
                g.fillRoundedRectangle (chip, 3.0f);
                g.setColour (juce::Colours::black.withAlpha (0.45f));
                g.drawRoundedRectangle (chip, 3.0f, 0.8f);
                const float my = chip.getCentreY();
                if (! e.bypass)
                {
                    g.setColour (theme::good.withAlpha (0.35f));
                    g.fillEllipse (chip.getX() + 1.5f, my - 2.5f, 5.0f, 5.0f);
                    g.setColour (theme::good);
                }
                else
                    g.setColour (theme::textMute.withAlpha (0.35f));
                // Both branches above leave their colour set for this dot; an active effect also
                // has a paler halo behind it.
                g.fillEllipse (chip.getX() + 2.75f, my - 1.25f, 2.5f, 2.5f);
                g.setColour (e.bypass ? theme::textMute : theme::text.withAlpha (0.85f));
                g.setFont (theme::mono (6.8f, juce::Font::bold));
                g.drawText (chipLabel (e.id, e.type), chip.withTrimmedLeft (5.0f), juce::Justification::centred, false);
                x += w + 2;
            }
            if (n > 3)
            {
                g.setColour (theme::textDim);
                g.setFont (theme::mono (7.0f, juce::Font::bold));
                g.drawText ("+" + juce::String (n - 3), x, A.getY(), A.getRight() - x, A.getHeight(),
                            juce::Justification::centred, false);
            }
        }
        else
        {
            g.setColour (juce::Colours::white.withAlpha (0.035f));
            g.fillRoundedRectangle (A.toFloat(), 3.0f);
            g.setColour (theme::textMute.withAlpha (0.4f));
            g.setFont (theme::caps (5.8f));
            g.drawText ("INSERTS", A, juce::Justification::centred, false);
        }
    }

    // Live only, because paintVu moves the needle by one step per call.
    if (master && live)
        paintVu (g, z.vu, levelDb);

    // Gain readout.
    if (live)
    {
    g.setFont (theme::mono (9.0f, juce::Font::bold));
    // The figure is the fader's gain, but its colour warns about the signal: it turns to the bad
    // colour when the level passes -3 dB.
    g.setColour (levelDb > -3.0f ? theme::bad : master ? theme::text.withAlpha (0.9f) : theme::textDim);
    g.drawText (juce::String (gainDb, 1) + " dB", z.readout, juce::Justification::centred, false);
    }

    // Fader well, scale, cap and meter.
    const auto F = z.fader.toFloat();
    // 15 px of the width belong to the meter: a column of 12 and a gap of 3. A 40 px zone leaves a
    // 25 px well. Anything too small for that is not drawn at all.
    if (F.getHeight() > 8.0f && F.getWidth() > 15.0f)
    {
        const float Ww = F.getWidth() - 15.0f;
        const juce::Rectangle<float> well (F.getX(), F.getY(), Ww, F.getHeight());
        // Scale marks and cap share this mapping, so the cap's position always reads correctly
        // against the marks. The master flag is passed on, so marks and cap use the master's
        // mapping there.
        auto yOf = [&] (double db) { return faderYOf (F, db, master); };
        if (still)
        {
        g.setColour (theme::inset);
        g.fillRoundedRectangle (well, 4.0f);
        g.setGradientFill ({ juce::Colours::black.withAlpha (0.4f), 0.0f, F.getY(), juce::Colours::transparentBlack,
                             0.0f, F.getY() + 8.0f, false });
        fillTopRounded (g, well.withHeight (juce::jmin (8.0f, well.getHeight())), 4.0f, true); // the fade ends 8 px down
        g.setFont (theme::mono (6.5f));
        for (int mark : { 0, -6, -12, -18 })
        {
            const float y = yOf (mark);
            g.setColour (mark == 0 ? theme::textMute : theme::grid);
            g.drawHorizontalLine ((int) y, well.getX() + 1.0f, well.getRight() - 1.0f);
            g.setColour (mark == 0 ? theme::textMute : theme::textMute.withAlpha (0.7f));
            g.drawText (juce::String (mark), juce::Rectangle<float> (well.getX() - 10.0f, y - 4.0f, 9.0f, 8.0f),
                        juce::Justification::centredRight, false);
        }
        g.setColour (theme::grid.withAlpha (0.5f));
        for (int mark : { -3, -9, -15 })
            g.drawHorizontalLine ((int) yOf (mark), well.getX() + 1.0f, well.getX() + 4.0f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRoundedRectangle (well.getCentreX() - 1.0f, F.getY() + 3.0f, 2.0f, F.getHeight() - 6.0f, 1.0f);
        }
        if (live)
        {
        const float capY = yOf (gainDb);
        g.setColour (c.withAlpha (0.16f));
        // The tint runs from 4 px under the cap position to 2 px above the bottom of the well. The
        // clamp keeps the height from going negative when the cap is at the lower end.
        g.fillRoundedRectangle (well.getX() + 2.0f, capY + 4.0f, Ww - 4.0f, juce::jmax (0.0f, F.getBottom() - capY - 6.0f), 3.0f);
        const juce::Rectangle<float> cap (well.getX() - 1.0f, capY - 7.0f, Ww + 2.0f, 15.0f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRoundedRectangle (cap.translated (0.0f, 1.5f), 4.0f);
        g.setGradientFill ({ juce::Colour (0xff3a4054u), 0.0f, cap.getY(), juce::Colour (0xff181c28u), 0.0f,
                             cap.getBottom(), false });
        g.fillRoundedRectangle (cap, 4.0f);
        g.setColour (juce::Colours::white.withAlpha (0.14f));
        g.drawHorizontalLine ((int) cap.getY() + 1, cap.getX() + 3.0f, cap.getRight() - 3.0f);
        g.setColour (c.withAlpha (0.95f));
        g.fillRoundedRectangle (cap.getX() + 2.5f, cap.getCentreY() - 1.25f, cap.getWidth() - 5.0f, 2.5f, 1.25f);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawRoundedRectangle (cap, 4.0f, 1.0f);

        // The meter column: clip light, bar, peak mark.
        const juce::Rectangle<float> col (F.getRight() - 12.0f, F.getY(), 12.0f, F.getHeight());
        // Tests the held peak, not the level, so a short clip stays visible for as long as its
        // peak is held.
        const bool clip = heldDb > -0.05f;
        const juce::Rectangle<float> light (col.getX(), col.getY(), col.getWidth(), 7.0f);
        g.setColour (clip ? theme::bad : juce::Colour (0xff2c1218u));
        g.fillRoundedRectangle (light, 2.0f);
        if (clip)
        {
            g.setColour (theme::bad.withAlpha (0.4f));
            g.drawRoundedRectangle (light.expanded (1.5f), 3.0f, 1.2f);
        }
        // What the clip light leaves: in a column of 100 px the light takes 7, the gap 2 and the
        // bar 91. The clamp covers zones shorter than the light.
        const juce::Rectangle<float> bar (col.getX(), light.getBottom() + 2.0f, col.getWidth(),
                                          juce::jmax (0.0f, col.getBottom() - light.getBottom() - 2.0f));
        // The limits themselves belong to the lower colour: -3 dB is still meterHi and -10 dB
        // still meterLo.
        const auto hi = levelDb > -3.0f ? theme::bad : levelDb > -10.0f ? theme::meterHi : theme::meterLo;
        theme::ledMeter (g, bar, meterFraction (levelDb), theme::meterLo, hi, true);
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.drawRoundedRectangle (bar, 2.0f, 0.8f);
        if (heldDb > -47.0f)
        {
            // Measured up from the bottom with the same fraction as the bar, so the mark sits on
            // the bar's top edge when level and peak are equal.
            const float y = bar.getBottom() - meterFraction (heldDb) * bar.getHeight();
            g.setColour (heldDb > -3.0f ? theme::bad : theme::text.withAlpha (0.9f));
            g.fillRect (bar.getX() - 1.0f, y - 1.0f, bar.getWidth() + 2.0f, 2.0f);
        }
        }
    }

    // Foot.
    if (still)
    {
    const juce::Rectangle<float> foot (rf.getX() + 1.5f, rf.getBottom() - 6.5f, rf.getWidth() - 3.0f, 5.0f);
    g.setColour (c.withAlpha (master ? 0.6f : 0.8f));
    fillTopRounded (g, foot, 6.0f, false);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawHorizontalLine ((int) foot.getY(), foot.getX() + 3.0f, foot.getRight() - 3.0f);
    }
}

// Draws the needle instrument and moves the needle one step towards levelDb. An empty zone returns
// before that step.
void MixerPanel::paintVu (juce::Graphics& g, juce::Rectangle<int> z, float levelDb)
{
    if (z.isEmpty())
        return;
    // The minimum sizes match the margins taken off, so a tiny zone gives a face of zero size and
    // not a negative one.
    const juce::Rectangle<float> face ((float) z.getX() + 2.0f, (float) z.getY() + 1.0f,
                                       (float) juce::jmax (4, z.getWidth()) - 4.0f, (float) juce::jmax (2, z.getHeight()) - 2.0f);
    const float v = vu.step (levelDb);
    g.setGradientFill ({ juce::Colour (0xff222941u), 0.0f, face.getY(), juce::Colour (0xff10141fu), 0.0f,
                         face.getBottom(), false });
    g.fillRoundedRectangle (face, 4.0f);
    // The needle turns about a point 8 px below the face, which gives a flatter sweep than a pivot
    // inside it.
    const float px = face.getCentreX(), py = face.getBottom() + 8.0f;
    // The smaller of two limits. The height limit puts the top of the sweep 6 px under the face's
    // upper edge. The width limit keeps the tip, at R - 4, 2 px inside the sides at 45 degrees
    // (sine 0.707). A face of 60 by 40 gives 42 and about 43.6, so R is 42.
    const float R = juce::jmin (face.getHeight() + 2.0f, (face.getWidth() / 2.0f - 2.0f) / 0.707f + 4.0f);
    {
        juce::Graphics::ScopedSaveState save (g);
        // The clip hides the lower part of the needle, which starts at the pivot outside the face.
        g.reduceClipRegion (face.toNearestInt());
        // Polar to screen: 0 degrees is straight above the pivot and positive angles go right. y
        // is subtracted because it grows downwards. 45 degrees at radius 10 is about 7.1 right and
        // 7.1 up.
        auto at = [px, py] (float deg, float radius) {
            const float a = juce::degreesToRadians (deg);
            return juce::Point<float> (px + radius * std::sin (a), py - radius * std::cos (a));
        };
        juce::Path red;
        // The red zone runs from the angle of 0 dB to the 45 degree end, so it moves with the
        // scale if angleOf changes.
        red.addCentredArc (px, py, R - 2.0f, R - 2.0f, 0.0f, juce::degreesToRadians (VuNeedle::angleOf (0.0f)),
                           juce::degreesToRadians (45.0f), true);
        g.setColour (theme::bad.withAlpha (0.55f));
        g.strokePath (red, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        for (int mark : { -20, -10, -6, -3, 0, 3 })
        {
            const float a = VuNeedle::angleOf ((float) mark);
            g.setColour (mark >= 0 ? theme::bad.withAlpha (0.8f) : theme::textMute.withAlpha (0.8f));
            g.drawLine (juce::Line<float> (at (a, R - 7.0f), at (a, R - 2.5f)), mark == 0 ? 1.4f : 0.9f);
        }
        const float a = VuNeedle::angleOf (v);
        const auto tip = at (a, R - 4.0f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawLine (juce::Line<float> ({ px + 1.0f, py + 1.0f }, tip.translated (1.0f, 1.0f)), 1.6f);
        g.setColour (juce::Colour (0xffe8e2cfu));
        g.drawLine (juce::Line<float> ({ px, py }, tip), 1.4f);
        const auto dot = at (a, R - 5.5f);
        g.setColour (v >= 0.0f ? theme::bad : theme::accent);
        g.fillEllipse (dot.x - 1.5f, dot.y - 1.5f, 3.0f, 3.0f);
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.fillRoundedRectangle (face.withHeight (face.getHeight() * 0.42f), 4.0f);
    }
    g.setColour (theme::textMute.withAlpha (0.8f));
    g.setFont (theme::caps (6.0f));
    g.drawText ("VU", face.reduced (4.0f, 2.0f), juce::Justification::bottomLeft, false);
    g.setColour (theme::accent.withAlpha (0.3f));
    g.drawRoundedRectangle (face, 4.0f, 1.0f);
}

} // namespace veskdaw::mix
