// MainComponent: the producer's receipts on the two action rails, the patch
// cords from the rails' jacks, the candidate chips in the chat, and the
// model, genre, key and account pickers.

#include "MainComponent.h"
#include "UiPrefs.h"

#include <commands/Theme.h>
#include <producer/PatchCordsFeed.h>
#include <song/PayloadRoot.h>

#include <sys/stat.h>

namespace
{
bool envSetHere (const char* name)
{
    return std::getenv (name) != nullptr;
}
} // namespace

void MainComponent::wireRails()
{
    receiptReader = std::make_unique<veskdaw::ReceiptReader> (receiptsFile);
    receiptReader->startAtEnd();
    candidateWatcher = std::make_unique<veskdaw::CandidateWatcher> (veskdaw::rootExchangeDir().getChildFile ("candidates.json"));
    addChildComponent (railLeft);
    addChildComponent (railRight);
    addChildComponent (patchField);
}

const veskdaw::Song& MainComponent::railSong() const
{
    const auto& t = review->take();
    return t.ghostShown || t.takePending ? t.takeSong : store.song;
}

void MainComponent::pollReceipts()
{
    if (receiptReader == nullptr)
        return;
    for (const auto& card : receiptReader->poll (store.songName))
        (card.songLevel ? railRight : railLeft).addAction (card.kind, card.label, card.target, card.summary, railSong());
}

void MainComponent::pollCandidates()
{
    if (candidateWatcher == nullptr)
        return;
    if (auto row = candidateWatcher->poll (store.songName))
    {
        auto chips = std::make_unique<veskdaw::CandidateChips> (std::move (*row));
        juce::Component::SafePointer<MainComponent> self (this);
        chips->onPick = [self] (const juce::String& track) {
            if (self == nullptr)
                return;
            self->setPromptText (veskdaw::CandidateRow::answerText (track));
            self->sendPrompt();
        };
        chat.addLive (std::move (chips), 48);
    }
}

void MainComponent::freezeChatFlow (int verdict)
{
    railLeft.freeze (verdict);
    railRight.freeze (verdict);
}

void MainComponent::retargetRails()
{
    railLeft.retargetLive (railSong());
    railRight.retargetLive (railSong());
}

void MainComponent::railSelectionChanged (const std::vector<int>& selectedTracks, bool masterOrBusSelected)
{
    railLeft.setSelection (store.song, selectedTracks);
    railRight.showMaster (store.song, masterOrBusSelected);
}

void MainComponent::setAgentMode (bool on)
{
    if (agentMode == on)
        return;
    agentMode = on;
    // The stage veil fades in the tick; the snapshot mode's pictures take the end state.
    if (instantVeil)
        veilLevel = on ? 1.0f : 0.0f;
    if (on)
    {
        agentBtn.setToggleState (true, juce::dontSendNotification);
        setView (0);
        railSelectionChanged ({}, false);
    }
    resized();
    viewSwitch.repaint();
    repaint();
}

void MainComponent::layoutRails()
{
    const auto& r = layout;
    railLeft.setBounds (r.railLeft);
    railRight.setBounds (r.railRight);
    railLeft.setVisible (r.railsVisible);
    railRight.setVisible (r.railsVisible);
    railLeft.setAlpha (r.railAlpha);
    railRight.setAlpha (r.railAlpha);
    patchField.setBounds (r.patchField);
    patchField.setVisible (r.patchFieldVisible);
    if (r.patchFieldVisible)
    {
        patchField.toFront (false);
        patchField.setWires (buildCords());
    }

    genreBox.setBounds (r.genreBox);
    genreBox.setVisible (r.chatControlsVisible && ! r.genreBox.isEmpty());
    modelBox.setBounds (r.modelBox);
    modelBox.setVisible (r.moreControlsVisible && ! r.modelBox.isEmpty());
    keyBtn.setBounds (r.keyBtn);
    keyBtn.setVisible (! r.keyBtn.isEmpty());
    acctBtn.setBounds (r.acctBtn);
    acctBtn.setVisible (! r.acctBtn.isEmpty());
}

std::vector<veskdaw::PatchWire> MainComponent::buildCords()
{
    std::vector<veskdaw::PatchWire> wires;
    const auto field = patchField.getBounds().toFloat();
    veskdaw::CordEnds ends;
    // The engine room's area bounds the cords; while it shows, they end on
    // its machines and its master jack, while the mixer shows on its strips,
    // else every far end hangs free.
    ends.port = layout.factoryPort.toFloat().translated (-field.getX(), -field.getY());
    ends.fieldWidth = field.getWidth();
    ends.fieldHeight = field.getHeight();
    ends.hangFree = true;
    engineRoomCordEnds (ends);
    mixerCordEnds (ends);
    ends.trackColour = [this] (const juce::String& name) -> std::optional<juce::Colour> {
        for (size_t i = 0; i < store.song.tracks.size(); ++i)
            if (store.song.tracks[i].name == name)
                return channelColour (store.song.tracks[i], (int) i);
        return std::nullopt;
    };
    const auto& take = review->take();
    const bool streaming = take.ghostShown && ! take.takePending;
    veskdaw::CordFanOut fan;
    auto feed = [&] (veskdaw::ActionRail& rail, int most) {
        std::vector<veskdaw::CordJack> jacks;
        for (const auto& j : rail.railJacks (most))
        {
            const auto inField = patchField.getLocalArea (&rail.getContent(), j.card->getBounds()).toFloat();
            jacks.push_back ({ inField, j.target, (int) j.kind, j.live, j.pinned });
        }
        veskdaw::feedRailCords (jacks, &rail == &railLeft, patchField.getLocalArea (this, rail.getBounds()).toFloat(), ends, streaming,
                                fan, wires);
    };
    if (railLeft.isVisible())
        feed (railLeft, 5);
    if (railRight.isVisible())
        feed (railRight, 4);
    if (auto p = veskdaw::promptCord (streaming, promptBox.isVisible(),
                                      patchField.getLocalArea (this, promptBox.getBounds()).toFloat(), ends))
        wires.push_back (*p);
    return wires;
}

MainComponent::GhostRailCensus MainComponent::ghostRailCensus() const
{
    GhostRailCensus c;
    const auto fx = railLeft.counts(), master = railRight.counts();
    c.fx = fx.all;
    c.fxLive = fx.producers;
    c.master = master.all;
    c.masterLive = master.producers;
    c.visible = railLeft.isVisible() && railRight.isVisible();
    return c;
}

void MainComponent::tickRails()
{
    railLeft.tick();
    railRight.tick();
    if (patchField.isVisible())
    {
        patchField.setWires (buildCords());
        patchField.tick();
    }
}

//==============================================================================
// Pickers.

void MainComponent::wirePickers()
{
    modelChoice = std::make_unique<veskdaw::ModelChoice> (
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory),
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".codex/models_cache.json"));
    modelChoice->loadCodexModelPicks();
    modelBox.setTitle ("Producer model");
    modelBox.setTooltip ("the producer's model: AUTO = agent routing; an explicit pick rides EVERY ask (GPT = your local "
                         "Codex login; Grok = OpenRouter)");
    int id = 1;
    for (const auto& p : modelChoice->picks())
        modelBox.addItem (p.label, id++);
    modelBox.setSelectedId (1, juce::dontSendNotification);
    modelBox.onChange = [this] {
        const int item = modelBox.getSelectedId();
        const auto& picks = modelChoice->picks();
        if (item >= 1 && item <= (int) picks.size())
            setModelChoice (picks[(size_t) item - 1].id, true);
    };
    modelChoice->restore();
    modelBox.setSelectedId (modelChoice->itemId(), juce::dontSendNotification);
    addChildComponent (modelBox);

    genrePick = std::make_unique<veskdaw::GenrePicker> (
        veskdaw::genreList (veskdaw::veskdawRoot().getChildFile ("agent/genres.json")));
    genreBox.setTitle ("Genre");
    genreBox.setTooltip ("genre: the agent picks from your ask and this box follows its pick - hand-pick to PIN a preference "
                         "for style-open asks ((auto) = unpinned)");
    genreBox.addItem (veskdaw::GenrePicker::autoText, 1);
    for (int i = 0; i < genrePick->genres().size(); ++i)
        genreBox.addItem (genrePick->genres()[i], i + 2);
    genreBox.setSelectedId (1, juce::dontSendNotification);
    genreBox.onChange = [this] {
        if (genreBox.getSelectedId() > 0)
            genrePick->userPick (genreBox.getSelectedId());
        saveGenreForSong();
    };
    addChildComponent (genreBox);

    keyBtn.setTooltip ("producer key (BYOK) - stored locally, never leaves this machine");
    keyBtn.onClick = [this] { promptForKey(); };
    addChildComponent (keyBtn);
    acctBtn.onClick = [this] { showAcctMenu(); };
    addChildComponent (acctBtn);
    refreshAcctButton();
}

void MainComponent::setModelChoice (const juce::String& id, bool announce)
{
    const auto status = modelChoice->setModelChoice (id, announce);
    modelBox.setSelectedId (modelChoice->itemId(), juce::dontSendNotification);
    if (status.isNotEmpty())
        setStatus (status);
}

void MainComponent::showGenre()
{
    const int id = genrePick->selectedId();
    if (id > 0)
        genreBox.setSelectedId (id, juce::dontSendNotification);
    else
        genreBox.setText (genrePick->text(), juce::dontSendNotification);
}

void MainComponent::applyAgentGenre (const juce::String& genre)
{
    genrePick->applyAgentGenre (genre);
    showGenre();
    saveGenreForSong();
}

void MainComponent::saveGenreForSong()
{
    if (store.songName.isEmpty() || envSetHere ("VESKDAW_SANDBOX") || envSetHere ("VESKDAW_SNAPSHOT"))
        return;
    veskdaw::UiPrefs::forUser().saveGenreFor (store.songName, { genrePick->currentGenre(), genrePick->source() });
}

void MainComponent::restoreGenreForSong()
{
    if (genrePick == nullptr)
        return;
    const auto choice = veskdaw::UiPrefs::forUser().genreFor (store.songName);
    genrePick->restore (choice.genre, choice.source);
    showGenre();
}

juce::File MainComponent::producerKeyFile() const
{
    return veskdaw::veskdawRoot().getChildFile ("agent/.byok");
}

void MainComponent::promptForKey()
{
    auto* w = new juce::AlertWindow ("Agent API key (BYOK)",
                                     "Paste your Anthropic API key. Stored ONLY in agent/.byok on this machine;\n"
                                     "the agent uses it for its API calls. Leave empty and Save to remove.",
                                     juce::MessageBoxIconType::NoIcon);
    w->addTextEditor ("key", {}, "sk-ant-...", true);
    w->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    w->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    juce::Component::SafePointer<MainComponent> self (this);
    w->enterModalState (true, juce::ModalCallbackFunction::create ([self, w] (int result) {
                            if (result == 1 && self != nullptr)
                                self->storeKey (w->getTextEditorContents ("key"));
                        }),
                        true);
}

void MainComponent::storeKey (const juce::String& key)
{
    const bool removing = key.trim().isEmpty();
    if (! veskdaw::storeProducerKey (producerKeyFile(), key))
    {
        narrate (2, removing ? "could not remove agent/.byok" : "could not write agent/.byok");
        return;
    }
    appendActivity (removing ? "[ui] BYOK key removed" : "[ui] BYOK key saved - restarting agent");
    sidecar->relaunch();
}

juce::File MainComponent::accountFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/veskdaw/claude_home");
}

void MainComponent::refreshAcctButton()
{
    const bool armed = veskdaw::dawAcctArmed (accountFolder());
    acctBtn.setButtonText (veskdaw::acctButtonText (armed));
    acctBtn.setTooltip (veskdaw::acctButtonTooltip (armed));
}

void MainComponent::showAcctMenu()
{
    refreshAcctButton();
    const auto m = veskdaw::acctMenu (veskdaw::dawAcctArmed (accountFolder()));
    juce::PopupMenu menu;
    menu.addSectionHeader (m.header);
    menu.addItem (1, m.loginItem);
    menu.addItem (2, m.logoutItem, m.logoutEnabled);
    juce::Component::SafePointer<MainComponent> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&acctBtn), [self] (int item) {
        if (self == nullptr)
            return;
        if (item == 1)
            self->loginDawAccount();
        else if (item == 2)
            self->logoutDawAccount();
    });
}

void MainComponent::logoutDawAccount()
{
    veskdaw::logoutDawAccount (accountFolder());
    refreshAcctButton();
    setStatus ("DAW account logged out - runs use the machine's Claude Code login");
}

void MainComponent::loginDawAccount()
{
    // The login runs in a terminal the user opens: the program writes the
    // script and shows the command instead of starting a terminal itself.
    const auto script = veskdaw::writeLoginScript (accountFolder(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    setStatus (veskdaw::loginCommandStatus (script));
    appendActivity ("[ui] " + veskdaw::loginCommandStatus (script));
}

//==============================================================================
// The producer run of the snapshot mode.

void MainComponent::snapAsk (const juce::String& text)
{
    setPromptText (text);
    sendPrompt();
}

void MainComponent::snapStop()
{
    if (runState.busy())
        sendPrompt();
}

void MainComponent::snapKeep()
{
    decideProposal (true);
}

veskdaw::ProducerRunState MainComponent::snapProducerState()
{
    veskdaw::ProducerRunState s;
    const auto& t = review->take();
    s.busy = runState.busy();
    s.ghostShown = t.ghostShown;
    s.takePending = t.takePending;
    s.decisionInFlight = t.decisionInFlight;
    s.songTracks = (int) store.song.tracks.size();
    s.takeTracks = (int) t.takeSong.tracks.size();
    for (auto* rail : { &railLeft, &railRight })
    {
        const auto c = rail->counts();
        s.liveCards += c.live;
        s.keptCards += c.kept;
    }
    s.songFileText = store.songFile.loadFileAsString();
    return s;
}
