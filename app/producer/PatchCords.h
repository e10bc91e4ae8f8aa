#pragma once
// Patch cords: drawn audio cables from the action cards' jacks to what the
// cards changed. `PatchField` is a transparent layer that takes no clicks
// and hands the window its kept frame only within the cords' boxes;
// the hub hands it the cords afresh on every UI tick (`setWires`) and the
// field keeps each cord's sway from tick to tick by its key. The path
// building and the wobble carry are free functions, tested without a window.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace veskdaw
{

struct PatchWire
{
    juce::Point<float> from, to;
    juce::Point<float> fromDir, toDir; // unit vectors, both pointing into the cable
    std::vector<juce::Point<float>> via; // empty: the cord hangs
    juce::Colour colour;
    float flow = 0.0f;                 // speed of the travelling highlights
    float slack = 1.0f;                // multiplier of the sag
    bool dim = false;
    bool plugFrom = true, plugTo = false; // socket plates under the plugs
    juce::String key;
};

namespace cords
{
// A hanging cable through a low point s below the lower lead point.
juce::Path hangPath (juce::Point<float> A, juce::Point<float> dA, juce::Point<float> B, juce::Point<float> dB, float sag,
                     float sway, float lead);
// A cable along routing points with rounded corners (at most 24 px, never
// more than 0.42 of either leg) and drooping long level runs.
juce::Path routedPath (juce::Point<float> A, juce::Point<float> dA, juce::Point<float> B, juce::Point<float> dB,
                       const std::vector<juce::Point<float>>& via, float lead, float sway);
// The cord's phase from its key: (|hash| mod 628) x 0.01.
float phaseOf (const juce::String& key);
// The sag of a hanging cord at a clock.
float sagOf (const PatchWire& w, float clock, float phase);
// The sideways swing of a cord at a clock.
float swayOf (float clock, float phase, float wobble);
// The two highlight fractions (half a path apart) at a clock.
std::pair<float, float> flowFractions (float clock, float flow, float phase);
} // namespace cords

class PatchField : public juce::Component
{
public:
    struct Live : PatchWire
    {
        float wobble = 8.0f;
        float phase = 0.0f;
    };

    PatchField();

    void setWires (std::vector<PatchWire> wires);
    void tick();
    void paint (juce::Graphics&) override;

    const std::vector<Live>& getCords() const noexcept { return cords; }
    float getClock() const noexcept { return clock; }
    void setClock (float c) noexcept { clock = c; }

    // The cord's path at the field's clock.
    juce::Path pathOf (const Live& cord) const;
    static void strokeCable (juce::Graphics&, const juce::Path&, juce::Colour colour, bool dim);
    static void drawPlug (juce::Graphics&, juce::Point<float> p, juce::Point<float> dir, juce::Colour colour, bool dim,
                          bool socket);
    // The box `tick` repaints for a cord.
    static juce::Rectangle<int> repaintBox (const PatchWire& w);

private:
    std::vector<Live> cords;
    float clock = 0.0f;
};

} // namespace veskdaw
