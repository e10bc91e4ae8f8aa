#pragma once
// Where jam mode's controls go inside their group, as a pure function of the
// group's size and whether "-> Song" shows: the genre and vibe boxes on the
// top row (the genre a little wider), JAM under them, then MIC, the band's
// level and, with a kept take, "-> Song" at the right. Each row keeps its
// height while there is room and gives way from the bottom when there is not.

#include <juce_graphics/juce_graphics.h>

namespace veskdaw
{
struct JamControlsLayout
{
    using Rect = juce::Rectangle<int>;

    // The group's size in the live view's top strip.
    static constexpr int width = 200, height = 78;

    struct Result
    {
        Rect genre, vibe, jam, mic, toSong, level;   // the group's coordinates; toSong empty when it does not show
    };

    static Result place (int width, int height, bool toSongShown);
};
} // namespace veskdaw
