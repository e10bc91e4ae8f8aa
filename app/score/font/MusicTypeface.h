#pragma once
// The music font (Bravura) as a typeface, made once from the embedded data;
// null when the data is missing. For any view that draws music glyphs.

#include <ScoreFont.h>

#include <juce_graphics/juce_graphics.h>

namespace veskdaw
{
inline juce::Typeface::Ptr musicTypeface()
{
    static const juce::Typeface::Ptr tf = [] {
        int size = 0;
        const char* data = ScoreFont::getNamedResource ("Bravura_otf", size);
        if (data == nullptr || size <= 0)
            return juce::Typeface::Ptr();
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }();
    return tf;
}
} // namespace veskdaw
