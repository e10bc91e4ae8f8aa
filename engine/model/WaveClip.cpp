#include "WaveClip.h"
#include "Edit.h"

#include <rubberband/RubberBandStretcher.h>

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

/** Playback of one wave clip on the audio thread. */
class WavePlayback : public ClipPlayback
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
        double sourceBpm = 0.0;                     // 0: the source does not follow the tempo
        double clipStartBeat = 0.0;
        TempoSequence tempo;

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
                && stretch == o.stretch && fastEngine == o.fastEngine && sourceBpm == o.sourceBpm
                && clipStartBeat == o.clipStartBeat && (sourceBpm <= 0.0 || sameTempo (tempo, o.tempo));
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

        if (setup.stretch)
        {
            using RB = RubberBand::RubberBandStretcher;
            // The finer engine (R3) in both modes: the faster one (R2) reallocates its
            // buffers when the ratio changes, which the audio thread must not do. The
            // fast modes take R3's short window: much cheaper, a little rougher.
            // The pitch scale stays 1 (a transposition is made by resampling the file
            // when the plan is compiled), so Rubber Band's own resampler, which
            // allocates, is never used.
            RB::Options opts = RB::OptionProcessRealTime | RB::OptionThreadingNever | RB::OptionEngineFiner
                             | (setup.fastEngine ? RB::OptionWindowShort : RB::OptionWindowStandard);
            stretcher = std::make_unique<RB> ((size_t) rate, 2, opts, 1.0, 1.0);
            stretcher->setMaxProcessSize (maxChunk);
            input.setSize (2, maxChunk);
            output.setSize (2, juce::jmax (maxBlock, maxChunk));

            // Priming costs several milliseconds (more than a block's worth of
            // time with a few clips at once), so it is done here, for the clip's
            // start; playback that reaches the start goes on from this state.
            // A jump into the middle of the clip primes on the audio thread.
            prime (startSample);
        }
    }

    void addAudio (const ClipBlock& b, juce::AudioBuffer<float>& buffer, int startInBuffer) override
    {
        // (the stretcher keeps its state while the clip is silent: it is still
        // right for the sample it stands at, and anything else primes it again)
        if (! b.isPlaying || b.numSamples <= 0)
            return;
        const juce::int64 from = juce::jmax (b.startSample, startSample);
        const juce::int64 to = juce::jmin (b.startSample + b.numSamples, endSample);
        if (to <= from)
            return;
        const int first = (int) (from - b.startSample);
        const int num = (int) (to - from);

        if (stretcher != nullptr)
            renderStretched (b, from, num);
        else
            renderDirect (from, num);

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

private:
    Setup setup;
    double rate;
    int maxBlockSize;
    double fileRate = 44100.0;
    juce::int64 fileLength = 0;
    juce::int64 startSample = 0, endSample = 0;
    double loopStartSamples = 0.0, loopLengthSamples = 0.0;
    double fadeInSamples = 0.0, fadeOutSamples = 0.0;

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    juce::AudioBuffer<float> input, output;
    bool primed = false;
    juce::int64 nextExpected = -1;   // edit sample the stretcher's next output belongs to
    juce::int64 readPos = 0;         // next source sample fed to the stretcher (unwrapped)

public:
    // the direct path needs an output scratch too
    void prepareDirect (int maxBlock)
    {
        if (stretcher == nullptr)
            output.setSize (2, juce::jmax (1, maxBlock));
    }

private:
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

    void feed (int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const auto src = (juce::int64) wrap ((double) (readPos + i));
            input.setSample (0, i, sampleAt (0, src));
            input.setSample (1, i, sampleAt (1, src));
        }
        readPos += count;
        stretcher->process (input.getArrayOfReadPointers(), (size_t) count, false);
    }

    void setRatios (double editTime) noexcept
    {
        double tempoRatio = 1.0;
        if (setup.sourceBpm > 0.0)
        {
            const double bpm = setup.tempo.getBpmAt (setup.tempo.toBeats (editTime));
            tempoRatio = setup.sourceBpm / juce::jmax (1.0, bpm);
        }
        // the source was resampled to rate / 2^(semitones / 12): played at the plan's
        // rate it is transposed and shortened, so the time ratio makes up the length
        stretcher->setTimeRatio (juce::jlimit (0.05, 20.0, tempoRatio * rate / fileRate));
    }

    void prime (juce::int64 from) noexcept
    {
        // back to the state of a new stretcher (its ratio included), so that
        // every start from a given place sounds the same
        stretcher->setTimeRatio (1.0);
        stretcher->reset();
        setRatios ((double) from / rate);
        readPos = (juce::int64) std::llround (sourcePosition (from));

        input.clear();
        auto pad = (int) stretcher->getPreferredStartPad();
        while (pad > 0)
        {
            const int c = juce::jmin (pad, maxChunk);
            stretcher->process (input.getArrayOfReadPointers(), (size_t) c, false);
            pad -= c;
        }
        auto discard = (int) stretcher->getStartDelay();
        for (int guard = 0; discard > 0 && guard < 4096; ++guard)
        {
            if (stretcher->available() <= 0)
            {
                const auto req = (int) stretcher->getSamplesRequired();
                feed (juce::jlimit (1, maxChunk, req > 0 ? req : 256));
                continue;
            }
            const int c = juce::jmin (discard, stretcher->available(), output.getNumSamples());
            stretcher->retrieve (output.getArrayOfWritePointers(), (size_t) c);
            discard -= c;
        }
        primed = true;
        nextExpected = from;
    }

    void renderStretched (const ClipBlock& b, juce::int64 from, int num) noexcept
    {
        // the stretcher holds the right state whenever it stands where this
        // block begins, whether the transport jumped there or not
        if (! primed || from != nextExpected)
            prime (from);
        setRatios (((double) from + 0.5 * num) / rate);

        for (int guard = 0; stretcher->available() < num && guard < 4096; ++guard)
        {
            const auto req = (int) stretcher->getSamplesRequired();
            feed (juce::jlimit (1, maxChunk, req > 0 ? req : 256));
        }
        const int got = (int) stretcher->retrieve (output.getArrayOfWritePointers(), (size_t) num);
        for (int ch = 0; ch < 2; ++ch)
            if (got < num)
                output.clear (ch, juce::jmax (0, got), num - juce::jmax (0, got));
        nextExpected = from + num;
    }
};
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

    if (auto* last = dynamic_cast<WavePlayback*> (lastPlayback.get()))
        if (last->canServe (s, ctx.sampleRate, ctx.maxBlockSize))
            return lastPlayback;

    auto pb = std::make_shared<WavePlayback> (std::move (s), ctx.sampleRate, ctx.maxBlockSize);
    pb->prepareDirect (ctx.maxBlockSize);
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
