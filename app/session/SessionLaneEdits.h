/*
 * Forwards edit gestures to the song session, so a caller that knows only LaneEditTarget can
 * change the song. Apart from the permission query, each override hands its arguments to the
 * session method of the same name and returns that method's answer unchanged. No edit logic, state
 * or cached result is kept here: the refusal, the undo step and the engine's follow-up all come
 * from the session's side.
 */
#pragma once
// The arrangement's gestures as song-session edits: every call runs as the
// session's edit of its kind (the one edit rule, one undo step each).

#include "SongSession.h"

#include <edits/LaneEditTarget.h>

namespace veskdaw
{

class SessionLaneEdits final : public LaneEditTarget
{
public:
    explicit SessionLaneEdits (SongSession& s) : session (s) {}

    // Asks the rule silently: mayEdit only tests whether the refusal text is empty, while refuse
    // would also put that text on the status line. A caller can therefore query this without
    // producing messages.
    bool mayRestructure() const override { return session.mayEdit (EditKind::structure); }
    bool moveBlock (double dBeats, int dLanes, bool clone) override { return session.moveBlock (dBeats, dLanes, clone); }
    bool deleteBlock() override { return session.deleteBlock(); }
    bool transposeBlock (int semitones) override { return session.transposeBlock (semitones); }
    bool repeatBlockRight (double snapBeats) override { return session.repeatBlockRight (snapBeats); }
    juce::String copyBlock (double loopStart, double loopEnd) override { return session.copyBlock (loopStart, loopEnd); }
    bool pasteBlock (const juce::String& text, double beat, double snapBeats, bool& viewReset) override
    {
        return session.pasteBlock (text, beat, snapBeats, viewReset);
    }
    bool toggleCell (int track, double beat) override { return session.toggleCell (track, beat); }
    bool editClip (int track, int clip, int kind, double value) override { return session.editClip (track, clip, kind, value); }
    bool editClips (int track, const std::vector<int>& clips, double deltaBeats, bool clone) override
    {
        return session.editClips (track, clips, deltaBeats, clone);
    }
    bool autoEdit (int track, int automationLane, int point, double beat, double value, AutoMode mode) override
    {
        return session.autoEdit (track, automationLane, point, beat, value, mode);
    }
    bool setTrackColour (int track, const juce::String& colour) override { return session.setTrackColour (track, colour); }
    bool clearRegion (int track, double loopStart, double loopEnd) override { return session.clearRegion (track, loopStart, loopEnd); }
    bool duplicateRegion (int track, double loopStart, double loopEnd) override
    {
        return session.duplicateRegion (track, loopStart, loopEnd);
    }
    bool moveTrack (int from, int to, bool withUndo) override { return session.moveTrack (from, to, withUndo); }
    bool deleteTrack (int index) override { return session.deleteTrack (index); }
    bool duplicateTrack (int index) override { return session.duplicateTrack (index); }
    bool deleteBus (int busIndex) override { return session.deleteBus (busIndex); }
    bool sectionCommand (const juce::String& command, int index) override { return session.sectionCommand (command, index); }
    // The session takes its sections by value, so the list is copied at this call and the caller's
    // vector stays as it was.
    bool setSections (const std::vector<SongSection>& sections) override { return session.setSections (sections); }
    bool setTempoMap (const std::vector<SongTempoPoint>& points, double bpm) override
    {
        return session.setTempoMap (points, bpm);
    }
    bool setMeterMap (const std::vector<SongMeterPoint>& points) override { return session.setMeterMap (points); }

private:
    // Not owned: the session must outlive this adapter, and being a reference it can't be pointed
    // at another session later.
    SongSession& session;
};

} // namespace veskdaw
