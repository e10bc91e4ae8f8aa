/*
 * Runs the take's review strip: buttons, badge, change pills, ears meter, items bar and the reject
 * note. Setters record state with a clock() stamp; paint turns the time since each stamp into
 * motion, and tick moves the fades on, finishes exits and asks for repaints. followReview is the
 * way in for a mode: a non-zero mode shows the deck, while zero starts an exit that keeps the old
 * mode until finishExit resets it and calls onExited. resized sets chipZone and presetRects, on
 * which painting, pills and hit tests rely, so a change of visible children needs a new layout.
 */
#include "producer/ProposalDeck.h"
#include <song/RunSettings.h>

#include "commands/look/Theme.h"

#include <cmath>

namespace veskdaw
{

namespace
{
float smooth (double u)
{
    const float v = (float) juce::jlimit (0.0, 1.0, u);
    return v * v * (3.0f - 2.0f * v);
}
} // namespace

// The words go out unchanged as the reason. The count of four is also fixed in pressPreset and
// resized, so the three must change together.
const char* const ProposalDeck::presets[4] = { "too bright", "wrong groove", "too busy", "not the vibe" };

void ProposalDeck::applyControls (const ReviewControls& c, const juce::StringArray& takeItems,
                                  const std::set<int>& droppedItems)
{
    keepButton.setButtonText (c.keepText);
    passButton.setButtonText (c.passText);
    auditionButton.setButtonText (c.auditionText);
    explainButton.setButtonText (c.explainText);
    keepButton.setVisible (c.buttonsVisible);
    passButton.setVisible (c.buttonsVisible);
    auditionButton.setVisible (c.auditionVisible);
    explainButton.setVisible (c.explainVisible);
    keepButton.setEnabled (c.keepEnabled);
    passButton.setEnabled (c.passEnabled);
    auditionButton.setEnabled (c.auditionEnabled);
    explainButton.setEnabled (c.explainEnabled);
    itemsBar.setItems (takeItems, droppedItems);
    itemsBar.setVisible (c.itemsBarVisible);
    // Both calls can be repeated with every update: startKeeping returns early when already
    // keeping.
    if (c.deckKeeping)
        startKeeping();
    else
        endKeeping();
    // Showing or hiding a child does not lay out its parent, and resized gives hidden children no
    // space, so the strip is laid out again here. A hidden deck is laid out when setMode brings it
    // in.
    if (isVisible())
        resized();
}

bool ProposalDeck::instant()
{
    // In a still-frame run the animations take their end values at once, so a picture does not
    // depend on when it was taken.
    return runSettings().stillFrames();
}

ProposalDeck::ProposalDeck()
{
    for (auto* c : std::initializer_list<juce::Component*> { &badge, &explainButton, &auditionButton, &keepButton,
                                                             &passButton, &itemsBar })
        addChildComponent (c);
    keepButton.setComponentID ("keep");
    passButton.setComponentID ("pass");
    keepButton.setTooltip ("keep the take: it becomes the song");
    passButton.setTooltip ("pass the take: the song stays as it is");
    // The wrappers read the callbacks at click time, so the owner may set them after construction
    // or leave them empty.
    keepButton.onClick = [this] { if (onKeep) onKeep(); };
    passButton.onClick = [this] { if (onPass) onPass(); };
    auditionButton.onClick = [this] { if (onAudition) onAudition(); };
    explainButton.onClick = [this] { if (onExplain) onExplain(); };
    itemsBar.onToggle = [this] (int i) { if (onItemToggle) onItemToggle (i); };

    noteBox.setTextToShowWhenEmpty ("give it a note - one line teaches the producer; Enter sends, Esc keeps deciding",
                                    theme::textMute);
    noteBox.onReturnKey = [this] { giveReason (noteBox.getText()); };
    noteBox.onEscapeKey = [this] { disarmReject(); };
    addChildComponent (noteBox);
    // Clicks on the deck's bare areas pass through to what lies beneath, while its children still
    // get theirs. armReject changes this for as long as the presets show.
    setInterceptsMouseClicks (false, true);
}

juce::Colour ProposalDeck::modeColour (int m)
{
    return m == 1 ? theme::accentB : m == 3 ? theme::good : theme::accent;
}

juce::Colour ProposalDeck::earsColour (double peak, int clips)
{
    // One clip outweighs the peak: a peak of -0.5 with no clips warns, -1.0 is good, and either
    // with a clip is bad.
    return clips >= 1 ? theme::bad : peak > -0.95 ? theme::warn : theme::good;
}

juce::Colour ProposalDeck::currentModeColour (double t) const
{
    const auto to = modeColour (mode);
    // There is no colour to blend from when the deck has just appeared, as prevMode is then 0.
    if (instant() || prevMode == 0)
        return to;
    return modeColour (prevMode).interpolatedWith (to, smooth ((t - modeChangedMs) / 220.0));
}

//==============================================================================
bool ProposalDeck::followReview (int m, const juce::var& surgicalVerdict)
{
    setMode (m);
    if (m == 0)
        clearTake();
    badge.setVerdict (surgicalVerdict);
    badge.setSize (badge.preferredWidth(), 24);
    setBadgeWidth (badge.preferredWidth());
    // An exit still running counts as shown, so the deck is not hidden in the middle of its fade.
    const bool shown = mode != 0 || exiting;
    // True asks the caller to act: the visibility no longer matches, or the review has ended.
    return shown != isVisible() || m == 0;
}

void ProposalDeck::setMode (int m)
{
    if (m == 0)
    {
        beginExit();
        return;
    }
    // The same mode again is ignored, except during an exit, where it goes on and brings the deck
    // back.
    if (m == mode && ! exiting)
        return;

    // Cancels a running exit. The mode is still non-zero then, so the entrance is not replayed and
    // the next tick raises the alpha again.
    exiting = exitNotified = false;
    const double now = clock();
    if (mode == 0)
    {
        appearedMs = now;
        if (! instant())
        {
            setAlpha (0.0f);
            // lastAlpha mirrors the alpha that was set; tick compares against it to decide whether
            // to call setAlpha.
            lastAlpha = 0.0f;
        }
    }
    if (m != mode)
    {
        prevMode = mode;
        modeChangedMs = now;
    }
    mode = m;
    // The reject note belongs to mode 2, so a move to another mode closes it and clears its text.
    if (m != 2)
        disarmReject();
    resized();
    repaint();
}

void ProposalDeck::beginExit()
{
    if (mode == 0 || exiting)
        return;
    exiting = true;
    exitNotified = false;
    exitStartMs = clock();
    disarmReject();
    // Still frames finish the exit here instead of waiting for ticks to run the fade.
    if (instant())
        finishExit();
    else
        repaint();
}

void ProposalDeck::finishExit()
{
    // The state is reset and the alpha restored before onExited runs, so the callback finds a deck
    // at rest and may hide it or set a new mode. exitNotified is set first too, which keeps the
    // notice to one per exit.
    exiting = false;
    mode = prevMode = 0;
    setAlpha (1.0f);
    lastAlpha = 1.0f;
    if (! exitNotified)
    {
        exitNotified = true;
        if (onExited)
            onExited();
    }
}

void ProposalDeck::setTake (int a, int r, int p, const std::vector<TakeChip>& c, const juce::StringArray& s)
{
    // Compares the counts alone, so chips that change their text but not their number do not
    // pulse. Before the first tick there is no pulse either.
    const bool same = a == added && r == removed && p == propChanges && c.size() == chips.size();
    added = a;
    removed = r;
    propChanges = p;
    chips = c;
    sectionNames = s;
    if (! instant() && ticked && ! same)
    {
        pulse = 1.0f;
        pulseMs = clock();
    }
    repaint();
}

void ProposalDeck::clearTake()
{
    setTake (0, 0, 0, {}, {});
    earsShown = earsStale = false;
    repaint();
}

void ProposalDeck::setEars (double pk, int clips, double l)
{
    // The slide-in starts with the first measurement; later ones replace the numbers in place.
    // Each new measurement also lifts the stale look.
    if (! earsShown)
        earsSinceMs = clock();
    earsShown = true;
    earsStale = false;
    peakDb = pk;
    clipCount = clips;
    lufs = l;
    repaint();
}

void ProposalDeck::staleEars()
{
    // A second call while already stale keeps the first stamp, so the fade to grey does not start
    // over.
    if (! earsShown || earsStale)
        return;
    earsStale = true;
    earsStaleSinceMs = clock();
    repaint();
}

void ProposalDeck::armReject()
{
    if (rejectArmed)
        return;
    rejectArmed = true;
    armedMs = clock();
    // The presets are painted shapes and not child components, so the deck itself has to receive
    // the mouse while they show.
    setInterceptsMouseClicks (true, true);
    noteBox.setAlpha (instant() ? 1.0f : 0.0f);
    noteBox.setVisible (true);
    resized();
    // Focus can only be taken by a component that is really on screen, which a visible child of a
    // hidden parent is not.
    if (noteBox.isShowing())
        noteBox.grabKeyboardFocus();
    repaint();
}

void ProposalDeck::disarmReject()
{
    if (! rejectArmed)
        return;
    rejectArmed = false;
    setInterceptsMouseClicks (false, true);
    noteBox.clear();
    noteBox.setAlpha (1.0f);
    noteBox.setVisible (false);
    resized();
    repaint();
}

void ProposalDeck::pressPreset (int i)
{
    if (rejectArmed && i >= 0 && i < 4)
        giveReason (presets[i]);
}

// Return in the note box and a click on a preset both end here. The note may be empty, and the
// deck is not disarmed here.
void ProposalDeck::giveReason (const juce::String& text)
{
    // The reason settles the pass: its button reads PASS again.
    passButton.setButtonText ("PASS");
    if (onReason)
        onReason (text);
}

void ProposalDeck::mouseUp (const juce::MouseEvent& e)
{
    releaseAt (e.getPosition());
}

void ProposalDeck::releaseAt (juce::Point<int> pos)
{
    if (! rejectArmed)
        return;
    // Uses the rectangles of the last layout, without the short slide that paint adds while they
    // appear.
    for (size_t i = 0; i < presetRects.size(); ++i)
        if (presetRects[i].contains (pos))
        {
            pressPreset ((int) i);
            return;
        }
}

void ProposalDeck::startKeeping()
{
    if (keeping)
        return;
    keeping = true;
    keepingMs = clock();
    repaint();
}

void ProposalDeck::endKeeping()
{
    keeping = false;
    keepingMs = 0.0;
    repaint();
}

//==============================================================================
void ProposalDeck::resized()
{
    const int x = 0, y = 0, W = getWidth(), H = getHeight();
    // The header row takes at most 44 pixels; height beyond that goes to the items bar. A deck 66
    // high gets h = 44 and r = 32.
    const int h = juce::jmin (H, 44), r = juce::jmax (h - 12, 0);
    int f = juce::jmax (W - 16, 0);

    // Hands out width from the right edge; f is what remains. With W = 600, f starts at 584: pass
    // takes 72 and sits at 522 to 590, then keep takes 76 and sits at 446 to 518. The order of the
    // calls is therefore the order from right to left, and the last ones are squeezed first when
    // space runs out.
    auto place = [&] (juce::Component& c, int width)
    {
        if (! c.isVisible())
            return;
        const int s = juce::jmin (f, width);
        f -= s;
        c.setBounds (x + f + 10, y + 8, juce::jmax (0, s - 4), juce::jmax (0, r - 4));
    };
    place (passButton, rejectArmed ? 100 : 72);
    place (keepButton, 76);
    place (auditionButton, 104);
    place (explainButton, 74);

    if (badge.isVisible())
    {
        const int asked = badgeWanted > 0 ? badgeWanted : badge.getWidth();
        // The requested width is held between 90 and 240, so a request for 300 takes 240 and shows
        // 236 after the gap. Without a request it is 150.
        const int w = asked > 0 ? juce::jlimit (90, 240, asked) : 150;
        const int s = juce::jmin (f, w);
        f -= s;
        badge.setBounds (x + f + 10, y + 10, juce::jmax (0, s - 4), juce::jmax (0, r - 8));
    }

    // Whatever the buttons and the badge left over. It ends at f + 8 and the nearest of them
    // starts at f + 10, so pills cannot run under them.
    chipZone = { x + 8, y + 6, f, r };
    presetRects.clear();

    if (rejectArmed)
    {
        juce::Rectangle<int> area (x + 10, y + 12, juce::jmax (f, 4) - 4, juce::jmax (r, 12) - 12);
        presetRects.resize (4);
        const auto font = theme::ui (9.0f, juce::Font::bold);
        // Placed from the last preset to the first, moving leftwards, so they read in index order;
        // the note box gets the rest of the row.
        for (int i = 3; i >= 0; --i)
        {
            const int p = juce::jmin (area.getWidth(), (int) font.getStringWidthFloat (presets[i]) + 20);
            presetRects[(size_t) i] = { area.getRight() - p, y + 14, p, area.getHeight() - 4 };
            area.setWidth (area.getWidth() - p);
            area.setWidth (area.getWidth() - juce::jmin (area.getWidth(), 5));
        }
        noteBox.setBounds (area);
    }
    else
        noteBox.setBounds ({});

    if (itemsBar.isVisible())
        itemsBar.setBounds (x + 14, y + h + 1, juce::jmax (W - 28, 0), juce::jmin (H - h, 22) - 2);
}

juce::String ProposalDeck::layoutTruth() const
{
    const int right = chipZone.getRight();
    bool ok = true;
    auto pos = [&] (const juce::Component& c)
    {
        if (! c.isVisible())
            return juce::String ("off");
        ok = ok && c.getX() >= right;
        return juce::String (c.getX());
    };
    juce::String s;
    s << "chipR=" << right << " aud=" << pos (auditionButton) << " acc=" << pos (keepButton) << " rej=" << pos (passButton);
    // A statement of its own, because ok is final only after the three pos calls above have run.
    s << " ok=" << (ok ? 1 : 0);
    return s;
}

std::vector<ProposalDeck::Pill> ProposalDeck::pills() const
{
    std::vector<Pill> out;
    auto zone = chipZone.toFloat();
    // The first 18 pixels belong to the mode dot that paint draws, and the last 192 to the ears
    // meter while it shows.
    zone.removeFromLeft (juce::jmin (18.0f, zone.getWidth()));
    if (earsShown)
        zone.removeFromRight (juce::jmin (192.0f, zone.getWidth()));

    const auto font = theme::ui (9.5f, juce::Font::bold);
    auto add = [&] (const juce::String& text, juce::Colour c)
    {
        const float tw = font.getStringWidthFloat (text);
        // A pill that does not fit is left out, but narrower ones after it may still go in. A 40
        // pixel text needs 70 free, takes 66 and leaves a gap of 5.
        if (zone.getWidth() < tw + 30.0f)
            return;
        const float w = juce::jmin (zone.getWidth(), tw + 26.0f);
        out.push_back ({ text, c, { zone.getX(), chipZone.getY() + 9.0f, w, juce::jmax (0.0f, chipZone.getHeight() - 18.0f) } });
        zone.removeFromLeft (w);
        zone.removeFromLeft (juce::jmin (zone.getWidth(), 5.0f));
    };

    const auto mc = modeColour (mode);
    if (added + removed != 0)
        add ("+" + juce::String (added) + " / -" + juce::String (removed), mc);
    if (propChanges > 0)
        add (juce::String (propChanges) + " prop", theme::textDim);
    for (const auto& c : chips)
    {
        // channelColour works on a track, so a temporary one carries the chip's colour to it.
        SongTrack tinted;
        tinted.color = c.trackColour;
        add (c.text, channelColour (tinted, c.colourIndex));
    }
    // More than nine sections are left out altogether rather than shortened.
    if (sectionNames.size() >= 1 && sectionNames.size() <= 9)
        add (sectionNames.joinIntoString (" > "), theme::textMute);
    return out;
}

//==============================================================================
void ProposalDeck::paint (juce::Graphics& g)
{
    if (mode == 0 && ! exiting)
        return;

    const double t = clock();
    const bool inst = instant();
    const float breath = inst ? 1.0f : 0.5f + 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * t / 1600.0);
    const auto mc = currentModeColour (t);

    juce::Graphics::ScopedSaveState save (g);
    if (! inst)
    {
        const float enter = smooth ((t - appearedMs) / 230.0);
        // The deck rises its last 5 pixels as it enters. The fade that goes with this is the
        // component's alpha, which tick sets.
        if (enter < 1.0f)
            g.addTransform (juce::AffineTransform::translation (0.0f, (1.0f - enter) * 5.0f));
    }

    const auto body = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (theme::panel.withAlpha (0.82f));
    g.fillRoundedRectangle (body, 9.0f);
    g.setColour (mc.withAlpha (0.05f + 0.02f * breath));
    g.fillRoundedRectangle (body, 9.0f);
    {
        juce::ColourGradient shine (juce::Colours::white.withAlpha (0.06f), 0.0f, body.getY(),
                                    juce::Colours::white.withAlpha (0.0f), 0.0f, body.getY() + body.getHeight() * 0.45f, false);
        g.setGradientFill (shine);
        g.fillRoundedRectangle (body.withHeight (body.getHeight() * 0.45f), 9.0f);
    }
    g.setColour (mc.withAlpha (0.28f + 0.3f * breath));
    g.drawRoundedRectangle (body, 9.0f, 1.2f);

    if (keeping)
    {
        const float w = (float) getWidth();
        // The light crosses the full width every 850 ms, its position taken from the clock and not
        // from a stored step.
        const float cx = (float) std::fmod (t / 850.0, 1.0) * w;
        juce::ColourGradient sweep (theme::good.withAlpha (0.0f), cx - 34.0f, 0.0f, theme::good.withAlpha (0.0f), cx + 34.0f, 0.0f, false);
        sweep.addColour (0.5, theme::good.withAlpha (0.55f));
        g.setGradientFill (sweep);
        g.fillRoundedRectangle ({ cx - 34.0f, 0.0f, 68.0f, 6.0f }, 3.0f);
    }

    auto zone = chipZone.toFloat();
    {
        const float dw = juce::jmin (18.0f, zone.getWidth());
        const auto dotArea = zone.withWidth (dw);
        const auto c = dotArea.getCentre();
        g.setColour (mc.withAlpha (0.25f + 0.45f * breath));
        g.fillEllipse (c.x - 5.5f, c.y - 5.5f, 11.0f, 11.0f);
        g.setColour (mc);
        g.fillEllipse (c.x - 2.5f, c.y - 2.5f, 5.0f, 5.0f);
    }

    auto drawPill = [&] (juce::Rectangle<float> r, const juce::String& text, juce::Colour c, float fill, float outline,
                         const juce::Font& font)
    {
        const float corner = r.getHeight() * 0.5f;
        // A fresh pulse lifts the fill until the cap holds it: 0.13 gives 0.20 at rest, and would
        // give 0.36 at full pulse but stops at 0.34.
        g.setColour (c.withAlpha (juce::jmin (0.34f, (fill + 0.1f * pulse) * 1.55f)));
        g.fillRoundedRectangle (r, corner);
        g.setColour (c.withAlpha (juce::jmin (1.0f, outline + 0.12f * pulse) * 0.55f));
        g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
        g.setColour (c.brighter (0.3f));
        g.fillEllipse (r.getX() + 6.0f, r.getCentreY() - 2.0f, 4.0f, 4.0f);
        g.setColour (c.brighter (0.5f));
        g.setFont (font);
        g.drawText (text, r.withTrimmedLeft (13.0f).withTrimmedRight (6.0f), juce::Justification::centredLeft, true);
    };

    if (rejectArmed)
    {
        const float a = inst ? 1.0f : smooth ((t - armedMs) / 200.0);
        g.setColour (theme::bad.withAlpha ((0.3f + 0.25f * breath) * a));
        g.drawRoundedRectangle (body, 9.0f, 1.2f);
        const auto font = theme::ui (9.0f, juce::Font::bold);
        for (size_t i = 0; i < presetRects.size(); ++i)
        {
            auto r = presetRects[i].toFloat().translated ((1.0f - a) * 10.0f, 0.0f);
            const float corner = r.getHeight() * 0.5f;
            g.setColour (theme::bad.withAlpha (0.186f * a));
            g.fillRoundedRectangle (r, corner);
            g.setColour (theme::bad.withAlpha (0.44f * a));
            g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
            g.setColour (theme::bad.brighter (0.3f).withAlpha (a));
            g.fillEllipse (r.getX() + 6.0f, r.getCentreY() - 2.0f, 4.0f, 4.0f);
            g.setColour (theme::bad.brighter (0.5f).withAlpha (a));
            g.setFont (font);
            g.drawText (presets[i], r.withTrimmedLeft (13.0f).withTrimmedRight (6.0f), juce::Justification::centredLeft, true);
        }
        // While a reason is asked for, the presets and the note box stand where the pills and the
        // ears would be drawn.
        return;
    }

    if (earsShown)
    {
        const float rw = juce::jmin (192.0f, zone.getWidth());
        auto box = zone.withLeft (zone.getRight() - rw);
        const float in = inst ? 1.0f : smooth ((t - earsSinceMs) / 280.0);
        const float s = earsStale ? (inst ? 1.0f : smooth ((t - earsStaleSinceMs) / 200.0)) : 0.0f;
        box = box.translated ((1.0f - in) * 12.0f, 0.0f).withTrimmedTop (7.0f).withTrimmedBottom (7.0f);
        const auto c = earsColour (peakDb, clipCount).interpolatedWith (theme::textMute, s);
        juce::Graphics::ScopedSaveState fade (g);
        // One layer for the whole meter, so its overlapping shapes fade together instead of
        // showing through one another.
        g.beginTransparencyLayer (in);
        g.setColour (theme::inset.withAlpha (0.6f));
        g.fillRoundedRectangle (box, 8.0f);
        g.setColour (c);
        g.drawRoundedRectangle (box, 8.0f, 1.0f);
        auto inner = box.reduced (6.0f, 4.0f);
        // Maps -30 LUFS to an empty meter and -8 to a full one; -14 gives 16 / 22, about 0.73.
        const float level = (float) juce::jlimit (0.0, 1.0, (lufs + 30.0) / 22.0);
        {
            juce::Graphics::ScopedSaveState dim (g);
            g.setOpacity (1.0f - 0.45f * s);
            theme::ledMeter (g, inner.removeFromLeft (juce::jmin (40.0f, inner.getWidth())).reduced (0.0f, 3.0f), level,
                             theme::meterLo, theme::meterHi, false);
        }
        inner.removeFromLeft (4.0f);
        g.setColour (c);
        g.setFont (theme::mono (10.5f));
        g.drawText (juce::String (lufs, 1) + " LUFS", inner.removeFromLeft (juce::jmin (66.0f, inner.getWidth())),
                    juce::Justification::centredLeft, true);
        g.setColour (theme::textDim.interpolatedWith (theme::textMute, s));
        g.setFont (theme::mono (9.0f));
        g.drawText (juce::String (peakDb, 1) + " pk", inner.removeFromLeft (juce::jmin (50.0f, inner.getWidth())),
                    juce::Justification::centredLeft, true);
        const auto dot = inner.removeFromLeft (juce::jmin (10.0f, inner.getWidth()));
        g.setColour (c);
        g.fillEllipse (dot.getX(), dot.getCentreY() - 3.5f, 7.0f, 7.0f);
        g.drawText (juce::String (juce::jmax (0, clipCount)), inner, juce::Justification::centredLeft, true);
        g.endTransparencyLayer();
    }

    const auto font = theme::ui (9.5f, juce::Font::bold);
    // pills() uses the mode's final colour, so that is what to compare with. A matching pill is
    // then drawn in mc, which may still be blending from the previous mode.
    const auto mcFinal = modeColour (mode);
    for (const auto& p : pills())
    {
        float fill = 0.13f, outline = 0.85f;
        if (p.colour == mcFinal && p.text.startsWith ("+")) { fill = 0.16f; outline = 0.95f; }
        else if (p.colour == theme::textDim) { fill = 0.1f; outline = 0.7f; }
        else if (p.colour == theme::textMute) { fill = 0.07f; outline = 0.6f; }
        drawPill (p.rect, p.text, p.colour == mcFinal ? mc : p.colour, fill, outline, font);
    }
}

//==============================================================================
void ProposalDeck::tick()
{
    ticked = true;
    ++tickCount;
    // A hidden deck moves nothing on, so an exit under way waits until the deck is visible again.
    if (! isVisible())
        return;

    const double t = clock();
    float target = 1.0f;
    if (exiting)
    {
        const float e = smooth ((t - exitStartMs) / 160.0);
        if (e >= 1.0f)
        {
            finishExit();
            repaint();
            // onExited may have changed the deck, so nothing worked out before it is used
            // afterwards.
            return;
        }
        target = 1.0f - e;
    }
    else if (t - appearedMs < 230.0)
        target = smooth ((t - appearedMs) / 230.0);

    // Steps below 0.004, about one level of an 8-bit alpha, are not worth a call.
    if (std::abs (target - lastAlpha) > 0.004f)
    {
        setAlpha (target);
        lastAlpha = target;
    }

    if (rejectArmed)
    {
        const float a = smooth ((t - armedMs) / 200.0);
        if (a >= 1.0f || noteBox.getAlpha() < a - 0.02f)
            noteBox.setAlpha (a);
    }

    if (pulse > 0.0f)
        pulse = (float) juce::jlimit (0.0, 1.0, 1.0 - (t - pulseMs) / 340.0);

    const bool busy = exiting || keeping || pulse > 0.01f || t - appearedMs < 230.0 || t - modeChangedMs < 220.0
                      || (rejectArmed && t - armedMs < 200.0) || (earsShown && t - earsSinceMs < 280.0)
                      || (earsStale && t - earsStaleSinceMs < 200.0);
    // Running animations repaint on every tick. Otherwise only the slow breathing of the colours
    // is left, and every third tick is enough for that.
    if (busy)
        repaint();
    else if (mode != 0 && tickCount % 3 == 0)
        repaint();
}

} // namespace veskdaw
