/*
 * Draws one track as a header and a body of clips, notes and automation curves, and turns pointer
 * input into callbacks. The body is kept as an image: setters mark it dirty, paint redraws it when
 * it is stale or has another size, and the playhead and drag previews go on top. The track and the
 * diff are borrowed pointers, so tick, paint and the press, drag and release handlers call
 * refreshBindings before using them. tick moves the meters and drives the fades; until its first
 * call, ghosts are drawn fully settled.
 */
#include "TrackLane.h"
#include <song/RunSettings.h>

#include "BarShapes.h"
#include "LaneMenus.h"
#include "commands/look/Theme.h"
#include "song/PayloadRoot.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// Shared by all lanes. A negative value leaves the choice to the run settings, 1 forces still
// drawing and any other value forces animation.
int instantOverride = -1;

// Eases 0..1 with flat ends: 0.25 gives 0.156 and 0.5 gives 0.5. Callers cap t at 1 first, because
// the curve falls again beyond it (1.5 gives 0).
float smoothstep (float t) { return t * t * (3.0f - 2.0f * t); }

// Unsigned subtraction stays right when the millisecond counter wraps: now 10 and then 20 before
// the wrap give 30. A `then` that lies ahead of `now` gives a huge number, which callers see as
// long past.
juce::uint32 since (juce::uint32 now, juce::uint32 then) { return now - then; }

// Both edges count as visible: a note that ends exactly at v or starts exactly at e passes.
bool inView (const veskdaw::SongNote& n, double v, double e) { return ! (n.start + n.len < v || n.start > e); }

// Note bars are small rounded shapes drawn by the thousand: rectangles in
// one fill each (BarShapes), never paths.
void fillBar (juce::Graphics& g, float x, float y, float w, float h, float r) { veskdaw::bars::fill (g, { x, y, w, h }, r); }

void edgeBar (juce::Graphics& g, float x, float y, float w, float h, float r, float t) { veskdaw::bars::edge (g, { x, y, w, h }, r, t); }
} // namespace

bool TrackLane::instant()
{
    const bool fromEnv = veskdaw::runSettings().stillFrames();
    return instantOverride < 0 ? fromEnv : instantOverride == 1;
}

void TrackLane::setInstantForTesting (int mode) { instantOverride = mode; }

TrackLane::TrackLane()
{
    // The panel has rounded corners, so whatever lies behind the lane has to be painted too.
    setOpaque (false);
    muteButton.setComponentID ("mute");
    soloButton.setComponentID ("solo");
    // The button flips its state before onClick runs, so the handlers below read and report the
    // new state.
    muteButton.setClickingTogglesState (true);
    soloButton.setClickingTogglesState (true);
    for (auto* s : { &volumeSlider, &panSlider })
    {
        s->setSliderStyle (juce::Slider::LinearHorizontal);
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // A double click returns to 0, which is unity gain for the volume and the centre for the
        // pan.
        s->setDoubleClickReturnValue (true, 0.0);
    }
    volumeSlider.setRange (-24.0, 6.0, 0.1);
    panSlider.setRange (-1.0, 1.0, 0.01);
    volumeSlider.setValue (0.0, juce::dontSendNotification);
    panSlider.setValue (0.0, juce::dontSendNotification);
    // A single click does not open the editor, a double click does, and losing the focus keeps the
    // typed text instead of discarding it.
    nameLabel.setEditable (false, true, false);
    nameLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    nameLabel.setColour (juce::Label::textColourId, theme::text);
    nameLabel.setTooltip ("double-click to rename");
    for (juce::Component* c : std::initializer_list<juce::Component*> { &muteButton, &soloButton, &volumeSlider,
                                                                        &panSlider, &nameLabel })
        addAndMakeVisible (c);

    nameLabel.onTextChange = [this] {
        // Spaces at both ends are cut, and a name that is blank after that is not reported.
        const auto t = nameLabel.getText().trim();
        if (t.isNotEmpty() && onRename)
            onRename (t);
    };
    muteButton.onClick = [this] { if (onMute) onMute (muteButton.getToggleState()); };
    soloButton.onClick = [this] { if (onSolo) onSolo (soloButton.getToggleState()); };
    volumeSlider.onValueChange = [this] { if (onVolume) onVolume (volumeSlider.getValue()); };
    panSlider.onValueChange = [this] { if (onPan) onPan (panSlider.getValue()); };
    // Peaks can arrive after a clip was first drawn, so the lane listens for them. The destructor
    // has to undo this, since the cache is shared and would otherwise call a lane that is gone.
    PeakCache::shared().addChangeListener (this);
}

TrackLane::~TrackLane()
{
    PeakCache::shared().removeChangeListener (this);
    takePeakDb = nullptr;
    meterLevels.meterDb = -100.0f;
}

void TrackLane::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Only clips show waveforms, so a lane without clips keeps its body image when the peak cache
    // changes.
    if (track != nullptr && ! track->audioClips.empty())
        markDirty();
}

// Only raises a flag and asks for a paint. The body is drawn in the next paint, so several setters
// in a row cost one redraw.
void TrackLane::markDirty()
{
    cacheDirty = true;
    repaint();
}

// Keeps the pointer and does not copy the track, so the track has to outlive its use here or be
// replaced through set or getTrack. A null track leaves the controls at their last values and only
// redraws the lane.
void TrackLane::set (const veskdaw::SongTrack* t, double total)
{
    track = t;
    totalBeats = total;
    if (t != nullptr)
    {
        const auto c = trackCol();
        panSlider.setVisible (t->source.kind != "bus");
        // The values come from the song, so no notification is sent. Otherwise filling in the
        // sliders would return through onVolume and onPan as edits by the user.
        volumeSlider.setValue (t->gainDb, juce::dontSendNotification);
        panSlider.setValue (t->pan, juce::dontSendNotification);
        nameLabel.setText (t->name, juce::dontSendNotification);
        nameLabel.setColour (juce::Label::textColourId, c);
        volumeSlider.setColour (juce::Slider::trackColourId, c.withAlpha (0.7f));
        panSlider.setColour (juce::Slider::trackColourId, c.withAlpha (0.45f));
        volumeSlider.setTitle (t->name + " volume");
        panSlider.setTitle (t->name + " pan");
        muteButton.setTitle (t->name + " mute");
        soloButton.setTitle (t->name + " solo");
        // The header layout depends on whether the track is a bus, so the controls are placed
        // again even though the size is the same.
        resized();
    }
    markDirty();
}

void TrackLane::setView (double start, double ppb)
{
    // An unchanged view returns early and keeps the body image, so the owner can pass the same
    // view repeatedly at no cost.
    if (std::abs (viewStart - start) < 1e-9 && std::abs (pixelsPerBeat - ppb) < 1e-9)
        return;
    viewStart = start;
    pixelsPerBeat = ppb;
    markDirty();
}

void TrackLane::setSelected (bool isSelected)
{
    if (selected == isSelected)
        return;
    selected = isSelected;
    markDirty();
}

// Redraws even when the pointer is the same, because the contents behind it may have changed. Null
// means there is no diff.
void TrackLane::setDiff (const TrackDiff* d)
{
    diff = d;
    markDirty();
}

LaneGeometry TrackLane::geometry() const
{
    LaneGeometry g;
    // drawingSize is set while prepareSize draws for another size, and it then stands in for the
    // component's own. At zero the real size counts.
    g.width = drawingSize.x > 0 ? drawingSize.x : getWidth();
    g.height = drawingSize.y > 0 ? drawingSize.y : getHeight();
    g.viewStart = viewStart;
    g.pixelsPerBeat = pixelsPerBeat;
    g.totalBeats = totalBeats;
    return g;
}

// Only the band takes the pointer. Above and below it a press goes to whatever lies behind the
// lane.
bool TrackLane::hitTest (int, int y) { return y >= bandTop && y < bandBottom; }

void TrackLane::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    wheel (e.x, w.deltaX, w.deltaY, e.mods.isCtrlDown() || e.mods.isCommandDown(), e.mods.isShiftDown());
}

// Sends the wheel to the first taker. Zoom with shift goes to the row heights, and so does a wheel
// over the header, where the zoom flag is passed along. What is left goes to the timeline with the
// beat under the pointer, which serves as the zoom anchor.
void TrackLane::wheel (int x, float deltaX, float deltaY, bool zoom, bool shift)
{
    // A sideways wheel counts only when there is no vertical movement, and its sign is turned
    // round.
    const double d = deltaY != 0.0f ? deltaY : -deltaX;
    if (zoom && shift && onRowsWheel)
        return onRowsWheel (d, true);
    if (x <= 209 && onRowsWheel)
        return onRowsWheel (d, zoom);
    // A plain vertical wheel is offered to the lane list first. When that returns false, the
    // movement goes on to the timeline.
    if (! zoom && ! shift && deltaY != 0.0f && onScrollLanes && onScrollLanes (deltaY))
        return;
    if (onWheel)
        onWheel (beatAtX (x), d, zoom);
}

// Four lines: the CTX mark, the kind, the track's name and the clip's index. The mark on the first
// line is what isInterestedInDragSource turns away.
juce::String TrackLane::clipDragText (const juce::String& trackName, int clip)
{
    return "CTX\nclip\n" + trackName + "\n" + juce::String (clip);
}

// Takes drags whose text has a line break, apart from those marked CTX, which the lanes start
// themselves for tracks and clips. Without that test a lane would accept another lane as if it
// were a sound.
bool TrackLane::isInterestedInDragSource (const SourceDetails& d)
{
    const auto text = d.description.toString();
    return text.containsChar ('\n') && ! text.startsWith ("CTX\n");
}

void TrackLane::itemDragEnter (const SourceDetails&)
{
    highlight = true;
    repaint();
}

void TrackLane::itemDragExit (const SourceDetails&)
{
    highlight = false;
    repaint();
}

void TrackLane::itemDropped (const SourceDetails& d)
{
    highlight = false;
    repaint();
    const auto lines = juce::StringArray::fromLines (d.description.toString());
    // At least two lines are needed, since the first two are handed to the callback. Further lines
    // are ignored.
    if (lines.size() < 2 || ! onRailDrop)
        return;
    // A drop on the header means the start of the song. In the body the beat is kept at 0 or later
    // but is not snapped to the grid.
    const double beat = d.localPosition.x < 210 ? 0.0 : std::max (0.0, beatAtX (d.localPosition.x));
    onRailDrop (lines[0], lines[1], beat);
}

// Places the header controls and decides which of them show. It also runs from set and setBand,
// because the kind of track and the band change the result without a change of size.
void TrackLane::resized()
{
    const bool bus = track != nullptr && track->source.kind == "bus";
    const auto l = headerLayout (getWidth(), getHeight(), bus);
    nameLabel.setBounds (l.name);
    muteButton.setBounds (l.mute);
    soloButton.setBounds (l.solo);
    volumeSlider.setBounds (l.volume);
    panSlider.setBounds (l.pan);
    // A control shows only when it lies wholly inside the band. Child components paint on their
    // own, so the clip that paint sets on the lane would not cut them.
    const auto inBand = [this] (juce::Rectangle<int> r) { return r.getY() >= bandTop && r.getBottom() <= bandBottom; };
    nameLabel.setVisible (inBand (l.name));
    muteButton.setVisible (inBand (l.mute));
    soloButton.setVisible (inBand (l.solo));
    volumeSlider.setVisible (l.volumeVisible && inBand (l.volume));
    panSlider.setVisible (l.panVisible && inBand (l.pan));
}

// The band is the range of y in which the lane shows and takes the pointer. The body image covers
// the full height whatever the band is, so it stays valid and only the clip moves.
void TrackLane::setBand (int top, int bottom)
{
    if (top == bandTop && bottom == bandBottom)
        return;
    bandTop = top;
    bandBottom = bottom;
    resized();
    repaint();
}

// Asks the owner for the current track and diff, so that a pointer into a replaced song is not
// used. Only addresses are compared: a change made in place needs set, setDiff or markDirty. It
// marks the body dirty without asking for a repaint, and it leaves the controls as they are.
void TrackLane::refreshBindings()
{
    if (getTrack)
    {
        auto* t = getTrack();
        if (t != track)
        {
            track = t;
            cacheDirty = true;
        }
    }
    if (getDiff)
    {
        auto* d = getDiff();
        if (d != diff)
        {
            diff = d;
            cacheDirty = true;
        }
    }
}

bool TrackLane::hasNoteChanges() const
{
    // Only notes count here. A diff that holds nothing but automation does not dim the existing
    // notes.
    return diff != nullptr && (! diff->added.empty() || ! diff->removed.empty());
}

// ---- ghost clock ---------------------------------------------------------

void TrackLane::observeDimTarget (juce::uint32 now)
{
    const bool has = hasNoteChanges();
    if (! dimKnown)
    {
        // The first look sets the dimming without a fade: the start is put 180 ms back, so the
        // fade counts as finished.
        dimKnown = true;
        dimTarget = has;
        dimFrom = has ? 1.0f : 0.0f;
        dimStartMs = now - 180;
        return;
    }
    if (has != dimTarget)
    {
        // A change in the middle of a fade goes on from the present value. Turned round after 90
        // ms, it starts back from 0.5 instead of jumping to 1. The value has to be read first,
        // because dimKAt uses the target and the start time that the next lines overwrite.
        dimFrom = dimKAt (now);
        dimTarget = has;
        dimStartMs = now;
    }
}

void TrackLane::stampGhosts (juce::uint32 now)
{
    if (diff == nullptr || instant())
        return;
    // Before the first tick the stamps are put 240 ms back, so ghosts already there when the lane
    // appears do not fade in.
    const juce::uint32 stamp = ticking ? now : now - 240;
    auto add = [&] (const juce::String& key) {
        // emplace keeps an existing stamp, so drawing the body again does not restart a fade. Only
        // a new key extends the time during which tick keeps redrawing.
        if (ghostStamps.emplace (key, stamp).second && ticking)
            animateUntilMs = std::max (animateUntilMs, stamp + 240);
    };
    for (const auto& n : diff->added)
        add (noteKey (n));
    // The prefixes R and C keep removed notes and curves apart from an added note with the same
    // key. ghostA has to be asked with keys built in the same way.
    for (const auto& n : diff->removed)
        add ("R" + noteKey (n));
    for (const auto& a : diff->automation)
        add ("C" + a.target);
}

// Opacity of a ghost: it eases from 0 to 1 over 240 ms, so 120 ms after the stamp it is 0.5.
// Unknown keys count as fully visible.
float TrackLane::ghostA (const juce::String& key, juce::uint32 now) const
{
    if (instant() || ! ticking)
        return 1.0f;
    auto it = ghostStamps.find (key);
    if (it == ghostStamps.end())
        return 1.0f;
    return smoothstep (std::min ((float) since (now, it->second) / 240.0f, 1.0f));
}

// How far the existing notes are dimmed, from 0 for normal to 1 for fully dimmed. Without
// animation it jumps straight to the end value.
float TrackLane::dimKAt (juce::uint32 now) const
{
    if (instant() || ! ticking)
        return hasNoteChanges() ? 1.0f : 0.0f;
    const float target = dimTarget ? 1.0f : 0.0f;
    return dimFrom + (target - dimFrom) * smoothstep (std::min ((float) since (now, dimStartMs) / 180.0f, 1.0f));
}

// True while this lane has freshly landed notes whose colour is still blending. A start time of 0
// means there is nothing to settle, and lanes whose track name is not in the landed list are left
// out so that they need no redraw.
bool TrackLane::settleLive (juce::uint32 now) const
{
    if (! getSettle || track == nullptr)
        return false;
    auto* w = getSettle();
    if (w == nullptr || w->startMs == 0 || since (now, w->startMs) >= 470)
        return false;
    return w->landed.count (track->name) > 0;
}

// ---- tick ------------------------------------------------------------------

int TrackLane::playheadX (double beat) const
{
    // Only the repaint areas in tick use this. The result is in lane coordinates and can lie
    // outside the lane when the playhead is out of view.
    const auto g = geometry();
    return (int) (float) (g.contentX() + (beat - viewStart) * g.effPpb());
}

void TrackLane::tick()
{
    // Turns on the fades: from here on new ghosts are stamped with the present time and ghostA and
    // dimKAt follow the clock.
    ticking = true;
    refreshBindings();
    // Once the diff is gone its stamps go too, so a later diff with the same notes fades in again.
    if (diff == nullptr && ! ghostStamps.empty())
    {
        ghostStamps.clear();
        animateUntilMs = 0;
    }
    const auto geo = geometry();
    const auto body = juce::Rectangle<int> (geo.contentX(), 4, geo.bodyWidth(), geo.bodyHeight());
    if (! instant())
    {
        const auto now = clock();
        observeDimTarget (now);
        // The image is redrawn while a ghost fade, the 180 ms dimming or the settling of landed
        // notes is running. Outside these times a tick leaves it alone.
        if (now < animateUntilMs || since (now, dimStartMs) < 180 || settleLive (now))
        {
            cacheDirty = true;
            repaint (body);
        }
    }
    if (takePeakDb)
    {
        const float peak = takePeakDb();
        // The level jumps up at once and falls gradually: from -10 dB with a new peak of -30 dB,
        // one tick gives -8.5 - 4.5 - 0.3 = -13.3 dB.
        auto& m = meterLevels;
        // both fall to the floor of -100 dB and rest there (nothing left to repaint)
        m.meterDb = peak > m.meterDb ? peak : juce::jmax (-100.0f, 0.85f * m.meterDb + 0.15f * peak - 0.3f);
        // The hold mark rests for 30 ticks after its last rise and then sinks by 0.9 dB a tick
        // until a louder peak lifts it.
        if (peak > m.holdDb)
        {
            m.holdDb = peak;
            m.holdTicks = 0;
        }
        else if (m.holdTicks >= 30)
            m.holdDb = juce::jmax (-100.0f, m.holdDb - 0.9f);
        else
            ++m.holdTicks;
    }
    const auto& m = meterLevels;
    // The comparison is with the levels last painted, not with those of the last tick, so a slow
    // drift still leads to a repaint once it adds up to a quarter of a dB.
    if (std::abs (m.meterDb - m.paintedDb) > 0.25f || std::abs (m.holdDb - m.paintedHoldDb) > 0.25f)
        repaint (0, 0, 210, getHeight());
    if (playheadBeat != paintedPlayhead)
    {
        // Both the old and the new place are repainted. The strip runs from 76 pixels left of the
        // playhead to 6 right of it, which covers the 72 pixel trail of lit notes and the glow
        // around the line.
        repaint (playheadX (paintedPlayhead) - 76, 0, 82, getHeight());
        repaint (playheadX (playheadBeat) - 76, 0, 82, getHeight());
    }
}

// ---- paint -----------------------------------------------------------------

namespace
{
// The lane's panel behind header and body: it depends on the size only.
juce::Image lanePanel (int w, int h)
{
    const auto C = juce::Rectangle<float> (1.0f, 1.0f, (float) std::max (w - 2, 0), (float) std::max (h - 2, 0));
    juce::Image panel (juce::Image::ARGB, w, h, true);
    juce::Graphics pg (panel);
    pg.setGradientFill (juce::ColourGradient (theme::lane.brighter (0.075f), 0, 0, theme::lane.darker (0.06f), 0,
                                              (float) h, false));
    pg.fillRoundedRectangle (C, 9.0f);
    pg.setColour (juce::Colours::white.withAlpha (0.03f));
    pg.drawHorizontalLine (2, 9.0f, (float) (w - 9));
    return panel;
}
} // namespace

// Paints from back to front: panel, header, body image, selection, drop highlight, playhead and
// drag previews. The panel has to be ready before the body, because renderCache copies its
// background from it.
void TrackLane::paint (juce::Graphics& g)
{
    refreshBindings();
    const int w = getWidth(), h = getHeight();
    if (bandTop > 0 || bandBottom < h)
    {
        // Only the band is painted. When nothing of it falls in the area to repaint, the work ends
        // here, and a dirty body stays dirty for a later paint.
        g.reduceClipRegion (0, bandTop, w, std::max (bandBottom - bandTop, 0));
        if (g.isClipEmpty())
            return;
    }
    const auto C = juce::Rectangle<float> (1.0f, 1.0f, (float) std::max (w - 2, 0), (float) std::max (h - 2, 0));
    // The lane's panel depends on its size only: drawn once per size.
    if (w > 0 && h > 0 && (panel.getWidth() != w || panel.getHeight() != h) && keptSize.panel.getWidth() == w
        && keptSize.panel.getHeight() == h)
        std::swap (panel, keptSize.panel);
    else if (w > 0 && h > 0 && (panel.getWidth() != w || panel.getHeight() != h))
    {
        // The panel of the previous size is kept, so switching between two heights swaps images
        // instead of drawing them again.
        keptSize.panel = panel;
        panel = lanePanel (w, h);
    }
    if (panel.isValid())
        g.drawImageAt (panel, 0, 0);

    const auto geo = geometry();
    const int hw = geo.headerWidth();
    const auto c = trackCol();
    // Without a track the bounds of the fx chip are emptied, so a press where it used to be cannot
    // open the rack.
    if (track != nullptr)
        paintHeader (g, c);
    else
        fxChipBounds = {};

    const int W = geo.bodyWidth(), H = geo.bodyHeight();
    const int bx = geo.contentX(), by = 4;
    if (! cacheDirty && cache.isValid() && (cache.getWidth() != W || cache.getHeight() != H))
    {
        // a new size: the old one's images are kept, the new one's taken back when still true
        const bool back = keptSize.cache.getWidth() == W && keptSize.cache.getHeight() == H
                       && keptSize.bodyRenders == bodyRenders;
        std::swap (cache, keptSize.cache);
        std::swap (ground, keptSize.ground);
        std::swap (groundKey, keptSize.groundKey);
        // The image that just stepped aside was clean, so it belongs to the present count and can
        // be taken back as long as that count does not move.
        keptSize.bodyRenders = bodyRenders;
        if (! back)
            renderCache (W, H);
    }
    else if (cacheDirty || cache.getWidth() != W || cache.getHeight() != H)
    {
        // Counts redraws caused by changed content, not by a new size. An image in the kept slot
        // is still true only while its stored count equals this one.
        if (cacheDirty)
            ++bodyRenders;
        renderCache (W, H);
    }
    if (cache.isValid())
    {
        // The header may have left a translucent colour set, which would make the body image
        // translucent too.
        g.setOpacity (1.0f); // an image takes the current colour's opacity
        g.drawImageAt (cache, bx, by);
    }

    if (selected)
    {
        g.setColour (c.withAlpha (0.16f));
        g.drawRoundedRectangle (0.5f, 0.5f, (float) std::max (w - 1, 0), (float) std::max (h - 1, 0), 9.5f, 2.6f);
        g.setColour (c.withAlpha (0.75f));
        g.drawRoundedRectangle (C, 9.0f, 1.2f);
    }
    if (highlight)
    {
        g.setColour (theme::accent.withAlpha (0.14f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
        g.setColour (theme::accent.withAlpha (0.8f));
        g.drawRoundedRectangle (C, 4.0f, 1.5f);
    }

    const double p = geo.effPpb();
    // At beat 0, and from the end of the timeline on, no playhead is drawn.
    if (playheadBeat > 0.0 && playheadBeat < totalBeats)
    {
        const double px = bx + (playheadBeat - viewStart) * p;
        if (px >= bx && px <= bx + W)
        {
            // The glow trails 34 pixels behind the playhead but is cut at the body's left edge, so
            // it does not run into the header.
            const double s = std::max (px - 34.0, (double) bx);
            g.setGradientFill (juce::ColourGradient (theme::accent.withAlpha (0.0f), (float) s, 0,
                                                     theme::accent.withAlpha (0.22f), (float) px, 0, false));
            g.fillRect (juce::Rectangle<double> (s, by, px - s, H).toFloat());
            g.setColour (theme::accent.withAlpha (0.34f));
            g.fillRect (juce::Rectangle<double> (px - 2, by, 5, H).toFloat());
            g.setColour (juce::Colours::white.withAlpha (0.95f));
            g.fillRect ((int) px, by, 1, H);
            if (track != nullptr && ! track->notes.empty())
            {
                juce::Graphics::ScopedSaveState save (g);
                // Notes the playhead has just passed are drawn again in white, fading out to the
                // left. The clip ends with the playhead's own pixel column, so the part of a note
                // still to come stays unlit.
                g.reduceClipRegion ((int) px - 72, by, 73, H);
                const auto win = pitchWindow (track, diff);
                g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.0f), (float) (px - 72), 0,
                                                         juce::Colours::white.withAlpha (0.42f), (float) px, 0, false));
                noteSpans.update (track->notes);
                // 74 pixels turned into beats, a little more than the 72 that are lit. At 10
                // pixels per beat that is 7.4 beats, so only the few notes near the playhead are
                // visited.
                noteSpans.collect (playheadBeat - 74.0 / p, playheadBeat, inViewNotes);
                for (const auto k : inViewNotes)
                {
                    const auto& n = track->notes[k];
                    const double x = bx + (n.start - viewStart) * p;
                    const double nw = std::max (n.len * p - 1.0, 2.0);
                    if (x <= px && x + nw >= px - 72)
                    {
                        // A long note is cut a little outside the clip on both sides, so its width
                        // stays small and its cut corners stay hidden.
                        const double cx = std::max (x, px - 90.0), cw = std::min (x + nw, px + 18.0) - cx;
                        g.fillRoundedRectangle ((float) cx, (float) (by + bodyNoteY (H, win, n.pitch)), (float) cw, 8.0f,
                                                (float) std::min (0.42 * cw, 2.5));
                    }
                }
            }
        }
    }
    // Stored even when the playhead was out of view, because tick compares against it and would
    // otherwise ask for a repaint each time.
    paintedPlayhead = playheadBeat;

    // Outlines a clip at start s with length l, both in beats. It is at least 3 pixels wide, so a
    // very short clip stays visible.
    auto previewBox = [&] (double s, double l) {
        const double x1 = bx + (s - viewStart) * p, x2 = bx + (s + l - viewStart) * p;
        const auto r = juce::Rectangle<double> (x1, 6, std::max (x2 - x1, 3.0), h - 12).toFloat();
        g.setColour (theme::accent.withAlpha (0.16f));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (theme::accent.withAlpha (0.9f));
        g.drawRoundedRectangle (r, 4.0f, 1.4f);
    };
    // Shows the other selected clips of this lane shifted by the same distance, with none starting
    // before beat 0. Indices that no longer fit the track's clips are skipped.
    auto othersAt = [&] {
        if (track == nullptr)
            return;
        for (int i : selectedClips)
            if (i >= 0 && i < (int) track->audioClips.size())
            {
                const auto& clip = track->audioClips[(size_t) i];
                previewBox (std::max (clip.startBeat + clipDragBeats, 0.0), clipDrawLength (clip, totalBeats));
            }
    };
    if (dragClip >= 0)
    {
        previewBox (clipStartNow, clipLengthNow);
        // Part 1 is the clip's middle, so this is a move and the rest of the selection goes along.
        // Trimming an edge concerns the held clip alone. The branch below serves a lane whose
        // selected clips are moved by a drag held on another lane.
        if (dragClipPart == 1 && selectedClips.size() >= 2)
            othersAt();
    }
    else if (clipsElsewhere && ! selectedClips.empty() && std::abs (clipDragBeats) > 1e-9)
        othersAt();
    juce::ignoreUnused (hw);
}

void TrackLane::paintHeader (juce::Graphics& g, juce::Colour c)
{
    const int w = getWidth(), h = getHeight();
    const int hw = std::min (w, 210);
    auto& m = meterLevels;
    // The glow runs from 0 at -42 dB to 1 at 0 dB, so -21 dB gives 0.5. It drives the wash, the
    // halo and the brightness of the colour strip.
    const float glow = juce::jlimit (0.0f, 1.0f, (m.meterDb + 42.0f) / 42.0f);
    {
        // The wash fades the lane's colour across the header; it is kept as an
        // image per header size and starting colour (the meter's glow moves it
        // only while the track sounds).
        const auto from = c.withAlpha (0.16f * glow + (selected ? 0.18f : 0.11f));
        if (hw > 0 && h > 0
            && (! washImage.isValid() || washImage.getWidth() != hw || washImage.getHeight() != h || washFrom != from
                || washTo != c.withAlpha (0.0f)))
        {
            washFrom = from;
            washTo = c.withAlpha (0.0f);
            washImage = juce::Image (juce::Image::ARGB, hw, h, true);
            juce::Graphics wg (washImage);
            juce::Path wash;
            // Only the two left corners are rounded, to follow the panel. On the right the wash
            // runs out to full transparency and needs no shape.
            wash.addRoundedRectangle (1.0f, 1.0f, (float) std::max (hw - 2, 0), (float) std::max (h - 2, 0), 9.0f, 9.0f,
                                      true, false, true, false);
            wg.setGradientFill (juce::ColourGradient (washFrom, 1.0f, 0, washTo, (float) (hw - 1), 0, false));
            wg.fillPath (wash);
        }
        if (washImage.isValid())
        {
            juce::Graphics::ScopedSaveState keep (g);
            g.setOpacity (1.0f); // an image takes the current colour's opacity
            g.drawImageAt (washImage, 0, 0);
        }
    }
    if (selected)
    {
        g.setColour (c.withAlpha (0.35f));
        g.fillRoundedRectangle (1.0f, 3.0f, 6.0f, (float) (h - 6), 3.0f);
    }
    if (glow > 0.03f)
    {
        g.setColour (c.withAlpha (0.45f * glow));
        g.fillRoundedRectangle (0.0f, 2.5f, 8.5f, (float) h - 5.0f, 4.0f);
    }
    g.setColour (c.brighter (0.65f * glow).withAlpha (selected ? 1.0f : 0.85f + 0.15f * glow));
    g.fillRoundedRectangle (2.0f, 4.0f, 3.5f, (float) (h - 8), 1.75f);

    if (h >= 44 && volumeSlider.isVisible())
    {
        g.setFont (theme::caps (6.5f));
        g.setColour (theme::textMute.withAlpha (0.55f));
        const auto vb = volumeSlider.getBounds();
        g.drawText ("VOL", vb.getX() + 2, vb.getBottom() - 8, 24, 7, juce::Justification::centredLeft);
        if (panSlider.isVisible())
        {
            const auto pb = panSlider.getBounds();
            g.drawText ("PAN", pb.getX() + 4, pb.getBottom() - 8, 24, 7, juce::Justification::centredLeft);
        }
    }
    // Below 50 pixels there is no room for the chips. The bounds are emptied so that no press can
    // hit a chip that is not drawn.
    if (h < 50)
        fxChipBounds = {};
    else
        paintChips (g, hw);

    if (diff != nullptr && ! diff->changes.isEmpty())
    {
        // The list of changes takes what is left below the controls. With a height of 100, a is 96
        // and t is 40, which leaves 56 - 19 = 37 pixels, enough for three rows. Less than 9 pixels
        // are left empty.
        const int a = std::max (h - 4, 0), t = std::min (a, 40);
        int r = a - t;
        r -= std::min (r, 19);
        if (r >= 9)
        {
            g.setFont (juce::Font (9.0f));
            g.setColour (theme::good.withAlpha (0.9f));
            g.drawFittedText (diff->changes.joinIntoString ("  "), 9, t + 2, std::max (hw - 18, 0), r,
                              juce::Justification::topLeft, std::max (r / 10, 1));
        }
    }

    // The scale runs from -48 to 0 dB, so -12 dB fills three quarters of the height. The top
    // colour changes above -10 dB and again above -3 dB.
    const auto meter = juce::Rectangle<float> ((float) (hw - 6), 4.0f, 6.0f, (float) std::max (h - 8, 0));
    const auto hi = m.meterDb > -3.0f ? theme::bad : m.meterDb > -10.0f ? theme::meterHi : theme::meterLo;
    theme::ledMeter (g, meter, juce::jlimit (0.0f, 1.0f, (m.meterDb + 48.0f) / 48.0f), theme::meterLo, hi, true);
    if (m.holdDb > -47.0f)
    {
        g.setColour (m.holdDb > -3.0f ? theme::bad : theme::text.withAlpha (0.9f));
        g.fillRect (meter.getX() - 1.0f,
                    meter.getY() + meter.getHeight() * (1.0f - juce::jlimit (0.0f, 1.0f, (m.holdDb + 48.0f) / 48.0f)),
                    8.0f, 2.0f);
    }
    // tick compares the running levels with these two to decide whether the header needs painting
    // again.
    m.paintedDb = m.meterDb;
    m.paintedHoldDb = m.holdDb;

    if (selected)
    {
        // A lane of more than 33 pixels has the dot at the top right of the header. A lower one
        // has it on the left, centred in the height.
        const float dx = h > 33 ? (float) (hw - 18) : 15.0f;
        const float dy = h > 33 ? 6.0f : (float) (h / 2 - 3);
        g.setColour (juce::Colour (0xffd04a4a).withAlpha (0.3f));
        g.fillEllipse (dx - 2.5f, dy - 2.5f, 11.0f, 11.0f);
        g.setColour (juce::Colour (0xffe05555));
        g.fillEllipse (dx, dy, 6.0f, 6.0f);
    }
}

// Lays the chips from left to right, each taking its width from `remaining`, so together they stay
// inside the header however long the sound's name is.
void TrackLane::paintChips (juce::Graphics& g, int hw)
{
    const auto font = theme::ui (8.5f, juce::Font::bold);
    g.setFont (font);
    auto textW = [&] (const juce::String& s) { return (int) font.getStringWidthFloat (s); };
    const int y = 22;
    int x = 9;
    const int avail = std::max (hw - 18, 0);
    // `tx` is the distance of the text from the chip's left edge and `tw` the total width the text
    // has to give up for both sides.
    auto chip = [&] (int cx, int width, juce::Colour col, float fillA, float lineA, const juce::String& text, int tx, int tw) {
        const auto r = juce::Rectangle<float> ((float) cx, (float) y, (float) width, 15.0f);
        g.setColour (col.withAlpha (fillA));
        g.fillRoundedRectangle (r, 7.5f);
        g.setColour (col.withAlpha (lineA));
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (width - 1.0f, 0.0f), 14.0f, 7.5f, 1.0f);
        g.setColour (col.brighter (0.5f));
        g.drawText (text, cx + tx, y, std::max (width - tw, 0), 15, juce::Justification::centredLeft, true);
    };

    const auto& src = track->source;
    const auto soundCol = src.kind == "faust" ? theme::familyColour (src.id)
                          : src.kind == "sample" ? theme::good
                          : src.kind == "audio" ? theme::meterHi
                                                 : theme::warn;
    const auto soundText = src.id.isNotEmpty() ? src.id : src.kind;
    // 34 pixels are held back for the gap and the fx chip. A header of 210 leaves 192, so the
    // sound chip gets at most 158 and a longer name is shortened.
    const int sw = std::max (std::min (textW (soundText) + 24, avail - 34), 0);
    chip (x, sw, soundCol, 0.2015f, 0.2475f, soundText, 13, 19);
    g.setColour (soundCol.brighter (0.3f));
    g.fillEllipse ((float) x + 6.0f, (float) y + 5.5f, 4.0f, 4.0f);
    int remaining = avail - sw;
    x += sw;

    int gap = std::min (remaining, 4);
    remaining -= gap;
    x += gap;
    const auto fxText = track->fx.empty() ? juce::String ("+fx") : "+" + juce::String ((int) track->fx.size()) + " fx";
    const int fw = std::max (std::min (textW (fxText) + 16, remaining), 0);
    chip (x, fw, theme::textDim, 0.155f, 0.1925f, fxText, 7, 13);
    // Stored for mouseDown, which opens the rack on a press inside these bounds.
    fxChipBounds = { x, y, fw, 15 };
    remaining -= fw;
    x += fw;

    // The sends and changes chips need a minimum width. In a narrow header they are left out whole
    // instead of being squeezed to a stub.
    if (! track->sends.empty() && remaining >= 31)
    {
        remaining -= 4;
        x += 4;
        const auto t = "s" + juce::String ((int) track->sends.size());
        const int cw = std::max (std::min (textW (t) + 14, remaining), 0);
        chip (x, cw, theme::warn, 0.186f, 0.22f, t, 7, 13);
        remaining -= cw;
        x += cw;
    }
    if (diff != nullptr && ! diff->changes.isEmpty() && remaining >= 45)
    {
        remaining -= 4;
        x += 4;
        const auto t = juce::String (juce::CharPointer_UTF8 ("\xce\x94 ")) + juce::String (diff->changes.size());
        const int cw = std::max (std::min (textW (t) + 16, remaining), 0);
        chip (x, cw, theme::good, 0.248f, 0.275f, t, 7, 13);
    }
}

// ---- body image --------------------------------------------------------------

void TrackLane::renderCache (int W, int H)
{
    cacheDirty = false;
    // Below 2 pixels there is nothing worth drawing. The empty image makes paint skip the body,
    // and the flag is already cleared, so the content does not count as changed.
    if (W < 2 || H < 2)
    {
        cache = {};
        return;
    }
    // The body lies inside the lane's opaque panel: its image starts from the
    // panel's part under it and is opaque, so a paint copies it instead of
    // blending it.
    if (! (cache.isValid() && cache.getWidth() == W && cache.getHeight() == H && ! cache.hasAlphaChannel()))
        cache = juce::Image (juce::Image::RGB, W, H, false);
    juce::Graphics g (cache);
    // The offset is the reverse of the place where paint puts the body, so the copied part lines
    // up with the panel around it. geometry() answers for the size being drawn, also when
    // prepareSize calls.
    if (panel.isValid())
        g.drawImageAt (panel, -geometry().contentX(), -4);
    else
        g.fillAll (theme::lane);
    renderBody (g, W, H);
}

// Draws the body and the panel for a coming size into the kept slot ahead of time, so the paint
// after the resize can swap them in. What the lane shows now stays in place.
void TrackLane::prepareSize (int w, int h)
{
    LaneGeometry at = geometry();
    at.width = w;
    at.height = h;
    const int W = at.bodyWidth(), H = at.bodyHeight();
    // A body changed since it was drawn (a take came or went while another
    // view hid the lanes) is drawn first at the lane's own size, as its next
    // paint would: only a clean body is worth keeping at another.
    if (cacheDirty && cache.isValid())
    {
        const auto own = geometry();
        if (own.bodyWidth() >= 2 && own.bodyHeight() >= 2)
        {
            ++bodyRenders;
            renderCache (own.bodyWidth(), own.bodyHeight());
        }
    }
    // Nothing to do when the body could not be brought up to date, when the new size has no usable
    // body or when the body already has that size.
    if (cacheDirty || ! cache.isValid() || W < 2 || H < 2 || (cache.getWidth() == W && cache.getHeight() == H))
        return;
    if (keptSize.cache.getWidth() == W && keptSize.cache.getHeight() == H && keptSize.bodyRenders == bodyRenders
        && keptSize.panel.getWidth() == w && keptSize.panel.getHeight() == h)
        return;
    // Drawn in the kept slot: the lane's own images step aside meanwhile.
    std::swap (cache, keptSize.cache);
    std::swap (ground, keptSize.ground);
    std::swap (groundKey, keptSize.groundKey);
    std::swap (panel, keptSize.panel);
    // After the swaps `panel` is the one from the kept slot. It has to match the new size before
    // renderCache copies its background from it.
    if (panel.getWidth() != w || panel.getHeight() != h)
        panel = lanePanel (w, h);
    {
        // Makes geometry() answer with the coming size while the body is drawn. The old value
        // returns at the end of the block, before the images are swapped back.
        const juce::ScopedValueSetter<juce::Point<int>> sized (drawingSize, { w, h });
        renderCache (W, H);
    }
    std::swap (cache, keptSize.cache);
    std::swap (ground, keptSize.ground);
    std::swap (groundKey, keptSize.groundKey);
    std::swap (panel, keptSize.panel);
    keptSize.bodyRenders = bodyRenders;
}

// The ground of the body: background, bar bands, grid, section marks and
// edge shading. It changes only with the view, the size, the selection and
// the bars, so it is kept as its own layer, keyed by the shapes it holds, and
// the notes are drawn over a copy (a ghost fade redraws only the notes).
void TrackLane::renderGround (int W, int H, double p, double v, double e)
{
    const auto col = trackCol();
    auto xOf = [&] (double b) { return (float) ((b - v) * p); };
    // The key starts with the size, the colour and the selection. The colour is split into two
    // halves of 16 bits, because a float holds whole numbers exactly only up to 24 bits. Anything
    // new that the ground depends on has to go into the key, or an old image would be reused.
    std::vector<float> key { (float) W, (float) H, (float) (col.getARGB() & 0xffff), (float) (col.getARGB() >> 16),
                             selected ? 1.0f : 0.0f };
    // From here on the key is also the drawing list. A band takes three floats (0, x, width), a
    // line or section mark two (kind, x), and the loop further down has to step by the same sizes.
    const auto bandsAt = key.size();

    // bar bands, every other group of four bars
    for (int b = 4 * (int) std::floor (toBar (std::max (v, 0.0)) / 4.0);; b += 4)
    {
        const double s = toBeat (b);
        if (s > e)
            break;
        // Bars 0 to 3 get a band, 4 to 7 none, 8 to 11 one again. The loop begins at a multiple of
        // four, so the bands stay with their bars while the view scrolls.
        if (((b / 4) % 2) == 0)
            key.insert (key.end(), { 0.0f, xOf (s), xOf (toBeat (b + 4)) - xOf (s) });
    }
    // grid: x and whether it is a bar line
    if (p >= 7.0)
    {
        for (double b = std::floor (v); b <= e; b += 1.0)
        {
            // A beat is a bar line when rounding its bar and converting back gives the same beat.
            // In 4/4, beat 8 is bar 2 and returns 8, while beat 9 is bar 2.25 and returns 8 too,
            // so it is a plain line.
            const bool bar = std::abs (toBeat (std::round (toBar (b))) - b) < 1e-6;
            key.insert (key.end(), { bar ? 2.0f : 1.0f, xOf (b) });
        }
    }
    else
    {
        // Too narrow for beats, so only bars are drawn: each one while four beats take at least 7
        // pixels, otherwise every fourth. At 2 pixels per beat a bar has 8 and all are drawn, at 1
        // pixel it has 4.
        const int step = 4.0 * p >= 7.0 ? 1 : 4;
        int bar = (int) std::floor (toBar (std::max (v, 0.0)));
        // Starts at a multiple of the step, so the same bars keep their lines when the view
        // scrolls.
        bar -= bar % step;
        for (;; bar += step)
        {
            const double s = toBeat (bar);
            if (s > e)
                break;
            key.insert (key.end(), { step == 4 || bar % 4 == 0 ? 2.0f : 1.0f, xOf (s) });
        }
    }
    // A section that starts exactly at the left edge gets no mark.
    for (double s : sectionBeats)
        if (v + 1e-6 < s && s <= e)
            key.insert (key.end(), { 3.0f, xOf (s) });

    // Same shapes, size and colours: the old image is still right, and a redraw for notes or a
    // ghost fade ends here.
    if (ground.isValid() && key == groundKey)
        return;
    groundKey = key;
    ground = juce::Image (juce::Image::ARGB, W, H, true);
    juce::Graphics g (ground);

    const float k = selected ? 1.6f : 1.0f;
    g.setGradientFill (juce::ColourGradient (col.withAlpha (0.06f * k), 0, 0, col.withAlpha (0.022f * k), 0, (float) H, false));
    g.fillAll();
    if (selected)
    {
        g.setGradientFill (juce::ColourGradient (col.withAlpha (0.14f), 0, 0, col.withAlpha (0.0f), 0, 12, false));
        g.fillRect (0, 0, W, 12);
    }
    for (size_t i = bandsAt; i < key.size();)
    {
        const int kind = (int) key[i];
        if (kind == 0)
        {
            g.setColour (juce::Colours::white.withAlpha (0.025f));
            g.fillRect (juce::Rectangle<float> (key[i + 1], 0.0f, key[i + 2], (float) H));
            i += 3;
            continue;
        }
        const float x = key[i + 1];
        i += 2;
        if (kind == 3)
        {
            g.setGradientFill (juce::ColourGradient (theme::accent.withAlpha (0.075f), x, 0, theme::accent.withAlpha (0.0f),
                                                     x + 32, 0, false));
            g.fillRect (juce::Rectangle<float> (x, 0.0f, 32.0f, (float) H));
            g.setColour (theme::accent.interpolatedWith (theme::text, 0.35f).withAlpha (0.3f));
        }
        else
            g.setColour (kind == 2 ? theme::gridBar : theme::grid);
        g.fillRect (juce::Rectangle<float> (x, 0.0f, 1.0f, (float) H));
    }

    // edge shading
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.22f), 0, 0, juce::Colours::transparentBlack, 0, 7, false));
    g.fillRect (0, 0, W, 7);
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentWhite, 0, (float) H - 6, juce::Colours::white.withAlpha (0.02f),
                                             0, (float) H, false));
    g.fillRect (0, H - 6, W, 6);
}

// Draws the ground, clips, notes and curves in this order, later ones on top. The dimming and the
// ghost stamps are brought up to date before the notes, since drawNotes and drawAutomation read
// their opacity from them.
void TrackLane::renderBody (juce::Graphics& g, int W, int H)
{
    const double p = effPpb(), v = viewStart, e = v + W / p;
    renderGround (W, H, p, v, e);
    g.drawImageAt (ground, 0, 0);

    if (track != nullptr)
        drawClips (g, W, H, p, v, e);

    const auto now = clock();
    if (! instant())
        observeDimTarget (now);
    stampGhosts (now);
    drawNotes (g, H, p, v, e, now);

    if (track != nullptr)
        drawAutomation (g, track->automation, theme::warn, false, false, H, p, v, e, now);
    if (diff != nullptr && ! diff->automation.empty())
        drawAutomation (g, diff->automation, theme::good, true, true, H, p, v, e, now);
}

void TrackLane::drawClips (juce::Graphics& g, int W, int H, double p, double v, double e)
{
    const auto col = trackCol();
    for (int i = 0; i < (int) track->audioClips.size(); ++i)
    {
        const auto& c = track->audioClips[(size_t) i];
        const double len = clipDrawLength (c, totalBeats);
        if (c.startBeat + len < v || c.startBeat > e)
            continue;
        const double x = (c.startBeat - v) * p;
        // One pixel is left free so that clips in a row stay apart, and 6 pixels is the least
        // width so that a short clip can still be seen.
        const double w = std::max (len * p - 1.0, 6.0);
        // What is drawn is cut to the lane (with a margin that keeps cut
        // corners out of sight): a clip far longer than the view never
        // reaches a pixel coordinate past what an int or a float holds.
        const double left = std::max (x, -16.0), right = std::min (x + w, (double) W + 16.0);
        if (! (right > left))
            continue;
        const auto R = juce::Rectangle<double> (left, 6, right - left, H - 12).toFloat();
        g.setGradientFill (juce::ColourGradient (col.withAlpha (0.2f), 0, R.getY(), col.withAlpha (0.09f), 0, R.getBottom(), false));
        g.fillRoundedRectangle (R, 4.0f);
        g.setColour (col.withAlpha (0.16f));
        g.fillRoundedRectangle (R.withHeight ((float) std::max (std::min (H - 12, 12), 0)), 4.0f);
        if (selectedClips.count (i) > 0)
        {
            g.setColour (theme::accent.withAlpha (0.85f));
            g.drawRoundedRectangle ((float) left + 0.5f, 6.5f, (float) std::max (right - left - 1, 0.0), (float) std::max (H - 13, 0), 4.0f, 1.4f);
        }
        // Until the peaks are there the clip is drawn without a waveform. changeListenerCallback
        // redraws the body when the cache reports a change.
        if (const auto* peaks = PeakCache::shared().peaksForSongPath (c.file); peaks != nullptr && peaks->seconds > 0.0)
        {
            // Beats become seconds of the file at the clip's own tempo when it has one, otherwise
            // at the song's: 8 beats at 120 are 4 seconds.
            const double srcBpm = c.sourceBpm > 0.0 ? c.sourceBpm : std::max (bpm, 1.0);
            const double clipSec = len * 60.0 / srcBpm;
            const float m = 6.0f + (H - 12) / 2.0f;
            g.setColour (col.brighter (0.35f).withAlpha (0.85f));
            for (int cx = (int) std::max (left, 0.0); cx < (int) std::min (right, (double) W); ++cx)
            {
                // t is the position in the whole file. In a file of 8 seconds, a clip of 4 seconds
                // with an offset of 2 has its middle at (2 + 2) / 8 = 0.5, which is peak 512 of
                // 1024. Columns outside the file are left empty.
                const double t = ((cx - x) / std::max (w, 1.0) * clipSec + c.offsetSec) / peaks->seconds;
                const int idx = (int) (1024.0 * t);
                if (idx < 0 || idx >= 1024)
                    continue;
                const float a = juce::jlimit (0.02f, 1.0f, peaks->values[(size_t) idx]) * ((H - 12) / 2.0f - 2.0f);
                g.drawVerticalLine (cx, m - a, m + a);
            }
        }
        g.setColour (col.brighter (0.15f).withAlpha (0.75f));
        g.drawRoundedRectangle (R, 4.0f, 1.0f);
        const float bottom = R.getBottom();
        // x equals `left` only when the clip's start was not cut off. A start far left of the view
        // has no fade to show, and its coordinates could be very large.
        if (c.fadeInBeats > 0.0 && x >= left)
        {
            const float f = (float) std::min (c.fadeInBeats * p, right - x);
            juce::Path tri;
            tri.addTriangle ((float) x, 6.0f, (float) x + f, 6.0f, (float) x, bottom);
            g.setColour (juce::Colours::black.withAlpha (0.34f));
            g.fillPath (tri);
            g.setColour (theme::accent.withAlpha (0.8f));
            g.drawLine ((float) x, bottom, (float) x + f, 6.0f, 1.3f);
        }
        // The same test for the end: the fade-out is drawn only when the clip's right edge was not
        // cut off.
        if (c.fadeOutBeats > 0.0 && x + w <= right)
        {
            const float f = (float) std::min (c.fadeOutBeats * p, right - left);
            const float r = (float) (x + w);
            juce::Path tri;
            tri.addTriangle (r - f, 6.0f, r, 6.0f, r, bottom);
            g.setColour (juce::Colours::black.withAlpha (0.34f));
            g.fillPath (tri);
            g.setColour (theme::accent.withAlpha (0.8f));
            g.drawLine (r - f, 6.0f, r, bottom, 1.3f);
        }
        const int q = std::max (H - 16, 0);
        const int boxX = (int) left + 4, boxW = std::max ((int) (right - left) - 8, 0);
        g.setColour (theme::text.withAlpha (0.7f));
        // A gain too small for the one decimal shown gets no label.
        if (std::abs (c.gainDb) > 0.05)
        {
            g.setFont (juce::Font (8.5f));
            g.drawText ((c.gainDb > 0 ? "+" : "") + juce::String (c.gainDb, 1), boxX, q + 8 - std::min (q, 11), boxW,
                        std::min (q, 11), juce::Justification::bottomRight, true);
        }
        g.setFont (juce::Font (9.0f));
        g.drawText (juce::File (c.file).getFileNameWithoutExtension(), boxX, 8, boxW, q, juce::Justification::topLeft, true);
        if (c.sourceBpm > 0.0)
            g.drawText ("~" + juce::String (c.sourceBpm) + "->" + juce::String (bpm), boxX, 8, boxW, q,
                        juce::Justification::topRight, true);
    }
}

// Draws the track's notes together with the ghosts of the diff. Drum lanes that are zoomed in far
// enough get a grid of sixteenth cells and return early; anything else is drawn as bars by pitch.
void TrackLane::drawNotes (juce::Graphics& g, int H, double p, double v, double e, juce::uint32 now)
{
    const auto col = trackCol();
    // The pitch range is taken from the track and the diff together, so notes and ghosts share one
    // scale.
    const auto win = pitchWindow (track, diff);
    const float d = dimKAt (now);

    const std::set<juce::String>* landed = nullptr;
    float s = 0.0f;
    if (! instant() && ticking && getSettle && track != nullptr)
        if (auto* w = getSettle(); w != nullptr && w->startMs != 0 && since (now, w->startMs) < 470)
            if (auto it = w->landed.find (track->name); it != w->landed.end())
            {
                landed = &it->second;
                s = smoothstep (std::min ((float) since (now, w->startMs) / 470.0f, 1.0f));
            }

    // Draws one note. With `outline` set it is a frame only, used for removed notes. `a` is the
    // ghost opacity, which is 1 for notes of the track.
    auto bar = [&] (const veskdaw::SongNote& n, juce::Colour c, bool outline, bool sel, float a) {
        if (! inView (n, v, e))
            return;
        // cut to the lane like the clips: a note longer than the view stays a sane width
        const double x0 = (n.start - v) * p, x1 = x0 + std::max (n.len * p - 1.0, 2.0);
        const float x = (float) std::max (x0, -16.0);
        const float w = (float) (std::min (x1, (e - v) * p + 16.0) - x);
        if (! (w > 0.0f))
            return;
        float y = (float) bodyNoteY (H, win, n.pitch);
        const float r = std::min (0.42f * w, 2.5f);
        if (a < 0.995f)
            c = c.withMultipliedAlpha (a);
        if (outline)
        {
            g.setColour (c);
            g.drawRoundedRectangle (x, y, w, 8.0f, r, 1.4f);
            return;
        }
        // A ghost rises into place while it fades in: it starts 4 pixels low and at half opacity
        // is still 2 pixels below its row.
        if (a < 0.995f)
            y += 4.0f * (1.0f - a);
        // Narrow bars get no halo. It grows from nothing at 6 pixels of width to full at 18, so 12
        // pixels give half.
        const float glow = juce::jlimit (0.0f, 1.0f, (w - 6.0f) / 12.0f);
        if (glow > 0.01f)
        {
            g.setColour (c.withAlpha (0.3f * glow * c.getFloatAlpha()));
            fillBar (g, x - 1.5f, y - 1.5f, w + 3.0f, 11.0f, 4.0f);
        }
        g.setColour (c);
        fillBar (g, x, y, w, 8.0f, r);
        if (w >= 5.0f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.22f * c.getFloatAlpha()));
            fillBar (g, x + 0.5f, y + 0.5f, w - 1.0f, 3.0f, 1.8f);
        }
        g.setColour (juce::Colours::black.withAlpha (0.25f * a));
        edgeBar (g, x - 0.4f, y - 0.4f, w + 0.8f, 8.8f, r, 0.8f);
        if (sel)
        {
            g.setColour (juce::Colours::white.withAlpha (0.3f));
            g.fillRoundedRectangle (x, y, w, 8.0f, 2.5f);
            g.setColour (juce::Colours::white.withAlpha (0.92f));
            g.drawRoundedRectangle (x - 1.0f, y - 1.0f, w + 2.0f, 10.0f, 3.0f, 1.1f);
        }
    };
    auto landedColour = [&] (const veskdaw::SongNote& n, juce::Colour c) {
        if (landed != nullptr && landed->count (noteKey (n)) > 0)
            return theme::good.withAlpha (0.92f).interpolatedWith (c, s);
        return c;
    };

    // The span lists have to match the note lists before firstStarting or collect is asked, since
    // both return indices into those lists.
    if (track != nullptr)
        noteSpans.update (track->notes);
    if (diff != nullptr)
    {
        addedSpans.update (diff->added);
        removedSpans.update (diff->removed);
    }
    // A sixteenth must be at least 5.5 pixels wide, which means 22 pixels per beat. mouseDown uses
    // the same limit for toggling a step, so only drawn cells can be pressed.
    if (isDrumLane() && p / 4.0 >= 5.5)
    {
        const float f = 1.0f - 0.55f * d;
        // Begins with the step that holds the left edge: a view from 2.3 gives floor (9.2) / 4 =
        // 2.25.
        for (double st = std::floor (4.0 * v) / 4.0; st <= e; st += 0.25)
        {
            const float x = (float) ((st - v) * p);
            const auto cell = juce::Rectangle<float> (x + 1.0f, 0.2f * H, (float) (p / 4.0 - 2.0), 0.6f * H);
            // the first note of the list starting in the step
            auto inStep = [&] (const std::vector<veskdaw::SongNote>& notes, const veskdaw::NoteSpans& spans) -> const veskdaw::SongNote* {
                // The step's range is moved a millionth of a beat earlier at both ends, so a note
                // stored a hair before its step still belongs to it and not to the one before.
                const int i = spans.firstStarting (st - 1e-6, st + 0.25 - 1e-6);
                return i >= 0 ? &notes[(size_t) i] : nullptr;
            };
            const veskdaw::SongNote* hit = track != nullptr ? inStep (track->notes, noteSpans) : nullptr;
            const veskdaw::SongNote* added = diff != nullptr ? inStep (diff->added, addedSpans) : nullptr;
            const veskdaw::SongNote* removed = diff != nullptr ? inStep (diff->removed, removedSpans) : nullptr;
            if (hit == nullptr)
            {
                g.setColour (theme::inset.withAlpha (0.5f));
                g.fillRoundedRectangle (cell, 3.0f);
                const bool beat = st - std::floor (st) < 1e-6;
                g.setColour (beat ? theme::gridBar : theme::grid);
                g.drawRoundedRectangle (cell, 3.0f, 1.0f);
            }
            else
            {
                const float u = (float) hit->vel;
                const auto c = landedColour (*hit, col);
                g.setColour (c.withAlpha ((0.14f * u + 0.16f) * f));
                g.fillRoundedRectangle (cell.expanded (1.5f), 4.0f);
                g.setGradientFill (juce::ColourGradient (c.brighter (0.1f).withAlpha ((0.55f * u + 0.4f) * f), 0, cell.getY(),
                                                         c.darker (0.12f).withAlpha ((0.5f * u + 0.35f) * f), 0,
                                                         cell.getBottom(), false));
                g.fillRoundedRectangle (cell, 3.0f);
                g.setColour (juce::Colours::white.withAlpha ((0.25f * u + 0.2f) * f));
                g.fillRoundedRectangle (x + 2.0f, 0.2f * H + 1.0f, std::max (cell.getWidth() - 2.0f, 1.0f), 2.0f, 1.0f);
                // `hit` points into the track's own list, so the distance from its first element
                // is the note's index, which is what selectedNotes holds.
                const auto idx = (unsigned) (hit - track->notes.data());
                if (selectedNotes.count (idx) > 0)
                {
                    g.setColour (juce::Colours::white.withAlpha (0.92f));
                    g.drawRoundedRectangle (cell.expanded (1.0f), 4.0f, 1.2f);
                }
            }
            // When a step has both a removed and an added note, only the added one is shown, as a
            // replacement.
            if (removed != nullptr && added == nullptr)
            {
                const float a = ghostA ("R" + noteKey (*removed), now);
                g.setColour (theme::bad.withAlpha (0.1f * a));
                g.fillRoundedRectangle (cell, 3.0f);
                g.setColour (theme::bad.withAlpha (0.7f * a));
                g.drawRoundedRectangle (cell.reduced (0.5f), 3.0f, 1.1f);
            }
            else if (added != nullptr)
            {
                const float a = ghostA (noteKey (*added), now);
                const float u = (float) added->vel;
                // An added cell grows by 2.5 pixels on each side while it fades in. Over an
                // existing hit it stays another 2.5 pixels smaller, so the old cell remains
                // visible around it.
                const auto inner = cell.reduced ((hit != nullptr ? 2.5f : 0.0f) + 2.5f * (1.0f - a));
                g.setGradientFill (juce::ColourGradient (theme::good.brighter (0.05f).withAlpha ((0.4f * u + 0.5f) * a), 0, inner.getY(),
                                                         theme::good.darker (0.12f).withAlpha ((0.35f * u + 0.4f) * a), 0,
                                                         inner.getBottom(), false));
                g.fillRoundedRectangle (inner, 3.0f);
                g.setColour (theme::good.brighter (0.25f).withAlpha (0.85f * a));
                g.drawRoundedRectangle (inner, 3.0f, 1.0f);
            }
        }
        return;
    }

    if (track != nullptr)
    {
        noteSpans.collect (v, e, inViewNotes);
        for (const auto i : inViewNotes)
        {
            const auto& n = track->notes[i];
            // Louder notes are more opaque, and a diff takes away up to 0.2: velocity 0.8 gives
            // 0.76 normally and 0.56 when fully dimmed.
            const auto c = col.withAlpha (juce::jlimit (0.0f, 1.0f, 0.45f * (float) n.vel + 0.4f - 0.2f * d));
            bar (n, landedColour (n, c), false, selectedNotes.count (i) > 0, 1.0f);
        }
    }
    if (diff != nullptr)
    {
        // All three passes use the same index list, so each has to finish drawing before the next
        // collect. Removed notes come before added ones, which therefore lie on top.
        removedSpans.collect (v, e, inViewNotes);
        for (const auto i : inViewNotes)
        {
            const auto& n = diff->removed[i];
            bar (n, theme::bad.withAlpha (0.75f), true, false, ghostA ("R" + noteKey (n), now));
        }
        addedSpans.collect (v, e, inViewNotes);
        for (const auto i : inViewNotes)
        {
            const auto& n = diff->added[i];
            bar (n, theme::good.withAlpha (0.92f), false, false, ghostA (noteKey (n), now));
        }
    }
}

// Draws each curve as a line with a name tag. `dashed` marks curves proposed by the diff, and
// `ghost` lets them fade in by their stamp.
void TrackLane::drawAutomation (juce::Graphics& g, const std::vector<veskdaw::SongAuto>& lanes, juce::Colour base,
                                bool dashed, bool ghost, int H, double p, double v, double e, juce::uint32 now)
{
    int n = 0;
    const auto font = theme::ui (7.5f, juce::Font::bold);
    for (const auto& lane : lanes)
    {
        if (lane.points.empty())
            continue;
        // A curve that lies wholly outside the view is not drawn but still counts, so the others
        // keep their hue and the row of their tag while the view scrolls.
        if (lane.points.back().beat < v || lane.points.front().beat > e)
        {
            ++n;
            continue;
        }
        const float a = ghost ? ghostA ("C" + lane.target, now) : 1.0f;
        // Strokes that overlap would show through each other if each were faded alone. The layer
        // fades the whole curve as one, and it has to be closed again at the end of the loop.
        const bool layer = ghost && a < 0.995f;
        if (layer)
            g.beginTransparencyLayer (a);
        const auto frame = curveFrame (lane);
        auto pt = [&] (const veskdaw::SongAutoPoint& q) {
            // The curve keeps 4 pixels free above and below: at a height of 100 the highest value
            // lies at 4, the middle at 50 and the lowest at 96.
            return juce::Point<float> ((float) ((q.beat - v) * p),
                                       (float) (4.0 + (H - 8) * (1.0 - (q.v - frame.getStart()) / frame.getLength())));
        };
        juce::Path path;
        path.startNewSubPath (pt (lane.points.front()));
        for (size_t i = 1; i < lane.points.size(); ++i)
            path.lineTo (pt (lane.points[i]));
        const auto c = base.withRotatedHue (0.13f * (float) n);
        if (dashed)
        {
            juce::Path dashes;
            const float pattern[] = { 4.0f, 3.0f };
            juce::PathStrokeType (1.6f).createDashedStroke (dashes, path, pattern, 2);
            g.setColour (c.withAlpha (0.85f));
            g.fillPath (dashes);
        }
        else
        {
            g.setColour (c.withAlpha (0.2f));
            g.strokePath (path, juce::PathStrokeType (3.6f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
            g.setColour (c.withAlpha (0.85f));
            g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
            for (const auto& q : lane.points)
                if (q.beat >= v && q.beat <= e)
                {
                    const auto at = pt (q);
                    g.setColour (c.brighter (0.2f));
                    g.fillEllipse (at.x - 2.4f, at.y - 2.4f, 4.8f, 4.8f);
                    g.setColour (theme::inset);
                    g.drawEllipse (at.x - 2.4f, at.y - 2.4f, 4.8f, 4.8f, 0.9f);
                }
        }
        g.setFont (font);
        const int t = (int) font.getStringWidthFloat (lane.target);
        // The tag sits at the curve's first point, or at the left edge when that point is scrolled
        // out. Rows are 12 pixels apart, so tags do not cover each other.
        const float px = std::max (pt (lane.points.front()).x + 2.0f, 2.0f), py = 12.0f * n + 2.0f;
        g.setColour (c.withAlpha (0.31f));
        g.fillRoundedRectangle (px, py, (float) t + 16.0f, 11.0f, 5.5f);
        g.setColour (c.brighter (0.5f));
        g.drawText (lane.target, (int) px + 7, (int) py, t + 3, 11, juce::Justification::centredLeft, true);
        if (layer)
            g.endTransparencyLayer();
        ++n;
    }
}

// Takes the lanes over and hides them at once, but deletes them only in a later message. A lane
// whose own callback led here is therefore still alive until that callback has returned.
void retireLanes (std::vector<std::unique_ptr<TrackLane>> old)
{
    if (old.empty())
        return;
    for (auto& lane : old)
    {
        lane->takePeakDb = nullptr;
        lane->setVisible (false);
        if (auto* parent = lane->getParentComponent())
            parent->removeChildComponent (lane.get());
    }
    // The message takes a std::function, which has to be copyable. A list of unique pointers is
    // not, so a shared pointer carries it.
    auto holder = std::make_shared<std::vector<std::unique_ptr<TrackLane>>> (std::move (old));
    juce::MessageManager::callAsync ([holder] {
        while (! holder->empty())
            holder->pop_back();
    });
}

//==============================================================================
// Pointer gestures. The lane decides which gesture a press starts and reports
// it through its callbacks; it never edits the song.

namespace
{
bool popupOf (const juce::MouseEvent& e)
{
    return e.mods.isPopupMenu();
}

bool cmdOf (const juce::MouseEvent& e)
{
    return e.mods.isCtrlDown() || e.mods.isCommandDown();
}

// A length of 0 or less means that the clip runs to the end of the timeline, with at least half a
// beat: a start at 12 of 16 gives 4.
double effClipLength (const veskdaw::SongAudioClip& c, double total)
{
    return c.lengthBeats > 0.0 ? c.lengthBeats : std::max (0.5, total - c.startBeat);
}

// Rounds to a whole number with halves away from zero: 2.5 gives 3 and -2.5 gives -3.
double nearest (double v)
{
    return v < 0 ? -std::floor (-v + 0.5) : std::floor (v + 0.5);
}

// Turns the plain item list into a JUCE menu and calls itself for submenus. `sound` and `block`
// build their submenus only when such an item is reached, and may be empty.
void addItems (juce::PopupMenu& menu, const std::vector<veskdaw::MenuItem>& items,
               const std::function<void (const veskdaw::MenuItem&)>& run, const std::function<juce::PopupMenu()>& sound,
               const std::function<juce::PopupMenu()>& block)
{
    using K = veskdaw::MenuItem::Kind;
    for (const auto& it : items)
    {
        switch (it.kind)
        {
            case K::separator: menu.addSeparator(); break;
            case K::submenu:
            {
                juce::PopupMenu sub;
                addItems (sub, it.sub, run, sound, block);
                menu.addSubMenu (it.text, sub, it.enabled);
                break;
            }
            case K::soundMenu:
                if (sound)
                    menu.addSubMenu (it.text, sound());
                break;
            case K::blockMenu:
                if (block)
                {
                    // Built first and then tested, so that an empty block menu leaves no entry
                    // behind.
                    const auto b = block();
                    if (b.getNumItems() > 0)
                        menu.addSubMenu (it.text, b);
                }
                break;
            case K::item:
            {
                juce::PopupMenu::Item i (it.text);
                // The action holds its own copies of `run` and the item, because the menu is shown
                // later, when this call and its list are gone.
                i.setEnabled (it.enabled).setTicked (it.ticked).setAction ([run, it] { run (it); });
                // An arg of 9000 or more also becomes the item's ID, and only then is the item's
                // colour used.
                if (it.arg >= 9000)
                    i.setID (it.arg), i.setColour (it.colour);
                menu.addItem (std::move (i));
                break;
            }
        }
    }
}
} // namespace

void TrackLane::mouseMove (const juce::MouseEvent& e)
{
    const int h = getHeight();
    auto cursor = juce::MouseCursor::NormalCursor;
    int part = 0;
    // The order follows mouseDown, so the cursor announces what a press would start: the height
    // grip wins over the reorder strip, and clips come last. Part 1 of a clip moves it, the others
    // trim an edge.
    if (inResizeGrip (e.x, e.y, h))
        cursor = juce::MouseCursor::UpDownResizeCursor;
    else if (e.x <= 9 && track != nullptr)
        cursor = juce::MouseCursor::DraggingHandCursor;
    else if (e.x >= 210 && onClipEdit && clipAt (e.getPosition(), part) >= 0)
        cursor = part == 1 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::LeftRightResizeCursor;
    setMouseCursor (cursor);
}

// The first match wins, so the order of the tests settles what a press means where targets
// overlap. The gestures above the call of onSelect return before it and leave the track selection
// alone; whatever follows selects the track first.
void TrackLane::mouseDown (const juce::MouseEvent& e)
{
    refreshBindings();
    const auto p = e.getPosition();
    const int h = getHeight();
    const bool popup = popupOf (e), body = e.x >= 210, cmd = cmdOf (e);
    const double beat = beatAtX (e.x);
    int part = 0;
    const int clip = body ? clipAt (p, part) : -1;

    if (inResizeGrip (e.x, e.y, h) && ! popup)
    {
        heightDragging = true;
        heightAtPress = h;
        return;
    }
    if (e.x <= 9 && ! inResizeGrip (e.x, e.y, h) && track != nullptr && ! popup && onReorder)
    {
        reorderDragging = true;
        // The second argument is the phase of the gesture: 0 at the press, 1 while dragging, 2 at
        // the release. onMarquee and onBlockDrag use the same numbers.
        onReorder (e, 0);
        return;
    }
    // With onClipPick the owner keeps the selection. Without it the lane changes its own set:
    // erase returns 0 when the clip was not in it, and then the clip is added.
    auto toggleClip = [this] (int c) {
        if (onClipPick)
            onClipPick (c, true);
        else if (! selectedClips.erase (c))
            selectedClips.insert (c);
        repaint();
    };
    // Shift on a clip adds it to the selection or takes it out, and shift on empty ground starts a
    // marquee. Both depend on onMarquee being set.
    if (e.mods.isShiftDown() && body && ! popup && onMarquee)
    {
        if (clip >= 0)
            toggleClip (clip);
        else
        {
            marqueeDragging = true;
            onMarquee (e, 0);
        }
        return;
    }
    if (e.mods.isAltDown() && body && track != nullptr && onAutoEdit)
    {
        int lane = -1, point = -1;
        const bool hit = autoHit (p, lane, point);
        if (popup)
        {
            // The last argument of onAutoEdit says what happens: 0 moves the point, 1 ends the
            // move, 2 is a press beside any point and 3 a popup click on a point.
            if (hit)
                onAutoEdit (lane, point, 0.0, 0.0, 3);
            return;
        }
        if (hit)
        {
            // The value range is kept from the press on. Recomputed during the drag, it could
            // change with the moved point and shift the scale under the pointer.
            const auto frame = curveFrame (track->automation[(size_t) lane]);
            autoLane = lane;
            autoPoint = point;
            frozenLow = frame.getStart();
            frozenHigh = frame.getEnd();
        }
        else if (! track->automation.empty())
        {
            const auto frame = curveFrame (track->automation.front());
            frozenLow = frame.getStart();
            frozenHigh = frame.getEnd();
            // The press goes to the first curve with -1 as its point, and the value is read from
            // that curve's own range.
            onAutoEdit (0, -1, std::max (0.0, beat), frozenValueAtY (geometry(), frozenLow, frozenHigh, e.y), 2);
        }
        return;
    }
    // Only a press on a note is used up here. With the key held on empty ground the press goes on
    // and reaches onSelect.
    if (body && ! popup && cmd && onNoteToggle)
        if (const int n = noteAt (p); n >= 0)
        {
            onNoteToggle (n);
            return;
        }
    // A press on a selected note takes hold of the whole selection. A note outside it does not
    // start a block drag.
    if (body && ! popup && ! cmd && onBlockDrag && hitsSelectedNote (p))
    {
        blockDragging = true;
        onBlockDrag (e, 0);
        return;
    }

    if (onSelect)
        onSelect (cmd);
    if (popup && ! offersMenu)
        return;
    if (fxChipBounds.contains (p) && e.x <= 209 && ! popup)
    {
        if (onOpenRack)
            onOpenRack();
        return;
    }
    if (! body)
    {
        if (popup)
            laneMenu().showMenuAsync (juce::PopupMenu::Options());
        return;
    }
    // Tested before the clips, so on a zoomed-in drum lane a press toggles a step even where a
    // clip lies.
    if (! popup && onStepToggle && isDrumLane() && effPpb() * 0.25 >= 5.5)
    {
        // Down to the sixteenth under the pointer: beat 2.6 gives floor (10.4) / 4 = 2.5.
        onStepToggle (std::floor (4.0 * beat) / 4.0);
        return;
    }
    if (onClipEdit && clip >= 0 && track != nullptr)
    {
        if (popup)
            clipMenu (clip).showMenuAsync (juce::PopupMenu::Options());
        else if (splitKeyDown && splitKeyDown())
            onClipEdit (clip, 6, beat);
        else if (e.mods.isShiftDown())
            toggleClip (clip);
        else
        {
            // A clip that is already selected leaves the selection as it is, so that a group can
            // be dragged by any of its clips.
            if (selectedClips.count (clip) == 0)
            {
                if (onClipPick)
                    onClipPick (clip, false);
                else
                    selectedClips = { clip };
            }
            const auto& c = track->audioClips[(size_t) clip];
            clipDragBeats = 0.0;
            dragClip = clip;
            dragClipPart = part;
            pressBeat = beat;
            // The values with 0 keep the state at the press, while those with Now follow the
            // pointer. The song stays untouched until mouseUp compares the two.
            clipStart0 = clipStartNow = c.startBeat;
            clipLength0 = clipLengthNow = effClipLength (c, totalBeats);
        }
        return;
    }
    if (popup)
    {
        laneMenu().showMenuAsync (juce::PopupMenu::Options());
        return;
    }
    // A press on empty ground clears the selection. The index -1 tells the owner that no clip was
    // meant, so clips selected on other lanes can be dropped as well.
    if (! selectedClips.empty() || clipsElsewhere)
    {
        if (onClipPick)
            onClipPick (-1, false);
        else
            selectedClips.clear();
        repaint();
    }
}

void TrackLane::mouseDrag (const juce::MouseEvent& e)
{
    refreshBindings();
    if (heightDragging)
    {
        // The height is measured from the press and not from the last step: 60 at the press and 15
        // pixels down give 75, however many events came between.
        if (onHeight)
            onHeight (heightAtPress + e.getDistanceFromDragStartY());
        return;
    }
    if (reorderDragging)
        return onReorder (e, 1);
    if (autoLane >= 0 && onAutoEdit)
        return onAutoEdit (autoLane, autoPoint, std::max (0.0, beatAtX (e.x)),
                           frozenValueAtY (geometry(), frozenLow, frozenHigh, e.y), 0);
    if (marqueeDragging)
        return onMarquee (e, 1);
    if (blockDragging)
        return onBlockDrag (e, 1);
    if (dragClip >= 0)
    {
        // A clip carried out of the window leaves as a WAV file; its move here is dropped.
        if (dragClipPart != 2 && dragClipPart != 3 && track != nullptr && ! contextDragStarted)
            if (auto* top = getTopLevelComponent(); top != nullptr && ! top->getScreenBounds().contains (e.getScreenPosition()))
                if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
                {
                    contextDragStarted = true;
                    // With dragClip back at -1 the release cannot commit a move, and
                    // contextDragStarted keeps a second drag from starting in the same gesture.
                    const int clip = std::exchange (dragClip, -1);
                    dragClipPart = 0;
                    clipDragBeats = 0.0;
                    clipStartNow = clipStart0;
                    clipLengthNow = clipLength0;
                    if (clipsElsewhere && onClipDragPreview)
                        onClipDragPreview (0.0);
                    repaint();
                    container->startDragging (clipDragText (track->name, clip), this,
                                              juce::ScaledImage (theme::dragChip (track->name, trackCol())), false);
                    return;
                }
        // The grid is at least a sixteenth of a beat, so the divisions below hold up when no grid
        // is set.
        const double g = std::max (0.0625, gridBeats), b = beatAtX (e.x);
        if (dragClipPart == 3)
        {
            // The length is snapped, not the end: a clip at 1.5 with the pointer at 4.2 and a grid
            // of 1 gets round (2.7) = 3 beats and ends at 4.5.
            clipLengthNow = std::max (0.25, nearest ((b - clipStart0) / g) * g);
            clipStartNow = clipStart0;
        }
        else if (dragClipPart == 2)
        {
            // The end stays fixed and the start is snapped: start 2, length 4 and the pointer at
            // 3.4 give start 3 and length 3. At least a quarter beat remains.
            const double end = clipStart0 + clipLength0, s = nearest (b / g) * g;
            clipStartNow = s < 0.0 ? 0.0 : std::min (s, end - 0.25);
            clipLengthNow = end - clipStartNow;
        }
        else
        {
            // The distance between pointer and clip start is kept: pressed at 5.3 on a clip at 4,
            // the pointer at 7.5 gives 6.2, snapped to 6. The group then moves by 2.
            clipStartNow = std::max (0.0, nearest ((b - pressBeat + clipStart0) / g) * g);
            clipLengthNow = clipLength0;
            clipDragBeats = clipStartNow - clipStart0;
            if (clipsElsewhere && onClipDragPreview)
                onClipDragPreview (clipDragBeats);
        }
        repaint();
        return;
    }
    // A drag of 8 pixels or more that began in the header carries the whole track, marked CTX so
    // that lanes do not accept it.
    if (track != nullptr && e.mouseDownPosition.x < 210 && e.getDistanceFromDragStart() >= 8 && ! contextDragStarted)
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        {
            contextDragStarted = true;
            container->startDragging ("CTX\ntrack\n" + track->name, this,
                                      juce::ScaledImage (theme::dragChip (track->name, trackCol())), false);
        }
}

// Ends whichever gesture the press started. Each branch resets its state before it calls out, so a
// callback that leads back into the lane finds the gesture finished.
void TrackLane::mouseUp (const juce::MouseEvent& e)
{
    refreshBindings();
    if (heightDragging)
    {
        heightDragging = false;
        if (onHeightCommit)
            onHeightCommit();
        return;
    }
    if (autoLane >= 0)
    {
        const int lane = autoLane, point = autoPoint;
        autoLane = autoPoint = -1;
        if (onAutoEdit)
            onAutoEdit (lane, point, 0.0, 0.0, 1);
        return;
    }
    if (reorderDragging)
    {
        reorderDragging = false;
        if (onReorder)
            onReorder (e, 2);
        return;
    }
    if (blockDragging)
    {
        blockDragging = false;
        if (onBlockDrag)
            onBlockDrag (e, 2);
        return;
    }
    if (dragClip >= 0)
    {
        const int clip = dragClip, part = dragClipPart;
        dragClip = -1;
        dragClipPart = 0;
        // A press and release without movement is not an edit, and neither is a drag that returned
        // to where it began.
        const bool changed = std::abs (clipStartNow - clipStart0) > 1e-6 || std::abs (clipLengthNow - clipLength0) > 1e-6;
        if (changed && onClipEdit)
        {
            // The second argument of onClipEdit names the edit: 1 sets the start, 2 the length, 0
            // moves and 7 is a move with Alt held. When more is selected than this clip, the whole
            // selection goes to onClipsEdit with the distance instead of a position.
            if (part == 3)
                onClipEdit (clip, 2, clipLengthNow);
            else if (part == 2)
                onClipEdit (clip, 1, clipStartNow);
            else if ((selectedClips.size() > 1 || clipsElsewhere || notesAlsoSelected) && onClipsEdit)
                onClipsEdit (std::vector<int> (selectedClips.begin(), selectedClips.end()), clipStartNow - clipStart0,
                             e.mods.isAltDown());
            else
                onClipEdit (clip, e.mods.isAltDown() ? 7 : 0, clipStartNow);
            return;
        }
        // Nothing was committed, so the lanes that showed a preview of the move are set back to 0.
        if (clipsElsewhere && onClipDragPreview)
            onClipDragPreview (0.0);
        repaint();
        return;
    }
    if (marqueeDragging)
    {
        marqueeDragging = false;
        if (onMarquee)
            onMarquee (e, 2);
    }
    contextDragStarted = false;
}

void TrackLane::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (inResizeGrip (e.x, e.y, getHeight()))
    {
        // A double click on the grip sends the height 0 and commits it at once.
        if (onHeight)
            onHeight (0);
        if (onHeightCommit)
            onHeightCommit();
        return;
    }
    if (e.x >= 210 && ! popupOf (e) && track != nullptr && track->source.kind != "audio" && onOpenRoll)
        onOpenRoll();
}

void TrackLane::toggleMute()
{
    // Set without a notification and then reported by hand, so a toggle from the menu or a key
    // reaches onMute exactly once.
    muteButton.setToggleState (! muteButton.getToggleState(), juce::dontSendNotification);
    if (onMute)
        onMute (muteButton.getToggleState());
}

void TrackLane::toggleSolo()
{
    soloButton.setToggleState (! soloButton.getToggleState(), juce::dontSendNotification);
    if (onSolo)
        onSolo (soloButton.getToggleState());
}

juce::PopupMenu TrackLane::laneMenu()
{
    // Gathers what the menu builder needs to know: the track, which callbacks are set and the
    // state of the two buttons. The items come back as plain data and are matched by their action
    // names below.
    veskdaw::LaneMenuState st;
    st.track = track;
    st.blockMenu = (bool) blockMenu;
    st.soundMenu = (bool) soundMenu;
    st.canRename = (bool) onRename;
    st.canDuplicate = (bool) onDuplicate;
    st.canMute = (bool) onMute;
    st.canSolo = (bool) onSolo;
    st.canMove = (bool) onMove;
    st.canSelectNotes = (bool) onSelectAllNotes;
    st.canDupRegion = (bool) onDuplicateRegion;
    st.canClearRegion = (bool) onClearRegion;
    st.canColour = (bool) onColour;
    st.canHistory = (bool) onShowHistory;
    st.canOpenRoll = (bool) onOpenRoll;
    st.canRack = (bool) onOpenRack;
    st.canFace = (bool) onOpenFace;
    st.canDelete = (bool) onDelete;
    st.muted = muteButton.getToggleState();
    st.soloed = soloButton.getToggleState();
    // The menu stays open after this call returns, and the lane may be deleted before an item is
    // chosen. The safe pointer turns null in that case and the choice is dropped.
    juce::Component::SafePointer<TrackLane> self (this);
    auto run = [self] (const veskdaw::MenuItem& it) {
        auto* l = self.getComponent();
        if (l == nullptr)
            return;
        const auto& a = it.action;
        if (a == "openRoll" && l->onOpenRoll) l->onOpenRoll();
        else if (a == "openRack" && l->onOpenRack) l->onOpenRack();
        else if (a == "openFace" && l->onOpenFace) l->onOpenFace (it.arg);
        else if (a == "rename") l->nameLabel.showEditor();
        else if (a == "duplicate" && l->onDuplicate) l->onDuplicate();
        else if (a == "mute") l->toggleMute(), l->repaint();
        else if (a == "solo") l->toggleSolo(), l->repaint();
        else if (a == "move" && l->onMove) l->onMove (it.arg);
        else if (a == "selectNotes" && l->onSelectAllNotes) l->onSelectAllNotes();
        else if (a == "dupRegion" && l->onDuplicateRegion) l->onDuplicateRegion();
        else if (a == "clearRegion" && l->onClearRegion) l->onClearRegion();
        else if (a == "colour" && l->onColour) l->onColour (it.textArg);
        else if (a == "history" && l->onShowHistory) l->onShowHistory();
        else if (a == "delete" && l->onDelete) l->onDelete();
    };
    juce::PopupMenu menu;
    addItems (menu, veskdaw::laneMenu (st), run, soundMenu, blockMenu);
    return menu;
}

juce::PopupMenu TrackLane::clipMenu (int clip)
{
    juce::PopupMenu menu;
    // An index outside the track's clips, or a lane without onClipEdit, gives an empty menu.
    if (clip < 0 || track == nullptr || clip >= (int) track->audioClips.size() || ! onClipEdit)
        return menu;
    juce::Component::SafePointer<TrackLane> self (this);
    // The item's arg is passed on as the edit code that mouseDown and mouseUp also send, and its
    // value goes along as the beat or amount. The index is the one from the time the menu was
    // opened.
    auto run = [self, clip] (const veskdaw::MenuItem& it) {
        if (auto* l = self.getComponent(); l != nullptr && l->onClipEdit)
            l->onClipEdit (clip, it.arg, it.value);
    };
    addItems (menu, veskdaw::clipMenu (*track, clip, totalBeats, playheadBeat), run, {}, {});
    return menu;
}
