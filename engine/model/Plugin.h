#pragma once
// The plugin base of the engine: every processor that sits in a track's or the
// master's plugin list derives from engine::Plugin.
//
// Threads: the model side (state tree, parameter set-up, insertion) belongs to
// the message thread. initialise/deinitialise run on the message thread while
// the plugin is in no render plan that the audio thread can reach.
// applyToBuffer runs on an audio thread (never two at once for one plugin).

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace engine
{
class Edit;
class AudioTrack;
class PluginList;
class Plugin;
class AutomatableParameter;
class TempoSequence;

//==============================================================================
/** A span of edit time in seconds. */
struct TimeRange
{
    double start = 0.0, end = 0.0;
    double getLength() const noexcept { return end - start; }
    bool contains (double t) const noexcept { return t >= start && t < end; }
};

/** A span of edit beats (beats of the time signature's denominator). */
struct EditBeatRange
{
    double start = 0.0, end = 0.0;
    double getLength() const noexcept { return end - start; }
};

//==============================================================================
/** A MIDI message at a sample offset inside the block it belongs to. */
struct MidiEvent
{
    juce::MidiMessage message;
    int sampleOffset = 0;   // relative to PluginRenderContext::bufferStartSample
};

/** A read-only view of the MIDI of one block, in time order. */
struct MidiEventRange
{
    const MidiEvent* first = nullptr;
    int count = 0;

    const MidiEvent* begin() const noexcept { return first; }
    const MidiEvent* end() const noexcept { return first + count; }
    int size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }
    const MidiEvent& operator[] (int i) const noexcept { return first[i]; }
};

//==============================================================================
/** What a plugin learns when it is prepared for playback. */
struct PluginInitialisationInfo
{
    double sampleRate = 44100.0;
    int blockSizeSamples = 512;   // the largest block applyToBuffer will be given
};

/** One call of Plugin::applyToBuffer.

    The engine splits a plugin's block at MIDI event times for plugins that take
    MIDI, so every event of a call sits at the call's first sample
    (sampleOffset 0); a note-on and its note-off inside one device block both
    reach the plugin, each at its exact sample. */
struct PluginRenderContext
{
    juce::AudioBuffer<float>* destBuffer = nullptr;   // 2 channels
    int bufferStartSample = 0;
    int bufferNumSamples = 0;
    MidiEventRange bufferForMidiMessages;            // offsets relative to bufferStartSample
    TimeRange editTime;                              // edit time of this call's samples
    /** The time as a host's play head gives it: the plan's tempo map (valid
        for the call; it changes with the tempo) and the edit beats of this
        call's samples. Plugins take beats from here, never from a copy of
        their own, so a tempo change while playing reaches them at once. */
    const TempoSequence* tempo = nullptr;
    EditBeatRange editBeats;
    bool isPlaying = false;                          // transport rolling
    bool isRendering = false;                        // offline render
    bool isContiguousWithPreviousBlock = true;       // false after a seek, loop wrap or start
    /** Every sample of the call's range of destBuffer is zero (nothing has
        been written there this block): a plugin that makes sound may write
        its output there in place of adding it. */
    bool destIsSilent = false;
};

//==============================================================================
/** Curve shape law used by automation curves.
    A point's curve value c (-1..1) shapes the segment that starts at it:
    fraction x (0..1) of the way to the next point becomes
        s(x) = x                                   when c == 0
        s(x) = (exp(k x) - 1) / (exp(k) - 1), k = 6c  otherwise
    so positive values start slowly and speed up, negative values the reverse. */
float shapeCurveFraction (float x, float curve) noexcept;

/** The automation of one parameter: points in edit time (seconds), sorted. */
class AutomationCurve
{
public:
    struct Point
    {
        double time = 0.0;
        float value = 0.0f;
        float curve = 0.0f;   // -1..1, shapes the segment that starts here
    };

    AutomationCurve() = default;

    /** Adds a point; a point at the same time as an existing one goes after it
        (a step). Returns its index. */
    int addPoint (double time, float value, float curve, juce::UndoManager* = nullptr);
    void removePoint (int index, juce::UndoManager* = nullptr);
    void clear (juce::UndoManager* = nullptr);

    int getNumPoints() const noexcept { return (int) points.size(); }
    Point getPoint (int index) const noexcept { return points[(size_t) index]; }
    const std::vector<Point>& getPoints() const noexcept { return points; }

    /** The value at a time: before the first point the first value, after the
        last the last value, between points the shaped interpolation. */
    float getValueAt (double time) const noexcept;
    static float valueAt (const std::vector<Point>&, double time) noexcept;

    /** Called after every change (the owning parameter marks its plan stale). */
    std::function<void()> onChange;

private:
    std::vector<Point> points;
    void changed() { if (onChange) onChange(); }
};

//==============================================================================
/** Context of one modifier update (audio thread, once per device block,
    before any plugin of the block renders). */
struct ModifierRenderContext
{
    TimeRange editTime;
    double sampleRate = 44100.0;
    int numSamples = 0;
    bool isPlaying = false;
    bool isRendering = false;
    /** For a modifier that listens to its home track: the home track's output
        of this block (post plugin list, before mute and solo). The plan renders
        the home track before the tracks whose parameters the modifier drives,
        where their dependencies allow; otherwise null. */
    const juce::AudioBuffer<float>* homeTrackAudio = nullptr;
    int homeTrackNumSamples = 0;
};

/** A modulation source (LFO, envelope follower, ...) living in a track's
    modifier list. Subclasses compute their output in applyToBlock. */
class Modifier : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Modifier>;

    explicit Modifier (juce::ValueTree stateTree) : state (std::move (stateTree)) {}
    ~Modifier() override = default;

    virtual juce::String getName() const { return state.getType().toString(); }
    virtual void initialise (double /*sampleRate*/, int /*blockSize*/) {}
    virtual void deinitialise() {}
    /** A modifier that listens to its home track's audio runs right after the
        home track has rendered each block; the others run before any track. */
    virtual bool listensToHomeTrack() const noexcept { return false; }
    /** Audio thread: advance by one block. */
    virtual void applyToBlock (const ModifierRenderContext&) = 0;
    /** Audio thread: the output for the current block, 0..1 or -1..1. */
    virtual float getCurrentValue() const noexcept = 0;
    /** Audio thread, while the transport is stopped: true when skipping blocks
        changes nothing that can sound (see Plugin::isAtRest). */
    virtual bool isAtRest() const noexcept { return false; }

    juce::ValueTree state;
};

/** A modifier assigned to a parameter: the parameter's normalised value moves
    by value * (curved modifier output + offset); `curve` bends the output as
    applyModifierCurve (Modifiers.h) says, 0.5 being straight. */
struct ModifierAssignment
{
    Modifier::Ptr modifier;
    float value = 1.0f;
    float offset = 0.0f;
    float curve = 0.5f;
};

//==============================================================================
/** A plugin parameter that automation, modifiers and the UI can drive.

    The base value is what setParameter sets. The current value is what the
    plugin uses: the base value, or the automation curve's value at the play
    position when the curve has points, plus modifier offsets; the audio thread
    writes it at every block, so reading it from the message thread shows
    automation. Values are in the parameter's own range. */
class AutomatableParameter
{
public:
    using Ptr = AutomatableParameter*;   // owned by its plugin

    AutomatableParameter (Plugin& owner, const juce::String& paramID, const juce::String& name,
                          juce::NormalisableRange<float> range, float defaultValue);
    ~AutomatableParameter();

    Plugin& getPlugin() const noexcept { return owner; }
    const juce::String paramID;
    juce::String getParameterName() const { return name; }
    juce::String getParameterShortName (int maxLen) const { return name.substring (0, maxLen); }
    const juce::NormalisableRange<float>& getValueRange() const noexcept { return range; }
    float getDefaultValue() const noexcept { return defaultValue; }

    /** Sets the base value (limited to the range). Any thread; notification is
        delivered synchronously when called on the message thread, else async. */
    void setParameter (float value, juce::NotificationType);
    /** Normalised (0..1) form of setParameter. */
    void setNormalisedParameter (float normalised, juce::NotificationType);

    float getCurrentValue() const noexcept { return currentValue.load (std::memory_order_relaxed); }
    float getCurrentNormalisedValue() const noexcept { return range.convertTo0to1 (getCurrentValue()); }
    float getBaseValue() const noexcept { return baseValue.load (std::memory_order_relaxed); }
    juce::String getCurrentValueAsString() const { return juce::String (getCurrentValue(), 3); }

    AutomationCurve& getCurve() noexcept { return curve; }
    const AutomationCurve& getCurve() const noexcept { return curve; }
    bool isAutomationActive() const noexcept { return curve.getNumPoints() > 0; }

    // Modifiers (message thread)
    ModifierAssignment* addModifier (Modifier& m, float value = 1.0f, float offset = 0.0f, float curve = 0.5f);
    void removeModifier (Modifier& m);
    const std::vector<ModifierAssignment>& getAssignments() const noexcept { return assignments; }
    bool hasActiveModifierAssignments() const noexcept { return ! assignments.empty(); }

    /** Audio thread: the render plan writes the value the plugin should use. */
    void setCurrentValueFromAudioThread (float v) noexcept { currentValue.store (v, std::memory_order_relaxed); }

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void currentValueChanged (AutomatableParameter&) = 0;
    };
    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    Plugin& owner;
    juce::String name;
    juce::NormalisableRange<float> range;
    float defaultValue;
    std::atomic<float> baseValue, currentValue;
    AutomationCurve curve;
    std::vector<ModifierAssignment> assignments;
    juce::ListenerList<Listener> listeners;
    struct AsyncNotifier;
    std::unique_ptr<AsyncNotifier> asyncNotifier;
    friend struct AsyncNotifier;
    void notifyListeners();
};

//==============================================================================
/** What a plugin is made from: its edit, its state tree (type "PLUGIN" with a
    "type" property) and whether it is new or restored from a saved state. */
struct PluginCreationInfo
{
    Edit& edit;
    juce::ValueTree state;
    bool isNewPlugin = true;
};

/** The base of every plugin. */
class Plugin : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Plugin>;
    using Array = juce::ReferenceCountedArray<Plugin>;

    explicit Plugin (PluginCreationInfo);
    ~Plugin() override;

    //== identity ==============================================================
    virtual juce::String getName() const = 0;
    virtual juce::String getPluginType() = 0;     // the registry's type name
    virtual juce::String getSelectableDescription() { return getName(); }

    //== processing ============================================================
    /** Message thread, before the plugin is handed to the audio thread and
        whenever the sample rate or block size changes. */
    virtual void initialise (const PluginInitialisationInfo&) = 0;
    /** Message thread, once the audio thread can no longer reach the plugin. */
    virtual void deinitialise() = 0;
    /** Audio thread: process the context's samples in place. */
    virtual void applyToBuffer (const PluginRenderContext&) = 0;
    /** Audio thread, before the first block after playback starts or the
        position jumps while playing (seek, loop wrap); not on stop, so tails
        ring out. Drop tails and held notes if wanted. */
    virtual void reset() {}

    virtual int getLatencySamples() { return 0; }
    virtual double getTailLength() const { return 0.0; }
    virtual bool takesMidiInput() { return false; }
    virtual bool takesAudioInput() { return true; }
    virtual bool isSynth() { return false; }
    virtual bool producesAudioWhenNoAudioInput() { return isSynth(); }
    /** Audio thread, between blocks, while the transport is stopped: true when
        a block of silent input without MIDI would leave the output silent and
        the state as it is (a voice with nothing sounding, an effect whose tail
        has ended). While every enabled plugin of a stopped edit rests and
        nothing new arrives, playback skips the edit's graph and outputs
        silence. A plugin that cannot tell keeps the graph running. */
    virtual bool isAtRest() const noexcept { return false; }

    /** Restore the plugin's own properties from a saved state. */
    virtual void restorePluginStateFromValueTree (const juce::ValueTree&) {}
    /** Copy anything not kept live in `state` into it before it is saved. */
    virtual void flushPluginStateToValueTree() {}

    //== state =================================================================
    Edit& edit;
    juce::ValueTree state;
    juce::UndoManager* getUndoManager() const noexcept;

    /** Bypass (message thread; it is kept in the state tree): a disabled
        plugin is skipped by the render plan at once, without a recompile. */
    void setEnabled (bool);
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }

    //== parameters ============================================================
    /** Adds a parameter (message thread). Returns the existing one when the ID is taken. */
    AutomatableParameter* addParam (const juce::String& paramID, const juce::String& name,
                                    juce::NormalisableRange<float> range, float defaultValue);
    AutomatableParameter* addParam (const juce::String& paramID, const juce::String& name,
                                    juce::NormalisableRange<float> range)
    { return addParam (paramID, name, range, range.start); }
    int getNumAutomatableParameters() const noexcept { return (int) parameters.size(); }
    AutomatableParameter* getAutomatableParameter (int index) const noexcept;
    AutomatableParameter* getAutomatableParameterByID (const juce::String& paramID) const noexcept;
    std::vector<AutomatableParameter*> getAutomatableParameters() const;

    //== ownership =============================================================
    PluginList* getOwnerList() const noexcept { return ownerList; }
    AudioTrack* getOwnerTrack() const noexcept;
    /** Removes the plugin from its list (the plan stops using it at the next swap). */
    void deleteFromParent();

    /** Tell the engine that latency, MIDI input or other plan-relevant facts
        changed (message thread); the render plan is rebuilt. */
    void changed();

    // Engine internals -------------------------------------------------------
    struct EngineData
    {
        double initialisedRate = 0.0;
        int initialisedBlock = 0;
        bool initialised = false;
    };
    EngineData engineData;   // message thread only
    void setOwnerList (PluginList* l) noexcept { ownerList = l; }

private:
    std::atomic<bool> enabled { true };
    std::vector<std::unique_ptr<AutomatableParameter>> parameters;
    PluginList* ownerList = nullptr;
    juce::CachedValue<bool> enabledProperty;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Plugin)
};

//==============================================================================
/** Plugin type registry: create a plugin by its type name. */
class PluginTypeRegistry
{
public:
    using Factory = std::function<Plugin::Ptr (PluginCreationInfo)>;

    void registerType (const juce::String& typeName, Factory);
    bool isRegistered (const juce::String& typeName) const;
    juce::StringArray getTypeNames() const;
    /** Null when the type is unknown. */
    Plugin::Ptr create (const juce::String& typeName, Edit&, juce::ValueTree state, bool isNew) const;

    /** Registers T under T::xmlTypeName; T needs a constructor taking PluginCreationInfo. */
    template <typename T>
    void createBuiltInType()
    {
        registerType (T::xmlTypeName, [] (PluginCreationInfo info) -> Plugin::Ptr { return new T (info); });
    }

private:
    std::vector<std::pair<juce::String, Factory>> factories;
};

} // namespace engine
