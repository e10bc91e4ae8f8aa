/*
 * Switches recording on and off and brings a finished take into the song. The command and the
 * punch-out tick both go through setArmed, which calls arm and then sets the button from the
 * recorder's own state, so a refused arm leaves it unlit. Disarming goes on to harvest, which
 * needs the live Edit.
 */
#include "RecordDock.h"

#include <topbar/TransportDock.h>
#include <session/SongSession.h>
#include <song/PayloadRoot.h>

#include <engine/model/Edit.h>

namespace veskdaw
{

RecordDock::RecordDock (SongSession& s, TransportDock& t, Window& w) : session (s), transport (t), window (w)
{
    recBtn.setClickingTogglesState (false);
    recBtn.setTooltip ("record into the selected lane");
}

void RecordDock::bindCommands (CommandTable& c)
{
    c.bindArg ("transport.record", [this] (const juce::var& on) { setArmed (on.isBool() ? (bool) on : ! isArmed()); });
    // The click handler keeps a reference to c, so the command table must outlive the button's
    // use.
    recBtn.onClick = [this, &c] { c.run ("transport.record", ! isArmed()); };
}

void RecordDock::addTo (juce::Component& parent)
{
    parent.addAndMakeVisible (recBtn);
}

void RecordDock::setArmed (bool armed)
{
    arm (armed);
    recBtn.setToggleState (isArmed(), juce::dontSendNotification);
}

void RecordDock::arm (bool armed)
{
    auto* e = session.updater != nullptr ? session.updater->getEdit() : nullptr;
    if (! armed)
    {
        if (recorder.isArmed())
            harvest();
        return;
    }
    // Arming twice changes nothing, so a take in progress is not restarted.
    if (recorder.isArmed())
        return;
    if (e == nullptr)
    {
        session.status ("select an instrument lane first (click its header)");
        return;
    }
    if (session.edits.refused())   // a take waits: it says so on the status line
        return;
    TakeRecorder::ArmOptions o;
    o.lane = session.selection.primary;
    // The loop counts as on only when its region is valid too; a lit button with an invalid range
    // arms without a loop.
    o.loopButton = transport.loopBtn.getToggleState() && transport.loopRange.valid();
    o.loopStartBeat = transport.loopRange.start;
    o.loopEndBeat = transport.loopRange.end;
    const auto r = recorder.arm (*e, session.store.song, o);
    if (! r.ok)
    {
        if (r.error)
            window.narrate (2, r.status);
        else
            session.status (r.status);
        return;
    }
    if (r.activity.isNotEmpty())
        session.activity (r.activity);
    session.status (r.status);
}

void RecordDock::harvest()
{
    auto* e = session.updater != nullptr ? session.updater->getEdit() : nullptr;
    if (e == nullptr)
        return;
    e->getTransport().stop (false, false, true);
    TakeRecorder::Harvest h;
    // touch() comes before the recorder writes into the song, and only when there are new clips. h
    // lives outside the lambda because its error is reported after the run, whether or not the
    // song changed.
    const bool changed = session.edits.run (EditKind::structure, [&] (Song& song, Touch& touch) {
        if (recorder.hasNewClips (*e))
            touch();
        h = recorder.harvest (*e, song, veskdawRoot(), session.store.songName);
        EditOutcome out;
        out.status = h.outcome.status;
        out.activity = h.outcome.activity;
        out.fullEngineRebuild = true;
        return out;
    });
    if (! changed)
    {
        // nothing kept: the engine's leftovers go with a rebuild from the song
        session.rebuildEngine (session.shownSong());
        window.rebuildLanes();
    }
    if (h.outcome.error)
        window.narrate (2, h.outcome.status);
    transport.applyLoop();   // a punch recording switched the transport's loop off
}

void RecordDock::tick (double beat)
{
    // Auto punch-out: a punch recording stops itself at its out point.
    if (recorder.isArmed() && recorder.pastPunchOut (beat))
        setArmed (false);
}

} // namespace veskdaw
