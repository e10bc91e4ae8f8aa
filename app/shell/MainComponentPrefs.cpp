// MainComponent: the UI preference accessors, opened on every call.

#include "MainComponent.h"
#include "UiPrefs.h"

// Passes keyed reads and writes straight through to UiPrefs, so the window holds no copy that
// could go stale.
bool MainComponent::loadUiPrefBool (const juce::String& key, bool fallback)
{
    return veskdaw::UiPrefs::forUser().loadBool (key, fallback);
}
void MainComponent::saveUiPrefBool (const juce::String& key, bool value)
{
    veskdaw::UiPrefs::forUser().saveBool (key, value);
}
// Like the bool save, it returns nothing, so callers get no word on the outcome.
void MainComponent::saveUiPrefDouble (const juce::String& key, double value)
{
    veskdaw::UiPrefs::forUser().saveDouble (key, value);
}
