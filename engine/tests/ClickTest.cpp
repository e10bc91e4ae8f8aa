// The click: timing on the tempo map, bar emphasis, level limits, when it
// sounds (on, only while recording, never in offline renders), and the
// count-in modes with their lengths, played before the transport moves.

#include "MediaTestUtil.h"

#include "engine/model/Click.h"
#include "engine/live/EditLive.h"

using namespace engine;
using namespace engine::testing;

namespace
{
/** Plays an edit's playback for `seconds` as a device would, in 512-sample blocks. */
juce::AudioBuffer<float> playLive (Edit& edit, double seconds)
{
    auto& pb = edit.getPlayback();
    pb.setRenderFormat (testRate, 512);
    edit.getTransport().setPosition (0.0);
    edit.getTransport().play();
    const int total = (int) std::llround (seconds * testRate);
    juce::AudioBuffer<float> out (2, total);
    out.clear();
    for (int pos = 0; pos < total; pos += 512)
    {
        float* chans[] = { out.getWritePointer (0, pos), out.getWritePointer (1, pos) };
        pb.process (chans, 2, juce::jmin (512, total - pos));
    }
    edit.getTransport().stop();
    return out;
}

/** Samples where a click starts: silence before, sound right after. */
std::vector<int> clickOnsets (const juce::AudioBuffer<float>& b)
{
    std::vector<int> r;
    const int gap = (int) (ClickSound::lengthSeconds * testRate) + 2;
    int quietFor = gap;
    for (int i = 0; i + 1 < b.getNumSamples(); ++i)
    {
        if (b.getSample (0, i) == 0.0f && b.getSample (0, i + 1) != 0.0f && quietFor >= gap)
            r.push_back (i);
        quietFor = b.getSample (0, i) == 0.0f ? quietFor + 1 : 0;
    }
    return r;
}
} // namespace

TEST (ClickSound, BeatsLandOnTheTempoMapWithBarsEmphasised)
{
    TempoSequence t;
    t.setTempo (0, 100.0, 0.0f);           // a ramp from 100 ...
    t.insertTempo (8.0, 160.0, 1.0f);      // ... to 160 BPM over two bars
    t.insertTimeSig (8.0, 3, 4);

    const int total = (int) (8.0 * testRate);
    juce::AudioBuffer<float> b (2, total);
    b.clear();
    // render in odd-sized pieces: clicks split over pieces must come out whole
    for (int pos = 0, k = 0; pos < total; ++k)
    {
        const int n = juce::jmin (333 + (k % 5) * 100, total - pos);
        ClickSound::render (t, testRate, pos, n, 0.5f, true, b.getWritePointer (0, pos), b.getWritePointer (1, pos));
        pos += n;
    }
    juce::AudioBuffer<float> whole (2, total);
    whole.clear();
    ClickSound::render (t, testRate, 0, total, 0.5f, true, whole.getWritePointer (0), whole.getWritePointer (1));
    for (int i = 0; i < total; i += 7)
        ASSERT_FLOAT_EQ (b.getSample (0, i), whole.getSample (0, i)) << i;

    const auto onsets = clickOnsets (b);
    ASSERT_GE (onsets.size(), 10u);
    for (size_t k = 0; k < onsets.size(); ++k)
    {
        const double beat = (double) k;
        EXPECT_EQ (onsets[k], ClickSound::beatSample (t, beat, testRate)) << beat;
        // bars: 4/4 for two bars, then 3/4
        const bool bar = beat < 8.0 ? std::fmod (beat, 4.0) == 0.0 : std::fmod (beat - 8.0, 3.0) == 0.0;
        EXPECT_EQ (ClickSound::isBarStart (t, beat), bar) << beat;
        const float peak = peakOf (b, onsets[k], (int) (0.01 * testRate));
        EXPECT_NEAR (peak, 0.5f * (bar ? ClickSound::barLevel : ClickSound::beatLevel), 0.05f) << beat;
    }
    EXPECT_EQ (ClickSound::beatSample (t, 1.0, testRate), (juce::int64) std::ceil (t.toTime (1.0) * testRate - 1.0e-6));
}

TEST (EditClickSettings, LimitsAndCountInLengths)
{
    EditClick c;
    c.setGain (0.1f);
    EXPECT_EQ (c.getGain(), 0.2f);
    c.setGain (3.0f);
    EXPECT_EQ (c.getGain(), 1.0f);
    c.setGain (std::nanf (""));
    EXPECT_EQ (c.getGain(), 0.6f);
    c.setCountInMode (7);
    EXPECT_EQ (c.getCountInMode(), 4);

    struct Case { int mode; int beats44, beats68; };
    const Case cases[] = { { 0, 0, 0 }, { 1, 4, 6 }, { 2, 8, 12 }, { 3, 2, 2 }, { 4, 1, 1 } };
    TempoSequence t;   // 120 BPM, 4/4; 6/8 from beat 8
    t.insertTimeSig (8.0, 6, 8);
    for (auto& k : cases)
    {
        c.setCountInMode (k.mode);
        EXPECT_EQ (c.getNumCountInBeats (t, 0.0), k.beats44) << k.mode;
        EXPECT_EQ (c.getNumCountInBeats (t, t.toTime (12.0)), k.beats68) << k.mode;
        EXPECT_NEAR (c.getCountInLength (t, 0.0), k.beats44 * 0.5, 1.0e-9) << k.mode;
        EXPECT_NEAR (c.getCountInStartTime (t, 0.0), -k.beats44 * 0.5, 1.0e-9) << k.mode;
    }
}

TEST_F (MediaFixture, ClickSoundsOnlyWhenItShould)
{
    auto edit = newEdit (1);
    auto& click = edit->getClick();

    EXPECT_EQ (peakOf (playLive (*edit, 1.0), 0, 48000), 0.0f);   // off by default

    click.setEnabled (true);
    click.setGain (1.0f);
    click.setEmphasiseBars (true);
    auto on = playLive (*edit, 2.1);
    const auto onsets = clickOnsets (on);
    ASSERT_EQ (onsets.size(), 5u);   // beats at 0, 0.5, 1, 1.5 and 2 s
    for (size_t k = 0; k < onsets.size(); ++k)
        EXPECT_EQ (onsets[k], (int) k * 24000);
    EXPECT_NEAR (peakOf (on, 0, 1000), 1.0f, 0.05f);          // bar
    EXPECT_NEAR (peakOf (on, 24000, 1000), 0.6f, 0.05f);      // beat
    click.setEmphasiseBars (false);
    EXPECT_NEAR (peakOf (playLive (*edit, 0.2), 0, 1000), 0.6f, 0.05f);

    // only while recording
    click.setOnlyWhileRecording (true);
    EXPECT_EQ (peakOf (playLive (*edit, 1.0), 0, 48000), 0.0f);
    click.setRecording (true);
    EXPECT_GT (peakOf (playLive (*edit, 1.0), 0, 48000), 0.5f);

    // never in an offline render
    auto offline = render (*edit, 1.0);
    EXPECT_EQ (peakOf (offline, 0, offline.getNumSamples()), 0.0f);

    // the Edit's own calls
    edit->setCountInMode (2);
    EXPECT_EQ (edit->getCountInMode(), 2);
    EXPECT_EQ (edit->getNumCountInBeats(), 8);
}

TEST_F (MediaFixture, CountInPlaysBeforeTheTransportMoves)
{
    auto edit = newEdit (1);
    auto& click = edit->getClick();   // the click itself stays off: the count-in sounds anyway
    click.setCountInMode (EditClick::countInTwoBeats);
    click.setGain (1.0f);

    auto& pb = edit->getPlayback();
    pb.setRenderFormat (testRate, 512);
    edit->getTransport().setPosition (1.0);
    edit->flushPlan();
    click.requestCountIn (edit->getTempoSequence(), testRate, 1.0);
    EXPECT_TRUE (click.isCountingIn());
    edit->getTransport().play();

    const int total = 48000 + 24000;
    juce::AudioBuffer<float> out (2, total);
    out.clear();
    std::vector<double> positions;
    for (int pos = 0; pos < total; pos += 500)
    {
        float* chans[] = { out.getWritePointer (0, pos), out.getWritePointer (1, pos) };
        pb.process (chans, 2, juce::jmin (500, total - pos));
        positions.push_back (edit->getTransport().getPosition());
    }
    edit->getTransport().stop();

    // two beats of click (at 0 and 0.5 s), and the transport held at 1 s for their length
    const auto onsets = clickOnsets (out);
    ASSERT_EQ (onsets.size(), 2u);
    EXPECT_EQ (onsets[0], 0);
    EXPECT_EQ (onsets[1], 24000);
    EXPECT_EQ (positions[47], 1.0);                      // after 24000 samples
    EXPECT_EQ (positions[95], 1.0);                      // after 48000: the count-in just ended
    EXPECT_NEAR (positions.back(), 1.5, 1.0e-9);         // then half a second of song
    EXPECT_FALSE (click.isCountingIn());

    // a stop drops a count-in that has not finished: the next start plays at once
    click.requestCountIn (edit->getTempoSequence(), testRate, 1.0);
    edit->getTransport().setPosition (1.0);
    edit->getTransport().play();
    float* chans[] = { out.getWritePointer (0), out.getWritePointer (1) };
    pb.process (chans, 2, 500);
    EXPECT_EQ (edit->getTransport().getPosition(), 1.0);
    edit->getTransport().stop();
    edit->getTransport().play();
    pb.process (chans, 2, 500);
    EXPECT_NEAR (edit->getTransport().getPosition(), 1.0 + 500 / testRate, 1.0e-9);
    EXPECT_FALSE (click.isCountingIn());
}

TEST_F (MediaFixture, RecordingCountsInAndSoundsTheRecordingClick)
{
    auto edit = newEdit (1);
    auto& click = edit->getClick();
    click.setEnabled (true);
    click.setOnlyWhileRecording (true);
    click.setCountInMode (EditClick::countInOneBar);

    auto& pb = edit->getPlayback();
    pb.setRenderFormat (testRate, 512);
    edit->getTransport().setPosition (2.0);   // bar 2 at 120 BPM
    ASSERT_TRUE (edit->getTransport().record (false, true));
    EXPECT_TRUE (click.isRecording());
    EXPECT_TRUE (click.isCountingIn());

    const int total = 96000 + 24000;   // a bar of count-in, then half a second of song
    juce::AudioBuffer<float> out (2, total);
    out.clear();
    for (int pos = 0; pos < total; pos += 480)
    {
        float* chans[] = { out.getWritePointer (0, pos), out.getWritePointer (1, pos) };
        pb.process (chans, 2, juce::jmin (480, total - pos));
    }
    EXPECT_NEAR (edit->getTransport().getPosition(), 2.5, 1.0e-9);
    // four count-in beats, then the recording click on beat 4 (2.0 s)
    const auto onsets = clickOnsets (out);
    ASSERT_EQ (onsets.size(), 5u);
    for (size_t k = 0; k < onsets.size(); ++k)
        EXPECT_EQ (onsets[k], (int) k * 24000);
    EXPECT_NEAR (peakOf (out, 0, 1000), click.getGain() * ClickSound::barLevel, 0.05f);   // bar 1's downbeat

    edit->getTransport().stop();
    EXPECT_FALSE (click.isRecording());
    EXPECT_FALSE (click.isCountingIn());
}
