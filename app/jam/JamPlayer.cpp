/*
 * Turns phrases into stereo buffers numbered from 0 and renders them as one continuous stream. The
 * two enqueue methods end in queue(), which puts a raw pointer in the ring and the owner beside
 * it, then has attach() join the device; the punch methods end in punch(), which aims one
 * replacement at one phrase. On each pull, getNextAudioBlock() lets render() advance current and
 * position through the ring, with play() copying a run of samples and mixTail() adding the
 * ring-out. retire() then frees what lies behind current, so a buffer must leave the ring, the
 * punch and the tail before its owner lets go of it.
 */
#include "jam/JamPlayer.h"

#include <cmath>

namespace veskdaw
{

JamPlayer::JamPlayer (juce::AudioDeviceManager& dm) : deviceManager (dm)
{
    formatManager.registerBasicFormats();
    // The player is the resampler's input, and false keeps the resampler from deleting it.
    resampler = std::make_unique<juce::ResamplingAudioSource> (this, false, 2);
}

JamPlayer::~JamPlayer()
{
    // The callback has to be off the device before the members it reads are destroyed.
    stop();
}

float JamPlayer::softClip (float x) noexcept
{
    const float a = std::abs (x);
    if (a <= 0.9f)
        return x;
    // The factor 10 cancels the 0.1, so the slope at 0.9 is still 1 and the curve joins without a
    // kink. An input of 1.0 gives 0.9 + 0.1 * tanh(1), about 0.976.
    const float bent = 0.9f + 0.1f * std::tanh ((a - 0.9f) * 10.0f);
    return x < 0.0f ? -bent : bent;
}

//==============================================================================
// Message thread.

std::unique_ptr<JamPlayer::Buffer> JamPlayer::readFile (const juce::File& file, double& rate)
{
    if (allowedFolder != juce::File())
    {
        // Both sides are resolved before the comparison, so a link inside the folder that points
        // outside it is refused.
        const auto real = file.getLinkedTarget();
        const auto folder = allowedFolder.getLinkedTarget();
        if (! real.isAChildOf (folder))
        {
            error = "not in the jam folder: " + file.getFileName();
            return {};
        }
    }
    if (! file.existsAsFile())
    {
        error = "no such file: " + file.getFileName();
        return {};
    }
    if (file.getSize() > kMaxFileBytes)
    {
        error = "too large: " + file.getFileName();
        return {};
    }
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0)
    {
        error = "unreadable or empty: " + file.getFileName();
        return {};
    }
    // Checked before the cast to int and the allocation below. At 48000 Hz the limit is 5,760,000
    // samples.
    if ((double) reader->lengthInSamples > kMaxPhraseSeconds * reader->sampleRate
        || reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
    {
        error = "too long: " + file.getFileName();
        return {};
    }
    const int n = (int) reader->lengthInSamples;
    auto buffer = std::make_unique<Buffer> (2, n);
    buffer->clear();
    reader->read (buffer.get(), 0, n, 0, true, true);
    // A mono file fills only the left channel, so it is copied to the right; rendering reads
    // channel 1 for the outputs after the first.
    if (reader->numChannels == 1)
        buffer->copyFrom (1, 0, *buffer, 0, 0, n);
    rate = reader->sampleRate;
    return buffer;
}

int JamPlayer::playLength (const Buffer& b, double rate, double durS)
{
    const int n = b.getNumSamples();
    // The result stays between 1 and the file's own length. With durS 2.0 at 48000 Hz, a file of
    // 100000 samples plays 96000 and leaves 4000 as its tail; a file of 90000 plays 90000 and has
    // no tail.
    if (durS > 0.0)
        return (int) juce::jlimit<juce::int64> (1, n, std::llround (durS * rate));
    return n;
}

bool JamPlayer::enqueue (const juce::File& file, double durS)
{
    double rate = 0.0;
    auto b = readFile (file, rate);
    return b != nullptr && queue (std::move (b), rate, durS);
}

bool JamPlayer::enqueueBuffer (std::unique_ptr<Buffer> b, double rate, double durS)
{
    if (b == nullptr || b->getNumSamples() <= 0 || b->getNumChannels() < 1 || rate <= 0.0)
    {
        error = "empty phrase";
        return false;
    }
    // Rendering reads channels 0 and 1 of each phrase, so a mono buffer is widened here.
    if (b->getNumChannels() < 2)
    {
        auto two = std::make_unique<Buffer> (2, b->getNumSamples());
        two->copyFrom (0, 0, *b, 0, 0, b->getNumSamples());
        two->copyFrom (1, 0, *b, 0, 0, b->getNumSamples());
        b = std::move (two);
    }
    return queue (std::move (b), rate, durS);
}

bool JamPlayer::queue (std::unique_ptr<Buffer> b, double rate, double durS)
{
    // Played phrases give up their ring places first, so a full ring is refused only when its
    // phrases are still needed. It also runs before the lock is taken, because the spin lock is
    // not re-entrant.
    retire();
    const int len = playLength (*b, rate, durS);
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        if (count - base >= kRing)
        {
            error = "the phrase queue is full";
            return false;
        }
        // Phrase numbers keep growing while places repeat every 64: phrase 70 uses place 6. The
        // limit on count - base ensures that phrase 6 has been retired by then, so the move below
        // frees nothing under the lock.
        auto& slot = slotFor (count);
        slot.buffer = b.get();
        slot.length = len;
        ownedPhrases[(size_t) (count % kRing)] = std::move (b);
        ++count;
        // One rate serves the whole queue: secondsLeft(), the punch tolerance and the resampling
        // ratio use the latest one, so phrases queued together need the same rate.
        fileRate = rate;
    }
    queuedCount.store (count);
    // Comes last, so the first block the device pulls already finds this phrase.
    attach (rate);
    return true;
}

void JamPlayer::attach (double rate)
{
    if (! attached)
    {
        if (offline)
        {
            deviceRate = rate;
        }
        else
        {
            auto* device = deviceManager.getCurrentAudioDevice();
            deviceRate = device != nullptr ? device->getCurrentSampleRate() : 44100.0;
            // The ratio is source samples per output sample: 48000 Hz files on a 44100 Hz device
            // give about 1.088. Rates less than 0.5 Hz apart count as equal and bypass the
            // resampler.
            resampler->setResamplingRatio (rate / juce::jmax (deviceRate, 1.0));
            resample.store (std::abs (rate - deviceRate) >= 0.5);
            if (device != nullptr)
                resampler->prepareToPlay (device->getCurrentBufferSizeSamples(), deviceRate);
            // The ratio, the resample flag and the resampler's buffers are set before this, since
            // blocks may be pulled as soon as the callback is added.
            deviceManager.addAudioCallback (&tap);
        }
        attached = true;
    }
    else if (! offline)
    {
        resampler->setResamplingRatio (rate / juce::jmax (deviceRate, 1.0));
        resample.store (std::abs (rate - deviceRate) >= 0.5);
    }
}

bool JamPlayer::punchIn (int phrase, double fraction, const juce::File& file, double durS)
{
    double rate = 0.0;
    auto b = readFile (file, rate);
    return b != nullptr && punch (phrase, fraction, std::move (b), rate, durS);
}

bool JamPlayer::punchInBuffer (int phrase, double fraction, std::unique_ptr<Buffer> b, double rate, double durS)
{
    if (b == nullptr || b->getNumSamples() <= 0 || b->getNumChannels() < 2 || rate <= 0.0)
        return false;
    return punch (phrase, fraction, std::move (b), rate, durS);
}

bool JamPlayer::punch (int phrase, double fraction, std::unique_ptr<Buffer> b, double rate, double durS)
{
    const int len = playLength (*b, rate, durS);
    // Makes room before the lock is taken, so the audio thread is not kept out during an
    // allocation.
    ownedPunches.reserve (ownedPunches.size() + 1);
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        if (phrase < base || phrase >= count || phrase < current)
        {
            error = "the phrase has played";
            return false;
        }
        // The point is measured on the play length, without the tail: fraction 0.25 of 96000
        // samples is 24000.
        const int at = (int) std::llround (slotFor (phrase).length * juce::jlimit (0.0, 1.0, fraction));
        // At 48000 Hz the tolerance is 4800 samples: a punch at 24000 is accepted up to position
        // 28800. A late one that is accepted starts inside its own audio, see render().
        if (phrase == current && at + (int) (fileRate * 0.1) < position)
        {
            error = "too late for the punch";
            return false;
        }
        // There is one punch at a time, so this replaces an earlier one even if it was sounding or
        // aimed at another phrase. The earlier buffer is freed by the retire() below.
        punchBuffer = b.get();
        punchLength = len;
        punchPhrase = phrase;
        punchAt = at;
        // -1 means the punch has not started; render() sets the real offset when the play position
        // reaches punchAt.
        punchPos = -1;
        fadeLeft = 0;
        ownedPunches.push_back (std::move (b));   // capacity reserved above: no allocation here
    }
    retire();
    return true;
}

void JamPlayer::finishAfterCurrent()
{
    // Declared outside the locked scope, so the buffers are freed after the lock is released.
    std::vector<std::unique_ptr<Buffer>> going;
    going.reserve ((size_t) kRing);
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        // With phrase 3 playing and 7 queued, keep is 4: phrases 4 to 6 go and count becomes 4, so
        // the next phrase queued takes number 4. With nothing playing, keep lies past count and
        // nothing is dropped.
        const int keep = juce::jmax (base, current + 1);
        for (int i = keep; i < count; ++i)
        {
            slotFor (i) = {};
            going.push_back (std::move (ownedPhrases[(size_t) (i % kRing)]));
        }
        count = juce::jmin (count, keep);
        if (punchPhrase > current)
        {
            punchBuffer = nullptr;
            punchPhrase = -1;
            punchPos = -1;
            fadeLeft = 0;
        }
    }
    queuedCount.store (count);
    retire();
}

int JamPlayer::retire()
{
    std::vector<std::unique_ptr<Buffer>> going;
    going.reserve ((size_t) kRing + ownedPunches.size());
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        // Stops at the phrase whose tail still rings, because the tail points into that phrase's
        // buffer. Later played phrases wait behind it, as base moves only in order.
        while (base < current && base < count && slotFor (base).buffer != tailBuffer)
        {
            slotFor (base) = {};
            going.push_back (std::move (ownedPhrases[(size_t) (base % kRing)]));
            ++base;
        }
        // A punch buffer is kept while it is the active punch or the ringing tail. The moves leave
        // null entries, which are erased after the lock is released.
        for (auto& p : ownedPunches)
            if (p != nullptr && p.get() != punchBuffer && p.get() != tailBuffer)
                going.push_back (std::move (p));
    }
    ownedPunches.erase (std::remove (ownedPunches.begin(), ownedPunches.end(), nullptr), ownedPunches.end());
    return (int) going.size();   // freed here, on the message thread
}

void JamPlayer::stop()
{
    if (attached)
    {
        // Once this returns no device callback is running, so the resampler and the buffers are no
        // longer in use there.
        if (! offline)
            deviceManager.removeAudioCallback (&tap);
        attached = false;
    }
    std::vector<std::unique_ptr<Buffer>> going;
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        ring.fill ({});
        base = count = current = position = 0;
        punchBuffer = nullptr;
        punchPhrase = -1;
        punchPos = -1;
        fadeLeft = 0;
        tailBuffer = nullptr;
        tailPos = 0;
    }
    // The ring, the punch and the tail were emptied under the lock above, so no raw pointer leads
    // to these buffers any more.
    for (auto& p : ownedPhrases)
        going.push_back (std::move (p));
    for (auto& p : ownedPunches)
        going.push_back (std::move (p));
    ownedPunches.clear();
    queuedCount.store (0);
    shownPhrase.store (0);
    shownPosition.store (0);
    shownLength.store (0);
}

JamPlayer::Progress JamPlayer::progress() const noexcept
{
    // Four separate atomic reads, so one result may mix values from two neighbouring blocks.
    return { shownPhrase.load(), shownPosition.load(), shownLength.load(), queuedCount.load() };
}

double JamPlayer::secondsLeft() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    juce::int64 left = 0;
    for (int i = juce::jmax (current, base); i < count; ++i)
        left += slotFor (i).length;
    // Position belongs to the current phrase, so it is subtracted only while there is one.
    left -= current < count ? position : 0;
    if (punchBuffer != nullptr && punchPhrase >= current)
        left += punchLength;
    return (double) juce::jmax<juce::int64> (0, left) / juce::jmax (1.0, fileRate);
}

size_t JamPlayer::heldBytes() const
{
    size_t bytes = 0;
    for (const auto& p : ownedPhrases)
        if (p != nullptr)
            bytes += (size_t) p->getNumChannels() * (size_t) p->getNumSamples() * sizeof (float);
    for (const auto& p : ownedPunches)
        if (p != nullptr)
            bytes += (size_t) p->getNumChannels() * (size_t) p->getNumSamples() * sizeof (float);
    return bytes;
}

//==============================================================================
// Audio thread.

void JamPlayer::DeviceTap::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // The resampler needs its buffers sized for the device's block before the first pull.
    if (device != nullptr)
        owner.resampler->prepareToPlay (device->getCurrentBufferSizeSamples(), device->getCurrentSampleRate());
}

void JamPlayer::DeviceTap::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                             int numOutputs, int numSamples,
                                                             const juce::AudioIODeviceCallbackContext&)
{
    // The device manager sums every callback's output; this one writes its own
    // outputs (a buffer over the device's channels: no allocation up to 32).
    if (numOutputs <= 0 || numSamples <= 0 || numOutputs > 32)
        return;
    juce::AudioBuffer<float> out (outputs, numOutputs, numSamples);
    const juce::AudioSourceChannelInfo info (&out, 0, numSamples);
    // Without a rate change the player is pulled directly (the resampler
    // guards its state with a lock of its own).
    if (owner.resample.load (std::memory_order_relaxed))
        owner.resampler->getNextAudioBlock (info);
    else
        owner.getNextAudioBlock (info);
}

void JamPlayer::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto& out = *info.buffer;
    const int total = info.numSamples;
    if (total <= 0)
        return;
    // Clearing comes before the lock attempt, so a failed attempt leaves silence, not old samples.
    // Position does not move then, and the phrase goes on from the same sample in the next block.
    out.clear (info.startSample, total);

    if (! lock.tryEnter())
        return;
    render (out, info.startSample, total);
    lock.exit();
}

void JamPlayer::play (juce::AudioBuffer<float>& out, int at, const Buffer& src, int from, int n)
{
    const int chans = out.getNumChannels();
    if (src.hasBeenCleared())
    {
        out.clear (at, n);
    }
    else
    {
        // Output 0 takes the left channel and the remaining outputs take the right.
        for (int c = 0; c < chans; ++c)
            out.copyFrom (c, at, src, c == 0 ? 0 : 1, from, n);
    }
    mixTail (out, at, n);
}

void JamPlayer::mixTail (juce::AudioBuffer<float>& out, int at, int n)
{
    if (tailBuffer == nullptr)
        return;
    // Render() passes each stretch of output through here once, so the tail moves in step with it.
    // When the tail is shorter than the stretch, the rest is left untouched.
    const int m = juce::jmin (tailBuffer->getNumSamples() - tailPos, n);
    if (m > 0)
        for (int c = 0; c < out.getNumChannels(); ++c)
            out.addFrom (c, at, *tailBuffer, c == 0 ? 0 : 1, tailPos, m);
    tailPos += juce::jmax (0, m);
    if (tailPos >= tailBuffer->getNumSamples())
    {
        tailBuffer = nullptr;   // the message thread frees it in retire()
        tailPos = 0;
    }
}

void JamPlayer::render (juce::AudioBuffer<float>& out, int start, int total)
{
    // Each pass either writes a run of samples or changes state and tries again, so one block can
    // cross several phrase ends without a gap.
    int done = 0;
    const int chans = out.getNumChannels();
    while (done < total)
    {
        const int left = total - done;
        if (current >= count)
        {
            // With no phrase left the last tail still rings out. Done stays below total, which
            // marks the queue as run out at the end of this method.
            mixTail (out, start + done, left);
            break;
        }
        const auto& slot = slotFor (current);
        const Buffer& phrase = *slot.buffer;

        if (punchBuffer != nullptr && punchPhrase == current)
        {
            if (punchPos < 0 && position < punchAt)
            {
                const int stopAt = juce::jmin (punchAt, phrase.getNumSamples());
                const int n = juce::jmin (left, stopAt - position);
                if (n <= 0)
                {
                    position = punchAt;   // past the buffer's end: begin at once
                    continue;
                }
                play (out, start + done, phrase, position, n);
                position += n;
                done += n;
                continue;
            }
            if (punchPos < 0)
            {
                // A punch that arrives late skips what it missed and so stays in time: punchAt
                // 24000 with position 25000 starts at its sample 1000.
                punchPos = position - punchAt;
                fadeLeft = kFadeSamples;
            }
            if (fadeLeft > 0)
            {
                // Once the old phrase has run out this gives 1, so the fade goes on sample by
                // sample against silence instead of stalling.
                const int n = juce::jmin (juce::jmax (1, phrase.getNumSamples() - position),
                                          punchBuffer->getNumSamples() - punchPos, left, fadeLeft);
                if (n < 1)
                {
                    fadeLeft = 0;
                    continue;
                }
                for (int c = 0; c < chans; ++c)
                {
                    const int sc = c == 0 ? 0 : 1;
                    const float* rep = punchBuffer->getReadPointer (sc, punchPos);
                    const float* old = phrase.getReadPointer (sc);
                    float* dst = out.getWritePointer (c, start + done);
                    for (int k = 0; k < n; ++k)
                    {
                        // The weight continues across blocks: it starts at 0 with fadeLeft 768,
                        // and after a 512-sample block fadeLeft is 256 and it resumes at 512 /
                        // 768, about 0.67.
                        const float v = (float) (k - fadeLeft + kFadeSamples) / (float) kFadeSamples;
                        const int p = position + k;
                        const float o = p < phrase.getNumSamples() ? old[p] : 0.0f;
                        dst[k] = v * rep[k] + (1.0f - v) * o;
                    }
                }
                mixTail (out, start + done, n);
                position += n;
                punchPos += n;
                fadeLeft -= n;
                done += n;
                continue;
            }
            if (punchPos < punchLength)
            {
                const int n = juce::jmin (left, punchLength - punchPos);
                play (out, start + done, *punchBuffer, punchPos, n);
                punchPos += n;
                position += n;
                done += n;
                continue;
            }
            // The punched phrase is over.
            if (punchBuffer->getNumSamples() > punchLength)
            {
                tailBuffer = punchBuffer;
                tailPos = punchLength;
            }
            else
            {
                tailBuffer = nullptr;
                tailPos = 0;
            }
            ++current;
            position = 0;
            punchBuffer = nullptr;
            punchPhrase = -1;
            punchPos = -1;
            continue;
        }

        if (position >= slot.length)
        {
            // Only one tail is held, so one still ringing from an earlier phrase is cut here, even
            // when this phrase has none.
            if (phrase.getNumSamples() > slot.length)
            {
                tailBuffer = &phrase;
                tailPos = slot.length;
            }
            else
            {
                tailBuffer = nullptr;
                tailPos = 0;
            }
            ++current;
            position = 0;
            continue;
        }
        const int n = juce::jmin (left, slot.length - position);
        play (out, start + done, phrase, position, n);
        position += n;
        done += n;
    }

    // Gain comes before the soft clip, so a raised gain is still bent towards 1.
    const float g = gain.load (std::memory_order_relaxed);
    for (int c = 0; c < chans; ++c)
    {
        float* d = out.getWritePointer (c, start);
        if (g != 1.0f)
            juce::FloatVectorOperations::multiply (d, g, total);
        for (int i = 0; i < total; ++i)
            d[i] = softClip (d[i]);
    }
    // True only when a block ran short of phrases. A phrase of 1000 samples in blocks of 500 ends
    // exactly with the second block, so this turns true in the third; a phrase queued later makes
    // it false again.
    finished.store (done < total && count > 0 && current >= count);
    shownPhrase.store (current);
    shownPosition.store (position);
    shownLength.store (current < count ? slotFor (current).length : 0);
}

} // namespace veskdaw
