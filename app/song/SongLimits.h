#pragma once
// The ranges the song model holds its numbers in. Every song, take, ghost,
// snapshot and pasted clip is brought inside them when it is read, so that a
// planted 1e308 (or NaN) can neither overflow a pixel width when drawn nor
// blow up a gain: times within about a day of music, gains that a fader can
// reach, MIDI pitches and unit velocities. Values inside the ranges are left
// exactly as they were.

#include "Song.h"

namespace veskdaw
{

namespace songlimits
{
constexpr double maxBeats = 1048576.0;       // start, length and fade of notes and clips
constexpr double maxBars = maxBeats / 4.0;   // lengthBars and bar positions
constexpr double minGainDb = -150.0;
constexpr double maxGainDb = 24.0;
constexpr double minBpm = 0.0;                // 0 and below: no tempo (a player refuses it)
constexpr double maxBpm = 999.0;
constexpr double maxOffsetSec = 86400.0;

// value inside [lo, hi]; NaN gives `fallback` (itself kept inside)
double clamp (double value, double lo, double hi, double fallback);
} // namespace songlimits

// Brings every number of the song inside the model's ranges.
void clampToSongLimits (Song& song);
void clampToSongLimits (SongNote& note);
void clampToSongLimits (SongAudioClip& clip);

} // namespace veskdaw
