#pragma once
// The jam rigs. The strip rig fills the jam strip with three fixed blocks, a
// punch and a follow mark, steps the vibe twice, captures the live view and
// prints one "[jamstrip] " line. The live rig starts a real jam with the
// band's scheduler and an offline phrase player, pulls the player's audio by
// hand (one second every 400 ms tick), flips the vibe to "breakdown" once two
// phrases came, ends the jam once four came, and prints a "[jamlive] " line at
// each stage ("TIMEOUT" after 300 ticks) with two captures.

#include "diagnostics/SnapshotContext.h"

namespace veskdaw
{

void runJamStripRig (const SnapshotContext& ctx);
void runJamLiveRig (const SnapshotContext& ctx, int tickMs = 400, int tickLimit = 300);

} // namespace veskdaw
