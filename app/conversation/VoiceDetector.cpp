/*
 * Splits a growing 16-bit recording into utterances by loudness and hands byte ranges of it to a
 * sink. begin arms the detector; each tick then takes the file size and the newest level, moving
 * between state 0 (off), 1 (waiting for speech) and 2 (hearing speech). Slices are offsets into
 * the current take, so restarting the recorder resets every stored position. tick also watches for
 * a recorder that stops growing, restarts it once, and ends if that brings no growth.
 */
#include "conversation/VoiceDetector.h"

#include <cmath>

namespace veskdaw
{

VoiceDetector::VoiceDetector (VoiceRecorder& r, Sink& k) : recorder (r), sink (k) {}

void VoiceDetector::begin (const juce::File& take, juce::uint32 nowMs)
{
    takeFile = take;
    lastGrowthMs = nowMs;
    onSinceMs = nowMs;
    maxSize = 0;
    stallRetried = false;
    state = 1;
    readPos = 0;
    level = 0.0f;
    noiseFloor = 0.004f;
    silentWarned = false;
    peak = 0.0f;
    loudRun = quietRun = ticksSincePartial = partialsInUtt = 0;
    uttStart = -1;
    inFlightGen = -1;
}

float VoiceDetector::rmsLevel (const void* bytes, size_t numBytes)
{
    const size_t n = numBytes / 2;
    if (n == 0)
        return 0.0f;
    auto* b = static_cast<const juce::uint8*> (bytes);
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        // Joins two little-endian bytes into a signed sample: FF FF becomes -1. An odd last byte
        // is ignored.
        const auto s = (double) (juce::int16) (juce::uint16) (b[2 * i] | (b[2 * i + 1] << 8));
        sum += s * s;
    }
    return (float) (std::sqrt (sum / (double) n) / 32768.0);
}

float VoiceDetector::newestLevel (const juce::File& take, juce::int64 from, juce::int64 size)
{
    // Reads at most readWindow bytes from the end, so after a long gap between ticks only the
    // latest sound counts.
    const auto n = juce::jmin (size - from, readWindow);
    if (n < 2)
        return 0.0f;
    juce::FileInputStream in (take);
    if (! in.openedOk() || ! in.setPosition (size - n))
        return 0.0f;
    juce::HeapBlock<char> buf ((size_t) n);
    const auto got = in.read (buf.get(), (int) n);
    return got >= 2 ? rmsLevel (buf.get(), (size_t) got) : 0.0f;
}

void VoiceDetector::tickFromFile (juce::uint32 nowMs)
{
    const auto size = takeFile.getSize();
    const float d = size > readPos ? newestLevel (takeFile, readPos, size) : 0.0f;
    tick (size, d, nowMs);
}

bool VoiceDetector::mayRequest (juce::uint32 nowMs) const
{
    // A request in flight blocks others for 2500 ms, so a lost reply cannot block them for good.
    // The unsigned subtraction survives counter wrap.
    return inFlightGen == -1 || nowMs - lastRequestMs > 2500u;
}

void VoiceDetector::say (const juce::String& line) const
{
    sink.say (line);
}

void VoiceDetector::end (const juce::String& why)
{
    // Cleared before the sink is called, so a tick made from inside that call returns at once.
    state = 0;
    sink.endVoice();
    say (why);
}

bool VoiceDetector::restartRecorder (bool deleteTake)
{
    recorder.stop();
    if (deleteTake)
        takeFile.deleteFile();
    return recorder.start (takeFile);
}

void VoiceDetector::afterRestart (juce::uint32 nowMs)
{
    readPos = 0;
    maxSize = 0;
    uttStart = -1;
    lastGrowthMs = nowMs;
}

void VoiceDetector::tick (juce::int64 size, float d, juce::uint32 nowMs)
{
    if (state == 0)
        return;
    if (size <= readPos)
        d = 0.0f;   // a tick without new bytes counts as silence
    readPos = size;

    // Moves 45% of the way to the scaled level each tick: from 0, d = 0.05 aims at 0.45 and gives
    // about 0.2.
    level += (juce::jlimit (0.0f, 1.0f, 9.0f * d) - level) * 0.45f;
    peak = juce::jmax (peak, d);
    const bool loud = d > threshold();

    if (state == 1)
    {
        if (! loud)
        {
            // The floor adapts only on non-loud ticks in state 1, so speech does not raise it.
            noiseFloor = juce::jmax (noiseFloor * 0.985f + d * 0.015f, 0.002f);
            loudRun = 0;
            if (size > recycleBytes)
            {
                if (! restartRecorder (true))
                {
                    end ("[voice] recorder died on recycle");
                    return;
                }
                afterRestart (nowMs);
                // Keeps the growth check below from storing the old size in maxSize, which would
                // make the new take look stalled.
                size = 0;
            }
        }
        else if (loudRun == 0)
        {
            uttStart = juce::jmax ((juce::int64) 0, size - preRollBytes);
            loudRun = 1;
        }
        else
        {
            // Needs onsetTicks loud ticks in a row: with 3, the third one switches state. A quiet
            // tick starts the count again.
            if (loudRun++ >= onsetTicks - 1)
            {
                state = 2;
                quietRun = ticksSincePartial = partialsInUtt = 0;
                sink.stateChanged();
            }
        }
    }
    else if (state == 2)
    {
        hearingTick (loud, size, nowMs);
        // hearingTick sets no 0 itself, so this catches a shutdown during one of its sink calls.
        if (state == 0)
            return;
    }

    if (! silentWarned && nowMs - onSinceMs > 3500u && peak < 0.004f)
    {
        silentWarned = true;
        say ("[voice] the mic is silent - check the input device and its level (Settings > Audio & MIDI)");
    }

    if (size > maxSize)
    {
        maxSize = size;
        lastGrowthMs = nowMs;
        stallRetried = false;
    }
    else if (nowMs - lastGrowthMs > 2200u && recorder.watched())
    {
        // Only growth clears stallRetried, so a second stall without new bytes gives up.
        if (stallRetried)
        {
            end ("[voice] the recorder keeps dying - voice mode off (is another app holding the mic?)");
            return;
        }
        stallRetried = true;
        if (! restartRecorder (false))
        {
            end ("[voice] the recorder died and would not restart (device busy?)");
            return;
        }
        afterRestart (nowMs);
        say ("[voice] the ear stalled - reconnected (" + recorder.label() + ")");
    }
}

void VoiceDetector::hearingTick (bool loud, juce::int64 size, juce::uint32 nowMs)
{
    if (loud)
    {
        quietRun = 0;
        ++loudRun;
    }
    else
    {
        ++quietRun;
    }
    ++ticksSincePartial;

    // uttStart is -1 after a mid-speech restart; the slice then begins at the new take's start.
    const auto start = juce::jmax (uttStart, (juce::int64) 0);
    if (ticksSincePartial >= (partialsInUtt == 0 ? 8 : 12) && quietRun <= 25 && mayRequest (nowMs))
    {
        ticksSincePartial = 0;
        ++partialsInUtt;
        sink.sendSlice (start, size, false);
    }

    const auto length = size - start;
    if (quietRun <= 25 && length > (quietRun >= 6 ? cutAtPauseBytes : cutAnywayBytes) && mayRequest (nowMs))
    {
        // The next piece starts exactly where this one ends, without gap or overlap.
        uttStart = size;
        ticksSincePartial = partialsInUtt = 0;
        sink.sendSlice (start, size, true);
    }

    // The closing slice skips mayRequest, so a pending partial cannot hold back the end of an
    // utterance.
    if (quietRun >= endQuietTicks)
    {
        const auto from = juce::jmax (uttStart, (juce::int64) 0);
        state = 1;
        ticksSincePartial = loudRun = quietRun = 0;
        uttStart = -1;
        sink.stateChanged();
        sink.sendSlice (from, size, true);
    }
}

} // namespace veskdaw
