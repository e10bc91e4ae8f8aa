/*
 * Joins the loop session to its widgets and sends the lab's prompts to the producer. The session
 * calls back when its cards change or light up, and the Lab and Crate buttons call in from the
 * other side. addTo has to come first for cards to appear, since a rebuild without a parent does
 * nothing.
 */
#include "LoopLab.h"

namespace veskdaw
{

// The dock is built on the session, so session must stay declared before dock.
LoopLab::LoopLab (SongSession& s, ProducerSession& p, Window& w)
    : session (s, w, *this), dock (session), song (s), producer (p), window (w)
{
    session.listen (producer);

    dock.later = [this] (std::function<void()> fn) {
        // A card's click points into the dock, which dies with this lab, so the weak reference is
        // checked just before the click runs.
        juce::WeakReference<LoopLab> self (this);
        auto guarded = [self, fn = std::move (fn)] {
            if (self != nullptr)
                fn();
        };
        window.later (std::move (guarded));
    };
    dock.labBtn.onClick = [this] {
        // The toggle has already flipped when onClick runs, so this is the new state.
        const bool on = labOn();
        window.labChanged (on);
        song.status (on ? "LOOP LAB armed - your next prompt generates 4 loop variations"
                         : "loop lab off - prompts edit the song again");
        window.relayout();
    };
    dock.crateBtn.onClick = [this] { showCrate(); };
}

LoopLab::~LoopLab() = default;

void LoopLab::addTo (juce::Component& p)
{
    parent = &p;
    dock.addTo (p);
}

// The notification is synchronous: the button's onClick has run by the time this returns.
void LoopLab::toggleLab() { dock.labBtn.setToggleState (! labOn(), juce::sendNotificationSync); }

void LoopLab::ask (const PromptAsk& a, const Song& shown, bool seeded, double startBeat, double endBeat)
{
    const auto loopText = loopLabText (a.text, dock.chipsOn());
    const double startBar = seeded ? shown.barAtBeat (startBeat) : 0.0;
    const double endBar = seeded ? shown.barAtBeat (endBeat) : 0.0;
    // The prompt is stored only when the ask was sent; otherwise the session keeps the earlier
    // one.
    if (producer.askLoops (a, loopText, seeded, startBar, endBar) == ProducerSession::AskOutcome::sent)
        session.prompt = loopText;
}

int LoopLab::snapLoops (const juce::StringArray& names, int lit)
{
    if (! labOn())
        toggleLab();
    session.setLoops (names);
    rebuildCards();
    int loops = 0;
    // Only loop cards are counted, so lit 1 means the second loop card, whatever other cards lie
    // between. A value out of range lights none.
    for (auto* card : dock.cards)
        if (LoopSession::isLoopCard (card->getButtonText()))
            card->setToggleState (loops++ == lit, juce::dontSendNotification);
    return loops;
}

void LoopLab::rebuildCards()
{
    if (parent == nullptr)
        return;
    dock.rebuildCards (*parent);
    window.relayout();
}

void LoopLab::showCrate()
{
    const auto files = session.crateFiles();
    juce::PopupMenu menu;
    if (files.isEmpty())
        menu.addItem (1, "(crate is empty - right-click a loop card to keep it)", false);
    using Action = LoopSession::CrateAction;
    for (int i = 0; i < files.size(); ++i)
    {
        juce::PopupMenu sub;
        sub.addItem (LoopSession::crateItemId (i, Action::audition), "Audition (looped)");
        sub.addItem (LoopSession::crateItemId (i, Action::place), "Place into song");
        sub.addItem (LoopSession::crateItemId (i, Action::toSlots), "To launcher slots (new scene)");
        sub.addSeparator();
        sub.addItem (LoopSession::crateItemId (i, Action::remove), "Delete from crate");
        menu.addSubMenu (files[i].getFileNameWithoutExtension(), sub);
    }
    auto options = juce::PopupMenu::Options();
    if (dock.crateBtn.isShowing())
        options = options.withTargetComponent (&dock.crateBtn);
    juce::WeakReference<LoopLab> self (this);
    // The call returns at once and the pick comes later, as 0 when the menu is dismissed. The file
    // list is captured so that an id still means the file it was made for, even if the folder
    // changed meanwhile.
    menu.showMenuAsync (options,
                        [self, files] (int id) {
                            if (self != nullptr)
                                self->session.crateMenuPick (id, files);
                        });
}

} // namespace veskdaw
