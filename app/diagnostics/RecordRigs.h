#pragma once
// The audio recording rig's readings: which track it records on, and the
// "[recaudio] " lines it prints when it arms and when it stops.

#include <juce_core/juce_core.h>

namespace veskdaw
{

struct Song;
class TakeRecorder;

// The first track with an audio source, -1 without one.
int firstAudioTrack (const Song&);
// "[recaudio] waveIns=N audioLane=N".
juce::String recordArmLine (int waveInputs, int lane);
// "[recaudio] armed= added= file=<file or -> bytes= lenBeats=<2 places> jsonClips=":
// what the recorder harvested, and the clips on the song's audio tracks.
juce::String recordReportLine (const TakeRecorder&, const Song&);

} // namespace veskdaw
