#pragma once
// The four-band equaliser: a low shelf, two peaking mids and a high shelf.
//
// Parameter IDs (and names) in the plugin's order:
//   "Low-pass freq"  20..20000 Hz   "Low-pass gain"  -20..20 dB   "Low-pass Q"  0.1..4
//   "Mid freq 1"     20..20000 Hz   "Mid gain 1"     -20..20 dB   "Mid Q 1"     0.1..4
//   "Mid freq 2"     20..20000 Hz   "Mid gain 2"     -20..20 dB   "Mid Q 2"     0.1..4
//   "High-pass freq" 20..20000 Hz   "High-pass gain" -20..20 dB   "High-pass Q" 0.1..4
// Despite the names, the low and high bands are shelves: a shelf's gain is
// reached well below (low) or above (high) its frequency and half of it (in
// dB) sits at the frequency. A mid band boosts or cuts its gain exactly at
// its frequency, Q setting the width. A band at 0 dB is skipped, so the
// plugin at its defaults passes audio unchanged, bit for bit.

#include "engine/model/Plugin.h"

#include <array>

namespace engine
{
/** Second-order section (transposed direct form II, double precision). */
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;   // a0 normalised to 1

    enum class Shape { lowShelf, peak, highShelf };
    /** Audio EQ cookbook coefficients; freq is limited below Nyquist. */
    static Biquad design (Shape, double sampleRate, double freq, double gainDb, double q) noexcept;
    /** Magnitude of the response at a frequency (for tests and drawing). */
    double magnitudeAt (double freq, double sampleRate) const noexcept;
};

class EqualiserPlugin : public Plugin
{
public:
    static const char* xmlTypeName;   // "4bandEq"
    explicit EqualiserPlugin (PluginCreationInfo);
    ~EqualiserPlugin() override;

    juce::String getName() const override { return "4-Band Equaliser"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() override;
    void applyToBuffer (const PluginRenderContext&) override;
    /** Resting once every band's filter memory has fallen below -180 dB. */
    bool isAtRest() const noexcept override;

    AutomatableParameter* lowFreq = nullptr;
    AutomatableParameter* lowGain = nullptr;
    AutomatableParameter* lowQ = nullptr;
    AutomatableParameter* midFreq1 = nullptr;
    AutomatableParameter* midGain1 = nullptr;
    AutomatableParameter* midQ1 = nullptr;
    AutomatableParameter* midFreq2 = nullptr;
    AutomatableParameter* midGain2 = nullptr;
    AutomatableParameter* midQ2 = nullptr;
    AutomatableParameter* highFreq = nullptr;
    AutomatableParameter* highGain = nullptr;
    AutomatableParameter* highQ = nullptr;

    /** Combined magnitude in dB at a frequency for the current values. */
    double getResponseDb (double freq) const;

private:
    struct Band
    {
        Biquad::Shape shape = Biquad::Shape::peak;
        AutomatableParameter* freq = nullptr;
        AutomatableParameter* gain = nullptr;
        AutomatableParameter* q = nullptr;
        double f = 0, g = 0, qv = 0;          // values the coefficients were made for
        Biquad coeffs;
        std::array<std::array<double, 2>, 2> z {};   // per channel TDF-II state
        bool active = false;
    };
    std::array<Band, 4> bands;
    double sampleRate = 44100.0;
    bool primed = false;

    void processBand (Band&, juce::AudioBuffer<float>&, int start, int num) noexcept;
};

} // namespace engine
