// PianoRollEditor: the note operations, the ops menu and the property editor
// carried out on the roll's notes and selection.

#include "PianoRollEditor.h"

#include "pianoroll/NoteProps.h"

namespace ops = veskdaw::noteops;

// The action runs inside editNotes on a draft of notes, selection and focus. The lambda also
// writes its result to outcome, captured by reference, so the steps after the edit know whether
// notes or only the selection changed.
void PianoRollEditor::runOps (const ops::OpsAction& action, bool inRange)
{
    if (notes() == nullptr)
        return;
    auto outcome = ops::OpsOutcome::nothing;
    const bool done = editNotes ([&] (NoteDraft& d) {
        auto target = opTarget (d.notes, d.selection, d.focus);
        // The time range belongs to the editor and is not among the arguments of runOpsAction, so
        // the ranged form of this one action is called directly with it.
        if (action.kind == ops::OpsAction::selectSamePitch && inRange)
        {
            ops::selectSamePitch (target, (int) action.value, true, rangeStart, rangeEnd);
            outcome = ops::OpsOutcome::selection;
        }
        else
            outcome = ops::runOpsAction (target, action, stampMode);
        return outcome == ops::OpsOutcome::edited || outcome == ops::OpsOutcome::selection;
    });
    if (! done)
        return;
    // The rows are rebuilt before repainting because the painting skips notes whose pitch has no
    // row.
    if (outcome == ops::OpsOutcome::edited && action.kind == ops::OpsAction::mirror)
        rebuildRows();
    repaint();
}

void PianoRollEditor::runNamedOp (const juce::String& op, const juce::var& args)
{
    const auto action = ops::actionOfName (op, args);
    if (action.kind != ops::OpsAction::none)
        runOps (action, op == "select_same_pitch" && (bool) args.getProperty ("inRange", false));
}

juce::PopupMenu PianoRollEditor::opsMenuFor (int noteIndex, std::function<bool (const ops::OpsAction&)> mayRun)
{
    const auto* list = notes();
    if (list == nullptr || readOnly)
        return {};
    const bool valid = noteIndex >= 0 && noteIndex < (int) list->size();
    // A note outside the selection becomes the whole selection, so the menu acts on the note it
    // was opened for. A note already selected keeps the others selected, and an index such as -1
    // leaves the selection alone.
    if (valid && selection.count ((unsigned) noteIndex) == 0)
    {
        selection = { (unsigned) noteIndex };
        focusNote = noteIndex;
        repaint();
    }
    ops::OpsMenuState state;
    state.stampMode = stampMode;
    state.songHasChords = song != nullptr && ! song->chords.empty();
    state.notePitch = valid ? (*list)[(size_t) noteIndex].pitch : -1;
    juce::Component::SafePointer<PianoRollEditor> safe (this);
    // The choice can arrive after the editor is gone or has become read-only, so both are tested
    // again when the callback runs, along with mayRun if one was given.
    return ops::buildOpsMenu (state, [safe, mayRun = std::move (mayRun)] (ops::OpsAction action) {
        auto* r = safe.getComponent();
        if (r == nullptr || r->readOnly || (mayRun && ! mayRun (action)))
            return;
        r->runOps (action);
    });
}

void PianoRollEditor::openPropEditor (int kind, std::function<void (int, const juce::String&)> commit)
{
    const auto* list = notes();
    if (list == nullptr || readOnly || kind < 0 || kind >= (int) scrubChips.size())
        return;
    auto* editor = dynamic_cast<veskdaw::NotePropEditor*> (propEditor.get());
    // The field is made on first use and kept in propEditor; later calls replace only its commit
    // callback, seed text and rectangle.
    if (editor == nullptr)
    {
        auto made = std::make_unique<veskdaw::NotePropEditor>();
        editor = made.get();
        addChildComponent (*editor);
        editor->onFocusBack = [this] {
            propKind = -1;
            grabKeyboardFocus();
        };
        propEditor = std::move (made);
    }
    editor->onCommit = std::move (commit);
    propKind = kind;
    editor->open (kind, veskdaw::NoteProps::seed (kind, *list, selection, song), scrubChips[(size_t) kind]);
}

bool PianoRollEditor::commitProp (int kind, const juce::String& text)
{
    if (notes() == nullptr || readOnly || song == nullptr)
        return false;
    const auto& shown = *song;
    if (! editNotes ([&] (NoteDraft& d) { return veskdaw::NoteProps::commit (kind, text, d.notes, d.selection, shown); }))
        return false;
    if (kind == veskdaw::NoteProps::pitch && ! rows.empty())
    {
        // Testing rows for emptiness first is what makes front() and back() valid here.
        if (veskdaw::NoteProps::pitchNeedsRows (veskdaw::notes::parsePitch (text), rows.front(), rows.back(),
                                                cardMode || drumMode, scaleMode == 2))
            rebuildRows();
    }
    repaint();
    return true;
}
