/*
 * Supplies shared colours, fonts and small drawing helpers as inline code, so several sources can
 * include it without duplicate definitions. The palette is constant, and the colours of families
 * and sections are computed from their text, so nothing has to be stored or registered for them.
 */
#pragma once
// Interim palette and font helpers (the full theme replaces this file).
#include <juce_gui_basics/juce_gui_basics.h>
namespace theme
{
inline const juce::Colour panelHi { 0xff1a1d28u };
inline const juce::Colour text { 0xfff1f3fau };
inline const juce::Colour textMute { 0xff6a7288u };
inline const juce::Colour accent { 0xff7c9bffu };
inline const juce::Colour bad { 0xffff6b8au };
inline const juce::Colour panel { 0xff13151du };
inline const juce::Colour textDim { 0xffa5adc6u };
inline const juce::Colour inset { 0xff05060au };
inline const juce::Colour line { 0xff272c3du };
inline const juce::Colour bg { 0xff0b0c12u };
inline const juce::Colour lane { 0xff151824u };
inline const juce::Colour grid { 0xff1e2232u };
inline const juce::Colour gridBar { 0xff2e3448u };
inline const juce::Colour accentB { 0xffb58cffu };
inline const juce::Colour good { 0xff5ee0a0u };
inline const juce::Colour warn { 0xffffc05cu };
inline const juce::Colour meterLo { 0xff4fd18bu };
inline const juce::Colour meterHi { 0xffffc05cu };
// Colour of a sound family, from its id.
inline juce::Colour familyColour (const juce::String& id)
{
    // The cast to unsigned comes before the modulo because a hash can be negative, and a hue must
    // not be. A hash of 725 leaves 5, a hue of 5/360.
    return juce::Colour::fromHSV ((float) ((unsigned) id.hashCode() % 360u) / 360.0f, 0.55f, 0.95f, 1.0f);
}
// Colour of a section, from its name.
inline juce::Colour sectionColour (const juce::String& name)
{
    // Lower-casing first gives "Chorus" and "chorus" the same colour.
    return juce::Colour::fromHSV ((float) ((unsigned) name.toLowerCase().hashCode() % 360u) / 360.0f, 0.5f, 0.95f, 1.0f);
}
// A vertical LED meter filled to level 0..1 from the bottom.
inline void ledMeter (juce::Graphics& g, juce::Rectangle<float> r, float level, juce::Colour lo, juce::Colour hi)
{
    g.setColour (inset);
    g.fillRoundedRectangle (r, 2.0f);
    // At level 0.25 a meter 40 high fills its lowest 10; levels outside 0..1 are clamped.
    const float h = r.getHeight() * juce::jlimit (0.0f, 1.0f, level);
    // The gradient spans the whole meter, not the filled part, so the high colour appears only as
    // the level nears the top.
    g.setGradientFill (juce::ColourGradient (hi, r.getX(), r.getY(), lo, r.getX(), r.getBottom(), false));
    g.fillRoundedRectangle (r.withTop (r.getBottom() - h), 2.0f);
}
inline juce::Font mono (float h, int style = 0) { return juce::Font (juce::Font::getDefaultMonospacedFontName(), h, style); }
inline juce::Font caps (float h) { return juce::Font (h, juce::Font::bold); }
inline juce::Font ui (float h, int style = 0) { return juce::Font (h, style); }
inline void card (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c, float radius, float)
{
    g.setColour (c);
    g.fillRoundedRectangle (r, radius);
}
} // namespace theme
