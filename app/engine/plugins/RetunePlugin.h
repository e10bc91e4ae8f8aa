#pragma once
// The live pitch-correction effect ("veskRetune", the effect entry
// "fx_retune"). It detects the pitch of the audio passing through it (a
// YIN-style tracker on a half-rate mono copy), picks the nearest note the
// song allows at the play position (a chord tone of the half beat, else a key
// note) and shifts the audio toward it with Rubber Band in real-time mode,
// formants preserved. The ratio glides at the retune time and is scaled by
// the amount; it never moves more than seven semitones either way.
//
// Latency. Rubber Band's real-time output arrives in bursts; the effect pads
// the shifter's start, drops its start delay and plays its output through a
// fixed delay long enough that a burst is never late, so the whole effect is
// a pure delay of getLatencySamples() samples at ratio 1 (the tests measure
// it). latencySecondsFor / latencyText give the same figure before a plugin
// exists, for text shown to the user.
//
// Threads. setParams, setContext, parseGrid and state restores run on the
// message thread, setContext only while the edit is being built. initialise
// runs on the message thread while the plugin is not rendering and does all
// allocation; applyToBuffer never allocates, locks or logs.

#include <engine/model/Edit.h>
#include <engine/model/Plugin.h>
#include <engine/model/Tempo.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace RubberBand { class RubberBandStretcher; }

namespace veskdaw
{

class RetunePlugin : public engine::Plugin
{
public:
    static inline const char* xmlTypeName = "veskRetune";
    static engine::Plugin::Ptr create (engine::PluginCreationInfo info) { return new RetunePlugin (info); }

    explicit RetunePlugin (engine::PluginCreationInfo);
    ~RetunePlugin() override;

    juce::String getSelectableDescription() override { return "VeskRetune"; }
    juce::String getName() const override { return "VeskRetune"; }
    juce::String getPluginType() override { return xmlTypeName; }

    void initialise (const engine::PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) override;
    int getLatencySamples() override { return latencySamples; }
    double getLatencySeconds() const noexcept { return latencySamples / sampleRate; }
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    // Message thread --------------------------------------------------------------
    /** "amount" (0..1) and "retuneMs" (0..400) of an effect entry's params; other names are ignored. */
    void setParams (const std::map<juce::String, float>& params);
    /** Grid text (see RetuneGrid.h) and key (root -1: no key); then parseGrid(). */
    void setContext (const juce::String& gridText, int keyRoot, bool minor);
    /** Cells from the grid text and the key mask from the key. */
    void parseGrid();

    // Pure pieces, public for tests ------------------------------------------------
    /** Splits at every ","; each piece read like a leading integer (no digits: 0), low 16 bits kept. */
    static std::vector<std::uint16_t> parseGridText (const juce::String&);
    /** Major or natural-minor scale of the root as a pitch-class mask; 0 for a negative root. */
    static std::uint16_t keyMaskFor (int root, bool minor);
    /** Nearest note within eleven semitones and MIDI 24..108 whose class `keyMask | cell`
        allows (all classes when that is 0); a key note that is no chord tone of a
        non-zero cell costs 0.6 more. Ties go to the lower note; -1 when none. */
    static int chooseNote (double midi, std::uint16_t cell, std::uint16_t keyMask);
    /** (target / f0) ^ amount (amount held to 0..1), held to 2^(-7/12) .. 2^(7/12). */
    static double desiredRatio (double f0, int note, float amount);
    /** The latency of a plugin initialised at this rate and block size. */
    static double latencySecondsFor (double sampleRate, int blockSize);
    /** "~105ms" for the latency at this rate and block size (whole milliseconds). */
    static juce::String latencyText (double sampleRate, int blockSize);

    /** The note chosen for a MIDI pitch at an engine beat (grid cell, then key). */
    int nearestAllowed (double midi, double beat) const;
    /** Detected fundamental (Hz, 0 for none) of the analysis history, with its confidence. */
    float yin (float& confidence);

    // Readings for tests and the debug trace (written by the audio thread) -----------
    double getRatio() const noexcept { return ratioSeen.load (std::memory_order_relaxed); }
    float getLastF0() const noexcept { return f0Seen.load (std::memory_order_relaxed); }
    int getLastTarget() const noexcept { return targetSeen.load (std::memory_order_relaxed); }
    /** The edit beat the last block started at (the grid is read there). */
    double getLastBeat() const noexcept { return beatSeen.load (std::memory_order_relaxed); }
    /** Samples the shifter delivered too late (zeros played instead); 0 in normal use. */
    int getUnderrunSamples() const noexcept { return underruns.load (std::memory_order_relaxed); }

    const std::vector<std::uint16_t>& getGridCells() const noexcept { return gridCells; }
    std::uint16_t getKeyMask() const noexcept { return keyMask; }

    juce::CachedValue<float> amount, retuneMs;
    juce::CachedValue<int> keyRoot, keyMinor;
    juce::CachedValue<juce::String> grid;
    engine::AutomatableParameter* amountParam = nullptr;
    engine::AutomatableParameter* retuneMsParam = nullptr;

private:
    static constexpr int ringSize = 4096;
    static constexpr int window = 768;

    std::unique_ptr<RubberBand::RubberBandStretcher> stretch;
    juce::AudioBuffer<float> inputScratch, outputScratch;
    std::vector<float> analysisRing, yinBuf;
    std::vector<double> cmnd;
    int ringPos = 0;
    int analysisPhase = 0;   // 0: the next sample goes into the analysis ring
    static constexpr int detectEvery = 256;
    int sinceDetect = detectEvery;
    float lastF0 = 0.0f, lastConfidence = 0.0f;
    double sampleRate = 44100.0;
    double ratio = 1.0;
    int latencySamples = 0;
    int chunk = 512;   // largest piece handed to the shifter at once
    std::vector<std::uint16_t> gridCells;
    std::uint16_t keyMask = 0;

    // Output delay line: the shifter's output waits here for its fixed latency.
    std::vector<float> outRing[2];
    int outRead = 0, outCount = 0;
    int toDiscard = 0;     // the shifter's start delay still to drop
    int owed = 0;          // samples played as zeros that the shifter still owes

    std::atomic<double> ratioSeen { 1.0 };
    std::atomic<float> f0Seen { 0.0f };
    std::atomic<int> targetSeen { -1 };
    std::atomic<double> beatSeen { 0.0 };
    std::atomic<int> underruns { 0 };

    void processChunk (float* const* dest, int numChannels, int n, double beat) noexcept;
    void drainShifter() noexcept;
    // The shifter's output lags its input by up to twice its start delay plus
    // a few dozen samples, whatever the block size and however the ratio jumps.
    static int fixedDelayFor (int startDelay, int /*chunk*/) noexcept { return 2 * startDelay + 256; }
};

} // namespace veskdaw
