/*
 * Connects the clip grid and the scene pads to the session, to the window and to each other. The
 * constructor fills their callbacks, and from then on a pad press, a scene command or a click on a
 * cell ends in the grid's own launch code. Grid, pads and dock read the one song that the session
 * owns, so an edit shows without being passed around. The callbacks hold this, so the dock must
 * stay where it was built.
 */
#include "LiveDock.h"

#include "edits/LiveGridEdits.h"

#include <producer/AskContext.h>
#include <session/SongSession.h>

#include <engine/model/Edit.h>

namespace veskdaw
{

LiveDock::LiveDock (SongSession& s, Window& w) : grid (s), session (s), song (s.store.song), window (w)
{
    grid.setTitle ("Live clip grid");
    pads.setTitle ("Scene pads");
    // The grid keeps a pointer to the session's song, which has to outlive the dock.
    grid.song = &song;
    grid.onGetEdit = [this] { return session.edit(); };
    grid.onIsPlaying = [this] { return session.isPlaying(); };
    grid.onNowBeat = [this] { return session.playheadBeat (0.0); };
    // Bar lines of the song the transport plays.
    grid.onBarOfBeat = [this] (double beat) { return session.shownSong().barAtBeat (beat); };
    grid.onBeatOfBar = [this] (double bar) { return session.shownSong().barStartBeat (bar); };
    // A launch starts a stopped transport. The Edit is not rebuilt here: the
    // grid is holding a launch handle of the Edit there is.
    grid.onBeforeLaunch = [this] {
        auto* e = session.edit();
        // transportStarted is reported just when this launch set the transport going, not when it
        // was running already.
        if (e == nullptr || e->getTransport().isPlaying())
            return;
        e->getTransport().play (false);
        window.transportStarted();
    };
    // The owner has saved, rebuilt the engine and the lanes (a capture lands
    // notes and clips).
    grid.onSlotsEdited = [this] {
        grid.repaint();
        pads.repaint();
        window.layOut(); // the scene count sizes the pads
    };
    grid.onSlotDrop = [this] (int track, int scene, const juce::String& section, const juce::String& id) {
        drop (track, scene, section, id);
    };

    pads.onPadCount = [this] { return grid.numScenes(); };
    // The pads keep no scenes of their own: count, label and active pad are asked of the grid and
    // the song.
    pads.onPadLabel = [this] (int i) { return livegrid::sceneTitle (song, i); };
    pads.onActivePad = [this] { return grid.lastScene; };
    pads.onPad = [this] (int i) { grid.launchScene (i); };
}

void LiveDock::drop (int track, int scene, const juce::String& section, const juce::String& id)
{
    if (track < 0 || track >= (int) song.tracks.size() || scene < 0)
        return;
    if (section != "CRATE")
    {
        session.status ("assigning " + id + " from the live grid is not part of this build yet - drop it on the lane");
        return;
    }
    Song loop;
    // The loop is read before the edit begins, so an unreadable one leaves the song untouched.
    if (! livegrid::readCrateLoop (window.crateFolder(), id, loop))
        return;
    // The change refers to locals of this call and must not be kept beyond it. The activity line
    // appears after an accepted edit, not after a refused one.
    if (grid.editSong ([&] (Song& to) { return livegrid::placeCrateLoop (to, track, scene, loop, id); }))
        session.activity ("[ui] crate loop -> slot [" + song.tracks[(size_t) track].name + " x "
                       + livegrid::sceneTitle (song, scene) + "]");
}

void LiveDock::addContext (AskContext& ctx) const
{
    const int t = grid.pointTrack, k = grid.pointSlot;
    // Without a point both indices are -1, and the context stays as it was. A pointed cell without
    // a slot still passes its indices, with an empty name.
    if (t < 0 || t >= (int) song.tracks.size() || k < 0)
        return;
    ctx.slotTrack = t;
    ctx.slotScene = k;
    const auto* slot = livegrid::findSlot (song, t, k);
    ctx.slotName = slot != nullptr ? slot->name : juce::String();
}

bool LiveDock::scenePlaying (int scene) const
{
    for (int t = 0; t < (int) song.tracks.size(); ++t)
        if (grid.isSlotPlaying (t, scene))
            return true;
    return false;
}

void LiveDock::bindCommands (CommandTable& c)
{
    // Commands count from 1 and scenes from 0, so live.scene3 launches index 2. A number past the
    // last scene does nothing, because launchScene checks the range.
    for (int n = 1; n <= 8; ++n)
        c.bind ("live.scene" + juce::String (n), [this, n] { grid.launchScene (n - 1); });
}

int LiveDock::longestSlotList() const
{
    int longest = 0;
    for (const auto& t : song.tracks)
        longest = juce::jmax (longest, (int) t.slots.size());
    return longest;
}

void LiveDock::layout (juce::Rectangle<int> gridArea, juce::Rectangle<int> padArea, bool shown, bool padsShown)
{
    grid.setVisible (shown);
    pads.setVisible (shown && padsShown);
    grid.setBounds (gridArea);
    pads.setBounds (padArea);
}

void LiveDock::prepare (juce::Rectangle<int> gridArea)
{
    // Once the grid is on screen there is nothing left to make ahead, and an empty area has no
    // size to build a backdrop for.
    if (! grid.isVisible() && ! gridArea.isEmpty())
        LiveGrid::prepareGround (gridArea);
}

} // namespace veskdaw
