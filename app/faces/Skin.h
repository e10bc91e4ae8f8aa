#pragma once
// The dress of a plug-in face: the kind of sound a name suggests, the colours
// taken from its family, and the backdrop motif painted behind the knobs.
// Pure values and drawing; message thread.

#include <juce_graphics/juce_graphics.h>

namespace faces
{
struct Skin
{
    juce::Colour primary;
    juce::Colour secondary;
    juce::String kind;                              // "eq", "dynamics", ..., "voice"
    juce::Colour accent { juce::Colour (0x00000000u) }; // the owner's colour in a window frame
};

// The kind of sound of a plug-in or DSP name (first rule that matches).
juce::String kindOf (const juce::String& name);
// The skin of a name; `accent` is always transparent.
Skin skinFor (const juce::String& name);

// Paints the backdrop of the skin's kind into `area`, leaving its top `top`
// pixels untouched. The same skin always draws the same picture.
void paintBackdrop (juce::Graphics&, juce::Rectangle<float> area, const Skin&, float top);
} // namespace faces
