#pragma once
// The one road every hand edit of the song takes. An edit is a function on
// the song records that reports what it changed; the runner refuses it while
// a take waits for its verdict (KEEP would replace the song and lose it),
// takes the undo snapshot right before the first real change (an edit that
// changes nothing leaves the undo and redo stacks alone), and then saves,
// brings the engine along, refreshes the lanes and files the hand receipt
// the way the edit's kind asks for:
//
//   kind         save          engine            lanes             receipt
//   view         autosave      stale             refreshed         -
//   block        at once       stale             refreshed/rebuilt yes
//   time         at once       stale             ruler (+ rebuilt) yes
//   structure    at once       patched/rebuilt   rebuilt           -
//   sectionList  at once       -                 ruler only        -
//   automation   at once       patched           rebuilt           -
//   laneMenu     at once       -                 refreshed         -
//   mix          autosave      (moved directly)  -                 -
//
// Mix moves (fader, pan, mute, solo, send) take no undo snapshot; the song
// session applies them to the engine parameter itself, so the runner only
// arms the autosave. Whether an edit may run at all is the owner's one rule
// (the `refuse` hook), asked before every edit and gesture.
//
// A gesture (an automation drag, a drag in the piano roll) is one undo step:
// its first real change takes the snapshot, its end saves.

#include <producer/TakeReview.h>
#include <song/Song.h>

#include <functional>

namespace veskdaw
{

enum class EditKind { view, block, time, structure, sectionList, automation, laneMenu, mix };

// Called by an edit right before it changes the song: the first call takes
// the undo snapshot, later calls do nothing.
class Touch
{
public:
    explicit Touch (std::function<void()> first = {}) : onFirst (std::move (first)) {}
    void operator()()
    {
        if (! touched && onFirst)
            onFirst();
        touched = true;
    }
    bool done() const noexcept { return touched; }

private:
    std::function<void()> onFirst;
    bool touched = false;
};

// What an edit did, for the runner's follow-up and the narration.
struct EditOutcome
{
    juce::String status;        // the status line ("" leaves it)
    juce::String tool;          // the hand receipt's tool ("" none)
    juce::StringArray tracks;   // the receipt's tracks, no repeats
    juce::String summary;       // the receipt's summary
    juce::String activity;      // a "[ui] " narration line ("" none)
    bool rebuildLanes = false;  // block edits: rebuild instead of a refresh
    bool fullEngineRebuild = false; // structure edits: never the delta

    void addTrack (const juce::String& name)
    {
        tracks.addIfNotAlreadyThere (name);
    }
};

using EditFn = std::function<EditOutcome (Song&, Touch&)>;

struct EditHooks
{
    std::function<Song&()> song;                    // the live song
    // True when an edit of this kind must not run now (the owner says why).
    std::function<bool (EditKind)> refuse;
    std::function<void()> snapshot;                 // the live song onto the undo stack
    std::function<void()> armAutosave;
    std::function<bool()> saveNow;
    std::function<void()> markEngineStale;
    std::function<void()> patchEngine;              // delta, else full rebuild
    std::function<void()> rebuildEngine;            // full rebuild
    std::function<void()> refreshLanes;             // repaint from the same lanes
    std::function<void()> rebuildLanes;
    std::function<void()> refreshRuler;
    std::function<void (const juce::String& tool, const juce::StringArray& tracks, const juce::String& summary)> receipt;
    std::function<void (const juce::String&)> status;
    std::function<void (const juce::String&)> activity;
};

class EditRunner
{
public:
    EditHooks hooks;

    // True (the owner has said why) when no edit of this kind may run now.
    bool refused (EditKind kind = EditKind::block);
    // Runs one edit. True when it changed the song.
    bool run (EditKind kind, const EditFn& edit);

    // A gesture: each step runs like an edit of its kind but without its
    // follow-up (only the lanes are repainted); end() does the follow-up once
    // when any step changed the song. One undo snapshot for the whole gesture.
    bool step (EditKind kind, const EditFn& edit);
    bool end();
    bool inGesture() const noexcept { return gestureOpen; }
    // Drops an open gesture without its follow-up (the song was replaced).
    void abandon();

private:
    void follow (EditKind kind, const EditOutcome& out);
    void say (const EditOutcome& out);

    bool gestureOpen = false;
    EditKind gestureKind = EditKind::view;
    EditOutcome gestureOutcome;
    Touch gestureTouch;
};

} // namespace veskdaw
