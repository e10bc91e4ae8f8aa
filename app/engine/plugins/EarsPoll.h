#pragma once
// The main window's sampling of the analysis tap's frame file: it lights a
// warning chip when the audio device reports fresh xruns or a high CPU load.
// Headless: the window owns one, calls poll() every 4th UI tick and repaints
// the chip when poll() says so; chipText() is what the chip shows.

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace veskdaw
{

class EarsPoll
{
public:
    /** `file` is the frame file (the exchange folder's ears.jsonl, or the file
        named by VESKDAW_EARS_E2E); its present size counts as already seen.
        With `probe` set, chip changes print "EARSCHIP ..." lines. */
    explicit EarsPoll (juce::File file, bool probe = false);

    /** The window's poll of the exchange folder: the probe is on while
        VESKDAW_EARS_E2E is set, and the file is `frameFile` of its value. */
    static std::unique_ptr<EarsPoll> forExchange (const juce::File& exchangeDir);
    /** The exchange folder's ears.jsonl, or the file a probe value naming a
        path (one holding a '/') points at. */
    static juce::File frameFile (const juce::File& exchangeDir, const juce::String& probeValue);

    /** One sample of the file at millisecond counter `nowMs`; true when the
        chip changed and should be repainted. */
    bool poll (juce::uint32 nowMs);

    /** "XRUN n" while fresh xruns are held, else "CPU p%" while the load is
        above 0.85, else empty. */
    juce::String chipText (juce::uint32 nowMs) const;

    bool isChipLit() const noexcept { return chipLit; }
    int getFreshXruns() const noexcept { return freshXruns; }
    double getCpu() const noexcept { return cpu; }
    juce::uint32 getHoldUntil() const noexcept { return holdUntil; }
    // What the chip is drawn from: the fresh xruns, the load (0..1) and the
    // end of the xruns' hold (millisecond counter).
    struct Reading
    {
        int freshXruns = 0;
        float cpu = 0;
        juce::uint32 holdUntil = 0;
    };
    Reading reading() const noexcept { return { freshXruns, (float) cpu, holdUntil }; }

    static constexpr double cpuLimit = 0.85;
    static constexpr juce::uint32 holdMs = 8000;
    static constexpr juce::int64 tailBytes = 500;

    /** Where probe lines go (standard output, flushed, by default). */
    std::function<void (const juce::String&)> onProbeLine;

private:
    juce::File file;
    juce::int64 lastSize = 0;
    int lastXruns = -1;
    double cpu = 0.0;
    bool chipLit = false;
    int freshXruns = 0;
    juce::uint32 holdUntil = 0;
    bool probe = false;

    void probeLine (const juce::String&);
};

} // namespace veskdaw
