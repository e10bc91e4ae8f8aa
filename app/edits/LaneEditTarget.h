#pragma once
// The song edits the arrangement's gestures end in. The lanes' gestures,
// menus and keys become one call each; whoever owns the song (the song
// session) runs them as edits and says what changed. Window-free.

#include "LaneEdits.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace veskdaw
{

class LaneEditTarget
{
public:
    virtual ~LaneEditTarget() = default;

    // Whether a structure edit (a track moved) may start now.
    virtual bool mayRestructure() const = 0;

    // The block: the selection's notes and clips.
    virtual bool moveBlock (double dBeats, int dLanes, bool clone) = 0;
    virtual bool deleteBlock() = 0;
    virtual bool transposeBlock (int semitones) = 0;
    virtual bool repeatBlockRight (double snapBeats) = 0;
    // The block text for the system clipboard; empty when nothing is picked.
    virtual juce::String copyBlock (double loopStart, double loopEnd) = 0;
    // viewReset: the view is to show the song from its start again.
    virtual bool pasteBlock (const juce::String& systemClipboard, double beat, double snapBeats, bool& viewReset) = 0;

    // One lane's content.
    virtual bool toggleCell (int track, double beat) = 0;
    virtual bool editClip (int track, int clip, int kind, double value) = 0;
    virtual bool editClips (int track, const std::vector<int>& clips, double deltaBeats, bool clone) = 0;
    virtual bool autoEdit (int track, int automationLane, int point, double beat, double value, AutoMode mode) = 0;
    virtual bool setTrackColour (int track, const juce::String& colour) = 0;
    virtual bool clearRegion (int track, double loopStart, double loopEnd) = 0;
    virtual bool duplicateRegion (int track, double loopStart, double loopEnd) = 0;

    // Tracks and buses.
    virtual bool moveTrack (int from, int to, bool withUndo) = 0;
    virtual bool deleteTrack (int index) = 0;
    virtual bool duplicateTrack (int index) = 0;
    virtual bool deleteBus (int busIndex) = 0;

    // The time line: a section's menu command, and the ruler's edited copies
    // of the sections, the tempo map and the meter map (false: refused).
    virtual bool sectionCommand (const juce::String& command, int index) = 0;
    virtual bool setSections (const std::vector<SongSection>&) = 0;
    virtual bool setTempoMap (const std::vector<SongTempoPoint>&, double bpm) = 0;
    virtual bool setMeterMap (const std::vector<SongMeterPoint>&) = 0;
};

} // namespace veskdaw
