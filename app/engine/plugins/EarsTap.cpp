/*
 * Measures the audio passing through tap plugins and writes the levels as JSON lines. On the audio
 * thread applyToBuffer stores the transport position and copies interleaved stereo into the tap's
 * FIFO; one shared background writer drains the FIFOs, has an EarsMeter turn the samples into a
 * frame, and appends it to the tap's file. The writer starts with the first tap attached and stops
 * with the last one detached. Its lock guards the tap list and is not taken by the audio thread,
 * which only rings a futex bell when the writer dozes.
 */
#include "EarsTap.h"
#include <song/RunSettings.h>

#include <song/PayloadRoot.h>

#include <engine/model/Engine.h>

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace veskdaw
{
namespace
{
// The 1e-12 keeps the logarithm finite: silence gives -240 dB, and 1.0 gives 0 dB.
double toDb (double v) { return 20.0 * std::log10 (v + 1.0e-12); }

//==============================================================================
// File side: line counts per frame file, appends and trims.
struct FileBook
{
    // Held through a whole append, trim included, so the count and the file change together when
    // taps share a path.
    std::mutex lock;
    std::map<juce::String, int> lineCounts;   // by full path; absent = not read yet
};

FileBook& fileBook()
{
    static FileBook book;
    return book;
}

int countLines (const juce::File& f)
{
    if (! f.existsAsFile())
        return 0;
    juce::StringArray lines;
    lines.addLines (f.loadFileAsString());
    lines.removeEmptyStrings (false);
    return lines.size();
}

// Keeps the last `keep` lines by writing a sibling file and moving it over the original. `count`
// changes only when both steps succeed, so after a failure the next append tries again.
void trimTo (const juce::File& f, int keep, int& count)
{
    juce::StringArray lines;
    lines.addLines (f.loadFileAsString());
    lines.removeEmptyStrings (false);
    if (lines.size() > keep)
        lines.removeRange (0, lines.size() - keep);
    const auto temp = f.getSiblingFile (f.getFileName() + ".trim-" + juce::String (juce::Time::currentTimeMillis()));
    if (temp.replaceWithText (lines.joinIntoString ("\n") + (lines.isEmpty() ? "" : "\n"), false, false, "\n")
        && temp.moveFileTo (f))
        count = lines.size();
    else
        temp.deleteFile();
}

//==============================================================================
// The writer's doorbell. While no tap has heard anything the writer dozes
// on a futex word until the next silent frame is due; the first block a tap
// is fed after that rings it, once (one atomic exchange on every other
// block, no lock).
std::atomic<juce::uint32> bell { 0 };
std::atomic<int> dozing { 0 };
std::atomic<juce::uint64> cycles { 0 };
std::atomic<int> idlePaceMs { 1000 };

void ringBell() noexcept
{
    // The count must change before the wake: a writer that has read the old value but isn't asleep
    // yet is then turned away by the futex instead of sleeping past the ring.
    bell.fetch_add (1);
    syscall (SYS_futex, reinterpret_cast<juce::uint32*> (&bell), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

//==============================================================================
struct TapSlot
{
    // Not owned: the tap must be detached before it is destroyed, as its destructor does.
    EarsTapPlugin* tap = nullptr;
    EarsMeter meter;
    std::vector<float> scratch = std::vector<float> (EarsTapPlugin::fifoSize, 0.0f);
    int measured = 0;
};

class Writer : private juce::Thread
{
public:
    Writer() : juce::Thread ("veskdaw-ears") {}
    ~Writer() override { stop(); }

    // A second attach of the same tap returns early, so a tap has one slot and its FIFO one
    // reader.
    void attach (EarsTapPlugin& tap)
    {
        {
            std::lock_guard<std::mutex> l (lock);
            for (auto& s : taps)
                if (s->tap == &tap)
                    return;
            auto slot = std::make_unique<TapSlot>();
            slot->tap = &tap;
            taps.push_back (std::move (slot));
        }
        if (! isThreadRunning())
            startThread (juce::Thread::Priority::background);
    }

    // Once the lock has been taken here no cycle still uses the tap, so the caller may destroy it.
    // The thread is stopped only after the lock is released: a cycle waiting for that lock could
    // not end, and stopThread would sit out its timeout.
    void detach (EarsTapPlugin& tap)
    {
        bool none = false;
        {
            std::lock_guard<std::mutex> l (lock);
            taps.erase (std::remove_if (taps.begin(), taps.end(), [&] (auto& s) { return s->tap == &tap; }), taps.end());
            none = taps.empty();
        }
        if (none)
            stop();
    }

    bool running() const { return isThreadRunning(); }

    /** One drain-and-write round; true when any tap had audio. */
    bool cycle()
    {
        cycles.fetch_add (1, std::memory_order_relaxed);
        bool fed = false;
        // Held for the whole round, file writes included. It also guards lastSilent and lets
        // runCycleNow be called beside the thread.
        std::lock_guard<std::mutex> l (lock);
        const auto nowMs = juce::Time::currentTimeMillis();
        std::map<juce::String, EarsTapPlugin*> quietFiles;   // files no tap fed this cycle
        std::map<juce::String, bool> fedFiles;

        for (auto& slot : taps)
        {
            auto& tap = *slot->tap;
            const auto path = tap.getEarsFile().getFullPathName();
            if (path.isEmpty())
                continue;

            const double rate = tap.tapSampleRate.load();
            // Only on a change, because setSampleRate replaces the filters with new ones.
            if (rate > 0.0 && rate != slot->meter.getSampleRate())
                slot->meter.setSampleRate (rate);

            // take everything the FIFO holds
            int got = 0;
            {
                // The ring may wrap, so the samples come in up to two runs, laid end to end in
                // `scratch`. Leaving the scope marks them as read and gives the room back to the
                // audio thread.
                const auto scope = tap.tapFifo.read (tap.tapFifo.getNumReady());
                if (scope.blockSize1 > 0)
                    std::copy_n (tap.tapRing.data() + scope.startIndex1, scope.blockSize1, slot->scratch.data());
                if (scope.blockSize2 > 0)
                    std::copy_n (tap.tapRing.data() + scope.startIndex2, scope.blockSize2, slot->scratch.data() + scope.blockSize1);
                got = scope.blockSize1 + scope.blockSize2;
            }

            EarsFrame f;
            f.t = (double) nowMs / 1000.0;
            f.beat = tap.tapBeat.load();
            f.sec = tap.tapEditSeconds.load();
            f.playing = tap.tapPlaying.load();
            f.xruns = std::max (0, tap.deviceXruns.load());
            f.cpu = tap.deviceCpu.load();
            // `got` counts floats, two a frame: 8820 floats are 4410 frames, or 100 ms at 44.1
            // kHz. With fewer than two frames the tap counts as quiet.
            if (slot->meter.measure (slot->scratch.data(), got / 2, f))
            {
                fed = true;
                fedFiles[path] = true;
                EarsWriter::appendLine (tap.getEarsFile(), formatEarsLine (f));
                if (tap.tapDebug && (slot->measured++ % 10) == 0)
                    std::fprintf (stderr, "[ears] beat=%.1f rms=%.1f peak=%.1f bands=%.0f/%.0f/%.0f/%.0f playing=%d\n", f.beat,
                                  (f.rmsDb[0] + f.rmsDb[1]) / 2.0, std::max (f.peakDb[0], f.peakDb[1]), f.bandsDb[0],
                                  f.bandsDb[1], f.bandsDb[2], f.bandsDb[3], f.playing ? 1 : 0);
            }
            else
                quietFiles[path] = &tap;
        }

        // one silent frame a second for a file that no tap fed
        for (auto& [path, tap] : quietFiles)
        {
            // Taps may share a file, so a quiet one must not add a silent frame beside another's
            // measured one.
            if (fedFiles.count (path) > 0)
                continue;
            auto& last = lastSilent[path];
            if (last != 0 && nowMs - last < 1000)
                continue;
            last = nowMs;
            EarsFrame f;
            f.t = (double) nowMs / 1000.0;
            f.beat = tap->tapBeat.load();
            f.sec = tap->tapEditSeconds.load();
            f.playing = false;
            f.xruns = std::max (0, tap->deviceXruns.load());
            f.cpu = tap->deviceCpu.load();
            EarsWriter::appendLine (tap->getEarsFile(), formatEarsLine (f));
        }
        return fed;
    }

private:
    std::mutex lock;
    std::vector<std::unique_ptr<TapSlot>> taps;
    std::map<juce::String, juce::int64> lastSilent;

    // The exit flag goes up before the bell, so a woken writer finds it set. The bell is needed
    // because a dozing writer sleeps on the futex, which JUCE's own thread notification doesn't
    // wake.
    void stop()
    {
        signalThreadShouldExit();
        ringBell();
        stopThread (2000);
    }

    bool anyTapHolds()
    {
        std::lock_guard<std::mutex> l (lock);
        for (auto& slot : taps)
            if (slot->tap->tapFifo.getNumReady() > 0)
                return true;
        return false;
    }

    // Sleeps up to ms, or until a tap is fed or the thread is told to end.
    void doze (int ms)
    {
        // The bell is read first, `dozing` is set next and the FIFOs are checked last. A block
        // published before the check is found by it; one published later sees `dozing` and rings.
        // If that ring comes before the wait, the bell no longer equals `rung` and the wait
        // returns at once.
        const auto rung = bell.load();
        dozing.store (1);
        if (! anyTapHolds() && ! threadShouldExit())
        {
            // 1500 ms becomes 1 s and 500000000 ns.
            timespec timeout { ms / 1000, (long) (ms % 1000) * 1000000L };
            syscall (SYS_futex, reinterpret_cast<juce::uint32*> (&bell), FUTEX_WAIT_PRIVATE, rung, &timeout, nullptr, 0);
        }
        dozing.store (0);
    }

    void run() override
    {
        // every 100 ms while audio comes; once a second (the silent frame's
        // pace) while none does, woken early by the first block that does
        bool fed = true;
        while (! threadShouldExit())
        {
            if (fed)
                wait (100);
            else
                doze (idlePaceMs.load (std::memory_order_relaxed));
            if (! threadShouldExit())
                fed = cycle();
        }
    }
};

Writer& writer()
{
    fileBook();   // made first, so it outlives the writer at exit
    static Writer w;
    return w;
}
} // namespace

//==============================================================================
juce::String formatEarsLine (const EarsFrame& f)
{
    // snprintf cuts an overlong line at the buffer's end; appendLine puts back a newline lost that
    // way.
    char buf[420];
    std::snprintf (buf, sizeof (buf),
                   "{\"t\":%.2f,\"beat\":%.2f,\"sec\":%.2f,\"playing\":%s,\"rms_db\":[%.1f,%.1f],\"peak_db\":[%.1f,%.1f],"
                   "\"dbtp_q\":%.1f,\"bands_db\":[%.1f,%.1f,%.1f,%.1f],\"crest_db\":%.1f,\"xruns\":%d,\"cpu\":%.2f}\n",
                   f.t, f.beat, f.sec, f.playing ? "true" : "false", f.rmsDb[0], f.rmsDb[1], f.peakDb[0], f.peakDb[1], f.dbtp,
                   f.bandsDb[0], f.bandsDb[1], f.bandsDb[2], f.bandsDb[3], f.crestDb, f.xruns, f.cpu);
    return juce::String (buf);
}

// Builds four bands that meet near 250, 800 and 4000 Hz. Each band-pass is centred on the
// geometric mean of its edges: sqrt(250 * 800) is about 447 and sqrt(800 * 4000) about 1789.
void EarsMeter::setSampleRate (double r)
{
    rate = r;
    const double pi2 = 2.0 * juce::MathConstants<double>::pi;
    auto make = [r, pi2] (int kind, double hz, double d) {
        // `d` is twice the filter's Q. For a band-pass Q is centre over width: 447 / 550 is about
        // 0.81, hence 1.62. The 1.414 of the outer bands is a Q of 0.707, flat up to the corner.
        const double w = pi2 * hz / r, cw = std::cos (w), alpha = std::sin (w) / d, a0 = 1.0 + alpha;
        Biquad q;
        if (kind == 0)        // low-pass
        {
            q.b0 = (1.0 - cw) / 2.0; q.b1 = 1.0 - cw; q.b2 = (1.0 - cw) / 2.0;
        }
        else if (kind == 1)   // band-pass, 0 dB peak
        {
            q.b0 = alpha; q.b1 = 0.0; q.b2 = -alpha;
        }
        else                  // high-pass
        {
            q.b0 = (1.0 + cw) / 2.0; q.b1 = -(1.0 + cw); q.b2 = (1.0 + cw) / 2.0;
        }
        q.a1 = -2.0 * cw;
        q.a2 = 1.0 - alpha;
        q.b0 /= a0; q.b1 /= a0; q.b2 /= a0; q.a1 /= a0; q.a2 /= a0;
        return q;
    };
    bands = { make (0, 250.0, 1.414), make (1, 447.0, 1.62), make (1, 1789.0, 1.12), make (2, 4000.0, 1.414) };
}

// Fills only the level fields of `f`; time, transport and device fields are the caller's. When it
// returns false `f` is untouched. A meter that was never given a rate assumes 44.1 kHz.
bool EarsMeter::measure (const float* x, int frames, EarsFrame& f)
{
    if (frames < 2)
        return false;
    if (rate <= 0.0)
        setSampleRate (44100.0);

    double sumL = 0, sumR = 0, peakL = 0, peakR = 0, tp = 0, prevL = 0, prevR = 0;
    double bandSum[4] {};
    for (int i = 0; i < frames; ++i)
    {
        const double l = x[2 * i], r = x[2 * i + 1];
        sumL += l * l;
        sumR += r * r;
        peakL = std::max (peakL, std::abs (l));
        peakR = std::max (peakR, std::abs (r));
        tp = std::max ({ tp, std::abs (l), std::abs (r), std::abs ((prevL + l) / 2.0), std::abs ((prevR + r) / 2.0) });
        prevL = l;
        prevR = r;
        // The bands hear the mid signal, so opposite channels cancel: 0.5 and -0.5 give 0 here,
        // though both still count in the RMS and peak.
        const double mid = (l + r) / 2.0;
        for (int b = 0; b < 4; ++b)
        {
            const double y = bands[(size_t) b].process (mid);
            bandSum[b] += y * y;
        }
    }
    f.rmsDb[0] = toDb (std::sqrt (sumL / frames));
    f.rmsDb[1] = toDb (std::sqrt (sumR / frames));
    f.peakDb[0] = toDb (peakL);
    f.peakDb[1] = toDb (peakR);
    f.dbtp = toDb (tp);
    for (int b = 0; b < 4; ++b)
        f.bandsDb[b] = toDb (std::sqrt (bandSum[b] / frames));
    // A full-scale sine in both channels peaks at 0 dB with an RMS near -3 dB, so its crest is
    // about 3 dB.
    f.crestDb = toDb (std::max (peakL, peakR)) - (f.rmsDb[0] + f.rmsDb[1]) / 2.0;
    return true;
}

//==============================================================================
void EarsWriter::appendLine (const juce::File& file, const juce::String& line)
{
    auto& book = fileBook();
    std::lock_guard<std::mutex> l (book.lock);
    const auto path = file.getFullPathName();
    auto it = book.lineCounts.find (path);
    if (it == book.lineCounts.end())
        it = book.lineCounts.emplace (path, countLines (file)).first;
    // Checked before the append, so a file may reach maxLines + 1 lines; the next call cuts it to
    // keptLines and then adds its own.
    if (it->second > maxLines)
        trimTo (file, keptLines, it->second);

    const auto text = line.endsWithChar ('\n') ? line : line + "\n";
    // Opened anew for each line, so that after a trim has moved another file to this path the line
    // goes to that one. O_APPEND puts the write at the file's current end.
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;   // the frame is lost; nothing is reported
    const auto* bytes = text.toRawUTF8();
    const auto size = (ssize_t) text.getNumBytesAsUTF8();
    if (::write (fd, bytes, (size_t) size) == size)
        ++it->second;
    ::close (fd);
}

// Runs on the caller's thread, whether or not the writer's own thread is running.
void EarsWriter::runCycleNow() { writer().cycle(); }
juce::uint64 EarsWriter::cyclesRun() { return cycles.load (std::memory_order_relaxed); }
bool EarsWriter::isRunning() { return writer().running(); }
// Sets how long the writer dozes, from its next doze on. Silent frames still keep at least a
// second apart, as cycle() checks that by the clock.
void EarsWriter::setIdlePace (int ms) { idlePaceMs.store (juce::jmax (1, ms)); }

//==============================================================================
EarsTapPlugin::EarsTapPlugin (engine::PluginCreationInfo info) : Plugin (info) {}

// Covers a tap destroyed without deinitialise; after one, `attached` is false and the writer is
// left alone.
EarsTapPlugin::~EarsTapPlugin()
{
    stopTimer();
    if (attached)
        writer().detach (*this);
}

// The rate, the file and the first device figures are set before attach, since the writer may read
// them as soon as the tap is in its list.
void EarsTapPlugin::initialise (const engine::PluginInitialisationInfo& info)
{
    tapSampleRate = info.sampleRate;
    tapDebug = veskdaw::runSettings().has ("VESKDAW_EARS_DEBUG");
    const auto folder = exchangeDir();   // VESKDAW_IPC, else the payload root's agent/ipc
    folder.createDirectory();
    earsFile = folder.getChildFile ("ears.jsonl");

    sampleDeviceStats();
    startTimer (100);
    writer().attach (*this);
    attached = true;

    if (tapDebug)
        std::fprintf (stderr, "[ears] tap up fs=%.0f ring=%d -> %s\n", info.sampleRate, fifoSize,
                      earsFile.getFullPathName().toRawUTF8());
}

void EarsTapPlugin::deinitialise()
{
    stopTimer();
    if (attached)
        writer().detach (*this);
    attached = false;
}

void EarsTapPlugin::sampleDeviceStats()
{
    auto& dm = edit.engine.getDeviceManager();
    deviceXruns = std::max (0, dm.getXRunCount());
    deviceCpu = dm.getCpuUsage();
}

// Only reads the buffer, so the audio passes unchanged. It doesn't wait for the writer: what the
// FIFO can't take is dropped.
void EarsTapPlugin::applyToBuffer (const engine::PluginRenderContext& c)
{
    auto* buffer = c.destBuffer;
    if (buffer == nullptr || c.bufferNumSamples <= 0 || buffer->getNumChannels() <= 0)
        return;

    // Stored before the room check, so the position stays current even when the samples are
    // dropped.
    tapPlaying = c.isPlaying || c.isRendering;
    tapEditSeconds = c.editTime.start;
    tapBeat = c.editBeats.start;

    // Whole frames only, so left and right stay in step: with 301 floats free, 150 frames go in
    // and the rest of the block is lost.
    const int frames = std::min (c.bufferNumSamples, tapFifo.getFreeSpace() / 2);
    if (frames <= 0)
        return;
    const float* left = buffer->getReadPointer (0, c.bufferStartSample);
    // With one channel the index is 0, so a mono signal is written to both sides.
    const float* right = buffer->getReadPointer (std::min (buffer->getNumChannels(), 2) - 1, c.bufferStartSample);
    {
        const auto scope = tapFifo.write (frames * 2);
        auto put = [&] (int start, int size, int fromFloat) {
            for (int k = 0; k < size; ++k)
            {
                // Counts floats across both runs, so a frame may be split by the ring's end. If
                // the first run holds 3 floats it takes L0, R0, L1, and the second starts at 3
                // with R1.
                const int s = fromFloat + k;
                tapRing[(size_t) (start + k)] = (s & 1) ? right[s / 2] : left[s / 2];
            }
        };
        put (scope.startIndex1, scope.blockSize1, 0);
        put (scope.startIndex2, scope.blockSize2, scope.blockSize1);
    }
    // The bell only once the block is in the FIFO for the writer to find (the
    // write is published as its scope ends): rung before that, the woken
    // writer could find nothing and doze again past the block. The ordered
    // load pairs with the writer's store of `dozing` before it looks.
    if (dozing.load() != 0 && dozing.exchange (0) != 0)
        ringBell();
}

} // namespace veskdaw
