/*
 * Keeps the undo and redo texts in two vectors, each with a parallel vector of byte sizes and a
 * running byte total, so a change to a stack has to update all three together. push, takeUndo and
 * takeRedo add their text first and call trim last. trim takes entries only from the front of the
 * undo stack, where the oldest are. A text is measured once, on entry, and that size is subtracted
 * when it leaves.
 */
#include "song/UndoHistory.h"

namespace veskdaw
{
namespace
{
size_t textBytes (const juce::String& s) { return s.getNumBytesAsUTF8(); }
} // namespace

void UndoHistory::dropOldest (size_t count)
{
    count = std::min (count, undoStack.size());
    for (size_t i = 0; i < count; ++i)
        undoBytes -= undoSizes[i];
    undoStack.erase (undoStack.begin(), undoStack.begin() + (std::ptrdiff_t) count);
    undoSizes.erase (undoSizes.begin(), undoSizes.begin() + (std::ptrdiff_t) count);
}

void UndoHistory::trim()
{
    if (undoStack.size() > kMaxUndo)
        dropOldest (undoStack.size() - kMaxUndo);
    size_t bySize = 0;
    // The total includes the redo texts, though only undo entries are given up for it. With a
    // bound of 10, one kept step and undo sizes 4, 4, 4, the total of 12 falls to 8 after one
    // entry, so bySize ends at 1.
    for (size_t total = bytes(); total > maxBytes && undoStack.size() - bySize > minKept; ++bySize)
        total -= undoSizes[bySize];
    if (bySize > 0)
    {
        dropOldest (bySize);
        dropped += (int) bySize;
    }
}

void UndoHistory::push (juce::String songText)
{
    redoStack.clear();
    redoSizes.clear();
    redoBytes = 0;
    undoSizes.push_back (textBytes (songText));
    undoBytes += undoSizes.back();
    undoStack.push_back (std::move (songText));
    trim();
}

std::optional<juce::String> UndoHistory::takeUndo (juce::String currentText)
{
    if (undoStack.empty())
        return std::nullopt;
    redoSizes.push_back (textBytes (currentText));
    redoBytes += redoSizes.back();
    redoStack.push_back (std::move (currentText));
    // Taken off the stack before trim runs, so the entry being returned can neither be dropped nor
    // counted there.
    auto text = std::move (undoStack.back());
    undoBytes -= undoSizes.back();
    undoStack.pop_back();
    undoSizes.pop_back();
    trim();   // the current text may be larger than the one it replaces
    return text;
}

std::optional<juce::String> UndoHistory::takeRedo (juce::String currentText)
{
    if (redoStack.empty())
        return std::nullopt;
    undoSizes.push_back (textBytes (currentText));
    undoBytes += undoSizes.back();
    undoStack.push_back (std::move (currentText));
    auto text = std::move (redoStack.back());
    redoBytes -= redoSizes.back();
    redoStack.pop_back();
    redoSizes.pop_back();
    trim();   // the current text may be larger than the one it replaces
    return text;
}

void UndoHistory::dropNewest()
{
    if (undoStack.empty())
        return;
    undoBytes -= undoSizes.back();
    undoStack.pop_back();
    undoSizes.pop_back();
}

void UndoHistory::clear()
{
    undoStack.clear();
    redoStack.clear();
    undoSizes.clear();
    redoSizes.clear();
    undoBytes = redoBytes = 0;
    dropped = 0;
}

} // namespace veskdaw
