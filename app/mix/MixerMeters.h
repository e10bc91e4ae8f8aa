#pragma once
// The mixer's meters. A MeterTap is one reader of an engine level measurer:
// the audio thread writes peaks into the tap's client through atomics, the
// message thread takes and clears them (no lock on either side). MixMeters
// keeps a tap per engine track and one on the master, smooths their peaks
// per tick into strip levels, and hands out further taps for the lanes'
// own meters on the same measurers. HeldMeters and VuNeedle are the pure
// ballistics the strips paint from.

#include "MixerLayout.h"

#include <engine/model/Edit.h>
#include <engine/processors/BuiltinPlugins.h>

#include <functional>
#include <memory>
#include <vector>

namespace veskdaw::mix
{

constexpr float silentDb = -100.0f;

class MeterTap
{
public:
    MeterTap() = default;
    ~MeterTap() { detach(); }

    // Reads the given meter from now on (null: reads nothing). The plugin is
    // held until the tap detaches, so the measurer outlives the client.
    bool attach (engine::LevelMeterPlugin* meter);
    void detach();
    bool attached() const noexcept { return plugin != nullptr; }
    engine::LevelMeterPlugin* meter() const noexcept { return dynamic_cast<engine::LevelMeterPlugin*> (plugin.get()); }
    // The louder channel's peak in dB since the last call (-100 silence or
    // not attached); clears it.
    float takePeakDb();
    // The left and right peaks in dB since the last call; clears them.
    void takeChannelPeaksDb (float& left, float& right);

private:
    engine::LevelMeasurer::Client client;
    engine::Plugin::Ptr plugin;
    engine::LevelMeasurer* measurer = nullptr;

    JUCE_DECLARE_NON_COPYABLE (MeterTap)
};

// One smoothing step of a strip level: a new peak shows at once, else the
// level falls towards it (track and bus strips: 0.85/0.15 and 0.3 dB a tick;
// the master: 0.9/0.1 and 0.2 dB a tick).
float smoothLevel (float level, float peak, bool master);

class MixMeters
{
public:
    ~MixMeters() { detachAll(); }

    // Connects to an Edit: taps on every audio track's level meter (the
    // song's tracks, then one per return bus) and on the first level meter
    // of the master plugin list. `songTracks` says where the buses start.
    void attach (engine::Edit& edit, int songTracks);
    // Every tap lets go; every level becomes -100.
    void detachAll();

    // A further reader of engine track j's meter (for a lane). Empty when that
    // track has no meter. Valid until the next attach or detachAll.
    std::function<float()> readerFor (int engineTrack);
    // A further reader of the master's meter, by channel (the top bar's
    // "OUT" meter). Empty without a master meter. Valid as readerFor's.
    std::function<void (float& left, float& right)> masterChannelsReader();

    // One meter tick: takes every tap's peak and smooths the levels.
    void tick();

    // The level of a strip by its code (track i, -1 master, -2 - k bus k).
    float levelOf (int code) const;
    // True when any level is above the threshold.
    bool anyAbove (float db) const;
    bool masterAttached() const noexcept { return master.attached(); }
    int trackTaps() const noexcept { return (int) tracks.size(); }

    // For the snapshot run and tests: shown levels set directly, on a strip
    // list of this many tracks and buses when no Edit is attached.
    void prepare (int songTracks, int buses);
    void stage (int code, float db);

private:
    std::vector<std::unique_ptr<MeterTap>> tracks; // engine track order
    std::vector<float> levels;
    std::vector<std::unique_ptr<MeterTap>> extra;  // the lanes' readers
    MeterTap master;
    float masterLevel = silentDb;
    int busStart = 0;
};

// The held (peak-hold) value of every strip: a new high holds for 24 paints,
// then falls 1.1 dB a paint. A change of the strip count resets them all.
class HeldMeters
{
public:
    void ensureSize (size_t strips);
    // One paint of strip i at level L; returns its held value.
    float update (size_t i, float level);
    float held (size_t i) const { return i < heldDb.size() ? heldDb[i] : silentDb; }
    size_t size() const noexcept { return heldDb.size(); }
    bool anyAbove (float db) const;

private:
    std::vector<float> heldDb;
    std::vector<int> holdTicks;
};

// The master's VU needle: eases 22% of the way to the clamped level a paint.
struct VuNeedle
{
    float vuDb = -30.0f;
    float step (float levelDb);
    // The needle angle in degrees from 12 o'clock for a value.
    static float angleOf (float db);
};

// The meter repaint rule: every tick while anything is above -90 dB, else
// every fourth tick.
inline bool meterRepaintDue (int ticks, bool anyLoud) { return anyLoud || ticks % 4 == 0; }

} // namespace veskdaw::mix
