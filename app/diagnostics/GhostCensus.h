#pragma once
// The ghost run's census: one line of everything the take review shows (the
// lanes and their differences, the proposal deck, the chat's cards, the roll,
// the note cards, the action rails and the last request), which the ghost
// run prints after each stage and scripts compare field by field.

#include <arrange/ArrangementView.h>

#include <juce_gui_basics/juce_gui_basics.h>

class PianoRollEditor;
struct TrackDiff;

namespace veskdaw
{

class ChatPanel;
class ProposalDeck;
struct PendingTake;
struct Song;

// What the run reads of the roll, the chat's note cards and the action rails.
struct GhostRollCensus
{
    bool visible = false;
    int track = -1, added = -1, removed = -1;
    bool readOnly = false;
};
struct GhostFlowCensus
{
    int cards = 0, live = 0, frozen = 0, adds = 0, drops = 0;
    juce::String names;
};
struct GhostRailCensus
{
    int fx = 0, fxLive = 0, master = 0, masterLive = 0;
    bool visible = false;
};

struct GhostCensusParts
{
    const PendingTake& take;
    const Song& song;
    const ArrangementView& arrangement;
    const ChatPanel& chat;
    const ProposalDeck& deck;
    // The take's buttons: KEEP placed inside the deck; KEEP, audition and
    // the cherry-pick bar shown.
    bool keepInDeck = false, keepShown = false, auditionShown = false, cherryShown = false;
    bool agentMode = false;
    GhostRollCensus roll;
    GhostFlowCensus flow;
    GhostRailCensus rails;
    int requestId = 0;  // the request writer's last id
    juce::File ipcDir;  // where the last request lies
};

// The roll as the census shows it: shown, its track, read-only, and the
// take's added and removed notes on it (-1 without a difference).
GhostRollCensus rollCensus (const PianoRollEditor&, const TrackDiff* ghost);

// "stage=N baseTracks= lanes= ... inFlight= reqType= reqReason= reqHeldBack=
// lane0=<name>:<+added/-removed or ->:h<height> ...".
juce::String ghostCensusLine (const GhostCensusParts&, int stage);

// The ghost glass's panes as just laid: one "GHOST panes" line on the
// standard output in a snapshot run (VESKDAW_SNAPSHOT), nothing otherwise.
void printGlassPanes (const std::vector<juce::Rectangle<int>>& panes);

} // namespace veskdaw
