#pragma once
// What MIDI input does in the program, as decisions the hub carries out:
// routing one incoming message (MIDI thread), hardware actions, MIDI learn and
// its bindings, the scene pads and their lights, and the hot-plug check.

#include "ControllerProfiles.h"
#include "MidiClockFollower.h"

#include <song/Song.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

namespace veskdaw
{

//==============================================================================
// One incoming message, decided on the MIDI thread. Only the clock fields and
// the (read-only) profiles are touched; the hub posts the result.
struct MidiRoute
{
    enum class Kind { ignore, tempo, start, stop, hwAction, cc, note };
    Kind kind = Kind::ignore;
    double bpm = 0.0;    // tempo
    juce::String action; // hwAction (may be ControllerProfiles::consumedAction)
    float value = 0.0f;  // hwAction, cc: 0..1; note: velocity 0..1
    int number = -1;     // cc: controller number; note: note number
};

MidiRoute routeMidiInput (const juce::MidiMessage&, const juce::String& portName, bool clockFollow,
                          MidiClockFollower&, const ControllerProfiles&, double nowMs);

//==============================================================================
// Hardware actions are commands of the command table (hardwareCommand in
// BuiltInCommands.h).

// The scene after a scene step: current (at least 0) + delta, clamped to
// 0..sceneCount-1.
int steppedScene (int current, int delta, int sceneCount);

// The next vibe item, wrapping; -1 when there is none.
int nextVibeIndex (int current, int count);

//==============================================================================
// Scene pads: notes 36 upward launch scenes, note 51 stops every clip.
struct PadOutcome
{
    enum class Kind { none, stopAll, launch };
    Kind kind = Kind::none;
    int scene = -1;
};

// The live grid's scene count: the larger of the scene names and the longest
// slot list, at least 4.
int gridSceneCount (const Song&);

PadOutcome padForNote (int note, const Song&);

// "midi pad -> scene " + the scene's name (the last name beyond the list).
juce::String padStatusText (const Song&, int scene);

// LED velocities for scenes 0..min(count, 64)-1 (notes 36 + j): 19 playing,
// 13 holding a clip, else 0.
std::vector<int> padLedVelocities (int sceneCount, const std::function<bool (int)>& playing,
                                   const std::function<bool (int)>& filled);

// Scene j holds a clip on some track.
bool sceneFilled (const Song&, int scene);

// An output port that looks like a pad controller.
bool isPadOutputName (const juce::String& portName);

//==============================================================================
// MIDI learn: arm a track's parameter, and the next controller change from a
// port no profile claims becomes a binding saved in the song.
class MidiLearn
{
public:
    void arm (int track, const juce::String& param) { learnTrack = track; learnParam = param; }
    // Arms a track's "volume" or "pan" and returns the status text "MIDI
    // learn: move a knob on your controller for bass.volume (Esc cancels)";
    // "" (nothing armed) for another parameter or a track the song lacks.
    juce::String armFor (const Song&, int track, const juce::String& param);
    void cancel() noexcept { learnTrack = -1; }
    bool armedFor (const Song& s) const noexcept { return learnTrack >= 0 && learnTrack < (int) s.tracks.size(); }
    int track() const noexcept { return learnTrack; }
    const juce::String& param() const noexcept { return learnParam; }

    // Appends {cc, track name, param} to the song's midiMap (an earlier binding
    // of the same number stays), disarms, and returns the status text
    // "learned: CC7 -> bass.volume". Call only when armedFor(song).
    juce::String learn (Song&, int cc);

private:
    int learnTrack = -1;
    juce::String learnParam;
};

// The song's bindings resolved against the live engine: (cc, parameter).
template <typename Param>
struct CcBindings
{
    std::vector<std::pair<int, Param*>> list;

    // Entries with a negative number or a parameter that is not found are
    // skipped (they stay in the song).
    void rebuild (const Song& s, const std::function<Param* (const juce::String& track, const juce::String& param)>& find)
    {
        list.clear();
        for (auto& m : s.midiMap)
            if (m.cc >= 0)
                if (auto* p = find (m.track, m.param))
                    list.emplace_back (m.cc, p);
    }

    // Every parameter bound to the number; returns how many were driven.
    template <typename Set>
    int drive (int cc, float value, Set&& set) const
    {
        int n = 0;
        for (auto& [num, p] : list)
            if (num == cc)
            {
                set (*p, value);
                ++n;
            }
        return n;
    }
};

// Forgetting bindings from the Settings menu. Returns false when the index no
// longer exists.
bool forgetBinding (Song&, int index);

// Renames a song track and moves its MIDI-learn bindings with it. Returns an
// error text (and changes nothing) for an empty name, "master", or a name
// another track already has; else empty.
juce::String renameTrackWithBindings (Song&, int trackIndex, const juce::String& newName);

//==============================================================================
// Hot-plug: the hub compares the input ports every 60th tick (and whenever
// the system reports a change) with those it saw last.
struct MidiPortsChange
{
    bool first = false, changed = false;
    juce::StringArray added, removed; // identifiers, in the system's order
};

class MidiHotplugTracker
{
public:
    MidiPortsChange update (const juce::StringArray& identifiers);
    const juce::StringArray& known() const noexcept { return knownIds; }

private:
    juce::StringArray knownIds;
    bool knownSet = false;
};

// The audio track a newly plugged port plays into: the selected track index,
// 0 when negative, at most numAudioTracks-1; -1 with no audio track.
int hotplugTargetTrack (int selectedTrack, int numAudioTracks);

// The chat pill: port + " plugged in - live" + (" on " + track when named).
juce::String hotplugPillText (const juce::String& portName, const juce::String& trackName);
juce::String hotplugStatusText (const juce::String& portName); // "MIDI in: <port> (hot)"
inline const char* const midiUnpluggedStatus = "midi device unplugged";

} // namespace veskdaw
