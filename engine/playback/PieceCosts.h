#pragma once
// What the render plan's pieces cost as they render (moving averages of
// measured nanoseconds) and which tracks mute and solo silence: shared by the
// block-by-block renderer and the offline span scheduler.

#include "RenderPlan.h"

#include <atomic>

namespace engine::piececosts
{
/** Moves a cost's moving average a quarter of the way to a new sample (the first sets it). */
inline void averageInto (std::atomic<juce::int64>& cost, juce::int64 sample) noexcept
{
    const auto old = cost.load (std::memory_order_relaxed);
    cost.store (old == 0 ? sample : old + (sample - old) / 4, std::memory_order_relaxed);
}

/** Notes what a span of a split track's part took: the span's time, and a block's cost. */
inline void notePartSpan (std::atomic<juce::int64>& spanNanos, std::atomic<juce::int64>& blockCost, juce::int64 took,
                          int blocks) noexcept
{
    spanNanos.store (took, std::memory_order_relaxed);
    averageInto (blockCost, took / juce::jmax (1, blocks));
}

/** Notes what `blocks` blocks of a piece took on one thread. The first a
    piece renders pay for its warming up (memory touched the first time):
    they would make it look dearer for calls to come, so its cost starts after. */
inline void noteCost (plan::TrackPiece& piece, juce::int64 nanos, int blocks = 1) noexcept
{
    piece.timedNanos.fetch_add (nanos, std::memory_order_relaxed);
    if (piece.timedBlocks.fetch_add (blocks, std::memory_order_relaxed) == 0)
        return;
    averageInto (piece.costNanos, nanos / juce::jmax (1, blocks));
}

inline void computeSilenced (const RenderPlan& p, char* silenced) noexcept
{
    // mute and solo: a return track is not silenced by another track's solo
    bool anySolo = false;
    for (auto& piece : p.tracks)
        anySolo = anySolo || piece->track->isSolo();
    for (size_t i = 0; i < p.tracks.size(); ++i)
    {
        auto& piece = *p.tracks[i];
        silenced[i] = piece.track->isMuted() || (anySolo && ! piece.track->isSolo() && ! piece.isReturn);
    }
}} // namespace engine::piececosts
