// MainComponent: the listening strip under the lanes (what the song sounds
// like, the playhead, click to seek), the recording's UI-tick duties (auto
// punch-out) and the audio recording rig of the snapshot mode.

#include "MainComponent.h"
#include "PunchPlayProbe.h"

#include <diagnostics/RecordRigs.h>

#include <engine/live/EditLive.h>
#include <engine/model/Edit.h>
#include <engine/model/Engine.h>
#include <song/PayloadRoot.h>

#include <cstdio>

void MainComponent::wireHear()
{
    addAndMakeVisible (hearStrip);
    hearStrip.onSeekFraction = [this] (double f) { hearSeek (f); };
}

void MainComponent::hearStripShowSong()
{
    if (store.songName.isEmpty())
        return;
    hearStrip.clear (store.songName);
    const auto root = veskdaw::veskdawRoot();
    const auto source = veskdaw::hearSourceFor (root, store.songName, store.songFile, std::getenv ("VESKDAW_SNAPSHOT") == nullptr);
    if (source.wav != juce::File())
        hearStrip.loadWav (source.wav, store.song.bpm, store.songName, root);
    else if (source.render != juce::File())
        hearStrip.loadRender (source.render, store.song.bpm, store.songName, root);
}

void MainComponent::hearSeek (double fraction)
{
    auto* e = getEdit();
    if (e == nullptr)
        return;
    const auto& shown = shownSong();
    const double beat = std::max (0.0, shown.totalBeats() * juce::jlimit (0.0, 1.0, fraction));
    e->getTransport().setPosition (timeAtQuarter (beat));
    setStatus ("-> bar " + juce::String ((int) std::floor (shown.barAtBeat (beat)) + 1));
}

void MainComponent::hearTick (double beat, bool playing)
{
    // A pending take's render, once the producer has written it (or rewritten
    // it); when the take goes, the strip goes back to the song.
    if (review != nullptr)
    {
        const auto& take = review->take();
        if (take.takePending)
        {
            const auto wav = review->takeFile (".wav");
            const auto written = wav.existsAsFile() ? wav.getLastModificationTime().toMilliseconds() : (juce::int64) 0;
            if (written != 0 && written != hearTakeWritten)
            {
                hearTakeWritten = written;
                hearStrip.loadWav (wav, take.takeSong.bpm, "TAKE - " + store.songName, veskdaw::veskdawRoot());
            }
        }
        else if (hearTakeWritten != 0)
        {
            hearTakeWritten = 0;
            hearStripShowSong();
        }
    }

    const double end = shownSong().totalBeats();
    hearStrip.setPlayheadNorm (playing && end > 0.5 ? juce::jlimit (0.0, 1.0, beat / end) : -1.0);
    // The visible part of the arrangement, as fractions of the song.
    const double total = viewTotalBeats (store.song, takeView());
    const double canvas = laneCanvasWidth();
    if (total > 0.0 && pxPerBeat > 0.0 && canvas > 0.0)
    {
        const double s = juce::jlimit (0.0, 1.0, viewStart / total);
        const double t = juce::jlimit (0.0, 1.0, (viewStart + canvas / pxPerBeat) / total);
        if (t - s >= 0.999)
            hearStrip.setViewWindow (-1.0, -1.0);
        else
            hearStrip.setViewWindow (s, t);
    }
}

void MainComponent::recordTick (double beat)
{
    // Auto punch-out: a punch recording stops itself at its out point.
    if (recorder.isArmed() && recorder.pastPunchOut (beat) && recBtn.getToggleState())
        recBtn.setToggleState (false, juce::sendNotificationSync);
}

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
