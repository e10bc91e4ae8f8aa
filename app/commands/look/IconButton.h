#pragma once
// A toolbar button drawn as a vector icon: 0 Play/Stop, 1 Rec, 2 Loop,
// 3 Undo, 4 Redo. The Play button is lit while its text is "Stop" and pulses
// at each quarter note when beatPhase answers a phase in 0..1.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class IconButton : public juce::Button
{
public:
    IconButton (const juce::String& name, int kind);

    std::function<float()> beatPhase; // position in the quarter note, outside 0..1 for no pulse
    int iconKind = 0;

    // Whether the button draws its lit style now.
    bool isLit() const;
    // The beat pulse (1 - v)^2 for a phase v in 0..1, else 0.
    float pulse() const;
    // Glow spread of the lit style at the given pulse.
    static float glowSpread (float pulse) { return 2.0f + 2.5f * pulse; }

    void paintButton (juce::Graphics&, bool over, bool down) override;
};
