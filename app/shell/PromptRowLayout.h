#pragma once
// The prompt row at the foot of the chat as a pure function of its strip:
// "+" (attach) at the left, the prompt box, the microphone and Send at the
// right, the buttons sitting 7 px above the strip's foot. The widgets are
// other groups' (the prompt box and Send the producer road's, the
// microphone voice mode's, "+" the conversation's): the window puts them in
// the slots this leaves, and the prompt palette opens above the prompt box
// where it is placed.
//
// Short of width the prompt box gives way first, then "+", then the
// microphone, Send last; a button with no room for its whole cell (or a
// strip too low for it) gets no slot.

#include <juce_graphics/juce_graphics.h>

namespace veskdaw
{
struct PromptRowLayout
{
    using Rect = juce::Rectangle<int>;

    // The strip's height for the prompt's text height (28 to 36 px of text).
    static int height (int textHeight) { return juce::jlimit (28, 36, textHeight) + 22; }

    struct Result
    {
        Rect attach, prompt, mic, send;
    };

    // Every slot in the coordinates `strip` is given in.
    static Result place (Rect strip);
};
} // namespace veskdaw
