#pragma once
// The sampler: sounds from audio files, played by MIDI notes.
//
// A sound has a file, a name, an excerpt (start and length in seconds, length
// 0 to the end of the file), a gain in dB, a key note and a note range. A
// note-on plays every sound whose range holds the note, pitched by the
// distance to the sound's key note (2^(semitones/12)), at a level of
// velocity / 127 times the sound's gain. A note-off ends the note with a short
// release, unless the sound is open-ended: then it plays to its end (drums).
// Velocity layers and round-robin alternatives are laid out by the caller on
// sampler notes of their own (one sound per note), so the sampler needs no
// knowledge of them.
//
// Sounds are kept in the plugin's state (children "SOUND"), so they are saved
// and restored with it. The files are preloaded (AudioFileCache); a change to
// the sound list is handed to the audio thread as a new immutable sound set
// through an atomic pointer, and the old set is freed on the message thread
// once no voice plays it.

#include "engine/model/AudioFileCache.h"
#include "engine/model/Plugin.h"

#include <array>

namespace engine
{
class SamplerPlugin : public Plugin
{
public:
    static const char* xmlTypeName;   // "sampler"
    explicit SamplerPlugin (PluginCreationInfo);
    ~SamplerPlugin() override;

    juce::String getName() const override { return "Sampler"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override;
    void reset() override;
    void applyToBuffer (const PluginRenderContext&) override;
    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }
    double getTailLength() const override { return 1.0; }
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    //== sounds (message thread) ===============================================
    /** Adds a sound from a file (a full path, or a File's path). Returns the
        empty text on success, else the problem (the sound is not added). New
        sounds have key note 60 and the range 0..127. */
    juce::String addSound (const juce::String& filePath, const juce::String& name,
                           double startTime, double length, float gainDb);
    void removeSound (int index);
    void clearSounds();
    /** Key note and note range (each limited to 0..127; min and max are swapped when reversed). */
    void setSoundParams (int index, int keyNote, int minNote, int maxNote);
    void setSoundGain (int index, float gainDb);
    void setSoundExcerpt (int index, double startTime, double length);
    void setSoundOpenEnded (int index, bool openEnded);

    int getNumSounds() const noexcept { return (int) sounds.size(); }
    juce::String getSoundName (int) const;
    juce::String getSoundFile (int) const;
    int getKeyNote (int) const;
    int getMinKey (int) const;
    int getMaxKey (int) const;
    float getSoundGainDb (int) const;
    double getSoundStartTime (int) const;
    double getSoundLength (int) const;
    bool isSoundOpenEnded (int) const;

    static constexpr int maxVoices = 32;
    /** Voices sounding after the last block (any thread). */
    int getNumActiveVoices() const noexcept { return activeVoices.load (std::memory_order_relaxed); }
    /** Resting with no voice sounding and no new sounds waiting. */
    bool isAtRest() const noexcept override
    {
        return activeVoices.load (std::memory_order_relaxed) == 0 && pending.load (std::memory_order_acquire) == nullptr;
    }

private:
    struct SoundInfo
    {
        juce::String file, name;
        double start = 0.0, length = 0.0;
        float gainDb = 0.0f;
        int keyNote = 60, minNote = 0, maxNote = 127;
        bool openEnded = false;
        std::shared_ptr<const AudioFileData> data;
    };
    std::vector<SoundInfo> sounds;   // message thread

    /** The audio thread's view of the sounds. */
    struct PlaySound
    {
        std::shared_ptr<const AudioFileData> data;
        juce::int64 firstSample = 0, endSample = 0;   // excerpt in file samples
        float gain = 1.0f;
        int keyNote = 60, minNote = 0, maxNote = 127;
        bool openEnded = false;
    };
    struct SoundSet
    {
        std::vector<PlaySound> sounds;
    };

    struct Voice
    {
        const SoundSet* set = nullptr;
        const PlaySound* sound = nullptr;
        int note = -1;
        double pos = 0.0, step = 1.0;   // in file samples
        float gain = 0.0f;
        float releaseGain = 1.0f, releaseStep = 0.0f;   // releaseStep > 0 while releasing
        juce::uint64 age = 0;
        bool active() const noexcept { return sound != nullptr; }
    };

    // hand-over of sound sets (see the header comment)
    std::atomic<SoundSet*> pending { nullptr };
    std::atomic<SoundSet*> garbage { nullptr };
    SoundSet* live = nullptr;       // audio thread
    SoundSet* retiring = nullptr;   // audio thread: replaced, voices may still play it

    std::array<Voice, maxVoices> voices {};
    juce::uint64 ageCounter = 0;
    double sampleRate = 44100.0;
    std::atomic<int> activeVoices { 0 };

    void publish();               // message thread: hand the current sounds to the audio thread
    void writeSoundToState (int index);
    void rebuildStateChildren();
    void loadFromState (const juce::ValueTree&);

    void takePendingSet() noexcept;
    void noteOn (int note, float velocity) noexcept;
    void noteOff (int note) noexcept;
    void allNotesOff (bool hard) noexcept;
    void renderVoices (juce::AudioBuffer<float>&, int start, int num) noexcept;
};

} // namespace engine
