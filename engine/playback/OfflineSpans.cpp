// The offline span scheduler: an offline render hands its blocks out in
// spans, each track's span an item for the workers (a dear track split in
// two or three parts that run spans apart), with the returns and the mix a
// span or two behind; what each item costs, as measured, decides the split
// and the order.

#include "RenderPlan.h"
#include "PieceCosts.h"
#include "WorkerPool.h"
#include "engine/model/Engine.h"

namespace engine
{
using piececosts::computeSilenced;
using piececosts::noteCost;
using piececosts::notePartSpan;

EditPlayback::BlockInfo EditPlayback::SpanContext::blockInfo (int block) const noexcept
{
    const int len = plan->maxBlock;
    return { startSample + (juce::int64) block * len, len, true, true, block > 0 || ! discontinuity, block == 0 && jumped };
}

int EditPlayback::SpanContext::blocksOf (int span) const noexcept
{
    return span >= 0 && span < numSpans ? juce::jmin (plan->spanBlocks, numBlocks - span * plan->spanBlocks) : 0;
}

void EditPlayback::renderSpanJob (void* ctx, int index)
{
    // the items of span group g (from -1): the rest of the split tracks'
    // chains for span g - 1, the middles of those in three parts for span g,
    // the stage-A tracks (or split tracks' sources) of span g, dearest first
    // (of a track in three parts, its source of span g + 1), the returns of
    // span g - 1, the mix and master of span g - 2. Whatever an item waits
    // for comes before it, so items taken in order never wait in a circle.
    auto& sc = *static_cast<SpanContext*> (ctx);
    auto& p = *sc.plan;
    const int tracks = (int) sc.tracks->size(), split = sc.numSplit, per = 2 * split + tracks + 2;
    const int group = index / per - 1;
    int item = index % per;
    if (item < split)
    {
        if (sc.blocksOf (group - 1) > 0)
            sc.self->renderSpanTail (sc, group - 1, (*sc.tracks)[(size_t) p.spanSplitOrder[(size_t) item]]);
        return;
    }
    item -= split;
    if (item < split)
    {
        const int ti = (*sc.tracks)[(size_t) p.spanSplitOrder[(size_t) item]];
        if (p.spanTailStart[(size_t) ti] > 0 && sc.blocksOf (group) > 0)
            sc.self->renderSpanMiddle (sc, group, ti);
        return;
    }
    item -= split;
    if (item < tracks)
    {
        const int ti = (*sc.tracks)[(size_t) p.spanOrder[(size_t) item]];
        if (const int span = p.spanTailStart[(size_t) ti] > 0 ? group + 1 : group; sc.blocksOf (span) > 0)
        {
            if (p.spanSplit[(size_t) ti] != 0)
                sc.self->renderSpanSource (sc, span, ti);
            else
                sc.self->renderSpanTrack (sc, span, ti);
        }
    }
    else if (item == tracks)
    {
        if (sc.blocksOf (group - 1) > 0)
            sc.self->renderSpanReturns (sc, group - 1);
    }
    else if (sc.blocksOf (group - 2) > 0)
        sc.self->renderSpanMaster (sc, group - 2);
}

void EditPlayback::renderSpanTrack (const SpanContext& sc, int span, int ti) noexcept
{
    auto& p = *sc.plan;
    constexpr int stores = RenderPlan::spanStores;
    // the track's span before this one, then the store's last span mixed
    Engine::WorkerPool::waitUntilAtLeast (p.spansDone[(size_t) ti], span);
    Engine::WorkerPool::waitUntilAtLeast (p.masterSpansDone, span - stores + 1);

    const size_t numTracks = p.tracks.size();
    const int len = p.maxBlock, s = span % stores, count = sc.blocksOf (span);
    auto& piece = *p.tracks[(size_t) ti];
    auto& store = p.spans[(size_t) s][(size_t) ti];
    const char* silenced = p.spanSilenced[(size_t) s].data();
    const auto t0 = Engine::WorkerPool::nowNanos();
    for (int j = 0; j < count; ++j)
    {
        const auto bi = sc.blockInfo (span * p.spanBlocks + j);
        renderTrack (p, ti, bi, silenced[(size_t) j * numTracks + (size_t) ti] != 0, true);
        const int offset = j * len;
        plan::storeTrack (store.out, offset, piece, piece.buffer, bi.numSamples);
        for (int ch = 0; ch < 2; ++ch)
        {
            for (size_t sd = 0; sd < piece.sends.size(); ++sd)
                store.sends[sd].copyFrom (ch, offset, piece.sends[sd]->buffer, ch, 0, bi.numSamples);
        }
    }
    noteCost (piece, Engine::WorkerPool::nowNanos() - t0, count);
    p.spansDone[(size_t) ti].store (span + 1, std::memory_order_release);
}

void EditPlayback::renderSpanSource (const SpanContext& sc, int span, int ti) noexcept
{
    auto& p = *sc.plan;
    constexpr int stores = RenderPlan::spanStores;
    // its source's span before this one, then the store's last span mixed
    // (the rest of the chain read that span's source before the mix ran)
    Engine::WorkerPool::waitUntilAtLeast (p.sourceSpansDone[(size_t) ti], span);
    Engine::WorkerPool::waitUntilAtLeast (p.masterSpansDone, span - stores + 1);

    const int len = p.maxBlock, count = sc.blocksOf (span);
    auto& piece = *p.tracks[(size_t) ti];
    auto& store = p.spans[(size_t) (span % stores)][(size_t) ti];
    const auto t0 = Engine::WorkerPool::nowNanos();
    for (int j = 0; j < count; ++j)
    {
        const auto bi = sc.blockInfo (span * p.spanBlocks + j);
        renderClips (p, piece, bi);
        if (piece.input != nullptr)
        {
            ClipBlock cb { bi.startSample, bi.numSamples, p.sampleRate, bi.isPlaying, bi.isRendering, bi.contiguous };
            piece.input->process ({ cb, &piece.buffer, 0, &piece.midi });
        }
        piece.midi.sort();
        runChain (p, piece, bi, piece.buffer, 0, 1);
        for (int ch = 0; ch < 2; ++ch)
            store.source.copyFrom (ch, j * len, piece.buffer, ch, 0, bi.numSamples);
    }
    notePartSpan (piece.sourceSpanNanos, piece.sourceCostNanos, Engine::WorkerPool::nowNanos() - t0, count);
    p.sourceSpansDone[(size_t) ti].store (span + 1, std::memory_order_release);
}

void EditPlayback::renderSpanMiddle (const SpanContext& sc, int span, int ti) noexcept
{
    auto& p = *sc.plan;
    // the span's source, and the middle's span before this one
    Engine::WorkerPool::waitUntilAtLeast (p.sourceSpansDone[(size_t) ti], span + 1);
    Engine::WorkerPool::waitUntilAtLeast (p.midSpansDone[(size_t) ti], span);

    const int len = p.maxBlock, count = sc.blocksOf (span);
    auto& piece = *p.tracks[(size_t) ti];
    auto& store = p.spans[(size_t) (span % RenderPlan::spanStores)][(size_t) ti];
    auto& buf = piece.midBuffer;
    const auto tailStart = (size_t) p.spanTailStart[(size_t) ti];
    const auto t0 = Engine::WorkerPool::nowNanos();
    for (int j = 0; j < count; ++j)
    {
        const auto bi = sc.blockInfo (span * p.spanBlocks + j);
        for (int ch = 0; ch < 2; ++ch)
            buf.copyFrom (ch, 0, store.source, ch, j * len, bi.numSamples);
        runChain (p, piece, bi, buf, 1, tailStart, false, true);
        for (int ch = 0; ch < 2; ++ch)
            store.mid.copyFrom (ch, j * len, buf, ch, 0, bi.numSamples);
    }
    notePartSpan (piece.midSpanNanos, piece.midCostNanos, Engine::WorkerPool::nowNanos() - t0, count);
    p.midSpansDone[(size_t) ti].store (span + 1, std::memory_order_release);
}

void EditPlayback::renderSpanTail (const SpanContext& sc, int span, int ti) noexcept
{
    auto& p = *sc.plan;
    constexpr int stores = RenderPlan::spanStores;
    // the span's source (or middle, in three parts), and the rest of the
    // chain's span before this one
    const auto tailStart = (size_t) p.spanTailStart[(size_t) ti];
    Engine::WorkerPool::waitUntilAtLeast (tailStart > 0 ? p.midSpansDone[(size_t) ti] : p.sourceSpansDone[(size_t) ti], span + 1);
    Engine::WorkerPool::waitUntilAtLeast (p.spansDone[(size_t) ti], span);

    const size_t numTracks = p.tracks.size();
    const int len = p.maxBlock, s = span % stores, count = sc.blocksOf (span);
    auto& piece = *p.tracks[(size_t) ti];
    auto& store = p.spans[(size_t) s][(size_t) ti];
    auto& buf = piece.tailBuffer;
    const auto& input = tailStart > 0 ? store.mid : store.source;
    const char* silenced = p.spanSilenced[(size_t) s].data();
    // what the parts ahead of the tail took for their last span
    const auto aheadNanos = piece.sourceSpanNanos.load (std::memory_order_relaxed)
                            + (tailStart > 0 ? piece.midSpanNanos.load (std::memory_order_relaxed) : 0);
    const auto t0 = Engine::WorkerPool::nowNanos();
    for (int j = 0; j < count; ++j)
    {
        const auto bi = sc.blockInfo (span * p.spanBlocks + j);
        const int offset = j * len;
        for (int ch = 0; ch < 2; ++ch)
            buf.copyFrom (ch, 0, input, ch, offset, bi.numSamples);
        piece.fader.deferred = false;
        runChain (p, piece, bi, buf, tailStart > 0 ? tailStart : 1, SIZE_MAX, false, true, faderMayWait (p, ti));
        finishTrack (p, ti, bi, buf, silenced[(size_t) j * numTracks + (size_t) ti] != 0);
        plan::storeTrack (store.out, offset, piece, buf, bi.numSamples);
        for (int ch = 0; ch < 2; ++ch)
        {
            for (size_t sd = 0; sd < piece.sends.size(); ++sd)
                store.sends[sd].copyFrom (ch, offset, piece.sends[sd]->buffer, ch, 0, bi.numSamples);
        }
    }
    noteCost (piece, Engine::WorkerPool::nowNanos() - t0 + aheadNanos, count);
    splitSpansRendered.fetch_add (1, std::memory_order_relaxed);
    if (tailStart > 0)
        threePartSpansRendered.fetch_add (1, std::memory_order_relaxed);
    p.spansDone[(size_t) ti].store (span + 1, std::memory_order_release);
}

void EditPlayback::renderSpanReturns (const SpanContext& sc, int span) noexcept
{
    auto& p = *sc.plan;
    Engine::WorkerPool::waitUntilAtLeast (p.returnsSpansDone, span);
    for (int t : *sc.tracks)
        Engine::WorkerPool::waitUntilAtLeast (p.spansDone[(size_t) t], span + 1);

    const int s = span % RenderPlan::spanStores;
    const char* silenced = p.spanSilenced[(size_t) s].data();
    for (int j = 0; j < sc.blocksOf (span); ++j)
        renderReturns (p, sc.blockInfo (span * p.spanBlocks + j), silenced + (size_t) j * p.tracks.size(), j, s);
    p.returnsSpansDone.store (span + 1, std::memory_order_release);
}

void EditPlayback::renderSpanMaster (const SpanContext& sc, int span) noexcept
{
    auto& p = *sc.plan;
    constexpr int stores = RenderPlan::spanStores;
    Engine::WorkerPool::waitUntilAtLeast (p.masterSpansDone, span);
    Engine::WorkerPool::waitUntilAtLeast (p.returnsSpansDone, span + 1);

    const size_t numTracks = p.tracks.size();
    const int len = p.maxBlock, s = span % stores, count = sc.blocksOf (span);
    const char* silenced = p.spanSilenced[(size_t) s].data();
    const auto t0 = Engine::WorkerPool::nowNanos();
    for (int j = 0; j < count; ++j)
    {
        const int b = span * p.spanBlocks + j;
        const auto bi = sc.blockInfo (b);
        const int offset = sc.outOffset + b * len;
        mixAndMaster (p, bi, silenced + (size_t) j * numTracks, sc.outputs, sc.numChannels, offset, j, s);
        if (auto* follower = edit.engine.getDeviceManager().playbackFollower.load())
            follower->segmentRendered ({ bi.startSample, len, offset, p.sampleRate, true, true, bi.contiguous, p.tempo.get(), this });
    }
    noteCost (p.master, Engine::WorkerPool::nowNanos() - t0, count);

    // the store is free: mute and solo for the span that takes it next
    if (const int next = span + stores; sc.blocksOf (next) > 0)
        for (int j = 0; j < sc.blocksOf (next); ++j)
            computeSilenced (p, p.spanSilenced[(size_t) s].data() + (size_t) j * numTracks);
    spansRendered.fetch_add (1, std::memory_order_relaxed);
    p.masterSpansDone.store (span + 1, std::memory_order_release);
}

int EditPlayback::renderSpans (RenderPlan& p, int numBlocks, float* const* outputs, int numChannels, int outOffset) noexcept
{
    const size_t numTracks = p.tracks.size();
    const auto& tracks = p.waves.front().tracks;
    constexpr int stores = RenderPlan::spanStores;

    // what each item costs, as far as measured
    const int threads = blockWorkers->getNumThreads();
    juce::int64 all = 0, returnCost = 0;
    for (size_t t = 0; t < numTracks; ++t)
        all += p.tracks[t]->costNanos.load (std::memory_order_relaxed);
    for (int t : p.stageB)
        returnCost += p.tracks[(size_t) t]->costNanos.load (std::memory_order_relaxed);
    const juce::int64 masterCost = p.master.costNanos.load (std::memory_order_relaxed);
    all += masterCost;
    // a new plan has measured nothing yet: a short first call (on every
    // worker, in plan order) measures it, and the rest is handed out by cost
    if (all == 0)
        numBlocks = juce::jmin (numBlocks, stores * p.spanBlocks);

    SpanContext sc;
    sc.self = this;
    sc.plan = &p;
    sc.tracks = &tracks;
    sc.numBlocks = numBlocks;
    sc.numSpans = (numBlocks + p.spanBlocks - 1) / p.spanBlocks;
    sc.startSample = positionSamples;
    sc.discontinuity = discontinuity;
    sc.jumped = jumped;
    sc.outputs = outputs;
    sc.numChannels = numChannels;
    sc.outOffset = outOffset;

    // a track that costs more than a thread's share of the work renders
    // split (its source a span ahead of the rest of its chain), so it does
    // not hold the others up; unless something that cannot be split costs
    // more than the track (the returns, the mix, a track that cannot split,
    // either half of one that can, as measured when it last rendered split):
    // splitting it then only adds a hand-over and a span of delay. A half not
    // measured yet counts as nothing, so a dear track is tried split once.
    juce::int64 unsplittable = juce::jmax (all / threads, returnCost, masterCost);
    for (int t : tracks)
    {
        const auto& piece = *p.tracks[(size_t) t];
        const auto c = piece.costNanos.load (std::memory_order_relaxed);
        if (! piece.splittable)
            unsplittable = juce::jmax (unsplittable, c);
        else if (const auto source = juce::jmin (c, piece.sourceCostNanos.load (std::memory_order_relaxed)); source > 0)
            unsplittable = juce::jmax (unsplittable, source, c - source);
    }
    for (int t : tracks)
    {
        const auto& piece = *p.tracks[(size_t) t];
        p.spanSplit[(size_t) t] = piece.splittable && threads > 1 && piece.costNanos.load (std::memory_order_relaxed) > unsplittable;
    }

    // a split track whose rest of chain still takes most of a thread's share
    // renders in three parts, when a cut through its plain plugins (as each
    // was measured) leaves the dearer part a fifth cheaper at least: the
    // middle runs a span ahead of the tail, the source two
    for (int t : tracks)
    {
        auto& tailStart = p.spanTailStart[(size_t) t];
        tailStart = 0;
        const auto& piece = *p.tracks[(size_t) t];
        if (p.spanSplit[(size_t) t] == 0)
            continue;
        const auto c = piece.costNanos.load (std::memory_order_relaxed);
        const auto rest = c - juce::jlimit ((juce::int64) 0, c, piece.sourceCostNanos.load (std::memory_order_relaxed));
        if (rest * threads * 4 <= all * 3)
            continue;
        auto best = rest;
        juce::int64 mid = 0;
        for (size_t cut = 2; cut <= piece.chain.size() && piece.chain[cut - 1].kind == plan::Kind::normal; ++cut)
        {
            mid += piece.slotNanos[cut - 1].load (std::memory_order_relaxed);
            if (const auto worse = juce::jmax (mid, rest - mid); mid > 0 && worse * 5 <= rest * 4 && worse < best)
            {
                best = worse;
                tailStart = (int) cut;
            }
        }
    }

    // what each item of a block costs now: a track, or the dearest part of a split one
    juce::int64 dearest = juce::jmax ((juce::int64) 1, returnCost, masterCost);   // the dearest item of a block
    // a split track's middle, as its slots were measured (up to the tail's first slot)
    auto middleCost = [&] (const plan::TrackPiece& piece, int tailStart)
    {
        juce::int64 mid = 0;
        for (int si = 1; si < tailStart; ++si)
            mid += piece.slotNanos[(size_t) si].load (std::memory_order_relaxed);
        return mid;
    };
    auto itemCost = [&] (int position)
    {
        const int t = tracks[(size_t) position];
        const auto& piece = *p.tracks[(size_t) t];
        const auto c = piece.costNanos.load (std::memory_order_relaxed);
        if (p.spanSplit[(size_t) t] == 0)
            return c;
        const auto source = juce::jlimit ((juce::int64) 0, c, piece.sourceCostNanos.load (std::memory_order_relaxed));
        if (const int tailStart = p.spanTailStart[(size_t) t]; tailStart > 0)
        {
            const auto mid = juce::jlimit ((juce::int64) 0, c - source, middleCost (piece, tailStart));
            return juce::jmax (source, mid, c - source - mid);
        }
        return juce::jmax (source, c - source);
    };
    for (int i = 0; i < (int) tracks.size(); ++i)
        dearest = juce::jmax (dearest, itemCost (i));

    // the dearest items are handed out first, so none starts last and holds
    // its span up alone; costs within an eighth of the dearest count as equal
    // and keep plan order, so like tracks keep their places call after call
    auto rank = [&] (int position) { return itemCost (position) * 8 / dearest; };
    for (int i = 0; i < (int) tracks.size(); ++i)
    {
        // an insertion sort: a few dozen tracks, and no allocation here
        const auto r = rank (i);
        int j = i;
        for (; j > 0 && rank (p.spanOrder[(size_t) j - 1]) < r; --j)
            p.spanOrder[(size_t) j] = p.spanOrder[(size_t) j - 1];
        p.spanOrder[(size_t) j] = i;
    }
    sc.numSplit = 0;
    for (int i = 0; i < (int) tracks.size(); ++i)
        if (p.spanSplit[(size_t) tracks[(size_t) p.spanOrder[(size_t) i]]] != 0)
            p.spanSplitOrder[(size_t) sc.numSplit++] = p.spanOrder[(size_t) i];

    // a fresh count for this call; mute and solo for the spans that start in
    // an empty store (the mix of a span fills in the one that takes its store next)
    for (size_t t = 0; t < numTracks; ++t)
    {
        p.spansDone[t].store (0, std::memory_order_relaxed);
        p.sourceSpansDone[t].store (0, std::memory_order_relaxed);
        p.midSpansDone[t].store (0, std::memory_order_relaxed);
    }
    p.returnsSpansDone.store (0, std::memory_order_relaxed);
    p.masterSpansDone.store (0, std::memory_order_relaxed);
    for (int span = 0; span < juce::jmin (stores, sc.numSpans); ++span)
        for (int j = 0; j < sc.blocksOf (span); ++j)
            computeSilenced (p, p.spanSilenced[(size_t) span].data() + (size_t) j * numTracks);

    const int n = (sc.numSpans + 3) * (2 * sc.numSplit + (int) tracks.size() + 2);
    // the last spans end in a chain (the dearest item, the returns, the
    // mix): a worker that keeps this thread waiting longer than that is late
    const juce::int64 lastChain = (dearest + returnCost + masterCost) * p.spanBlocks;
    // no more threads than the dearest item leaves work for: its track (or
    // the returns, or the mix) renders its spans one after another, so more
    // would only wait for it. A new plan's first call has measured nothing
    // yet: every worker helps
    const int useful = (int) ((all + dearest - 1) / dearest);
    const int helpers = all > 0 ? juce::jmin (useful - 1, blockWorkers->helpersWorthFor (all * numBlocks, n)) : threads - 1;
    blockWorkers->beginJob (n, &EditPlayback::renderSpanJob, &sc, helpers, all > 0 ? lastChain : 0);
    blockWorkers->finishJob();

    positionSamples += (juce::int64) numBlocks * p.maxBlock;
    discontinuity = false;
    jumped = false;
    return numBlocks;
}

} // namespace engine
