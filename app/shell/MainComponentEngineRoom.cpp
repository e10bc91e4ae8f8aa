// MainComponent: the engine room's and the song navigator's wiring. The
// engine room shows on the agent stage, is fed on every UI tick and reports
// its gestures here, where each becomes what the rest of the window does for
// the same wish: transport commands, mix moves of the song session (mute,
// solo, fader), the lane selection, the loop region. The navigator follows
// the arrangement's viewport and moves it; its model is rebuilt on viewport
// changes and every 30th tick, and reaches its cache only when it differs.

#include "MainComponent.h"

#include <engineroom/FactoryPort.h>
#include <engineroom/Navigator.h>
#include <mix/MixEdits.h>
#include <producer/PatchCordsFeed.h>

#include <engine/model/Edit.h>

#include <cstdio>

struct MainComponent::EngineRoomParts
{
    veskdaw::FactoryPort port;
    veskdaw::Navigator nav;
    juce::Label navStats;
    bool navViewKnown = false;
};

void MainComponent::EngineRoomPartsDeleter::operator() (EngineRoomParts* p) const
{
    delete p;
}

veskdaw::FactoryPort& MainComponent::getFactoryPort() noexcept { return engineRoomParts->port; }
veskdaw::Navigator& MainComponent::getNavigator() noexcept { return engineRoomParts->nav; }
juce::String MainComponent::getNavStatsText() const { return engineRoomParts->navStats.getText(); }

//==============================================================================
void MainComponent::wireEngineRoom()
{
    engineRoomParts.reset (new EngineRoomParts());
    auto& parts = *engineRoomParts;
    auto& p = parts.port;
    addChildComponent (p);

    p.onDive = [this] {
        if (agentMode)
            setAgentMode (false);
    };
    p.onPlayPause = [this] { runCommand ("transport.play"); };
    p.onStop = [this] { runCommand ("transport.stop"); };
    p.onSeek = [this] (double beat) {
        if (auto* e = getEdit())
            e->getTransport().setPosition (timeAtQuarter (juce::jmax (0.0, beat)));
    };
    p.onLaneClick = [this] (int track, bool additive) {
        if (track < 0 || track >= (int) store.song.tracks.size())
            return;
        veskdaw::room::laneClick (laneSel.tracks, laneSel.primary, track, additive);
        for (size_t j = 0; j < lanes.size(); ++j)
            lanes[j]->setSelected (laneSel.lit ((int) j));
        followSelection();
        setStatus (veskdaw::room::selectionStatus (store.song, laneSel.tracks, track));
    };
    // Mute and solo are the mixer's mix moves: the song's mute (autosaved) and
    // the window's solo set, the lane buttons and the engine flags with them.
    auto flag = [this] (int track, bool solo) {
        if (track < 0 || track >= (int) store.song.tracks.size())
            return;
        const bool on = (mixFlags (track) & (solo ? 2 : 1)) == 0;
        mixSetFlag (track, on, solo);
        engineRoomParts->port.markDirty();
        setStatus (veskdaw::room::flagStatus (store.song.tracks[(size_t) track].name, solo, on));
    };
    p.onLaneMute = [flag] (int track) { flag (track, false); };
    p.onLaneSolo = [flag] (int track) { flag (track, true); };
    p.onLoop = [this] (double start, double end) {
        if (start < 0.0 || start >= end)
            loopRange = { -1.0, -1.0 };
        else
            loopRange = { start, end };
        const bool valid = loopRange.valid();
        loopBtn.setToggleState (valid, juce::dontSendNotification);
        ruler.loopStart = valid ? loopRange.start : -1.0;
        ruler.loopEnd = valid ? loopRange.end : -1.0;
        ruler.repaint();
        applyLoop();
        refreshContextChips();
        setStatus (veskdaw::room::loopStatus (shownSong(), start, end));
    };
    p.onLaneGain = [this] (int track, double db) {
        if (track < 0 || track >= (int) store.song.tracks.size())
            return;
        mixTrackGain (track, db);
        engineRoomParts->port.markDirty();
    };
    store.hooks.songSaved = [this] {
        if (engineRoomParts != nullptr)
            engineRoomParts->port.markDirty();
    };

    auto& nav = parts.nav;
    addAndMakeVisible (nav);
    nav.onViewStart = [this] (double start) {
        viewStart = start;
        applyViewport();
    };
    nav.onDoubleClick = [this] (double beat) {
        if (auto* e = getEdit())
            e->getTransport().setPosition (timeAtQuarter (beat));
    };
    nav.onWheel = [this] (double beat, float deltaY) { handleWheel (beat, deltaY > 0.0f ? 1.0 : -1.0, true); };
    nav.onRangeSelect = [this] (double start, double length) {
        if (length <= 0.01)
            return;
        // The range fills the lanes' width beside their headers.
        pxPerBeat = veskdaw::Navigator::zoomToFit (length, lanes.empty() ? 0 : lanes.front()->getWidth() - 210);
        viewStart = start;
        applyViewport();
    };

    auto& stats = parts.navStats;
    addAndMakeVisible (stats);
    stats.setJustificationType (juce::Justification::centredLeft);
    stats.setFont (theme::caps (8.0f));
    stats.setColour (juce::Label::textColourId, theme::textMute.withAlpha (0.85f));
    stats.setInterceptsMouseClicks (false, false);
    stats.setTitle ("Song statistics");
    refreshNavStats();
}

void MainComponent::layoutEngineRoom()
{
    if (engineRoomParts == nullptr)
        return;
    auto& parts = *engineRoomParts;
    // The browser's rails lie over the left of the stage: the room starts
    // right of whichever shows, so its play and stop buttons stay reachable.
    auto area = layout.factoryPort;
    for (const auto& [shown, rail] : { std::pair { layout.browserVisible, layout.browser }, std::pair { layout.presetsVisible, layout.presets } })
        if (shown && rail.intersects (area) && rail.getCentreX() < area.getCentreX())
            area.setLeft (juce::jmin (area.getRight(), rail.getRight() + 6));
    parts.port.setBounds (area);
    parts.port.setVisible (layout.factoryPortVisible && ! layout.factoryPort.isEmpty());
    const bool navShown = ruler.isVisible();
    parts.nav.setBounds (layout.navigator);
    parts.nav.setVisible (navShown);
    parts.navStats.setBounds (layout.navStatsLabel);
    parts.navStats.setVisible (navShown);
}

void MainComponent::tickEngineRoom (bool navDue)
{
    if (engineRoomParts == nullptr)
        return;
    auto& parts = *engineRoomParts;
    auto& port = parts.port;
    auto* e = getEdit();
    const bool playing = e != nullptr && isPlaying();
    const double beat = e != nullptr ? quarterAtTime (e->getTransport().getPosition()) : -1.0;

    // The master level: the mixer smooths it on its own timer while it
    // shows; otherwise this tick takes the meters.
    if (port.isVisible() && ! mixerView.isVisible())
        mixMeters.tick();

    veskdaw::FactoryPort::FeedIn in;
    const auto& take = review->take();
    in.mode = veskdaw::room::takeMode (take.auditionTake, take.liveListen, take.takePending, take.ghostShown);
    in.hasEdit = e != nullptr;
    in.playing = playing;
    in.playheadBeat = beat;
    in.primaryTrack = laneSel.primary;
    in.selectedTracks = laneSel.tracks;
    if (updater != nullptr)
        for (int j : updater->soloTracks)
            if (j < (int) store.song.tracks.size())
                in.soloTracks.insert (j);
    in.loopStart = loopRange.valid() ? loopRange.start : -1.0;
    in.loopEnd = loopRange.valid() ? loopRange.end : -1.0;
    in.song = &shownSong();
    in.diff = (take.ghostShown || take.takePending) ? &take.takeDiff : nullptr;
    in.songName = store.songName;
    in.levelDb = mixMeters.levelOf (veskdaw::mix::masterCode);
    port.feed (in);

    if (e != nullptr)
    {
        parts.nav.tickPlayhead (playing ? beat : -1.0);
        if (navDue)
            navRefresh();
    }
}

//==============================================================================
void MainComponent::navFollowViewport (double start, double span)
{
    if (engineRoomParts == nullptr)
        return;
    engineRoomParts->nav.setView (start, span);
    navRefresh();
}

void MainComponent::navRefresh()
{
    if (engineRoomParts == nullptr)
        return;
    const double start = loopRange.valid() ? loopRange.start : -1.0, end = loopRange.valid() ? loopRange.end : -1.0;
    engineRoomParts->nav.setModel (
        veskdaw::Navigator::buildModel (shownSong(), viewTotalBeats (store.song, takeView()), start, end, ruler.sections));
}

void MainComponent::refreshNavStats()
{
    if (engineRoomParts != nullptr)
        engineRoomParts->navStats.setText (veskdaw::Navigator::statsText (store.song), juce::dontSendNotification);
}

//==============================================================================
// The patch cords end on the engine room's machines while it shows: a track's
// cord at its machine's row, the master's at the master jack.
void MainComponent::engineRoomCordEnds (veskdaw::CordEnds& ends) const
{
    // A cord whose machine is not drawn (before the first render, or a track
    // past the twelfth machine) still hangs free from its card.
    if (engineRoomParts == nullptr || ! engineRoomParts->port.isVisible())
        return;
    const auto& port = engineRoomParts->port;
    const juce::Component* field = &patchField;
    ends.masterPoint = [&port, field]() -> std::optional<juce::Point<float>> {
        const auto jack = port.getMasterJack();
        if (jack == juce::Point<float>())
            return std::nullopt;
        return field->getLocalPoint (&port, jack);
    };
    ends.trackRow = [this, &port, field] (const juce::String& name) -> std::optional<juce::Rectangle<float>> {
        const auto& rects = port.getLaneRects();
        const auto& tracks = port.getLaneTracks();
        const auto* song = port.song != nullptr ? port.song : &store.song;
        for (size_t i = 0; i < rects.size(); ++i)
            if (tracks[i] < (int) song->tracks.size() && song->tracks[(size_t) tracks[i]].name == name)
            {
                const auto r = rects[i];
                const auto topLeft = field->getLocalPoint (&port, r.getTopLeft());
                return juce::Rectangle<float> (topLeft.x, topLeft.y, r.getWidth(), r.getHeight());
            }
        return std::nullopt;
    };
}

//==============================================================================
// Snapshot runs: the engine room staged as a playing room with a lit meter
// (and a clip), rendered once so that its census names what it drew.
void MainComponent::snapEngineRoom()
{
    if (engineRoomParts == nullptr)
        return;
    auto& port = engineRoomParts->port;
    layoutEngineRoom();
    veskdaw::FactoryPort::FeedIn in;
    in.hasEdit = true;
    in.playing = true;
    in.playheadBeat = juce::jmin (6.0, shownSong().totalBeats());
    in.primaryTrack = store.song.tracks.empty() ? -1 : 0;
    if (! store.song.tracks.empty())
        in.selectedTracks = { 0 };
    in.song = &shownSong();
    in.songName = store.songName;
    for (int i = 0; i < 40; ++i)
    {
        in.levelDb = i == 30 ? 0.0f : -9.0f + 3.0f * std::sin ((float) i * 0.4f);
        port.feed (in);
    }
    if (port.getWidth() > 0 && port.getHeight() > 0)
    {
        juce::Image image (juce::Image::ARGB, port.getWidth(), port.getHeight(), true);
        juce::Graphics g (image);
        port.paintEntireComponent (g, false);
    }
    std::printf ("[engineroom] %s visible=%d\n", port.census().toRawUTF8(), port.isVisible() ? 1 : 0);
    std::fflush (stdout);
}

void MainComponent::snapNavigator()
{
    if (engineRoomParts == nullptr)
        return;
    navRefresh();
    refreshNavStats();
    const auto& parts = *engineRoomParts;
    const auto& m = parts.nav.getModel();
    std::printf ("[navigator] bands=%d bars=%d secs=%d shown=%d stats=\"%s\"\n", (int) m.bands.size(),
                 juce::jmax (0, (int) m.barBeats.size() - 1), (int) m.secs.size(), parts.nav.isVisible() ? 1 : 0,
                 parts.navStats.getText().toRawUTF8());
    std::fflush (stdout);
}
