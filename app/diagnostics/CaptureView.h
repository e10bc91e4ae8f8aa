#pragma once
// The capture every picture-taking mode shares: switch the main component to
// a named view, lay it out, paint the whole of it into an image and write that
// image as a PNG file into the snapshot folder, then report it with one
// "[snapshot] <file> <width>x<height>" line.

#include "diagnostics/SnapshotContext.h"

#include <functional>

namespace veskdaw
{

// Returns true when the file was written (and the line printed). A missing
// snapshot folder, an unwritable file or a failed encoding print no
// "[snapshot]" line and leave no file of that name (an earlier one is
// deleted first, and the new one appears whole or not at all); the reason
// goes to the context's warn stream.
// stage, when given, runs after the view switch and before the paint.
bool captureView (const SnapshotContext& ctx, const juce::String& view, const juce::String& fileName,
                  const std::function<void()>& stage = {});

// The root component painted into an image at scale 1, the way a capture
// paints it (laid out first).
juce::Image paintWholeComponent (juce::Component& root);

} // namespace veskdaw
