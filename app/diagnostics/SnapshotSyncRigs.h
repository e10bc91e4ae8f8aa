#pragma once
// The tempo-link rigs of the snapshot mode, driven through SnapshotHost: the
// Link rig's ticks (Link switched on at the first tick, a tempo request and
// the Play button at the ticks linkRigStep names) and the MIDI clock rig
// (rescan the outputs, send clock on those whose names hold a text, roll the
// transport). Each prints its "[link]" or "[clock]" lines.

#include "diagnostics/SnapshotHost.h"

#include <functional>

namespace veskdaw
{

using RigPrint = std::function<void (const juce::String&)>;

// Tick `tick` (0-based) of the Link rig. Without a live Edit there is no
// Link: the line shows no peers and no tempo is requested.
void linkRigTick (SnapshotHost&, int tick, const juce::String& value, const RigPrint&);

void clockRigRescan (SnapshotHost&);
// Clock on every matching output; one line per armed output, or the no-match line.
void clockRigRun (SnapshotHost&, const juce::String& match, const RigPrint&);
// The transport rolled from the start as the gear would roll it (no catch-up
// of a stale Edit, no Link request), then the rolling line.
void clockRigPlay (SnapshotHost&, const RigPrint&);

} // namespace veskdaw
