#pragma once
// MIDI devices of the engine: input devices that can be enabled by identifier
// and routed to tracks (see Recording.h for the routing of an edit), and output
// devices that can send MIDI clock following the transport.
//
// The port layer is injectable (MidiBackend): the real one lists and opens
// ports through the engine's juce::AudioDeviceManager and juce::MidiOutput;
// tests install fakes.
//
// Threads: the device lists and settings belong to the message thread. Input
// callbacks arrive on the system's MIDI thread and only push into the routed
// tracks' lock-free queues. MIDI clock is worked out on the audio thread from
// the rendered timeline, queued lock-free, and sent by an output thread at the
// wall-clock time each message belongs to.

#include "LiveInputSink.h"
#include "engine/model/Engine.h"
#include "engine/model/Tempo.h"

#include "engine/model/AudioDevices.h"

#include <memory>
#include <vector>

namespace engine
{
//==============================================================================
struct MidiPortInfo
{
    juce::String identifier, name;
};

/** An open output port. send runs on the engine's MIDI output thread; the
    message's time stamp is the edit time (seconds) it belongs to. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual void send (const juce::MidiMessage&) = 0;
};

/** Lists and opens ports. */
class MidiBackend
{
public:
    virtual ~MidiBackend() = default;
    virtual std::vector<MidiPortInfo> getInputs() = 0;
    virtual std::vector<MidiPortInfo> getOutputs() = 0;
    /** Starts delivering the port's messages to the callback (on any thread). */
    virtual bool openInput (const juce::String& identifier, juce::MidiInputCallback*) = 0;
    virtual void closeInput (const juce::String& identifier, juce::MidiInputCallback*) = 0;
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;
};

/** The real ports, through the engine's juce::AudioDeviceManager (which the
    program's own MIDI callbacks share) and juce::MidiOutput. */
std::unique_ptr<MidiBackend> createSystemMidiBackend (juce::AudioDeviceManager&);

//==============================================================================
/** What kind of input a device is. */
enum class InputDeviceType
{
    physicalMidiDevice,
    virtualMidiDevice,
    trackMidiDevice,
    waveDevice,
    trackWaveDevice
};

/** The base of the engine's input devices (message thread). */
class InputDevice
{
public:
    InputDevice (juce::String id, juce::String n) : identifier (std::move (id)), name (std::move (n)) {}
    virtual ~InputDevice() = default;

    const juce::String identifier;
    const juce::String name;
    juce::String getName() const { return name; }
    virtual InputDeviceType getDeviceType() const = 0;

    virtual void setEnabled (bool) = 0;
    virtual bool isEnabled() const = 0;
    bool isAvailable() const noexcept { return available; }

    void setMonitorMode (MonitorMode m) noexcept { monitor.store ((int) m); }
    MonitorMode getMonitorMode() const noexcept { return (MonitorMode) monitor.load(); }

    /** Routes the device's input into a sink (LiveInputSink.h: a track's tap);
        thread-safe against the device's own thread: once removeSink returns,
        the sink gets nothing more from the device. */
    virtual void addSink (LiveInputSink*);
    virtual void removeSink (LiveInputSink*);

    bool available = true;

protected:
    std::atomic<int> monitor { (int) MonitorMode::automatic };
    juce::CriticalSection sinkLock;   // message thread against the device's thread, never the audio thread
    std::vector<LiveInputSink*> sinks;
};

class MidiDevices;

class MidiInputDevice : public InputDevice, private juce::MidiInputCallback
{
public:
    MidiInputDevice (MidiDevices&, const MidiPortInfo&);
    ~MidiInputDevice() override;

    InputDeviceType getDeviceType() const override { return InputDeviceType::physicalMidiDevice; }
    void setEnabled (bool) override;
    bool isEnabled() const override { return enabled; }

    /** Loop recording: when merging (the default) every pass of a loop lands in
        one clip; otherwise each pass is kept as a take of the clip. */
    void setMergeRecordings (bool m) noexcept { merge.store (m); }
    bool isMergingRecordings() const noexcept { return merge.load(); }

    /** Delivers a message as if it came from the port (any thread). */
    void handleMessage (const juce::MidiMessage&);

private:
    MidiDevices& owner;
    bool enabled = false;
    std::atomic<bool> merge { true };
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;
};

//==============================================================================
/** An output device. With clock on, it sends MIDI clock (24 per quarter note)
    while the transport plays, Start when playing begins at the start of the
    edit, Song Position Pointer and Continue when it begins (or jumps) elsewhere,
    and Stop when playing stops or jumps. It follows the edit that plays; a
    stopped edit attached beside it (during a rebuild) does not stop it. */
class MidiOutputDevice
{
public:
    MidiOutputDevice (MidiDevices&, const MidiPortInfo&);
    ~MidiOutputDevice();

    const juce::String identifier;
    const juce::String name;
    juce::String getName() const { return name; }

    void setEnabled (bool);
    bool isEnabled() const noexcept { return port != nullptr; }
    void setSendingClock (bool s) noexcept { sendingClock.store (s); }
    bool isSendingClock() const noexcept { return sendingClock.load(); }
    bool isAvailable() const noexcept { return available; }

    /** Sends a message now (through the output thread's queue). */
    void sendMessageNow (const juce::MidiMessage&);

    bool available = true;

    // Engine internals ------------------------------------------------------------
    struct Queued
    {
        juce::uint8 bytes[3] {};
        int size = 0;
        double editSeconds = 0.0;   // the timeline time it belongs to
        double dueMs = 0.0;         // wall-clock time to send it
    };
    /** Audio thread: queues a message for the output thread. */
    bool push (const Queued&) noexcept;
    /** Output thread: sends what is due (drops everything while no port is
        open); returns the time of the next message or -1, and whether a port is open. */
    double sendDue (double nowMs, bool* portOpen = nullptr);
    /** Clock state, audio thread only. */
    struct ClockState
    {
        bool running = false;
        double nextClock = 0.0;         // index of the next clock (beat = index / clocks per beat)
        const void* driver = nullptr;   // the playback the clock follows
    };
    ClockState clock;

    /** Message thread: queues a message for the output thread. */
    bool pushDirect (const Queued&) noexcept;

private:
    MidiDevices& owner;
    std::unique_ptr<MidiOutputPort> port;
    std::atomic<bool> sendingClock { false };
    struct Queue
    {
        juce::AbstractFifo fifo { 4096 };
        std::vector<Queued> ring = std::vector<Queued> (4096);
        bool push (const Queued&) noexcept;
        const Queued* peek() const noexcept;
        void pop() noexcept;
    };
    Queue fromAudio, fromMessageThread;   // one producer each, consumed by the output thread
    juce::CriticalSection portLock;       // message thread against the output thread
    friend class MidiDevices;
};

//==============================================================================
/** The engine's MIDI devices (Engine::getLive().midi). */
class MidiDevices
{
public:
    explicit MidiDevices (Engine&);
    ~MidiDevices();

    Engine& engine;

    /** Replaces the port layer (tests); devices are listed again. */
    void setBackend (std::unique_ptr<MidiBackend>);
    MidiBackend& getBackend();

    /** Lists the ports again: new ones get devices, vanished ones become
        unavailable (disabled). */
    void rescanMidiDeviceList();

    std::vector<MidiInputDevice*> getMidiInDevices();
    std::vector<MidiOutputDevice*> getMidiOutDevices();
    MidiInputDevice* findMidiInDevice (const juce::String& identifier);
    MidiOutputDevice* findMidiOutDevice (const juce::String& identifier);

    /** Waits until every queued output message has been sent (tests, shutdown). */
    void flushOutputs (int timeoutMs = 2000);
    /** How often the output thread has woken (it sleeps while no output is open). */
    juce::uint64 outputThreadWakeups() const noexcept;

    /** Clocks per engine beat for MIDI clock: 24 per quarter note. */
    static double clocksPerBeat (int denominator) noexcept { return 24.0 * 4.0 / juce::jmax (1, denominator); }

private:
    std::unique_ptr<MidiBackend> backend;
    std::vector<std::unique_ptr<MidiInputDevice>> inputs;
    std::vector<std::unique_ptr<MidiOutputDevice>> outputs;
    juce::CriticalSection listLock;   // the output list against the output thread
    bool scanned = false;

    // audio thread: clock outputs are read from a fixed array
    static constexpr int maxOutputs = 32;
    std::array<std::atomic<MidiOutputDevice*>, maxOutputs> clockOutputs {};
    struct ClockFollower;
    std::unique_ptr<ClockFollower> follower;
    class OutputThread;
    std::unique_ptr<OutputThread> outputThread;
    void publishOutputs();
    friend class MidiOutputDevice;
};

/** The engine's MIDI devices, made on first use (message thread). */
MidiDevices& getMidiDevices (Engine&);

} // namespace engine
