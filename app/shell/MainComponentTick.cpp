// MainComponent: the UI tick. The hub is one subscriber of the shared frame
// tick: every frame while something here moves, the watch beat (every
// FrameTick::watchEvery frames) at rest. What falls on which tick is
// UiTickPlan's, counted in frames either way; this file only carries the
// duties out.

#include "MainComponent.h"
#include "UiPrefs.h"

#include <engine/model/Edit.h>


namespace
{
// How long an input or a change keeps the frames going: the fades, flashes
// and slides it starts run within this.
constexpr juce::uint32 stirMs = 1500;
} // namespace

void MainComponent::startTick()
{
    stirredMs = juce::Time::getMillisecondCounter();
    veskdaw::FrameTick::Client c;
    c.moving = [this] { return hubMoving(); };
    c.frame = [this] (int frames) { tick (frames); };
    c.watches = true;   // the exchange folder, the heartbeat, autosave, hot-plug
    frameTick = veskdaw::FrameTick::join (std::move (c));
}

void MainComponent::stirred()
{
    stirredMs = juce::Time::getMillisecondCounter();
    frameTick.wake();
}

bool MainComponent::hubMoving() const
{
    if (juce::Time::getMillisecondCounter() - stirredMs < stirMs)
        return true;
    if (syncBusy() || runState.busy())
        return true;
    if (! instantVeil && veskdaw::veilFadeStep (veilLevel, agentMode, true).has_value())
        return true;
    // The top bar's "OUT" meter, the lanes' meters and the strip meters
    // fall after a sound.
    return masterFeed.moving() || arrangement.lanesMetersAbove (-90.0f) || mixMeters.anyAbove (-90.0f);
}

void MainComponent::tick (int frames)
{
    const double started = tickTimer.begin();
    const auto d = tickPlan.advance (frames);

    ghostGlass.tick();
    deck.tick();
    takeCards.tick();
    badge.tick();
    timeMachine.tick();
    if (d.pollExchange)
    {
        pollEvents();
        pollReceipts();
        pollCandidates();
    }
    engineRoom.tick (d.navRefresh);
    rails.tick();
    tickConnect();
    jamDock->tick (d.pollExchange);
    tuneDock->tick();
    if (d.producerLiveness)
        sidecar->check();
    if (d.stallCheck && getEdit() != nullptr)
        if (const auto line = engineWatch.checkStall (isPlaying(), getEdit()->getTransport().getPosition()); line.isNotEmpty())
            appendActivity (line);
    if (d.heartbeat)
        producerSession.touchHeartbeat();
    if (d.contextChips)
    {
        followSelection();
        refreshContextChips();
    }
    if (d.midiHotplug)
        midiDock.checkHotplug();
    if (d.audioHealth)
        if (const auto line = veskdaw::EngineWatch::healOutput (engine->getDeviceManager(),
                                                                [] { return veskdaw::UiPrefs::forUser().lastGoodAudioOut(); });
            line.isNotEmpty())
            appendActivity (line);

    // While a verdict is in flight the take file is the producer's: no save.
    if (songSession.tickAutosave())
        refreshTitle();
    if (d.title)
        refreshTitle();
    tickTopBar (d);

    if (auto* e = getEdit())
    {
        const bool playing = isPlaying();
        const double beat = quarterAtTime (e->getTransport().getPosition());
        transportDock.tick (playing, d.lcdRepaint);
        arrangement.tickPlayhead (beat, playing, currentView() == 0, shownSong().totalBeats());
        scoreDock.tick();
        if (roll.isVisible())
            roll.setPlayheadBeats (playing ? beat : -1.0);
        review->liveSwapTick (beat, playing);
        hearDock.follow (beat, playing, viewTotalBeats (store.song, takeView()), viewStart, arrangement.viewEndBeat());
        recording.tick (beat);
        // A recording runs past the song's end: the song grows to hold it.
        const double end = shownSong().totalBeats();
        if (! recorder.isArmed() && veskdaw::stopPastEnd (playing, e->getTransport().isLooping(), beat, end))
            stopPlayback();
        tickTimer.end (started);
    }
}
