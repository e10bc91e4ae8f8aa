#pragma once
// The program's built-in keyboard actions, in their fixed order. What each
// action does comes from the window through the hooks; an action whose hook
// is left empty (its part of the program is not there) stays disabled, so a
// key never silently does nothing.

#include "Keymap.h"

struct KeymapHooks
{
    // State the conditions read.
    std::function<bool()> promptFocused, rollShowing, liveShowing, hasNoteSelection, hasClipSelection,
        clipboardHasBlock, scoreShowing, agentMode;
    std::function<int()> gridChoice;      // "Grid snap" choice id 1..6
    std::function<double()> uiScale;

    // Actions.
    std::function<void()> togglePlay, toggleLoop, loopSelection, home, toggleFable, clickVoice, flipGrid,
        showInlineAsk, undo, redo, save, blockDelete, blockRepeatRight, blockCopy, blockPaste,
        selectNotesOnPrimaryTrack, toggleScore, flipLive;
    std::function<void (int)> zoom, launchScene, setView, blockTranspose;
    std::function<void (double)> setUiScale, nudgeBlock;
    std::function<void (bool)> setAgentMode;
};

// Beats of one nudge: max(0.25, snap) for the snap of a "Grid snap" choice
// (1 slip, 2 bar of 4 beats, 3 a quarter, 4 an eighth, 5 a 16th, 6 a 32nd).
double nudgeStepBeats (int gridChoice);

// Adds the 46 built-in actions to an empty keymap.
void addBuiltInActions (Keymap&, const KeymapHooks&);
