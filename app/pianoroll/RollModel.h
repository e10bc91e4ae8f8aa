#pragma once
// The piano roll's window-free model: which pitches get a row, where a row,
// a beat or a note lies on screen, and the song key as a scale. Painting and
// mouse handling both go through these, so what is drawn is what is hit.

#include "arrange/TimelineMap.h"
#include "song/Song.h"
#include "song/SongDiff.h"
#include "producer/TakeReview.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <set>
#include <vector>

namespace veskdaw::roll
{

// The three layouts: the main window's roll, a chat card's compact roll,
// and drum rows (one row per used pitch, in a card or full size).
enum class Layout
{
    normal,
    compact,
    drumRows
};

Layout layoutOf (bool cardMode, bool drumMode);

// Scale of a key text: root pitch class and the seven in-key classes.
struct KeyScale
{
    bool valid = false;
    int root = 0;
    std::array<bool, 12> mask {};
};

// "Am", "A minor", "F#m" are minor; "C", "Cmaj", "C lydian" major. An empty
// text or one not starting with A..G gives an invalid scale (the note names'
// key parser; pitch names and drum voices are theirs too).
KeyScale scaleOfKey (const juce::String& key);

bool isBlackKey (int pitch);

// The rows of a track, top row first, always descending and never empty:
// drum rows hold the used pitches; a compact roll the used range padded by
// 6 semitones; the normal layout all 128 pitches, less the out-of-key ones
// without notes when folded to a valid key.
std::vector<int> buildRows (const std::vector<veskdaw::SongNote>& notes, const TrackDiff* ghosts, Layout layout,
                            bool fold, const KeyScale& key);

// The row of a pitch: the number of rows above it. -1 when the pitch lies
// above the first row or below the last; a pitch between two rows (only
// when folded) shares the row below it.
int rowOfPitch (const std::vector<int>& rows, int pitch);

// Everything the roll needs to turn beats and pitches into pixels and back,
// computed from the component's size and the view members.
struct Geometry
{
    juce::Rectangle<int> bounds;
    Layout layout = Layout::normal;
    bool cardMode = false;
    int rowCount = 1;
    double rowHeight = 14.0;  // the member, clamped to 6..40 in the normal layout
    double scrollY = 0.0;
    double viewStart = 0.0;
    double zoomPpb = 0.0;     // 0 = fit
    double totalBeats = 16.0;

    int keyboardWidth() const;
    int velocityHeight() const;
    int navWidth() const;
    juce::Rectangle<int> gridArea() const;
    juce::Rectangle<int> pitchNavBand() const;
    // The row height in use.
    double rowH() const;
    double maxScrollY() const;
    double rowTop (int row) const { return gridArea().getY() + row * rowH() - effectiveScroll(); }
    double effectiveScroll() const { return layout == Layout::normal ? scrollY : 0.0; }

    double effPpb() const;
    double visibleBeats() const { return gridArea().getWidth() / effPpb(); }
    double viewEnd() const { return viewStart + visibleBeats(); }
    // The horizontal mapping, shared with the lanes.
    TimelineMap timeline() const;
    double xOf (double beat) const;
    double beatOfX (int x) const;
    // Row index under y clamped to the rows, and the unclamped value.
    int rowAtY (int y, double* unclamped = nullptr) const;
    // The first and last row at least partly inside the grid.
    juce::Range<int> visibleRows() const;

    // A note's rectangle, empty when it is not on screen.
    juce::Rectangle<float> noteRect (const veskdaw::SongNote& n, const std::vector<int>& rows) const;
};

// Hit test over a note list, last note first. Edge zones follow the note's
// width (none on narrow notes).
int noteAt (const Geometry& g, const std::vector<int>& rows, const std::vector<veskdaw::SongNote>& notes,
            juce::Point<int> p, bool& onEndEdge, bool* onStartEdge);
// The first added note of the take whose rectangle holds the point, -1 none.
int ghostAt (const Geometry& g, const std::vector<int>& rows, const TrackDiff* diff, juce::Point<int> p);

// Rounding to the nearest multiple, halves away from zero.
double roundTo (double value, double step);

//==============================================================================
// A take's track opened read-only: a song of its own holding the take's
// tempo, key and length and that one track (empty for an index outside).
Song takeTrackCopy (const Song& take, int index);
// Brings such a copy up to the take as it streams on: the take's track of
// the same name, tempo and length. False (the copy untouched) when the take
// no longer has the track.
bool followTakeTrack (Song& copy, const Song& take);
// The indices of a diff entry's added notes that the take holds back.
std::set<unsigned> heldBackGhosts (const PendingTake&, const TrackDiff*);

} // namespace veskdaw::roll
