#pragma once
// A small PDF writer of the score's own: each page bitmap, JPEG-compressed,
// becomes the full-page image of one A4 page. The whole document is built in
// memory and written in one atomic replace, so a failed export never leaves
// a torn or partial file.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace veskdaw
{

// The PDF bytes for the pages; empty for no pages or a failed JPEG encoding.
juce::MemoryBlock scorePdfBytes (const std::vector<juce::Image>& pages);

// Writes the pages as a PDF file. False for an empty list, a failed encoding
// or a failed write (the file is then unchanged).
bool writeScorePdf (const std::vector<juce::Image>& pages, const juce::File& file);
// The same; on failure `why` (when given) says what went wrong.
bool writeScorePdf (const std::vector<juce::Image>& pages, const juce::File& file, juce::String* why);

} // namespace veskdaw
