#pragma once
// The render plan and the edit's playback.
//
// The model (message thread) compiles into an immutable RenderPlan: flat arrays
// of which plugin instances run in what order on which track, the clip
// playbacks that feed each track, which sends feed which bus, and the latency
// delays. The plan is handed to the audio thread by an atomic pointer; plans
// the audio thread has let go of are freed on the message thread. Per-track
// pieces of a plan are reused by the next plan when their track did not
// change, so a patch recompiles only what it touched. Plugin instances belong
// to the model and are shared by plans, so their state survives a swap.

#include "engine/model/Edit.h"
#include "engine/model/Engine.h"
#include "RealtimeExchange.h"

#include <array>
#include <map>

namespace engine
{
class AuxSendPlugin;

/** A fixed-length delay for latency compensation (audio thread state). */
class DelayLine
{
public:
    explicit DelayLine (int delaySamples);
    int getDelay() const noexcept { return delay; }
    void process (juce::AudioBuffer<float>&, int start, int num) noexcept;
    /** Feeds samples in without taking any out (keeps the line current while
        the plugin it stands in for runs). */
    void push (const juce::AudioBuffer<float>&, int start, int num) noexcept;
    void clear() noexcept;

private:
    int delay;
    juce::AudioBuffer<float> line;
    int writePos = 0;
};

namespace plan
{
struct ParamBinding
{
    AutomatableParameter* param = nullptr;
    std::vector<AutomationCurve::Point> curve;   // the plan's own copy
    struct Mod { Modifier::Ptr modifier; float value, offset, curve; };   // a reference: the plan keeps its modifiers alive
    std::vector<Mod> mods;
};

enum class Kind { normal, auxSend, auxReturn };

struct PluginSlot
{
    Plugin* plugin = nullptr;
    Kind kind = Kind::normal;
    bool takesMidi = false;
    int sendIndex = -1;      // auxSend: index into the piece's sends
    int busNumber = 0;       // auxSend / auxReturn
    int latencyBefore = 0;   // sum of latencies of the plugins before this one
    std::vector<ParamBinding> params;
    /** A latent plugin's stand-in while it is bypassed: a delay of its
        latency, fed while the plugin runs, so bypassing never shifts time. */
    std::unique_ptr<DelayLine> bypassDelay;
};

struct Send
{
    int busNumber = 0;
    AuxSendPlugin* plugin = nullptr;
    int latencyBefore = 0;
    juce::AudioBuffer<float> buffer;   // scratch, written by the track's render
};

/** One track's compiled part. Immutable after compile, apart from its scratch
    buffers, which only the thread rendering the track touches. */
struct TrackPiece
{
    AudioTrack* track = nullptr;   // valid while any plan holding the piece lives
    juce::uint32 compiledCounter = 0;
    std::vector<Plugin::Ptr> pluginRefs;
    std::vector<Modifier::Ptr> modifierRefs;
    std::vector<PluginSlot> chain;
    std::vector<std::shared_ptr<ClipPlayback>> clips;
    std::shared_ptr<TrackInputSource> input;
    std::vector<std::unique_ptr<Send>> sends;
    bool isReturn = false;
    bool anyMidiPlugin = false;
    int latency = 0;
    /** The chain's volume-and-pan slot when nothing but level meters follows
        it (-1: none). While no one reads those meters and nothing reads the
        track's buffer before the mix, the mix applies the fader's gains as
        it adds the track (one pass) and the buffer keeps the audio before
        the fader: `fader` holds this block's gains then. */
    int faderSlot = -1;
    struct Fader
    {
        bool deferred = false;   // this block's gains are the mix's to apply
        float from[2] {}, to[2] {};
    } fader;

    juce::AudioBuffer<float> buffer, heard;   // heard: this block's output before mute, for listeners
    int heardSamples = 0;
    MidiEventCollector midi;
    bool silencedThisBlock = false;
    /** What a block of this track costs on one thread (moving average,
        nanoseconds), written by whichever thread rendered it last: it decides
        whether a wave is worth handing to the workers. */
    std::atomic<juce::int64> costNanos { 0 };
    /** All the time measured for it, and the blocks that took (benchmarks). */
    std::atomic<juce::int64> timedNanos { 0 }, timedBlocks { 0 };

    /** Its source (clips, input and the first slot, the only one that takes
        MIDI) and the rest of its chain can render a block apart: an offline
        render may run the source of a span while the rest runs the span
        before (not with an input that needs to see the chain's output). */
    bool splittable = false;
    juce::AudioBuffer<float> tailBuffer;             // the rest of the chain's scratch, when split
    std::atomic<juce::int64> sourceCostNanos { 0 };  // a block of the source alone, when split
    std::atomic<juce::int64> sourceSpanNanos { 0 };  // the source's time for its last span (the next may be running)
    /** When the rest of the chain is itself dearer than a thread's share, a
        middle part of it (plain plugins only, no sends or returns) can run a
        span ahead of the tail in turn: its scratch and costs. */
    juce::AudioBuffer<float> midBuffer;
    std::atomic<juce::int64> midCostNanos { 0 }, midSpanNanos { 0 };
    /** What a block of each chain slot cost, measured while the track renders split. */
    std::unique_ptr<std::atomic<juce::int64>[]> slotNanos;
};

/** One track's block into the mix: d += s x gain (d = s x gain when `first`),
    the gain ramping from `from` to `to` over the block as JUCE's
    applyGainRamp does, so that the sum is the same to the bit as the track's
    buffer with its fader applied in place and then added. */
void mixWithGain (float* d, const float* s, int n, float from, float to, bool first) noexcept;
/** Copies a track's block `from` its buffer into `to` at offset, with the
    fader it left to the mix (TrackPiece::fader) when it did. */
void storeTrack (juce::AudioBuffer<float>& to, int offset, const TrackPiece&, const juce::AudioBuffer<float>& from, int n) noexcept;

struct Bus
{
    int busNumber = 0;
    std::vector<std::pair<int, int>> feeds;   // (track index in plan, send index)
    std::vector<DelayLine*> feedDelays;       // parallel to feeds, may be null
    juce::AudioBuffer<float> sum;
};
} // namespace plan

struct RenderPlan
{
    juce::uint64 generation = 0;
    double sampleRate = 44100.0;
    int maxBlock = 512;

    std::vector<std::shared_ptr<plan::TrackPiece>> tracks;   // edit order
    std::vector<int> stageA, stageB;                         // indices: plain tracks, return tracks
    using ModifierRun = std::vector<std::pair<Modifier*, int>>; // (modifier, home track index)
    /** Stage A in waves: a track whose parameters a listening modifier drives
        renders in a later wave than the modifier's home track (unless that
        would close a cycle); the tracks of one wave render in parallel. */
    struct Wave { std::vector<int> tracks; ModifierRun listenersAfter; };
    std::vector<Wave> waves;
    std::vector<ModifierRun> stageBListenersAfter;           // per stage-B position
    std::vector<plan::Bus> buses;
    std::vector<std::shared_ptr<DelayLine>> delayRefs;
    std::vector<DelayLine*> outputDelays;                    // per track, may be null
    ModifierRun modifiers;                                   // run before the tracks
    std::vector<std::vector<DelayLine*>> sendDelays;         // per track, per send, may be null
    std::vector<std::vector<std::pair<int, int>>> stageBFeeds; // per stageB position: (bus index, send index)
    std::vector<char> silenced;                              // per track, written each block
    int findBus (int busNumber) const noexcept
    {
        for (size_t i = 0; i < buses.size(); ++i)
            if (buses[i].busNumber == busNumber)
                return (int) i;
        return -1;
    }

    /** Offline renders on several workers: each stage-A track renders a span
        of up to spanBlocks blocks in one job item (0 when the plan cannot:
        its tracks talk to each other through modifiers). A call's spans go
        to the workers as one job, span by span: the stage-A tracks of a span
        (an item each, dearest first), the buses and return tracks of the
        span before (one item), the mix and master of the span before that
        (one item). An item waits only for what it reads: its own track's
        previous span, all stage-A tracks of its span (the returns), the
        returns of its span (the mix); a track's span also waits for its
        store to be free again. Every track's output (and a stage-A track's
        sends) of every block of a span is kept in the span's store, one of
        four, so no two spans in flight share one: the three stages, and one
        more so that a span's tracks do not wait for the mix just handed out
        before them to free their store. */
    int spanBlocks = 0;
    static constexpr int spanStores = 4;
    struct SpanStore
    {
        juce::AudioBuffer<float> out, source, mid;   // a split track's source output, and its middle's
        std::vector<juce::AudioBuffer<float>> sends;
    };
    std::array<std::vector<SpanStore>, spanStores> spans;    // per store, per track (sends: stage A only)
    std::array<std::vector<char>, spanStores> spanSilenced;  // per store: per block of the span, per track
    /** The spans of the current call each is done with: per track (and per
        split track's source), the returns' and the mix's (written by
        whichever worker finished it). */
    std::unique_ptr<std::atomic<int>[]> spansDone, sourceSpansDone, midSpansDone;
    std::atomic<int> returnsSpansDone { 0 }, masterSpansDone { 0 };
    std::vector<int> spanOrder;                              // stage-A wave positions, dearest first
    /** A track whose work alone would hold the others up (it costs more than
        a thread's share) renders split: its source one span ahead of the
        rest of its chain, each an item of its own. */
    std::vector<char> spanSplit;                             // per track, this call
    std::vector<int> spanSplitOrder;                         // the split tracks' wave positions, dearest first
    /** A split track in three parts: its source two spans ahead of the tail,
        the middle (slots 1 up to this one) one span ahead; 0: in two parts. */
    std::vector<int> spanTailStart;                          // per track, this call

    plan::TrackPiece master;                                 // master list + volume
    Plugin::Ptr masterVolume;
    int totalLatency = 0;                                    // output latency incl. master chain

    juce::AudioBuffer<float> mix;
    std::shared_ptr<const TempoSequence> tempo;              // the plan's own copy (click, count-in)
};

//==============================================================================
class EditPlayback : private juce::AsyncUpdater,
                     private juce::ChangeListener
{
public:
    explicit EditPlayback (Edit&);
    ~EditPlayback() override;

    // Message thread -------------------------------------------------------------
    void markDirty (bool structural) noexcept;
    bool isDirty() const noexcept { return dirty.load(); }
    /** Compiles when dirty (or when forced). */
    void flush (bool force = false);
    /** Any thread: a dirty plan is compiled on the message thread soon (after an
        offline render, which holds compiles back while it runs). */
    void flushSoon() { triggerAsyncUpdate(); }
    void collectGarbage();
    /** Sets the rate and block size plans are compiled for; plugins are
        re-initialised when they change. */
    void setRenderFormat (double sampleRate, int maxBlock);
    double getSampleRate() const noexcept { return formatRate; }
    int getMaxBlock() const noexcept { return formatBlock; }
    /** Deinitialises every plugin and frees all plans (edit teardown). */
    void releaseAll();
    /** Re-initialise all plugins (clean state) and recompile. */
    void resetAllPlugins();
    /** resetAllPlugins runs when playback next attaches to the device. */
    void resetBeforeNextAttach() noexcept { resetPending = true; }

    bool attachToDevice();
    void detachFromDevice();
    bool isAttached() const noexcept { return attached; }

    /** Keeps a deleted track alive until no plan that reaches it is left. */
    void retireTrack (std::unique_ptr<AudioTrack>);

    /** Blocks an offline render takes in one span on several workers, for a
        block size (the render hands playback this many blocks at once). */
    static constexpr int maxSpanBlocks = 32;
    static int offlineSpanBlocks (int blockSize) noexcept { return juce::jlimit (2, maxSpanBlocks, 4096 / juce::jmax (1, blockSize)); }
    /** The most spans an offline render hands playback in one call: the
        workers' pipeline fills and drains once per call, so the longer the
        better, within what a progress report or a stop should wait for. */
    static constexpr int offlineCallSpans = 64;
    /** The workers of offline renders, once a render on several has made them (tests and benchmarks). */
    const Engine::WorkerPool* getOfflineWorkers() const noexcept { return offlineWorkers.get(); }
    /** Spans rendered so far (tests and benchmarks). */
    juce::uint64 getNumSpansRendered() const noexcept { return spansRendered.load (std::memory_order_relaxed); }
    /** Spans a track rendered split, its source a span ahead (tests and benchmarks). */
    juce::uint64 getNumSplitSpansRendered() const noexcept { return splitSpansRendered.load (std::memory_order_relaxed); }
    /** Of those, spans it rendered in three parts (tests and benchmarks). */
    juce::uint64 getNumThreePartSpansRendered() const noexcept { return threePartSpansRendered.load (std::memory_order_relaxed); }

    /** A stopped edit rests when nothing in it can sound: no guide note, live
        input or launched clip waiting, every enabled plugin and modifier at
        rest (Plugin::isAtRest), no parameter or bypass change
        (Edit::wakePlayback), no new plan and no seek; once that has held for
        the plan's output latency, blocks skip the graph and output silence
        (the plan's LFOs still run, MIDI clock still follows). Anything of
        the above ends the rest at the next block. Off: the graph always runs
        (comparisons and measurements). */
    void allowRest (bool allowed) noexcept;
    /** Blocks that ran the graph, and blocks that rested (tests and benchmarks). */
    juce::uint64 getNumGraphRuns() const noexcept { return graphRuns.load (std::memory_order_relaxed); }
    juce::uint64 getNumRestingBlocks() const noexcept { return restingBlocks.load (std::memory_order_relaxed); }
    /** Audio thread: the last block rested. */
    bool restedLastBlock() const noexcept { return rested; }

    /** Number of plans compiled / pieces recompiled (for tests and benchmarks). */
    juce::uint64 getNumCompiles() const noexcept { return compiles; }
    int getLastNumPiecesRecompiled() const noexcept { return lastPiecesRecompiled; }
    int getNumLivePlans() const noexcept { return (int) plans.getRetired().size() + (plans.latest() != nullptr ? 1 : 0); }
    const RenderPlan* getCurrentPlanForMessageThread() const noexcept { return plans.latest(); }

    // Transport state (any thread) ---------------------------------------------------
    std::atomic<bool> playing { false }, rendering { false }, looping { false };
    std::atomic<double> positionSeconds { 0.0 };
    std::atomic<double> requestedPosition { -1.0 };
    /** The loop range in edit seconds, read whole by the audio thread. */
    SeqValue<TimeRange> loopRange;

    // Audio thread -------------------------------------------------------------------
    /** Renders numSamples and adds them into outputs (which the caller cleared). */
    void process (float* const* outputs, int numChannels, int numSamples) noexcept;

private:
    Edit& edit;
    std::atomic<bool> dirty { true }, structuralDirty { true };
    double formatRate = 44100.0;
    int formatBlock = 512;
    bool attached = false, resetPending = false, listening = false;

    // plan hand-over
    RealtimeExchange<RenderPlan> plans;
    // offline renders run on workers of their own, never live playback's
    std::unique_ptr<Engine::WorkerPool> offlineWorkers;
    Engine::WorkerPool* blockWorkers = nullptr;   // audio thread: the pool of this block
    juce::uint64 nextGeneration = 1, compiles = 0;
    std::atomic<juce::uint64> spansRendered { 0 }, splitSpansRendered { 0 }, threePartSpansRendered { 0 };
    std::atomic<juce::uint64> graphRuns { 0 }, restingBlocks { 0 };
    std::atomic<bool> restAllowed { true };
    int lastPiecesRecompiled = 0;

    // message-thread caches for reuse between plans
    std::map<int, std::shared_ptr<plan::TrackPiece>> pieceCache;   // by track id
    std::map<juce::int64, std::shared_ptr<DelayLine>> delayCache;
    std::vector<std::pair<Plugin::Ptr, juce::uint64>> pendingDeinit;   // (plugin, first plan without it)
    std::vector<Plugin::Ptr> knownPlugins;
    std::vector<std::pair<std::unique_ptr<AudioTrack>, juce::uint64>> trackGraveyard;
    std::vector<Modifier::Ptr> knownModifiers;

    // audio-thread state
    juce::int64 positionSamples = 0;
    bool wasPlaying = false, discontinuity = true, jumped = false;
    double audioRate = 0.0;
    juce::uint64 restGeneration = 0;   // the plan and wake stamp the rest was judged on
    juce::uint32 restStamp = 0;
    juce::int64 quietSamples = 0;      // samples rendered in a row with everything at rest
    bool rested = false;
    bool graphMayRest (const RenderPlan&) const noexcept;
    void rest (RenderPlan&, int numSamples) noexcept;

    void handleAsyncUpdate() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    std::shared_ptr<plan::TrackPiece> compileTrack (AudioTrack&, const RenderPlan&);
    void compileChain (plan::TrackPiece&, const PluginList*, Plugin* extraLast);
    void ensureInitialised (Plugin&);
    DelayLine* delayFor (RenderPlan&, juce::int64 key, int samples, std::map<juce::int64, std::shared_ptr<DelayLine>>& newCache);
    void compileWaves (RenderPlan&, const std::map<Modifier*, int>& listenerHome);

    // rendering helpers (audio thread)
    struct BlockInfo
    {
        juce::int64 startSample;
        int numSamples;
        bool isPlaying, isRendering, contiguous;
        bool jumped = false;   // playback started, or the position jumped (seek, loop wrap)
    };
    void renderSegment (RenderPlan&, const BlockInfo&, float* const* outputs, int numChannels, int outOffset) noexcept;
    /** After stage A of a block: buses, return tracks, the mix, the master and the outputs. */
    void finishSegment (RenderPlan&, const BlockInfo&, float* const* outputs, int numChannels, int outOffset) noexcept;
    /** Buses and return tracks of a block. spanBlock >= 0: stage A's sends
        are that block of the span store `store`, and the return tracks'
        outputs go there too. */
    void renderReturns (RenderPlan&, const BlockInfo&, const char* silenced, int spanBlock, int store) noexcept;
    /** The mix of every track, the master and the outputs of a block
        (spanBlock >= 0: the tracks' outputs are in the span store). */
    void mixAndMaster (RenderPlan&, const BlockInfo&, const char* silenced, float* const* outputs, int numChannels,
                       int outOffset, int spanBlock, int store) noexcept;
    /** Renders numBlocks whole blocks (offline, several workers) in spans,
        through the three stages of RenderPlan::spans; or fewer, the first of
        them, while nothing is measured yet: returns how many it rendered. */
    int renderSpans (RenderPlan&, int numBlocks, float* const* outputs, int numChannels, int outOffset) noexcept;
    /** mixAppliesFader: whatever takes the track's buffer next (the mix, or
        a span store through plan::storeTrack) applies the fader (see
        TrackPiece::faderSlot), when it may. */
    void renderTrack (RenderPlan&, int trackIndex, const BlockInfo&, bool silenced, bool mixAppliesFader = false) noexcept;
    /** The track's fader may be left to the mix: nothing reads its buffer between its chain and the mix. */
    bool faderMayWait (const RenderPlan&, int trackIndex) const noexcept;
    /** renderTrack's parts: the clips' MIDI and audio into the track's
        buffer; and after the chain, the delays, sends, mute and solo. */
    void renderClips (RenderPlan&, plan::TrackPiece&, const BlockInfo&) noexcept;
    void finishTrack (RenderPlan&, int trackIndex, const BlockInfo&, juce::AudioBuffer<float>&, bool silenced) noexcept;
    void renderTrackTimed (RenderPlan&, int trackIndex, const BlockInfo&, const char* silenced, bool mixAppliesFader) noexcept;
    /** The stage of tracks as one job on the block's workers, or on this
        thread when the wave costs less than handing it over. */
    void runWave (RenderPlan&, const std::vector<int>& tracks, int blocks, void (*job) (void*, int), void* ctx) noexcept;
    /** runWave's first half: the job is handed over, finishJob waits for it. */
    void beginWave (RenderPlan&, const std::vector<int>& tracks, int blocks, void (*job) (void*, int), void* ctx) noexcept;
    /** Runs the chain's slots [firstSlot, endSlot) on buf; without MIDI, the
        slots get none (they take none). */
    /** timeSlots: note what each slot took in the piece's slotNanos.
        deferFader: the fader slot leaves its gains to the mix, while its meters go unread. */
    void runChain (RenderPlan&, plan::TrackPiece&, const BlockInfo&, juce::AudioBuffer<float>&, size_t firstSlot = 0,
                   size_t endSlot = SIZE_MAX, bool withMidi = true, bool timeSlots = false, bool deferFader = false) noexcept;
    static void renderTrackJob (void* ctx, int index);
    static void renderSpanJob (void* ctx, int index);
    /** listeners: the run's modifiers hear their home track's current block. */
    void runModifiers (RenderPlan&, const RenderPlan::ModifierRun&, const BlockInfo&, bool listeners) noexcept;
    struct JobContext { EditPlayback* self; RenderPlan* plan; const BlockInfo* info; const std::vector<int>* tracks; };
    /** One call of renderSpans: its blocks and where they go. */
    struct SpanContext
    {
        EditPlayback* self = nullptr;
        RenderPlan* plan = nullptr;
        const std::vector<int>* tracks = nullptr;
        int numBlocks = 0, numSpans = 0, numSplit = 0;
        juce::int64 startSample = 0;
        bool discontinuity = false, jumped = false;
        float* const* outputs = nullptr;
        int numChannels = 0, outOffset = 0;
        BlockInfo blockInfo (int block) const noexcept;   // from the call's start
        int blocksOf (int span) const noexcept;           // 0 for a span outside the call
    };
    void renderSpanTrack (const SpanContext&, int span, int trackIndex) noexcept;
    /** A split track's source for a span, the middle of its chain (in
        three parts), and the rest of its chain. */
    void renderSpanSource (const SpanContext&, int span, int trackIndex) noexcept;
    void renderSpanMiddle (const SpanContext&, int span, int trackIndex) noexcept;
    void renderSpanTail (const SpanContext&, int span, int trackIndex) noexcept;
    void renderSpanReturns (const SpanContext&, int span) noexcept;
    void renderSpanMaster (const SpanContext&, int span) noexcept;
};

} // namespace engine
