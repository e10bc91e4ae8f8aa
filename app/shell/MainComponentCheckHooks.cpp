// MainComponent: what the self-tests' later check groups (diagnostics'
// KeyboardPanelChecks, HandsRollChecks and CommandChecks) read of the window
// beyond the one-line hooks in the header.

#include "MainComponent.h"

#include <engineroom/FactoryPort.h>

void MainComponent::keysEditClipsGroup (int track, const std::vector<int>& clips, double beats)
{
    editClipsGroup (track, clips, beats, false);
}

// An empty rectangle stands for "no lanes", since front() on an empty vector is undefined.
juce::Rectangle<int> MainComponent::keysFirstLaneBounds() const
{
    return lanes.empty() ? juce::Rectangle<int>() : lanes.front()->getBounds();
}

bool MainComponent::keysFirstLaneMixed() const
{
    return ! lanes.empty() && lanes.front()->notesAlsoSelected;
}

bool MainComponent::keysModelAboveVeil() const
{
    // The child index is the paint order, back to front, and is -1 for a component that is not a
    // child of the window. Both indices must therefore be valid before the larger one can mean "in
    // front".
    const int model = getIndexOfChildComponent (&modelBox), veil = getIndexOfChildComponent (&stageVeil);
    return model >= 0 && veil >= 0 && model > veil;
}

bool MainComponent::keysSeed() const { return askDock.seedBtn.getToggleState(); }
// The toggle changes without a notification, so setting it from a check does not run what a user's
// click would.
void MainComponent::keysSetSeed (bool on) { askDock.seedBtn.setToggleState (on, juce::dontSendNotification); }

const juce::Component* MainComponent::checkPromptInput() const { return &promptBox; }

juce::String MainComponent::snapF4History()
{
    // The panel is opened first so that its bounds and order are read in the open state; it stays
    // open afterwards.
    setHistoryOpen (true);
    const int veil = getIndexOfChildComponent (&stageVeil), panel = getIndexOfChildComponent (&historyPanel);
    const auto b = historyPanel.getBounds();
    // The engine room is the factory port among the window's children.
    bool clear = true;
    // Only a visible factory port can clear the flag, so clearRoom reads 1 when none is showing.
    for (auto* child : getChildren())
        if (dynamic_cast<veskdaw::FactoryPort*> (child) != nullptr && child->isVisible())
            clear = clear && ! b.intersects (child->getBounds());
    auto flag = [] (bool v) { return juce::String (v ? "1" : "0"); };
    return "agentMode=" + flag (agentMode) + " vis=" + flag (historyPanel.isVisible())
           + " z_ok=" + flag (veil >= 0 && panel >= 0 && veil < panel) + " clearRoom=" + flag (clear)
           + " bounds=" + juce::String (b.getX()) + " " + juce::String (b.getY()) + " " + juce::String (b.getWidth()) + " "
           + juce::String (b.getHeight());
}
