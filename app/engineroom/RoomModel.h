#pragma once
// The engine room's window-free half: the level ballistics the tick feeds,
// the fingerprint that decides when the cached picture is stale, the view's
// geometry and zones, the timeline mapping, the lane blocks of both sides,
// the back's bus rows and cable list, and the small texts the picture and
// the live layer show. FactoryPort paints from these and nothing else.

#include <song/Song.h>
#include <song/SongDiff.h>

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <set>
#include <vector>

namespace veskdaw::room
{

using Rect = juce::Rectangle<float>;
using Pt = juce::Point<float>;

// ---- master level ballistics ---------------------------------------------
struct LevelState
{
    std::array<float, 96> levelRing;
    int ringPos = 0;
    float peakDb = -100.0f;
    int peakHold = 0;
    bool clipLatched = false;
    LevelState() { levelRing.fill (-100.0f); }
};

// One tick of the master level: the ring, the peak (held 36 ticks, then
// falling 0.45 dB a tick) and the clip latch (above -0.15 dB; only a click
// clears it).
void feedLevel (LevelState&, float levelDb);

// ---- fingerprint -----------------------------------------------------------
struct FingerprintInput
{
    int mode = 0;
    juce::String songName, keyText;
    double bpm = 120.0;
    const Song* song = nullptr;
    int primaryTrack = -1;
    bool back = false; // the flip amount is past half way
    std::set<int> selectedTracks, soloTracks;
    const SongDiff* diff = nullptr;
};

// A 64-bit FNV-1a fold over whole values of what the static picture draws.
juce::uint64 fingerprint (const FingerprintInput&);
// x * k rounded to the nearest integer, halves away from zero.
juce::int64 scaled (double x, double k);

// ---- geometry ---------------------------------------------------------------
enum Zone
{
    zoneNone = 0,
    zonePlay = 1,
    zoneStop = 2,
    zoneDive = 3,
    zoneBadge = 4,
    zoneFlip = 5,
    zoneClip = 6
};

struct Geom
{
    Rect bounds, content, floor, side, play, stop, dive, flip, badge, clip;
    float pad = 0.0f, halfHeight = 0.0f, cap = 0.0f;
    Rect ruler, sections;
    bool hasSide() const { return ! side.isEmpty(); }
    // The floor width before any side column.
    float fullWidth() const { return juce::jmax (content.getWidth() - 2.0f * cap, 0.0f); }
};

Geom geometry (Rect local, bool clipLatched);
// Half-open containment (left and top in, right and bottom out).
bool holds (Rect r, Pt p);
int zoneAt (const Geom&, Pt);

// The side column's inner rectangle, its trace well, mixer area, fader
// area and meter well.
struct SideParts
{
    Rect inner, trace, mixer, faders, meter;
};
SideParts sideParts (const Geom&);

// ---- timeline ---------------------------------------------------------------
// T: the song length in beats (the start of bar lengthBars), at least 1.
double timelineBeats (const Song*);
float xOfBeat (const Geom&, double T, double beat);
double beatAtX (const Geom&, const Song*, float x);
// The wheel's new playhead: 4 beats a notch (16 with shift), earlier for a
// positive delta, kept inside 0..song length.
double wheelBeat (double playheadBeat, float deltaY, bool shift, const Song&);
// A fader drag: 0.22 dB a pixel, up is louder, -60..+6 dB.
double faderGain (double startDb, float startY, float y);
// "BAR 3.2": the 1-based bar and beat of a playhead through the meter map.
juce::String barReadout (const Song*, double beat);

// ---- the floor's lanes ------------------------------------------------------
struct LaneBlock
{
    int count = 0;          // machines shown (at most 12)
    float top = 0.0f, height = 0.0f;
    Rect lane (const Geom& g, int i) const { return { g.floor.getX(), top + (float) i * height, g.floor.getWidth(), height }; }
};
// The front: below the section band when the song has sections.
LaneBlock frontLanes (const Geom&, const Song&);
// The back: 7 px below the floor top.
LaneBlock backLanes (const Geom&, const Song&);

struct SectionSpan
{
    float x0 = 0.0f, x1 = 0.0f;
    double beat = 0.0;
};
std::vector<SectionSpan> sectionSpans (const Geom&, const Song&);

// The fader columns of the side column: at most 10.
struct FaderColumn
{
    Rect area;
    int track = -1;
    float capY = 0.0f;
};
std::vector<FaderColumn> faderColumns (const Geom&, const Song&);

// ---- the back ---------------------------------------------------------------
struct Run
{
    Pt from, to, toDir;
    juce::Colour colour;
    float sag = 1.0f, alpha = 0.5f, width = 1.9f;
    int track = -1, bus = -1; // bus -1: the trunk to the master
};

struct BackLayout
{
    LaneBlock lanes;
    Rect busArea, masterBox;
    std::vector<Rect> busRows;       // at most 4
    std::vector<juce::String> busIds;
    float moduleWidth = 0.0f;
    Pt masterJack;
    std::vector<Run> runs;           // per track: its trunk, then its sends
};
BackLayout backLayout (const Geom&, const Song&);
// The cable's slack as the back hangs it.
float cableSlack (const Run&, const Geom&);
// "REVERB > DELAY > EQ +2": a track's first three effects.
juce::String chainText (const SongTrack&);

// The master jack on the front: above the meter well, in the frame's rim.
Pt frontMasterJack (const Geom&);

// A click on a machine: a plain click selects only that track and makes it
// the primary one; an additive click removes a selected track (unless it is
// the only one; the lowest selected index becomes primary when it was the
// primary one), else adds it and makes it primary.
void laneClick (std::set<int>& tracks, int& primary, int track, bool additive);
// "selected bass", or "selected 3 tracks (bass last)".
juce::String selectionStatus (const Song&, const std::set<int>& tracks, int clicked);
// "loop bars 3-6" (the last bar rounded up) or "loop cleared".
juce::String loopStatus (const Song&, double start, double end);
// After a machine's mute or solo button: "bass muted", "bass unmuted",
// "bass solo", "bass solo off".
juce::String flagStatus (const juce::String& trackName, bool solo, bool on);
// The room's mode from the take under review: 3 while a take or the live
// listen is heard, 2 while a take waits for its verdict, 1 while a ghost
// streams, else 0.
int takeMode (bool auditioned, bool liveListen, bool pending, bool ghostShown);

// Whether the port's light moves this tick: while the song plays, a take is
// in the room (mode above 0), the pointer is over the port, the port turns,
// or the master level is not yet at rest. A stopped, untouched port holds
// still and asks for no frame.
bool portMoves (bool playing, int mode, bool pointerInside, bool turning, bool levelMoving);

} // namespace veskdaw::room
