// MainComponent: what follows the selection. The lanes' and the roll's
// selection reach the ask's context, the context tray's chips, the action
// rails' selection cards, the MIDI input's track and the inline ask.

#include "MainComponent.h"

#include <producer/AskContext.h>

void MainComponent::wireSelection()
{
    primaryTrackHook = [this] { return laneSel.primary; };

    addChildComponent (inlineAsk);
    inlineAsk.status = [this] (const juce::String& t) { setStatus (t); };
    inlineAsk.onAsk = [this] (const juce::String& t) {
        setPromptText (t);
        sendPrompt();
    };
    inlineAsk.onOpenChanged = [this] (bool open) {
        if (! open && isShowing())
            grabKeyboardFocus();
        repaint();
    };
}

void MainComponent::showInlineAsk()
{
    // The ask is about the roll's picked notes while the roll shows, else
    // about the lanes'; it opens at the first of them.
    const bool inRoll = roll.isVisible();
    const int count = inRoll ? (int) roll.selection.size() : laneSel.noteCount();
    const auto anchor = inRoll ? roll.getBounds().getTopLeft().translated (24, 24)
                               : laneEdits.selectionAnchor().value_or (ruler.getBounds().getBottomLeft().translated (230, 12));
    inlineAsk.open (count, anchor, getLocalBounds().reduced (4));
}

void MainComponent::addSelectionContext (veskdaw::AskContext& ctx) const
{
    rollDock.addContext (ctx);
    laneSel.addContext (ctx);
    addBrowserContext (ctx);
    ctx.master = mixerView.pointedAtMaster;
    if (rackPanel.isVisible())
        ctx.fxPointedJson = rackPanel.pointedSelectionJson();
}

juce::StringArray MainComponent::selectionChips() const
{
    auto chips = laneSel.chips (store.song, roll.isVisible() ? roll.track : -1, (int) roll.selection.size());
    addBrowserChip (chips);
    return chips;
}

void MainComponent::followSelection()
{
    // The rails' selection cards and the MIDI input follow the picked tracks.
    if (! pickWatch.changed (laneSel))
        return;
    rails.selectionChanged (std::vector<int> (laneSel.tracks.begin(), laneSel.tracks.end()), false);
    midiDock.followTrack (laneSel.primary);
}
