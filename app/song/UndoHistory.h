#pragma once
// The undo and redo stacks of the current song: whole-song JSON texts, the
// newest last. A new snapshot empties the redo stack; the undo stack keeps the
// newest 60, and fewer when the texts of both stacks together pass 64 MB
// (a big song's text is a megabyte or more): then the oldest steps go first,
// but the newest 10 are always kept. The redo stack only ever receives texts
// that left the undo stack, so it never grows past the same bounds. Steps
// dropped for their size are counted, so the window can say so.

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace veskdaw
{

class UndoHistory
{
public:
    static constexpr size_t kMaxUndo = 60;
    static constexpr size_t kMaxBytes = (size_t) 64 << 20;   // both stacks' texts together
    static constexpr size_t kMinKept = 10;                   // undo steps kept whatever their size

    // The byte bound and the steps kept whatever their size (tests use small ones).
    UndoHistory() = default;
    UndoHistory (size_t byteBound, size_t keptSteps) : maxBytes (byteBound), minKept (keptSteps) {}

    std::vector<juce::String> undoStack;
    std::vector<juce::String> redoStack;

    // Records the song as it is before an edit; drops the oldest entries past
    // kMaxUndo or kMaxBytes and empties the redo stack.
    void push (juce::String songText);

    // When the undo stack holds an entry: puts currentText on the redo stack
    // and returns the newest undo entry (taken off its stack). Otherwise
    // nothing changes and the result is empty.
    std::optional<juce::String> takeUndo (juce::String currentText);

    // The mirror image of takeUndo.
    std::optional<juce::String> takeRedo (juce::String currentText);

    // Takes the newest undo entry back off its stack (a step that turned out
    // to change nothing); the redo stack stays as it is.
    void dropNewest();

    bool canUndo() const { return ! undoStack.empty(); }
    bool canRedo() const { return ! redoStack.empty(); }
    void clear();

    // The bytes of text both stacks hold (at most the byte bound, unless the
    // newest steps alone pass it).
    size_t bytes() const noexcept { return undoBytes + redoBytes; }
    // Undo steps dropped for the byte bound since the history was last cleared
    // (steps past kMaxUndo are not counted: that bound is always there).
    int droppedForSize() const noexcept { return dropped; }

private:
    size_t maxBytes = kMaxBytes, minKept = kMinKept;
    std::vector<size_t> undoSizes, redoSizes;   // each entry's bytes, beside its stack
    size_t undoBytes = 0, redoBytes = 0;
    int dropped = 0;
    void dropOldest (size_t count);
    void trim();
};

} // namespace veskdaw
