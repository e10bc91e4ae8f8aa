#pragma once
// The producer's rows under the chat as one component: the ask dock's
// buttons (MAKE, HUM, "+ SONG", FINISH, "...", the verb and colour chips,
// Restyle, SEED) are its children, placed with AskRowsLayout inside its own
// bounds. It takes no clicks itself; the other groups' widgets in its rows
// (the genre and model boxes, the loop lab, Chats, the crate) stay the
// window's, put in the slots placed() gives.

#include "AskRowsLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{

class AskDock;

class AskRows : public juce::Component
{
public:
    explicit AskRows (AskDock&);

    // The rows at `region` of the parent: the tools row's buttons where
    // shown, the "..." rows' where also moreShown.
    void place (juce::Rectangle<int> region, bool shown, bool moreShown);
    // Every slot of the rows in the parent's coordinates.
    AskRowsLayout::Result placed() const;

    void resized() override;

private:
    AskDock& dock;
    bool shown = false, moreShown = false;
    AskRowsLayout::Result layoutIn (juce::Rectangle<int> area) const;
};

} // namespace veskdaw
