#pragma once
// Track display colours: the ring of ten track colours and a track's own colour.

#include <juce_graphics/juce_graphics.h>

#include "song/Song.h"

namespace theme
{
// The ring of ten opaque track colours, taken at index modulo 10.
juce::Colour trackColour (int index);
} // namespace theme

// A track's display colour: its `color` ("#rrggbb", or eight digits with
// alpha) when set, else the ring colour of its index.
juce::Colour channelColour (const veskdaw::SongTrack& track, int index);
