// MainComponent: the drops' wiring. The drop dock (browser/DropDock) owns the
// veil, the routes of dropped files, the background conversions and the
// canvas's and drag-out's rules; the window finds the lane and the beat
// under the pointer, lights the target lane, and lands what the dock
// decided through the song session, the loop lab and the connectors.

#include "MainComponent.h"

#include <song/PayloadRoot.h>

void MainComponent::wireDrops()
{
    veskdaw::DropDock::Host h;
    h.status = [this] (const juce::String& s) { setStatus (s); };
    h.error = [this] (const juce::String& s) { narrate (2, s); };
    h.song = [this]() -> const veskdaw::Song& { return store.song; };
    h.chatArea = [this] { return chat.isVisible() ? chat.getBoundsInParent() : juce::Rectangle<int>(); };
    h.canvas = [this] {
        // Below the ruler, right of its start, above the listening strip.
        if (! ruler.isVisible())
            return juce::Rectangle<int>();
        const auto strip = hearStrip.getBoundsInParent();
        auto area = getLocalBounds().withTop (ruler.getBottom() + 1).withLeft (ruler.getX());
        // An empty strip rectangle carries no useful top edge, so the canvas then runs down to the
        // window's bottom.
        return strip.isEmpty() ? area : area.withBottom (strip.getY());
    };
    h.laneAt = [this] (juce::Point<int> p) {
        // The lane list and the track list can differ in length. Stopping at the shorter one means
        // that a returned index is valid in both.
        const int n = std::min ((int) store.song.tracks.size(), (int) lanes.size());
        for (int i = 0; i < n; ++i)
        {
            const auto& lane = *lanes[(size_t) i];
            // Only the height is compared, so a point anywhere along the row hits the lane, its
            // head included. Hidden lanes are passed over, as their old bounds could still contain
            // the point. A miss on every lane gives -1.
            if (const auto y = lane.getLocalPoint (this, p).y; lane.isVisible() && y >= 0 && y < lane.getHeight())
                return i;
        }
        return -1;
    };
    h.beatAt = [this] (int lane, juce::Point<int> p) {
        // With no lane under the pointer the first lane converts x to a beat, and with no lanes at
        // all the answer is 0. An index of 0 or more is used unchecked, so it has to be one that
        // laneAt returned for the current lanes.
        const auto* ref = lane >= 0 ? lanes[(size_t) lane].get() : (lanes.empty() ? nullptr : lanes.front().get());
        // A point left of the song's start would give a negative beat, so it is held at 0.
        return ref == nullptr ? 0.0 : std::max (0.0, ref->beatAtX (ref->getLocalPoint (this, p).x));
    };
    h.lightLane = [this] (int lit) {
        // Passing -1 matches no lane and so puts every light out. Only lanes whose state changes
        // are repainted, which keeps a drag across the window cheap.
        for (int i = 0; i < (int) lanes.size(); ++i)
            if (auto& lane = *lanes[(size_t) i]; lane.highlight != (i == lit))
            {
                lane.highlight = i == lit;
                lane.repaint();
            }
        repaint();
    };
    h.attachToChat = [this] (const juce::StringArray& paths) { attachFilesToChat (paths); };
    h.rollTrack = [this] { return isRollShown() ? roll.track : -1; };
    h.dropAudio = [this] (const juce::String& name, const juce::String& ref, double seconds, int lane, double beat) {
        // A refused drop returns before anything else, so the roll and agent mode stay as they
        // were. After a landed one both are left, because either would keep the lanes with the new
        // audio out of view.
        if (! songSession.dropAudio (name, ref, seconds, lane, beat))
            return false;
        if (isRollShown())
            closeRoll();
        if (isAgentMode())
            setAgentMode (false);
        return true;
    };
    h.dropMidi = [this] (const juce::String& name, const std::vector<veskdaw::SongNote>& notes, int lane, double beat) {
        const auto landing = songSession.dropMidi (name, notes, lane, beat);
        if (! landing)
            return;
        // The selection is emptied before the track's entry is created; clearing later would leave
        // the reference to that entry dangling. What remains selected is exactly the notes just
        // appended, so the next block edit acts on the dropped material alone.
        laneSel.notes.clear();
        laneSel.clips.clear();
        auto& picked = laneSel.notes[landing->track];
        for (int i : landing->appended)
            picked.insert ((unsigned) i);
        laneEdits.showSelection();
        if (isAgentMode())
            setAgentMode (false);
        refreshContextChips();
    };
    // The loop lab is looked up when the drop happens, not when this function is wired, so it only
    // has to exist by then.
    h.placeLoopIntoTrack = [this] (int lane, const juce::File& f, double beat) {
        return loopLab->session.placeLoopIntoTrack (lane, f, beat);
    };
    h.receipt = [this] (const juce::String& tool, const juce::StringArray& tracks, const juce::String& summary) {
        handReceipt (tool, tracks, summary);
    };
    h.openSong = [this] (const juce::File& f) { return loadSong (f); };
    h.assignSource = [this] (int t, const juce::String& shelf, const juce::String& name) {
        return assignSourceToTrack (t, shelf, name);
    };
    h.importProject = [this] (const juce::File& f, const juce::String& tool) {
        connectDock->importDroppedProject (f, tool);
    };
    h.addPresetTrack = [this] (const juce::String& plugin, const juce::String& name) {
        library->addPresetAsNewTrack (plugin, name);
    };
    h.placeLoop = [this] (const juce::File& f) { loopLab->session.placeLoopFromFile (f); };
    h.addTrack = [this] (const juce::String& shelf, const juce::String& name, double beat) {
        addTrackWithSource (shelf, name, beat);
    };
    // The host is handed over complete at construction. Its functions hold a pointer to this
    // window, so the dock must not call them after the window is gone.
    drops = std::make_unique<veskdaw::DropDock> (veskdaw::veskdawRoot(), veskdaw::songsDir(),
                                                 veskdaw::loops::crateFolder (veskdaw::veskdawRoot()), h);
    drops->addTo (*this);
}
