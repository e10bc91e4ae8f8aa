#pragma once
// An Edit: the model of one song for the engine (tracks, master, tempo,
// transport). Lives on the message thread; playback reads an immutable render
// plan compiled from it (see RenderPlan.h).

#include "Click.h"
#include "Tempo.h"
#include "Track.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

// Hosted plug-ins are described by juce_audio_processors, which brings the GUI
// modules with it; the model only passes the description on, so that module
// stays out of every file that includes an edit.
namespace juce
{
class PluginDescription;
}

namespace engine
{
class Engine;
class VolumeAndPanPlugin;
class EditPlayback;
struct StretchTargets;
class ClipLauncher;
class SceneList;
class LaunchQuantisation;
struct EditLive;
class InputDeviceInstance;
class AbletonLink;

//==============================================================================
/** Play, stop, position, loop. Message thread; the audio thread advances the position. */
class TransportControl
{
public:
    explicit TransportControl (Edit&);
    ~TransportControl();

    void play (bool justSendMMCIfEnabled = false);
    /** Stops; recordings in progress are kept as clips unless discarded (Recording.h). */
    void stop (bool discardRecordings = false, bool clearDevices = false, bool canSendMMCStop = true);
    bool isPlaying() const noexcept;
    /** Plays and records every track with recording inputs (Recording.h); false
        when none is armed and allowRecordingIfNoInputsArmed is false. */
    bool record (bool punchIn = false, bool allowRecordingIfNoInputsArmed = true);
    bool isRecording() const noexcept;

    /** Seconds. */
    void setPosition (double seconds);
    double getPosition() const noexcept;

    void setLoopRange (TimeRange);
    TimeRange getLoopRange() const noexcept;
    void setLooping (bool);
    bool isLooping() const noexcept;

    /** True while the edit renders offline. */
    bool isRendering() const noexcept;

    /** Attaches the edit's playback to the engine's device (idempotent). */
    void ensureContextAllocated (bool alwaysReallocate = false);
    void freePlaybackContext();
    bool isPlayContextActive() const noexcept;

private:
    Edit& edit;
};

/** Creates plugins by type name for an edit. */
class PluginCache
{
public:
    explicit PluginCache (Edit& e) : edit (e) {}
    /** A new plugin of a registered type, or null. The description is used by
        hosted plugin types (their factory reads it from the state). */
    Plugin::Ptr createNewPlugin (const juce::String& typeName, const juce::PluginDescription&);
    /** The same for a type that needs no description (every built-in type). */
    Plugin::Ptr createNewPlugin (const juce::String& typeName);
    Plugin::Ptr createNewPlugin (juce::ValueTree state);

private:
    Edit& edit;
};

//==============================================================================
class Edit
{
public:
    enum EditRole { forEditing = 0, forRendering = 1, forExamining = 2 };

    Edit (Engine&, EditRole = forEditing);
    ~Edit();

    /** An edit with one audio track. */
    static std::unique_ptr<Edit> createSingleTrackEdit (Engine&, EditRole = forEditing);

    Engine& engine;
    const EditRole role;

    // Tracks --------------------------------------------------------------------
    int getNumTracks() const noexcept { return (int) tracks.size(); }
    AudioTrack* getTrack (int i) const noexcept;
    std::vector<AudioTrack*> getTracks() const;
    int indexOf (const AudioTrack*) const noexcept;
    /** A new track with the default plugins (volume-and-pan, level meter)
        after `after` (null: at the start). Null at the track limit. */
    AudioTrack* insertNewAudioTrack (AudioTrack* after, void* selectionManager = nullptr);
    AudioTrack* appendNewAudioTrack() { return insertNewAudioTrack (getTrack (getNumTracks() - 1)); }
    void ensureNumberOfAudioTracks (int n);
    void deleteTrack (AudioTrack*);

    // Master --------------------------------------------------------------------
    /** The master volume, kept apart from the master plugin list. */
    VolumeAndPanPlugin* getMasterVolumePlugin() const noexcept;
    PluginList& getMasterPluginList() noexcept { return masterPlugins; }

    // Plugins, tempo, transport -------------------------------------------------
    PluginCache& getPluginCache() noexcept { return pluginCache; }
    TempoSequence tempoSequence;
    TempoSequence& getTempoSequence() noexcept { return tempoSequence; }
    TransportControl& getTransport() noexcept { return transport; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    juce::UndoManager* getUndoManagerPtr() noexcept { return role == forEditing ? &undoManager : nullptr; }

    // Click and count-in (Click.h) -----------------------------------------------
    EditClick& getClick() noexcept { return click; }
    void setCountInMode (int mode) noexcept { click.setCountInMode (mode); }
    int getCountInMode() const noexcept { return click.getCountInMode(); }
    /** Count-in beats for a recording that starts at the transport position. */
    int getNumCountInBeats() const noexcept;

    // Clip launcher, Ableton Link and live inputs (Launcher.h, LinkSession.h,
    // Recording.h); made on first use ---------------------------------------------
    ClipLauncher& getClipLauncher();
    SceneList& getSceneList();
    LaunchQuantisation& getLaunchQuantisation();
    EditLive& getLive();
    /** The edit's Ableton Link session (LinkSession.h). */
    AbletonLink& getAbletonLink();
    bool hasLive() const noexcept { return live != nullptr; }
    /** An instance of every input device of the engine, for routing to tracks. */
    std::vector<InputDeviceInstance*> getAllInputDevices();

    // Render plan ---------------------------------------------------------------
    /** Compiles the model into a new plan now when anything changed (message thread).
        Changes are otherwise picked up asynchronously on the message loop. */
    void flushPlan();
    /** Frees plans the audio thread has let go of. */
    void collectGarbage();
    /** Marks the plan stale; `structural` forces every track piece to recompile. */
    void markPlanDirty (bool structural = false);
    EditPlayback& getPlayback() noexcept { return *playback; }
    /** Where the transport may start next, for stretched clips' primed stretchers. */
    const std::shared_ptr<StretchTargets>& getStretchTargets() const noexcept { return stretchTargets; }

    /** Any thread: something changed that a resting playback must hear (a
        parameter, a bypass); a stopped edit whose graph rests renders again. */
    void wakePlayback() noexcept;
    /** Any thread: something that ends a rest by itself (a transport move, a
        guide note, a launch, live input) was just handed to the playback:
        a device asleep while it rests renders again (DeviceManager::wake). */
    void wakeDevice() noexcept;
    juce::uint32 getWakeStamp() const noexcept { return wakeStamp.load (std::memory_order_acquire); }

    int getNextItemID() noexcept { return ++lastItemID; }

private:
    friend class TransportControl;
    std::atomic<juce::uint32> wakeStamp { 0 };
    juce::UndoManager undoManager;
    PluginCache pluginCache;
    std::vector<std::unique_ptr<AudioTrack>> tracks;
    PluginList masterPlugins;
    Plugin::Ptr masterVolume;
    TransportControl transport;
    EditClick click;
    std::unique_ptr<EditPlayback> playback;
    int lastItemID = 0;
    std::shared_ptr<StretchTargets> stretchTargets;
    std::unique_ptr<EditLive, void (*) (EditLive*)> live { nullptr, nullptr };

    JUCE_DECLARE_NON_COPYABLE (Edit)
};

/** Ends recordings in progress when the transport stops (Recording.h). */
void finishRecordingsOnStop (Edit&, bool discard);

/** The edit's audio tracks, in order. */
std::vector<AudioTrack*> getAudioTracks (const Edit&);

} // namespace engine
