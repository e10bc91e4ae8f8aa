// MainComponent: the producer dock under the chat - the verb and colour
// chips, Restyle, FINISH, MAKE, HUM and SEED, and the empty chat's doors.
// What each sends and when it is refused is the producer session's; this
// file makes the buttons, places them and narrates into the chat.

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
    for (int i = 0; i < (int) std::size (PS::kVerbChips); ++i)
    {
        auto* b = verbChipBtns.add (new juce::TextButton (PS::kVerbChips[i].label));
        b->setTooltip (PS::kVerbChips[i].tooltip);
        b->onClick = [this, i] { producerSession.verbChip (i); };
        addChildComponent (b);
    }
    for (int i = 0; i < (int) std::size (PS::kColorChips); ++i)
    {
        auto* b = colourChipBtns.add (new juce::TextButton (PS::kColorChips[i].label));
        b->setTooltip (PS::kColorChips[i].tooltip);
        b->onClick = [this, i] { producerSession.colourChip (i); };
        addChildComponent (b);
    }

    restyleBtn.setTooltip ("RESTYLE: morph THIS song to the genre picked in the genre box - every note stays, the sound and "
                           "feel swap (zero tokens)");
    restyleBtn.onClick = [this] { producerSession.restyle (genrePick->currentGenre()); };
    finishBtn.setTooltip ("the full production chain: arrange, harmonize, transitions, mix, master - proposal");
    finishBtn.onClick = [this] {
        for (auto* chip : verbChipBtns)
            if (chip->getButtonText() == "Finish" && chip->onClick)
            {
                chip->onClick();
                break;
            }
    };
    makeBtn.setComponentID ("primary");
    makeBtn.setTooltip ("MAKE: turn the selected track's AUDIO into editable MIDI (the opposite of HUM; zero tokens). "
                        "shift+click = SPECTRAL CAPTURE: reconstruction MIDI + byte-exact residual");
    makeBtn.onClick = [this] { makeFromSelection(); };
    humBtn.setComponentID ("primary");
    humBtn.setTooltip ("sing a wordless topline over the lead (zero tokens)");
    humBtn.onClick = [this] { producerSession.hum(); };
    seedBtn.setClickingTogglesState (true);
    seedBtn.setTooltip ("seed: the next ask starts from a seeded skeleton");
    seedBtn.setToggleState (loadUiPrefBool ("seedSkeleton", false), juce::dontSendNotification);
    seedBtn.onClick = [this] { saveUiPrefBool ("seedSkeleton", seedBtn.getToggleState()); };
    for (auto* b : { &restyleBtn, &finishBtn, &makeBtn, &humBtn, &seedBtn, &moreBtn })
        addChildComponent (b);
    moreBtn.setClickingTogglesState (true);
    moreOpen = std::getenv ("VESKDAW_SNAPSHOT") == nullptr && loadUiPrefBool ("dockMore", false);
    moreBtn.setToggleState (moreOpen, juce::dontSendNotification);
    moreBtn.setTooltip ("more producer controls: model, loop lab, verbs, colours, restyle, seed");
    moreBtn.onClick = [this] {
        moreOpen = moreBtn.getToggleState();
        saveUiPrefBool ("dockMore", moreOpen);
        resized();
        repaint();
    };

    // The empty chat's three doors: bring a song in, make a track, finish this one.
    chat.onDoor = [this] (int door) {
        if (door == 0)
            connectorPick ("in_audio");
        else if (door == 1)
            producerSession.makeTrack (genreBox.getSelectedId() > 1 ? genreBox.getText() : juce::String());
        else
            finishBtn.onClick();
    };
}

juce::Button& MainComponent::getDockButton (const juce::String& name) noexcept
{
    for (auto* b : { &restyleBtn, &finishBtn, &makeBtn, &humBtn, &seedBtn })
        if (b->getButtonText() == name)
            return *b;
    return moreBtn;
}

void MainComponent::makeFromSelection()
{
    const int s = primaryTrackHook ? primaryTrackHook() : -1;
    const bool valid = s >= 0 && s < (int) store.song.tracks.size();
    const auto name = valid ? store.song.tracks[(size_t) s].name : juce::String();
    const bool hasAudio = valid && ! store.song.tracks[(size_t) s].audioClips.empty();
    producerSession.make (name, hasAudio, juce::ModifierKeys::currentModifiers.isShiftDown());
}

void MainComponent::layoutDock()
{
    const auto& r = layout;
    const bool shown = r.chatControlsVisible, more = r.moreControlsVisible;
    auto place = [] (juce::Component& c, juce::Rectangle<int> area, bool visible) {
        c.setBounds (area);
        c.setVisible (visible && ! area.isEmpty());
    };
    for (int i = 0; i < verbChipBtns.size(); ++i)
        place (*verbChipBtns[i], i < (int) r.verbChips.size() ? r.verbChips[(size_t) i] : juce::Rectangle<int>(), more);
    for (int i = 0; i < colourChipBtns.size(); ++i)
        place (*colourChipBtns[i], i < (int) r.colourChips.size() ? r.colourChips[(size_t) i] : juce::Rectangle<int>(), more);
    place (restyleBtn, r.restyleBtn, more);
    place (seedBtn, r.seedBtn, more);
    place (makeBtn, r.makeBtn, shown);
    place (humBtn, r.humBtn, shown);
    place (finishBtn, r.finishBtn, shown);
    place (moreBtn, r.moreBtn, shown);
    // The chat column comes and goes with the Agent toggle.
    for (auto* c : std::initializer_list<juce::Component*> { &chat, &promptBox, &sendBtn, &contextTray, &micBtn })
        c->setVisible (shown);
    if (! shown)
    {
        attachBtn.setVisible (false);
        attachTray.setVisible (false);
        genreBox.setVisible (false);
        chatsBtn.setVisible (false);
        modelBox.setVisible (false);
    }
}
