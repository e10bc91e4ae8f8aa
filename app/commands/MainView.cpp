/*
 * Maps view names to numbers and remembers two views, the pane on show and the status line's,
 * answering true only on a change.
 */
#include "MainView.h"

namespace veskdaw
{

std::optional<int> MainView::named (std::string_view name) noexcept
{
    if (name == "mix")
        return mix;
    if (name == "live")
        return live;
    if (name == "score")
        return score;
    // The arrangement has no name here, so "arrange" ends up here like an unknown word.
    return std::nullopt;
}

bool MainView::pick (int view) noexcept
{
    const int next = (view == mix || view == live) ? view : arrange;
    if (next == pane)
        return false;
    pane = next;
    return true;
}

bool MainView::statusStale (int view) noexcept
{
    if (view == statusView)
        return false;
    statusView = view;
    return true;
}

} // namespace veskdaw
