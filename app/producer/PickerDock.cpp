#include "PickerDock.h"

namespace veskdaw
{

void PickerDock::open (juce::Component& parent, const juce::File& appData, const juce::File& codexCatalogue,
                       const juce::File& payloadRoot, const juce::File& accountDir)
{
    keyFile = payloadRoot.getChildFile ("agent/.byok");
    accountFolder = accountDir;

    modelChoice = std::make_unique<ModelChoice> (appData, codexCatalogue);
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
    parent.addChildComponent (modelBox);

    genrePick = std::make_unique<GenrePicker> (genreList (payloadRoot.getChildFile ("agent/genres.json")));
    genreBox.setTitle ("Genre");
    genreBox.setTooltip ("genre: the agent picks from your ask and this box follows its pick - hand-pick to PIN a preference "
                         "for style-open asks ((auto) = unpinned)");
    genreBox.addItem (GenrePicker::autoText, 1);
    for (int i = 0; i < genrePick->genres().size(); ++i)
        genreBox.addItem (genrePick->genres()[i], i + 2);
    genreBox.setSelectedId (1, juce::dontSendNotification);
    genreBox.onChange = [this] {
        if (genreBox.getSelectedId() > 0)
            genrePick->userPick (genreBox.getSelectedId());
        saveGenre();
    };
    parent.addChildComponent (genreBox);

    keyBtn.setTooltip ("producer key (BYOK) - stored locally, never leaves this machine");
    keyBtn.onClick = [this] { promptForKey(); };
    parent.addChildComponent (keyBtn);
    acctBtn.onClick = [this] { showAcctMenu(); };
    parent.addChildComponent (acctBtn);
    refreshAcctButton();
}

void PickerDock::layout (const Areas& a)
{
    genreBox.setBounds (a.genre);
    genreBox.setVisible (a.genreVisible && ! a.genre.isEmpty());
    modelBox.setBounds (a.model);
    modelBox.setVisible (a.modelVisible && ! a.model.isEmpty());
    keyBtn.setBounds (a.key);
    keyBtn.setVisible (! a.key.isEmpty());
    acctBtn.setBounds (a.acct);
    acctBtn.setVisible (! a.acct.isEmpty());
}

void PickerDock::follow (const FollowEvents& on)
{
    on ("genre", [this] (const ProducerEvent& ev) {
        const auto genre = ev.text ("genre");
        if (genrePick->agentGenreDiffers (genre))
        {
            applyAgentGenre (genre);
            window.activity ("[ui] genre: " + genre + " (" + ev.text ("source", "agent") + ")");
        }
    });
}

void PickerDock::setModelChoice (const juce::String& id, bool announce)
{
    const auto status = modelChoice->setModelChoice (id, announce);
    modelBox.setSelectedId (modelChoice->itemId(), juce::dontSendNotification);
    if (status.isNotEmpty())
        window.status (status);
}

std::optional<juce::String> PickerDock::takeFable (const juce::String& trimmedText)
{
    const auto fable = parseFableAsk (trimmedText, modelChoice->currentId());
    if (! fable.isFable)
        return trimmedText;
    if (fable.toggleOnly || modelChoice->currentId() != fable.pick)
        setModelChoice (fable.pick, true);
    if (fable.toggleOnly)
        return std::nullopt;
    return fable.text;
}

void PickerDock::showGenre()
{
    const int id = genrePick->selectedId();
    if (id > 0)
        genreBox.setSelectedId (id, juce::dontSendNotification);
    else
        genreBox.setText (genrePick->text(), juce::dontSendNotification);
}

void PickerDock::applyAgentGenre (const juce::String& genre)
{
    genrePick->applyAgentGenre (genre);
    showGenre();
    saveGenre();
}

void PickerDock::saveGenre()
{
    window.saveGenre (genrePick->currentGenre(), genrePick->source());
}

void PickerDock::restoreGenre()
{
    if (genrePick == nullptr)
        return;
    const auto [genre, source] = window.loadGenre();
    genrePick->restore (genre, source);
    showGenre();
}

void PickerDock::promptForKey()
{
    auto* w = new juce::AlertWindow ("Agent API key (BYOK)",
                                     "Paste your Anthropic API key. Stored ONLY in agent/.byok on this machine;\n"
                                     "the agent uses it for its API calls. Leave empty and Save to remove.",
                                     juce::MessageBoxIconType::NoIcon);
    w->addTextEditor ("key", {}, "sk-ant-...", true);
    w->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    w->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    juce::Component::SafePointer<juce::Component> alive (&keyBtn);
    w->enterModalState (true, juce::ModalCallbackFunction::create ([this, alive, w] (int result) {
                            if (result == 1 && alive != nullptr)
                                storeKey (w->getTextEditorContents ("key"));
                        }),
                        true);
}

void PickerDock::storeKey (const juce::String& key)
{
    const bool removing = key.trim().isEmpty();
    if (! storeProducerKey (keyFile, key))
    {
        window.error (removing ? "could not remove agent/.byok" : "could not write agent/.byok");
        return;
    }
    window.activity (removing ? "[ui] BYOK key removed" : "[ui] BYOK key saved - restarting agent");
    window.relaunchProducer();
}

void PickerDock::refreshAcctButton()
{
    const bool armed = dawAcctArmed (accountFolder);
    acctBtn.setButtonText (acctButtonText (armed));
    acctBtn.setTooltip (acctButtonTooltip (armed));
}

void PickerDock::showAcctMenu()
{
    refreshAcctButton();
    const auto m = acctMenu (dawAcctArmed (accountFolder));
    juce::PopupMenu menu;
    menu.addSectionHeader (m.header);
    menu.addItem (1, m.loginItem);
    menu.addItem (2, m.logoutItem, m.logoutEnabled);
    juce::Component::SafePointer<juce::Component> alive (&acctBtn);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&acctBtn), [this, alive] (int item) {
        if (alive == nullptr)
            return;
        if (item == 1)
            loginDawAccount();
        else if (item == 2)
            logoutDawAccount();
    });
}

void PickerDock::logoutDawAccount()
{
    veskdaw::logoutDawAccount (accountFolder);
    refreshAcctButton();
    window.status ("DAW account logged out - runs use the machine's Claude Code login");
}

void PickerDock::loginDawAccount()
{
    // The login runs in a terminal the user opens: the program writes the
    // script and shows the command instead of starting a terminal itself.
    // The whole command goes on the clipboard and into the chat (where it
    // wraps and can be selected); the status line may be too short for it.
    const auto script = writeLoginScript (accountFolder, juce::File::getSpecialLocation (juce::File::tempDirectory));
    juce::SystemClipboard::copyTextToClipboard (loginCommand (script));
    window.status ("DAW login: the command is on the clipboard and in the chat - paste it into a terminal");
    window.activity ("[ui] " + loginCommandStatus (script));
}

} // namespace veskdaw
