#pragma once
// The program's own face for a plug-in without an editor of its own: one
// knob per automatable parameter, a hero knob for the parameter that matters
// most for the kind of sound, the others grouped in five named sections.
// The knobs drive the live engine parameters; every move is also handed to
// the owner (onKnobMoved, onKnobReleased) so that it reaches the song.
// Message thread only. The face does not keep the plugin alive: the shell
// destroys faces before the engine lets go of their plugins.

#include "Skin.h"

#include <commands/FrameTick.h>
#include <engine/model/Plugin.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace faces
{

class FaceKnob : public juce::Slider
{
public:
    FaceKnob (engine::AutomatableParameter& param, const Skin& skin);

    engine::AutomatableParameter& parameter() const noexcept { return param; }
    void paint (juce::Graphics&) override;

    std::function<void (FaceKnob&)> onMoved;     // every value change by the user
    std::function<void (FaceKnob&)> onReleased;  // the end of a gesture

    // The shown value text: two decimals for a span up to 20, else the
    // shortest form with at most six significant digits.
    static juce::String valueText (double value, double span);

private:
    void valueChanged() override;
    void startedDragging() override;
    void stoppedDragging() override;

    engine::AutomatableParameter& param;
    Skin skin;
    bool dragging = false;
};

class FaustFace : public juce::Component
{
public:
    FaustFace (engine::Plugin& plugin, const juce::String& title, const juce::String& owner, const juce::String& badge);
    ~FaustFace() override;

    static juce::String sectionFor (const juce::String& paramName);
    juce::String sectionCensus() const;

    const Skin& getSkin() const noexcept { return skin; }
    const juce::String& getTitle() const noexcept { return title; }
    FaceKnob* getHeroKnob() const noexcept { return heroKnob; }
    int getNumKnobs() const noexcept { return (int) knobs.size(); }
    FaceKnob* getKnob (int i) const { return knobs[(size_t) i].get(); }
    FaceKnob* findKnob (const juce::String& paramName) const;
    // Knob count per section name (only sections that hold knobs).
    std::map<juce::String, int> sectionCounts() const;

    // A knob moved by the user (already written into the engine parameter),
    // and the end of that gesture.
    std::function<void (engine::AutomatableParameter&, float value)> onKnobMoved;
    std::function<void()> onKnobReleased;

    // Sets every knob not under a press to its parameter's value (the tick calls it on the watch beat).
    void refreshFromParams();

    void paint (juce::Graphics&) override;
    void resized() override;

    static const juce::StringArray& sectionOrder();

private:
    veskdaw::FrameTick::Steps steps { 8 };
    veskdaw::FrameTick::Subscription frameTick;
    int heroStripHeight() const;

    Skin skin;
    juce::String title, owner, badge;
    std::vector<std::unique_ptr<FaceKnob>> knobs;
    FaceKnob* heroKnob = nullptr;
    std::map<juce::String, std::vector<FaceKnob*>> sections;
};

// Score of a parameter name as the hero of a face of the given kind (0: never).
int heroScore (const juce::String& kind, const juce::String& paramName);
} // namespace faces
