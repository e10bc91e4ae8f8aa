#pragma once
// Reaching into the live Edit for panels and controllers, and the song side
// of the live pitch-correction switch. Message thread.
//
// Engine layout relied on: engine audio track i belongs to song track i, and
// bus b is engine audio track (number of song tracks + b).

#include <song/Song.h>

#include <engine/model/Edit.h>

namespace veskdaw
{

// The parameter a learned controller or a hardware action names. With no
// Edit: none. For `trackName` exactly "master" (case counts): the first
// parameter, plugin by plugin of the master list, whose name contains
// `paramName` ignoring case, and when none does, the master volume plugin's
// (the engine keeps it apart from the list). Otherwise every song track with exactly that
// name, in order (a later track of the same name is searched when an earlier
// one has no match), over its engine track's plugins and their parameters.
engine::AutomatableParameter* findLiveParam (engine::Edit* edit, const Song& song, const juce::String& trackName,
                                             const juce::String& paramName);

// The plugin of effect slot `slot` of bus `bus`: the bus track's plugins
// other than aux return, volume-and-pan and level meter, counted from 0.
// None for negative indices, no Edit, a bus past the Edit's tracks, or too
// few plugins.
engine::Plugin* busFxPlugin (engine::Edit* edit, const Song& song, int bus, int slot);

// The track the tune functions work on: selTrack held to the song's tracks;
// -1 when the song has none.
int tuneTargetIndex (const Song& song, int selTrack);

// What the tune panel shows about its target.
struct TuneTarget
{
    juce::String trackName;
    bool hasAudioClips = false;
    juce::StringArray guideCandidates;   // other tracks with notes and another name
    juce::String regionText;             // "b<start>-<end>" of the loop in beats, or ""
    bool liveRetuneOn = false;           // the target's chain holds "fx_retune"
    bool hasTunedClips = false;          // an audio clip with a tuning
    int selectedGuide = -1;              // -1 when the given index is past the candidates
};

// Fills the tune panel's fields. `selectedGuide` is the panel's current
// choice, kept when it is below the number of candidates. With no tracks the
// result is empty.
TuneTarget tuneTargetOf (const Song& song, int selTrack, double loopStartBeats, double loopEndBeats,
                         int selectedGuide);

// The number as the loop region text writes it: 8 for 8.0, 8.5 for 8.5.
juce::String beatText (double beats);

// The song side of the live-tune switch: removes every "fx_retune" entry of
// the target track's chain and, when `on`, appends one with "amount" and
// "retuneMs" at the end. Returns the status line text ("" and nothing changed
// when the song has no tracks). The caller pushes the undo snapshot before,
// and saves and rebuilds the engine after (the delta never handles this
// effect).
juce::String setLiveTuneEntry (Song& song, int selTrack, bool on, float amount, float retuneMs,
                               double sampleRate = 44100.0, int blockSize = 512);

} // namespace veskdaw
