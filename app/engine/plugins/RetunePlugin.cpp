/*
 * Pulls a sung or played pitch towards permitted notes. Each chunk feeds a half-rate analysis
 * ring, from which yin estimates the frequency; chooseNote picks a target from the key and the
 * chord cell at the current beat, and the ratio to it is smoothed and given to the stretcher.
 * Shifted audio passes through a ring that starts with a fixed amount of silence, which turns the
 * stretcher's uneven output into a constant latency. initialise must run first, since it creates
 * the stretcher, measures its delay and sizes the buffers that rendering uses.
 */
#include "RetunePlugin.h"
#include <song/RunSettings.h>

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace veskdaw
{
namespace
{
// These two limits keep a correction within seven semitones either way.
constexpr double minRatio = 0.6674199270850172;   // 2^(-7/12)
constexpr double maxRatio = 1.4983070768766815;   // 2^(7/12)

// The R3 engine: the R2 engine's real-time pitch shift lands 15 to 20 cents
// off the asked ratio, too far for pitch correction.
RubberBand::RubberBandStretcher::Options shifterOptions()
{
    using RB = RubberBand::RubberBandStretcher;
    return RB::OptionProcessRealTime | RB::OptionFormantPreserved | RB::OptionPitchHighConsistency
           | RB::OptionEngineFiner | RB::OptionWindowShort | RB::OptionThreadingNever;
}

// Both the latency estimate and initialise go through this function, so they assume the same
// chunk. A block of 128 gives 512, a block of 1024 stays 1024.
int chunkFor (int blockSize) { return std::max (blockSize, 512); }

// Rubber Band's resampler sizes its tables for the rational form of the
// ratio (a phase per step of the numerator), so a ratio gliding through
// arbitrary values grows them on the audio thread now and then. The ratio
// handed to it is kept on a grid of 1/2048 (under 3 cents), so no table
// outgrows the ones sized at initialise for the two extremes, whose
// numerators are the largest odd ones in range.
constexpr double ratioGrid = 2048.0;
constexpr double gridMinRatio = 1365.0 / ratioGrid;   // first odd step at or below 2^(-7/12)
constexpr double gridMaxRatio = 3069.0 / ratioGrid;   // first odd step at or above 2^(7/12)
// The grid has to enclose the permitted ratios, otherwise the clamp in onRatioGrid would cut into
// the range desiredRatio can return.
static_assert (gridMinRatio <= 0.6674199270850172 && gridMaxRatio >= 1.4983070768766815);

// Rounds to the nearest step: 1.05 * 2048 = 2150.4 becomes 2150 / 2048, about 1.0498.
double onRatioGrid (double r) noexcept
{
    return juce::jlimit (gridMinRatio, gridMaxRatio, std::round (r * ratioGrid) / ratioGrid);
}

bool fxDebug() { return veskdaw::runSettings().fxDebug(); }
} // namespace

RetunePlugin::RetunePlugin (engine::PluginCreationInfo info) : Plugin (info)
{
    auto* um = getUndoManager();
    amount.referTo (state, "amount", um, 1.0f);
    retuneMs.referTo (state, "retuneMs", um, 8.0f);
    // A negative root means that no key is set; keyMaskFor then returns an empty mask.
    keyRoot.referTo (state, "keyRoot", um, -1);
    keyMinor.referTo (state, "keyMinor", um, 0);
    grid.referTo (state, "grid", um, juce::String());

    amountParam = addParam ("amount", "amount", { 0.0f, 1.0f }, 1.0f);
    retuneMsParam = addParam ("retuneMs", "retuneMs", { 0.0f, 400.0f }, 8.0f);
    amountParam->setParameter (amount.get(), juce::dontSendNotification);
    retuneMsParam->setParameter (retuneMs.get(), juce::dontSendNotification);
    parseGrid();
}

RetunePlugin::~RetunePlugin() = default;

//==============================================================================
void RetunePlugin::setParams (const std::map<juce::String, float>& params)
{
    if (auto it = params.find ("amount"); it != params.end())
    {
        amount = it->second;
        amountParam->setParameter (it->second, juce::dontSendNotification);
    }
    if (auto it = params.find ("retuneMs"); it != params.end())
    {
        retuneMs = it->second;
        retuneMsParam->setParameter (it->second, juce::dontSendNotification);
    }
}

// The cells and the key mask are derived from these three properties, so they are rebuilt after
// all of them have been stored.
void RetunePlugin::setContext (const juce::String& gridText, int root, bool minor)
{
    grid = gridText;
    if (keyRoot.get() != root || ! state.hasProperty ("keyRoot"))
        keyRoot = root;
    const int m = minor ? 1 : 0;
    // The mode is also written when it equals the default but the state does not hold it yet.
    if (keyMinor.get() != m || ! state.hasProperty ("keyMinor"))
        keyMinor = m;
    parseGrid();
}

void RetunePlugin::parseGrid()
{
    gridCells = parseGridText (grid.get());
    keyMask = keyMaskFor (keyRoot.get(), keyMinor.get() != 0);
}

// A property absent from the tree goes back to its default instead of keeping the value from
// before the restore. The lookup data is rebuilt last, from the restored text and key.
void RetunePlugin::restorePluginStateFromValueTree (const juce::ValueTree& tree)
{
    auto copy = [&tree] (auto& cached, const char* id) {
        if (tree.hasProperty (id))
            cached = tree.getProperty (id);
        else
            cached.resetToDefault();
    };
    copy (amount, "amount");
    copy (retuneMs, "retuneMs");
    copy (keyRoot, "keyRoot");
    copy (keyMinor, "keyMinor");
    if (tree.hasProperty ("grid"))
        grid = tree.getProperty ("grid").toString();
    else
        grid.resetToDefault();
    parseGrid();
}

//==============================================================================
std::vector<std::uint16_t> RetunePlugin::parseGridText (const juce::String& text)
{
    std::vector<std::uint16_t> cells;
    if (text.isEmpty())
        return cells;
    int from = 0;
    for (;;)
    {
        const int comma = text.indexOfChar (from, ',');
        const auto piece = comma < 0 ? text.substring (from) : text.substring (from, comma);
        // Each piece is a bit mask of pitch classes, bit 0 being C. An empty piece reads as 0,
        // meaning no chord, and still takes its place: "145,,2192" gives the three cells 145, 0
        // and 2192, so later cells keep their time.
        cells.push_back ((std::uint16_t) (piece.getIntValue() & 0xffff));
        if (comma < 0)
            break;
        from = comma + 1;
    }
    return cells;
}

// Sets one bit per scale step, wrapped to an octave. Root 9 minor gives the classes 9, 11, 0, 2,
// 4, 5 and 7, mask 2741, the same as root 0 major. A mask of 0 adds no restriction of its own in
// chooseNote.
std::uint16_t RetunePlugin::keyMaskFor (int root, bool minor)
{
    if (root < 0)
        return 0;
    static constexpr int majorSteps[] = { 0, 2, 4, 5, 7, 9, 11 };
    static constexpr int minorSteps[] = { 0, 2, 3, 5, 7, 8, 10 };
    std::uint16_t mask = 0;
    for (int s : (minor ? minorSteps : majorSteps))
        mask = (std::uint16_t) (mask | (1 << ((root + s) % 12)));
    return mask;
}

int RetunePlugin::chooseNote (double midi, std::uint16_t cell, std::uint16_t keyMask)
{
    // Chord notes outside the key are allowed too, as the two masks are joined. With neither a key
    // nor a chord, all twelve classes are open.
    int allowed = (keyMask | cell) & 0xfff;
    if (allowed == 0)
        allowed = 0xfff;
    const int n = (int) std::round (midi);
    int best = -1;
    double bestDistance = 0.0;
    // Eleven semitones either side of the rounded pitch reach every pitch class, so any allowed
    // class has a candidate before the limits of 24 and 108 are applied. If none remains the
    // result is -1.
    for (int c = n - 11; c <= n + 11; ++c)
    {
        if (c < 24 || c > 108)
            continue;
        const int pc = c % 12;
        if ((allowed & (1 << pc)) == 0)
            continue;
        // Distance is in semitones, and a note outside the current chord counts as 0.6 further
        // away. For a C major chord (cell 145) in C major, a pitch of 62.9 is 0.9 from D but
        // scores 1.5, so E wins at 1.1; at 62.6 D still wins with 1.2 against 1.4.
        double d = std::abs (c - midi);
        if (cell != 0 && (cell & (1 << pc)) == 0)
            d += 0.6;
        // The strict comparison leaves a tie with the lower note, as candidates are tried in
        // rising order.
        if (best < 0 || d < bestDistance)
        {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

double RetunePlugin::desiredRatio (double f0, int note, float amt)
{
    if (note <= 0 || f0 <= 0.0)
        return 1.0;
    const double target = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    // The amount acts as an exponent, so it scales the correction in semitones rather than in Hz.
    // From 415.3 Hz to note 69 the full ratio is about 1.0595; an amount of 0.5 gives about
    // 1.0293, half a semitone.
    const double r = std::pow (target / f0, (double) juce::jlimit (0.0f, 1.0f, amt));
    return juce::jlimit (minRatio, maxRatio, r);
}

int RetunePlugin::nearestAllowed (double midi, double beat) const
{
    std::uint16_t cell = 0;
    if (! gridCells.empty() && beat >= 0.0)
    {
        // A cell lasts half a beat, so beat 1.75 reads cell 3. Before beat 0 or past the last cell
        // the chord stays empty and the key alone decides.
        const double idx = std::floor (2.0 * beat);
        if (idx < (double) gridCells.size())
            cell = gridCells[(size_t) idx];
    }
    return chooseNote (midi, cell, keyMask);
}

double RetunePlugin::latencySecondsFor (double rate, int blockSize)
{
    // A temporary stretcher with the options used for playing reports the start delay, so the
    // latency can be asked for without an initialised plugin.
    RubberBand::RubberBandStretcher s ((size_t) rate, 2, shifterOptions(), 1.0, 1.0);
    return fixedDelayFor ((int) s.getStartDelay(), chunkFor (blockSize)) / rate;
}

juce::String RetunePlugin::latencyText (double rate, int blockSize)
{
    return "~" + juce::String (juce::roundToInt (latencySecondsFor (rate, blockSize) * 1000.0)) + "ms";
}

//==============================================================================
void RetunePlugin::initialise (const engine::PluginInitialisationInfo& info)
{
    using RB = RubberBand::RubberBandStretcher;
    // This compares with the previous rate, so it must come before sampleRate is overwritten. The
    // stretcher's rate is fixed when it is constructed; only a new rate needs a new one.
    const bool rateChanged = stretch == nullptr || info.sampleRate != sampleRate;
    sampleRate = info.sampleRate > 0.0 ? info.sampleRate : 44100.0;
    chunk = chunkFor (info.blockSizeSamples);

    if (rateChanged)
        stretch = std::make_unique<RB> ((size_t) sampleRate, 2, shifterOptions(), 1.0, 1.0);
    else
    {
        stretch->reset();
        stretch->setPitchScale (1.0);
    }
    // No later process call passes more than chunk samples, which is what this limit promises the
    // stretcher.
    stretch->setMaxProcessSize ((size_t) chunk);

    inputScratch.setSize (2, chunk);
    outputScratch.setSize (2, 2048);

    // Size the resampler's tables for the largest ratios on the grid (a few
    // milliseconds). Once Rubber Band has resampled, its resampler stays in
    // the path with a short delay of its own, also at ratio 1 and after a
    // reset: that delay is measured with an impulse, so the shifter's timing
    // is the same from the first block on, whatever it has played.
    int resamplerDelay = 0;
    {
        inputScratch.clear();
        const float* in[2] = { inputScratch.getReadPointer (0), inputScratch.getReadPointer (1) };
        float* out[2] = { outputScratch.getWritePointer (0), outputScratch.getWritePointer (1) };
        auto drain = [&] (std::vector<float>* keep)
        {
            // Emptied in pieces of the scratch size until nothing is available. Only the left
            // channel is kept, as both channels carry the same impulse.
            for (int avail; (avail = stretch->available()) > 0;)
            {
                const auto got = stretch->retrieve (out, (size_t) std::min (avail, outputScratch.getNumSamples()));
                if (keep != nullptr)
                    keep->insert (keep->end(), out[0], out[0] + got);
            }
        };
        // glide up to the top, down to the bottom and back, as the effect does
        std::vector<double> ratios;
        for (int k = 0; k <= 8; ++k)
            ratios.push_back (1.0 + (gridMaxRatio - 1.0) * k / 8.0);
        for (int k = 0; k <= 16; ++k)
            ratios.push_back (gridMaxRatio + (gridMinRatio - gridMaxRatio) * k / 16.0);
        for (int k = 0; k <= 8; ++k)
            ratios.push_back (gridMinRatio + (1.0 - gridMinRatio) * k / 8.0);
        for (double r : ratios)
        {
            // Silence runs through 35 chunks at these ratios, so the resampler has met both
            // extremes before any audio is played.
            stretch->setPitchScale (r == gridMaxRatio || r == gridMinRatio ? r : onRatioGrid (r));
            stretch->process (in, (size_t) chunk, false);
            drain (nullptr);
        }
        // The sweep's output must not leak into the measurement, which starts from a cleared
        // stretcher at ratio 1.
        stretch->reset();
        stretch->setPitchScale (1.0);

        // The same start padding is fed as before real playback; otherwise the impulse would come
        // out at a different offset from the audio.
        for (int pad = (int) stretch->getPreferredStartPad(); pad > 0;)
        {
            const int k = std::min (pad, chunk);
            stretch->process (in, (size_t) k, false);
            pad -= k;
        }
        const int startDelay = (int) stretch->getStartDelay();
        std::vector<float> heard;
        inputScratch.setSample (0, 0, 1.0f);
        inputScratch.setSample (1, 0, 1.0f);
        // Feeding stops once the output extends four chunks past the start delay, and after 64
        // chunks at the latest. The input is cleared after the first pass, so there is just one
        // impulse.
        for (int fed = 0; fed < 64 && (int) heard.size() < startDelay + 4 * chunk; ++fed)
        {
            stretch->process (in, (size_t) chunk, false);
            drain (&heard);
            inputScratch.clear();
        }
        size_t peak = 0;
        for (size_t i = 0; i < heard.size(); ++i)
            if (std::abs (heard[i]) > std::abs (heard[peak]))
                peak = i;
        // The extra delay is how far the peak lies behind the reported start delay: a peak at 1030
        // with a start delay of 1000 gives 30. The clamp turns an early peak, or no output at all,
        // into 0.
        resamplerDelay = juce::jlimit (0, chunk, (int) peak - startDelay);
        stretch->reset();
        stretch->setPitchScale (1.0);
    }

    // Pad the start so that, once the start delay is dropped, output sample k
    // lines up with input sample k; then hold everything back by a fixed
    // delay that covers the shifter's largest lag between input and output.
    {
        inputScratch.clear();
        const float* in[2] = { inputScratch.getReadPointer (0), inputScratch.getReadPointer (1) };
        for (int pad = (int) stretch->getPreferredStartPad(); pad > 0;)
        {
            const int k = std::min (pad, chunk);
            stretch->process (in, (size_t) k, false);
            pad -= k;
        }
    }
    // drainShifter drops this many samples before it stores any, which removes the padding's
    // output together with the measured resampler delay.
    toDiscard = (int) stretch->getStartDelay() + resamplerDelay;
    owed = 0;
    latencySamples = fixedDelayFor ((int) stretch->getStartDelay(), chunk);

    const int ringCapacity = 2 * latencySamples + 4 * chunk + 8192;
    for (auto& r : outRing)
        r.assign ((size_t) ringCapacity, 0.0f);
    outRead = 0;
    // The ring was just zeroed, so counting latencySamples as already filled makes the first
    // samples played silent and leaves that much reserve for when the stretcher delivers late.
    outCount = latencySamples;   // the delay starts as silence

    analysisRing.assign (ringSize, 0.0f);
    yinBuf.assign (ringSize, 0.0f);
    // One entry per lag from 0 to 3326, the upper limit that yin puts on its lags.
    cmnd.assign (3327, 1.0);
    ringPos = 0;
    analysisPhase = 0;
    // Starting at the threshold makes the first chunk run the detector at once.
    sinceDetect = detectEvery;
    lastF0 = 0.0f;
    lastConfidence = 0.0f;
    ratio = 1.0;
    ratioSeen = 1.0;
    underruns = 0;

    parseGrid();

    if (fxDebug())
        std::fprintf (stderr, "[retune] init fs=%.0f latency=%.1fms grid=%d cells key=%d/%d\n", sampleRate,
                      getLatencySeconds() * 1000.0, (int) gridCells.size(), keyRoot.get(), keyMinor.get());
}

// Estimates the pitch by comparing the newest window with copies of itself shifted back by each
// lag; the lag with the smallest normalised difference is the period. Returns 0 with confidence 0
// when the signal is too quiet or not periodic enough.
float RetunePlugin::yin (float& confidence)
{
    confidence = 0.0f;
    // The ring holds every second sample, so lags count at half the sample rate. At 48000 Hz h is
    // 24000, and the search from 1300 down to 60 Hz covers lags 18 to 400.
    const double h = sampleRate / 2.0;
    const int minLag = std::max ((int) (h / 1300.0), 2);
    const int maxLag = std::min ((int) (h / 60.0), 3326);
    const int total = maxLag + window + 1;
    if (total > ringSize || maxLag <= minLag)
        return 0.0f;

    // newest `total` samples in time order
    for (int i = 0; i < total; ++i)
        yinBuf[(size_t) i] = analysisRing[(size_t) ((ringPos - total + i + 2 * ringSize) % ringSize)];

    const float* x = yinBuf.data();
    const int w0 = total - window;   // first index of the window
    double energy = 0.0;
    for (int i = w0; i < total; ++i)
        energy += (double) x[i] * x[i];
    // An RMS level below 0.0001, or -80 dB, counts as silence.
    if (std::sqrt (energy / window) < 0.0001)
        return 0.0f;

    std::fill (cmnd.begin(), cmnd.begin() + maxLag + 1, 1.0);
    double running = 0.0, best = 1.0e300;
    int bestLag = 0;
    for (int tau = minLag; tau <= maxLag; ++tau)
    {
        double d = 0.0;
        for (int i = w0; i < total; ++i)
        {
            const double diff = (double) x[i - tau] - x[i];
            d += diff * diff;
        }
        running += d;
        // Dividing by the running sum makes the value independent of loudness. At the first lag
        // the sum equals d, so v is the lag number itself unless d is almost zero, and the
        // shortest lag is not picked merely for being short.
        const double v = tau * d / std::max (running, 1.0e-12);
        cmnd[(size_t) tau] = v;
        if (v < best)
        {
            best = v;
            bestLag = tau;
        }
    }

    if (bestLag <= 0 || best > 0.35)
        return 0.0f;

    // A periodic signal also matches at multiples of its period, so the deepest dip may lie an
    // octave too low. The first local dip nearly as good as the best is taken instead: a best of
    // 0.2 accepts dips below 0.27, and a best of 0.05 those below 0.1.
    const double threshold = std::max (1.35 * best, 0.1);
    for (int tau = minLag + 1; tau < bestLag; ++tau)
    {
        const double v = cmnd[(size_t) tau];
        if (v < threshold && v <= cmnd[(size_t) tau - 1] && v <= cmnd[(size_t) tau + 1])
        {
            bestLag = tau;
            break;
        }
    }

    double lag = bestLag;
    if (bestLag > minLag && bestLag < maxLag)
    {
        const double a = cmnd[(size_t) bestLag - 1], b = cmnd[(size_t) bestLag], c = cmnd[(size_t) bestLag + 1];
        const double den = a + c - 2.0 * b;
        // A parabola through the dip and its neighbours finds the minimum between whole lags.
        // Values 0.3, 0.1 and 0.2 around lag 109 move it by 0.5 * 0.1 / 0.3 to about 109.17, which
        // at h = 24000 reads as 219.8 Hz. At either end of the range a neighbour is missing and
        // the whole lag stands.
        if (std::abs (den) > 1.0e-12)
            lag = bestLag + 0.5 * (a - c) / den;
    }

    confidence = (float) (1.0 - best);
    return (float) (h / lag);
}

//==============================================================================
void RetunePlugin::applyToBuffer (const engine::PluginRenderContext& context)
{
    auto* buffer = context.destBuffer;
    if (buffer == nullptr || context.bufferNumSamples <= 0 || stretch == nullptr)
        return;

    const int channels = std::min (buffer->getNumChannels(), 2);
    if (channels <= 0)
        return;

    // For a mono buffer both pointers refer to channel 0. Channels beyond the second are left as
    // they are.
    float* dest[2] = { buffer->getWritePointer (0, context.bufferStartSample),
                       buffer->getWritePointer (channels - 1, context.bufferStartSample) };

    const double startBeat = context.editBeats.start;
    beatSeen.store (startBeat, std::memory_order_relaxed);
    const double beatsPerSample = context.bufferNumSamples > 0
                                      ? context.editBeats.getLength() / context.bufferNumSamples : 0.0;

    for (int done = 0; done < context.bufferNumSamples;)
    {
        // Pieces are at most chunk long because the input scratch and the stretcher's process
        // limit have that size. Each piece gets its own beat, so a chord change inside a long
        // block is still followed.
        const int n = std::min (chunk, context.bufferNumSamples - done);
        float* d[2] = { dest[0] + done, dest[1] + done };
        processChunk (d, channels, n, startBeat + done * beatsPerSample);
        done += n;
    }
}

void RetunePlugin::processChunk (float* const* dest, int channels, int n, double beat) noexcept
{
    // Analysis feed at half rate: every second sample of the stream (the phase
    // carries over between blocks, so odd block sizes keep the rate at fs / 2).
    for (int i = analysisPhase; i < n; i += 2)
    {
        const float v = channels > 1 ? 0.5f * (dest[0][i] + dest[1][i]) : dest[0][i];
        analysisRing[(size_t) ringPos] = v;
        ringPos = (ringPos + 1) % ringSize;
    }
    // After a block of 5 samples, 0, 2 and 4 have been taken and the phase is 1, so the next block
    // starts at its second sample, number 6 of the stream.
    analysisPhase = (analysisPhase + n) & 1;

    // The detector runs once per block, but at most once per 256 samples:
    // small device blocks reuse the last reading.
    sinceDetect += n;
    if (sinceDetect >= detectEvery)
    {
        sinceDetect = 0;
        lastF0 = yin (lastConfidence);
    }
    const float f0 = lastF0;
    const float confidence = lastConfidence;
    const bool voiced = f0 > 0.0f && confidence > 0.55f;

    // Without a clear pitch the ratio glides back to 1 over 30 ms instead of jumping, which would
    // be heard at the end of a note.
    double desired = 1.0, glideMs = 30.0;
    int note = -1;
    if (voiced)
    {
        const double midi = 12.0 * std::log2 (f0 / 440.0) + 69.0;
        note = nearestAllowed (midi, beat);
        desired = note > 0 ? desiredRatio (f0, note, amountParam->getCurrentValue()) : 1.0;
        // The floor of 1 ms avoids a division by zero in the glide when the retune time is 0.
        glideMs = std::max ((double) retuneMsParam->getCurrentValue(), 1.0);
    }
    // The step follows the chunk's duration, so the glide speed does not depend on the block size:
    // 480 samples at 48000 Hz are 10 ms, and with 8 ms this covers about 71% of the remaining
    // distance. The ratio itself stays unrounded, otherwise small steps could be lost to the grid.
    ratio += (desired - ratio) * (1.0 - std::exp (-((double) n / sampleRate) * 1000.0 / glideMs));
    stretch->setPitchScale (onRatioGrid (ratio));

    f0Seen.store (voiced ? f0 : 0.0f, std::memory_order_relaxed);
    targetSeen.store (note, std::memory_order_relaxed);
    ratioSeen.store (ratio, std::memory_order_relaxed);

    // Shift.
    inputScratch.copyFrom (0, 0, dest[0], n);
    // The stretcher has two channels, so mono input is fed to both. The input is copied out here
    // because dest is overwritten with delayed output below.
    inputScratch.copyFrom (1, 0, dest[channels > 1 ? 1 : 0], n);
    const float* in[2] = { inputScratch.getReadPointer (0), inputScratch.getReadPointer (1) };
    stretch->process (in, (size_t) n, false);
    // Draining comes before reading, so this chunk's own output can already help to fill the ring.
    drainShifter();

    // Play n samples out of the delay line.
    const int cap = (int) outRing[0].size();
    const int have = std::min (n, outCount);
    for (int i = 0; i < have; ++i)
    {
        const int p = (outRead + i) % cap;
        dest[0][i] = outRing[0][(size_t) p];
        if (channels > 1)
            dest[1][i] = outRing[1][(size_t) p];
    }
    for (int i = have; i < n; ++i)
    {
        // A shortfall is played as silence.
        dest[0][i] = 0.0f;
        if (channels > 1)
            dest[1][i] = 0.0f;
    }
    outRead = (outRead + have) % cap;
    outCount -= have;
    if (have < n)
    {
        owed += n - have;   // keep alignment: the late samples are dropped when they come
        underruns.fetch_add (n - have, std::memory_order_relaxed);
    }
}

void RetunePlugin::drainShifter() noexcept
{
    const int cap = (int) outRing[0].size();
    const int scratch = outputScratch.getNumSamples();
    for (int avail = stretch->available(); avail > 0; avail = stretch->available())
    {
        const int k = std::min (avail, scratch);
        float* out[2] = { outputScratch.getWritePointer (0), outputScratch.getWritePointer (1) };
        const int got = (int) stretch->retrieve (out, (size_t) k);
        // Stops if nothing was delivered despite the reported amount; otherwise the loop could
        // spin on the audio thread.
        if (got <= 0)
            break;
        int from = 0;
        // The start delay is dropped first, then samples owed from shortfalls. With 512 received,
        // 200 to discard and 100 owed, storing begins at index 300 and 212 samples enter the ring.
        const int skip = std::min (got, toDiscard);
        toDiscard -= skip;
        from += skip;
        const int skipOwed = std::min (got - from, owed);
        owed -= skipOwed;
        from += skipOwed;
        // The bound on outCount keeps new samples from overwriting those not yet played.
        for (int i = from; i < got && outCount < cap; ++i)
        {
            const int p = (outRead + outCount) % cap;
            outRing[0][(size_t) p] = outputScratch.getSample (0, i);
            outRing[1][(size_t) p] = outputScratch.getSample (1, i);
            ++outCount;
        }
    }
}

} // namespace veskdaw
