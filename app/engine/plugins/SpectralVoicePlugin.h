#pragma once
// The spectral voice ("spectralVoice"): an instrument that replays a captured
// performance analysis. Each captured note holds a pitch-bend curve (cents)
// and a gain curve; a note played within 0.6 beats of a captured note of the
// same pitch sounds a sine partial that follows those curves; other notes
// sound a plain decaying sine.
//
// The capture ("capture" in the state: a file path, optionally "#" and a lane
// name, "partials" by default; a relative path lies below the payload root)
// is read and parsed on the message thread - at initialise and whenever the
// property changes - through one process-wide cache keyed by file, lane and
// modification time, so plugins on the same capture share one parse. The
// parsed notes reach the audio thread through an atomic hand-over; the audio
// thread never reads files, parses, locks or allocates. Old note lists are
// freed on the message thread once the audio thread has moved past them.

#include <engine/hosting/MediaReaders.h>

#include <engine/model/Edit.h>
#include <engine/model/Plugin.h>
#include <engine/playback/RealtimeExchange.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace veskdaw
{

class SpectralVoicePlugin : public engine::Plugin, private juce::ValueTree::Listener
{
public:
    static inline const char* xmlTypeName = "spectralVoice";
    static engine::Plugin::Ptr create (engine::PluginCreationInfo info) { return new SpectralVoicePlugin (info); }

    using Env = CaptureEnv;
    using CapNote = CaptureNote;
    using NoteList = CaptureNoteList;

    struct Voice
    {
        const CapNote* note = nullptr;
        double start = 0.0, fallbackLength = 0.25, phase = 0.0, frequency = 440.0;
        int pitch = 60;
        float gain = 1.0f, releaseGain = 1.0f;
        bool released = false, done = false;
        unsigned bendCursor = 0, gainCursor = 0;
    };

    static constexpr int maxVoices = 96;
    static constexpr double matchBeats = 0.6;

    explicit SpectralVoicePlugin (engine::PluginCreationInfo);
    ~SpectralVoicePlugin() override;

    juce::String getSelectableDescription() override { return "SpectralVoice"; }
    juce::String getName() const override { return "SpectralVoice"; }
    juce::String getPluginType() override { return xmlTypeName; }

    void initialise (const engine::PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) override;
    bool producesAudioWhenNoAudioInput() override { return true; }
    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }
    /** No voice sounding and no new capture waiting. */
    bool isAtRest() const noexcept override { return numVoices == 0 && ! notesExchange.hasNewer (taken); }
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    // Message thread ---------------------------------------------------------------
    /** Reads the capture named by "capture" (through the cache) and hands the
        notes to the audio thread, which drops its voices when it takes them. */
    void loadCapture();
    /** The notes most recently loaded (shared with other plugins on the same capture). */
    std::shared_ptr<const NoteList> getNotes() const
    {
        auto* p = notesExchange.latest();
        return p != nullptr ? p->notes : nullptr;
    }
    /** Frees note lists the audio thread has let go of (also done by every load). */
    void collectGarbage();
    /** The folder relative capture paths start from: the payload root. */
    static juce::File veskdawRootFile();
    /** Parses a capture file's text; `lane` names the member of "tracks". */
    static NoteList parseCapture (const juce::String& json, const juce::String& lane);
    /** Drops every cached parse (tests). */
    static void clearCache();

    /** Value of a curve at u beats from the note's start, moving `cursor`. */
    static float curveAt (const Env&, double u, unsigned& cursor) noexcept;

    // Audio thread (public for tests) ------------------------------------------------
    void noteOn (int pitch, float velocity, double beat) noexcept;
    int getNumVoices() const noexcept { return numVoices; }
    const Voice& getVoice (int i) const noexcept { return voices[(size_t) i]; }

    juce::CachedValue<juce::String> capture;

private:
    // message side
    juce::String loadedCapture;
    // hand-over
    struct Published { std::shared_ptr<const NoteList> notes; };
    engine::RealtimeExchange<Published> notesExchange;
    const Published* taken = nullptr;   // audio side

    // audio side
    const NoteList* current = nullptr;
    std::array<Voice, maxVoices> voices {};
    int numVoices = 0;
    double sampleRate = 44100.0;
    bool wasPlaying = false;

    void publish (std::shared_ptr<const NoteList>);
    void releaseAll() noexcept;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
};

} // namespace veskdaw
