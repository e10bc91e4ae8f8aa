#pragma once
// Bridges between the engine's transport and the world around it: the
// Ableton Link listener's work and the audio-output watchdog (song quarter
// beats <-> engine time, the playhead and seeks of every view: SongTime.h).
// The transport dock (app/topbar/TransportDock) fills in LinkHost;
// everything here runs on the message thread except
// LinkBridge::linkRequestedPositionChange, which may be called from any
// thread and posts its work to the message thread.

#include "SongTime.h"

#include <song/Song.h>

#include <engine/model/Edit.h>

namespace juce
{
class AudioDeviceManager;
}

#include <atomic>
#include <memory>

namespace veskdaw
{

//==============================================================================
// What the Link listener needs of the window (through the transport dock).
class LinkHost
{
public:
    virtual ~LinkHost() = default;
    virtual engine::Edit* liveEdit() = 0;         // null before the first build
    // The song and the live Edit take the peers' tempo, as any outside
    // clock's: refused (false) while the song may not be changed.
    virtual bool followTempo (double bpm) = 0;
    virtual void showStatus (const juce::String&) = 0;
    virtual void setPlayButtonText (const juce::String&) = 0;
    virtual void stopPlayback() = 0;              // sends nothing to Link while linkApplying is set
    virtual int linkPeerCount() = 0;
    bool linkApplying = false;                    // a Link start or stop is being carried out
};

// The work of the transport dock's Link listener.
class LinkBridge
{
public:
    explicit LinkBridge (LinkHost&);
    ~LinkBridge();

    // 40..220 BPM: the song's tempo through the host; others ignored.
    void linkRequestedTempoChange (double bpm);
    void linkRequestedStartStopChange (bool isPlaying);
    void linkConnectionChanged();
    // Any thread: moves the transport by `deltaBeats` engine beats (never before 0)
    // on the message thread, if this bridge still exists then.
    void linkRequestedPositionChange (double deltaBeats);

    // The message-thread half of linkRequestedPositionChange.
    void applyPositionChange (double deltaBeats);

private:
    LinkHost& host;
    std::shared_ptr<std::atomic<LinkBridge*>> self;
};

//==============================================================================
// The order in which the watchdog tries output devices: the last good one,
// names containing "pipewire", then "default", then every name; no repeats.
juce::StringArray audioOutputCandidates (const juce::String& lastGood, const juce::StringArray& available);

// When the device manager has no working output, opens the first candidate
// that works. Returns the name it healed to, or "" (nothing was dead, or
// nothing could be opened).
juce::String healAudioOutputIfDead (juce::AudioDeviceManager&, const juce::String& lastGood);

// The chat line for a healed output.
juce::String healedOutputMessage (const juce::String& device);

} // namespace veskdaw
