// MainComponent: the steps of the idle-time preparation (veskdaw::IdlePrep).
// Each hidden view makes what its first showing would build, for the area
// the window's layout would give it now: the layout input last used, with
// that view shown.

#include "MainComponent.h"

void MainComponent::wirePrepare()
{
    auto shown = [this] (int view) {
        auto in = layoutIn;
        in.mixerVisible = view == 1;
        in.liveGridVisible = view == 2;
        in.scoreVisible = view == 3;
        return veskdaw::ShellLayout::compute (in);
    };
    idlePrep.add ("mixer", [this, shown] { mixDock.prepare (shown (1).mixer); });
    idlePrep.add ("live", [this, shown] { liveDock.prepare (shown (2).liveGrid); });
    // The agent stage's veil, fully faded in over the arrangement, without
    // the take's deck over the prompt row and with it; and the engine room
    // on the stage as it would show now (with the deck while a take waits).
    for (const bool deck : { false, true })
        idlePrep.add (deck ? "agent+deck" : "agent", [this, deck] {
            auto in = layoutIn;
            in.mixerVisible = in.liveGridVisible = in.scoreVisible = false;
            const bool deckNow = in.deckVisible;
            in.chatShown = true;
            in.veilLevel = 1.0f;
            in.deckVisible = deck;
            const auto r = veskdaw::ShellLayout::compute (in);
            stageVeil.prepare (r.stageVeil, r.veilAmount, r.stageRect, r.veilChatRect);
            if (deck == deckNow)
                prepareEngineRoom (r);
        });
    // The lanes as they show again (agent mode off, no other view over
    // them): a body changed while they were hidden is drawn, and every
    // body at the width the other rail would leave them: the Sounds rail
    // (the Files rail while the Sounds rail shows) takes a column of its
    // own, and every lane would be drawn again at its first showing.
    idlePrep.add ("lanes", [this] {
        auto in = layoutIn;
        in.veilLevel = 0.0f;
        in.mixerVisible = in.liveGridVisible = in.scoreVisible = in.pianoRollVisible = false;
        in.soundsOn = ! layoutIn.soundsOn;
        in.filesOn = layoutIn.soundsOn;
        arrangement.prepare (veskdaw::ShellLayout::compute (in).arrangement);
    });
    idlePrep.start();
}
