/*
 * Runs the two jam rigs through the snapshot host, reporting by printed lines and captures. The
 * strip rig does its work in one go, while the live rig advances on a repeating timer through
 * flip, stop and done. Each path ends in a quit request, also when the host is gone.
 */
#include "diagnostics/SnapshotJamRig.h"

#include "diagnostics/CaptureView.h"

#include <memory>

namespace veskdaw
{

void runJamStripRig (const SnapshotContext& ctx)
{
    auto* host = ctx.currentHost();
    if (host == nullptr)
    {
        ctx.requestQuit();
        return;
    }
    host->snapSetView ("live");
    host->rigJamStrip();
    host->rigHwAction ("jam.vibe.next", 1.0f);
    host->rigHwAction ("jam.vibe.next", 1.0f);
    captureView (ctx, "live", "jamstrip.png");
    ctx.say ("[jamstrip] " + host->rigJamStripDump());
    SnapshotContext::after (200, [ctx] { ctx.requestQuit(); });
}

namespace
{
// Shared between ticks, since runJamLiveRig returns before the first one runs.
struct LiveRig
{
    int flipped = 0, stopSent = 0, ticks = 0;
};
} // namespace

void runJamLiveRig (const SnapshotContext& ctx, int tickMs, int tickLimit)
{
    auto* host = ctx.currentHost();
    if (host == nullptr)
    {
        ctx.requestQuit();
        return;
    }
    host->rigJamLiveBegin();
    ctx.say ("[jamlive] begin " + host->rigJamState());

    auto rig = std::make_shared<LiveRig>();
    SnapshotContext::every (tickMs, [ctx, rig, tickLimit] {
        // The host is fetched again on each tick because it can disappear between them.
        auto* h = ctx.currentHost();
        if (h == nullptr)
        {
            ctx.requestQuit();
            return false;
        }
        ++rig->ticks;
        h->rigJamLivePump();
        if (rig->ticks == 2)
            ctx.say ("[jamlive] warming " + h->rigJamState());
        const int phrases = h->rigJamPhrases();
        // The else-if chain takes one stage per tick at most: if the count jumps from 1 to 4, this
        // tick flips the vibe and the next sends the stop.
        if (rig->flipped == 0 && phrases >= 2)
        {
            rig->flipped = 1;
            h->rigJamVibe ("breakdown");
            ctx.say ("[jamlive] flip " + h->rigJamState());
            captureView (ctx, "live", "jamlive_live.png");
        }
        else if (rig->flipped != 0 && rig->stopSent == 0 && phrases > 3)
        {
            rig->stopSent = 1;
            h->rigJamToggle();
            ctx.say ("[jamlive] stop " + h->rigJamState());
        }
        else if (rig->stopSent != 0 && ! h->rigJamRunning())
        {
            ctx.say ("[jamlive] done " + h->rigJamState());
            captureView (ctx, "live", "jamlive_done.png");
            SnapshotContext::after (200, [ctx] { ctx.requestQuit(); });
            return false;
        }
        // With the defaults this fires on tick 301, after 301 * 400 ms or about 120 s. A jam that
        // finishes on that same tick has already returned above.
        if (rig->ticks > tickLimit)
        {
            ctx.say ("[jamlive] TIMEOUT " + h->rigJamState());
            ctx.requestQuit();
            return false;
        }
        return true;
    });
}

} // namespace veskdaw
