#pragma once
// The audio device the program starts on. The snapshot mode renders on the
// null device (its runs must not depend on, or disturb, the machine's sound
// card); its recording rig opens the program's own rig device (a steady tone
// on two inputs, clocked in real time); otherwise a dead output is healed
// back to the last one that opened. A buffer size may be asked for. What the
// window says about it (chat lines, the preference, the probe's exit) is the
// window's. Message thread.

#include <engine/model/Engine.h>

namespace veskdaw
{

struct AudioStart
{
    struct Options
    {
        bool nullDevice = false;  // never the machine's sound card
        bool rigDevice = false;   // the rig device in its place (with nullDevice)
        int bufferSize = 0;       // 64 or more: the device's buffer size
        juce::String lastGoodOut; // the output a dead device is healed back to
    };
    struct Result
    {
        bool open = false;       // a device is open
        juce::String outputName; // its output device's name
        juce::String healedTo;   // the output a dead one was healed back to
        juce::String rigError;   // why the rig device did not open
        double rate = 0.0;       // the device's (or the null device's) rate and block
        int block = 0;

        // "[audioprobe] {"open":...,"output":...}" for the start-up probe.
        juce::String probeLine() const;
    };

    static Result open (engine::DeviceManager&, const Options&);
};

} // namespace veskdaw
