/*
 * Reads peaks from the engine's level meters and turns them into the levels the mixer shows.
 * MixMeters keeps one MeterTap per engine track plus one for the master; tick takes their peaks,
 * smooths them into levels and masterLevel, and levelOf looks them up by strip code. levels holds
 * the song's tracks first and the buses from busStart on. With no engine tracks attached, prepare
 * and stage fill the same store by hand. HeldMeters and VuNeedle add the peak hold and the
 * needle's motion on top of a level.
 */
#include "MixerMeters.h"

#include <engine/model/Track.h>

#include <cmath>

namespace veskdaw::mix
{

bool MeterTap::attach (engine::LevelMeterPlugin* meter)
{
    detach();
    if (meter == nullptr)
        return false;
    if (! meter->measurer.addClient (client))
        return false;
    plugin = meter;
    measurer = &meter->measurer;
    return true;
}

void MeterTap::detach()
{
    if (measurer != nullptr)
        measurer->removeClient (client);
    measurer = nullptr;
    plugin = nullptr;
    client.reset();
}

// Reading clears the stored peaks, so each call reports the loudest value since the last one. Two
// readers sharing a tap would take peaks from each other.
float MeterTap::takePeakDb()
{
    if (measurer == nullptr)
        return silentDb;
    const float l = client.getAndClearAudioLevel (0).dB;
    const float r = client.getAndClearAudioLevel (1).dB;
    return juce::jmax (silentDb, juce::jmax (l, r));
}

void MeterTap::takeChannelPeaksDb (float& left, float& right)
{
    left = right = silentDb;
    if (measurer == nullptr)
        return;
    left = juce::jmax (silentDb, client.getAndClearAudioLevel (0).dB);
    right = juce::jmax (silentDb, client.getAndClearAudioLevel (1).dB);
}

float smoothLevel (float level, float peak, bool master)
{
    if (peak > level)
        return peak;
    // A rise is shown at once and a fall is eased: from 0 dB with a peak of -20, a track goes to
    // -3.3 and the master to -2.2. The constant part lets the level reach the peak rather than
    // only creep towards it.
    const float next = master ? 0.9f * level + 0.1f * peak - 0.2f : 0.85f * level + 0.15f * peak - 0.3f;
    return juce::jmax (silentDb, next);
}

void MixMeters::attach (engine::Edit& edit, int songTracks)
{
    detachAll();
    busStart = juce::jmax (0, songTracks);
    for (auto* t : engine::getAudioTracks (edit))
    {
        auto tap = std::make_unique<MeterTap>();
        // A track without a meter still gets an unattached tap, which keeps the index in tracks
        // equal to the engine track's index.
        tap->attach (t != nullptr ? t->getLevelMeterPlugin() : nullptr);
        tracks.push_back (std::move (tap));
    }
    levels.assign (tracks.size(), silentDb);
    for (auto* p : edit.getMasterPluginList())
        if (auto* meter = dynamic_cast<engine::LevelMeterPlugin*> (p))
        {
            master.attach (meter);
            break;
        }
}

void MixMeters::detachAll()
{
    extra.clear();
    tracks.clear();
    levels.clear();
    master.detach();
    masterLevel = silentDb;
}

std::function<float()> MixMeters::readerFor (int engineTrack)
{
    if (engineTrack < 0 || engineTrack >= (int) tracks.size() || ! tracks[(size_t) engineTrack]->attached())
        return {};
    // Gets a tap of its own, because reading the shared one would clear the peaks that tick needs.
    // The returned function holds a bare pointer into extra, so it must not be called after
    // detachAll, which attach also runs.
    auto tap = std::make_unique<MeterTap>();
    if (! tap->attach (tracks[(size_t) engineTrack]->meter()))
        return {};
    auto* raw = tap.get();
    extra.push_back (std::move (tap));
    return [raw] { return raw->takePeakDb(); };
}

std::function<void (float&, float&)> MixMeters::masterChannelsReader()
{
    if (! master.attached())
        return {};
    auto tap = std::make_unique<MeterTap>();
    if (! tap->attach (master.meter()))
        return {};
    auto* raw = tap.get();
    extra.push_back (std::move (tap));
    return [raw] (float& l, float& r) { raw->takeChannelPeaksDb (l, r); };
}

// The smoothing advances one step per call, so the rate of calls sets how fast the meters fall.
void MixMeters::tick()
{
    for (size_t j = 0; j < tracks.size(); ++j)
        levels[j] = smoothLevel (levels[j], tracks[j]->takePeakDb(), false);
    masterLevel = smoothLevel (masterLevel, master.takePeakDb(), true);
}

float MixMeters::levelOf (int code) const
{
    if (code == masterCode)
        return masterLevel;
    // With busStart 3, track code 3 would land on the slot of bus 0, so a song track beyond the
    // attached ones reads as silent. Bus 1 has code -3 and slot 3 + 1 = 4.
    if (code >= busStart && ! tracks.empty())
        return silentDb; // a track the engine does not play yet
    const int j = code >= 0 ? code : busStart + (-2 - code);
    return j >= 0 && j < (int) levels.size() ? levels[(size_t) j] : silentDb;
}

bool MixMeters::anyAbove (float db) const
{
    if (masterLevel > db)
        return true;
    for (auto l : levels)
        if (l > db)
            return true;
    return false;
}

void MixMeters::prepare (int songTracks, int buses)
{
    // Live taps own the levels, so nothing is reset while they exist. Otherwise busStart has to be
    // set here before stage is given a bus code, as the bus slots count from it.
    if (! tracks.empty())
        return;
    busStart = juce::jmax (0, songTracks);
    levels.assign ((size_t) (busStart + juce::jmax (0, buses)), silentDb);
}

void MixMeters::stage (int code, float db)
{
    if (code == masterCode)
    {
        masterLevel = db;
        return;
    }
    const int j = code >= 0 ? code : busStart + (-2 - code);
    if (j < 0)
        return;
    if (j >= (int) levels.size())
        levels.resize ((size_t) j + 1, silentDb);
    levels[(size_t) j] = db;
}

void HeldMeters::ensureSize (size_t strips)
{
    if (heldDb.size() == strips)
        return;
    // A change in the strip count drops every held peak, since an index may now mean another
    // strip.
    heldDb.assign (strips, silentDb);
    holdTicks.assign (strips, 0);
}

float HeldMeters::update (size_t i, float level)
{
    if (i >= heldDb.size())
        return silentDb;
    if (level > heldDb[i])
    {
        heldDb[i] = level;
        // A new peak stands for 24 further updates, and from the 25th on it drops 1.1 dB per
        // update until the level exceeds it again.
        holdTicks[i] = 0;
    }
    else if (holdTicks[i]++ >= 24)
        heldDb[i] -= 1.1f;
    return heldDb[i];
}

bool HeldMeters::anyAbove (float db) const
{
    for (auto h : heldDb)
        if (h > db)
            return true;
    return false;
}

float VuNeedle::step (float levelDb)
{
    // Each call covers 22% of the remaining distance: from -26 towards 0 dB the first step lands
    // on -20.28. The speed therefore depends on the rate of calls.
    vuDb += (juce::jlimit (-26.0f, 5.0f, levelDb) - vuDb) * 0.22f;
    return vuDb;
}

float VuNeedle::angleOf (float db)
{
    // The dial runs from -24 dB at -45 degrees to +4 dB at +45, with -10 dB upright.
    return juce::jlimit (0.0f, 1.0f, (db + 24.0f) / 28.0f) * 90.0f - 45.0f;
}

} // namespace veskdaw::mix
