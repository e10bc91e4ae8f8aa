// MainComponent: the loop lab's wiring. The "Lab" toggle and its constraint
// chips shape the next ask; the producer's "loops" event becomes the loop
// cards at the top of the conversation column; a card auditions its loop in
// place of the song, "-> Song" places it, "Keep" keeps it in the crate, "X"
// takes the cards away. The "Crate" button lists the kept loops. What any of
// it does to the song and the engine is the loop session's.

#include "MainComponent.h"

#include <commands/Theme.h>
#include <loops/LoopSession.h>
#include <producer/AskContext.h>
#include <song/PayloadRoot.h>

#include <engine/model/Engine.h>

struct MainComponent::LoopParts
{
    explicit LoopParts (veskdaw::SongSession& s) : session (s, {}) {}

    veskdaw::LoopSession session;
    juce::OwnedArray<juce::TextButton> cards;
    juce::TextButton labBtn { "Lab" }, crateBtn { "Crate" };
    juce::OwnedArray<juce::TextButton> labChips;
};

void MainComponent::LoopPartsDeleter::operator() (LoopParts* p) const
{
    delete p;
}

namespace
{
int textWidth (const juce::String& text)
{
    return (int) theme::ui (12.5f).getStringWidthFloat (text);
}
} // namespace

//==============================================================================
void MainComponent::wireLoops()
{
    loopParts.reset (new LoopParts (songSession));
    auto& p = *loopParts;
    auto& s = p.session;
    s.songs = veskdaw::songsDir();
    s.crate = veskdaw::loops::crateFolder (veskdaw::veskdawRoot());
    s.engine = engine.get();

    auto& h = s.host;
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    h.status = [this] (const juce::String& line) { setStatus (line); };
    h.stopPlayback = [this] { stopPlayback(); };
    h.playing = [this] { playBtn.setButtonText ("Stop"); };
    h.cardsChanged = [this] { buildLoopCards(); };
    h.cardsLit = [this] { lightLoopCards(); };
    h.crateChanged = [this] { populateBrowser(); };
    h.showLiveGrid = [this] {
        if (currentView() != 2)
            setView (2);
    };
    s.listen (producerSession);

    p.labBtn.setClickingTogglesState (true);
    p.labBtn.setTooltip ("when on, the prompt generates loop variations instead of editing the song");
    p.labBtn.onClick = [this] {
        const bool on = loopLabOn();
        promptBox.setHint (veskdaw::promptHint ((float) promptBox.getWidth(), micBtn.isActive(), micBtn.getState(),
                                                micBtn.getPendingJobs(), on));
        setStatus (on ? "LOOP LAB armed - your next prompt generates 4 loop variations"
                      : "loop lab off - prompts edit the song again");
        resized();
        repaint();
    };
    p.crateBtn.setTooltip ("keeper loops with provenance - audition, place, or delete");
    p.crateBtn.onClick = [this] { showCrate(); };
    addChildComponent (p.labBtn);
    addChildComponent (p.crateBtn);

    for (const auto& label : veskdaw::LoopSession::labChips())
    {
        auto* chip = p.labChips.add (new juce::TextButton (label));
        chip->setClickingTogglesState (true);
        addChildComponent (chip);
        if (const auto rival = veskdaw::LoopSession::labChipRival (label); rival.isNotEmpty())
            chip->onClick = [this, chip, rival] {
                if (! chip->getToggleState())
                    return;
                for (auto* c : loopParts->labChips)
                    if (c->getButtonText() == rival)
                        c->setToggleState (false, juce::dontSendNotification);
            };
    }
}

void MainComponent::dropLoops()
{
    loopParts.reset();
}

bool MainComponent::loopLabOn() const
{
    return loopParts != nullptr && loopParts->labBtn.getToggleState();
}

void MainComponent::toggleLoopLab()
{
    if (loopParts != nullptr)
        loopParts->labBtn.setToggleState (! loopLabOn(), juce::sendNotificationSync);
}

juce::StringArray MainComponent::loopCardTexts() const
{
    juce::StringArray out;
    if (loopParts != nullptr)
        for (auto* card : loopParts->cards)
            out.add (card->getButtonText());
    return out;
}

juce::Button* MainComponent::loopCard (int k) const
{
    return loopParts != nullptr ? loopParts->cards[k] : nullptr;
}

bool MainComponent::loopAuditioning() const
{
    return loopParts != nullptr && loopParts->session.auditioning();
}

juce::File MainComponent::crateDir() const
{
    return veskdaw::loops::crateFolder (veskdaw::veskdawRoot());
}

//==============================================================================
// The ask.

void MainComponent::sendLoopAsk (const veskdaw::PromptAsk& ask)
{
    if (loopParts == nullptr)
        return;
    juce::StringArray chipsOn;
    for (auto* chip : loopParts->labChips)
        if (chip->getToggleState())
            chipsOn.add (chip->getButtonText());
    const auto loopText = veskdaw::loopLabText (ask.text, chipsOn);
    // The bars of the loop region, in the song the transport shows.
    const bool seeded = loopRange.valid();
    const double startBar = seeded ? shownSong().barAtBeat (loopRange.start) : 0.0;
    const double endBar = seeded ? shownSong().barAtBeat (loopRange.end) : 0.0;
    if (producerSession.askLoops (ask, loopText, seeded, startBar, endBar) == veskdaw::ProducerSession::AskOutcome::sent)
        loopParts->session.prompt = loopText;
}

//==============================================================================
// The cards.

void MainComponent::buildLoopCards()
{
    if (loopParts == nullptr)
        return;
    auto& p = *loopParts;
    for (int i = p.cards.size(); --i >= 0;)
    {
        removeChildComponent (p.cards[i]);
        p.cards.remove (i);
    }
    const auto texts = p.session.cardTexts();
    for (int k = 0; k < texts.size(); ++k)
    {
        auto* card = p.cards.add (new juce::TextButton (texts[k]));
        if (texts[k] == "Keep")
            card->setTooltip ("save the auditioned loop to the crate (with its prompt provenance)");
        // A click may take every card away (its own button with it): it runs
        // from the message loop, after the button's handler has returned.
        card->onClick = [this, k] {
            later (0, [this, k] {
                if (loopParts != nullptr)
                    loopParts->session.clickCard (k);
            });
        };
        addAndMakeVisible (card);
    }
    lightLoopCards();
    resized();
    repaint();
}

void MainComponent::lightLoopCards()
{
    if (loopParts == nullptr)
        return;
    auto& p = *loopParts;
    for (int k = 0; k < p.cards.size(); ++k)
        if (veskdaw::LoopSession::isLoopCard (p.cards[k]->getButtonText()))
            p.cards[k]->setToggleState (p.session.cardLit (k), juce::dontSendNotification);
}

void MainComponent::loopsAfterStop()
{
    if (loopParts != nullptr)
        loopParts->session.endAudition();
}

void MainComponent::auditionLoop (int index)
{
    if (loopParts != nullptr)
        loopParts->session.auditionLoop (index);
}

void MainComponent::auditionCrateFile (const juce::File& file)
{
    if (loopParts != nullptr)
        loopParts->session.auditionCrateFile (file);
}

void MainComponent::placeLoopFromFile (const juce::File& file)
{
    if (loopParts != nullptr)
        loopParts->session.placeLoopFromFile (file);
}

void MainComponent::loopToSlots (const juce::File& file)
{
    if (loopParts != nullptr)
        loopParts->session.loopToSlots (file);
}

bool MainComponent::placeLoopIntoTrack (int lane, const juce::File& file, double beat)
{
    return loopParts != nullptr && loopParts->session.placeLoopIntoTrack (lane, file, beat);
}

void MainComponent::placeLoop()
{
    if (loopParts != nullptr)
        loopParts->session.placeLoop();
}

void MainComponent::dismissLoops()
{
    if (loopParts != nullptr)
        loopParts->session.dismissLoops();
}

void MainComponent::keepInCrate (int index)
{
    if (loopParts != nullptr)
        loopParts->session.keepInCrate (index);
}

//==============================================================================
// The crate menu.

void MainComponent::showCrate()
{
    if (loopParts == nullptr)
        return;
    const auto files = loopParts->session.crateFiles();
    juce::PopupMenu menu;
    if (files.isEmpty())
        menu.addItem (1, "(crate is empty - right-click a loop card to keep it)", false);
    using Action = veskdaw::LoopSession::CrateAction;
    for (int i = 0; i < files.size(); ++i)
    {
        juce::PopupMenu sub;
        sub.addItem (veskdaw::LoopSession::crateItemId (i, Action::audition), "Audition (looped)");
        sub.addItem (veskdaw::LoopSession::crateItemId (i, Action::place), "Place into song");
        sub.addItem (veskdaw::LoopSession::crateItemId (i, Action::toSlots), "To launcher slots (new scene)");
        sub.addSeparator();
        sub.addItem (veskdaw::LoopSession::crateItemId (i, Action::remove), "Delete from crate");
        menu.addSubMenu (files[i].getFileNameWithoutExtension(), sub);
    }
    auto options = juce::PopupMenu::Options();
    if (loopParts->crateBtn.isShowing())
        options = options.withTargetComponent (&loopParts->crateBtn);
    juce::Component::SafePointer<MainComponent> self (this);
    menu.showMenuAsync (options, [self, files] (int id) {
        if (self != nullptr && self->loopParts != nullptr)
            self->loopParts->session.crateMenuPick (id, files);
    });
}

//==============================================================================
// Layout: the cards' and chips' widths in, their rectangles out.

void MainComponent::loopLayoutInput (veskdaw::ShellLayout::Input& in) const
{
    if (loopParts == nullptr)
        return;
    in.labOn = loopLabOn();
    for (auto* card : loopParts->cards)
        in.loopCardTextWidths.push_back (textWidth (card->getButtonText()));
    for (auto* chip : loopParts->labChips)
        in.labChipTextWidths.push_back (textWidth (chip->getButtonText()));
}

void MainComponent::layoutLoops()
{
    if (loopParts == nullptr)
        return;
    auto& p = *loopParts;
    const auto& r = layout;
    p.labBtn.setBounds (r.labBtn);
    p.labBtn.setVisible (r.moreControlsVisible && ! r.labBtn.isEmpty());
    p.crateBtn.setBounds (r.crateBtn);
    p.crateBtn.setVisible (r.moreControlsVisible && ! r.crateBtn.isEmpty());
    for (int i = 0; i < p.labChips.size(); ++i)
    {
        const bool placed = r.labChipsVisible && i < (int) r.labChips.size();
        p.labChips[i]->setBounds (placed ? r.labChips[(size_t) i] : juce::Rectangle<int>());
        p.labChips[i]->setVisible (placed);
    }
    for (int k = 0; k < p.cards.size(); ++k)
    {
        const bool placed = k < (int) r.loopCards.size();
        p.cards[k]->setBounds (placed ? r.loopCards[(size_t) k] : juce::Rectangle<int>());
        p.cards[k]->setVisible (placed);
        p.cards[k]->toFront (false); // in front of the conversation column
    }
}
