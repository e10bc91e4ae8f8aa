// Wave clips: fades and crossfades, offset, gain, loop, file rates, and
// tempo-following stretch (length after a tempo change, pitch kept, timing).

#include "MediaTestUtil.h"

#include "engine/model/WaveClip.h"

#include <cstring>

using namespace engine;
using namespace engine::testing;

namespace
{
int sampleAt (double seconds) { return (int) std::ceil (seconds * testRate - 1.0e-6); }
} // namespace

TEST (FadeCurves, ShapesAndCrossfadeSums)
{
    struct Case { AudioFadeCurve::Type type; float atHalf; bool amplitudeSum, powerSum; };
    const Case cases[] = {
        { AudioFadeCurve::linear,  0.5f,       true,  false },
        { AudioFadeCurve::convex,  0.7071068f, false, true  },
        { AudioFadeCurve::concave, 0.2928932f, false, false },
        { AudioFadeCurve::sCurve,  0.5f,       true,  false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE ((int) c.type);
        EXPECT_FLOAT_EQ (AudioFadeCurve::gainAt (c.type, 0.0f), 0.0f);
        EXPECT_FLOAT_EQ (AudioFadeCurve::gainAt (c.type, 1.0f), 1.0f);
        EXPECT_NEAR (AudioFadeCurve::gainAt (c.type, 0.5f), c.atHalf, 1.0e-6f);
        float last = -1.0f;
        for (int i = 0; i <= 100; ++i)
        {
            const float x = (float) i / 100.0f;
            const float in = AudioFadeCurve::gainAt (c.type, x), out = AudioFadeCurve::gainAt (c.type, 1.0f - x);
            EXPECT_GE (in, last);   // rises monotonically
            last = in;
            if (c.amplitudeSum)
            {
                EXPECT_NEAR (in + out, 1.0f, 1.0e-6f);
            }
            if (c.powerSum)
            {
                EXPECT_NEAR (in * in + out * out, 1.0f, 1.0e-6f);
            }
        }
    }
    // out-of-range numbers read as linear, out-of-range fractions are clamped
    EXPECT_EQ (AudioFadeCurve::fromInt (7), AudioFadeCurve::linear);
    EXPECT_EQ (AudioFadeCurve::fromInt (3), AudioFadeCurve::concave);
    EXPECT_FLOAT_EQ (AudioFadeCurve::gainAt (AudioFadeCurve::convex, 2.0f), 1.0f);
}

TEST_F (MediaFixture, PlacementOffsetGainAndFades)
{
    // a file whose sample i holds (i % 1000) / 1000: every value tells where it came from
    auto ramp = writeWav ("ramp.wav", 96000, testRate, [] (int, int i) { return (float) (i % 1000) / 1000.0f; });
    auto edit = newEdit (1);
    auto* clip = edit->getTrack (0)->insertWaveClip ("ramp", ramp, { { 0.5, 1.0 }, 0.1 });
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->getName(), "ramp");

    auto out = render (*edit, 1.2);
    const int s0 = sampleAt (0.5), s1 = sampleAt (1.0);
    EXPECT_EQ (peakOf (out, 0, s0), 0.0f);
    EXPECT_EQ (peakOf (out, s1, out.getNumSamples() - s1), 0.0f);
    for (int i : { s0, s0 + 1, s0 + 777, s1 - 1 })
    {
        const int fileIndex = sampleAt (0.1) + (i - s0);   // offset 0.1 s into the file
        EXPECT_FLOAT_EQ (out.getSample (0, i), (float) (fileIndex % 1000) / 1000.0f) << i;
        EXPECT_FLOAT_EQ (out.getSample (1, i), out.getSample (0, i));
    }

    // gain and fades on a constant file: the fade shapes show in the output
    auto one = writeConstant ("one.wav", 96000, 1.0f);
    auto edit2 = newEdit (1);
    auto* c = insertWaveClip (*edit2->getTrack (0), "one", one, { { 0.25, 1.25 }, 0.0 });
    c->setGainDB (-6.0f);
    c->setFadeIn (0.2);
    c->setFadeInType (AudioFadeCurve::concave);
    c->setFadeOut (0.4);
    c->setFadeOutType (AudioFadeCurve::sCurve);
    auto faded = render (*edit2, 1.5);
    const float g = juce::Decibels::decibelsToGain (-6.0f);
    EXPECT_NEAR (faded.getSample (0, sampleAt (0.25 + 0.1)), g * AudioFadeCurve::gainAt (AudioFadeCurve::concave, 0.5f), 1.0e-4f);
    EXPECT_NEAR (faded.getSample (0, sampleAt (0.6)), g, 1.0e-6f);
    EXPECT_NEAR (faded.getSample (0, sampleAt (1.25 - 0.1)), g * AudioFadeCurve::gainAt (AudioFadeCurve::sCurve, 0.25f), 1.0e-4f);
    EXPECT_LT (faded.getSample (0, sampleAt (0.25)), 1.0e-3f);
    EXPECT_LT (faded.getSample (0, sampleAt (1.25) - 1), 1.0e-3f);
}

TEST_F (MediaFixture, CrossfadesOfOverlappingClips)
{
    auto one = writeConstant ("one.wav", 2 * 48000, 1.0f);
    auto edit = newEdit (1);
    auto& track = *edit->getTrack (0);

    // hand-made linear crossfade over an exact overlap sums to the original level
    auto* a = insertWaveClip (track, "a", one, { { 0.0, 1.0 }, 0.0 });
    auto* b = insertWaveClip (track, "b", one, { { 0.75, 1.75 }, 0.0 });
    a->setFadeOut (0.25);
    b->setFadeIn (0.25);
    auto out = render (*edit, 2.0);
    for (double t : { 0.5, 0.76, 0.8, 0.875, 0.95, 0.999, 1.2 })
        EXPECT_NEAR (out.getSample (0, sampleAt (t)), 1.0f, 1.0e-5f) << t;

    // automatic crossfades: the overlap sets convex fades unless a clip's own fade is longer
    a->setFadeOut (0.0);
    b->setFadeIn (0.0);
    a->setAutoCrossfade (true);
    EXPECT_EQ (a->getEffectiveFades().out, 0.0);   // the neighbour has them off
    b->setAutoCrossfade (true);
    auto fa = a->getEffectiveFades(), fb = b->getEffectiveFades();
    EXPECT_NEAR (fa.out, 0.25, 1.0e-12);
    EXPECT_EQ (fa.outType, AudioFadeCurve::convex);
    EXPECT_NEAR (fb.in, 0.25, 1.0e-12);
    EXPECT_EQ (fb.inType, AudioFadeCurve::convex);
    EXPECT_EQ (fa.in, 0.0);
    EXPECT_EQ (fb.out, 0.0);

    b->setFadeIn (0.5);
    b->setFadeInType (AudioFadeCurve::sCurve);
    fb = b->getEffectiveFades();
    EXPECT_EQ (fb.in, 0.5);
    EXPECT_EQ (fb.inType, AudioFadeCurve::sCurve);

    // equal power across the automatic (convex) crossfade
    b->setFadeIn (0.0);
    auto x = render (*edit, 2.0);
    for (double t : { 0.8, 0.875, 0.95 })
    {
        const double pa = AudioFadeCurve::gainAt (AudioFadeCurve::convex, (float) ((1.0 - t) / 0.25));
        const double pb = AudioFadeCurve::gainAt (AudioFadeCurve::convex, (float) ((t - 0.75) / 0.25));
        EXPECT_NEAR (pa * pa + pb * pb, 1.0, 1.0e-3);
        EXPECT_NEAR (x.getSample (0, sampleAt (t)), pa + pb, 2.0e-4) << t;
    }

    // a clip inside another (no longer than the overlap) gets no crossfade
    auto* inner = insertWaveClip (track, "inner", one, { { 0.2, 0.4 }, 0.0 });
    inner->setAutoCrossfade (true);
    EXPECT_EQ (inner->getEffectiveFades().in, 0.0);
    EXPECT_EQ (inner->getEffectiveFades().out, 0.0);
}

TEST_F (MediaFixture, LoopRangeRepeatsTheSource)
{
    auto ramp = writeWav ("ramp.wav", 48000, testRate, [] (int, int i) { return (float) i / 48000.0f; });
    auto edit = newEdit (1);
    auto* c = insertWaveClip (*edit->getTrack (0), "loop", ramp, { { 0.0, 0.35 }, 0.02 });
    c->setLoopRange ({ 0.1, 0.2 });   // 4800 samples from 4800
    EXPECT_TRUE (c->isLooping());
    auto out = render (*edit, 0.4);
    for (int i : { 0, 1, 3839, 3840, 4799, 4800, 9600, 16799 })
    {
        const int src = 4800 + (960 + i) % 4800;   // offset 0.02 s into the loop
        EXPECT_FLOAT_EQ (out.getSample (0, i), (float) src / 48000.0f) << i;
    }
    EXPECT_EQ (out.getSample (0, sampleAt (0.35)), 0.0f);

    // in beats: edit beats from the clip start when the clip does not follow the tempo
    c->setLoopRangeBeats (0.0, 0.5);   // 0.25 s at 120 BPM
    auto b = render (*edit, 0.4);
    EXPECT_FLOAT_EQ (b.getSample (0, 12000 + 5), b.getSample (0, 5));
}

TEST_F (MediaFixture, FileAtAnotherRateKeepsItsPitchAndLength)
{
    auto f = writeSine ("sine441.wav", 1.0, 440.0, 0.5f, 44100.0);
    auto edit = newEdit (1);
    auto* c = insertWaveClip (*edit->getTrack (0), "s", f, { { 0.0, 2.0 }, 0.0 });
    EXPECT_NEAR (c->getSourceLength(), 1.0, 1.0e-9);
    auto out = render (*edit, 1.5);
    EXPECT_NEAR (zeroCrossingHz (out, 4800, 38400, testRate), 440.0, 0.5);
    // resampled, not just re-timed: the samples are those of the same sine at 48 kHz
    float worst = 0.0f;
    for (int i = 1000; i < 47000; ++i)
        worst = juce::jmax (worst, std::abs (out.getSample (0, i) - 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / testRate)));
    EXPECT_LT (worst, 0.5f * 0.003f);   // 50 dB down
    const auto span = soundingSpan (out, 0.01f);
    EXPECT_NEAR (span.second, 48000, 20);   // the file's one second, at the plan's rate
}

TEST_F (MediaFixture, StretchedClipFollowsTheTempoWithItsPitchKept)
{
    // two seconds of 440 Hz at a source tempo of 120 BPM (four beats)
    auto f = writeSine ("sine.wav", 2.0, 440.0);
    auto edit = newEdit (1);
    auto* c = insertWaveClip (*edit->getTrack (0), "loop", f, { { 0.0, 2.0 }, 0.0 });
    c->getLoopInfo().setNumBeats (4.0);
    c->setAutoTempo (true);
    EXPECT_NEAR (c->getSourceBpm(), 120.0, 1.0e-9);
    EXPECT_FALSE (c->usesStretcher());   // at its own tempo the file plays as it is
    auto same = render (*edit, 2.0);
    for (int i : { 0, 1, 12345, 95999 })
        EXPECT_FLOAT_EQ (same.getSample (0, i), 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / testRate)) << i;

    edit->getTempoSequence().setBpm (0, 90.0);   // four beats now last 2.667 s
    EXPECT_TRUE (c->usesStretcher());
    auto out = render (*edit, 3.5);
    EXPECT_NEAR (c->getPosition().getEnd(), 4.0 * 60.0 / 90.0, 1.0e-9);

    const int end = sampleAt (4.0 * 60.0 / 90.0);
    const auto span = soundingSpan (out, 0.02f);
    EXPECT_LE (span.first, 300);
    EXPECT_LT (span.second, end);                       // nothing after the clip's end ...
    EXPECT_GT (span.second, end - 0.005 * testRate);    // ... and the source lasts up to it
    EXPECT_GT (rmsOf (out, sampleAt (2.2), sampleAt (0.4)), 0.25);   // past the file's own length
    EXPECT_NEAR (zeroCrossingHz (out, sampleAt (0.3), sampleAt (2.0), testRate), 440.0, 2.0);

    // a tempo ramp: the clip ends where its fourth beat falls
    edit->getTempoSequence().setTempo (0, 60.0, 0.0f);
    edit->getTempoSequence().insertTempo (4.0, 180.0, 1.0f);
    auto ramped = render (*edit, 3.5);
    const double endTime = edit->getTempoSequence().toTime (4.0);
    EXPECT_NEAR (c->getPosition().getEnd(), endTime, 1.0e-9);
    EXPECT_LT (soundingSpan (ramped, 0.02f).second, sampleAt (endTime));
    EXPECT_GT (soundingSpan (ramped, 0.02f).second, sampleAt (endTime) - 0.005 * testRate);
    EXPECT_NEAR (zeroCrossingHz (ramped, sampleAt (0.3), sampleAt (endTime - 0.6), testRate), 440.0, 3.0);
}

TEST_F (MediaFixture, StretchedClipKeepsItsBeatsInTime)
{
    // a 1 kHz burst on each of the source's beats (120 BPM): after the tempo
    // halves, the bursts land every second
    auto f = writeWav ("beats.wav", 96000, testRate, [] (int, int i)
    {
        const int into = i % 24000;
        return into < 480 ? 0.8f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * into / testRate) : 0.0f;
    });
    for (int mode : { 15, 4 })   // standard and short window
    {
        auto edit = newEdit (1);
        auto* c = insertWaveClip (*edit->getTrack (0), "beats", f, { { 0.0, 2.0 }, 0.0 });
        c->getLoopInfo().setNumBeats (4.0);
        c->setAutoTempo (true);
        c->setTimeStretchMode (mode);
        edit->getTempoSequence().setBpm (0, 60.0);
        auto out = render (*edit, 4.5);

        for (int beat = 1; beat < 4; ++beat)
        {
            // onset: the first sample above a quarter of the burst level near the beat
            const int from = sampleAt (beat - 0.25);
            int onset = -1;
            for (int i = from; i < sampleAt (beat + 0.25); ++i)
                if (std::abs (out.getSample (0, i)) > 0.2f)
                {
                    onset = i;
                    break;
                }
            EXPECT_NEAR (onset, sampleAt (beat), 0.015 * testRate) << "beat " << beat << ", mode " << mode;
        }
    }
}

TEST_F (MediaFixture, UnchangedClipsKeepTheirPlaybackThroughAPatch)
{
    // a patch elsewhere on the track recompiles it; an unchanged clip hands
    // out the same playback, so its stretcher runs on without a seam
    auto f = writeSine ("sine.wav", 1.0, 440.0);
    auto edit = newEdit (1);
    auto* c = insertWaveClip (*edit->getTrack (0), "s", f, { { 0.0, 1.0 }, 0.0 });
    c->getLoopInfo().setNumBeats (2.0);
    c->setAutoTempo (true);
    ClipCompileContext ctx { edit->getTempoSequence(), testRate, 512 };
    auto a = c->createPlayback (ctx);
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (c->createPlayback (ctx), a);

    struct Change { const char* what; std::function<void()> apply; };
    const Change changes[] = {
        { "gain", [&] { c->setGainDB (-3.0f); } },
        { "fade", [&] { c->setFadeIn (0.1); } },
        { "loop", [&] { c->setLoopRange ({ 0.0, 0.5 }); } },
        { "tempo", [&] { edit->getTempoSequence().setBpm (0, 100.0); } },
        { "mode", [&] { c->setTimeStretchMode (4); } },
    };
    auto last = a;
    for (auto& ch : changes)
    {
        ch.apply();
        auto next = c->createPlayback (ctx);
        EXPECT_NE (next, last) << ch.what;
        EXPECT_EQ (c->createPlayback (ctx), next) << ch.what;
        last = next;
    }
    ClipCompileContext otherRate { edit->getTempoSequence(), 44100.0, 512 };
    EXPECT_NE (c->createPlayback (otherRate), last);

    // a reused playback starts over at each render: renders stay bit-identical
    auto r1 = render (*edit, 1.5), r2 = render (*edit, 1.5);
    EXPECT_GT (peakOf (r1, 0, r1.getNumSamples()), 0.1f);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (r1.getReadPointer (ch), r2.getReadPointer (ch), sizeof (float) * (size_t) r1.getNumSamples()), 0);
}

TEST_F (MediaFixture, ClipsWithoutPlayableAudioAreSilent)
{
    auto edit = newEdit (1);
    auto& t = *edit->getTrack (0);
    insertWaveClip (t, "missing", folder.getChildFile ("nothing.wav"), { { 0.0, 1.0 }, 0.0 });
    folder.createDirectory();
    auto text = folder.getChildFile ("not-audio.wav");
    text.replaceWithText ("hello");
    insertWaveClip (t, "text", text, { { 0.0, 1.0 }, 0.0 });
    EXPECT_EQ (t.getNumClips(), 2);
    auto out = render (*edit, 0.5);
    EXPECT_EQ (peakOf (out, 0, out.getNumSamples()), 0.0f);

    // deleteExistingClips replaces what the new clip overlaps
    auto one = writeConstant ("one.wav", 4800, 0.5f);
    insertWaveClip (t, "one", one, { { 0.5, 0.6 }, 0.0 }, true);
    EXPECT_EQ (t.getNumClips(), 1);
}
