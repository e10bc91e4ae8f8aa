// MainComponent: the score view's host. The panel group
// (app/score/page/ScoreDock) shows the page, follows the take and carries
// the page's edits, auditions and seeks to the song session; what it asks
// of the rest of the window is answered here.

#include "MainComponent.h"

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
    h.narrate = [this] (int level, const juce::String& text) { narrate (level, text); };
    h.exportMidi = [this] { exportMidiFile(); };
    h.exportMusicXml = [this] { exportVia ("musicxml_export.py", ".musicxml", {}); };
    h.lanesDirty = [this] {
        for (auto& lane : lanes)
            lane->markDirty();
    };
    h.selection = [this] (std::map<int, std::set<size_t>> sel) {
        arrangement.showSelectedNotes (sel);
        refreshContextChips();
    };
    h.prompt = [this] (const juce::String& text) {
        promptBox.setText (text);
        sendPrompt();
    };
    h.seeked = [this] { lcd.repaint(); };
    h.loopRange = [this] { return std::pair<double, double> (loopRange.start, loopRange.end); };
    h.mixFlag = [this] (int track, bool on, bool solo) { setGroupFlag (track, 1, on, solo); };
    return h;
}
