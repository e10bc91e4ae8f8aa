// MainComponent: the library group's wiring. The group (loops/LibraryGroup)
// owns the library dock, the drop dock, the loop lab and the connector dock
// and fills their hosts from the sessions; the window gives it what only it
// knows: the chat's area, the canvas and the lanes under the pointer, the
// roll, the agent stage, the play button, the prompt's hint, the view and
// the listening strip.

#include "MainComponent.h"

#include <song/PayloadRoot.h>

void MainComponent::wireLibrary()
{
    veskdaw::LibraryGroup::Host h;
    h.status = [this] (const juce::String& s) { setStatus (s); };
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    h.error = [this] (const juce::String& s) { narrate (2, s); };
    h.later = [this] (int ms, std::function<void()> fn) { later (ms, std::move (fn)); };
    h.relayout = [this] {
        resized();
        repaint();
    };
    h.selectTrack = [this] (int t) { selectTrack (t, false); };
    h.pointedChanged = [this] { refreshContextChips(); };
    h.openSong = [this] (const juce::File& f) { return loadSong (f); };
    h.audioLanded = [this] {
        if (isRollShown())
            closeRoll();
        if (isAgentMode())
            setAgentMode (false);
    };
    h.notesLanded = [this] {
        laneEdits.showSelection();
        if (isAgentMode())
            setAgentMode (false);
    };
    h.merged = [this] {
        viewStart = 0.0;
        applyViewport();
    };

    auto& d = h.drops;
    d.chatArea = [this] { return chat.isVisible() ? chat.getBoundsInParent() : juce::Rectangle<int>(); };
    d.canvas = [this] {
        // Below the ruler, right of its start, above the listening strip.
        if (! ruler.isVisible())
            return juce::Rectangle<int>();
        const auto strip = hearStrip.getBoundsInParent();
        auto area = getLocalBounds().withTop (ruler.getBottom() + 1).withLeft (ruler.getX());
        return strip.isEmpty() ? area : area.withBottom (strip.getY());
    };
    d.laneAt = [this] (juce::Point<int> p) { return arrangement.laneAt (p); };
    d.beatAt = [this] (int lane, juce::Point<int> p) { return arrangement.beatAt (lane, p); };
    d.lightLane = [this] (int lit) {
        arrangement.lightLane (lit);
        repaint();
    };
    d.attachToChat = [this] (const juce::StringArray& paths) { attachFilesToChat (paths); };
    d.rollTrack = [this] { return isRollShown() ? roll.track : -1; };
    d.receipt = [this] (const juce::String& tool, const juce::StringArray& tracks, const juce::String& summary) {
        handReceipt (tool, tracks, summary);
    };

    h.loops.stopPlayback = [this] { stopPlayback(); };
    h.loops.playing = [this] { playBtn.setButtonText ("Stop"); };
    h.loops.showLiveGrid = [this] {
        if (currentView() != 2)
            setView (2);
    };
    h.labChanged = [this] (bool) { voice.refreshHint(); };

    h.connect.saveNow = [this] { saveNow(); };
    h.connect.exported = [this] (const juce::File& wav, const juce::String& title) {
        hearStrip.loadWav (wav, store.song.bpm, title, veskdaw::veskdawRoot());
    };
    libraryGroup = std::make_unique<veskdaw::LibraryGroup> (songSession, producerSession, engine.get(),
                                                            veskdaw::veskdawRoot(), veskdaw::songsDir(), std::move (h));
    libraryGroup->addTo (*this);
}

void MainComponent::tickConnect()
{
    if (libraryGroup != nullptr)
        libraryGroup->connect.tick (ipcDir.getChildFile ("import_progress.json"));
}

// The producer's view of the pointed library item, and its chip.
void MainComponent::addBrowserContext (veskdaw::AskContext& ctx) const
{
    if (libraryGroup != nullptr)
        libraryGroup->addContext (ctx);
}

void MainComponent::addBrowserChip (juce::StringArray& chips) const
{
    if (libraryGroup != nullptr)
        libraryGroup->addChip (chips);
}
