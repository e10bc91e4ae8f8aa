#pragma once
// Where the producer's rows under the chat go, as a pure function of their
// area and whether the "..." rows are open. From the bottom: the tools row
// (the genre box, MAKE, HUM, "+ SONG" and FINISH where the row is 490 px or
// wider, "..."), then, open, the pickers row (the model box, the loop lab,
// Chats, the crate), the verb chips sharing a row evenly, and the colour
// chips, Restyle and SEED on the top row. Rows keep their height while there
// is room and give way from the top when there is not. The genre and model
// boxes, the lab, Chats and the crate are other groups' widgets: the window
// puts them in the slots this leaves.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace veskdaw
{
struct AskRowsLayout
{
    using Rect = juce::Rectangle<int>;

    static constexpr int toolsRowHeight = 30, pickersRowHeight = 30, chipRowHeight = 26;
    // The rows' height, with the "..." rows open or closed.
    static constexpr int height (bool moreOpen)
    {
        return toolsRowHeight + (moreOpen ? pickersRowHeight + 2 * chipRowHeight : 0);
    }
    // From this row width on, the tools row has "+ SONG" and FINISH.
    static constexpr int wideRow = 490;

    struct Result
    {
        Rect genre, make, hum, bringSong, finish, more;   // the tools row
        Rect model, lab, chats, crate;                    // the "..." rows (empty when closed)
        std::vector<Rect> verbChips, colourChips;
        Rect restyle, seed;
    };

    // Every slot in the coordinates `area` is given in.
    static Result place (Rect area, bool moreOpen, int verbCount, int colourCount);
};
} // namespace veskdaw
