/*
 * Fills a keymap with the default keys, tying each action to a hook and to the condition under
 * which it may run. The hooks are copied into the lambdas, so the actions do not depend on the
 * caller's struct staying alive. needs turns a missing hook into a condition that is false, and
 * the local add passes that to Keymap::add together with the key. The order of the calls matters,
 * because Keymap::handle runs the first enabled match.
 */
#include "KeymapBuiltIns.h"

namespace
{
const juce::String tv ("TRANSPORT + VIEW"), agentGroup ("AGENT"), arrange ("ARRANGE");

// A state hook that is not set reads as false, so conditions can ask for it without a test of
// their own.
bool call (const std::function<bool()>& f) { return f && f(); }
} // namespace

double nudgeStepBeats (int gridChoice)
{
    static const double snaps[] = { 0.0, 4.0, 1.0, 0.5, 0.25, 0.125 };
    // The clamp keeps the index within 0..5, so a choice of 9 reads as 6. Choice 4 gives 0.5
    // beats; choice 1 (0.0) and choice 6 (0.125) are both raised to 0.25, so a nudge always moves
    // something.
    return juce::jmax (0.25, snaps[juce::jlimit (1, 6, gridChoice) - 1]);
}

void addBuiltInActions (Keymap& km, const KeymapHooks& h)
{
    using KP = juce::KeyPress;
    const int cmd = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;

    // Conditions. An action without its hook is never enabled.
    auto needs = [] (bool present, std::function<bool()> cond) -> std::function<bool()> {
        if (! present)
            return [] { return false; };
        return cond ? cond : [] { return true; };
    };
    // Keeps single-letter bindings such as 'l' and 'g' from firing while the user writes in the
    // prompt.
    auto notTyping = [h] { return ! call (h.promptFocused); };
    // The piano roll has to be down, and a selection of either kind is enough.
    auto block = [h] { return ! call (h.rollShowing) && (call (h.hasNoteSelection) || call (h.hasClipSelection)); };
    // Leaves ctrl+C and ctrl+X to the prompt while it has the focus.
    auto blockNotTyping = [h, notTyping, block] { return notTyping() && block(); };
    auto scene = [h, notTyping] { return notTyping() && call (h.liveShowing); };
    // The system clipboard is read last, and only when the cheaper tests have not settled the
    // answer. Its text counts when it starts as a notes object.
    auto paste = [h, notTyping] {
        return notTyping() && ! call (h.rollShowing)
               && (call (h.clipboardHasBlock)
                   || juce::SystemClipboard::getTextFromClipboard().startsWith ("{\"veskdaw_notes\""));
    };
    auto lane = [h, notTyping] { return notTyping() && ! call (h.rollShowing); };

    // Holds km and needs by reference, which works because it is called only while this function
    // runs.
    auto add = [&km, &needs] (const char* id, const juce::String& label, const juce::String& group, KP key, juce::juce_wchar c,
                              const char* keyText, bool present, std::function<bool()> cond, std::function<void()> run,
                              bool hidden = false) {
        // ARRANGE entries go to help column 1 and the other groups to column 0.
        auto& a = km.add (id, label, group, group == arrange ? 1 : 0, key, c, keyText, needs (present, std::move (cond)),
                          present ? std::move (run) : std::function<void()>());
        a.hidden = hidden;
    };

    add ("transport.play", "play / stop", tv, KP (KP::spaceKey), 0, "space", (bool) h.togglePlay, {}, h.togglePlay);
    add ("transport.loop", "loop playback", tv, {}, 'l', "L", (bool) h.toggleLoop, notTyping, h.toggleLoop);
    add ("transport.loopSelection", "loop the selection", tv, KP ('l', cmd, 0), 0, "ctrl+L", (bool) h.loopSelection,
         [h] { return call (h.hasNoteSelection); }, h.loopSelection);
    add ("transport.home", "jump to bar 1", tv, KP (KP::homeKey), 0, "home", (bool) h.home, {}, h.home);
    // With no key and no character this matches no press, but a layer file can still bind it by
    // its id.
    add ("agent.fable", "fable: every ask rides Claude Fable 5 (flip the model selector)", agentGroup, {}, 0, "",
         (bool) h.toggleFable, {}, h.toggleFable);
    add ("agent.voice", "voice mode: talk, words land in the prompt live; Send is yours", agentGroup, {}, 0, "",
         (bool) h.clickVoice, {}, h.clickVoice);
    add ("view.zoomIn", "zoom timeline / roll", tv, {}, '+', "+  -", (bool) h.zoom, notTyping, [h] { h.zoom (1); });
    // An action holds one typed character, so '=' needs an entry of its own. It is hidden because
    // the label of the first entry covers the zoom keys.
    add ("view.zoomIn2", "", tv, {}, '=', "", (bool) h.zoom, notTyping, [h] { h.zoom (1); }, true);
    add ("view.zoomOut", "", tv, {}, '-', "", (bool) h.zoom, notTyping, [h] { h.zoom (-1); }, true);
    // Stepping the scale reads the old value and sets a new one, so both hooks must be there.
    const bool scale = h.setUiScale && h.uiScale;
    add ("view.uiScaleUp", "UI scale (whole program)", tv, KP ('=', cmd | shift, 0), 0, "ctrl+shift+=", scale, {},
         [h] { h.setUiScale (h.uiScale() + 0.1); });
    add ("view.uiScaleDown", "", tv, KP ('-', cmd | shift, 0), 0, "", scale, {}, [h] { h.setUiScale (h.uiScale() - 0.1); }, true);
    add ("view.uiScaleReset", "", tv, KP ('0', cmd | shift, 0), 0, "", scale, {}, [h] { h.setUiScale (1.0); }, true);
    const std::pair<const char*, juce::juce_wchar> shifted[] = { { "view.uiScaleUp", '+' }, { "view.uiScaleDown", '_' },
                                                                 { "view.uiScaleReset", ')' } };
    // The three actions must have been added above: the result of find is used without a test.
    // With the shifted form set, ctrl+shift arriving with '+' reaches view.uiScaleUp just as '='
    // does.
    for (const auto& [id, c] : shifted)
        km.find (id)->shiftedKey = KP ((int) c, cmd | shift, 0);
    add ("grid.flip", "flip GRID <-> SLIP", tv, {}, 'g', "G", (bool) h.flipGrid, notTyping, h.flipGrid);
    for (int n = 1; n <= 8; ++n)
    {
        // Digit n launches the scene with index n - 1, so '3' passes 2. The digits are typed
        // bindings here, and the scene condition leaves them alone outside the live view.
        const auto id = "live.scene" + juce::String (n);
        auto& a = km.add (id, "launch scene (LIVE view)", tv, 0, {}, (juce::juce_wchar) ('0' + n), "1-8",
                          needs ((bool) h.launchScene, scene),
                          h.launchScene ? std::function<void()> ([h, n] { h.launchScene (n - 1); }) : std::function<void()>());
        // Only the first entry is shown; its key text "1-8" speaks for the other seven.
        a.hidden = n > 1;
    }
    const bool views = (bool) h.setView;
    add ("view.arrange", "arrange / mix / live", tv, KP (KP::F5Key), 0, "F5 F6 F7", views, {}, [h] { h.setView (0); });
    add ("view.mix", "", tv, KP (KP::F6Key), 0, "", views, {}, [h] { h.setView (1); }, true);
    add ("view.live", "", tv, KP (KP::F7Key), 0, "", views, {}, [h] { h.setView (2); }, true);
    add ("view.score", "score (notation editor)", tv, KP (KP::F8Key), 0, "F8", (bool) h.toggleScore, {}, h.toggleScore);
    add ("view.agentMode", "agent-first mode", tv, KP (KP::F4Key), 0, "F4", (bool) h.setAgentMode, {},
         [h] { h.setAgentMode (! call (h.agentMode)); });
    add ("ask.inline", "ask about the selection", agentGroup, KP (KP::returnKey, cmd, 0), 0, "cmd+enter",
         (bool) h.showInlineAsk, {}, h.showInlineAsk);
    // Has no default key. It goes to the arrangement (0) from the live grid and to the live grid
    // (2) from anywhere else.
    add ("view.flipLive", "", tv, {}, 0, "", (bool) h.setView, {},
         [h] { h.setView (call (h.liveShowing) ? 0 : 2); }, true);
    add ("edit.undo", "undo / redo", tv, KP ('z', cmd, 0), 0, "ctrl+Z / +shift", (bool) h.undo, {}, h.undo);
    add ("edit.redo", "", tv, KP ('z', cmd | shift, 0), 0, "", (bool) h.redo, {}, h.redo, true);
    // A second key for redo, which again takes a hidden entry of its own.
    add ("edit.redo2", "", tv, KP ('y', cmd, 0), 0, "", (bool) h.redo, {}, h.redo, true);
    add ("file.save", "save the song", tv, KP ('s', cmd, 0), 0, "ctrl+S", (bool) h.save, {}, h.save);
    add ("block.delete", "delete selected notes", arrange, KP (KP::deleteKey), 0, "del", (bool) h.blockDelete, block, h.blockDelete);
    add ("block.delete2", "", arrange, KP (KP::backspaceKey), 0, "", (bool) h.blockDelete, block, h.blockDelete, true);
    const bool nudge = h.nudgeBlock && h.gridChoice;
    // The grid is read at the press, not when the table is filled, so a new snap setting counts
    // from the next nudge.
    add ("block.nudgeLeft", "nudge selection by grid", arrange, KP (KP::leftKey), 0, "arrows", nudge, block,
         [h] { h.nudgeBlock (-nudgeStepBeats (h.gridChoice())); });
    add ("block.nudgeRight", "", arrange, KP (KP::rightKey), 0, "", nudge, block,
         [h] { h.nudgeBlock (nudgeStepBeats (h.gridChoice())); }, true);
    add ("block.repeat", "repeat selection right (FL)", arrange, KP ('b', cmd, 0), 0, "ctrl+B", (bool) h.blockRepeatRight, block, h.blockRepeatRight);
    add ("block.duplicate", "duplicate selection right", arrange, KP ('d', cmd, 0), 0, "ctrl+D", (bool) h.blockRepeatRight, block, h.blockRepeatRight);
    add ("block.copy", "copy / cut / paste selection", arrange, KP ('c', cmd, 0), 0, "ctrl+C/X/V", (bool) h.blockCopy,
         blockNotTyping, h.blockCopy);
    add ("block.cut", "", arrange, KP ('x', cmd, 0), 0, "", h.blockCopy && h.blockDelete, blockNotTyping,
         [h] {
             // The selection is tested again because run can be called without asking isEnabled.
             if (call (h.hasNoteSelection) || call (h.hasClipSelection))
             {
                 // The copy has to come first, since the delete takes away what it would read.
                 h.blockCopy();
                 h.blockDelete();
             }
         },
         true);
    add ("block.paste", "", arrange, KP ('v', cmd, 0), 0, "", (bool) h.blockPaste, paste, h.blockPaste, true);
    const bool tr = (bool) h.blockTranspose;
    add ("block.transposeUp", "transpose selection (shift = octave)", arrange, KP (KP::upKey), 0, "up/down", tr, block,
         [h] { h.blockTranspose (1); });
    add ("block.transposeDown", "", arrange, KP (KP::downKey), 0, "", tr, block, [h] { h.blockTranspose (-1); }, true);
    // Shift alone is no chord in Keymap::handle, but the key comparison includes modifiers, so up
    // moves by 1 and shift+up by 12.
    add ("block.transposeUpOct", "", arrange, KP (KP::upKey, shift, 0), 0, "", tr, block, [h] { h.blockTranspose (12); }, true);
    add ("block.transposeDownOct", "", arrange, KP (KP::downKey, shift, 0), 0, "", tr, block, [h] { h.blockTranspose (-12); }, true);
    // Needs no selection, as this is the action that makes one.
    add ("track.selectNotes", "select this lane's notes", arrange, KP ('a', cmd | shift, 0), 0, "ctrl+shift+A",
         (bool) h.selectNotesOnPrimaryTrack, lane, h.selectNotesOnPrimaryTrack);
}
