// MainComponent: recording. The Rec button (and the controllers' record
// action) arms the selected lane's inputs on the live Edit; switching it off
// stops the transport and harvests the take into the song through the edit
// runner, which snapshots, saves and rebuilds the engine and the lanes.

#include "MainComponent.h"

#include <engine/model/Edit.h>
#include <song/PayloadRoot.h>

void MainComponent::wireRecord()
{
    addAndMakeVisible (recBtn);
    recBtn.setClickingTogglesState (true);
    recBtn.setTooltip ("record into the selected lane");
    recBtn.onClick = [this] { setRecordArmed (recBtn.getToggleState()); };
    midiParts.toggleRecord = [this] { recBtn.setToggleState (! recBtn.getToggleState(), juce::sendNotificationSync); };
}

void MainComponent::setRecordArmed (bool armed)
{
    auto* e = getEdit();
    if (! armed)
    {
        if (recorder.isArmed())
            harvestRecording();
        return;
    }
    const auto springBack = [this] { recBtn.setToggleState (false, juce::dontSendNotification); };
    if (e == nullptr)
    {
        springBack();
        setStatus ("select an instrument lane first (click its header)");
        return;
    }
    if (editRunner.refused())   // a take waits: it says so on the status line
    {
        springBack();
        return;
    }
    veskdaw::TakeRecorder::ArmOptions o;
    o.lane = laneSel.primary;
    o.loopButton = loopBtn.getToggleState() && loopRange.valid();
    o.loopStartBeat = loopRange.start;
    o.loopEndBeat = loopRange.end;
    const auto r = recorder.arm (*e, store.song, o);
    if (! r.ok)
    {
        springBack();
        if (r.error)
            narrate (2, r.status);
        else
            setStatus (r.status);
        return;
    }
    if (r.activity.isNotEmpty())
        appendActivity (r.activity);
    setStatus (r.status);
}

void MainComponent::harvestRecording()
{
    auto* e = getEdit();
    if (e == nullptr)
        return;
    e->getTransport().stop (false, false, true);
    veskdaw::TakeRecorder::Harvest h;
    const bool changed = editRunner.run (veskdaw::EditKind::structure, [&] (veskdaw::Song& song, veskdaw::Touch& touch) {
        if (recorder.hasNewClips (*e))
            touch();
        h = recorder.harvest (*e, song, veskdaw::veskdawRoot(), store.songName);
        veskdaw::EditOutcome out;
        out.status = h.outcome.status;
        out.activity = h.outcome.activity;
        out.fullEngineRebuild = true;
        return out;
    });
    if (! changed)
    {
        // nothing kept: the engine's leftovers go with a rebuild from the song
        rebuildEngine (shownSong());
        rebuildLanes();
    }
    if (h.outcome.error)
        narrate (2, h.outcome.status);
    applyLoop();   // a punch recording switched the transport's loop off
}
