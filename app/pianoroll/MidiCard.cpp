/*
 * Draws one track's notes on a small card, with the notes a take adds in green and the ones it
 * removes struck out in red. MidiCard copies the song data and the diff it is given into its own
 * members, then points its CardNotePainter at those copies, so the painter reads nothing the
 * caller owns. retarget refreshes both, frameView picks the visible beats until the user turns the
 * wheel, and tick drives the pulse and the fading rings. After freeze, retarget, tick and the
 * automatic framing do nothing.
 */
#include "pianoroll/MidiCard.h"

#include "commands/look/Theme.h"

#include <cmath>

namespace veskdaw
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
// How long the ring around a newly added note takes to fade; tick drops a flash once it is older
// than this.
constexpr juce::uint32 flashSpanMs = 520;

// Red box with a diagonal from bottom left to top right. Marks both the removed notes and the
// added notes whose index is in droppedGhosts.
void strike (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (theme::bad.withAlpha (0.12f));
    g.fillRoundedRectangle (r, 2.5f);
    g.setColour (theme::bad.withAlpha (0.85f));
    g.drawRoundedRectangle (r.reduced (0.5f), 2.5f, 1.0f);
    g.drawLine (r.getX() + 1.5f, r.getBottom() - 1.5f, r.getRight() - 1.5f, r.getY() + 1.5f, 1.0f);
}
} // namespace

// ============================================================================
// CardNotePainter

double CardNotePainter::totalBeats() const
{
    return song != nullptr ? song->totalBeats() : 16.0;
}

int CardNotePainter::keyStrip() const
{
    return std::min (drumMode ? 6 : 14, getWidth());
}

// The velocity lane takes its 24 pixels from the grid, so gridArea, rowHeight and noteRect all
// shift when a card crosses 150 pixels in height.
int CardNotePainter::velLane() const
{
    return ! drumMode && getHeight() >= 150 ? 24 : 0;
}

juce::Rectangle<int> CardNotePainter::gridArea() const
{
    const int k = keyStrip();
    return { k, 0, std::max (0, getWidth() - k), std::max (0, getHeight() - velLane()) };
}

// The divisor is at least 1, so an empty row list gives the whole grid height instead of a
// division by zero.
float CardNotePainter::rowHeight() const
{
    return (float) gridArea().getHeight() / (float) std::max<size_t> (1, rows.size());
}

// Rows run from the highest pitch down, so the number of rows above a pitch is its index. With
// rows 49, 38, 36, pitch 38 has one row above it and gets row 1. Pitches outside the range give
// -1.
int CardNotePainter::rowOf (int pitch) const
{
    if (rows.empty() || pitch > rows.front() || pitch < rows.back())
        return -1;
    int above = 0;
    for (int p : rows)
        above += p > pitch ? 1 : 0;
    return above;
}

// Pixels per beat. A set zoom can only enlarge beyond the whole-song fit, never shrink below it.
// Without one, songs over 64 beats show 64: a 640 pixel grid with 128 beats has a fit of 5 but
// uses 10. The lower bounds keep the result above zero, since callers divide by it.
double CardNotePainter::effPpb() const
{
    const double w = gridArea().getWidth();
    const double total = std::max (totalBeats(), 1e-9);
    const double fit = std::max (w / total, 0.01);
    if (zoomPpb > 0)
        return std::max (fit, zoomPpb);
    return total > 64 ? std::max (w / 64.0, 0.01) : fit;
}

double CardNotePainter::xOf (double beat) const
{
    return keyStrip() + effPpb() * (beat - viewStart);
}

// Keeps the view inside the song. With 16 beats and 10 visible, viewStart stays within 0 to 6;
// when everything fits, it is 0. It depends on width, zoom and song length, so it has to run after
// a change to them.
void CardNotePainter::clampView()
{
    const double visible = gridArea().getWidth() / effPpb();
    viewStart = juce::jlimit (0.0, std::max (0.0, totalBeats() - visible), viewStart);
}

// Leaves rows empty when there is no valid track, which paint, ghostAt and rowOf take as nothing
// to show. The diff's pitches are included so that its notes find a row too.
void CardNotePainter::rebuildRows()
{
    rows.clear();
    if (song == nullptr || track < 0 || track >= (int) song->tracks.size())
        return;
    std::set<int> used;
    for (const auto& n : song->tracks[(size_t) track].notes)
        used.insert (n.pitch);
    if (ghostDiff != nullptr)
    {
        for (const auto& n : ghostDiff->added)
            used.insert (n.pitch);
        for (const auto& n : ghostDiff->removed)
            used.insert (n.pitch);
    }
    // A track without notes still gets a keyboard around pitch 60, rows 66 down to 54.
    if (used.empty())
        used.insert (60);
    // Drum tracks get one row per pitch in use, highest first. Other tracks get every pitch with 6
    // spare on each side, within 0 to 127: notes from 60 to 64 give rows 70 down to 54.
    if (drumMode)
    {
        rows.assign (used.rbegin(), used.rend());
        return;
    }
    for (int p = std::min (*used.rbegin() + 6, 127); p >= std::max (*used.begin() - 6, 0); --p)
        rows.push_back (p);
}

// Keeps the pointers, not copies, so the song and the diff must outlive their use here. Call it
// again after their contents change, even at the same address, because the rows are computed only
// here and in setDrumMode.
void CardNotePainter::retarget (Song* s, int t, const TrackDiff* diff)
{
    song = s;
    track = t;
    ghostDiff = diff;
    if (song != nullptr && track >= 0 && track < (int) song->tracks.size())
        trackColour = channelColour (song->tracks[(size_t) track], track);
    rebuildRows();
    clampView();
    repaint();
}

void CardNotePainter::setDrumMode (bool drums)
{
    if (drums == drumMode)
        return;
    drumMode = drums;
    rebuildRows();
    repaint();
}

// The numbers are positions in the diff's added list, the same ones ghostAt returns.
void CardNotePainter::setDropped (const std::set<unsigned>& d)
{
    droppedGhosts = d;
    repaint();
}

// A zoom of 0 or less selects the automatic scale of effPpb. Both values are stored before
// clampView, which needs the new zoom to know how many beats are visible.
void CardNotePainter::setView (double start, double zoom)
{
    viewStart = start;
    zoomPpb = zoom;
    clampView();
    repaint();
}

// Rectangle of a note in this component's coordinates, or an empty one when its pitch has no row
// or it lies outside the view. Callers test isEmpty before drawing or hit testing. A note that is
// partly visible keeps its full rectangle, so drawing needs the clip set in paint.
juce::Rectangle<float> CardNotePainter::noteRect (const SongNote& n) const
{
    const int row = rowOf (n.pitch);
    if (row < 0)
        return {};
    const auto grid = gridArea();
    const double ppb = effPpb();
    const double viewEnd = viewStart + grid.getWidth() / ppb;
    if (n.start + n.len < viewStart || n.start > viewEnd)
        return {};
    const float r = rowHeight();
    const float top = (float) grid.getY() + (float) row * r;
    if (top + r < (float) grid.getY() || top > (float) grid.getBottom())
        return {};
    if (drumMode)
    {
        // A hit on the drum grid: its sixteenth, with a gap so that hits stay apart.
        const double cell = 0.25 * ppb;
        // At 40 pixels per beat a sixteenth is 10 wide, the gap 2 and the hit 8. A start of 1.1
        // rounds to beat 1.0, and the note's length plays no part.
        const double gap = std::min (3.2, std::max (0.8, cell * 0.2));
        const double at = std::round (n.start * 4.0) / 4.0;
        return { (float) (xOf (at) + gap * 0.5), top + 1.5f, (float) std::max (1.0, cell - gap), std::max (3.0f, r - 3.0f) };
    }
    // One pixel is taken off the length so that notes in a row stay apart: half a beat at 20
    // pixels per beat is 9 wide. Very short notes still get 4.
    return { (float) xOf (n.start), top + 1.5f, (float) std::max (4.0, n.len * ppb - 1.0), std::max (4.0f, r - 3.0f) };
}

// Index into the diff's added list of the first note under the point, or -1. Removed notes are not
// searched, so they can't be toggled.
int CardNotePainter::ghostAt (juce::Point<int> p) const
{
    if (ghostDiff == nullptr || rows.empty())
        return -1;
    for (size_t i = 0; i < ghostDiff->added.size(); ++i)
    {
        const auto r = noteRect (ghostDiff->added[i]);
        if (! r.isEmpty() && r.contains (p.toFloat()))
            return (int) i;
    }
    return -1;
}

void CardNotePainter::resized()
{
    clampView();
}

void CardNotePainter::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    const int g = ghostAt (e.getPosition());
    if (g >= 0 && onGhostToggle)
        onGhostToggle ((unsigned) g);
}

// Wheel pans, and with the command modifier it zooms. The horizontal delta counts only when the
// vertical one is zero.
void CardNotePainter::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    const float amount = w.deltaY != 0.0f ? w.deltaY : -w.deltaX;
    if (amount == 0.0f || song == nullptr)
        return;
    const double ppb = effPpb();
    if (e.mods.isCommandDown())
    {
        // Keeps the beat under the pointer in place. With the view at 10, the pointer on beat 20
        // and the scale going from 10 to 11.8, the start becomes 20 - 10 / 11.8 * 10, about 11.5.
        // effPpb is asked again because the fit can hold the scale above the requested zoom.
        const double b = viewStart + (e.x - keyStrip()) / ppb;
        zoomPpb = juce::jlimit (0.02, 240.0, ppb * (amount > 0 ? 1.18 : 1.0 / 1.18));
        viewStart = b - ppb / std::max (effPpb(), 0.02) * (b - viewStart);
    }
    else
        viewStart += gridArea().getWidth() / ppb * amount * -0.25;
    clampView();
    repaint();
}

void CardNotePainter::paint (juce::Graphics& g)
{
    const auto grid = gridArea();
    g.setColour (theme::inset.withAlpha (0.55f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    if (song == nullptr || rows.empty() || grid.isEmpty())
        return;

    const float r = rowHeight();
    // rows: black keys a shade darker (one lane per hit on a drum track)
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const float y = (float) grid.getY() + (float) i * r;
        const int pc = rows[i] % 12;
        const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
        if (! drumMode && black)
        {
            g.setColour (theme::bg.withAlpha (0.35f));
            g.fillRect ((float) grid.getX(), y, (float) grid.getWidth(), r);
        }
        g.setColour (trackColour.withAlpha (drumMode ? 0.5f : (black ? 0.18f : 0.4f)));
        g.fillRect (0.0f, y, (float) keyStrip() - 1.0f, std::max (1.0f, r - 0.5f));
    }

    // beats and bars
    const double ppb = effPpb();
    const double viewEnd = viewStart + grid.getWidth() / ppb;
    // Below 6 pixels per beat only every fourth beat gets a line, or the grid would turn solid.
    const double step = ppb >= 6 ? 1.0 : 4.0;
    // Starts at or before the left edge, so the first line can fall on the key strip; the check on
    // x skips it.
    for (double b = std::floor (viewStart / step) * step; b <= viewEnd; b += step)
    {
        const double bar = song->barAtBeat (b);
        const bool barLine = std::abs (bar - std::round (bar)) < 1e-6;
        g.setColour (barLine ? theme::gridBar : theme::grid.withAlpha (0.6f));
        const float x = (float) xOf (b);
        if (x >= (float) grid.getX())
            g.drawVerticalLine ((int) x, (float) grid.getY(), (float) grid.getBottom());
    }

    // Notes that begin before the view reach left of the grid, and the clip keeps them off the key
    // strip.
    g.saveState();
    g.reduceClipRegion (grid);
    // rebuildRows fills rows only for a track index in range, so the check on rows at the top also
    // covers this lookup.
    const auto& own = song->tracks[(size_t) track].notes;
    for (const auto& n : own)
    {
        const auto rect = noteRect (n);
        if (rect.isEmpty())
            continue;
        // Chance dims a note as velocity does: full velocity at chance 0.5 gives an alpha of 0.35
        // + 0.275 = 0.625.
        g.setColour (trackColour.withAlpha ((float) (0.35 + 0.55 * juce::jlimit (0.0, 1.0, n.vel) * n.chance)));
        g.fillRoundedRectangle (rect, 2.0f);
    }
    if (ghostDiff != nullptr)
    {
        for (const auto& n : ghostDiff->removed)
            if (const auto rect = noteRect (n); ! rect.isEmpty())
                strike (g, rect);
        for (size_t i = 0; i < ghostDiff->added.size(); ++i)
        {
            const auto rect = noteRect (ghostDiff->added[i]);
            if (rect.isEmpty())
                continue;
            if (droppedGhosts.count ((unsigned) i) != 0)
            {
                strike (g, rect);
                continue;
            }
            g.setColour (theme::good.withAlpha ((float) (0.32 + 0.55 * juce::jlimit (0.0, 1.0, ghostDiff->added[i].vel))));
            g.fillRoundedRectangle (rect, 2.0f);
            g.setColour (theme::good.brighter (0.4f).withAlpha (0.9f));
            g.drawRoundedRectangle (rect.reduced (0.5f), 2.0f, 1.0f);
        }
    }
    // The velocity lane lies below the grid, so the clip has to go before it is drawn.
    g.restoreState();

    // velocity strip of the track's notes and the take's added notes
    if (const int v = velLane(); v > 0)
    {
        // Leaves 4 pixels above and below the bars. Of the 24 pixel lane 16 remain, and a velocity
        // of 0.5 draws 8 up from the bottom.
        const float top = (float) grid.getBottom() + 4.0f, h = (float) v - 8.0f;
        auto bar = [&] (const SongNote& n, juce::Colour c)
        {
            const float x = (float) xOf (n.start);
            if (x < (float) grid.getX() || x > (float) grid.getRight())
                return;
            const float bh = h * (float) juce::jlimit (0.0, 1.0, n.vel);
            g.setColour (c);
            g.fillRect (x, top + h - bh, 2.0f, bh);
        };
        for (const auto& n : own)
            bar (n, trackColour.withAlpha (0.7f));
        if (ghostDiff != nullptr)
            for (const auto& n : ghostDiff->added)
                bar (n, theme::good.withAlpha (0.8f));
    }
}

// ============================================================================
// MidiCard

MidiCard::MidiCard (RollFactory makeRoll)
    : colour (theme::accent)
{
    roll = makeRoll ? makeRoll() : nullptr;
    if (roll == nullptr)
        roll = std::make_unique<CardNotePainter>();
    roll->onGhostToggle = [this] (unsigned index)
    {
        // The painter goes on reporting clicks after a verdict, so the frozen card drops them
        // here.
        if (frozen == 0 && onNoteHunk)
            onNoteHunk (trackName, index);
    };
    addAndMakeVisible (*roll);
    roll->addMouseListener (this, true); // a wheel over the notes (or the view's children) stops the automatic framing
}

MidiCard::~MidiCard()
{
    // The listener and the callback both refer to this card, so they are undone before its members
    // are destroyed.
    roll->removeMouseListener (this);
    roll->onGhostToggle = nullptr;
}

// An injected clock replaces the system counter. Flash ages are unsigned differences of these
// values, so they stay right when the 32-bit counter wraps.
juce::uint32 MidiCard::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

// Points into the card's own copy. The next copyFrom clears that list, so don't keep the pointer
// across a retarget.
const SongTrack* MidiCard::shownTrack() const
{
    return hasTrack ? &ownSong.tracks.front() : nullptr;
}

// Up to 22 characters stay whole; longer lines become 21 characters and two dots.
juce::String MidiCard::shortLine (const juce::String& line)
{
    return line.length() < 23 ? line : line.substring (0, 21) + "..";
}

// Fills ownSong and ownDiff first and hands them to the painter last, since it reads them at once
// to build its rows. An index out of range leaves no track and gives the painter a null song.
void MidiCard::copyFrom (const Song& song, int t, const TrackDiff* diff)
{
    ownSong.bpm = song.bpm;
    ownSong.lengthBars = song.lengthBars;
    ownSong.key = song.key;
    ownSong.swing = song.swing;
    ownSong.meterMap = song.meterMap;
    ownSong.chords = song.chords;
    ownSong.sections = song.sections;
    hasTrack = t >= 0 && t < (int) song.tracks.size();
    ownSong.tracks.clear();
    if (hasTrack)
    {
        ownSong.tracks.push_back (song.tracks[(size_t) t]);
        // The track sits at index 0 in the copy, so the colour worked out from its real index is
        // written into it before the painter asks for one.
        ownSong.tracks.front().color = "#" + colour.toDisplayString (false); // its colour at its own index
    }
    hasDiff = diff != nullptr;
    ownDiff = hasDiff ? *diff : TrackDiff();
    roll->retarget (hasTrack ? &ownSong : nullptr, hasTrack ? 0 : -1, hasDiff ? &ownDiff : nullptr);
}

void MidiCard::retarget (const Song& song, int t, const TrackDiff* diff, int m)
{
    if (frozen != 0)
        return;
    trackIndex = t;
    // An index out of range keeps the name, source, colour and drum mode of the last valid call.
    // The colour must be set before copyFrom, which stores it in the copy.
    if (t >= 0 && t < (int) song.tracks.size())
    {
        const auto& tr = song.tracks[(size_t) t];
        trackName = tr.name;
        sourceId = tr.source.id;
        colour = channelColour (tr, t);
        roll->setDrumMode (notes::isDrumVoice (sourceId) || notes::isDrumVoice (trackName));
    }
    mode = m;

    // seenKeys is left alone here, so notes that were already announced don't flash again when the
    // same diff comes back.
    if (diff == nullptr)
    {
        // The track without marks: nothing the take changes is counted any more.
        addedCount = removedCount = 0;
        changeLines.clear();
        autoLanes.clear();
        latestEnd = 0.0;
        copyFrom (song, t, nullptr);
        empty = ! hasTrack || ownSong.tracks.front().notes.empty();
        roll->setVisible (! empty);
        resized();
        frameView();
        repaint();
        return;
    }

    const auto at = now();
    std::set<juce::String> keys;
    for (const auto& n : diff->added)
    {
        const auto key = noteKey (n);
        keys.insert (key);
        // Only notes absent from the previous diff flash. The set is then replaced, not extended,
        // so a note that disappears and later returns flashes again.
        if (seenKeys.count (key) == 0)
            flashes.push_back ({ n, at });
    }
    // Bounds the list when many notes arrive at once: 100 flashes are cut to the newest 48.
    if (flashes.size() > 96)
        flashes.erase (flashes.begin(), flashes.end() - 48);
    seenKeys = std::move (keys);

    addedCount = (int) diff->added.size();
    removedCount = (int) diff->removed.size();
    changeLines = diff->changes;
    autoLanes = diff->automation;
    // End of the furthest added note, in beats; paintOverChildren puts its moving edge there, and
    // 0 turns it off.
    latestEnd = 0.0;
    for (const auto& n : diff->added)
        latestEnd = std::max (latestEnd, n.start + n.len);

    const bool trackEmpty = t < 0 || t >= (int) song.tracks.size() || song.tracks[(size_t) t].notes.empty();
    empty = trackEmpty && diff->added.empty() && diff->removed.empty();
    roll->setVisible (! empty);
    copyFrom (song, t, diff);
    resized();
    frameView();
    repaint();
}

// Chooses start and zoom from the notes that matter. When a track that still exists only loses
// notes, neither branch applies and the view stays as it was.
void MidiCard::frameView()
{
    if (userZoomed || frozen != 0)
        return;
    // Width left for the grid; 6 and 14 must match CardNotePainter::keyStrip. At 60 pixels or
    // less, as before the first layout, no framing is tried.
    const double u = roll->getWidth() - (roll->isDrumMode() ? 6 : 14);
    if (u <= 60)
        return;
    // A drum card keeps its hits apart: a sixteenth gets at least 4 pixels.
    const double drumSpan = std::max (8.0, u / 16.0);
    // Limits the framed beats to between 8 and the given maximum. With 320 pixels a drum card
    // shows at most 20 beats, so 16 pixels per beat and 4 per sixteenth. drumSpan is never under
    // 8, which keeps the limits in order.
    const auto span = [&] (double beats, double most) {
        return juce::jlimit (8.0, roll->isDrumMode() ? std::min (most, drumSpan) : most, beats);
    };
    // A removed track's card frames its struck notes as an added one's frames the new ones.
    if (! ownDiff.added.empty() || (! ownDiff.removed.empty() && ownDiff.isRemoved()))
    {
        double lo = 1e18, hi = -1e18;
        for (const auto* list : { &ownDiff.added, &ownDiff.removed })
            for (const auto& n : *list)
            {
                lo = std::min (lo, n.start);
                hi = std::max (hi, n.start + n.len);
            }
        // Two beats of room on each side: notes from 16 to 24 give a view from 14 over 12 beats,
        // which is 40 pixels per beat when 480 are free.
        roll->setView (std::max (0.0, lo - 2.0), u / span (hi - lo + 4.0, 128.0));
    }
    else if (ownDiff.removed.empty() && ! empty && hasTrack && ! ownSong.tracks.front().notes.empty())
    {
        double lo = 1e18, hi = -1e18;
        for (const auto& n : ownSong.tracks.front().notes)
        {
            lo = std::min (lo, n.start);
            hi = std::max (hi, n.start + n.len);
        }
        if (lo < hi)
            roll->setView (std::max (0.0, lo - 1.0), u / span (hi - lo + 4.0, 64.0));
    }
}

// The first verdict is final. It is stored plus one because 0 means live: 0, 1 and 2 become 1, 2
// and 3, the cases of accentColour. Flashes are cleared since tick no longer ages them.
void MidiCard::freeze (int verdict)
{
    if (frozen != 0)
        return;
    frozen = verdict + 1;
    if (! hasTrack)
        roll->retarget (nullptr, -1, nullptr);
    flashes.clear();
    roll->repaint();
    repaint();
}

void MidiCard::setItemDropped (bool dropped)
{
    if (frozen != 0 || dropped == itemDropped)
        return;
    itemDropped = dropped;
    repaint();
}

void MidiCard::setDrops (const std::set<int>& held)
{
    std::set<unsigned> d;
    for (int i : held)
        if (i >= 0)
            d.insert ((unsigned) i);
    if (d == roll->dropped())
        return;
    roll->setDropped (d);
    repaint(); // the "held" chip
}

// With onHeight set, the owner decides about the layout and the card does not resize itself.
void MidiCard::setCardHeight (int height)
{
    if (onHeight)
        onHeight (height);
    else
        setSize (getWidth(), height);
}

// Advances the pulse, which takes about 126 ticks per cycle, and repaints only while something
// moves. The repaint follows the erase so that the last ring is also wiped from the screen.
void MidiCard::tick()
{
    if (frozen != 0)
        return;
    phase += 0.05f;
    if (phase > twoPi)
        phase -= twoPi;
    if (! flashes.empty())
    {
        const auto at = now();
        flashes.erase (std::remove_if (flashes.begin(), flashes.end(),
                                       [at] (const Flash& f) { return (juce::uint32) (at - f.startMs) > flashSpanMs; }),
                       flashes.end());
        repaint();
    }
    else if (mode == 1)
        repaint();
}

void MidiCard::mouseUp (const juce::MouseEvent& e)
{
    // The card listens to the painter's mouse events as well, and their y is relative to another
    // component. Without this check a click on the top notes would count as one on the header.
    if (e.eventComponent != this)
        return;
    if (e.y <= 24 && ! e.mods.isPopupMenu() && onOpen && trackIndex >= 0)
        onOpen (trackIndex);
}

void MidiCard::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    userZoomed = true;
}

void MidiCard::resized()
{
    // The header takes 24 pixels. With automation the strip below it ends at 48, so the notes
    // start at 50.
    const int top = autoLanes.empty() ? 24 : 50;
    roll->setBounds (5, top, std::max (0, getWidth() - 10), std::max (0, getHeight() - top - 5));
    frameView();
}

// A verdict outranks the mode, so a frozen card's colour no longer depends on what the take was
// doing.
juce::Colour MidiCard::accentColour() const
{
    switch (frozen)
    {
        case 1: return theme::textMute;
        case 2: return theme::good;
        case 3: return theme::bad;
        default: return mode == 1 ? theme::accentB : mode == 3 ? theme::good : theme::accent;
    }
}

void MidiCard::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const auto accent = accentColour();
    const float s = std::sin (phase);
    const juce::Rectangle<float> box (0.5f, 0.5f, (float) W - 1.0f, (float) H - 1.0f);
    theme::card (g, box, theme::panelHi, 10.0f, 1.0f);
    g.setColour (accent.withAlpha (frozen != 0 ? 0.3f : 0.26f + 0.26f * (s * 0.5f + 0.5f)));
    g.drawRoundedRectangle (box, 10.0f, 1.2f);

    // header: colour dot, name, verdict, chips, instrument
    const int hh = std::min (24, H);
    const float mid = (float) (hh / 2);
    g.setColour (colour.withAlpha (0.28f));
    g.fillEllipse (9.0f, mid - 5.5f, 11.0f, 11.0f);
    g.setColour (colour);
    g.fillEllipse (11.0f, mid - 3.5f, 7.0f, 7.0f);

    // Header room between x = 26 and 10 pixels from the right edge; the name takes at most half. R
    // is what remains free, and the mark and the chips use it up from the right.
    const float A = (float) std::max (0, W - 36);
    const auto nameFont = theme::caps (10.0f);
    const auto name = trackName.toUpperCase();
    const float N = std::min (theme::measure (nameFont, name) + 8.0f, A / 2.0f);
    g.setFont (nameFont);
    g.setColour (theme::text);
    g.drawText (name, juce::Rectangle<float> (26.0f, 0.0f, N, (float) hh), juce::Justification::centredLeft, true);
    float R = A - N;

    if (frozen == 2 || frozen == 3)
    {
        const float gw = std::min (18.0f, R);
        R -= gw;
        const float cx = 26.0f + A - gw / 2.0f, x0 = cx - 5.5f, y0 = mid - 5.5f;
        juce::Path mark;
        if (frozen == 2)
        {
            mark.startNewSubPath (x0, y0 + 6.5f);
            mark.lineTo (x0 + 4.5f, y0 + 10.0f);
            mark.lineTo (x0 + 11.0f, y0);
        }
        else
        {
            mark.startNewSubPath (x0, y0);
            mark.lineTo (x0 + 11.0f, y0 + 11.0f);
            mark.startNewSubPath (x0 + 11.0f, y0);
            mark.lineTo (x0, y0 + 11.0f);
        }
        g.setColour (accent.withAlpha (0.95f));
        g.strokePath (mark, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        R -= std::min (4.0f, R);
    }

    // Places a chip at the right end of the free room and shrinks R by its width and a gap of 4.
    // With R at 100, a 30 pixel text takes 44 and leaves 52. A chip that doesn't fit is skipped
    // without using room, so the order of the calls is their priority.
    auto chip = [&] (const juce::String& t, juce::Colour c, const juce::Font& f)
    {
        const float tw = theme::measure (f, t);
        if (R < tw + 16.0f)
            return;
        const float w = std::min (tw + 14.0f, R);
        R -= w;
        const juce::Rectangle<float> r (26.0f + N + R, 5.0f, w, (float) std::max (0, hh - 10));
        g.setColour (c.withAlpha (0.14f));
        g.fillRoundedRectangle (r, 7.0f);
        g.setColour (c.brighter (0.2f));
        g.setFont (f);
        g.drawText (t, r, juce::Justification::centred, false);
        R -= std::min (4.0f, R);
    };
    const auto countFont = theme::mono (9.5f, 1);
    if (itemDropped)
        chip ("dropped", theme::bad, theme::ui (8.5f, 1));
    if (! roll->dropped().empty())
        chip ("held " + juce::String ((int) roll->dropped().size()), theme::bad, countFont);
    if (removedCount > 0)
        chip ("-" + juce::String (removedCount), theme::bad, countFont);
    if (addedCount > 0)
        chip ("+" + juce::String (addedCount), theme::good, countFont);
    // An empty card has no notes to show and lists up to 4 change lines, others 2. The rest are
    // counted: 5 lines on a card with notes give two chips and "+3".
    const int L = empty ? 4 : 2;
    const auto lineFont = theme::ui (8.5f, 1);
    for (int i = 0; i < std::min (L, changeLines.size()); ++i)
        chip (shortLine (changeLines[i]), theme::textDim, lineFont);
    if (changeLines.size() > L)
        chip ("+" + juce::String (changeLines.size() - L), theme::textMute, lineFont);

    if (sourceId.isNotEmpty() && R >= 61.0f)
    {
        g.setFont (theme::mono (8.5f));
        g.setColour (theme::textMute);
        g.drawText (sourceId, juce::Rectangle<float> (26.0f + N, 0.0f, R, (float) hh), juce::Justification::centredRight, true);
    }

    if (! autoLanes.empty())
        paintAutomation (g, s);
}

void MidiCard::paintAutomation (juce::Graphics& g, float s)
{
    const float W = (float) getWidth();
    g.setColour (theme::inset.withAlpha (0.55f));
    g.fillRoundedRectangle (6.0f, 26.0f, W - 12.0f, 22.0f, 6.0f);

    // Only the first lane is named; three lanes read as its target followed by " +2".
    auto label = autoLanes.front().target;
    if (autoLanes.size() > 1)
        label += " +" + juce::String ((int) autoLanes.size() - 1);
    const auto font = theme::caps (7.0f);
    const float cw = std::min (theme::measure (font, label) + 16.0f, 92.0f);
    g.setColour (theme::good.withAlpha (0.217f));
    g.fillRoundedRectangle (10.0f, 30.5f, cw, 13.0f, 6.5f);
    g.setColour (theme::good.withAlpha (0.44f));
    g.drawRoundedRectangle (10.5f, 31.0f, std::max (0.0f, cw - 1.0f), 12.0f, 6.5f, 1.0f);
    g.setColour (theme::good.brighter (0.3f));
    g.fillEllipse (16.0f, 35.0f, 4.0f, 4.0f);
    g.setColour (theme::good.brighter (0.5f));
    g.setFont (font);
    g.drawText (label, juce::Rectangle<float> (23.0f, 30.0f, cw - 19.0f, 13.0f), juce::Justification::centredLeft, true);

    const float x0 = cw + 24.0f, width = std::max (0.0f, W - cw - 36.0f);
    for (size_t i = 0; i < autoLanes.size(); ++i)
    {
        const auto& pts = autoLanes[i].points;
        if (pts.empty())
            continue;
        double b0 = pts.front().beat, b1 = b0, v0 = pts.front().v, v1 = v0;
        for (const auto& p : pts)
        {
            b0 = std::min (b0, p.beat);
            b1 = std::max (b1, p.beat);
            v0 = std::min (v0, p.v);
            v1 = std::max (v1, p.v);
        }
        // Lanes without extent would divide by zero. Points on a single beat all land at the left
        // end, and a flat lane is widened by 1 both ways, so it runs through the middle at y = 37.
        if (b1 - b0 < 1e-9)
            b1 = b0 + 1.0;
        if (v1 - v0 < 1e-9)
        {
            v0 -= 1.0;
            v1 += 1.0;
        }
        juce::Path curve;
        juce::Point<float> last;
        for (size_t k = 0; k < pts.size(); ++k)
        {
            // Each lane is scaled to its own range, lowest value at y = 44 and highest at 30, so
            // heights can't be compared between lanes.
            last = { x0 + width * (float) ((pts[k].beat - b0) / (b1 - b0)), 44.0f - 14.0f * (float) ((pts[k].v - v0) / (v1 - v0)) };
            if (k == 0)
                curve.startNewSubPath (last);
            else
                curve.lineTo (last);
        }
        const auto c = theme::good.withRotatedHue (0.13f * (float) i);
        const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
        g.setColour (c.withAlpha (0.2f));
        g.strokePath (curve, juce::PathStrokeType (3.2f, joint, juce::PathStrokeType::rounded));
        g.setColour (c.withAlpha (0.95f));
        g.strokePath (curve, juce::PathStrokeType (1.3f, joint, juce::PathStrokeType::rounded));
        if (mode == 1 && frozen == 0)
        {
            g.setColour (c.withAlpha ((s * 0.5f + 0.5f) * 0.45f + 0.25f));
            g.fillEllipse (last.x - 4.0f, last.y - 4.0f, 8.0f, 8.0f);
            g.setColour (juce::Colours::white.withAlpha (0.9f));
            g.fillEllipse (last.x - 1.5f, last.y - 1.5f, 3.0f, 3.0f);
        }
    }
}

// Rings and the moving edge are drawn here because the painter is a child and would cover anything
// drawn in paint.
void MidiCard::paintOverChildren (juce::Graphics& g)
{
    if (frozen != 0 || empty)
        return;
    const auto at = now();
    const auto origin = roll->getPosition().toFloat();
    for (const auto& f : flashes)
    {
        // Falls from 1 to 0 over the flash. At 260 ms it is 0.5, so the ring has half its alpha
        // and sits 2.75 pixels outside the note.
        const float k = 1.0f - (float) (juce::uint32) (at - f.startMs) / (float) flashSpanMs;
        if (k <= 0.0f)
            continue;
        const auto r = roll->noteRect (f.note);
        if (r.isEmpty())
            continue;
        g.setColour (juce::Colours::white.withAlpha (0.55f * k));
        // noteRect is in the painter's coordinates, so the ring is moved by the painter's position
        // on the card.
        g.drawRoundedRectangle (r.translated (origin.x, origin.y).expanded (1.5f + 2.5f * (1.0f - k)), 3.5f, 1.4f);
    }

    if (mode == 1 && latestEnd > 0)
    {
        const float k = roll->isDrumMode() ? 6.0f : 14.0f;
        const auto rb = roll->getBounds().toFloat();
        // The same sum as CardNotePainter::xOf, shifted to card coordinates. The check below hides
        // the edge when it is scrolled onto the key strip or past the right border.
        const float hx = rb.getX() + std::min (rb.getWidth(), k) + (float) (roll->effPpb() * (latestEnd - roll->getViewStart()));
        const float H = (float) getHeight();
        if (hx > rb.getX() + k && hx < (float) getWidth() - 4.0f)
        {
            const float top = rb.getY() + 2.0f;
            const float a = 0.16f + 0.1f * (std::sin (phase) * 0.5f + 0.5f);
            g.setGradientFill (juce::ColourGradient (theme::accentB.withAlpha (0.0f), hx - 26.0f, 0.0f,
                                                     theme::accentB.withAlpha (a), hx, 0.0f, false));
            g.fillRect (hx - 26.0f, top, 26.0f, H - 7.0f - top);
            g.setColour (theme::accentB.withAlpha (0.85f));
            g.drawVerticalLine ((int) hx, top, H - 7.0f);
            theme::spark (g, { hx - 4.5f, rb.getY() + 3.0f, 9.0f, 9.0f }, theme::accentB.withAlpha (0.9f));
        }
    }
}

} // namespace veskdaw
