#pragma once
// The undo and redo stacks of the current song: whole-song JSON texts, the
// newest last. A new snapshot empties the redo stack; the undo stack keeps the
// newest 60. The redo stack only ever receives texts that left the undo
// stack, so it never grows past the same bound.

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace veskdaw
{

class UndoHistory
{
public:
    static constexpr size_t kMaxUndo = 60;

    std::vector<juce::String> undoStack;
    std::vector<juce::String> redoStack;

    // Records the song as it is before an edit; drops the oldest entry past
    // kMaxUndo and empties the redo stack.
    void push (juce::String songText);

    // When the undo stack holds an entry: puts currentText on the redo stack
    // and returns the newest undo entry (taken off its stack). Otherwise
    // nothing changes and the result is empty.
    std::optional<juce::String> takeUndo (juce::String currentText);

    // The mirror image of takeUndo.
    std::optional<juce::String> takeRedo (juce::String currentText);

    bool canUndo() const { return ! undoStack.empty(); }
    bool canRedo() const { return ! redoStack.empty(); }
    void clear();
};

} // namespace veskdaw
