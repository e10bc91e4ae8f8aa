// MainComponent: the UI preference accessors, opened on every call.

#include "MainComponent.h"
#include "UiPrefs.h"

juce::String MainComponent::loadUiPrefString (const juce::String& key, const juce::String& fallback)
{
    return veskdaw::UiPrefs::forUser().loadString (key, fallback);
}
bool MainComponent::loadUiPrefBool (const juce::String& key, bool fallback)
{
    return veskdaw::UiPrefs::forUser().loadBool (key, fallback);
}
double MainComponent::loadUiPrefDouble (const juce::String& key, double fallback)
{
    return veskdaw::UiPrefs::forUser().loadDouble (key, fallback);
}
void MainComponent::saveUiPrefString (const juce::String& key, const juce::String& value)
{
    veskdaw::UiPrefs::forUser().saveString (key, value);
}
void MainComponent::saveUiPrefBool (const juce::String& key, bool value)
{
    veskdaw::UiPrefs::forUser().saveBool (key, value);
}
void MainComponent::saveUiPrefDouble (const juce::String& key, double value)
{
    veskdaw::UiPrefs::forUser().saveDouble (key, value);
}
