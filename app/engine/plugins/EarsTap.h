#pragma once
// The analysis tap ("earsTap"): a pass-through plugin at the end of the master
// chain that lets the producer hear the mix. The audio thread copies the
// master output into a lock-free FIFO; one writer thread for the whole
// process, "veskdaw-ears", drains every tap's FIFO every 100 ms while audio
// comes (and sleeps until a tap is fed or a silent frame is due while none
// does), measures
// levels, peaks, a quick true peak, four bands and the crest factor, and
// appends one JSON line (a frame) per measurement to `ears.jsonl` in the
// exchange folder (VESKDAW_IPC, else the payload root's agent/ipc) - the file
// the main window's poll (EarsPoll.h) reads.
//
// The file. Only the writer thread touches it: each line is appended whole in
// one write to a file opened for appending, so taps of several edits never
// mix their lines, and only the writer trims it: past 2,000 lines the newest
// 1,500 are written to a temporary file that then replaces the frame file.
// While no audio reaches any tap, one silent frame a second is written.
//
// Threads. initialise/deinitialise (message thread) attach the tap to and
// detach it from the writer; the writer runs while any tap is attached.
// applyToBuffer (audio thread) does three atomic stores (the beat comes from
// the render context) and a sample copy, and rings the dozing writer's futex
// once when audio comes back: no lock, allocation or file work. The
// device's xrun count and CPU load are sampled on the message thread (a
// 100 ms timer) into atomics that the writer reads.

#include <engine/model/Edit.h>
#include <engine/model/Plugin.h>

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace veskdaw
{

/** One measurement, as written into a frame line. */
struct EarsFrame
{
    double t = 0.0;       // wall clock, seconds since 1970
    double beat = 0.0;    // edit beat (beats of the meter's denominator)
    double sec = 0.0;     // edit time
    bool playing = false;
    double rmsDb[2] { -120.0, -120.0 };
    double peakDb[2] { -120.0, -120.0 };
    double dbtp = -120.0;
    double bandsDb[4] { -120.0, -120.0, -120.0, -120.0 };
    double crestDb = 0.0;
    int xruns = 0;
    double cpu = 0.0;
};

/** The frame as one JSON line without spaces, ending in a line feed. */
juce::String formatEarsLine (const EarsFrame&);

/** The measuring half of the writer: four cookbook biquads (250 Hz low-pass,
    447 Hz and 1,789 Hz band-pass, 4 kHz high-pass on the mid signal) whose
    states carry over between measurements, and the level sums. */
class EarsMeter
{
public:
    void setSampleRate (double rate);
    double getSampleRate() const noexcept { return rate; }
    /** Measures `frames` interleaved stereo frames into `f` (levels only).
        False, with `f` untouched, for fewer than 2 frames. */
    bool measure (const float* interleaved, int frames, EarsFrame& f);

private:
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
        double process (double x) noexcept
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    double rate = 0.0;
    std::array<Biquad, 4> bands;
};

class EarsTapPlugin : public engine::Plugin, private juce::Timer
{
public:
    static inline const char* xmlTypeName = "earsTap";
    static engine::Plugin::Ptr create (engine::PluginCreationInfo info) { return new EarsTapPlugin (info); }

    static constexpr int fifoSize = 65536;

    explicit EarsTapPlugin (engine::PluginCreationInfo);
    ~EarsTapPlugin() override;

    juce::String getSelectableDescription() override { return "EarsTap"; }
    juce::String getName() const override { return "EarsTap"; }
    juce::String getPluginType() override { return xmlTypeName; }

    void initialise (const engine::PluginInitialisationInfo&) override;
    void deinitialise() override;
    void applyToBuffer (const engine::PluginRenderContext&) override;
    /** A pass-through: while the graph rests no audio reaches the tap, and the
        writer keeps the file's once-a-second silent frame. */
    bool isAtRest() const noexcept override { return true; }

    /** The frame file this tap writes (set at initialise). */
    juce::File getEarsFile() const { return earsFile; }

    /** Message thread: reads the device's xrun count and CPU load (the timer's work). */
    void sampleDeviceStats();

    // Shared with the writer thread -------------------------------------------
    juce::AbstractFifo tapFifo { fifoSize };
    std::vector<float> tapRing = std::vector<float> (fifoSize, 0.0f);
    std::atomic<double> tapSampleRate { 44100.0 };
    std::atomic<double> tapEditSeconds { 0.0 };
    std::atomic<double> tapBeat { 0.0 };
    std::atomic<bool> tapPlaying { false };
    std::atomic<int> deviceXruns { 0 };
    std::atomic<double> deviceCpu { 0.0 };
    bool tapDebug = false;

private:
    juce::File earsFile;
    bool attached = false;

    // Fresh figures while the tap hears a song playing; once a second at rest.
    void timerCallback() override
    {
        sampleDeviceStats();
        const int wanted = tapPlaying.load() ? 100 : 1000;
        if (getTimerInterval() != wanted)
            startTimer (wanted);
    }
};

/** The process-wide frame writer behind every tap. */
namespace EarsWriter
{
    /** Lines a frame file may reach before it is cut, and the lines kept. */
    constexpr int maxLines = 2000, keptLines = 1500;

    /** Appends one whole line (ending in a line feed) in a single write,
        trimming the file first when it has grown past maxLines. Only the
        writer thread calls this in the program; public for tests. */
    void appendLine (const juce::File& file, const juce::String& line);

    /** Runs one drain-and-write cycle now on the calling thread (tests, and
        the thread's own loop). */
    void runCycleNow();

    /** True while the writer thread runs. */
    bool isRunning();

    /** Drain-and-write rounds run so far, by the thread or runCycleNow (tests). */
    juce::uint64 cyclesRun();

    /** The longest the writer dozes while no tap hears anything (1000 ms, the
        silent frame's pace). Tests lengthen it so that a wake can only come
        from a block. Takes effect from the next doze. */
    void setIdlePace (int ms);
}

} // namespace veskdaw
