/*
 * Exercises the proposal deck, its badge and its items bar without a desktop window or a real
 * timer, by reading rectangles, text, painted pixels and callback results. The deck tests share a
 * rig in which deck and badge read one fake clock. Time moves only when a test adds to that clock,
 * and a following tick() lets the deck act on it, so fades can be stopped halfway. State goes in
 * through calls such as setMode, setTake and applyControls; presses go in by calling the controls'
 * own handlers, and come out through the deck's callbacks.
 */
#include "producer/PropItemsBar.h"
#include "producer/ProposalDeck.h"
#include "producer/SurgicalBadge.h"

#include "commands/look/Theme.h"
#include "song/SongJson.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// A parse failure is recorded as a test failure but does not stop the test: the caller still gets
// whatever is in v.
juce::var json (const char* text)
{
    juce::var v;
    EXPECT_TRUE (parseJsonText (juce::String (text), v));
    return v;
}

// Compares each colour channel on its own within tol. Alpha is left out, so a half-transparent
// pixel can still match an opaque colour.
bool near (juce::Colour a, juce::Colour b, int tol = 40)
{
    return std::abs (a.getRed() - b.getRed()) <= tol && std::abs (a.getGreen() - b.getGreen()) <= tol
           && std::abs (a.getBlue() - b.getBlue()) <= tol;
}

// The deck and its own controls, all on one fake clock.
struct DeckRig
{
    // Must stay the first member: JUCE has to be running before the deck below is constructed and
    // until after it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    double now = 10000.0;
    ProposalDeck deck;
    // These references point into the deck's own children, so they have to be declared after it.
    SurgicalBadge& badge = deck.getBadge();
    juce::TextButton &audition = deck.getAuditionButton(), &explain = deck.getExplainButton(),
                     &keep = deck.getKeepButton(), &pass = deck.getPassButton();
    PropItemsBar& items = deck.getItemsBar();
    juce::StringArray reasons;
    int exited = 0;

    // The clocks go in before setMode (2), so that the entry fade starts on fake time; settle()
    // then carries it to the end and each test begins with a fully shown deck in mode 2.
    DeckRig (int w = 900, int h = 44)
    {
        deck.clock = [this] { return now; };
        badge.clock = [this] { return now; };
        deck.onReason = [this] (const juce::String& s) { reasons.add (s); };
        deck.onExited = [this] { ++exited; };
        // The deck places only what is visible, so the four buttons are switched on by hand to get
        // the full row.
        for (juce::Component* c : { (juce::Component*) &audition, (juce::Component*) &explain, (juce::Component*) &keep,
                                    (juce::Component*) &pass })
            c->setVisible (true);
        deck.setVisible (true);
        deck.setSize (w, h);
        deck.setMode (2);
        settle();
    }
    // A step of 1000 is longer than the entry and exit fades, so one tick afterwards finishes
    // whichever is running.
    void settle()
    {
        now += 1000.0;
        deck.tick();
    }
    // Scale 1 makes one image pixel equal one deck coordinate, so the tests can look up colours at
    // layout positions.
    juce::Image shot() { return deck.createComponentSnapshot (deck.getLocalBounds(), true, 1.0f); }
};
} // namespace

TEST (SurgicalBadge, VerdictTextColourAndFlash)
{
    juce::ScopedJuceInitialiser_GUI gui;
    double now = 1000.0;
    SurgicalBadge b;
    b.clock = [&] { return now; };
    b.tick();

    EXPECT_FALSE (b.setVerdict (json ("{\"clean\": true}")));
    EXPECT_FALSE (b.isVisible());
    EXPECT_TRUE (b.setVerdict (json ("{\"note_changes\": 3}")));
    EXPECT_TRUE (b.isVisible());
    EXPECT_EQ (b.getColour(), theme::good);
    EXPECT_TRUE (b.isFlashing());
    // The flash ends by the clock alone: isFlashing() turns false here without a tick.
    now += 600.0;
    EXPECT_FALSE (b.isFlashing());
    b.setVerdict (json ("{\"note_changes\": 3}")); // same text: no second flash
    EXPECT_FALSE (b.isFlashing());
    // A different text starts a new flash even though the clock has not moved since the last
    // check.
    b.setVerdict (json ("{\"clean\": false, \"out_of_scope\": [\"a\"]}"));
    EXPECT_TRUE (b.isFlashing());
    EXPECT_EQ (b.getColour(), theme::warn);
    EXPECT_EQ (b.getTooltip(), "OUT OF SCOPE:\na");

    b.setVerdict (json ("{\"note_changes\": 9, \"touched_tracks\": [\"A very long track name that goes on and on\"]}"));
    // The preferred width stays between 90 and 250 however long the track name is.
    EXPECT_GE (b.preferredWidth(), 90);
    EXPECT_LE (b.preferredWidth(), 250);

    // the pill is painted in its colour once the flash is over
    now += 1000.0;
    b.setBounds (0, 0, 160, 24);
    b.setVerdict (json ("{\"note_changes\": 2}"));
    // The new verdict text has just started another flash, so the clock must move again before the
    // snapshot or the flash colour would be sampled.
    now += 1000.0;
    const auto img = b.createComponentSnapshot (b.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (near (img.getPixelAt (8, 12), theme::good.brighter (0.3f), 60)) << img.getPixelAt (8, 12).toString();
    EXPECT_EQ (img.getPixelAt (80, 1).getAlpha(), 0); // above the pill
}

TEST (ProposalDeck, LayoutRightToLeft)
{
    DeckRig r;
    r.badge.setVisible (true);
    // Showing a child does not make JUCE lay out its parent again, so the layout is run by hand.
    r.deck.resized();
    // Placement starts 10 px from the right edge: 900 - 10 - 68 = 822. The height of 28 is centred
    // in 44, which leaves 8 above and below.
    EXPECT_EQ (r.pass.getBounds(), juce::Rectangle<int> (822, 8, 68, 28));
    EXPECT_EQ (r.keep.getX(), 746);
    EXPECT_EQ (r.audition.getX(), 642);
    EXPECT_EQ (r.explain.getX(), 568);
    // The default slot of 150 ends at the explain button: 568 - 150 = 418. The last 4 px stay free
    // as a gap, which leaves 146.
    EXPECT_EQ (r.badge.getBounds(), juce::Rectangle<int> (418, 10, 146, 24)); // no width yet: 150
    EXPECT_EQ (r.deck.getChipZone(), juce::Rectangle<int> (8, 6, 408, 32));
    EXPECT_EQ (r.deck.layoutTruth(), "chipR=416 aud=642 acc=746 rej=822 ok=1");

    r.audition.setVisible (false); // the badge keeps its width of 146
    r.deck.resized();
    // The chip zone's right edge moves from 416 to 524, by 108: the audition slot gives 746 - 642
    // = 104, and the badge's slot shrinks by 4, from the default 150 to its present width of 146.
    EXPECT_EQ (r.deck.layoutTruth(), "chipR=524 aud=off acc=746 rej=822 ok=1");

    // with the items bar: under the header
    r.items.setVisible (true);
    // The new size triggers the layout by itself. The bar starts 1 px below the 44 px header and
    // is 900 - 2 * 14 = 872 wide.
    r.deck.setSize (900, 66);
    EXPECT_EQ (r.items.getBounds(), juce::Rectangle<int> (14, 45, 872, 20));
}

TEST (ProposalDeck, PassNoteBoxAndPresets)
{
    DeckRig r;
    r.deck.setTake (3, 1, 2, { { "Bass +3", {}, 0 } }, {});
    r.deck.armReject();
    EXPECT_TRUE (r.deck.isRejectArmed());
    // Arming widens the pass button from 68 to 96.
    EXPECT_EQ (r.pass.getWidth(), 96);
    ASSERT_EQ (r.deck.getPresetRects().size(), 4u);
    const auto& p = r.deck.getPresetRects();
    for (size_t i = 0; i + 1 < p.size(); ++i)
        EXPECT_LT (p[i].getRight(), p[i + 1].getX()); // in order, with gaps
    EXPECT_LE (p[3].getRight(), r.deck.getChipZone().getRight());
    EXPECT_FALSE (r.deck.getNoteBox().getBounds().isEmpty());
    EXPECT_LT (r.deck.getNoteBox().getRight(), p[0].getX());

    // a click on a preset, Enter in the note box
    const auto c = p[2].getCentre();
    r.deck.releaseAt (c);
    r.deck.releaseAt (r.deck.getChipZone().getPosition()); // not on a preset
    r.deck.getNoteBox().setText ("less hats");
    // The label is changed by hand so that the check below can show that sending a reason resets
    // it.
    r.pass.setButtonText ("SEND NOTE");
    r.deck.getNoteBox().onReturnKey();
    EXPECT_EQ (r.reasons.joinIntoString ("|"), "too busy|less hats");
    EXPECT_EQ (r.pass.getButtonText(), "PASS"); // a given reason settles the pass

    // Escape closes it; so does any mode but 2
    r.deck.getNoteBox().onEscapeKey();
    EXPECT_FALSE (r.deck.isRejectArmed());
    EXPECT_EQ (r.deck.getNoteBox().getText(), "");
    r.deck.armReject();
    r.deck.setMode (3);
    EXPECT_FALSE (r.deck.isRejectArmed());
    // With the reject disarmed a preset press sends nothing, so the count stays at the two reasons
    // given earlier.
    r.deck.pressPreset (0);
    EXPECT_EQ (r.reasons.size(), 2);
}

TEST (ProposalDeck, PillsFollowThePillRule)
{
    DeckRig r;
    juce::StringArray nine, ten;
    // Puts s0 to s8 in one list and s9 in the other; adding the first to the second then gives ten
    // entries. Nine sections make one joined pill, ten make none.
    for (int i = 0; i < 10; ++i)
        (i < 9 ? nine : ten).add ("s" + juce::String (i));
    ten.addArray (nine);
    r.deck.setTake (0, 0, 0, {}, ten);
    EXPECT_TRUE (r.deck.pills().empty());
    r.deck.setTake (0, 0, 0, {}, nine);
    ASSERT_EQ (r.deck.pills().size(), 1u);
    EXPECT_EQ (r.deck.pills()[0].text, nine.joinIntoString (" > "));

    // a chip too long for what is left is skipped; a shorter one after it still fits
    DeckRig n (600);
    // The counts come first as their own pill, "+2 / -0"; with both counts at 0, as above, there
    // is no such pill.
    n.deck.setTake (2, 0, 0, { { "A chip with a very very long name indeed", {}, 0 }, { "Bass", {}, 1 } }, {});
    const auto pills = n.deck.pills();
    ASSERT_EQ (pills.size(), 2u);
    EXPECT_EQ (pills[0].text, "+2 / -0");
    EXPECT_EQ (pills[1].text, "Bass");
    for (const auto& p : pills)
        EXPECT_LE (p.rect.getRight(), (float) n.deck.getChipZone().getRight());

    // A chip is painted in its track's channel colour: the track's own, else its palette slot.
    DeckRig c;
    c.deck.setTake (0, 0, 0, { { "Keys", "#ff0000", 3 }, { "Pad", {}, 3 } }, {});
    ASSERT_EQ (c.deck.pills().size(), 2u);
    EXPECT_EQ (c.deck.pills()[0].colour, juce::Colour (0xffff0000));
    EXPECT_EQ (c.deck.pills()[1].colour, theme::trackColour (3));
}

TEST (ProposalDeck, ModeColoursAndReadout)
{
    EXPECT_EQ (ProposalDeck::modeColour (1), theme::accentB);
    EXPECT_EQ (ProposalDeck::modeColour (2), theme::accent);
    EXPECT_EQ (ProposalDeck::modeColour (3), theme::good);
    // A second value of 3 gives the bad colour even with the first at -6. With it at 0 the first
    // decides: -0.5 warns, -3 is good.
    EXPECT_EQ (ProposalDeck::earsColour (-6.0, 3), theme::bad);
    EXPECT_EQ (ProposalDeck::earsColour (-0.5, 0), theme::warn);
    EXPECT_EQ (ProposalDeck::earsColour (-3.0, 0), theme::good);

    for (int m : { 1, 2, 3 })
    {
        // A fresh rig for each mode, settled after the change, keeps one mode's fade from tinting
        // the next sample.
        DeckRig r;
        r.deck.setMode (m);
        r.settle();
        const auto img = r.shot();
        // the core of the mode dot is the mode colour itself
        const auto zone = r.deck.getChipZone();
        const auto px = img.getPixelAt (zone.getX() + 9, zone.getCentreY());
        EXPECT_TRUE (near (px, ProposalDeck::modeColour (m), 12)) << m << " " << px.toString();
    }

    DeckRig e; // the readout takes the right end of the chip zone
    e.deck.setEars (-0.5, 0, -9.0);
    e.deck.setTake (4, 0, 0, {}, {});
    e.settle();
    // The readout keeps 192 px of the zone for itself, so pills must end before that.
    EXPECT_LE (e.deck.pills()[0].rect.getRight(), (float) e.deck.getChipZone().getRight() - 192.0f);
}

TEST (ProposalDeck, EntryAndExit)
{
    DeckRig r;
    EXPECT_EQ (r.deck.getAlpha(), 1.0f);
    // Mode 0 only starts the exit; onExited waits until the fade has run out.
    r.deck.setMode (0);
    EXPECT_TRUE (r.deck.isExiting());
    EXPECT_EQ (r.exited, 0);
    r.now += 80.0;
    r.deck.tick();
    EXPECT_LT (r.deck.getAlpha(), 1.0f);
    r.now += 200.0;
    r.deck.tick();
    // A second tick after the end shows that onExited is called once and not on each later tick.
    r.deck.tick();
    EXPECT_EQ (r.exited, 1);
    EXPECT_EQ (r.deck.getMode(), 0);
    EXPECT_FALSE (r.deck.isExiting());

    r.deck.setMode (1); // comes back faded in
    EXPECT_EQ (r.deck.getAlpha(), 0.0f);
    // 115 is about halfway through the entry fade, hence the loose range around 0.5.
    r.now += 115.0;
    r.deck.tick();
    EXPECT_GT (r.deck.getAlpha(), 0.3f);
    EXPECT_LT (r.deck.getAlpha(), 0.7f);
}

TEST (PropItemsBar, PillsClicksAndLabels)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EXPECT_EQ (PropItemsBar::labelOf ("added|Pad"), "+ Pad");
    EXPECT_EQ (PropItemsBar::labelOf ("removed|Keys"), "- Keys");
    EXPECT_EQ (PropItemsBar::labelOf ("settings|song settings"), "song settings");
    // The part before the bar picks the colour, but a dropped item takes the danger colour
    // whatever its kind.
    EXPECT_EQ (PropItemsBar::colourOf ("changed|Bass", false), theme::accent);
    EXPECT_EQ (PropItemsBar::colourOf ("added|Pad", true), theme::bad);
    EXPECT_EQ (PropItemsBar::colourOf ("settings|song settings", false), theme::warn);

    PropItemsBar bar;
    std::vector<int> toggled;
    bar.onToggle = [&] (int i) { toggled.push_back (i); };
    const juce::StringArray items { "changed|Bassline", "changed|Keyboards", "added|Strings section", "settings|song settings" };
    bar.setSize (1000, 20);
    bar.setItems (items, { 1 });
    ASSERT_EQ (bar.pillRects().size(), 4u);
    // Read while the bar is wide enough for all four pills, because the third has no rectangle
    // once the bar is narrowed.
    const int third = bar.pillRects()[2].getX();

    bar.setSize (third + 40, 20); // too narrow for the third pill
    // A pill that does not fit is left out whole, not cut, and the place where it would start no
    // longer answers to clicks.
    ASSERT_EQ (bar.pillRects().size(), 2u);
    EXPECT_EQ (bar.itemAt ({ third + 10, 10 }), -1);
    EXPECT_EQ (bar.itemAt (bar.pillRects()[1].getCentre()), 1);

    // a dropped pill is painted dim with the cross in the danger colour
    const auto img = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
    const auto kept = img.getPixelAt (bar.pillRects()[0].getX() + 2, 10);
    const auto dropped = img.getPixelAt (bar.pillRects()[1].getX() + 2, 10);
    // Only the alpha is compared, since the two pills also differ in colour.
    EXPECT_GT (kept.getAlpha(), dropped.getAlpha());
}

TEST (ProposalDeck, ControlsAppliedAndPressesForwarded)
{
    DeckRig rig;
    auto& deck = rig.deck;
    // Hidden first, so that any button seen later was shown by applyControls and not by the rig.
    for (juce::Component* c : { (juce::Component*) &rig.audition, (juce::Component*) &rig.explain,
                                (juce::Component*) &rig.keep, (juce::Component*) &rig.pass })
        c->setVisible (false);

    ReviewControls c;
    c.keepText = "KEEP (2)";
    c.auditionText = "Audition: on";
    c.buttonsVisible = true;
    c.auditionVisible = true;
    c.explainVisible = false;
    c.keepEnabled = false;
    c.passEnabled = true;
    c.auditionEnabled = true;
    c.itemsBarVisible = true;
    deck.applyControls (c, { "changed|Bass", "added|Pad" }, { 1 });

    EXPECT_EQ (rig.keep.getButtonText(), "KEEP (2)");
    EXPECT_EQ (rig.audition.getButtonText(), "Audition: on");
    EXPECT_TRUE (rig.keep.isVisible() && rig.pass.isVisible() && rig.audition.isVisible());
    EXPECT_FALSE (rig.explain.isVisible());
    EXPECT_FALSE (rig.keep.isEnabled());
    EXPECT_TRUE (rig.pass.isEnabled());
    EXPECT_TRUE (rig.items.isVisible());
    // Buttons that came with the controls are placed inside the deck at once.
    EXPECT_FALSE (rig.keep.getBounds().isEmpty());
    EXPECT_TRUE (deck.getLocalBounds().contains (rig.keep.getBounds()));
    EXPECT_EQ (rig.keep.getParentComponent(), &deck);

    // Each control's press reaches its own callback, and only that one.
    juce::StringArray pressed;
    deck.onKeep = [&] { pressed.add ("keep"); };
    deck.onPass = [&] { pressed.add ("pass"); };
    deck.onAudition = [&] { pressed.add ("audition"); };
    deck.onExplain = [&] { pressed.add ("explain"); };
    deck.onItemToggle = [&] (int i) { pressed.add ("item" + juce::String (i)); };
    // The order differs from the one in which the callbacks were set, so a crossed connection
    // would show in the joined text. The handlers are called directly, which also reaches the
    // hidden explain button.
    rig.pass.onClick();
    rig.keep.onClick();
    rig.explain.onClick();
    rig.audition.onClick();
    rig.items.onToggle (1);
    EXPECT_EQ (pressed.joinIntoString (","), "pass,keep,explain,audition,item1");

    // The keeping state follows the flag both ways, so a later applyControls with it off clears
    // it.
    c.deckKeeping = true;
    deck.applyControls (c, {}, {});
    EXPECT_TRUE (deck.isKeeping());
    c.deckKeeping = false;
    c.buttonsVisible = false;
    deck.applyControls (c, {}, {});
    EXPECT_FALSE (deck.isKeeping());
    EXPECT_FALSE (rig.keep.isVisible());
}

TEST (ProposalDeck, FollowsTheReviewAndAsksForALayoutWhenItComesOrGoes)
{
    DeckRig r;
    // Shown with a take: the badge takes the verdict, no new layout needed.
    EXPECT_FALSE (r.deck.followReview (2, json ("{\"note_changes\": 3}")));
    EXPECT_EQ (r.badge.getWidth(), r.badge.preferredWidth());
    EXPECT_GT (r.badge.getWidth(), 0);
    // Hidden while a take is there (before the window placed it): lay out.
    r.deck.setVisible (false);
    EXPECT_TRUE (r.deck.followReview (2, json ("{\"note_changes\": 3}")));
    r.deck.setVisible (true);
    // The take gone: always a layout, and the deck leaves.
    EXPECT_TRUE (r.deck.followReview (0, {}));
    // The deck is still fading out at this point; the review's end does not remove it at once.
    EXPECT_TRUE (r.deck.isExiting());
}

TEST (ProposalDeck, LeavingDisarmsTheReject)
{
    DeckRig r;
    EXPECT_FALSE (r.deck.isRejectArmed());
    r.deck.armReject();
    EXPECT_TRUE (r.deck.isRejectArmed());
    // Losing the take disarms the reject just as Escape does, so an armed pass cannot carry over
    // to the next take.
    EXPECT_TRUE (r.deck.followReview (0, {}));
    EXPECT_FALSE (r.deck.isRejectArmed());
}
