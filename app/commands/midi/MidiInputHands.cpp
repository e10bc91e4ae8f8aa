/*
 * Carries MIDI input from the ports to the sink. Ports are opened with this object as their
 * callback, each message is decided on the thread that delivers it, and the decision travels to
 * the message thread as a small closure. start() records the port list that checkHotplug() later
 * compares against, and both prepare the profiles for the port names before they open a port.
 */
#include "MidiInputHands.h"

namespace veskdaw
{

void MidiInputHands::Sink::post (std::function<void()> fn)
{
    juce::MessageManager::callAsync (std::move (fn));
}

void MidiInputHands::Sink::after (int ms, std::function<void()> fn)
{
    juce::Timer::callAfterDelay (ms, std::move (fn));
}

double MidiInputHands::Sink::nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

MidiInputHands::MidiInputHands (engine::MidiBackend& b, Sink& s) : backend (b), sink (s) {}

MidiInputHands::~MidiInputHands()
{
    // Expiring the guard first turns queued closures and pending delayed reopenings into no-ops.
    alive.reset();
    // close() removes entries from opened, so the loop walks a copy.
    for (auto& id : juce::StringArray (opened))
        close (id);
}

juce::StringArray MidiInputHands::loadProfiles (const juce::File& f)
{
    return profs.load (f);
}

void MidiInputHands::open (const juce::String& id)
{
    // Closing first lets the same call serve as a reopen, which the delayed calls of
    // checkHotplug() rely on.
    backend.closeInput (id, this);
    if (backend.openInput (id, this))
        opened.addIfNotAlreadyThere (id);
}

void MidiInputHands::close (const juce::String& id)
{
    backend.closeInput (id, this);
    opened.removeString (id);
}

juce::StringArray MidiInputHands::start()
{
    // Without an earlier successful loadProfiles(), the profiles are loaded here from an empty
    // File.
    if (! profs.loaded)
        profs.load ({});
    juce::StringArray ids, names;
    for (auto& p : backend.getInputs())
    {
        ids.add (p.identifier);
        names.add (p.name);
    }
    auto errors = profs.prepare (names); // before any port can deliver
    for (auto& id : ids)
        open (id);
    tracker.update (ids);
    return errors;
}

MidiInputHands::Hotplug MidiInputHands::checkHotplug()
{
    Hotplug h;
    const auto ports = backend.getInputs();
    juce::StringArray ids, names;
    for (auto& p : ports)
    {
        ids.add (p.identifier);
        names.add (p.name);
    }
    auto change = tracker.update (ids);
    // Without a change the profiles and ports stay untouched and the report is empty.
    if (! change.changed)
        return h;

    h.errors = profs.prepare (names);
    for (auto& p : ports)
    {
        if (! change.added.contains (p.identifier))
            continue;
        open (p.identifier);
        h.added.push_back ({ p.identifier, p.name });
        std::weak_ptr<int> guard = alive;
        for (int ms : { 250, 900 })
            sink.after (ms, [this, guard, id = p.identifier] {
                // A port unplugged within the delay was taken out of opened by close(), so it is
                // not opened again.
                if (guard.lock() != nullptr && opened.contains (id))
                    open (id);
            });
    }
    for (auto& id : change.removed)
    {
        close (id);
        // The name stays empty because a vanished port is no longer in the backend's list.
        h.removed.push_back ({ id, {} });
    }
    return h;
}

void MidiInputHands::post (std::function<void (MidiInputHands&)> fn)
{
    // The weak pointer is made on the calling thread but tested only when the closure runs.
    std::weak_ptr<int> guard = alive;
    sink.post ([this, guard, fn = std::move (fn)] {
        if (guard.lock() != nullptr)
            fn (*this);
    });
}

void MidiInputHands::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& m)
{
    handleFrom (source != nullptr ? source->getName() : juce::String(), m);
}

void MidiInputHands::handleFrom (const juce::String& portName, const juce::MidiMessage& m)
{
    // Testing for a note-on first keeps the probe armed through other messages, and exchange()
    // reads and clears it in one step, so one arming gives at most one call.
    if (m.isNoteOn() && hotplugProbe.exchange (false) && onProbeNote)
        onProbeNote();

    // The time is taken on arrival, so waiting in the message queue cannot distort the clock
    // timing.
    const double now = m.isMidiClock() && clockFollow ? sink.nowMs() : 0.0;
    auto r = routeMidiInput (m, portName, clockFollow, clock, profs, now);
    switch (r.kind)
    {
        case MidiRoute::Kind::ignore: return;
        case MidiRoute::Kind::tempo:
            post ([bpm = r.bpm] (MidiInputHands& h) { h.sink.tempo (bpm); });
            return;
        case MidiRoute::Kind::start:
        case MidiRoute::Kind::stop:
            post ([s = r.kind == MidiRoute::Kind::start] (MidiInputHands& h) { h.sink.startStop (s); });
            return;
        case MidiRoute::Kind::hwAction:
            post ([a = r.action, v = r.value] (MidiInputHands& h) { h.sink.hwAction (a, v); });
            return;
        case MidiRoute::Kind::cc:
            post ([n = r.number, v = r.value] (MidiInputHands& h) { h.sink.cc (n, v); });
            return;
        case MidiRoute::Kind::note:
            post ([n = r.number, v = r.value] (MidiInputHands& h) { h.sink.note (n, v); });
            return;
    }
}

} // namespace veskdaw
