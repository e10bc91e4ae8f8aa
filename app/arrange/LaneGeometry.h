#pragma once
// Geometry and hit tests of one track lane, shared by its painting and its
// mouse handling. Coordinates are the lane's own: header on the left, at most
// 210 pixels, content from x = header + 4.

#include "song/Song.h"
#include "song/SongDiff.h"

#include <juce_graphics/juce_graphics.h>
#include <set>

struct LaneGeometry
{
    int width = 0;
    int height = 0;
    double viewStart = 0.0;
    double pixelsPerBeat = 0.0; // 0: fit
    double totalBeats = 16.0;

    static constexpr int maxHeader = 210;

    int headerWidth() const { return std::min (width, maxHeader); }
    int contentX() const { return headerWidth() + 4; }
    // The body image: W x H at (contentX, 4).
    int bodyWidth() const { return std::max (width - headerWidth() - 8, 0); }
    int bodyHeight() const { return std::max (height - 8, 0); }

    double effPpb() const;
    double xOfBeat (double beat) const { return contentX() + (beat - viewStart) * effPpb(); }
    double beatAtX (int x) const { return viewStart + (double) (x - headerWidth() - 4) / effPpb(); }
};

// The pitch rows of a lane: the notes of the track and both note lists of the
// take, widened to 12 semitones around their middle when narrower; 60..72
// when there is no note.
struct PitchWindow
{
    int low = 60;
    int high = 72;
    int span() const { return std::max (high - low, 1); }
};
PitchWindow pitchWindow (const veskdaw::SongTrack* track, const TrackDiff* diff);

// y of a note row in lane coordinates (hit tests) and in the body image.
double laneNoteY (const LaneGeometry& g, const PitchWindow& w, int pitch);
double bodyNoteY (double bodyHeight, const PitchWindow& w, int pitch);

// Hit box of a note: left x(start) - 2, width max(len * ppb - 1, 2) + 4,
// top y - 3, height 14; left and top edges inclusive.
juce::Rectangle<double> noteHitBox (const LaneGeometry& g, const PitchWindow& w, const veskdaw::SongNote& n);

// Index of the topmost note under p, or -1.
int noteAt (const LaneGeometry& g, const veskdaw::SongTrack* track, const TrackDiff* diff, juce::Point<int> p);
bool hitsSelectedNote (const LaneGeometry& g, const veskdaw::SongTrack* track, const TrackDiff* diff,
                       const std::set<unsigned>& selected, juce::Point<int> p);

// Length in beats that a clip is drawn with: its own, or to the song end but
// at least half a beat.
double clipDrawLength (const veskdaw::SongAudioClip& c, double totalBeats);

// Index of the clip under p and the part hit (1 body, 2 left edge, 3 right edge), or -1.
int clipAt (const LaneGeometry& g, const veskdaw::SongTrack* track, juce::Point<int> p, int& part);

// Value range of an automation lane (at least one point).
juce::Range<double> curveFrame (const veskdaw::SongAuto& lane);
double autoValueY (const LaneGeometry& g, juce::Range<double> frame, double v);
bool autoHit (const LaneGeometry& g, const veskdaw::SongTrack* track, juce::Point<int> p, int& lane, int& point);
double frozenValueAtY (const LaneGeometry& g, double frozenLow, double frozenHigh, int y);

// The lane colour: the track's own, the warn colour on bus lanes, else the ring.
juce::Colour laneColour (const veskdaw::SongTrack* track, int trackIndex);
bool isDrumTrack (const veskdaw::SongTrack* track);

// The header's bottom strip where a press resizes the lane (double click:
// the default height). No header control reaches into it.
constexpr int laneResizeGrip = 7;
inline bool inResizeGrip (int x, int y, int laneHeight) noexcept
{
    return x < LaneGeometry::maxHeader && y >= laneHeight - laneResizeGrip;
}

// Header controls, laid out for a lane of w x h, all of them above the
// resize strip: the name over a row of mute, solo, volume and pan when the
// lane is tall enough for both, else one centred row.
struct HeaderLayout
{
    juce::Rectangle<int> name, mute, solo, volume, pan;
    bool volumeVisible = false;
    bool panVisible = false;
};
HeaderLayout headerLayout (int width, int height, bool busLane);
