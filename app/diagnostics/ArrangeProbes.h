#pragma once
// The default capture run's probes and staging steps on the arrangement:
// each stages a state the user reaches by hand (a zoom, folded groups, a
// moved automation point, a playing look) or reads the lanes back as one line
// of labelled fields that scripts compare. The window's host answers the
// snapshot modes through these.

#include <arrange/ArrangementView.h>

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{

struct PendingTake;
struct Song;

// "lanes= vis= off= banded= bleed= barbleed= hist= scale=": the lanes and
// group bars against the area the lanes may paint in.
juce::String overflowCensus (const ArrangementView&, juce::Rectangle<int> lanesArea, bool historyShown);
// "lanes= modeled= auditioning= streaming=".
juce::String laneCensus (const ArrangementView&, const PendingTake&);
// "groups=N key:count[(folded)]... lanes= vis= hidden=".
juce::String groupCensus (const ArrangementView&);

// The view start (beats) and zoom (pixels per beat), then the clamped view
// applied to the lanes and the ruler.
void stageZoom (ArrangementView&, double startBeat, double pixelsPerBeat);
// The lane scroll bar's start at fraction x (range end - visible length),
// notified asynchronously; nothing while the bar is hidden.
void stageLaneScroll (ArrangementView&, double fraction);
// Every group folded (or unfolded) and the bars synced; the caller lays out
// and refreshes the glass. Nothing is saved.
void stageFoldAll (ArrangementView&, bool folded);
// One automation point moved to (beat, value) and its lane redrawn; false,
// changing nothing, when an index is out of range.
bool stageAutomationPoint (Song&, ArrangementView&, int track, int autoLane, int point, double beat, double value);
// Lane meters and playheads as if the song of this length played.
void stagePlayingLanes (ArrangementView&, double songBeats);

struct LaneSelection;
struct NoteToggle;
// The note-toggle probe over the selection: the first picked note of the
// first lane toggled (through `toggle`, which changes `selection`) off and on
// again; nothing picked, nothing toggled.
NoteToggle noteToggleProbe (const LaneSelection& selection, const std::function<void (int lane, int note)>& toggle);

} // namespace veskdaw
