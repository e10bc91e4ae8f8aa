/*
 * Connects the transport buttons, position display and tempo label to the playing Edit, which is
 * fetched from the host at each use and may be null. Play, undo and redo clicks go out as command
 * ids, and bindCommands ties the transport ids back to the methods here. Loop, metronome and Link
 * settings live in this object and are pushed to the Edit by applyLoop, applyClick and attachLink,
 * so a new Edit needs those calls again. addTo installs the callbacks and takes in the stored
 * metronome preferences.
 */
#include "TransportDock.h"

#include "MenuModel.h"
#include "midi/MidiClockFollower.h"

#include <engine/model/Edit.h>

#include <cmath>

namespace veskdaw
{

TransportDock::TransportDock (Host h) : host (std::move (h)) {}

void TransportDock::addTo (juce::Component& parent, bool clickOnPref, const ClickSettings& clickPrefs)
{
    for (auto* c : std::initializer_list<juce::Component*> { &playBtn, &loopBtn, &undoBtn, &redoBtn, &lcd, &bpmLabel, &tapBtn,
                                                             &clickBtn, &linkBtn })
        parent.addAndMakeVisible (c);
    playBtn.setTooltip ("play / stop (space)");
    // The icon pulses on each quarter note while playing.
    playBtn.beatPhase = [this] {
        auto* e = host.edit();
        // A negative phase stands for no beat to show, here because nothing is playing.
        if (e == nullptr || ! e->getTransport().isPlaying())
            return -1.0f;
        const double q = host.quarterAtTime (e->getTransport().getPosition());
        // The fraction of the quarter is the phase: 5.25 gives 0.25. Quarter 0 and anything before
        // it give -1, as when stopped.
        return q <= 0.0 ? -1.0f : (float) (q - std::floor (q));
    };
    playBtn.onClick = [this] { host.runCommand ("transport.play", {}); };
    loopBtn.setClickingTogglesState (true);
    loopBtn.setTooltip ("loop playback (L)");
    loopBtn.onClick = [this] {
        // The button has already flipped when this runs. Switching on without a valid range makes
        // a default one from the play position, since applyLoop refuses to loop an invalid range.
        if (loopBtn.getToggleState() && ! loopRange.valid())
        {
            auto* e = host.edit();
            const double c = e != nullptr ? host.quarterAtTime (e->getTransport().getPosition()) : 0.0;
            loopRange = defaultLoopRegion (c, host.shownSong(), host.song());
            host.status (loopStatusText (loopRange, host.shownSong()));
        }
        // Runs for both directions, so switching off reaches the engine as well.
        applyLoop();
    };
    undoBtn.setTooltip ("undo (ctrl+Z)");
    redoBtn.setTooltip ("redo (ctrl+shift+Z)");
    undoBtn.onClick = [this] { host.runCommand ("edit.undo", {}); };
    redoBtn.onClick = [this] { host.runCommand ("edit.redo", {}); };
    setUndoRedoEnabled (false, false);

    lcd.textProvider = [this] {
        auto* e = host.edit();
        const double t = e != nullptr ? e->getTransport().getPosition() : 0.0;
        return positionText (t, host.quarterAtTime (t), host.shownSong());
    };
    lcd.onCommit = [this] (const juce::String& text) { positionTyped (text); };

    tapBtn.setComponentID ("keycap");
    tapBtn.setTooltip ("tap tempo: tap 3+ times");
    tapBtn.onClick = [this] { tapTempo(); };

    linkBtn.setComponentID ("keycap");
    linkBtn.setClickingTogglesState (true);
    linkBtn.setTooltip ("Ableton Link: share tempo and start/stop with other programs on this network");
    linkBtn.onClick = [this] { setLinkOn (linkBtn.getToggleState()); };

    bpmLabel.setEditable (true, true);
    bpmLabel.setTooltip ("click to edit tempo");
    bpmLabel.onTextChange = [this] { bpmEdited(); };

    clickOn = clickOnPref;
    click = clickPrefs;
    // Stored preferences may lie outside the ranges: a count-in of 9 becomes 4 and a gain of 0.05
    // becomes 0.2.
    click.countIn = juce::jlimit (0, 4, click.countIn);
    click.gain = juce::jlimit (0.2f, 1.0f, click.gain);
    clickBtn.setComponentID ("keycap");
    clickBtn.setClickingTogglesState (true);
    clickBtn.setTooltip ("metronome (right-click: count-in, volume, recording only, bar accents)");
    // Set without notification, otherwise onClick would write the preference back and announce the
    // metronome during setup.
    clickBtn.setToggleState (clickOn, juce::dontSendNotification);
    clickBtn.onClick = [this] {
        clickOn = clickBtn.getToggleState();
        applyClick();
        host.savePrefBool ("click", clickOn);
        host.status (! clickOn ? "metronome off"
                     : click.recOnly ? "metronome ON (recording only)" : "metronome ON (rides play + record)");
    };
    clickBtn.onRightClick = [this] { clickOptionsMenu(); };
}

void TransportDock::layout (const Areas& a)
{
    playBtn.setBounds (a.play);
    loopBtn.setBounds (a.loop);
    lcd.setBounds (a.lcd);
    bpmLabel.setBounds (a.bpm);
    tapBtn.setBounds (a.tap);
    clickBtn.setBounds (a.click);
    undoBtn.setBounds (a.undo);
    redoBtn.setBounds (a.redo);
    linkBtn.setBounds (a.link);
}

void TransportDock::tick (bool playing, bool lcdDue)
{
    // While playing the display follows every tick; at rest it refreshes only when the caller says
    // it is due.
    if (playing || lcdDue)
        lcd.refresh();
    // The repaint is what animates the beat pulse, so a stopped transport needs none.
    if (playing)
        playBtn.repaint();
}

void TransportDock::setUndoRedoEnabled (bool undo, bool redo)
{
    undoBtn.setEnabled (undo);
    redoBtn.setEnabled (redo);
}

//==============================================================================
bool TransportDock::isPlaying() const
{
    auto* e = host.edit();
    return e != nullptr && e->getTransport().isPlaying();
}

void TransportDock::togglePlay()
{
    // One entry for both directions: a playing transport is stopped through stopPlayback, a
    // stopped one is caught up, positioned and started.
    host.stirred();
    auto* e = host.edit();
    if (e == nullptr)
        return;
    // Note and block edits left the Edit behind: bring it up to date first
    // (not while a take is auditioned: the engine plays the take then).
    // Play starts where the position display stands (a typed or a stopped
    // position; Home brings it back to bar 1), from the song's start once it
    // stands at or past the end.
    const double shown = e->getTransport().getPosition();
    // The displayed position was read before this, so it survives the catch-up. The Edit is
    // fetched again afterwards because the earlier pointer may no longer be the current one.
    if (! e->getTransport().isPlaying() && host.catchUpEngine())
        e = host.edit();
    if (e->getTransport().isPlaying())
    {
        stopPlayback();
        return;
    }
    // A loop start counts only while the loop is on and its range valid. It is held at quarter 0
    // or later before conversion to seconds.
    const auto loopStart = loopBtn.getToggleState() && loopRange.valid()
                               ? std::optional (host.timeAtQuarter (juce::jmax (0.0, loopRange.start))) : std::nullopt;
    e->getTransport().setPosition (playStartSeconds (shown, host.timeAtQuarter (host.song().totalBeats()), loopStart));
    e->getTransport().play (false);
    playBtn.setButtonText ("Stop");
    // Link is asked to start only if it is on both here and in the Edit, and not while
    // linkApplying is set.
    if (linkOn && ! link.linkApplying && e->getAbletonLink().isEnabled())
        e->getAbletonLink().requestStartStopChange (true);
}

void TransportDock::stopPlayback()
{
    // Without an Edit the button text is still reset and the host still gets afterStop, so the
    // controls cannot be left showing "Stop".
    host.stirred();
    if (auto* e = host.edit())
        e->getTransport().stop (false, false, true);
    playBtn.setButtonText ("Play");
    if (auto* e = host.edit())
        if (linkOn && ! link.linkApplying && e->getAbletonLink().isEnabled())
            e->getAbletonLink().requestStartStopChange (false);
    host.afterStop();
}

void TransportDock::followClockStartStop (bool start)
{
    auto* e = host.edit();
    if (e == nullptr)
        return;
    // A start while playing does not rewind, and a stop while stopped does nothing to the
    // transport; in both cases just the status is shown.
    if (start && ! isPlaying())
    {
        // The gear is the conductor: no catch-up of a stale Edit, no Link request.
        e->getTransport().setPosition (0.0);
        e->getTransport().play (false);
        playBtn.setButtonText ("Stop");
    }
    else if (! start && isPlaying())
        stopPlayback();
    host.status (clockStartStopStatus (start));
}

void TransportDock::applyClick()
{
    auto* e = host.edit();
    if (e == nullptr)
        return;
    // Sends all the metronome settings at once, so callers change a field and call this. The gain
    // is clamped again because the click.gain command stores its value as given.
    auto& c = e->getClick();
    c.setEnabled (clickOn);
    c.setOnlyWhileRecording (click.recOnly);
    c.setEmphasiseBars (click.bars);
    c.setGain (juce::jlimit (0.2f, 1.0f, click.gain));
    e->setCountInMode (click.countIn);
}

void TransportDock::applyLoop()
{
    auto* e = host.edit();
    if (e == nullptr)
        return;
    const bool on = loopBtn.getToggleState() && loopRange.valid();
    // The Edit takes seconds while the range is kept in quarters: at a steady 120 bpm, quarters 4
    // to 8 become 2 s to 4 s. A tempo change therefore needs this call again. When the loop is off
    // the Edit keeps its former range and just stops looping.
    if (on)
        e->getTransport().setLoopRange ({ host.timeAtQuarter (loopRange.start), host.timeAtQuarter (loopRange.end) });
    e->getTransport().setLooping (on);
}

void TransportDock::setLinkOn (bool on)
{
    // Remembered even without an Edit; attachLink applies it to the next one.
    linkOn = on;
    if (auto* e = host.edit())
    {
        e->getAbletonLink().setEnabled (on);
        e->getAbletonLink().enableStartStopSync (on);
    }
    // No notification, because the button's onClick calls this method.
    linkBtn.setToggleState (on, juce::dontSendNotification);
    host.status (on ? "Ableton Link on" : "Ableton Link off");
}

void TransportDock::attachLink (engine::Edit& e)
{
    // The Edit's Link object now refers to a member of this dock, so detachLink must be called for
    // the same Edit before either of them goes away.
    e.getAbletonLink().addListener (&link);
    e.getAbletonLink().setEnabled (linkOn);
    e.getAbletonLink().enableStartStopSync (linkOn);
}

void TransportDock::detachLink (engine::Edit& e) { e.getAbletonLink().removeListener (&link); }

int TransportDock::linkPeerCount() const
{
    auto* e = host.edit();
    return e != nullptr ? e->getAbletonLink().getNumPeers() : 0;
}

//==============================================================================
void TransportDock::positionTyped (const juce::String& text)
{
    auto* e = host.edit();
    if (e == nullptr)
        return;
    // A typed time in seconds is used directly, while a musical position is first converted from
    // quarters through the host.
    const auto p = parseTypedPosition (text, host.song());
    e->getTransport().setPosition (p.isSeconds ? p.seconds : host.timeAtQuarter (p.quarter));
    lcd.repaint();
    host.status ("-> " + text);
}

void TransportDock::tapTempo()
{
    const auto r = tapTimes.tap (juce::Time::getMillisecondCounterHiRes());
    // No tempo comes back until enough taps are in; until then the status shows the count so far.
    if (! r.bpm)
    {
        host.status ("tap: keep going (" + juce::String (r.count) + "/3)");
        return;
    }
    // The synchronous notification runs bpmEdited, so a tapped tempo takes the same path as a
    // typed one. The song gets the rounded text: 123.46 arrives as 123.5.
    bpmLabel.setText (juce::String (*r.bpm, 1), juce::sendNotificationSync);
    host.status ("tap -> " + juce::String (*r.bpm, 1) + " bpm");
}

void TransportDock::bpmEdited()
{
    // A rejected entry springs back: the label shows the song's tempo again.
    if (const auto x = parseNumeric (bpmLabel.getText(), host.song().bpm))
        host.typeTempo (*x);
    host.refreshLabels();
}

//==============================================================================
std::vector<MenuEntry> TransportDock::clickOptionsEntries (const CommandTable* commands) const
{
    return buildClickOptionsMenu (click, commands);
}

void TransportDock::clickOptionsMenu()
{
    // The items call back with the button still alive or not at all.
    juce::Component::SafePointer<juce::Component> alive (&clickBtn);
    // A copy of the function, so a late choice does not reach through this object to find it.
    auto run = host.runCommand;
    toPopupMenu (clickOptionsEntries (table), [alive, run] (const MenuEntry& e) {
        if (alive != nullptr)
            run (e.action, e.arg);
    }).showMenuAsync (juce::PopupMenu::Options());
}

void TransportDock::fillMenuState (MenuState& st) const
{
    // An invalid range is reported as -1 for both ends. The loop switch is reported separately,
    // from the button alone.
    st.loopStart = loopRange.valid() ? loopRange.start : -1.0;
    st.loopEnd = loopRange.valid() ? loopRange.end : -1.0;
    st.loopOn = loopBtn.getToggleState();
    st.linkOn = linkOn;
    auto* e = host.edit();
    st.editExists = e != nullptr;
    st.linkPeers = e != nullptr ? e->getAbletonLink().getNumPeers() : 0;
}

void TransportDock::bindCommands (CommandTable& c)
{
    // Kept as a pointer for the metronome menu, so the table must outlive its use there.
    table = &c;
    c.bind ("transport.play", [this] { togglePlay(); });
    c.bind ("transport.start", [this] {
        // A held or repeated play never stops the transport.
        if (host.edit() == nullptr || ! isPlaying())
            togglePlay();
    });
    c.bind ("transport.stop", [this] { stopPlayback(); });
    // The notification runs the button's onClick, so the command also gets the default range and
    // the call to applyLoop.
    c.bind ("transport.loop", [this] { loopBtn.setToggleState (! loopBtn.getToggleState(), juce::sendNotificationSync); });

    c.bindArg ("click.countIn", [this] (const juce::var& a) {
        // The argument is an array: element 0 is the text for the status line, element 1 the
        // count-in itself.
        click.countIn = a[1].toString().getIntValue();
        host.savePrefDouble ("clickCountIn", click.countIn);
        applyClick();
        host.status (countInStatusText (a[0].toString(), click.countIn));
    });
    c.bindArg ("click.gain", [this] (const juce::var& gain) {
        click.gain = (float) (double) gain;
        host.savePrefDouble ("clickGain", click.gain);
        applyClick();
    });
    c.bind ("click.recOnly", [this] {
        click.recOnly = ! click.recOnly;
        host.savePrefBool ("clickRecOnly", click.recOnly);
        applyClick();
        host.status (clickRecOnlyStatusText (click.recOnly));
    });
    c.bind ("click.bars", [this] {
        click.bars = ! click.bars;
        host.savePrefBool ("clickBars", click.bars);
        applyClick();
    });
    c.bind ("settings.link", [this] {
        setLinkOn (! linkOn);
        // Read after setLinkOn, so the line tells the new state.
        host.activity (linkActivityText (linkOn));
    });
}

} // namespace veskdaw
