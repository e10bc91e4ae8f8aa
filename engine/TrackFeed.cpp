/*
 * Joins a track to its clip slots and launcher by acting as the track's input source: prepare
 * compiles the slots and process plays them.
 */
#include "TrackFeed.h"
#include "Edit.h"

namespace engine
{
TrackFeed::TrackFeed (AudioTrack& t) : track (t), slots (t) {}
TrackFeed::~TrackFeed() = default;

void TrackFeed::prepare (double sampleRate, int maxBlockSize)
{
    preparedRate = sampleRate;
    preparedBlock = maxBlockSize;
    launcher.compile (track, sampleRate, maxBlockSize);
}

void TrackFeed::process (const TrackInputBlock& ib)
{
    launcher.process (ib);
}

void TrackFeed::afterTrack (const TrackInputBlock&) {}

TrackFeed* findTrackFeed (const AudioTrack& t)
{
    return dynamic_cast<TrackFeed*> (t.getInputSource().get());
}

// Makes the feed on first request. The track then owns it, so the raw pointer is taken before the
// move.
TrackFeed& getTrackFeed (AudioTrack& t)
{
    if (auto* f = findTrackFeed (t))
        return *f;
    auto feed = std::make_shared<TrackFeed> (t);
    auto* raw = feed.get();
    t.setInputSource (std::move (feed));
    return *raw;
}

ClipSlotList& AudioTrack::getClipSlotList() { return getTrackFeed (*this).slots; }

} // namespace engine
