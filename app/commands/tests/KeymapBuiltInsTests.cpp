/*
 * Builds the application's own key table over recording hooks and checks its order, its conditions
 * and what each press calls. A press goes through the keymap, which looks for an action whose key
 * matches and whose condition holds, and the action then calls a hook that adds a word to a list.
 * The tests compare that list as a whole, so a missing, extra or reordered call fails.
 */
#include "commands/KeymapBuiltIns.h"

#include <gtest/gtest.h>

namespace
{
const int cmd = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;

// Stands in for the application: the flags answer the conditions and the other hooks log their
// calls. The hooks capture this, so a Hub must not be copied or moved. Hooks left unset here are
// part of what is tested.
struct Hub
{
    juce::StringArray calls;
    bool typing = false, roll = false, live = false, notes = false, clips = false;
    double scale = 1.0;
    KeymapHooks hooks;
    Keymap km;

    Hub()
    {
        hooks.promptFocused = [this] { return typing; };
        hooks.rollShowing = [this] { return roll; };
        hooks.liveShowing = [this] { return live; };
        hooks.hasNoteSelection = [this] { return notes; };
        hooks.hasClipSelection = [this] { return clips; };
        hooks.gridChoice = [] { return 1; };
        hooks.uiScale = [this] { return scale; };
        hooks.togglePlay = [this] { calls.add ("play"); };
        hooks.toggleLoop = [this] { calls.add ("loop"); };
        hooks.setView = [this] (int v) { calls.add ("view" + juce::String (v)); };
        // Stores the scale as well as logging it, because the next scale key starts from what
        // uiScale returns.
        hooks.setUiScale = [this] (double s) { scale = s; calls.add ("scale" + juce::String (s, 1)); };
        hooks.nudgeBlock = [this] (double d) { calls.add ("nudge" + juce::String (d, 2)); };
        hooks.launchScene = [this] (int n) { calls.add ("scene" + juce::String (n)); };
        hooks.undo = [this] { calls.add ("undo"); };
        hooks.redo = [this] { calls.add ("redo"); };
        addBuiltInActions (km, hooks);
    }
    bool press (int code, int mods = 0, juce::juce_wchar c = 0) { return km.handle (juce::KeyPress (code, juce::ModifierKeys (mods), c)); }
};
} // namespace

TEST (KeymapBuiltIns, TheTableInItsOrder)
{
    Hub hub;
    const auto& a = hub.km.getActions();
    ASSERT_EQ (a.size(), 46u);
    EXPECT_EQ (a.front().id, "transport.play");
    EXPECT_EQ (a[13].id, "live.scene1");
    EXPECT_FALSE (a[13].hidden);
    EXPECT_TRUE (a[14].hidden);
    EXPECT_EQ (a.back().id, "track.selectNotes");
    int shown = 0;
    for (const auto& x : a)
    {
        EXPECT_EQ (x.helpColumn, x.group == "ARRANGE" ? 1 : 0) << x.id;
        if (! x.hidden)
            EXPECT_TRUE (x.label.isNotEmpty()) << x.id;
        shown += x.hidden ? 0 : 1;
    }
    // With 46 actions in all, the other 23 are hidden and may have an empty label.
    EXPECT_EQ (shown, 23);
}

TEST (KeymapBuiltIns, ActionsWithoutTheirPartStayDisabled)
{
    Hub hub;
    // No score, no block edits, no voice yet: their keys do nothing and say so by not handling.
    EXPECT_FALSE (hub.press (juce::KeyPress::F8Key));
    EXPECT_FALSE (hub.km.find ("agent.voice")->isEnabled());
    // Gives delete a selection to act on, so that its refusal comes from the unset hook and not
    // from an empty selection.
    hub.notes = true;
    EXPECT_FALSE (hub.press (juce::KeyPress::deleteKey));
    EXPECT_TRUE (hub.press (juce::KeyPress::leftKey));   // nudge is wired
    EXPECT_TRUE (hub.press (juce::KeyPress::F6Key));
    EXPECT_TRUE (hub.press (' ', 0, ' '));
    EXPECT_EQ (hub.calls, (juce::StringArray { "nudge-0.25", "view1", "play" }));
}

TEST (KeymapBuiltIns, ConditionsAndShiftedScaleKeys)
{
    Hub hub;
    hub.typing = true;
    EXPECT_FALSE (hub.press ('l', 0, 'l'));
    EXPECT_TRUE (hub.press ('z', cmd));               // undo works while typing
    hub.typing = false;
    EXPECT_FALSE (hub.press ('3', 0, '3'));           // scenes only in the live view
    hub.live = true;
    // Scenes are counted from zero, so key 3 launches scene 2.
    EXPECT_TRUE (hub.press ('3', 0, '3'));
    EXPECT_TRUE (hub.press ('+', cmd | shift, '+'));  // X11's form of ctrl+shift+=
    EXPECT_TRUE (hub.press ('=', cmd | shift));
    // Goes back to 1.0 from 1.2 in one press, where a single step down would have given 1.1.
    EXPECT_TRUE (hub.press (')', cmd | shift));
    EXPECT_TRUE (hub.press ('y', cmd));
    EXPECT_EQ (hub.calls, (juce::StringArray { "undo", "scene2", "scale1.1", "scale1.2", "scale1.0", "redo" }));
}

TEST (KeymapBuiltIns, NudgeStepFollowsTheGrid)
{
    EXPECT_DOUBLE_EQ (nudgeStepBeats (1), 0.25);   // slip
    EXPECT_DOUBLE_EQ (nudgeStepBeats (2), 4.0);
    EXPECT_DOUBLE_EQ (nudgeStepBeats (3), 1.0);
    EXPECT_DOUBLE_EQ (nudgeStepBeats (6), 0.25);
    // 0 and 9 fall back to a quarter beat and not to zero, so a nudge still moves.
    EXPECT_DOUBLE_EQ (nudgeStepBeats (0), 0.25);
    EXPECT_DOUBLE_EQ (nudgeStepBeats (9), 0.25);
}
