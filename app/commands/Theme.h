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
inline const juce::Colour bg { 0xff07080du };
inline const juce::Colour accentB { 0xffa78bfau };
inline const juce::Colour good { 0xff3ddc97u };
inline const juce::Colour warn { 0xffffb86bu };
inline const juce::Colour agent { 0xffc792eau };
inline const juce::Colour meterHi { 0xffffd36bu };
inline juce::Font mono (float h, int style = 0) { return juce::Font (juce::Font::getDefaultMonospacedFontName(), h, style); }
inline juce::Font caps (float h) { return juce::Font (h, juce::Font::bold); }
inline juce::Font ui (float h, int style = 0) { return juce::Font (h, style); }
inline void card (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c, float radius, float)
{
    g.setColour (c);
    g.fillRoundedRectangle (r, radius);
}
inline void spark (juce::Graphics& g, juce::Rectangle<float> a, juce::Colour c)
{
    const float r = a.getWidth() / 2, cx = a.getX() + r, cy = a.getCentreY(), b = 0.128f * r;
    juce::Path p;
    p.startNewSubPath (cx, cy - r);
    p.quadraticTo (cx + b, cy - b, cx + r, cy);
    p.quadraticTo (cx + b, cy + b, cx, cy + r);
    p.quadraticTo (cx - b, cy + b, cx - r, cy);
    p.quadraticTo (cx - b, cy - b, cx, cy - r);
    p.closeSubPath();
    g.setColour (c);
    g.fillPath (p);
}
} // namespace theme
