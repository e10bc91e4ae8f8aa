// PianoRollEditor: opening, rows, geometry and the view.

#include "PianoRollEditor.h"

#include <edits/Clipboard.h>

#include <algorithm>
#include <cmath>

using veskdaw::SongNote;
namespace roll = veskdaw::roll;

PianoRollEditor::PianoRollEditor (bool compact, veskdaw::SongEditTarget* o) : owner (o)
{
    setWantsKeyboardFocus (true);
    if (compact)
        setCardMode (true, false);
}

PianoRollEditor::~PianoRollEditor() = default;

void PianoRollEditor::setCardMode (bool card, bool drums)
{
    cardMode = card;
    drumMode = drums;
    // Card mode forces read-only, but leaving it doesn't restore editing; open sets the flag anew.
    if (card)
        readOnly = true;
    rebuildRows();
    clampViewV();
    repaint();
}

// Keeps a pointer to the song, not a copy, so the song must outlive its use here or be replaced
// through retarget. View, selection and playhead start afresh, and the rows are framed at the next
// paint.
void PianoRollEditor::open (const veskdaw::Song& s, int t, bool ro)
{
    song = &s;
    track = t;
    readOnly = ro;
    viewStart = zoomPpb = scrollY = 0.0;
    rowHeight = 14.0;
    frameOnPaint = true;
    selection.clear();
    focusNote = -1;
    auditionPitch = -1;
    playheadBeat = -1.0;
    chasePending = chase;
    followSuspended = false;
    trackColour = t >= 0 && t < (int) s.tracks.size() ? channelColour (s.tracks[(size_t) t], t) : theme::trackColour (t);
    const auto key = roll::scaleOfKey (s.key);
    // An invalid key leaves the previous mask and root in place, so readers must check keyValid
    // first. The key is settled before rebuildRows, which passes it on to the row layout.
    if (key.valid)
    {
        keyMask = key.mask;
        keyRoot = key.root;
    }
    keyValid = key.valid;
    rebuildRows();
    repaint();
}

// Swaps in another song state while keeping zoom, scroll and selection, unlike open. Selected
// indices may therefore be stale afterwards. The rows are rebuilt before the vertical clamp
// because the scroll limit depends on their count, and the horizontal clamp covers a song that
// became shorter.
void PianoRollEditor::retarget (const veskdaw::Song& s, int t, const TrackDiff* diff)
{
    song = &s;
    track = t;
    ghostDiff = diff;
    if (t >= 0 && t < (int) s.tracks.size())
        trackColour = channelColour (s.tracks[(size_t) t], t);
    const auto key = roll::scaleOfKey (s.key);
    if (key.valid)
    {
        keyMask = key.mask;
        keyRoot = key.root;
    }
    keyValid = key.valid;
    rebuildRows();
    clampView();
    clampViewV();
    repaint();
}

// The pointer leads into the song itself and is null when no song is set or the track index is out
// of range.
const std::vector<SongNote>* PianoRollEditor::notes() const
{
    if (song == nullptr || track < 0 || track >= (int) song->tracks.size())
        return nullptr;
    return &song->tracks[(size_t) track].notes;
}

double PianoRollEditor::totalBeats() const { return song != nullptr ? song->totalBeats() : 16.0; }

void PianoRollEditor::rebuildRows()
{
    rows.clear();
    auto* list = notes();
    if (list == nullptr)
        return;
    roll::KeyScale key;
    key.valid = keyValid;
    key.mask = keyMask;
    key.root = keyRoot;
    rows = roll::buildRows (*list, ghostDiff, roll::layoutOf (cardMode, drumMode), scaleMode == 2, key);
}

// Returns a snapshot: later changes to zoom, scroll or row height don't reach it, so callers
// update their copy or fetch a new one. The row count is at least 1 even when no rows exist.
roll::Geometry PianoRollEditor::geometry() const
{
    roll::Geometry g;
    g.bounds = getLocalBounds();
    g.layout = roll::layoutOf (cardMode, drumMode);
    g.cardMode = cardMode;
    g.rowCount = std::max (1, (int) rows.size());
    g.rowHeight = rowHeight;
    g.scrollY = scrollY;
    g.viewStart = viewStart;
    g.zoomPpb = zoomPpb;
    g.totalBeats = totalBeats();
    return g;
}

int PianoRollEditor::noteAt (juce::Point<int> p, bool& onEndEdge, bool* onStartEdge) const
{
    // The flags are cleared before the early return, so callers never read a leftover edge.
    onEndEdge = false;
    if (onStartEdge != nullptr)
        *onStartEdge = false;
    auto* list = notes();
    if (list == nullptr)
        return -1;
    return roll::noteAt (geometry(), rows, *list, p, onEndEdge, onStartEdge);
}

int PianoRollEditor::ghostAt (juce::Point<int> p) const { return roll::ghostAt (geometry(), rows, ghostDiff, p); }

//==============================================================================
void PianoRollEditor::clampView()
{
    const auto g = geometry();
    // The upper limit is held at 0 because the view can show more than the song: 20 visible beats
    // of 16 would otherwise give -4.
    viewStart = juce::jlimit (0.0, std::max (0.0, totalBeats() - g.visibleBeats()), viewStart);
}

void PianoRollEditor::clampViewV()
{
    const auto g = geometry();
    scrollY = juce::jlimit (0.0, g.maxScrollY(), scrollY);
}

void PianoRollEditor::resized()
{
    clampView();
    clampViewV();
}

void PianoRollEditor::zoomRowsAround (int y, double factor)
{
    auto g = geometry();
    if (g.layout != roll::Layout::normal)
        return;
    const double top = g.gridArea().getY();
    // The row position under the pointer is stored in rows, so it survives the height change. With
    // y 100 px below the top, scroll 40 and rows growing from 14 to 28 px, it is 10 rows, and the
    // new scroll is 280 - 100 = 180.
    const double value = (y - top + scrollY) / g.rowH();
    rowHeight = juce::jlimit (6.0, 40.0, rowHeight * factor);
    g.rowHeight = rowHeight;
    scrollY = value * g.rowH() - (y - top);
    clampViewV();
    repaint();
}

void PianoRollEditor::scrollPitchIntoView (int lo, int hi)
{
    const auto g = geometry();
    if (g.layout != roll::Layout::normal || rows.empty())
        return;
    lo = juce::jlimit (0, 127, lo);
    hi = juce::jlimit (0, 127, hi);
    const int rowHi = roll::rowOfPitch (rows, hi), rowLo = roll::rowOfPitch (rows, lo);
    if (rowHi < 0 || rowLo < 0)
        return;
    const auto grid = g.gridArea();
    const double topHi = g.rowTop (rowHi);
    const double bottomLo = g.rowTop (rowLo) + g.rowH();
    // Scrolls by the smallest amount that reveals one edge. The top edge is tested first, so it
    // wins when the span is taller than the grid.
    if (topHi < grid.getY())
        scrollY -= grid.getY() - topHi;
    else if (bottomLo > grid.getBottom())
        scrollY += bottomLo - grid.getBottom();
    clampViewV();
}

void PianoRollEditor::frameContentV()
{
    frameOnPaint = false;
    auto g = geometry();
    if (g.layout != roll::Layout::normal)
    {
        scrollY = 0.0;
        return;
    }
    // These start values lie outside the pitch range, so the first note replaces both; hi still
    // being -1 means there were no notes, and pitch 60 is framed.
    int lo = 128, hi = -1;
    auto take = [&] (const SongNote& n) {
        lo = std::min (lo, n.pitch);
        hi = std::max (hi, n.pitch);
    };
    if (auto* list = notes())
        for (const auto& n : *list)
            take (n);
    if (ghostDiff != nullptr)
        for (const auto& n : ghostDiff->added)
            take (n);
    if (hi < 0)
        lo = hi = 60;
    const double h = g.gridArea().getHeight();
    const double cap = juce::jlimit (14.0, 26.0, h / 24.0);
    // The extra 5 counts both end rows and leaves about two spare rows above and below. At height
    // 480, pitches 36 to 84 give 480 / 53, about 9 px; a narrow span stops at the cap of 20.
    rowHeight = juce::jlimit (6.0, cap, h / (hi - lo + 5));
    g.rowHeight = rowHeight;
    const int row = roll::rowOfPitch (rows, (lo + hi) / 2);
    // Puts the centre of the middle row at half height. A pitch without a row gives a negative
    // scroll, which the clamp turns into 0.
    scrollY = ((row >= 0 ? row : -1) + 0.5) * g.rowH() - h / 2.0;
    clampViewV();
}

// Works as a toggle for the selection: one call frames it and the next returns to the saved view.
// The target is the selected notes, else the marked range, else the whole song. Zooming during
// playback suspends following, so the playhead doesn't pull the view away.
void PianoRollEditor::opZoomToSelection (bool all)
{
    auto g = geometry();
    const int w = g.gridArea().getWidth();
    if (song == nullptr || w < 40)
        return;
    if (playheadBeat >= 0.0)
        followSuspended = true;
    if (! all && hasSavedView)
    {
        viewStart = savedViewStart;
        zoomPpb = savedZoom;
        scrollY = savedScrollY;
        hasSavedView = false;
        clampView();
        clampViewV();
        repaint();
        return;
    }
    const double total = totalBeats();
    double start = 0.0, end = std::max (total, 4.0);
    int low = -1, high = -1;
    if (! all)
    {
        double s = 1e300, e = -1e300;
        if (auto* list = notes())
            for (auto i : selection)
                if (i < list->size())
                {
                    const auto& n = (*list)[i];
                    s = std::min (s, n.start);
                    e = std::max (e, n.start + n.len);
                    low = low < 0 ? n.pitch : std::min (low, n.pitch);
                    high = std::max (high, n.pitch);
                }
        if (e > s)
        {
            start = s;
            end = e;
        }
        else if (rangeStart < rangeEnd)
        {
            start = rangeStart;
            end = rangeEnd;
        }
    }
    savedViewStart = viewStart;
    // Saves the zoom in effect rather than the raw zoomPpb.
    savedZoom = g.effPpb();
    savedScrollY = scrollY;
    const double len = std::max (end - start, 0.25);
    // The factor 1.12 leaves 6 percent of the length on each side. For beats 4 to 8 in 448 px this
    // gives 100 px per beat and a view starting at 3.76.
    zoomPpb = juce::jlimit (0.02, 240.0, w / (1.12 * len));
    viewStart = std::max (0.0, start - 0.06 * len);
    clampView();
    if (low >= 0 && g.layout == roll::Layout::normal)
        scrollPitchIntoView (low, high);
    // Zooming to the whole song discards the saved view, so the next selection zoom frames afresh
    // instead of restoring.
    hasSavedView = ! all;
    repaint();
}

void PianoRollEditor::setPlayheadBeats (double beat)
{
    if (std::abs (beat - playheadBeat) < 1e-9)
        return;
    const double old = playheadBeat;
    playheadBeat = beat;
    // A negative beat means no playhead, which also ends a suspension of following.
    if (beat < 0.0)
        followSuspended = false;
    else
    {
        const double visible = geometry().visibleBeats();
        const bool outside = beat < viewStart || beat > viewStart + 0.85 * visible;
        // A pending chase jumps once, even with following off. Otherwise the view turns when the
        // playhead passes 85 percent: with 16 beats visible from 0, beat 13.7 moves the start to
        // 11.3.
        if (chasePending || (follow && ! followSuspended && outside))
        {
            chasePending = false;
            viewStart = std::max (0.0, beat - 0.15 * visible);
            clampView();
            repaint();
            return;
        }
    }
    const auto g = geometry();
    // Both strips are needed, the old to erase the line and the new to draw it. Each runs from 76
    // px left of the line to 6 px right.
    for (double b : { old, beat })
        if (b >= 0.0)
            repaint ((int) std::floor (g.xOf (b)) - 76, 0, 82, getHeight());
}

//==============================================================================
int PianoRollEditor::snapPitchScale (int p, double beat) const
{
    veskdaw::notes::PitchSnap snap;
    snap.song = song;
    snap.scaleLock = scaleLock;
    snap.chordLock = chordLock;
    snap.keyValid = keyValid;
    snap.keyMask = keyMask;
    return veskdaw::notes::snapPitchScale (snap, p, beat);
}

// The result refers to the caller's list, selection and focus, and its snapPitch captures this
// editor, so it must outlive none of them. Song length, grid and tempo are copied now, while the
// pitch locks are read when snapPitch runs.
veskdaw::noteops::NoteTarget PianoRollEditor::opTarget (std::vector<SongNote>& list, std::set<unsigned>& picked, int& focus)
{
    veskdaw::noteops::NoteTarget t (list, picked, focus);
    t.totalBeats = totalBeats();
    t.gridBeats = gridBeats;
    t.bpm = song != nullptr ? song->bpm : 120.0;
    t.song = song;
    t.snapPitch = [this] (int pitch, double beat) { return snapPitchScale (pitch, beat); };
    return t;
}

//==============================================================================
// The roll shares the arrangement's clipboard format and its reader (with
// the song reader's depth limit and the size cap).
juce::String PianoRollEditor::clipboardText (const std::vector<SongNote>& list)
{
    return veskdaw::clipboardText (list, {});
}

std::vector<SongNote> PianoRollEditor::notesFromClipboardText (const juce::String& text)
{
    return veskdaw::notesFromClipText (text);
}
