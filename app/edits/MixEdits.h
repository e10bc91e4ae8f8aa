#pragma once
// The song changes behind the mixer's structure gestures: send levels and
// new return buses. Plain functions on the song records.

#include <song/Song.h>

namespace veskdaw::mix
{

// The kinds the "+" column offers, in menu order, and their menu labels.
extern const char* const busKinds[5];
extern const char* const busKindLabels[5];

// The id of a new return bus of a kind: the kind ("bus" for "empty"), then
// the kind followed by 2, 3, ... while a bus with that id exists.
juce::String nextBusId (const Song& song, const juce::String& kind);

// A new return bus of a kind, its effect chain by kind; an unknown kind
// makes an empty bus.
SongBus makeReturnBus (const Song& song, const juce::String& kind);

// The send level a track shows for a bus: the last entry to that bus, or
// -100 dB when there is none.
double sendLevel (const SongTrack& track, const juce::String& busId);

// Sets every send of the track to the bus to `db`, or appends one when there
// is none. False when nothing changed.
bool setSendLevel (SongTrack& track, const juce::String& busId, double db);

} // namespace veskdaw::mix
