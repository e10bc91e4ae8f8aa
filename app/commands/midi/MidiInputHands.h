#pragma once
// The program's one MIDI input callback. Every input port is opened through
// the engine's MIDI port layer (engine::MidiBackend, injectable in tests) with
// this object as its callback. On the MIDI thread a message is only decided
// (routeMidiInput: clock timing, controller profiles) and the result posted
// to the message thread, where its sink carries it out. A hot-plug
// check, run by the hub every 60th tick and whenever the system reports a
// change, opens ports that appear and closes ports that go.
//
// Every posted call is dropped when this object no longer exists.

#include "MidiHands.h"

#include <engine/live/MidiDevices.h>

#include <functional>
#include <memory>

namespace veskdaw
{

class MidiInputHands : private juce::MidiInputCallback
{
public:
    // Where a decided message goes (on the message thread), and how work
    // reaches the message thread and what time it is (tests replace those).
    class Sink
    {
    public:
        virtual ~Sink() = default;
        virtual void tempo (double bpm) = 0;
        virtual void startStop (bool start) = 0;
        virtual void hwAction (const juce::String& action, float value) = 0;
        virtual void cc (int number, float value) = 0;
        virtual void note (int note, float velocity) = 0;

        // MessageManager::callAsync, Timer::callAfterDelay, the
        // high-resolution millisecond counter (post and nowMs on the MIDI thread).
        virtual void post (std::function<void()> fn);
        virtual void after (int ms, std::function<void()> fn);
        virtual double nowMs();
    };

    MidiInputHands (engine::MidiBackend&, Sink&);
    ~MidiInputHands() override; // closes every port it opened

    // Set-up, before start(): the profile file (errors to report once) and
    // whether incoming MIDI clock is followed.
    juce::StringArray loadProfiles (const juce::File&);
    void setClockFollow (bool on) noexcept { clockFollow = on; }
    bool isFollowingClock() const noexcept { return clockFollow; }

    // Opens every input port and records the list. Returns errors of profiles
    // whose pattern failed on a port name.
    juce::StringArray start();

    struct PortReport
    {
        juce::String identifier, name;
    };
    struct Hotplug
    {
        std::vector<PortReport> added, removed;
        juce::StringArray errors; // profile patterns that failed on a new name
    };
    // Message thread. New ports are opened (and opened again after 250 and
    // 900 ms, as a system rescan may reopen them), vanished ones closed; the
    // hub reports and routes them (pill, status line, track target).
    Hotplug checkHotplug();

    // Decides one message as if it came from the named port (MIDI thread).
    void handleFrom (const juce::String& portName, const juce::MidiMessage&);

    // The next note-on after arm() prints the plug-to-note probe line.
    std::atomic<bool> hotplugProbe { false };
    std::function<void()> onProbeNote; // MIDI thread; set before start

    const ControllerProfiles& profiles() const noexcept { return profs; }
    const juce::StringArray& openPorts() const noexcept { return opened; }

private:
    engine::MidiBackend& backend;
    Sink& sink;
    ControllerProfiles profs;
    MidiClockFollower clock;
    bool clockFollow = false;
    MidiHotplugTracker tracker;
    juce::StringArray opened;
    std::shared_ptr<int> alive = std::make_shared<int> (0);

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;
    void post (std::function<void (MidiInputHands&)>);
    void open (const juce::String& identifier);
    void close (const juce::String& identifier);
};

} // namespace veskdaw
