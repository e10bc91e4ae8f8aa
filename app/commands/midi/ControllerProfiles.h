#pragma once
// Controller profiles: a data file maps the controls of known devices, matched
// by port name, to named hardware actions ("transport.play", "scene.next",
// "fader.master", ...). The first profile whose pattern is found in a port's
// name owns that port: a control it lists gives its action, any other control
// of that port is "consumed" (silenced). Ports no profile claims go on to MIDI
// learn, the bindings, the jam capture and the pads.
//
// Threads: load runs on the message thread before any port is opened;
// prepare runs on the message thread whenever ports are opened or appear;
// resolve runs on the MIDI thread and only reads. A port name that prepare
// has seen is resolved from a table without a pattern search and without
// allocating; the hands prepare every port before opening it, so the MIDI
// thread never searches. Patterns are matched with a step budget
// (PortPattern): one that goes over it is reported and the profile dropped.

#include "PortPattern.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace veskdaw
{

class ControllerProfiles
{
public:
    struct Control
    {
        bool note = false; // else a controller-change control
        int ch = 0;        // 1..16, 0 = any channel
        int num = -1, numHi = -1;
        juce::String action;
    };

    struct Prof
    {
        juce::String id, pattern;
        PortPattern match;
        std::vector<Control> controls;
        std::atomic<bool> broken { false }; // its search went over budget at run time
    };

    ControllerProfiles() = default;
    ~ControllerProfiles();
    ControllerProfiles (const ControllerProfiles&) = delete;
    ControllerProfiles& operator= (const ControllerProfiles&) = delete;

    // Replaces the profiles from the file. A missing, unreadable or malformed
    // file gives no profiles; a profile whose pattern does not compile is
    // dropped alone. Returns one error text for each thing dropped.
    juce::StringArray load (const juce::File&);
    juce::StringArray loadFromText (const juce::String& json);

    bool loaded = false;
    const std::vector<std::unique_ptr<Prof>>& profiles() const noexcept { return profs; }

    // Works out which profile owns each port name (message thread). Returns
    // an error text for each profile whose search fails, once per profile.
    juce::StringArray prepare (const juce::StringArray& portNames);

    // The action for a message, consumedAction, or empty (any thread).
    juce::String resolve (const juce::String& portName, bool isNote, int channel, int number) const;

    static const juce::String consumedAction; // "consumed"

private:
    struct PortTable
    {
        juce::StringArray names;
        std::vector<int> owner; // profile index, -1 = none
    };

    std::vector<std::unique_ptr<Prof>> profs;
    std::atomic<const PortTable*> table { nullptr };
    std::vector<std::unique_ptr<PortTable>> retired; // kept until destruction: a reader may hold one

    int ownerOf (const juce::String& portName, juce::StringArray* errors) const;
    juce::String actionOf (int profile, bool isNote, int channel, int number) const;
};

} // namespace veskdaw
