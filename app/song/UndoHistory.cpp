#include "song/UndoHistory.h"

namespace veskdaw
{

void UndoHistory::push (juce::String songText)
{
    undoStack.push_back (std::move (songText));
    if (undoStack.size() > kMaxUndo)
        undoStack.erase (undoStack.begin(), undoStack.begin() + (std::ptrdiff_t) (undoStack.size() - kMaxUndo));
    redoStack.clear();
}

std::optional<juce::String> UndoHistory::takeUndo (juce::String currentText)
{
    if (undoStack.empty())
        return std::nullopt;
    redoStack.push_back (std::move (currentText));
    auto text = std::move (undoStack.back());
    undoStack.pop_back();
    return text;
}

std::optional<juce::String> UndoHistory::takeRedo (juce::String currentText)
{
    if (redoStack.empty())
        return std::nullopt;
    undoStack.push_back (std::move (currentText));
    if (undoStack.size() > kMaxUndo) // cannot happen through push/takeUndo, kept as a bound
        undoStack.erase (undoStack.begin());
    auto text = std::move (redoStack.back());
    redoStack.pop_back();
    return text;
}

void UndoHistory::clear()
{
    undoStack.clear();
    redoStack.clear();
}

} // namespace veskdaw
