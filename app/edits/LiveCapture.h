#pragma once
// Launch capture on the live grid, and its landing in the arrangement.
//
// While capture is on, every start and stop the grid performs is logged with
// the bar line at which it takes effect. When capture ends, each slot's loop
// is tiled over every interval in which it played: as notes on the slot's
// track for a MIDI slot, as audio clips for an audio slot (audio wins when a
// slot holds both). The work is split so that the owner can take its undo
// snapshot before anything changes: planCapture reads the song and says what
// would be added; applyCapture writes it.

#include <song/Song.h>

#include <functional>
#include <utility>
#include <vector>

namespace veskdaw
{

// One captured launch.
struct CaptureEvent
{
    double beat = 0.0; // quarter beat of the bar line at which it takes effect
    int track = -1;    // grid row
    int slot = -1;     // grid column
    bool on = false;   // start (true) or stop
};

// The transport position and the bar grid of the song the transport plays.
// Unset members read as: position 0, 4 beats a bar.
struct BarClock
{
    std::function<double()> nowBeat;
    std::function<double (double)> barOfBeat; // quarter beat -> 0-based fractional bar
    std::function<double (double)> beatOfBar; // the inverse

    // The next bar line at or after the position (a position within 1e-6 of
    // a bar past its start counts as on that bar line).
    double nextBarLine() const;
};

// The intervals [start, end] in which (track, slot) played, from the events
// in log order: a start while stopped opens one, a stop while playing closes
// it; a second start or a stray stop is ignored; an interval still open is
// closed at `end`.
std::vector<std::pair<double, double>> playedIntervals (const std::vector<CaptureEvent>& events, int track, int slot,
                                                        double end);

// Where capture closes open intervals: endBeat when it lies after the start
// of capture, else four beats past that start.
double captureEnd (double capStartBeat, double endBeat);

// What materialising would add to the song.
struct CapturePlan
{
    struct TrackAdds
    {
        int track = -1;
        std::vector<SongNote> notes;
        std::vector<SongAudioClip> clips;
    };
    std::vector<TrackAdds> tracks; // only tracks that gain something, in track order
    double lengthBars = 0.0;       // the song's length afterwards (never below today's)

    bool empty() const noexcept { return tracks.empty(); }
    int noteCount() const noexcept;
    int clipCount() const noexcept;
};

CapturePlan planCapture (const Song& song, const std::vector<CaptureEvent>& events, double capStartBeat,
                         double endBeat);

// Appends the plan's notes and clips, keeps each changed track's notes in
// start order (equal starts keep their order) and sets the length. A plan
// made for another song's tracks adds nothing to tracks that are gone.
void applyCapture (Song& song, const CapturePlan& plan);

} // namespace veskdaw
