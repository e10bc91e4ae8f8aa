/*
 * Drives EditRunner with hooks that write down each call, so the tests can compare the exact order
 * of snapshot, save, engine and lane work for each kind of edit. A single edit goes through run; a
 * gesture is a series of step calls closed by end or dropped by abandon. The edit function changes
 * a real Song and reports through its Touch whether anything happened, and the runner's later
 * calls depend on that.
 */
#include "edits/EditRunner.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// Records what the runner asked of the window, in order.
struct Recorder
{
    Song song;
    juce::String refusal; // what the owner's rule says (empty: allowed)
    std::vector<EditKind> asked;
    juce::StringArray calls;
    EditRunner runner;

    // The hooks capture this, so a Recorder must not be copied or moved once built: the copy's
    // runner would still write to the old object.
    Recorder()
    {
        auto& h = runner.hooks;
        h.song = [this]() -> Song& { return song; };
        // The kind is noted before the answer, so refused edits appear in asked too. The status
        // message comes from this hook and not from the runner.
        h.refuse = [this] (EditKind k) {
            asked.push_back (k);
            if (refusal.isNotEmpty())
                calls.add ("status " + refusal);
            return refusal.isNotEmpty();
        };
        // Makes a hook that only logs its name. It keeps the bare pointer, which is fine for
        // string literals because they live as long as the program.
        auto log = [this] (const char* what) { return [this, what] { calls.add (what); }; };
        h.snapshot = log ("snapshot");
        h.armAutosave = log ("autosave");
        h.saveNow = [this] { calls.add ("save"); return true; };
        h.markEngineStale = log ("stale");
        h.patchEngine = log ("patch");
        h.rebuildEngine = log ("rebuild");
        h.refreshLanes = log ("lanes");
        h.rebuildLanes = log ("rebuildLanes");
        h.refreshRuler = log ("ruler");
        h.receipt = [this] (const juce::String& tool, const juce::StringArray& tracks, const juce::String& summary) {
            calls.add ("receipt " + tool + " " + tracks.joinIntoString (",") + " " + summary);
        };
        h.status = [this] (const juce::String& s) { calls.add ("status " + s); };
        h.activity = [this] (const juce::String& s) { calls.add ("activity " + s); };
    }
};

// Gives an edit that appends an empty track, or one that returns an empty outcome without
// touching.
EditFn addNote (bool really)
{
    return [really] (Song& s, Touch& touch) {
        EditOutcome out;
        if (! really)
            return out;
        // Touch comes before the change, so the snapshot holds the song as it was and undo can
        // return to it.
        touch();
        s.tracks.emplace_back();
        touch(); // a second change in the same edit: still one snapshot
        out.tool = "hand.block_move";
        out.tracks = { "A" };
        out.summary = "moved";
        return out;
    };
}
} // namespace

TEST (EditRunner, EachKindTakesItsPathWithTheSnapshotFirst)
{
    // The edit returns the same outcome each time, so differences come from the kind alone. Of
    // these kinds only block and time pass it on as a receipt. A view edit arms the autosave
    // instead of saving at once, and a mix edit takes no snapshot although it does change the
    // song.
    const std::pair<EditKind, const char*> table[] = {
        { EditKind::view, "snapshot autosave stale lanes" },
        { EditKind::block, "snapshot save stale lanes receipt hand.block_move A moved" },
        { EditKind::time, "snapshot save stale ruler receipt hand.block_move A moved" },
        { EditKind::structure, "snapshot save patch rebuildLanes" },
        { EditKind::sectionList, "snapshot save ruler" },
        { EditKind::automation, "snapshot save patch rebuildLanes" },
        { EditKind::laneMenu, "snapshot save lanes" },
        { EditKind::mix, "autosave" },
    };
    for (const auto& [kind, expected] : table)
    {
        Recorder r;
        EXPECT_TRUE (r.runner.run (kind, addNote (true)));
        EXPECT_EQ (r.calls.joinIntoString (" "), expected) << (int) kind;
        EXPECT_EQ (r.song.tracks.size(), 1u);
    }
}

TEST (EditRunner, AnEditThatChangesNothingLeavesUndoAndRedoAlone)
{
    Recorder r;
    // With no touch the runner returns false and calls none of the logged hooks, not even a lane
    // refresh.
    EXPECT_FALSE (r.runner.run (EditKind::block, addNote (false)));
    EXPECT_TRUE (r.calls.isEmpty());
}

TEST (EditRunner, AsksItsOwnersRuleBeforeEveryEditAndGesture)
{
    Recorder r;
    r.refusal = "no edits now";
    for (auto kind : { EditKind::view, EditKind::block, EditKind::structure, EditKind::automation })
        EXPECT_FALSE (r.runner.run (kind, addNote (true)));
    // A gesture step is asked about just like a whole edit, which makes five refusals: four from
    // run and one from step.
    EXPECT_FALSE (r.runner.step (EditKind::time, addNote (true)));
    EXPECT_TRUE (r.song.tracks.empty());
    EXPECT_FALSE (r.calls.contains ("snapshot"));
    EXPECT_EQ (r.calls.joinIntoString ("|"), juce::StringArray ({ "status no edits now", "status no edits now", "status no edits now",
                                                                  "status no edits now", "status no edits now" }).joinIntoString ("|"));
    const std::vector<EditKind> asked { EditKind::view, EditKind::block, EditKind::structure, EditKind::automation, EditKind::time };
    EXPECT_EQ (r.asked, asked) << "the rule hears the kind of each edit";

    r.refusal.clear();
    r.calls.clear();
    // A refusal leaves no state behind, so the same runner works as soon as the rule allows it.
    EXPECT_TRUE (r.runner.run (EditKind::block, addNote (true)));
}

TEST (EditRunner, AGestureIsOneUndoStepSavedAtItsEnd)
{
    Recorder r;
    EXPECT_FALSE (r.runner.step (EditKind::automation, addNote (false)));
    EXPECT_TRUE (r.runner.step (EditKind::automation, addNote (true)));
    EXPECT_TRUE (r.runner.step (EditKind::automation, addNote (true)));
    EXPECT_FALSE (r.calls.contains ("save"));
    // A whole edit is refused while a gesture is open, since its own snapshot and save would split
    // the gesture's single undo step.
    EXPECT_FALSE (r.runner.run (EditKind::block, addNote (true))) << "no other edit inside a gesture";
    EXPECT_TRUE (r.runner.end());
    // Each step refreshes the lanes, even the first one that changed nothing. The snapshot waits
    // for the first real change and is not repeated by the next. The save and engine work come
    // once, from end.
    EXPECT_EQ (r.calls.joinIntoString (" "), "lanes snapshot lanes lanes save patch rebuildLanes");

    // Undo in the middle replaces the song: the gesture is dropped unsaved.
    Recorder undone;
    undone.runner.step (EditKind::automation, addNote (true));
    // After abandon the later end returns false and saves nothing, and the runner is free for
    // other edits again.
    undone.runner.abandon();
    EXPECT_FALSE (undone.runner.end());
    EXPECT_FALSE (undone.calls.contains ("save"));
    EXPECT_TRUE (undone.runner.run (EditKind::block, addNote (true))) << "edits run again";

    // Opened and closed without a change: no snapshot, no save.
    Recorder idle;
    idle.runner.step (EditKind::view, addNote (false));
    EXPECT_FALSE (idle.runner.end());
    EXPECT_FALSE (idle.calls.contains ("snapshot"));
    EXPECT_FALSE (idle.calls.contains ("autosave"));
}
