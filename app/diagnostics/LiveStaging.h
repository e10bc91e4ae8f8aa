#pragma once
// What the snapshot mode and the capture test stage on the live view: a
// cell drawn playing with demonstration follow actions (in memory only), and
// four launches landed through the grid's capture.

#include <juce_core/juce_core.h>

class LiveGrid;

namespace veskdaw
{

struct Song;

// Track 0's first slot drawn playing at 62 %; follow actions "next" and
// "any" (half the time) on track 0's first slots, "stop" on track 2's.
void stageLiveView (LiveGrid&, Song&);
// Four launches from beat 16 to 48 on two tracks, landed by the grid;
// returns the "[capture-test] lengthBars=" line.
juce::String landCaptureTest (LiveGrid&, const Song&);
// VESKDAW_TEST_CAPTURE: lands the four launches, prints the song's length
// and asks the application to quit. False when not asked.
bool runCaptureTestIfAsked (LiveGrid&, const Song&);

} // namespace veskdaw
