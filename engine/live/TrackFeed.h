#pragma once
// A track's feed: the input source the launcher, live inputs and recording
// share. It is installed as the track's input source the first time any of them
// is used on the track (getTrackFeed), and runs on the audio thread before the
// track's plugins: launched clips and monitored live MIDI join the track's
// MIDI, launched audio joins its buffer; after the plugins nothing is done.

#include "Launcher.h"
#include "Recording.h"
#include "engine/model/Track.h"

namespace engine
{
class TrackFeed : public TrackInputSource
{
public:
    explicit TrackFeed (AudioTrack&);
    ~TrackFeed() override;

    AudioTrack& track;
    ClipSlotList slots;
    LauncherPlayer launcher;

    /** Live inputs and recording (Recording.h), made on first use and kept for
        the feed's life. */
    LiveInputTap& getTap();
    LiveInputTap* findTap() const noexcept { return tap.get(); }

    void prepare (double sampleRate, int maxBlockSize) override;
    void process (const TrackInputBlock&) override;
    void afterTrack (const TrackInputBlock&) override;
    bool needsAfterTrack() const noexcept override { return false; }
    bool isAtRest() noexcept override;

private:
    std::unique_ptr<LiveInputTap> tap;
    std::atomic<LiveInputTap*> tapForAudio { nullptr };
    double preparedRate = 0.0;
    int preparedBlock = 0;
};

/** The feed of a track, installed on first use (message thread). */
TrackFeed& getTrackFeed (AudioTrack&);
/** The feed when one is installed, else null. */
TrackFeed* findTrackFeed (const AudioTrack&);

} // namespace engine
