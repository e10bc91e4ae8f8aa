// MainComponent: the MIDI dock's host (MIDI input, hardware controllers,
// MIDI learn, the scene pads; the dock carries them out) and the track
// rename that moves the learned bindings with it.

#include "MainComponent.h"

veskdaw::MidiDock::Host MainComponent::midiHost()
{
    veskdaw::MidiDock::Host h;
    h.engine = [this] { return engine.get(); };
    h.edit = [this] { return getEdit(); };
    h.song = [this]() -> const veskdaw::Song& { return store.song; };
    h.primaryTrack = [this] { return primaryTrackHook ? primaryTrackHook() : -1; };
    h.status = [this] (const juce::String& t) { setStatus (t); };
    h.info = [this] (const juce::String& t) { chat.add (veskdaw::ChatPanel::Info, t); };
    h.pill = [this] (const juce::String& t, const juce::StringArray& chips) {
        chat.add (veskdaw::ChatPanel::ActionPill, t, chips);
    };
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    h.followTempo = [this] (double bpm) { return songSession.followTempo (bpm); };
    h.clockStartStop = [this] (bool start) { transportDock.followClockStartStop (start); };
    h.learnBinding = [this] (veskdaw::MidiLearn& learn, int cc) { return songSession.learnBinding (learn, cc); };
    h.forgetBinding = [this] (int index) { return songSession.forgetBinding (index); };
    h.forgetAllBindings = [this] { return songSession.forgetAllBindings(); };
    h.runCommand = [this] (const juce::String& id, const juce::var& arg) { return runCommand (id, arg); };
    return h;
}

bool MainComponent::renameTrack (int index, const juce::String& name)
{
    // Through the edit runner: refused while a take waits, one undo step, no
    // step at all for a refused name; the learned bindings move with it.
    const bool renamed = editRunner.run (veskdaw::EditKind::laneMenu, [&] (veskdaw::Song& s, veskdaw::Touch& touch) {
        return veskdaw::renameTrack (s, touch, index, name);
    });
    if (renamed)
        midiDock.rebuildCcMap();
    return renamed;
}
