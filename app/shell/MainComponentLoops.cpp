// MainComponent: the loop lab's wiring. The loop lab (loops/LoopLab) owns
// the loop session and the dock of its buttons, chips and cards; the window
// gives it the common stop, the play button, the prompt's hint, the layout,
// the rail's crate shelf and the clip grid.

#include "MainComponent.h"

#include <commands/Theme.h>
#include <song/PayloadRoot.h>

#include <engine/model/Engine.h>

void MainComponent::wireLoops()
{
    veskdaw::LoopLab::Host h;
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    h.status = [this] (const juce::String& line) { setStatus (line); };
    h.stopPlayback = [this] { stopPlayback(); };
    h.playing = [this] { playBtn.setButtonText ("Stop"); };
    h.crateChanged = [this] { library->populateBrowser(); };
    h.showLiveGrid = [this] {
        if (currentView() != 2)
            setView (2);
    };
    h.relayout = [this] {
        resized();
        repaint();
    };
    h.labChanged = [this] (bool on) {
        promptBox.setHint (veskdaw::promptHint ((float) promptBox.getWidth(), micBtn.isActive(), micBtn.getState(),
                                                micBtn.getPendingJobs(), on));
    };
    h.later = [this] (std::function<void()> fn) { later (0, std::move (fn)); };
    loopLab = std::make_unique<veskdaw::LoopLab> (songSession, producerSession, h);
    auto& s = loopLab->session;
    s.songs = veskdaw::songsDir();
    s.crate = veskdaw::loops::crateFolder (veskdaw::veskdawRoot());
    s.engine = engine.get();
    loopLab->addTo (*this);
}

void MainComponent::sendLoopAsk (const veskdaw::PromptAsk& ask)
{
    loopLab->ask (ask, shownSong(), loopRange.valid(), loopRange.start, loopRange.end);
}

// Layout: the cards' and chips' widths in, their rectangles out.
void MainComponent::loopLayoutInput (veskdaw::ShellLayout::Input& in) const
{
    if (loopLab == nullptr)
        return;
    in.labOn = loopLabOn();
    const auto font = theme::ui (12.5f);
    in.loopCardTextWidths = loopLab->dock.cardTextWidths (font);
    in.labChipTextWidths = loopLab->dock.chipTextWidths (font);
}

void MainComponent::layoutLoops()
{
    if (loopLab == nullptr)
        return;
    const auto& r = layout;
    loopLab->dock.layout (r.labBtn, r.moreControlsVisible && ! r.labBtn.isEmpty(), r.crateBtn,
                          r.moreControlsVisible && ! r.crateBtn.isEmpty(), r.labChips, r.labChipsVisible, r.loopCards);
}
