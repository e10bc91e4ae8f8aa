#pragma once
// The keyboard self-test of the snapshot mode: built key presses handed to
// the same handlers real keys reach, first in the arrangement, then with the
// prompt focused, on a scratch song. Its check lines go to standard output
// and its verdict.json to the folder. It reaches the window through
// KeyboardCheckHost only.

#include "edits/LaneSelection.h"
#include "diagnostics/CheckLog.h"
#include "diagnostics/SelfTestHost.h"
#include "song/Song.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace veskdaw
{

// The song, the lanes, the roll, the block move, undo and agent mode:
// SelfTestHost.
class KeyboardCheckHost : public virtual SelfTestHost
{
public:
    // The test's song: the window's song put on a scratch file and name, so
    // that saves and journal copies never reach the user's files.
    // keysRestore puts back the song as it was loaded, with nothing left to
    // autosave, the undo history empty and nothing selected.
    virtual void keysUseScratch() = 0;
    virtual void keysRestore() = 0;

    // A key pressed in the arrangement, and with the prompt box focused;
    // true when the window consumed it.
    virtual bool keysArrange (const juce::KeyPress&) = 0;
    virtual bool keysPrompt (const juce::KeyPress&) = 0;

    // An undo point of the song as it is now; the undo history emptied.
    virtual void keysUndoPoint() = 0;
    virtual void keysClearUndo() = 0;
    // Nothing selected, the lanes built again for the song's tracks.
    virtual void keysClearSelection() = 0;
    // The arrangement's selection: its tracks, and its notes on a track.
    virtual int keysSelectedTracks() const = 0;
    virtual int keysSelectedNotes (int track) const = 0;
    // No autosave pending.
    virtual void keysHoldAutosave() = 0;
    // A drag with this description dropped on the first lane at a point of
    // its own (false, dropping nothing, without a lane), and on the empty
    // canvas at this offset from the ruler's bottom left corner.
    virtual bool keysDropOnLane (const juce::String& /*description*/, juce::Point<int> /*at*/) { return false; }
    virtual void keysDropOnCanvas (const juce::String& /*description*/, juce::Point<int> /*belowRuler*/) {}

    // A key pressed in the open piano roll alone (true when it consumed it).
    virtual bool keysRoll (const juce::KeyPress&) { return false; }
    // The arrangement's block: these notes of the track selected (an empty
    // list clears the block); the notes the shared block clipboard holds.
    virtual void keysSetBlock (int /*track*/, const std::vector<int>& /*notes*/) {}
    virtual int keysClipboardNotes() const { return 0; }

    // The metronome preferences as the window keeps them, set and applied to
    // the engine; and what the engine holds then (nothing without an Edit).
    struct Click
    {
        bool on = false;
        int countInBars = 0;
        float gain = 0.6f;
        bool recordOnly = false, emphasiseBars = true;
    };
    struct EngineClick
    {
        bool hasEdit = false;
        int countInMode = 0, countInBeats = 0;
        float gain = 0.0f;
        bool recordOnly = false, emphasiseBars = false;
    };
    virtual Click keysClick() const { return {}; }
    virtual void keysApplyClick (const Click&) {}
    virtual EngineClick keysEngineClick() const { return {}; }

    // What the mouse reaches of the selection (the note block and the clip
    // picks): clip picks, the marquee (window coordinates), select all, a
    // clip group's move, the lanes brought up to date with the clip picks.
    // The first lane's bounds (empty without a lane) and whether it wears
    // the flag of notes and clips lit together.
    virtual void keysClipPick (int /*track*/, int /*clip*/, bool /*toggle*/) {}
    virtual void keysMarquee (juce::Rectangle<int>) {}
    virtual void keysSelectAll() {}
    virtual void keysPushClipViews() {}
    virtual void keysEditClipsGroup (int /*track*/, const std::vector<int>& /*clips*/, double /*beats*/) {}
    virtual juce::Rectangle<int> keysFirstLaneBounds() const { return {}; }
    virtual bool keysFirstLaneMixed() const { return false; }

    // Whether the model selector lies above the stage veil among the
    // window's children.
    virtual bool keysModelAboveVeil() const { return false; }
    // The SEED toggle, read and set without notification.
    virtual bool keysSeed() const { return false; }
    virtual void keysSetSeed (bool) {}
};

// The run's later groups, in the order it calls them. The drop protocol on
// the song's lanes and canvas: the song keeps its tracks (an empty song gets
// the one lane the drop needs).
void checkDrops (CheckLog&, KeyboardCheckHost&);
// The scroll ranges of an overflowing mixer desk and clip grid, on panels of
// their own over a copy of the song.
void checkScrollRanges (CheckLog&, const Song&);
// A tall face's capped, scrolling frame.
void checkFaceFrame (CheckLog&);
// The one-gesture rules of clip blocks on the live song (every clip the
// checks add goes again): a picked pair moved and undone; then, after the
// mixer thumb and the live grid's edges and pad pages (on panels of their
// own), blocks across lanes and the whole-song block.
void checkClipPair (CheckLog&, KeyboardCheckHost&);
void checkMixerThumb (CheckLog&, const Song&);
void checkGridEdgesAndPads (CheckLog&, const Song&);
void checkCrossLaneBlocks (CheckLog&, KeyboardCheckHost&);
// The tune report's scroll clamp, on a panel of its own.
void checkTuneReportClamp (CheckLog&);
// The marquee, the clip handle carrying lit notes and the lane's mixed flag.
void checkMarqueeAndMixed (CheckLog&, KeyboardCheckHost&);
// The model selector above the veil, the chat's latest pill on a panel of
// its own, and the SEED flag of the next ask.
void checkStackPillAndSeed (CheckLog&, KeyboardCheckHost&);

// The checks in the order of their numbers, their lines through print, the
// verdict into the folder; a failed verdict write goes to report.
void runKeyboardSelfTest (KeyboardCheckHost& host, const juce::File& folder, const CheckLog::Printer& print,
                          const CheckLog::Printer& report);

} // namespace veskdaw
