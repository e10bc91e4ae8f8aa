#pragma once
// Built-in plugins: volume and pan, level meter, aux send and aux return
// (the equaliser, compressor and sampler have headers of their own).

#include "engine/model/Plugin.h"

#include <array>

namespace engine
{
//==============================================================================
/** The fader law: position 0..1, position = exp((dB - 6) / 20); 1 is +6 dB,
    0 is silence (-100 dB and below). */
float decibelsToVolumeFaderPosition (float dB) noexcept;
float volumeFaderPositionToDB (float position) noexcept;
float volumeFaderPositionToGain (float position) noexcept;

/** The pan law: pan -1 (left) .. 1 (right). The channel on the side the pan
    points to keeps unity gain; the other follows a quarter cosine down to
    silence at the far end: for pan p >= 0, left gain = cos(p * pi / 2) and
    right gain = 1; mirrored for p < 0. Centre is unity on both channels. */
void panLawGains (float pan, float& leftGain, float& rightGain) noexcept;

class VolumeAndPanPlugin : public Plugin
{
public:
    static const char* xmlTypeName;   // "volume"
    explicit VolumeAndPanPlugin (PluginCreationInfo);
    ~VolumeAndPanPlugin() override;

    juce::String getName() const override { return "Volume & Pan"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext&) override;
    bool isAtRest() const noexcept override { return true; }

    /** Message thread (the value is also kept in the state tree); from other
        threads set volParam / panParam with dontSendNotification. */
    void setVolumeDb (float dB);
    float getVolumeDb() const;
    void setPan (float pan);
    float getPan() const;

    AutomatableParameter* volParam = nullptr;   // fader position 0..1
    AutomatableParameter* panParam = nullptr;   // -1..1

    /** Audio thread: the left and right gains of the next block, from the
        last block's (`from`) to this one's (`to`); the block ramps from one
        to the other when they differ (as JUCE's applyGainRamp does). Moves
        the smoothing on, as applyToBuffer does: a render that applies the
        gains itself (in the mix) calls this in its place. */
    void nextGains (float (&from)[2], float (&to)[2]) noexcept;

private:
    float lastLeft = -1.0f, lastRight = -1.0f;  // audio thread: smoothing across blocks
};

//==============================================================================
/** Peak levels of a signal, read by any number of clients on the message
    thread without locks. The audio thread writes each client's peak (max since
    the client's last read). A client must be removed before the measurer dies. */
class LevelMeasurer
{
public:
    struct DbTimePair
    {
        juce::uint32 time = 0;
        float dB = -100.0f;
    };

    class Client
    {
    public:
        virtual ~Client() = default;
        /** The peak in dB (-100 for silence) since the last call; clears it. */
        DbTimePair getAndClearAudioLevel (int channel) noexcept;
        void reset() noexcept;

    private:
        friend class LevelMeasurer;
        std::array<std::atomic<float>, 2> peaks {};
    };

    LevelMeasurer() = default;
    ~LevelMeasurer();

    /** Message thread. Returns false when all client slots are taken.
        removeClient returns once the audio thread can no longer write to the client. */
    bool addClient (Client&);
    void removeClient (Client&);
    int getNumClients() const noexcept;

    /** Audio thread: measure samples. */
    void processBuffer (const juce::AudioBuffer<float>&, int start, int num) noexcept;

private:
    static constexpr int maxClients = 16;
    std::array<std::atomic<Client*>, maxClients> clients {};
    std::atomic<int> busy { 0 };
};

class LevelMeterPlugin : public Plugin
{
public:
    static const char* xmlTypeName;   // "level"
    explicit LevelMeterPlugin (PluginCreationInfo);

    juce::String getName() const override { return "Level Meter"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext&) override;
    /** Clients read a resting meter as silence (nothing measured since their last read). */
    bool isAtRest() const noexcept override { return true; }

    LevelMeasurer measurer;
};

//==============================================================================
/** Sends the signal at its place in the plugin list to an aux bus (the builder
    puts sends before the fader: pre-fader). The signal passes on unchanged. */
class AuxSendPlugin : public Plugin
{
public:
    static const char* xmlTypeName;   // "auxsend"
    explicit AuxSendPlugin (PluginCreationInfo);

    juce::String getName() const override { return "Aux Send"; }
    juce::String getPluginType() override { return xmlTypeName; }
    // A fresh start jumps to the current gain instead of ramping from a stale one.
    void initialise (const PluginInitialisationInfo&) override { lastGain = -1.0f; }
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext&) override {}   // routed by the render plan
    bool isAtRest() const noexcept override { return true; }

    void setBusNumber (int);
    int getBusNumber() const;
    void setGainDb (float dB);     // -100 (silence) .. +6
    float getGainDb() const;

    AutomatableParameter* gainParam = nullptr;   // dB
    float lastGain = -1.0f;                      // audio thread smoothing

private:
    juce::CachedValue<int> busNumber;
};

/** Adds the sum of every send to its bus into the track's signal. */
class AuxReturnPlugin : public Plugin
{
public:
    static const char* xmlTypeName;   // "auxreturn"
    explicit AuxReturnPlugin (PluginCreationInfo);

    juce::String getName() const override { return "Aux Return"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext&) override {}   // routed by the render plan
    bool producesAudioWhenNoAudioInput() override { return true; }
    bool isAtRest() const noexcept override { return true; }   // its bus rests with its sources

    void setBusNumber (int);
    int getBusNumber() const;

private:
    juce::CachedValue<int> busNumber;
};

/** Registers the built-in types above with a registry. */
void registerBuiltInPlugins (PluginTypeRegistry&);

} // namespace engine
