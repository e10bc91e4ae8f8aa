/*
 * Compiles the edit's tracks, plugins and modifiers into a RenderPlan on the message thread and
 * plays that plan block by block on the audio thread. A change marks the playback dirty, flush
 * builds a new plan and publishes it through `plans`, and process holds the newest plan for one
 * callback. Within a block the free modifiers run first, then the ordinary tracks in waves, then
 * the buses and return tracks, and last the mix, master chain and click. Delay lines bring paths
 * of different latency back into line. Replaced plans, dropped plugins and deleted tracks wait
 * until collectGarbage finds no older plan alive.
 */
#include "RenderPlan.h"
#include "engine/model/StretchService.h"
#include "engine/processors/BuiltinPlugins.h"
#include "engine/model/Engine.h"
#include "engine/processors/Modifiers.h"
#include "WorkerPool.h"
#include "PieceCosts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace engine
{
using piececosts::averageInto;
using piececosts::computeSilenced;
using piececosts::noteCost;

// With `first` set the destination is overwritten, so the caller need not clear it; otherwise the
// source is added. Equal gains take one of the cheaper paths without a ramp.
void plan::mixWithGain (float* d, const float* s, int n, float from, float to, bool first) noexcept
{
    if (from != to)
    {
        // The ramp stops one step short of `to`, which the next block then starts from. From 0 to
        // 1 over 4 samples the gains are 0, 0.25, 0.5 and 0.75.
        const float increment = (to - from) / (float) n;
        float g = from;
        for (int i = 0; i < n; ++i)
        {
            const float v = s[i] * g;
            d[i] = first ? v : d[i] + v;
            g += increment;
        }
        return;
    }
    if (from == 1.0f)
    {
        if (first)
            std::copy (s, s + n, d);
        else
            for (int i = 0; i < n; ++i)
                d[i] += s[i];
    }
    else if (from == 0.0f)
    {
        // a fader at zero silences its buffer in place: it adds nothing but zeros
        if (first)
            std::fill (d, d + n, 0.0f);
        else
            for (int i = 0; i < n; ++i)
                d[i] += 0.0f;
    }
    else if (first)
        for (int i = 0; i < n; ++i)
            d[i] = s[i] * from;
    else
        for (int i = 0; i < n; ++i)
            d[i] += s[i] * from;
}

// Writes one block of a track into a span store. A fader that runChain left to the mix has to be
// applied here, because mixAndMaster reads span stores at unity gain; without it the track would
// play at full level.
void plan::storeTrack (juce::AudioBuffer<float>& to, int offset, const TrackPiece& piece, const juce::AudioBuffer<float>& from,
                       int n) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        if (piece.fader.deferred)
            mixWithGain (to.getWritePointer (ch, offset), from.getReadPointer (ch), n, piece.fader.from[ch], piece.fader.to[ch], true);
        else
            to.copyFrom (ch, offset, from, ch, 0, n);
    }
}

//==============================================================================
DelayLine::DelayLine (int d) : delay (juce::jmax (0, d))
{
    // At least one sample is allocated, so the buffer is valid for a delay of zero too, though
    // process and push return before touching it then.
    line.setSize (2, juce::jmax (1, delay));
    line.clear();
}

void DelayLine::clear() noexcept
{
    line.clear();
    writePos = 0;
}

// Delays the buffer in place by swapping each sample with the one stored `delay` samples ago. With
// a delay of 3, the input a b c d comes out as 0 0 0 a, and b c d stay in the line for the next
// call.
void DelayLine::process (juce::AudioBuffer<float>& b, int start, int num) noexcept
{
    if (delay <= 0)
        return;
    const int chans = juce::jmin (2, b.getNumChannels());
    for (int i = 0; i < num; ++i)
    {
        for (int ch = 0; ch < chans; ++ch)
        {
            auto* d = b.getWritePointer (ch, start + i);
            auto* l = line.getWritePointer (ch, writePos);
            const float out = *l;
            *l = *d;
            *d = out;
        }
        // Both channels share one write position, so it moves only after the whole frame has been
        // swapped.
        if (++writePos >= delay)
            writePos = 0;
    }
}

// Records the input as process does but leaves the buffer alone. runChain calls it while a latent
// plugin is enabled, so that on bypass process can carry on at once with the last `delay` samples
// of real input instead of silence.
void DelayLine::push (const juce::AudioBuffer<float>& b, int start, int num) noexcept
{
    if (delay <= 0)
        return;
    const int chans = juce::jmin (2, b.getNumChannels());
    for (int done = 0; done < num;)
    {
        // Copies in runs that end at the wrap point. With a delay of 100, a write position of 90
        // and 30 samples to store, the runs are 10 and 20 samples long and the position ends at
        // 20.
        const int k = juce::jmin (num - done, delay - writePos);
        for (int ch = 0; ch < 2; ++ch)
        {
            // A mono source clears the second channel of the line, so no older audio is left there
            // to come out later.
            if (ch < chans)
                line.copyFrom (ch, writePos, b, ch, start + done, k);
            else
                line.clear (ch, writePos, k);
        }
        done += k;
        writePos += k;
        if (writePos >= delay)
            writePos = 0;
    }
}

//==============================================================================
EditPlayback::EditPlayback (Edit& e) : edit (e)
{
    auto& dm = edit.engine.getDeviceManager();
    formatRate = dm.getSampleRate();
    formatBlock = dm.getBlockSize();
    // No polling: a change of the song or of the device's format wakes the message thread.
    listening = juce::MessageManager::getInstanceWithoutCreating() != nullptr;
    // The result is kept in `listening`, so the destructor removes the listener only if it was
    // added here.
    if (listening)
        dm.formatChanges.addChangeListener (this);
}

// The listener and the pending update go first, so no callback can start a flush while things are
// torn down. releaseAll frees the plans, so playback has to be detached from the device before
// this runs.
EditPlayback::~EditPlayback()
{
    if (listening)
        edit.engine.getDeviceManager().formatChanges.removeChangeListener (this);
    cancelPendingUpdate();
    releaseAll();
}

// A structural change recompiles every track; any other recompiles only the tracks whose
// planDirtyCounter has moved. The structural flag is set before `dirty`, so a flush that sees
// `dirty` sees the flag as well.
void EditPlayback::markDirty (bool structural) noexcept
{
    if (structural)
        structuralDirty.store (true);
    dirty.store (true);
    triggerAsyncUpdate();
}

void EditPlayback::changeListenerCallback (juce::ChangeBroadcaster*)
{
    handleAsyncUpdate();
}

void EditPlayback::handleAsyncUpdate()
{
    auto& dm = edit.engine.getDeviceManager();
    // Only a new rate or a larger block forces a re-prepare. A plan made for 512 samples also
    // serves a device running at 256, since process accepts any length up to its maxBlock in one
    // segment.
    if (attached && (dm.getSampleRate() != formatRate || dm.getBlockSize() > formatBlock))
    {
        // the device changed format: re-prepare everything with playback detached
        detachFromDevice();
        setRenderFormat (dm.getSampleRate(), juce::jmax (dm.getBlockSize(), 64));
        attachToDevice();
    }
    // During an offline render, edits stay marked dirty and are not compiled from here, so this
    // path does not swap the plan under the render.
    if (! rendering.load())
        flush();
}

// The format is settled and the plan flushed before addContext, so the first device callback
// already finds a plan to acquire. Returns whether the device accepted the context; calling it
// again while attached does nothing.
bool EditPlayback::attachToDevice()
{
    if (attached)
        return true;
    auto& dm = edit.engine.getDeviceManager();
    if (! dm.isInitialised())
        dm.initialise();
    // A format change resets the plugins by itself through setRenderFormat, so a pending reset
    // needs its own call only when the format stays the same.
    if (dm.getSampleRate() != formatRate || dm.getBlockSize() > formatBlock)
        setRenderFormat (dm.getSampleRate(), juce::jmax (dm.getBlockSize(), 64));
    else if (resetPending)
        resetAllPlugins();
    flush();
    attached = dm.addContext (this);
    return attached;
}

void EditPlayback::detachFromDevice()
{
    if (! attached)
        return;
    // The context must be removed before forgetHold. Only when the device no longer calls process
    // may the audio thread's hold be dropped, and only then can collectGarbage free the replaced
    // plans.
    edit.engine.getDeviceManager().removeContext (this);
    attached = false;
    plans.forgetHold();
    collectGarbage();
}

// Only for detached playback, because a new format deinitialises every known plugin. Blocks are at
// least 16 samples long, and asking for the current format again changes nothing, so plugins keep
// their state.
void EditPlayback::setRenderFormat (double rate, int block)
{
    jassert (! attached);
    block = juce::jmax (16, block);
    if (rate == formatRate && block == formatBlock)
        return;
    formatRate = rate;
    formatBlock = block;
    resetAllPlugins();
}

// Takes every plugin and modifier back to the uninitialised state and then forces a flush, in
// which compileChain and the modifier loop initialise them again at the current format. Clearing
// the caches makes tracks compile afresh and lets delay lines start silent rather than with audio
// from before the reset.
void EditPlayback::resetAllPlugins()
{
    jassert (! attached);
    resetPending = false;
    // nothing renders now (detached), so every plan can go and every plugin can be re-prepared
    plans.clear();
    for (auto& p : knownPlugins)
        if (p->engineData.initialised)
        {
            p->deinitialise();
            p->engineData.initialised = false;
        }
    for (auto& m : knownModifiers)
        m->deinitialise();
    knownModifiers.clear();
    delayCache.clear();
    pieceCache.clear();
    // Guide notes queued before the reset are thrown away, so they do not sound when playback
    // comes back.
    for (auto* t : edit.getTracks())
        t->guideQueue.popAll ([] (auto, auto, auto) {});
    structuralDirty.store (true);
    dirty.store (true);
    collectGarbage();
    flush (true);
}

// The plans and cached pieces go first because they point at the plugins and tracks released
// below. Plugins waiting in pendingDeinit are no longer in knownPlugins, so they need a loop of
// their own.
void EditPlayback::releaseAll()
{
    cancelPendingUpdate();
    plans.clear();
    pieceCache.clear();
    delayCache.clear();
    for (auto& p : knownPlugins)
        if (p->engineData.initialised)
        {
            p->deinitialise();
            p->engineData.initialised = false;
        }
    for (auto& pd : pendingDeinit)
        if (pd.first->engineData.initialised)
        {
            pd.first->deinitialise();
            pd.first->engineData.initialised = false;
        }
    for (auto& m : knownModifiers)
        m->deinitialise();
    knownModifiers.clear();
    knownPlugins.clear();
    pendingDeinit.clear();
    trackGraveyard.clear();
}

// Takes ownership of a deleted track and stamps it with the first generation that lacks it. If
// plan 8 is the first without the track, the track stays while plan 7 is still held and goes once
// 8 is the oldest plan alive.
void EditPlayback::retireTrack (std::unique_ptr<AudioTrack> t)
{
    // called right after a plan without the track was published
    auto* current = plans.latest();
    jassert (current == nullptr || std::none_of (current->tracks.begin(), current->tracks.end(),
                                                 [&] (auto& piece) { return piece->track == t.get(); }));
    trackGraveyard.emplace_back (std::move (t), current != nullptr ? current->generation : nextGeneration);
    collectGarbage();
}

// Does nothing when the plugin is already prepared for this rate and block size, so a recompile
// during playback does not interrupt plugins that stay in the chain.
void EditPlayback::ensureInitialised (Plugin& p)
{
    auto& d = p.engineData;
    if (d.initialised && d.initialisedRate == formatRate && d.initialisedBlock == formatBlock)
        return;
    if (d.initialised)
        p.deinitialise();
    p.initialise ({ formatRate, formatBlock });
    d.initialised = true;
    d.initialisedRate = formatRate;
    d.initialisedBlock = formatBlock;
}

// Appends `first`, when given, and then the plugins of `list` as slots, adding up latency on the
// way. A send that follows plugins with latencies of 0 and 64 samples gets a latencyBefore of 64,
// which flush uses to line it up with the other sends.
void EditPlayback::compileChain (plan::TrackPiece& piece, const PluginList* list, Plugin* first)
{
    int latency = 0;
    auto addPlugin = [&] (Plugin* p)
    {
        ensureInitialised (*p);
        piece.pluginRefs.emplace_back (p);
        plan::PluginSlot slot;
        slot.plugin = p;
        slot.latencyBefore = latency;
        slot.takesMidi = p->takesMidiInput();
        if (auto* send = dynamic_cast<AuxSendPlugin*> (p))
        {
            slot.kind = plan::Kind::auxSend;
            slot.busNumber = send->getBusNumber();
            slot.sendIndex = (int) piece.sends.size();
            // Each send owns a buffer, which runChain fills at the send's place in the chain. The
            // slot finds it through sendIndex, so the order of piece.sends must not change
            // afterwards.
            auto s = std::make_unique<plan::Send>();
            s->busNumber = slot.busNumber;
            s->plugin = send;
            s->latencyBefore = latency;
            s->buffer.setSize (2, formatBlock);
            s->buffer.clear();
            piece.sends.push_back (std::move (s));
        }
        else if (auto* ret = dynamic_cast<AuxReturnPlugin*> (p))
        {
            slot.kind = plan::Kind::auxReturn;
            slot.busNumber = ret->getBusNumber();
            piece.isReturn = true;
        }
        piece.anyMidiPlugin = piece.anyMidiPlugin || slot.takesMidi;
        // Curve points and modifier assignments go into the slot, so updateParams can work from
        // the plan. Assignments without a modifier are left out here, which is why updateParams
        // uses the modifier without a null check.
        for (auto* param : p->getAutomatableParameters())
        {
            plan::ParamBinding b;
            b.param = param;
            b.curve = param->getCurve().getPoints();
            for (auto& a : param->getAssignments())
                if (a.modifier != nullptr)
                    b.mods.push_back ({ a.modifier, a.value, a.offset, a.curve });
            slot.params.push_back (std::move (b));
        }
        // Latency counts whether the plugin is enabled or not, and a bypassed
        // latent plugin is replaced by a delay of its latency, so bypassing
        // never shifts a track in time.
        const int own = juce::jmax (0, p->getLatencySamples());
        if (own > 0 && slot.kind == plan::Kind::normal)
            slot.bypassDelay = std::make_unique<DelayLine> (own);
        latency += own;
        piece.chain.push_back (std::move (slot));
    };

    if (first != nullptr)
        addPlugin (first);
    if (list != nullptr)
        for (auto* p : *list)
            addPlugin (p);
    piece.latency = latency;

    // a volume-and-pan that only level meters follow: the mix may apply it
    piece.faderSlot = -1;
    // Walks back over the trailing level meters and stops at the first other plugin. In synth,
    // volume, meter the fader slot is 1; in volume, reverb, meter the reverb ends the search and
    // it stays -1, since the reverb has to hear the faded signal.
    for (int si = (int) piece.chain.size(); --si >= 0;)
    {
        auto* p = piece.chain[(size_t) si].plugin;
        if (dynamic_cast<LevelMeterPlugin*> (p) != nullptr)
            continue;
        if (dynamic_cast<VolumeAndPanPlugin*> (p) != nullptr && piece.chain[(size_t) si].kind == plan::Kind::normal)
            piece.faderSlot = si;
        break;
    }
}

std::shared_ptr<plan::TrackPiece> EditPlayback::compileTrack (AudioTrack& t, const RenderPlan& p)
{
    auto piece = std::make_shared<plan::TrackPiece>();
    // Read before anything is compiled, so a change that arrives during the compile leaves the
    // counters different and the next flush builds the track again.
    piece->compiledCounter = t.planDirtyCounter.load();
    piece->track = &t;
    compileChain (*piece, &t.getPluginList(), nullptr);

    ClipCompileContext ctx { edit.tempoSequence, p.sampleRate, p.maxBlock, rendering.load() };
    for (auto* c : t.getClips())
        if (auto pb = c->createPlayback (ctx))
        {
            piece->anyMidiPlugin = piece->anyMidiPlugin || false;
            piece->clips.push_back (std::move (pb));
        }

    piece->input = t.getInputSource();
    if (piece->input != nullptr)
        piece->input->prepare (p.sampleRate, p.maxBlock);

    auto& chain = piece->chain;
    // Only the first slot may take MIDI, it must be a normal plugin, at least one slot must follow
    // it, and the input must not need the finished track. A synth followed by reverb and volume
    // qualifies when those two take no MIDI; a synth alone does not.
    piece->splittable = (piece->input == nullptr || ! piece->input->needsAfterTrack())
                        && chain.size() > 1 && chain.front().kind == plan::Kind::normal
                        && std::none_of (chain.begin() + 1, chain.end(), [] (const plan::PluginSlot& s) { return s.takesMidi; });
    if (piece->splittable)
    {
        piece->tailBuffer.setSize (2, p.maxBlock);
        piece->midBuffer.setSize (2, p.maxBlock);
        piece->slotNanos = std::make_unique<std::atomic<juce::int64>[]> (chain.size());
    }

    for (auto* m : t.getModifierList().getModifiers())
        piece->modifierRefs.emplace_back (m);

    piece->buffer.setSize (2, p.maxBlock);
    piece->buffer.clear();
    // `heard` gets channels only when the track has modifiers. finishTrack and faderMayWait use
    // its channel count as the sign that someone listens to this track.
    if (! piece->modifierRefs.empty())
    {
        piece->heard.setSize (2, p.maxBlock);
        piece->heard.clear();
    }
    return piece;
}

// Keeps the line from the last plan when its length is unchanged, so the audio inside it survives
// a recompile without a gap. A new length starts with a silent line. The plan holds a reference of
// its own, so the line outlives its place in the cache. Returns null when no delay is needed.
DelayLine* EditPlayback::delayFor (RenderPlan& p, juce::int64 key, int samples,
                                   std::map<juce::int64, std::shared_ptr<DelayLine>>& newCache)
{
    if (samples <= 0)
        return nullptr;
    std::shared_ptr<DelayLine> d;
    auto it = delayCache.find (key);
    if (it != delayCache.end() && it->second->getDelay() == samples)
        d = it->second;
    else
        d = std::make_shared<DelayLine> (samples);
    newCache[key] = d;
    p.delayRefs.push_back (d);
    return d.get();
}

void EditPlayback::flush (bool force)
{
    // With nothing to compile, the call still gives replaced plans, plugins and tracks a chance to
    // be freed.
    if (! force && ! dirty.load())
    {
        collectGarbage();
        return;
    }
    // Cleared before the model is read, so a change marked during the compile sets it again and
    // leads to another flush.
    dirty.store (false);
    const bool structural = structuralDirty.exchange (false) || force;
    if (rendering.load() && offlineWorkers == nullptr && edit.engine.getNumAudioWorkers() > 1)
        offlineWorkers = std::make_unique<Engine::WorkerPool> (edit.engine.getNumAudioWorkers());

    auto p = std::make_unique<RenderPlan>();
    p->generation = nextGeneration++;
    p->sampleRate = formatRate;
    p->maxBlock = formatBlock;
    p->mix.setSize (2, formatBlock);
    p->mix.clear();
    {
        // The plan gets its own copy of the tempo map, which lets the edit change its map while
        // the audio thread reads this one. The copied callback is dropped so that the copy reports
        // to nobody.
        auto tempo = std::make_shared<TempoSequence> (edit.tempoSequence);
        tempo->onChange = nullptr;
        p->tempo = std::move (tempo);
    }

    int recompiled = 0;
    std::map<int, std::shared_ptr<plan::TrackPiece>> newPieces;
    for (auto* t : edit.getTracks())
    {
        std::shared_ptr<plan::TrackPiece> piece;
        auto it = pieceCache.find (t->itemID);
        // An unchanged track shares its compiled piece with the previous plan. This keeps small
        // edits cheap and leaves the buffers and clip playback of the other tracks as they are.
        if (! structural && it != pieceCache.end() && it->second->compiledCounter == t->planDirtyCounter.load())
            piece = it->second;
        else
        {
            piece = compileTrack (*t, *p);
            ++recompiled;
        }
        newPieces[t->itemID] = piece;
        p->tracks.push_back (piece);
    }
    // The cache ends up with only the tracks of this plan. Pieces of removed tracks live on while
    // an older plan still refers to them.
    pieceCache.swap (newPieces);
    lastPiecesRecompiled = recompiled;
    // new live stretched clips get their first stretchers primed off the audio thread
    if (! rendering.load())
        edit.engine.getStretchService().primeNewcomers();

    // master: the master volume first, then the master plugin list
    compileChain (p->master, &edit.getMasterPluginList(), edit.getMasterVolumePlugin());
    p->masterVolume = edit.getMasterVolumePlugin();

    // stages and buses
    const int n = (int) p->tracks.size();
    // maxA is the longest latency among the tracks that are not returns. It is the point in time
    // at which all sends into the buses are lined up.
    int maxA = 0;
    for (int i = 0; i < n; ++i)
    {
        if (p->tracks[(size_t) i]->isReturn)
            p->stageB.push_back (i);
        else
        {
            p->stageA.push_back (i);
            maxA = juce::jmax (maxA, p->tracks[(size_t) i]->latency);
        }
    }
    std::map<int, int> returnPos;   // bus number -> first stage-B position returning it
    // When several tracks return the same bus, the first one decides its position. Only buses
    // found here are created, so sends to a bus nobody returns are skipped further down.
    for (int q = 0; q < (int) p->stageB.size(); ++q)
        for (auto& slot : p->tracks[(size_t) p->stageB[(size_t) q]]->chain)
            if (slot.kind == plan::Kind::auxReturn && returnPos.count (slot.busNumber) == 0)
                returnPos[slot.busNumber] = q;

    for (auto& [bus, pos] : returnPos)
    {
        plan::Bus b;
        b.busNumber = bus;
        b.sum.setSize (2, formatBlock);
        b.sum.clear();
        p->buses.push_back (std::move (b));
    }

    std::map<juce::int64, std::shared_ptr<DelayLine>> newDelays;
    p->sendDelays.resize ((size_t) n);
    p->outputDelays.assign ((size_t) n, nullptr);
    p->silenced.assign ((size_t) n, 0);
    p->stageBFeeds.resize (p->stageB.size());

    // The total is the longest path through any track, counting a return as starting at maxA. With
    // tracks of 100 and 40 samples and a return of 30, maxA is 100 and the total 130.
    int total = maxA;
    for (int q = 0; q < (int) p->stageB.size(); ++q)
        total = juce::jmax (total, maxA + p->tracks[(size_t) p->stageB[(size_t) q]]->latency);

    for (int i = 0; i < n; ++i)
    {
        auto& piece = *p->tracks[(size_t) i];
        // Leaves 1024 keys per track: the base for the output delay and base + 1 + s for send s.
        // Track 3 uses 3072 for its output and 3073 for its first send. The keys stay the same
        // across plans, which is how delayFor finds the old lines.
        const juce::int64 keyBase = (juce::int64) piece.track->itemID * 1024;
        const bool isA = ! piece.isReturn;
        // A return's input is already maxA late, so that is taken off its delay. With latencies of
        // 100 and 40 and a return of 30, the output delays are 30, 90 and 0, and every path
        // arrives at 130.
        const int outDelay = isA ? total - piece.latency : total - maxA - piece.latency;
        p->outputDelays[(size_t) i] = delayFor (*p, keyBase, outDelay, newDelays);
        p->sendDelays[(size_t) i].assign (piece.sends.size(), nullptr);

        for (int s = 0; s < (int) piece.sends.size(); ++s)
        {
            auto& send = *piece.sends[(size_t) s];
            const int busIndex = p->findBus (send.busNumber);
            if (busIndex < 0)
                continue;
            if (isA)
            {
                // Brings the send up to maxA from the latency at its own slot rather than that of
                // the whole track. A send after 40 samples of latency waits 60 more when maxA is
                // 100.
                p->sendDelays[(size_t) i][(size_t) s] = delayFor (*p, keyBase + 1 + s, maxA - send.latencyBefore, newDelays);
                p->buses[(size_t) busIndex].feeds.push_back ({ i, s });
            }
            else
            {
                // a return track feeds only buses returned by later return tracks
                const int q = (int) std::distance (p->stageB.begin(), std::find (p->stageB.begin(), p->stageB.end(), i));
                // Returns are rendered one after another, so a bus read at an earlier position, or
                // by this track itself, has already been used in this block. Leaving those sends
                // out also rules out feedback loops.
                if (returnPos[send.busNumber] > q)
                    p->stageBFeeds[(size_t) q].push_back ({ busIndex, s });
            }
        }
    }
    delayCache.swap (newDelays);
    p->totalLatency = total + p->master.latency;

    // modifiers: the listeners run right after their home track, the rest
    // once per block before the tracks, in track order
    std::set<Modifier*> seen;
    std::map<Modifier*, int> listenerHome;
    for (int i = 0; i < n; ++i)
        for (auto& m : p->tracks[(size_t) i]->modifierRefs)
        {
            if (m->listensToHomeTrack())
                listenerHome.emplace (m.get(), i);
            else
                p->modifiers.push_back ({ m.get(), i });
            seen.insert (m.get());
            // Only modifiers new to the playback are initialised; the others keep their state,
            // such as an LFO's phase, from plan to plan.
            if (std::find (knownModifiers.begin(), knownModifiers.end(), m) == knownModifiers.end())
            {
                m->initialise (formatRate, formatBlock);
                knownModifiers.push_back (m);
            }
        }
    knownModifiers.erase (std::remove_if (knownModifiers.begin(), knownModifiers.end(),
                                          [&] (const Modifier::Ptr& m) { return seen.count (m.get()) == 0; }),
                          knownModifiers.end());
    compileWaves (*p, listenerHome);

    // an offline render on several workers hands each track a span of
    // blocks, unless modifiers tie tracks together block by block
    if (rendering.load() && offlineWorkers != nullptr && p->modifiers.empty() && listenerHome.empty() && p->waves.size() == 1)
    {
        // The stores are sized for a whole span, so with 8 blocks of 512 samples each output holds
        // 4096. They are allocated here because rendering must not allocate. Return tracks get
        // only an output store, as their sends are used up within the block.
        p->spanBlocks = offlineSpanBlocks (formatBlock);
        const int spanLength = p->spanBlocks * formatBlock;
        for (size_t k = 0; k < p->spans.size(); ++k)
        {
            p->spans[k].resize ((size_t) n);
            for (int i = 0; i < n; ++i)
                p->spans[k][(size_t) i].out.setSize (2, spanLength);
            for (int i : p->stageA)
            {
                auto& store = p->spans[k][(size_t) i];
                store.sends.resize (p->tracks[(size_t) i]->sends.size());
                for (auto& b : store.sends)
                    b.setSize (2, spanLength);
                if (p->tracks[(size_t) i]->splittable)
                {
                    store.source.setSize (2, spanLength);
                    store.mid.setSize (2, spanLength);
                }
            }
            p->spanSilenced[k].assign ((size_t) (p->spanBlocks * n), 0);
        }
        p->spansDone = std::make_unique<std::atomic<int>[]> ((size_t) n);
        p->sourceSpansDone = std::make_unique<std::atomic<int>[]> ((size_t) n);
        p->midSpansDone = std::make_unique<std::atomic<int>[]> ((size_t) n);
        p->spanTailStart.assign ((size_t) n, 0);
        p->spanOrder.resize (p->waves.front().tracks.size());
        p->spanSplitOrder.resize (p->waves.front().tracks.size());
        p->spanSplit.assign ((size_t) n, 0);
    }

    // plugins that left the model are deinitialised once no plan reaches them
    std::set<Plugin*> inPlan;
    for (auto& piece : p->tracks)
        for (auto& r : piece->pluginRefs)
            inPlan.insert (r.get());
    for (auto& r : p->master.pluginRefs)
        inPlan.insert (r.get());
    // A plugin missing from this plan may still be running in an older one, so it is only queued,
    // stamped with this plan's generation.
    for (auto& kp : knownPlugins)
        if (inPlan.count (kp.get()) == 0)
            pendingDeinit.emplace_back (kp, p->generation);
    // A plugin that came back, for example through undo, is taken off the queue before
    // collectGarbage could deinitialise it in the middle of playback.
    pendingDeinit.erase (std::remove_if (pendingDeinit.begin(), pendingDeinit.end(),
                                         [&] (auto& pd) { return inPlan.count (pd.first.get()) > 0; }),
                         pendingDeinit.end());
    knownPlugins.clear();
    for (auto* pl : inPlan)
        knownPlugins.emplace_back (pl);

    // hand over
    ++compiles;
    // From here on the audio thread may pick the plan up at any moment, so its buffers, delays and
    // waves have to be complete before this line.
    plans.publish (std::move (p));
    edit.wakeDevice();   // a resting device hears the new plan at once
    collectGarbage();
}

// Frees replaced plans first and then whatever only they could reach. A plugin dropped in plan 12
// waits while plan 11 is held, because the oldest generation is then 11, and goes when it becomes
// 12. With no plan at all the limit is nextGeneration, so everything queued goes.
void EditPlayback::collectGarbage()
{
    plans.collect();
    juce::uint64 oldest = plans.latest() != nullptr ? plans.latest()->generation : nextGeneration;
    for (auto& r : plans.getRetired())
        oldest = juce::jmin (oldest, r->generation);

    for (auto it = pendingDeinit.begin(); it != pendingDeinit.end();)
    {
        if (it->second <= oldest)
        {
            if (it->first->engineData.initialised)
            {
                it->first->deinitialise();
                it->first->engineData.initialised = false;
            }
            it = pendingDeinit.erase (it);
        }
        else
            ++it;
    }
    // a deleted track goes once every live plan is at least the first plan without it
    trackGraveyard.erase (std::remove_if (trackGraveyard.begin(), trackGraveyard.end(),
                                          [oldest] (auto& g) { return g.second <= oldest; }),
                          trackGraveyard.end());
}

//==============================================================================
void EditPlayback::process (float* const* outputs, int numChannels, int numSamples) noexcept
{
    // The plan is held until release, and each way out of this method has to call it; otherwise
    // the plan would still count as in use after the callback.
    auto* planPtr = plans.acquire();
    rested = false;
    if (planPtr == nullptr)
    {
        plans.release();
        return;
    }
    auto& p = *planPtr;
    const double sr = p.sampleRate;
    // Sample positions mean something only at one rate. Two seconds are 96000 samples at 48 kHz
    // and become 88200 at 44.1 kHz.
    if (sr != audioRate)
    {
        // a plan at another rate: keep the position in seconds
        positionSamples = (juce::int64) std::llround (positionSeconds.load() * sr);
        audioRate = sr;
        discontinuity = true;
    }

    // The exchange takes a seek request exactly once. Negative values mean that there is none.
    const double req = requestedPosition.exchange (-1.0);
    if (req >= 0.0)
    {
        positionSamples = (juce::int64) std::llround (req * sr);
        discontinuity = true;
        jumped = true;
    }
    const bool isPlaying = playing.load();
    const bool isRendering = rendering.load();
    blockWorkers = isRendering && offlineWorkers != nullptr ? offlineWorkers.get() : &edit.engine.getWorkerPool();
    const bool transportMoved = isPlaying != wasPlaying;
    if (transportMoved)
    {
        discontinuity = true;
        jumped = jumped || isPlaying;   // a start resets, a stop lets tails ring
        wasPlaying = isPlaying;
    }

    // stopped with nothing that can sound: the graph rests
    if (! isPlaying && ! isRendering)
    {
        // A block is quiet only when the transport did not move, no seek came in, the plan and
        // wake stamp equal those of the previous stopped block, and everything in the graph
        // reports rest. Any edit or wake therefore starts the wait again.
        const auto stamp = edit.getWakeStamp();
        const bool quiet = ! transportMoved && req < 0.0 && p.generation == restGeneration && stamp == restStamp
                           && restAllowed.load (std::memory_order_relaxed) && graphMayRest (p);
        restGeneration = p.generation;
        restStamp = stamp;
        // With a total latency of 1000 and callbacks of 512 samples, two quiet callbacks still run
        // the graph and bring quietSamples to 1024, and the third one rests.
        rested = quiet && quietSamples >= p.totalLatency;
        if (rested)
        {
            rest (p, numSamples);
            positionSeconds.store ((double) positionSamples / sr);
            plans.release();
            return;
        }
        // the delay lines hold up to the output latency: rest once that has passed quietly
        quietSamples = quiet ? quietSamples + numSamples : 0;
    }
    else
        quietSamples = 0;
    rested = false;
    graphRuns.fetch_add (1, std::memory_order_relaxed);

    // a count-in plays before the timeline moves on
    int done = isPlaying && p.tempo != nullptr
                 ? edit.getClick().processCountIn (*p.tempo, sr, outputs, numChannels, numSamples) : 0;
    // Cuts the callback into segments no longer than maxBlock that never cross the loop end. With
    // the end 100 samples away and 512 to fill, the first segment takes 100 and the next begins at
    // the loop start.
    while (done < numSamples)
    {
        int len = juce::jmin (numSamples - done, p.maxBlock);
        juce::int64 ls = 0, le = 0;
        const bool loopOn = isPlaying && looping.load();
        if (loopOn)
        {
            const auto range = loopRange.read();
            ls = (juce::int64) std::llround (range.start * sr);
            le = (juce::int64) std::llround (range.end * sr);
            // An empty or reversed range is ignored and playback runs straight on. A position at
            // or past the end jumps to the start, while one before the loop simply plays into it.
            if (le > ls)
            {
                if (positionSamples >= le)
                {
                    positionSamples = ls;
                    discontinuity = true;
                    jumped = true;
                }
                if (positionSamples + len > le)
                    len = (int) (le - positionSamples);
            }
        }

        // an offline render on several workers: whole blocks in spans
        if (isRendering && isPlaying && ! loopOn && p.spanBlocks > 1 && len == p.maxBlock && blockWorkers->getNumThreads() > 1)
        {
            // Only whole blocks go into spans. With 5000 samples left and a maxBlock of 512, 9
            // blocks can go that way, and the last 392 samples are rendered as an ordinary
            // segment.
            const int blocks = (numSamples - done) / p.maxBlock;
            if (blocks > 1)
            {
                done += renderSpans (p, blocks, outputs, numChannels, done) * p.maxBlock;
                continue;
            }
        }

        BlockInfo bi { positionSamples, len, isPlaying, isRendering, ! discontinuity, jumped && isPlaying };
        renderSegment (p, bi, outputs, numChannels, done);
        if (auto* follower = edit.engine.getDeviceManager().playbackFollower.load())
            follower->segmentRendered ({ bi.startSample, len, done, sr, isPlaying, isRendering, bi.contiguous, p.tempo.get(), this });
        discontinuity = false;
        // After a seek while stopped the flag survives until the first playing segment, and it is
        // there that runChain resets the plugins.
        if (isPlaying)
            jumped = false;

        if (isPlaying)
        {
            positionSamples += len;
            // Wrapping as soon as the end is reached means the position published below is the
            // loop start, not the loop end, and the next segment is marked as a jump.
            if (loopOn && le > ls && positionSamples >= le)
            {
                positionSamples = ls;
                discontinuity = true;
                jumped = true;
            }
        }
        done += len;
    }

    positionSeconds.store ((double) positionSamples / sr);
    plans.release();
}

// The device is woken so that a resting one takes up the new setting.
void EditPlayback::allowRest (bool allowed) noexcept
{
    restAllowed.store (allowed, std::memory_order_relaxed);
    edit.wakeDevice();
}

// Bypassed plugins do not count, since runChain does not call them. Anything still waiting or
// sounding, such as a queued guide note, a live input or a modifier that is not at rest, keeps the
// graph running.
bool EditPlayback::graphMayRest (const RenderPlan& p) const noexcept
{
    auto chainRests = [] (const plan::TrackPiece& piece) noexcept
    {
        for (auto& slot : piece.chain)
            if (slot.plugin->isEnabled() && ! slot.plugin->isAtRest())
                return false;
        return true;
    };
    for (auto& piece : p.tracks)
    {
        if (! piece->track->guideQueue.isEmpty() || (piece->input != nullptr && ! piece->input->isAtRest())
            || ! chainRests (*piece))
            return false;
        for (auto& m : piece->modifierRefs)
            if (! m->isAtRest())
                return false;
    }
    return chainRests (p.master);
}

void EditPlayback::rest (RenderPlan& p, int numSamples) noexcept
{
    // what the graph's blocks would have done that goes on while resting: the
    // LFOs' phase, and the MIDI clock (the outputs stay as the caller cleared them)
    const double sr = p.sampleRate;
    for (int done = 0; done < numSamples;)
    {
        // The position stays where it is because the transport is stopped, so each slice reports
        // the same start sample.
        const int len = juce::jmin (numSamples - done, p.maxBlock);
        const BlockInfo bi { positionSamples, len, false, false, ! discontinuity, false };
        runModifiers (p, p.modifiers, bi, false);
        if (auto* follower = edit.engine.getDeviceManager().playbackFollower.load())
            follower->segmentRendered ({ bi.startSample, len, done, sr, false, false, bi.contiguous, p.tempo.get(), this });
        done += len;
    }
    restingBlocks.fetch_add (1, std::memory_order_relaxed);
}

// Sorts the stage-A tracks into waves so that a track driven by another track's follower is
// rendered after it. If track 0 drives track 2 and track 2 drives track 5, they land in waves 0, 1
// and 2. Tracks nobody drives are in wave 0 and can run in parallel.
void EditPlayback::compileWaves (RenderPlan& p, const std::map<Modifier*, int>& listenerHome)
{
    const int n = (int) p.tracks.size();
    std::vector<char> inStageA ((size_t) n, 0);
    for (int i : p.stageA)
        inStageA[(size_t) i] = 1;

    // drivers[t]: the home tracks of the listening modifiers that drive a
    // parameter on stage-A track t (other than t itself)
    std::vector<std::vector<int>> drivers ((size_t) n);
    for (int t : p.stageA)
        for (auto& slot : p.tracks[(size_t) t]->chain)
            for (auto& binding : slot.params)
                for (auto& mod : binding.mods)
                {
                    auto it = listenerHome.find (mod.modifier.get());
                    // Three cases add no dependency: a modifier that does not listen, one living
                    // on the same track, and one living on a return, which is rendered only after
                    // all the waves. A track driven from the last two uses the value left by the
                    // previous block.
                    if (it == listenerHome.end() || it->second == t || ! inStageA[(size_t) it->second])
                        continue;
                    auto& d = drivers[(size_t) t];
                    if (std::find (d.begin(), d.end(), it->second) == d.end())
                        d.push_back (it->second);
                }

    // wave of a track: one past the latest wave of its drivers; a driver still
    // being visited closes a cycle, and that dependency keeps a block of delay
    std::vector<int> wave ((size_t) n, 0);
    std::vector<char> state ((size_t) n, 0);   // 0 unvisited, 1 visiting, 2 done
    std::vector<std::pair<int, size_t>> stack;
    for (int start : p.stageA)
    {
        if (state[(size_t) start] != 0)
            continue;
        stack.push_back ({ start, 0 });
        state[(size_t) start] = 1;
        // A depth-first walk with its own stack in place of recursion. Each entry remembers which
        // driver to look at next, and a track gets its wave once all its drivers have been looked
        // at.
        while (! stack.empty())
        {
            auto& [v, next] = stack.back();
            auto& d = drivers[(size_t) v];
            if (next < d.size())
            {
                const int w = d[next++];
                if (state[(size_t) w] == 0)
                {
                    state[(size_t) w] = 1;
                    // This push may move the stack's storage and leave `v` and `next` dangling, so
                    // the loop goes round again at once without using them.
                    stack.push_back ({ w, 0 });
                }
                continue;
            }
            // Drivers still being visited are left out, which breaks cycles. If tracks 0 and 1
            // drive each other, the walk starts at 0, gives track 1 wave 0 and then track 0 wave
            // 1.
            for (int w : d)
                if (state[(size_t) w] == 2)
                    wave[(size_t) v] = juce::jmax (wave[(size_t) v], wave[(size_t) w] + 1);
            state[(size_t) v] = 2;
            stack.pop_back();
        }
    }

    int numWaves = 0;
    for (int i : p.stageA)
        numWaves = juce::jmax (numWaves, wave[(size_t) i] + 1);
    p.waves.assign ((size_t) numWaves, {});
    for (int i : p.stageA)
        p.waves[(size_t) wave[(size_t) i]].tracks.push_back (i);

    // each listener runs after the wave (or stage-B track) of its home track,
    // in track order and then list order
    p.stageBListenersAfter.assign (p.stageB.size(), {});
    for (int i = 0; i < n; ++i)
        for (auto& m : p.tracks[(size_t) i]->modifierRefs)
        {
            if (! m->listensToHomeTrack())
                continue;
            if (inStageA[(size_t) i])
                p.waves[(size_t) wave[(size_t) i]].listenersAfter.push_back ({ m.get(), i });
            else
            {
                const auto q = (size_t) std::distance (p.stageB.begin(), std::find (p.stageB.begin(), p.stageB.end(), i));
                p.stageBListenersAfter[q].push_back ({ m.get(), i });
            }
        }
}

// Feeds the measured time into the track's cost, from which beginWave works out how many helpers a
// later wave is worth.
void EditPlayback::renderTrackTimed (RenderPlan& p, int ti, const BlockInfo& bi, const char* silenced,
                                     bool mixAppliesFader) noexcept
{
    const auto t0 = Engine::WorkerPool::nowNanos();
    renderTrack (p, ti, bi, silenced[(size_t) ti] != 0, mixAppliesFader);
    noteCost (*p.tracks[(size_t) ti], Engine::WorkerPool::nowNanos() - t0);
}

// Entry point for the worker pool, which passes an untyped context. `index` counts within the
// wave's list and is not itself a track number. The fader may be left out here because
// mixAndMaster applies it afterwards.
void EditPlayback::renderTrackJob (void* ctx, int index)
{
    auto& jc = *static_cast<JobContext*> (ctx);
    jc.self->renderTrackTimed (*jc.plan, (*jc.tracks)[(size_t) index], *jc.info, jc.plan->silenced.data(), true);
}

// Estimates the work from the tracks' past costs. Four tracks of 50,000 ns each over 8 blocks make
// 1,600,000 ns in total and 400,000 per track. An empty wave passes 0 to avoid dividing by zero.
void EditPlayback::beginWave (RenderPlan& p, const std::vector<int>& tracks, int blocks, void (*job) (void*, int), void* ctx) noexcept
{
    juce::int64 cost = 0;
    for (int t : tracks)
        cost += p.tracks[(size_t) t]->costNanos.load (std::memory_order_relaxed);
    const int n = (int) tracks.size();
    blockWorkers->beginJob (n, job, ctx, blockWorkers->helpersWorthFor (cost * blocks, n), n > 0 ? cost * blocks / n : 0);
}

void EditPlayback::runWave (RenderPlan& p, const std::vector<int>& tracks, int blocks, void (*job) (void*, int), void* ctx) noexcept
{
    beginWave (p, tracks, blocks, job, ctx);
    blockWorkers->finishJob();
}

void EditPlayback::runModifiers (RenderPlan& p, const RenderPlan::ModifierRun& run, const BlockInfo& bi,
                                 bool listeners) noexcept
{
    const double sr = p.sampleRate;
    for (auto& [m, home] : run)
    {
        auto& piece = *p.tracks[(size_t) home];
        ModifierRenderContext mc;
        mc.editTime = { (double) bi.startSample / sr, (double) (bi.startSample + bi.numSamples) / sr };
        mc.sampleRate = sr;
        mc.numSamples = bi.numSamples;
        mc.isPlaying = bi.isPlaying;
        mc.isRendering = bi.isRendering;
        // Only listeners get the track's audio, and only once finishTrack has recorded some.
        if (listeners && piece.heardSamples > 0)
        {
            mc.homeTrackAudio = &piece.heard;
            mc.homeTrackNumSamples = piece.heardSamples;
        }
        m->applyToBlock (mc);
    }
}

void EditPlayback::renderSegment (RenderPlan& p, const BlockInfo& bi, float* const* outputs, int numChannels, int outOffset) noexcept
{
    // modifiers that do not listen to a track first, single-threaded, in track order
    runModifiers (p, p.modifiers, bi, false);

    // Worked out once before the workers start, so all tracks of the segment see the same mute and
    // solo state.
    computeSilenced (p, p.silenced.data());

    // stage A wave by wave; the listeners of a wave's tracks run between waves,
    // single-threaded, so no track reads a modifier while it is written
    for (auto& wave : p.waves)
    {
        JobContext jc { this, &p, &bi, &wave.tracks };
        runWave (p, wave.tracks, 1, &EditPlayback::renderTrackJob, &jc);
        runModifiers (p, wave.listenersAfter, bi, true);
    }
    finishSegment (p, bi, outputs, numChannels, outOffset);
}

// Everything after the waves, on the calling thread. A span block of -1 makes the returns and the
// mix read the tracks' own buffers instead of a span store.
void EditPlayback::finishSegment (RenderPlan& p, const BlockInfo& bi, float* const* outputs, int numChannels,
                                  int outOffset) noexcept
{
    renderReturns (p, bi, p.silenced.data(), -1, 0);
    const auto t0 = Engine::WorkerPool::nowNanos();
    mixAndMaster (p, bi, p.silenced.data(), outputs, numChannels, outOffset, -1, 0);
    noteCost (p.master, Engine::WorkerPool::nowNanos() - t0);
}

void EditPlayback::renderReturns (RenderPlan& p, const BlockInfo& bi, const char* silenced, int spanBlock, int store) noexcept
{
    const int n = bi.numSamples;
    // Block 3 of a span with a maxBlock of 512 starts at sample 1536 of the store. Outside a span
    // the offset is 0.
    const int spanOffset = juce::jmax (0, spanBlock) * p.maxBlock;
    // a stage-A track's sends: in the span store during a span
    auto sendOf = [&] (int ti, int si, int ch) -> const float*
    {
        if (spanBlock >= 0 && ! p.tracks[(size_t) ti]->isReturn)
            return p.spans[(size_t) store][(size_t) ti].sends[(size_t) si].getReadPointer (ch, spanOffset);
        return p.tracks[(size_t) ti]->sends[(size_t) si]->buffer.getReadPointer (ch);
    };

    for (auto& bus : p.buses)
    {
        // the first feed is copied in, the others added
        if (bus.feeds.empty())
            bus.sum.clear (0, n);
        for (size_t f = 0; f < bus.feeds.size(); ++f)
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto [ti, si] = bus.feeds[f];
                if (f == 0)
                    bus.sum.copyFrom (ch, 0, sendOf (ti, si, ch), n);
                else
                    bus.sum.addFrom (ch, 0, sendOf (ti, si, ch), n);
            }
    }
    // The order matters: a return's sends are added to the bus sums before the next return is
    // rendered, and that one may read them.
    for (size_t q = 0; q < p.stageB.size(); ++q)
    {
        const int ti = p.stageB[q];
        renderTrackTimed (p, ti, bi, silenced, true);
        runModifiers (p, p.stageBListenersAfter[q], bi, true);
        auto& piece = *p.tracks[(size_t) ti];
        for (auto& [busIndex, si] : p.stageBFeeds[q])
            for (int ch = 0; ch < 2; ++ch)
                p.buses[(size_t) busIndex].sum.addFrom (ch, 0, piece.sends[(size_t) si]->buffer, ch, 0, n);
        // during a span the mix reads it from the store (its fader applied), a step later
        if (spanBlock >= 0)
            plan::storeTrack (p.spans[(size_t) store][(size_t) ti].out, spanOffset, piece, piece.buffer, n);
    }
}

void EditPlayback::mixAndMaster (RenderPlan& p, const BlockInfo& bi, const char* silenced, float* const* outputs,
                                 int numChannels, int outOffset, int spanBlock, int store) noexcept
{
    const int n = bi.numSamples;
    const double sr = p.sampleRate;
    const int spanOffset = juce::jmax (0, spanBlock) * p.maxBlock;
    auto outputOf = [&] (size_t ti, int ch) -> const float*
    {
        if (spanBlock >= 0)
            return p.spans[(size_t) store][ti].out.getReadPointer (ch, spanOffset);
        return p.tracks[ti]->buffer.getReadPointer (ch);
    };

    // sum in track order (the same order whatever the worker count), each
    // track in one pass with the fader gains it left to the mix
    bool first = true;
    for (size_t i = 0; i < p.tracks.size(); ++i)
        if (! silenced[i])
        {
            const auto& fader = p.tracks[i]->fader;
            // Span stores already contain the fader, since storeTrack applied it, so it must not
            // be applied a second time.
            const bool deferred = spanBlock < 0 && fader.deferred;
            for (int ch = 0; ch < 2; ++ch)
                plan::mixWithGain (p.mix.getWritePointer (ch), outputOf (i, ch), n, deferred ? fader.from[ch] : 1.0f,
                             deferred ? fader.to[ch] : 1.0f, first);
            first = false;
        }
    // With every track silenced nothing has overwritten the mix, which would still hold the
    // previous block.
    if (first)
        p.mix.clear (0, n);

    runChain (p, p.master, bi, p.mix);

    // the click joins after the master chain, and never an offline render
    auto& click = edit.getClick();
    if (p.tempo != nullptr && click.shouldSound (bi.isPlaying, bi.isRendering))
        ClickSound::render (*p.tempo, sr, bi.startSample, n, click.getGain(), click.isEmphasisingBars(),
                            p.mix.getWritePointer (0), p.mix.getWritePointer (1));

    // stereo out: a mono device takes the left channel, extra channels stay silent
    for (int ch = 0; ch < juce::jmin (2, numChannels); ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::add (outputs[ch] + outOffset, p.mix.getReadPointer (ch), n);
}

void EditPlayback::renderClips (RenderPlan& p, plan::TrackPiece& piece, const BlockInfo& bi) noexcept
{
    auto& buf = piece.buffer;
    const int n = bi.numSamples;
    buf.clear (0, n);
    piece.midi.clear();

    // After a jump the note-offs of sounding notes may never arrive, so all 16 channels are told
    // to stop at the first sample.
    if (piece.anyMidiPlugin && ! bi.contiguous)
        for (int ch = 1; ch <= 16; ++ch)
            piece.midi.add (juce::MidiMessage::allNotesOff (ch), 0);

    piece.track->guideQueue.popAll ([&] (juce::uint8 a, juce::uint8 b, juce::uint8 c)
    {
        piece.midi.add (juce::MidiMessage (a, b, c), 0);
    });

    ClipBlock cb { bi.startSample, n, p.sampleRate, bi.isPlaying, bi.isRendering, bi.contiguous };
    for (auto& c : piece.clips)
    {
        c->addMidi (cb, piece.midi);
        c->addAudio (cb, buf, 0);
    }
}

// Decides whether the volume-and-pan at the end of the chain can be folded into the mix. An output
// delay rules it out, since the gains of this block would then land on audio from an earlier one,
// and so does a modifier, which has to hear the faded track.
bool EditPlayback::faderMayWait (const RenderPlan& p, int ti) const noexcept
{
    // nothing reads the buffer between the chain and the mix (or the span store)
    const auto& piece = *p.tracks[(size_t) ti];
    return piece.faderSlot >= 0 && (piece.input == nullptr || ! piece.input->needsAfterTrack())
           && p.outputDelays[(size_t) ti] == nullptr && piece.heard.getNumChannels() == 0;
}

// Renders one track for one segment: clips and guide notes, then the input, the chain, and finally
// the delays and mute. The deferred flag is cleared first because it may still be set from the
// previous block.
void EditPlayback::renderTrack (RenderPlan& p, int ti, const BlockInfo& bi, bool silenced, bool mixAppliesFader) noexcept
{
    auto& piece = *p.tracks[(size_t) ti];
    auto& buf = piece.buffer;
    piece.fader.deferred = false;
    renderClips (p, piece, bi);

    ClipBlock cb { bi.startSample, bi.numSamples, p.sampleRate, bi.isPlaying, bi.isRendering, bi.contiguous };
    TrackInputBlock ib { cb, &buf, 0, &piece.midi };
    if (piece.input != nullptr)
        piece.input->process (ib);
    // Clips and input add their events independently, while runChain walks them once in order of
    // their offsets.
    piece.midi.sort();

    runChain (p, piece, bi, buf, 0, SIZE_MAX, true, false, mixAppliesFader && faderMayWait (p, ti));

    if (piece.input != nullptr)
        piece.input->afterTrack (ib);
    finishTrack (p, ti, bi, buf, silenced);
}

void EditPlayback::finishTrack (RenderPlan& p, int ti, const BlockInfo& bi, juce::AudioBuffer<float>& buf, bool silenced) noexcept
{
    auto& piece = *p.tracks[(size_t) ti];
    const int n = bi.numSamples;
    // The delays run for silenced tracks too, and the clearing comes after them. The lines
    // therefore stay filled with current audio, and an unmuted track comes back in time without a
    // gap.
    if (auto* d = p.outputDelays[(size_t) ti])
        d->process (buf, 0, n);
    auto& sendDelays = p.sendDelays[(size_t) ti];
    for (size_t s = 0; s < piece.sends.size(); ++s)
    {
        if (sendDelays[s] != nullptr)
            sendDelays[s]->process (piece.sends[s]->buffer, 0, n);
        if (silenced)
            piece.sends[s]->buffer.clear (0, n);
    }
    // modifiers hear their home track before mute and solo (a muted trigger
    // track can still drive a follower)
    if (piece.heard.getNumChannels() > 0)
    {
        for (int ch = 0; ch < 2; ++ch)
            piece.heard.copyFrom (ch, 0, buf, ch, 0, n);
        piece.heardSamples = n;
    }

    if (silenced)
        buf.clear (0, n);
}

namespace
{
/** True when no one reads the level meters from `firstSlot` on (the slots after a fader). */
bool metersUnread (const plan::TrackPiece& piece, size_t firstSlot) noexcept
{
    // The cast to LevelMeterPlugin holds because compileChain picks a fader slot only when nothing
    // but level meters follows it.
    for (size_t si = firstSlot; si < piece.chain.size(); ++si)
        if (piece.chain[si].plugin->isEnabled()
            && static_cast<LevelMeterPlugin*> (piece.chain[si].plugin)->measurer.getNumClients() > 0)
            return false;
    return true;
}

// Sets each parameter from its curve or, without one, its base value, and adds the modifiers on a
// 0 to 1 scale. For a linear range of 0 to 10, a value of 5 is 0.5; a modifier giving 0.6 with
// amount 0.5 and no offset raises it to 0.8, which is 8. The sum is clamped, so modifiers cannot
// leave the range.
inline void updateParams (const plan::PluginSlot& slot, double time) noexcept
{
    for (auto& b : slot.params)
    {
        auto* param = b.param;
        float v = b.curve.empty() ? param->getBaseValue() : AutomationCurve::valueAt (b.curve, time);
        if (! b.mods.empty())
        {
            auto& range = param->getValueRange();
            float norm = range.convertTo0to1 (juce::jlimit (range.start, range.end, v));
            for (auto& m : b.mods)
                norm += m.value * (applyModifierCurve (m.modifier->getCurrentValue(), m.curve) + m.offset);
            v = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, norm));
        }
        param->setCurrentValueFromAudioThread (v);
    }
}
} // namespace

// Runs the slots from firstSlot up to but not including endSlot over `buf` in place. With withMidi
// off, plugins get no events. With deferFader on, the final volume-and-pan may only report its
// gains in piece.fader instead of applying them.
void EditPlayback::runChain (RenderPlan& p, plan::TrackPiece& piece, const BlockInfo& bi, juce::AudioBuffer<float>& buf,
                             size_t firstSlot, size_t endSlot, bool withMidi, bool timeSlots, bool deferFader) noexcept
{
    // what a slot took, when asked (a moving average per block)
    struct SlotTimer
    {
        std::atomic<juce::int64>* cell;
        juce::int64 start;
        // Measuring in the destructor also covers slots that leave the loop body early through
        // `continue`.
        ~SlotTimer()
        {
            if (cell != nullptr)
                averageInto (*cell, Engine::WorkerPool::nowNanos() - start);
        }
    };
    timeSlots = timeSlots && piece.slotNanos != nullptr;

    const int n = bi.numSamples;
    const double sr = p.sampleRate;
    const double t0 = (double) bi.startSample / sr;
    const auto midiAll = withMidi ? piece.midi.range() : MidiEventRange {};

    PluginRenderContext rc;
    rc.destBuffer = &buf;
    rc.isPlaying = bi.isPlaying;
    rc.isRendering = bi.isRendering;
    // the time comes from the plan's tempo map, as a host's play head gives it
    const auto* tempo = p.tempo.get();
    rc.tempo = tempo;
    auto beatsAt = [tempo] (double t) noexcept { return tempo != nullptr ? tempo->toBeats (t) : 0.0; };
    const EditBeatRange blockBeats { beatsAt (t0), beatsAt (t0 + n / sr) };

    for (size_t si = firstSlot; si < juce::jmin (endSlot, piece.chain.size()); ++si)
    {
        const SlotTimer timer { timeSlots ? &piece.slotNanos[si] : nullptr, timeSlots ? Engine::WorkerPool::nowNanos() : 0 };
        auto& slot = piece.chain[si];
        auto* plugin = slot.plugin;
        if (deferFader && piece.fader.deferred)
            continue;   // the meters after a fader left to the mix, which no one reads
        if (! plugin->isEnabled())
        {
            // The delay stands in for the bypassed plugin's latency, so the track stays aligned
            // with the delays flush worked out.
            if (slot.bypassDelay != nullptr)
                slot.bypassDelay->process (buf, 0, n);
            continue;
        }
        // Has to come before the plugin runs, since the plugin overwrites the buffer and the line
        // needs the dry input.
        if (slot.bypassDelay != nullptr)
            slot.bypassDelay->push (buf, 0, n);

        switch (slot.kind)
        {
            case plan::Kind::auxSend:
            {
                updateParams (slot, t0);
                auto* send = static_cast<AuxSendPlugin*> (plugin);
                const float dB = send->gainParam->getCurrentValue();
                // At -100 dB or below the gain is exactly zero, so the send is silent rather than
                // very quiet.
                const float gain = dB <= -100.0f ? 0.0f : juce::Decibels::decibelsToGain (dB, -100.0f);
                // A negative lastGain means no block has been sent yet, so the first one starts at
                // its gain without fading in. Later blocks ramp from the previous gain to avoid
                // clicks.
                const float from = send->lastGain < 0.0f ? gain : send->lastGain;
                auto& sb = piece.sends[(size_t) slot.sendIndex]->buffer;
                for (int ch = 0; ch < 2; ++ch)
                {
                    if (from == gain)
                        sb.copyFrom (ch, 0, buf.getReadPointer (ch), n, gain);
                    else
                        sb.copyFromWithRamp (ch, 0, buf.getReadPointer (ch), n, from, gain);
                }
                send->lastGain = gain;
                break;
            }
            case plan::Kind::auxReturn:
            {
                const int bus = p.findBus (slot.busNumber);
                if (bus >= 0)
                    for (int ch = 0; ch < 2; ++ch)
                        buf.addFrom (ch, 0, p.buses[(size_t) bus].sum, ch, 0, n);
                break;
            }
            case plan::Kind::normal:
            {
                if (bi.jumped)
                    plugin->reset();
                // Applying the gain late would change what the meters measure, so the fader waits
                // only while no enabled meter after it has a reader.
                if (deferFader && (int) si == piece.faderSlot && metersUnread (piece, si + 1))
                {
                    updateParams (slot, t0);
                    static_cast<VolumeAndPanPlugin*> (plugin)->nextGains (piece.fader.from, piece.fader.to);
                    piece.fader.deferred = true;
                    break;   // the meters after it are passed over above
                }
                // a split call's range stays untouched until its own call
                rc.destIsSilent = buf.hasBeenCleared();
                if (slot.takesMidi && midiAll.size() > 0)
                {
                    // split the block at event times so every event lands on its sample
                    int pos = 0, ev = 0;
                    bool contiguous = bi.contiguous;
                    // With 512 samples and events at 0, 100, 100 and 300, the plugin is called for
                    // 0 to 100 with one event, 100 to 300 with two and 300 to 512 with one. Events
                    // up to `pos` are consumed first, so `next` lies beyond `pos` and the loop
                    // always advances.
                    while (pos < n)
                    {
                        int first = ev;
                        while (ev < midiAll.size() && midiAll[ev].sampleOffset <= pos)
                            ++ev;
                        const int next = ev < midiAll.size() ? juce::jmin (n, midiAll[ev].sampleOffset) : n;
                        // the events of this call sit at its first sample
                        for (int k = first; k < ev; ++k)
                            const_cast<MidiEvent&> (midiAll[k]).sampleOffset = 0;
                        rc.bufferStartSample = pos;
                        rc.bufferNumSamples = next - pos;
                        rc.bufferForMidiMessages = { midiAll.first + first, ev - first };
                        rc.editTime = { t0 + pos / sr, t0 + next / sr };
                        // The block's outer edges reuse the beats already worked out, and only the
                        // inner cuts go through the tempo map again.
                        rc.editBeats = { pos == 0 ? blockBeats.start : beatsAt (rc.editTime.start),
                                         next == n ? blockBeats.end : beatsAt (rc.editTime.end) };
                        rc.isContiguousWithPreviousBlock = contiguous;
                        // Updating for each slice lets automation follow the events more finely
                        // than once per block.
                        updateParams (slot, rc.editTime.start);
                        plugin->applyToBuffer (rc);
                        // The offsets are put back so that the next slot taking MIDI cuts the
                        // block at the same samples.
                        for (int k = first; k < ev; ++k)
                            const_cast<MidiEvent&> (midiAll[k]).sampleOffset = pos;
                        // Only the first slice can carry a jump; the others follow directly on the
                        // one before.
                        contiguous = true;
                        pos = next;
                    }
                }
                else
                {
                    rc.bufferStartSample = 0;
                    rc.bufferNumSamples = n;
                    rc.bufferForMidiMessages = {};
                    rc.editTime = { t0, t0 + n / sr };
                    rc.editBeats = blockBeats;
                    rc.isContiguousWithPreviousBlock = bi.contiguous;
                    updateParams (slot, t0);
                    plugin->applyToBuffer (rc);
                }
                break;
            }
        }
    }
}

} // namespace engine
