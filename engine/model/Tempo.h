#pragma once
// Tempo sequence: tempo points and time signatures on engine beats (beats of
// the time signature's denominator; bpm counts those beats per minute).
//
// Tempo curves. A tempo point's curve c (-1..1) shapes the change from its
// tempo to the next point's tempo over the beats between them:
//   c = 1   the tempo holds, and jumps at the next point (a step; the default)
//   c = 0   the tempo ramps linearly in beats from this tempo to the next
//   0<c<1   the tempo holds for the first c of the beats, then ramps linearly
//  -1<c<0   the tempo ramps linearly over the first 1+c of the beats, then holds
//   c = -1  the tempo jumps to the next point's tempo right after this point
// Time and beats convert through closed forms of these pieces (a linear ramp
// in beats gives t = 60 L / (b1 - b0) * ln(b1 / b0)), exact to the sample.

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace engine
{
class TempoSequence
{
public:
    struct Tempo
    {
        double startBeat = 0.0;
        double bpm = 120.0;
        float curve = 1.0f;
        double getBpm() const noexcept { return bpm; }
    };

    struct TimeSig
    {
        double startBeat = 0.0;
        int numerator = 4, denominator = 4;
    };

    TempoSequence();

    // Tempo points: index 0 always exists at beat 0.
    int getNumTempos() const noexcept { return (int) tempos.size(); }
    const Tempo& getTempo (int index) const noexcept { return tempos[(size_t) index]; }
    /** Changes one point (bpm limited to 1..1000, curve to -1..1). */
    void setTempo (int index, double bpm, float curve);
    void setBpm (int index, double bpm) { setTempo (index, bpm, getTempo (index).curve); }
    /** Inserts a tempo point at a beat (> 0); a point at the same beat is replaced. Returns its index. */
    int insertTempo (double beat, double bpm, float curve = 1.0f);
    void removeTempo (int index);
    const std::vector<Tempo>& getTempos() const noexcept { return tempos; }
    /** Replaces every point after the first with `points` (in any order) in
        O(n log n): bpm and curve limited as by insertTempo, beats below 0 held
        at 0; of points on one beat the last in the list counts, and one at
        beat 0 replaces the first point. One change notification. */
    void setTempos (std::vector<Tempo> points);

    // Time signatures: index 0 always exists at beat 0.
    int getNumTimeSigs() const noexcept { return (int) timeSigs.size(); }
    const TimeSig& getTimeSig (int index) const noexcept { return timeSigs[(size_t) index]; }
    void setTimeSig (int index, int numerator, int denominator);
    int insertTimeSig (double beat, int numerator, int denominator);
    void removeTimeSig (int index);
    /** The same for time signatures: every one after the first is replaced. */
    void setTimeSigs (std::vector<TimeSig> sigs);
    const std::vector<TimeSig>& getTimeSigs() const noexcept { return timeSigs; }
    const TimeSig& getTimeSigAt (double beat) const noexcept;

    // Conversions ---------------------------------------------------------------
    double toTime (double beats) const noexcept;    // seconds; negative beats use tempo 0
    double toBeats (double seconds) const noexcept;
    double getBpmAt (double beat) const noexcept;

    /** Bars and beats (0-based bar, beats inside the bar) through the time signatures. */
    struct BarsAndBeats { int bars = 0; double beats = 0.0; };
    BarsAndBeats toBarsAndBeats (double beat) const noexcept;
    double barsAndBeatsToBeats (BarsAndBeats) const noexcept;

    /** Called after every change. */
    std::function<void()> onChange;

private:
    std::vector<Tempo> tempos;
    std::vector<TimeSig> timeSigs;

    struct Segment
    {
        double beat0, beat1;    // beat1 = +inf for the last
        double time0;           // time at beat0
        double bpm0, bpm1;      // tempo at the start and end of the segment
        double holdBeats;       // constant-tempo beats at the start (c > 0) ...
        bool holdAtEnd;         // ... or at the end (c < 0)
    };
    std::vector<Segment> segments;
    const Segment& segmentAtBeat (double beat) const noexcept;
    void rebuild();
    void changed() { rebuild(); if (onChange) onChange(); }
};

/** Time (seconds) at which `beats` elapse from the segment start at bpm0 ramping
    linearly to bpm1 over `length` beats; the closed forms used by TempoSequence. */
double linearRampBeatsToTime (double beats, double bpm0, double bpm1, double length) noexcept;
double linearRampTimeToBeats (double seconds, double bpm0, double bpm1, double length) noexcept;

} // namespace engine
