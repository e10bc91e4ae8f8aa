/*
 * Puts the tune lab into a known state for a capture. showTuneLab selects a track, opens the dock
 * and gives it a fixed report; stageTuneLab adds a layout pass and builds the census line from the
 * panel. stageTuneView chooses between the two or closes the dock.
 */
#include "TuneStaging.h"

#include <session/SongSession.h>
#include <song/PrintLine.h>
#include <song/SongJson.h>
#include <tune/TuneDock.h>
#include <tune/TuneReport.h>

namespace veskdaw
{

namespace
{
// The notes cover different cases: one held at 0 cents, two that move to another note name (D5 to
// C5, B4 to C5), and reasons from a chord, the guide and the key.
const char* const fixtureTuneReport = R"({
 "stats": {"events": 9, "corrected": 7, "median_abs_cents_off": 23.5, "resynth_pct": 41.2},
 "style": "natural", "strength": 0.85,
 "notes": [
  {"beat0": 4.0, "sung": "A4", "target_name": "A4", "cents_moved": -19.6, "reason": "chord Am"},
  {"beat0": 5.0, "sung": "C5", "target_name": "C5", "cents_moved": 26.4, "reason": "chord Am"},
  {"beat0": 6.0, "sung": "E5", "target_name": "E5", "cents_moved": -10.2, "reason": "chord Am"},
  {"beat0": 7.0, "sung": "D5", "target_name": "C5", "cents_moved": -84.0, "reason": "chord F"},
  {"beat0": 8.0, "sung": "A4", "target_name": "A4", "cents_moved": 0, "reason": "held: within 8 cents"},
  {"beat0": 9.5, "sung": "B4", "target_name": "C5", "cents_moved": 35.7, "reason": "guide"},
  {"beat0": 10.5, "sung": "G4", "target_name": "G4", "cents_moved": 61.0, "reason": "key Am"},
  {"beat0": 12.0, "sung": "F4", "target_name": "F4", "cents_moved": -44.3, "reason": "chord Dm"},
  {"beat0": 13.0, "sung": "E4", "target_name": "E4", "cents_moved": 12.8, "reason": "chord E"}
 ]})";
} // namespace

namespace
{
void showTuneLab (tune::TuneDock& dock, SongSession& session)
{
    // The first audio track when there is one: the lab's usual target.
    const auto& tracks = session.store.song.tracks;
    // Stops at the first track with audio clips. When there is none, the selection stays as it was
    // and the lab opens all the same.
    for (int i = 0; i < (int) tracks.size(); ++i)
        if (! tracks[(size_t) i].audioClips.empty())
        {
            session.selection.primary = i;
            break;
        }
    dock.open();
    juce::var report;
    parseJsonText (fixtureTuneReport, report);
    dock.showReport (report);
}
} // namespace

juce::String stageTuneLab (tune::TuneDock& dock, SongSession& session)
{
    showTuneLab (dock, session);
    auto& p = dock.panel;
    // The image itself is thrown away; drawing it is what matters, as the row count below is read
    // afterwards. A panel without a size is not drawn.
    if (p.getWidth() > 0 && p.getHeight() > 0)
        p.createComponentSnapshot (p.getLocalBounds());   // lays the rows out
    return "[tune] shown=" + juce::String (p.isVisible() ? 1 : 0) + " target=\"" + p.trackName + "\" audio="
           + juce::String (p.hasAudio ? 1 : 0) + " rows=" + juce::String ((int) p.rowHits.size()) + " live="
           + juce::String (p.liveOn ? 1 : 0) + " summary=\"" + tune::summaryLine (p.report) + "\"";
}

void stageTuneView (tune::TuneDock& dock, SongSession& session, bool open, bool census)
{
    // Closing comes first and ignores census, so no line is printed for a closed lab.
    if (! open)
        return dock.close();
    if (census)
        printLine (stageTuneLab (dock, session));
    else
        showTuneLab (dock, session);
}

} // namespace veskdaw
