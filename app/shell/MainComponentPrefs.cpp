// MainComponent: the UI preference accessors.

#include "MainComponent.h"

namespace
{
juce::File prefsFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/veskdaw/ui.json");
}

juce::var readPrefs()
{
    auto v = juce::JSON::parse (prefsFile().loadFileAsString());
    return v.isObject() ? v : juce::var (new juce::DynamicObject());
}

void writePref (const juce::String& key, const juce::var& value)
{
    auto v = readPrefs();
    v.getDynamicObject()->setProperty (key, value);
    prefsFile().getParentDirectory().createDirectory();
    prefsFile().replaceWithText (juce::JSON::toString (v, true));
}
} // namespace

juce::String MainComponent::loadUiPrefString (const juce::String& key, const juce::String& fallback)
{
    const auto v = readPrefs()[juce::Identifier (key)];
    return v.isString() ? v.toString() : fallback;
}
bool MainComponent::loadUiPrefBool (const juce::String& key, bool fallback)
{
    const auto v = readPrefs()[juce::Identifier (key)];
    return v.isBool() ? (bool) v : fallback;
}
double MainComponent::loadUiPrefDouble (const juce::String& key, double fallback)
{
    const auto v = readPrefs()[juce::Identifier (key)];
    return (v.isDouble() || v.isInt() || v.isInt64()) ? (double) v : fallback;
}
void MainComponent::saveUiPrefString (const juce::String& key, const juce::String& value) { writePref (key, value); }
void MainComponent::saveUiPrefBool (const juce::String& key, bool value) { writePref (key, value); }
void MainComponent::saveUiPrefDouble (const juce::String& key, double value) { writePref (key, value); }
