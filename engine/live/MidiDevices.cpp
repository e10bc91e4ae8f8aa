#include "MidiDevices.h"

#include <cmath>
#include <limits>
#include <thread>

namespace engine
{
//==============================================================================
void DeviceManager::waitForCallbacks() const
{
    while (callbackDepth.load() != 0)
        std::this_thread::yield();
}

//==============================================================================
namespace
{
class SystemOutputPort : public MidiOutputPort
{
public:
    explicit SystemOutputPort (std::unique_ptr<juce::MidiOutput> o) : out (std::move (o)) {}
    void send (const juce::MidiMessage& m) override { out->sendMessageNow (m); }
    std::unique_ptr<juce::MidiOutput> out;
};

class SystemMidiBackend : public MidiBackend
{
public:
    explicit SystemMidiBackend (juce::AudioDeviceManager& d) : dm (d) {}

    static std::vector<MidiPortInfo> convert (const juce::Array<juce::MidiDeviceInfo>& in)
    {
        std::vector<MidiPortInfo> r;
        for (auto& i : in)
            r.push_back ({ i.identifier, i.name });
        return r;
    }
    std::vector<MidiPortInfo> getInputs() override { return convert (juce::MidiInput::getAvailableDevices()); }
    std::vector<MidiPortInfo> getOutputs() override { return convert (juce::MidiOutput::getAvailableDevices()); }

    bool openInput (const juce::String& id, juce::MidiInputCallback* cb) override
    {
        dm.setMidiInputDeviceEnabled (id, true);
        dm.addMidiInputDeviceCallback (id, cb);
        return dm.isMidiInputDeviceEnabled (id);
    }
    void closeInput (const juce::String& id, juce::MidiInputCallback* cb) override
    {
        // the port stays open for the program's own callbacks
        dm.removeMidiInputDeviceCallback (id, cb);
    }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& id) override
    {
        if (auto o = juce::MidiOutput::openDevice (id))
            return std::make_unique<SystemOutputPort> (std::move (o));
        return nullptr;
    }

    juce::AudioDeviceManager& dm;
};
} // namespace

std::unique_ptr<MidiBackend> createSystemMidiBackend (juce::AudioDeviceManager& dm)
{
    return std::make_unique<SystemMidiBackend> (dm);
}

//==============================================================================
void InputDevice::addSink (LiveInputSink* t)
{
    const juce::ScopedLock sl (sinkLock);
    if (std::find (sinks.begin(), sinks.end(), t) == sinks.end())
        sinks.push_back (t);
}

void InputDevice::removeSink (LiveInputSink* t)
{
    const juce::ScopedLock sl (sinkLock);
    sinks.erase (std::remove (sinks.begin(), sinks.end(), t), sinks.end());
}

MidiInputDevice::MidiInputDevice (MidiDevices& o, const MidiPortInfo& info)
    : InputDevice (info.identifier, info.name), owner (o) {}

MidiInputDevice::~MidiInputDevice() { setEnabled (false); }

void MidiInputDevice::setEnabled (bool e)
{
    if (e == enabled)
        return;
    if (e)
        enabled = available && owner.getBackend().openInput (identifier, this);
    else
    {
        owner.getBackend().closeInput (identifier, this);
        enabled = false;
    }
}

void MidiInputDevice::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) { handleMessage (m); }

void MidiInputDevice::handleMessage (const juce::MidiMessage& m)
{
    if (m.isSysEx() || m.isActiveSense() || m.isMidiClock())
        return;
    const juce::ScopedLock sl (sinkLock);
    for (auto* s : sinks)
        s->pushMidi (m, getMonitorMode());
    if (! sinks.empty())
        owner.engine.getDeviceManager().wake();   // a resting device plays it at once
}

//==============================================================================
bool MidiOutputDevice::Queue::push (const Queued& q) noexcept
{
    int s1, n1, s2, n2;
    fifo.prepareToWrite (1, s1, n1, s2, n2);
    if (n1 + n2 < 1)
        return false;
    ring[(size_t) (n1 > 0 ? s1 : s2)] = q;
    fifo.finishedWrite (1);
    return true;
}

const MidiOutputDevice::Queued* MidiOutputDevice::Queue::peek() const noexcept
{
    int s1, n1, s2, n2;
    fifo.prepareToRead (1, s1, n1, s2, n2);
    if (n1 + n2 < 1)
        return nullptr;
    return &ring[(size_t) (n1 > 0 ? s1 : s2)];
}

void MidiOutputDevice::Queue::pop() noexcept { fifo.finishedRead (1); }

MidiOutputDevice::MidiOutputDevice (MidiDevices& o, const MidiPortInfo& info)
    : identifier (info.identifier), name (info.name), owner (o) {}

MidiOutputDevice::~MidiOutputDevice() = default;

void MidiOutputDevice::setEnabled (bool e)
{
    if (e == isEnabled())
        return;
    {
        const juce::ScopedLock sl (portLock);
        port = e && available ? owner.getBackend().openOutput (identifier) : nullptr;
    }
    owner.publishOutputs();
}

bool MidiOutputDevice::push (const Queued& q) noexcept { return fromAudio.push (q); }
bool MidiOutputDevice::pushDirect (const Queued& q) noexcept { return fromMessageThread.push (q); }

void MidiOutputDevice::sendMessageNow (const juce::MidiMessage& m)
{
    if (m.getRawDataSize() > 3)
    {
        const juce::ScopedLock sl (portLock);
        if (port != nullptr)
            port->send (m);
        return;
    }
    if (! isEnabled())
        return;   // no port: nothing to send it to (and the output thread sleeps)
    Queued q;
    q.size = m.getRawDataSize();
    std::memcpy (q.bytes, m.getRawData(), (size_t) q.size);
    q.dueMs = juce::Time::getMillisecondCounterHiRes();
    q.editSeconds = -1.0;
    pushDirect (q);
}

double MidiOutputDevice::sendDue (double nowMs, bool* portOpen)
{
    const juce::ScopedLock sl (portLock);
    if (portOpen != nullptr)
        *portOpen = port != nullptr;
    // with no port open, what is queued is dropped at once
    if (port == nullptr)
        nowMs = std::numeric_limits<double>::max();
    double next = -1.0;
    for (auto* queue : { &fromMessageThread, &fromAudio })
        while (auto* q = queue->peek())
        {
            if (q->dueMs > nowMs)
            {
                next = next < 0.0 ? q->dueMs : juce::jmin (next, q->dueMs);
                break;
            }
            if (port != nullptr)
            {
                juce::MidiMessage m (q->bytes, q->size, q->editSeconds);
                port->send (m);
            }
            queue->pop();
        }
    return next;
}

//==============================================================================
/** Works out MIDI clock from the rendered timeline (audio thread). */
struct MidiDevices::ClockFollower : public PlaybackFollower
{
    explicit ClockFollower (MidiDevices& d) : devices (d) {}

    void segmentRendered (const Segment& s) noexcept override
    {
        if (s.isRendering || s.tempo == nullptr)
            return;
        const double blockMs = juce::Time::getMillisecondCounterHiRes();
        for (auto& slot : devices.clockOutputs)
        {
            auto* out = slot.load();
            if (out == nullptr)
                continue;
            if (out->isSendingClock())
                follow (*out, s, blockMs);
            else if (out->clock.running)
            {
                out->clock.running = false;
                send (*out, 0xfc, 0, 0, 1, (double) s.startSample / s.sampleRate, blockMs);
            }
        }
    }

    static void send (MidiOutputDevice& out, juce::uint8 a, juce::uint8 b, juce::uint8 c, int size,
                      double editSeconds, double dueMs) noexcept
    {
        MidiOutputDevice::Queued q;
        q.bytes[0] = a; q.bytes[1] = b; q.bytes[2] = c;
        q.size = size;
        q.editSeconds = editSeconds;
        q.dueMs = dueMs;
        out.push (q);
    }

    void follow (MidiOutputDevice& out, const Segment& s, double blockMs) noexcept
    {
        auto& st = out.clock;
        const auto& tempo = *s.tempo;
        const double sr = s.sampleRate;
        const double t0 = (double) s.startSample / sr;
        auto dueAt = [&] (double editSeconds) { return blockMs + 1000.0 * (editSeconds - t0 + s.offsetInBlock / sr); };

        if (! s.isPlaying)
        {
            if (st.running && st.driver == s.playback)
            {
                st.running = false;
                send (out, 0xfc, 0, 0, 1, t0, dueAt (t0));
            }
            return;
        }

        const double b0 = tempo.toBeats (t0);
        const double ppb = MidiDevices::clocksPerBeat (tempo.getTimeSigAt (b0).denominator);
        if (! st.running || ! s.contiguous || st.driver != s.playback)
        {
            st.driver = s.playback;
            if (st.running)
                send (out, 0xfc, 0, 0, 1, t0, dueAt (t0));   // a jump: stop, then continue from the new place
            // clocks resume on the next sixteenth note (six clocks), which the pointer names
            const double sixteenths = juce::jmax (0.0, std::ceil (b0 * ppb / 6.0 - 1.0e-9));
            const int spp = (int) juce::jmin (16383.0, sixteenths);
            if (sixteenths == 0.0)
                send (out, 0xfa, 0, 0, 1, t0, dueAt (t0));   // Start
            else
            {
                send (out, 0xf2, (juce::uint8) (spp & 0x7f), (juce::uint8) ((spp >> 7) & 0x7f), 3, t0, dueAt (t0));
                send (out, 0xfb, 0, 0, 1, t0, dueAt (t0));   // Continue
            }
            st.running = true;
            st.nextClock = sixteenths * 6.0;
        }

        // clock k sits at beat k / ppb, on the first sample at or after its time
        const auto end = s.startSample + s.numSamples;
        for (;;)
        {
            const double t = tempo.toTime (st.nextClock / ppb);
            const auto sample = (juce::int64) std::ceil (t * sr - 1.0e-6);
            if (sample >= end)
                break;
            if (sample >= s.startSample)
                send (out, 0xf8, 0, 0, 1, (double) sample / sr, dueAt ((double) sample / sr));
            st.nextClock += 1.0;
        }
    }

    MidiDevices& devices;
};

//==============================================================================
class MidiDevices::OutputThread : public juce::Thread
{
public:
    explicit OutputThread (MidiDevices& d) : juce::Thread ("engine MIDI output"), devices (d) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            wakeups.fetch_add (1, std::memory_order_relaxed);
            const double now = juce::Time::getMillisecondCounterHiRes();
            double next = -1.0;
            bool anyOpen = false;
            {
                const juce::ScopedLock sl (devices.listLock);
                for (auto& o : devices.outputs)
                {
                    bool open = false;
                    const double n = o->sendDue (now, &open);
                    anyOpen = anyOpen || open;
                    if (n >= 0.0)
                        next = next < 0.0 ? n : juce::jmin (next, n);
                }
            }
            // Nothing to send to: sleep until an output opens (publishOutputs wakes us).
            if (! anyOpen)
            {
                wait (-1);
                continue;
            }
            const double waitMs = next < 0.0 ? 2.0 : juce::jlimit (0.0, 2.0, next - now);
            if (waitMs >= 1.0)
                wait ((int) waitMs);
            else
                juce::Thread::yield();
        }
    }

    std::atomic<juce::uint64> wakeups { 0 };

    MidiDevices& devices;
};

//==============================================================================
MidiDevices::MidiDevices (Engine& e) : engine (e), follower (std::make_unique<ClockFollower> (*this))
{
    outputThread = std::make_unique<OutputThread> (*this);
    outputThread->startThread (juce::Thread::Priority::high);
    engine.getDeviceManager().playbackFollower.store (follower.get());
}

MidiDevices::~MidiDevices()
{
    auto& dm = engine.getDeviceManager();
    PlaybackFollower* expected = follower.get();
    dm.playbackFollower.compare_exchange_strong (expected, nullptr);
    dm.waitForCallbacks();
    for (auto& o : clockOutputs)
        o.store (nullptr);
    outputThread->stopThread (2000);
    inputs.clear();
    const juce::ScopedLock sl (listLock);
    outputs.clear();
}

void MidiDevices::setBackend (std::unique_ptr<MidiBackend> b)
{
    for (auto& i : inputs)
        i->setEnabled (false);
    for (auto& o : outputs)
        o->setEnabled (false);
    backend = std::move (b);
    rescanMidiDeviceList();
}

MidiBackend& MidiDevices::getBackend()
{
    if (backend == nullptr)
        backend = createSystemMidiBackend (engine.getDeviceManager().deviceManager);
    return *backend;
}

void MidiDevices::rescanMidiDeviceList()
{
    scanned = true;
    auto ins = getBackend().getInputs();
    auto outs = getBackend().getOutputs();

    for (auto& d : inputs)
    {
        const bool present = std::any_of (ins.begin(), ins.end(), [&] (auto& p) { return p.identifier == d->identifier; });
        if (! present && d->available)
        {
            d->setEnabled (false);
            d->available = false;
        }
        else if (present)
            d->available = true;
    }
    for (auto& p : ins)
        if (findMidiInDevice (p.identifier) == nullptr)
            inputs.push_back (std::make_unique<MidiInputDevice> (*this, p));

    for (auto& d : outputs)
    {
        const bool present = std::any_of (outs.begin(), outs.end(), [&] (auto& p) { return p.identifier == d->identifier; });
        if (! present && d->available)
        {
            d->setEnabled (false);
            d->available = false;
        }
        else if (present)
            d->available = true;
    }
    {
        const juce::ScopedLock sl (listLock);
        for (auto& p : outs)
        {
            bool known = false;
            for (auto& o : outputs)
                known = known || o->identifier == p.identifier;
            if (! known)
                outputs.push_back (std::make_unique<MidiOutputDevice> (*this, p));
        }
    }
    publishOutputs();
}

std::vector<MidiInputDevice*> MidiDevices::getMidiInDevices()
{
    if (! scanned)
        rescanMidiDeviceList();
    std::vector<MidiInputDevice*> r;
    for (auto& d : inputs)
        if (d->available)
            r.push_back (d.get());
    return r;
}

std::vector<MidiOutputDevice*> MidiDevices::getMidiOutDevices()
{
    if (! scanned)
        rescanMidiDeviceList();
    std::vector<MidiOutputDevice*> r;
    for (auto& d : outputs)
        if (d->available)
            r.push_back (d.get());
    return r;
}

MidiInputDevice* MidiDevices::findMidiInDevice (const juce::String& id)
{
    for (auto& d : inputs)
        if (d->identifier == id)
            return d.get();
    return nullptr;
}

MidiOutputDevice* MidiDevices::findMidiOutDevice (const juce::String& id)
{
    for (auto& d : outputs)
        if (d->identifier == id)
            return d.get();
    return nullptr;
}

void MidiDevices::publishOutputs()
{
    // enabled outputs are visible to the audio thread; a slot is never reused
    // for another device while the old one could still be read
    std::vector<MidiOutputDevice*> enabled;
    for (auto& o : outputs)
        if (o->isEnabled())
            enabled.push_back (o.get());
    bool changed = false;
    for (size_t i = 0; i < clockOutputs.size(); ++i)
    {
        auto* want = i < enabled.size() ? enabled[i] : nullptr;
        if (clockOutputs[i].load() != want)
        {
            clockOutputs[i].store (want);
            changed = true;
        }
    }
    if (changed)
        engine.getDeviceManager().waitForCallbacks();
    if (outputThread != nullptr)
        outputThread->notify();
}

juce::uint64 MidiDevices::outputThreadWakeups() const noexcept
{
    return outputThread != nullptr ? outputThread->wakeups.load (std::memory_order_relaxed) : 0;
}

void MidiDevices::flushOutputs (int timeoutMs)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        bool empty = true;
        {
            const juce::ScopedLock sl (listLock);
            for (auto& o : outputs)
                empty = empty && o->fromAudio.peek() == nullptr && o->fromMessageThread.peek() == nullptr;
        }
        if (empty || juce::Time::getMillisecondCounterHiRes() > until)
            return;
        juce::Thread::sleep (1);
    }
}


} // namespace engine
