#pragma once
// Recording into the song: arming a lane's inputs on the live Edit, and the
// harvest that turns what the engine recorded into song data when recording
// stops. An audio lane records the audio inputs; recordings are copied into
// songs/takes and become audio clips. Any other lane records every MIDI input;
// the notes join the lane, and the earlier passes of a loop recording are
// banked as takes in the lane's extras ("takes"), the last pass kept as notes.
// The song grows to hold what was recorded and never shrinks.
//
// Window-free, message thread. The Edit's tracks start with the song's tracks
// in the song's order (the bridge builds it so).

#include <song/Song.h>

#include <juce_core/juce_core.h>

namespace engine
{
class Edit;
class AudioTrack;
}   // namespace engine

namespace veskdaw
{
/** What an arm or a harvest did, in the words the window shows. */
struct RecordOutcome
{
    bool ok = false;
    bool error = false;        // report at error level
    juce::String status;       // the one-line status
    juce::String activity;     // the activity line; empty for none
};

class TakeRecorder
{
public:
    struct ArmOptions
    {
        int lane = -1;
        bool loopButton = false;      // the "Loop" button
        double loopStartBeat = 0.0;   // the loop region, quarter beats
        double loopEndBeat = 0.0;
        double startBeat = 0.0;       // where recording starts when there is no loop region
        int countInMode = -1;         // the click's count-in mode (0 none); -1 leaves the click's own
    };

    /** Arms the lane's inputs and starts recording. Fails (nothing started)
        when the lane is not a track of both the song and the Edit, or when no
        input could be armed. */
    RecordOutcome arm (engine::Edit&, const Song&, const ArmOptions&);

    bool isArmed() const noexcept { return armedLane >= 0; }
    /** An audio lane armed with "Loop" on over a loop region punches: it
        records from the region's start (punch in) and stops at its end (punch
        out); a MIDI lane loop-records the region instead. -1: no punch out. */
    double getPunchOutBeat() const noexcept { return armedLane >= 0 ? punchOutBeat : -1.0; }
    /** True once the transport (quarter beats) has reached the punch out. */
    bool pastPunchOut (double beat) const noexcept { return getPunchOutBeat() > 0.0 && beat >= getPunchOutBeat() - 1.0e-9; }
    /** Whether the armed lane's engine track holds clips made since the arm. */
    bool hasNewClips (engine::Edit&) const;
    int getArmedLane() const noexcept { return armedLane; }

    /** Stops the transport (recordings kept) and harvests into the song.
        root: the payload root (takes go to <root>/songs/takes); songName names
        the take files. The caller saves and rebuilds when changed is true. */
    struct Harvest
    {
        RecordOutcome outcome;
        bool changed = false;      // the song was changed (save, rebuild)
        int notesAdded = 0;
        int passesBanked = 0;
        int audioAdded = 0;
        int copyFailures = 0;
    };
    Harvest stopAndHarvest (engine::Edit&, Song&, const juce::File& root, const juce::String& songName);
    /** The harvest alone, of a transport already stopped. */
    Harvest harvest (engine::Edit&, Song&, const juce::File& root, const juce::String& songName);

    // The report the diagnostics read -------------------------------------------
    int armedInputs = 0;       // inputs the last arm targeted and enabled
    int audioTakesHarvested = 0;
    struct LastTake
    {
        juce::String file;     // as stored in the clip
        double lengthBeats = 0.0;
        juce::int64 bytes = 0;
    } lastAudioTake;

    // Pieces with rules of their own ---------------------------------------------
    /** "<song>_<track>_take.wav", then " (2)", " (3)", ... before ".wav": the
        first that does not exist in folder. Both names keep only [a-z0-9_-]
        (a colon becomes "_"); an empty result becomes "song" or "track". */
    static juce::File takeFileFor (const juce::File& folder, const juce::String& songName, const juce::String& trackName);
    /** x rounded to 3 decimals, halves away from zero. */
    static double round3 (double x);
    /** lengthBars raised to hold endBeat (rounded up to a whole bar); never lowered. */
    static void growSongTo (Song&, double endBeat);

private:
    int armedLane = -1;
    bool audioLane = false;
    bool loopRecord = false;
    int recordedClipCount = 0;
    double punchOutBeat = -1.0;

    Harvest harvestAudio (engine::Edit&, engine::AudioTrack&, Song&, int lane, const juce::File& root, const juce::String& songName);
    Harvest harvestMidi (engine::Edit&, engine::AudioTrack&, Song&, int lane);
};

} // namespace veskdaw
