#pragma once
// The pill on the proposal deck that says how surgical the producer's take
// was (a note count with the touched tracks, "FULL REWRITE", or an
// out-of-scope count), with the receipts in its tooltip. It flashes once when
// its text changes.

#include "producer/TakeReview.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{

class SurgicalBadge : public juce::Component, public juce::SettableTooltipClient
{
public:
    SurgicalBadge();

    // True when the badge now shows a text.
    bool setVerdict (const juce::var& verdict);
    int preferredWidth() const;
    void tick();
    void paint (juce::Graphics&) override;

    const juce::String& getText() const { return text; }
    juce::Colour getColour() const { return colour; }
    bool isFlashing() const;

    // True under the snapshot modes: no flash.
    static bool instant();
    // The millisecond clock; tests replace it.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

private:
    juce::String text;
    juce::Colour colour;
    double flashStartMs = -1.0e9;
    bool ticked = false;
};

} // namespace veskdaw
