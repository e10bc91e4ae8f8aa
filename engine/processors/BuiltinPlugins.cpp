/*
 * Turns fader and pan settings into channel gains, measures signal peaks for meters, and keeps the
 * bus number and level of aux sends and returns. Fader position and pan become a left and right
 * gain in nextGains, which remembers the last block's pair so that applyToBuffer can ramp between
 * blocks. On the metering side the audio thread raises atomic peaks in each attached client, and
 * the client's own read clears them. Settings are also written to the plugin's state tree, from
 * which the constructors restore them.
 */
#include "BuiltinPlugins.h"
#include "Vst3Hosting.h"
#include "Compressor.h"
#include "engine/model/Edit.h"
#include "Equaliser.h"
#include "Sampler.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace engine
{
// 0 dB gives exp(-0.3), about 0.74. Just above -100 dB the curve is still at about 0.005, so the
// cut-off drops that last step to a true 0; levels over +6 dB stop at 1.
float decibelsToVolumeFaderPosition (float dB) noexcept
{
    if (dB <= -100.0f)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, std::exp ((dB - 6.0f) / 20.0f));
}

// Inverse of the law above, with a natural logarithm: position 0.5 gives 20 * -0.693 + 6, about
// -7.9 dB. Zero is caught first because its logarithm is minus infinity.
float volumeFaderPositionToDB (float position) noexcept
{
    if (position <= 0.0f)
        return -100.0f;
    return juce::jmax (-100.0f, 20.0f * std::log (position) + 6.0f);
}

float volumeFaderPositionToGain (float position) noexcept
{
    if (position <= 0.0f)
        return 0.0f;
    const float dB = volumeFaderPositionToDB (position);
    // The bottom of the fader is exact silence, not the small gain of 0.00001 that -100 dB would
    // give.
    return dB <= -100.0f ? 0.0f : juce::Decibels::decibelsToGain (dB, -100.0f);
}

void panLawGains (float pan, float& left, float& right) noexcept
{
    pan = juce::jlimit (-1.0f, 1.0f, pan);
    // Only the size of the pan matters here; its sign picks the channel below. Pan 0.5 gives
    // cos(pi / 4), so left drops to about 0.707 and right stays at 1.
    const float far = std::cos (std::abs (pan) * juce::MathConstants<float>::halfPi);
    left = pan > 0.0f ? far : 1.0f;
    right = pan < 0.0f ? far : 1.0f;
}

//==============================================================================
const char* VolumeAndPanPlugin::xmlTypeName = "volume";

VolumeAndPanPlugin::VolumeAndPanPlugin (PluginCreationInfo info) : Plugin (info)
{
    volParam = addParam ("volume", "Volume", { 0.0f, 1.0f }, decibelsToVolumeFaderPosition (0.0f));
    panParam = addParam ("pan", "Pan", { -1.0f, 1.0f }, 0.0f);
    // The saved value is a fader position, not dB, since setVolumeDb stores the parameter's own
    // value.
    if (state.hasProperty ("volume"))
        volParam->setParameter ((float) state["volume"], juce::dontSendNotification);
    if (state.hasProperty ("pan"))
        panParam->setParameter ((float) state["pan"], juce::dontSendNotification);
}

VolumeAndPanPlugin::~VolumeAndPanPlugin() = default;

void VolumeAndPanPlugin::initialise (const PluginInitialisationInfo&)
{
    // Negative marks that there is no earlier block, so the next one starts at its own gains
    // instead of ramping from old ones.
    lastLeft = lastRight = -1.0f;
}

void VolumeAndPanPlugin::setVolumeDb (float dB)
{
    volParam->setParameter (decibelsToVolumeFaderPosition (dB), juce::sendNotification);
    state.setProperty ("volume", volParam->getBaseValue(), nullptr);
}

float VolumeAndPanPlugin::getVolumeDb() const { return volumeFaderPositionToDB (volParam->getCurrentValue()); }

void VolumeAndPanPlugin::setPan (float p)
{
    panParam->setParameter (juce::jlimit (-1.0f, 1.0f, p), juce::sendNotification);
    state.setProperty ("pan", panParam->getBaseValue(), nullptr);
}

float VolumeAndPanPlugin::getPan() const { return panParam->getCurrentValue(); }

// Call it once per block: a second call would find the last gains already moved on and return
// equal pairs, losing the ramp.
void VolumeAndPanPlugin::nextGains (float (&from)[2], float (&to)[2]) noexcept
{
    const float gain = volumeFaderPositionToGain (volParam->getCurrentValue());
    float l, r;
    panLawGains (panParam->getCurrentValue(), l, r);
    l *= gain;
    r *= gain;
    if (lastLeft < 0.0f)
    {
        lastLeft = l;
        lastRight = r;
    }
    from[0] = lastLeft;
    from[1] = lastRight;
    to[0] = l;
    to[1] = r;
    lastLeft = l;
    lastRight = r;
}

void VolumeAndPanPlugin::applyToBuffer (const PluginRenderContext& c)
{
    // Leaving before nextGains keeps the smoothing where it was, so a gain change is still ramped
    // by the next block that has samples.
    if (c.destBuffer == nullptr || c.bufferNumSamples <= 0)
        return;
    float from[2], to[2];
    nextGains (from, to);
    auto& b = *c.destBuffer;
    // A mono buffer takes the left gain only; channels past the second are left as they are.
    for (int ch = 0; ch < juce::jmin (2, b.getNumChannels()); ++ch)
    {
        // An exact comparison works because `from` is a copy of the previous block's `to`:
        // unchanged settings give identical values.
        if (from[ch] == to[ch])
            b.applyGain (ch, c.bufferStartSample, c.bufferNumSamples, to[ch]);
        else
            b.applyGainRamp (ch, c.bufferStartSample, c.bufferNumSamples, from[ch], to[ch]);
    }
}

//==============================================================================
LevelMeasurer::DbTimePair LevelMeasurer::Client::getAndClearAudioLevel (int channel) noexcept
{
    DbTimePair r;
    r.time = juce::Time::getMillisecondCounter();
    if (channel < 0 || channel >= 2)
        return r;
    // Reading and clearing in one exchange keeps a peak that arrives between the two from being
    // lost. A peak of 0.5 reads as about -6 dB.
    const float peak = peaks[(size_t) channel].exchange (0.0f);
    r.dB = juce::Decibels::gainToDecibels (peak, -100.0f);
    return r;
}

void LevelMeasurer::Client::reset() noexcept
{
    for (auto& p : peaks)
        p.store (0.0f);
}

LevelMeasurer::~LevelMeasurer()
{
    jassert (getNumClients() == 0);   // clients must detach before the meter goes
}

bool LevelMeasurer::addClient (Client& c)
{
    // Adding a client twice takes no second slot and leaves its peaks alone.
    for (auto& slot : clients)
        if (slot.load() == &c)
            return true;
    // Cleared before the pointer is published, so old peaks are gone before the audio thread can
    // add new ones.
    c.reset();
    for (auto& slot : clients)
    {
        // Set anew for each slot, because a failed exchange overwrites it with the pointer found
        // there.
        Client* expected = nullptr;
        if (slot.compare_exchange_strong (expected, &c))
            return true;
    }
    return false;
}

void LevelMeasurer::removeClient (Client& c)
{
    // The slot is emptied before the wait below; waiting first would let a new render pick up the
    // pointer afterwards.
    for (auto& slot : clients)
    {
        Client* expected = &c;
        slot.compare_exchange_strong (expected, nullptr);
    }
    // wait until no render that might have loaded the pointer is still writing
    while (busy.load() != 0)
        std::this_thread::yield();
}

int LevelMeasurer::getNumClients() const noexcept
{
    int n = 0;
    for (auto& slot : clients)
        n += slot.load() != nullptr ? 1 : 0;
    return n;
}

void LevelMeasurer::processBuffer (const juce::AudioBuffer<float>& b, int start, int num) noexcept
{
    // nobody reads the level (an offline render): nothing to measure; a
    // client that attaches meanwhile hears from the next block
    if (std::none_of (clients.begin(), clients.end(), [] (auto& slot) { return slot.load (std::memory_order_relaxed) != nullptr; }))
        return;
    float peaks[2] = { 0.0f, 0.0f };
    for (int ch = 0; ch < juce::jmin (2, b.getNumChannels()); ++ch)
        peaks[ch] = b.getMagnitude (ch, start, num);
    // A mono signal shows the same level on both meter channels.
    if (b.getNumChannels() == 1)
        peaks[1] = peaks[0];

    // Raised before the slots are read, since removeClient waits for this count to fall to zero.
    busy.fetch_add (1);
    for (auto& slot : clients)
        if (auto* c = slot.load (std::memory_order_acquire))
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& a = c->peaks[(size_t) ch];
                float cur = a.load (std::memory_order_relaxed);
                // Keeps the maximum: with 0.5 stored, 0.3 changes nothing and 0.8 replaces it. If
                // the client clears the peak meanwhile, the exchange fails, reloads `cur` and
                // tries again.
                while (peaks[ch] > cur && ! a.compare_exchange_weak (cur, peaks[ch], std::memory_order_relaxed)) {}
            }
    busy.fetch_sub (1);
}

const char* LevelMeterPlugin::xmlTypeName = "level";

LevelMeterPlugin::LevelMeterPlugin (PluginCreationInfo info) : Plugin (info) {}

void LevelMeterPlugin::applyToBuffer (const PluginRenderContext& c)
{
    if (c.destBuffer != nullptr && c.bufferNumSamples > 0)
        measurer.processBuffer (*c.destBuffer, c.bufferStartSample, c.bufferNumSamples);
}

//==============================================================================
const char* AuxSendPlugin::xmlTypeName = "auxsend";

AuxSendPlugin::AuxSendPlugin (PluginCreationInfo info) : Plugin (info)
{
    // Bound to the tree, so assigning busNumber also writes the property, without undo; a missing
    // property reads as bus 0.
    busNumber.referTo (state, "busNum", nullptr, 0);
    gainParam = addParam ("gain", "Send Level", { -100.0f, 6.0f }, 0.0f);
    if (state.hasProperty ("gainDb"))
        gainParam->setParameter ((float) state["gainDb"], juce::dontSendNotification);
}

void AuxSendPlugin::setBusNumber (int n)
{
    // Setting the same bus again does not call changed().
    if (busNumber.get() != n)
    {
        busNumber = n;
        changed();
    }
}

int AuxSendPlugin::getBusNumber() const { return busNumber.get(); }

void AuxSendPlugin::setGainDb (float dB)
{
    gainParam->setParameter (dB, juce::sendNotification);
    // Stored in dB under "gainDb", the name the constructor reads, while the parameter's ID is
    // "gain".
    state.setProperty ("gainDb", gainParam->getBaseValue(), nullptr);
}

float AuxSendPlugin::getGainDb() const { return gainParam->getCurrentValue(); }

const char* AuxReturnPlugin::xmlTypeName = "auxreturn";

AuxReturnPlugin::AuxReturnPlugin (PluginCreationInfo info) : Plugin (info)
{
    busNumber.referTo (state, "busNum", nullptr, 0);
}

void AuxReturnPlugin::setBusNumber (int n)
{
    if (busNumber.get() != n)
    {
        busNumber = n;
        changed();
    }
}

int AuxReturnPlugin::getBusNumber() const { return busNumber.get(); }

void registerBuiltInPlugins (PluginTypeRegistry& r)
{
    r.createBuiltInType<VolumeAndPanPlugin>();
    r.createBuiltInType<LevelMeterPlugin>();
    r.createBuiltInType<AuxSendPlugin>();
    r.createBuiltInType<AuxReturnPlugin>();
    r.createBuiltInType<EqualiserPlugin>();
    r.createBuiltInType<CompressorPlugin>();
    r.createBuiltInType<SamplerPlugin>();
    // External plugins join the same registry through their own function.
    registerExternalPluginType (r);
}

} // namespace engine
