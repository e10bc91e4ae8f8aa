#pragma once
// Which lanes the arrangement shows and how tall they are: pure decisions
// that the main window applies when it rebuilds and lays out the lanes.

#include "song/Song.h"
#include "song/SongDiff.h"

#include <map>
#include <vector>

enum class LaneKind
{
    track,    // a track of the shown song
    takeOnly, // a track that exists only in the pending or streaming take
    bus       // a return bus of the live song
};

// What the main window knows about the take on show.
struct TakeView
{
    const veskdaw::Song* take = nullptr; // the take's song
    const SongDiff* diff = nullptr;      // its difference with the live song
    bool pending = false;                // a take awaits KEEP or PASS
    bool streaming = false;              // a streamed take is shown as a ghost
    bool auditioning = false;            // the take is being heard

    bool shown() const { return take != nullptr && (pending || streaming || auditioning); }
};

namespace veskdaw { struct PendingTake; }
// The take under review as the lanes see it.
TakeView takeViewOf (const veskdaw::PendingTake&);

struct LaneSpec
{
    LaneKind kind = LaneKind::track;
    int trackIndex = -1; // index in its song (the take's for take-only lanes); -1 on bus lanes
    int laneNumber = -1; // mute and solo number; -1 on take-only lanes
    int diffIndex = -1;  // entry of the take's difference, -1 none
    int busIndex = -1;   // bus lanes: index of the bus in the live song
    bool readOnly = false;
    juce::String name;   // track name, or "bus:" and the bus id
};

// The song the lanes show: the take's while it is auditioned, else the live one.
const veskdaw::Song& shownSong (const veskdaw::Song& live, const TakeView& take);

// The lane list in order: the shown song's tracks, the take-only tracks (not
// while the take is auditioned), then one lane per return bus.
std::vector<LaneSpec> planLanes (const veskdaw::Song& live, const TakeView& take);

// The pseudo-track a bus lane binds to.
veskdaw::SongTrack busTrack (const veskdaw::SongBus& bus);

// The timeline extent in beats: the longer of the live song and the take
// while a take is shown.
double viewTotalBeats (const veskdaw::Song& live, const TakeView& take);

// Beats of each section start after bar 0, in list order.
std::vector<double> sectionBeats (const veskdaw::Song& song);

// The grid snap choice: ids 1..6; ids outside read as the nearest end.
double laneSnapBeats (int gridId);
// Snaps v to step s (s <= 0: unchanged), halves away from zero.
double snapBeat (double v, double step);

// User lane heights, by lane name, 22..320 pixels.
using LaneHeights = std::map<juce::String, int>;
int clampLaneHeight (int px);
// Applies a height gesture: px <= 0 forgets the name's height.
void setLaneHeight (LaneHeights& heights, const juce::String& name, int px);
LaneHeights parseLaneHeights (const juce::String& json);
juce::String laneHeightsJson (const LaneHeights& heights);
// Reads and writes the heights file; a missing or malformed file is empty.
LaneHeights loadLaneHeights (const juce::File& file);
bool saveLaneHeights (const juce::File& file, const LaneHeights& heights);

// The automatic row height of lanes without a stored height.
int autoRowHeight (int laneAreaHeight, int groupCount, int visibleLanes, float rowScale);
