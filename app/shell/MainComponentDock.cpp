// MainComponent: the producer dock under the chat (veskdaw::AskDock) wired to
// the producer session, the empty chat's doors, and the chat column's
// visibility. What each button sends and when it is refused is the producer
// session's.

#include "MainComponent.h"
#include "UiPrefs.h"

void MainComponent::wireDock()
{
    auto& host = producerSession.host;
    host.userLine = [this] (const juce::String& text) { chat.add (veskdaw::ChatPanel::User, text); };
    host.errorCard = [this] (const juce::String& text) { chat.add (veskdaw::ChatPanel::Error, text); };
    host.working = [this] {
        chat.setEngaged (true);
        chat.repaint();
    };

    using PS = veskdaw::ProducerSession;
    auto& d = askDock.host;
    d.verbChip = [this] (int i) { producerSession.verbChip (i); };
    d.colourChip = [this] (int i) { producerSession.colourChip (i); };
    d.restyle = [this] { producerSession.restyle (pickers.genrePick->currentGenre()); };
    d.make = [this] (bool lossless) {
        const int s = primaryTrackHook ? primaryTrackHook() : -1;
        const bool valid = s >= 0 && s < (int) store.song.tracks.size();
        const auto name = valid ? store.song.tracks[(size_t) s].name : juce::String();
        producerSession.make (name, valid && ! store.song.tracks[(size_t) s].audioClips.empty(), lossless);
    };
    d.hum = [this] { producerSession.hum(); };
    d.seedChanged = [] (bool on) { veskdaw::UiPrefs::forUser().saveBool ("seedSkeleton", on); };
    d.moreChanged = [this] (bool open) {
        veskdaw::UiPrefs::forUser().saveBool ("dockMore", open);
        resized();
        repaint();
    };
    std::vector<veskdaw::AskDock::Chip> verbs, colours;
    for (const auto& c : PS::kVerbChips)
        verbs.push_back ({ c.label, c.tooltip });
    for (const auto& c : PS::kColorChips)
        colours.push_back ({ c.label, c.tooltip });
    const auto prefs = veskdaw::UiPrefs::forUser();
    askDock.open (*this, verbs, colours, prefs.loadBool ("seedSkeleton", false),
                  std::getenv ("VESKDAW_SNAPSHOT") == nullptr && prefs.loadBool ("dockMore", false));

    // The empty chat's three doors: bring a song in, make a track, finish this one.
    chat.onDoor = [this] (int door) {
        if (door == 0)
            connectorPick ("in_audio");
        else if (door == 1)
            producerSession.makeTrack (genreBox.getSelectedId() > 1 ? genreBox.getText() : juce::String());
        else
            askDock.finishBtn.onClick();
    };
}

void MainComponent::layoutDock()
{
    const auto& r = layout;
    const bool shown = r.chatControlsVisible;
    askDock.layout ({ r.verbChips, r.colourChips, r.restyleBtn, r.seedBtn, r.makeBtn, r.humBtn, r.finishBtn, r.moreBtn, shown,
                      r.moreControlsVisible });
    // The chat column comes and goes with the Agent toggle.
    for (auto* c : std::initializer_list<juce::Component*> { &chat, &promptBox, &sendBtn, &micBtn })
        c->setVisible (shown);
    conversationDock.contextTray.setVisible (shown);
    if (! shown)
    {
        conversationDock.hide();
        genreBox.setVisible (false);
        modelBox.setVisible (false);
    }
}
