// MainComponent: the score view's side of the hub. The page reaches the rest
// of the window only through the callbacks installed here; each note edit of
// the page is one step of the edit runner (scoreBeginEdit before it,
// scoreEndEdit after it), so every gesture is one undo step.

#include "MainComponent.h"

#include <commands/Theme.h>
#include <song/PayloadRoot.h>
#include <song/SongPaths.h>
#include <score/Spelling.h>

void MainComponent::wireScore()
{
    addChildComponent (scorePage);
    scorePage.song = &store.song;
    auto& p = scorePage;
    p.onPreEdit = [this] { scoreBeginEdit(); };
    p.onEdited = [this] { scoreEndEdit(); };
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
    p.onExport = [this] (const juce::String& kind) { scoreExport (kind); };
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
        if (scorePage.isVisible())
        {
            if (! scorePage.takeOnStand)
            {
                scorePage.selectedKeys.clear();
                scorePage.mirrorSelection();
            }
            scorePage.layoutDirty = true;
            scorePage.repaint();
        }
    };
}

void MainComponent::scoreBeginEdit()
{
    editRunner.end();
    editRunner.step (veskdaw::EditKind::view, [] (veskdaw::Song&, veskdaw::Touch& touch) {
        touch();
        return veskdaw::EditOutcome {};
    });
}

void MainComponent::scoreEndEdit()
{
    store.armAutosave();
    engineStale = true;
    editRunner.end();
    for (auto& lane : lanes)
        lane->markDirty();
}

void MainComponent::showScore (bool show)
{
    scoreShown = show;
    if (show)
    {
        if (isRollShown())
            closeRoll();
        for (auto* b : { &mixBtn, &liveBtn })
            if (b->getToggleState())
            {
                b->setToggleState (false, juce::dontSendNotification);
                if (b->onClick)
                    b->onClick();
            }
        scorePage.song = &store.song;
        scorePage.setVisible (true);
        scoreGhostSync();
        if (! scorePage.takeOnStand)
        {
            scorePage.selectedKeys.clear();
            scorePage.mirrorSelection();
        }
        scorePage.layoutDirty = true;
        scorePage.repaint();
    }
    else
    {
        scorePage.song = &store.song;
        scorePage.setVisible (false);
    }
    statusFollowsView();
    resized();
    repaint();
}

void MainComponent::scoreGhostSync()
{
    const auto& take = review->take();
    if (take.takePending || take.auditionTake || take.ghostShown)
    {
        auto marks = score::ghostMarks (take.takeDiff);
        scorePage.setGhosts (&take.takeSong, std::move (marks.added), std::move (marks.removed));
    }
    else
        scorePage.setGhosts (nullptr, {}, {});
}

// Called by the UI tick: the page follows the take as it arrives, is
// auditioned or is cleared.
void MainComponent::scoreTick()
{
    if (! scorePage.isVisible())
        return;
    const auto& take = review->take();
    const bool shown = take.takePending || take.auditionTake || take.ghostShown;
    const auto seen = shown ? score::ghostSignature (take.takeSong, take.takeDiff, take.auditionTake) : juce::String();
    if (seen != scoreTakeSeen || shown != scorePage.takeOnStand)
    {
        scoreTakeSeen = seen;
        scoreGhostSync();
    }
}

void MainComponent::scoreExport (const juce::String& kind)
{
    if (kind == "pdf")
    {
        saveNow();
        const auto file = veskdaw::veskdawRoot().getChildFile ("songs").getChildFile (veskdaw::safeFileStem (store.songName) + "_score.pdf");
        if (scoreExportPdf (file))
            narrate (1, "score PDF -> " + file.getFileName());
        else
            narrate (2, "score PDF failed");
        return;
    }
    // MIDI and MusicXML go out through the connector exports, as the
    // Connectors menu's items do.
    if (kind == "midi")
        exportMidiFile();
    else
        exportVia ("musicxml_export.py", ".musicxml", {});
}

bool MainComponent::scoreExportPdf (const juce::File& file)
{
    return scorePage.exportPdf (file);
}
