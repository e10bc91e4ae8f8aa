/*
 * Holds the lab's buttons and makes one card button per text of the loop session, in the same
 * order, so a card's position is also its index in the session. Clicks go back to the session by
 * that index, and the lit state is read from it the same way. New cards have no bounds until
 * layout runs, so a rebuild has to be followed by one.
 */
#include "LoopDock.h"

namespace veskdaw
{

LoopDock::LoopDock (LoopSession& s) : session (s)
{
    // A click flips the button's own toggle state, which is what labOn reads.
    labBtn.setClickingTogglesState (true);
    labBtn.setTooltip ("when on, the prompt generates loop variations instead of editing the song");
    crateBtn.setTooltip ("keeper loops with provenance - audition, place, or delete");
}

void LoopDock::addTo (juce::Component& parent)
{
    parent.addChildComponent (labBtn);
    parent.addChildComponent (crateBtn);
    parent.addChildComponent (chips);
}

void LoopDock::rebuildCards (juce::Component& parent)
{
    // From the last down, so a removal does not shift the cards still to go; each leaves the
    // parent before the array deletes it.
    for (int i = cards.size(); --i >= 0;)
    {
        parent.removeChildComponent (cards[i]);
        cards.remove (i);
    }
    const auto texts = session.cardTexts();
    for (int k = 0; k < texts.size(); ++k)
    {
        auto* card = cards.add (new juce::TextButton (texts[k]));
        if (texts[k] == "Keep")
            card->setTooltip ("save the auditioned loop to the crate (with its prompt provenance)");
        card->onClick = [this, k] {
            // Holds its own copies of the dock pointer and k, since the button and its handler may
            // be gone when a deferred click runs.
            auto click = [this, k] { session.clickCard (k); };
            if (later)
                later (click);
            else
                click();
        };
        parent.addAndMakeVisible (card);
    }
    lightCards();
}

void LoopDock::lightCards()
{
    // No notification is sent, so lighting a card does not count as a click on it.
    for (int k = 0; k < cards.size(); ++k)
        if (LoopSession::isLoopCard (cards[k]->getButtonText()))
            cards[k]->setToggleState (session.cardLit (k), juce::dontSendNotification);
}

juce::StringArray LoopDock::cardTexts() const
{
    juce::StringArray out;
    for (auto* card : cards)
        out.add (card->getButtonText());
    return out;
}

std::vector<int> LoopDock::cardTextWidths (const juce::Font& font) const
{
    std::vector<int> widths;
    for (auto* card : cards)
        widths.push_back ((int) font.getStringWidthFloat (card->getButtonText()));
    return widths;
}

void LoopDock::layout (juce::Rectangle<int> lab, bool labVisible, juce::Rectangle<int> crate, bool crateVisible,
                       juce::Rectangle<int> chipsArea, bool chipsVisible,
                       const std::vector<juce::Rectangle<int>>& cardAreas)
{
    labBtn.setBounds (lab);
    labBtn.setVisible (labVisible);
    crateBtn.setBounds (crate);
    crateBtn.setVisible (crateVisible);
    chips.setBounds (chipsVisible ? chipsArea : juce::Rectangle<int>());
    chips.setVisible (chipsVisible);
    // With five cards and three rectangles, cards 0 to 2 are placed and 3 and 4 are hidden with
    // empty bounds.
    for (int k = 0; k < cards.size(); ++k)
    {
        const bool placed = k < (int) cardAreas.size();
        cards[k]->setBounds (placed ? cardAreas[(size_t) k] : juce::Rectangle<int>());
        cards[k]->setVisible (placed);
        cards[k]->toFront (false); // in front of the conversation column
    }
}

} // namespace veskdaw
