// MainComponent: the score view's side of the hub. The panel group
// (app/score/page/ScoreDock) shows the page and follows the take; the page
// reaches the rest of the window only through the callbacks installed here.

#include "MainComponent.h"

#include <commands/Theme.h>

veskdaw::ScoreDock::Host MainComponent::scoreHost()
{
    veskdaw::ScoreDock::Host h;
    h.take = [this] {
        const auto& take = review->take();
        if (take.takePending || take.auditionTake || take.ghostShown)
            return veskdaw::ScoreDock::TakeOnShow { &take.takeSong, &take.takeDiff, take.auditionTake };
        return veskdaw::ScoreDock::TakeOnShow {};
    };
    h.closeOtherViews = [this] {
        if (isRollShown())
            closeRoll();
        if (mainView.pick (veskdaw::MainView::arrange))
        {
            statusFollowsView();
            resized();
        }
    };
    h.relayout = [this] {
        statusFollowsView();
        resized();
        repaint();
    };
    h.saveNow = [this] { return saveNow(); };
    h.songName = [this] { return store.songName; };
    h.narrate = [this] (int level, const juce::String& text) { narrate (level, text); };
    h.exportMidi = [this] { exportMidiFile(); };
    h.exportMusicXml = [this] { exportVia ("musicxml_export.py", ".musicxml", {}); };
    return h;
}

void MainComponent::wireScore()
{
    addChildComponent (scorePage);
    auto& p = scorePage;
    // Each note edit of the page is one step of the edit runner, so every
    // gesture is one undo step.
    p.onPreEdit = [this] {
        editRunner.end();
        editRunner.step (veskdaw::EditKind::view, [] (veskdaw::Song&, veskdaw::Touch& touch) {
            touch();
            return veskdaw::EditOutcome {};
        });
    };
    p.onEdited = [this] {
        store.armAutosave();
        engineStale = true;
        editRunner.end();
        for (auto& lane : lanes)
            lane->markDirty();
    };
    p.onAudition = [this] (int track, int pitch, float velocity) {
        if (auto* e = getEdit())
        {
            const auto tracks = engine::getAudioTracks (*e);
            if (track >= 0 && track < (int) tracks.size())
                tracks[(size_t) track]->playGuideNote (pitch, juce::jlimit (1, 127, juce::roundToInt (velocity * 127.0f)), true);
        }
    };
    p.onAuditionStop = [this] {
        if (auto* e = getEdit())
            for (auto* t : engine::getAudioTracks (*e))
                t->turnOffGuideNotes();
    };
    p.onSelection = [this] (std::map<int, std::set<size_t>> sel) {
        arrangement.showSelectedNotes (sel);
        refreshContextChips();
    };
    p.onPrompt = [this] (const juce::String& text) {
        promptBox.setText (text);
        sendPrompt();
    };
    p.trackColour = [this] (int i) {
        const auto& tracks = store.song.tracks;
        return i >= 0 && i < (int) tracks.size() ? ::channelColour (tracks[(size_t) i], i) : theme::accent;
    };
    p.getPlayhead = [this] {
        auto* e = getEdit();
        return e != nullptr ? quarterAtTime (e->getTransport().getPosition()) : -1.0;
    };
    p.isPlaying = [this] { return getEdit() != nullptr && isPlaying(); };
    p.titleText = [this] { return store.songName; };
    // The beat goes through the shown song's meter and the engine's tempo
    // sequence, the conversion the transport itself uses.
    p.seekTo = [this] (double beat) {
        if (auto* e = getEdit())
        {
            e->getTransport().setPosition (timeAtQuarter (juce::jmax (0.0, beat)));
            lcd.repaint();
        }
    };
    p.loopRange = [this] { return std::pair<double, double> (loopRange.start, loopRange.end); };
    p.setMuted = [this] (int i, bool on) {
        if (i >= 0 && i < (int) store.song.tracks.size())
            setGroupFlag (i, 1, on, false);
    };
    p.setSoloed = [this] (int i, bool on) {
        if (i >= 0 && i < (int) store.song.tracks.size())
            setGroupFlag (i, 1, on, true);
    };
    p.isMuted = [this] (int i) { return updater->mutedTracks.count (i) > 0; };
    p.isSoloed = [this] (int i) { return updater->soloTracks.count (i) > 0; };

    // Undo and redo replace the song under the page: its selection goes.
    auto afterUndo = store.hooks.afterUndoRedo;
    store.hooks.afterUndoRedo = [this, afterUndo] {
        if (afterUndo)
            afterUndo();
        scoreDock.songReplaced();
    };
}
