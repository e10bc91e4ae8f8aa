/*
 * Connects the mixer panel to the session and the surrounding window. The panel reports a gesture
 * through its callbacks; the dock checks the index, passes the change to the session, tells the
 * window when an automation lane may need the value, and repaints. Strips are named by codes, with
 * tracks from 0 upwards and separate codes for buses and the master, while the engine counts the
 * buses on after the tracks. Mute and solo are read back from the engine's state, so the panel
 * shows what is heard and not what was clicked.
 */
#include "mix/MixerDock.h"

#include "mix/MixerLayout.h"

#include <session/SongSession.h>

namespace veskdaw::mix
{

MixerDock::MixerDock (SongSession& s, Window& w) : session (s), song (s.store.song), window (w)
{
    auto& m = panel;
    m.song = &song;
    m.meters = &meters;
    m.flagsOf = [this] (int code) { return flags (code); };
    m.learnTrackOf = [this] { return window.learnTrack(); };
    m.learnPanOf = [this] { return window.learnPan(); };
    auto& a = m.actions();
    a.trackGain = [this] (int t, double db) { trackGain (t, db); };
    a.trackPan = [this] (int t, double p) { trackPan (t, p); };
    a.busGain = [this] (int b, double db) { busGain (b, db); };
    a.masterGain = [this] (double db) { masterGain (db); };
    // Bit 1 is mute and bit 2 is solo. Each toggle asks for the opposite of its own bit: with
    // flags at 3, a click on mute requests mute off and leaves the solo alone.
    a.toggleMute = [this] (int code) { setFlag (code, (flags (code) & 1) == 0, false); };
    a.toggleSolo = [this] (int code) { setFlag (code, (flags (code) & 2) == 0, true); };
    a.sendBegin = [] (int, int) {}; // the first real change takes the undo snapshot
    a.sendLevel = [this] (int t, int b, double db) {
        session.sendStep (t, b, db);
        panel.repaint();
    };
    a.sendEnd = [this] {
        session.sendEnd();
        panel.repaint();
    };
    a.openRack = [this] (int code) { window.openRack (code); };
    a.openFace = [this] (int t) { window.openFace (t); };
    a.learn = [this] (int t, bool pan) {
        window.learn (t, pan);
        panel.repaint();
    };
    m.onRename = [this] (int t) { rename (t); };
    m.onDeleteTrack = [this] (int t) { session.deleteTrack (t); };
    m.onDeleteBus = [this] (int b) { session.deleteBus (b); };
    m.onColour = [this] (int t, const juce::String& colour) { session.setTrackColour (t, colour); };
    m.onAddBus = [this] (const juce::String& kind) {
        session.addReturnBus (kind);
        panel.repaint();
    };
    m.onPointMaster = [this] { window.pointMaster(); };
}

// When the session refuses a move the window is asked to restore the mix. The repaint comes in
// both cases, so a fader the user has dragged doesn't stay at a value that was not taken.
bool MixerDock::move (MixMove::What what, int engineTrack, double value)
{
    const bool moved = session.mix ({ what, engineTrack, -1, value });
    if (! moved)
        window.restoreMix();
    panel.repaint();
    return moved;
}

void MixerDock::trackGain (int track, double db)
{
    if (track < 0 || track >= (int) song.tracks.size())
        return;
    // The lane hears of the value after the session has accepted it; a refused move must not end
    // up in the automation.
    if (move (MixMove::What::gain, track, db))
        window.laneValue (track, db, false);
}

void MixerDock::trackPan (int track, double pan)
{
    if (track < 0 || track >= (int) song.tracks.size())
        return;
    if (move (MixMove::What::pan, track, pan))
        window.laneValue (track, pan, true);
}

void MixerDock::busGain (int bus, double db)
{
    if (bus < 0 || bus >= (int) song.buses.size())
        return;
    // Two numberings meet here. With 3 tracks, bus 1 is engine track 3 + 1 = 4, while the window
    // expects the bus code.
    if (move (MixMove::What::gain, (int) song.tracks.size() + bus, db))
        window.laneValue (busCode (bus), db, false);
}

void MixerDock::masterGain (double db)
{
    session.mixMaster (db);
    panel.repaint();
}

// Gives 0 to 3, or -1 when there is no updater. Callers need the difference between "neither muted
// nor soloed" and "not known".
int MixerDock::engineFlags (int engineTrack) const
{
    const auto* u = session.updater.get();
    if (u == nullptr)
        return -1;
    return (u->mutedTracks.count (engineTrack) > 0 ? 1 : 0) | (u->soloTracks.count (engineTrack) > 0 ? 2 : 0);
}

int MixerDock::flags (int code) const
{
    const int j = code >= 0 ? code : (int) song.tracks.size() + busOfCode (code);
    // For drawing, an unknown state counts as neither muted nor soloed.
    return juce::jmax (0, engineFlags (j));
}

void MixerDock::setFlag (int code, bool on, bool solo)
{
    const int nt = (int) song.tracks.size();
    if (code == masterCode || code >= nt || busOfCode (code) >= (int) song.buses.size())
        return;
    const int j = code >= 0 ? code : nt + busOfCode (code);
    // Asks engineFlags and not flags, which would turn the -1 into 0 and let the change through
    // without an updater.
    if (engineFlags (j) < 0)
        return;
    move (solo ? MixMove::What::solo : MixMove::What::mute, j, on ? 1.0 : 0.0);
    // Reads the flags again instead of passing on, so the lane shows the state actually in force
    // if the move was refused.
    window.laneFlags (code, flags (code));
}

void MixerDock::rename (int track)
{
    if (track < 0 || track >= (int) song.tracks.size())
        return;
    // A copy, not a reference: the dialog stays open while the song can change, and the callback
    // still compares with this name.
    const auto name = song.tracks[(size_t) track].name;
    auto* box = new juce::AlertWindow ("Rename channel", "New name for '" + name + "':", juce::MessageBoxIconType::NoIcon);
    box->addTextEditor ("name", name);
    box->addButton ("Rename", 1, juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // Becomes null when the panel is destroyed. The panel is part of the dock, so this also tells
    // the callback whether this may still be used.
    juce::Component::SafePointer<MixerPanel> safe (&panel);
    box->enterModalState (true, juce::ModalCallbackFunction::create ([this, safe, box, track, name] (int result) {
        // The text is read before the box is deleted. The box is freed here because
        // enterModalState is told, by its last argument, not to do it. Trimming comes before the
        // cut to 24 characters, so leading spaces don't use up the length.
        const auto text = box->getTextEditorContents ("name").trim().substring (0, 24);
        delete box;
        if (result != 1 || safe == nullptr || text.isEmpty() || text == name)
            return;
        // The index is checked again because tracks may have been deleted while the dialog was
        // open.
        if (track < (int) song.tracks.size() && window.renameTrack (track, text))
        {
            session.activity ("[ui] track renamed: " + text);
            panel.repaint();
        }
    }),
                          false);
}

void MixerDock::cordEnds (CordEnds& ends, const juce::Component& field) const
{
    if (! panel.isVisible())
        return;
    // The layout is copied into the callbacks, while the song, the panel and the field are held by
    // pointer. Those three must outlive ends, and ends has to be built again after the panel's
    // layout changes.
    const auto lay = panel.layout();
    const auto* view = &panel;
    const auto* f = &field;
    auto toField = [view, f] (juce::Rectangle<int> r) { return f->getLocalArea (view, r).toFloat(); };
    ends.port = toField (panel.getLocalBounds());
    const auto master = toField (lay.masterStrip());
    ends.masterPoint = [master]() -> std::optional<juce::Point<float>> {
        return juce::Point<float> (master.getCentreX(), master.getY() + 4.0f);
    };
    const auto* s = &song;
    ends.trackRow = [s, lay, toField] (const juce::String& name) -> std::optional<juce::Rectangle<float>> {
        const auto& tracks = s->tracks;
        // The first track with the name wins. The loop also stops at the layout's own track count,
        // since the song may have gained tracks after the layout was made.
        for (int i = 0; i < (int) tracks.size() && i < lay.tracks; ++i)
            if (tracks[(size_t) i].name == name)
                return lay.trackVisible (i) ? std::optional (toField (stripZones (lay.trackStrip (i), false).name)) : std::nullopt;
        return std::nullopt;
    };
}

void MixerDock::layout (juce::Rectangle<int> area, bool shown)
{
    panel.setVisible (shown);
    panel.setBounds (area);
}

void MixerDock::prepare (juce::Rectangle<int> area)
{
    // A visible panel is left alone, since setting its bounds here would move it on screen.
    if (panel.isVisible() || area.isEmpty())
        return;
    // a hidden panel's bounds show nothing; the window's next layout puts
    // them back, the layer stays kept for the size
    panel.setBounds (area);
    panel.prepareLayer();
}

juce::String MixerDock::snapView()
{
    const int nt = (int) song.tracks.size(), nb = (int) song.buses.size();
    // The meters learn the track and bus counts before a level is staged. The track levels repeat
    // in fives, -4, -9, -14, -19 and -24, so the same song gives the same picture.
    meters.prepare (nt, nb);
    for (int i = 0; i < nt; ++i)
        meters.stage (i, -4.0f - 5.0f * (float) (i % 5));
    for (int k = 0; k < nb; ++k)
        meters.stage (busCode (k), -14.0f);
    meters.stage (masterCode, -3.5f);
    panel.meterTicks = false;
    panel.repaint();
    return "[mix] " + panel.census();
}

} // namespace veskdaw::mix
