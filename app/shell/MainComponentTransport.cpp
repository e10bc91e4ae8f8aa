// MainComponent: the transport and the top bar's transport controls.

#include "MainComponent.h"
#include "UiPrefs.h"

#include <engine/model/Edit.h>
#include <engine/live/LinkSession.h>
#include <engine/model/Tempo.h>

void MainComponent::wireTransport()
{
    for (auto* c : std::initializer_list<juce::Component*> { &playBtn, &loopBtn, &undoBtn, &redoBtn, &lcd, &tapBtn, &clickBtn, &linkBtn })
        addAndMakeVisible (c);
    playBtn.setTooltip ("play / stop (space)");
    // The icon pulses on each quarter note while playing.
    playBtn.beatPhase = [this] {
        auto* e = getEdit();
        if (e == nullptr || ! e->getTransport().isPlaying())
            return -1.0f;
        const double q = quarterAtTime (e->getTransport().getPosition());
        return q <= 0.0 ? -1.0f : (float) (q - std::floor (q));
    };
    playBtn.onClick = [this] { togglePlay(); };
    loopBtn.setClickingTogglesState (true);
    loopBtn.setTooltip ("loop playback (L)");
    loopBtn.onClick = [this] {
        if (loopBtn.getToggleState() && ! loopRange.valid())
        {
            const double c = getEdit() != nullptr ? quarterAtTime (getEdit()->getTransport().getPosition()) : 0.0;
            loopRange = veskdaw::defaultLoopRegion (c, shownSong(), store.song);
            setStatus (veskdaw::loopStatusText (loopRange, shownSong()));
        }
        applyLoop();
    };
    undoBtn.setTooltip ("undo (ctrl+Z)");
    redoBtn.setTooltip ("redo (ctrl+shift+Z)");
    undoBtn.onClick = [this] { undo(); };
    redoBtn.onClick = [this] { redo(); };
    undoBtn.setEnabled (false);
    redoBtn.setEnabled (false);
    store.hooks.setUndoRedoEnabled = [this] (bool u, bool r) {
        undoBtn.setEnabled (u);
        redoBtn.setEnabled (r);
    };

    lcd.textProvider = [this] {
        const double t = getEdit() != nullptr ? getEdit()->getTransport().getPosition() : 0.0;
        return veskdaw::positionText (t, quarterAtTime (t), shownSong());
    };
    lcd.onCommit = [this] (const juce::String& text) { positionTyped (text); };

    tapBtn.setComponentID ("keycap");
    tapBtn.setTooltip ("tap tempo: tap 3+ times");
    tapBtn.onClick = [this] { tapTempo(); };

    wireLinkButton();
    bpmLabel.setEditable (true, true);
    bpmLabel.setTooltip ("click to edit tempo");
    bpmLabel.onTextChange = [this] { bpmEdited(); };

    const auto prefs = veskdaw::UiPrefs::forUser();
    clickOn = prefs.click();
    clickCountIn = juce::jlimit (0, 4, (int) prefs.clickCountIn());
    clickGain = (float) juce::jlimit (0.2, 1.0, prefs.clickGain());
    clickRecOnly = prefs.clickRecOnly();
    clickBars = prefs.clickBars();
    clickBtn.setComponentID ("keycap");
    clickBtn.setClickingTogglesState (true);
    clickBtn.setTooltip ("metronome");
    clickBtn.setToggleState (clickOn, juce::dontSendNotification);
    clickBtn.onClick = [this] {
        clickOn = clickBtn.getToggleState();
        applyClick();
        saveUiPrefBool ("click", clickOn);
        setStatus (! clickOn ? "metronome off"
                   : clickRecOnly ? "metronome ON (recording only)" : "metronome ON (rides play + record)");
    };
}

void MainComponent::wireLinkButton()
{
    linkBtn.setComponentID ("keycap");
    linkBtn.setClickingTogglesState (true);
    linkBtn.setTooltip ("Ableton Link: share tempo and start/stop with other programs on this network");
    linkBtn.onClick = [this] { setLinkOn (linkBtn.getToggleState()); };
}

const veskdaw::Song& MainComponent::shownSong() const { return songSession.shownSong(); }

double MainComponent::timeAtQuarter (double q) const { return veskdaw::timeAtQuarter (shownSong(), getEdit(), q); }
double MainComponent::quarterAtTime (double t) const { return veskdaw::quarterAtTime (shownSong(), getEdit(), t); }

bool MainComponent::isPlaying() const
{
    auto* e = getEdit();
    return e != nullptr && e->getTransport().isPlaying();
}

void MainComponent::togglePlay()
{
    stirred();
    auto* e = getEdit();
    if (e == nullptr)
        return;
    // Note and block edits left the Edit behind: bring it up to date first
    // (not while a take is auditioned: the engine plays the take then).
    // Play starts where the position display stands (a typed or a stopped
    // position; Home brings it back to bar 1), from the song's start once it
    // stands at or past the end.
    const double shown = e->getTransport().getPosition();
    if (! e->getTransport().isPlaying() && songSession.catchUpEngine())
        e = getEdit();
    if (e->getTransport().isPlaying())
    {
        stopPlayback();
        return;
    }
    const auto loopStart = loopBtn.getToggleState() && loopRange.valid()
                               ? std::optional (timeAtQuarter (juce::jmax (0.0, loopRange.start))) : std::nullopt;
    e->getTransport().setPosition (veskdaw::playStartSeconds (shown, timeAtQuarter (store.song.totalBeats()), loopStart));
    e->getTransport().play (false);
    playBtn.setButtonText ("Stop");
    if (linkOn && ! linkListener.linkApplying && e->getAbletonLink().isEnabled())
        e->getAbletonLink().requestStartStopChange (true);
}

void MainComponent::stopPlayback()
{
    stirred();
    if (auto* e = getEdit())
        e->getTransport().stop (false, false, true);
    playBtn.setButtonText ("Play");
    if (auto* e = getEdit())
        if (linkOn && ! linkListener.linkApplying && e->getAbletonLink().isEnabled())
            e->getAbletonLink().requestStartStopChange (false);
    // A loop audition ends here: the song's own Edit comes back.
    loopsAfterStop();
}

void MainComponent::applyClick()
{
    auto* e = getEdit();
    if (e == nullptr)
        return;
    auto& click = e->getClick();
    click.setEnabled (clickOn);
    click.setOnlyWhileRecording (clickRecOnly);
    click.setEmphasiseBars (clickBars);
    click.setGain (juce::jlimit (0.2f, 1.0f, clickGain));
    e->setCountInMode (clickCountIn);
}

void MainComponent::applyLoop()
{
    auto* e = getEdit();
    if (e == nullptr)
        return;
    const bool on = loopBtn.getToggleState() && loopRange.valid();
    if (on)
        e->getTransport().setLoopRange ({ timeAtQuarter (loopRange.start), timeAtQuarter (loopRange.end) });
    e->getTransport().setLooping (on);
}

void MainComponent::undo()
{
    store.undo();
}

void MainComponent::redo()
{
    store.redo();
}

void MainComponent::positionTyped (const juce::String& text)
{
    auto* e = getEdit();
    if (e == nullptr)
        return;
    const auto p = veskdaw::parseTypedPosition (text, store.song);
    e->getTransport().setPosition (p.isSeconds ? p.seconds : timeAtQuarter (p.quarter));
    lcd.repaint();
    setStatus ("-> " + text);
}

void MainComponent::tapTempo()
{
    const auto r = tapTimes.tap (juce::Time::getMillisecondCounterHiRes());
    if (! r.bpm)
    {
        setStatus ("tap: keep going (" + juce::String (r.count) + "/3)");
        return;
    }
    bpmLabel.setText (juce::String (*r.bpm, 1), juce::sendNotificationSync);
    setStatus ("tap -> " + juce::String (*r.bpm, 1) + " bpm");
}

void MainComponent::bpmEdited()
{
    // A rejected entry springs back: the label shows the song's tempo again.
    if (const auto x = veskdaw::parseNumeric (bpmLabel.getText(), store.song.bpm))
        songSession.typeTempo (*x);
    refreshTransportLabels();
}

void MainComponent::setLinkOn (bool on)
{
    linkOn = on;
    if (auto* e = getEdit())
    {
        e->getAbletonLink().setEnabled (on);
        e->getAbletonLink().enableStartStopSync (on);
    }
    linkBtn.setToggleState (on, juce::dontSendNotification);
    setStatus (on ? "Ableton Link on" : "Ableton Link off");
}

void MainComponent::attachLink (engine::Edit& e)
{
    e.getAbletonLink().addListener (&linkListener);
    e.getAbletonLink().setEnabled (linkOn);
    e.getAbletonLink().enableStartStopSync (linkOn);
}

int MainComponent::LinkListener::linkPeerCount()
{
    auto* e = owner.getEdit();
    return e != nullptr ? e->getAbletonLink().getNumPeers() : 0;
}

void MainComponent::setUiScale (double scale)
{
    uiScale = veskdaw::UiPrefs::forUser().setUiScale (scale);
    juce::Desktop::getInstance().setGlobalScaleFactor ((float) uiScale);
    setStatus (veskdaw::UiPrefs::uiScaleStatus (uiScale));
}
