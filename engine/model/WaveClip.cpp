#include "WaveClip.h"
#include "Edit.h"

#include "Engine.h"
#include "StretchService.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <rubberband/RubberBandStretcher.h>

#include <array>
#include <cstdio>

#include <cmath>

namespace engine
{
//==============================================================================
AudioFadeCurve::Type AudioFadeCurve::fromInt (int t) noexcept
{
    return t >= linear && t <= sCurve ? (Type) t : linear;
}

float AudioFadeCurve::gainAt (Type t, float x) noexcept
{
    x = juce::jlimit (0.0f, 1.0f, x);
    constexpr float halfPi = juce::MathConstants<float>::halfPi;
    switch (t)
    {
        case convex:  return std::sin (x * halfPi);
        case concave: return 1.0f - std::cos (x * halfPi);
        case sCurve:  return 0.5f - 0.5f * std::cos (x * juce::MathConstants<float>::pi);
        case linear:
        default:      return x;
    }
}

void LoopInfo::setNumBeats (double beats)
{
    beats = std::isfinite (beats) ? juce::jmax (0.0, beats) : 0.0;
    if (beats == numBeats)
        return;
    numBeats = beats;
    if (onChange)
        onChange();
}

//==============================================================================
namespace
{
constexpr int maxChunk = 1024;   // largest input handed to the stretcher at once
constexpr int numSlots = 4;      // stretchers of a live playback: one playing, the others primed
using RB = RubberBand::RubberBandStretcher;

/** One stretcher with its own scratch, and the edit sample its next output
    belongs to. Who may touch it follows `state`: idle and priming belong to
    the primer thread, ready is offered to the audio thread, live is the
    audio thread's. */
struct StretchSlot
{
    enum State { idle, priming, ready, live };
    std::unique_ptr<RB> rb;
    juce::AudioBuffer<float> input, scratch;
    std::atomic<juce::int64> at { -1 };
    juce::int64 readPos = 0;   // next source sample fed (unwrapped)
    std::atomic<int> state { idle };
};

/** Playback of one wave clip on the audio thread.
    Four ways to play: the file directly (no stretching); the stretcher run
    in place (offline renders, and the cache render itself); live, from
    primed short-window stretchers until the clip's cache file is ready (then
    it crossfades over one block onto the file); or the cache file directly. */
class WavePlayback : public ClipPlayback,
                     public PrimedPlayback,
                     public StretchCacheReceiver
{
public:
    struct Setup
    {
        std::shared_ptr<const AudioFileData> data;
        double clipStart = 0.0, clipEnd = 0.0, offset = 0.0;   // seconds
        float gain = 1.0f;
        double fadeIn = 0.0, fadeOut = 0.0;
        AudioFadeCurve::Type fadeInType = AudioFadeCurve::linear, fadeOutType = AudioFadeCurve::linear;
        double loopStart = 0.0, loopLength = 0.0;   // source seconds; length 0: no loop
        bool stretch = false;
        bool fastEngine = true;
        bool offline = false;                       // stretch in place, with the clip's own window
        double sourceBpm = 0.0;                     // 0: the source does not follow the tempo
        double clipStartBeat = 0.0;
        TempoSequence tempo;

        // live stretched playback only
        StretchService* service = nullptr;
        std::shared_ptr<StretchTargets> targets;
        std::shared_ptr<const AudioFileData> cache;   // the clip's render, when ready at compile

        /** True when a playback made from `o` would play exactly the same. */
        bool sameAs (const Setup& o) const noexcept
        {
            auto sameTempo = [] (const TempoSequence& a, const TempoSequence& b)
            {
                if (a.getNumTempos() != b.getNumTempos())
                    return false;
                for (int i = 0; i < a.getNumTempos(); ++i)
                    if (a.getTempo (i).startBeat != b.getTempo (i).startBeat || a.getTempo (i).bpm != b.getTempo (i).bpm
                        || a.getTempo (i).curve != b.getTempo (i).curve)
                        return false;
                return true;
            };
            return data == o.data && clipStart == o.clipStart && clipEnd == o.clipEnd && offset == o.offset
                && gain == o.gain && fadeIn == o.fadeIn && fadeOut == o.fadeOut && fadeInType == o.fadeInType
                && fadeOutType == o.fadeOutType && loopStart == o.loopStart && loopLength == o.loopLength
                && stretch == o.stretch && fastEngine == o.fastEngine && offline == o.offline
                && sourceBpm == o.sourceBpm && clipStartBeat == o.clipStartBeat
                && (sourceBpm <= 0.0 || sameTempo (tempo, o.tempo));
        }
    };

    /** Whether this playback can serve a new plan unchanged (its stretcher
        then keeps going, so a patch elsewhere on the track leaves no seam). */
    bool canServe (const Setup& s, double sampleRate, int maxBlock) const noexcept
    {
        return sampleRate == rate && maxBlock <= maxBlockSize && setup.sameAs (s);
    }

    WavePlayback (Setup s, double sampleRate, int maxBlock)
        : setup (std::move (s)), rate (sampleRate), maxBlockSize (maxBlock)
    {
        setup.tempo.onChange = nullptr;
        startSample = (juce::int64) std::ceil (setup.clipStart * rate - 1.0e-6);
        endSample = (juce::int64) std::ceil (setup.clipEnd * rate - 1.0e-6);
        fileRate = setup.data->sampleRate;
        fileLength = setup.data->getNumSamples();
        loopStartSamples = setup.loopStart * fileRate;
        loopLengthSamples = setup.loopLength * fileRate;
        fadeInSamples = setup.fadeIn * rate;
        fadeOutSamples = setup.fadeOut * rate;
        output.setSize (2, juce::jmax (maxBlock, maxChunk));

        if (! setup.stretch)
            mode = direct;
        else if (setup.offline || setup.service == nullptr)
            mode = inPlace;
        else if (setup.cache != nullptr)
        {
            mode = cached;
            cacheData = setup.cache.get();
        }
        else
            mode = liveStretch;

        if (mode == inPlace || mode == liveStretch)
        {
            // The finer engine (R3): the faster one (R2) reallocates its buffers
            // when the ratio changes, which the audio thread must not do. Live
            // playback before the cache is ready takes R3's short window (much
            // cheaper, a little rougher); in place, the clip's own mode decides.
            // The pitch scale stays 1 (a transposition is made by resampling the
            // file when the plan is compiled), so Rubber Band's own resampler,
            // which allocates, is never used.
            const bool shortWindow = mode == liveStretch || setup.fastEngine;
            const RB::Options opts = RB::OptionProcessRealTime | RB::OptionThreadingNever | RB::OptionEngineFiner
                                   | (shortWindow ? RB::OptionWindowShort : RB::OptionWindowStandard);
            const int n = mode == liveStretch ? numSlots : 1;
            for (int i = 0; i < n; ++i)
            {
                auto& slot = slots[(size_t) i];
                slot.rb = std::make_unique<RB> ((size_t) rate, 2, opts, 1.0, 1.0);
                slot.rb->setMaxProcessSize (maxChunk);
                slot.input.setSize (2, maxChunk);
                slot.scratch.setSize (2, maxChunk);
            }
        }
        if (mode == liveStretch)
            fadeBuffer.setSize (2, juce::jmax (1, maxBlock));
    }

    ~WavePlayback() override = default;

    /** Message thread, after the playback is owned by a shared pointer: hands
        it to the primer and asks for its cache render. */
    void startBackgroundWork (const std::shared_ptr<WavePlayback>& self, const juce::String& cacheKey, int renderGrid)
    {
        if (mode == cached && cacheKey.isNotEmpty())
            setup.service->noteCacheUse (cacheKey, std::weak_ptr<StretchCacheReceiver> (self));
        if (mode != liveStretch)
            return;
        setup.service->addPrimed (std::weak_ptr<PrimedPlayback> (self));
        if (cacheKey.isEmpty())
            return;
        Setup forCache = setup;
        forCache.gain = 1.0f;
        forCache.fadeIn = forCache.fadeOut = 0.0;
        forCache.offline = true;
        forCache.service = nullptr;
        forCache.targets = nullptr;
        forCache.cache = nullptr;
        const double r = rate;
        setup.service->requestRender (cacheKey, [forCache, r, renderGrid] (const juce::File& target)
                                      { return renderCacheFile (forCache, r, renderGrid, target); },
                                      std::weak_ptr<StretchCacheReceiver> (self));
    }

    void addAudio (const ClipBlock& b, juce::AudioBuffer<float>& buffer, int startInBuffer) override
    {
        // (a stretcher keeps its state while the clip is silent: it is still
        // right for the sample it stands at, and anything else starts another)
        if (! b.isPlaying || b.numSamples <= 0)
            return;
        const juce::int64 from = juce::jmax (b.startSample, startSample);
        const juce::int64 to = juce::jmin (b.startSample + b.numSamples, endSample);
        if (to <= from)
            return;
        const int first = (int) (from - b.startSample);
        const int num = (int) (to - from);

        switch (mode)
        {
            case direct:      renderDirect (from, num); break;
            case inPlace:     renderInPlace (from, num, b.isRendering); break;
            case liveStretch:
                if (onCache)
                    renderCached (from, num, output);
                else
                    renderLive (from, num);
                break;
            case cached:      renderCached (from, num, output); break;
        }

        // gain and fades, then into the track's buffer
        const auto* oL = output.getReadPointer (0);
        const auto* oR = output.getReadPointer (1);
        auto* dL = buffer.getWritePointer (0, startInBuffer + first);
        auto* dR = buffer.getWritePointer (1, startInBuffer + first);
        const double inEnd = (double) startSample + fadeInSamples;
        const double outStart = (double) endSample - fadeOutSamples;
        if ((double) from >= inEnd && (double) (from + num) <= outStart)
        {
            for (int i = 0; i < num; ++i)
            {
                dL[i] += oL[i] * setup.gain;
                dR[i] += oR[i] * setup.gain;
            }
            return;
        }
        for (int i = 0; i < num; ++i)
        {
            const double s = (double) (from + i);
            float g = setup.gain;
            if (fadeInSamples > 0.0 && s < inEnd)
                g *= AudioFadeCurve::gainAt (setup.fadeInType, (float) ((s - (double) startSample + 0.5) / fadeInSamples));
            if (fadeOutSamples > 0.0 && s >= outStart - 1.0)
                g *= AudioFadeCurve::gainAt (setup.fadeOutType, (float) (((double) endSample - s - 0.5) / fadeOutSamples));
            dL[i] += oL[i] * g;
            dR[i] += oR[i] * g;
        }
    }

    //==============================================================================
    // primer thread
    void maintainStretchers() noexcept override
    {
        if (mode != liveStretch || retired.load (std::memory_order_acquire))
            return;
        // the places playback may start from, most urgent first
        juce::int64 wants[4];
        int numWants = 0;
        auto want = [&] (juce::int64 w)
        {
            if (w < startSample || w >= endSample)
                return;
            for (int i = 0; i < numWants; ++i)
                if (wants[i] == w)
                    return;
            wants[numWants++] = w;
        };
        want (missWant.load (std::memory_order_acquire));
        if (setup.targets != nullptr)
        {
            const auto pos = (juce::int64) std::llround (setup.targets->position.load() * rate);
            want (pos <= startSample ? startSample : pos);
        }
        want (startSample);
        if (setup.targets != nullptr && setup.targets->loopStart.load() >= 0.0)
            want ((juce::int64) std::llround (setup.targets->loopStart.load() * rate));

        auto isWanted = [&] (juce::int64 at)
        {
            for (int i = 0; i < numWants; ++i)
                if (wants[i] == at)
                    return true;
            return false;
        };
        for (int w = 0; w < numWants; ++w)
        {
            bool covered = false;
            for (auto& slot : slots)
                covered = covered || (slot.state.load (std::memory_order_acquire) == StretchSlot::ready
                                      && slot.at.load (std::memory_order_relaxed) == wants[w]);
            if (covered)
                continue;
            StretchSlot* chosen = nullptr;
            for (auto& slot : slots)
            {
                int expected = StretchSlot::idle;
                if (slot.state.compare_exchange_strong (expected, StretchSlot::priming))
                {
                    chosen = &slot;
                    break;
                }
            }
            // none free: take one primed for a place nobody wants any more
            for (auto& slot : slots)
            {
                if (chosen != nullptr)
                    break;
                int expected = StretchSlot::ready;
                if (! isWanted (slot.at.load (std::memory_order_relaxed))
                    && slot.state.compare_exchange_strong (expected, StretchSlot::priming))
                    chosen = &slot;
            }
            if (chosen == nullptr)
                return;
            prime (*chosen, wants[w], true);
            StretchStats::get().primesInBackground.fetch_add (1, std::memory_order_relaxed);
            chosen->state.store (StretchSlot::ready, std::memory_order_release);
        }
    }

    // render thread
    void stretchCacheReady (const juce::File& file) override
    {
        if (mode != liveStretch || offered.exchange (true))
            return;
        auto data = AudioFileCache::getInstance().load (file);
        if (! fitsCache (data.get()))
        {
            offered.store (false);
            return;
        }
        cacheHold = data;
        cacheHandOver.store (cacheHold.get(), std::memory_order_release);
    }

    bool fitsCache (const AudioFileData* d) const noexcept
    {
        return d != nullptr && d->sampleRate == rate && d->getNumChannels() >= 2
            && d->getNumSamples() == endSample - startSample;
    }

    /** Renders a clip's stretched audio (no gain, no fades) from its start to
        its end into a WAV file, exactly as an offline render of the edit in
        blocks of renderGrid from time 0 stretches it. Written atomically. */
    static bool renderCacheFile (const Setup& s, double rate, int renderGrid, const juce::File& target)
    {
        WavePlayback pb (s, rate, renderGrid);
        const auto start = pb.startSample, end = pb.endSample;
        if (end <= start)
            return false;
        juce::TemporaryFile temp (target);
        {
            std::unique_ptr<juce::OutputStream> stream (temp.getFile().createOutputStream());
            if (stream == nullptr)
                return false;
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
            if (writer == nullptr)
                return false;
            stream.release();
            juce::AudioBuffer<float> block (2, renderGrid);
            for (juce::int64 b = (start / renderGrid) * renderGrid; b < end; b += renderGrid)
            {
                block.clear();
                ClipBlock cb;
                cb.startSample = b;
                cb.numSamples = renderGrid;
                cb.sampleRate = rate;
                cb.isPlaying = cb.isRendering = true;
                pb.addAudio (cb, block, 0);
                const auto s0 = juce::jmax (b, start), s1 = juce::jmin (b + renderGrid, end);
                const float* ch[2] = { block.getReadPointer (0, (int) (s0 - b)), block.getReadPointer (1, (int) (s0 - b)) };
                if (! writer->writeFromFloatArrays (ch, 2, (int) (s1 - s0)))
                    return false;
            }
        }
        return temp.overwriteTargetFileWithTemporary();
    }

private:
    enum Mode { direct, inPlace, liveStretch, cached };
    Setup setup;
    Mode mode = direct;       // fixed once made (other threads read it)
    bool onCache = false;     // audio thread: a live playback moved onto its cache file
    double rate;
    int maxBlockSize;
    double fileRate = 44100.0;
    juce::int64 fileLength = 0;
    juce::int64 startSample = 0, endSample = 0;
    double loopStartSamples = 0.0, loopLengthSamples = 0.0;
    double fadeInSamples = 0.0, fadeOutSamples = 0.0;
    juce::AudioBuffer<float> output, fadeBuffer;

    std::array<StretchSlot, numSlots> slots;
    StretchSlot* liveSlot = nullptr;                          // audio thread
    std::atomic<juce::int64> missWant { -1 };                 // audio thread -> primer
    std::atomic<bool> retired { false };                      // on the cache now: the primer stops
    // audio thread: the plain source played after an unforeseen jump
    static constexpr int plainFadeLength = 256;               // samples of crossfade into the stretcher
    juce::int64 plainNext = -1, plainRead = 0;                // the edit sample it continues at; its source sample
    int plainFadeDone = plainFadeLength;

    const AudioFileData* cacheData = nullptr;                 // audio thread (cached mode)
    std::shared_ptr<const AudioFileData> cacheHold;           // written once by the render thread
    std::atomic<const AudioFileData*> cacheHandOver { nullptr };
    std::atomic<bool> offered { false };

    /** Wraps an unwrapped source position into the loop, when there is one. */
    double wrap (double pos) const noexcept
    {
        if (loopLengthSamples <= 0.0)
            return pos;
        const double into = std::fmod (pos - loopStartSamples, loopLengthSamples);
        return loopStartSamples + (into < 0.0 ? into + loopLengthSamples : into);
    }

    float sampleAt (int ch, juce::int64 i) const noexcept
    {
        if (i < 0 || i >= fileLength)
            return 0.0f;
        const int c = juce::jmin (ch, setup.data->getNumChannels() - 1);
        return setup.data->samples.getSample (c, (int) i);
    }

    /** Source position (file samples, before wrapping) of an edit sample. */
    double sourcePosition (juce::int64 editSample) const noexcept
    {
        const double t = (double) editSample / rate;
        double sourceSeconds;
        if (setup.sourceBpm > 0.0)
            sourceSeconds = (setup.tempo.toBeats (t) - setup.clipStartBeat) * 60.0 / setup.sourceBpm;
        else
            sourceSeconds = t - setup.clipStart;
        const double base = (loopLengthSamples > 0.0 ? loopStartSamples : 0.0);
        return base + (setup.offset + sourceSeconds) * fileRate;
    }

    void renderDirect (juce::int64 from, int num) noexcept
    {
        const double ratio = fileRate / rate;
        const double p0 = sourcePosition (from);
        // positions that are whole numbers read the file's samples exactly
        const double p0r = std::round (p0);
        const double start = std::abs (p0 - p0r) < 1.0e-6 ? p0r : p0;
        for (int i = 0; i < num; ++i)
        {
            const double p = wrap (start + (double) i * ratio);
            const auto idx = (juce::int64) std::floor (p);
            const float t = (float) (p - (double) idx);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float x0 = sampleAt (ch, idx);
                float v = x0;
                if (t != 0.0f)
                {
                    const float xm1 = sampleAt (ch, idx - 1), x1 = sampleAt (ch, idx + 1), x2 = sampleAt (ch, idx + 2);
                    const float c1 = 0.5f * (x1 - xm1);
                    const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
                    const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
                    v = ((c3 * t + c2) * t + c1) * t + x0;
                }
                output.setSample (ch, i, v);
            }
        }
    }

    void renderCached (juce::int64 from, int num, juce::AudioBuffer<float>& dest) const noexcept
    {
        const int at = (int) (from - startSample);
        for (int ch = 0; ch < 2; ++ch)
            dest.copyFrom (ch, 0, cacheData->samples, ch, at, num);
    }

    void feed (StretchSlot& slot, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const auto src = (juce::int64) wrap ((double) (slot.readPos + i));
            slot.input.setSample (0, i, sampleAt (0, src));
            slot.input.setSample (1, i, sampleAt (1, src));
        }
        slot.readPos += count;
        slot.rb->process (slot.input.getArrayOfReadPointers(), (size_t) count, false);
    }

    void setRatios (StretchSlot& slot, double editTime) noexcept
    {
        double tempoRatio = 1.0;
        if (setup.sourceBpm > 0.0)
        {
            const double bpm = setup.tempo.getBpmAt (setup.tempo.toBeats (editTime));
            tempoRatio = setup.sourceBpm / juce::jmax (1.0, bpm);
        }
        // the source was resampled to rate / 2^(semitones / 12): played at the plan's
        // rate it is transposed and shortened, so the time ratio makes up the length
        slot.rb->setTimeRatio (juce::jlimit (0.05, 20.0, tempoRatio * rate / fileRate));
    }

    /** Brings a stretcher to the state it has when playback reaches `from`
        from the clip's start: start pad fed, start delay discarded. Costs a
        few milliseconds, so live playback never does it on the audio thread. */
    void prime (StretchSlot& slot, juce::int64 from, bool fillFirstBlock = false) noexcept
    {
        // back to the state of a new stretcher (its ratio included), so that
        // every start from a given place sounds the same
        auto& rb = *slot.rb;
        rb.setTimeRatio (1.0);
        rb.reset();
        setRatios (slot, (double) from / rate);
        slot.readPos = (juce::int64) std::llround (sourcePosition (from));

        // At the clip's start the stretcher starts from silence; inside the
        // clip it is pre-rolled with the source before the place, so it comes
        // in at full level, as if it had played up to there.
        auto pad = (int) rb.getPreferredStartPad();
        if (from > startSample)
        {
            slot.readPos -= pad;
            while (pad > 0)
            {
                const int c = juce::jmin (pad, maxChunk);
                feed (slot, c);
                pad -= c;
            }
        }
        slot.input.clear();
        while (pad > 0)
        {
            const int c = juce::jmin (pad, maxChunk);
            rb.process (slot.input.getArrayOfReadPointers(), (size_t) c, false);
            pad -= c;
        }
        auto discard = (int) rb.getStartDelay();
        for (int guard = 0; discard > 0 && guard < 4096; ++guard)
        {
            if (rb.available() <= 0)
            {
                const auto req = (int) rb.getSamplesRequired();
                feed (slot, juce::jlimit (1, maxChunk, req > 0 ? req : 256));
                continue;
            }
            const int c = juce::jmin (discard, rb.available(), slot.scratch.getNumSamples());
            rb.retrieve (slot.scratch.getArrayOfWritePointers(), (size_t) c);
            discard -= c;
        }
        // live: the first block's output is made here too, so the audio thread
        // only collects it (at the ratio of the place; a block later it follows
        // the tempo map again)
        for (int guard = 0; fillFirstBlock && (int) rb.available() < maxBlockSize && guard < 4096; ++guard)
        {
            const auto req = (int) rb.getSamplesRequired();
            feed (slot, juce::jlimit (1, maxChunk, req > 0 ? req : 256));
        }
        slot.at.store (from, std::memory_order_relaxed);
    }

    /** Pulls num samples of a primed stretcher standing at `from` into dest at destStart. */
    void pull (StretchSlot& slot, juce::int64 from, int num, juce::AudioBuffer<float>& dest, int destStart) noexcept
    {
        auto& rb = *slot.rb;
        setRatios (slot, ((double) from + 0.5 * num) / rate);
        for (int guard = 0; rb.available() < num && guard < 4096; ++guard)
        {
            const auto req = (int) rb.getSamplesRequired();
            feed (slot, juce::jlimit (1, maxChunk, req > 0 ? req : 256));
        }
        float* ptrs[2] = { dest.getWritePointer (0, destStart), dest.getWritePointer (1, destStart) };
        const int got = juce::jmax (0, (int) rb.retrieve (ptrs, (size_t) num));
        for (int ch = 0; ch < 2; ++ch)
            if (got < num)
                dest.clear (ch, destStart + got, num - got);
        slot.at.store (from + num, std::memory_order_relaxed);
    }

    void renderInPlace (juce::int64 from, int num, bool rendering) noexcept
    {
        // offline: the stretcher holds the right state whenever it stands where
        // this block begins, whether the transport jumped there or not
        auto& slot = slots[0];
        if (slot.at.load (std::memory_order_relaxed) != from)
        {
            prime (slot, from);
            (rendering ? StretchStats::get().primesOffline : StretchStats::get().primesOnAudioThread)
                .fetch_add (1, std::memory_order_relaxed);
        }
        pull (slot, from, num, output, 0);
    }

    /** Live: the stretcher that stands at `from` plays on; after a jump one
        primed for the new place takes over. When none is ready, the plain
        source plays (renderPlain) and the primer is asked for one a little
        ahead, which then takes over inside its block with a short crossfade.
        Returns true: dest always holds the clip's sound. */
    bool renderLiveStretch (juce::int64 from, int num, juce::AudioBuffer<float>& dest) noexcept
    {
        if (liveSlot != nullptr && liveSlot->at.load (std::memory_order_relaxed) != from)
        {
            liveSlot->state.store (StretchSlot::idle, std::memory_order_release);
            liveSlot = nullptr;
            setup.service->wakePrimer();   // it re-primes the one let go
        }
        if (liveSlot == nullptr)
        {
            for (auto& slot : slots)
            {
                const auto at = slot.at.load (std::memory_order_relaxed);
                int expected = StretchSlot::ready;
                if (slot.state.load (std::memory_order_acquire) == StretchSlot::ready && at >= from && at < from + num
                    && slot.state.compare_exchange_strong (expected, StretchSlot::live, std::memory_order_acq_rel))
                {
                    // (read again: the primer may have moved it before the exchange)
                    if (slot.at.load (std::memory_order_relaxed) != at)
                    {
                        slot.state.store (StretchSlot::idle, std::memory_order_release);
                        continue;
                    }
                    liveSlot = &slot;
                    break;
                }
            }
            if (liveSlot == nullptr)
            {
                StretchStats::get().missedStarts.fetch_add (1, std::memory_order_relaxed);
                if (missWant.load (std::memory_order_relaxed) < from)
                {
                    // far enough ahead for the primer to be done before playback gets there
                    missWant.store (from + num + (juce::int64) (0.05 * rate), std::memory_order_release);
                    setup.service->wakePrimer();
                }
                // meanwhile the source plays unstretched from the place
                renderPlain (from, num, dest, 0);
                plainFadeDone = 0;
                StretchStats::get().plainBlocks.fetch_add (1, std::memory_order_relaxed);
                return true;
            }
            setup.service->wakePrimer();   // the place it was primed for is wanted again
        }
        const int lead = (int) (liveSlot->at.load (std::memory_order_relaxed) - from);
        if (lead > 0 && plainNext != from)
            plainFadeDone = 0;
        const bool fromPlain = lead > 0 || (plainNext == from && plainFadeDone < plainFadeLength);
        if (! fromPlain)
        {
            pull (*liveSlot, from, num, dest, 0);
            return true;
        }
        // after plain material: it plays up to the stretcher's place, then fades into it
        renderPlain (from, num, fadeBuffer, 0);
        for (int ch = 0; ch < 2 && lead > 0; ++ch)
            dest.copyFrom (ch, 0, fadeBuffer, ch, 0, lead);
        pull (*liveSlot, from + lead, num - lead, dest, lead);
        for (int i = lead; i < num && plainFadeDone < plainFadeLength; ++i, ++plainFadeDone)
        {
            const float x = ((float) plainFadeDone + 0.5f) / (float) plainFadeLength;
            for (int ch = 0; ch < 2; ++ch)
                dest.setSample (ch, i, dest.getSample (ch, i) * x + fadeBuffer.getSample (ch, i) * (1.0f - x));
        }
        return true;
    }

    /** The source at its own speed from the place an edit sample maps to (pitch
        kept, timing drifting by the tempo ratio): what a live clip plays for the
        few blocks after a jump that no primed stretcher stands ready for. */
    void renderPlain (juce::int64 from, int num, juce::AudioBuffer<float>& dest, int destStart) noexcept
    {
        if (plainNext != from)
            plainRead = (juce::int64) std::llround (sourcePosition (from));
        for (int i = 0; i < num; ++i)
        {
            const auto src = (juce::int64) wrap ((double) (plainRead + i));
            dest.setSample (0, destStart + i, sampleAt (0, src));
            dest.setSample (1, destStart + i, sampleAt (1, src));
        }
        plainRead += num;
        plainNext = from + num;
    }

    void renderLive (juce::int64 from, int num) noexcept
    {
        auto* ready = cacheHandOver.load (std::memory_order_acquire);
        if (ready == nullptr)
        {
            renderLiveStretch (from, num, output);
            return;
        }
        // the cache is here: one block of crossfade from the stretcher onto it
        cacheData = ready;
        const bool stretched = renderLiveStretch (from, num, output);
        renderCached (from, num, stretched ? fadeBuffer : output);
        if (stretched)
            for (int ch = 0; ch < 2; ++ch)
            {
                auto* o = output.getWritePointer (ch);
                const auto* c = fadeBuffer.getReadPointer (ch);
                for (int i = 0; i < num; ++i)
                {
                    const float x = ((float) i + 0.5f) / (float) num;
                    o[i] = o[i] * (1.0f - x) + c[i] * x;
                }
            }
        if (liveSlot != nullptr)
            liveSlot->state.store (StretchSlot::idle, std::memory_order_release);
        liveSlot = nullptr;
        retired.store (true, std::memory_order_release);
        onCache = true;
        StretchStats::get().cacheSwitches.fetch_add (1, std::memory_order_relaxed);
    }
};

/** The name of a clip's cache file: a hash of everything its render depends on. */
juce::String stretchCacheKey (const WavePlayback::Setup& s, double rate, int grid, float pitch, double loadRate)
{
    juce::String d;
    auto num = [&d] (double v)
    {
        char b[40];
        std::snprintf (b, sizeof (b), "%a|", v);
        d << b;
    };
    const auto& f = s.data->file;
    d << "wave-stretch-1|" << f.getFullPathName() << "|" << f.getSize() << "|"
      << f.getLastModificationTime().toMilliseconds() << "|";
    for (double v : { loadRate, (double) pitch, rate, (double) grid, s.clipStart, s.clipEnd, s.offset, s.loopStart,
                      s.loopLength, s.sourceBpm, s.clipStartBeat, s.fastEngine ? 1.0 : 0.0 })
        num (v);
    if (s.sourceBpm > 0.0)
    {
        for (int i = 0; i < s.tempo.getNumTempos(); ++i)
        {
            num (s.tempo.getTempo (i).startBeat);
            num (s.tempo.getTempo (i).bpm);
            num (s.tempo.getTempo (i).curve);
        }
        for (int i = 0; i < s.tempo.getNumTimeSigs(); ++i)
        {
            const auto& t = s.tempo.getTimeSig (i);
            num (t.startBeat);
            num (t.numerator);
            num (t.denominator);
        }
    }
    // two 64-bit FNV-1a hashes with different seeds: 128 bits of name
    auto fnv = [] (const char* p, juce::uint64 h)
    {
        for (; *p != 0; ++p)
            h = (h ^ (juce::uint8) *p) * 0x100000001b3ULL;
        return h;
    };
    const auto* text = d.toRawUTF8();
    return juce::String::toHexString ((juce::int64) fnv (text, 0xcbf29ce484222325ULL)).paddedLeft ('0', 16)
         + juce::String::toHexString ((juce::int64) fnv (text, 0x84222325cbf29ce4ULL)).paddedLeft ('0', 16);
}
} // namespace

//==============================================================================
WaveClip::WaveClip (AudioTrack& owner, const juce::String& n, const juce::File& f, ClipPosition p)
    : Clip (owner, n, p), file (f)
{
    loopInfo.onChange = [this]
    {
        if (autoTempo)
            anchorToBeats();
        changed();
    };
}

WaveClip::~WaveClip() = default;

double WaveClip::getSourceLength() const
{
    if (cachedSourceLength < 0.0)
        cachedSourceLength = AudioFile (file).getLength();
    return cachedSourceLength;
}

void WaveClip::setPosition (ClipPosition p)
{
    position = p;
    if (autoTempo)
        anchorToBeats();
    changed();
}

void WaveClip::setGainDB (float dB)
{
    gainDb = std::isfinite (dB) ? juce::jlimit (-100.0f, 24.0f, dB) : 0.0f;
    changed();
}

void WaveClip::setFadeIn (double s)
{
    fadeIn = std::isfinite (s) ? juce::jmax (0.0, s) : 0.0;
    changed();
}

void WaveClip::setFadeOut (double s)
{
    fadeOut = std::isfinite (s) ? juce::jmax (0.0, s) : 0.0;
    changed();
}

void WaveClip::setFadeInType (AudioFadeCurve::Type t)
{
    fadeInType = AudioFadeCurve::fromInt ((int) t);
    changed();
}

void WaveClip::setFadeOutType (AudioFadeCurve::Type t)
{
    fadeOutType = AudioFadeCurve::fromInt ((int) t);
    changed();
}

void WaveClip::setAutoCrossfade (bool b)
{
    autoCrossfade = b;
    changed();
    // a neighbour's crossfade depends on this clip's setting too
    track.changed();
}

void WaveClip::setLoopRange (TimeRange r)
{
    loopInBeats = false;
    loopSeconds = { juce::jmax (0.0, r.start), juce::jmax (0.0, r.end) };
    changed();
}

void WaveClip::setLoopRangeBeats (double b0, double b1)
{
    loopInBeats = true;
    loopBeatStart = juce::jmax (0.0, b0);
    loopBeatEnd = juce::jmax (0.0, b1);
    changed();
}

void WaveClip::disableLooping()
{
    loopInBeats = false;
    loopSeconds = {};
    changed();
}

bool WaveClip::isLooping() const noexcept
{
    return loopInBeats ? loopBeatEnd > loopBeatStart : loopSeconds.end > loopSeconds.start;
}

void WaveClip::setAutoTempo (bool b)
{
    if (b == autoTempo)
        return;
    autoTempo = b;
    if (autoTempo)
        anchorToBeats();
    else
        anchored = false;
    changed();
}

void WaveClip::setPitchChange (float s)
{
    pitchChange = std::isfinite (s) ? juce::jlimit (-48.0f, 48.0f, s) : 0.0f;
    changed();
}

void WaveClip::setTimeStretchMode (int m)
{
    stretchMode = m;
    changed();
}

double WaveClip::getSourceBpm() const
{
    const double len = getSourceLength();
    return loopInfo.getNumBeats() > 0.0 && len > 0.0 ? loopInfo.getNumBeats() * 60.0 / len : 0.0;
}

bool WaveClip::usesStretcher() const
{
    if (pitchChange != 0.0f)
        return true;
    const double srcBpm = getSourceBpm();
    if (! autoTempo || srcBpm <= 0.0)
        return false;
    // a tempo map that never leaves the source's tempo needs no stretching
    for (auto& t : track.edit.tempoSequence.getTempos())
        if (std::abs (t.bpm - srcBpm) > 1.0e-9 * srcBpm)
            return true;
    return false;
}

void WaveClip::anchorToBeats()
{
    auto& tempo = track.edit.tempoSequence;
    startBeat = tempo.toBeats (position.getStart());
    endBeat = tempo.toBeats (position.getEnd());
    anchoredAt = position;
    anchored = true;
}

void WaveClip::followTempo()
{
    if (! autoTempo || ! anchored)
        return;
    const bool movedElsewhere = position.getStart() != anchoredAt.getStart() || position.getEnd() != anchoredAt.getEnd();
    if (movedElsewhere)
    {
        anchorToBeats();   // the clip was moved through the base class: its new place counts
        return;
    }
    auto& tempo = track.edit.tempoSequence;
    position.time = { tempo.toTime (startBeat), tempo.toTime (endBeat) };
    anchoredAt = position;
}

WaveClip::EffectiveFades WaveClip::getEffectiveFades() const
{
    EffectiveFades f { fadeIn, fadeOut, fadeInType, fadeOutType };
    if (! autoCrossfade)
        return f;
    const double s = position.getStart(), e = position.getEnd();
    for (auto* c : track.getClips())
    {
        auto* other = dynamic_cast<WaveClip*> (c);
        if (other == nullptr || other == this || ! other->autoCrossfade)
            continue;
        const double os = other->position.getStart(), oe = other->position.getEnd();
        // the other clip starts first and runs into this one: fade this one in
        if (os <= s && oe > s && oe < e)
        {
            const double overlap = oe - s;
            if (overlap > f.in)
            {
                f.in = overlap;
                f.inType = AudioFadeCurve::convex;
            }
        }
        // this one runs into a later clip: fade this one out
        if (os > s && os < e && oe > e)
        {
            const double overlap = e - os;
            if (overlap > f.out)
            {
                f.out = overlap;
                f.outType = AudioFadeCurve::convex;
            }
        }
    }
    return f;
}

std::shared_ptr<ClipPlayback> WaveClip::createPlayback (const ClipCompileContext& ctx)
{
    // every wave clip of the track moves to its beats first, so crossfades see their new places
    for (auto* c : track.getClips())
        if (auto* w = dynamic_cast<WaveClip*> (c))
            w->followTempo();

    // the file at the plan's rate (transposed clips: at the rate that transposes it)
    const double srcBpm = getSourceBpm();
    const bool stretch = usesStretcher();
    const double loadRate = ctx.sampleRate / (stretch ? std::pow (2.0, pitchChange / 12.0) : 1.0);
    auto data = AudioFileCache::getInstance().load (file, nullptr, loadRate);
    if (data == nullptr || data->getNumSamples() == 0 || position.getLength() <= 0.0)
    {
        lastPlayback = nullptr;
        return nullptr;
    }

    WavePlayback::Setup s;
    s.data = data;
    s.clipStart = position.getStart();
    s.clipEnd = position.getEnd();
    s.offset = position.offset;
    s.gain = juce::Decibels::decibelsToGain (gainDb, -100.0f);
    const auto fades = getEffectiveFades();
    s.fadeIn = fades.in;
    s.fadeOut = fades.out;
    s.fadeInType = fades.inType;
    s.fadeOutType = fades.outType;
    s.tempo = ctx.tempo;
    s.clipStartBeat = ctx.tempo.toBeats (s.clipStart);
    s.fastEngine = isFastStretchMode (stretchMode);

    if (autoTempo && srcBpm > 0.0)
        s.sourceBpm = srcBpm;
    s.stretch = stretch;

    if (loopInBeats && loopBeatEnd > loopBeatStart)
    {
        if (s.sourceBpm > 0.0)
        {
            s.loopStart = loopBeatStart * 60.0 / s.sourceBpm;
            s.loopLength = (loopBeatEnd - loopBeatStart) * 60.0 / s.sourceBpm;
        }
        else
        {
            s.loopStart = ctx.tempo.toTime (s.clipStartBeat + loopBeatStart) - s.clipStart;
            s.loopLength = ctx.tempo.toTime (s.clipStartBeat + loopBeatEnd) - s.clipStart - s.loopStart;
        }
    }
    else if (! loopInBeats && loopSeconds.end > loopSeconds.start)
    {
        s.loopStart = loopSeconds.start;
        s.loopLength = loopSeconds.getLength();
    }

    s.offline = ctx.offline;

    if (auto* last = dynamic_cast<WavePlayback*> (lastPlayback.get()))
        if (last->canServe (s, ctx.sampleRate, ctx.maxBlockSize))
            return lastPlayback;

    // Live playback of a stretched clip reads the clip's cache render once it
    // exists; until then it stretches live while the render runs in the background.
    juce::String cacheKey;
    const int grid = juce::jmax (16, track.edit.engine.getEngineBehaviour().getDefaultBlockSize());
    if (stretch && ! ctx.offline)
    {
        auto& service = track.edit.engine.getStretchService();
        s.service = &service;
        s.targets = track.edit.getStretchTargets();
        if (service.isCaching())
        {
            cacheKey = stretchCacheKey (s, ctx.sampleRate, grid, pitchChange, loadRate);
            const auto cacheFile = service.fileForKey (cacheKey);
            if (cacheFile.existsAsFile())
            {
                auto cache = AudioFileCache::getInstance().load (cacheFile);
                const auto expected = (juce::int64) std::ceil (s.clipEnd * ctx.sampleRate - 1.0e-6)
                                    - (juce::int64) std::ceil (s.clipStart * ctx.sampleRate - 1.0e-6);
                if (cache != nullptr && cache->sampleRate == ctx.sampleRate && cache->getNumChannels() >= 2
                    && cache->getNumSamples() == expected)
                    s.cache = std::move (cache);
                else
                    cacheFile.deleteFile();   // a file that does not fit is made again
            }
        }
    }

    auto pb = std::make_shared<WavePlayback> (std::move (s), ctx.sampleRate, ctx.maxBlockSize);
    pb->startBackgroundWork (pb, cacheKey, grid);
    lastPlayback = pb;
    return pb;
}

//==============================================================================
WaveClip* AudioTrack::insertWaveClip (const juce::String& clipName, const juce::File& f, ClipPosition pos,
                                      bool deleteExistingClips)
{
    return engine::insertWaveClip (*this, clipName, f, pos, deleteExistingClips);
}

WaveClip* insertWaveClip (AudioTrack& track, const juce::String& name, const juce::File& file,
                          ClipPosition pos, bool deleteExistingClips)
{
    if (deleteExistingClips)
    {
        std::vector<Clip*> doomed;
        for (auto* c : track.getClips())
            if (c->getPosition().getStart() < pos.getEnd() && c->getPosition().getEnd() > pos.getStart())
                doomed.push_back (c);
        for (auto* c : doomed)
            track.removeClip (*c);
    }
    WaveClip::Ptr clip (new WaveClip (track, name, file, pos));
    if (! track.addClip (clip))
        return nullptr;
    return clip.get();
}

} // namespace engine
