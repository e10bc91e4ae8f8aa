// MainComponent: voice mode and the time machine. The voice dock folds the
// microphone's answers into the prompt box; the time machine dock lists the
// song's versions, stages one as the pending take and restores it on KEEP
// (both in app/conversation). This file gives them the window's services.

#include "MainComponent.h"

#include <song/PayloadRoot.h>

#include "UiPrefs.h"

void MainComponent::wireVoice()
{
    auto& v = voice.host;
    v.status = [this] (const juce::String& t) { setStatus (t); };
    v.activity = [this] (const juce::String& line) { appendActivity (line); };
    v.loopLabOn = [this] { return loopLabOn(); };
    v.promptChanged = [this] { repaint (layout.promptStrip); };
    voice.start (*this, veskdaw::veskdawRoot(), ipcDir, veskdaw::UiPrefs::forUser().voiceFreeDictation());

    auto& t = timeMachine.host;
    t.later = [this] (int ms, std::function<void()> fn) { later (ms, std::move (fn)); };
    t.status = [this] (const juce::String& s) { setStatus (s); };
    t.activity = [this] (const juce::String& line) { appendActivity (line); };
    t.narrate = [this] (int level, const juce::String& s) { narrate (level, s); };
    t.relayout = [this] {
        resized();
        repaint();
    };
    t.play = [this] {
        if (getEdit() != nullptr && ! isPlaying())
            togglePlay();
    };
    t.stopPlayback = [this] { stopPlayback(); };
    t.songReplaced = [this] {
        rebuildEngine (store.song);
        rebuildLanes();
    };
    t.refreshTitle = [this] { refreshTitle(); };
    timeMachine.addTo (*this);
}
