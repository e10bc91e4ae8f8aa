/*
 * Plays one short clip at a time, mixed into the audio device's output or pulled into a buffer.
 * play decodes and resamples the whole file first and then publishes the clip through the atomic
 * pointer current, which is all the audio callback needs to find it. A replaced clip is not
 * deleted at once: it waits in retired until the callback count shows that no callback can still
 * be reading it.
 */
#include "browser/PreviewPlayer.h"

namespace veskdaw
{

PreviewPlayer::PreviewPlayer (juce::AudioDeviceManager* dm, double fallbackRate) : devices (dm), rate (fallbackRate)
{
    formats.registerBasicFormats();
    if (devices != nullptr)
        devices->addAudioCallback (this);
}

PreviewPlayer::~PreviewPlayer()
{
    // after this no callback runs, so every clip may go
    if (devices != nullptr)
        devices->removeAudioCallback (this);
    current.store (nullptr);
}

bool PreviewPlayer::play (const juce::File& file)
{
    // The old clip stops before the new file is opened, so a file that cannot be read leaves
    // silence.
    stop();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->sampleRate <= 0.0)
        return false;
    if (devices != nullptr)
        if (auto* d = devices->getCurrentAudioDevice())
            if (d->getCurrentSampleRate() > 0.0)
                rate = d->getCurrentSampleRate();

    const int channels = (int) juce::jlimit (1u, 2u, reader->numChannels);
    const auto length = (int) juce::jmin (reader->lengthInSamples, (juce::int64) (kMaxSeconds * reader->sampleRate));
    juce::AudioBuffer<float> raw (channels, juce::jmax (1, length));
    raw.clear();
    reader->read (&raw, 0, length, 0, true, channels > 1);

    auto clip = std::make_unique<Clip>();
    // A 96 kHz file on a 48 kHz device gives a ratio of 2, so 1000 source samples become 500.
    const double ratio = reader->sampleRate / rate; // source samples per output sample
    if (std::abs (ratio - 1.0) < 1e-9)
        clip->samples = std::move (raw);
    else
    {
        const int outLength = juce::jmax (1, (int) std::ceil (length / ratio));
        clip->samples.setSize (channels, outLength);
        clip->samples.clear();
        for (int c = 0; c < channels; ++c)
        {
            // The interpolator remembers past samples, so each channel needs its own.
            juce::LagrangeInterpolator interp;
            interp.process (ratio, raw.getReadPointer (c), clip->samples.getWritePointer (c), outLength, length, 0);
        }
    }
    owned = std::move (clip);
    current.store (owned.get());
    return true;
}

void PreviewPlayer::stop()
{
    current.store (nullptr);
    // Stamped after current is cleared: callbacks that start later cannot see the clip, and one
    // still running raises the count when it ends. A clip stamped 10 is freed once the count
    // reaches 12.
    if (owned != nullptr)
        retired.emplace_back (std::move (owned), callbacksDone.load());
    collectRetired();
}

void PreviewPlayer::collectRetired()
{
    // Without a device nothing reads a clip off this thread.
    const bool noCallbacks = devices == nullptr || devices->getCurrentAudioDevice() == nullptr
                             || ! devices->getCurrentAudioDevice()->isPlaying();
    const auto done = callbacksDone.load();
    retired.erase (std::remove_if (retired.begin(), retired.end(),
                                   [&] (const auto& r) { return noCallbacks || done >= r.second + 2; }),
                   retired.end());
}

bool PreviewPlayer::isPlaying() const noexcept
{
    auto* c = current.load();
    return c != nullptr && ! c->finished.load();
}

void PreviewPlayer::render (float* const* out, int channels, int frames) noexcept
{
    auto* c = current.load();
    if (c == nullptr || c->finished.load (std::memory_order_relaxed))
        return;
    const int pos = c->position.load (std::memory_order_relaxed);
    const int total = c->samples.getNumSamples();
    // The last block is usually partial: with 1000 samples, position 900 and 256 frames, 100 are
    // added and the clip is finished.
    const int n = juce::jmin (frames, total - pos);
    const int srcChannels = c->samples.getNumChannels();
    for (int ch = 0; ch < channels; ++ch)
        if (out[ch] != nullptr && n > 0)
            juce::FloatVectorOperations::add (out[ch], c->samples.getReadPointer (juce::jmin (ch, srcChannels - 1), pos), n);
    c->position.store (pos + juce::jmax (0, n), std::memory_order_relaxed);
    if (pos + n >= total)
        c->finished.store (true);
}

void PreviewPlayer::pull (juce::AudioBuffer<float>& out)
{
    render (out.getArrayOfWritePointers(), out.getNumChannels(), out.getNumSamples());
}

void PreviewPlayer::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* out, int channels,
                                                      int frames, const juce::AudioIODeviceCallbackContext&)
{
    for (int ch = 0; ch < channels; ++ch)
        if (out[ch] != nullptr)
            juce::FloatVectorOperations::clear (out[ch], frames);
    render (out, channels, frames);
    // Counted only after render has let go of the clip, since collectRetired frees clips by this
    // number.
    callbacksDone.fetch_add (1);
}

} // namespace veskdaw
