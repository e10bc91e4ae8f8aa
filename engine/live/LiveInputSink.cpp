/*
 * Carries live MIDI and audio from input callbacks to a reader through two ring buffers. MIDI
 * writers take turns through a spin flag, while the audio side stays inactive until enableAudio
 * has allocated its ring. Neither push waits for the reader: what does not fit is dropped.
 */
#include "LiveInputSink.h"

#include <cstring>
#include <thread>

namespace engine
{

void LiveInputSink::pushMidi (const juce::MidiMessage& m, MonitorMode mode) noexcept
{
    // Items hold at most three bytes, so longer messages such as sysex are ignored.
    if (m.getRawDataSize() > 3 || m.getRawDataSize() < 1)
        return;
    MidiItem item {};
    std::memcpy (item.bytes, m.getRawData(), (size_t) m.getRawDataSize());
    item.size = (juce::uint8) m.getRawDataSize();
    item.mode = mode;

    while (midiWriting.test_and_set (std::memory_order_acquire))
        std::this_thread::yield();
    const int w = midiWrite.load (std::memory_order_relaxed);
    const int next = (w + 1) % midiCapacity;
    // One slot stays empty to tell a full ring from an empty one. The release store below
    // publishes the index only after the item is written.
    if (next != midiRead.load (std::memory_order_acquire))
    {
        midiRing[(size_t) w] = item;
        midiWrite.store (next, std::memory_order_release);
    }
    midiWriting.clear (std::memory_order_release);
}

void LiveInputSink::pushAudio (const float* const* chans, int numChans, int n) noexcept
{
    if (! audioReady.load (std::memory_order_acquire) || numChans <= 0)
        return;
    int s1, n1, s2, n2;
    audioFifo.prepareToWrite (n, s1, n1, s2, n2);
    for (int ch = 0; ch < 2; ++ch)
    {
        // A mono source feeds both channels; channels past the second are ignored.
        const float* src = chans[juce::jmin (ch, numChans - 1)];
        if (n1 > 0)
            audioRing.copyFrom (ch, s1, src, n1);
        if (n2 > 0)
            audioRing.copyFrom (ch, s2, src + n1, n2);
    }
    audioFifo.finishedWrite (n1 + n2);
}

void LiveInputSink::enableAudio()
{
    if (audioReady.load())
        return;
    // made once, before any audio input can push here
    audioRing.setSize (2, 1 << 17);
    audioRing.clear();
    audioFifo.setTotalSize (1 << 17);
    // Set last, so whoever sees the flag also sees the sized buffer.
    audioReady.store (true, std::memory_order_release);
}

int LiveInputSink::readAudio (juce::AudioBuffer<float>& dest, int n) noexcept
{
    if (! audioReady.load (std::memory_order_acquire))
        return 0;
    int ready = audioFifo.getNumReady();
    // Limits latency by skipping the oldest samples. With n 512 and 3000 ready, 2488 are discarded
    // and the newest 512 are read.
    if (ready > n * 4)
    {
        audioFifo.finishedRead (ready - n);
        ready = n;
    }
    const int take = juce::jmin (ready, n, dest.getNumSamples());
    if (take <= 0)
        return 0;
    int s1, n1, s2, n2;
    audioFifo.prepareToRead (take, s1, n1, s2, n2);
    for (int ch = 0; ch < 2; ++ch)
    {
        if (n1 > 0)
            dest.copyFrom (ch, 0, audioRing, ch, s1, n1);
        if (n2 > 0)
            dest.copyFrom (ch, n1, audioRing, ch, s2, n2);
    }
    audioFifo.finishedRead (n1 + n2);
    return n1 + n2;
}

} // namespace engine
