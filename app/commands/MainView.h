#pragma once
// Which main view the window shows: 0 the arrangement, 1 the mixer, 2 the
// live grid, 3 the score page. The score dock keeps its own shown flag (it
// shows and hides its page); this keeps which of the other three is up, and
// the view the status line's message was written in, so that a message does
// not outlive its view. No window: the hub lays out after a change.

#include <optional>
#include <string_view>

namespace veskdaw
{

class MainView
{
public:
    enum { arrange = 0, mix = 1, live = 2, score = 3 };

    // The view on show, given the score page's flag.
    int current (bool scoreShown) const noexcept { return scoreShown ? score : pane; }
    // Puts the mixer, the live grid or the arrangement up (the score, and
    // anything else, puts the arrangement under it); true when that changed.
    bool pick (int view) noexcept;
    // True once for each change of view: the status line's message belongs
    // to the view it was written in and is to be emptied.
    bool statusStale (int view) noexcept;

private:
    int pane = arrange;
    int statusView = arrange;
};

} // namespace veskdaw
