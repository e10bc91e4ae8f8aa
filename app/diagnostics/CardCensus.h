#pragma once
// The ghost run's readings of the take flow's note cards and the action
// rails, for its census line and its cards line.

#include "diagnostics/GhostCensus.h"

namespace veskdaw
{

class ActionRail;
class TakeFlow;

// The note cards: how many, live and frozen, their added and dropped notes,
// their tracks' names joined by "|".
GhostFlowCensus flowCensus (const TakeFlow&);
// "[cards] stage=N n=<cards> card<j>=<track>:<empty 0|1>:<added>:<notes>...", by track name.
juce::String cardsLine (const TakeFlow&, int stage);
// The cards on the effects rail and the master rail, and how many of each
// are live (not pinned); visible when both rails show.
GhostRailCensus railCensus (const ActionRail& fx, const ActionRail& master);

} // namespace veskdaw
