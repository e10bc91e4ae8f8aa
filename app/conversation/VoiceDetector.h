#pragma once
// The level detector behind voice mode: 24 ticks a second it looks at the
// newest bytes of the running take file (raw 16 kHz mono s16le), finds where
// an utterance starts (five loud ticks in a row, with 0.75 s of pre-roll) and
// ends (26 quiet ticks), cuts long speech at a short pause after 14 s or
// anyway after 22 s, recycles the take file past 38 MiB while listening and
// restarts a recorder whose file stopped growing. It owns no process and no
// window: the recorder is injected and everything it decides goes out
// through its Sink. Message thread.

#include <juce_core/juce_core.h>

namespace veskdaw
{

// What writes the take file. The Linux one runs parec or arecord; tests and
// the diagnostic rig use one that only creates the file.
class VoiceRecorder
{
public:
    virtual ~VoiceRecorder() = default;
    // Starts recording into take (created or truncated). False on failure,
    // with the reason in failureText().
    virtual bool start (const juce::File& take) = 0;
    // Stops the recorder, waiting up to 300 ms for it to end.
    virtual void stop() = 0;
    // "parec", "parec <- source", "arecord", ...
    virtual juce::String label() const = 0;
    virtual juce::String failureText() const { return {}; }
    // False for a recorder whose take is fed from outside (no stall watch).
    virtual bool watched() const { return true; }
};

class VoiceDetector
{
public:
    // Where what the detector decides goes (the microphone button).
    class Sink
    {
    public:
        virtual ~Sink() = default;
        // A slice [from, to) of the take file to transcribe.
        virtual void sendSlice (juce::int64 from, juce::int64 to, bool final) = 0;
        virtual void stateChanged() = 0;
        virtual void say (const juce::String&) = 0;
        // Voice mode must end now (as a hard cancel without its message);
        // the line that says why follows through say.
        virtual void endVoice() = 0;
    };

    static constexpr juce::int64 bytesPerSecond = 32000;
    static constexpr juce::int64 preRollBytes = 24000;
    static constexpr juce::int64 readWindow = 65536;
    static constexpr juce::int64 cutAtPauseBytes = 448000;   // 14 s
    static constexpr juce::int64 cutAnywayBytes = 704000;    // 22 s
    static constexpr juce::int64 recycleBytes = 39845888;    // 38 MiB
    static constexpr int onsetTicks = 5;
    static constexpr int endQuietTicks = 26;

    VoiceDetector (VoiceRecorder& recorder, Sink& sink);

    // Voice mode went on at nowMs with this take file.
    void begin (const juce::File& take, juce::uint32 nowMs);

    // One tick from the take file itself: measures the bytes added since the
    // previous tick (at most the newest 64 KiB) and calls tick.
    void tickFromFile (juce::uint32 nowMs);
    // One tick with the file size and the raw level d (RMS / 32768) of the
    // new bytes (0 when nothing new came).
    void tick (juce::int64 size, float d, juce::uint32 nowMs);

    // The RMS level of the newest min(size - readPos, 64 KiB) bytes of a file.
    static float newestLevel (const juce::File& take, juce::int64 readPos, juce::int64 size);
    // RMS / 32768 of whole little-endian 16-bit samples; 0 for fewer than 2 bytes.
    static float rmsLevel (const void* bytes, size_t numBytes);

    // What the button sets when a request goes out or its answer returns.
    int inFlightGen = -1;
    juce::uint32 lastRequestMs = 0;

    // State, read by the button and the tests.
    int state = 0;                // 0 off, 1 listening, 2 hearing
    juce::int64 readPos = 0, uttStart = -1, maxSize = 0;
    juce::uint32 onSinceMs = 0, lastGrowthMs = 0;
    float level = 0.0f, noiseFloor = 0.004f, peak = 0.0f;
    int loudRun = 0, quietRun = 0, ticksSincePartial = 0, partialsInUtt = 0;
    bool silentWarned = false, stallRetried = false;

    float threshold() const { return juce::jmax (3.5f * noiseFloor, 0.006f); }

private:
    // Stops and restarts the recorder on a fresh take; true when it started.
    bool restartRecorder (bool deleteTake);
    void afterRestart (juce::uint32 nowMs);
    void hearingTick (bool loud, juce::int64 size, juce::uint32 nowMs);
    bool mayRequest (juce::uint32 nowMs) const;
    void end (const juce::String& why);
    void say (const juce::String& line) const;

    VoiceRecorder& recorder;
    Sink& sink;
    juce::File takeFile;
};

} // namespace veskdaw
