#include "MainView.h"

namespace veskdaw
{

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
