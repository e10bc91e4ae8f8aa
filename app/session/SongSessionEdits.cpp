// The song session's arrangement edits: the block, a lane's own edits, track
// structure and the time line, each one edit-runner call on the song.

#include "SongSession.h"

#include <edits/LaneEdits.h>
#include <edits/TimeEdits.h>
#include <engine/hosting/PayloadPaths.h>

#include <algorithm>

namespace veskdaw
{

//==============================================================================
// The block.

bool SongSession::moveBlock (double dBeats, int dLanes, bool clone)
{
    // The lambda holds the arguments by reference, so the runner must be finished with it when run
    // returns; keeping it for a later call would read dead parameters. The other edits here that
    // capture by reference rest on the same rule.
    return edits.run (EditKind::block, [&] (Song& s, Touch& t) { return commitBlockMove (s, t, selection, dBeats, dLanes, clone); });
}

bool SongSession::deleteBlock()
{
    return edits.run (EditKind::block, [&] (Song& s, Touch& t) { return blockDelete (s, t, selection); });
}

bool SongSession::transposeBlock (int semitones)
{
    return edits.run (EditKind::block, [&] (Song& s, Touch& t) { return blockTranspose (s, t, selection, semitones); });
}

// A clone moved right by one step with no lane change, so it is the same kind of edit as a cloning
// block move. The step comes from the selection and the snap; when it is zero or negative,
// moveBlock is not called and the answer is false.
bool SongSession::repeatBlockRight (double snapBeats)
{
    const double step = repeatRightStep (store.song, selection, snapBeats);
    return step > 0.0 && moveBlock (step, 0, true);
}

juce::String SongSession::copyBlock (double loopStart, double loopEnd)
{
    // A region counts when it starts at 0 or later and ends after its start: 4 to 12 is kept,
    // while 12 to 4 or 5 to 5 gives -1 for both ends. The pair must be in the selection before
    // blockCopy, which is handed that selection.
    const bool loop = loopStart >= 0.0 && loopStart < loopEnd;
    selection.loopStart = loop ? loopStart : -1.0;
    selection.loopEnd = loop ? loopEnd : -1.0;
    const auto r = blockCopy (store.song, selection, clipboard);
    // An empty string tells the caller that nothing was copied; no status is sent then.
    if (! r.copied)
        return {};
    lines.status (r.status);
    return r.text;
}

bool SongSession::pasteBlock (const juce::String& systemClipboard, double beat, double snapBeats, bool& viewReset)
{
    // Set before the early return below, so the caller reads false when there is nothing to paste;
    // blockPaste receives it later and may change it.
    viewReset = false;
    const auto content = readClipboardText (systemClipboard, [] (const juce::String& f) {
        return checkSongPath (f).status == SongPathCheck::ok;
    });
    // A refusal is reported but does not end the paste, which goes on with whatever the clipboard
    // holds after adoptClipboard.
    if (content.refused.isNotEmpty())
        lines.status (content.refused);
    adoptClipboard (clipboard, content);
    if (clipboard.empty() || store.song.tracks.empty())
        return false;
    const double at = pasteBeatFor (beat, snapBeats);
    return edits.run (EditKind::block, [&] (Song& s, Touch& touch) {
        return blockPaste (s, touch, selection, clipboard, at, viewReset);
    });
}

//==============================================================================
// A lane's own edits.

bool SongSession::toggleCell (int track, double beat)
{
    // The veskdaw:: is needed: inside the class, plain toggleCell finds the member, which hides
    // the free function of that name. The same holds for the other qualified calls in these
    // methods.
    return edits.run (EditKind::view, [&] (Song& s, Touch& t) { return veskdaw::toggleCell (s, t, track, beat); });
}

bool SongSession::editClip (int track, int clip, int kind, double value)
{
    return edits.run (EditKind::block, [&] (Song& s, Touch& t) { return veskdaw::editClip (s, t, track, clip, kind, value); });
}

// With both notes and clips selected, track and clips go unused: the selection decides what moves,
// and the lane offset is 0.
bool SongSession::editClips (int track, const std::vector<int>& clips, double deltaBeats, bool clone)
{
    // Clips dragged while notes are picked too move the whole block.
    if (! selection.notes.empty() && ! selection.clips.empty())
        return moveBlock (deltaBeats, 0, clone);
    return edits.run (EditKind::block, [&] (Song& s, Touch& t) {
        return editClipsGroup (s, t, selection, track, clips, deltaBeats, clone);
    });
}

// A gesture comes as move calls closed by one commit: each move applies the edit through step, and
// commit calls end. Any other mode is a complete edit by itself.
bool SongSession::autoEdit (int track, int automationLane, int point, double beat, double value, AutoMode mode)
{
    auto edit = [&] (Song& s, Touch& t) { return veskdaw::autoEdit (s, t, track, automationLane, point, beat, value, mode); };
    if (mode == AutoMode::move)
        return edits.step (EditKind::automation, edit);
    // The edit is not applied again here, so the point, beat and value passed with commit are
    // ignored.
    if (mode == AutoMode::commit)
        return edits.end();
    return edits.run (EditKind::automation, edit);
}

bool SongSession::setTrackColour (int track, const juce::String& colour)
{
    return edits.run (EditKind::laneMenu, [&] (Song& s, Touch& t) { return veskdaw::setTrackColour (s, t, track, colour); });
}

namespace
{
constexpr const char* noLoopRegion = "set a loop region first (drag on the ruler)";
}

bool SongSession::clearRegion (int track, double loopStart, double loopEnd)
{
    // Written as a negated test so that a NaN bound is refused too, since comparing with NaN gives
    // false. Turning it into loopStart < 0 || loopStart >= loopEnd would let NaN through to the
    // edit.
    if (! (loopStart >= 0.0 && loopStart < loopEnd))
    {
        lines.status (noLoopRegion);
        return false;
    }
    return edits.run (EditKind::laneMenu, [&] (Song& s, Touch& t) { return clearRegionNotes (s, t, track, loopStart, loopEnd); });
}

bool SongSession::duplicateRegion (int track, double loopStart, double loopEnd)
{
    if (! (loopStart >= 0.0 && loopStart < loopEnd))
    {
        lines.status (noLoopRegion);
        return false;
    }
    return edits.run (EditKind::laneMenu, [&] (Song& s, Touch& t) {
        return duplicateRegionNotes (s, t, track, loopStart, loopEnd);
    });
}

//==============================================================================
// Track structure.

MixMarks SongSession::mixMarks() const
{
    // Without an updater the marks are empty, so the structure edits can still run; setMixMarks
    // then does nothing with them.
    return updater != nullptr ? MixMarks { updater->mutedTracks, updater->soloTracks } : MixMarks();
}

void SongSession::setMixMarks (const MixMarks& m)
{
    if (updater == nullptr)
        return;
    // Both lists are replaced before the single applyFlags call, so the flags are not applied from
    // a new mute list and an old solo list.
    updater->mutedTracks = m.muted;
    updater->soloTracks = m.soloed;
    updater->applyFlags();
}

// The marks are read first, handed to the edit along with the song, and written back only once it
// has succeeded, so mute and solo can follow the tracks. The delete and duplicate methods below
// keep the same order.
bool SongSession::moveTrack (int from, int to, bool withUndo)
{
    auto marks = mixMarks();
    auto edit = [&] (Song& s, Touch& t) { return veskdaw::moveTrack (s, t, selection, marks, from, to); };
    if (withUndo)
    {
        if (! edits.run (EditKind::structure, edit))
            return false;
    }
    else
    {
        // Without undo the edit bypasses the runner and works on store.song directly, so this
        // branch does the follow-up itself: activity line, engine patch, change notice. If the
        // Touch is not done, it returns before all of that.
        Touch none;
        const auto out = edit (store.song, none);
        if (! none.done())
            return false;
        say (out.activity);
        patchEngine();
        changed (lanesRebuilt);
    }
    setMixMarks (marks);
    return true;
}

bool SongSession::deleteTrack (int index)
{
    auto marks = mixMarks();
    if (! edits.run (EditKind::structure, [&] (Song& s, Touch& t) { return veskdaw::deleteTrack (s, t, selection, marks, index); }))
        return false;
    // A failed edit has returned by now, leaving the updater's marks as they were.
    setMixMarks (marks);
    return true;
}

bool SongSession::duplicateTrack (int index)
{
    auto marks = mixMarks();
    if (! edits.run (EditKind::structure, [&] (Song& s, Touch& t) { return veskdaw::duplicateTrack (s, t, selection, marks, index); }))
        return false;
    setMixMarks (marks);
    return true;
}

bool SongSession::deleteBus (int busIndex)
{
    auto marks = mixMarks();
    if (! edits.run (EditKind::structure, [&] (Song& s, Touch& t) { return veskdaw::deleteBus (s, t, marks, busIndex); }))
        return false;
    setMixMarks (marks);
    return true;
}

bool SongSession::assignSource (int index, const juce::String& railSection, const juce::String& itemId)
{
    return edits.run (EditKind::structure,
                      [&] (Song& s, Touch& t) { return veskdaw::assignSource (s, t, index, railSection, itemId); });
}

bool SongSession::addTrackWithSource (const juce::String& railSection, const juce::String& itemId, double beat)
{
    return edits.run (EditKind::structure, [&] (Song& s, Touch& t) {
        return veskdaw::addTrackWithSource (s, t, selection, railSection, itemId, beat);
    });
}

//==============================================================================
// The time line.

bool SongSession::sectionCommand (const juce::String& command, int index)
{
    return edits.run (EditKind::time, [&] (Song& s, Touch& t) { return veskdaw::sectionCommand (s, t, command, index); });
}

bool SongSession::insertBars (double atBeat, double lenBeats, double sourceBeat, const juce::String& newSectionName)
{
    return edits.run (EditKind::time, [&] (Song& s, Touch& t) {
        return veskdaw::insertBars (s, t, atBeat, lenBeats, sourceBeat, newSectionName);
    });
}

bool SongSession::deleteBars (double atBeat, double lenBeats)
{
    return edits.run (EditKind::time, [&] (Song& s, Touch& t) { return veskdaw::deleteBars (s, t, atBeat, lenBeats); });
}

bool SongSession::setSections (std::vector<SongSection> sections)
{
    // The sort is stable, so sections with the same start bar keep the order given: bars 8, 0, 8
    // become 0, 8, 8 with the first 8 still ahead. The list is a by-value parameter, so the
    // caller's own order is untouched.
    std::stable_sort (sections.begin(), sections.end(), [] (const auto& a, const auto& b) { return a.startBar < b.startBar; });
    return mapEdit ([&sections] (Song& s) { s.sections = sections; });
}

bool SongSession::setTempoMap (const std::vector<SongTempoPoint>& points, double bpm)
{
    // The points replace the whole map in the order given, and an empty list clears it. A bpm of
    // zero or less means "keep the song's tempo".
    return mapEdit ([&] (Song& s) {
        s.tempoMap = points;
        if (bpm > 0.0)
            s.bpm = bpm;
    });
}

bool SongSession::setMeterMap (const std::vector<SongMeterPoint>& points)
{
    // Replaces the whole map too, without the sort that setSections does.
    return mapEdit ([&points] (Song& s) { s.meterMap = points; });
}

} // namespace veskdaw
