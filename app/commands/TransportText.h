#pragma once
// The transport's texts and the small calculations behind its controls:
// the position display, typed positions, tap tempo, tempo entry and the
// default loop region. Plain functions of song values; the hub converts
// between quarter beats and engine time.

#include <song/Song.h>

#include <optional>
#include <vector>

namespace veskdaw
{

// "bar.beat.sixteenth  |  m:ss.s" of a playhead at `seconds` (engine time)
// and `quarter` (its quarter beat), counted through the song's meter map.
juce::String positionText (double seconds, double quarter, const Song& shown);

// The denominator of the meter in force at a (fractional) bar; 4 before the
// first meter point.
int denominatorAtBar (const Song&, double bar);

// A typed position: "m:ss" as seconds, else "bar[.beat]" as a quarter beat
// clamped to the song.
struct TypedPosition
{
    bool isSeconds = false;
    double seconds = 0.0, quarter = 0.0;
};
TypedPosition parseTypedPosition (const juce::String& text, const Song& current);

// Tap tempo: a pause over 2 s starts a new series; at most 7 taps are kept;
// from the third tap on the tempo is the mean interval, held at 40..220.
class TapTempo
{
public:
    struct Result
    {
        int count = 0;
        std::optional<double> bpm;
    };
    Result tap (double nowMs);

private:
    std::vector<double> taps;
};

// A number typed into a value field: units ("bpm", "db", "hz", "ms", "%")
// are dropped; a leading "*", "/" or "+" works on the current value; an
// empty text keeps the current value; text that is no number gives nothing.
std::optional<double> parseNumeric (const juce::String& text, double current);

// The loop region the Loop button makes when none is valid: the bar of the
// playhead and up to 8 bars on, ending at the song end at the latest.
struct LoopRegion
{
    double start = 0.0, end = 0.0;
    bool valid() const { return start >= 0.0 && start < end; }
};
LoopRegion defaultLoopRegion (double playheadQuarter, const Song& shown, const Song& current);
// "looping bars 3-10 (drag the ruler to change)".
juce::String loopStatusText (const LoopRegion&, const Song& shown);

// Where play starts, in seconds: the loop's start while looping (`loopStart`),
// else where the position display stands (`shown`: a typed or a stopped
// position), else from the song's start once that stands at 0 or at or past
// the song's end (`songEnd`).
double playStartSeconds (double shown, double songEnd, std::optional<double> loopStart);

} // namespace veskdaw
