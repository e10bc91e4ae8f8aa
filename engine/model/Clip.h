#pragma once
// Clips: things placed on a track's timeline. The model lives on the message
// thread; for playback each clip compiles an immutable ClipPlayback that the
// render plan owns and the audio thread reads.

#include "engine/live/LauncherTypes.h"
#include "Plugin.h"

namespace engine
{
class TempoSequence;
class AudioTrack;

/** A clip's place on the timeline, in seconds. offset: how far into the
    clip's material playback starts. */
struct ClipPosition
{
    TimeRange time;
    double offset = 0.0;
    double getStart() const noexcept { return time.start; }
    double getEnd() const noexcept { return time.end; }
    double getLength() const noexcept { return time.getLength(); }
};

/** What a clip's playback sees when it compiles (message thread). */
struct ClipCompileContext
{
    const TempoSequence& tempo;
    double sampleRate = 44100.0;
    int maxBlockSize = 512;
    bool offline = false;   // compiled for an offline render
};

/** One block of a clip's playback (audio thread). Sample positions count from
    edit time 0 at the plan's sample rate. */
struct ClipBlock
{
    juce::int64 startSample = 0;   // first sample of the block
    int numSamples = 0;
    double sampleRate = 44100.0;
    bool isPlaying = false;
    bool isRendering = false;
    bool isContiguousWithPreviousBlock = true;
};

/** Collects a block's MIDI (fixed capacity; excess events are dropped and counted). */
class MidiEventCollector
{
public:
    explicit MidiEventCollector (int capacity = 1024) { events.resize ((size_t) capacity); }
    void clear() noexcept { count = 0; }
    void add (const juce::MidiMessage& m, int sampleOffset) noexcept
    {
        if (count < (int) events.size())
            events[(size_t) count++] = { m, sampleOffset };
        else
            ++dropped;
    }
    /** Stable sort by sample offset (insertion sort, no allocation). */
    void sort() noexcept;
    MidiEventRange range() const noexcept { return { events.data(), count }; }
    int size() const noexcept { return count; }
    int getNumDropped() const noexcept { return dropped; }
    MidiEvent* data() noexcept { return events.data(); }

private:
    std::vector<MidiEvent> events;
    int count = 0, dropped = 0;
};

/** The audio-thread form of a clip, owned by render plans (freed on the
    message thread). The same object may be used by consecutive plans, but
    never by two threads at once. */
class ClipPlayback
{
public:
    virtual ~ClipPlayback() = default;
    /** Add the MIDI that falls into the block, offsets relative to its start. */
    virtual void addMidi (const ClipBlock&, MidiEventCollector&) {}
    /** Add the clip's audio for the block into buffer[startInBuffer, +numSamples). */
    virtual void addAudio (const ClipBlock&, juce::AudioBuffer<float>&, int /*startInBuffer*/) {}
    /** True when the clip adds MIDI (the track's instrument then receives it). */
    virtual bool producesMidi() const { return false; }
};

//==============================================================================
/** The base of timeline clips (MIDI now; wave clips derive from it too). */
class Clip : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Clip>;

    Clip (AudioTrack& owner, const juce::String& name, ClipPosition);
    ~Clip() override = default;

    virtual juce::String getTypeName() const = 0;
    /** Message thread: compile the audio-thread form for a plan. */
    virtual std::shared_ptr<ClipPlayback> createPlayback (const ClipCompileContext&) = 0;

    juce::String getName() const { return name; }
    void setName (const juce::String& n) { name = n; }
    ClipPosition getPosition() const noexcept { return position; }
    virtual void setPosition (ClipPosition);
    void setStart (double newStart, bool preserveLength);
    void setLength (double newLength);

    AudioTrack& getTrack() const noexcept { return track; }
    /** Removes the clip from its track. */
    void removeFromParent();

    /** The clip's content or position changed: the track's plan is rebuilt. */
    void changed();

    // Clip launcher (Launcher.h): follow actions, and the launch handle of a
    // clip that sits in a clip slot (null for timeline clips).
    FollowActions& getFollowActions() noexcept { return followActions; }
    const FollowActions& getFollowActions() const noexcept { return followActions; }
    LaunchHandle* getLaunchHandle() const noexcept { return launchHandle.get(); }
    std::shared_ptr<LaunchHandle> launchHandle;
    FollowActions followActions;

protected:
    AudioTrack& track;
    juce::String name;
    ClipPosition position;
};

//==============================================================================
/** The notes of a MIDI clip. Positions and lengths are engine beats counted
    from the clip's start (beats of the meter's denominator). */
class MidiList
{
public:
    struct Note
    {
        int noteNumber = 60;
        double startBeat = 0.0;
        double lengthInBeats = 1.0;
        int velocity = 100;     // 1..127
        int colour = 0;
        double getEndBeat() const noexcept { return startBeat + lengthInBeats; }
    };

    /** Adds a note and keeps the list sorted by start (stable). */
    void addNote (int noteNumber, double startBeat, double lengthInBeats,
                  int velocity, int colour, juce::UndoManager* = nullptr);
    void addNote (const Note& n) { addNote (n.noteNumber, n.startBeat, n.lengthInBeats, n.velocity, n.colour); }
    void removeNote (int index, juce::UndoManager* = nullptr);
    void clear (juce::UndoManager* = nullptr);
    /** Replaces every note at once (one change notification). */
    void setNotes (std::vector<Note>);

    int getNumNotes() const noexcept { return (int) notes.size(); }
    const std::vector<Note>& getNotes() const noexcept { return notes; }
    const Note& getNote (int i) const noexcept { return notes[(size_t) i]; }

    /** MIDI channel of the generated messages (1..16). */
    int midiChannel = 1;

    std::function<void()> onChange;

private:
    std::vector<Note> notes;
    void changed() { if (onChange) onChange(); }
};

class MidiClip : public Clip
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiClip>;
    MidiClip (AudioTrack& owner, const juce::String& name, ClipPosition);

    juce::String getTypeName() const override { return "midi"; }
    std::shared_ptr<ClipPlayback> createPlayback (const ClipCompileContext&) override;

    MidiList& getSequence() noexcept { return sequence; }
    const MidiList& getSequence() const noexcept { return sequence; }

    // Takes: the passes of a loop recording; the sequence holds the current take
    using Take = std::vector<MidiList::Note>;
    /** Replaces the takes; the last becomes the current take. */
    void setTakes (std::vector<Take> t)
    {
        takes = std::move (t);
        if (! takes.empty())
            setCurrentTake ((int) takes.size() - 1);
    }
    bool hasAnyTakes() const noexcept { return ! takes.empty(); }
    int getNumTakes() const noexcept { return (int) takes.size(); }
    const Take& getTake (int i) const noexcept { return takes[(size_t) i]; }
    int getCurrentTakeIndex() const noexcept { return currentTake; }
    /** Makes take i the clip's sequence. */
    void setCurrentTake (int i)
    {
        if (i < 0 || i >= (int) takes.size())
            return;
        currentTake = i;
        sequence.setNotes (takes[(size_t) i]);
    }

    /** Loop range in beats of the clip's sequence, as a wave clip's: in a
        launcher slot one pass plays these beats of the sequence and then
        repeats (an empty range: the pass is the clip's length). */
    void setLoopRangeBeats (double startBeat, double endBeat)
    {
        loopBeatStart = startBeat > 0.0 ? startBeat : 0.0;
        loopBeatEnd = endBeat > loopBeatStart ? endBeat : loopBeatStart;
        changed();
    }
    void disableLooping() { setLoopRangeBeats (0.0, 0.0); }
    bool isLooping() const noexcept { return loopBeatEnd > loopBeatStart; }
    double getLoopStartBeat() const noexcept { return loopBeatStart; }
    double getLoopEndBeat() const noexcept { return loopBeatEnd; }

private:
    MidiList sequence;
    std::vector<Take> takes;
    int currentTake = -1;
    double loopBeatStart = 0.0, loopBeatEnd = 0.0;
};

} // namespace engine
