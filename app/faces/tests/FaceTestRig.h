/*
 * PluginRig brings up JUCE, an engine and an Edit, and make() returns a plugin on that Edit with
 * one parameter per name, whose audio callback does nothing. The rig must outlive the plugins it
 * makes.
 */
#pragma once
// A plugin with parameters named by the test, on an engine and Edit of its
// own, for faces built without the program's DSPs.

#include <engine/model/Edit.h>
#include <engine/model/Engine.h>
#include <engine/model/Plugin.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace facetest
{
class NamedParamsPlugin : public engine::Plugin
{
public:
    NamedParamsPlugin (engine::PluginCreationInfo i, const juce::StringArray& names, juce::NormalisableRange<float> range)
        : Plugin (i)
    {
        // The ID is the name in lower case without blanks: "Cutoff 2" becomes "cutoff2". The
        // default lies a quarter up the range, so 0..100 starts at 25.
        for (auto& n : names)
            addParam (n.toLowerCase().removeCharacters (" "), n, range, range.start + 0.25f * (range.end - range.start));
    }
    juce::String getName() const override { return "Named"; }
    juce::String getPluginType() override { return "named"; }
    void initialise (const engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) override {}
};

struct PluginRig
{
    // The order matters: edit is built from eng, and members are destroyed in reverse.
    juce::ScopedJuceInitialiser_GUI gui;
    engine::Engine eng { "faces-test" };
    engine::Edit edit { eng };

    juce::ReferenceCountedObjectPtr<NamedParamsPlugin> make (const juce::StringArray& names,
                                                               juce::NormalisableRange<float> range = { 0.0f, 1.0f })
    {
        return new NamedParamsPlugin ({ edit, juce::ValueTree ("PLUGIN"), true }, names, range);
    }
};
} // namespace facetest
