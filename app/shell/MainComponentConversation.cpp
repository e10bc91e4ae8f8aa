// MainComponent: the conversation column's stores and trays
// (veskdaw::ConversationDock) wired into the window, and the automatic chips
// of the context tray that the window's state gives.

#include "MainComponent.h"

#include <song/PayloadRoot.h>

void MainComponent::wireConversation()
{
    auto& h = conversationDock.host;
    h.status = [this] (const juce::String& t) { setStatus (t); };
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    h.songName = [this] { return store.songName; };
    h.takePending = [this] { return isTakePending(); };
    h.trackColour = [this] (int i) {
        const auto& tracks = store.song.tracks;
        // An index outside the song still gets a colour: the track pointer is then null and
        // laneColour works from the index alone.
        return laneColour (i >= 0 && i < (int) tracks.size() ? &tracks[(size_t) i] : nullptr, i);
    };
    h.automaticChips = [this] { return automaticContextChips(); };
    h.openFile = [this] (const juce::File& f) { return opener.open (f); };
    h.playPreview = [this] (const juce::File& f) { return playPreview (f); };
    h.pickVariant = [this] (const juce::String& label) {
        // JSON::toString puts the quotes around the label and escapes what is inside it. The
        // trailing comma is part of the fragment, so a label of A gives "label": "A", and more
        // fields can follow it.
        requestWriter->writeRequest ("pick_variant", "\"label\": " + juce::JSON::toString (juce::var (label)) + ",");
    };
    h.relayout = [this] { resized(); };
    h.takeRender = [this] { return veskdaw::songsDir().getChildFile ("_prop_" + store.songName + ".wav"); };
    // The dock is opened last, when the host functions above are all in place.
    conversationDock.open (*this);
}

juce::StringArray MainComponent::automaticContextChips() const
{
    auto automatic = selectionChips();
    if (loopRange.valid() && loopBtn.getToggleState())
    {
        // While a take is auditioned, the bar numbers come from the song being shown, because its
        // meter may place the same beat in a different bar than the stored song does.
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
    // The grid's point is checked against the song before it indexes the tracks. The id part
    // counts from 0 and the label's scene from 1: track 2 named Bass with slot 0 gives
    // "slot#2|Bass : scene 1".
    if (slotTrack >= 0 && slotTrack < (int) store.song.tracks.size() && slotScene >= 0)
        automatic.add ("slot#" + juce::String (slotTrack) + "|" + store.song.tracks[(size_t) slotTrack].name + " : scene "
                       + juce::String (slotScene + 1));
    return automatic;
}
