#pragma once
// The chat-first layout's ambient animation: drifting motes, a wavy staff and
// notes of the music font floating along the bottom band of the chat while
// the producer works. Drawn from the time alone, so a frame costs only its
// own drawing; nothing is kept between frames.

#include <juce_graphics/juce_graphics.h>

namespace veskdaw::cosmo
{

// The band's height at the bottom of the panel.
constexpr float bandHeight = 108.0f;

// Whether a panel of this size at this glow draws anything at all.
bool drawn (float width, float height, float glow) noexcept;

// The animation over the bottom band of a w x h panel at `seconds` since the
// panel was made; every alpha is scaled by glow (0..1).
void draw (juce::Graphics&, float w, float h, float glow, double seconds);

// The embedded music font (null when it cannot be made: plain note heads then).
juce::Typeface::Ptr musicFont();

} // namespace veskdaw::cosmo
