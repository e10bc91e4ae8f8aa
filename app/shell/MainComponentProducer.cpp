// MainComponent: the producer road (veskdaw::ProducerRoad: the prompt, the
// deck, the producer's rails, pickers and dock, the narration, voice mode and
// the time machine, on the sessions) given the window's services
// (windows/RoadWindow.cpp); the parts of the ask's context that the window's
// panels hold; the agent stage; the context tray's automatic chips.

#include "MainComponent.h"

void MainComponent::wireProducer()
{
    road.open (*this, veskdaw::exchangeDir(), globalKeys);
    // hand receipts go into the exchange folder the producer session opened
    songSession.receiptsFile = producerSession.receiptsFile;
}

void MainComponent::setAgentMode (bool on)
{
    if (agentMode == on)
        return;
    agentMode = on;
    // The stage veil fades in the tick; the snapshot mode's pictures take the end state.
    if (instantVeil)
        veilLevel = on ? 1.0f : 0.0f;
    if (on)
    {
        agentBtn.setToggleState (true, juce::dontSendNotification);
        setView (0);
        rails.selectionChanged ({}, false);
    }
    resized();
    viewSwitch.repaint();
    repaint();
}

juce::StringArray MainComponent::automaticContextChips() const
{
    auto automatic = selectionChips();
    if (loopRange.valid() && loopBtn.getToggleState())
    {
        const auto& meterSong = takeView().auditioning ? shownSong() : store.song;
        automatic.add (veskdaw::context::barsChip (meterSong.barAtBeat (loopRange.start),
                                                   meterSong.barAtBeat (loopRange.end)));
    }
    if (mixerView.pointedAtMaster)
        automatic.add ("master|master chain");
    if (const auto fx = rackPanel.pointedLabel(); rackPanel.isVisible() && fx.isNotEmpty())
        automatic.add ("fx|" + fx);
    // The live grid's selected slot, as the ask carries it.
    const int slotTrack = liveGrid.pointTrack, slotScene = liveGrid.pointSlot;
    if (slotTrack >= 0 && slotTrack < (int) store.song.tracks.size() && slotScene >= 0)
        automatic.add ("slot#" + juce::String (slotTrack) + "|" + store.song.tracks[(size_t) slotTrack].name + " : scene "
                       + juce::String (slotScene + 1));
    return automatic;
}
