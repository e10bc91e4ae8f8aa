#pragma once
// The snapshot mode's "tune" view: the tune lab opened on the song's first
// audio track with the report of a finished pass (a fixed fixture), and the
// census line of what the panel shows.

#include <juce_core/juce_core.h>

namespace veskdaw
{

class SongSession;
namespace tune { class TuneDock; }

// Selects the first audio track (when there is one), opens the lab, shows
// the fixture report and lays the panel's rows out; returns the "[tune] "
// line: shown, target, audio, rows, live and the report's summary.
juce::String stageTuneLab (tune::TuneDock&, SongSession&);
// The view's step: staged as above with its line printed (open; without
// census, only selected, opened and given the report, as a user's click
// opens it), or the lab closed.
void stageTuneView (tune::TuneDock&, SongSession&, bool open, bool census);

} // namespace veskdaw
