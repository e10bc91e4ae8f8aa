#include "TrackColour.h"

namespace theme
{
juce::Colour trackColour (int index)
{
    static const juce::uint32 ring[10] = { 0xff7aa2f7, 0xff81c995, 0xfff8b48a, 0xffe8837b, 0xffc792ea,
                                           0xff6cd9d3, 0xfff2d97f, 0xff8bd45f, 0xffef8fb7, 0xff9aa7ff };
    // Negative indices wrap round the ring as well.
    return juce::Colour (ring[((index % 10) + 10) % 10]);
}
} // namespace theme

juce::Colour channelColour (const veskdaw::SongTrack& track, int index)
{
    if (track.color.isEmpty())
        return theme::trackColour (index);

    // "ff" in front makes six digits opaque; of more than eight digits the
    // last eight count, and characters that are not hex digits are skipped.
    const auto hex = "ff" + track.color.removeCharacters ("#");
    juce::uint32 argb = 0;

    for (auto p = hex.getCharPointer(); ! p.isEmpty();)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());
        if (digit >= 0)
            argb = (argb << 4) | (juce::uint32) digit;
    }

    return juce::Colour (argb);
}
