/*
 * Runs edit functions on the live song and calls the owner's hooks around them. A single edit goes
 * through run; a gesture goes through repeated step calls closed by end, or is dropped by abandon.
 * In both, the Touch handed to the edit records whether the song changed, and that decides whether
 * the follow-up for the edit's kind happens.
 */
#include "EditRunner.h"

namespace veskdaw
{

namespace
{
// Hooks may be left unset; an unset one is skipped.
template <typename Fn, typename... Args>
void call (const Fn& fn, Args&&... args)
{
    if (fn)
        fn (std::forward<Args> (args)...);
}
} // namespace

bool EditRunner::refused (EditKind kind)
{
    return hooks.refuse && hooks.refuse (kind);
}

bool EditRunner::run (EditKind kind, const EditFn& edit)
{
    // A single edit can't run inside an open gesture, and in that case the refuse hook isn't even
    // asked.
    if (gestureOpen || refused (kind) || ! hooks.song)
        return false;
    // A mix move is no undo step.
    Touch touch (kind == EditKind::mix ? std::function<void()>() : std::function<void()> ([this] { call (hooks.snapshot); }));
    const auto out = edit (hooks.song(), touch);
    // An edit that never called touch gets no save or refresh, but its status and activity lines
    // are still shown.
    if (! touch.done())
    {
        say (out);
        return false;
    }
    follow (kind, out);
    say (out);
    return true;
}

bool EditRunner::step (EditKind kind, const EditFn& edit)
{
    // Only the first step asks the refuse hook and fixes the kind; a different kind passed by
    // later steps has no effect.
    if (! gestureOpen)
    {
        if (refused (kind) || ! hooks.song)
            return false;
        gestureOpen = true;
        gestureKind = kind;
        gestureOutcome = {};
        gestureTouch = Touch ([this] { call (hooks.snapshot); });
    }
    const auto out = edit (hooks.song(), gestureTouch);
    // Steps are merged: the last non-empty status and tool win, track names collect without
    // repeats, and a rebuild asked for by one step stays asked for.
    if (out.status.isNotEmpty())
        gestureOutcome.status = out.status;
    if (out.tool.isNotEmpty())
        gestureOutcome.tool = out.tool, gestureOutcome.summary = out.summary;
    for (const auto& t : out.tracks)
        gestureOutcome.addTrack (t);
    gestureOutcome.rebuildLanes |= out.rebuildLanes;
    gestureOutcome.fullEngineRebuild |= out.fullEngineRebuild;
    call (hooks.refreshLanes);
    // True from the first changing step onwards, even if this step changed nothing.
    return gestureTouch.done();
}

bool EditRunner::end()
{
    if (! gestureOpen)
        return false;
    gestureOpen = false;
    // Read before the Touch is replaced, which would reset it. The gesture is already closed when
    // the hooks run, so they see inGesture() as false.
    const bool changed = gestureTouch.done();
    gestureTouch = Touch();
    if (changed)
        follow (gestureKind, gestureOutcome);
    say (gestureOutcome);
    return changed;
}

// An undo snapshot the gesture has already taken stays; the collected outcome is reset by the next
// gesture's first step.
void EditRunner::abandon()
{
    gestureOpen = false;
    gestureTouch = Touch();
}

void EditRunner::follow (EditKind kind, const EditOutcome& out)
{
    switch (kind)
    {
        case EditKind::view:
            call (hooks.armAutosave);
            call (hooks.markEngineStale);
            call (hooks.refreshLanes);
            break;
        case EditKind::block:
        case EditKind::time:
            call (hooks.saveNow);
            call (hooks.markEngineStale);
            // A time edit refreshes the ruler and touches the lanes only when a rebuild is asked
            // for; a block edit repaints them otherwise.
            if (kind == EditKind::time)
                call (hooks.refreshRuler);
            if (out.rebuildLanes)
                call (hooks.rebuildLanes);
            else if (kind == EditKind::block)
                call (hooks.refreshLanes);
            break;
        case EditKind::structure:
        case EditKind::automation:
            call (hooks.saveNow);
            if (out.fullEngineRebuild)
                call (hooks.rebuildEngine);
            else
                call (hooks.patchEngine);
            call (hooks.rebuildLanes);
            break;
        case EditKind::sectionList:
            call (hooks.saveNow);
            call (hooks.refreshRuler);
            break;
        case EditKind::mix:
            call (hooks.armAutosave);
            break;
        case EditKind::laneMenu:
            call (hooks.saveNow);
            if (out.rebuildLanes)
                call (hooks.rebuildLanes);
            else
                call (hooks.refreshLanes);
            break;
    }
    // Comes after the switch, so the receipt is filed once the save hook has run.
    if (out.tool.isNotEmpty() && (kind == EditKind::block || kind == EditKind::time))
        call (hooks.receipt, out.tool, out.tracks, out.summary);
}

void EditRunner::say (const EditOutcome& out)
{
    if (out.activity.isNotEmpty())
        call (hooks.activity, out.activity);
    if (out.status.isNotEmpty())
        call (hooks.status, out.status);
}

} // namespace veskdaw
