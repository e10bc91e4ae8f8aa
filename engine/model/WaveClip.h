#pragma once
// Wave clips: audio files on a track's timeline.
//
// A wave clip plays its file from `offset` seconds into the file, at its
// place on the timeline, with a gain, fades in and out of four shapes, an
// optional loop range of the file, and optional automatic crossfades with the
// wave clips it overlaps on its track.
//
// Tempo following: a clip whose loop info has a beat count (the source's beats
// over the whole file) and whose auto-tempo is on follows the edit's tempo map
// in real time: the file is time-stretched with its pitch kept (Rubber Band),
// and the clip keeps its place in beats when the tempo changes. Live playback
// reads a cached full-quality render of the clip once the background has made
// it, and stretches live with stretchers primed off the audio thread until
// then (StretchService.h); offline renders stretch in place.
//
// Files are preloaded whole when the render plan is compiled (AudioFileCache),
// at the plan's sample rate, so the audio thread never reads from disk.

#include "AudioFileCache.h"
#include "Clip.h"

namespace engine
{
/** Fade shapes. gain(x) is the fade-in gain at fraction x (0..1) of the fade;
    a fade-out uses gain(1 - x).
      linear   x                    (a linear crossfade sums to 1 in amplitude)
      convex   sin(x pi/2)          (equal power: a convex crossfade sums to 1 in power)
      concave  1 - cos(x pi/2)
      sCurve   (1 - cos(x pi)) / 2  (an S-curve crossfade sums to 1 in amplitude) */
struct AudioFadeCurve
{
    enum Type { linear = 1, convex = 2, concave = 3, sCurve = 4 };
    static Type fromInt (int) noexcept;   // anything else is linear
    static float gainAt (Type, float x) noexcept;
};

/** The source's musical length: beats over the whole file (0: not set). */
class LoopInfo
{
public:
    void setNumBeats (double beats);
    double getNumBeats() const noexcept { return numBeats; }
    std::function<void()> onChange;

private:
    double numBeats = 0.0;
};

class WaveClip : public Clip
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WaveClip>;

    WaveClip (AudioTrack& owner, const juce::String& name, const juce::File&, ClipPosition);
    ~WaveClip() override;

    juce::String getTypeName() const override { return "wave"; }
    std::shared_ptr<ClipPlayback> createPlayback (const ClipCompileContext&) override;

    const juce::File& getSourceFile() const noexcept { return file; }
    /** The file's length in seconds (0 when it cannot be read). */
    double getSourceLength() const;

    /** Place on the timeline; with auto-tempo on the clip keeps this place in beats. */
    void setPosition (ClipPosition) override;

    void setGainDB (float dB);
    float getGainDB() const noexcept { return gainDb; }

    /** Fade lengths in seconds of edit time (negative is 0). */
    void setFadeIn (double seconds);
    void setFadeOut (double seconds);
    double getFadeIn() const noexcept { return fadeIn; }
    double getFadeOut() const noexcept { return fadeOut; }
    void setFadeInType (AudioFadeCurve::Type);
    void setFadeOutType (AudioFadeCurve::Type);
    AudioFadeCurve::Type getFadeInType() const noexcept { return fadeInType; }
    AudioFadeCurve::Type getFadeOutType() const noexcept { return fadeOutType; }

    /** Automatic crossfades: where this clip overlaps another wave clip of its
        track that also has them on, and the other clip is longer than the
        overlap, the fade across the overlap lasts at least the overlap and is
        convex when the overlap is longer than the clip's own fade. */
    void setAutoCrossfade (bool);
    bool getAutoCrossfade() const noexcept { return autoCrossfade; }
    /** The fades playback uses after automatic crossfades (seconds and shapes). */
    struct EffectiveFades { double in, out; AudioFadeCurve::Type inType, outType; };
    EffectiveFades getEffectiveFades() const;

    /** Loop range of the source in seconds of the file: the clip repeats it,
        starting `offset` seconds into it. An empty range plays the file once. */
    void setLoopRange (TimeRange sourceSeconds);
    /** Loop range in beats of the clip: source beats with auto-tempo on, else
        edit beats counted from the clip's start. */
    void setLoopRangeBeats (double startBeat, double endBeat);
    void disableLooping();
    bool isLooping() const noexcept;

    void setAutoTempo (bool);
    bool getAutoTempo() const noexcept { return autoTempo; }
    /** Stored for callers; pitch follows only setPitchChange. */
    void setAutoPitch (bool b) { autoPitch = b; }
    bool getAutoPitch() const noexcept { return autoPitch; }
    /** Transposition in semitones (-48..48), time kept (through the stretcher). */
    void setPitchChange (float semitones);
    float getPitchChange() const noexcept { return pitchChange; }
    /** Stretch mode number, kept for callers: every mode uses Rubber Band's
        finer engine, the "fast" modes with its short window (cheaper), in
        offline renders and cache renders; live stretching before the cache
        is ready always takes the short window. */
    void setTimeStretchMode (int mode);
    int getTimeStretchMode() const noexcept { return stretchMode; }
    /** The modes that take the short window. */
    static bool isFastStretchMode (int mode) noexcept { return mode >= 1 && mode <= 4; }
    LoopInfo& getLoopInfo() noexcept { return loopInfo; }
    /** Source tempo: the loop info's beats over the file's length (0 when unknown). */
    double getSourceBpm() const;
    /** True when playback goes through the time-stretcher: a transposition,
        or auto-tempo with a tempo map that leaves the source's tempo (at the
        source's own tempo the file is read directly, at no stretching cost). */
    bool usesStretcher() const;

    /** Kept for callers: files are always read directly (no proxy files). */
    void setUsesProxy (bool) {}

private:
    juce::File file;
    float gainDb = 0.0f;
    double fadeIn = 0.0, fadeOut = 0.0;
    AudioFadeCurve::Type fadeInType = AudioFadeCurve::linear, fadeOutType = AudioFadeCurve::linear;
    bool autoCrossfade = false;
    TimeRange loopSeconds;
    double loopBeatStart = 0.0, loopBeatEnd = 0.0;
    bool loopInBeats = false;
    bool autoTempo = false, autoPitch = false;
    float pitchChange = 0.0f;
    int stretchMode = 0;
    LoopInfo loopInfo;
    mutable double cachedSourceLength = -1.0;
    // the last playback made: handed out again while nothing it plays changed
    std::shared_ptr<ClipPlayback> lastPlayback;

    // auto-tempo anchor: the clip's place in beats, and the seconds it was made from
    double startBeat = 0.0, endBeat = 0.0;
    ClipPosition anchoredAt;
    bool anchored = false;
    void anchorToBeats();
    void followTempo();   // moves the clip to its beats on the current tempo map
};

/** Inserts a wave clip playing `file` at a place on the track; existing clips
    stay unless deleteExistingClips, which removes those it overlaps. Null at
    the track's clip limit. */
WaveClip* insertWaveClip (AudioTrack&, const juce::String& name, const juce::File& file,
                          ClipPosition, bool deleteExistingClips = false);

} // namespace engine
