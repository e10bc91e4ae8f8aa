#pragma once
// Live inputs and recording.
//
// Input devices (MIDI ports, and audio input channel pairs of the device) are
// engine-wide; an edit routes them to its tracks through one
// InputDeviceInstance per device (Edit::getLive().inputs). A routed device
// pushes what it receives into the target track's LiveInputTap from its own
// thread; the tap is read by the track's render on the audio thread, which
// sends monitored input through the track's plugins and, while the transport
// records, passes it on lock-free: MIDI to the message thread, audio to a
// writer thread that writes the recording's WAV file into the behaviour's
// recordings folder. Stopping the transport keeps the recordings as clips (a
// wave clip per recorded audio input, a MIDI clip per recorded track; a loop
// recording with merging off keeps each pass as a take of the MIDI clip).

#include "MidiDevices.h"
#include "engine/model/Track.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace engine
{
class DeviceManager;
class Edit;
class MidiInputDevice;
class WaveInputDevice;

//==============================================================================
/** Audio input channel pairs of the engine's audio device as input devices.
    Enabled, a device captures its channels at the start of each device block,
    before the engine renders it. */
class WaveInputDevice : public InputDevice, private juce::AudioIODeviceCallback
{
public:
    WaveInputDevice (DeviceManager&, int firstChannel, const juce::String& name);
    ~WaveInputDevice() override;

    InputDeviceType getDeviceType() const override { return InputDeviceType::waveDevice; }
    void setEnabled (bool) override;
    bool isEnabled() const override { return enabled; }
    int getFirstChannel() const noexcept { return firstChannel; }

    /** Delivers input as if it came from the device (any single thread). */
    void deliver (const float* const* channels, int numChannels, int numSamples) noexcept;

    // the device callback runs on the audio thread: sinks are a lock-free table
    void addSink (LiveInputSink*) override;
    void removeSink (LiveInputSink*) override;

private:
    DeviceManager& dm;
    const int firstChannel;
    bool enabled = false;
    static constexpr int maxSinks = 16;
    std::array<std::atomic<LiveInputSink*>, maxSinks> sinkTable {};
    std::atomic<int> delivering { 0 };
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

/** The engine's audio inputs: one device per input channel pair of the
    current audio device (a last odd channel makes a mono device). */
class WaveInputDevices
{
public:
    explicit WaveInputDevices (Engine& e) : engine (e) {}
    /** Lists the inputs of the current device again. */
    void rescan();
    std::vector<WaveInputDevice*> getWaveInDevices();

private:
    Engine& engine;
    std::vector<std::unique_ptr<WaveInputDevice>> devices;
    bool scanned = false;
};

//==============================================================================
/** A track's live inputs (part of its TrackFeed): the sink its routed devices
    push into, drained by the track's render. */
class LiveInputTap final : public LiveInputSink
{
public:
    LiveInputTap (AudioTrack&, std::atomic<int>& editRecordState);
    ~LiveInputTap();

    AudioTrack& track;

    // Message thread --------------------------------------------------------------
    /** Sources routed here (the edit's routing keeps it up to date). */
    void setSources (std::vector<InputDevice*> midiOrWave, bool recordMidi, bool recordAudio);
    bool isRecordingMidi() const noexcept { return recordMidi.load(); }
    bool isRecordingAudio() const noexcept { return recordAudio.load(); }

    void prepare (double sampleRate, int maxBlock);
    /** Recording starts: opens the audio file when audio is recorded. False
        (with the reason in getRecordingProblems) when the file cannot be written. */
    bool beginRecording (const juce::File& folder, double startSeconds, bool loopRecording, TimeRange loop);
    /** Recording ends: the recorded material becomes clips on the track
        (discard: deleted instead). Returns the clips added. */
    std::vector<Clip*> endRecording (bool discard, double endSeconds, bool mergePasses);
    /** What went wrong with the last recording (a file that could not be
        opened or written, samples lost to an overflow); empty when all is well. */
    const juce::StringArray& getRecordingProblems() const noexcept { return problems; }

    // Audio thread ----------------------------------------------------------------
    void process (const TrackInputBlock&) noexcept;
    /** Nothing to hear: no MIDI waiting, no monitored audio waiting (audio
        that is not monitored is only dropped while stopped). */
    bool isAtRest() const noexcept { return ! hasMidiWaiting() && ! (monitorAudio.load (std::memory_order_relaxed) && hasAudioWaiting()); }

    struct RecordedEvent
    {
        juce::int64 sample = 0;
        int pass = 0;
        juce::uint8 bytes[3] {};
    };

private:
    std::atomic<int>& editRecord;   // 0 idle, 1 recording (set by the edit's transport)
    std::atomic<bool> recordMidi { false }, recordAudio { false };
    std::atomic<bool> monitorAudio { false };
    std::vector<InputDevice*> sources;

    // audio thread -> message thread (MIDI) and writer thread (audio)
    static constexpr int recordCapacity = 1 << 16;
    std::vector<RecordedEvent> recordRing = std::vector<RecordedEvent> (recordCapacity);
    juce::AbstractFifo recordFifo { recordCapacity };
    std::vector<RecordedEvent> recorded;   // message thread

    class Writer;
    std::unique_ptr<Writer> writer;
    std::atomic<Writer*> writerForAudio { nullptr };

    // audio-thread state
    bool wasRecording = false;
    int pass = 0;
    juce::int64 lastEnd = -1;
    juce::AudioBuffer<float> scratch;

    // message-thread recording state
    double recordStart = 0.0;
    bool loopRecording = false;
    TimeRange loopRange;
    double sampleRate = 44100.0;
    juce::StringArray problems;

    void drainRecorded();
};

//==============================================================================
/** One input device as seen by one edit: where it goes and whether it records. */
class InputDeviceInstance
{
public:
    InputDeviceInstance (Edit& e, InputDevice& d) : edit (e), owner (d) {}

    Edit& edit;
    InputDevice& owner;
    InputDevice& getInputDevice() const noexcept { return owner; }

    /** Routes the device to a track (by its item ID). moveToTrack removes other
        targets first. Returns false when no track has that ID. */
    bool setTarget (int trackID, bool moveToTrack, juce::UndoManager* = nullptr, int index = 0);
    bool removeTarget (int trackID, juce::UndoManager* = nullptr);
    std::vector<int> getTargets() const { return targets; }

    void setRecordingEnabled (int trackID, bool);
    bool isRecordingEnabled (int trackID) const;

private:
    friend class EditInputDevices;
    std::vector<int> targets;
    std::vector<int> recording;
};

/** An edit's routing of the engine's input devices to its tracks. */
class EditInputDevices
{
public:
    explicit EditInputDevices (Edit& e) : edit (e) {}
    ~EditInputDevices();

    /** An instance for every MIDI and audio input device of the engine. */
    std::vector<InputDeviceInstance*> getAllInputDevices();
    InputDeviceInstance* getInstanceFor (InputDevice&);

    /** Recomputes every track's sources from the instances (message thread). */
    void updateRouting();

    // Recording (TransportControl::record / stop) --------------------------------
    /** Starts recording at the transport position: the transport plays, and
        every track with recording inputs records. False (nothing started) when
        no input is armed and allowRecordingIfNoInputsArmed is false. */
    bool record (bool allowRecordingIfNoInputsArmed);
    /** Why the last record failed, or what went wrong with the recording the
        last stop ended (unwritable file, write error, overflow). Empty: none. */
    const juce::StringArray& getRecordingProblems() const noexcept { return problems; }
    bool isRecording() const noexcept { return recordState.load() != 0; }
    /** Ends recording: clips are made (kept) or the material dropped. */
    std::vector<Clip*> stopRecording (bool discard);

    std::atomic<int> recordState { 0 };

private:
    Edit& edit;
    std::vector<std::unique_ptr<InputDeviceInstance>> instances;
    std::vector<AudioTrack*> recordingTracks;
    juce::StringArray problems;
};

/** The instances of an edit (Edit::getLive().inputs.getAllInputDevices()). */
std::vector<InputDeviceInstance*> getAllInputDevices (Edit&);

} // namespace engine
