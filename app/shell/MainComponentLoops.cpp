// MainComponent: the loop lab's wiring. The "Lab" toggle and its constraint
// chips shape the next ask; the producer's "loops" event becomes the loop
// cards at the top of the conversation column; a card auditions its loop in
// place of the song, "-> Song" places it, "Keep" keeps it in the crate, "X"
// takes the cards away. The "Crate" button lists the kept loops. What any of
// it does to the song and the engine is the loop session's.

#include "MainComponent.h"

#include <commands/Theme.h>
#include <loops/LoopDock.h>
#include <loops/LoopSession.h>
#include <producer/AskContext.h>
#include <song/PayloadRoot.h>

#include <engine/model/Engine.h>

struct MainComponent::LoopParts
{
    explicit LoopParts (veskdaw::SongSession& s) : session (s, {}), dock (session) {}

    veskdaw::LoopSession session;
    veskdaw::LoopDock dock;
};

void MainComponent::LoopPartsDeleter::operator() (LoopParts* p) const
{
    delete p;
}

namespace
{} // namespace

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

    auto& d = p.dock;
    d.later = [this] (std::function<void()> fn) {
        later (0, [this, fn = std::move (fn)] {
            if (loopParts != nullptr)
                fn();
        });
    };
    d.labBtn.onClick = [this] {
        const bool on = loopLabOn();
        promptBox.setHint (veskdaw::promptHint ((float) promptBox.getWidth(), micBtn.isActive(), micBtn.getState(),
                                                micBtn.getPendingJobs(), on));
        setStatus (on ? "LOOP LAB armed - your next prompt generates 4 loop variations"
                      : "loop lab off - prompts edit the song again");
        resized();
        repaint();
    };
    d.crateBtn.onClick = [this] { showCrate(); };
    d.addTo (*this);
}

void MainComponent::dropLoops()
{
    loopParts.reset();
}

bool MainComponent::loopLabOn() const
{
    return loopParts != nullptr && loopParts->dock.labOn();
}

void MainComponent::toggleLoopLab()
{
    if (loopParts != nullptr)
        loopParts->dock.labBtn.setToggleState (! loopLabOn(), juce::sendNotificationSync);
}

juce::StringArray MainComponent::loopCardTexts() const
{
    return loopParts != nullptr ? loopParts->dock.cardTexts() : juce::StringArray();
}

juce::Button* MainComponent::loopCard (int k) const
{
    return loopParts != nullptr ? loopParts->dock.cards[k] : nullptr;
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
    const auto loopText = veskdaw::loopLabText (ask.text, loopParts->dock.chipsOn());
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
    loopParts->dock.rebuildCards (*this);
    resized();
    repaint();
}

void MainComponent::lightLoopCards()
{
    if (loopParts != nullptr)
        loopParts->dock.lightCards();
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
    if (loopParts->dock.crateBtn.isShowing())
        options = options.withTargetComponent (&loopParts->dock.crateBtn);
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
    const auto font = theme::ui (12.5f);
    in.loopCardTextWidths = loopParts->dock.cardTextWidths (font);
    in.labChipTextWidths = loopParts->dock.chipTextWidths (font);
}

void MainComponent::layoutLoops()
{
    if (loopParts == nullptr)
        return;
    const auto& r = layout;
    loopParts->dock.layout (r.labBtn, r.moreControlsVisible && ! r.labBtn.isEmpty(), r.crateBtn,
                            r.moreControlsVisible && ! r.crateBtn.isEmpty(), r.labChips, r.labChipsVisible, r.loopCards);
}
