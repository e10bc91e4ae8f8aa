// MainComponent: the producer road (veskdaw::ProducerRoad: the prompt, the
// deck, the producer's rails, pickers and dock, the narration, voice mode and
// the time machine, on the sessions) given the window's services; the parts
// of the ask's context that the window's panels hold; the agent stage; the
// context tray's automatic chips.

#include "MainComponent.h"


veskdaw::ProducerRoad::Host MainComponent::roadHost()
{
    veskdaw::ProducerRoad::Host h;
    h.status = [this] (const juce::String& t) { setStatus (t); };
    h.statusText = [this] { return statusText; };
    h.stirred = [this] { stirred(); };
    h.later = [this] (int ms, std::function<void()> fn) { later (ms, std::move (fn)); };
    h.relayout = [this] { resized(); };
    h.repaint = [this] { repaint(); };
    h.launchSidecar = [this] { sidecar->ensureLaunched(); };
    h.relaunchProducer = [this] { sidecar->relaunch(); };
    h.loopLabOn = [this] { return loopLabOn(); };
    // A prompt sent while the loop lab is on.
    h.loopAsk = [this] (const veskdaw::PromptAsk& ask) {
        getLoopLab().ask (ask, shownSong(), loopRange.valid(), loopRange.start, loopRange.end);
    };
    h.play = [this] {
        if (! isPlaying())
            togglePlay();
    };
    h.stopPlayback = [this] { stopPlayback(); };
    h.songReplaced = [this] {
        rebuildEngine (store.song);
        rebuildLanes();
    };
    h.rebuildLanes = [this] { rebuildLanes(); };
    h.refreshTitle = [this] { refreshTitle(); };
    h.takeShown = [this] {
        rebuildLanes();
        refreshTransportLabels();
        updateGhostBanner();
        refoldGate();
        rollDock.followTake();
    };
    h.flashGlass = [this] (bool kept) { ghostGlass.flash (kept); };
    h.portArea = [this] { return layout.factoryPort; };
    h.cordEnds = [this] (veskdaw::CordEnds& ends) {
        engineRoom.cordEnds (ends, patchField);
        mixerCordEnds (ends);
    };
    h.automaticChips = [this] { return automaticContextChips(); };
    h.openFile = [this] (const juce::File& f) { return opener.open (f); };
    h.playPreview = [this] (const juce::File& f) { return playPreview (f); };
    h.promptChanged = [this] { repaint (layout.promptStrip); };
    h.openTrack = [this] (int track) { openRoll (track, false); };
    h.openTakeTrack = [this] (int track) { openGhostRoll (track); };
    h.primaryTrack = [this] { return primaryTrackHook ? primaryTrackHook() : -1; };
    h.connectorPick = [this] (const juce::String& id) { connectorPick (id); };
    return h;
}

void MainComponent::wireProducer()
{
    // What the ask's context reads of the window's panels.
    auto& r = producerSession.readers;
    r.loop = [this] (veskdaw::AskContext& ctx) {
        ctx.loopToggle = loopBtn.getToggleState();
        if (loopRange.valid())
        {
            ctx.loopStartBeat = loopRange.start;
            ctx.loopEndBeat = loopRange.end;
        }
    };
    // The view span the lanes show, as applyViewport clamps it.
    r.view = [this] (veskdaw::AskContext& ctx) {
        ctx.totalBeats = viewTotalBeats (store.song, takeView());
        ctx.canvasWidth = laneCanvasWidth();
        const auto shown = clampView (viewStart, pxPerBeat, ctx.canvasWidth, ctx.totalBeats);
        ctx.viewStartBeat = shown.start;
        ctx.zoom = shown.zoom;
    };
    r.selections = [this] (veskdaw::AskContext& ctx) {
        addSelectionContext (ctx);
        addLiveContext (ctx);
    };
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
