/*
 * Connects the engine room, the song navigator and its statistics label to the song session and
 * the window. The constructor installs the callbacks that carry gestures out, and tick carries
 * state the other way, packing session, loop and level into one feed for the room. layout and
 * prepare both place the room through roomArea, so a picture drawn ahead has the size the room is
 * later shown at. The callbacks hold `this` and the room is handed pointers into the session, so
 * session, window and dock must all live as long as the widgets are in use.
 */
#include "engineroom/EngineRoomDock.h"

#include <commands/look/Theme.h>
#include <session/SongSession.h>

#include <cmath>

namespace veskdaw
{

EngineRoomDock::EngineRoomDock (SongSession& s, Window& w) : session (s), window (w)
{
    port.onDive = [this] { window.leaveAgentMode(); };
    port.onPlayPause = [this] { window.runCommand ("transport.play"); };
    port.onStop = [this] { window.runCommand ("transport.stop"); };
    // Scrubs, section clicks and wheel turns of the room all arrive here, so the lower limit is
    // kept in one place: a beat of -0.5 seeks to 0.
    port.onSeek = [this] (double beat) { session.seek (juce::jmax (0.0, beat)); };
    port.onLaneClick = [this] (int track, bool additive) {
        const auto& song = session.store.song;
        if (track < 0 || track >= (int) song.tracks.size())
            return;
        auto& sel = session.selection;
        // The session's selection is changed first, because selectionChanged lights the lanes from
        // it and the status line is then built from the same set.
        room::laneClick (sel.tracks, sel.primary, track, additive);
        window.selectionChanged();
        session.status (room::selectionStatus (song, sel.tracks, track));
    };
    port.onLaneMute = [this] (int track) { flag (track, false); };
    port.onLaneSolo = [this] (int track) { flag (track, true); };
    port.onLoop = [this] (double start, double end) {
        window.setLoop (start, end);
        session.status (room::loopStatus (session.shownSong(), start, end));
    };
    port.onLaneGain = [this] (int track, double db) {
        if (track < 0 || track >= (int) session.store.song.tracks.size())
            return;
        window.trackGain (track, db);
        port.markDirty();
    };
    session.store.hooks.songSaved = [this] { port.markDirty(); };

    nav.onViewStart = [this] (double start) { window.viewFrom (start); };
    nav.onDoubleClick = [this] (double beat) { session.seek (beat); };
    // Only the direction goes on, not the distance: deltas of 0.2 and 3.0 both become 1.0.
    nav.onWheel = [this] (double beat, float deltaY) { window.wheel (beat, deltaY > 0.0f ? 1.0 : -1.0); };
    nav.onRangeSelect = [this] (double start, double length) {
        // A range of a hundredth of a beat or less is taken as no range, which also keeps a
        // near-zero length out of the zoom calculation.
        if (length <= 0.01)
            return;
        // The range fills the lanes' width beside their headers.
        window.zoomTo (start, Navigator::zoomToFit (length, window.laneBodyWidth()));
    };

    navStats.setJustificationType (juce::Justification::centredLeft);
    navStats.setFont (theme::caps (8.0f));
    navStats.setColour (juce::Label::textColourId, theme::textMute.withAlpha (0.85f));
    navStats.setInterceptsMouseClicks (false, false);
    navStats.setTitle ("Song statistics");
    refreshStats();
}

// Mute and solo are the mixer's mix moves: the song's mute (autosaved) and
// the window's solo set, the lane buttons and the engine flags with them.
void EngineRoomDock::flag (int track, bool solo)
{
    const auto& song = session.store.song;
    if (track < 0 || track >= (int) song.tracks.size())
        return;
    // The new state is the opposite of the bit the mixer holds now, mute being 1 and solo 2. With
    // flags of 3 a solo press finds 3 & 2 = 2, so `on` is false and the solo is cleared while the
    // mute stays.
    const bool on = (window.mixFlags (track) & (solo ? 2 : 1)) == 0;
    window.setMixFlag (track, on, solo);
    port.markDirty();
    session.status (room::flagStatus (song.tracks[(size_t) track].name, solo, on));
}

void EngineRoomDock::addTo (juce::Component& parent)
{
    parent.addChildComponent (port);
    parent.addAndMakeVisible (nav);
    parent.addAndMakeVisible (navStats);
}

namespace
{
juce::Rectangle<int> roomArea (juce::Rectangle<int> room, const std::vector<juce::Rectangle<int>>& railsOver)
{
    auto area = room;
    // Each rail is compared with the area as already trimmed by the rails before it. For a room
    // from x 0 to 1000, a rail from 0 to 200 has its centre at 100, left of 500, so the left edge
    // moves to 206 and the right edge stays at 1000. The jmin stops the edge at the area's right
    // side, leaving zero width at worst.
    for (const auto& rail : railsOver)
        if (rail.intersects (area) && rail.getCentreX() < area.getCentreX())
            area.setLeft (juce::jmin (area.getRight(), rail.getRight() + 6));
    return area;
}
} // namespace

void EngineRoomDock::prepare (juce::Rectangle<int> room, const std::vector<juce::Rectangle<int>>& railsOver)
{
    port.prepare (roomArea (room, railsOver));
}

void EngineRoomDock::layout (juce::Rectangle<int> room, bool roomVisible, const std::vector<juce::Rectangle<int>>& railsOver,
                             juce::Rectangle<int> navigator, juce::Rectangle<int> stats, bool navShown)
{
    const auto area = roomArea (room, railsOver);
    port.setBounds (area);
    port.setVisible (roomVisible && ! room.isEmpty());
    nav.setBounds (navigator);
    nav.setVisible (navShown);
    navStats.setBounds (stats);
    navStats.setVisible (navShown);
}

void EngineRoomDock::tick (bool navDue)
{
    const bool hasEdit = session.edit() != nullptr;
    const bool playing = session.isPlaying();
    const double beat = session.playheadBeat();

    FactoryPort::FeedIn in;
    const auto& take = session.review->take();
    in.mode = room::takeMode (take.auditionTake, take.liveListen, take.takePending, take.ghostShown);
    in.hasEdit = hasEdit;
    in.playing = playing;
    in.playheadBeat = beat;
    in.primaryTrack = session.selection.primary;
    in.selectedTracks = session.selection.tracks;
    // Without an updater there are no solos to show. Indices past the end of the stored song are
    // dropped here, as the solo set can outlast a track.
    if (session.updater != nullptr)
        for (int j : session.updater->soloTracks)
            if (j < (int) session.store.song.tracks.size())
                in.soloTracks.insert (j);
    const auto [loopStart, loopEnd] = window.loop();
    in.loopStart = loopStart;
    in.loopEnd = loopEnd;
    // The room gets addresses, not copies, and goes on using them after this call when it paints,
    // so the shown song and the take must stay in place until the next feed.
    in.song = &session.shownSong();
    // Null unless a take is shown or pending, so the room draws added notes just in those two
    // states.
    in.diff = (take.ghostShown || take.takePending) ? &take.takeDiff : nullptr;
    in.songName = session.store.songName;
    in.levelDb = window.masterLevel (port.isVisible());
    port.feed (in);

    if (hasEdit)
    {
        // -1 tells the navigator that nothing is playing, while the room is fed the true playhead
        // even when stopped.
        nav.tickPlayhead (playing ? beat : -1.0);
        if (navDue)
            refreshNavigator();
    }
}

void EngineRoomDock::followViewport (double start, double span)
{
    // The view is set before the model is rebuilt, so both belong to the same scroll position.
    nav.setView (start, span);
    refreshNavigator();
}

void EngineRoomDock::refreshNavigator()
{
    const auto [start, end] = window.loop();
    nav.setModel (Navigator::buildModel (session.shownSong(), window.extentBeats(), start, end, window.rulerSections()));
}

void EngineRoomDock::refreshStats()
{
    navStats.setText (Navigator::statsText (session.store.song), juce::dontSendNotification);
}

void EngineRoomDock::cordEnds (CordEnds& ends, const juce::Component& field) const
{
    // A cord whose machine is not drawn (before the first render, or a track
    // past the twelfth machine) still hangs free from its card.
    if (! port.isVisible())
        return;
    const auto* room = &port;
    const auto* f = &field;
    // The lambda looks up the jack when it is called, so it follows a later render. It holds bare
    // pointers to the room and the field, which must outlive the cord ends.
    ends.masterPoint = [room, f]() -> std::optional<juce::Point<float>> {
        const auto jack = room->getMasterJack();
        if (jack == juce::Point<float>())
            return std::nullopt;
        return f->getLocalPoint (room, jack);
    };
    const auto* live = &session.store.song;
    ends.trackRow = [room, f, live] (const juce::String& name) -> std::optional<juce::Rectangle<float>> {
        const auto& rects = room->getLaneRects();
        const auto& tracks = room->getLaneTracks();
        const auto* song = room->song != nullptr ? room->song : live;
        // Rectangles and track numbers are parallel lists from the last render, so a number may be
        // past the end of a song that has since shrunk; the size test covers that. If two tracks
        // share a name, the first row wins.
        for (size_t i = 0; i < rects.size(); ++i)
            if (tracks[i] < (int) song->tracks.size() && song->tracks[(size_t) tracks[i]].name == name)
            {
                const auto r = rects[i];
                const auto topLeft = f->getLocalPoint (room, r.getTopLeft());
                return juce::Rectangle<float> (topLeft.x, topLeft.y, r.getWidth(), r.getHeight());
            }
        return std::nullopt;
    };
}

juce::String EngineRoomDock::snapRoom()
{
    FactoryPort::FeedIn in;
    const auto& song = session.store.song;
    in.hasEdit = true;
    in.playing = true;
    in.playheadBeat = juce::jmin (6.0, session.shownSong().totalBeats());
    in.primaryTrack = song.tracks.empty() ? -1 : 0;
    if (! song.tracks.empty())
        in.selectedTracks = { 0 };
    in.song = &session.shownSong();
    in.songName = session.store.songName;
    // Forty feeds fill part of the level history with a wave between -12 and -6 dB. Feed 30 alone
    // reaches 0 dB, and the nine after it return to the wave before the picture is taken.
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
    // The census is read after painting because rendering fills the lists it counts.
    return "[engineroom] " + port.census() + " visible=" + juce::String (port.isVisible() ? 1 : 0);
}

juce::String EngineRoomDock::snapNavigator()
{
    refreshNavigator();
    refreshStats();
    // barBeats includes the closing line, so five entries make four bars, and an empty list gives
    // 0 instead of -1.
    const auto& m = nav.getModel();
    return "[navigator] bands=" + juce::String ((int) m.bands.size()) + " bars=" + juce::String (juce::jmax (0, (int) m.barBeats.size() - 1))
           + " secs=" + juce::String ((int) m.secs.size()) + " shown=" + juce::String (nav.isVisible() ? 1 : 0) + " stats=\""
           + navStats.getText() + "\"";
}

} // namespace veskdaw
