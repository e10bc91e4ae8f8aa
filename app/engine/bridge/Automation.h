#pragma once
// Automation targets and curves.
//
// Track targets: "gainDb", "pan", "fx[i].param", "source.param". Song
// targets: "masterGainDb", "master[i].paramID". Lane values are in the
// parameter's own range, except dB targets, which are written as fader
// positions. Point times are quarter-note beats turned into engine beats
// through the meter map and into seconds through the Edit's tempo sequence.

#include <song/Song.h>

#include <engine/processors/BuiltinPlugins.h>
#include <engine/model/Edit.h>

#include <vector>

namespace veskdaw
{

// The parameter a track target names, or null (then `error` says why, except
// for "gainDb"/"pan" without volume plugin). `dB` is always written.
engine::AutomatableParameter* resolveAutoTarget (const juce::String& target,
                                                 engine::VolumeAndPanPlugin* volume,
                                                 engine::Plugin* source,
                                                 const std::vector<engine::Plugin*>& fx,
                                                 bool& dB, juce::String& error);

// Parameter p of a plugin: by ID, else the first whose name contains p
// ignoring case; null when none.
engine::AutomatableParameter* findPluginParam (engine::Plugin&, const juce::String& p);

// Adds every point of the lane to the parameter's curve (existing points stay).
void addAutomationCurve (engine::Edit&, const Song&, engine::AutomatableParameter&,
                         const SongAuto& lane, bool dB);

// The song's own lanes: "masterGainDb" on the master volume, "master[i].id"
// on entry i of `masterFx` (the master effect plugins that were made). Lines
// for lanes that do not resolve are appended to `errors`.
void applySongAutomation (engine::Edit&, const Song&, const std::vector<engine::Plugin*>& masterFx,
                          juce::String& errors);


} // namespace veskdaw
