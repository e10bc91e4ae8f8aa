/*
 * Carries out the tempo-link and MIDI clock steps on the host's engine and edit. The tick and
 * match decisions come from helper functions, and the results go out through the print callback.
 * The clock steps are meant to be called in the order rescan, run, play.
 */
#include "diagnostics/SnapshotSyncRigs.h"

#include <commands/SyncRigs.h>

#include <engine/live/LinkSession.h>
#include <engine/live/MidiDevices.h>
#include <engine/model/Edit.h>

namespace veskdaw
{

void linkRigTick (SnapshotHost& host, int tick, const juce::String& value, const RigPrint& print)
{
    auto* edit = host.snapEdit();
    if (tick == 0)
        host.snapLinkOn();
    // Peers are counted and printed before this tick's request, so a tempo change asked for here
    // can show in the next tick's line at the earliest.
    const int peers = edit != nullptr ? edit->getAbletonLink().getNumPeers() : 0;
    print (linkRigLine (tick, peers, host.snapSongBpm(), host.snapPlaying()));
    const auto step = linkRigStep (tick, value);
    if (step.requestTempo && edit != nullptr)
        edit->getAbletonLink().requestTempoChange (step.tempo);
    if (step.togglePlay)
        host.snapTogglePlay();
}

void clockRigRescan (SnapshotHost& host)
{
    if (auto* eng = host.snapEngine())
        engine::getMidiDevices (*eng).rescanMidiDeviceList();
}

void clockRigRun (SnapshotHost& host, const juce::String& match, const RigPrint& print)
{
    std::vector<engine::MidiOutputDevice*> outputs;
    if (auto* eng = host.snapEngine())
        outputs = engine::getMidiDevices (*eng).getMidiOutDevices();
    juce::StringArray names;
    // A null output still adds an empty name, which keeps the indices of names and outputs equal
    // for the lookup below.
    for (auto* o : outputs)
        names.add (o != nullptr ? o->getName() : juce::String());
    const auto hits = clockRigMatches (names, match);
    for (int i : hits)
    {
        auto* out = outputs[(size_t) i];
        out->setEnabled (true);
        out->setSendingClock (true);
        print (clockArmedLine (out->getName(), host.snapSongBpm()));
    }
    if (hits.empty())
        print (clockNoMatchLine (match));
}

void clockRigPlay (SnapshotHost& host, const RigPrint& print)
{
    auto* edit = host.snapEdit();
    // Without an edit nothing rolls, so the rolling line is not printed either.
    if (edit == nullptr)
        return;
    edit->getTransport().setPosition (0.0);
    edit->getTransport().play (false);
    print (clockRollingLine);
}

} // namespace veskdaw
