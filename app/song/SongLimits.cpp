/*
 * Forces the numbers of a song into the ranges of songlimits, in place. The small helpers each tie
 * one kind of value to its range and to the value that replaces NaN. The clampToSongLimits
 * overloads apply them, and the one for a Song walks its lists and hands notes and audio clips to
 * the other two. Values already in range come out unchanged, so a second pass changes nothing.
 */
#include "SongLimits.h"

#include <algorithm>
#include <cmath>

namespace veskdaw
{
namespace songlimits
{
double clamp (double value, double lo, double hi, double fallback)
{
    // std::clamp would hand NaN back, since every comparison with it is false, so it is replaced
    // first. Infinities need no such step and end at lo or hi.
    if (std::isnan (value))
        value = fallback;
    return std::clamp (value, lo, hi);
}
} // namespace songlimits

namespace
{
using namespace songlimits;

double beat (double v, double fallback = 0.0) { return clamp (v, -maxBeats, maxBeats, fallback); }
double span (double v, double fallback) { return clamp (v, 0.0, maxBeats, fallback); }
double gain (double v, double fallback = 0.0) { return clamp (v, minGainDb, maxGainDb, fallback); }
double bar (double v, double fallback = 0.0) { return clamp (v, -maxBars, maxBars, fallback); }
double finite (double v, double fallback = 0.0) { return clamp (v, -1.0e9, 1.0e9, fallback); }
double bpm (double v) { return clamp (v, minBpm, maxBpm, 120.0); }
double sourceBpm (double v) { return clamp (v, 0.0, maxBpm, 0.0); }

void points (std::vector<SongAuto>& lanes)
{
    for (auto& a : lanes)
        for (auto& p : a.points)
        {
            p.beat = beat (p.beat);
            p.v = finite (p.v);
            p.curve = finite (p.curve);
        }
}
} // namespace

void clampToSongLimits (SongNote& n)
{
    n.start = beat (n.start);
    // A negative length becomes 0; only NaN gives 0.25. Start and length are held separately, so a
    // note can end as late as beat 2097152.
    n.len = span (n.len, 0.25);
    n.pitch = std::clamp (n.pitch, 0, 127);
    n.vel = clamp (n.vel, 0.0, 1.0, 0.8);
    n.chance = clamp (n.chance, 0.0, 1.0, 1.0);
}

void clampToSongLimits (SongAudioClip& c)
{
    c.startBeat = beat (c.startBeat);
    c.lengthBeats = span (c.lengthBeats, 0.0);
    c.offsetSec = clamp (c.offsetSec, -maxOffsetSec, maxOffsetSec, 0.0);
    c.gainDb = gain (c.gainDb);
    c.sourceBpm = sourceBpm (c.sourceBpm);
    c.fadeInBeats = span (c.fadeInBeats, 0.0);
    c.fadeOutBeats = span (c.fadeOutBeats, 0.0);
}

void clampToSongLimits (Song& s)
{
    s.bpm = bpm (s.bpm);
    s.lengthBars = clamp (s.lengthBars, 0.0, maxBars, 4.0);
    s.masterGainDb = gain (s.masterGainDb);
    s.swing.amount = finite (s.swing.amount, 0.5);
    for (auto& t : s.tempoMap)
    {
        t.bar = bar (t.bar);
        t.bpm = bpm (t.bpm);
        t.curve = finite (t.curve, 1.0);
    }
    for (auto& c : s.chords)
        c.bar = bar (c.bar, 1.0);
    // Unlike the bars of the tempo map and the chords, these cannot go below 0.
    for (auto& m : s.meterMap)
        m.bar = clamp (m.bar, 0.0, maxBars, 0.0);
    for (auto& sec : s.sections)
        sec.startBar = bar (sec.startBar);
    for (auto& b : s.buses)
        b.gainDb = gain (b.gainDb);
    points (s.automation);
    for (auto& t : s.tracks)
    {
        t.gainDb = gain (t.gainDb);
        t.pan = clamp (t.pan, -1.0, 1.0, 0.0);
        // NaN gives -6 dB for a send, where the other gains fall back to 0 dB.
        for (auto& send : t.sends)
            send.gainDb = gain (send.gainDb, -6.0);
        points (t.automation);
        for (auto& n : t.notes)
            clampToSongLimits (n);
        for (auto& c : t.audioClips)
            clampToSongLimits (c);
        for (auto& slot : t.slots)
        {
            slot.lengthBeats = span (slot.lengthBeats, 16.0);
            slot.offsetSec = clamp (slot.offsetSec, -maxOffsetSec, maxOffsetSec, 0.0);
            slot.sourceBpm = sourceBpm (slot.sourceBpm);
            for (auto& n : slot.notes)
                clampToSongLimits (n);
        }
    }
}

} // namespace veskdaw
