/*
 * Feeds a track's render from two sources, the clip launcher and the live input tap. The feed is
 * attached to its track on first request, and the tap is likewise created only when first asked
 * for. The render reaches the tap through an atomic pointer, which stays null until then.
 */
#include "TrackFeed.h"
#include "engine/model/Edit.h"
#include "EditLive.h"
#include "engine/playback/RenderPlan.h"

namespace engine
{
TrackFeed::TrackFeed (AudioTrack& t) : track (t), slots (t) {}
TrackFeed::~TrackFeed()
{
    tapForAudio.store (nullptr);
}

LiveInputTap& TrackFeed::getTap()
{
    if (tap == nullptr)
    {
        tap = std::make_unique<LiveInputTap> (track, track.edit.getLive().inputs.recordState);
        // Before the first prepare, the stored rate and block size are not yet positive, so the
        // edit's playback settings stand in.
        tap->prepare (preparedRate > 0.0 ? preparedRate : track.edit.getPlayback().getSampleRate(),
                      preparedBlock > 0 ? preparedBlock : track.edit.getPlayback().getMaxBlock());
        // Published last, so the acquire load in process sees a fully prepared tap.
        tapForAudio.store (tap.get());
    }
    return *tap;
}

void TrackFeed::prepare (double sampleRate, int maxBlockSize)
{
    preparedRate = sampleRate;
    preparedBlock = maxBlockSize;
    launcher.compile (track, sampleRate, maxBlockSize);
    if (tap != nullptr)
        tap->prepare (sampleRate, maxBlockSize);
}

void TrackFeed::process (const TrackInputBlock& ib)
{
    launcher.process (ib);
    if (auto* t = tapForAudio.load (std::memory_order_acquire))
        t->process (ib);
}

void TrackFeed::afterTrack (const TrackInputBlock&) {}

bool TrackFeed::isAtRest() noexcept
{
    auto* t = tapForAudio.load (std::memory_order_acquire);
    return launcher.isAtRest() && (t == nullptr || t->isAtRest());
}

TrackFeed* findTrackFeed (const AudioTrack& t)
{
    // Null when the track has no input source or one of another type.
    return dynamic_cast<TrackFeed*> (t.getInputSource().get());
}

TrackFeed& getTrackFeed (AudioTrack& t)
{
    if (auto* f = findTrackFeed (t))
        return *f;
    auto feed = std::make_shared<TrackFeed> (t);
    // Taken before the move, which empties feed.
    auto* raw = feed.get();
    t.setInputSource (std::move (feed));
    return *raw;
}

ClipSlotList& AudioTrack::getClipSlotList() { return getTrackFeed (*this).slots; }

} // namespace engine
