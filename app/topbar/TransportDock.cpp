/*
 * Carries the transport's buttons, position display, tempo label, metronome and Link switch onto
 * the live Edit. The Edit is asked of the session anew for each action, because it can be absent
 * or replaced between two calls. The loop region and the metronome and Link settings live in the
 * dock, and applyLoop, applyClick, setLinkOn and attachLink push them into whichever Edit stands.
 * addTo wires the widgets; play, undo and redo leave as named commands through the window, and
 * bindCommands ties "transport.play" back to togglePlay, so a click and a key take the same road.
 */
#include "TransportDock.h"

#include <commands/MenuModel.h>
#include <commands/midi/MidiClockFollower.h>

#include <session/SongSession.h>

#include <engine/bridge/SongTime.h>
#include <engine/model/Edit.h>

#include <cmath>

namespace veskdaw
{

TransportDock::TransportDock (SongSession& s, Window& w) : session (s), window (w) {}

// The veskdaw:: prefix is needed: inside the class the member's own name hides the free function
// it calls.
double TransportDock::timeAtQuarter (double q) const { return veskdaw::timeAtQuarter (session.shownSong(), session.edit(), q); }
double TransportDock::quarterAtTime (double t) const { return veskdaw::quarterAtTime (session.shownSong(), session.edit(), t); }

// These three bodies stand here because the header only forward-declares SongSession.
engine::Edit* TransportDock::LinkListener::liveEdit() { return dock.session.edit(); }
bool TransportDock::LinkListener::followTempo (double bpm) { return dock.session.followTempo (bpm); }
void TransportDock::LinkListener::showStatus (const juce::String& t) { dock.session.status (t); }

void TransportDock::addTo (juce::Component& parent, bool clickOnPref, const ClickSettings& clickPrefs)
{
    // The parent only shows these widgets; they stay members of the dock, which owns them.
    for (auto* c : std::initializer_list<juce::Component*> { &playBtn, &loopBtn, &undoBtn, &redoBtn, &lcd, &bpmLabel, &tapBtn,
                                                             &clickBtn, &linkBtn })
        parent.addAndMakeVisible (c);
    playBtn.setTooltip ("play / stop (space)");
    // The icon pulses on each quarter note while playing.
    playBtn.beatPhase = [this] {
        // -1 means no pulse: no Edit, a stopped transport, or a position at or before the song's
        // start. Otherwise the result is the fraction of the current quarter, so quarter 5.25
        // gives 0.25.
        auto* e = session.edit();
        if (e == nullptr || ! e->getTransport().isPlaying())
            return -1.0f;
        const double q = quarterAtTime (e->getTransport().getPosition());
        return q <= 0.0 ? -1.0f : (float) (q - std::floor (q));
    };
    playBtn.onClick = [this] { window.runCommand ("transport.play", {}); };
    loopBtn.setClickingTogglesState (true);
    loopBtn.setTooltip ("loop playback (L)");
    loopBtn.onClick = [this] {
        // The click has already flipped the toggle here, so a true state means the loop is being
        // switched on. Only then, and only with no valid region yet, is a default one made from
        // the play position (quarter 0 with no Edit). Switching off keeps the region for the next
        // time.
        if (loopBtn.getToggleState() && ! loopRange.valid())
        {
            auto* e = session.edit();
            const double c = e != nullptr ? quarterAtTime (e->getTransport().getPosition()) : 0.0;
            loopRange = defaultLoopRegion (c, session.shownSong(), session.store.song);
            session.status (loopStatusText (loopRange, session.shownSong()));
        }
        applyLoop();
    };
    undoBtn.setTooltip ("undo (ctrl+Z)");
    redoBtn.setTooltip ("redo (ctrl+shift+Z)");
    undoBtn.onClick = [this] { window.runCommand ("edit.undo", {}); };
    redoBtn.onClick = [this] { window.runCommand ("edit.redo", {}); };
    // Both start disabled until the song store's hook reports something to undo or redo.
    setUndoRedoEnabled (false, false);

    lcd.textProvider = [this] {
        auto* e = session.edit();
        const double t = e != nullptr ? e->getTransport().getPosition() : 0.0;
        return positionText (t, quarterAtTime (t), session.shownSong());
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
    // Stored preferences can hold any number: a count-in of 7 becomes 4 and a gain of 0.05 becomes
    // 0.2.
    click.countIn = juce::jlimit (0, 4, click.countIn);
    click.gain = juce::jlimit (0.2f, 1.0f, click.gain);
    clickBtn.setComponentID ("keycap");
    clickBtn.setClickingTogglesState (true);
    clickBtn.setTooltip ("metronome (right-click: count-in, volume, recording only, bar accents)");
    // Set without notification, so that restoring the preference does not run the click handler
    // below, which would save it again and write a status line.
    clickBtn.setToggleState (clickOn, juce::dontSendNotification);
    clickBtn.onClick = [this] {
        clickOn = clickBtn.getToggleState();
        applyClick();
        window.savePref ("click", clickOn);
        session.status (! clickOn ? "metronome off"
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
    // While stopped, the display is refreshed only on request; the play button is redrawn only for
    // its beat pulse, which needs a running transport.
    if (playing || lcdDue)
        lcd.refresh();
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
    auto* e = session.edit();
    return e != nullptr && e->getTransport().isPlaying();
}

void TransportDock::togglePlay()
{
    window.stirred();
    auto* e = session.edit();
    if (e == nullptr)
        return;
    // Note and block edits left the Edit behind: bring it up to date first
    // (not while a take is auditioned: the engine plays the take then).
    // Play starts where the position display stands (a typed or a stopped
    // position; Home brings it back to bar 1), from the song's start once it
    // stands at or past the end.
    const double shown = e->getTransport().getPosition();
    // The position was read above because catching up can put a new Edit in place, whose own
    // position need not match the display. For the same reason the pointer is fetched again
    // afterwards.
    if (! e->getTransport().isPlaying() && session.catchUpEngine())
        e = session.edit();
    if (e->getTransport().isPlaying())
    {
        stopPlayback();
        return;
    }
    // With the loop on, its start is handed over as a candidate start position. A region that
    // begins before the song is cut to quarter 0 first.
    const auto loopStart = loopBtn.getToggleState() && loopRange.valid()
                               ? std::optional (timeAtQuarter (juce::jmax (0.0, loopRange.start))) : std::nullopt;
    e->getTransport().setPosition (playStartSeconds (shown, timeAtQuarter (session.store.song.totalBeats()), loopStart));
    e->getTransport().play (false);
    playBtn.setButtonText ("Stop");
    // While linkApplying is set, no request goes back to the Link session, so a change being
    // carried out for Link is not echoed to it.
    if (linkOn && ! link.linkApplying && e->getAbletonLink().isEnabled())
        e->getAbletonLink().requestStartStopChange (true);
}

// Works without an Edit too: the button's text and the window's notice still follow. Link's own
// stop also arrives here through LinkListener. The Link request goes out before transportStopped,
// since the window may exchange the Edit there.
void TransportDock::stopPlayback()
{
    window.stirred();
    if (auto* e = session.edit())
        e->getTransport().stop (false, false, true);
    playBtn.setButtonText ("Play");
    if (auto* e = session.edit())
        if (linkOn && ! link.linkApplying && e->getAbletonLink().isEnabled())
            e->getAbletonLink().requestStartStopChange (false);
    window.transportStopped();
}

void TransportDock::followClockStartStop (bool start)
{
    // A start while playing or a stop while stopped changes only the status line. A stop takes the
    // usual road through stopPlayback, so unlike a start it can send a Link request.
    auto* e = session.edit();
    if (e == nullptr)
        return;
    if (start && ! isPlaying())
    {
        // The gear is the conductor: no catch-up of a stale Edit, no Link request.
        e->getTransport().setPosition (0.0);
        e->getTransport().play (false);
        playBtn.setButtonText ("Stop");
    }
    else if (! start && isPlaying())
        stopPlayback();
    session.status (clockStartStopStatus (start));
}

void TransportDock::applyClick()
{
    auto* e = session.edit();
    if (e == nullptr)
        return;
    auto& c = e->getClick();
    c.setEnabled (clickOn);
    c.setOnlyWhileRecording (click.recOnly);
    c.setEmphasiseBars (click.bars);
    // Clamped again here because the "click.gain" command stores its argument as given.
    c.setGain (juce::jlimit (0.2f, 1.0f, click.gain));
    e->setCountInMode (click.countIn);
}

void TransportDock::applyLoop()
{
    auto* e = session.edit();
    if (e == nullptr)
        return;
    // A switch that is on without a valid region counts as off. The range is set before looping is
    // enabled, so the transport does not start looping over an older range.
    const bool on = loopBtn.getToggleState() && loopRange.valid();
    if (on)
        e->getTransport().setLoopRange ({ timeAtQuarter (loopRange.start), timeAtQuarter (loopRange.end) });
    e->getTransport().setLooping (on);
}

void TransportDock::setLinkOn (bool on)
{
    // Kept even with no Edit: attachLink hands the setting to the next one.
    linkOn = on;
    if (auto* e = session.edit())
    {
        e->getAbletonLink().setEnabled (on);
        e->getAbletonLink().enableStartStopSync (on);
    }
    // The silent update brings the button in line when the "settings.link" command made the
    // change, without calling this method again through onClick.
    linkBtn.setToggleState (on, juce::dontSendNotification);
    session.status (on ? "Ableton Link on" : "Ableton Link off");
}

void TransportDock::attachLink (engine::Edit& e)
{
    e.getAbletonLink().addListener (&link);
    e.getAbletonLink().setEnabled (linkOn);
    e.getAbletonLink().enableStartStopSync (linkOn);
}

void TransportDock::detachLink (engine::Edit& e) { e.getAbletonLink().removeListener (&link); }

int TransportDock::linkPeerCount() const
{
    auto* e = session.edit();
    return e != nullptr ? e->getAbletonLink().getNumPeers() : 0;
}

//==============================================================================
void TransportDock::positionTyped (const juce::String& text)
{
    auto* e = session.edit();
    if (e == nullptr)
        return;
    const auto p = parseTypedPosition (text, session.store.song);
    e->getTransport().setPosition (p.isSeconds ? p.seconds : timeAtQuarter (p.quarter));
    lcd.repaint();
    session.status ("-> " + text);
}

void TransportDock::tapTempo()
{
    const auto r = tapTimes.tap (juce::Time::getMillisecondCounterHiRes());
    if (! r.bpm)
    {
        session.status ("tap: keep going (" + juce::String (r.count) + "/3)");
        return;
    }
    // The synchronous notification runs bpmEdited, which is what sets the song's tempo; the tap
    // itself never touches the song. The tempo taken is therefore the label's rounded text: 120.04
    // tapped gives 120.0.
    bpmLabel.setText (juce::String (*r.bpm, 1), juce::sendNotificationSync);
    session.status ("tap -> " + juce::String (*r.bpm, 1) + " bpm");
}

void TransportDock::bpmEdited()
{
    // A rejected entry springs back: the label shows the song's tempo again.
    if (const auto x = parseNumeric (bpmLabel.getText(), session.store.song.bpm))
        session.typeTempo (*x);
    window.refreshTransportLabels();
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
    toPopupMenu (clickOptionsEntries (table), [alive, this] (const MenuEntry& e) {
        if (alive != nullptr)
            window.runCommand (e.action, e.arg);
    }).showMenuAsync (juce::PopupMenu::Options());
}

void TransportDock::fillMenuState (MenuState& st) const
{
    // -1 in both fields stands for no region.
    st.loopStart = loopRange.valid() ? loopRange.start : -1.0;
    st.loopEnd = loopRange.valid() ? loopRange.end : -1.0;
    st.loopOn = loopBtn.getToggleState();
    st.linkOn = linkOn;
    auto* e = session.edit();
    st.editExists = e != nullptr;
    st.linkPeers = e != nullptr ? e->getAbletonLink().getNumPeers() : 0;
}

void TransportDock::bindCommands (CommandTable& c)
{
    // Only the address is kept, for the metronome menu, so the table must outlive the dock's use
    // of it. The handlers capture the dock in turn and must not run after it is gone.
    table = &c;
    c.bind ("transport.play", [this] { togglePlay(); });
    c.bind ("transport.start", [this] {
        // A held or repeated play never stops the transport.
        if (session.edit() == nullptr || ! isPlaying())
            togglePlay();
    });
    c.bind ("transport.stop", [this] { stopPlayback(); });
    // The notification makes this act like a click: the button's handler supplies a missing region
    // and applies the loop.
    c.bind ("transport.loop", [this] { loopBtn.setToggleState (! loopBtn.getToggleState(), juce::sendNotificationSync); });

    // The argument is a pair: element 0 is the text for the status line, element 1 the count-in
    // mode's number.
    c.bindArg ("click.countIn", [this] (const juce::var& a) {
        click.countIn = a[1].toString().getIntValue();
        window.savePref ("clickCountIn", click.countIn);
        applyClick();
        session.status (countInStatusText (a[0].toString(), click.countIn));
    });
    c.bindArg ("click.gain", [this] (const juce::var& gain) {
        click.gain = (float) (double) gain;
        window.savePref ("clickGain", click.gain);
        applyClick();
    });
    c.bind ("click.recOnly", [this] {
        click.recOnly = ! click.recOnly;
        window.savePref ("clickRecOnly", click.recOnly);
        applyClick();
        session.status (clickRecOnlyStatusText (click.recOnly));
    });
    c.bind ("click.bars", [this] {
        click.bars = ! click.bars;
        window.savePref ("clickBars", click.bars);
        applyClick();
    });
    c.bind ("settings.link", [this] {
        setLinkOn (! linkOn);
        session.activity (linkActivityText (linkOn));
    });
}

} // namespace veskdaw
