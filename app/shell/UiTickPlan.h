#pragma once
// The UI tick as a plan, counted in frames of 30 a second: which periodic
// duties fall on a tick, and the small state machine the tick keeps (the timing
// statistics), plus the playback rule it applies (stop past the end). Free
// of the window, so every rule is tested with made-up
// ticks and positions.

#include <juce_core/juce_core.h>

#include <optional>

namespace veskdaw
{

struct UiTickDuties
{
    int tick = 0;                  // the tick's number (1 for the first)
    bool pollExchange = false;     // every 4th: events, receipts, jam feed, tap, candidates
    bool stallCheck = false;       // every 8th
    bool midiHotplug = false;      // every 60th
    bool heartbeat = false;        // every 32nd
    bool audioHealth = false;      // every 160th
    bool contextChips = false;     // every 3rd
    bool producerLiveness = false; // every 60th
    bool title = false;            // every 15th
    bool songSync = false;         // every 45th
    bool navRefresh = false;       // every 30th
    bool lcdRepaint = false;       // every 15th (always while playing)
    bool veilStep = false;         // even ticks
};

class UiTickPlan
{
public:
    // Counts the tick and returns what falls on it.
    UiTickDuties advance();
    // Counts this many ticks at once (a beat that stands for several
    // frames) and returns every duty that fell on any of them; tick is the
    // last one's number.
    UiTickDuties advance (int ticks);
    int count() const noexcept { return uiTickCount; }

private:
    int uiTickCount = 0, hotplugTicks = 0, heartbeatTicks = 0;
};

// Playback stops 2 beats past the song end unless it loops.
bool stopPastEnd (bool playing, bool looping, double beat, double songEndBeats);

// The other-window sync check waits while adopting a rewritten song file
// would pull the song out from under something: a take auditioned or a
// ghost streamed (the engine plays the take), an export or connector job
// (they read or write the songs), Rec armed, or playback.
struct SyncBusy
{
    bool exportRunning = false, connectorRunning = false, auditionTake = false, ghostStreaming = false,
         recArmed = false, playing = false;
};
bool syncCheckBusy (const SyncBusy&);

// The stage veil's fade: on even ticks the level moves 55 % of the way to
// its target (1 in agent mode, else 0) and snaps to it within 0.03. The new
// level, or nothing when it stays.
std::optional<float> veilFadeStep (float level, bool agentMode, bool evenTick);

// The agent logo's glow at a millisecond counter: while the producer works it
// breathes (0.5 + 0.5 sin, a 3.2 s cycle); at rest it holds still at 0.5.
float logoGlow (juce::uint32 nowMs, bool producerWorking = true);

// The top bar's "OUT" meter: per channel a new peak shows at once, else the
// level falls (0.9 / 0.1 and 0.2 dB a tick); the peak holds fall 0.35 dB a
// tick. Levels stay at or above -100 dB.
class MasterMeterFeed
{
public:
    // One tick with the channels' readings (dB); true when the meter moved
    // by more than 0.25 dB since it was last painted.
    bool step (float readingLeft, float readingRight);
    // Something shows above silence: the meter still has to fall.
    bool moving() const noexcept;
    float left = -100.0f, right = -100.0f, leftPeak = -100.0f, rightPeak = -100.0f;
    float master = -100.0f, painted = -100.0f;
};

// Timing statistics of the tick under VESKDAW_PERF: one line per 150 ticks.
class TickTimer
{
public:
    // Timing is on (VESKDAW_PERF): the ticks are timed and the lines printed.
    bool on = false;
    // A tick's start on the high-resolution clock (0 while off).
    double begin() const;
    // A tick that began at `started` ends: counted, and every 150th prints
    // the statistics line to stdout (while on).
    void end (double started);
    // The statistics line when this was the 150th tick counted.
    std::optional<juce::String> add (double ms);

private:
    double sum = 0.0, max = 0.0;
    int ticks = 0;
};

} // namespace veskdaw
