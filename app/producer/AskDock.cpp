/*
 * Creates the dock's buttons and passes their clicks on to the Window, which decides what is sent.
 * open fills the rows with chips made from the two lists, restores the remembered toggles and
 * attaches the rows to the parent. Apart from the "..." toggle, the buttons start hidden and
 * appear when the rows are placed.
 */
#include "AskDock.h"

namespace veskdaw
{

// Meant to be called once per dock, since the chips are appended to the arrays without clearing
// them.
void AskDock::open (juce::Component& parent, const std::vector<Chip>& verbs, const std::vector<Chip>& colours, bool seedOn,
                    bool moreOpenNow)
{
    for (int i = 0; i < (int) verbs.size(); ++i)
    {
        auto* b = verbChips.add (new juce::TextButton (verbs[(size_t) i].label));
        b->setTooltip (verbs[(size_t) i].tooltip);
        // The index is captured by value, so each chip reports its own position in the list it
        // came from.
        b->onClick = [this, i] { window.verbChip (i); };
        rows.addChildComponent (b);
    }
    for (int i = 0; i < (int) colours.size(); ++i)
    {
        auto* b = colourChips.add (new juce::TextButton (colours[(size_t) i].label));
        b->setTooltip (colours[(size_t) i].tooltip);
        b->onClick = [this, i] { window.colourChip (i); };
        rows.addChildComponent (b);
    }

    restyleBtn.setTooltip ("RESTYLE: morph THIS song to the genre picked in the genre box - every note stays, the sound and "
                           "feel swap (zero tokens)");
    restyleBtn.onClick = [this] { window.restyle(); };
    finishBtn.setTooltip ("the full production chain: arrange, harmonize, transitions, mix, master - proposal");
    finishBtn.onClick = [this] {
        // Finds the chip when clicked and runs its handler, so FINISH sends the same verb index as
        // the chip: 2 if "Finish" is third in the list. Without such a chip the click does
        // nothing.
        for (auto* chip : verbChips)
            if (chip->getButtonText() == "Finish" && chip->onClick)
            {
                chip->onClick();
                break;
            }
    };
    makeBtn.setComponentID ("primary");
    makeBtn.setTooltip ("MAKE: turn the selected track's AUDIO into editable MIDI (the opposite of HUM; zero tokens). "
                        "shift+click = SPECTRAL CAPTURE: reconstruction MIDI + byte-exact residual");
    // Shift is read at the moment of the click.
    makeBtn.onClick = [this] { window.make (juce::ModifierKeys::currentModifiers.isShiftDown()); };
    humBtn.setComponentID ("primary");
    humBtn.setTooltip ("sing a wordless topline over the lead (zero tokens)");
    humBtn.onClick = [this] { window.hum(); };
    bringSongBtn.setTooltip ("bring a song - any mp3/wav lands as an editable session");
    bringSongBtn.onClick = [this] { window.bringSong(); };
    seedBtn.setClickingTogglesState (true);
    seedBtn.setTooltip ("seed: the next ask starts from a seeded skeleton");
    seedBtn.setToggleState (seedOn, juce::dontSendNotification);
    seedBtn.onClick = [this] { window.seedChanged (seedBtn.getToggleState()); };
    for (auto* b : { &restyleBtn, &finishBtn, &makeBtn, &humBtn, &seedBtn, &bringSongBtn })
        rows.addChildComponent (b);
    rows.addAndMakeVisible (moreBtn);
    parent.addAndMakeVisible (rows);
    moreBtn.setClickingTogglesState (true);
    moreOpen = moreOpenNow;
    // Restoring the state sends no notification, so opening the dock does not report a change to
    // the window.
    moreBtn.setToggleState (moreOpen, juce::dontSendNotification);
    moreBtn.setTooltip ("more producer controls: model, loop lab, verbs, colours, restyle, seed");
    moreBtn.onClick = [this] {
        // Updated before the window is told, so isMoreOpen already gives the new state when the
        // window lays out again.
        moreOpen = moreBtn.getToggleState();
        window.moreChanged (moreOpen);
    };
}

juce::Button& AskDock::button (const juce::String& name) noexcept
{
    // The match is exact and case-sensitive, and chips are not searched: "Finish" returns the
    // "..." button.
    for (auto* b : { &restyleBtn, &finishBtn, &makeBtn, &humBtn, &seedBtn, &bringSongBtn })
        if (b->getButtonText() == name)
            return *b;
    return moreBtn;
}

} // namespace veskdaw
