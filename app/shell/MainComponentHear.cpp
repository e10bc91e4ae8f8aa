// MainComponent: the listening strip under the lanes (the hear dock, on the
// song session: what the song sounds like, the playhead, click to seek) and
// the audio recording rigs of the snapshot mode.

#include "MainComponent.h"
#include "PunchPlayProbe.h"

#include <diagnostics/RecordRigs.h>

#include <engine/live/EditLive.h>
#include <engine/model/Engine.h>

#include <cstdio>

//==============================================================================
void MainComponent::rigRecAudioArm()
{
    const int lane = veskdaw::firstAudioTrack (store.song);
    const int waveIns = engine != nullptr ? (int) engine->getLive().waves.getWaveInDevices().size() : 0;
    std::printf ("%s\n", veskdaw::recordArmLine (waveIns, lane).toRawUTF8());
    std::fflush (stdout);
    if (lane < 0)
        return;
    laneSel.primary = lane;
    recBtn.setToggleState (true, juce::sendNotificationSync);
}

void MainComponent::rigRecAudioStop()
{
    recBtn.setToggleState (false, juce::sendNotificationSync);
    std::printf ("%s\n", veskdaw::recordReportLine (recorder, store.song).toRawUTF8());
    std::fflush (stdout);
}

void MainComponent::rigPunchPlay()
{
    if (engine == nullptr)
        return;
    const auto r = veskdaw::runPunchPlayProbe (engine->getDeviceManager().deviceManager, ipcDir.getChildFile ("punchplay"));
    std::printf ("%s\n", r.line().toRawUTF8());
    std::fflush (stdout);
}
